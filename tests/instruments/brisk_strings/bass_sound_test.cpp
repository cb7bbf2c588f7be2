// Not under the sanitizers: signal measurements of in-memory kernels only.
// The BriskBass's sound measured from its output: the strings of every
// factory sound in tune over the bass's range, bends by the event's
// semitones, onsets, velocity, determinism, extremes, the pedal, the string
// display and the amp blend.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/bass_state.hpp"
#include "sound/sanitizers.hpp"
#include "string_rig.hpp"

namespace {

using briskbass::BriskBassParams;
using briskbass::BriskBassState;
using namespace strings_rig;

sig::Stereo play_bass(const BriskBassParams& p, std::vector<At> evs, std::size_t frames, std::size_t block = 512) {
    BriskBassState st(48000);
    return render_strings(st, p, std::move(evs), frames, block);
}

// The sound's strings through its pickups, body, tone and compressor, the
// amp (whose distortion colours the pitch) left out.
BriskBassParams bass_strings(BriskBassParams p) {
    p.amp = briskbass::AmpKind::Di;
    return p;
}

BriskBassParams dry_bass() {
    BriskBassParams p;
    p.amp = briskbass::AmpKind::Di;
    p.comp = 0.0f;
    p.humanize = 0.0f;
    p.tension = 0.0f;
    return p;
}

}  // namespace

TEST(BassSound, EveryFactorySoundsStringsPlayInTuneOverTheRange) {
#if defined(TDL_SANITIZED) || !defined(__OPTIMIZE__)
    const std::vector<std::uint8_t> notes{28, 64};  // the ends of the range only: slow without optimisation
#else
    const std::vector<std::uint8_t> notes{23, 28, 33, 40, 47, 55, 64};
#endif
    for (const auto& row : briskbass::presets()) {
        const BriskBassParams p = bass_strings(row.params);
        for (std::uint8_t note : notes) {
            if (note < 28 && !p.five) continue;
            const auto out = mono(play_bass(p, {on_at(0, note, 100)}, 28800));
            const double want = note_hz(note);
            EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, want, 4800, 28800), want), 0.0, 5.0)
                << row.name << " note " << int(note);
        }
    }
}

TEST(BassSound, NotesBeyondTheNeckAreIgnored) {
    BriskBassParams four = dry_bass();
    for (std::uint8_t n : {23, 27, 65, 90}) EXPECT_EQ(sig::peak(play_bass(four, {on_at(0, n)}, 4800).l), 0.0) << int(n);
    BriskBassParams five = dry_bass();
    five.five = true;
    EXPECT_GT(sig::peak(play_bass(five, {on_at(0, 23)}, 4800).l), 0.01);
    EXPECT_EQ(sig::peak(play_bass(five, {on_at(0, 22)}, 4800).l), 0.0);
}

TEST(BassSound, PitchBendIsTakenInSemitonesOverItsWholeRange) {
    for (float semis : {-2.0f, -0.5f, 1.0f, 8191.0f / 4096.0f}) {
        const auto out = mono(play_bass(dry_bass(), {bend_at(0, semis), on_at(0, 40)}, 28800));
        const double want = note_hz(40.0 + semis);
        EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, want, 4800, 28800), want), 0.0, 5.0) << semis;
    }
    // Per-note pitch: sub-kind 1 in units of 48 semitones, sub-kind 4 in semitones.
    const auto wide = mono(play_bass(dry_bass(), {on_at(0, 40), {10, events::ev(midi::EXPRESSION, 40, 1, 0.25f / 12.0f)}}, 28800));
    EXPECT_NEAR(pm::cents(strings_fundamental(wide, SAMPLE_RATE, note_hz(41), 4800, 28800), note_hz(41)), 0.0, 5.0);
    const auto fine = mono(play_bass(dry_bass(), {on_at(0, 40), {10, events::ev(midi::EXPRESSION, 40, 4, 0.5f)}}, 28800));
    EXPECT_NEAR(pm::cents(strings_fundamental(fine, SAMPLE_RATE, note_hz(40.5), 4800, 28800), note_hz(40.5)), 0.0, 5.0);
}

TEST(BassSound, NoteOnsetsLandOnTheirFramesAndBlocksMayBeAnySize) {
    for (std::uint64_t at : {0u, 100u, 5555u}) {
        for (std::size_t block : {64u, 512u, 4096u}) {
            const auto out = mono(play_bass(dry_bass(), {on_at(at, 40)}, at + 4096, block));
            const std::size_t got = first_above(out, 1e-5f);
            EXPECT_GE(got, at) << block;
            EXPECT_LE(got, at + 4) << block;
        }
    }
    // Without an amp the block size changes no more than rounding.
    const std::vector<At> song{on_at(0, 40), on_at(3000, 47), off_at(9000, 40), cc_at(9500, 1, 90), bend_at(12000, 0.5f)};
    const auto small = play_bass(dry_bass(), song, 24000, 64), large = play_bass(dry_bass(), song, 24000, 512);
    double err = 0.0;
    for (std::size_t i = 0; i < small.l.size(); ++i) err = std::max(err, double(std::fabs(small.l[i] - large.l[i])));
    EXPECT_LT(err, 1e-5);
    EXPECT_GT(sig::peak(small.l), 0.01);
    // A block over 4096 frames is ignored whole.
    BriskBassState st(48000);
    sig::Stereo big(5000);
    midi::Ev e = events::ev(midi::NOTE_ON, 40, 100);
    st.process(dry_bass(), &e, 1, big.l.data(), big.r.data(), 5000);
    EXPECT_EQ(sig::peak(big.l), 0.0);
    EXPECT_FALSE(st.string(1).ringing);
}

TEST(BassSound, EveryFactorySoundIsLouderForHarderNotes) {
    for (const auto& row : briskbass::presets()) {
        double last = 0.0;
        for (std::uint8_t v : {1, 30, 60, 90, 116, 127}) {
            const double level = sig::peak(mono(play_bass(row.params, {on_at(0, 40, v)}, 4800)));
            EXPECT_GT(level, last) << row.name << " velocity " << int(v);
            last = level;
        }
    }
}

TEST(BassSound, TheSameNotesRenderTheSameSamples) {
    const BriskBassParams p = briskbass::presets()[6].params;  // pick, grind amp
    const std::vector<At> song{on_at(0, 33), on_at(4000, 38), off_at(6000, 33), on_at(6000, 45), cc_at(7000, 1, 127), bend_at(9000, -1.0f)};
    const auto a = play_bass(p, song, 24000);
    const auto b = play_bass(p, song, 24000);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_GT(sig::peak(a.l), 0.01);
}

TEST(BassSound, ExtremeSettingsGiveFiniteOutputAndLeaveTheStatePlayable) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float x : {-1e30f, -5.0f, 5.0f, 1e30f, inf, -inf, nan}) {
        BriskBassParams p = briskbass::presets()[4].params;
        for (float* f : {&p.sustain, &p.bright, &p.pluck_pos, &p.attack, &p.pickup, &p.tone, &p.mute, &p.buzz,
                         &p.tension, &p.noise, &p.humanize, &p.slide_ms, &p.drive, &p.bass, &p.mid, &p.treble,
                         &p.blend, &p.comp, &p.mic, &p.volume_db})
            *f = x;
        p.amp = briskbass::AmpKind::Grind;
        BriskBassState st(48000);
        const auto out = render_strings(st, p, {on_at(0, 28, 127), on_at(0, 50, 127), cc_at(100, 1, 127), bend_at(200, 1.9f),
                                        on_at(3000, 45, 127), {3100, events::ev(midi::EXPRESSION, 45, 1, 1.0f)}},
                                12000);
        EXPECT_TRUE(sig::all_finite(out.l) && sig::all_finite(out.r)) << x;
        // Back to a plain sound, the same state plays again.
        const auto after = render_strings(st, dry_bass(), {{0, events::ev(midi::ALL_NOTES_OFF)}, on_at(48000, 40)}, 52000);
        EXPECT_TRUE(sig::all_finite(after.l)) << x;
        EXPECT_GT(sig::peak(after.l, 48000, 52000), 0.01) << x;
    }
}

TEST(BassSound, PedalHoldsReleasedStringsUntilItIsLetGo) {
    BriskBassParams p = dry_bass();
    const auto plain = mono(play_bass(p, {on_at(0, 40), off_at(4800, 40)}, 28800));
    const auto pedal = mono(play_bass(p, {cc_at(0, 64, 127), on_at(0, 40), off_at(4800, 40), cc_at(19200, 64, 0)}, 28800));
    EXPECT_LT(sig::rms(plain, 14400, 19200), 1e-3 * sig::rms(plain, 0, 4800)) << "released: gone within 0.1 s";
    EXPECT_GT(sig::rms(pedal, 14400, 19200), 0.3 * sig::rms(pedal, 0, 4800)) << "held by the pedal";
    EXPECT_LT(sig::rms(pedal, 24000, 28800), 1e-3 * sig::rms(pedal, 0, 4800)) << "let go: released";
}

TEST(BassSound, FretboardShowsTheSoundingStrings) {
    BriskBassState st(48000);
    render_strings(st, dry_bass(), {on_at(0, 33)}, 2048);  // from the hand at fret 3: the E string at fret 5
    const auto shown = briskbass::shown();
    EXPECT_EQ(shown[1].fret, 5);
    EXPECT_GT(shown[1].level, 0.001f);
    for (std::size_t s : {0u, 2u, 3u, 4u}) EXPECT_EQ(shown[s], (briskbass::Shown{})) << s;
}

TEST(BassSound, AmpBlendMixesDirectAndAmp) {
    BriskBassParams p = dry_bass();
    p.amp = briskbass::AmpKind::Tube;
    p.blend = 0.0f;
    const auto direct = play_bass(p, {on_at(0, 40)}, 9600);
    EXPECT_EQ(direct.l, play_bass(dry_bass(), {on_at(0, 40)}, 9600).l) << "blend 0 is the direct signal alone";
    p.blend = 1.0f;
    const auto amp = play_bass(p, {on_at(0, 40)}, 9600);
    p.blend = 0.35f;
    const auto mixed = play_bass(p, {on_at(0, 40)}, 9600);
    double err = 0.0;
    for (std::size_t i = 0; i < 9600; ++i)
        err = std::max(err, std::fabs(mixed.l[i] - (0.65 * direct.l[i] + 0.35 * amp.l[i])));
    EXPECT_LT(err, 1e-5);
    EXPECT_GT(sig::peak(amp.l), 0.01);
}

TEST(BassSound, HandShiftSqueakNeverComesBeforeItsNote) {
    // From the hand at fret 3, note 52 lands on the G string at fret 9: a
    // shift of six frets squeaks, but only from the note's own frame.
    BriskBassParams p = dry_bass();
    p.noise = 1.0f;
    const auto out = play_bass(p, {on_at(300, 52)}, 2048, 2048);
    EXPECT_EQ(sig::peak(out.l, 0, 300), 0.0);
    EXPECT_GT(sig::peak(out.l, 300, 2048), 0.01);
}

TEST(BassSound, LegatoSlidesToTheNewNoteOnTheHeldString) {
    // With the E string held at fret 5 (note 33) on a four-string bass, note
    // 30 can only go to the E string too: it slides there, stepwise on round
    // strings, smoothly on a fretless one, and sounds at its own pitch.
    for (auto set : {briskbass::Strings::Round, briskbass::Strings::Fretless}) {
        BriskBassParams p = dry_bass();
        p.strings = set;
        BriskBassState st(48000);
        const auto out = mono(render_strings(st, p, {on_at(0, 33), on_at(9600, 30)}, 38400));
        EXPECT_TRUE(st.string(1).ringing);
        EXPECT_EQ(st.string(1).fret, 2);
        const double want = note_hz(30);
        EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, want, 19200, 38400), want), 0.0, 5.0);
    }
}
