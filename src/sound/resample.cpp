#include "sound/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace rate {

namespace {

// Modified Bessel function of the first kind, order zero (series until the terms vanish).
double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / 2.0) / k;
        const double t2 = term * term;
        sum += t2;
        if (t2 < sum * 1e-17) break;
    }
    return sum;
}

// The low-pass is drawn against the lower of the two rates: flat (within
// thousandths of a dB) to 0.907 of its Nyquist frequency, which is 20 kHz at
// 44.1 kHz, and at least 125 dB down from that Nyquist frequency on, so
// nothing folds back and no image reaches the audible band.
constexpr double kPassEdge = 0.907;
constexpr double kStopDb = 125.0;

struct Kernel {
    double c = 1.0;     // cut-off as a fraction of the input's Nyquist frequency
    double half = 1.0;  // half-length in input samples
    double beta = 1.0;  // Kaiser window shape
    double i0_beta = 1.0;

    Kernel(std::uint32_t from, std::uint32_t to) {
        const double low = std::min(from, to);
        const double wide = double(from) / low;  // input samples per sample of the lower rate
        // Transition band of the lower rate, as a fraction of that rate.
        const double transition = (1.0 - kPassEdge) / 2.0;
        c = (1.0 + kPassEdge) / 2.0 / wide;
        beta = 0.1102 * (kStopDb - 8.7);
        const double taps = (kStopDb - 7.95) / (2.285 * 2.0 * std::numbers::pi * transition);
        half = taps / 2.0 * wide;
        i0_beta = bessel_i0(beta);
    }

    // The tap at `d` input samples from the output position.
    double operator()(double d) const {
        const double u = d / half;
        if (std::abs(u) >= 1.0) return 0.0;
        const double x = std::numbers::pi * c * d;
        const double s = std::abs(x) < 1e-12 ? 1.0 : std::sin(x) / x;
        return c * s * bessel_i0(beta * std::sqrt(1.0 - u * u)) / i0_beta;
    }
};

// The taps for one output position, `frac` samples past input `k0`: tap j
// weighs input k0 - reach + 1 + j. Scaled so that each set passes DC at unity.
void fill_taps(const Kernel& h, double frac, std::int64_t reach, float* taps) {
    double sum = 0.0;
    std::vector<double> t(std::size_t(2 * reach));
    for (std::int64_t j = 0; j < 2 * reach; ++j) {
        t[std::size_t(j)] = h(frac + double(reach - 1 - j));
        sum += t[std::size_t(j)];
    }
    for (std::int64_t j = 0; j < 2 * reach; ++j) taps[j] = float(t[std::size_t(j)] / sum);
}

// The taps and positions of one conversion.
struct Plan {
    const float* taps;
    std::size_t width;
    bool exact;
    std::uint64_t fine, L, M;
    std::int64_t reach, n;
};

// Output sample i of the conversion, from input held from sample `base` on
// at `x` (`mixed`: room for one interpolated tap set).
[[gnu::always_inline]] inline float sample_at(const Plan& p, const float* x, std::int64_t base, float* mixed,
                                              std::size_t i) {
    const std::uint64_t pos = std::uint64_t(i) * p.M;
    const auto k0 = std::int64_t(pos / p.L);
    const std::uint64_t ph = pos % p.L;
    const float* t = nullptr;
    if (p.exact) {
        t = p.taps + ph * p.width;
    } else {
        const double at = double(ph) / double(p.L) * double(p.fine);
        const auto row = std::min(std::uint64_t(at), p.fine - 1);
        const auto f = float(at - double(row));
        const float* a = p.taps + row * p.width;
        const float* b = a + p.width;
        for (std::size_t j = 0; j < p.width; ++j) mixed[j] = a[j] + f * (b[j] - a[j]);
        t = mixed;
    }
    const std::int64_t first = k0 - p.reach + 1;
    const std::int64_t lo = std::max<std::int64_t>(first, 0), hi = std::min<std::int64_t>(first + 2 * p.reach, p.n);
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    std::int64_t k = lo;
    for (; k + 4 <= hi; k += 4) {
        const float* tk = t + (k - first);
        const float* xk = x + (k - base);
        a0 += tk[0] * xk[0];
        a1 += tk[1] * xk[1];
        a2 += tk[2] * xk[2];
        a3 += tk[3] * xk[3];
    }
    for (; k < hi; ++k) a0 += t[k - first] * x[k - base];
    return (a0 + a1) + (a2 + a3);
}

}  // namespace

std::vector<float> resample(const std::vector<float>& in, std::uint32_t from, std::uint32_t to) {
    if (in.empty() || from == to || from == 0 || to == 0) return in;
    const Kernel h(from, to);
    const auto reach = std::int64_t(std::ceil(h.half));
    const auto width = std::size_t(2 * reach);
    // Output sample i sits at input position i * M / L.
    const std::uint64_t g = std::gcd(from, to);
    const std::uint64_t L = to / g, M = from / g;
    const auto n = std::int64_t(in.size());
    const auto m = std::size_t(std::llround(double(to) / double(from) * double(in.size())));

    // One set of taps per phase when the ratio is a fraction with a modest
    // denominator (every common pair of rates). Otherwise the taps come
    // from a table of 2^14 phases, interpolated in a straight line between
    // the two nearest (an error near -160 dB).
    const bool exact = L * width <= (std::uint64_t{1} << 22);
    constexpr std::uint64_t fine = std::uint64_t{1} << 14;
    const std::uint64_t rows = exact ? L : fine + 1;
    std::vector<float> taps(rows * width);
    for (std::uint64_t ph = 0; ph < rows; ++ph)
        fill_taps(h, double(ph) / double(exact ? L : fine), reach, taps.data() + ph * width);
    std::vector<float> mixed(exact ? 0 : width);

    std::vector<float> out(m);
    for (std::size_t i = 0; i < m; ++i)
        out[i] = sample_at({taps.data(), width, exact, fine, L, M, reach, n}, in.data(), 0, mixed.data(), i);
    return out;
}

Stream::Stream(std::uint32_t from, std::uint32_t to, std::size_t length) : n_(std::int64_t(length)) {
    copy_ = length == 0 || from == to || from == 0 || to == 0;
    if (copy_) {
        m_ = length;
        return;
    }
    const Kernel h(from, to);
    reach_ = std::int64_t(std::ceil(h.half));
    width_ = std::size_t(2 * reach_);
    const std::uint64_t g = std::gcd(from, to);
    L_ = to / g;
    M_ = from / g;
    m_ = std::size_t(std::llround(double(to) / double(from) * double(length)));
    exact_ = L_ * width_ <= (std::uint64_t{1} << 22);
    fine_ = std::uint64_t{1} << 14;
    const std::uint64_t rows = exact_ ? L_ : fine_ + 1;
    taps_.resize(rows * width_);
    for (std::uint64_t ph = 0; ph < rows; ++ph)
        fill_taps(h, double(ph) / double(exact_ ? L_ : fine_), reach_, taps_.data() + ph * width_);
    mixed_.resize(exact_ ? 0 : width_);
}

// Output sample i, worked out exactly as `resample` does, from the held input.
float Stream::at(std::size_t i) const {
    return sample_at({taps_.data(), width_, exact_, fine_, L_, M_, reach_, n_}, held_.data(), base_, mixed_.data(), i);
}

void Stream::push(const float* in, std::size_t count, std::vector<float>& out) {
    count = std::min(count, std::size_t(n_ - fed_));
    if (copy_) {
        out.insert(out.end(), in, in + count);
        fed_ += std::int64_t(count);
        return;
    }
    held_.insert(held_.end(), in, in + count);
    fed_ += std::int64_t(count);
    for (; next_ < m_; ++next_) {
        const auto k0 = std::int64_t(std::uint64_t(next_) * M_ / L_);
        if (std::min<std::int64_t>(k0 + reach_ + 1, n_) > fed_) break;
        out.push_back(at(next_));
    }
    // Input below the next output's reach is never read again.
    const auto k0 = std::int64_t(std::uint64_t(next_) * M_ / L_);
    const std::int64_t keep = std::clamp<std::int64_t>(k0 - reach_ + 1, base_, fed_);
    held_.erase(held_.begin(), held_.begin() + (keep - base_));
    base_ = keep;
}

}  // namespace rate

