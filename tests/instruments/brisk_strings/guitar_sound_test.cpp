// Not under the sanitizers: signal measurements of in-memory kernels only.
// The BriskGuitar's sound measured from its output: the strings of every
// factory sound in tune over the guitar's range, bends by the event's
// semitones, strummed onsets, velocity, determinism, extremes, the string
// display and the effects box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/brisk_strings/guitar_state.hpp"
#include "sound/sanitizers.hpp"
#include "string_rig.hpp"

namespace {

using briskguitar::AmpKind;
using briskguitar::BriskGuitarParams;
using briskguitar::BriskGuitarState;
using namespace strings_rig;

sig::Stereo play_guitar(const BriskGuitarParams& p, std::vector<At> evs, std::size_t frames, std::size_t block = 512) {
    BriskGuitarState st(48000);
    return render_strings(st, p, std::move(evs), frames, block);
}

// A plain sound for measuring the strings: no amp, no effects, no humanising.
BriskGuitarParams dry_guitar() {
    BriskGuitarParams p;
    p.amp = AmpKind::Direct;
    p.verb_on = false;
    p.humanize = 0.0f;
    return p;
}

// The sound's strings as its pickups, tone pot and compressor deliver them:
// the drive pedal, the amp and the effects box (whose distortion, feedback,
// chorus and echoes colour the pitch) are left out.
BriskGuitarParams guitar_strings(BriskGuitarParams p) {
    p.amp = AmpKind::Direct;
    p.od_on = p.chorus_on = p.trem_on = p.delay_on = p.verb_on = p.wide = false;
    return p;
}

}  // namespace

TEST(GuitarSound, EveryFactorySoundsStringsPlayInTuneOverTheRange) {
#if defined(TDL_SANITIZED) || !defined(__OPTIMIZE__)
    const std::vector<std::uint8_t> notes{52, 86};  // the ends of the range only: slow without optimisation
#else
    const std::vector<std::uint8_t> notes{40, 46, 52, 58, 64, 70, 76, 86};
#endif
    for (const auto& row : briskguitar::presets()) {
        const BriskGuitarParams p = guitar_strings(row.params);
        for (std::uint8_t note : notes) {
            if (p.harmonics && note < 52) continue;  // no harmonic lies below the low E's octave
            const auto out = mono(play_guitar(p, {on_at(0, note, 100)}, 16800));
            const double want = note_hz(note);
            EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, want, 2400, 16800), want), 0.0, 5.0)
                << row.name << " note " << int(note);
        }
    }
}

TEST(GuitarSound, NotesOutsideTheNeckArePlayedOctavesAway) {
    for (auto [note, sounds] : {std::pair{28, 40}, std::pair{100, 76}}) {
        const auto out = mono(play_guitar(dry_guitar(), {on_at(0, static_cast<std::uint8_t>(note))}, 24000));
        const double want = note_hz(sounds);
        EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, want, 2400, 24000), want), 0.0, 5.0) << note;
    }
}

TEST(GuitarSound, PitchBendIsTakenInSemitonesOverItsWholeRange) {
    // The wheel's event value is the bend in semitones, -2 to just under 2.
    for (float semis : {-2.0f, -1.0f, 0.5f, 1.0f, 8191.0f / 4096.0f}) {
        const auto out = mono(play_guitar(dry_guitar(), {bend_at(0, semis), on_at(0, 57)}, 24000));
        const double want = note_hz(57.0 + semis);
        EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, want, 4800, 24000), want), 0.0, 5.0) << semis;
    }
    // A bend after the note reaches the sounding string too.
    const auto late = mono(play_guitar(dry_guitar(), {on_at(0, 57), bend_at(2400, 1.0f)}, 24000));
    EXPECT_NEAR(pm::cents(strings_fundamental(late, SAMPLE_RATE, note_hz(58), 4800, 24000), note_hz(58)), 0.0, 5.0);
}

TEST(GuitarSound, StringsLeftFromEarlierNotesKeepTheirBend) {
    // A string that rings on from an earlier note keeps the bend it had when
    // the next note was played; only the newest strings follow the wheel.
    BriskGuitarParams p = dry_guitar();
    p.let_ring = true;
    p.legato = false;
    const auto out = mono(play_guitar(p, {on_at(0, 45), off_at(1000, 45), on_at(2000, 64), bend_at(2100, 2.0f)}, 36000));
    EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, note_hz(45), 7200, 36000), note_hz(45)), 0.0, 5.0);
    EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, note_hz(66), 7200, 36000), note_hz(66)), 0.0, 5.0);
}

TEST(GuitarSound, NoteOnsetsLandOnTheirFrames) {
    // Without strumming a note sounds from its own frame; with it, 8 ms later.
    for (std::uint64_t at : {0u, 1000u, 7777u}) {
        const auto out = mono(play_guitar(dry_guitar(), {on_at(at, 52)}, at + 4000));
        const std::size_t got = first_above(out, 1e-4f);
        EXPECT_GE(got, at);
        EXPECT_LE(got, at + 4);
        BriskGuitarParams s = dry_guitar();
        s.strum = true;
        const std::size_t late = first_above(mono(play_guitar(s, {on_at(at, 52)}, at + 4000)), 1e-4f);
        EXPECT_GE(late, at + 384);
        EXPECT_LE(late, at + 388);
    }
}

TEST(GuitarSound, StrummedChordPlucksStringsInTurn) {
    // A C major chord with the hand at fret 2 lands on strings A to e; a down
    // strum of 40 ms reaches them 8 ms apart, an up strum high string first.
    for (auto dir : {briskguitar::StrumDir::Down, briskguitar::StrumDir::Up}) {
        BriskGuitarParams p = dry_guitar();
        p.strum = true;
        p.strum_ms = 40.0f;
        p.strum_dir = dir;
        BriskGuitarState st(48000);
        std::vector<At> chord;
        for (std::uint8_t n : {48, 52, 55, 60, 64}) chord.push_back(on_at(100, n, 100));
        std::array<std::size_t, 6> began{};
        began.fill(0);
        for (std::size_t b = 0; b < 80; ++b) {
            std::vector<At> evs = b == 0 ? chord : std::vector<At>{};
            sig::Stereo out(32);
            std::vector<midi::Ev> list;
            for (auto& e : evs) {
                midi::Ev x = e.ev;
                x.offset = e.frame;
                list.push_back(x);
            }
            if (b == 0) {  // the chord's frame lies in a later block
                render_strings(st, p, {}, 96, 96);
                for (auto& x : list) x.offset -= 96;
            }
            st.process(p, list.data(), list.size(), out.l.data(), out.r.data(), 32);
            for (std::size_t s = 0; s < 6; ++s)
                if (!began[s] && st.string(s).ringing) began[s] = 96 + 32 * (b + 1);
        }
        EXPECT_EQ(began[0], 0u) << "the low E stays silent";
        const std::array<std::int32_t, 6> frets{0, 3, 2, 0, 1, 0};
        for (std::size_t s = 1; s < 6; ++s) {
            EXPECT_EQ(st.string(s).fret, frets[s]) << s;
            const std::size_t k = dir == briskguitar::StrumDir::Down ? s - 1 : 5 - s;
            const std::size_t want = 100 + 384 + 384 * k;  // window, then one step per string
            EXPECT_GE(began[s], want) << s;
            EXPECT_LE(began[s], want + 32) << s;
        }
    }
}

TEST(GuitarSound, EveryFactorySoundsStringsSoundLouderForHarderNotes) {
    for (const auto& row : briskguitar::presets()) {
        const BriskGuitarParams p = guitar_strings(row.params);
        const std::uint8_t note = p.harmonics ? 69 : 57;
        double last = 0.0;
#if defined(TDL_SANITIZED) || !defined(__OPTIMIZE__)
        const std::vector<std::uint8_t> velocities{1, 64, 127};
#else
        const std::vector<std::uint8_t> velocities{1, 20, 40, 60, 80, 100, 115, 127};
#endif
        for (std::uint8_t v : velocities) {
            const double level = sig::peak(mono(play_guitar(p, {on_at(0, note, v)}, 4800)));
            EXPECT_GT(level, last) << row.name << " velocity " << int(v);
            last = level;
        }
    }
}

TEST(GuitarSound, TheSameNotesRenderTheSameSamples) {
    BriskGuitarParams p = briskguitar::presets()[27].params;  // strums, chorus, echo, reverb
    std::vector<At> evs;
    for (std::uint8_t n : {48, 52, 55, 60, 64}) evs.push_back(on_at(300, n, 90));
    evs.push_back(cc_at(5000, 1, 100));
    evs.push_back(bend_at(9000, 0.7f));
    const auto a = play_guitar(p, evs, 30000);
    const auto b = play_guitar(p, evs, 30000);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_GT(sig::peak(a.l), 0.01);
}

TEST(GuitarSound, ExtremeSettingsGiveFiniteOutput) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float x : {-1e30f, -5.0f, 0.0f, 5.0f, 1e30f, inf, nan}) {
        BriskGuitarParams p = briskguitar::presets()[13].params;  // feedback, lead amp
        for (float* f : {&p.tone, &p.pu_volume, &p.attack, &p.pick_pos, &p.palm_mute, &p.humanize, &p.strum_ms,
                         &p.slide_ms, &p.sustain, &p.bright, &p.noise, &p.vibrato, &p.feedback, &p.comp, &p.drive,
                         &p.od_tone, &p.chorus, &p.chorus_rate, &p.trem, &p.trem_rate, &p.delay_mix, &p.delay_ms,
                         &p.delay_fb, &p.verb, &p.verb_decay, &p.gain, &p.master, &p.volume_db})
            *f = x;
        p.od_on = p.comp_on = p.chorus_on = p.trem_on = p.delay_on = p.strum = p.let_ring = true;
        const auto out = play_guitar(p, {on_at(0, 40, 127), on_at(0, 64, 127), cc_at(100, 1, 127), bend_at(200, 1.9f), on_at(3000, 86, 127)},
                              12000);
        EXPECT_TRUE(sig::all_finite(out.l) && sig::all_finite(out.r)) << x;
    }
}

TEST(GuitarSound, FretboardShowsTheSoundingStrings) {
    BriskGuitarState st(48000);
    render_strings(st, dry_guitar(), {on_at(0, 43)}, 2048);  // G: the low E at fret 3 (the hand starts at fret 2)
    const auto shown = briskguitar::shown();
    EXPECT_EQ(shown[0].fret, 3);
    EXPECT_FALSE(shown[0].harmonic);
    EXPECT_GT(shown[0].level, 0.001f);
    EXPECT_LE(shown[0].level, 1.0f);
    for (std::size_t s = 1; s < 6; ++s) EXPECT_EQ(shown[s], (briskguitar::Shown{})) << s;
    // A natural harmonic a twelfth above the A string shows the fret it is touched at.
    BriskGuitarParams h = dry_guitar();
    h.harmonics = true;
    BriskGuitarState hs(48000);
    render_strings(hs, h, {on_at(0, 64)}, 2048);  // e: an open string's octave on the high e is out of reach, the A's 19th is not
    const auto sh = briskguitar::shown();
    bool found = false;
    for (const auto& s : sh) found = found || (s.harmonic && (s.fret == 12 || s.fret == 7 || s.fret == 5));
    EXPECT_TRUE(found);
}

TEST(GuitarSound, EventsOfAnEmptyBlockTakeEffectAndLateEventsWaitForTheNextBlock) {
    BriskGuitarState st(48000);
    const BriskGuitarParams p = dry_guitar();
    midi::Ev e = events::ev(midi::NOTE_ON, 52, 100);
    sig::Stereo out(512);
    st.process(p, &e, 1, out.l.data(), out.r.data(), 0);
    st.process(p, nullptr, 0, out.l.data(), out.r.data(), 512);
    EXPECT_GT(sig::peak(out.l, 0, 8), 0.0) << "sounds from the next block's start";

    BriskGuitarState late(48000);
    sig::Stereo a(512);
    e.offset = 600;  // past the block's end
    late.process(p, &e, 1, a.l.data(), a.r.data(), 512);
    EXPECT_EQ(sig::peak(a.l), 0.0);
    late.process(p, nullptr, 0, a.l.data(), a.r.data(), 512);
    EXPECT_GT(sig::peak(a.l, 0, 8), 0.0);
}

TEST(GuitarSound, OutputIsAddedAndStopsAfterTheTail) {
    BriskGuitarParams p = dry_guitar();
    BriskGuitarState st(48000);
    const auto added = render_strings(st, p, {on_at(0, 60), off_at(4800, 60)}, 96000, 512, 0.25f);
    const auto alone = play_guitar(p, {on_at(0, 60), off_at(4800, 60)}, 96000);
    for (std::size_t i = 0; i < 96000; i += 97) EXPECT_FLOAT_EQ(added.l[i], alone.l[i] + 0.25f) << i;
    // Released at 0.1 s, the string dies away within a few tenths; 0.8 s
    // later nothing more is added.
    EXPECT_GT(sig::peak(alone.l, 4800, 6000), 1e-3);
    EXPECT_EQ(sig::peak(alone.l, 72000, 96000), 0.0);
    EXPECT_EQ(sig::peak(alone.r, 72000, 96000), 0.0);
    // With the reverb on, its tail goes on after the strings.
    BriskGuitarParams wet = p;
    wet.verb_on = true;
    wet.verb = 1.0f;
    EXPECT_GT(sig::peak(play_guitar(wet, {on_at(0, 60), off_at(4800, 60)}, 60000).l, 40000, 60000), 1e-4);
    // A held note keeps sounding.
    const auto held = play_guitar(p, {on_at(0, 60)}, 96000);
    EXPECT_GT(sig::rms(held.l, 90000, 96000), 1e-4);
}

TEST(GuitarSound, DoublerWidensOnlyWithAnAmp) {
    BriskGuitarParams p = briskguitar::first();
    p.verb_on = false;
    p.comp_on = false;
    p.wide = true;
    p.amp = AmpKind::Direct;
    const auto narrow = play_guitar(p, {on_at(0, 57)}, 9600);
    EXPECT_EQ(narrow.l, narrow.r);
    p.amp = AmpKind::Clean;
    const auto wide = play_guitar(p, {on_at(0, 57)}, 9600);
    double diff = 0.0;
    for (std::size_t i = 0; i < wide.l.size(); ++i) diff = std::max(diff, double(std::fabs(wide.l[i] - wide.r[i])));
    EXPECT_GT(diff, 0.01);
}

TEST(GuitarSound, EchoRepeatsAtItsTime) {
    // A short muted pluck, then its echo delay_ms later.
    BriskGuitarParams p = dry_guitar();
    p.palm_mute = 1.0f;
    p.delay_on = true;
    p.delay_mix = 1.0f;
    p.delay_fb = 0.0f;
    p.delay_ms = 380.0f;  // the first echo after the state is built starts from 380 ms
    const auto out = play_guitar(p, {on_at(0, 64, 127), off_at(400, 64)}, 48000);
    // The right channel's echo comes 7 ms after the left one's.
    for (auto [ch, late] : {std::pair{&out.l, 0.0}, std::pair{&out.r, 0.007}}) {
        const double first = sig::peak(*ch, 0, 4000);
        const std::size_t echo = first_above(*ch, static_cast<float>(0.5 * first), 8000);
        EXPECT_NEAR(static_cast<double>(echo), (0.38 + late) * SAMPLE_RATE, 48.0);
        EXPECT_NEAR(sig::peak(*ch, echo, echo + 4000), first, 0.05 * first);
    }
}

TEST(GuitarSound, TremoloSwingsAtItsRate) {
    BriskGuitarParams p = dry_guitar();
    p.let_ring = true;
    p.sustain = 1.0f;
    p.trem_on = true;
    p.trem = 1.0f;
    p.trem_rate = 6.0f;
    const auto out = mono(play_guitar(p, {on_at(0, 52)}, 48000));
    // Count the level's dips per second over the last half second.
    std::vector<float> env(out.size() / 240);
    for (std::size_t b = 0; b < env.size(); ++b) env[b] = static_cast<float>(sig::rms(out, b * 240, (b + 1) * 240));
    int dips = 0;
    for (std::size_t b = 101; b + 1 < env.size(); ++b)
        if (env[b] < env[b - 1] && env[b] <= env[b + 1] && env[b] < 0.3f * sig::peak(env, 100, env.size())) ++dips;
    EXPECT_NEAR(dips, 6 * 0.5, 1.0);
}

TEST(GuitarSound, HandShiftSqueakNeverComesBeforeItsNote) {
    // A string held at fret 3, then a note high on the neck of another low
    // string: the hand shift squeaks, from the new note's frame on only.
    BriskGuitarParams p = dry_guitar();
    p.noise = 1.0f;
    p.legato = false;
    const auto alone = play_guitar(p, {on_at(0, 43)}, 2048);
    const auto shifted = play_guitar(p, {on_at(0, 43), on_at(1300, 60, 127)}, 2048);  // the A string at fret 15
    for (std::size_t i = 0; i < 1300; ++i) ASSERT_EQ(alone.l[i], shifted.l[i]) << i;
    EXPECT_NE(alone.l[1400], shifted.l[1400]);
}

TEST(GuitarSound, LegatoMovesTheSoundingStringInsteadOfPickingAnother) {
    // 57 sounds on the G string at fret 2; 59 while it is held hammers on
    // (fret 4), 64 slides up in semitone steps (fret 9). Either way the one
    // string changes pitch and no other string starts.
    for (std::uint8_t to : {59, 64}) {
        BriskGuitarState st(48000);
        const auto out = mono(render_strings(st, dry_guitar(), {on_at(0, 57), on_at(9600, to)}, 33600));
        for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ(st.string(s).ringing, s == 3) << int(to) << " string " << s;
        EXPECT_EQ(st.string(3).fret, to - 55);
        const double want = note_hz(to);
        EXPECT_NEAR(pm::cents(strings_fundamental(out, SAMPLE_RATE, want, 19200, 33600), want), 0.0, 5.0) << int(to);
        // Released, the top note falls back to the one still held.
        render_strings(st, dry_guitar(), {off_at(0, to)}, 512);
        EXPECT_EQ(st.string(3).note, std::optional<std::uint8_t>(57));
    }
}
