// The 64-bit xorshift generator (shifts 13, 7, 17) the Odd Spaces draw every
// random number from, so that a space sounds the same on every build.
//
// Any thread, the audio thread included; allocates nothing.
#pragma once

#include <cstdint>

namespace glimmerloom_odd {

struct Rng {
    std::uint64_t state;
    explicit Rng(std::uint64_t seed) : state(seed) {}
    void next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
    }
    // Uniform in [0, 1) from the current state, without advancing.
    double current() const { return static_cast<double>(state >> 11) * 0x1.0p-53; }
    double uniform() {
        next();
        return current();
    }
    double bipolar() { return 2.0 * uniform() - 1.0; }
};

}  // namespace glimmerloom_odd
