/*
 * Checks the MIDI parser, the per-channel expression tracker, the conversions between event values
 * and MIDI bytes, the quantizer and the bounded event list against values worked out by hand. Most
 * tests loop over a table of inputs and wanted results, with a trace text that names the failing
 * row; a few sweep whole byte ranges and check limits instead of exact results. The parser is
 * given one message at a time, while a tracker carries the held key of a channel from one message
 * to the next, so the order of steps within a tracker case matters. The quantizer takes its tempo
 * from a map object, and two small maps here stand in for a timeline.
 */
#include "base/midi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "midi_events.hpp"

namespace {

using events::ev;
using Bytes = std::vector<std::uint8_t>;

// Spells out each field so that a failed comparison can be read. std::to_string prints floats with
// six decimals, so 0.9998779296875 becomes 0.999878 and two close values can give the same text;
// callers therefore compare the events themselves as well.
std::string show(const std::optional<midi::Ev>& e) {
    if (!e) return "none";
    return "kind " + std::to_string(e->kind) + " d1 " + std::to_string(e->d1) + " d2 " +
           std::to_string(e->d2) + " pad " + std::to_string(e->pad) + " value " +
           std::to_string(e->value) + " offset " + std::to_string(e->offset);
}

// An empty vector may hand over a null pointer together with size 0, so the parser has to accept
// that pair.
std::optional<midi::Ev> parse(const Bytes& b) { return midi::parse(b.data(), b.size()); }

// ---------------------------------------------------------------- parse

struct ParseCase {
    const char* what;
    Bytes bytes;
    // std::nullopt means that the message must give no event at all.
    std::optional<midi::Ev> want;
};

TEST(MidiParse, MessagesGiveTheirEvents) {
    using namespace midi;
    // Data bytes lose their top bit: 0xBC becomes 60, 0xE4 becomes 100 and 0xFB becomes 123.
    // Masking comes before the special cases, so velocity 0x80 counts as 0 and turns the note-on
    // into a note-off. A bend is (d1 + 128 * d2 - 8192) / 4096: bytes 127, 127 give 16383, so 8191
    // / 4096 = 1.999755859375, and bytes 1, 64 give one step, 1 / 4096. For an expression event d1
    // is the key and d2 the dimension.
    const std::vector<ParseCase> cases = {
        {"empty message", {}, std::nullopt},
        {"lone note-on status", {0x90}, std::nullopt},
        {"data byte first", {60, 100, 0}, std::nullopt},
        {"data byte 0x7F first", {0x7F, 60, 100}, std::nullopt},
        {"note on", {0x90, 60, 100}, ev(NOTE_ON, 60, 100)},
        {"note on, channel 16", {0x9F, 60, 100}, ev(NOTE_ON, 60, 100)},
        {"note on, velocity 0 is note off", {0x90, 60, 0}, ev(NOTE_OFF, 60)},
        {"note on, velocity 0x80 masks to 0: note off", {0x90, 60, 0x80}, ev(NOTE_OFF, 60)},
        {"note on, two bytes", {0x90, 60}, std::nullopt},
        {"note on, data bytes masked", {0x90, 0xBC, 0xFF}, ev(NOTE_ON, 60, 127)},
        {"note off, two bytes", {0x80, 60}, ev(NOTE_OFF, 60)},
        {"note off, release velocity dropped", {0x85, 60, 99}, ev(NOTE_OFF, 60)},
        {"note off, lone status", {0x80}, std::nullopt},
        {"poly pressure full", {0xA0, 60, 127}, ev(EXPRESSION, 60, DIM_POLY_PRESSURE, 1.0f)},
        {"poly pressure zero", {0xA3, 61, 0}, ev(EXPRESSION, 61, DIM_POLY_PRESSURE, 0.0f)},
        {"poly pressure, two bytes", {0xA0, 60}, std::nullopt},
        {"controller 123 is all notes off", {0xB0, 123, 99}, ev(ALL_NOTES_OFF)},
        {"controller 123 masked from 0xFB", {0xB2, 0xFB, 0}, ev(ALL_NOTES_OFF)},
        {"controller 74", {0xB0, 74, 64}, ev(CONTROLLER, 74, 64)},
        {"controller 120 stays a controller", {0xB0, 120, 0}, ev(CONTROLLER, 120, 0)},
        {"controller, two bytes", {0xB0, 7}, std::nullopt},
        {"program change", {0xC0, 5}, std::nullopt},
        {"channel pressure", {0xD0, 100}, ev(CHANNEL_PRESSURE, 100)},
        {"channel pressure masked", {0xD1, 0xE4}, ev(CHANNEL_PRESSURE, 100)},
        {"channel pressure, lone status", {0xD0}, std::nullopt},
        {"bend full down", {0xE0, 0, 0}, ev(PITCH_BEND, 0, 0, -2.0f)},
        {"bend centre", {0xE0, 0, 64}, ev(PITCH_BEND, 0, 0, 0.0f)},
        {"bend full up", {0xE0, 127, 127}, ev(PITCH_BEND, 0, 0, 1.999755859375f)},
        {"bend one step up, LSB first", {0xE0, 1, 64}, ev(PITCH_BEND, 0, 0, 1.0f / 4096.0f)},
        {"bend, two bytes", {0xE0, 0}, std::nullopt},
        {"clock", {0xF8}, std::nullopt},
        {"system exclusive", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, std::nullopt},
        {"song position", {0xF2, 0, 8}, std::nullopt},
        {"reset", {0xFF}, std::nullopt},
        {"longer buffer: only the first message counts", {0x90, 60, 100, 0x80, 60, 0},
         ev(NOTE_ON, 60, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The text comparison gives a readable failure; the one after it is exact.
        EXPECT_EQ(show(parse(c.bytes)), show(c.want));
        EXPECT_EQ(parse(c.bytes), c.want);
    }
}

TEST(MidiParse, NullBufferGivesNoEvent) {
    // The length claims three readable bytes, so a check of the length alone would not stop the
    // read through the null pointer. The tracker has its own entry point and is held to the same
    // rule.
    EXPECT_FALSE(midi::parse(nullptr, 3).has_value());
    midi::MpeTracker t;
    EXPECT_FALSE(t.track(nullptr, 3).has_value());
}

// Every status byte with data bytes from the whole byte range: whatever is
// made stays inside the ranges consumers rely on.
TEST(MidiParse, AnyBytesStayInRange) {
    // The values sit on the edges and on the controllers with a meaning of their own. 128, 202,
    // 251 and 255 are 0, 74, 123 and 127 with the top bit set, so they must reach the same
    // branches after masking.
    const std::uint8_t data[] = {0, 1, 63, 64, 74, 123, 127, 128, 202, 251, 255};
    for (int s = 0; s < 256; ++s) {
        for (std::uint8_t d1 : data) {
            for (std::uint8_t d2 : data) {
                // The array holds three bytes in every round; just the length passed on varies, so
                // short messages of each status are covered too.
                for (std::size_t n = 0; n <= 3; ++n) {
                    const std::uint8_t b[3] = {static_cast<std::uint8_t>(s), d1, d2};
                    const auto e = midi::parse(b, n);
                    if (!e) continue;
                    SCOPED_TRACE(show(e));
                    // NO_EVENT marks the absence of an event in a stored Ev, so the parser must
                    // not return it. The comparison also requires each kind the parser makes to be
                    // numbered below it.
                    EXPECT_LT(e->kind, midi::NO_EVENT);
                    EXPECT_LE(e->d1, 127);
                    EXPECT_LE(e->d2, 127);
                    EXPECT_EQ(e->pad, 0);
                    EXPECT_EQ(e->offset, 0u);
                    if (e->kind == midi::NOTE_ON) {
                        // Velocity 0 has already become a note-off, so consumers may take a
                        // note-on as a real start.
                        EXPECT_GE(e->d2, 1);
                    }
                    if (e->kind == midi::NOTE_OFF) {
                        EXPECT_EQ(e->d2, 0);
                    }
                    if (e->kind == midi::PITCH_BEND) {
                        EXPECT_GE(e->value, -2.0f);
                        // The upper limit is open because the largest 14-bit number, 16383, lies
                        // 8191 steps above the centre and not 8192.
                        EXPECT_LT(e->value, 2.0f);
                    }
                    if (e->kind == midi::EXPRESSION) {
                        EXPECT_GE(e->value, 0.0f);
                        EXPECT_LE(e->value, 1.0f);
                    }
                }
            }
        }
    }
}

// The bend value is exact: every 14-bit number comes back from it.
TEST(MidiParse, BendRoundTripsEveryValue) {
    for (int v = 0; v < 16384; ++v) {
        // The low seven bits go first. For v = 8193 the data bytes are 1 and 64, which is one step
        // above the centre.
        const std::uint8_t b[3] = {0xE0, static_cast<std::uint8_t>(v & 127),
                                   static_cast<std::uint8_t>(v >> 7)};
        const auto e = midi::parse(b, 3);
        // An ASSERT leaves the test at the first failure, which protects the dereference below and
        // avoids thousands of equal reports.
        ASSERT_TRUE(e.has_value());
        // Exact equality is fair here: each value is a whole number of 1/4096 steps and fits a
        // float without rounding. For example -2.0 * 4096 + 8192 = 0.
        ASSERT_EQ(static_cast<double>(e->value) * 4096.0 + 8192.0, static_cast<double>(v));
        ASSERT_EQ(midi::bend_to_raw(e->value), v);
    }
}

// ---------------------------------------------------------------- tracker

struct Step {
    Bytes bytes;
    // The tracker's own answer to this message; std::nullopt where the message just updates the
    // slot or is ignored.
    std::optional<midi::Ev> want;
};

struct TrackCase {
    const char* what;
    // Played in order into one tracker, so a step's wanted answer depends on the slot the earlier
    // steps left behind.
    std::vector<Step> steps;
};

TEST(MidiMpeTracker, SequencesGiveExpressionForTheHeldNote) {
    using namespace midi;
    const auto none = std::optional<Ev>{};
    // Each channel has one slot with one key. A note-on overwrites it, and a note-off clears it
    // just when the key matches: with 64 held, a note-off for 60 changes nothing. Bend comes out
    // at half the parser's scale, so full down is -1 and full up is 8191 / 8192 = 0.9998779296875.
    // Pressure and timbre are the masked data byte divided by 127. Controller 123 does not free
    // the slot, as the last case shows: pressure still reaches key 60 after it.
    const std::vector<TrackCase> cases = {
        {"bend on a held channel",
         {{{0x90, 60, 100}, none},
          {{0xE0, 0, 0}, ev(EXPRESSION, 60, DIM_BEND, -1.0f)},
          {{0xE0, 0, 64}, ev(EXPRESSION, 60, DIM_BEND, 0.0f)},
          {{0xE0, 127, 127}, ev(EXPRESSION, 60, DIM_BEND, 0.9998779296875f)}}},
        {"timbre and pressure on a held channel",
         {{{0x90, 60, 100}, none},
          {{0xB0, 74, 127}, ev(EXPRESSION, 60, DIM_TIMBRE, 1.0f)},
          {{0xB0, 74, 0}, ev(EXPRESSION, 60, DIM_TIMBRE, 0.0f)},
          {{0xD0, 127}, ev(EXPRESSION, 60, DIM_PRESSURE, 1.0f)},
          {{0xD0, 0xFF}, ev(EXPRESSION, 60, DIM_PRESSURE, 1.0f)}}},
        {"second note takes over the slot; note off of the first leaves it",
         {{{0x91, 60, 100}, none},
          {{0x91, 64, 100}, none},
          {{0x81, 60, 0}, none},
          {{0xD1, 127}, ev(EXPRESSION, 64, DIM_PRESSURE, 1.0f)},
          {{0x81, 64, 0}, none},
          {{0xD1, 127}, none}}},
        {"no held note: nothing",
         {{{0xE0, 0, 0}, none}, {{0xD0, 5}, none}, {{0xB0, 74, 5}, none}}},
        {"channels are separate",
         {{{0x90, 60, 100}, none},
          {{0xE1, 0, 0}, none},
          {{0xEF, 0, 0}, none},
          {{0xE0, 0, 0}, ev(EXPRESSION, 60, DIM_BEND, -1.0f)}}},
        {"note on with velocity 0 ends the note",
         {{{0x90, 60, 100}, none}, {{0x90, 60, 0}, none}, {{0xD0, 1}, none}}},
        {"velocity 0x80 neither starts nor keeps a note",
         {{{0x90, 60, 0x80}, none},
          {{0xD0, 1}, none},
          {{0x90, 61, 100}, none},
          {{0x90, 61, 0x80}, none},
          {{0xD0, 1}, none}}},
        {"two-byte note off ends the note",
         {{{0x90, 60, 100}, none}, {{0x80, 60}, none}, {{0xD0, 1}, none}}},
        {"a lost note off keeps the slot until the next note on",
         {{{0x90, 60, 100}, none},
          {{0xD0, 127}, ev(EXPRESSION, 60, DIM_PRESSURE, 1.0f)},
          {{0x90, 62, 100}, none},
          {{0xD0, 127}, ev(EXPRESSION, 62, DIM_PRESSURE, 1.0f)}}},
        {"keys are masked",
         {{{0x90, 0xBC, 100}, none},
          {{0xD0, 0}, ev(EXPRESSION, 60, DIM_PRESSURE, 0.0f)},
          {{0x80, 0xBC}, none},
          {{0xD0, 0}, none}}},
        {"short and other messages on a held channel give nothing and change nothing",
         {{{0x90, 60, 100}, none},
          {{0x90, 61}, none},
          {{0xE0, 0}, none},
          {{0xB0, 74}, none},
          {{0xD0}, none},
          {{0xA0, 60, 127}, none},
          {{0xC0, 5}, none},
          {{0xB0, 1, 64}, none},
          {{0xB0, 123, 0}, none},
          {{0xF8}, none},
          {{60, 1, 1}, none},
          {{}, none},
          {{0xD0, 127}, ev(EXPRESSION, 60, DIM_PRESSURE, 1.0f)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tracker for each case, so that a held key cannot leak into the next one.
        MpeTracker t;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const auto& s = c.steps[i];
            const auto got = t.track(s.bytes.data(), s.bytes.size());
            // Both checks are EXPECTs, so the remaining steps still run after a mismatch and show
            // how far the state has drifted.
            EXPECT_EQ(show(got), show(s.want));
            EXPECT_EQ(got, s.want);
        }
    }
}

TEST(MidiMpeTracker, NewTrackerHoldsNothing) {
    midi::MpeTracker t;
    for (const auto& s : t.slots) EXPECT_FALSE(s.held);
}

// Silence from the tracker does not mean the message is void: with no key held, the same bytes
// still give a plain channel bend from the parser, at the parser's scale of -2 to just under 2.
TEST(MidiMpeTracker, BendOnFreeChannelStillParses) {
    midi::MpeTracker t;
    const Bytes b = {0xE3, 0, 0};
    EXPECT_FALSE(t.track(b.data(), b.size()).has_value());
    EXPECT_EQ(parse(b), ev(midi::PITCH_BEND, 0, 0, -2.0f));
}

TEST(MidiMpeTracker, TimbreComesWithTheControllerFromTheParser) {
    midi::MpeTracker t;
    const Bytes on = {0x90, 48, 90};
    const Bytes cc = {0xB0, 74, 64};
    t.track(on.data(), on.size());
    // One message gives two events: the tracker's timbre for key 48 and the parser's controller
    // 74. Using the one does not replace the other.
    EXPECT_EQ(t.track(cc.data(), cc.size()), ev(midi::EXPRESSION, 48, midi::DIM_TIMBRE, 64.0f / 127.0f));
    EXPECT_EQ(parse(cc), ev(midi::CONTROLLER, 74, 64));
}

// The tracker never answers a message that the parser drops (so no
// expression event is lost by the input callback dropping the message).
TEST(MidiMpeTracker, OnlyAnswersMessagesTheParserAccepts) {
    const std::uint8_t data[] = {0, 60, 74, 123, 127, 128, 202, 255};
    for (int s = 0; s < 256; ++s) {
        for (std::uint8_t d1 : data) {
            for (std::uint8_t d2 : data) {
                for (std::size_t n = 0; n <= 3; ++n) {
                    // Made anew for each combination, because the message under test may itself
                    // end or replace the held note.
                    midi::MpeTracker t;
                    // The low four bits of the status are the channel, so key 60 is held on the
                    // channel that the message addresses. Without this the tracker would have no
                    // note to answer for and the checks below would hardly run.
                    const std::uint8_t on[3] = {static_cast<std::uint8_t>(0x90 | (s & 15)), 60, 100};
                    t.track(on, 3);
                    const std::uint8_t b[3] = {static_cast<std::uint8_t>(s), d1, d2};
                    const auto e = t.track(b, n);
                    if (!e) continue;
                    SCOPED_TRACE(show(e));
                    EXPECT_TRUE(midi::parse(b, n).has_value());
                    EXPECT_EQ(e->kind, midi::EXPRESSION);
                    EXPECT_EQ(e->d1, 60);
                    // This relies on the numbering of the dimensions: pressure, which the sweep
                    // also produces, has to lie between DIM_BEND and DIM_TIMBRE.
                    EXPECT_GE(e->d2, midi::DIM_BEND);
                    EXPECT_LE(e->d2, midi::DIM_TIMBRE);
                    // Bend is what needs the negative half; pressure and timbre start at 0.
                    EXPECT_GE(e->value, -1.0f);
                    EXPECT_LE(e->value, 1.0f);
                }
            }
        }
    }
}

// ---------------------------------------------------------------- names and bytes

TEST(MidiNoteName, KeysGiveNameAndOctave) {
    // The name comes from key % 12 and the octave from key / 12 - 2: key 60 gives 5 - 2, so C3,
    // and 127 = 10 * 12 + 7 gives G8. Keys above 127 are not masked here: 255 = 21 * 12 + 3 gives
    // D#19.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "C-2"},  {1, "C#-2"}, {11, "B-2"},  {12, "C-1"},  {23, "B-1"},  {24, "C0"},
        {36, "C1"},  {59, "B2"},  {60, "C3"},   {61, "C#3"},  {69, "A3"},   {127, "G8"},
        {128, "G#8"}, {255, "D#19"},
    };
    for (const auto& [key, name] : cases) {
        EXPECT_EQ(midi::note_name(static_cast<std::uint8_t>(key)), name) << "key " << key;
    }
}

TEST(MidiBytes, BendValueBackToFourteenBits) {
    struct C {
        float value;
        int want;
    };
    // The way back is value * 4096 + 8192, truncated and held to 0..16383: -0.5 gives 6144, and
    // 2.0 would give 16384, so it is cut to 16383. Infinities and NaN need handling before the
    // conversion to an integer, which C++ leaves undefined for values that do not fit. NaN becomes
    // 8192, which is no bend.
    const std::vector<C> cases = {
        {-2.0f, 0},      {0.0f, 8192},        {1.999755859375f, 16383},
        {-0.5f, 6144},   {2.0f, 16383},       {7.5f, 16383},
        {-3.0f, 0},      {0.00012207031f, 8192},  // half a step truncates
        {std::numeric_limits<float>::infinity(), 16383},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 8192},
    };
    for (const auto& c : cases) EXPECT_EQ(midi::bend_to_raw(c.value), c.want) << c.value;
}

// Pressure and other 0..1 values handed on as MIDI data bytes never exceed
// 127, even when an effect pushed the value above 1.
TEST(MidiBytes, UnitValueToDataByte) {
    struct C {
        float value;
        int want;
    };
    // The value is scaled by 127, rounded and limited. 1.01 * 127 is about 128.3, which would no
    // longer be a data byte. NaN becomes 0 here, not a middle value as with the bend.
    const std::vector<C> cases = {
        {0.0f, 0},    {1.0f, 127},  {0.5f, 64},  // 63.5 rounds away from zero
        {1.01f, 127}, {1.7f, 127},  {2.0f, 127}, {-0.2f, 0},
        {std::numeric_limits<float>::infinity(), 127},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(midi::unit_to_raw(c.value), c.want) << c.value;
    // Each data byte must survive the trip through the parser's float and back. Rounding matters
    // for this: v / 127 may be stored slightly too low, and truncation could then lose a step.
    for (int v = 0; v <= 127; ++v) {
        const std::uint8_t b[3] = {0xA0, 60, static_cast<std::uint8_t>(v)};
        EXPECT_EQ(midi::unit_to_raw(midi::parse(b, 3)->value), v);
    }
}

TEST(MidiEv, StoredNoEvent) {
    // or_none turns an optional into a plain Ev, with the kind NO_EVENT in place of an empty
    // optional; an event that is present passes through unchanged.
    EXPECT_EQ(midi::Ev::or_none(std::nullopt).kind, midi::NO_EVENT);
    const auto on = ev(midi::NOTE_ON, 60, 1);
    EXPECT_EQ(midi::Ev::or_none(on), on);
}

// ---------------------------------------------------------------- quantizing

// Constant tempo: 120 bpm at 48000 Hz.
struct SteadyMap {
    // 48000 frames a second at 2 beats a second. The quantizer needs no more from a map than
    // beat_at and time_at, which have to be inverses of each other.
    double frames_per_beat = 24000.0;
    double beat_at(double frame) const { return frame / frames_per_beat; }
    double time_at(double beat) const { return beat * frames_per_beat; }
};

// 120 bpm up to beat 4 (frame 96000), 60 bpm from there.
struct ChangeMap {
    // Both branches give beat 4 at frame 96000, so the map has no jump there and time_at can undo
    // it on either side.
    double beat_at(double frame) const {
        return frame < 96000.0 ? frame / 24000.0 : 4.0 + (frame - 96000.0) / 48000.0;
    }
    double time_at(double beat) const {
        return beat < 4.0 ? beat * 24000.0 : 96000.0 + (beat - 4.0) * 48000.0;
    }
};

struct QuantCase {
    const char* what;
    // In frames relative to origin, so the place on the timeline is origin + start; want is
    // relative in the same way.
    std::int64_t start;
    std::int64_t origin;
    // Grid step in beats: 0.25 is 6000 frames on the steady map.
    double grid;
    float strength;
    // Where the second point of each pair of grid steps lies, as a share of the pair: 0.5 is
    // straight, 0.75 the latest.
    float swing;
    std::int64_t want;
};

TEST(MidiQuantize, OneNoteMovesToTheGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Frame 7000 is beat 0.29, nearest to 0.25, so 6000; half strength goes half of the way, to
    // 6500. With swing 0.75 the second point of the half-beat pair lies at 0.75 * 0.5 = 0.375, so
    // 8400 (beat 0.35) goes to 9000. The limits on swing show in the results: an unlimited 0.9
    // would put a point at beat 0.45 and leave 10800 alone, but it goes to 12000. With origin
    // 1000, start 6000 is absolute 7000, which moves to 6000 and is stored as 5000.
    const std::vector<QuantCase> cases = {
        {"beat 0.29 to 0.25", 7000, 0, 0.25, 1.0f, 0.5f, 6000},
        {"halfway ties to the earlier point", 9000, 0, 0.25, 1.0f, 0.5f, 6000},
        {"halfway past a pair ties to the earlier point", 21000, 0, 0.25, 1.0f, 0.5f, 18000},
        {"beat 0.45 to the next pair", 10800, 0, 0.25, 1.0f, 0.5f, 12000},
        {"on the grid stays", 18000, 0, 0.25, 1.0f, 0.5f, 18000},
        {"half strength", 7000, 0, 0.25, 0.5f, 0.5f, 6500},
        {"zero strength", 7000, 0, 0.25, 0.0f, 0.5f, 7000},
        {"strength above 1 acts as 1", 7000, 0, 0.25, 1.5f, 0.5f, 6000},
        {"strength below 0 acts as 0", 7000, 0, 0.25, -0.5f, 0.5f, 7000},
        {"strength not a number acts as 0", 7000, 0, 0.25, nan, 0.5f, 7000},
        {"swing 0.75: beat 0.35 to 0.375", 8400, 0, 0.25, 1.0f, 0.75f, 9000},
        {"swing 0.75: beat 0.1 to 0", 2400, 0, 0.25, 1.0f, 0.75f, 0},
        {"swing 0.75: beat 0.45 to 0.5", 10800, 0, 0.25, 1.0f, 0.75f, 12000},
        {"swing below 0.5 acts as 0.5", 3600, 0, 0.25, 1.0f, 0.3f, 6000},
        {"swing above 0.75 acts as 0.75", 10800, 0, 0.25, 1.0f, 0.9f, 12000},
        {"swing not a number is straight", 7000, 0, 0.25, 1.0f, nan, 6000},
        {"grid of one beat", 30000, 0, 1.0, 1.0f, 0.5f, 24000},
        {"zero grid changes nothing", 7000, 0, 0.0, 1.0f, 0.5f, 7000},
        {"negative grid changes nothing", 7000, 0, -0.25, 1.0f, 0.5f, 7000},
        {"grid not a number changes nothing", 7000, 0, std::nan(""), 1.0f, 0.5f, 7000},
        {"infinite grid changes nothing", 7000, 0, inf, 1.0f, 0.5f, 7000},
        {"huge grid changes nothing", 7000, 0, 1e308, 1.0f, 0.5f, 7000},
        {"origin counts: absolute 7000 to 6000", 6000, 1000, 0.25, 1.0f, 0.5f, 5000},
        {"rounds half away from zero", 7001, 0, 0.25, 0.5f, 0.5f, 6501},
        {"stops at timeline frame 0", -5000, 1000, 0.25, 1.0f, 0.5f, -1000},
        {"strength 0 still keeps it off negative time", -5000, 1000, 0.25, 0.0f, 0.5f, -1000},
        {"negative origin: not before the origin", 1000, -5000, 0.25, 1.0f, 0.5f, 0},
        {"negative origin, inside the clip", 8000, -1000, 0.25, 1.0f, 0.5f, 7000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An uneven length, so that a change to it by the quantizer would show: a note moves as a
        // whole and its end is not snapped.
        std::vector<midi::Note> notes = {{60, 100, c.start, 4321}};
        const std::vector<std::size_t> idx = {0};
        midi::quantize_some_in(notes, idx, c.origin, SteadyMap{}, c.grid, c.strength, c.swing);
        EXPECT_EQ(notes[0].start, c.want);
        EXPECT_EQ(notes[0].len, 4321);
        EXPECT_EQ(notes[0].pitch, 60);
        EXPECT_EQ(notes[0].vel, 100);
    }
}

TEST(MidiQuantize, GridFollowsTempoChanges) {
    // Beat 4.3 lies in the 60 bpm part: 96000 + 0.3 * 48000 = 110400; it
    // moves to beat 4.25 = 108000, not to a point of the 120 bpm grid.
    std::vector<midi::Note> notes = {{60, 100, 110400, 100}, {62, 100, 7000, 100}};
    const auto out = midi::quantize_in(notes, 0, ChangeMap{}, 0.25, 1.0f, 0.5f);
    ASSERT_EQ(out.size(), 2u);
    // The result is sorted by start, so the note given second comes out first.
    EXPECT_EQ(out[0], (midi::Note{62, 100, 6000, 100}));
    EXPECT_EQ(out[1], (midi::Note{60, 100, 108000, 100}));
}

TEST(MidiQuantize, ExtremePositionsStayDefined) {
    using L = std::numeric_limits<std::int64_t>;
    // Several of these sums of start and origin do not fit in 64 bits, and signed overflow is
    // undefined in C++, so the quantizer may not simply add the two.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {L::max(), L::max()}, {L::max(), 0}, {L::min(), 0},
        {L::min(), L::max()}, {0, L::min()}, {L::max(), L::min()},
    };
    for (const auto& [start, origin] : cases) {
        SCOPED_TRACE(std::to_string(start) + " from origin " + std::to_string(origin));
        std::vector<midi::Note> notes = {{60, 100, start, -7}};
        const std::vector<std::size_t> idx = {0};
        midi::quantize_some_in(notes, idx, origin, SteadyMap{}, 0.25, 1.0f, 0.5f);
        // The earliest start allowed is timeline frame 0, or the origin itself when that is not
        // positive. Only a positive origin is negated, because the negation of the smallest 64-bit
        // value would overflow.
        EXPECT_GE(notes[0].start, origin > 0 ? -origin : 0);
        EXPECT_EQ(notes[0].len, -7);
    }
}

TEST(MidiQuantize, SomeOnlyTouchesTheChosenNotes) {
    const std::vector<midi::Note> before = {
        {60, 100, 7000, 10}, {61, 100, 31000, 10}, {62, 100, 100, 10}};
    struct C {
        const char* what;
        std::vector<std::size_t> idx;
        std::vector<std::int64_t> want;
    };
    // Index 3 is the first one past the end of the three notes, and such indices are skipped
    // without stopping the rest. Frame 31000 is beat 1.29 and goes to 1.25, which is 30000; frame
    // 100 goes to 0.
    const std::vector<C> cases = {
        {"no indices", {}, {7000, 31000, 100}},
        {"only out of range", {3, 99, std::numeric_limits<std::size_t>::max()}, {7000, 31000, 100}},
        {"one note", {1}, {7000, 30000, 100}},
        {"out of range ones skipped, others done", {7, 0, 3, 1}, {6000, 30000, 100}},
        {"list order is kept (not sorted)", {0, 1, 2}, {6000, 30000, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto notes = before;
        midi::quantize_some_in(notes, c.idx, 0, SteadyMap{}, 0.25, 1.0f, 0.5f);
        ASSERT_EQ(notes.size(), before.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            // Compared by position: the last case leaves the earliest start at the end of the
            // list. Indices into the list therefore stay valid after the call, unlike with
            // quantize_in.
            EXPECT_EQ(notes[i].start, c.want[i]) << "note " << i;
            EXPECT_EQ(notes[i].pitch, before[i].pitch);
            EXPECT_EQ(notes[i].len, before[i].len);
        }
    }
}

TEST(MidiQuantize, AllNotesComeBackSortedByStartThenPitch) {
    // All but the last land on 6000; equal pitches keep their list order
    // (told apart by velocity).
    const std::vector<midi::Note> notes = {
        {64, 1, 7000, 10}, {60, 2, 6500, 20}, {60, 3, 5500, 30},
        {62, 4, 6000, 40}, {50, 5, 100, 50},
    };
    // Kept to show that quantize_in returns a new list and leaves the given one as it was.
    const auto copy = notes;
    const auto out = midi::quantize_in(notes, 0, SteadyMap{}, 0.25, 1.0f, 0.5f);
    // The order follows the moved starts, not the old ones: velocity 2 started at 6500 and
    // velocity 3 at 5500, yet 2 comes first, because both now start at 6000 and the sort is
    // stable.
    const std::vector<midi::Note> want = {
        {50, 5, 0, 50},    {60, 2, 6000, 20}, {60, 3, 6000, 30},
        {62, 4, 6000, 40}, {64, 1, 6000, 10},
    };
    EXPECT_EQ(out, want);
    EXPECT_EQ(notes, copy);
}

TEST(MidiQuantize, NoGridStillSorts) {
    const std::vector<midi::Note> notes = {
        {64, 1, 7000, 10}, {60, 2, 7000, 20}, {61, 3, 100, 30}, {60, 4, 7000, 40}};
    const std::vector<midi::Note> want = {
        {61, 3, 100, 30}, {60, 2, 7000, 20}, {60, 4, 7000, 40}, {64, 1, 7000, 10}};
    // A grid of 0 moves nothing, but callers can still count on sorted output.
    EXPECT_EQ(midi::quantize_in(notes, 0, SteadyMap{}, 0.0, 1.0f, 0.5f), want);
    EXPECT_TRUE(midi::quantize_in({}, 0, SteadyMap{}, 0.25, 1.0f, 0.5f).empty());
}

}  // namespace

// When the list is full, an event that ends notes may push out one that does not: first the newest
// note-on, then another event that ends nothing. Losing a note-on costs one note, while losing a
// note-off would leave a note sounding.
TEST(EvList, FullListsNeverLoseWhatEndsNotes) {
    using midi::Ev;
    auto on = [](std::uint8_t k) { return Ev{midi::NOTE_ON, k, 100, 0, 0.0f, 0}; };
    auto off = [](std::uint8_t k) { return Ev{midi::NOTE_OFF, k, 0, 0, 0.0f, 0}; };
    // Controller 64 counts as ending notes at value 0, but not at 127.
    const Ev pedal_up{midi::CONTROLLER, 64, 0, 0, 0.0f, 0};
    const Ev pedal_down{midi::CONTROLLER, 64, 127, 0, 0.0f, 0};

    // Room for three events, filled by the next three pushes.
    midi::EvList l(3);
    EXPECT_TRUE(l.push(on(1)));
    EXPECT_TRUE(l.push(pedal_down));
    EXPECT_TRUE(l.push(on(2)));
    EXPECT_FALSE(l.push(on(3)));       // a new note simply does not start
    EXPECT_FALSE(l.push(pedal_down));  // nor does anything else that ends nothing
    EXPECT_TRUE(l.push(off(1)));       // makes room: the newest note-on (2) goes
    // Key 1 is still there, so it was key 2 that went; the others keep their order.
    EXPECT_EQ(l[0].d1, 1);
    EXPECT_EQ(l[1].kind, midi::CONTROLLER);
    EXPECT_EQ(l[2].kind, midi::NOTE_OFF);
    EXPECT_TRUE(l.push_front(pedal_up));  // then the last note-on, at the front
    // Tells the pedal-up (0) from the note-on that stood here with velocity 100. The list is now
    // pedal-up, pedal-down, note-off 1.
    EXPECT_EQ(l[0].d2, 0);
    EXPECT_EQ(l.size(), 3u);
    EXPECT_TRUE(l.push(off(9)));  // no note-on left: the pedal-down goes
    EXPECT_EQ(l.size(), 3u);
    for (const Ev& e : l) EXPECT_TRUE(midi::ends_notes(e));
    EXPECT_FALSE(l.push(off(10)));  // only enders left: nothing may go

    // A default-made list has no capacity, so even an event that ends notes is refused, and push
    // reports that with false.
    midi::EvList none;
    EXPECT_FALSE(none.push(off(1)));  // a list without room holds nothing
}
