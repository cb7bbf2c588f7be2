// Building blocks of the pedals and the Nebulo reverb: a fractional delay
// line, a pitch shifter, a Schroeder allpass and a biquad section.
#pragma once

#include <cstddef>
#include <vector>

namespace synthfx {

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
    // Four-point Hermite read d samples back; d is clamped to [1, size - 4],
    // and a delay of 1 reads the newest sample, so a processor that reads
    // before it writes delays by exactly d samples.
    double read(double d) const;
    // The same interpolation with the delay clamped to [lo, size - 4].
    double read_from(double d, double lo) const;
    void clear();
};

// Two read heads sweeping a window half a window apart, cross-faded with sin².
struct Shifter {
    Line line;
    double phase = 0.0;
    static Shifter make();
    double tick(double x, double ratio, double window);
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
};

// One biquad section in direct form I.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

}  // namespace synthfx
