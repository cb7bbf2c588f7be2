// The body of the BriskKeys phasor loop, compiled once per instruction set
// (kernels.cpp and kernels_avx2.cpp).
//
// Audio thread; the loop allocates, locks and blocks on nothing.
#pragma once

#include <cstddef>
#include <cstring>

#include "instruments/brisk_keys/kernels.hpp"

// The four-wide vectors stay inside this file's own functions, so the
// calling convention for them never crosses a build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace briskkeys::kern {
namespace {

typedef double v4d __attribute__((vector_size(32), aligned(32)));

inline v4d load(const double* p) {
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, v4d v) { std::memcpy(p, &v, sizeof v); }

void run_impl(const Phasors& p, std::size_t n, double* yl, double* yr) {
    constexpr std::size_t max_n = 128;
    if (n > max_n) n = max_n;
    v4d al[max_n], ar[max_n];
    const v4d zero = {0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) al[i] = ar[i] = zero;
    for (std::size_t k = 0; k < p.count; k += 4) {
        v4d re = load(p.re + k), im = load(p.im + k);
        const v4d c = load(p.c + k), s = load(p.s + k);
        const v4d gl = load(p.gl + k), grc = load(p.grc + k), grs = load(p.grs + k);
        for (std::size_t i = 0; i < n; ++i) {
            const v4d nr = re * c - im * s;
            const v4d ni = im * c + re * s;
            re = nr;
            im = ni;
            al[i] += gl * im;
            ar[i] += grc * im + grs * re;
        }
        store(p.re + k, re);
        store(p.im + k, im);
    }
    for (std::size_t i = 0; i < n; ++i) {
        yl[i] += (al[i][0] + al[i][1]) + (al[i][2] + al[i][3]);
        yr[i] += (ar[i][0] + ar[i][1]) + (ar[i][2] + ar[i][3]);
    }
}

}  // namespace
}  // namespace briskkeys::kern

#pragma GCC diagnostic pop
