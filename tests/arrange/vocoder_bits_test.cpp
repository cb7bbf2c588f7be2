// The phase vocoder's renders pinned to their bits over a table of sources
// and stretch curves. The pins hold where the FFT library and the maths
// library compute the bits they computed here: a probe of both runs first
// and the test is skipped, saying so, on a processor where they differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "arrange/vocoder.hpp"
#include "float_bits.hpp"
#include "sound/fft.hpp"

namespace {

// The transforms and functions the vocoder builds on, on fixed inputs.
std::uint64_t library_probe() {
    // The standard fixes the generator's sequence but not how the distribution maps it to floats,
    // so a library with another mapping changes this probe as well as the test sources.
    constexpr int n = 2048;
    fft::Real t(n);
    std::mt19937 g(11);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) t.time()[i] = d(g);
    t.forward();
    std::vector<float> bits;
    // A real transform of n samples has n / 2 + 1 distinct bins, so the last index is included.
    for (int k = 0; k <= n / 2; ++k) {
        bits.push_back(t.freq()[k].real());
        bits.push_back(t.freq()[k].imag());
    }
    t.inverse();
    bits.insert(bits.end(), t.time(), t.time() + n);
    // x runs from -700 to about 815 and y stays positive, so the functions see both signs and
    // large as well as small arguments.
    for (int i = 0; i < 4096; ++i) {
        const double x = 0.37 * i - 700.0, y = 0.011 * i + 0.5;
        bits.push_back(static_cast<float>(std::cos(x) - std::sin(x)));
        bits.push_back(static_cast<float>(std::atan2(y, x)));
        bits.push_back(std::hypot(static_cast<float>(x), static_cast<float>(y)));
        bits.push_back(static_cast<float>(std::round(x / 6.2831853)));
        bits.push_back(static_cast<float>(std::cos(x * 1e-3)));
    }
    return float_bits::hash(float_bits::start, bits);
}

std::vector<float> material(std::size_t n, unsigned seed, double hz, bool bursts) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        double v = 0.4 * std::sin(2.0 * std::numbers::pi * hz * t) + 0.2 * std::sin(2.0 * std::numbers::pi * 2.7 * hz * t);
        // A noise burst restarts every quarter second and decays with a 20 ms time constant, which
        // adds sharp attacks to the steady tones.
        if (bursts) v += 0.6 * std::exp(-std::fmod(t, 0.25) / 0.02) * d(g);
        x[i] = static_cast<float>(v);
    }
    return x;
}

struct VocoderCase {
    const char* name;
    int channels;
    std::size_t frames;
    std::int64_t out_len;
    bool bursts;
    int curve;  // 0: even speed; 1: speeding up; 2: standing still then reversing
    // Hash over the samples of all output channels, so a single changed bit in a render shows up.
    std::uint64_t pin;
};

TEST(VocoderBits, RendersKeepTheirBits) {
    constexpr std::uint64_t probe_pin = 0x55ec861263510552ULL;
    const std::uint64_t probe = library_probe();
    // Skips before any render, because on such a machine a mismatch would say nothing about the
    // vocoder.
    if (probe != probe_pin) GTEST_SKIP() << "the FFT or maths library computes other bits here (probe 0x" << std::hex << probe << ")";
    const VocoderCase cases[] = {
        {"mono tone, slower", 1, 30000, 45000, false, 0, 0x9a4773e10191ab5dULL},
        {"stereo bursts, faster", 2, 48000, 20000, true, 0, 0x3c766cfa71193a20ULL},
        {"three channels, speeding up", 3, 40000, 40000, true, 1, 0x9ff3dd55b9b08f2fULL},
        {"stereo, held then backwards", 2, 30000, 36000, false, 2, 0x07eb33675cbeb68bULL},
        {"short source, long render", 1, 700, 9000, true, 0, 0x0b16f5efb03dc9e2ULL},
    };
    for (const VocoderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> src;
        for (int ch = 0; ch < c.channels; ++ch)
            src.push_back(material(c.frames, 3u + static_cast<unsigned>(ch), 180.0 + 70.0 * ch, c.bursts));
        // Source frames per output frame: 30000 / 45000 reads two thirds of a frame for each one
        // written.
        const double ratio = static_cast<double>(c.frames) / static_cast<double>(c.out_len);
        const int curve = c.curve;
        const std::int64_t len = c.out_len;
        const auto out = stretch::vocode(src, c.out_len, [=](std::int64_t f) {
            const double x = static_cast<double>(f);
            // The position grows with the square of the time, so the speed rises from zero. It
            // ends at 1.2 times the source's length, which also exercises reading past the end.
            if (curve == 1) return ratio * x * x / static_cast<double>(len) * 1.2;
            // For 36000 output frames the position rests at 900 for the first 12000, then runs
            // backwards at half speed. It passes zero 1800 frames later and goes negative, before
            // the source's start.
            if (curve == 2) return x < len / 3 ? 900.0 : 900.0 + (static_cast<double>(len) / 3 - x) * 0.5;
            return ratio * x;
        });
        std::uint64_t h = float_bits::start;
        // The hash carries on from one channel to the next, so swapped channels would change it
        // too.
        for (const auto& ch : out) h = float_bits::hash(h, ch);
        EXPECT_EQ(h, c.pin) << std::hex << "0x" << h << "ULL";
    }
}

}  // namespace
