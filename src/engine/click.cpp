// The metronome's voice: one synthesised click at a time, made of sines,
// squares and noise.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.hpp"

namespace engine {

namespace {

struct ClickShape {
    float freq_normal, freq_accent;    // Hz
    double length_normal, length_accent;  // seconds
};

ClickShape shape_of(model::ClickSound s) {
    switch (s) {
        case model::ClickSound::Beep: return {1320.0f, 1760.0f, 0.04, 0.04};
        case model::ClickSound::Wood: return {900.0f, 1250.0f, 0.05, 0.05};
        case model::ClickSound::Rim: return {1500.0f, 1900.0f, 0.03, 0.03};
        case model::ClickSound::Hat: return {0.0f, 0.0f, 0.035, 0.06};
        case model::ClickSound::Cowbell: return {800.0f, 845.0f, 0.12, 0.12};
    }
    return {1320.0f, 1760.0f, 0.04, 0.04};
}

// Seeds the noise of a click from its beat, so the same beat always sounds
// the same. A zero state would stick the generator at zero.
std::uint32_t noise_seed(std::int64_t beat) {
    const std::uint32_t seed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(beat)) ^ 0x12345678u;
    return seed != 0 ? seed : 0x12345678u;
}

// Frequency of the second partial relative to the first.
float partial_ratio(model::ClickSound s) {
    switch (s) {
        case model::ClickSound::Wood: return 2.7f;
        case model::ClickSound::Cowbell: return 1.48f;
        default: return 1.0f;
    }
}

// Longest click we will hold, in frames (well beyond any real rate).
constexpr double MAX_LENGTH = 1e9;

}  // namespace

void Click::start(const model::ClickTrack& c, const Entry& e, float sample_rate) {
    const ClickShape sh = shape_of(c.sound);
    freq = e.accent ? sh.freq_accent : sh.freq_normal;
    const double frames = (e.accent ? sh.length_accent : sh.length_normal) * static_cast<double>(sample_rate);
    // A rate that is not a positive number gives a click of no length.
    length = (std::isfinite(frames) && frames > 0.0) ? static_cast<std::uint64_t>(std::trunc(std::min(frames, MAX_LENGTH))) : 0;
    remaining = length;
    phase1 = 0.0f;
    phase2 = 0.0f;
    noise = noise_seed(e.beat);
    prev_noise = 0.0f;
    accent = e.accent ? 1 : 0;
}

void Click::render(const model::ClickTrack& c, float* left, float* right, std::size_t from, std::size_t to,
                   float sample_rate) {
    if (!sounding() || from >= to) return;

    float g = (c.volume_db > -48.0f) ? std::pow(10.0f, c.volume_db / 20.0f) : 0.0f;
    if (!std::isfinite(g)) g = 0.0f;
    const float a = (accent == 1 || !c.accent) ? 1.0f : 0.75f;
    const float p = std::isnan(c.pan) ? 0.0f : std::clamp(c.pan, -1.0f, 1.0f);
    const float gl = g * a * std::min(1.0f - p, 1.0f);
    const float gr = g * a * std::min(1.0f + p, 1.0f);

    const bool rate_ok = sample_rate > 0.0f && std::isfinite(sample_rate);
    const float inc1 = rate_ok ? freq / sample_rate : 0.0f;
    const float inc2 = inc1 * partial_ratio(c.sound);
    const float len = static_cast<float>(std::max<std::uint64_t>(length, 1));
    constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

    for (std::size_t i = from; i < to; ++i) {
        if (remaining == 0) {
            accent = 2;  // the click has run out
            return;
        }
        const float e = static_cast<float>(remaining) / len;
        std::uint32_t x = noise;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise = x;
        const float r = static_cast<float>(x) * (2.0f / 4294967296.0f) - 1.0f;

        float s = 0.0f;
        switch (c.sound) {
            case model::ClickSound::Beep: {
                s = 0.9f * std::sin(TWO_PI * phase1) * (e * e * e);
                break;
            }
            case model::ClickSound::Wood: {
                const float e2 = e * e;
                s = 0.69f * (std::sin(TWO_PI * phase1) + 0.3f * std::sin(TWO_PI * phase2)) * (e2 * e2 * e2);
                break;
            }
            case model::ClickSound::Rim: {
                const float e2 = e * e, e4 = e2 * e2;
                s = (0.5f * std::sin(TWO_PI * phase1) + 0.4f * r) * (e4 * e4);
                break;
            }
            case model::ClickSound::Hat: {
                const float e2 = e * e;
                s = 0.45f * (r - prev_noise) * (e2 * e2);
                prev_noise = r;
                break;
            }
            case model::ClickSound::Cowbell: {
                const float q1 = phase1 < 0.5f ? 1.0f : -1.0f;
                const float q2 = phase2 < 0.5f ? 1.0f : -1.0f;
                s = 0.42f * (q1 + q2) * (e * e * std::sqrt(e));
                break;
            }
        }
        left[i] += gl * s;
        right[i] += gr * s;

        phase1 += inc1;
        phase1 -= std::floor(phase1);
        phase2 += inc2;
        phase2 -= std::floor(phase2);
        --remaining;
    }
}

}  // namespace engine
