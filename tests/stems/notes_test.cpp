// Notes and hits measured on generated signals: onsets on their windows,
// decays, pitches within cents, segments and bass lines.
#include <gtest/gtest.h>

#include <cmath>

#include "signal.hpp"
#include "stems/notes.hpp"

namespace {

// `secs` of silence, then a tone of `hz` for `len` seconds at `amp`, then silence.
std::vector<float> tone_at(std::uint32_t rate, double hz, double at, double len, double amp = 0.5, double tail = 0.3) {
    std::vector<float> x(std::size_t((at + len + tail) * rate), 0.0f);
    const auto t = sig::sine(hz, rate, std::size_t(len * rate), amp);
    std::copy(t.begin(), t.end(), x.begin() + std::ptrdiff_t(at * rate));
    return x;
}

// Adds a noise burst at frame `at` decaying with time constant `tau` seconds.
void add_hit(std::vector<float>& x, std::uint32_t rate, std::size_t at, double tau, std::uint32_t seed) {
    const auto n = sig::noise(std::size_t(rate * tau * 8), 0.8, seed);
    for (std::size_t i = 0; i < n.size() && at + i < x.size(); ++i)
        x[at + i] += n[i] * float(std::exp(-double(i) / (tau * rate)));
}

}  // namespace

TEST(NoteAnalysis, SilenceGivesNothing) {
    const std::vector<float> quiet(48000, 0.0f);
    EXPECT_TRUE(stems::hits(quiet, 48000, 1.0f).empty());
    EXPECT_TRUE(stems::segments(quiet, 48000).empty());
    EXPECT_FALSE(stems::best_note(quiet, 48000));
    EXPECT_TRUE(stems::bass_line(quiet, 48000).empty());
    EXPECT_FALSE(stems::pitch_of(quiet, 48000));
}

TEST(NoteAnalysis, HitsStartOnTheirWindowsAndDecayAsTheyDo) {
    const std::uint32_t rate = 48000;
    std::vector<float> x(rate * 2, 0.0f);
    // Three hits of different decays; the last two closer than the 45 ms gap.
    const std::size_t at[] = {4800, 40000, 40000 + 1200};
    add_hit(x, rate, at[0], 0.02, 1);
    add_hit(x, rate, at[1], 0.05, 2);
    add_hit(x, rate, at[2], 0.05, 3);
    const auto h = stems::hits(x, rate, 1.0f);
    ASSERT_EQ(h.size(), 2u) << "a second onset within 45 ms does not count";
    for (std::size_t i = 0; i < 2; ++i) {
        // Found in the window holding the attack (or the next): the start lies
        // 128 frames before that window, within about a window of the true start.
        EXPECT_LE(std::llabs(std::int64_t(h[i].start) - std::int64_t(at[i])), 384) << i;
        EXPECT_EQ(h[i].start % 256, 128u);
        EXPECT_LT(h[i].pre, 0.05f) << "nothing sounded before";
        EXPECT_NEAR(h[i].peak, 0.8 / std::sqrt(3.0), 0.15);
    }
    // The level falls under 6.3 % after ln(1 / 0.063) = 2.76 time constants.
    EXPECT_NEAR(h[0].decay, 2.76 * 0.02, 0.012);
    EXPECT_NEAR(h[1].decay, 2.76 * 0.05, 0.012);
    // Each hit ends where the next begins, or where it has died away.
    EXPECT_LE(h[0].start + h[0].len, h[1].start + 256);
    EXPECT_EQ(h[0].len % 256, 0u);

    // A longest hit of 10 ms (one window) cuts the hits short at their peak,
    // which lies within six windows of the onset.
    for (const auto& s : stems::hits(x, rate, 0.01f)) EXPECT_LE(s.len, 256u * 6);
}

TEST(NoteAnalysis, PitchWithinCentsAcrossRatesAndKeys) {
    struct Case {
        std::uint32_t rate;
        double key;  // fractional MIDI key of the tone
    } cases[] = {{44100, 69.0}, {48000, 45.0 - 0.30}, {48000, 40.0 + 0.20}, {96000, 60.0 + 0.12},
                 {44100, 33.0}, {48000, 81.0 - 0.45}};
    for (const auto& c : cases) {
        const double hz = 440.0 * std::pow(2.0, (c.key - 69.0) / 12.0);
        const auto x = tone_at(c.rate, hz, 0.2, 1.0);
        const auto segs = stems::segments(x, c.rate);
        ASSERT_EQ(segs.size(), 1u) << c.rate << " " << c.key;
        EXPECT_NEAR(segs[0].pitch, c.key, 0.05) << c.rate << " " << c.key;  // 5 cents
        EXPECT_FLOAT_EQ(segs[0].clarity, 1.0f);
        EXPECT_NEAR(segs[0].level, 0.5 / std::sqrt(2.0), 0.02);
        EXPECT_NEAR(double(segs[0].start), 0.2 * c.rate, 512.0);
        EXPECT_NEAR(double(segs[0].len), 1.0 * c.rate, 1024.0);

        const auto n = stems::best_note(x, c.rate);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->key, std::uint8_t(std::lround(c.key)));
        EXPECT_NEAR(n->cents, (c.key - std::round(c.key)) * 100.0, 5.0) << c.rate << " " << c.key;
        EXPECT_EQ(n->start, segs[0].start - std::uint64_t(0.005f * float(c.rate)));
    }
    // Above 1500 Hz the tone is never read at its own frequency.
    const auto high = sig::sine(2000.0, 44100, 2048, 0.5);
    const auto p = stems::pitch_of(high, 44100);
    if (p) { EXPECT_LT(p->first, 1500.0f); }
    // A steady 220 Hz window reads as 220 Hz with full clarity.
    const auto mid = stems::pitch_of(sig::sine(220.0, 44100, 2048, 0.5), 44100);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(1200.0 * std::log2(mid->first / 220.0), 0.0, 3.0);
    EXPECT_GT(mid->second, 0.95f);
    // Noise has no pitch.
    EXPECT_FALSE(stems::pitch_of(sig::noise(2048, 0.5), 44100));
}

TEST(NoteAnalysis, ShortNotesAndNotesAtTheStart) {
    EXPECT_TRUE(stems::segments(tone_at(48000, 220.0, 0.2, 0.1), 48000).empty()) << "100 ms is no segment";
    // A note in the second window starts its cut 5 ms early: at 96 kHz that
    // reaches before the start, and the cut starts at 0.
    const auto x = tone_at(96000, 220.0, 0.002, 0.8);
    const auto n = stems::best_note(x, 96000);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->start, 0u);
    EXPECT_EQ(n->key, 57);
    const auto y = tone_at(48000, 220.0, 0.004, 0.8);
    const auto m = stems::best_note(y, 48000);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 256u - 240u);
}

TEST(NoteAnalysis, BassLinesNeedTwoClearNotes) {
    const std::uint32_t rate = 48000;
    const auto one = tone_at(rate, 55.0 * std::pow(2.0, 7 / 12.0), 0.1, 0.6);  // E1 = key 40 (82.4 Hz)
    EXPECT_TRUE(stems::bass_line(one, rate).empty());
    const auto best = stems::best_note(one, rate);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->key, 40);

    // E1 loud, then A1 softer.
    auto line = tone_at(rate, 82.4069, 0.1, 0.6, 0.6, 0.0);
    const auto second = tone_at(rate, 110.0, 0.2, 0.5, 0.15, 0.3);
    line.insert(line.end(), second.begin(), second.end());
    const auto notes = stems::bass_line(line, rate);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pitch, 40);
    EXPECT_EQ(notes[1].pitch, 45);
    EXPECT_NEAR(double(notes[0].start), 0.1 * rate, 512.0);
    EXPECT_NEAR(double(notes[1].start), 0.9 * rate, 512.0);
    EXPECT_EQ(notes[0].vel, 127);  // the loudest: sqrt(1) * 87 + 40, held at 127
    EXPECT_NEAR(notes[1].vel, std::sqrt(0.25) * 87 + 40, 2.0);
}

TEST(NoteAnalysis, MonoOfOneOrTwoChannels) {
    const auto a = model::Audio::make("a", {{0.5f, 1.0f}, {0.1f, -1.0f}});
    EXPECT_EQ(stems::mono(a), (std::vector<float>{0.3f, 0.0f}));
    const auto m = model::Audio::make("m", {{0.25f}});
    EXPECT_EQ(stems::mono(m), std::vector<float>{0.25f});
}
