// Building blocks of the master-section effects: the second-order section
// they share and the loudness meter.
//
// Any thread, the audio thread included: the section and the meter's `feed`
// allocate, lock and block on nothing; `Loudness::make` allocates and runs
// off the audio thread.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fx_master {

// A stored setting limited to its working range where it is used; one that
// is not a number takes `nan_as` (the bottom of the range when not given).
inline float held(float x, float lo, float hi, float nan_as) { return std::isnan(x) ? nan_as : std::clamp(x, lo, hi); }
inline float held(float x, float lo, float hi) { return held(x, lo, hi, lo); }

// Filter memory that is not finite or has died away below 1e-30 is cleared,
// so invalid input never sticks.
inline void flush_memory(double& x) {
    if (!std::isfinite(x) || std::fabs(x) < 1e-30) x = 0.0;
}

// A second-order section with its memory, run in transposed direct form II
// in 64-bit. Designers write the coefficients only, so a running section
// keeps its memory when redesigned.
struct Bq {
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // Low (high = false) or high shelf with a slope of 0.1 to 1 (1 = a quality of 1/sqrt 2).
    static void shelf_s(Bq& q, bool high, double fs, double f, double gain_db, double slope);
    static void lowpass(Bq& q, double fs, double f, double quality);
    static void highpass(Bq& q, double fs, double f, double quality);
    // Peaking bell of the given gain and quality.
    static void peaking(Bq& q, double fs, double f, double gain_db, double quality);
    // Magnitude of the response at frequency f (Hz).
    double magnitude(double fs, double f) const;

    void flush() {
        flush_memory(s1);
        flush_memory(s2);
    }

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = s2 + b1 * x - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Momentary (400 ms), short-term (3 s) and gated integrated loudness in
// LUFS of a stereo signal, measured in K-weighted 100 ms blocks. The meter
// follows the broadcast loudness standard, its weighting filter included, so
// that it reads as other meters of that standard do.
struct Loudness {
    static constexpr std::size_t BINS = 750;
    std::vector<std::uint32_t> counts;  // gated blocks by momentary loudness, 0.1 LU bins from -70
    std::vector<double> sums;           // their mean squares
    double fs = 48000.0;
    Bq pre_l, hp_l, pre_r, hp_r;
    double block_energy = 0.0;
    std::uint64_t block_count = 0;
    std::uint64_t block_len = 4800;
    std::array<double, 30> ring{};
    std::uint64_t ring_at = 0;
    std::uint64_t filled = 0;
    float momentary = -70.0f;
    float short_term = -70.0f;
    float integrated = -70.0f;

    // A meter for the sample rate (allocates its tables).
    static Loudness make(std::uint32_t sample_rate);
    // One stereo frame.
    void feed(double left, double right);
    // A run of stereo frames, both channels' filters side by side: the same
    // readings to the bit as feeding them one at a time.
    void feed_run(const double* left, const double* right, std::size_t n);

private:
    // Ends a 100 ms block: the readings and the gate's bins.
    void close_block();
};

}  // namespace fx_master
