// Building blocks of the pedals and the Nebulo reverb: a fractional delay
// line, a pitch shifter, a Schroeder allpass and a biquad section.
//
// `make` allocates and runs off the audio thread (where the running state is
// built); everything else runs on the audio thread and allocates, locks and
// blocks on nothing.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace synthfx {

// A filter memory set to zero once it is too small to matter (or not a
// number), so that decaying tails never run on denormals.
inline void flush(double& m) {
    if (!std::isfinite(m) || std::fabs(m) < 1e-30) m = 0.0;
}

// A fractional delay line of 32-bit samples; the length is a power of two.
struct Line {
    std::vector<float> samples;
    std::size_t mask = 0;
    std::size_t pos = 0;  // index of the newest sample

    // A zeroed line of next_power_of_two(max(len, 4)) samples.
    static Line make(std::size_t len);
    std::size_t size() const { return samples.size(); }
    void push(double x) {
        pos = (pos + 1) & mask;
        samples[pos] = static_cast<float>(x);
    }
    // Both reads are inlined where they are called: they run for every head
    // of every sample.
    // Four-point Hermite read d samples back; d is clamped to [1, size - 4],
    // and a delay of 1 reads the newest sample, so a processor that reads
    // before it writes delays by exactly d samples.
    [[gnu::always_inline]] double read(double d) const;
    // The same interpolation with the delay clamped to [lo, size - 4].
    [[gnu::always_inline]] double read_from(double d, double lo) const;
    void clear();

    // A read in two halves, for lines of one length read at the same delay:
    // where the delay falls (whole samples back and the fraction between),
    // and the interpolation there.
    struct Tap {
        std::size_t i;
        double t;
    };
    [[gnu::always_inline]] Tap tap(double d, double lo) const;
    [[gnu::always_inline]] double at(Tap tap) const;
    // `read_from` with the top of the clamp, size - 4, worked out by the
    // caller once for many reads.
    [[gnu::always_inline]] double read_within(double d, double lo, double hi) const;
    [[gnu::always_inline]] Tap tap_within(double d, double lo, double hi) const;
    double top() const { return static_cast<double>(samples.size()) - 4.0; }
};

[[gnu::always_inline]] inline Line::Tap Line::tap_within(double d, double lo, double hi) const {
    if (!(d >= lo)) d = lo;  // also catches a delay that is not a number
    if (d > hi) d = hi;
    const double fi = std::floor(d);
    return {static_cast<std::size_t>(fi), d - fi};
}

[[gnu::always_inline]] inline Line::Tap Line::tap(double d, double lo) const { return tap_within(d, lo, top()); }

[[gnu::always_inline]] inline double Line::at(Tap tap) const {
    const std::size_t i = tap.i;
    const double t = tap.t;
    // Delay 1 is the newest sample; its newer neighbour does not exist yet,
    // so the newest sample stands in for it.
    const double y0 = samples[(pos - i + 1) & mask];
    const double ym1 = i >= 2 ? static_cast<double>(samples[(pos - i + 2) & mask]) : y0;
    const double y1 = samples[(pos - i) & mask];
    const double y2 = samples[(pos - i - 1) & mask];
    const double c1 = 0.5 * (y1 - ym1);
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 0.5 * (y2 - ym1) + 1.5 * (y0 - y1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

[[gnu::always_inline]] inline double Line::read_from(double d, double lo) const { return at(tap(d, lo)); }

[[gnu::always_inline]] inline double Line::read_within(double d, double lo, double hi) const {
    return at(tap_within(d, lo, hi));
}

[[gnu::always_inline]] inline double Line::read(double d) const { return read_from(d, 1.0); }

// Two read heads sweeping a window half a window apart, cross-faded with sin².
struct Shifter {
    Line line;
    double phase = 0.0;
    static Shifter make();
    double tick(double x, double ratio, double window);
    // `tick` of two shifters at one ratio and window, x0 into a and x1 into
    // b, the results in y0 and y1. Shifters whose heads stand alike (the same
    // phase and line length: a stereo pair that has run together) work out
    // the heads once for both; the results are those of two ticks.
    static void tick_pair(Shifter& a, Shifter& b, double x0, double x1, double ratio, double window, double& y0,
                          double& y1);
    // `tick` of a zero into a line that holds nothing but zeros: the line's
    // position and the heads' phase move on, the samples stay.
    void skip(double ratio, double window);
};

// A Schroeder allpass with a variable active length.
struct Ap {
    std::vector<float> samples;
    std::size_t pos = 0;
    std::size_t len = 0;
    static Ap make(std::size_t n);  // at least 2 samples, len = n
    // y = buf[pos] - g x; buf[pos] = x + g y; pos advances within len.
    double step(double x, double g) {
        if (pos >= len) pos = 0;
        const double y = static_cast<double>(samples[pos]) - g * x;
        samples[pos] = static_cast<float>(x + g * y);
        if (++pos >= len) pos = 0;
        return y;
    }
    // `step` that writes a sum too small to matter as zero, and sets
    // `heard` when it writes anything but zero.
    double step_heard(double x, double g, bool& heard) {
        if (pos >= len) pos = 0;
        const double y = static_cast<double>(samples[pos]) - g * x;
        const double v = x + g * y;
        const float w = std::fabs(v) < 1e-30 ? 0.0f : static_cast<float>(v);
        samples[pos] = w;
        heard = heard || w != 0.0f;
        if (++pos >= len) pos = 0;
        return y;
    }
    // The position through r steps of zeros into a buffer that holds
    // nothing else, the active length staying as it is.
    void skip(std::size_t r) {
        if (pos >= len) pos = 0;
        pos = len > 0 ? (pos + r) % len : 0;
    }
};

// One biquad section in direct form I.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

}  // namespace synthfx
