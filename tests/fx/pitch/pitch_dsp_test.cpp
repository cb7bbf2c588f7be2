// Not under the sanitizers: signal measurements of in-memory kernels only.
// The pitch engines measured: the shared ring read, the splice shifter's
// delays and splices, the vocoder's identity at ratio 1, the grain
// shifter's tracker, each quality's shift in cents on sines and a voice-like
// tone, the dry path and the latencies, and the pitch correction landing a
// detuned sine on its scale.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/pitch/state.hpp"
#include "pitch_measure.hpp"
#include "signal.hpp"

using namespace fx_pitch;

namespace {

constexpr double PITCH_DSP_FS = 48000.0;

// Runs a state over a mono signal in blocks of 512, returning the left output.
template <class State, class Params>
std::vector<float> run(State& st, const Params& p, const std::vector<float>& in, std::vector<float>* right = nullptr) {
    std::vector<float> l = in, r = in;
    for (std::size_t at = 0; at < l.size(); at += 512) {
        const std::size_t n = std::min<std::size_t>(512, l.size() - at);
        st.process(p, l.data() + at, r.data() + at, n);
    }
    if (right) *right = r;
    return l;
}

}  // namespace

TEST(PitchEngines, HermiteReadsSamplesAndRampMidpoints) {
    std::vector<float> ring(8);
    for (std::size_t i = 0; i < 8; ++i) ring[i] = static_cast<float>(3 * i) - 4.0f;
    EXPECT_DOUBLE_EQ(hermite(ring.data(), 7, 3.0), ring[3]);
    EXPECT_DOUBLE_EQ(hermite(ring.data(), 7, 2.5), 0.5 * (ring[2] + ring[3]));
    // The read wraps around the ring.
    EXPECT_DOUBLE_EQ(hermite(ring.data(), 7, 8.0 + 4.0), ring[4]);
}

TEST(PitchEngines, SpliceAtRatioOneIsAPlainDelay) {
    Splice s = Splice::make(PITCH_DSP_FS);
    ASSERT_EQ(s.base_delay(), 944.0);
    const auto x = sig::noise(4000, 0.5);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = s.process(x[i], x[i], 1.0).first;
    for (std::size_t i = 944; i < x.size(); ++i) ASSERT_FLOAT_EQ(y[i], x[i - 944]) << i;
}

TEST(PitchEngines, SpliceJumpsWhereItsDelayRunsOut) {
    struct {
        double ratio;
        std::size_t first;  // samples before the first splice
        double at;          // the active delay then
        double length;      // its crossfade
    } cases[] = {{2.0, 224, 720.0, 224.0}, {0.5, 432, 1160.0, 480.0}};
    for (const auto& c : cases) {
        Splice s = Splice::make(PITCH_DSP_FS);
        const auto x = sig::sine(330.0, PITCH_DSP_FS, 20000, 0.5);
        std::size_t i = 0;
        for (; i < x.size() && !s.crossfading(); ++i) s.process(x[i], x[i], c.ratio);
        EXPECT_EQ(i, c.first) << c.ratio;
        EXPECT_NEAR(s.delay(s.active()), c.at, 1.0) << c.ratio;
        EXPECT_DOUBLE_EQ(s.fade_length(), c.length);
        if (c.ratio < 1.0) {
            const double jump = s.delay(s.active()) - s.delay(1 - s.active());
            EXPECT_GE(jump, 432.0);
            EXPECT_LE(jump, 912.0);
        }
        for (; i < x.size(); ++i) {
            s.process(x[i], x[i], c.ratio);
            for (std::size_t h = 0; h < 2; ++h) {
                ASSERT_GE(s.delay(h), 4.0);
                ASSERT_LE(s.delay(h), 672.0 + 944.0 + 240.0 + 8.0);
            }
        }
    }
}

TEST(PitchEngines, VocoderAtRatioOneGivesTheInputDelayedByItsFrame) {
    for (bool formant : {false, true}) {
        Vocoder v = Vocoder::make(PITCH_DSP_FS);
        ASSERT_EQ(v.size(), 2048u);
        const auto x = sig::noise(12000, 0.5);
        std::vector<float> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = v.process(x[i], -x[i], formant, 1.0).first;
        double err = 0.0, ref = 0.0;
        for (std::size_t i = 4096; i < x.size(); ++i) {
            err += std::pow(y[i] - x[i - 2048], 2.0);
            ref += std::pow(x[i - 2048], 2.0);
        }
        EXPECT_LT(10.0 * std::log10(err / ref), -80.0) << formant;
    }
    // Silence stays silent at any ratio.
    Vocoder v = Vocoder::make(PITCH_DSP_FS);
    for (int i = 0; i < 8000; ++i) ASSERT_EQ(v.process(0.0f, 0.0f, true, 1.7).first, 0.0f);
}

TEST(PitchEngines, TrackerFindsThePeriodOfATone) {
    Psola p = Psola::make(PITCH_DSP_FS, 70.0);
    EXPECT_EQ(p.latency(), 1551.0);
    EXPECT_EQ(p.tracker.n, 173u);
    EXPECT_EQ(p.tracker.hop, 32u);
    EXPECT_EQ(p.tracker.tau_min, 10u);
    EXPECT_EQ(p.output(true, 1.0).first, 0.0f);  // nothing scheduled before the first input
    const auto x = sig::sine(220.0, PITCH_DSP_FS, 9600, 0.5);
    for (float s : x) p.input(s, s), p.output(true, 1.0);
    EXPECT_TRUE(p.tracker.voiced);
    EXPECT_NEAR(p.tracker.period, PITCH_DSP_FS / 220.0, 0.05);
    // Below the gate nothing is voiced.
    Psola q = Psola::make(PITCH_DSP_FS, 70.0);
    const auto quiet = sig::sine(220.0, PITCH_DSP_FS, 9600, 0.002);
    for (float s : quiet) q.input(s, s);
    EXPECT_FALSE(q.tracker.voiced);
}

TEST(PitchShifter, LatencyOfEachQualityAtEachRate) {
    struct {
        std::uint32_t rate;
        std::uint64_t fast, vocal, high;
    } cases[] = {{48000, 944, 1551, 2048}, {44100, 868, 1426, 2048}, {96000, 1880, 3094, 4096}};
    for (const auto& c : cases) {
        EXPECT_EQ(pitch_latency(c.rate, PitchQuality::Fast), c.fast);
        EXPECT_EQ(pitch_latency(c.rate, PitchQuality::Vocal), c.vocal);
        EXPECT_EQ(pitch_latency(c.rate, PitchQuality::High), c.high);
    }
    EXPECT_EQ(tune_latency(48000, VoiceRange::Bass), 1972u);
    EXPECT_EQ(tune_latency(48000, VoiceRange::Low), 1448u);
    EXPECT_EQ(tune_latency(48000, VoiceRange::Mid), 990u);
    EXPECT_EQ(tune_latency(48000, VoiceRange::High), 683u);
}

TEST(PitchShifter, MixZeroIsTheDryPathDelayedByTheLatency) {
    const auto x = sig::noise(9000, 0.5);
    for (PitchQuality q : {PitchQuality::Fast, PitchQuality::Vocal, PitchQuality::High}) {
        PitchState st(48000);
        const PitchParams p{7.0f, 0.0f, false, q, 0.0f};
        const auto y = run(st, p, x);
        const std::size_t L = pitch_latency(48000, q);
        for (std::size_t i = L; i < x.size(); ++i) ASSERT_FLOAT_EQ(y[i], x[i - L]) << static_cast<int>(q) << " " << i;
    }
}

TEST(PitchShifter, EveryQualityShiftsWithinFiveCents) {
    struct {
        PitchQuality q;
        bool formant;
        float semitones, cents;
        bool voice;
    } cases[] = {
        {PitchQuality::High, false, 7, 0, false},   {PitchQuality::High, false, -12, 0, false},
        {PitchQuality::High, true, 4, 30, true},    {PitchQuality::Fast, false, 5, 0, false},
        {PitchQuality::Fast, false, -7, 0, true},   {PitchQuality::Vocal, false, 12, 0, false},
        {PitchQuality::Vocal, false, -5, 0, true},  {PitchQuality::Vocal, true, 3, -20, true},
    };
    const double f0 = 220.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.q) << " " << c.semitones << " st " << c.cents << " c"
                                          << (c.voice ? " voice" : " sine"));
        const auto x = c.voice ? pm::voice(f0, PITCH_DSP_FS, 48000) : sig::sine(f0, PITCH_DSP_FS, 48000, 0.5);
        PitchState st(48000);
        const PitchParams p{c.semitones, c.cents, c.formant, c.q, 1.0f};
        const auto y = run(st, p, x);
        const double want = f0 * std::pow(2.0, (c.semitones + c.cents / 100.0) / 12.0);
        const double got = pm::peak_hz(y, PITCH_DSP_FS, 12000, 48000, want * 0.97, want * 1.03);
        EXPECT_NEAR(pm::cents(got, want), 0.0, 5.0) << got << " Hz for " << want;
        // The shifted tone dominates what is left of the original.
        if (!c.voice) {
            EXPECT_GT(sig::amplitude_at(y, want, PITCH_DSP_FS, 12000), 4.0 * sig::amplitude_at(y, f0, PITCH_DSP_FS, 12000));
        }
    }
}

TEST(PitchShifter, HighVoicesShiftedUpStillSound) {
    // Grains are laid out as they open, so even a high voice an octave or
    // two up keeps within the grain slots and is heard.
    struct {
        double f0;
        float semitones;
    } cases[] = {{660.0, 12.0f}, {880.0, 24.0f}, {1000.0, 5.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f0);
        const auto x = sig::sine(c.f0, PITCH_DSP_FS, 36000, 0.4);
        PitchState st(48000);
        const auto y = run(st, PitchParams{c.semitones, 0.0f, false, PitchQuality::Vocal, 1.0f}, x);
        const double want = c.f0 * std::pow(2.0, c.semitones / 12.0);
        EXPECT_GT(sig::rms(y, 12000, 36000), 0.2);
        EXPECT_NEAR(pm::cents(pm::peak_hz(y, PITCH_DSP_FS, 12000, 36000, want * 0.97, want * 1.03), want), 0.0, 5.0);
    }
}

TEST(PitchShifter, OutOfRangeSettingsAreHeldToTheirRanges) {
    const auto x = sig::sine(220.0, PITCH_DSP_FS, 24000, 0.5);
    PitchState a(48000), b(48000);
    const auto y1 = run(a, PitchParams{30.0f, -150.0f, false, PitchQuality::Fast, 1.0f}, x);
    const auto y2 = run(b, PitchParams{24.0f, -100.0f, false, PitchQuality::Fast, 1.0f}, x);
    EXPECT_EQ(y1, y2);
    // Non-finite input is processed as silence and never comes out.
    PitchState c(48000);
    std::vector<float> bad(4096, std::nanf(""));
    const auto y3 = run(c, PitchParams{}, bad);
    EXPECT_TRUE(sig::all_finite(y3));
}

TEST(PitchShifter, AQualityChangeCrossfadesWithoutAGap) {
    const auto x = sig::sine(220.0, PITCH_DSP_FS, 48000, 0.5);
    PitchState st(48000);
    std::vector<float> l = x, r = x;
    PitchParams p{0.0f, 0.0f, false, PitchQuality::High, 0.0f};  // dry only: both latencies show
    for (std::size_t at = 0; at < 24000; at += 512) st.process(p, l.data() + at, r.data() + at, 512);
    p.quality = PitchQuality::Fast;
    for (std::size_t at = 24064; at < 48000; at += 512)
        st.process(p, l.data() + at, r.data() + at, std::min<std::size_t>(512, 48000 - at));
    // Before: the dry signal 2048 late; after the 30 ms fade: 944 late.
    EXPECT_FLOAT_EQ(l[20000], x[20000 - 2048]);
    EXPECT_FLOAT_EQ(l[30000], x[30000 - 944]);
    // During the fade the level never drops far below the tone's.
    EXPECT_GT(sig::rms(l, 24064, 24064 + 1440), 0.5 * 0.5 / std::sqrt(2.0));
}

TEST(PitchCorrection, NotesAreChosenNearestWithHysteresis) {
    const std::uint16_t chromatic = scale_classes(Scale::Chromatic);
    const std::uint16_t major = scale_classes(Scale::Major);
    EXPECT_EQ(pick_note(69.3, chromatic, 0, std::nullopt), 69);
    EXPECT_EQ(pick_note(69.5, chromatic, 0, std::nullopt), 69);  // a tie goes down
    EXPECT_EQ(pick_note(70.0, major, 0, std::nullopt), 69);      // A# is not in C major: A and B tie, A wins
    EXPECT_EQ(pick_note(70.05, major, 0, std::nullopt), 71);
    EXPECT_EQ(pick_note(70.05, major, 0, 69), 69);               // held: within 1.6 and 0.15 of the best
    EXPECT_EQ(pick_note(70.2, major, 0, 69), 71);                // too much farther than B
    EXPECT_EQ(pick_note(67.5, chromatic, 0, 69), 67);            // 1.5 away, but 1 farther than G
    EXPECT_EQ(pick_note(61.0, major, 2, std::nullopt), 61);      // C# is in D major
}

TEST(PitchCorrection, ADetunedSineLandsOnTheScale) {
    struct {
        double hz;
        std::uint8_t key;
        Scale scale;
        double want;
    } cases[] = {
        {430.0, 0, Scale::Chromatic, 440.0},                       // 40 cents flat of A4
        {452.0, 0, Scale::Major, 440.0},                           // between A and A#, only A allowed
        {315.0, 9, Scale::Minor, 440.0 * std::pow(2.0, -6.0 / 12.0) * std::pow(2.0, 1.0 / 12.0)},  // E4 in A minor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        TuneState st(48000);
        TuneParams p;
        p.key = c.key;
        p.scale = c.scale;
        p.retune_ms = 0.0f;
        p.humanize = 0.0f;
        const auto x = sig::sine(c.hz, PITCH_DSP_FS, 48000, 0.4);
        const auto y = run(st, p, x);
        const double got = pm::peak_hz(y, PITCH_DSP_FS, 16000, 48000, c.want * 0.95, c.want * 1.05);
        EXPECT_NEAR(pm::cents(got, c.want), 0.0, 5.0) << got;
    }
}

TEST(PitchCorrection, TheCorrectionIsHeldToSixSemitonesAndMixZeroIsDry) {
    TuneState st(48000);
    TuneParams p;
    p.scale = Scale::Major;
    p.key = 0;
    p.retune_ms = 0.0f;
    p.humanize = 0.0f;
    // No voiced frame yet: nothing to correct.
    EXPECT_EQ(st.correction(), 0.0);
    const auto x = sig::sine(440.0 * std::pow(2.0, 1.0 / 12.0), PITCH_DSP_FS, 24000, 0.4);  // A#4
    run(st, p, x);
    EXPECT_NEAR(std::fabs(st.correction()), 1.0, 0.05);
    EXPECT_LE(std::fabs(st.correction()), 6.0);

    TuneState dry(48000);
    TuneParams q;
    q.mix = 0.0f;
    const auto n = sig::noise(8000, 0.5);
    const auto y = run(dry, q, n);
    for (std::size_t i = 1448; i < n.size(); ++i) ASSERT_FLOAT_EQ(y[i], n[i - 1448]);
}
