// Not under the sanitizers: signal measurements of in-memory kernels only.
// BriskAir's voices measured by their sound: the pitch of every factory
// sound across its range, the pitch wheel's range, events to the sample,
// velocity and breath response, solo legato and section voices, the pedal,
// determinism and finite output on extreme settings; and the values it
// publishes for the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "air_rig.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "pitch_measure.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

using namespace airrig;
using briskair::BriskAirParams;
using briskair::BriskAirState;
using briskair::PlayMode;
using briskair::Wind;

namespace {

constexpr double RATE = 48000.0;

// Unoptimised and sanitizer builds measure fewer notes of each sound.
#if defined(TDL_SANITIZED) || !defined(__OPTIMIZE__)
constexpr bool SHORT_RUN = true;
#else
constexpr bool SHORT_RUN = false;
#endif

// The fundamental in [from, to) of the pair's sum, searched within a
// semitone of `near_hz`; its amplitude must stand out of the signal, so a
// tone that speaks in another register is caught rather than measured.
double air_fundamental(const Out& o, std::size_t from, std::size_t to, double near_hz) {
    const auto m = o.mono();
    const double f = pm::peak_hz(m, RATE, from, to, near_hz * 0.944, near_hz * 1.059);
    const double amp = sig::amplitude_at(m, f, RATE, from, to);
    const double rms = sig::rms(m, from, to);
    EXPECT_GT(amp, 0.5 * rms) << "the fundamental near " << near_hz << " Hz is not what sounds";
    return f;
}

// A record that sounds steady: no vibrato, no room, players in tune.
BriskAirParams steady(BriskAirParams p) {
    p.vib_depth = 0;
    p.room = 0;
    p.spread = 0;
    return p;
}

BriskAirParams model(Wind w) {
    BriskAirParams p = steady(briskair::first());
    p.model = w;
    return p;
}

double rms_of(const Out& o, std::size_t from, std::size_t to) { return sig::rms(o.mono(), from, to); }

bool finite(const Out& o) {
    for (std::size_t i = 0; i < o.left.size(); ++i)
        if (!std::isfinite(o.left[i]) || !std::isfinite(o.right[i])) return false;
    return true;
}

std::size_t first_sound(const std::vector<float>& x) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f) return i;
    return x.size();
}

}  // namespace

// ------------------------------------------------------------ pitch

TEST(AirPitch, EveryFactorySoundIsInTuneAcrossItsRange) {
    // Each sound at the bottom, middle and top of its model's range and
    // between, soft and loud; its section players in tune for the measure.
    for (const auto& row : briskair::presets()) {
        const BriskAirParams p = steady(row.params);
        const briskair::Range r = briskair::range(p.model);
        const int lo = r.lo, hi = r.hi;
        const std::vector<int> keys =
            SHORT_RUN ? std::vector<int>{lo, hi} : std::vector<int>{lo, lo + 7, (lo + hi) / 2, hi - 5, hi};
        for (int key : keys) {
            for (std::uint8_t vel : SHORT_RUN ? std::vector<std::uint8_t>{120} : std::vector<std::uint8_t>{50, 120}) {
                const Out o = play_air(p, {on(static_cast<std::uint8_t>(key), vel, 0)}, 24000);
                ASSERT_TRUE(finite(o)) << row.name;
                const double want = hz_of(key);
                const double got = air_fundamental(o, 14400, 24000, want);
                EXPECT_NEAR(pm::cents(got, want), 0.0, 5.0) << row.name << " key " << key << " velocity " << int(vel);
            }
        }
    }
}

TEST(AirPitch, FactorySectionsCentreOnTheNoteWithTheirSpread) {
    // As saved (spread, vibrato and room on), a section's players gather
    // around the note: the mix's pitch stays close to it.
    for (const auto& row : briskair::presets()) {
        if (row.params.mode != PlayMode::Section) continue;
        BriskAirParams p = row.params;
        p.vib_depth = 0;
        const briskair::Range r = briskair::range(p.model);
        const int key = (r.lo + r.hi) / 2;
        const Out o = play_air(p, {on(static_cast<std::uint8_t>(key), 110, 0)}, 96000);
        const double got = air_fundamental(o, 48000, 96000, hz_of(key));
        EXPECT_NEAR(pm::cents(got, hz_of(key)), 0.0, 8.0) << row.name;
    }
}

TEST(AirPitch, KeysFoldIntoTheModelsRange) {
    EXPECT_EQ(BriskAirState::fold(0, Wind::Flute, 40), 64.0);
    EXPECT_EQ(BriskAirState::fold(0, Wind::Flute, 100), 88.0);
    EXPECT_EQ(BriskAirState::fold(7, Wind::Flute, 60), 96.0);  // octave counts as 3
    EXPECT_EQ(BriskAirState::fold(-3, Wind::Tuba, 60), 36.0);
    EXPECT_EQ(BriskAirState::fold(0, Wind::Tuba, 127), 55.0);
    EXPECT_EQ(BriskAirState::fold(0, Wind::Piccolo, 0), 84.0);
    for (std::size_t w = 0; w < briskair::wind_count; ++w)
        for (int o = -5; o <= 5; ++o)
            for (int key = 0; key < 128; ++key) {
                const auto m = static_cast<Wind>(w);
                const double n = BriskAirState::fold(o, m, static_cast<std::uint8_t>(key));
                ASSERT_GE(n, briskair::range(m).lo);
                ASSERT_LE(n, briskair::range(m).hi);
            }
    // The sound follows: key 40 on a flute sounds as note 64.
    const Out o = play_air(model(Wind::Flute), {on(40, 100, 0)}, 30000);
    EXPECT_NEAR(pm::cents(air_fundamental(o, 14400, 30000, hz_of(64)), hz_of(64)), 0.0, 5.0);
}

TEST(AirPitch, TheWheelBendsTwoSemitonesEachWay) {
    // Pitch-bend events carry the bend in semitones: the wheel gives -2 at
    // the bottom, 8191/4096 at the top, 1.0 half way up; a bend from
    // elsewhere beyond the wheel's travel is taken as it is.
    for (Wind w : {Wind::Flute, Wind::Clarinet, Wind::AltoSax, Wind::Trumpet}) {
        const double note = (briskair::range(w).lo + briskair::range(w).hi) / 2;
        for (float value : {-4.0f, -2.0f, -1.0f, 1.0f, 8191.0f / 4096.0f, 5.0f}) {
            const Out o = play_air(model(w), {events::ev(midi::PITCH_BEND, 0, 0, value, 0),
                                          on(static_cast<std::uint8_t>(note), 100, 0)},
                               30000);
            const double want = hz_of(note + value);
            EXPECT_NEAR(pm::cents(air_fundamental(o, 14400, 30000, want), hz_of(note)), 100.0 * value, 5.0)
                << "model " << int(w) << " bend " << value;
        }
    }
    // A bend that is not a number bends nothing; any other is kept as sent.
    BriskAirState st(48000);
    const BriskAirParams p = model(Wind::Flute);
    st.event(midi::PITCH_BEND, 0, 0, 3.0f, p);
    st.event(midi::PITCH_BEND, 0, 0, std::numeric_limits<float>::quiet_NaN(), p);
    EXPECT_EQ(st.pitch_bend(), 0.0);
    st.event(midi::PITCH_BEND, 0, 0, 50.0f, p);
    EXPECT_EQ(st.pitch_bend(), 50.0);
    st.event(midi::PITCH_BEND, 0, 0, -50.0f, p);
    EXPECT_EQ(st.pitch_bend(), -50.0);
}

TEST(AirPitch, PerNotePitchMovesOnlyItsNote) {
    // A per-note bend (dimension 1) of 1/48 raises its note one semitone.
    BriskAirParams p = model(Wind::Clarinet);
    const Out o = play_air(p, {on(60, 100, 0), events::ev(midi::EXPRESSION, 60, 1, 1.0f / 48.0f, 0),
                           events::ev(midi::EXPRESSION, 61, 1, 0.5f, 0)},
                       30000);
    EXPECT_NEAR(pm::cents(air_fundamental(o, 14400, 30000, hz_of(61)), hz_of(60)), 100.0, 5.0);
}

// ------------------------------------------------------------ events and timing

TEST(AirEvents, NotesStartOnTheirFrameInEveryBlockLayout) {
    for (std::size_t at : {0u, 1u, 511u, 512u, 700u, 5000u}) {
        BriskAirState st(48000);
        BriskAirParams p = briskair::first();
        const Out o = play_air(st, p, {on(72, 100, at)}, 8000);
        EXPECT_EQ(first_sound(o.left), at);
        EXPECT_EQ(first_sound(o.right), at);
    }
}

TEST(AirEvents, ReleaseStartsAtTheNoteOffFrame) {
    // Held to frame 100 of a block, the note renders the same as a note held
    // on up to that frame; from there it falls.
    BriskAirParams p = model(Wind::Trumpet);
    const Out held = play_air(p, {on(60, 100, 0)}, 20000);
    const Out off_ = play_air(p, {on(60, 100, 0), off(60, 10240 + 100)}, 20000);
    for (std::size_t i = 0; i < 10240 + 100; ++i) ASSERT_EQ(held.left[i], off_.left[i]) << i;
    EXPECT_NE(held.left[10240 + 140], off_.left[10240 + 140]);
}

TEST(AirEvents, EventsAtOrPastTheBlockEndActAfterIt) {
    BriskAirState st(48000);
    const BriskAirParams p = briskair::first();
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    const midi::Ev late = on(60, 100, 256);
    st.process(p, &late, 1, l.data(), l.size(), r.data(), r.size());
    for (float x : l) EXPECT_EQ(x, 0.0f);
    EXPECT_TRUE(st.voice(0).active);
    // A block of no frames applies its events and still publishes.
    BriskAirState empty(48000);
    const midi::Ev e = on(64, 100, 0);
    empty.process(p, &e, 1, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(empty.voice(0).active);
    EXPECT_EQ(briskair::shown().note, 64);
}

TEST(AirEvents, SilentBlocksLeaveTheBuffersAsTheyWere) {
    BriskAirState st(48000);
    BriskAirParams p = briskair::first();
    p.room = 0;
    std::vector<float> l(512), r(512);
    for (std::size_t i = 0; i < 512; ++i) l[i] = r[i] = std::sin(0.01f * static_cast<float>(i));
    const auto l0 = l, r0 = r;
    st.process(p, nullptr, 0, l.data(), l.size(), r.data(), r.size());
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(AirEvents, TheRoomTailRingsForItsTimeAndThenStops) {
    BriskAirParams p = briskair::first();
    p.room = 0.3f;
    BriskAirState st(48000);
    const Out o = play_air(st, p, {on(72, 110, 0), off(72, 9600)}, 48000 * 7);
    // The voice has ended well before 1.5 s; the tail goes on, then stops for good.
    std::size_t last = 0;
    for (std::size_t i = 0; i < o.left.size(); ++i)
        if (o.left[i] != 0.0f) last = i;
    EXPECT_FALSE(st.voice(0).active);
    EXPECT_GT(last, 48000u * 4);
    EXPECT_LT(last, 48000u * 6 + 1024);
    EXPECT_GT(rms_of(o, 48000, 52000), 0.0);
}

// ------------------------------------------------------------ response

TEST(AirResponse, LouderWithVelocityInEveryClass) {
    for (Wind w : {Wind::Flute, Wind::PanPipes, Wind::Clarinet, Wind::Oboe, Wind::TenorSax, Wind::Trumpet, Wind::Tuba}) {
        const auto note = static_cast<std::uint8_t>((briskair::range(w).lo + briskair::range(w).hi) / 2);
        double last = 0;
        for (std::uint8_t vel : {10, 40, 70, 100, 127}) {
            const double level = rms_of(play_air(model(w), {on(note, vel, 0)}, 24000), 9600, 24000);
            EXPECT_GT(level, last) << "model " << int(w) << " velocity " << int(vel);
            last = level;
        }
    }
}

TEST(AirResponse, LouderWithMoreBreath) {
    for (Wind w : {Wind::Flute, Wind::Clarinet, Wind::AltoSax, Wind::Trumpet}) {
        const auto note = static_cast<std::uint8_t>((briskair::range(w).lo + briskair::range(w).hi) / 2);
        double last = 0;
        for (std::uint8_t breath : {10, 40, 70, 100, 127}) {
            const double level = rms_of(play_air(model(w), {cc(2, breath, 0), on(note, 100, 0)}, 24000), 9600, 24000);
            EXPECT_GT(level, last) << "model " << int(w) << " breath " << int(breath);
            last = level;
        }
    }
}

TEST(AirResponse, BreathControllerChoices) {
    // Breath: controller 2 at 0 closes the breath even while the key is held.
    BriskAirParams p = model(Wind::Clarinet);
    p.breath_ctl = briskair::BreathCtl::Breath;
    BriskAirState st(48000);
    const Out o = play_air(st, p, {on(60, 100, 0), cc(2, 0, 12000)}, 36000);
    EXPECT_GT(rms_of(o, 6000, 12000), 0.05);
    EXPECT_LT(rms_of(o, 30000, 36000), 1e-3);
    EXPECT_TRUE(st.voice(0).active);
    EXPECT_TRUE(st.voice(0).held);
    // With that choice controllers 1 and 11 and channel pressure leave the breath alone.
    const Out plain = play_air(p, {on(60, 100, 0)}, 24000);
    const Out others = play_air(p, {cc(11, 0, 0), events::ev(midi::CHANNEL_PRESSURE, 127, 0, 0.0f, 0), on(60, 100, 0)},
                            24000);
    EXPECT_EQ(plain.left, others.left);
    // Velocity: no controller sets the breath.
    p.breath_ctl = briskair::BreathCtl::Velocity;
    const Out vel = play_air(p, {cc(2, 0, 0), cc(11, 0, 0), cc(1, 0, 0), on(60, 100, 0)}, 24000);
    EXPECT_EQ(play_air(p, {on(60, 100, 0)}, 24000).left, vel.left);
}

// ------------------------------------------------------------ solo and section

TEST(AirVoices, SoloLegatoGlidesThereAndBack) {
    BriskAirParams p = model(Wind::Clarinet);
    BriskAirState st(48000);
    const Out o = play_air(st, p, {on(60, 100, 0), on(64, 100, 14400), off(64, 28800)}, 43200);
    EXPECT_NEAR(pm::cents(air_fundamental(o, 4800, 14400, hz_of(60)), hz_of(60)), 0.0, 5.0);
    EXPECT_NEAR(pm::cents(air_fundamental(o, 19200, 28800, hz_of(64)), hz_of(64)), 0.0, 5.0);
    EXPECT_NEAR(pm::cents(air_fundamental(o, 33600, 43200, hz_of(60)), hz_of(60)), 0.0, 5.0);
    // No new attack: the level never dips at the change.
    EXPECT_GT(rms_of(o, 14400, 15400), 0.7 * rms_of(o, 13000, 14000));
    const Out end = play_air(st, p, {off(60, 0)}, 48000);
    EXPECT_FALSE(st.voice(0).active);
    EXPECT_LT(rms_of(end, 40000, 48000), 1e-5);
}

TEST(AirVoices, SoloWithoutLegatoReblowsAndReleases) {
    BriskAirParams p = model(Wind::Clarinet);
    p.legato = false;
    BriskAirState st(48000);
    play_air(st, p, {on(60, 100, 0), on(64, 100, 14400)}, 20000);
    EXPECT_EQ(st.voice(0).key, 64);
    EXPECT_EQ(st.voice(0).target, 64.0);
    // Releasing the top key while the first is held releases the voice.
    play_air(st, p, {off(64, 0)}, 512);
    EXPECT_FALSE(st.voice(0).held);
    EXPECT_GT(st.voice(0).release, 0.0);
    // Legato at the very start of an attack re-articulates instead.
    BriskAirParams slow = p;
    slow.legato = true;
    slow.attack_ms = 2000;
    BriskAirState s2(48000);
    play_air(s2, slow, {on(60, 100, 0), on(67, 100, 10)}, 512);
    EXPECT_EQ(s2.voice(0).glide, 0.0) << "a 4 ms slide, already done";
    EXPECT_EQ(s2.voice(0).pitch, 67.0);
}

TEST(AirVoices, SectionVoicesAreTakenInOrderAndStolenByAge) {
    BriskAirParams p = model(Wind::Flute);
    p.mode = PlayMode::Section;
    p.players = 2;
    BriskAirState st(48000);
    std::vector<midi::Ev> evs;
    for (int k = 0; k < 9; ++k) evs.push_back(on(static_cast<std::uint8_t>(60 + k), 100, 600 * k));
    play_air(st, p, evs, 6000);
    EXPECT_EQ(st.voice(0).key, 68) << "the ninth note takes the oldest voice";
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(st.voice(i).key, 60 + i);
    play_air(st, p, {off(60, 0)}, 512);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(st.voice(i).held) << i;
    // Two voices released: the next note takes the quieter of them.
    play_air(st, p, {off(62, 0)}, 4800);
    play_air(st, p, {off(61, 0)}, 512);
    play_air(st, p, {on(80, 100, 0)}, 512);
    EXPECT_EQ(st.voice(2).key, 80);
    EXPECT_EQ(st.voice(1).key, 61);
}

TEST(AirVoices, SustainPedalHoldsUntilLifted) {
    BriskAirParams p = model(Wind::Trumpet);
    p.mode = PlayMode::Section;
    BriskAirState st(48000);
    play_air(st, p, {cc(64, 127, 0), on(60, 100, 0), off(60, 4800)}, 9600);
    EXPECT_TRUE(st.voice(0).sustained);
    EXPECT_FALSE(st.voice(0).held);
    // The same key again starts another voice; lifting the pedal releases the first.
    play_air(st, p, {on(60, 100, 0)}, 512);
    EXPECT_TRUE(st.voice(1).held);
    play_air(st, p, {cc(64, 0, 0)}, 512);
    EXPECT_FALSE(st.voice(0).sustained);
    EXPECT_GT(st.voice(0).release, 0.0);
    EXPECT_TRUE(st.voice(1).held);
    // All notes off releases everything, pedal or not.
    play_air(st, p, {cc(64, 127, 0), events::ev(midi::ALL_NOTES_OFF, 0, 0, 0.0f, 0)}, 512);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_FALSE(st.voice(i).held || st.voice(i).sustained) << i;
}

// Events that must sound exactly like another form of themselves, in both
// play modes: a note-on of velocity 0 is a note-off; a note-off of a key that
// is not sounding changes nothing; a glide of 0.3 ms is the 12 ms legato
// floor, as 0 is (one octave in 12 ms); no players are one player.
TEST(AirVoices, EventFormsThatSoundTheSame) {
    struct Case {
        const char* what;
        PlayMode mode;
        std::vector<midi::Ev> a, b;
    };
    const midi::Ev quiet_on = events::ev(midi::NOTE_ON, 60, 0, 0.0f, 9000);
    const std::vector<Case> cases{
        {"velocity 0 releases", PlayMode::Solo, {on(60, 100, 0), quiet_on}, {on(60, 100, 0), off(60, 9000)}},
        {"velocity 0 releases", PlayMode::Section, {on(60, 100, 0), on(64, 90, 0), quiet_on}, {on(60, 100, 0), on(64, 90, 0), off(60, 9000)}},
        {"a stray note-off", PlayMode::Solo, {on(60, 100, 0), off(62, 9000)}, {on(60, 100, 0)}},
        {"a stray note-off", PlayMode::Section, {on(60, 100, 0), off(62, 9000), off(61, 9001)}, {on(60, 100, 0)}},
    };
    for (const Case& c : cases) {
        BriskAirParams p = model(Wind::Clarinet);
        p.mode = c.mode;
        p.players = 2;
        const Out a = play_air(p, c.a, 24000), b = play_air(p, c.b, 24000);
        EXPECT_GT(rms_of(a, 0, 9000), 0.01) << c.what;
        EXPECT_EQ(a.left, b.left) << c.what;
        EXPECT_EQ(a.right, b.right) << c.what;
    }
    // The legato glide's floor: the same slide for 0 and 0.3 ms, 12 ms for an octave.
    BriskAirParams p = model(Wind::Clarinet);
    std::vector<Out> slides;
    for (const float g : {0.0f, 0.3f}) {
        p.glide_ms = g;
        BriskAirState st(48000);
        // half of the 576 samples an octave takes at 48 kHz, then the rest
        slides.push_back(play_air(st, p, {on(60, 100, 0), on(72, 100, 9600)}, 9600 + 288));
        EXPECT_NEAR(st.voice(0).pitch, 66.0, 0.05) << g;
        EXPECT_EQ(st.voice(0).target, 72.0) << g;
        play_air(st, p, {}, 290);
        EXPECT_EQ(st.voice(0).pitch, 72.0) << g;
    }
    EXPECT_EQ(slides[0].left, slides[1].left);
    // Players 0 places and plays as players 1, centred, in both modes.
    for (const PlayMode mode : {PlayMode::Solo, PlayMode::Section}) {
        BriskAirParams q = model(Wind::Flute);
        q.mode = mode;
        q.spread = 1;
        q.width = 1;
        std::vector<Out> outs;
        for (const std::uint8_t n : {0, 1}) {
            q.players = n;
            BriskAirState st(48000);
            outs.push_back(play_air(st, q, {on(67, 100, 0)}, 9600));
            for (const auto& pl : st.voice(0).players) {
                EXPECT_EQ(pl.detune, 0.0);
                EXPECT_EQ(pl.delay, 0.0);
                EXPECT_EQ(pl.left, pl.right);
            }
        }
        EXPECT_EQ(outs[0].left, outs[1].left);
        EXPECT_EQ(outs[0].right, outs[1].right);
    }
}

TEST(AirVoices, PlayersSpreadAcrossTheStereoField) {
    // Three players, no spread, full width: player 1 fully left, player 2
    // fully right, player 0 centred; all start together and in tune.
    BriskAirParams p = model(Wind::Clarinet);
    p.mode = PlayMode::Section;
    p.players = 3;
    p.width = 1;
    BriskAirState st(48000);
    const Out o = play_air(st, p, {on(60, 100, 0)}, 30000);
    const auto& pl = st.voice(0).players;
    EXPECT_NEAR(pl[1].left, 1.0, 1e-12);
    EXPECT_NEAR(pl[1].right, 0.0, 1e-12);
    EXPECT_NEAR(pl[2].right, 1.0, 1e-12);
    EXPECT_NEAR(pl[0].left, pl[0].right, 1e-12);
    for (const auto& x : pl) EXPECT_EQ(x.delay, 0.0);
    EXPECT_NEAR(pm::cents(air_fundamental(o, 14400, 30000, hz_of(60)), hz_of(60)), 0.0, 5.0);
    // Solo with one player and a section of four: each player 0.3 as loud.
    // The section's four players are identical here, so the sum is 4 × 0.3.
    BriskAirParams solo = model(Wind::Clarinet);
    BriskAirParams four = solo;
    four.mode = PlayMode::Section;
    four.players = 4;
    four.width = 0;  // all four centred, as the one solo player
    const double a = rms_of(play_air(solo, {on(60, 100, 0)}, 24000), 9600, 24000);
    const double b = rms_of(play_air(four, {on(60, 100, 0)}, 24000), 9600, 24000);
    EXPECT_NEAR(b / a, 1.2, 0.01);
}

// ------------------------------------------------------------ robustness

TEST(AirRobust, RendersAreRepeatable) {
    for (std::size_t row : {0u, 11u, 26u, 30u}) {
        const BriskAirParams p = briskair::presets()[row].params;
        const std::vector<midi::Ev> evs{on(60, 90, 0), on(67, 110, 3000), cc(2, 60, 6000), off(60, 9000),
                                        events::ev(midi::PITCH_BEND, 0, 0, 0.5f, 10000), off(67, 15000)};
        const Out a = play_air(p, evs, 30000);
        const Out b = play_air(p, evs, 30000);
        EXPECT_EQ(a.left, b.left) << row;
        EXPECT_EQ(a.right, b.right) << row;
    }
}

TEST(AirRobust, ExtremeSettingsStayFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<BriskAirParams> cases;
    for (std::size_t w = 0; w < briskair::wind_count; ++w) {
        BriskAirParams hi;
        hi.model = static_cast<Wind>(w);
        hi.breath = hi.embouchure = hi.tone = hi.noise = hi.growl = hi.flutter = hi.tongue = 1e9f;
        hi.attack_ms = 0;
        hi.release_ms = inf;
        hi.vib_depth = 1e6f;
        hi.vib_rate = 1e6f;
        hi.scoop = 100;
        hi.scoop_ms = 0;
        hi.fall = 1e6f;
        hi.glide_ms = -5;
        hi.players = 255;
        hi.mode = PlayMode::Section;
        hi.spread = hi.width = 7;
        hi.octave = 1000;
        hi.bright = 1e9f;
        hi.low_cut = 1e9f;
        hi.room = 1e9f;
        hi.room_size = 1e9f;
        hi.volume_db = 1e9f;
        cases.push_back(hi);
        BriskAirParams lo = hi;
        lo.breath = lo.embouchure = lo.tone = lo.noise = -inf;
        lo.vib_depth = nan;
        lo.vib_rate = -1;
        lo.octave = -1000;
        lo.players = 0;
        lo.bright = -inf;
        lo.low_cut = nan;
        lo.room_size = nan;
        lo.volume_db = nan;
        lo.room = nan;
        cases.push_back(lo);
    }
    const std::vector<midi::Ev> evs{on(0, 127, 0),       on(127, 1, 100),
                                    on(64, 127, 200),    events::ev(midi::PITCH_BEND, 0, 0, 1e30f, 300),
                                    cc(1, 127, 400),     events::ev(midi::EXPRESSION, 64, 1, inf, 500),
                                    events::ev(midi::EXPRESSION, 64, 2, 1e30f, 600),
                                    events::ev(midi::EXPRESSION, 64, 4, -1e30f, 700),
                                    events::ev(midi::CHANNEL_PRESSURE, 255, 0, 0.0f, 800),
                                    off(64, 9000)};
    for (const BriskAirParams& p : cases) {
        const Out o = play_air(p, evs, 12000);
        ASSERT_TRUE(finite(o)) << "model " << int(p.model);
        for (float x : o.left) ASSERT_LT(std::fabs(x), 1e6f);
    }
}

TEST(AirRobust, EveryFactorySoundPlaysAtOtherRates) {
    const auto rates = SHORT_RUN ? std::vector<std::uint32_t>{22050, 192000}
                                 : std::vector<std::uint32_t>{22050, 44100, 96000, 192000};
    for (std::uint32_t rate : rates) {
        for (const auto& row : briskair::presets()) {
            BriskAirState st(rate);
            const std::size_t n = rate / 4;
            const Out o = play_air(st, row.params, {on(48, 100, 0), on(84, 100, n / 4), off(48, n / 2)}, n);
            ASSERT_TRUE(finite(o)) << row.name << " at " << rate;
            EXPECT_GT(rms_of(o, n / 2, n), 1e-3) << row.name << " at " << rate;
        }
    }
}

// ------------------------------------------------------------ published values

TEST(AirShown, TheLoudestVoiceIsPublished) {
    BriskAirParams p = model(Wind::Trumpet);
    p.scoop = 2;
    BriskAirState st(48000);
    play_air(st, p, {on(60, 100, 0), events::ev(midi::PITCH_BEND, 0, 0, 0.5f, 0)}, 4096);
    briskair::Shown s = briskair::shown();
    EXPECT_EQ(s.note, 60);
    EXPECT_GT(s.breath, 0.0f);
    EXPECT_GT(s.level, 0.0f);
    EXPECT_LE(s.level, 1.5f);
    EXPECT_LT(s.cents, 50.0f) << "the scoop still pulls below the bend";
    float big = 0;
    for (float w : s.wave) big = std::max(big, std::fabs(w));
    EXPECT_FLOAT_EQ(big, 1.0f);
    // Once silent, no note; the level decays by 0.85 a block.
    play_air(st, p, {off(60, 0)}, 48000);
    s = briskair::shown();
    EXPECT_EQ(s.note, -1);
    EXPECT_EQ(s.mouth, 0.0f);
    const float before = s.level;
    play_air(st, p, {}, 512);
    EXPECT_FLOAT_EQ(briskair::shown().level, 0.85f * before);
}

TEST(AirShown, TheSnapshotTurnsTheKeyIntoAWholeNumber) {
    for (auto [stored, want] : std::vector<std::pair<float, int>>{{61.0f, 61},
                                                                   {-1.0f, -1},
                                                                   {-0.0f, 0},
                                                                   {61.9f, 61},
                                                                   {std::numeric_limits<float>::quiet_NaN(), -1},
                                                                   {std::numeric_limits<float>::infinity(), -1}}) {
        briskair::SHOWN.note.store(stored);
        EXPECT_EQ(briskair::shown().note, want) << stored;
    }
}
