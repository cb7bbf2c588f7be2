#include "sound/oversample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// Running memory of one chain, held in locals for the length of a call.
struct Mem {
    double in[STAGES];
    double out[STAGES];

    void load(const Chains& ch) {
        for (std::size_t s = 0; s < STAGES; ++s) {
            in[s] = ch.last_in[s];
            out[s] = ch.last_out[s];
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
    static double clean(double v) { return (std::isfinite(v) && std::fabs(v) >= FLUSH) ? v : 0.0; }

    double stage(std::size_t s, double a, double v) {
        const double t = in[s];
        in[s] = v;
        v = (v - out[s]) * a + t;
        out[s] = v;
        return v;
    }
    double branch_a(const std::array<double, STAGES>& c, double v) {
        v = stage(0, c[0], v);
        v = stage(2, c[2], v);
        v = stage(4, c[4], v);
        v = stage(6, c[6], v);
        return stage(8, c[8], v);
    }
    double branch_b(const std::array<double, STAGES>& c, double v) {
        v = stage(1, c[1], v);
        v = stage(3, c[3], v);
        v = stage(5, c[5], v);
        return stage(7, c[7], v);
    }
};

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
    Mem m;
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
    Mem m;
    m.load(down_chain);
    for (std::size_t j = 0; j < n; ++j) {
        const double a = m.branch_a(c, in[2 * j + 1]);
        const double b = m.branch_b(c, in[2 * j]);
        out[j] = static_cast<float>((a + b) * 0.5);
    }
    m.store(down_chain);
    return n;
}

}  // namespace oversample
