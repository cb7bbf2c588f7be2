// A fingerprint of rendered audio for tests that pin exact output: FNV-1a
// over the bit patterns of the samples, chained across calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace float_bits {

inline constexpr std::uint64_t start = 0xcbf29ce484222325ULL;

inline std::uint64_t hash(std::uint64_t h, const std::vector<float>& v) {
    for (float x : v) {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 0x100000001b3ULL;
        }
    }
    return h;
}

}  // namespace float_bits
