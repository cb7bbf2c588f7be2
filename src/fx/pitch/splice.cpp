// The splice shifter: two read heads on a delay line, spliced at correlated jumps.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "fx/pitch/engines.hpp"

namespace fx_pitch {

// Lengths follow the sample rate: at 48 kHz Z_ is 672, Y_ 240, W_ 192 and B_ 944. Dmax_ is then
// 1864, and the rings take 2048 samples, a power of two because positions wrap with mask_.
Splice Splice::make(double sr) {
    Splice s;
    s.Z_ = std::round(sr * 0.014);
    s.Y_ = std::round(sr * 0.005);
    s.W_ = static_cast<std::uint64_t>(std::round(sr * 0.004));
    s.X_ = std::round(sr * 0.01);
    s.B_ = std::round(0.75 * s.Z_ + s.Y_ + static_cast<double>(s.W_) + 8.0);
    s.Dmax_ = s.Z_ + s.B_ + s.Y_ + 8.0;
    const std::uint64_t size = std::bit_ceil(static_cast<std::uint64_t>(std::ceil(s.Dmax_ + 64.0)));
    s.left_.assign(size, 0.0f);
    s.right_.assign(size, 0.0f);
    s.mono_.assign(size, 0.0f);
    s.mask_ = size - 1;
    s.reset();
    return s;
}

void Splice::reset() {
    std::fill(left_.begin(), left_.end(), 0.0f);
    std::fill(right_.begin(), right_.end(), 0.0f);
    std::fill(mono_.begin(), mono_.end(), 0.0f);
    delay_ = {B_, B_};
    active_ = 0;
    fading_ = false;
    fade_pos_ = 0.0;
    fade_len_ = 1.0;
    rho_ = 0.0;
}

double Splice::score(std::int64_t d, std::int64_t o, bool up, std::uint64_t w, std::uint64_t step) const {
    // An upward jump goes to older audio and a longer delay, a downward one to newer audio.
    const std::int64_t other = up ? d - o : d + o;
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::uint64_t k = 0; k < w; k += step) {
        const double x = mono_[static_cast<std::uint64_t>(d + static_cast<std::int64_t>(k)) & mask_];
        const double y = mono_[static_cast<std::uint64_t>(other + static_cast<std::int64_t>(k)) & mask_];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    // Normalised correlation: 1 for equal shapes at any level. The floor turns silence into 0
    // instead of 0/0.
    return xy / std::max(std::sqrt(xx * yy), 1e-20);
}

std::pair<double, double> Splice::best_jump(bool up) const {
    const auto d = static_cast<std::int64_t>(std::floor(static_cast<double>(count_) - delay_[active_]));
    const auto e = static_cast<std::int64_t>(count_) - 2;
    const auto Z = static_cast<std::int64_t>(Z_), Y = static_cast<std::int64_t>(Y_);
    // Both windows must stay behind the newest samples. A downward jump lands up to Z + Y closer
    // to them, so its window shrinks further. Under 16 samples the search gives up and returns a
    // plain jump of Z_ with correlation 0.
    std::int64_t w = std::min(static_cast<std::int64_t>(W_), e - d);
    if (!up) w = std::min(w, e - Y - d - Z);
    if (w < 16) return {Z_, 0.0};
    const auto wu = static_cast<std::uint64_t>(w);
    std::int64_t best = Z;
    double bs = -2.0;
    for (std::int64_t o = Z - Y; o <= Z + Y; o += 4) {
        const double s = score(d, o, up, wu, 2);
        if (s > bs) {
            bs = s;
            best = o;
        }
    }
    const std::int64_t lo = std::max(Z - Y, best - 4), hi = std::min(best + 4, Z + Y);
    // The coarse pass scored every second sample, so its best score can't be compared with these.
    bs = -2.0;
    for (std::int64_t o = lo; o <= hi; ++o) {
        const double s = score(d, o, up, wu, 1);
        if (s > bs) {
            bs = s;
            best = o;
        }
    }
    double delta = 0.0;
    // A parabola through three scores places the peak between whole samples: 0.80, 0.90, 0.86
    // gives 0.5 * -0.06 / -0.14, about 0.21. At an edge of the range one neighbour lies outside
    // the search, so the step is skipped.
    if (Z - Y < best && best < Z + Y) {
        const double sm = score(d, best - 1, up, wu, 1), s0 = bs, sp = score(d, best + 1, up, wu, 1);
        const double den = sm - 2.0 * s0 + sp;
        if (std::fabs(den) >= 1e-30) delta = std::clamp(0.5 * (sm - sp) / den, -0.5, 0.5);
    }
    return {static_cast<double>(best) + delta, std::clamp(bs, 0.0, 1.0)};
}

std::pair<float, float> Splice::process(float left, float right, double k) {
    ++count_;
    const std::uint64_t i = count_ & mask_;
    left_[i] = left;
    right_[i] = right;
    mono_[i] = (left + right) * 0.5f;
    const std::size_t other = 1 - active_;
    // A head that moves k samples per sample gains k - 1 on the writer, so pitching up uses up
    // delay and pitching down builds it.
    delay_[active_] += 1.0 - k;
    if (fading_) {
        delay_[other] += 1.0 - k;
    } else {
        const double t = k - 1.0;
        if (std::fabs(t) < 1e-9) {
            const double gap = B_ - delay_[active_];
            delay_[active_] += std::clamp(gap, -0.002, 0.002);
        } else {
            const double C = std::min(X_, 0.5 * Z_ / std::fabs(t));
            if (t > 0.0) {
                const double m = std::max(std::min(C, Z_ / (k + 1.0)), 8.0);
                // Starts early enough to centre the fade on B_ - Z_ / 2. At 48 kHz and k = 2, m is
                // 224 and the trigger is 944 - 336 + 112 = 720. The old head falls to 496 during
                // the fade, while a new one 672 further back goes from 1392 to 1168.
                if (delay_[active_] <= B_ - Z_ / 2.0 + std::fabs(t) * m / 2.0) {
                    const auto [j, rho] = best_jump(true);
                    delay_[other] = delay_[active_] + j;
                    fading_ = true;
                    fade_pos_ = 0.0;
                    fade_len_ = m;
                    rho_ = rho;
                }
            } else {
                const double m = std::max(C, 8.0);
                if (delay_[active_] >= B_ + Z_ / 2.0 - std::fabs(t) * m / 2.0) {
                    const auto [j, rho] = best_jump(false);
                    delay_[other] = delay_[active_] - j;
                    fading_ = true;
                    fade_pos_ = 0.0;
                    fade_len_ = m;
                    rho_ = rho;
                }
            }
        }
    }
    for (double& d : delay_) d = std::clamp(d, 4.0, Dmax_);
    const auto now = static_cast<double>(count_);
    const double pa = now - delay_[active_];
    if (!fading_) {
        return {static_cast<float>(hermite(left_.data(), mask_, pa)),
                static_cast<float>(hermite(right_.data(), mask_, pa))};
    }
    const double pb = now - delay_[other];
    const double phi = std::min(fade_pos_ / fade_len_, 1.0);
    const double a = 0.5 - 0.5 * std::cos(std::numbers::pi * phi);
    const double b = 1.0 - a;
    // Unrelated heads lose power in mid-fade: a = b = 0.5 with rho_ 0 sums to 0.5, so gain is
    // 1.41. With rho_ 1 the sum is 1 and nothing is added.
    const double gain = 1.0 / std::sqrt(std::max(a * a + b * b + 2.0 * a * b * rho_, 0.25));
    const double l = gain * (b * hermite(left_.data(), mask_, pa) + a * hermite(left_.data(), mask_, pb));
    const double r = gain * (b * hermite(right_.data(), mask_, pa) + a * hermite(right_.data(), mask_, pb));
    fade_pos_ += 1.0;
    if (fade_pos_ >= fade_len_) {
        active_ = other;
        fading_ = false;
    }
    return {static_cast<float>(l), static_cast<float>(r)};
}

}  // namespace fx_pitch
