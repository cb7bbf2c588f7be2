// The compressor's per-sample maths over runs of samples: levels to decibels,
// decibels to gains, and the biased saturation curve. Each works four
// samples at a time, on AVX where the processor has it and on two SSE2
// halves elsewhere, with the same unfused products and sums in every lane,
// so every processor gives the same bits.
//
// Audio thread (any thread): pure functions on the caller's buffers; they
// allocate, lock and block on nothing. `wide` = false keeps to the baseline
// build even on an AVX processor (to compare the two).
#pragma once

#include <cmath>
#include <cstddef>

namespace comp::math {

// out[i] = 20 log10(x[i]) for x[i] > 0: within 2e-15 dB + 4e-16 of the
// value from 1e-300 to 1e300; +inf stays +inf, NaN stays NaN, 0 and below
// give NaN (callers pass levels above a floor).
void level_db(const double* x, std::size_t n, double* out, bool wide = true);
// out[i] = 10^(db[i] / 20), exactly 1 at 0 dB: relative error below
// 4.5e-16 + 2e-17 |db| for -700 dB .. +700 dB (the second part from rounding
// the exponent, as with the library's exp); below -6149 dB the result is 0.
void db_gain(const double* db, std::size_t n, double* out, bool wide = true);
// x[i] = cosh(b)^2 / k * (tanh(b + k x[i]) - tanh(b)), the saturation with
// bias b and drive k > 0 (unity gain for small signals): within 1e-15 of
// the exact curve times (1 + cosh(b)^2 / k) anywhere, and exactly 0 at 0;
// the argument of tanh is held to +-20, NaN stays NaN.
void saturate(double* x, std::size_t n, double bias, double drive, bool wide = true);

// One-sample forms, for loops that need the result before the next sample
// (a feedback detector): the library's log and exp, whose short latency
// matters more there than four at a time. Within the same bounds as the run
// forms, though not always to the same bits; 0 gives -inf, and gains below
// -6149 dB fade through subnormal numbers to 0.
inline double level_db1(double x) { return 8.6858896380650365530 * std::log(x); }  // 20 / ln 10
inline double db_gain1(double db) { return db == 0.0 ? 1.0 : std::exp(db * 0.11512925464970228420); }  // ln 10 / 20

}  // namespace comp::math
