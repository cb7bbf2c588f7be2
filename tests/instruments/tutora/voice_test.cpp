// The Tutora player measured on instruments the tests write: the sample,
// pitch and layer each key and velocity plays, round robins, release samples
// and their decay, the sustain pedal, choke groups, key switches, loops,
// polyphony and exact event timing.
#include <gtest/gtest.h>

#include <cmath>

#include "../../support/pitch_measure.hpp"
#include "../../support/signal.hpp"
#include "tutora_rig.hpp"

using namespace tutora_rig;

namespace {

// A sine's RMS is its peak divided by the square root of two, so the product is the tone's
// amplitude, directly comparable with the amp given to the tone: 0.4 has an RMS of about 0.283,
// which gives 0.4 again. This holds for one steady sine, not for a mix or a fade.
double level_between(const std::vector<float>& v, std::size_t from, std::size_t to) {
    return sig::rms(v, from, to) * std::sqrt(2.0);
}

// Two key ranges, each with a soft and a loud layer of its own pitch and level.
fs::path layered() {
    // Static, so the files are written once per process. Calling program again would empty the
    // tag's folder through scratch and rewrite samples that an earlier player may have loaded.
    static const fs::path sfz =
        program("layers",
                {{"low_soft.wav", 200, 0.1},
                 {"low_loud.wav", 200, 0.4},
                 {"high_soft.wav", 500, 0.2},
                 {"high_loud.wav", 500, 0.8}},
                "<group> amp_veltrack=0\n"
                "<region> sample=low_soft.wav lokey=36 hikey=59 pitch_keycenter=48 lovel=1 hivel=63\n"
                "<region> sample=low_loud.wav lokey=36 hikey=59 pitch_keycenter=48 lovel=64 hivel=127\n"
                "<region> sample=high_soft.wav lokey=60 hikey=84 pitch_keycenter=72 lovel=1 hivel=63\n"
                "<region> sample=high_loud.wav lokey=60 hikey=84 pitch_keycenter=72 lovel=64 hivel=127\n");
    return sfz;
}

}  // namespace

TEST(TutoraPlay, EachKeyAndVelocityPlaysItsLayerAtItsPitch) {
    struct Case {
        std::uint8_t key, vel;
        double hz, amp;  // 0 Hz: silence
    };
    // The cases sit on the edges of the ranges: 59 and 60 where the key ranges meet, 63 and 64
    // where the layers meet, 35 and 85 one key outside. Pitch follows the distance to the key
    // centre: key 60 lies 12 semitones below 72, so the 500 Hz sample sounds at 250 Hz.
    const Case cases[] = {
        {48, 30, 200.0, 0.1},
        {50, 100, 200.0 * std::exp2(2.0 / 12), 0.4},
        {59, 63, 200.0 * std::exp2(11.0 / 12), 0.1},
        {60, 64, 500.0 * std::exp2(-12.0 / 12), 0.8},
        {79, 1, 500.0 * std::exp2(7.0 / 12), 0.2},
        {85, 100, 0.0, 0.0},
        {35, 100, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " velocity " + std::to_string(c.vel));
        Player p(settings_for(layered()));
        // 14400 frames are 0.3 s. Even key 59, which reads its one-second sample about 1.89 times
        // as fast, is still sounding at the end. The measurements skip the first 0.1 s and with it
        // the onset.
        p.play(14400, {on(c.key, c.vel)});
        if (c.hz == 0.0) {
            EXPECT_EQ(sig::peak(p.left), 0.0);
            continue;
        }
        // The search band reaches 10 percent either way, roughly 182 cents down and 165 up, so it
        // is far wider than the one-cent tolerance and a mistuned note shows as an error.
        const double hz = pm::peak_hz(p.left, rate, 4800, 14400, c.hz * 0.9, c.hz * 1.1);
        EXPECT_NEAR(pm::cents(hz, c.hz), 0.0, 1.0);
        EXPECT_NEAR(level_between(p.left, 4800, 14400), c.amp, c.amp * 0.01);
        EXPECT_NEAR(level_between(p.right, 4800, 14400), c.amp, c.amp * 0.01);
    }
}

TEST(TutoraPlay, TranspositionTuningAndBendMoveThePitch) {
    struct Case {
        std::int32_t transpose;
        float cents, bend;  // bend as the event carries it (-2..2)
        double semitones;
    };
    // The expected shift is the sum of the three controls in semitones: a transposition of -5 with
    // 50 cents gives -4.5, and -25 cents with a bend of -2 gives -2.25. A bend of 1.0 counts as
    // one semitone.
    const Case cases[] = {{0, 0, 0, 0}, {12, 0, 0, 12}, {-5, 50, 0, -4.5}, {0, 0, 1.0f, 1.0}, {0, -25, -2.0f, -2.25}};
    for (const Case& c : cases) {
        tutora::TutoraParams s = settings_for(layered());
        s.transpose = c.transpose;
        s.tune_cents = c.cents;
        Player p(s);
        // The bend precedes the note in the list and both fall on frame 0. Key 48 is the key
        // centre of the 200 Hz sample, so whatever shift is measured comes from the settings and
        // the bend.
        p.play(14400, {midi::Ev{midi::PITCH_BEND, 0, 0, 0, c.bend, 0}, on(48, 100)});
        const double want = 200.0 * std::exp2(c.semitones / 12);
        EXPECT_NEAR(pm::cents(pm::peak_hz(p.left, rate, 4800, 14400, want * 0.9, want * 1.1), want), 0.0, 1.0)
            << c.transpose << " " << c.cents << " " << c.bend;
    }
}

TEST(TutoraPlay, ReadingAtTheRecordedPitchGivesTheSampleBack) {
    const fs::path d = scratch("null");
    // Noise for the cubic reader, which must return every point exactly;
    // three tones well inside the band for the windowed sinc.
    std::vector<std::int16_t> noise(9600), tones(9600);
    std::uint32_t x = 7;
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same noise on every
        // run. The upper 16 bits are taken because the low bits of such a generator repeat after
        // short periods.
        x = x * 1664525u + 1013904223u;
        noise[i] = static_cast<std::int16_t>(x >> 16);
        const double t = static_cast<double>(i) / 48000.0;
        // Three tones of 9000 add up to 27000 at most, which stays inside the 16-bit range, so the
        // reference has no clipping.
        tones[i] = static_cast<std::int16_t>(std::lround(
            9000.0 * (std::sin(2 * M_PI * 440 * t) + std::sin(2 * M_PI * 3000 * t) + std::sin(2 * M_PI * 9000 * t))));
    }
    write_wav(d / "noise.wav", noise);
    write_wav(d / "tones.wav", tones);
    // Each region's key equals its key centre (the second overrides the group's 60 with 61), and
    // the files have the rate of the playback. The reader therefore advances one point per frame
    // and the output can be compared point by point.
    write_text(d / "null.sfz",
               "<group> pitch_keycenter=60 amp_veltrack=0 ampeg_attack=0\n"
               "<region> sample=noise.wav key=60\n<region> sample=tones.wav key=61 pitch_keycenter=61\n");
    for (std::uint8_t quality : {0, 1}) {
        tutora::TutoraParams s = settings_for(d / "null.sfz");
        s.quality = quality;
        Player p(s);
        p.play(4096, {on(quality == 0 ? 60 : 61, 100)});
        const auto& points = quality == 0 ? noise : tones;
        // One silent frame of the delay stage, 24 of attack, then the sample itself.
        double err = 0.0, ref = 0.0;
        // Frame 64 is well past the delay and attack, which end after 25 frames, so the envelope
        // no longer scales the sample. The index t - 1 makes up for the silent frame.
        for (std::size_t t = 64; t < 4096; ++t) {
            const double want = points[t - 1] / 32768.0;
            err += (p.left[t] - want) * (p.left[t] - want);
            ref += want * want;
        }
        EXPECT_EQ(p.left[0], 0.0f);
        // The first bound compares energies: 1e-12 is an amplitude error of one millionth. The
        // second takes the root first, so -60 dB is an amplitude error of one thousandth.
        if (quality == 0)
            EXPECT_LT(err, 1e-12 * ref);
        else
            EXPECT_LT(sig::db(std::sqrt(err / ref)), -60.0);
    }
}

TEST(TutoraPlay, RoundRobinsRotateForEachKeyOnItsOwn) {
    const fs::path d = scratch("rr");
    // The three samples differ in level alone, 0.1, 0.2 and 0.3, so the measured level tells which
    // one played.
    for (int i = 1; i <= 3; ++i) write_wav(d / ("rr" + std::to_string(i) + ".wav"), tone16(300, 0.1 * i));
    write_text(d / "rr.sfz",
               "<group> amp_veltrack=0 pitch_keycenter=60 seq_length=3\n"
               "<region> sample=rr1.wav seq_position=1\n"
               "<region> sample=rr2.wav seq_position=2\n"
               "<region> sample=rr3.wav seq_position=3\n");
    for (bool rr : {true, false}) {
        tutora::TutoraParams s = settings_for(d / "rr.sfz");
        s.round_robin = rr;
        Player p(s);
        std::vector<double> levels;
        // Four notes on key 60 go through the three samples and wrap to the first. Key 62 then
        // starts at 0.1 again; a counter shared between keys would have given it the second sample
        // at 0.2.
        for (std::uint8_t key : {60, 60, 60, 60, 62}) {
            p.clear();
            p.play(4800, {on(key, 100)});
            levels.push_back(level_between(p.left, 1200, 4800));
            // The released note gets 50 ms to die away, so that its tail does not add to the next
            // level.
            p.play(2400, {off(key)});
        }
        const std::vector<double> want =
            rr ? std::vector<double>{0.1, 0.2, 0.3, 0.1, 0.1} : std::vector<double>{0.1, 0.1, 0.1, 0.1, 0.1};
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(levels[i], want[i], 0.003) << i << " rr " << rr;
    }
}

namespace {
// A held 300 Hz tone and a 700 Hz release sample losing 6 dB per held second.
fs::path with_release() {
    // The body lasts three seconds so that it outlives the longest hold of two seconds; a shorter
    // one would end before the key is released.
    static const fs::path sfz = program("release", {{"body.wav", 300, 0.3, 3.0}, {"rel.wav", 700, 0.4, 1.0}},
                                        "<group> amp_veltrack=0 pitch_keycenter=60 ampeg_release=0.01\n"
                                        "<region> sample=body.wav\n"
                                        "<region> sample=rel.wav trigger=release rt_decay=6\n");
    return sfz;
}
}  // namespace

TEST(TutoraPlay, ReleaseSamplesSoundOnNoteOffQuieterTheLongerTheKeyWasHeld) {
    for (double held : {0.25, 1.0, 2.0}) {
        Player p(settings_for(with_release()));
        const auto frames = static_cast<std::size_t>(held * 48000);
        p.play(frames, {on(60, 100)});
        // While the key is down the 700 Hz sample must be silent. The shortest hold is 12000
        // frames, so the unsigned start of the window, frames - 9600, stays at 2400 or more.
        EXPECT_NEAR(sig::amplitude_at(p.left, 700, rate, frames - 9600, frames), 0.0, 1e-3);
        p.clear();
        p.play(9600, {off(60)});
        // The note-off falls on the first frame after the hold, so the held time is exact. After
        // two seconds the loss is 12 dB and 0.4 drops to about 0.1; after 0.25 s it is 1.5 dB,
        // leaving about 0.337.
        EXPECT_NEAR(sig::amplitude_at(p.left, 700, rate, 2400, 9600), 0.4 * std::pow(10.0, -6.0 * held / 20.0), 0.004)
            << held;
        // The body's release takes 0.01 s, or 480 frames, so it has ended long before the window
        // opens at 2400.
        EXPECT_LT(sig::amplitude_at(p.left, 300, rate, 2400, 9600), 1e-4);
    }
    // Without release samples the note only ends.
    tutora::TutoraParams s = settings_for(with_release());
    s.release_samples = false;
    Player p(s);
    p.play(4800, {on(60, 100)});
    p.clear();
    p.play(9600, {off(60)});
    EXPECT_LT(sig::peak(p.left, 2400), 1e-6);
}

TEST(TutoraPlay, TheSustainPedalHoldsNotesAndDefersTheirReleaseSamples) {
    Player p(settings_for(with_release()));
    p.play(4800, {cc(64, 127), on(60, 100)});
    p.play(9600, {off(60)});
    // Nothing was cleared, so the index counts from the note's start: 4800 frames with the key
    // down, then 2400 more in which an unpedalled note would have faded out.
    const std::size_t held_from = 4800 + 2400;
    EXPECT_NEAR(sig::amplitude_at(p.left, 300, rate, held_from, held_from + 7200), 0.3, 0.003);
    EXPECT_LT(sig::amplitude_at(p.left, 700, rate, held_from, held_from + 7200), 1e-3);
    p.clear();
    p.play(9600, {cc(64, 0)});
    // The bound is loose on purpose of the timing: the key went up after 0.1 s and the pedal after
    // 0.3 s, and counting the decay to either moment leaves at least 0.32.
    EXPECT_GT(sig::amplitude_at(p.left, 700, rate, 2400, 9600), 0.1);
    EXPECT_LT(sig::amplitude_at(p.left, 300, rate, 2400, 9600), 1e-4);

    // With the pedal switch off the pedal holds nothing.
    tutora::TutoraParams s = settings_for(with_release());
    s.pedal = false;
    Player q(s);
    q.play(4800, {cc(64, 127), on(60, 100)});
    q.clear();
    q.play(9600, {off(60)});
    EXPECT_LT(sig::amplitude_at(q.left, 300, rate, 2400, 9600), 1e-4);
    EXPECT_GT(sig::amplitude_at(q.left, 700, rate, 2400, 9600), 0.1);
}

TEST(TutoraPlay, ChokeGroupsSilenceTheVoicesTheyTurnOff) {
    // off_by works in one direction: a note of group 2 silences the open sample, while the closed
    // one names no group that ends it. Both samples last a second, longer than the 19200 frames
    // played, so silence in the window means a choke and not the sample's end.
    const fs::path sfz = program("choke", {{"open.wav", 400, 0.3}, {"closed.wav", 900, 0.3}},
                                 "<group> amp_veltrack=0 loop_mode=one_shot\n"
                                 "<region> sample=open.wav key=46 group=1 off_by=2\n"
                                 "<region> sample=closed.wav key=42 pitch_keycenter=42 group=2\n");
    Player p(settings_for(sfz));
    p.play(9600, {on(46, 100)});
    p.play(9600, {on(42, 100)});
    EXPECT_NEAR(sig::amplitude_at(p.left, 400, rate, 2400, 9600), 0.3, 0.003);
    EXPECT_LT(sig::amplitude_at(p.left, 400, rate, 9600 + 1200, 19200), 1e-4);
    EXPECT_NEAR(sig::amplitude_at(p.left, 900, rate, 9600 + 1200, 19200), 0.3, 0.003);

    // The closed hat is in no group that turns it off.
    Player q(settings_for(sfz));
    q.play(9600, {on(42, 100)});
    q.play(9600, {on(46, 100)});
    EXPECT_NEAR(sig::amplitude_at(q.left, 900, rate, 9600 + 1200, 19200), 0.3, 0.003);
    EXPECT_NEAR(sig::amplitude_at(q.left, 400, rate, 9600 + 1200, 19200), 0.3, 0.003);
}

TEST(TutoraPlay, KeySwitchesChooseTheArticulationAndDoNotSound) {
    const fs::path sfz = program("ks", {{"legato.wav", 300, 0.3}, {"staccato.wav", 600, 0.3}},
                                 "<group> amp_veltrack=0 pitch_keycenter=60 lokey=48 hikey=72 sw_lokey=24 sw_hikey=26\n"
                                 "<region> sample=legato.wav sw_last=24 sw_default=24\n"
                                 "<region> sample=staccato.wav sw_last=25\n");
    Player p(settings_for(sfz));
    // Plays key 60 and names the articulation heard by its frequency, 300 or 600; 0 means neither
    // or both sounded. An argument of 0 presses no switch and leaves the current choice in place.
    auto note_hz = [&](std::uint8_t key_switch) {
        p.clear();
        if (key_switch) p.play(4800, {on(key_switch, 100), off(key_switch, 10)});
        if (key_switch) {
            EXPECT_EQ(sig::peak(p.left), 0.0) << "a key switch sounded";
        }
        p.clear();
        p.play(9600, {on(60, 100)});
        p.play(4800, {off(60)});
        const double a300 = sig::amplitude_at(p.left, 300, rate, 2400, 9600);
        const double a600 = sig::amplitude_at(p.left, 600, rate, 2400, 9600);
        return a300 > 0.1 && a600 < 0.01 ? 300 : a600 > 0.1 && a300 < 0.01 ? 600 : 0;
    };
    EXPECT_EQ(note_hz(0), 300);   // the default articulation
    EXPECT_EQ(note_hz(25), 600);  // switched
    EXPECT_EQ(note_hz(26), 600);  // a key no region names switches nothing
    EXPECT_EQ(note_hz(24), 300);
    EXPECT_EQ(p.state->slot->keyswitch.load(), 24);

    // A key switch picked in the editor applies once per raised counter.
    tutora::TutoraParams s = settings_for(sfz);
    s.ks_pick = 25;
    s.ks_seq = 1;
    // The player keeps its state and takes the new settings with the next block. The last switch
    // pressed was 24, so hearing 600 Hz without a key press shows that the pick took effect.
    p.settings = s;
    EXPECT_EQ(note_hz(0), 600);
}

TEST(TutoraPlay, LoopsHoldTheNoteAndSustainLoopsPlayOutAfterRelease) {
    const fs::path d = scratch("loops");
    // 0.1 s of a 480 Hz tone: the loop spans whole cycles.
    write_wav(d / "short.wav", tone16(480, 0.3, 0.1));
    // One cycle of 480 Hz is 100 frames, so the loop points 1200 and 3600 both fall on the start
    // of a cycle. Key 65 instead loops up to 4799, the last of the 4800 points, where no sample
    // follows the loop.
    write_text(d / "loops.sfz",
               "<group> amp_veltrack=0 pitch_keycenter=60 loop_start=1200 loop_end=3600 ampeg_release=2\n"
               "<region> key=60 sample=short.wav loop_mode=loop_sustain\n"
               "<region> key=62 pitch_keycenter=62 sample=short.wav loop_mode=loop_continuous\n"
               "<region> key=64 pitch_keycenter=64 sample=short.wav loop_mode=no_loop\n"
               "<region> key=65 pitch_keycenter=65 sample=short.wav loop_mode=loop_continuous loop_end=4799\n");
    for (std::uint8_t key : {60, 62, 64, 65}) {
        Player p(settings_for(d / "loops.sfz"));
        p.play(48000, {on(key, 100)});
        // The sample has just 4800 frames, so sound after frame 40000 can come from looping alone.
        const double held = level_between(p.left, 40000, 48000);
        p.clear();
        p.play(24000, {off(key)});
        // The window opens 0.2 s after the release. A sustain loop has at most 0.1 s of sample
        // left to play by then, whereas the two-second release keeps a continuous loop audible.
        const double after = level_between(p.left, 9600, 14400);
        if (key == 64) {
            EXPECT_LT(held, 1e-6);  // the sample ended after 0.1 s
        } else {
            EXPECT_NEAR(held, 0.3, 0.01);
        }
        if (key == 60) {
            EXPECT_LT(after, 1e-6) << "a sustain loop plays on to the end once released";
        }
        if (key == 62 || key == 65) {
            EXPECT_GT(after, 0.05) << "a continuous loop keeps looping while it fades";
        }
    }
}

TEST(TutoraPlay, PolyphonyStealsReleasedVoicesBeforeHeldOnes) {
    const fs::path sfz = program("poly", {{"tone.wav", 300, 0.05, 2.0}},
                                 "<region> sample=tone.wav pitch_keycenter=60 ampeg_release=5\n");
    tutora::TutoraParams s = settings_for(sfz);
    s.polyphony = 4;  // counts as 8
    Player p(s);
    std::vector<midi::Ev> evs;
    // Each note starts one frame after the one before, which gives the voices a clear order of
    // age. Twelve notes on keys 40 to 51 compete for eight voices, so 40 to 43 give way and 44 is
    // the oldest left.
    for (std::uint8_t k = 0; k < 12; ++k) evs.push_back(on(40 + k, 100, k));
    p.play(512, evs);
    EXPECT_EQ(p.state->sounding(), 8u);
    // Release the newest key, then start one more: the released voice goes,
    // not the oldest held one.
    p.play(512, {off(51)});
    // The five-second release keeps key 51 sounding after its note-off, so it still holds a voice
    // when key 70 needs one.
    p.play(512, {on(70, 100)});
    bool key51 = false, key44 = false;
    for (const auto& v : p.state->voices) {
        if (!v.sounding()) continue;
        key51 |= v.note == 51;
        key44 |= v.note == 44;
    }
    EXPECT_FALSE(key51);
    EXPECT_TRUE(key44);
    EXPECT_EQ(p.state->sounding(), 8u);
    s.polyphony = 500;
    p.settings = s;
    std::vector<midi::Ev> many;
    // 250 notes on one frame ask for more voices than exist; the keys wrap after 127 and repeat.
    // The setting of 500 is held to 192.
    for (std::uint8_t k = 0; k < 250; ++k) many.push_back(on(k % 128, 100, 0));
    p.play(512, many);
    EXPECT_EQ(p.state->sounding(), 192u);
}

TEST(TutoraPlay, EventsTakeEffectOnTheirFrameInsideTheBlock) {
    const fs::path d = scratch("timing");
    // A constant level makes the first nonzero frame the note's start, whereas a sine would begin
    // at zero and blur it.
    write_wav(d / "dc.wav", std::vector<std::int16_t>(4800, 16384));
    write_text(d / "dc.sfz", "<region> sample=dc.wav pitch_keycenter=60 amp_veltrack=0 ampeg_attack=0\n");
    for (std::uint64_t at : {0u, 5u, 40u, 63u}) {
        Player p(settings_for(d / "dc.sfz"));
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        std::vector<midi::Ev> evs{on(60, 100, at)};
        p.state->process_at(p.settings, evs, l.data(), r.data(), 64, rate, 120.0);
        // 64 stands for no sound in this block, the expected result for an event on frame 63,
        // whose first audible frame would be in the next block.
        std::size_t first = 64;
        for (std::size_t i = 0; i < 64; ++i)
            if (l[i] != 0.0f) {
                first = i;
                break;
            }
        // The delay stage costs one silent frame.
        EXPECT_EQ(first, std::min<std::size_t>(at + 1, 64)) << at;
    }
}

TEST(TutoraPlay, NotesPlayedBeforeTheProgramArrivesAreDropped) {
    tutora::TutoraParams s;  // no file: no slot, no program
    // Built directly because Player expects a loaded slot, and without a path there is none.
    tutora::TutoraState st(s);
    EXPECT_EQ(st.slot, nullptr);
    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    std::vector<midi::Ev> evs{on(60, 100)};
    st.process_at(s, evs, l.data(), r.data(), 512, rate, 120.0);
    // The clock advances by the whole block even with no program to play, and the note leaves the
    // output silent.
    EXPECT_EQ(st.clock, 512u);
    EXPECT_EQ(sig::peak(l), 0.0);
}
