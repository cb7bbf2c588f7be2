// Band filter design of the EQ: analog prototypes, their bilinear and
// magnitude-matched digital forms, and the sections of one band.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/eq/eq.hpp"
#include "sound/constants.hpp"

namespace eq {

namespace {

using mathconst::PI;

// The prototype as (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0).
struct Poly {
    // Named by power of s, lowest first; the brace lists in `poly` follow this order.
    double n0, n1, n2, d0, d1, d2;
};

// With A = 10^(dB/40) the full gain is A squared: the bell reaches it at `w`, the low shelf at DC
// and the high shelf far above `w`. At +6 dB, A is about 1.41 and the gain about 2. The pass kinds
// read their quality from `a`, not `q`.
Poly poly(const Proto& p) {
    const double w = p.w, w2 = p.w * p.w;
    switch (p.kind) {
        case 0: {
            const double A = p.a, Q = p.q;
            return {w2, w * A / Q, 1.0, w2, w / (A * Q), 1.0};
        }
        case 1: {
            const double A = p.a, sA = std::sqrt(std::max(A, 0.0)), Q = p.q;
            return {A * A * w2, A * w * sA / Q, A, w2, w * sA / Q, A};
        }
        case 2: {
            const double A = p.a, sA = std::sqrt(std::max(A, 0.0)), Q = p.q;
            return {A * w2, A * w * sA / Q, A * A, A * w2, w * sA / Q, 1.0};
        }
        case 3:
            return {w2, 0.0, 0.0, w2, w / p.a, 1.0};
        default:
            return {0.0, 0.0, 1.0, w2, w / p.a, 1.0};
    }
}

}  // namespace

// Puts s = jx, so the even powers form the real part and the odd power the imaginary part.
double Proto::mag2(double x) const {
    const Poly c = poly(*this);
    const double nr = c.n0 - c.n2 * x * x, ni = c.n1 * x;
    const double dr = c.d0 - c.d2 * x * x, di = c.d1 * x;
    return (nr * nr + ni * ni) / (dr * dr + di * di);
}

Section bilinear(const Proto& p) {
    // Keeps the tangent below away from 0 and from its pole at pi, where K would break down.
    const double wc = std::clamp(p.w, 1e-6, 0.999 * PI);
    // With this K the digital response at `wc` equals the analog one at `wc`.
    const double K = wc / std::tan(wc / 2.0), K2 = K * K;
    const Poly c = poly(p);
    const double d0 = c.d0 + c.d1 * K + c.d2 * K2;
    Section s;
    s.b0 = (c.n0 + c.n1 * K + c.n2 * K2) / d0;
    s.b1 = 2.0 * (c.n0 - c.n2 * K2) / d0;
    s.b2 = (c.n0 - c.n1 * K + c.n2 * K2) / d0;
    s.a1 = 2.0 * (c.d0 - c.d2 * K2) / d0;
    s.a2 = (c.d0 - c.d1 * K + c.d2 * K2) / d0;
    return s;
}

// Places the poles first, then solves for the zeros that give the wanted magnitude at three
// frequencies.
Section matched_direct(const Proto& p) {
    double pf = p.w, pq = p.q;
    const double sA = std::sqrt(std::max(p.a, 0.0));
    // Reads the pole frequency and quality off each denominator in `poly`. The bell has w / (A *
    // Q) there, so its pole quality is A * Q; the shelves' poles shift by the root of A.
    switch (p.kind) {
        case 0: pq = p.a * p.q; break;
        case 1: pf = p.w / sA; break;
        case 2: pf = p.w * sA; break;
        default: pq = p.a; break;
    }
    const double zeta = 1.0 / (2.0 * pq);
    const double wp = std::min(pf, 0.98 * PI);
    Section s;
    const double e = std::exp(-zeta * wp);
    // Up to a damping of 1 the poles are a complex pair and take the cosine; above it they are
    // real and take the hyperbolic one.
    s.a1 = zeta <= 1.0 ? -2.0 * e * std::cos(wp * std::sqrt(1.0 - zeta * zeta))
                       : -2.0 * e * std::cosh(wp * std::sqrt(zeta * zeta - 1.0));
    s.a2 = std::exp(-2.0 * zeta * wp);
    // Squared denominator at DC and at Nyquist; with A2 and the phi weights they give it at any
    // frequency.
    const double A0 = (1.0 + s.a1 + s.a2) * (1.0 + s.a1 + s.a2);
    const double A1 = (1.0 - s.a1 + s.a2) * (1.0 - s.a1 + s.a2);
    const double A2 = -4.0 * s.a2;
    // Staying off 0 and pi keeps phi2 above 0, which B2 is divided by.
    const double wm = std::clamp(p.w, 1e-4, 0.9 * PI);
    const double phi1 = std::sin(wm / 2.0) * std::sin(wm / 2.0), phi0 = 1.0 - phi1, phi2 = 4.0 * phi0 * phi1;
    const double B0 = A0 * p.mag2(0.0), B1 = A1 * p.mag2(PI);
    const double R1 = (A0 * phi0 + A1 * phi1 + A2 * phi2) * p.mag2(wm);
    const double B2 = (R1 - B0 * phi0 - B1 * phi1) / phi2;
    // Rounding can push these slightly below 0, hence the floor before the root.
    const double s0 = std::sqrt(std::max(B0, 0.0)), s1 = std::sqrt(std::max(B1, 0.0));
    // s0 and s1 are the numerator's values at DC and Nyquist, so W is b0 + b2 and half their
    // difference is b1. B2 then fixes the product of b0 and b2.
    const double W = (s0 + s1) / 2.0;
    s.b0 = (W + std::sqrt(std::max(W * W + B2, 0.0))) / 2.0;
    s.b1 = (s0 - s1) / 2.0;
    s.b2 = std::abs(s.b0) > 1e-30 ? -B2 / (4.0 * s.b0) : 0.0;
    return s;
}

Section design(const Proto& p) {
    if (p.kind >= 4) return bilinear(p);
    if (p.kind <= 2 && p.a < 1.0) {
        // A cut is designed as the matching boost and then inverted, so the two cancel. At -6 dB,
        // `a` goes from 0.71 to 1.41.
        Proto boost = p;
        boost.a = 1.0 / p.a;
        const Section c = matched_direct(boost);
        if (std::abs(c.b0) > 1e-12) {
            const double r2 = c.b2 / c.b0, r1 = c.b1 / c.b0;
            // Inverting turns the boost's zeros into poles, so they must lie inside the unit
            // circle. If not, the cut is matched directly.
            if (std::abs(r2) < 1.0 && std::abs(r1) < 1.0 + r2)
                return Section{1.0 / c.b0, c.a1 / c.b0, c.a2 / c.b0, r1, r2};
        }
    }
    return matched_direct(p);
}

std::size_t band_sections(Kind kind, std::uint8_t slope, std::array<Section, 4>& out, double rate, double hz,
                          double db, double q) {
    // Makes 0.49 * rate just over 10, so the clamp below never gets a lower limit above its upper
    // one.
    rate = std::max(rate, 20.41);
    hz = std::clamp(hz, 10.0, 0.49 * rate);
    const double w = 2.0 * PI * hz / rate;
    const double A = std::pow(10.0, db / 40.0);
    q = std::clamp(q, 0.1, 24.0);
    switch (kind) {
        case Kind::LowShelf: out[0] = design({1, w, A, q}); return 1;
        case Kind::Bell: out[0] = design({0, w, A, q}); return 1;
        case Kind::HighShelf: out[0] = design({2, w, A, q}); return 1;
        default: break;
    }
    const std::int64_t pk = kind == Kind::HighPass ? 4 : 3;
    const std::size_t n = slope == 0 ? 1 : std::min<std::size_t>(slope, 4);
    // A single section takes the caller's quality, passed in the `a` place of the prototype.
    if (n == 1) {
        out[0] = design({pk, w, q, 0.0});
        return 1;
    }
    for (std::size_t k = 1; k <= n; ++k) {
        // Butterworth qualities, one per section: two sections get about 0.54 and 1.31.
        const double qk = 1.0 / (2.0 * std::cos((2.0 * k - 1.0) * PI / (4.0 * n)));
        out[k - 1] = design({pk, w, qk, 0.0});
    }
    return n;
}

void band_sections(Kind kind, std::uint8_t slope, std::vector<Section>& sections, double rate, double hz, double db,
                   double q) {
    std::array<Section, 4> tmp;
    const std::size_t n = band_sections(kind, slope, tmp, rate, hz, db, q);
    // Only the n sections just designed are appended; those already in the list stay.
    sections.insert(sections.end(), tmp.begin(), tmp.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace eq
