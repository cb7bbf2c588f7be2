// Not under the sanitizers: signal measurements of in-memory kernels only.
// Warp analysis on generated drum loops with known onsets and tempo.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "arrange/onsets.hpp"
#include "arrange/warp_analysis.hpp"

namespace {

constexpr std::uint32_t rate = 48000;

// A drum loop: a kick on every beat and a quieter hat on every off-beat
// eighth, each a decaying burst. Gives the samples and the onset frames.
struct Loop {
    std::vector<float> x;
    std::vector<std::int64_t> onsets;
};

Loop drum_loop(double bpm, int beats, double tail_seconds = 0.0, unsigned seed = 7) {
    const double eighth = 60.0 / bpm / 2.0 * rate;
    const auto n = static_cast<std::size_t>(std::llround(beats * 2 * eighth + tail_seconds * rate));
    Loop l;
    l.x.assign(n, 0.0f);
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int e = 0; e < beats * 2; ++e) {
        const auto at = static_cast<std::int64_t>(std::llround(e * eighth));
        l.onsets.push_back(at);
        const bool kick = e % 2 == 0;
        const float amp = kick ? 0.9f : 0.35f;
        const double decay = kick ? 0.08 : 0.03;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.2 * rate) && at + std::int64_t(i) < std::int64_t(n); ++i) {
            const double t = double(i) / rate;
            const float env = amp * static_cast<float>(std::exp(-t / decay));
            const float body = kick ? static_cast<float>(std::sin(2 * M_PI * 60.0 * t)) : d(g);
            l.x[static_cast<std::size_t>(at) + i] += env * body;
        }
    }
    return l;
}

// Every onset has a cut within `tol` frames, and no cut is further than
// that from an onset.
void expect_cuts_match(const std::vector<std::int64_t>& cuts, const std::vector<std::int64_t>& onsets,
                       std::int64_t tol) {
    auto nearest = [](const std::vector<std::int64_t>& v, std::int64_t x) {
        std::int64_t best = INT64_MAX;
        for (auto y : v) best = std::min(best, std::abs(y - x));
        return best;
    };
    for (auto o : onsets) EXPECT_LE(nearest(cuts, o), tol) << "onset " << o;
    for (auto c : cuts) EXPECT_LE(nearest(onsets, c), tol) << "cut " << c;
}

}  // namespace

TEST(WarpAnalysis, FindsTheOnsetsAndTempoOfDrumLoops) {
    struct Case {
        double bpm;
        int beats;
        double tail;  // extra seconds, so the length is no whole number of bars
        const char* path;
    };
    for (const Case c : {Case{120.0, 16, 0.0, "/loops/loop.wav"}, Case{97.0, 16, 0.0, "/loops/loop.wav"},
                         Case{120.0, 16, 0.37, "/loops/loop.wav"}, Case{134.0, 16, 0.21, "/x/groove.aif"},
                         Case{118.5, 8, 0.3, "/x/y.wav"}}) {
        const Loop l = drum_loop(c.bpm, c.beats, c.tail);
        const auto a = warp::analyze(l.x.data(), l.x.size(), rate, c.path, false);
        ASSERT_TRUE(a) << c.bpm << " " << c.tail;
        EXPECT_NEAR(a->bpm, c.bpm, 0.02) << c.bpm << " " << c.tail;
        ASSERT_FALSE(a->cuts.empty());
        EXPECT_EQ(a->cuts.front(), 0);
        // Hits sit 1 ms before the attack; 3 ms covers the search's window.
        expect_cuts_match(a->cuts, l.onsets, 3 * rate / 1000);
    }
}

TEST(WarpAnalysis, NameTempoWinsOnlyWhenTheOnsetsFitIt) {
    const Loop l = drum_loop(100.0, 16, 0.4);
    // The name says 100 and the loop fits it at sixteenths.
    auto a = warp::analyze(l.x.data(), l.x.size(), rate, "/a/Funk 100 bpm.wav", true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bpm, 100.0);
    // A name tempo the onsets do not fit is ignored.
    a = warp::analyze(l.x.data(), l.x.size(), rate, "/a/loop_73bpm.wav", true);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->bpm, 100.0, 0.02);
}

TEST(WarpAnalysis, RefusesTooShortTooLongAndTooFewHits) {
    const Loop l = drum_loop(120.0, 4);
    EXPECT_FALSE(warp::analyze(l.x.data(), std::size_t(0.79 * rate), rate, "drums", true));
    std::vector<float> longer(std::size_t(65) * rate, 0.0f);
    std::copy(l.x.begin(), l.x.end(), longer.begin());
    EXPECT_FALSE(warp::analyze(longer.data(), longer.size(), rate, "drums", true));
    EXPECT_FALSE(warp::analyze(nullptr, 48000, rate, "drums", true));
    // Two hits in two seconds.
    std::vector<float> two(2 * rate, 0.0f);
    for (std::size_t at : {std::size_t(rate / 2), std::size_t(3 * rate / 2)})
        for (std::size_t i = 0; i < 2000; ++i) two[at + i] = 0.8f * std::exp(-float(i) / 400.0f);
    EXPECT_EQ(warp::hits(two.data(), two.size(), rate).size(), 2u);
    EXPECT_FALSE(warp::analyze(two.data(), two.size(), rate, "drums", true));
}

TEST(WarpAnalysis, SustainedSoundNeedsDrumWordsOrForce) {
    // A steady tone with accents on every eighth at 120: on the grid, but
    // its median level is high.
    const std::size_t n = 8 * rate;
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double since = std::fmod(t, 0.25);
        x[i] = float((0.5 + 0.5 * std::exp(-since / 0.02) * (since < 0.2)) * std::sin(2 * M_PI * 220 * t));
        if (i < 2) x[i] = 0;
    }
    // Quiet lead-in so the first accent is an onset too.
    EXPECT_FALSE(warp::analyze(x.data(), n, rate, "/music/pad.wav", false));
    EXPECT_TRUE(warp::analyze(x.data(), n, rate, "/music/Drums/pad.wav", false));
    EXPECT_TRUE(warp::analyze(x.data(), n, rate, "/music/pad.wav", true));
}

TEST(WarpAnalysis, CutsDropHitsWithinTwentyMilliseconds) {
    // 960 frames after a cut is too close at 48 kHz; 961 is not.
    const std::vector<warp::Hit> hs{{960, 1.0f}, {961, 1.0f}, {1921, 1.0f}, {1922, 1.0f}, {2882, 1.0f}, {2883, 1.0f}};
    EXPECT_EQ(warp::cuts(hs, rate), (std::vector<std::int64_t>{0, 961, 1922, 2883}));
    EXPECT_EQ(warp::cuts({}, rate), (std::vector<std::int64_t>{0}));
}

TEST(WarpAnalysis, StrongTimesKeepHitsAboveAQuarterOfTheLoudest) {
    EXPECT_EQ(warp::strong_times({{0, 0.5f}, {4800, 0.5f}, {9600, 0.5f}}, rate),
              (std::vector<double>{0.0, 0.1, 0.2}));
    EXPECT_EQ(warp::strong_times({{0, 1.0f}, {4800, 0.25f}, {9600, 0.26f}}, rate), (std::vector<double>{0.0, 0.2}));
}

TEST(WarpAnalysis, TempoInFileNames) {
    struct Case {
        const char* path;
        std::optional<double> bpm;
    };
    for (const Case c : {Case{"/a/Funk 128 bpm.wav", 128.0}, Case{"loop_95.aif", 95.0}, Case{"take2-120bpm.wav", 120.0},
                         Case{"break 300.wav", std::nullopt}, Case{"120k.wav", std::nullopt},
                         Case{"x 120bpm.wav", 120.0}, Case{"x 120-bpm.wav", 120.0}, Case{"x 120_bpm.wav", 120.0},
                         Case{"x 120 BPM.wav", 120.0}, Case{"90 then 128bpm.wav", 128.0},
                         Case{"90 then 128.wav", 90.0}, Case{"/120bpm/loop.wav", std::nullopt},
                         Case{"loop 99.5.wav", 99.5}, Case{"v1.2.3 loop.wav", std::nullopt},
                         Case{".128bpm", 128.0}, Case{"", std::nullopt}}) {
        EXPECT_EQ(warp::name_tempo(c.path), c.bpm) << c.path;
    }
}

TEST(WarpAnalysis, DrumWords) {
    EXPECT_TRUE(warp::drum_words("/Samples/DRUMS/x.wav"));
    EXPECT_TRUE(warp::drum_words("my Top Loop 3"));
    EXPECT_TRUE(warp::drum_words("HiHat"));
    EXPECT_FALSE(warp::drum_words("/Samples/Pads/warm.wav"));
}

TEST(Onsets, EnvelopeAndDetection) {
    const std::vector<float> x{3, 4, 0, 0, 5};
    const auto e = stems::window_rms(x, 2);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_FLOAT_EQ(e[0], std::sqrt(12.5f));
    EXPECT_FLOAT_EQ(e[1], 0.0f);
    EXPECT_FLOAT_EQ(e[2], 5.0f);  // the last window averages over its own length

    // Rises well above the three windows before, spaced by the gap.
    const std::vector<float> env{0, 1, 0, 0, 0, 1, 0.1f, 0.1f, 0.1f, 0.1f, 1};
    EXPECT_EQ(stems::onsets(env, 256, 0.04, 1.6, 4.0), (std::vector<std::size_t>{1, 5, 10}));
    EXPECT_EQ(stems::onsets(env, 256, 0.04, 1.6, 5.0), (std::vector<std::size_t>{1, 10}));
    EXPECT_TRUE(stems::onsets({}, 48000, 0.04, 1.6, 0.04).empty());
    EXPECT_TRUE(stems::onsets(std::vector<float>(10, 0.0f), 48000, 0.04, 1.6, 0.04).empty());
}
