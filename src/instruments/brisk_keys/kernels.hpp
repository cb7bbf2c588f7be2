// The BriskKeys partial bank's inner loop: rotating phasors, each one complex
// multiply per sample, summed into a left and a right channel. The bank is
// laid out one array per member so that the loop takes four phasors at a
// time.
//
// Two builds of the loop exist on x86-64: the baseline one (SSE2) and, where
// the processor has them, one with AVX2 and FMA, chosen once at run time.
//
// Audio thread: the loops allocate, lock and block on nothing; the build is
// chosen once, on the first call.
#pragma once

#include <cstddef>

namespace briskkeys::kern {

// Phasors of a bank, `count` rounded up to a multiple of 4 (the spare ones
// hold zeros), every array aligned to 32 bytes.
struct Phasors {
    double* re;
    double* im;
    const double* c;    // rotation per sample, decay included
    const double* s;
    const double* gl;   // left gain
    const double* grc;  // right gain times the cosine of the right channel's phase offset
    const double* grs;  // right gain times its sine
    std::size_t count;
};

struct Kernels {
    // Turns every phasor n times (n at most 128); after each turn adds
    // gl * im into yl[i] and grc * im + grs * re into yr[i].
    void (*run)(const Phasors& p, std::size_t n, double* yl, double* yr);
    const char* name;  // "avx2" or "baseline"
};

// The build this processor runs.
const Kernels& kernels();
// The baseline build, on every processor.
const Kernels& baseline();

}  // namespace briskkeys::kern
