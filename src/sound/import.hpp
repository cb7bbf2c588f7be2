// Reading audio files: checks on the file, decoding with libsndfile and
// conversion to a sample rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace import {

// Impulse-response files above this size are refused.
inline constexpr std::uintmax_t kImpulseCap = std::uintmax_t{64} << 20;  // 64 MB

struct Decoded {
    std::vector<std::vector<float>> channels;  // empty on failure
    std::string error;                         // a plain sentence on failure
    bool ok() const { return error.empty(); }
};

// Decodes the file at `path` into channels at `rate` (0 keeps the file's
// own rate). Refuses what is not a regular file, what is larger than `cap`,
// and what libsndfile cannot read.
Decoded decode(const std::string& path, std::uint32_t rate, std::uintmax_t cap);

// Linear interpolation of one channel from one rate to another.
std::vector<float> convert_rate(const std::vector<float>& in, std::uint32_t from, std::uint32_t to);

}  // namespace import
