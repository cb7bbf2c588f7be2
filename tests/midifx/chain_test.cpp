// The note-mapping effects (chord, pitch, random, scale, velocity), note
// length, bypass, a change of kind and the output limits, driven with
// scripted note streams and checked event by event.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "alloc_scope.hpp"
#include "midi_events.hpp"
#include "midifx/midifx.hpp"
#include "midifx/midifx_state.hpp"

namespace {

using events::ev;
using midi::ALL_NOTES_OFF;
using midi::NOTE_OFF;
using midi::NOTE_ON;

// What comes out, without the value bytes.
struct Heard {
    // For events other than notes the two data bytes land in the same fields: a controller has its
    // number in note and its value in vel.
    std::uint8_t kind = 0;
    std::uint8_t note = 0;
    std::uint8_t vel = 0;
    std::uint64_t at = 0;  // absolute frame
    bool operator==(const Heard&) const = default;
};

// The bytes are cast to int because a stream would print a uint8_t as a character, which makes
// failure messages unreadable.
std::ostream& operator<<(std::ostream& os, const Heard& e) {
    return os << "{" << int(e.kind) << "," << int(e.note) << "," << int(e.vel) << "@" << e.at << "}";
}

Heard heard_on(std::uint8_t n, std::uint8_t v, std::uint64_t at) { return {NOTE_ON, n, v, at}; }
// Note-offs are expected with velocity 0, even where a test sends a release velocity such as 33.
Heard heard_off(std::uint8_t n, std::uint64_t at) { return {NOTE_OFF, n, 0, at}; }

// Drives one state block by block and keeps the output at absolute frames.
struct ChainRig {
    // The state outlives each block and carries held keys, scheduled note-offs and the random
    // position from one call to the next. The effect record is passed in on each call instead, so
    // a test can change it between blocks.
    std::unique_ptr<midifx::MidiFxState> st;
    // Holds the input before run and the output after it. Its capacity also limits how many notes
    // may start, so tests of the limits swap in a smaller list.
    midi::EvList list{midi::EvList(8704)};
    std::vector<Heard> out;
    // Start frame of the next block. It is handed to run as the block position and added to each
    // offset to get the absolute frame.
    std::uint64_t now = 0;
    float rate = 48000.0f;
    double bpm = 120.0;

    explicit ChainRig(const midifx::MidiFx& fx) : st(midifx::MidiFxState::make(fx)) {}

    // One block; input events carry frames inside the block.
    void block(const midifx::MidiFx& fx, std::uint64_t n, const std::vector<midi::Ev>& in = {}, bool bypass = false) {
        // The previous block's output is still in the list and would otherwise be fed back in as
        // input.
        list.clear();
        for (const auto& e : in) list.push(e);
        st->run(fx, midifx::BlockTime{static_cast<std::int64_t>(now), n, bpm, rate, true}, list, bypass);
        std::uint64_t last = 0;
        for (const midi::Ev& e : list) {
            EXPECT_GE(e.offset, last) << "output out of frame order";
            // An empty block has no frame to put an event in, so offset 0 is the one value
            // accepted there.
            EXPECT_LT(e.offset, n == 0 ? 1 : n);
            last = e.offset;
            out.push_back({e.kind, e.d1, e.d2, now + e.offset});
        }
        now += n;
    }
};

// Pitches still sounding at the end of an output list.
std::map<int, int> hanging(const std::vector<Heard>& out) {
    // Keeps a count per pitch, not a flag. Two note-ons followed by one note-off leave 1, so a
    // retrigger that skipped its note-off is reported as hanging.
    std::map<int, int> s;
    for (const Heard& e : out) {
        if (e.kind == NOTE_ON) ++s[e.note];
        // A note-off for a silent pitch is ignored. Letting the count go to -1 would hide the next
        // note-on.
        if (e.kind == NOTE_OFF && s[e.note] > 0) --s[e.note];
        if (e.kind == ALL_NOTES_OFF) s.clear();
    }
    // Looking a pitch up with s[...] inserts it with 0, so finished pitches must be removed before
    // a caller can test for an empty map.
    std::erase_if(s, [](const auto& p) { return p.second == 0; });
    return s;
}

// Wraps one effect's settings in the MidiFx type that the state and the chain take.
midifx::MidiFx fx(auto r) { return midifx::MidiFx{r}; }

TEST(MidiFxChord, AddsNotesAndReleasesThemWithTheirKey) {
    // The default chord adds 4 and 7 semitones, so key 60 gives 60, 64 and 67. The note-offs come
    // in the same order at the frame of the key's release.
    const auto c = fx(midifx::Chord{});
    ChainRig r(c);
    r.block(c, 512, {ev(NOTE_ON, 60, 100, 0, 10), ev(NOTE_OFF, 60, 0, 0, 300)});
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 100, 10), heard_on(64, 100, 10), heard_on(67, 100, 10), heard_off(60, 300), heard_off(64, 300),
                                     heard_off(67, 300)}));
}

TEST(MidiFxChord, DuplicatesSoftNotesAndRepeatedKeys) {
    midifx::Chord ch;
    ch.notes[0] = {true, 0, 1.0f};    // heard_on the played pitch: once only
    // 1 x 0.3 = 0.3 would round to velocity 0, so this note is left out of the first chord and
    // notes[2] supplies 72 instead.
    ch.notes[1] = {true, 12, 0.3f};   // at velocity 1 the product is below 0.5
    ch.notes[2] = {true, 12, 1.0f};   // a second note heard_on the same pitch as notes[1]
    ch.notes[3] = {true, 100, 1.0f};  // shift limited to 36: 96
    const auto c = fx(ch);
    ChainRig r(c);
    r.block(c, 100, {ev(NOTE_ON, 60, 1, 0, 0)});
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 1, 0), heard_on(72, 1, 0), heard_on(96, 1, 0)}));
    // The same key again: its notes end first, then start again.
    r.out.clear();
    // This block starts at frame 100, so offset 5 is heard at 105. All three old pitches end
    // before the first new one starts; otherwise a late note-off could cut the new note.
    r.block(c, 100, {ev(NOTE_ON, 60, 90, 0, 5)});
    // At velocity 90 the soft note sounds (27); the second note heard_on 72 is left out.
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_off(60, 105), heard_off(72, 105), heard_off(96, 105), heard_on(60, 90, 105), heard_on(72, 27, 105),
                                     heard_on(96, 90, 105)}));
    // One release is enough although the key was pressed twice, because the second press already
    // ended the notes of the first.
    r.block(c, 100, {ev(NOTE_OFF, 60, 0, 0, 0)});
    EXPECT_TRUE(hanging(r.out).empty());
}

// A pitch shared by two keys must know that it still has a holder. Ending all of a chord's pitches
// with its key would cut 64 at frame 20, while key 64 is down until 30.
TEST(MidiFxChord, OverlappingChordsEndEachPitchAtItsLastRelease) {
    const auto c = fx(midifx::Chord{});
    ChainRig r(c);
    // C (60 64 67) and Heard minor-ish overlap heard_on 64 (Heard) and 67 (G): Heard's chord is 64 68 71.
    r.block(c, 100, {ev(NOTE_ON, 60, 100, 0, 0), ev(NOTE_ON, 64, 80, 0, 10), ev(NOTE_OFF, 60, 0, 0, 20),
                     ev(NOTE_OFF, 64, 0, 0, 30)});
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 100, 0), heard_on(64, 100, 0), heard_on(67, 100, 0),
                                     // 64 again: a retrigger note-heard_off first
                                     heard_off(64, 10), heard_on(64, 80, 10), heard_on(68, 80, 10), heard_on(71, 80, 10),
                                     // C released: 64 is still held by Heard, so only 60 and 67 end
                                     heard_off(60, 20), heard_off(67, 20),
                                     heard_off(64, 30), heard_off(68, 30), heard_off(71, 30)}));
}

// The transpose comes first, then the window from lowest to lowest + range, both ends included.
// Block drops a pitch outside it; Fold moves by octaves towards it. With 60 to 72, 80 goes to 68
// and 40 goes through 52 to 64.
TEST(MidiFxPitch, TransposeBlockAndFold) {
    struct Case {
        std::int16_t transpose;
        std::uint8_t lowest, range;
        midifx::RangeMode mode;
        std::uint8_t in;
        int want;  // -1: dropped
    };
    // Where the window is narrower than an octave, folding can step right over it. With 60 to 65,
    // 80 goes down to 68 and 56, back up to 68, and is then dropped.
    const Case cases[] = {
        {12, 0, 127, midifx::RangeMode::Block, 60, 72},
        {-12, 0, 127, midifx::RangeMode::Block, 5, -1},
        {0, 60, 5, midifx::RangeMode::Fold, 80, -1},  // 56, then 68, still above 65
        {0, 60, 5, midifx::RangeMode::Block, 80, -1},
        {0, 60, 12, midifx::RangeMode::Fold, 80, 68},
        {0, 60, 12, midifx::RangeMode::Fold, 40, 64},
        {300, 0, 127, midifx::RangeMode::Block, 0, 128 > 127 ? -1 : 0},  // transpose limited to 128: 128 is out
        {0, 100, 100, midifx::RangeMode::Block, 127, 127},                // span limited to 127
    };
    for (const Case& k : cases) {
        midifx::Pitch p;
        p.transpose = k.transpose;
        p.lowest = k.lowest;
        p.range = k.range;
        p.mode = k.mode;
        const auto f = fx(p);
        ChainRig r(f);
        r.block(f, 64, {ev(NOTE_ON, k.in, 90, 0, 3), ev(NOTE_OFF, k.in, 0, 0, 40)});
        // A dropped note must take its note-off with it, so the whole output is empty and not just
        // free of note-ons.
        if (k.want < 0) {
            EXPECT_TRUE(r.out.empty()) << int(k.in);
        } else {
            const auto n = static_cast<std::uint8_t>(k.want);
            EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(n, 90, 3), heard_off(n, 40)})) << int(k.in);
        }
    }
}

TEST(MidiFxRandom, ChanceZeroAndOctaveUp) {
    midifx::Random rnd;
    rnd.chance = 0.0f;
    auto f = fx(rnd);
    ChainRig r(f);
    // Block i starts at frame 8 x i and plays pitch 9 x i, which lets the next line work out the
    // expected pitch from the frame: frame 24 gives 24 / 8 x 9 = 27.
    for (int n = 0; n < 128; n += 9) r.block(f, 8, {ev(NOTE_ON, n, 70, 0, 0), ev(NOTE_OFF, n, 0, 0, 1)});
    for (const Heard& e : r.out) EXPECT_EQ(e.note, (e.at / 8) * 9);

    rnd.chance = 1.0f;
    // One choice of 12 semitones with chance 1 leaves a single outcome, an octave up, so the
    // result is exact in spite of the random effect.
    rnd.choices = 1;
    rnd.scale = 12;
    f = fx(rnd);
    ChainRig u(f);
    for (int n = 100; n < 128; ++n) u.block(f, 8, {ev(NOTE_ON, n, 70, 0, 0), ev(NOTE_OFF, n, 0, 0, 1)});
    // 28 keys with an on and an off each make 56 events, so no note is dropped at the top of the
    // range.
    ASSERT_EQ(u.out.size(), 56u);
    for (std::size_t i = 0; i < u.out.size(); i += 2) {
        const int n = 100 + static_cast<int>(i / 2);
        // 115 + 12 = 127 still fits. From 116 on the move would leave the MIDI range, and the note
        // keeps its own pitch.
        EXPECT_EQ(u.out[i], heard_on(n > 115 ? n : n + 12, 70, u.out[i].at));
        EXPECT_EQ(u.out[i + 1], heard_off(n > 115 ? n : n + 12, u.out[i].at + 1));
    }
}

// Two choices of 12 give steps of 12 and 24. In both directions the cycle runs up first, then
// down, and starts over at the fifth note.
TEST(MidiFxRandom, AlternateBothWays) {
    midifx::Random rnd;
    rnd.chance = 1.0f;
    rnd.choices = 2;
    rnd.scale = 12;
    rnd.sign = midifx::RandSign::Bi;
    rnd.mode = midifx::RandMode::Alternate;
    const auto f = fx(rnd);
    ChainRig r(f);
    std::vector<int> got;
    for (int i = 0; i < 6; ++i) {
        // Clears just the collected output. The place in the cycle lives in the state, so the next
        // note continues from there.
        r.out.clear();
        r.block(f, 8, {ev(NOTE_ON, 60, 70, 0, 0), ev(NOTE_OFF, 60, 0, 0, 4)});
        ASSERT_EQ(r.out.size(), 2u);
        EXPECT_EQ(r.out[1].note, r.out[0].note) << "the note-heard_off follows the moved note";
        got.push_back(r.out[0].note - 60);
    }
    EXPECT_EQ(got, (std::vector<int>{12, 24, -12, -24, 12, 24}));
}

TEST(MidiFxRandom, RandomModeIsRepeatableAndStaysInRange) {
    midifx::Random rnd;
    rnd.chance = 0.7f;
    rnd.choices = 3;
    rnd.scale = 5;
    rnd.sign = midifx::RandSign::Bi;
    const auto f = fx(rnd);
    // Two separate states made from the same settings must agree event by event, which holds
    // because each generator starts from the same fixed seed.
    ChainRig a(f), b(f);
    for (int i = 0; i < 200; ++i) {
        const std::vector<midi::Ev> in{ev(NOTE_ON, 60, 70, 0, 0), ev(NOTE_OFF, 60, 0, 0, 4)};
        a.block(f, 8, in);
        b.block(f, 8, in);
    }
    EXPECT_EQ(a.out, b.out);
    std::map<int, int> seen;
    for (const Heard& e : a.out)
        if (e.kind == NOTE_ON) ++seen[e.note - 60];
    for (const auto& [d, count] : seen) EXPECT_TRUE(d == 0 || d % 5 == 0) << d;
    // Seven moves are possible: 0 and plus or minus 5, 10 and 15. Asking for five leaves room for
    // the draw while still ruling out a stuck generator.
    EXPECT_GE(seen.size(), 5u) << "unmoved, and up and down by 5, 10 or 15";
    EXPECT_TRUE(hanging(a.out).empty());
}

TEST(MidiFxScale, TablesAndMoves) {
    midifx::Scale s;
    // Each entry is the shift for one pitch class counted up from the key. In C major entry 1 is
    // -1, so C sharp goes down to C; entries of the scale itself are 0.
    EXPECT_EQ(s.table(), (std::array<std::int8_t, 12>{0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0}));
    s.scale = midifx::ScaleKind::PentatonicMajor;
    // Shifts can also go up: entry 6 is 1, so 66 becomes 67 here, while the major table sends it
    // down to 65.
    EXPECT_EQ(s.table(), (std::array<std::int8_t, 12>{0, -1, 0, -1, 0, -1, 1, 0, -1, 0, -1, 1}));
    s.scale = midifx::ScaleKind::Chromatic;
    EXPECT_EQ(s.table(), (std::array<std::int8_t, 12>{}));

    struct Case {
        midifx::ScaleKind kind;
        std::uint8_t key;
        std::int8_t transpose;
        std::uint8_t in;
        int want;
    };
    // The table is looked up relative to the key, and the transpose is added after it. In D major
    // 61 is (61 - 2) % 12 = 11, whose entry is 0; in C with a transpose of 12 it goes to 60 and
    // then 72.
    const Case cases[] = {
        {midifx::ScaleKind::Major, 0, 0, 61, 60},
        {midifx::ScaleKind::Major, 0, 0, 66, 65},
        {midifx::ScaleKind::Major, 0, 0, 71, 71},
        {midifx::ScaleKind::PentatonicMajor, 0, 0, 66, 67},
        {midifx::ScaleKind::Major, 2, 0, 61, 61},    // D major: C# is in it
        {midifx::ScaleKind::Major, 200, 0, 60, 59},  // key limited to B: C moves down to B
        {midifx::ScaleKind::Major, 0, 12, 61, 72},
        {midifx::ScaleKind::Major, 0, 5, 126, -1},   // 126 -> 126 + 5 - 1 = 130: dropped
    };
    for (const Case& k : cases) {
        midifx::Scale sc;
        sc.scale = k.kind;
        sc.key = k.key;
        sc.transpose = k.transpose;
        const auto f = fx(sc);
        ChainRig r(f);
        r.block(f, 16, {ev(NOTE_ON, k.in, 50, 0, 1), ev(NOTE_OFF, k.in, 0, 0, 2)});
        if (k.want < 0) {
            EXPECT_TRUE(r.out.empty());
        } else {
            const auto n = static_cast<std::uint8_t>(k.want);
            EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(n, 50, 1), heard_off(n, 2)})) << int(k.in);
        }
    }
}

// The second key retriggers the pitch at frame 10 with its own velocity. The release at frame 20
// gives no event because key 61 still holds 60; a note-off there would silence a key that is down.
TEST(MidiFxScale, TwoKeysOnOnePitchSoundUntilBothAreReleased) {
    const auto f = fx(midifx::Scale{});
    ChainRig r(f);
    // 61 and 60 both become 60.
    r.block(f, 64, {ev(NOTE_ON, 60, 50, 0, 0), ev(NOTE_ON, 61, 60, 0, 10), ev(NOTE_OFF, 60, 0, 0, 20),
                    ev(NOTE_OFF, 61, 0, 0, 30)});
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 50, 0), heard_off(60, 10), heard_on(60, 60, 10), heard_off(60, 30)}));
}

TEST(MidiFxVelocity, CurveTable) {
    midifx::Velocity v;
    // The default settings are the identity. The small tolerance allows for rounding when the
    // value is scaled to a fraction and back.
    for (int x = 0; x < 128; ++x) EXPECT_NEAR(*v.curve(static_cast<std::uint8_t>(x)), static_cast<float>(x), 1e-4);

    midifx::Velocity g;
    // Gate returns no value outside the window of 40 to 80 and stretches the inside over the full
    // range: 60 gives (60 - 40) / 40 x 127 = 63.5.
    g.mode = midifx::VelMode::Gate;
    g.lowest = 40;
    g.range = 40;
    EXPECT_FALSE(g.curve(39));
    EXPECT_FALSE(g.curve(81));
    EXPECT_FLOAT_EQ(*g.curve(40), 0.0f);
    EXPECT_FLOAT_EQ(*g.curve(80), 127.0f);
    EXPECT_FLOAT_EQ(*g.curve(60), 63.5f);

    midifx::Velocity d;
    // 32 / 127 is about 0.25. Its fourth root is about 0.71, giving roughly 90, while its fourth
    // power at drive -64 gives about 0.5.
    d.drive = 64.0f;  // t^(1/4): soft notes louder
    EXPECT_GT(*d.curve(32), 32.0f * 1.3f);
    d.drive = -64.0f;  // t^4
    EXPECT_LT(*d.curve(32), 5.0f);
    midifx::Velocity c;
    // Values above the middle move up and those below move down, while the top end stays fixed at
    // 127.
    c.compand = 64.0f;  // away from the middle
    EXPECT_GT(*c.curve(96), 96.0f);
    EXPECT_LT(*c.curve(32), 32.0f);
    EXPECT_FLOAT_EQ(*c.curve(127), 127.0f);
}

TEST(MidiFxVelocity, ThroughTheStateFixedClipAndRandom) {
    const auto plain = fx(midifx::Velocity{});
    ChainRig p(plain);
    // Blocks are 2 frames long, so frame / 2 gives back the input velocity. The repeated key also
    // yields retrigger note-offs, which the check skips.
    for (int x = 0; x < 128; ++x) p.block(plain, 2, {ev(NOTE_ON, 60, static_cast<std::uint8_t>(x), 0, 0)});
    for (std::size_t i = 0; i < p.out.size(); ++i) {
        if (p.out[i].kind == NOTE_ON) {
            // A note-on that comes out for input 0 must carry velocity 1, since MIDI reads a
            // note-on with velocity 0 as a release.
            EXPECT_EQ(p.out[i].vel, std::max<int>(1, static_cast<int>(p.out[i].at / 2))) << "unchanged";
        }
    }

    midifx::Velocity fixed;
    fixed.mode = midifx::VelMode::Fixed;
    // With out_hi at 0, both a soft and a hard key come out at 1, so the floor holds in this mode
    // too. The release velocity of 33 is not passed on.
    fixed.out_hi = 0;
    auto f = fx(fixed);
    ChainRig r(f);
    r.block(f, 16, {ev(NOTE_ON, 60, 20, 0, 0), ev(NOTE_ON, 62, 120, 0, 1), ev(NOTE_OFF, 60, 33, 0, 2)});
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 1, 0), heard_on(62, 1, 1), heard_off(60, 2)}));

    midifx::Velocity clip;
    // The input window is 20 to 40 and the output 10 to 50. 5 lies below and gives 10, 100 lies
    // above and gives 50, and 30 in the middle gives 10 + 0.5 x 40 = 30.
    clip.lowest = 20;
    clip.range = 20;
    clip.out_lo = 10;
    clip.out_hi = 50;
    f = fx(clip);
    ChainRig c(f);
    c.block(f, 16, {ev(NOTE_ON, 60, 5, 0, 0), ev(NOTE_ON, 61, 30, 0, 0), ev(NOTE_ON, 62, 100, 0, 0)});
    EXPECT_EQ(c.out, (std::vector<Heard>{heard_on(60, 10, 0), heard_on(61, 30, 0), heard_on(62, 50, 0)}));

    midifx::Velocity rnd;
    // 64 plus or minus 64 would reach 0 and 128, so both ends have to be held within 1 to 127. An
    // unlimited 200 would push far more notes to the ends.
    rnd.random = 200;  // limited to 64
    f = fx(rnd);
    ChainRig x(f);
    int lo = 127, hi = 0;
    for (int i = 0; i < 400; ++i) x.block(f, 4, {ev(NOTE_ON, 60, 64, 0, 0), ev(NOTE_OFF, 60, 0, 0, 1)});
    for (const Heard& e : x.out) {
        if (e.kind != NOTE_ON) continue;
        lo = std::min<int>(lo, e.vel);
        hi = std::max<int>(hi, e.vel);
    }
    EXPECT_GE(lo, 1);
    EXPECT_LT(lo, 20);
    EXPECT_GT(hi, 108);
    EXPECT_LE(hi, 127);
    EXPECT_TRUE(hanging(x.out).empty());
}

// 250 ms at 48000 is 12000 samples, counted from the key press: 100 gives 12100 and 300 gives
// 12300. Both ends lie many blocks later, so the state must carry them over.
TEST(MidiFxNoteLength, FixedTimeAcrossBlocks) {
    midifx::NoteLength nl;
    nl.sync = false;
    nl.ms = 250.0f;
    const auto f = fx(nl);
    ChainRig r(f);
    // Short and long presses: each note lasts 12000 samples.
    r.block(f, 512, {ev(NOTE_ON, 60, 90, 0, 100), ev(NOTE_OFF, 60, 0, 0, 200), ev(NOTE_ON, 64, 80, 0, 300)});
    // Key 64 is let go at frame 15879, after its note has ended. That release must not produce a
    // second note-off.
    for (int b = 0; b < 40; ++b) r.block(f, 512, b == 30 ? std::vector<midi::Ev>{ev(NOTE_OFF, 64, 0, 0, 7)}
                                                          : std::vector<midi::Ev>{});
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 90, 100), heard_on(64, 80, 300), heard_off(60, 12100), heard_off(64, 12300)}));
}

TEST(MidiFxNoteLength, SyncedLengthFollowsTheTempo) {
    midifx::NoteLength nl;  // a synced sixteenth
    nl.div = midifx::Div::Eighth;
    nl.feel = midifx::Feel::Dotted;
    nl.gate = 0.5f;
    const auto f = fx(nl);
    ChainRig r(f);
    // 48000 x 60 / 90 = 32000 samples a beat, so an eighth is 16000 and the dotted one 24000. The
    // gate of 0.5 halves that.
    r.bpm = 90.0;  // 32000 samples a beat; a dotted eighth is 24000; half of it 12000
    r.block(f, 1000, {ev(NOTE_ON, 50, 90, 0, 0)});
    for (int b = 0; b < 12; ++b) r.block(f, 1000);
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(50, 90, 0), heard_off(50, 12000)}));
}

TEST(MidiFxNoteLength, FromPlayedWithGate) {
    // The key is held from 12 to 1012, so 1000 samples. Gate 2 ends the note at 12 + 2000 = 2012.
    // Gate 0.5 would end it at 512, but the held time is known only at the release, so the note
    // stops right there at 1012.
    for (const float gate : {2.0f, 0.5f}) {
        midifx::NoteLength nl;
        nl.mode = midifx::LenMode::FromInput;
        nl.gate = gate;
        const auto f = fx(nl);
        ChainRig r(f);
        r.block(f, 512, {ev(NOTE_ON, 60, 90, 0, 12)});
        r.block(f, 512, {ev(NOTE_OFF, 60, 0, 0, 500)});  // held 1000
        for (int b = 0; b < 4; ++b) r.block(f, 512);
        EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 90, 12), heard_off(60, gate > 1 ? 2012u : 1012u)})) << gate;
    }
}

TEST(MidiFxNoteLength, OnKeyUpWithReleaseVelocity) {
    midifx::NoteLength nl;
    nl.sync = false;
    nl.ms = 100.0f;  // 4800 samples
    // The note now starts at the release but keeps the velocity of the press. The release at 4800
    // plus 4800 samples of length gives the note-off at 9600.
    nl.trigger = midifx::Trigger::NoteOff;
    auto f = fx(nl);
    ChainRig r(f);
    r.block(f, 4800, {ev(NOTE_ON, 60, 100, 0, 0)});
    EXPECT_TRUE(r.out.empty()) << "nothing sounds at key down";
    r.block(f, 4800, {ev(NOTE_OFF, 60, 0, 0, 0)});
    r.block(f, 4800);
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 100, 4800), heard_off(60, 9600)}));

    nl.release_vel = true;
    f = fx(nl);
    // The velocity runs down to nothing over 48000 samples of holding: after 24000 half of the 100
    // is left, at 48000 nothing. Longer holds stay at zero, and a velocity of zero starts no note.
    for (const auto& [held, vel] : std::vector<std::pair<std::uint64_t, int>>{{24000, 50}, {48000, 0}, {60000, 0}}) {
        ChainRig q(f);
        // The first block is exactly as long as the hold, so a release at offset 0 of the next
        // block falls held samples after the press.
        q.block(f, held, {ev(NOTE_ON, 60, 100, 0, 0)});
        q.block(f, 4800, {ev(NOTE_OFF, 60, 0, 0, 0)});
        q.block(f, 4800);
        if (vel == 0) {
            EXPECT_TRUE(q.out.empty()) << held;
        } else {
            EXPECT_EQ(q.out, (std::vector<Heard>{heard_on(60, static_cast<std::uint8_t>(vel), held), heard_off(60, held + 4800)}));
        }
    }
    // A higher note decays faster with key scaling.
    nl.key_scale = 1.0f;
    f = fx(nl);
    ChainRig k(f);
    k.block(f, 12000, {ev(NOTE_ON, 72, 100, 0, 0)});  // decay 24000 at an octave up: held a half of it
    k.block(f, 4800, {ev(NOTE_OFF, 72, 0, 0, 0)});
    ASSERT_FALSE(k.out.empty());
    EXPECT_EQ(k.out[0], heard_on(72, 50, 12000));
}

// The schedule has 256 places. A note that could not get its note-off scheduled must not start, or
// it would sound forever.
TEST(MidiFxNoteLength, FullScheduleDropsNewNotesButEndsEveryStartedOne) {
    midifx::NoteLength nl;
    nl.sync = false;
    nl.ms = 1000.0f;
    const auto f = fx(nl);
    ChainRig r(f);
    std::vector<midi::Ev> in;
    for (int i = 0; i < 300; ++i) in.push_back(ev(NOTE_ON, static_cast<std::uint8_t>(i % 128), 90, 0, 0));
    r.block(f, 64, in);
    // 801 blocks of 64 frames are 51264, beyond the 48000 samples that each note lasts, so every
    // scheduled end has come due.
    for (int b = 0; b < 800; ++b) r.block(f, 64);
    std::size_t ons = 0;
    for (const Heard& e : r.out) ons += e.kind == NOTE_ON;
    EXPECT_EQ(ons, 256u);
    EXPECT_TRUE(hanging(r.out).empty());
}

// The state keeps which pitches each key started, also while bypassed. A release is therefore
// looked up there and not judged by the current switch: key 60 ends three pitches under bypass,
// and key 50 ends one after it.
TEST(MidiFxBypass, PassesNotesAndKeepsReleasingWhatTheEffectStarted) {
    const auto c = fx(midifx::Chord{});
    ChainRig r(c);
    r.block(c, 64, {ev(NOTE_ON, 60, 100, 0, 0)});
    // Switched heard_off: the chord's notes sound heard_on until their key is released;
    // a new key passes through unchanged.
    r.block(c, 64, {ev(NOTE_ON, 50, 70, 0, 3), ev(midi::CONTROLLER, 1, 20, 0, 4)}, true);
    r.block(c, 64, {ev(NOTE_OFF, 60, 0, 0, 1)}, true);
    // Switched heard_on again: the note passed through ends with its own release.
    r.block(c, 64, {ev(NOTE_OFF, 50, 0, 0, 2)});
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 100, 0), heard_on(64, 100, 0), heard_on(67, 100, 0), heard_on(50, 70, 67),
                                     {midi::CONTROLLER, 1, 20, 68}, heard_off(60, 129), heard_off(64, 129), heard_off(67, 129),
                                     heard_off(50, 194)}));
    EXPECT_TRUE(hanging(r.out).empty());
}

TEST(MidiFxBypass, ScheduledNoteOffsStillFire) {
    midifx::NoteLength nl;
    nl.sync = false;
    nl.ms = 10.0f;  // 480 samples
    const auto f = fx(nl);
    ChainRig r(f);
    r.block(f, 256, {ev(NOTE_ON, 60, 90, 0, 0)});
    // The note-off is due at 480, which is offset 224 of this bypassed block. Leaving the schedule
    // untouched under bypass would let the note hang.
    r.block(f, 256, {}, true);
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_on(60, 90, 0), heard_off(60, 480)}));
}

TEST(MidiFxKind, AnotherKindEndsWhatTheOldOneLeftSounding) {
    const auto c = fx(midifx::Chord{});
    ChainRig r(c);
    r.block(c, 64, {ev(NOTE_ON, 60, 100, 0, 0)});
    r.out.clear();
    const auto s = fx(midifx::Scale{});
    // The state was made for a chord and now gets a scale. It ends all three pitches at the first
    // frame of the block, so the later key release finds nothing left to end.
    r.block(s, 64, {ev(NOTE_OFF, 60, 0, 0, 9)});  // the key's notes were forgotten
    EXPECT_EQ(r.out, (std::vector<Heard>{heard_off(60, 64), heard_off(64, 64), heard_off(67, 64)}));
}

// Two chords give 6 note-ons, then 6 note-offs and the message itself, 13 in all. The key release
// after it adds nothing because the key was forgotten.
TEST(MidiFxAllOff, EndsEverySoundingNoteAndPassesOne) {
    const auto c = fx(midifx::Chord{});
    ChainRig r(c);
    r.block(c, 64, {ev(NOTE_ON, 60, 100, 0, 0), ev(NOTE_ON, 70, 100, 0, 1), ev(ALL_NOTES_OFF, 0, 0, 0, 5),
                    ev(NOTE_OFF, 60, 0, 0, 6)});
    ASSERT_EQ(r.out.size(), 13u);
    EXPECT_EQ(r.out.back(), (Heard{ALL_NOTES_OFF, 0, 0, 5}));
    EXPECT_TRUE(hanging(r.out).empty());
    // hanging() clears its counts at ALL_NOTES_OFF and would pass without any note-off, so the
    // individual releases are checked here.
    for (std::size_t i = 6; i < 12; ++i) EXPECT_EQ(r.out[i].kind, NOTE_OFF);
}

TEST(MidiFxLimits, OnCapFromTheCallersRoom) {
    const auto f = fx(midifx::Scale{midifx::Scale{0, midifx::ScaleKind::Chromatic, 0}});
    auto st = midifx::MidiFxState::make(f);
    midi::EvList list(512);
    // 100 notes in, while the output holds at most 83 note-ons may start.
    for (int i = 0; i < 100; ++i) list.push(ev(NOTE_ON, static_cast<std::uint8_t>(i), 90, 0, 0));
    st->run(f, midifx::BlockTime{0, 64, 120, 48000, true}, list, false);
    EXPECT_EQ(st->out.on_cap, 85u);
    EXPECT_EQ(list.size(), 84u);
    // Releasing them all: every started note ends.
    list.clear();
    // All 100 keys are released, but keys whose note was refused have nothing to end. The 84
    // events are the releases of the notes that did start.
    for (int i = 0; i < 100; ++i) list.push(ev(NOTE_OFF, static_cast<std::uint8_t>(i), 0, 0, 0));
    st->run(f, midifx::BlockTime{0, 64, 120, 48000, true}, list, false);
    EXPECT_EQ(list.size(), 84u);
    // Below 256 of room nothing starts, but note-offs pass.
    midi::EvList small(100);
    small.push(ev(NOTE_ON, 1, 90, 0, 0));
    st->run(f, midifx::BlockTime{0, 64, 120, 48000, true}, small, false);
    EXPECT_EQ(small.size(), 0u);
}

// Note-offs take precedence when space runs out. A lost controller can be made up for, a lost
// note-off leaves a note sounding.
TEST(MidiFxLimits, FullListsStillEndEveryNote) {
    midifx::NoteLength from;
    from.mode = midifx::LenMode::FromInput;
    from.gate = 2.0f;
    for (const auto& f : {fx(midifx::Chord{}), fx(from), fx(midifx::Scale{}), fx(midifx::Velocity{})}) {
        ChainRig r(f);
        r.list = midi::EvList(300);  // on_cap 14: four chords fit
        r.block(f, 64, {ev(NOTE_ON, 40, 90, 0, 0), ev(NOTE_ON, 50, 90, 0, 1), ev(NOTE_ON, 60, 90, 0, 2),
                        ev(NOTE_ON, 70, 90, 0, 3)});
        // A flood of controllers fills the list; the releases still get through.
        std::vector<midi::Ev> flood;
        // The 290 controllers and 4 releases fit into 300 as input. For the chord, though, 4 keys
        // end 12 pitches, and 290 + 12 = 302 does not fit as output.
        for (int i = 0; i < 290; ++i) flood.push_back(ev(midi::CONTROLLER, 1, static_cast<std::uint8_t>(i % 128), 0, 0));
        for (std::uint8_t n : {40, 50, 60, 70}) flood.push_back(ev(NOTE_OFF, n, 0, 0, 9));
        r.block(f, 64, flood);
        // Empty blocks give room for any note-off that had to wait, and time for the notes of gate
        // 2 to reach their doubled length.
        for (int b = 0; b < 4; ++b) r.block(f, 64);
        std::size_t ons = 0;
        for (const Heard& e : r.out) ons += e.kind == NOTE_ON;
        EXPECT_GE(ons, 4u) << f.kind();
        EXPECT_TRUE(hanging(r.out).empty()) << f.kind();
    }
}

TEST(MidiFxLimits, EmptyBlockClampsFramesAndKeepsTheClock) {
    const auto f = fx(midifx::Chord{});
    auto st = midifx::MidiFxState::make(f);
    midi::EvList list(8704);
    list.push(ev(NOTE_ON, 60, 90, 0, 30));
    // With no frames in the block, the offset of 30 is pulled to 0. The chord is still built, but
    // the clock stands still.
    st->run(f, midifx::BlockTime{0, 0, 120, 48000, true}, list, false);
    ASSERT_EQ(list.size(), 3u);
    for (const midi::Ev& e : list) EXPECT_EQ(e.offset, 0u);
    EXPECT_EQ(st->clock, 0u);
}

TEST(MidiFxChain, KindsKeyAndOneStatePerEntry) {
    std::vector<std::pair<bool, midifx::MidiFx>> chain{{true, fx(midifx::NoteLength{})}, {false, fx(midifx::Arp{})}};
    // The key joins the kinds in chain order. It lists the second entry although that is switched
    // off, and it ignores every setting, so it changes just when the kinds or their order do.
    EXPECT_EQ(midifx::chain_kinds(chain), "Note Length|Arpeggiator");
    chain[0].second = fx(midifx::NoteLength{midifx::LenMode::FromInput});
    chain[1].first = true;
    EXPECT_EQ(midifx::chain_kinds(chain), "Note Length|Arpeggiator") << "field edits and heard_on flags keep the key";
    EXPECT_EQ(midifx::chain_kinds(std::vector<std::pair<bool, midifx::MidiFx>>{}), "");
    const auto states = midifx::make_states(chain);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->kind, 3);
    EXPECT_EQ(states[1]->kind, 1);
    // Every state starts from this fixed seed, which makes random effects repeat from run to run.
    EXPECT_EQ(states[0]->rng, 0x9E3779B97F4A7C15ull);
}

// A long scripted stream through every kind: no note-heard_on is left without its
// note-heard_off (the whole output list is checked), and running allocates nothing.
TEST(MidiFxStream, EveryKindEndsEveryNoteAndAllocatesNothing) {
    midifx::NoteLength from;
    from.mode = midifx::LenMode::FromInput;
    from.gate = 1.5f;
    midifx::NoteLength up;
    up.trigger = midifx::Trigger::NoteOff;
    midifx::Random rnd;
    rnd.sign = midifx::RandSign::Bi;
    rnd.choices = 4;
    midifx::Velocity vel;
    vel.random = 30;
    midifx::Pitch pitch;
    pitch.mode = midifx::RangeMode::Fold;
    pitch.lowest = 40;
    pitch.range = 30;
    pitch.transpose = 7;
    midifx::Chord chord;
    chord.notes[2] = {true, -12, 0.5f};
    const std::vector<midifx::MidiFx> kinds{fx(chord),         fx(midifx::NoteLength{}), fx(from), fx(up), fx(pitch),
                                            fx(rnd),           fx(midifx::Scale{}),      fx(vel),  fx(midifx::Arp{})};
    for (const auto& f : kinds) {
        ChainRig r(f);
        std::uint64_t seed = 12345;
        auto next = [&] {
            // A generator with a fixed seed, so a failure can be repeated. The unsigned product
            // wraps, and the shift keeps the upper 31 bits, since the low bits of such a generator
            // repeat quickly.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<std::uint32_t>(seed >> 33);
        };
        // Tracks the keys held, so that each key strictly alternates between press and release, as
        // on a real keyboard.
        std::array<bool, 128> down{};
        std::size_t allocs = 0;
        for (int b = 0; b < 300; ++b) {
            std::vector<midi::Ev> in;
            std::uint64_t at = 0;
            for (int k = next() % 6; k > 0; --k) {
                // Frames never go backwards within a block and stop at 255, the last frame of a
                // block of 256.
                at = std::min<std::uint64_t>(at + next() % 60, 255);
                const auto n = static_cast<std::uint8_t>(36 + next() % 48);
                if (down[n]) {
                    in.push_back(ev(NOTE_OFF, n, 0, 0, at));
                    down[n] = false;
                } else {
                    in.push_back(ev(NOTE_ON, n, static_cast<std::uint8_t>(1 + next() % 127), 0, at));
                    down[n] = true;
                }
            }
            // The last five of every 50 blocks run bypassed, so keys are pressed and released
            // across both switches.
            const bool bypass = b % 50 > 44;
            r.list.clear();
            for (const auto& e : in) r.list.push(e);
            {
                // Covers run alone. Filling the input and collecting the output use growing
                // vectors, whose allocations must not be counted.
                alloc_counter::Scope scope;
                r.st->run(f, midifx::BlockTime{static_cast<std::int64_t>(r.now), 256, 120, 48000, true}, r.list,
                          bypass);
                // Memory given back counts as well, because freeing on the audio path can block
                // just as allocating can.
                allocs += scope.allocs() + scope.freed();
            }
            for (const midi::Ev& e : r.list) r.out.push_back({e.kind, e.d1, e.d2, r.now + e.offset});
            r.now += 256;
        }
        // Keys still down at the end must be let go first; their notes would rightly count as
        // sounding.
        std::vector<midi::Ev> last;
        for (int n = 0; n < 128; ++n)
            if (down[n]) last.push_back(ev(NOTE_OFF, static_cast<std::uint8_t>(n), 0, 0, 0));
        r.block(f, 256, last);
        // 102400 more frames let every scheduled length run out before the check.
        for (int b = 0; b < 400; ++b) r.block(f, 256);
        EXPECT_EQ(allocs, 0u) << f.kind();
        EXPECT_TRUE(hanging(r.out).empty()) << f.kind();
        // Guards against a pass without content: an effect that put out nothing would leave no
        // note hanging either.
        EXPECT_GT(r.out.size(), 50u) << f.kind();
    }
}

}  // namespace
