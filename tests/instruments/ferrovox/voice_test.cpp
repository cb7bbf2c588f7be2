// Not under the sanitizers: signal measurements of in-memory kernels only.
#include "instruments/ferrovox/voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "synth_rig.hpp"

namespace {

using rig::Synth;
using synth::ENV_ATTACK;
using synth::ENV_DECAY;
using synth::ENV_IDLE;
using synth::ENV_RELEASE;

// ------------------------------------------------------------- building

TEST(SynthBuild, VoicesStartIdleWithTheirOwnGeneratorsAndCombLines) {
    struct Case {
        double rate;
        std::size_t line;  // 0.16 s plus four samples
    };
    // The line length is rate times 0.16 plus 4: 44100 gives 7056 + 4 = 7060, and 96000 gives
    // 15360 + 4 = 15364.
    for (const Case c : {Case{44100.0, 7060}, Case{48000.0, 7684}, Case{96000.0, 15364}}) {
        const auto st = synth::SynthState::make(c.rate);
        ASSERT_EQ(st.voices.size(), synth::VOICES);
        for (std::size_t i = 0; i < st.voices.size(); ++i) {
            const auto& v = st.voices[i];
            EXPECT_FALSE(v.sounding());
            EXPECT_EQ(v.menv_stage, synth::MENV_IDLE);
            // Each voice's generator is seeded from its index, so no two voices start with the
            // same noise, yet every build gives the same seeds. The determinism test further down
            // relies on that.
            EXPECT_EQ(v.noise_rng, i + 0x12345678u);
            for (const auto& f : v.filter1) EXPECT_EQ(f.comb.size(), c.line) << c.rate;
            for (const auto& f : v.filter2) EXPECT_EQ(f.comb.size(), c.line) << c.rate;
        }
        EXPECT_EQ(st.arp_in.room(), synth::ARP_ROOM);
        EXPECT_EQ(st.arp_out.room(), synth::ARP_ROOM);
        EXPECT_GE(st.mix_left.size(), synth::MIX_ROOM);
        EXPECT_GE(st.sc_levels.size(), synth::SC_ROOM);
        EXPECT_EQ(st.pedal_states.size(), 6u);
    }
}

TEST(SynthBuild, UnusableSampleRatesAreRefusedWithAMessage) {
    // NaN compares false with everything, so a plain "rate <= 0" test would let it through. The
    // last rate is finite and positive, so it is refused for its size alone.
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 5.0e6}) {
        try {
            (void)synth::SynthState::make(rate);
            // Reached when make() returns normally. An exception of another type is not caught
            // here and fails the test by escaping it.
            ADD_FAILURE() << "accepted " << rate;
        } catch (const std::invalid_argument& e) {
            // Looks for two words only, so the rest of the message can be reworded freely.
            EXPECT_NE(std::string(e.what()).find("sample rate"), std::string::npos);
        }
    }
}

// ------------------------------------------------------------- allocation and stealing

TEST(SynthVoices, SixteenNotesFillTheVoicesAndTheSeventeenthTakesTheOldest) {
    Synth s;
    // In an empty synth the voices fill in index order, so voice i plays note 40 + i. The other
    // stealing tests count on this mapping too.
    for (int i = 0; i < 16; ++i) s.send(rig::on(static_cast<std::uint8_t>(40 + i)));
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(s.voice(i).note, 40 + i);
        EXPECT_TRUE(s.voice(i).held);
    }
    s.send(rig::on(70));
    EXPECT_EQ(s.voice(0).note, 70);
    // The first sixteen starts took the numbers 1 to 16, so voice 0 carried the lowest and was the
    // oldest. Its new start gets 17, which leaves voice 1, with number 2, as the next to go.
    EXPECT_EQ(s.voice(0).start_seq, 17u);
    s.send(rig::on(71));
    EXPECT_EQ(s.voice(1).note, 71);
    // The stolen voices play their new notes; the others keep theirs.
    for (std::size_t i = 2; i < 16; ++i) EXPECT_EQ(s.voice(i).note, 40 + i);
}

TEST(SynthVoices, AReleasedVoiceWithTheLowestLevelIsStolenBeforeTheOldestHeldOne) {
    Synth s;
    for (int i = 0; i < 16; ++i) s.send(rig::on(static_cast<std::uint8_t>(40 + i)));
    s.run(4800);  // every voice at its sustain level
    s.send(rig::off(49));  // voice 9
    // Voice 9 fades for these 2400 frames before voice 4 is let go, which puts a clear gap between
    // the two levels.
    s.run(2400);
    s.send(rig::off(44));  // voice 4, released later: still louder
    s.run(10);
    ASSERT_LT(s.voice(9).aenv_level, s.voice(4).aenv_level);
    // Voice 9 must still sound here. At level zero it would be free, and the next note would test
    // the choice of an idle voice instead of stealing.
    ASSERT_GT(s.voice(9).aenv_level, 0.0);

    s.send(rig::on(80));
    EXPECT_EQ(s.voice(9).note, 80) << "the quietest released voice, though voice 0 started first";
    // Voice 9 is held again after its theft, so voice 4 is now the one voice in release and goes
    // next, although voice 0 is older.
    s.send(rig::on(81));
    EXPECT_EQ(s.voice(4).note, 81);
    s.send(rig::on(82));
    EXPECT_EQ(s.voice(0).note, 82) << "with every voice held, the oldest start";
}

TEST(SynthVoices, AnIdleVoiceIsTakenBeforeAnySoundingOne) {
    Synth s;
    // A short release lets the voice of note 61 fall idle within the run below, and the assertion
    // after the run confirms it.
    s.p.aenv.r = 0.01f;
    for (int i = 0; i < 3; ++i) s.send(rig::on(static_cast<std::uint8_t>(60 + i)));
    s.send(rig::off(61));
    s.run(48000);
    ASSERT_FALSE(s.voice(1).sounding());
    s.send(rig::on(72));
    EXPECT_EQ(s.voice(1).note, 72);
    // Two held notes and the new one. A count of 3 shows that the new note neither cut off a held
    // voice nor added a fourth.
    EXPECT_EQ(s.sounding(), 3u);
}

TEST(SynthVoices, ASoundingNoteIsRetriggeredInPlaceKeepingItsPhases) {
    Synth s;
    s.send(rig::on(60));
    s.run(2000);
    // A copy, not a reference, so it keeps the phases from before the retrigger. They are compared
    // as raw bytes because the oscillators are nested arrays.
    auto phases = s.voice(0).oscs;
    // This offset is compared exactly below: a retrigger must not draw a new one.
    const double vary = s.voice(0).vary_cutoff;

    // Held: pressing it again reuses the voice.
    s.send(rig::on(60, 90));
    EXPECT_EQ(s.sounding(), 1u);
    // A retrigger counts as a start and takes the next number, so the voice becomes the youngest
    // in the order of stealing although it kept its phases.
    EXPECT_EQ(s.voice(0).start_seq, 2u);
    EXPECT_EQ(s.voice(0).aenv_stage, ENV_ATTACK);
    // Restarting from zero would make the level drop suddenly on a voice that is already sounding.
    EXPECT_GT(s.voice(0).aenv_level, 0.5) << "the envelope restarts from where it is";
    EXPECT_EQ(std::memcmp(&phases, &s.voice(0).oscs, sizeof phases), 0);
    EXPECT_EQ(s.voice(0).vary_cutoff, vary);

    // In its release: the same.
    s.send(rig::off(60));
    s.run(100);
    ASSERT_EQ(s.voice(0).aenv_stage, ENV_RELEASE);
    phases = s.voice(0).oscs;
    s.send(rig::on(60));
    EXPECT_EQ(s.sounding(), 1u);
    EXPECT_EQ(std::memcmp(&phases, &s.voice(0).oscs, sizeof phases), 0);

    // Once idle, a new start randomises the phases afresh.
    s.send(rig::off(60));
    // Long enough for the release to run out. The voice has to be idle, since a press during the
    // release would keep the phases, as the step before shows.
    s.run(96000);
    ASSERT_FALSE(s.voice(0).sounding());
    phases = s.voice(0).oscs;
    s.send(rig::on(60));
    EXPECT_NE(std::memcmp(&phases, &s.voice(0).oscs, sizeof phases), 0);
    for (const auto& osc : s.voice(0).oscs)
        for (const auto& copy : osc)
            for (double ph : copy.phase) {
                // Phases are fractions of a cycle, so 1.0 itself is out of range.
                EXPECT_GE(ph, 0.0);
                EXPECT_LT(ph, 1.0);
            }
}

// ------------------------------------------------------------- mono, legato, glide

TEST(SynthMono, LegatoChangesThePitchWithoutANewStart) {
    Synth s;
    s.p.mono = true;
    s.p.legato = true;
    s.send(rig::on(60));
    s.run(2000);
    ASSERT_EQ(s.voice(0).aenv_stage, ENV_DECAY);

    s.send(rig::on(64));
    // The counter moves with each new start. Staying at 1 shows that the second key changed the
    // pitch of the running note and left its envelope in decay.
    EXPECT_EQ(s.st.note_counter, 1u);
    EXPECT_EQ(s.voice(0).aenv_stage, ENV_DECAY);
    EXPECT_EQ(s.voice(0).note, 64);
    EXPECT_EQ(s.voice(0).pitch, 64.0);

    // Key 60 is still down, so letting go of 64 goes back to it, again without a start.
    s.send(rig::off(64));
    EXPECT_EQ(s.st.note_counter, 1u);
    EXPECT_EQ(s.voice(0).note, 60);
    EXPECT_EQ(s.voice(0).pitch, 60.0);
    EXPECT_TRUE(s.voice(0).held);

    s.send(rig::off(60));
    EXPECT_EQ(s.voice(0).aenv_stage, ENV_RELEASE);
    EXPECT_FALSE(s.voice(0).held);
    // Releasing the last key begins the release but does not silence the voice, so it still counts
    // as sounding.
    EXPECT_EQ(s.sounding(), 1u);
}

TEST(SynthMono, ReleasingAKeyReturnsToTheLatestOfTheKeysStillHeld) {
    Synth s;
    s.p.mono = true;
    for (std::uint8_t n : {60, 64, 67}) s.send(rig::on(n));
    s.send(rig::off(67));
    EXPECT_EQ(s.voice(0).note, 64);
    // This key has to leave the list of held keys even though nothing audible changes. If it
    // stayed there, the release of 64 below would return to 60 instead of ending the note.
    s.send(rig::off(60));  // not the sounding key
    EXPECT_EQ(s.voice(0).note, 64);
    EXPECT_TRUE(s.voice(0).held);
    s.send(rig::off(64));
    EXPECT_EQ(s.voice(0).aenv_stage, ENV_RELEASE);
    // Three presses and one return count as one start, because legato is left at its default here.
    EXPECT_EQ(s.st.note_counter, 1u);
}

// Samples until the voice's pitch has covered 1 - 1/e of the way to its note.
std::size_t glide_samples(Synth& s) {
    // Start and target are read once, so call this right after the new note is sent and before any
    // frames run.
    const double from = s.voice(0).pitch;
    const double to = s.voice(0).note;
    for (std::size_t i = 1; i < 200000; ++i) {
        s.frames(1);
        // An exponential glide has 1/e of its distance left after one time constant. From 60 to 67
        // that is 7 / 2.718 = 2.58 semitones, so the count stops near pitch 64.42.
        if (std::abs(to - s.voice(0).pitch) <= std::abs(to - from) / std::exp(1.0)) return i;
    }
    // The pitch did not get there within the limit. Zero lies far outside the tolerance of the
    // callers, so their checks fail instead of looping on.
    return 0;
}

TEST(SynthMono, WithoutLegatoEveryNoteRestartsAndGlidesFromThePresentPitch) {
    for (float glide : {0.01f, 0.05f}) {
        Synth s;
        s.p.mono = true;
        s.p.legato = false;
        s.p.glide = glide;
        s.send(rig::on(60));
        s.run(4000);
        // The first note must have settled on 60, or the glide below would start from an unknown
        // pitch.
        ASSERT_NEAR(s.voice(0).pitch, 60.0, 1e-9);
        s.send(rig::on(67));
        EXPECT_EQ(s.st.note_counter, 2u);
        EXPECT_EQ(s.voice(0).aenv_stage, ENV_ATTACK);
        EXPECT_NEAR(s.voice(0).pitch, 60.0, 1e-9) << "starts where the last note was";
        // The glide time is a time constant in seconds.
        EXPECT_NEAR(static_cast<double>(glide_samples(s)), glide * s.voice_rate(), 1.0) << glide;
    }
}

TEST(SynthMono, LegatoWithGlideMovesThePitchWithoutAJump) {
    Synth s;
    s.p.mono = true;
    s.p.glide = 0.02f;
    s.p.quality = 2;  // the glide runs at the voice rate
    s.send(rig::on(48));
    s.run(4000);
    s.send(rig::on(55));
    EXPECT_EQ(s.st.note_counter, 1u);
    EXPECT_NEAR(s.voice(0).pitch, 48.0, 1e-9);
    // Frames of four voice samples each: within one frame of the time constant.
    EXPECT_NEAR(static_cast<double>(glide_samples(s)), 0.02 * s.sr, 1.0);
}

TEST(SynthMono, WithoutGlideALegatoReturnJumps) {
    Synth s;
    s.p.mono = true;
    s.p.glide = 0.0f;
    s.send(rig::on(60));
    s.send(rig::on(72));
    s.send(rig::off(72));
    // The pitch is compared exactly and with no frames run after the release: a glide time of zero
    // means the pitch is set at once.
    EXPECT_EQ(s.voice(0).pitch, 60.0);
}

// ------------------------------------------------------------- sustain

TEST(SynthSustain, ThePedalHoldsReleasedKeysUntilItGoesUp) {
    for (bool mono : {false, true}) {
        Synth s;
        s.p.mono = mono;
        s.send(rig::cc(64, 127));
        s.send(rig::on(60));
        s.run(1000);
        s.send(rig::off(60));
        // Whether the key is down and whether the envelope is releasing are separate facts. Under
        // the pedal the key is up while the envelope carries on.
        EXPECT_FALSE(s.voice(0).held);
        EXPECT_NE(s.voice(0).aenv_stage, ENV_RELEASE) << mono;
        s.run(1000);
        EXPECT_NE(s.voice(0).aenv_stage, ENV_RELEASE);
        // 63 is the highest value that counts as pedal up. The next test uses 64, the lowest that
        // counts as down.
        s.send(rig::cc(64, 63));
        EXPECT_FALSE(s.st.sustain);
        EXPECT_EQ(s.voice(0).aenv_stage, ENV_RELEASE) << mono;
    }
}

TEST(SynthSustain, AHeldKeyStaysWhenThePedalGoesUp) {
    Synth s;
    s.send(rig::cc(64, 64));
    s.send(rig::on(60));
    s.send(rig::on(62));
    s.send(rig::off(62));
    s.send(rig::cc(64, 0));
    // Key 60 is still down, so lifting the pedal leaves its voice alone. It is still in its attack
    // because no frames have run.
    EXPECT_EQ(s.voice(0).aenv_stage, ENV_ATTACK);
    EXPECT_EQ(s.voice(1).aenv_stage, ENV_RELEASE);
}

TEST(SynthSustain, AllNotesOffReleasesEverythingAndLiftsThePedal) {
    Synth s;
    s.send(rig::cc(64, 127));
    for (std::uint8_t n : {60, 64, 67}) s.send(rig::on(n));
    // Gives the all-off event both kinds of voice to end: 60 and 67 with their keys down, and 64
    // kept up by the pedal alone.
    s.send(rig::off(64));
    s.send(rig::all_off());
    EXPECT_FALSE(s.st.sustain);
    EXPECT_EQ(s.st.held_count, 0u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.voice(i).aenv_stage, ENV_RELEASE);
        EXPECT_FALSE(s.voice(i).held);
    }
    s.send(rig::on(70));
    s.send(rig::off(70));
    // Voices 0 to 2 are still fading, so the new note lands on voice 3.
    EXPECT_EQ(s.voice(3).aenv_stage, ENV_RELEASE) << "the pedal no longer holds";
}

// ------------------------------------------------------------- bend, controllers, expressions

TEST(SynthControls, PitchBendFollowsTheBendRange) {
    struct Case {
        float value;  // -2 ... 2 over the wheel's travel
        float range;
        double semitones;
        double amount;
    };
    // The amount is value / 2 and the bend is that times the range: 1 with a range of 24 gives 0.5
    // and 12 semitones. In the last case the range of 0 keeps the pitch still while the amount
    // follows the wheel to -0.25.
    for (const Case c : {Case{2.0f, 2.0f, 2.0, 1.0}, Case{-2.0f, 12.0f, -12.0, -1.0}, Case{1.0f, 24.0f, 12.0, 0.5},
                         Case{0.0f, 7.0f, 0.0, 0.0}, Case{-0.5f, 0.0f, 0.0, -0.25}}) {
        Synth s;
        s.p.bend_range = c.range;
        s.send(rig::bend(c.value));
        EXPECT_DOUBLE_EQ(s.st.bend, c.semitones) << c.value << " " << c.range;
        EXPECT_DOUBLE_EQ(s.st.bend_amount, c.amount) << c.value << " " << c.range;
    }
}

TEST(SynthControls, ControllersSetTheirSourcesAndOthersAreIgnored) {
    Synth s;
    s.send(rig::cc(1, 127));
    s.send(rig::cc(74, 64));
    s.send(rig::cc(3, 32));
    // The two ignored controllers come last, so if either wrote to one of the sources checked
    // below, its 10 / 127 would replace the expected value.
    s.send(rig::cc(7, 10));
    s.send(rig::cc(11, 10));
    EXPECT_DOUBLE_EQ(s.st.mod_wheel, 1.0);
    EXPECT_DOUBLE_EQ(s.st.brightness, 64.0 / 127.0);
    ASSERT_TRUE(s.st.macro_override.has_value());
    EXPECT_DOUBLE_EQ(*s.st.macro_override, 32.0 / 127.0);
    EXPECT_FALSE(s.st.sustain);
}

TEST(SynthControls, MpeDecidesBetweenChannelAndPerNoteExpression) {
    enum Field { Pressure, Bend, Slide, Glide, None };
    struct Case {
        std::uint8_t kind;
        bool mpe;
        Field field;
    };
    // Kinds 0 and 4 act in both modes, kinds 1, 2 and 3 need MPE, and kinds 5 and 9 do nothing.
    // With MPE, kind 2 sets the pressure, just as kind 0 does.
    const Case cases[] = {
        {0, false, Pressure}, {0, true, Pressure}, {1, false, None},  {1, true, Bend},   {2, false, None},
        {2, true, Pressure},  {3, false, None},    {3, true, Slide},  {4, false, Glide}, {4, true, Glide},
        {5, true, None},      {9, false, None},
    };
    for (const Case& c : cases) {
        Synth s;
        s.p.mpe = c.mpe;
        s.send(rig::on(60));
        s.send(rig::on(64));
        // 0.75 has an exact binary form, so it survives the step from float to double and can be
        // compared with EXPECT_EQ.
        s.send(rig::expr(60, c.kind, 0.75f));
        const auto& v = s.voice(0);
        EXPECT_EQ(v.note_pressure, c.field == Pressure ? 0.75 : 0.0) << int(c.kind) << c.mpe;
        EXPECT_EQ(v.note_bend, c.field == Bend ? 0.75 : 0.0) << int(c.kind) << c.mpe;
        EXPECT_EQ(v.note_slide, c.field == Slide ? 0.75 : 0.0) << int(c.kind) << c.mpe;
        EXPECT_EQ(v.note_glide, c.field == Glide ? 0.75 : 0.0) << int(c.kind) << c.mpe;
        // Only the voice playing that note.
        const auto& w = s.voice(1);
        EXPECT_EQ(w.note_pressure + w.note_bend + w.note_slide + w.note_glide, 0.0);
    }

    // The channel-wide side of the same switch: with MPE on, channel pressure, the wheel and
    // controller 74 leave the shared values at zero.
    for (bool mpe : {false, true}) {
        Synth s;
        s.p.mpe = mpe;
        s.send(rig::ev(midi::CHANNEL_PRESSURE, 127));
        s.send(rig::bend(1.0f));
        s.send(rig::cc(74, 127));
        EXPECT_EQ(s.st.pressure, mpe ? 0.0 : 1.0);
        EXPECT_EQ(s.st.bend_amount, mpe ? 0.0 : 0.5);
        EXPECT_EQ(s.st.brightness, mpe ? 0.0 : 1.0);
    }
}

TEST(SynthControls, ANewStartClearsThePerNoteExpressions) {
    Synth s;
    s.send(rig::on(60));
    s.send(rig::expr(60, 4, 3.0f));
    s.send(rig::expr(60, 0, 0.5f));
    // The same note again, so voice 0 is retriggered in place. Its phases survive that, but its
    // expressions do not.
    s.send(rig::on(60));
    EXPECT_EQ(s.voice(0).note_glide, 0.0);
    EXPECT_EQ(s.voice(0).note_pressure, 0.0);
}

TEST(SynthControls, RetriggeredLfosRestartOnlyWithANewPhrase) {
    Synth s;
    s.p.lfo1.retrig = true;
    s.p.lfo2.retrig = false;
    s.run(1000);
    ASSERT_GT(s.st.lfo1_phase, 0.0);
    const double lfo2 = s.st.lfo2_phase;
    s.send(rig::on(60));
    EXPECT_EQ(s.st.lfo1_phase, 0.0);
    // Exact equality also shows that handling an event does not move the LFO clocks.
    EXPECT_EQ(s.st.lfo2_phase, lfo2);
    s.run(1000);
    s.send(rig::on(64));  // 60 still held
    EXPECT_GT(s.st.lfo1_phase, 0.0);
    s.send(rig::off(60));
    s.send(rig::off(64));
    // What makes a new phrase is that no key is down. Voices still fading do not prolong the old
    // one, so the next note resets the phase.
    s.run(100);  // released, still sounding
    s.send(rig::on(67));
    EXPECT_EQ(s.st.lfo1_phase, 0.0);
}

// ------------------------------------------------------------- events inside blocks

TEST(SynthBlocks, EventsActAtTheirFrameOffsets) {
    Synth s;
    s.run(512, {rig::on(60, 100, 100)});
    // Started at frame 100: 412 frames of envelope time.
    EXPECT_NEAR(s.voice(0).note_time, 412.0 / s.sr, 1e-12);
    // An offset past the block applies after it.
    s.run(512, {rig::on(64, 100, 600)});
    ASSERT_TRUE(s.voice(1).sounding());
    EXPECT_EQ(s.voice(1).note_time, 0.0);
}

// ------------------------------------------------------------- step arpeggiator

struct ArpRun {
    struct Note {
        std::int64_t at;  // absolute frame
        std::uint8_t kind;
        std::uint8_t note;
        std::uint8_t vel;
    };
    std::vector<Note> events;
    std::vector<std::int64_t> ons() const {
        std::vector<std::int64_t> r;
        for (const auto& e : events)
            if (e.kind == midi::NOTE_ON) r.push_back(e.at);
        // Frames count from the start of the synth, so onsets from different blocks can be
        // subtracted directly.
        return r;
    }
};

// Runs blocks of 512 frames and records what the arpeggiator hands the voices.
void arp_blocks(Synth& s, ArpRun& out, std::size_t blocks, std::vector<midi::Ev> first = {}) {
    for (std::size_t b = 0; b < blocks; ++b) {
        // Taken before the run, which advances frames_done. Event offsets are relative to the
        // start of their block.
        const std::int64_t start = s.frames_done;
        // One block per run, because arp_out holds the events of the latest run only and must be
        // read before the next one. The given events enter with the first block.
        s.run(512, b == 0 ? first : std::vector<midi::Ev>{});
        for (const midi::Ev& e : s.st.arp_out)
            out.events.push_back({start + static_cast<std::int64_t>(e.offset), e.kind, e.d1, e.d2});
    }
}

TEST(SynthArp, StepsFollowTheTempo) {
    struct Case {
        double bpm;
        midifx::Div div;
        double beats;
    };
    for (const Case c : {Case{120.0, midifx::Div::Sixteenth, 0.25}, Case{90.0, midifx::Div::Sixteenth, 0.25},
                         Case{140.0, midifx::Div::Eighth, 0.5}}) {
        Synth s;
        s.bpm = c.bpm;
        s.p.arp.on = true;
        s.p.arp.arp.div = c.div;
        ArpRun r;
        arp_blocks(s, r, 300, {rig::on(60)});
        const auto ons = r.ons();
        ASSERT_GE(ons.size(), 8u) << c.bpm;
        // A beat lasts 60 / bpm seconds. At 48000 Hz, a sixteenth at 120 bpm is 0.5 * 48000 * 0.25
        // = 6000 frames, while an eighth at 140 bpm is 10285.71, not a whole number.
        const double step = 60.0 / c.bpm * s.sr * c.beats;
        // Each onset is measured from the first, not from its neighbour. Steps rounded one by one
        // would drift apart from the tempo and soon miss by more than a frame.
        for (std::size_t i = 1; i < ons.size(); ++i)
            EXPECT_NEAR(static_cast<double>(ons[i] - ons[0]), step * static_cast<double>(i), 1.0) << c.bpm << " " << i;
    }
}

TEST(SynthArp, RestStepsAreSilentAndSwallowTheirNoteOffs) {
    Synth s;
    s.p.arp.on = true;
    s.p.arp.steps = 4;
    s.p.arp.pattern[1].on = false;
    ArpRun r;
    arp_blocks(s, r, 100, {rig::on(60)});
    const auto ons = r.ons();
    ASSERT_GE(ons.size(), 6u);
    const double step = 0.25 * 0.5 * s.sr;  // a sixteenth at 120 bpm
    // Steps 0, 2, 3, 4, 6, 7 sound; 1 and 5 are rests.
    const int expected[] = {0, 2, 3, 4, 6, 7};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(static_cast<double>(ons[i] - ons[0]), expected[i] * step, 1.0) << i;
    std::size_t offs = 0;
    for (const auto& e : r.events) offs += e.kind == midi::NOTE_OFF ? 1 : 0;
    // Note-offs match note-ons, except that the last note may still be sounding when the recording
    // stops. A rest that sent its own note-off would push the count too high.
    EXPECT_LE(offs, ons.size());
    EXPECT_GE(offs + 1, ons.size());
}

TEST(SynthArp, AccentsPlayHarderAndOtherStepsSofter) {
    Synth s;
    s.p.arp.on = true;
    s.p.arp.steps = 2;
    s.p.arp.pattern[0].accent = true;
    ArpRun r;
    arp_blocks(s, r, 60, {rig::on(60, 100)});
    std::vector<int> vels;
    for (const auto& e : r.events)
        if (e.kind == midi::NOTE_ON) vels.push_back(e.vel);
    ASSERT_GE(vels.size(), 4u);
    // The pattern has two steps, so accented and plain notes alternate. Both differ from the 100
    // that was played.
    EXPECT_EQ(vels[0], 127);
    EXPECT_EQ(vels[1], 80);
    EXPECT_EQ(vels[2], 127);
    EXPECT_EQ(vels[3], 80);
}

TEST(SynthArp, ATiedStepHoldsItsNoteUntilTheNextNoteStarts) {
    Synth s;
    s.p.arp.on = true;
    s.p.arp.steps = 2;
    s.p.arp.pattern[0].tie = true;
    ArpRun r;
    arp_blocks(s, r, 30, {rig::on(60), rig::on(64)});
    // Up: 60 (tied), 64, 60 (tied), 64 ...
    std::int64_t first_64 = -1, end_60 = -1;
    // Finds the first start of 64 and the first end of 60. The -1 marks "not seen yet", as frame 0
    // is a valid position.
    for (const auto& e : r.events) {
        if (e.kind == midi::NOTE_ON && e.note == 64 && first_64 < 0) first_64 = e.at;
        if (e.kind == midi::NOTE_OFF && e.note == 60 && end_60 < 0) end_60 = e.at;
    }
    ASSERT_GT(first_64, 0);
    // Both events fall on the same frame, so the tie leaves no gap. If 60 had no note-off at all,
    // end_60 would still be -1 and this would fail.
    EXPECT_EQ(end_60, first_64);
}

TEST(SynthArp, SwitchingTheArpeggiatorOnOrOffEndsEveryNote) {
    Synth s;
    s.send(rig::on(50));
    s.run(512);
    s.p.arp.on = true;
    s.run(64);
    ASSERT_FALSE(s.st.arp_out.empty());
    // Note 50 was started directly, so the arpeggiator would not end it. The all-off event at the
    // first frame keeps it from hanging.
    EXPECT_EQ(s.st.arp_out[0].kind, midi::ALL_NOTES_OFF);
    EXPECT_EQ(s.st.arp_out[0].offset, 0u);
    EXPECT_EQ(s.voice(0).aenv_stage, ENV_RELEASE);
    s.run(64);
    // The event marks the change of the switch, so a second block in the same state must not
    // repeat it.
    for (const auto& e : s.st.arp_out) EXPECT_NE(e.kind, midi::ALL_NOTES_OFF);
    s.p.arp.on = false;
    s.run(64, {rig::on(70, 100, 5)});
    ASSERT_EQ(s.st.arp_out.size(), 2u);
    // The order matters: an all-off placed after the new note would end that note as well.
    EXPECT_EQ(s.st.arp_out[0].kind, midi::ALL_NOTES_OFF);
    EXPECT_EQ(s.st.arp_out[1].kind, midi::NOTE_ON);
    EXPECT_EQ(s.st.arp_out[1].d2, 100) << "passed on unchanged";
}

TEST(SynthArp, ANoteOffPastTheInputLimitStillEndsTheNote) {
    Synth s;
    s.p.arp.on = true;
    s.p.aenv.r = 0.01f;
    s.run(512, {rig::on(60)});
    // The controller events stand in front of the note-off, so the input is long past full when it
    // arrives. Losing a controller value is tolerable, but losing the note-off would leave the
    // arpeggiator playing a key nobody holds.
    std::vector<midi::Ev> flood(3000, rig::cc(1, 10));
    flood.push_back(rig::off(60, 100));
    s.run(512, flood);
    EXPECT_EQ(s.st.arp_keys, 0u);
    ArpRun r;
    arp_blocks(s, r, 40);
    EXPECT_TRUE(r.ons().empty()) << "the arpeggiator let the key go";
    EXPECT_EQ(s.sounding(), 0u);
}

TEST(SynthArp, ATiedNoteEndsWhenEveryKeyIsUp) {
    Synth s;
    s.p.arp.on = true;
    s.p.aenv.r = 0.01f;
    // A tied note is ended by the start of the next one. With every step tied and no key down
    // there is no next note, so the end has to come from the release of the keys.
    for (auto& step : s.p.arp.pattern) step.tie = true;
    s.run(512, {rig::on(60)});
    ArpRun r;
    arp_blocks(s, r, 20);
    s.run(512, {rig::off(60, 10)});
    arp_blocks(s, r, 40);
    EXPECT_FALSE(s.st.arp_tie_pending);
    EXPECT_EQ(s.sounding(), 0u);
}

// ------------------------------------------------------------- determinism

// Every voice value that moves, compared exactly.
void expect_same(const synth::SynthState& a, const synth::SynthState& b) {
    for (std::size_t i = 0; i < synth::VOICES; ++i) {
        const auto& x = a.voices[i];
        const auto& y = b.voices[i];
        EXPECT_EQ(x.aenv_level, y.aenv_level) << i;
        EXPECT_EQ(x.fenv_level, y.fenv_level) << i;
        EXPECT_EQ(x.menv_level, y.menv_level) << i;
        EXPECT_EQ(x.pitch, y.pitch) << i;
        EXPECT_EQ(x.jitter, y.jitter) << i;
        EXPECT_EQ(x.noise_rng, y.noise_rng) << i;
        EXPECT_EQ(x.vary_pitch, y.vary_pitch) << i;
        EXPECT_EQ(x.note_random, y.note_random) << i;
        EXPECT_EQ(std::memcmp(&x.oscs, &y.oscs, sizeof x.oscs), 0) << i;
    }
    // State shared by all voices, including the common random state. A difference there would show
    // up in later notes even if the voices still agree now.
    EXPECT_EQ(a.rand_state, b.rand_state);
    EXPECT_EQ(a.lfo1_phase, b.lfo1_phase);
    EXPECT_EQ(a.lfo2_random, b.lfo2_random);
    EXPECT_EQ(a.drift_phase, b.drift_phase);
    EXPECT_EQ(a.cutoff_log2, b.cutoff_log2);
}

TEST(SynthDeterminism, TheSameEventsGiveTheSameState) {
    auto play = [](Synth& s, int seed) {
        // The character settings, the random LFO and the random arpeggio style bring random values
        // into the run, so equal results also depend on equal draws.
        s.p.character = synth::Character{0.8f, 0.5f, 0.7f, 1.0f};
        s.p.lfo2.shape = synth::LfoShape::Random;
        s.p.lfo2.rate = 13.0f;
        s.p.arp.on = true;
        s.p.arp.steps = 5;
        s.p.arp.pattern[3].on = false;
        s.p.arp.arp.style = midifx::ArpStyle::Random;
        for (int b = 0; b < 200; ++b) {
            std::vector<midi::Ev> evs;
            if (b % 9 == 0) evs.push_back(rig::on(static_cast<std::uint8_t>(40 + (b * seed) % 30), 90, 7));
            // Some of these keys were not pressed: block 5 releases 40, but block 28 releases 40 +
            // 161 % 30 = 51, and the presses use only 40, 43, 46 and so on. The offset of 300 lies
            // past the 256 frames, so the event applies after its block.
            if (b % 23 == 5) evs.push_back(rig::off(static_cast<std::uint8_t>(40 + ((b - 5) * seed) % 30), 300));
            s.run(256, evs);
        }
    };
    Synth a, b;
    play(a, 7);
    play(b, 7);
    // Without notes, two untouched synths would compare equal and prove nothing.
    EXPECT_GT(a.st.note_counter, 5u);
    expect_same(a.st, b.st);
}

// Voices whose filters run two by two give the bits of each voice alone: a
// chord's voice mix is the sum of its notes played alone, in order, also
// when one voice's filter blows up, when a voice falls idle inside a run,
// and with an odd number of voices (the last one's filter runs alone).
TEST(SynthVoices, PairedFiltersGiveEachVoicesBits) {
    const std::uint8_t notes[] = {60, 64, 67};
    for (const synth::FilterMode mode : {synth::FilterMode::Lp24, synth::FilterMode::Hp, synth::FilterMode::Notch}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<Synth> s(4);  // the chord, then each note alone
        for (Synth& x : s) {
            // At this quality a frame is two voice samples, so each run of 100 frames fills 200
            // places in the mix.
            x.p.quality = 1;
            x.p.mode = mode;
            x.p.reso = 0.7f;
            x.p.aenv.r = 0.002f;
        }
        // Each note alone is its voice of the chord, in the same place.
        for (std::size_t k = 0; k < 3; ++k) s[0].send(rig::on(notes[k]));
        // Copying the started voice carries over its random phases and offsets and its generator.
        // A note started separately could draw different ones, and the bits would not match.
        for (std::size_t k = 0; k < 3; ++k) s[k + 1].st.voices[k] = s[0].st.voices[k];
        std::size_t compared = 0;
        for (int block = 0; block < 30; ++block) {
            if (block == 4)  // the middle note's filter blows up
                for (Synth* x : {&s[0], &s[2]})
                    for (synth::Voice& v : x->st.voices)
                        if (v.sounding() && v.note == 64) v.filter1[0].a_low = std::numeric_limits<double>::infinity();
            // With a release of 0.002 s the first voice falls idle inside a run, which changes
            // which voices are left to share a filter pass.
            if (block == 8) {  // the first note ends
                s[0].send(rig::off(60));
                s[1].send(rig::off(60));
            }
            for (Synth& x : s) x.run(100);
            for (std::size_t i = 0; i < 200; ++i) {
                // Floating-point addition depends on its order, so the brackets add the notes in
                // voice order, as the chord's mix does.
                const double l = (s[1].st.mix_left[i] + s[2].st.mix_left[i]) + s[3].st.mix_left[i];
                const double r = (s[1].st.mix_right[i] + s[2].st.mix_right[i]) + s[3].st.mix_right[i];
                // Compares bits, not values: NaN is unequal to itself under ==, and 0.0 equals
                // -0.0, so == could fail on matching samples or pass on different ones.
                ASSERT_EQ(std::memcmp(&l, &s[0].st.mix_left[i], sizeof l), 0) << block << " " << i;
                ASSERT_EQ(std::memcmp(&r, &s[0].st.mix_right[i], sizeof r), 0) << block << " " << i;
                ++compared;
            }
        }
        // Only the released note has ended. The one whose filter blew up still counts as sounding.
        EXPECT_EQ(s[0].sounding(), 2u);
        // 30 blocks of 200 samples, which shows that the comparison loop ran in full.
        EXPECT_EQ(compared, 6000u);
    }
}

}  // namespace
