// Not under the sanitizers: signal measurements of in-memory kernels only.
// Tutora's vector sinc readers against the plain tap-by-tap sum they
// replace: the same kernel entries, interpolated the same way, summed in
// order in one float each. Summing four at a time changes only the rounding,
// so every frame must null against the plain sum below -120 dB of full
// scale, at every phase, for steps at and below one frame (the phase table)
// and above it (the widened kernel), mono and stereo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "instruments/plyra/read.hpp"
#include "instruments/tutora/sinc.hpp"

namespace {

// The tap-by-tap reader: frame i + frac of channels a, b (b == a for mono).
void plain_sum(const std::int16_t* a, const std::int16_t* b, std::int64_t i, double frac, double step, float& l,
               float& r) {
    const sampler::SincTable& h = sampler::sinc_table();
    const double pos = static_cast<double>(i) + frac;
    const double s = std::clamp(step, 1.0, 4.0);
    const auto taps = static_cast<std::int64_t>(std::ceil(8.0 * s));
    const double scale = static_cast<double>(sampler::sinc_steps) / s;
    float wsum = 0.0f, lsum = 0.0f, rsum = 0.0f;
    for (std::int64_t j = i - taps + 1; j <= i + taps; ++j) {
        const double d = std::abs(pos - static_cast<double>(j)) * scale;
        if (!(d <= 2047.0)) continue;
        const auto q = static_cast<std::size_t>(d);
        const float w = h[q] + static_cast<float>(d - static_cast<double>(q)) * (h[q + 1] - h[q]);
        wsum += w;
        lsum += w * a[j];
        rsum += w * b[j];
    }
    l = lsum / 32768.0f / wsum;
    r = rsum / 32768.0f / wsum;
}

void vector_read(const std::int16_t* a, const std::int16_t* b, std::int64_t i, double frac, double step, float& l,
                 float& r) {
    if (std::clamp(step, 1.0, 4.0) == 1.0)
        tutora::sinc::read_unit(a, b, i, frac, l, r);
    else
        tutora::sinc::read_wide(a, b, i, frac, step, l, r);
}

// Full-scale white noise (the loudest, least forgiving input) and a sine.
std::vector<std::int16_t> noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::int16_t> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<std::int16_t>(static_cast<std::int32_t>(seed >> 16) - 32768);
    }
    return v;
}

std::vector<std::int16_t> sine_frames(std::size_t n, double cycles_per_frame) {
    std::vector<std::int16_t> v(n);
    for (std::size_t k = 0; k < n; ++k)
        v[k] = static_cast<std::int16_t>(std::lround(32000.0 * std::sin(2.0 * M_PI * cycles_per_frame * k)));
    return v;
}

double db_floored(double x) { return 20.0 * std::log10(std::max(x, 1e-30)); }

TEST(TutoraSinc, EveryPhaseNullsAgainstThePlainSumBelow120dB) {
    const auto left = noise(4096, 1), right = noise(4096, 2);
    struct Case {
        double step;
        bool mono;
    };
    const Case cases[] = {{0.5, false}, {0.91875, false}, {1.0, true}, {1.0, false},     {1.0594631, false},
                          {1.5, true},  {2.71, false},    {4.0, false}, {6.0, false}};
    for (const Case& c : cases) {
        const std::int16_t* b = c.mono ? left.data() : right.data();
        double worst = 0.0;
        // Every phase of the table, its exact boundaries and points between.
        for (int p = 0; p < 256 * 4; ++p) {
            const double frac = std::min(p / 1024.0 + (p % 4 == 3 ? 0.7 / 1024.0 : 0.0), 0.9999999);
            const std::int64_t i = 100 + p % 3000;
            float l0, r0, l1, r1;
            plain_sum(left.data(), b, i, frac, c.step, l0, r0);
            vector_read(left.data(), b, i, frac, c.step, l1, r1);
            worst = std::max({worst, std::abs(double(l0) - l1), std::abs(double(r0) - r1)});
            ASSERT_TRUE(std::isfinite(l1) && std::isfinite(r1)) << c.step;
        }
        EXPECT_LT(db_floored(worst), -120.0) << "step " << c.step << (c.mono ? " mono" : " stereo");
    }
}

// A tone read at a steady step, as a voice plays it: the difference between
// the two readers, as a level under the tone's own, and the tone through
// both at the level it was written (the readers keep unity gain).
TEST(TutoraSinc, AToneStreamedThroughBothNullsAndKeepsItsLevel) {
    const auto tone = sine_frames(48000, 1000.0 / 44100.0);
    for (const double step : {44100.0 / 48000.0, 1.0, 1.12246, 2.0}) {
        double sig = 0.0, diff = 0.0;
        std::size_t count = 0;
        for (double pos = 100.0; pos < 40000.0; pos += step, ++count) {
            const double fl = std::floor(pos);
            float l0, r0, l1, r1;
            plain_sum(tone.data(), tone.data(), static_cast<std::int64_t>(fl), pos - fl, step, l0, r0);
            vector_read(tone.data(), tone.data(), static_cast<std::int64_t>(fl), pos - fl, step, l1, r1);
            EXPECT_EQ(l1, r1);  // mono reads the same frame twice
            sig += double(l1) * l1;
            diff += (double(l0) - l1) * (double(l0) - l1);
        }
        const double rms = std::sqrt(sig / count);
        EXPECT_NEAR(rms * std::sqrt(2.0), 32000.0 / 32768.0, 0.01) << step;
        EXPECT_LT(db_floored(std::sqrt(diff / count) / rms), -120.0) << step;
    }
}

}  // namespace
