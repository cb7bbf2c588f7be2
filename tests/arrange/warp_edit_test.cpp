// Edits of a warp record, its slice notes, and the lists the warp editor,
// tempo lane and track icons build.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "arrange/trackicon.hpp"
#include "arrange/warp.hpp"
#include "arrange/warp_state.hpp"

namespace {

using V = std::vector<std::int64_t>;

warp::Warp make(V slices, V places = {}, double bpm = 120.0, double tempo = 120.0) {
    auto share = [](V v) { return std::make_shared<const V>(std::move(v)); };
    return warp::Warp{bpm, tempo, share(std::move(slices)), places.empty() ? nullptr : share(std::move(places))};
}

V places(const warp::Warp& w) { return w.places_of(0, w.slice_count()); }

}  // namespace

TEST(WarpEdit, MovePlaceStaysBetweenNeighbours) {
    auto w = make({0, 100, 200});
    const auto old_slices = w.slices;
    w.move_place(1, 150);
    EXPECT_EQ(places(w), (V{0, 150, 200}));
    w.move_place(1, 500);
    EXPECT_EQ(places(w), (V{0, 199, 200}));
    w.move_place(1, -5);
    EXPECT_EQ(places(w), (V{0, 1, 200}));
    w.move_place(0, -7);
    EXPECT_EQ(places(w), (V{0, 1, 200}));
    w.move_place(2, std::int64_t{1} << 62);
    EXPECT_EQ(places(w).back(), (std::int64_t{1} << 61) - 1);
    w.move_place(3, 10);  // past the slices: nothing
    EXPECT_EQ(w.slices, old_slices);  // cuts never move
}

TEST(WarpEdit, AddAndRemoveCuts) {
    auto w = make({0, 100, 200}, {0, 150, 300});
    const auto before = w;
    for (std::int64_t bad : {std::int64_t{100}, std::int64_t{0}, std::int64_t{-3}}) {
        EXPECT_FALSE(w.add_cut(bad)) << bad;
        EXPECT_EQ(w, before);
    }
    // A cut at 130 inside slice 1 plays where it plays now: 150 + 30.
    EXPECT_TRUE(w.add_cut(130));
    EXPECT_EQ(*w.slices, (V{0, 100, 130, 200}));
    EXPECT_EQ(places(w), (V{0, 150, 180, 300}));
    // Slice 0 moved to 90 leaves no room for a cut at 60 before 150? It
    // lands at 150: not before the next place, so refused.
    w.move_place(0, 90);
    EXPECT_FALSE(w.add_cut(60));
    EXPECT_TRUE(w.add_cut(250));  // after the last cut
    EXPECT_EQ(places(w).back(), 350);

    w.remove_cut(0);
    EXPECT_EQ(w.slice_count(), 5u);
    w.remove_cut(9);
    EXPECT_EQ(w.slice_count(), 5u);
    w.remove_cut(2);
    EXPECT_EQ(*w.slices, (V{0, 100, 200, 250}));
    EXPECT_EQ(places(w), (V{90, 150, 300, 350}));

    warp::Warp none;
    EXPECT_FALSE(none.add_cut(10));
}

TEST(WarpEdit, QuantizePullsTowardTheGridInOrder) {
    auto w = make({0, 90, 210, 290});
    w.quantize(100, 1.0);
    EXPECT_EQ(places(w), (V{0, 100, 200, 300}));
    w.quantize(100, 1.0);  // already on the grid
    EXPECT_EQ(places(w), (V{0, 100, 200, 300}));

    auto half = make({0, 90, 210, 290});
    half.quantize(100, 0.5);
    EXPECT_EQ(places(half), (V{0, 95, 205, 295}));

    // Places that would land on one grid line are pushed one frame apart.
    auto tight = make({0, 96, 98, 104});
    tight.quantize(100, 1.0);
    EXPECT_EQ(places(tight), (V{0, 100, 101, 102}));

    auto same = make({0, 96});
    same.quantize(0, 1.0);
    EXPECT_FALSE(same.places);
}

TEST(WarpEdit, SliceNotesForTheSlicesInsideTheWindow) {
    // Material at 100 BPM following a song at 120: places scale by 100/120.
    auto w = make({0, 1200, 2400, 3600}, {}, 100.0, 120.0);
    auto notes = w.slice_notes(4800, 0, 100000, 36, 16);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], (midi::Note{36, 100, 0, 1000}));
    EXPECT_EQ(notes[1], (midi::Note{37, 100, 1000, 1000}));
    EXPECT_EQ(notes[3], (midi::Note{39, 100, 3000, 1000}));

    // A window starting inside slice 0 and ending inside slice 2.
    notes = w.slice_notes(4800, 500, 2000, 36, 16);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (midi::Note{37, 100, 500, 1000}));
    EXPECT_EQ(notes[1], (midi::Note{38, 100, 1500, 500}));

    // The count limit, pitches wrapping, and a zero tempo (no scaling).
    auto flat = make({0, 1200, 2400, 3600}, {}, 100.0, 0.0);
    notes = flat.slice_notes(4800, 0, 100000, 255, 2);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (midi::Note{255, 100, 0, 1200}));
    EXPECT_EQ(notes[1], (midi::Note{0, 100, 1200, 3600}));  // the last one taken runs to the material's end

    // Places of the wrong count count as none.
    auto odd = make({0, 1200}, {0, 5, 9});
    EXPECT_EQ(odd.places_of(0, 5), (V{0, 1200}));
}

TEST(WarpState, ViewRangeMarkersAndTempoHandles) {
    using R = warp::ViewRange;
    EXPECT_EQ(warp::view_range(std::nullopt, 1000), (R{0, 1000}));
    EXPECT_EQ(warp::view_range(R{100, 600}, 1000), (R{100, 600}));
    EXPECT_EQ(warp::view_range(R{600, 100}, 1000), (R{0, 1000}));
    EXPECT_EQ(warp::view_range(R{5, 5}, 1000), (R{0, 1000}));
    EXPECT_EQ(warp::view_range(R{0, 1600}, 1000), (R{0, 1000}));
    EXPECT_EQ(warp::view_range(R{0, 1500}, 1000), (R{0, 1500}));
    EXPECT_EQ(warp::view_range(std::nullopt, 0.2), (R{0, 1}));

    auto w = make({0, 250, 500, 1000});
    EXPECT_EQ(warp::marker_xs(w, 1, 3, 10.0f, 110.0f, R{0, 1000}), (std::vector<float>{35.0f, 60.0f}));

    const std::vector<tempo::TempoPoint> pts{{4.0, 140.0, false, 0}, {8.0, 90.0, true, 1}};
    const auto h = tempo_lane::handles(120.0, pts);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0], (tempo_lane::Handle{0, 0, 0.0, 120.0}));
    EXPECT_EQ(h[2], (tempo_lane::Handle{1, 1, 8.0, 90.0}));
    EXPECT_EQ(tempo_lane::handles(100.0, {}).size(), 1u);
}

TEST(TrackIcons, NamesAndCurves) {
    using trackicon::TrackIcon;
    for (std::size_t i = 0; i < trackicon::kind_count; ++i)
        EXPECT_EQ(trackicon::named(trackicon::names[i]), static_cast<TrackIcon>(i)) << trackicon::names[i];
    for (const char* wrong : {"", "pads", "Drum kit", "Note "}) EXPECT_EQ(trackicon::named(wrong), std::nullopt) << wrong;

    const auto waves = trackicon::pad_waves();
    EXPECT_FLOAT_EQ(waves[0][0].x, 0.5f);
    EXPECT_FLOAT_EQ(waves[0][24].x, 9.5f);
    EXPECT_NEAR(waves[1][0].y, 5.1 + std::sin(0.55 + 1.0), 1e-6);
    for (const auto& line : waves)
        for (const auto& p : line) EXPECT_TRUE(p.y > 1.2f && p.y < 8.6f);

    const auto arc = trackicon::mic_arc({5.0f, 5.0f}, 1.0f);
    EXPECT_FLOAT_EQ(arc[0].x, 1.8f);
    EXPECT_FLOAT_EQ(arc[0].y, 5.0f);
    EXPECT_NEAR(arc[5].y, 7.4f, 1e-5);  // the bottom
    EXPECT_NEAR(arc[10].x, 8.2f, 1e-5);
}
