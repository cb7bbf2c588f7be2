// Not under the sanitizers: signal measurements of in-memory kernels only.
// The fast voice render against the reference render (the C library's
// functions throughout): every built-in patch plays the same phrase of notes,
// a chord, pitch bends and the modulation wheel both ways, and the difference
// must stay 90 dB below the patch's own level. Patches whose feedback lets the
// last bits grow (self-oscillating filters, operator feedback) are compared
// by level and by their spectrum in third-octave bands instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/voice.hpp"
#include "base/midi.hpp"
#include "sound/sanitizers.hpp"
#include "synth_measure.hpp"
#include "synth_rig.hpp"

namespace {

#if defined(TDL_SANITIZED)
constexpr std::size_t STRIDE = 12;  // the sanitizer build checks every twelfth patch
#else
constexpr std::size_t STRIDE = 1;
#endif

constexpr double NULL_RATE = 48000.0;
using events::BLOCK;
constexpr std::size_t RENDER_FRAMES = 40 * BLOCK;  // 0.43 s
constexpr std::size_t SHARDS = 8;

using rig::ev;

// The phrase: a low note, a chord over it, the modulation wheel, bends up
// and down, a note change and the release of everything. Frames are
// absolute; each block takes its own.
std::vector<midi::Ev> phrase() {
    using namespace midi;
    return {
        ev(NOTE_ON, 48, 100, 0.0f, 0),         ev(NOTE_ON, 60, 90, 0.0f, 1500),     ev(NOTE_ON, 64, 80, 0.0f, 1500),
        ev(NOTE_ON, 67, 110, 0.0f, 1501),      ev(CONTROLLER, 1, 100, 0.0f, 4000),  ev(PITCH_BEND, 0, 0, 0.8f, 6000),
        ev(PITCH_BEND, 0, 0, -0.5f, 9000), ev(NOTE_OFF, 48, 0, 0.0f, 11000),  ev(NOTE_ON, 72, 100, 0.0f, 11000),
        ev(PITCH_BEND, 0, 0, 0.0f, 13000), ev(NOTE_OFF, 60, 0, 0.0f, 14000),  ev(NOTE_OFF, 64, 0, 0.0f, 14000),
        ev(NOTE_OFF, 67, 0, 0.0f, 14000),      ev(NOTE_OFF, 72, 0, 0.0f, 14000),    ev(CONTROLLER, 1, 0, 0.0f, 15000),
    };
}

struct Take {
    std::vector<float> l, r;
};

// The phrase played with `first` up to frame `change` and with `then` from
// there on (a patch edited while notes sound).
Take play_changed(const synth::SynthParams& first, const synth::SynthParams& then, std::size_t change) {
    synth::SynthState st = synth::SynthState::make(NULL_RATE);
    const std::vector<midi::Ev> all = phrase();
    Take t;
    t.l.assign(RENDER_FRAMES, 0.0f);
    t.r.assign(RENDER_FRAMES, 0.0f);
    std::vector<midi::Ev> events;
    for (std::size_t at = 0; at < RENDER_FRAMES; at += BLOCK) {
        events.clear();
        for (midi::Ev e : all)
            if (e.offset >= at && e.offset < at + BLOCK) {
                e.offset -= at;
                events.push_back(e);
            }
        st.process_auto(at < change ? first : then, events, std::nullopt, synth::Transport{}, t.l.data() + at,
                        t.r.data() + at, BLOCK, static_cast<float>(NULL_RATE), 120.0);
    }
    return t;
}

// `kernels` replaces the build of the run loops the processor chose.
Take play_take(const synth::SynthParams& p, bool reference, const synth::kern::Kernels* kernels = nullptr) {
    synth::SynthState st = synth::SynthState::make(NULL_RATE);
    st.reference = reference;
    if (kernels) st.kernels = kernels;
    const std::vector<midi::Ev> all = phrase();
    Take t;
    t.l.assign(RENDER_FRAMES, 0.0f);
    t.r.assign(RENDER_FRAMES, 0.0f);
    std::vector<midi::Ev> events;
    for (std::size_t at = 0; at < RENDER_FRAMES; at += BLOCK) {
        events.clear();
        for (midi::Ev e : all)
            if (e.offset >= at && e.offset < at + BLOCK) {
                e.offset -= at;
                events.push_back(e);
            }
        st.process_auto(p, events, std::nullopt, synth::Transport{}, t.l.data() + at, t.r.data() + at, BLOCK,
                        static_cast<float>(NULL_RATE), 120.0);
    }
    return t;
}

double energy(const Take& t) {
    double e = 0.0;
    for (std::size_t i = 0; i < t.l.size(); ++i) e += double(t.l[i]) * t.l[i] + double(t.r[i]) * t.r[i];
    return e;
}

double difference(const Take& a, const Take& b) {
    double e = 0.0;
    for (std::size_t i = 0; i < a.l.size(); ++i) {
        const double dl = double(a.l[i]) - b.l[i], dr = double(a.r[i]) - b.r[i];
        e += dl * dl + dr * dr;
    }
    return e;
}

// Energy in third-octave bands (centres 25 Hz ... 20 kHz) of both channels,
// in dB, from a Hann-windowed spectrum of the take.
std::vector<double> third_octaves(const Take& t) {
    std::size_t n = 1;
    while (n * 2 <= t.l.size()) n *= 2;
    std::vector<double> power(n / 2, 0.0);
    for (const std::vector<float>* ch : {&t.l, &t.r}) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = (*ch)[i] * (0.5 - 0.5 * std::cos(2.0 * measure::PI * double(i) / double(n)));
        const auto s = measure::spectrum(x);
        for (std::size_t k = 0; k < n / 2; ++k) power[k] += std::norm(s[k]);
    }
    std::vector<double> bands;
    for (int b = -16; b <= 13; ++b) {
        const double centre = 1000.0 * std::pow(2.0, b / 3.0);
        const double lo = centre * std::pow(2.0, -1.0 / 6.0), hi = centre * std::pow(2.0, 1.0 / 6.0);
        double e = 0.0;
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double f = double(k) * NULL_RATE / double(n);
            if (f >= lo && f < hi) e += power[k];
        }
        bands.push_back(10.0 * std::log10(e + 1e-300));
    }
    return bands;
}

// Patches whose own feedback makes the last bits grow, compared by spectrum.
const std::set<std::string>& by_spectrum() {
    static const std::set<std::string> keys{
        "Bell & FM/Feedback Bell",  // operator feedback near chaos
    };
    return keys;
}

class FastRender : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FastRender, NullsAgainstTheReferenceOnEveryBuiltInPatch) {
    const auto& patches = fvx_patches::factory();
    ASSERT_EQ(patches.size(), 607u);
    for (std::size_t i = GetParam() * STRIDE; i < patches.size(); i += SHARDS * STRIDE) {
        const auto& patch = patches[i];
        SCOPED_TRACE(patch.key);
        const Take ref = play_take(*patch.params, true);
        const Take fast = play_take(*patch.params, false);
        const double level = energy(ref);
        ASSERT_GT(level, 0.0) << "the phrase makes no sound";
        if (!by_spectrum().contains(patch.key)) {
            const double null_db = 10.0 * std::log10(difference(ref, fast) / level + 1e-300);
            EXPECT_LT(null_db, -90.0);
            continue;
        }
        EXPECT_NEAR(10.0 * std::log10(energy(fast) / level), 0.0, 0.5);
        const std::vector<double> a = third_octaves(ref), b = third_octaves(fast);
        const double loudest = *std::max_element(a.begin(), a.end());
        // Bands more than 30 dB under the loudest hold only a few bins of
        // noise-like residue on a take this short (the lowest ones two or
        // three bins): their estimates scatter too much to compare.
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k] > loudest - 30.0) {
                EXPECT_NEAR(b[k], a[k], 0.5) << "band " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, FastRender, ::testing::Range<std::size_t>(0, SHARDS));

// Where the processor runs the wider build of the run loops, the baseline
// build (what other processors run) nulls against the reference as well.
TEST(FastRender, BaselineBuildNullsOnASpreadOfPatches) {
    if (&synth::kern::kernels() == &synth::kern::baseline()) GTEST_SKIP() << "the baseline build is the one tested above";
    const auto& patches = fvx_patches::factory();
    for (std::size_t i = 0; i < patches.size(); i += 16 * STRIDE) {
        const auto& patch = patches[i];
        if (by_spectrum().contains(patch.key)) continue;
        SCOPED_TRACE(patch.key);
        const Take ref = play_take(*patch.params, true);
        const Take fast = play_take(*patch.params, false, &synth::kern::baseline());
        const double level = energy(ref);
        ASSERT_GT(level, 0.0);
        EXPECT_LT(10.0 * std::log10(difference(ref, fast) / level + 1e-300), -90.0);
    }
}

// Where the processor runs the AVX2 build of the fast voice render, it
// gives the baseline build's voice sums to the bit (the doubles before the
// output stage, block by block), with either build of the run loops, on a
// spread of patches (every kind of oscillator, filter, route and unison
// among them).
TEST(FastRender, WideVoiceBuildGivesTheBaselineBuildsBits) {
    if (!synth::wide_voice_build()) GTEST_SKIP() << "no AVX2 build of the voice render here";
    EXPECT_TRUE(synth::SynthState::make(NULL_RATE).wide_voices) << "a new state takes the AVX2 build";
    const auto& patches = fvx_patches::factory();
    const std::vector<midi::Ev> all = phrase();
    const auto bits_equal = [](const std::vector<double>& x, const std::vector<double>& y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
    };
    for (std::size_t i = 0; i < patches.size(); i += 10 * STRIDE) {
        const synth::SynthParams& p = *patches[i].params;
        for (const synth::kern::Kernels* k : {&synth::kern::kernels(), &synth::kern::baseline()}) {
            SCOPED_TRACE(patches[i].key + " with the " + k->name + " run loops");
            std::array<synth::SynthState, 2> st{synth::SynthState::make(NULL_RATE), synth::SynthState::make(NULL_RATE)};
            std::array<std::vector<float>, 2> l, r;
            for (std::size_t w = 0; w < 2; ++w) {
                st[w].kernels = k;
                st[w].wide_voices = w == 1;
                l[w].assign(BLOCK, 0.0f);
                r[w].assign(BLOCK, 0.0f);
            }
            double level = 0.0;
            std::vector<midi::Ev> events;
            for (std::size_t at = 0; at < RENDER_FRAMES; at += BLOCK) {
                events.clear();
                for (midi::Ev e : all)
                    if (e.offset >= at && e.offset < at + BLOCK) {
                        e.offset -= at;
                        events.push_back(e);
                    }
                for (std::size_t w = 0; w < 2; ++w)
                    st[w].process_auto(p, events, std::nullopt, synth::Transport{}, l[w].data(), r[w].data(), BLOCK,
                                       static_cast<float>(NULL_RATE), 120.0);
                ASSERT_TRUE(bits_equal(st[0].mix_left, st[1].mix_left) && bits_equal(st[0].mix_right, st[1].mix_right))
                    << "at frame " << at;
                for (const double x : st[0].mix_left) level += x * x;
            }
            ASSERT_GT(level, 0.0);
            EXPECT_EQ(l[0], l[1]);
            EXPECT_EQ(r[0], r[1]);
            // The wide state took the AVX2 build, the other one never.
            EXPECT_GT(st[1].wide_spans, 0u);
            EXPECT_EQ(st[0].wide_spans, 0u);
        }
    }
}

// A run whose routes all aim at filter 1's cutoff or the oscillators' table
// positions takes the voice's modulation in one pass and the routes' sums
// after it; the same patch with
// one more route, aimed elsewhere but silent (oscillator 3's level pushed
// below 0), takes every voice-sample one by one. Both give the same bits,
// with each kind of moving source, operator, pulse widths, filter 2,
// jitter, noise, unison, glide and a note that settles.
TEST(FastRender, CutoffAndTableRoutesGiveTheBitsOfTheSampleBySampleRender) {
    using S = modmatrix::Src;
    using D = modmatrix::Dst;
    const auto slot = [](S src, float amount, S via = S::None) { return modmatrix::Slot{true, src, D::Cutoff, amount, via}; };
    std::vector<synth::SynthParams> cases;
    {
        synth::SynthParams p = fvx_patches::with_default_macros(synth::SynthParams{});
        p.macros[2].value = 0.7f;
        p.lfo2.rate = 3.0f;
        cases.push_back(p);
    }
    {
        synth::SynthParams p;
        p.matrix[0] = slot(S::Lfo1, 0.3f);
        p.matrix[1] = slot(S::FilterEnv, 0.4f, S::Velocity);
        p.matrix[2] = slot(S::AmpEnv, -0.2f);
        p.matrix[3] = slot(S::ModWheel, 0.25f, S::Lfo2);
        p.matrix[4] = slot(S::Key, 0.5f);
        p.lfo1.fade = 0.08f;
        p.lfo1.rate = 6.0f;
        p.lfo1.pitch = 0.3f;
        p.lfo2.shape = synth::LfoShape::Sine;
        p.lfo2.fade = 0.02f;
        p.lfo2.amp = 0.4f;
        p.lfo2.pw = 0.3f;
        p.osc2.wave = synth::Wave::Pulse;
        p.unison = 3;
        p.spread = 0.8f;
        p.fm = 0.2f;
        p.fm_op.on = true;
        p.fm_op.amount = 0.3f;
        p.fm_op.feedback = 0.2f;
        p.filter2.on = true;
        p.filter2.env = 1.0f;
        p.character.jitter = 0.3f;
        p.character.wobble = 0.4f;
        p.character.drift = 0.5f;
        p.character.vary = 0.5f;
        p.sub = 0.2f;
        p.noise = 0.1f;
        p.glide = 0.05f;
        cases.push_back(p);
    }
    {
        synth::SynthParams p;
        p.matrix[0] = slot(S::Velocity, 0.3f, S::Random);
        p.matrix[1] = slot(S::SideChain, 0.5f);
        p.matrix[2] = slot(S::Lfo1, 0.1f, S::Macro1);
        p.macros[0].value = 0.5f;
        p.aenv = {0.001f, 0.01f, 0.5f, 0.05f};
        p.fenv = {0.001f, 0.01f, 0.5f, 0.05f};
        p.menv.s = 0.4f;
        p.menv.d = 0.01f;
        p.lfo1.shape = synth::LfoShape::Square;
        p.filter2.on = true;
        p.filter2.parallel = true;
        p.quality = 2;
        cases.push_back(p);
    }
    {
        synth::SynthParams p;
        p.osc1.wave = synth::Wave::Table;
        p.osc1.table = 2;
        p.osc2.wave = synth::Wave::Table;
        p.osc2.table = 1;
        p.osc2.pos = 0.3f;
        p.osc2.semi = 12;
        p.lfo1.shape = synth::LfoShape::Sine;
        p.lfo1.rate = 4.0f;
        p.lfo2.rate = 1.5f;
        p.unison = 3;
        p.spread = 0.9f;
        p.matrix[0] = {true, S::Lfo2, D::Osc1Table, 0.5f, S::None};
        p.matrix[1] = {true, S::Lfo1, D::Osc2Table, 0.25f, S::ModWheel};
        p.matrix[2] = {true, S::Velocity, D::Osc1Table, 0.3f, S::None};
        p.matrix[3] = {true, S::AmpEnv, D::Osc3Table, 0.3f, S::None};
        p.matrix[4] = slot(S::Lfo1, 0.2f);
        cases.push_back(p);
    }
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        synth::SynthParams with_other = cases[c];
        with_other.osc3.level = 0.0f;
        with_other.matrix[7] = {true, S::Velocity, D::Osc3Level, -0.5f, S::None};
        synth::SynthParams alone = cases[c];
        alone.osc3.level = 0.0f;
        const Take run = play_take(alone, false), one_by_one = play_take(with_other, false);
        ASSERT_GT(energy(run), 0.0);
        EXPECT_EQ(0, std::memcmp(run.l.data(), one_by_one.l.data(), run.l.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(run.r.data(), one_by_one.r.data(), run.r.size() * sizeof(float)));
        // The routes move the sound: the render is not the patch without them.
        synth::SynthParams bare = alone;
        for (auto& s : bare.matrix) s.on = false;
        const Take plain = play_take(bare, false);
        EXPECT_NE(0, std::memcmp(run.l.data(), plain.l.data(), run.l.size() * sizeof(float)));
    }
}

// Without routes a voice's envelopes step through a run stage by stage;
// the same patch with one silent route (oscillator 3's level pushed below
// 0) takes every voice-sample one by one. Both give the same bits while the
// envelopes attack past a run's end, decay, release into silence inside a
// run (the filter envelope first or last), and while the modulation
// envelope waits, holds, bends or rests, with and without noise draws, and
// while an LFO fades in on the level or the cutoff. Halfway through, a
// route from the modulation envelope joins both: the state the runs left
// sounds from then on.
TEST(FastRender, EnvelopeRunsGiveTheBitsOfTheSampleBySampleRender) {
    using S = modmatrix::Src;
    using D = modmatrix::Dst;
    struct Case {
        const char* name;
        std::function<void(synth::SynthParams&)> set;
    };
    const std::vector<Case> cases{
        {"defaults", [](synth::SynthParams&) {}},
        {"filter envelope ends first",
         [](synth::SynthParams& p) {
             p.fenv = {0.001f, 0.05f, 0.4f, 0.01f};
             p.aenv = {0.002f, 0.1f, 0.6f, 0.03f};
         }},
        {"amplifier envelope ends first",
         [](synth::SynthParams& p) {
             p.fenv = {0.003f, 0.2f, 0.3f, 0.5f};
             p.aenv = {0.001f, 0.05f, 0.8f, 0.01f};
         }},
        {"slow attacks",
         [](synth::SynthParams& p) {
             p.fenv = {0.03f, 0.1f, 0.2f, 0.02f};
             p.aenv = {0.08f, 0.1f, 0.7f, 0.02f};
         }},
        {"noise and sub",
         [](synth::SynthParams& p) {
             p.noise = 0.3f;
             p.sub = 0.4f;
             p.aenv.r = 0.02f;
         }},
        {"modulation envelope waits, holds and bends",
         [](synth::SynthParams& p) {
             p.menv = {0.01f, 0.02f, 0.03f, 0.05f, 0.5f, 0.04f, -0.6f};
             p.aenv.r = 0.05f;
         }},
        {"long modulation release",
         [](synth::SynthParams& p) {
             p.menv = {0.0f, 0.001f, 0.0f, 0.01f, 0.8f, 2.0f, 0.3f};
             p.aenv = {0.001f, 0.02f, 0.5f, 0.015f};
         }},
        {"first LFO fades in on the level",
         [](synth::SynthParams& p) {
             p.lfo1.fade = 0.15f;
             p.lfo1.amp = 0.7f;
             p.lfo1.rate = 9.0f;
         }},
        {"second LFO fades in on the cutoff, the first on the level",
         [](synth::SynthParams& p) {
             p.lfo2.fade = 0.3f;
             p.lfo2.cutoff = 2.0f;
             p.lfo2.rate = 7.0f;
             p.lfo1.fade = 0.05f;
             p.lfo1.amp = 0.4f;
             p.fenv = {0.001f, 0.05f, 0.4f, 0.1f};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth::SynthParams fast;
        c.set(fast);
        synth::SynthParams one_by_one = fast;
        one_by_one.osc3.level = 0.0f;
        one_by_one.matrix[7] = {true, S::Velocity, D::Osc3Level, -0.5f, S::None};
        synth::SynthParams fast_then = fast, one_by_one_then = one_by_one;
        for (synth::SynthParams* p : {&fast_then, &one_by_one_then}) p->matrix[0] = {true, S::ModEnv, D::Cutoff, 0.6f, S::None};
        // While the notes are held, and after their releases.
        for (const std::size_t change : {RENDER_FRAMES / 2, RENDER_FRAMES * 3 / 4}) {
            SCOPED_TRACE(testing::Message() << "route from frame " << change);
            const Take run = play_changed(fast, fast_then, change),
                       each = play_changed(one_by_one, one_by_one_then, change);
            ASSERT_GT(energy(run), 0.0);
            EXPECT_EQ(0, std::memcmp(run.l.data(), each.l.data(), run.l.size() * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(run.r.data(), each.r.data(), run.r.size() * sizeof(float)));
        }
    }
}

// A held chord of centred voices: their filters run four voices to a
// vector of lanes, each voice's output standing for both its channels, with
// one set of coefficients per voice once the envelopes and cutoffs have
// settled and with each sample's while the filter envelope still moves. The
// fast render still nulls against the reference in every state-variable
// mode, both channels alike.
TEST(FastRender, NullsWithACentredChordInEveryStateVariableMode) {
    using synth::FilterMode;
    for (const bool settled : {true, false})
    for (const FilterMode mode : {FilterMode::Lp24, FilterMode::Lp12, FilterMode::Bp, FilterMode::Hp, FilterMode::Notch}) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode) << (settled ? ", settled" : ", moving"));
        synth::SynthParams p;
        p.mode = mode;
        p.reso = 0.6f;
        p.fenv = settled ? synth::Adsr{0.001f, 0.001f, 0.5f, 0.1f} : synth::Adsr{0.001f, 4.0f, 0.1f, 0.1f};
        p.aenv = {0.001f, 0.001f, 0.7f, 0.1f};
        Take takes[2];
        for (const bool reference : {true, false}) {
            synth::SynthState st = synth::SynthState::make(NULL_RATE);
            st.reference = reference;
            Take& t = takes[reference ? 0 : 1];
            t.l.assign(RENDER_FRAMES, 0.0f);
            t.r.assign(RENDER_FRAMES, 0.0f);
            std::vector<midi::Ev> chord;
            for (std::uint8_t k = 0; k < 7; ++k) chord.push_back(rig::ev(midi::NOTE_ON, 41 + 5 * k, 100, 0.0f, 0));
            for (std::size_t at = 0; at < RENDER_FRAMES; at += BLOCK) {
                const std::span<const midi::Ev> events = at == 0 ? std::span<const midi::Ev>(chord) : std::span<const midi::Ev>();
                st.process_auto(p, events, std::nullopt, synth::Transport{}, t.l.data() + at, t.r.data() + at, BLOCK,
                                static_cast<float>(NULL_RATE), 120.0);
            }
        }
        const double level = energy(takes[0]);
        ASSERT_GT(level, 0.0);
        EXPECT_LT(10.0 * std::log10(difference(takes[0], takes[1]) / level + 1e-300), -90.0);
        EXPECT_EQ(0, std::memcmp(takes[1].l.data(), takes[1].r.data(), RENDER_FRAMES * sizeof(float)));
    }
}

// Centred voices drive one channel and copy it to the other: the fast
// render still nulls against the reference whether every unison member sits
// in the centre (one member, or several without spread) or they spread out.
TEST(FastRender, NullsWithCentredAndSpreadUnison) {
    struct Case {
        std::uint8_t unison;
        float spread;
    };
    for (const Case c : {Case{1, 0.6f}, Case{4, 0.0f}, Case{3, 0.6f}, Case{2, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "unison " << int(c.unison) << ", spread " << c.spread);
        synth::SynthParams p;
        p.unison = c.unison;
        p.spread = c.spread;
        const Take ref = play_take(p, true);
        const Take fast = play_take(p, false);
        const double level = energy(ref);
        ASSERT_GT(level, 0.0);
        EXPECT_LT(10.0 * std::log10(difference(ref, fast) / level + 1e-300), -90.0);
        const bool centred = c.unison == 1 || c.spread == 0.0f;
        EXPECT_EQ(centred, 0 == std::memcmp(fast.l.data(), fast.r.data(), fast.l.size() * sizeof(float)));
    }
}

// The fast render gives the same bits for the same input, and so does the
// reference.
TEST(FastRender, SameInputGivesTheSameBits) {
    const auto& patches = fvx_patches::factory();
    for (std::size_t i : {0u, 100u, 333u, 600u}) {
        SCOPED_TRACE(patches[i].key);
        for (bool reference : {false, true}) {
            const Take a = play_take(*patches[i].params, reference), b = play_take(*patches[i].params, reference);
            EXPECT_EQ(0, std::memcmp(a.l.data(), b.l.data(), a.l.size() * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(a.r.data(), b.r.data(), a.r.size() * sizeof(float)));
        }
    }
}

}  // namespace
