/*
 * Pins down the JSON form and the value rules of warp records and track icons, and how a track
 * carries its icon. Values go out through write and come back through read_ok, and results are
 * compared as exact text or exact values, so field order and number formatting count as part of
 * the format. Refused input goes through read_err, whose message is matched by a fixed part of its
 * text. Frame lists are shared, constant vectors that may be null, and null and empty lists have
 * to mean the same. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrange/trackicon.hpp"
#include "arrange/warp.hpp"
#include "json/codec.hpp"
#include "model/model.hpp"

#include "json_helpers.hpp"

namespace {

using jt::read_ok;
using jt::read_err;
using jt::starts_with;
using jt::write;

// An empty argument gives a list that exists and has no elements, which is not the same pointer
// value as nullptr; the tests use both.
warp::FrameList frames(std::vector<std::int64_t> v) {
    return std::make_shared<const std::vector<std::int64_t>>(std::move(v));
}

std::vector<std::int64_t> list(const warp::FrameList& l) { return l ? *l : std::vector<std::int64_t>{}; }

// ================================================================== warp

TEST(WarpWrite, CompactTextInFieldOrder) {
    warp::Warp w{97.5, 120.0, frames({0, 11025, 22050}), frames({0, 12000, 23000})};
    EXPECT_EQ(write(w), R"({"bpm":97.5,"tempo":120.0,"slices":[0,11025,22050],"places":[0,12000,23000]})");
}

// Slices are written even when null because reading demands the field, while places may be missing
// on reading and are dropped when null or empty.
TEST(WarpWrite, EmptyPlacesAreLeftOutAndMissingSlicesWrittenEmpty) {
    EXPECT_EQ(write(warp::Warp{100.0, 90.0, frames({0, 5}), nullptr}),
              R"({"bpm":100.0,"tempo":90.0,"slices":[0,5]})");
    EXPECT_EQ(write(warp::Warp{100.0, 90.0, frames({0, 5}), frames({})}),
              R"({"bpm":100.0,"tempo":90.0,"slices":[0,5]})");
    EXPECT_EQ(write(warp::Warp{1e-7, 0.0, nullptr, nullptr}), R"({"bpm":1e-7,"tempo":0.0,"slices":[]})");
}

TEST(WarpWrite, IndentedFormPutsOneNumberPerLine) {
    EXPECT_EQ(write(warp::Warp{120.0, 120.0, frames({0, -3}), frames({1, 2})}, true),
              "{\n"
              "  \"bpm\": 120.0,\n"
              "  \"tempo\": 120.0,\n"
              "  \"slices\": [\n"
              "    0,\n"
              "    -3\n"
              "  ],\n"
              "  \"places\": [\n"
              "    1,\n"
              "    2\n"
              "  ]\n"
              "}");
}

TEST(WarpRead, MissingPlacesIsEmptyAndKeysMayComeInAnyOrder) {
    // The tempo 128 has no decimal point and is still taken as a float. The unknown key is skipped
    // together with its array.
    const warp::Warp w = read_ok<warp::Warp>(R"({"slices":[0,300],"tempo":128,"bpm":64.25,"other":[1]})");
    EXPECT_EQ(w.bpm, 64.25);
    EXPECT_EQ(w.tempo, 128.0);
    ASSERT_TRUE(w.slices);
    EXPECT_EQ(*w.slices, (std::vector<std::int64_t>{0, 300}));
    EXPECT_TRUE(list(w.places).empty());
}

// The array form goes by position: bpm, tempo, slices, places. The last may be missing and then
// reads as no places.
TEST(WarpRead, ArrayFormOfThreeOrFourElements) {
    const warp::Warp three = read_ok<warp::Warp>("[100, 120, [0, 10]]");
    EXPECT_EQ(three, (warp::Warp{100.0, 120.0, frames({0, 10}), nullptr}));
    const warp::Warp four = read_ok<warp::Warp>("[100, 120, [0, 10], [0, 12]]");
    EXPECT_EQ(list(four.places), (std::vector<std::int64_t>{0, 12}));
}

// Missing fields are reported in field order, so a text with slices alone complains about bpm.
// Null does not count as left out: places may be absent but not null. In the array form two
// elements are too few and a fifth is refused as trailing text.
TEST(WarpRead, Errors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{}", "missing field `bpm`"},
        {R"({"slices":[]})", "missing field `bpm`"},
        {R"({"bpm":1})", "missing field `tempo`"},
        {R"({"bpm":1,"tempo":2})", "missing field `slices`"},
        {R"({"bpm":1,"tempo":2,"slices":null})", "invalid type: null, expected a sequence"},
        {R"({"bpm":1,"tempo":2,"slices":[],"places":null})", "invalid type: null, expected a sequence"},
        {R"({"bpm":1,"tempo":2,"slices":[0.5]})", "invalid type: floating point `0.5`, expected i64"},
        {R"({"bpm":1,"tempo":2,"slices":[],"bpm":1})", "duplicate field `bpm`"},
        {R"({"bpm":"fast","tempo":2,"slices":[]})", "invalid type: string \"fast\", expected f64"},
        {"[100, 120]", "invalid length 2, expected struct Warp with 4 elements"},
        {"[100, 120, [], [], []]", "trailing characters"},
        {"true", "invalid type: boolean `true`, expected struct Warp"},
    };
    for (const auto& c : cases) {
        const std::string err = read_err<warp::Warp>(c.text);
        // The message goes on with the position, so just its beginning is compared. The line is 1
        // because the texts have no line breaks.
        EXPECT_TRUE(starts_with(err, c.error)) << c.text << " gave: " << err;
        EXPECT_NE(err.find(" at line 1 column "), std::string::npos) << err;
    }
}

TEST(WarpRoundTrip, BothLayoutsGiveTheSameRecord) {
    // One third needs enough digits to read back as the same double, and 9007199254740993 is 2^53
    // + 1, which would turn into 9007199254740992 if integers passed through a double.
    const warp::Warp w{1.0 / 3.0, 133.33, frames({0, 1, 9007199254740993, -4}), frames({0, 2, 3, 4})};
    for (bool indented : {false, true}) {
        const warp::Warp back = read_ok<warp::Warp>(write(w, indented));
        EXPECT_EQ(back, w);
        EXPECT_EQ(write(back), write(w));
    }
}

TEST(WarpRecord, EqualityTreatsAbsentAndEmptyListsAlike) {
    EXPECT_EQ((warp::Warp{1, 2, nullptr, nullptr}), (warp::Warp{1, 2, frames({}), frames({})}));
    EXPECT_NE((warp::Warp{1, 2, frames({0}), nullptr}), (warp::Warp{1, 2, frames({1}), nullptr}));
    // Equality looks at the stored lists, not at what place gives: both of these records place
    // slice 0 at 0, yet they differ.
    EXPECT_NE((warp::Warp{1, 2, frames({0}), nullptr}), (warp::Warp{1, 2, frames({0}), frames({0})}));
    EXPECT_NE((warp::Warp{1, 2, frames({0}), nullptr}), (warp::Warp{1, 3, frames({0}), nullptr}));
}

TEST(WarpRecord, CopiesShareTheirLists) {
    const warp::Warp w{1, 2, frames({0, 4}), frames({0, 5})};
    const warp::Warp copy = w;
    // Compares pointers, not contents. The lists are constant, so a copy can share them without
    // one holder changing the other's.
    EXPECT_EQ(copy.slices.get(), w.slices.get());
    EXPECT_EQ(copy.places.get(), w.places.get());
}

// Places are used as a whole or not at all. With three slices and places {0, 150}, place(1) is 100
// from the slices, not 150; with four places, place(0) is 0 and not 5.
TEST(WarpRecord, PlaceUsesPlacesOnlyWhenThereIsOnePerSlice) {
    const struct {
        std::vector<std::int64_t> slices;
        std::vector<std::int64_t> places;
        std::vector<std::int64_t> want;
    } cases[] = {
        {{0, 100, 200}, {0, 150, 260}, {0, 150, 260}},
        {{0, 100, 200}, {}, {0, 100, 200}},
        {{0, 100, 200}, {0, 150}, {0, 100, 200}},
        {{0, 100, 200}, {5, 150, 260, 400}, {0, 100, 200}},
    };
    for (const auto& c : cases) {
        const warp::Warp w{120, 120, frames(c.slices), frames(c.places)};
        std::vector<std::int64_t> got;
        for (std::size_t i = 0; i < w.slice_count(); ++i) got.push_back(w.place(i));
        EXPECT_EQ(got, c.want) << "places count " << c.places.size();
    }
}

TEST(WarpRecord, PlacePastTheSlicesIsZeroNotAnOverrun) {
    EXPECT_EQ((warp::Warp{1, 1, nullptr, nullptr}).place(0), 0);
    EXPECT_EQ((warp::Warp{1, 1, frames({7}), frames({9})}).place(1), 0);
}

// ================================================================== track icons

TEST(TrackIcon, SeventeenKindsWriteAndReadByFileNameInOrder) {
    const char* want[] = {"Note", "Wave",  "Keys", "Synth", "Drums",   "Pads", "Bass", "Guitar", "Mic",
                          "Strings", "Brass", "Pad", "Organ", "Sampler", "Fx", "Bus", "Master"};
    // ASSERT stops the test here on a mismatch; the loop below runs to kind_count and could read
    // past the end of want.
    ASSERT_EQ(std::size(want), trackicon::kind_count);
    for (std::size_t i = 0; i < trackicon::kind_count; ++i) {
        const auto k = static_cast<trackicon::TrackIcon>(i);
        const std::string text = std::string("\"") + want[i] + "\"";
        EXPECT_EQ(write(k), text);
        EXPECT_STREQ(trackicon::file_name(k), want[i]);
        EXPECT_EQ(read_ok<trackicon::TrackIcon>(text), k);
        EXPECT_EQ(read_ok<trackicon::TrackIcon>(std::string("{\"") + want[i] + "\": null}"), k);
    }
}

TEST(TrackIcon, DisplayNamesAndWhichKindsCanBePicked) {
    using trackicon::TrackIcon;
    const struct {
        TrackIcon kind;
        const char* display;
        bool pickable;
    } cases[] = {
        {TrackIcon::Note, "Instrument", true},   {TrackIcon::Wave, "Audio", true},
        {TrackIcon::Keys, "Piano", true},        {TrackIcon::Drums, "Drum kit", true},
        {TrackIcon::Pads, "Drum pads", true},    {TrackIcon::Mic, "Vocals", true},
        {TrackIcon::Brass, "Brass and wind", true}, {TrackIcon::Fx, "Effects", true},
        {TrackIcon::Bus, "Bus", false},          {TrackIcon::Master, "Master", false},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(trackicon::display_name(c.kind), c.display);
        EXPECT_EQ(trackicon::pickable(c.kind), c.pickable) << c.display;
    }
    // Counts over the whole range, so kinds left out of the table are covered too: 17 less Bus and
    // Master is 15.
    std::size_t pickable = 0;
    for (std::size_t i = 0; i < trackicon::kind_count; ++i)
        pickable += trackicon::pickable(static_cast<TrackIcon>(i));
    EXPECT_EQ(pickable, 15u);
}

TEST(TrackIcon, BadValuesAreRefusedWithTheAcceptedNames) {
    // The display name Vocals is not accepted for Mic, and case matters. An object needs exactly
    // one key, with null as its value.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"("Vocals")",
         "unknown variant `Vocals`, expected one of `Note`, `Wave`, `Keys`, `Synth`, `Drums`, `Pads`, `Bass`, "
         "`Guitar`, `Mic`, `Strings`, `Brass`, `Pad`, `Organ`, `Sampler`, `Fx`, `Bus`, `Master`"},
        {R"("mic")", "unknown variant `mic`"},
        {R"({})", "expected value"},
        {R"({"Mic": null, "Fx": null})", "expected value"},
        {R"({"Mic": 1})", "invalid type: integer `1`, expected unit"},
        {"3", "invalid type: integer `3`, expected enum TrackIcon"},
        {"null", "invalid type: null, expected enum TrackIcon"},
    };
    for (const auto& c : cases) {
        const std::string err = read_err<trackicon::TrackIcon>(c.text);
        EXPECT_TRUE(starts_with(err, c.error)) << c.text << " gave: " << err;
    }
}

TEST(TrackIcon, ValueOutsideTheKindsFailsTheWrite) {
    std::string out, error;
    // The value 40 lies past the last kind. The write reports failure instead of putting out a
    // name that reading would refuse.
    EXPECT_FALSE(json::write_document(out, static_cast<trackicon::TrackIcon>(40), false, &error));
    EXPECT_EQ(error, "track icon 40 is not a known icon kind");
    EXPECT_STREQ(trackicon::display_name(static_cast<trackicon::TrackIcon>(40)), "");
    EXPECT_FALSE(trackicon::pickable(static_cast<trackicon::TrackIcon>(40)));
}

TEST(TrackIcon, TrackWritesTheIconOnlyWhenSet) {
    model::Track t;
    t.id = 3;
    std::string automatic;
    ASSERT_TRUE(json::write_document(automatic, t, false));
    EXPECT_EQ(automatic.find("\"icon\""), std::string::npos);
    EXPECT_NE(automatic.find(R"("auto":[],"auto_mode":"Read")"), std::string::npos) << automatic;

    t.icon = trackicon::TrackIcon::Mic;
    std::string set;
    ASSERT_TRUE(json::write_document(set, t, false));
    EXPECT_NE(set.find(R"("auto":[],"icon":"Mic","auto_mode":"Read")"), std::string::npos) << set;

    model::Track back;
    ASSERT_EQ(json::read_document(set, back), "");
    EXPECT_EQ(back.icon, trackicon::TrackIcon::Mic);
    // Reads into the same track that just got Mic, so a missing icon field has to clear the old
    // value, not leave it.
    ASSERT_EQ(json::read_document(automatic, back), "");
    EXPECT_FALSE(back.icon.has_value());

    std::string with_null = automatic;
    with_null.insert(with_null.find(R"("auto_mode")"), R"("icon":null,)");
    back.icon = trackicon::TrackIcon::Fx;
    ASSERT_EQ(json::read_document(with_null, back), "");
    EXPECT_FALSE(back.icon.has_value());

    std::string bad = automatic;
    // An unknown icon name makes the whole track fail to read; it is not turned into a missing
    // icon.
    bad.insert(bad.find(R"("auto_mode")"), R"("icon":"Harp",)");
    EXPECT_TRUE(read_err<model::Track>(bad).find("unknown variant `Harp`") != std::string::npos);
}

}  // namespace
