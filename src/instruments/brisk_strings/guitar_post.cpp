/*
 * Colours the amp's output in place, one stage after another, so a later stage hears what the
 * earlier ones made. The doubler, chorus, echo and reverb keep recent sound in circular lines and
 * read it back some milliseconds behind the write index. Indexes, phases and filter memories live
 * in the object and carry on from one block to the next. The echo and spring lines are sized from
 * the sample rate and must stay longer than the longest delay those stages read.
 */
#include "instruments/brisk_strings/guitar_post.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/brisk_strings/math.hpp"

namespace briskguitar {

namespace {

using mathconst::TWO_PI;

using string_math::clamp01;
using string_math::clampn;
double frac(double x) { return x - std::floor(x); }

// The line read at position x between samples, wrapping around its length.
double read_at(const std::vector<float>& line, double x) {
    // x may be negative, since callers subtract a delay from a small write index. With 4096
    // samples and x = -10.25 the floor is -11 and t is 0.75, so the blend runs from sample 4085 to
    // 4086. The line must not be empty, because n divides.
    const auto n = static_cast<std::int64_t>(line.size());
    const double fl = std::floor(x);
    const double t = x - fl;
    std::int64_t i = static_cast<std::int64_t>(fl) % n;
    if (i < 0) i += n;
    const std::int64_t j = i + 1 == n ? 0 : i + 1;
    return line[static_cast<std::size_t>(i)] + t * (line[static_cast<std::size_t>(j)] - line[static_cast<std::size_t>(i)]);
}

using string_math::flush;

}  // namespace

// The echo lines hold 2.6 s because the right side reads up to 2.007 s back; the spring lines hold
// 60 ms against a longest delay of 41.9 ms. The other three have 4096 samples to suit the & 4095
// that wraps their indexes.
Post::Post(double sample_rate)
    : sr_(sample_rate),
      chorus_l_(4096),
      chorus_r_(4096),
      double_line_(4096),
      echo_l_(static_cast<std::size_t>(std::floor(2.6 * sample_rate)) + 8),
      echo_r_(echo_l_.size()),
      spring_l_(static_cast<std::size_t>(std::floor(0.06 * sample_rate)) + 8),
      spring_r_(spring_l_.size()),
      echo_time_(0.38 * sample_rate) {}

void Post::process(const BriskGuitarParams& p, float* left, float* right, std::size_t n) {
    if (p.wide && p.amp != AmpKind::Direct) doubler(left, right, n);
    if (p.chorus_on && p.chorus > 0.001f) chorus(p, left, right, n);
    if (p.trem_on && p.trem > 0.001f) tremolo(p, left, right, n);
    if (p.delay_on && p.delay_mix > 0.001f) echo(p, left, right, n);
    if (p.verb_on && p.verb > 0.001f) spring(p, left, right, n);
}

// The incoming right channel is overwritten unread, so both sides must carry the same signal. Left
// stays nearly dry, while right becomes a copy of it about 13 ms late with less top and bottom.
void Post::doubler(float* left, float* right, std::size_t n) {
    const double c_hi = 1.0 - std::exp(-TWO_PI * 5200.0 / sr_);
    const double c_lo = 1.0 - std::exp(-TWO_PI * 140.0 / sr_);
    for (std::size_t i = 0; i < n; ++i) {
        double_line_[double_write_] = left[i];
        const double ph = TWO_PI * double_phase_;
        const double d = sr_ * ((std::sin(ph) + 0.4 * std::sin(2.7 * ph)) * 0.0004 + 0.013);
        const double v = read_at(double_line_, static_cast<double>(double_write_) - d);
        double_lo_ += c_lo * (v - double_lo_);
        double_hi_ += c_hi * (v - double_hi_);
        right[i] = static_cast<float>((double_hi_ - 0.25 * double_lo_) * 1.03);
        left[i] = static_cast<float>(left[i] * 0.97);
        double_write_ = (double_write_ + 1) & 4095;
        double_phase_ = frac(double_phase_ + 0.31 / sr_);
    }
}

void Post::chorus(const BriskGuitarParams& p, float* left, float* right, std::size_t n) {
    const double c = clamp01(p.chorus);
    // At full chorus the read point swings 4 ms around the 7.5 ms base, 168 to 552 samples back at
    // 48 kHz. The swing must stay below the base, or the read would pass the write index.
    const double depth = (0.0008 + 0.0032 * c) * sr_;
    const double rate = clampn(p.chorus_rate, 0.05, 8.0);
    const double dry = 1.0 - 0.3 * c, wet = 0.75 * std::sqrt(c);
    const double base = 0.0075 * sr_;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = static_cast<double>(chorus_write_);
        chorus_l_[chorus_write_] = left[i];
        const double vl = read_at(chorus_l_, w - (base + depth * std::sin(TWO_PI * chorus_phase_)));
        left[i] = static_cast<float>(dry * left[i] + wet * vl);
        chorus_r_[chorus_write_] = right[i];
        const double vr = read_at(chorus_r_, w - (base + depth * std::sin(TWO_PI * (chorus_phase_ + 0.25))));
        right[i] = static_cast<float>(dry * right[i] + wet * vr);
        chorus_write_ = (chorus_write_ + 1) & 4095;
        chorus_phase_ = frac(chorus_phase_ + rate / sr_);
    }
}

void Post::tremolo(const BriskGuitarParams& p, float* left, float* right, std::size_t n) {
    const double d = 0.5 * clamp01(p.trem);
    const double rate = clampn(p.trem_rate, 0.5, 15.0);
    // Undoes the loss of height in tanh, so the shaped sine spans -1..1. With trem = 1, d is 0.5
    // and the gain swings between 1 and 0; with trem = 0.5 it bottoms at 0.5.
    const double norm = 1.0 / std::tanh(2.2);
    for (std::size_t i = 0; i < n; ++i) {
        const double g = 1.0 - d * (std::tanh(2.2 * std::sin(TWO_PI * trem_phase_)) * norm + 1.0);
        left[i] = static_cast<float>(left[i] * g);
        right[i] = static_cast<float>(right[i] * g);
        trem_phase_ = frac(trem_phase_ + rate / sr_);
    }
}

void Post::echo(const BriskGuitarParams& p, float* left, float* right, std::size_t n) {
    const double t = std::max(clampn(p.delay_ms, 20.0, 2000.0) / 1000.0 * sr_, 4.0);
    const double fb = clampn(p.delay_fb, 0.0, 0.92);
    const double mix = clamp01(p.delay_mix);
    const double c_t = 1.0 - std::exp(-1.0 / (0.08 * sr_));
    const double c_lp = 1.0 - std::exp(-TWO_PI * 3200.0 / sr_);
    const double late = 0.007 * sr_;
    const std::size_t len = echo_l_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The read distance creeps to the set delay over about 80 ms, so a change of delay_ms
        // bends the repeats' pitch instead of jumping.
        echo_time_ += c_t * (t - echo_time_);
        const double w = static_cast<double>(echo_write_);
        const double vl = read_at(echo_l_, w - echo_time_);
        echo_lp_l_ += c_lp * (vl - echo_lp_l_);
        // The output takes vl itself, but what goes round again passes the lowpass, so later
        // repeats grow duller. The tanh holds the returning part below 1/1.1. This must read
        // left[i] before the echo is mixed into it.
        echo_l_[echo_write_] = static_cast<float>(flush(std::tanh(1.1 * fb * echo_lp_l_) / 1.1 + left[i]));
        left[i] = static_cast<float>(left[i] + mix * vl);
        const double vr = read_at(echo_r_, w - (echo_time_ + late));
        echo_lp_r_ += c_lp * (vr - echo_lp_r_);
        echo_r_[echo_write_] = static_cast<float>(flush(std::tanh(1.1 * fb * echo_lp_r_) / 1.1 + right[i]));
        right[i] = static_cast<float>(right[i] + mix * vr);
        if (++echo_write_ == len) echo_write_ = 0;
    }
}

void Post::spring(const BriskGuitarParams& p, float* left, float* right, std::size_t n) {
    const double decay = 1.0 + 3.5 * clamp01(p.verb_decay);
    const double wet = 1.1 * clamp01(p.verb);
    const double c_hp = 1.0 - std::exp(-TWO_PI * 250.0 / sr_);
    const double c_lp = 1.0 - std::exp(-TWO_PI * 4200.0 / sr_);
    const std::array<double, 2> delay{0.0337 * sr_, 0.0419 * sr_};
    std::array<double, 2> g{};
    // Gain per trip for a 60 dB fall in decay seconds, filters aside: verb_decay 0.4 means 2.4 s,
    // which gives the 33.7 ms left line about 0.908.
    for (std::size_t c = 0; c < 2; ++c) g[c] = std::pow(10.0, -3.0 * delay[c] / (decay * sr_));
    const auto len = static_cast<std::int64_t>(spring_l_.size());
    std::array<std::vector<float>*, 2> lines{&spring_l_, &spring_r_};
    std::array<float*, 2> outs{left, right};
    for (std::size_t i = 0; i < n; ++i) {
        const double m = (static_cast<double>(left[i]) + right[i]) * 0.5;
        spring_hp_ += c_hp * (m - spring_hp_);
        const double x = 0.35 * (m - spring_hp_);
        for (std::size_t c = 0; c < 2; ++c) {
            std::vector<float>& line = *lines[c];
            std::int64_t at = static_cast<std::int64_t>(std::floor(static_cast<double>(spring_write_) - delay[c])) % len;
            if (at < 0) at += len;
            const double tap = line[static_cast<std::size_t>(at)];
            spring_lp_[c] += c_lp * (tap - spring_lp_[c]);
            double v = x + g[c] * spring_lp_[c];
            for (Ap& a : spring_ap_[c]) {
                // A first-order allpass: it keeps the level of a frequency but delays frequencies
                // by different amounts, and sixteen in a row smear a click into a spring's chirp.
                double y = 0.62 * v + a.x1 - 0.62 * a.y1;
                a.x1 = v;
                y = flush(y);
                a.y1 = y;
                v = y;
            }
            line[spring_write_] = static_cast<float>(flush(std::clamp(v, -4.0, 4.0)));
            outs[c][i] = static_cast<float>(outs[c][i] + wet * tap);
        }
        if (++spring_write_ == static_cast<std::size_t>(len)) spring_write_ = 0;
    }
}

}  // namespace briskguitar
