// Analysis of audio before it is warped: onsets, slice cuts and the tempo
// the material was played at.
//
// The thread that imports a file or the GUI thread's warp commands;
// allocates. Never on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace warp {

struct Hit {
    std::int64_t frame = 0;
    float level = 0.0f;  // the level envelope at the onset
    bool operator==(const Hit&) const = default;
};

// Onsets of a mono buffer, in ascending order.
std::vector<Hit> hits(const float* samples, std::size_t count, std::uint32_t rate);

// Slice cuts from the hits: 0 first, then every hit more than 20 ms after the
// previous cut.
std::vector<std::int64_t> cuts(const std::vector<Hit>& hits, std::uint32_t rate);

// Whether the text names drum material ("drum", "kick", "groove" ...).
bool drum_words(std::string_view text);

// The tempo a file name carries ("Funk 128 bpm.wav" gives 128), if any.
std::optional<double> name_tempo(std::string_view path);

// Seconds of the hits louder than a quarter of the loudest, in order.
std::vector<double> strong_times(const std::vector<Hit>& hits, std::uint32_t rate);

struct Analysis {
    std::vector<std::int64_t> cuts;
    double bpm = 0.0;
};

// Cuts and tempo of the material, or none when it is too short or too long,
// holds too few onsets, has no steady tempo, or (unless `force`) does not
// sound rhythmic enough to warp unasked.
std::optional<Analysis> analyze(const float* samples, std::size_t count, std::uint32_t rate, std::string_view path,
                                bool force);

}  // namespace warp
