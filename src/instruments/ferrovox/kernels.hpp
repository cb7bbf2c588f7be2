// The voice render's loops over a run of samples that carry no state from
// one sample to the next: cutoff exponentials, drive saturation, the
// state-variable coefficients and the sines of the shared modulation. They take a whole run at a time so that the
// compiler can put several samples in one vector register.
//
// Two builds of the same loops exist on x86-64: the baseline one (SSE2) and,
// where the processor has them, one with AVX2 and FMA, chosen once at run
// time. Other processors get the baseline build only. Both builds give
// results within a few units in the last place of the C library's
// functions (measured in tests/instruments/ferrovox/kernels_test.cpp); one
// machine always takes the same build, so a render gives the same bits every
// time.
//
// Audio thread: the loops allocate, lock and block on nothing; the build is
// chosen once, on the first call.
#pragma once

#include <cmath>
#include <cstddef>

namespace synth::kern {

// Fractional part, truncating toward zero (a phase's position in its cycle).
inline double frac(double x) { return x - std::trunc(x); }

// Every buffer must hold n rounded up to a multiple of 4 values: the loops
// take four at a time (results past n are left undefined).
struct Kernels {
    // out[i] = exp2(x[i]) limited to lo ... hi; not-a-number gives lo.
    void (*exp2_lim)(const double* x, double* out, std::size_t n, double lo, double hi);
    // out[i] = scale * exp2(x[i]) limited to lo ... hi; not-a-number gives lo.
    void (*scaled_exp2_lim)(const double* x, double* out, std::size_t n, double scale, double lo, double hi);
    // out[i] = tanh(gain[i] * x[i]) * norm[i].
    void (*tanh_mul)(const double* x, const double* gain, const double* norm, double* out, std::size_t n);
    // tanh_mul of both channels of a run with the same gains and norms.
    void (*tanh_mul2)(const double* xl, const double* xr, const double* gain, const double* norm, double* outl,
                      double* outr, std::size_t n);
    // The coefficients of the state-variable sections for cutoffs in Hz
    // (20 Hz ... 0.45 of the rate) and resonances: the damping k of each
    // sample and the three coefficients of section A (damping ka, which in
    // the 24 dB mode is the gentler 2 - 0.6 (2 - k)) and, in that mode, of
    // section B (damping k). b1 ... b3 may be null when `lp24` is false.
    void (*svf_coefs)(const double* cutoff, const double* res, std::size_t n, double rate, bool lp24, double* k,
                      double* a1, double* a2, double* a3, double* b1, double* b2, double* b3);
    // out[i] = sin(2 pi x[i]) for phases |x| < 2^50.
    void (*sin_cycles)(const double* x, double* out, std::size_t n);
    // Band-limited oscillator samples at read phases q (0 ... 1) with
    // increments inc (below 0.5): the sawtooth 2q - 1 less its polyBLEP
    // step, and the pulse of width pw[i] (limited to 0.05 ... 0.95,
    // not-a-number plays 0.05) with a step at each edge.
    void (*saw)(const double* q, const double* inc, double* out, std::size_t n);
    void (*pulse)(const double* q, const double* inc, const double* pw, double* out, std::size_t n);
    const char* name;  // "avx2" or "baseline"
};

// The build this processor runs.
const Kernels& kernels();
// The baseline build, on every processor.
const Kernels& baseline();

}  // namespace synth::kern
