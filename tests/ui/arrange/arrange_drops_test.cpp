// Drops on the arrangement's lanes through the headless harness: the gap
// between two tracks, audio let go there making a new track, other files
// landing on the track under the pointer, drum patterns becoming MIDI
// clips (dragged from the drum machine's editor or let go outside its
// window), and the indicators drawn while something is held.
#include <gtest/gtest.h>

#include "arrange_song.hpp"
#include "edit/clips.hpp"
#include "ui/arrange/view.hpp"
#include "ui/browser_view.hpp"
#include "wait_for.hpp"
#include "support/project_setup.hpp"

namespace drops_test {

// The view tests' song: two audio tracks of 76 points from y 126, lanes
// from x 214, 100 points a second; a third track playing Ferrovox.
struct Drops : arrange_song::View {
    std::string kick;
    static constexpr float TOP = 126, ROW = 76;

    Drops() : View("arrange-drops") {
        theme::install_fonts(h.ctx.fonts(), TH);
        setup::project(*a).add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
        setup::project(*a).tracks.back().height = ROW;
        setup::commit(*a);
        kick = (s.dir / "Kick.wav").string();
        std::vector<float> c(4800, 0.1f);
        EXPECT_EQ(app::write_wav(kick, {c}, 1, 48000), "");
        frame();
    }
    ui::Lanes lanes() const { return {{{214, TOP}, {1200, 600}}, a->zoom, a->scroll, 48000}; }
    ui::arrange::Rows rows() const { return ui::arrange::row_layout(a->project, TOP); }
    std::optional<ui::arrange::DropGap> gap(float y) const { return ui::arrange::drop_gap(*a, lanes(), rows(), {500, y}); }
    static float x_at(double seconds) { return 214 + float(seconds * 100); }
    void drop_file(const std::string& path, gui::Vec2 at) {
        h.in.drops.push_back({{path}, at});
        h.move(at);
        frame();
    }
    // A payload let go at `at`: the press happened elsewhere (outside the view).
    template <class T>
    void release(T payload, gui::Vec2 at) {
        h.move({-50, -50});
        h.press();
        frame();
        h.ctx.set_payload(std::move(payload));
        h.move(at);
        frame();
        h.release();
        frame();
    }
    bool placed(std::size_t track, std::size_t clips) { return wait_imported(*a, track, clips); }
};

TEST(ArrangeDropGap, WithinSevenPointsOfATrackEdgeOrOverItsLanes) {
    Drops d;
    struct Case {
        const char* what;
        float y;
        std::optional<std::size_t> index;
    };
    const float t1 = Drops::TOP + Drops::ROW;  // the second track's top
    const Case cases[] = {
        {"on the line between the first two", t1, 1},
        {"7 above the second", t1 - 7, 1},
        {"8 above the second", t1 - 8, std::nullopt},
        {"7 below the second's top", t1 + 7, 1},
        {"the middle of a track", t1 + 38, std::nullopt},
        {"the first track's top", Drops::TOP, 0},
        {"the last track's bottom", Drops::TOP + 3 * Drops::ROW, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto g = d.gap(c.y);
        ASSERT_EQ(g.has_value(), c.index.has_value()) << c.what;
        if (g) {
            EXPECT_EQ(g->index, *c.index) << c.what;
        }
    }
    EXPECT_FALSE(ui::arrange::drop_gap(*d.a, d.lanes(), d.rows(), {100, t1})) << "left of the lanes";
    // open automation lanes under the first track: anywhere over them is the gap after it
    automation::Lane l;
    l.id = setup::project(*d.a).take_id();
    setup::project(*d.a).tracks[0].auto_ = {l, l};
    setup::project(*d.a).tracks[0].auto_open = true;
    for (float y : {t1, t1 + 20, t1 + 100, t1 + 124 + 5}) {
        const auto g = d.gap(y);
        ASSERT_TRUE(g) << y;
        EXPECT_EQ(g->index, 1u) << y;
        EXPECT_FLOAT_EQ(g->y, t1 + 124) << y;
    }
    // a track hidden in between keeps the index of the next shown one
    setup::project(*d.a).tracks[0].auto_open = false;
    const std::uint64_t folder = setup::project(*d.a).make_folder({setup::project(*d.a).tracks[1].id}, "F", false);
    setup::project(*d.a).track(folder)->folder->open = false;
    const auto rows = d.rows();
    // rows: 0 the first track, then the closed folder, its hidden member, the synth
    std::size_t shown = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].second > 0) ++shown;
    ASSERT_EQ(shown, 3u);
    const int fi = d.a->project.track_index(folder);
    ASSERT_GE(fi, 0);
    const auto g = ui::arrange::drop_gap(*d.a, d.lanes(), rows, {500, rows[std::size_t(fi)].first + rows[std::size_t(fi)].second});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->index, std::size_t(fi) + 1) << "the gap after the folder";
}

TEST(ArrangeDrops, AudioLetGoBetweenTwoTracksMakesATrackThere) {
    Drops d;
    const std::uint64_t second = d.a->project.tracks[1].id;
    d.drop_file(d.kick, {Drops::x_at(0.6), Drops::TOP + Drops::ROW + 2});
    ASSERT_EQ(d.a->project.tracks.size(), 4u);
    EXPECT_EQ(d.a->project.tracks[2].id, second) << "the new track went in before the second";
    ASSERT_TRUE(d.placed(1, 1));
    EXPECT_EQ(d.a->project.tracks[1].clips[0].start, 24000) << "at the snapped time";
    // a file that is not audio falls back to the track under the pointer
    const std::string text = (d.s.dir / "notes.txt").string();
    { std::FILE* f = std::fopen(text.c_str(), "w"); std::fputs("x", f); std::fclose(f); }
    d.drop_file(text, {Drops::x_at(0.6), Drops::TOP + 2});
    EXPECT_EQ(d.a->project.tracks.size(), 4u);
}

TEST(ArrangeDrops, ABrowserSampleOnAGapToo) {
    Drops d;
    d.release(ui::SamplePath{d.kick}, {Drops::x_at(1.0), Drops::TOP + 2 * Drops::ROW});
    ASSERT_EQ(d.a->project.tracks.size(), 4u);
    ASSERT_TRUE(d.placed(2, 1));
    EXPECT_TRUE(d.a->project.tracks[2].clips[0].source != 0);
}

TEST(ArrangeDrops, APatternBecomesAMidiClipWhereItCanPlay) {
    struct Case {
        const char* what;
        std::size_t row;
        std::size_t lands_on;
    };
    // the second track is the pattern's own (audio here); the third plays Ferrovox
    const Case cases[] = {
        {"on the instrument track", 2, 2},
        {"on an audio track: its own track", 0, 1},
    };
    for (const Case& c : cases) {
        Drops d;
        const auto before = d.steps();
        app::PatternDrag p{{{36, 100, 0, 1200}, {38, 100, 12000, 1200}}, d.a->project.tracks[1].id, 96000};
        d.release(p, {Drops::x_at(1.1), Drops::TOP + Drops::ROW * float(c.row) + 40});
        const auto& clips = d.a->project.tracks[c.lands_on].clips;
        ASSERT_EQ(clips.size(), 1u) << c.what;
        EXPECT_TRUE(clips[0].is_midi()) << c.what;
        EXPECT_EQ(clips[0].start, 48000) << c.what << ": at the snapped beat";
        EXPECT_EQ(clips[0].len, 96000) << c.what;
        EXPECT_EQ(clips[0].notes->size(), 2u) << c.what;
        EXPECT_EQ(d.steps(), before + 1) << c.what;
    }
}

TEST(ArrangeDrops, APatternLetGoOutsideItsWindowLandsOrSaysWhere) {
    Drops d;
    app::PatternDrag p{{{36, 100, 0, 1200}}, d.a->project.tracks[1].id, 48000};
    d.a->pattern_drop = app::PatternRelease{p, Drops::x_at(2.0), Drops::TOP + 2 * Drops::ROW + 40};
    d.frame();
    EXPECT_FALSE(d.a->pattern_drop) << "taken";
    ASSERT_EQ(d.a->project.tracks[2].clips.size(), 1u);
    EXPECT_EQ(d.a->project.tracks[2].clips[0].start, 96000);
    d.a->pattern_drop = app::PatternRelease{p, 100, 300};  // over the header column
    d.frame();
    EXPECT_EQ(d.a->status, "Let the pattern go over a track in the arranger");
    EXPECT_EQ(d.a->project.tracks[2].clips.size(), 1u);
}

TEST(ArrangeDrops, AHeldPatternOrSampleShowsWhereItWouldGo) {
    Drops d;
    // a tally of what the lanes drew in the accent colour
    auto accent_quads_near = [&](float y0, float y1, float x_max = 2000) {
        std::size_t n = 0;
        const auto acc = gui::premultiplied(theme::accent(TH));
        for (const auto& e : d.h.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == acc && v.pos.y >= y0 && v.pos.y <= y1 && v.pos.x <= x_max) ++n;
        return n;
    };
    d.h.ctx.set_payload(app::PatternDrag{{{36, 100, 0, 10}}, d.a->project.tracks[1].id, 100});
    d.h.move({Drops::x_at(1.0), Drops::TOP + Drops::ROW + 1});
    d.frame();
    const float gap_y = Drops::TOP + Drops::ROW;
    EXPECT_GT(accent_quads_near(gap_y - 10, gap_y + 10, Drops::x_at(1.0) - 5), 0u) << "the line across the lanes";
    EXPECT_GT(accent_quads_near(gap_y - 10, gap_y + 10), 4u) << "and the pill";
    d.h.move({Drops::x_at(1.0), Drops::TOP + 40});
    d.frame();
    EXPECT_GT(accent_quads_near(Drops::TOP, Drops::TOP + Drops::ROW), 0u) << "the target on the first track";
    EXPECT_EQ(accent_quads_near(gap_y - 3, gap_y + 3, Drops::x_at(1.0) - 5), 0u) << "no gap line now";
}

}  // namespace drops_test
