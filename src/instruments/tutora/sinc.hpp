// Tutora's windowed-sinc reading of 16-bit sample frames that lie wholly in
// memory (no loop wrap, no edge inside the kernel). At a pitch step of one
// frame or less every tap on one side of the position falls at the same
// fraction between two kernel entries, so the kernel is laid out by phase
// (the position's fraction in 1/256 frame) and the 16 weights of a frame come
// from that row with one multiply-add each; wider kernels (steps above one
// frame) take their weights tap by tap. Both sum the weighted frames four at
// a time. Thread rule: any thread; the phase table is built on first use
// (once per process, the only allocation-free static setup) and read-only
// afterwards; the readers allocate nothing and take no lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "instruments/plyra/read.hpp"

namespace tutora::sinc {

// The kernel by phase: row p holds, for frames i-7 .. i+8 around a position
// i + p/256 + t/256 (0 <= t < 1), the weight at t = 0 and its change per
// unit of t. Entries beyond the kernel's reach are 0.
struct Phases {
    alignas(16) std::array<std::array<float, 16>, sampler::sinc_steps> base;
    alignas(16) std::array<std::array<float, 16>, sampler::sinc_steps> delta;
};

// Built from sampler::sinc_table() on first use.
const Phases& phases();

// The frame at i + frac (0 <= frac < 1) of channels a and b (b == a for mono)
// at a step of one frame or less, scaled from 16-bit to ±1. Reads frames
// i-7 .. i+8, which must all be in memory.
void read_unit(const std::int16_t* a, const std::int16_t* b, std::int64_t i, double frac, float& l, float& r);

// The same for a step s in (1, 4]: the kernel widens to ceil(8 s) frames a
// side, reading frames i-ceil(8 s)+1 .. i+ceil(8 s).
void read_wide(const std::int16_t* a, const std::int16_t* b, std::int64_t i, double frac, double s, float& l,
               float& r);

// The weighted sums of a frame made into its samples: divided by the sum of
// the weights and scaled from 16-bit to ±1; silence where the weights cancel.
void finish(float wsum, float lsum, float rsum, bool mono, float& l, float& r);

}  // namespace tutora::sinc
