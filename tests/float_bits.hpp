// Exact comparisons of rendered audio for tests that pin output bit for bit:
// a fingerprint (FNV-1a over the bit patterns of the samples, chained across
// calls) and the sample-by-sample test of two takes. Any thread.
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

// True when both takes hold the same samples, bit for bit (so -0 differs
// from 0 and a NaN equals the same NaN).
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace float_bits
