#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "midifx/arp.hpp"

namespace {

using midifx::Arp;
using midifx::ArpStyle;

constexpr std::uint8_t C = 60, E = 64, G = 67;

// An event at an absolute time (samples since the rig started).
struct Timed {
    std::uint64_t time = 0;
    std::uint8_t kind = midi::NOTE_ON;
    std::uint8_t note = 0;
    std::uint8_t vel = 0;
    bool operator==(const Timed&) const = default;
};

Timed on(std::uint64_t t, std::uint8_t n, std::uint8_t v = 100) { return {t, midi::NOTE_ON, n, v}; }
Timed off(std::uint64_t t, std::uint8_t n) { return {t, midi::NOTE_OFF, n, 0}; }
Timed ano(std::uint64_t t) { return {t, midi::ALL_NOTES_OFF, 0, 0}; }

// Drives one arpeggiator state block by block, as the engine would, and
// keeps its output at absolute times.
struct Rig {
    midifx::ArpState state;
    midi::EvList list{midi::EvList(8704)};
    std::vector<Timed> out;
    std::uint64_t now = 0;
    std::int64_t song = 0;  // song position at `now`
    bool playing = true;
    double bpm = 120.0;
    float rate = 48000.0f;

    // One block of n frames with the given input (times inside the block).
    void block(const Arp& a, std::uint64_t n, const std::vector<Timed>& in = {}, bool bypass = false) {
        list.clear();
        for (const Timed& t : in) {
            midi::Ev e;
            e.kind = t.kind;
            e.d1 = t.note;
            e.d2 = t.vel;
            e.offset = t.time - now;
            list.push(e);
        }
        state.run(midifx::MidiFx{a}, midifx::BlockTime{song, n, bpm, rate, playing}, list, bypass);
        take(n);
    }

    void take(std::uint64_t n) {
        EXPECT_LE(list.size(), list.room());
        std::uint64_t last = 0;
        for (const midi::Ev& e : list) {
            EXPECT_GE(e.offset, last) << "output out of frame order";
            EXPECT_LT(e.offset, std::max<std::uint64_t>(n, 1));
            last = e.offset;
            out.push_back({now + e.offset, e.kind, e.d1, e.d2});
        }
        now += n;
        if (playing) song += static_cast<std::int64_t>(n);
    }

    // Plays `frames` frames in blocks of `size`, feeding the timed input.
    void play(const Arp& a, std::uint64_t frames, std::uint64_t size, std::vector<Timed> in = {}) {
        std::stable_sort(in.begin(), in.end(), [](const Timed& x, const Timed& y) { return x.time < y.time; });
        std::size_t k = 0;
        const std::uint64_t end = now + frames;
        while (now < end) {
            const std::uint64_t n = std::min(size, end - now);
            std::vector<Timed> part;
            while (k < in.size() && in[k].time < now + n) part.push_back(in[k++]);
            block(a, n, part);
        }
    }

    std::vector<Timed> ons() const {
        std::vector<Timed> r;
        for (const Timed& e : out)
            if (e.kind == midi::NOTE_ON) r.push_back(e);
        return r;
    }
    std::vector<std::uint8_t> on_notes() const {
        std::vector<std::uint8_t> r;
        for (const Timed& e : ons()) r.push_back(e.note);
        return r;
    }
};

// Pitches still sounding at the end of an output stream. A note-on of a
// sounding pitch without a note-off before it counts as a fault too.
std::set<int> hanging(const std::vector<Timed>& out) {
    std::array<bool, 128> sounding{};
    std::set<int> bad;
    for (const Timed& e : out) {
        if (e.kind == midi::NOTE_ON) {
            if (sounding[e.note]) bad.insert(1000 + e.note);
            sounding[e.note] = true;
        } else if (e.kind == midi::NOTE_OFF) {
            sounding[e.note] = false;
        } else if (e.kind == midi::ALL_NOTES_OFF) {
            sounding.fill(false);
        }
    }
    for (int p = 0; p < 128; ++p)
        if (sounding[p]) bad.insert(p);
    return bad;
}

// Sounding length of every note-on (until the next note-off of its pitch).
std::vector<std::uint64_t> lengths(const std::vector<Timed>& out) {
    std::vector<std::uint64_t> r;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].kind != midi::NOTE_ON) continue;
        for (std::size_t j = i + 1; j < out.size(); ++j)
            if (out[j].kind == midi::NOTE_OFF && out[j].note == out[i].note) {
                r.push_back(out[j].time - out[i].time);
                break;
            }
    }
    return r;
}

Arp arp_with(ArpStyle style) {
    Arp a;
    a.style = style;
    return a;
}

// ------------------------------------------------------------- step timing

TEST(ArpTiming, SyncedStepsFallOnTheSongGridWhateverTheBlockSize) {
    // C, E and G held, sixteenths at 120 bpm and 48 kHz: a step every 6000
    // samples of song time, each sounding 3000.
    std::vector<std::vector<Timed>> streams;
    for (std::uint64_t size : {1u, 7u, 64u, 333u, 500u, 512u}) {
        Rig r;
        r.song = 1000;  // the song is already running; the grid starts at song position 0
        r.play(Arp{}, 60000, size, {on(10, C), on(10, E), on(10, G)});
        const auto ons = r.ons();
        ASSERT_EQ(ons.size(), 10u) << size;
        for (std::size_t k = 0; k < ons.size(); ++k) {
            EXPECT_EQ(static_cast<std::int64_t>(ons[k].time) + 1000, 6000 * static_cast<std::int64_t>(k + 1))
                << "block size " << size << " step " << k;
            EXPECT_EQ(ons[k].note, (std::array{C, E, G})[k % 3]);
        }
        for (std::uint64_t len : lengths(r.out)) EXPECT_EQ(len, 3000u);
        streams.push_back(r.out);
    }
    for (std::size_t i = 1; i < streams.size(); ++i) EXPECT_EQ(streams[i], streams[0]) << i;
}

TEST(ArpTiming, StoppedTransportStartsAtTheFirstKey) {
    for (std::uint64_t size : {32u, 480u, 512u}) {
        Rig r;
        r.playing = false;
        r.play(Arp{}, 30000, size, {on(777, C), on(800, E)});
        const auto ons = r.ons();
        ASSERT_GE(ons.size(), 4u);
        EXPECT_EQ(ons[0].time, 777u);
        for (std::size_t k = 1; k < ons.size(); ++k) EXPECT_EQ(ons[k].time - ons[k - 1].time, 6000u);
        // The first step had only C; its one-note cycle ended there, so the
        // two-note pattern starts from C again.
        const auto notes = r.on_notes();
        EXPECT_EQ(std::vector<std::uint8_t>(notes.begin(), notes.begin() + 4), (std::vector<std::uint8_t>{C, C, E, C}));
    }
}

TEST(ArpTiming, StepLengthFromDivisionFeelTempoAndRate) {
    struct Case {
        bool sync;
        midifx::Div div;
        midifx::Feel feel;
        float hz;
        double bpm;
        float rate;
        std::uint64_t step;
    };
    const Case cases[] = {
        {true, midifx::Div::Sixteenth, midifx::Feel::Straight, 8, 120, 48000, 6000},
        {true, midifx::Div::Eighth, midifx::Feel::Triplet, 8, 120, 48000, 8000},
        {true, midifx::Div::Quarter, midifx::Feel::Dotted, 8, 120, 48000, 36000},
        {true, midifx::Div::ThirtySecond, midifx::Feel::Straight, 8, 90, 44100, 3675},
        {true, midifx::Div::Half, midifx::Feel::Straight, 8, 150, 48000, 38400},
        {false, midifx::Div::Sixteenth, midifx::Feel::Straight, 10, 120, 44100, 4410},
        {false, midifx::Div::Sixteenth, midifx::Feel::Straight, 400, 120, 48000, 960},     // hz limited to 50
        {false, midifx::Div::Sixteenth, midifx::Feel::Straight, 0.01f, 120, 1000, 10000},  // hz limited to 0.1
    };
    for (const Case& c : cases) {
        Arp a;
        a.sync = c.sync;
        a.div = c.div;
        a.feel = c.feel;
        a.hz = c.hz;
        Rig r;
        r.playing = false;
        r.bpm = c.bpm;
        r.rate = c.rate;
        r.play(a, c.step * 4 + 1, 256, {on(0, C)});
        const auto ons = r.ons();
        ASSERT_EQ(ons.size(), 5u) << c.step;
        for (std::size_t k = 0; k < ons.size(); ++k) EXPECT_EQ(ons[k].time, c.step * k) << c.step;
    }
}

TEST(ArpTiming, GateLengthIsAFractionOfTheStepWithinItsLimits) {
    const std::pair<float, std::uint64_t> cases[] = {
        {0.5f, 3000}, {0.25f, 1500}, {1.0f, 6000}, {0.01f, 60}, {0.0f, 60}, {1.5f, 9000}, {2.0f, 12000}, {7.0f, 12000},
    };
    for (const auto& [gate, len] : cases) {
        Arp a;
        a.gate = gate;
        Rig r;
        r.play(a, 100000, 512, {on(0, C), on(0, E), on(0, G), off(60000, C), off(60000, E), off(60000, G)});
        const auto ls = lengths(r.out);
        ASSERT_FALSE(ls.empty());
        // Notes still sounding at the release end there; every other one lasts the gate.
        for (std::size_t i = 0; i + 2 < ls.size(); ++i) EXPECT_EQ(ls[i], len) << "gate " << gate;
        EXPECT_TRUE(hanging(r.out).empty()) << "gate " << gate;
    }
}

TEST(ArpTiming, OverlappingGatesRetriggerAndEndWithTheLaterOffTime) {
    // One note, gate 1.5: every step strikes the sounding pitch again.
    Arp a;
    a.gate = 1.5f;
    Rig r;
    r.play(a, 24000, 512, {on(0, C)});
    r.play(a, 24000, 512, {off(r.now, C)});
    // Each strike sends a note-off first, so the pitch never stacks.
    EXPECT_TRUE(hanging(r.out).empty());
    std::vector<std::uint64_t> offs;
    for (const Timed& e : r.out)
        if (e.kind == midi::NOTE_OFF) offs.push_back(e.time);
    // Retriggers at 6000, 12000, 18000 and the release at 24000.
    EXPECT_EQ(offs, (std::vector<std::uint64_t>{6000, 12000, 18000, 24000}));
}

TEST(ArpTiming, SwingDelaysEverySecondStep) {
    Arp a;
    a.swing = 0.75f;
    Rig r;
    r.play(a, 48000, 300, {on(0, C), on(0, E)});
    const auto ons = r.ons();
    ASSERT_EQ(ons.size(), 8u);
    for (std::size_t k = 0; k < ons.size(); ++k) {
        const std::uint64_t expected = 12000 * (k / 2) + (k % 2 ? 9000 : 0);
        EXPECT_EQ(ons[k].time, expected) << k;
    }
    // Swing is limited to 0.5..0.75.
    a.swing = 0.2f;
    Rig even;
    even.play(a, 24000, 300, {on(0, C)});
    for (std::size_t k = 0; k < even.ons().size(); ++k) EXPECT_EQ(even.ons()[k].time, 6000 * k);
}

TEST(ArpTiming, TempoChangeMovesTheGridOfLaterBlocks) {
    Rig r;
    r.play(Arp{}, 12000, 512, {on(0, C)});
    r.bpm = 60.0;  // song position stays in samples; steps now every 12000
    const std::uint64_t at = r.now;
    r.song = 24000;
    r.play(Arp{}, 36000, 512);
    std::vector<std::uint64_t> later;
    for (const Timed& e : r.ons())
        if (e.time >= at) later.push_back(e.time);
    ASSERT_EQ(later.size(), 3u);
    for (std::size_t k = 0; k < later.size(); ++k) EXPECT_EQ(later[k] - at, 12000 * k);
}

// ------------------------------------------------------------- patterns

TEST(ArpPattern, OrderOfEveryStyle) {
    struct Case {
        ArpStyle style;
        std::vector<std::uint8_t> held;  // in the order pressed
        std::vector<std::uint8_t> cycle;
    };
    const std::uint8_t B = 71;
    const Case cases[] = {
        {ArpStyle::Up, {G, C, E}, {C, E, G}},
        {ArpStyle::Down, {C, E, G}, {G, E, C}},
        {ArpStyle::UpDown, {C, E, G}, {C, E, G, E}},
        {ArpStyle::UpDown, {C, E}, {C, E}},
        {ArpStyle::DownUp, {C, E, G}, {G, E, C, E}},
        {ArpStyle::UpAndDown, {C, E, G}, {C, E, G, G, E, C}},
        {ArpStyle::Converge, {C, E, G, B}, {C, B, E, G}},
        {ArpStyle::Diverge, {C, E, G, B}, {G, E, B, C}},
        {ArpStyle::Converge, {C, E, G}, {C, G, E}},
        {ArpStyle::PinkyUp, {C, E, G}, {C, G, E, G}},
        {ArpStyle::PinkyUp, {C}, {C}},
        {ArpStyle::ThumbUp, {C, E, G}, {C, E, C, G}},
        {ArpStyle::ThumbUp, {E}, {E}},
        {ArpStyle::Played, {G, C}, {G, C}},
        {ArpStyle::Played, {E, C, G}, {E, C, G}},
    };
    for (const Case& c : cases) {
        std::vector<Timed> in;
        for (std::uint8_t n : c.held) in.push_back(on(0, n));
        Rig r;
        r.playing = false;
        r.play(arp_with(c.style), 6000 * c.cycle.size() * 2, 512, in);
        std::vector<std::uint8_t> expected = c.cycle;
        expected.insert(expected.end(), c.cycle.begin(), c.cycle.end());
        EXPECT_EQ(r.on_notes(), expected) << static_cast<int>(c.style) << " with " << c.held.size() << " notes";
    }
}

TEST(ArpPattern, PassesClimbByTheDistanceAndStartAgain) {
    Arp a;
    a.steps = 2;
    Rig r;
    r.playing = false;
    r.play(a, 6000 * 9, 512, {on(0, C), on(0, E), on(0, G)});
    EXPECT_EQ(r.on_notes(), (std::vector<std::uint8_t>{C, E, G, C + 12, E + 12, G + 12, C, E, G}));

    // Negative distance, and notes leaving 0..127 are skipped (the step still counts).
    a.steps = 3;
    a.distance = -48;
    Rig low;
    low.playing = false;
    low.play(a, 6000 * 6, 512, {on(0, 40), on(0, 100)});
    EXPECT_EQ(low.on_notes(), (std::vector<std::uint8_t>{40, 100, 52, 4}));
    const auto ons = low.ons();
    EXPECT_EQ(ons[2].time, 18000u);  // the step of 40 - 48 sounded nothing
    EXPECT_EQ(ons[3].time, 30000u);
}

TEST(ArpPattern, ChordPlaysAllNotesAndClimbs) {
    Arp a = arp_with(ArpStyle::Chord);
    a.steps = 3;
    Rig r;
    r.playing = false;
    r.play(a, 6000 * 4, 512, {on(0, C), on(0, G), on(0, E)});
    const auto ons = r.ons();
    ASSERT_EQ(ons.size(), 12u);
    const std::vector<std::uint8_t> expected{C, E, G, C + 12, E + 12, G + 12, C + 24, E + 24, G + 24, C, E, G};
    EXPECT_EQ(r.on_notes(), expected);
    for (std::size_t k = 0; k < ons.size(); ++k) EXPECT_EQ(ons[k].time, 6000 * (k / 3));
}

TEST(ArpPattern, RandomPicksHeldNotesDeterministically) {
    auto run = [] {
        Rig r;
        r.playing = false;
        r.play(arp_with(ArpStyle::Random), 6000 * 200, 512, {on(0, C), on(0, E), on(0, G)});
        return r.on_notes();
    };
    const auto first = run();
    ASSERT_EQ(first.size(), 200u);
    EXPECT_EQ(run(), first);
    std::map<int, int> seen;
    for (std::uint8_t n : first) ++seen[n];
    EXPECT_EQ(seen.size(), 3u);
    for (const auto& [note, count] : seen) {
        EXPECT_TRUE(note == C || note == E || note == G);
        EXPECT_GT(count, 40) << note;  // roughly a third each
    }
}

TEST(ArpPattern, VelocityPlayedOrFixed) {
    Arp a = arp_with(ArpStyle::Played);
    Rig r;
    r.playing = false;
    r.play(a, 6000 * 2, 512, {on(0, G, 30), on(0, C, 90), on(5000, G, 70)});
    // A re-pressed key keeps its place and takes the new velocity.
    ASSERT_EQ(r.ons().size(), 2u);
    EXPECT_EQ(r.ons()[0].note, G);
    EXPECT_EQ(r.ons()[0].vel, 30);
    EXPECT_EQ(r.ons()[1].note, C);
    r.play(a, 6000, 512);
    EXPECT_EQ(r.ons()[2].note, G);
    EXPECT_EQ(r.ons()[2].vel, 70);

    a.vel_fixed = true;
    a.vel = 0;  // counts as 1
    Rig f;
    f.playing = false;
    f.play(a, 6000, 512, {on(0, C, 90)});
    EXPECT_EQ(f.ons()[0].vel, 1);
}

// ------------------------------------------------------------- restarts and limits

TEST(ArpRestart, RepeatsStopAndBeatRestartStartsAgain) {
    Arp a;
    a.repeats = 1;
    Rig r;
    r.play(a, 96000 * 2, 512, {on(100, C), on(100, E), on(100, G)});
    // Three steps sound (6000, 12000, 18000), then silence while the keys stay down.
    EXPECT_EQ(r.on_notes(), (std::vector<std::uint8_t>{C, E, G}));

    a.retrigger = midifx::Retrig::Beat;
    a.retrig_beats = 4;  // 96000 samples at 120 bpm
    Rig b;
    b.play(a, 96000 * 2 - 1, 512, {on(100, C), on(100, E), on(100, G)});
    const auto ons = b.ons();
    ASSERT_EQ(ons.size(), 6u);
    EXPECT_EQ(ons[3].time, 96000u);
    EXPECT_EQ(ons[3].note, C);
    EXPECT_EQ(ons[5].time, 96000u + 12000u);
}

TEST(ArpRestart, NoteRestartGoesBackToTheFirstStep) {
    // Steps at 0 (C) and 6000 (E); a new key at 7000; the step at 12000 plays
    // C after a restart, else the third note of C, E, G, 72.
    const std::pair<midifx::Retrig, std::uint8_t> cases[] = {{midifx::Retrig::Note, C}, {midifx::Retrig::Off, G}};
    for (const auto& [retrig, third] : cases) {
        Arp a;
        a.retrigger = retrig;
        Rig r;
        r.playing = false;
        r.play(a, 13000, 512, {on(0, C), on(0, E), on(0, G), on(7000, 72)});
        EXPECT_EQ(r.on_notes(), (std::vector<std::uint8_t>{C, E, third})) << static_cast<int>(retrig);
    }
}

TEST(ArpRestart, ThirtyThirdNoteIsNotAdded) {
    Arp a = arp_with(ArpStyle::Chord);
    std::vector<Timed> in;
    for (std::uint8_t n = 30; n < 63; ++n) in.push_back(on(0, n));
    Rig r;
    r.playing = false;
    r.play(a, 1000, 512, in);
    EXPECT_EQ(r.ons().size(), 32u);
    EXPECT_EQ(r.state.arp_down_count, 33u);
    EXPECT_EQ(r.state.arp_note_count, 32u);
}

TEST(ArpRestart, SameFrameEndingThenInputThenStep) {
    // Steps at 6000 and 12000 for C with gate 1.0: C ends exactly at 12000,
    // where a controller and a new key arrive and the step sounds the key.
    Arp a;
    a.gate = 1.0f;
    a.retrigger = midifx::Retrig::Note;
    Rig r;
    r.play(a, 18000, 512, {on(3000, C), {12000, midi::CONTROLLER, 7, 1}, on(12000, 50)});
    std::vector<Timed> at;
    for (const Timed& e : r.out)
        if (e.time == 12000) at.push_back(e);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], off(12000, C));
    EXPECT_EQ(at[1].kind, midi::CONTROLLER);
    EXPECT_EQ(at[2], on(12000, 50));
}

// ------------------------------------------------------------- hold, release, bypass

TEST(ArpNotes, ReleasingAllKeysEndsTheArpeggioAtTheReleaseFrame) {
    Arp a;
    a.gate = 1.0f;
    Rig r;
    r.play(a, 30000, 100, {on(0, C), on(0, E), off(14000, C), off(14321, E)});
    ASSERT_FALSE(r.out.empty());
    // The last key up ends the note still sounding (C, struck at 12000).
    EXPECT_EQ(r.out.back(), off(14321, C));
    EXPECT_TRUE(hanging(r.out).empty());
}

TEST(ArpNotes, HoldKeepsReleasedKeysAndANewChordReplacesThem) {
    Arp a;
    a.hold = true;
    Rig r;
    r.playing = false;
    r.play(a, 18001, 512, {on(0, C), on(0, E), off(100, C), off(100, E)});
    EXPECT_EQ(r.on_notes(), (std::vector<std::uint8_t>{C, E, C, E}));
    // After every key went up, one new key plays alone, from a new phrase.
    const std::uint64_t t = r.now + 50;
    r.play(a, 18000, 512, {on(t, G), off(t + 10, G)});
    const auto ons = r.ons();
    ASSERT_EQ(ons.size(), 7u);
    for (std::size_t k = 4; k < 7; ++k) EXPECT_EQ(ons[k].note, G);
    EXPECT_EQ(ons[4].time, t);

    // Switching hold off drops the notes whose keys are up, at the next block.
    a.hold = false;
    const std::uint64_t when = r.now;
    r.play(a, 12000, 512);
    EXPECT_EQ(r.ons().size(), 7u);
    EXPECT_TRUE(hanging(r.out).empty());
    EXPECT_LE(r.out.back().time, when);
}

TEST(ArpNotes, SwitchingHoldOffKeepsOnlyHeldKeys) {
    Arp a;
    a.hold = true;
    a.gate = 2.0f;
    Rig r;
    r.playing = false;
    r.play(a, 1000, 512, {on(0, C), on(0, E), off(10, E)});
    a.hold = false;
    r.play(a, 12001, 512);
    EXPECT_EQ(r.on_notes(), (std::vector<std::uint8_t>{C, C, C}));

    // With no key down, the sounding notes end at the start of the next block.
    Rig s;
    a.hold = true;
    s.playing = false;
    s.play(a, 7000, 500, {on(0, C), on(0, E), off(10, C), off(10, E)});
    a.hold = false;
    s.play(a, 12000, 500);
    ASSERT_EQ(s.ons().size(), 2u);
    EXPECT_EQ(s.out.back().time, 7000u);
    EXPECT_TRUE(hanging(s.out).empty());
}

TEST(ArpNotes, BypassEndsArpNotesAndPassesNotesThrough) {
    Arp a;
    a.gate = 2.0f;
    Rig r;
    r.play(a, 12500, 512, {on(0, C), on(0, E)});
    const std::uint64_t at = r.now;
    r.block(a, 512, {on(at + 10, 72)}, true);
    // The arpeggio ends at frame 0 of the bypassed block; the new key passes through.
    std::vector<Timed> block(r.out.end() - 3, r.out.end());
    EXPECT_EQ(block[0].kind, midi::NOTE_OFF);
    EXPECT_EQ(block[0].time, at);
    EXPECT_EQ(block.back(), on(at + 10, 72));
    EXPECT_EQ(r.state.arp_note_count, 0u);
    // Back on, the key passed through earlier is released by its note-off, and
    // the still-held keys were forgotten.
    r.block(a, 512, {off(r.now + 3, 72), off(r.now + 4, C)});
    EXPECT_EQ(r.out.back(), off(at + 512 + 3, 72));
    r.play(a, 24000, 512);
    EXPECT_TRUE(hanging(r.out).empty());
}

TEST(ArpNotes, AllNotesOffEndsEverythingAndPassesOnOne) {
    Arp a;
    a.gate = 2.0f;
    a.style = ArpStyle::Chord;
    Rig r;
    r.play(a, 12500, 512, {on(0, C), on(0, E), on(0, G)});
    r.play(a, 512, 512, {ano(r.now + 7)});
    int anos = 0;
    for (const Timed& e : r.out) anos += e.kind == midi::ALL_NOTES_OFF;
    EXPECT_EQ(anos, 1);
    // Notes end before the all-notes-off, at its frame; nothing sounds after.
    std::vector<Timed> offs;
    for (const Timed& e : r.out)
        if (e.time == r.now - 512 + 7) offs.push_back(e);
    ASSERT_EQ(offs.size(), 4u);
    EXPECT_EQ(offs.back().kind, midi::ALL_NOTES_OFF);
    const std::size_t before = r.out.size();
    r.play(a, 24000, 512);
    EXPECT_EQ(r.out.size(), before);
    std::vector<Timed> plain;
    for (const Timed& e : r.out)
        if (e.kind != midi::ALL_NOTES_OFF) plain.push_back(e);
    EXPECT_TRUE(hanging(plain).empty());
}

TEST(ArpNotes, StoppingTheTransportLeavesNothingHanging) {
    Rig r;
    r.play(Arp{}, 20000, 512, {on(100, C), on(100, E)});
    r.playing = false;  // stopped: the arpeggio runs on from its own clock
    r.play(Arp{}, 20000, 512, {off(r.now + 9000, C), off(r.now + 9000, E)});
    EXPECT_TRUE(hanging(r.out).empty());
    r.play(Arp{}, 20000, 512);
    EXPECT_TRUE(hanging(r.out).empty());
}

TEST(ArpNotes, AnotherKindInTheSamePlaceEndsTheArpeggio) {
    Arp a;
    a.gate = 2.0f;
    Rig r;
    r.play(a, 12500, 512, {on(0, C)});
    r.list.clear();
    r.state.run(midifx::MidiFx{midifx::Chord{}}, midifx::BlockTime{r.song, 512, 120, 48000, true}, r.list, false);
    r.take(512);
    EXPECT_TRUE(hanging(r.out).empty());
    EXPECT_EQ(r.out.back().time, r.now - 512);
}

TEST(ArpNotes, OtherEventsPassAtTheirFramesInFrameOrder) {
    // Controllers given out of order come out ordered by frame, equal frames
    // in the order given; a frame beyond the block is its last frame.
    for (bool bypass : {false, true}) {
        midifx::ArpState st;
        midi::EvList list(8704);
        const std::pair<std::uint64_t, std::uint8_t> given[] = {{5000, 1}, {90, 2}, {40, 3}, {90, 4}, {0, 5}};
        for (const auto& [offset, id] : given) {
            midi::Ev cc;
            cc.kind = midi::CONTROLLER;
            cc.d1 = id;
            cc.offset = offset;
            list.push(cc);
        }
        st.run(midifx::MidiFx{Arp{}}, midifx::BlockTime{0, 256, 120, 48000, true}, list, bypass);
        std::vector<std::pair<std::uint64_t, std::uint8_t>> got;
        for (const midi::Ev& e : list) got.emplace_back(e.offset, e.d1);
        const std::vector<std::pair<std::uint64_t, std::uint8_t>> expected{
            {0, 5}, {40, 3}, {90, 2}, {90, 4}, {255, 1}};
        EXPECT_EQ(got, expected);
    }
}

TEST(ArpNotes, EmptyBlockLeavesTheClockAndSoundsNoStep) {
    Rig r;
    r.playing = false;
    r.play(Arp{}, 6000, 512, {on(0, C)});
    const std::uint64_t clock = r.state.clock;
    const std::size_t n = r.out.size();
    for (int i = 0; i < 3; ++i) r.block(Arp{}, 0);
    EXPECT_EQ(r.state.clock, clock);
    EXPECT_EQ(r.out.size(), n);
}

// ------------------------------------------------------------- full lists

TEST(ArpOut, LimitsFollowTheCallersRoom) {
    struct Case {
        std::size_t room;
        std::size_t on_cap;
    };
    for (const Case c : {Case{512, 85}, Case{8704, 2816}, Case{20000, 2816}, Case{255, 0}, Case{259, 1}}) {
        midifx::Out out;
        out.begin(c.room, 512);
        EXPECT_EQ(out.on_cap, c.on_cap) << c.room;
        // Note-ons while the output holds at most on_cap - 2 events.
        std::size_t taken = 0;
        for (int p = 0; p < 128; ++p) taken += out.on(0, static_cast<std::uint8_t>(p), 100);
        const std::size_t ons = std::min<std::size_t>(c.on_cap >= 2 ? c.on_cap - 1 : 0, 128);
        EXPECT_EQ(taken, ons) << c.room;
        // Other events up to on_cap.
        midi::Ev cc;
        cc.kind = midi::CONTROLLER;
        for (int i = 0; i < 5; ++i) out.pass(cc);
        EXPECT_EQ(out.events.size(), std::max(ons, std::min(c.on_cap, ons + 5))) << c.room;
        // Every started note still gets its note-off.
        for (int p = 0; p < 128; ++p) out.off(0, static_cast<std::uint8_t>(p));
        std::size_t offs = 0;
        for (const midi::Ev& e : out.events) offs += e.kind == midi::NOTE_OFF;
        EXPECT_EQ(offs, ons) << c.room;
    }
}

TEST(ArpOut, RetriggerAndReleaseCounts) {
    midifx::Out out;
    out.begin(8704, 100);
    EXPECT_TRUE(out.on(3, 60, 0));      // velocity 0 plays at 1
    EXPECT_TRUE(out.on(900, 60, 200));  // retrigger: note-off first; frame limited to the block
    EXPECT_FALSE(out.on(5, 128, 100));
    out.off(10, 60);  // one of two strikes ends: nothing yet
    out.off(20, 60);
    out.off(30, 60);  // nothing left to end
    std::vector<std::pair<int, int>> got;  // (kind, velocity or frame)
    for (const midi::Ev& e : out.events)
        got.emplace_back(e.kind, e.kind == midi::NOTE_ON ? e.d2 : static_cast<int>(e.offset));
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{midi::NOTE_ON, 1}, {midi::NOTE_OFF, 99}, {midi::NOTE_ON, 127},
                                                      {midi::NOTE_OFF, 20}}));
}


TEST(ArpFull, FloodOfInputLosesNoNoteOff) {
    // Over 2900 events in one block: note-ons and their note-offs of every
    // pitch, then controllers; the arpeggiator must end all it started.
    for (ArpStyle style : {ArpStyle::Up, ArpStyle::Chord}) {
        Arp a = arp_with(style);
        a.gate = 2.0f;
        Rig r;
        r.playing = false;
        r.bpm = 100000;  // a step every few samples
        std::vector<Timed> in;
        for (int rep = 0; rep < 12; ++rep)
            for (std::uint8_t n = 0; n < 128; ++n) in.push_back(on(static_cast<std::uint64_t>(rep), n));
        for (std::uint8_t n = 0; n < 128; ++n) in.push_back(on(300, n));
        for (int rep = 0; rep < 12; ++rep)
            for (std::uint8_t n = 0; n < 128; ++n) in.push_back(off(400, n));
        ASSERT_GT(in.size(), 2900u);
        r.block(a, 512, in);
        EXPECT_LE(r.out.size(), 8704u);
        r.play(a, 48000, 512);
        EXPECT_TRUE(hanging(r.out).empty()) << static_cast<int>(style);
    }
}

TEST(ArpFull, NoteOffsPushedIntoAFullInputListReachTheArpeggiator) {
    // The synthesizer copies at most a third of its room (2901 events) into
    // the arpeggiator's input; a list that is full keeps the note-offs.
    Arp a = arp_with(ArpStyle::Chord);
    Rig r;
    r.playing = false;
    r.play(a, 512, 512, {on(0, C), on(0, E)});
    midi::EvList in(2901);
    midi::Ev cc;
    cc.kind = midi::CONTROLLER;
    for (int i = 0; i < 2901; ++i) in.push(cc);
    for (int i = 0; i < 200; ++i) {
        midi::Ev e;
        e.kind = midi::NOTE_ON;
        e.d1 = static_cast<std::uint8_t>(i % 100);
        e.d2 = 90;
        in.push(e);  // dropped: the list is full
    }
    midi::Ev offc, offe;
    offc.kind = offe.kind = midi::NOTE_OFF;
    offc.d1 = C;
    offe.d1 = E;
    offc.offset = offe.offset = 100;
    ASSERT_TRUE(in.push(offc));
    ASSERT_TRUE(in.push(offe));
    r.state.run(midifx::MidiFx{a}, midifx::BlockTime{0, 512, 120, 48000, false}, in, false);
    r.list = in;
    r.take(512);
    EXPECT_EQ(r.state.arp_note_count, 0u);
    EXPECT_TRUE(hanging(r.out).empty());
}

TEST(ArpFull, NoteOffsThatFindNoRoomGoOutAtTheNextBlock) {
    // 128 pitches passed through while switched off, then an all-notes-off
    // in a list with room for only 100 events.
    Arp a;
    Rig r;
    std::vector<Timed> in;
    for (int n = 0; n < 128; ++n) in.push_back(on(0, static_cast<std::uint8_t>(n)));
    r.block(a, 512, in, true);
    EXPECT_EQ(r.ons().size(), 128u);

    midi::EvList small(100);
    midi::Ev e;
    e.kind = midi::ALL_NOTES_OFF;
    e.offset = 3;
    small.push(e);
    r.state.run(midifx::MidiFx{a}, midifx::BlockTime{r.song, 512, 120, 48000, true}, small, false);
    EXPECT_EQ(small.size(), 100u);
    r.list = small;
    r.take(512);
    EXPECT_EQ(hanging(r.out).size(), 28u);
    r.play(a, 512, 512);
    EXPECT_TRUE(hanging(r.out).empty());
}

TEST(ArpFull, OutputNeverExceedsTheCallersRoom) {
    Arp a = arp_with(ArpStyle::Chord);
    a.gate = 0.01f;
    a.div = midifx::Div::ThirtySecond;
    Rig r;
    r.bpm = 100000;  // a step every sample or so
    r.playing = false;
    r.list = midi::EvList(300);
    std::vector<Timed> in;
    for (std::uint8_t n = 40; n < 72; ++n) in.push_back(on(0, n));
    r.block(a, 512, in);
    EXPECT_LE(r.out.size(), 300u);
    for (int i = 0; i < 20; ++i) r.block(a, 512);
    std::vector<Timed> release;
    for (std::uint8_t n = 40; n < 72; ++n) release.push_back(off(r.now, n));
    r.block(a, 512, release);
    r.block(a, 512);
    EXPECT_TRUE(hanging(r.out).empty());
}

// ------------------------------------------------------------- real-time use

TEST(ArpRealtime, RunAllocatesNothing) {
    Arp a = arp_with(ArpStyle::Random);
    a.steps = 3;
    a.gate = 1.7f;
    a.swing = 0.6f;
    a.retrigger = midifx::Retrig::Beat;
    const midifx::ArpState made;
    midifx::ArpState st = made;  // a copy keeps its reserved storage
    midi::EvList list(8704);
    const midifx::MidiFx fx{a};
    alloc_counter::Scope scope;
    std::uint64_t t = 0;
    for (int b = 0; b < 400; ++b) {
        list.clear();
        midi::Ev e;
        e.kind = (b % 7 == 3) ? midi::NOTE_OFF : midi::NOTE_ON;
        e.d1 = static_cast<std::uint8_t>(40 + b % 30);
        e.d2 = 100;
        e.offset = static_cast<std::uint64_t>(b % 500);
        list.push(e);
        if (b % 50 == 49) {
            e.kind = midi::ALL_NOTES_OFF;
            list.push(e);
        }
        st.run(fx, midifx::BlockTime{static_cast<std::int64_t>(t), 512, 133.0, 44100.0f, b % 100 < 60}, list,
               b % 90 == 89);
        t += 512;
    }
    EXPECT_EQ(scope.allocs(), 0u);
    EXPECT_EQ(scope.freed(), 0u);
}

TEST(ArpRealtime, FreshStatesOverTheSameInputAgree) {
    Arp a = arp_with(ArpStyle::Random);
    a.swing = 0.66f;
    a.steps = 2;
    std::vector<Timed> in{on(5, C), on(900, E), on(40000, G), off(70000, E), off(90000, C), off(91000, G)};
    Rig x, y;
    x.play(a, 120000, 256, in);
    y.play(a, 120000, 256, in);
    EXPECT_EQ(x.out, y.out);
    EXPECT_TRUE(hanging(x.out).empty());
}

}  // namespace
