#include "sound/oversample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/cpu.hpp"

namespace oversample {

namespace {

// Elliptic parameters of the half-band design: filter order and the nome q
// and modulus k of a normalised transition band of 0.04.
constexpr int ORDER = 19;
constexpr double Q = 0.05765885068133611;
constexpr double K = 0.7772513424004507;
// Series terms smaller than this end a sum (after being added).
constexpr double TINY_TERM = 1e-100;
// Memory values smaller than this are flushed to zero after every call.
constexpr double FLUSH = 1e-30;

std::array<double, STAGES> compute() {
    std::array<double, STAGES> c{};
    const double pi = std::numbers::pi;
    for (std::size_t n = 1; n <= STAGES; ++n) {
        const double i = static_cast<double>(n);
        // The two theta-function series of the elliptic pole positions.
        double num = 0.0;
        for (int m = 0; m < 1000; ++m) {
            const double sign = (m % 2 == 0) ? 1.0 : -1.0;
            const double term = sign * std::pow(Q, m * (m + 1)) * std::sin((2 * m + 1) * i * pi / ORDER);
            num += term;
            if (std::fabs(term) < TINY_TERM) break;
        }
        double den = 0.5;
        for (int m = 1; m < 1000; ++m) {
            const double sign = (m % 2 == 0) ? 1.0 : -1.0;
            const double term = sign * std::pow(Q, m * m) * std::cos(2 * m * i * pi / ORDER);
            den += term;
            if (std::fabs(term) < TINY_TERM) break;
        }
        const double root = std::pow(Q, 0.25) * num / den;
        const double w = root * root;
        const double x = std::sqrt((1.0 - w * K) * (1.0 - w / K)) / (1.0 + w);
        c[n - 1] = (1.0 - x) / (1.0 + x);
    }
    return c;
}

double clean(double v) { return (std::isfinite(v) && std::fabs(v) >= FLUSH) ? v : 0.0; }

// Two channels side by side in one register (left, right).
using Pair = double __attribute__((vector_size(16)));

// Running memory of one chain (T = double) or of two channels' chains side
// by side (T = Pair), held in locals for the length of a call.
template <class T>
struct Mem {
    T in[STAGES];
    T out[STAGES];

    void load(const Chains& ch) {
        for (std::size_t s = 0; s < STAGES; ++s) {
            in[s] = ch.last_in[s];
            out[s] = ch.last_out[s];
        }
    }
    void load(const Chains& l, const Chains& r) {
        for (std::size_t s = 0; s < STAGES; ++s) {
            in[s] = Pair{l.last_in[s], r.last_in[s]};
            out[s] = Pair{l.last_out[s], r.last_out[s]};
        }
    }
    // Stores the memory back, flushing values that are not finite or that
    // would decay into subnormal numbers.
    void store(Chains& ch) const {
        for (std::size_t s = 0; s < STAGES; ++s) {
            ch.last_in[s] = clean(in[s]);
            ch.last_out[s] = clean(out[s]);
        }
    }
    void store(Chains& l, Chains& r) const {
        for (std::size_t s = 0; s < STAGES; ++s) {
            l.last_in[s] = clean(in[s][0]);
            l.last_out[s] = clean(out[s][0]);
            r.last_in[s] = clean(in[s][1]);
            r.last_out[s] = clean(out[s][1]);
        }
    }

    T stage(std::size_t s, double a, T v) {
        const T t = in[s];
        in[s] = v;
        v = (v - out[s]) * a + t;
        out[s] = v;
        return v;
    }
    T branch_a(const std::array<double, STAGES>& c, T v) {
        v = stage(0, c[0], v);
        v = stage(2, c[2], v);
        v = stage(4, c[4], v);
        v = stage(6, c[6], v);
        return stage(8, c[8], v);
    }
    T branch_b(const std::array<double, STAGES>& c, T v) {
        v = stage(1, c[1], v);
        v = stage(3, c[3], v);
        v = stage(5, c[5], v);
        return stage(7, c[7], v);
    }
};

#if defined(__x86_64__)
// Both branches of both channels in one AVX register: lanes (A left,
// A right, B left, B right). Branch A's five stages and branch B's four run
// as five steps; B's lanes take their result after the fourth step and the
// fifth is a spare stage (coefficient 0) whose output is not used. Each lane
// does the products and sums of the plain form, unfused, so the results are
// the same to the bit.
// The four-lane type only ever travels between functions built for AVX2 (the
// member below is always inlined into them), so the baseline ABI never sees it.
using Quad = double __attribute__((vector_size(32)));
constexpr std::size_t STEPS = 5;

struct QuadMem {
    Quad in[STEPS];
    Quad out[STEPS];
    Quad a[STEPS];

    void load(const Chains& l, const Chains& r, const std::array<double, STAGES>& c) {
        for (std::size_t k = 0; k < STEPS; ++k) {
            const std::size_t ea = 2 * k, eb = 2 * k + 1;
            const bool has_b = eb < STAGES;
            in[k] = Quad{l.last_in[ea], r.last_in[ea], has_b ? l.last_in[eb] : 0.0, has_b ? r.last_in[eb] : 0.0};
            out[k] = Quad{l.last_out[ea], r.last_out[ea], has_b ? l.last_out[eb] : 0.0, has_b ? r.last_out[eb] : 0.0};
            a[k] = Quad{c[ea], c[ea], has_b ? c[eb] : 0.0, has_b ? c[eb] : 0.0};
        }
    }
    void store(Chains& l, Chains& r) const {
        for (std::size_t k = 0; k < STEPS; ++k) {
            const std::size_t ea = 2 * k, eb = 2 * k + 1;
            l.last_in[ea] = clean(in[k][0]);
            r.last_in[ea] = clean(in[k][1]);
            l.last_out[ea] = clean(out[k][0]);
            r.last_out[ea] = clean(out[k][1]);
            if (eb < STAGES) {
                l.last_in[eb] = clean(in[k][2]);
                r.last_in[eb] = clean(in[k][3]);
                l.last_out[eb] = clean(out[k][2]);
                r.last_out[eb] = clean(out[k][3]);
            }
        }
    }
    // Runs the steps; `b` receives the value after the fourth (branch B's
    // result in the upper lanes), the return value is after the fifth. Built
    // for AVX2 like its callers, so that the four lanes pass in a register.
    __attribute__((target("avx2"), always_inline)) Quad run(Quad v, Quad& b) {
        for (std::size_t k = 0; k < STEPS; ++k) {
            const Quad t = in[k];
            in[k] = v;
            v = (v - out[k]) * a[k] + t;
            out[k] = v;
            if (k == STEPS - 2) b = v;
        }
        return v;
    }
};

__attribute__((target("avx2"))) void up_quad(Oversampler& left, Oversampler& right, const float* in_l,
                                             const float* in_r, double* out_l, double* out_r, std::size_t n) {
    QuadMem m;
    m.load(left.up_chain, right.up_chain, coefs::C());
    for (std::size_t j = 0; j < n; ++j) {
        const double xl = in_l[j], xr = in_r[j];
        Quad b;
        const Quad a = m.run(Quad{xl, xr, xl, xr}, b);
        out_l[2 * j] = a[0];
        out_r[2 * j] = a[1];
        out_l[2 * j + 1] = b[2];
        out_r[2 * j + 1] = b[3];
    }
    m.store(left.up_chain, right.up_chain);
}

__attribute__((target("avx2"))) void down_quad(Oversampler& left, Oversampler& right, const double* in_l,
                                               const double* in_r, float* out_l, float* out_r, std::size_t n) {
    QuadMem m;
    m.load(left.down_chain, right.down_chain, coefs::C());
    for (std::size_t j = 0; j < n; ++j) {
        Quad b;
        const Quad a = m.run(Quad{in_l[2 * j + 1], in_r[2 * j + 1], in_l[2 * j], in_r[2 * j]}, b);
        out_l[j] = static_cast<float>((a[0] + b[2]) * 0.5);
        out_r[j] = static_cast<float>((a[1] + b[3]) * 0.5);
    }
    m.store(left.down_chain, right.down_chain);
}

const bool kWide = cpu::avx2();
#else
constexpr bool kWide = false;
#endif

}  // namespace

namespace coefs {
const std::array<double, STAGES>& C() {
    static const std::array<double, STAGES> c = compute();
    return c;
}
}  // namespace coefs

Chains Chains::make(std::size_t n) {
    return Chains{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
}

Oversampler Oversampler::make() {
    const auto& c = coefs::C();
    return Oversampler{Chains::make(c.size()), Chains::make(c.size())};
}

std::size_t Oversampler::up(std::span<const float> in, std::span<double> out) {
    const std::size_t n = std::min(in.size(), out.size() / 2);
    if (!up_chain.complete()) {
        std::fill_n(out.begin(), 2 * n, 0.0);
        return 2 * n;
    }
    const auto& c = coefs::C();
    Mem<double> m;
    m.load(up_chain);
    for (std::size_t j = 0; j < n; ++j) {
        const double x = in[j];
        out[2 * j] = m.branch_a(c, x);
        out[2 * j + 1] = m.branch_b(c, x);
    }
    m.store(up_chain);
    return 2 * n;
}

std::size_t Oversampler::down(std::span<const double> in, std::span<float> out) {
    const std::size_t n = std::min(in.size() / 2, out.size());
    if (!down_chain.complete()) {
        std::fill_n(out.begin(), n, 0.0f);
        return n;
    }
    const auto& c = coefs::C();
    Mem<double> m;
    m.load(down_chain);
    for (std::size_t j = 0; j < n; ++j) {
        const double a = m.branch_a(c, in[2 * j + 1]);
        const double b = m.branch_b(c, in[2 * j]);
        out[j] = static_cast<float>((a + b) * 0.5);
    }
    m.store(down_chain);
    return n;
}

std::size_t up_pair(Oversampler& left, Oversampler& right, std::span<const float> in_l, std::span<const float> in_r,
                    std::span<double> out_l, std::span<double> out_r, bool wide) {
    const std::size_t n = std::min({in_l.size(), in_r.size(), out_l.size() / 2, out_r.size() / 2});
    if (!left.up_chain.complete() || !right.up_chain.complete()) {
        left.up(in_l.first(n), out_l.first(2 * n));
        right.up(in_r.first(n), out_r.first(2 * n));
        return 2 * n;
    }
#if defined(__x86_64__)
    if (wide && kWide) {
        up_quad(left, right, in_l.data(), in_r.data(), out_l.data(), out_r.data(), n);
        return 2 * n;
    }
#endif
    const auto& c = coefs::C();
    Mem<Pair> m;
    m.load(left.up_chain, right.up_chain);
    for (std::size_t j = 0; j < n; ++j) {
        const Pair x = {in_l[j], in_r[j]};
        const Pair a = m.branch_a(c, x);
        const Pair b = m.branch_b(c, x);
        out_l[2 * j] = a[0];
        out_r[2 * j] = a[1];
        out_l[2 * j + 1] = b[0];
        out_r[2 * j + 1] = b[1];
    }
    m.store(left.up_chain, right.up_chain);
    return 2 * n;
}

std::size_t down_pair(Oversampler& left, Oversampler& right, std::span<const double> in_l,
                      std::span<const double> in_r, std::span<float> out_l, std::span<float> out_r, bool wide) {
    const std::size_t n = std::min({in_l.size() / 2, in_r.size() / 2, out_l.size(), out_r.size()});
    if (!left.down_chain.complete() || !right.down_chain.complete()) {
        left.down(in_l.first(2 * n), out_l.first(n));
        right.down(in_r.first(2 * n), out_r.first(n));
        return n;
    }
#if defined(__x86_64__)
    if (wide && kWide) {
        down_quad(left, right, in_l.data(), in_r.data(), out_l.data(), out_r.data(), n);
        return n;
    }
#endif
    const auto& c = coefs::C();
    Mem<Pair> m;
    m.load(left.down_chain, right.down_chain);
    for (std::size_t j = 0; j < n; ++j) {
        const Pair a = m.branch_a(c, Pair{in_l[2 * j + 1], in_r[2 * j + 1]});
        const Pair b = m.branch_b(c, Pair{in_l[2 * j], in_r[2 * j]});
        const Pair y = (a + b) * 0.5;
        out_l[j] = static_cast<float>(y[0]);
        out_r[j] = static_cast<float>(y[1]);
    }
    m.store(left.down_chain, right.down_chain);
    return n;
}

}  // namespace oversample
