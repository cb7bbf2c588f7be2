// Bank files of the library emulators: System Exclusive dumps saved as
// ".syx" files or recorded into Standard MIDI Files, with an optional
// "<stem>.names.txt" of patch names, read into named banks of playable
// patches for one emulator kind; and where the emulators' ROMs and bank
// files are looked for (two data folders per kind).
//
// Any thread but the audio thread (reads files, allocates). Bank files are
// outside input: anything unreadable or broken yields fewer or no patches.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "instruments/gear/record.hpp"

namespace gear {

struct Bank {
    std::string name;
    std::vector<Patch> patches;
    bool operator==(const Bank&) const = default;
};

// The complete F0 ... F7 messages in the bytes.
std::vector<std::vector<std::uint8_t>> split_sysex(std::span<const std::uint8_t> bytes);
// Bytes 0x20..0x7E as themselves, others as spaces, trimmed.
std::string ascii(std::span<const std::uint8_t> bytes);
// The System Exclusive messages of a Standard MIDI File.
std::vector<std::vector<std::uint8_t>> smf_sysex(std::span<const std::uint8_t> bytes);

// The banks in a file's bytes, with its stem and its names list (the reader
// behind `parse_bank_file`).
std::vector<Bank> parse_bank_bytes(Gear kind, std::span<const std::uint8_t> bytes, const std::string& stem,
                                   const std::vector<std::string>& names);
std::vector<Bank> parse_bank_file(Gear kind, const std::string& path);

// $HOME/Music/Tundrel Studio Pro/<folder> and $HOME/Documents/Lantern Folk/<folder>.
std::vector<std::string> data_dirs(Gear kind);
void files_in(const std::string& folder, const std::vector<std::string>& extensions, bool recursive,
              std::vector<std::string>& out);
// The first file its library accepts, from each data folder's "roms" and then the folder itself.
std::optional<std::string> find_rom(Gear kind);
// The kind's bank files (outside the "roms" folders) that yield at least one patch.
std::vector<std::string> find_banks(Gear kind);

}  // namespace gear
