// Multisample instruments built from sampled notes: where each sample plays
// on the keyboard and at which velocities, written as an SFZ instrument
// beside its samples for Tutora to play.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace tutora_build {

// One analysed sample file.
struct Found {
    std::filesystem::path path;
    std::string label;
    std::uint8_t velocity = 100;
    std::uint8_t note = 60;  // the note it was played at, its root key
    float level = 0.0f;      // RMS of its first half second, linear
    float seconds = 0.0f;
};

struct Options {
    std::string name;
    float release = 0.5f;  // seconds
    bool one_per_key = false;
    bool fill = true;            // stretch the outermost samples to the ends of the keyboard
    std::uint8_t crossfade = 0;  // velocity steps, half on each side of a layer switch
};

struct Place {
    std::uint8_t lokey = 0, hikey = 127;
    std::uint8_t lovel = 1, hivel = 127;
    std::uint8_t xfin_lo = 0, xfin_hi = 0;        // fade in over this velocity range (0, 0 = none)
    std::uint8_t xfout_lo = 127, xfout_hi = 127;  // fade out over this range (127, 127 = none)
    std::uint8_t seq_length = 1, seq_position = 1;
};

// Each record's keys and velocities: a sample covers the keys halfway to its
// neighbours (one key each with `one_per_key`) and the velocities from above
// the next softer layer of its note up to its own (the loudest up to 127).
std::vector<Place> mapping(const std::vector<Found>& found, const Options& o);

// Writes the instrument file (name + ".sfz") into `folder`, which holds the
// samples; its path, or an error text.
std::variant<std::filesystem::path, std::string> write(const std::filesystem::path& folder,
                                                       const std::vector<Found>& found,
                                                       const std::vector<Place>& places, const Options& o);

}  // namespace tutora_build
