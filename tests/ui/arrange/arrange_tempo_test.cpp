// The tempo lane through the headless harness: its axis and grid, point
// labels, point drags (Shift for fine steps, sideways snapped to the grid,
// held between the neighbours), double-click adds, Alt-click and the point
// menu delete, the ramp menu, "Clear" and the header menu, and the bottom
// edge's height; each edit one undo step.
#include <gtest/gtest.h>

#include "arrange_song.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/requests.hpp"
#include "ui/arrange/view.hpp"
#include "support/project_setup.hpp"

namespace tempolane_test {

namespace am = ui::arrange;

// The song of the view tests with the tempo lane shown at its default 54
// points under the click strip (y 126..180); the lanes begin below it. A
// beat is 50 points (24000 frames) at 120 BPM.
struct Tempo : arrange_song::View {
    // LEFT is the song's start on screen, since the view opens at scroll 0. BOTTOM holds for the
    // default height only, so a test that changes the height has to work out its own edge.
    static constexpr float LEFT = 214, TOP = 126, BOTTOM = 180;

    // The map goes in through a commit and one frame is drawn, so the lane is already on screen
    // when a test sends its first click or counts its undo steps.
    explicit Tempo(std::vector<tempo::TempoPoint> changes = {}) : View("arrange-tempo") {
        a->show_tempo_track = true;
        setup::project(*a).tempo_map = std::move(changes);
        setup::commit(*a);
        frame();
    }
    // No drag is passed, so the range comes from the project's tempos alone and may differ after
    // an edit.
    am::TempoAxis axis() const { return am::tempo_axis(a->project, std::nullopt); }
    // The axis keeps 7 points free at the top and the bottom, which leaves 40 of the 54. On a
    // range of 100 to 140, 120 BPM lies at 173 - 40 * 20 / 40 = 153.
    float y_of(double bpm) const {
        const auto ax = axis();
        return float((BOTTOM - 7) - (BOTTOM - 14 - TOP) * (bpm - ax.lo) / (ax.hi - ax.lo));
    }
    // Right only while the song runs at 120 BPM up to that beat: beat 4 is 2 seconds in, at x 414.
    static float x_at_beat(double beat) { return LEFT + float(beat * 50); }
    // The pointer rests for a frame before the press, and press and release get a frame each, so
    // the lane sees the hover and both button changes.
    void right_click(gui::Vec2 p) {
        h.move(p);
        frame();
        h.in.down[1] = true;
        frame();
        h.in.down[1] = false;
        frame();
    }
    // The last request drained, or nothing when the clicks asked for no menu.
    std::optional<am::MenuRequest> asked() {
        auto r = am::drain_menu_requests(am::state(h.ctx).shared);
        if (r.empty()) return std::nullopt;
        return r.back();
    }
};

// The result points into the menu passed in, or is null when no entry has the label. A menu built
// within the call lives just to the end of that statement, so its entry has to be used there.
const am::Entry* find(const am::Menu& m, const std::string& label) {
    for (const auto& e : m)
        if (e.label == label) return &e;
    return nullptr;
}

TEST(TempoLaneAxis, RangeAndGridFollowTheTempos) {
    struct Case {
        double base;
        std::vector<double> changes;
        double lo, hi;
    };
    // A single tempo gets 20 BPM of room on each side, while 60 to 200 gets 10. At 290 the top
    // would be 310 and at 25 the bottom would be 5, so the limits cut them.
    const Case cases[] = {
        {120, {}, 100, 140},
        {120, {60, 200}, 50, 210},
        {290, {}, 270, 300},  // held to 300
        {25, {}, 20, 45},     // held to 20
    };
    for (const Case& c : cases) {
        model::Project p = model::Project::empty(48000);
        p.bpm = c.base;
        double beat = 4;
        // The beat is raised before it is stored, so the changes stand at beats 8 and 12, in
        // rising order.
        for (double v : c.changes) p.tempo_map.push_back({beat += 4, v, false, 0});
        const auto ax = am::tempo_axis(p, std::nullopt);
        EXPECT_DOUBLE_EQ(ax.lo, c.lo) << c.base;
        EXPECT_DOUBLE_EQ(ax.hi, c.hi) << c.base;
    }
    // a drag keeps the range it started with
    model::Project p = model::Project::empty(48000);
    // If the range followed the tempo being dragged, the scale would shift under the pointer and
    // the same travel would mean another number of BPM.
    tempo_lane::Drag d;
    d.low = 90;
    d.high = 150;
    EXPECT_DOUBLE_EQ(am::tempo_axis(p, d).lo, 90);
    // 40 BPM over 40 points: 20 BPM lines; 160 over 40: 100; 40 over 300: 5
    EXPECT_DOUBLE_EQ(am::tempo_grid_step(100, 140, 40), 20);
    // The spacing on screen decides the step: the lines of these three cases lie 20, 25 and 37.5
    // points apart.
    EXPECT_DOUBLE_EQ(am::tempo_grid_step(50, 210, 40), 100);
    EXPECT_DOUBLE_EQ(am::tempo_grid_step(100, 140, 300), 5);
    // A lane without height still gets a usable step.
    EXPECT_DOUBLE_EQ(am::tempo_grid_step(100, 140, 0), 100);
}

TEST(TempoLaneLabels, ChangesTellTheirBarAndRamp) {
    model::Project p = model::Project::empty(48000);
    p.bpm = 120;
    p.beats_per_bar = 4;
    // Bars count from 1, so beat 16 at four beats to the bar is bar 5. Shape 0 adds no ease to the
    // label, and the unknown shape 9 reads like shape 3.
    p.tempo_map = {{16, 132.5, false, 0}, {20, 90, true, 0}, {24, 100, true, 1}, {28, 110, true, 9}};
    EXPECT_EQ(am::tempo_point_label(p, std::nullopt), "120.00 BPM (the song's first tempo)");
    EXPECT_EQ(am::tempo_point_label(p, 0), "132.50 BPM at bar 5.00");
    EXPECT_EQ(am::tempo_point_label(p, 1), "90.00 BPM at bar 6.00, ramping");
    EXPECT_EQ(am::tempo_point_label(p, 2), "100.00 BPM at bar 7.00, ease in");
    EXPECT_EQ(am::tempo_point_label(p, 3), "110.00 BPM at bar 8.00, ease in and out");
}

// One point of travel is one BPM here, so ten points up give 130 and Shift takes a tenth of that,
// 121. Going 400 points down would reach -280 and stops at 20.
TEST(TempoLaneDrags, APointMovesByTheAxisShiftForFineStepsHeldToTheRange) {
    struct Case {
        const char* what;
        float dy;
        std::uint8_t mods;
        double bpm;
    };
    // one change at beat 4, 120 BPM: the axis is 100..140 over 40 points
    const Case cases[] = {
        {"ten points up", -10, gui::NoMods, 130},
        {"ten points up with Shift", -10, gui::Shift, 121},
        {"far down", 400, gui::NoMods, 20},
    };
    for (const Case& c : cases) {
        // Each case gets its own song, because a moved tempo changes the axis and with it the y of
        // the next grab.
        Tempo v({{4, 120, false, 0}});
        const auto before = v.steps();
        const float x = Tempo::x_at_beat(4), y = v.y_of(120);
        v.drag({x, y}, {x, y + c.dy}, c.mods);
        ASSERT_EQ(v.a->project.tempo_map.size(), 1u) << c.what;
        EXPECT_NEAR(v.a->project.tempo_map[0].bpm, c.bpm, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(v.a->project.tempo_map[0].beat, 4) << c.what << ": it did not move sideways";
        // The drag runs over several frames, yet it must leave a single undo step.
        EXPECT_EQ(v.steps(), before + 1) << c.what;
    }
    // the first tempo moves only up and down
    Tempo f;
    // The first tempo sits at beat 0. Five points up make 125 BPM, and the 100 points sideways
    // must neither move it nor create a change.
    f.drag({Tempo::LEFT, f.y_of(120)}, {Tempo::LEFT + 100, f.y_of(120) - 5});
    EXPECT_DOUBLE_EQ(f.a->project.bpm, 125);
    EXPECT_TRUE(f.a->project.tempo_map.empty());
}

// At 50 points a beat, 37 points lead to beat 4.74, which snaps to 5. 500 points would reach beat
// 14 and -150 beat 1, both past a neighbour, so the change stops 0.001 beat short of it and the
// map keeps its order.
TEST(TempoLaneDrags, SidewaysAChangeSnapsToTheGridAndStaysBetweenItsNeighbours) {
    struct Case {
        const char* what;
        float dx;
        std::uint8_t mods;
        double beat;
    };
    // changes at beats 2, 4 and 8 (all 120 BPM); the middle one is dragged
    const Case cases[] = {
        {"three points: kept", 3, gui::NoMods, 4},
        {"snapped to the beat", 37, gui::NoMods, 5},
        {"free with Ctrl", 37, gui::Ctrl, 4.74},
        {"stopped before the next", 500, gui::NoMods, 7.999},
        {"stopped after the one before", -150, gui::NoMods, 2.001},
    };
    for (const Case& c : cases) {
        Tempo v({{2, 120, false, 0}, {4, 120, false, 0}, {8, 120, false, 0}});
        const float x = Tempo::x_at_beat(4), y = v.y_of(120);
        v.drag({x, y}, {x + c.dx, y}, c.mods);
        ASSERT_EQ(v.a->project.tempo_map.size(), 3u) << c.what;
        EXPECT_NEAR(v.a->project.tempo_map[1].beat, c.beat, 1e-6) << c.what;
    }
}

// The new change goes to the nearest beat: 10 points past beat 6 is 6.2, so 6. When that beat
// already has a change, or is beat 0 where the first tempo stands, nothing is added.
TEST(TempoLaneClicks, DoubleClicksAddChangesOnlyWhereNoneIs) {
    struct Case {
        const char* what;
        float x, dy;
        std::size_t changes;
    };
    const Case cases[] = {
        {"on the line", Tempo::x_at_beat(6) + 10, 0, 2},      // snapped to beat 6
        {"on the change", Tempo::x_at_beat(4), 0, 1},         // a hovered point
        {"near the change", Tempo::x_at_beat(4) + 10, 0, 1},  // snaps onto beat 4
        {"at the start", Tempo::LEFT + 5, 15, 1},             // beat 0
    };
    for (const Case& c : cases) {
        Tempo v({{4, 120, false, 0}});
        const auto before = v.steps();
        const gui::Vec2 p{c.x, v.y_of(120) + c.dy};
        v.click(p);
        // Two clicks on one spot with no time jump between them count as a double-click.
        v.click(p);
        EXPECT_EQ(v.a->project.tempo_map.size(), c.changes) << c.what;
        // The song starts with one change, so an added one means one undo step and a refused one
        // means none.
        EXPECT_EQ(v.steps(), before + c.changes - 1) << c.what;
        if (c.changes == 2) {
            EXPECT_DOUBLE_EQ(v.a->project.tempo_map[1].beat, 6);
            EXPECT_DOUBLE_EQ(v.a->project.tempo_map[1].bpm, 120);
            // Beat 6 is one and a half bars in, which reads as bar 2.50.
            EXPECT_EQ(v.a->status, "Tempo change at bar 2.50: drag it up or down");
        }
    }
}

TEST(TempoLaneClicks, AltClickDeletesAChangeButNotTheFirstTempo) {
    Tempo v({{4, 120, false, 0}});
    const auto before = v.steps();
    v.click({Tempo::LEFT, v.y_of(120)}, gui::Alt);
    EXPECT_EQ(v.a->project.tempo_map.size(), 1u);
    v.click({Tempo::x_at_beat(4), v.y_of(120)}, gui::Alt);
    EXPECT_TRUE(v.a->project.tempo_map.empty());
    EXPECT_EQ(v.a->status, "Tempo change deleted");
    // One step for both clicks: the refused one on the first tempo records nothing.
    EXPECT_EQ(v.steps(), before + 1);
    v.a->session.undo();
    EXPECT_EQ(v.a->project.tempo_map.size(), 1u);
}

TEST(TempoLaneMenus, RightClicksAskForThePointAndHeaderMenus) {
    Tempo v({{4, 120, false, 0}});
    v.right_click({Tempo::x_at_beat(4), v.y_of(120)});
    auto r = v.asked();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, am::MenuKind::TempoPoint);
    EXPECT_EQ(r->clip, 0u);
    // Left of x 214 and between y 126 and 180, so on the lane's header.
    v.right_click({100, 150});
    r = v.asked();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, am::MenuKind::TempoHeader);
    // the first tempo has no menu
    v.right_click({Tempo::LEFT, v.y_of(120)});
    r = v.asked();
    // Another menu may open here, just not the one for a change.
    EXPECT_TRUE(!r || r->kind != am::MenuKind::TempoPoint);
}

TEST(TempoLaneMenus, ThePointMenuPicksTheRampAndDeletes) {
    struct Case {
        const char* label;
        bool ramp;
        std::uint8_t shape;
    };
    const Case cases[] = {
        {"Ramp, straight", true, 0}, {"Ramp, ease in", true, 1}, {"Ramp, ease out", true, 2},
        {"Ramp, ease in and out", true, 3}, {"At once (a step)", false, 0},
    };
    // One song serves all the cases. It starts as a step and the last case returns to a step, so
    // every pick differs from the state before it and makes an undo step.
    Tempo v({{4, 100, false, 0}});
    for (const Case& c : cases) {
        const auto before = v.steps();
        const am::Menu m = am::tempo_point_menu(*v.a, 0);
        ASSERT_EQ(m[0].label, "How the tempo gets here");
        find(m, c.label)->act(*v.a);
        EXPECT_EQ(v.a->project.tempo_map[0].ramp, c.ramp) << c.label;
        EXPECT_EQ(v.a->project.tempo_map[0].shape, c.shape) << c.label;
        EXPECT_EQ(v.steps(), before + 1) << c.label;
        // The marks are set when a menu is built, so it is built again to see the pick.
        const am::Menu after = am::tempo_point_menu(*v.a, 0);
        for (const auto& e : after)
            if (e.kind == am::Entry::Kind::Button && e.label != "Delete this tempo change") {
                EXPECT_EQ(e.selected, e.label == c.label) << c.label << " / " << e.label;
            }
    }
    find(am::tempo_point_menu(*v.a, 0), "Delete this tempo change")->act(*v.a);
    EXPECT_TRUE(v.a->project.tempo_map.empty());
    EXPECT_EQ(v.a->status, "Tempo change deleted");
    // an index that is gone: a step marked, deleting does nothing
    const auto before = v.steps();
    // The map is empty by now, so both building the menu and its delete entry have to cope with an
    // index past the end.
    const am::Menu gone = am::tempo_point_menu(*v.a, 3);
    EXPECT_TRUE(find(gone, "At once (a step)")->selected);
    find(gone, "Delete this tempo change")->act(*v.a);
    EXPECT_EQ(v.steps(), before);
}

TEST(TempoLaneMenus, ClearAndTheHeaderMenuRemoveEveryChange) {
    Tempo v({{4, 100, false, 0}, {8, 140, true, 0}});
    // "Clear" sits at the header's right, 4 points down
    v.click({Tempo::LEFT - 27, Tempo::TOP + 12});
    EXPECT_TRUE(v.a->project.tempo_map.empty());
    EXPECT_EQ(v.a->status, "Tempo changes removed");
    v.frame();
    EXPECT_FALSE(find(am::tempo_header_menu(*v.a), "Remove every tempo change")->enabled) << "nothing to remove";
    // One undo brings both changes back, so clearing was a single step.
    v.a->session.undo();
    ASSERT_EQ(v.a->project.tempo_map.size(), 2u);
    // Emptied so that the check below can tell that the menu entry, unlike "Clear", reports
    // nothing.
    v.a->status.clear();
    const auto before = v.steps();
    const am::Menu m = am::tempo_header_menu(*v.a);
    ASSERT_TRUE(find(m, "Remove every tempo change")->enabled);
    find(m, "Remove every tempo change")->act(*v.a);
    EXPECT_TRUE(v.a->project.tempo_map.empty());
    EXPECT_TRUE(v.a->status.empty());
    EXPECT_EQ(v.steps(), before + 1);
}

TEST(TempoLaneHeight, TheBottomEdgeDragsTheHeightWithinItsLimits) {
    struct Case {
        float dy, height;
    };
    // From 54 points, 30 more make 84, while -46 and 654 are held to 40 and 360. The grab one
    // point below the edge does not count towards the height.
    for (const Case& c : {Case{30, 84}, Case{-100, 40}, Case{600, 360}}) {
        Tempo v;
        v.drag({600, Tempo::BOTTOM + 1}, {600, Tempo::BOTTOM + 1 + c.dy});
        EXPECT_FLOAT_EQ(v.a->settings.tempo_h, c.height) << c.dy;
        EXPECT_TRUE(v.a->project.tracks[0].clips.size() == 1) << "the lanes below took nothing";
    }
    Tempo v;
    v.a->settings.tempo_h = 200;
    // The edge moves to the new height with this frame, before the clicks aim at it.
    v.frame();
    const float edge = Tempo::TOP + 200;
    v.click({600, edge});
    v.click({600, edge});
    // A double-click on the edge stores 0, a value no drag leaves, since drags stop at 40.
    EXPECT_FLOAT_EQ(v.a->settings.tempo_h, 0);
}

}  // namespace tempolane_test
