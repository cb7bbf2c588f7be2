#!/usr/bin/env python3
# Writes src/fx/glimmerloom/shaper_pieces.hpp: ln cosh a and tanh a piece by
# piece, the piece k (k = 0 .. 76) a degree-15 polynomial in s = 4a - k that
# holds for |s| <= 1 (a within a quarter of k / 4), fitted at 50 digits by
# interpolation at the Chebyshev points and rounded to doubles. Prints each
# table's largest relative error (the rounded polynomials evaluated exactly,
# on a fine grid of every piece).
# Needs mpmath: python3 scripts/shaper_pieces.py > src/fx/glimmerloom/shaper_pieces.hpp
import sys

import mpmath as mp

mp.mp.dps = 50
DEGREE, LAST = 15, 76


def lncosh(a):
    return mp.log(mp.cosh(a))


def fit(f, k, even):
    n = DEGREE + 1
    nodes = [mp.cos(mp.pi * (j + mp.mpf(1) / 2) / n) for j in range(n)]
    m = mp.matrix(n, n)
    for i, s in enumerate(nodes):
        for j in range(n):
            m[i, j] = s**j
    c = mp.lu_solve(m, mp.matrix([f((k + s) / 4) for s in nodes]))
    c = [c[j] for j in range(n)]
    if k == 0:  # ln cosh is even and tanh odd: their own powers only
        c = [c[j] if j % 2 == (0 if even else 1) and j > 0 else mp.mpf(0) for j in range(n)]
        if not even:  # tanh a = a for the tiniest a: the slope is 1 to the bit
            c[1] = mp.mpf(1) / 4
    return [float(x) for x in c]


def table(f, even):
    rows = [fit(f, k, even) for k in range(LAST + 1)]
    worst = mp.mpf(0)
    for k, c in enumerate(rows):
        for i in range(401):
            s = mp.mpf(i) / 200 - 1
            a = (k + s) / 4
            if a <= 0 or a > 19.25:
                continue
            p = sum(mp.mpf(c[j]) * s**j for j in range(len(c)))
            worst = max(worst, abs(p - f(a)) / f(a))
    print("largest relative error", mp.nstr(worst, 4), file=sys.stderr)
    return rows


def hexf(x):
    return "0.0" if x == 0 else x.hex()


out = sys.stdout
out.write("""// ln cosh and tanh piece by piece, for the Glimmerloom's amplifier: row k
// holds the degree-15 polynomial in s = 4a - k that gives the function of a
// for |s| <= 1 (a within a quarter of k / 4), k = 0 .. 76. Fitted at 50
// digits by interpolation at the Chebyshev points and rounded to doubles
// (scripts/shaper_pieces.py writes this file, and prints the errors): at a
// piece's own row ln cosh within 3.3e-13 relative (its a^2 term near zero)
// and tanh within 1.5e-15; on a neighbouring row both within 4e-15 absolute,
// which near zero is more in relative terms. Row 0 keeps the function's own powers only (even for ln cosh, odd
// for tanh). The rows past 76 are zeros; they only catch the index of an
// argument out of range.
//
// Any thread: constant data.
#pragma once

namespace glimmerloom_lanes {

inline constexpr int PIECE_LAST_ROW = 76;
// 128 rows of the 16 coefficients, lowest power first: a row is two cache
// lines and any 7-bit index stays inside.
// clang-format off
""")


def write(name, rows):
    out.write("alignas(64) inline constexpr double %s[128][16] = {\n" % name)
    for k, c in enumerate(rows):
        out.write("    {  // %d\n" % k)
        for i in range(0, len(c), 4):
            out.write("        " + ", ".join(hexf(x) for x in c[i:i + 4]) + ",\n")
        out.write("    },\n")
    out.write("};\n")


write("LNCOSH_PIECES", table(lncosh, True))
write("TANH_PIECES", table(mp.tanh, False))
out.write("""// clang-format on

}  // namespace glimmerloom_lanes
""")
