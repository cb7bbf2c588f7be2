#include "edit_fixture.hpp"

namespace {

using app::Snap;
using edfix::add;
using edfix::audio_clip;

TEST(Grid, StepBySetting) {
    struct Case {
        Snap snap;
        std::uint32_t bar;
        std::optional<double> step;
    };
    const Case cases[] = {{Snap::Off, 4, std::nullopt}, {Snap::Bar, 4, 4.0}, {Snap::Bar, 3, 3.0}, {Snap::Bar, 1, 1.0},
                          {Snap::Bar, 0, 1.0},          {Snap::Beat, 4, 1.0}, {Snap::Eighth, 4, 0.5},
                          {Snap::Sixteenth, 4, 0.25}};
    for (const auto& c : cases) {
        auto s = edfix::session(0);
        s.snap = c.snap;
        s.project.beats_per_bar = c.bar;
        EXPECT_EQ(s.grid_beats(), c.step) << int(c.snap) << " in " << c.bar;
    }
}

TEST(Grid, AutoFollowsTheZoom) {
    auto s = edfix::session(0);
    s.snap = Snap::Auto;
    // 120 BPM: a beat is 0.5 s.
    struct Case {
        std::uint32_t bar;
        double zoom;  // points per second
        double step;
    };
    const Case cases[] = {
        {4, 4000, 0.25},  // a sixteenth is 500 points
        {4, 0.01, 256},   // tiny zoom: 64 bars' worth, as a power of two of sixteenths
        {3, 0.01, 256},   // 3/4: 192 beats rounded up to 256
        {3, 20, 2},       // two beats are 20 points: a step of 2 beats, not a bar
    };
    for (const auto& c : cases) {
        s.project.beats_per_bar = c.bar;
        s.zoom = c.zoom;
        EXPECT_EQ(s.grid_beats(), c.step) << c.bar << "/4 at " << c.zoom;
    }
    // A tempo of nothing at the left edge: huge beats, the step stays a sixteenth.
    s.project.bpm = 0;
    s.zoom = 2;
    EXPECT_EQ(s.grid_beats(), 0.25);
}

TEST(Grid, SnapRoundsInBeats) {
    auto s = edfix::session(0);
    s.snap = Snap::Beat;  // 24000 frames per beat
    struct Case {
        std::int64_t t;
        bool free;
        std::int64_t want;
    };
    const Case cases[] = {{11999, false, 0}, {12000, false, 24000}, {30000, false, 24000}, {30000, true, 30000},
                          {-12000, false, -24000}};
    for (const auto& c : cases) EXPECT_EQ(s.snap_t(c.t, c.free), c.want) << c.t;
    s.snap = Snap::Off;
    EXPECT_EQ(s.snap_t(30000, false), 30000);
    EXPECT_EQ(s.quantize_grid(), (std::pair<double, std::string>{0.25, "1/16"}));
    s.snap = Snap::Eighth;
    EXPECT_EQ(s.quantize_grid(), (std::pair<double, std::string>{0.5, "the grid"}));
    // With a tempo change the grid follows it: beat 4 at 60 BPM after beat 2.
    s.snap = Snap::Beat;
    s.project.tempo_map = {{2.0, 60.0, false, 0}};
    EXPECT_EQ(s.snap_t(48000 + 48000 + 20000, false), 48000 + 48000);
}

TEST(Selection, QueriesOverTheSelectedRegions) {
    auto s = edfix::session(3);
    const auto a = add(s, 0, audio_clip(s.project, 1000, 500));
    const auto b = add(s, 2, audio_clip(s.project, 200, 300));
    add(s, 1, audio_clip(s.project, 0, 100));
    s.sel_clips = {b, a, 999};
    const auto sel = s.selected_clips();
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0].second.id, a);
    EXPECT_EQ(sel[1].first, 2u);
    EXPECT_EQ(s.selection_span(), (std::pair<std::int64_t, std::int64_t>{200, 1500}));
    s.range = app::RangeSel{0, 1, 5000, 5000};  // empty: ignored
    EXPECT_EQ(s.selection_span(), (std::pair<std::int64_t, std::int64_t>{200, 1500}));
    s.range = app::RangeSel{0, 1, 10, 20};
    EXPECT_EQ(s.selection_span(), (std::pair<std::int64_t, std::int64_t>{10, 20}));
}

TEST(Selection, HeaderTargetsAndTrackSelection) {
    auto s = edfix::session(3);
    const auto t0 = s.project.tracks[0].id, t1 = s.project.tracks[1].id, t2 = s.project.tracks[2].id;
    s.sel_tracks = {t2, t0};
    EXPECT_EQ(s.header_targets(t2), (std::vector<std::uint64_t>{t0, t2}));
    EXPECT_EQ(s.header_targets(t1), (std::vector<std::uint64_t>{t1}));
    s.sel_tracks = {t1};
    EXPECT_EQ(s.header_targets(t1), (std::vector<std::uint64_t>{t1}));
    s.sel_tracks = {t2, t0};
    EXPECT_EQ(s.track_selection(), (std::vector<std::uint64_t>{t0, t2}));
    const auto c = add(s, 0, audio_clip(s.project, 0, 100));
    s.sel_clips = {c};
    EXPECT_TRUE(s.track_selection().empty());
    s.sel_clips.clear();
    s.sel_tracks.clear();
    s.sel_track = t1;
    EXPECT_EQ(s.track_selection(), (std::vector<std::uint64_t>{t1}));
}

TEST(Selection, GroupWideningFollowsTheEditSwitchAndHalfOverlap) {
    // One region per grouped track (a track resolves overlaps among its own regions).
    struct Case {
        std::int64_t start, len;
        bool linked;
    };
    const Case cases[] = {
        {500, 1000, true},    // overlaps 500 of 1000: half
        {501, 1000, false},   // 499 of 1000: too little
        {900, 60, true},      // the shorter one lies wholly inside
        {970, 60, true},      // 30 of the shorter 60: half
        {971, 60, false},     // 29 of 60
        {1000, 1000, false},  // shares only the end point
        {-2000, 8000, true},  // covers the selected region
    };
    const std::size_t n = std::size(cases);
    auto s = edfix::session(n + 2);
    std::vector<std::uint64_t> members;
    for (std::size_t i = 0; i <= n; ++i) members.push_back(s.project.tracks[i].id);
    const auto g = s.new_group(members);
    const auto a = add(s, 0, audio_clip(s.project, 0, 1000));
    std::set<std::uint64_t> want{a};
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < n; ++i) {
        ids.push_back(add(s, i + 1, audio_clip(s.project, cases[i].start, cases[i].len)));
        if (cases[i].linked) want.insert(ids.back());
    }
    add(s, n + 1, audio_clip(s.project, 0, 1000));  // not in the group
    add(s, 0, audio_clip(s.project, 2000, 1000));    // same track, not selected
    s.sel_clips = {a};
    s.expand_group_selection();
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(s.sel_clips.count(ids[i]) > 0, cases[i].linked) << cases[i].start << "+" << cases[i].len;
    EXPECT_EQ(s.sel_clips, want);
    s.project.group(g)->edit = false;
    s.sel_clips = {a};
    s.expand_group_selection();
    EXPECT_EQ(s.sel_clips, (std::set<std::uint64_t>{a}));
}

TEST(Selection, SelectAllAndLoopSwitch) {
    auto s = edfix::session(2);
    const auto a = add(s, 0, audio_clip(s.project, 100, 100));
    const auto b = add(s, 1, audio_clip(s.project, 400, 100));
    app::collect_clip_ids(s.project.tracks, s.sel_clips);
    EXPECT_EQ(s.sel_clips, (std::set<std::uint64_t>{a, b}));
    edfix::round_trip(s, [&] { s.toggle_loop(); });
    EXPECT_TRUE(s.project.loop_on);
    EXPECT_EQ(s.project.loop_start, 100);
    EXPECT_EQ(s.project.loop_end, 500);
    s.sel_clips.clear();
    edfix::round_trip(s, [&] { s.toggle_loop(); });
    EXPECT_FALSE(s.project.loop_on);
    EXPECT_EQ(s.project.loop_end, 500) << "switching off keeps the range";
}

}  // namespace
