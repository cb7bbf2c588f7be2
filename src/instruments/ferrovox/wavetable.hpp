// The synthesizer's shared wavetables: eight tables of 32 frames, each frame
// a single cycle of 1024 samples stored at ten band-limited levels.
//
// The store is built once per process (the first call of `tables`) and is
// read-only afterwards, so any thread may read it without locking. Level m
// of a frame holds the harmonics 1 ... top_harmonic(m); the oscillator picks
// the richest level whose top harmonic stays below 0.45 of the sample rate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace wavetable {

inline constexpr std::size_t TABLES = 8;
inline constexpr std::size_t FRAMES = 32;
inline constexpr std::size_t LEVELS = 10;
inline constexpr std::size_t SIZE = 1024;  // samples per cycle
inline constexpr std::size_t TOTAL = TABLES * FRAMES * LEVELS * SIZE;
// Highest partial a frame description may hold.
inline constexpr std::size_t PARTIALS = 512;

// Names the instrument editor shows, by table index.
inline constexpr std::array<std::string_view, TABLES> NAMES = {"Analog",   "Bright", "Formant", "Organ",
                                                               "Metallic", "Sync",   "Digital", "Fold"};

// Position of sample s of level m of frame f of table t in the store.
constexpr std::size_t index(std::size_t t, std::size_t f, std::size_t m, std::size_t s) {
    return ((t * FRAMES + f) * LEVELS + m) * SIZE + s;
}

// The top harmonic kept by level m: 511 for level 0, then 512 / 2^m.
constexpr std::size_t top_harmonic(std::size_t m) { return m == 0 ? 511 : (PARTIALS >> m); }

// The level the oscillator plays at a phase increment (cycles per sample):
// the richest one whose harmonics all stay below 0.45 of the sample rate.
// Any increment, including zero, negative or not-a-number, gives a level in
// 0 ... 9.
std::size_t level_for(double inc);

// A frame description: amplitude and phase (radians, of a sine) of the
// partials 0 ... 512; partial 0 is always zero.
struct Partials {
    std::array<double, PARTIALS + 1> amp{};
    std::array<double, PARTIALS + 1> phase{};
};

// The partials 1 ... 512 of one cycle of shape(x), x in [0, 1), measured
// from 8192 evenly spaced samples.
Partials spectrum(const std::function<double(double)>& shape);

// The description of frame f (0 ... 31) of table t (0 ... 7).
Partials partials(std::size_t t, std::size_t f);

// Builds the whole store (TOTAL values, laid out as `index` says). Every
// frame is scaled so that the peak of its level 0 is 1.
std::vector<float> build();

// The process-wide store: built on first use (safe when several threads
// get there first together), the same list on every later call.
const std::vector<float>& tables();

}  // namespace wavetable
