// What a Virus ROM holds, without running it: its model and its banks of
// presets, kept per path for the life of the process (failures included) or until a
// file is written at the path (`forget`), and
// the first usable ROM in the user's folders for a new Virus track.
//
// Any thread but the audio thread: the first question about a path reads
// the file; later ones are a lookup under a lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "instruments/gear/patch_library.hpp"

namespace kestrin {

struct Preset {
    std::string name;
    std::array<std::uint8_t, 256> data{};
};

struct RomInfo {
    std::string model;
    std::vector<std::vector<Preset>> banks;
    // "A".."Z" for banks 0-25, then the bank's number from 1 ("27").
    static std::string bank_name(std::size_t index);
};

using RomResult = std::variant<std::shared_ptr<const RomInfo>, std::string>;

RomResult rom_info(const std::string& path);
// Drops what is known about `path` (a file was written there).
void forget(const std::string& path);
bool is_ti(const std::string& path);
// The ROM's banks as the patch list names them ("Bank A"…, the presets'
// names); none for a ROM that cannot be read.
std::vector<emu_lib::FactoryBank> factory_banks(const RomResult& rom);
// The text of a NUL-terminated buffer: invalid UTF-8 replaced, trailing white space removed.
std::string cstr(const char* buffer, std::size_t capacity);
// The first usable ROM (".bin" or ".mid", sorted by name) in
// ~/Music/Tundrel Studio Pro/<word>/roms, ~/Documents/Lantern Folk/<word>/roms
// and ~/Music/Tundrel Studio Pro/<word>; empty when there is none.
std::string find_in(const std::string& word);
// The same search, taking the first usable ROM that `accept` also takes (a
// ROM of the wanted family), so one of another family does not end it.
std::string find_in(const std::string& word, const std::function<bool(const std::string&)>& accept);

}  // namespace kestrin
