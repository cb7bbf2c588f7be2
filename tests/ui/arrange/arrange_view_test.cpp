// The arrangement view through the headless harness: the hit test at clip
// edges, fade handles, the gain handle and the gain line; lane gestures
// (move, copy, trim, fade, gain), each previewed and recorded as one undo
// step; a linked group's clips joining the selection; ranges over folders;
// snapping at several zooms; the loop strip; header clicks (Shift from the
// anchor), reordering and lane heights; navigation; and the menu requests
// of right-clicks.
#include <gtest/gtest.h>

#include "../gui/harness.hpp"
#include "arrange_song.hpp"
#include "automation/automation.hpp"
#include "edit/clips.hpp"
#include "null_app.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/view.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "support/project_setup.hpp"

namespace {

using ui::arrange::Hit;

// Two audio tracks at 120 BPM, 48 kHz, 100 points a second (a beat is 50
// points); a 2-second clip from 1 s on the first track. The view fills
// 1200 x 600 points: the ruler starts at y 66 (toolbar 26, overview 40),
// the lanes at x 214 and y 126 (ruler 32, click strip 28); each lane is 76
// points tall.
struct View {
    nullapp::Scope s{"arrange-view"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t clip = 0;
    static constexpr float LEFT = 214, RULER = 66, TOP = 126, ROW = 76;

    View() {
        h.in.screen = {1200, 600};
        clip = arrange_song::two_tracks(*a);
        a->session.snap = app::Snap::Beat;
        frame();
    }
    void frame() {
        h.frame([&](gui::Ui& ui) { ui::arrange::show(*a, ui, TH, {{0, 0}, {1200, 600}}); });
    }
    static float x_at(double seconds) { return LEFT + float(seconds * 100); }
    static float row_y(int track, float dy) { return TOP + ROW * float(track) + dy; }
    ui::Lanes lanes() const { return {{{LEFT, TOP}, {1200, 600}}, a->zoom, a->scroll, 48000}; }
    Hit hit(gui::Vec2 p) const { return ui::arrange::hit(*a, lanes(), ui::arrange::row_layout(a->project, TOP), p); }
    // A drag from `from` to `to` in steps with the modifiers held.
    void drag(gui::Vec2 from, gui::Vec2 to, std::uint8_t mods = gui::NoMods, int steps = 6) {
        h.in.mods = mods;
        h.drag(from, to, [&](gui::Ui& ui) { ui::arrange::show(*a, ui, TH, {{0, 0}, {1200, 600}}); }, steps);
        h.in.mods = gui::NoMods;
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    const model::Clip& the_clip() const { return *edit::clip_by_id(a->project, clip); }
};

TEST(ArrangeHit, ClipPartsUnderThePointer) {
    View v;
    struct Case {
        gui::Vec2 p;
        bool selected, gain_lines;
        Hit::Kind kind;
        std::optional<std::size_t> track;
    };
    const float mid = View::x_at(2.0);
    const Case cases[] = {
        {{mid, View::row_y(0, 8)}, false, false, Hit::Bar, 0},          // the name bar
        {{mid, View::row_y(0, 50)}, false, false, Hit::Body, 0},        // below it
        {{mid, View::row_y(0, 23)}, false, false, Hit::GainHandle, 0},  // the clip-gain handle
        {{View::x_at(1.0) + 3, View::row_y(0, 8)}, false, false, Hit::FadeIn, 0},
        {{View::x_at(3.0) - 3, View::row_y(0, 8)}, false, false, Hit::FadeOut, 0},
        {{View::x_at(1.0) + 2, View::row_y(0, 50)}, true, false, Hit::TrimStart, 0},  // edge zones of a selected clip
        {{View::x_at(3.0) - 2, View::row_y(0, 50)}, true, false, Hit::TrimEnd, 0},
        {{View::x_at(1.0) + 2, View::row_y(0, 50)}, false, false, Hit::Body, 0},      // an unselected clip has none
        {{View::x_at(3.0) + 1.5f, View::row_y(0, 50)}, false, false, Hit::Body, 0},   // 2 points of slack
        {{View::x_at(3.0) + 3, View::row_y(0, 50)}, false, false, Hit::Empty, 0},
        {{mid, View::row_y(0, 50)}, true, true, Hit::Envelope, 0},      // gain lines take the body
        {{mid, View::row_y(0, 8)}, true, true, Hit::Bar, 0},            // but not the name bar
        {{mid, View::row_y(1, 30)}, false, false, Hit::Empty, 1},
        {{mid, View::row_y(2, 30)}, false, false, Hit::Empty, std::nullopt},  // below the last lane
    };
    for (const Case& c : cases) {
        v.a->selected_clips = c.selected ? std::vector<std::uint64_t>{v.clip} : std::vector<std::uint64_t>{};
        v.a->gain_lines = c.gain_lines;
        const Hit h = v.hit(c.p);
        EXPECT_EQ(h.kind, c.kind) << c.p.x << "," << c.p.y;
        EXPECT_EQ(h.track, c.track) << c.p.x << "," << c.p.y;
    }
}

TEST(ArrangeHit, TheHoverCursorFollowsTheHitUnderThePointer) {
    View v;
    const float mid = View::x_at(2.0);
    struct Case {
        const char* what;
        gui::Vec2 p;
        bool selected, ranged;
        gui::Cursor cursor;
    };
    const Case cases[] = {
        {"the gain handle", {mid, View::row_y(0, 23)}, false, false, gui::Cursor::ResizeV},
        {"the name bar", {mid, View::row_y(0, 8)}, false, false, gui::Cursor::Grab},
        {"the body outside a range", {mid, View::row_y(0, 50)}, false, false, gui::Cursor::Default},
        {"the body inside the range", {mid, View::row_y(0, 50)}, false, true, gui::Cursor::Grab},
        {"the fade-in handle", {View::x_at(1.0) + 3, View::row_y(0, 8)}, false, false, gui::Cursor::Crosshair},
        {"the fade-out handle", {View::x_at(3.0) - 3, View::row_y(0, 8)}, false, false, gui::Cursor::Crosshair},
        {"a selected clip's start", {View::x_at(1.0) + 2, View::row_y(0, 50)}, true, false, gui::Cursor::ResizeH},
        {"a selected clip's end", {View::x_at(3.0) - 2, View::row_y(0, 50)}, true, false, gui::Cursor::ResizeH},
        {"empty lane", {View::x_at(3.0) + 30, View::row_y(0, 50)}, false, false, gui::Cursor::Default},
    };
    for (const Case& c : cases) {
        v.a->selected_clips = c.selected ? std::vector<std::uint64_t>{v.clip} : std::vector<std::uint64_t>{};
        v.a->selected_tracks = c.ranged ? std::vector<std::uint64_t>{v.a->project.tracks[0].id} : std::vector<std::uint64_t>{};
        if (c.ranged)
            v.a->time_range = std::pair<std::int64_t, std::int64_t>{72000, 120000};
        else
            v.a->time_range.reset();
        v.h.move(c.p);
        v.frame();
        EXPECT_EQ(v.h.out.cursor, c.cursor) << c.what;
    }
}

TEST(ArrangeHit, GainLinePointsAreFoundWithinSixPoints) {
    View v;
    v.a->gain_lines = true;
    // a point at 0 dB half a second into the clip's audio
    setup::project(*v.a).tracks[0].clips[0].env = {{24000, 0.0f}};
    const float x = View::x_at(1.5);
    // the area runs from the name bar's bottom + 2 (+12 dB) to the lane's bottom - 4 (-36 dB)
    const float top = View::row_y(0, 18), bottom = View::row_y(0, View::ROW - 4);
    const float y0 = top + (bottom - top) * 12.0f / 48.0f;
    EXPECT_EQ(v.hit({x + 5, y0}).point, std::optional<std::size_t>(0));
    EXPECT_EQ(v.hit({x + 7, y0}).point, std::nullopt);
    EXPECT_EQ(v.hit({x, y0 + 7}).point, std::nullopt);
}

TEST(ArrangeGestures, MovingByTheNameBarSnapsTheStartAndIsOneStep) {
    struct Case {
        double zoom;
        float dx;
        std::uint8_t mods;
        std::int64_t start;  // where the clip lands
    };
    // a beat is half a second: the grabbed clip's start lands on the nearest beat unless Ctrl is held
    for (const Case& c : {Case{100, 37, gui::NoMods, 72000}, Case{100, 37, gui::Ctrl, 48000 + 17760},
                          Case{400, 110, gui::NoMods, 72000}, Case{100, -400, gui::NoMods, 0}}) {
        View v;
        v.a->zoom = c.zoom;
        v.frame();
        const auto before = v.steps();
        const float x = v.lanes().x_of(v.the_clip().start) + 20;
        v.drag({x, View::row_y(0, 8)}, {x + c.dx, View::row_y(1, 8)}, c.mods);
        ASSERT_EQ(v.a->project.tracks[1].clips.size(), 1u) << c.zoom << " " << c.dx;
        EXPECT_TRUE(v.a->project.tracks[0].clips.empty());
        EXPECT_EQ(v.a->project.tracks[1].clips[0].start, c.start) << c.zoom << " " << c.dx;
        EXPECT_EQ(v.steps(), before + 1);
        EXPECT_EQ(v.a->status, "Moved 1 clip");
        v.a->session.undo();
        ASSERT_EQ(v.a->project.tracks[0].clips.size(), 1u);
        EXPECT_EQ(v.a->project.tracks[0].clips[0].start, 48000);
    }
}

TEST(ArrangeGestures, AMoveShowsAGhostAndLeavesTheSongAloneUntilLetGo) {
    View v;
    const float x = View::x_at(1.5);
    v.h.move({x, View::row_y(0, 8)});
    v.frame();
    v.h.press();
    v.frame();
    v.h.move({x + 100, View::row_y(0, 8)});
    v.frame();
    v.h.move({x + 200, View::row_y(0, 8)});
    v.frame();
    EXPECT_EQ(ui::arrange::state(v.h.ctx).drag.kind, ui::arrange::Drag::Move);
    EXPECT_EQ(v.the_clip().start, 48000) << "nothing moves before the release";
    EXPECT_EQ(v.h.out.cursor, gui::Cursor::Grabbing);
    // the ghost: a clip drawn two seconds later
    bool ghost = false;
    for (const auto& e : v.h.sink.entries)
        for (const auto& vx : e.mesh.vertices) ghost = ghost || std::abs(vx.pos.x - View::x_at(3.0)) < 0.5f;
    EXPECT_TRUE(ghost);
    // Alt at the release decides: a copy
    v.h.in.mods = gui::Alt;
    v.frame();
    v.h.release();
    v.frame();
    ASSERT_EQ(v.a->project.tracks[0].clips.size(), 2u);
    EXPECT_EQ(v.a->project.tracks[0].clips[1].start, 144000);
    EXPECT_EQ(v.a->status, "Copied 1 clip");
}

TEST(ArrangeGestures, TrimFadeAndGainPreviewLiveAndAreOneStepEach) {
    View v;
    v.a->selected_clips = {v.clip};
    v.frame();
    struct Case {
        const char* what;
        gui::Vec2 from, to;
        std::function<bool(const model::Clip&)> done;
    };
    const Case cases[] = {
        {"trim end", {View::x_at(3.0) - 2, View::row_y(0, 50)}, {View::x_at(2.5) - 2, View::row_y(0, 50)},
         [](const model::Clip& c) { return c.end() == 120000; }},
        {"fade in", {View::x_at(1.0) + 2, View::row_y(0, 8)}, {View::x_at(1.25), View::row_y(0, 8)},
         [](const model::Clip& c) { return c.fade_in == 12000; }},
        {"clip gain", {View::x_at(1.75), View::row_y(0, 23)}, {View::x_at(1.75), View::row_y(0, 3)},
         [](const model::Clip& c) { return c.gain_db == 5.0f; }},
    };
    for (const Case& c : cases) {
        const auto before = v.steps();
        const model::Clip pressed = v.the_clip();
        v.h.move(c.from);
        v.frame();
        v.h.press();
        v.frame();
        for (int i = 1; i <= 4; ++i) {
            v.h.move(c.from + (c.to - c.from) * (float(i) / 4.0f));
            v.frame();
        }
        EXPECT_TRUE(c.done(v.the_clip())) << c.what << ": previewed while held";
        EXPECT_EQ(v.steps(), before) << c.what;
        v.h.release();
        v.frame();
        EXPECT_TRUE(c.done(v.the_clip())) << c.what;
        EXPECT_EQ(v.steps(), before + 1) << c.what << ": one undo step";
        v.a->session.undo();
        EXPECT_EQ(v.the_clip(), pressed) << c.what << ": undo takes it back";
        v.a->session.redo();
    }
}

TEST(ArrangeGestures, DoubleClicksOpenTheEditorAndResetTheClipGain) {
    View v;
    v.a->dock_open = false;
    setup::project(*v.a).tracks[0].clips[0].gain_db = -6.0f;
    setup::commit(*v.a);
    auto draw = [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); };
    instrument_ui::piano_roll_state(v.h.ctx).sel = {0, 2};
    v.h.click({View::x_at(1.5), View::row_y(0, 50)}, draw);
    v.h.click({View::x_at(1.5), View::row_y(0, 50)}, draw);
    EXPECT_TRUE(v.a->dock_open);
    EXPECT_EQ(v.a->dock_view, 1);
    EXPECT_EQ(v.a->editor_page, 3) << "the clip page";
    EXPECT_TRUE(instrument_ui::piano_roll_state(v.h.ctx).sel.empty()) << "the piano roll's notes unselected";
    const auto before = v.steps();
    v.h.click({View::x_at(2.0), View::row_y(0, 23)}, draw);
    v.h.click({View::x_at(2.0), View::row_y(0, 23)}, draw);
    EXPECT_EQ(v.the_clip().gain_db, 0.0f);
    EXPECT_EQ(v.steps(), before + 1);
}

TEST(ArrangeGestures, LoopStripDrawsAndMovesTheLoop) {
    View v;
    setup::project(*v.a).loop_start = setup::project(*v.a).loop_end = 0;  // no loop yet
    const float y = View::RULER + 5;  // the loop strip at the ruler's top
    v.drag({View::x_at(1.0), y}, {View::x_at(2.0), y});
    EXPECT_TRUE(v.a->project.loop_on);
    EXPECT_EQ(v.a->project.loop_start, 48000);
    EXPECT_EQ(v.a->project.loop_end, 96000);
    const auto before = v.steps();
    v.drag({View::x_at(1.5), y}, {View::x_at(2.5), y});
    EXPECT_EQ(v.a->project.loop_start, 96000) << "moved by a second";
    EXPECT_EQ(v.a->project.loop_end, 144000);
    EXPECT_EQ(v.steps(), before + 1);
    // a click in the lower ruler locates
    v.h.click({View::x_at(4.0), View::RULER + 25}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    EXPECT_EQ(v.a->locator, 192000);
    EXPECT_EQ(v.a->shared->position.load(), 192000);
}

TEST(ArrangeGestures, RubberBandAndRangeSelect) {
    View v;
    setup::project(*v.a).tracks[1].insert(v.the_clip(), setup::project(*v.a).next_id);  // a copy of the clip on the second track, same id
    setup::project(*v.a).tracks[1].clips[0].id = setup::project(*v.a).take_id();
    const std::uint64_t second = v.a->project.tracks[1].clips[0].id;
    // a band from below the lanes up across both clips, right to left
    v.drag({View::x_at(2.5), View::row_y(2, 30)}, {View::x_at(1.5), View::row_y(0, 40)});
    EXPECT_EQ(v.a->selected_clips, (std::vector<std::uint64_t>{v.clip, second}));
    // a range on the empty part of the first lane
    v.drag({View::x_at(4.0), View::row_y(0, 40)}, {View::x_at(5.0), View::row_y(0, 40)});
    ASSERT_TRUE(v.a->time_range);
    EXPECT_EQ(v.a->time_range->first, 192000);
    EXPECT_EQ(v.a->time_range->second, 240000);
    EXPECT_EQ(v.a->locator, 192000);
}

TEST(ArrangeHeaders, ReorderByDragAndLaneHeightAreOneStepEach) {
    View v;
    const std::uint64_t first = v.a->project.tracks[0].id;
    const auto before = v.steps();
    // the name area of the first header, dropped on the lower half of the second
    v.drag({60, View::row_y(0, 12)}, {60, View::row_y(1, 60)});
    EXPECT_EQ(v.a->project.tracks[1].id, first);
    EXPECT_EQ(v.steps(), before + 1);
    // the height handle at the bottom of the (now) first header
    v.drag({100, View::row_y(1, -1)}, {100, View::row_y(1, 300)});
    EXPECT_EQ(v.a->project.tracks[0].height, 320.0f) << "held to 320";
    EXPECT_EQ(v.steps(), before + 2);
}

TEST(ArrangeHeaders, KeysSwitchAndAClickSelects) {
    View v;
    const auto& t = v.a->project.tracks[0];
    // strip look: mute at xr - 53 and solo at xr - 29 (xr = 213), from y + 5 to y + 23
    v.h.click({213 - 53 + 10, View::row_y(0, 14)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    EXPECT_TRUE(t.ch.mute);
    v.h.click({213 - 29 + 10, View::row_y(0, 14)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    EXPECT_TRUE(t.ch.solo);
    v.a->session.undo();
    EXPECT_FALSE(v.a->project.tracks[0].ch.solo);
    v.h.click({40, View::row_y(1, 12)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    EXPECT_EQ(v.a->selected_track, v.a->project.tracks[1].id);
    EXPECT_EQ(v.a->selected_tracks, std::vector<std::uint64_t>{v.a->project.tracks[1].id});
    // Shift extends from the selected track, Ctrl takes one out again
    const auto& ts = v.a->project.tracks;
    v.h.in.mods = gui::Shift;
    v.h.click({40, View::row_y(0, 12)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    EXPECT_EQ(v.a->selected_tracks, (std::vector<std::uint64_t>{ts[0].id, ts[1].id}));
    EXPECT_EQ(v.a->selected_track, ts[0].id);
    v.h.in.mods = gui::Ctrl;
    v.h.click({40, View::row_y(1, 12)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    v.h.in.mods = gui::NoMods;
    EXPECT_EQ(v.a->selected_tracks, std::vector<std::uint64_t>{ts[0].id});
    EXPECT_EQ(v.a->selected_track, ts[0].id) << "the track left in the selection becomes the selected one";
}

TEST(ArrangeHeaders, ANameLongerThanEighteenBytesShowsWholeOnHover) {
    View v;
    struct Case {
        const char* name;
        bool tip;
    };
    const Case cases[] = {{"Eighteen letters 1", false}, {"Nineteen letters 12", true}, {"A very long name for a track", true}};
    for (const Case& c : cases) {
        setup::project(*v.a).tracks[0].name = c.name;
        setup::commit(*v.a);
        v.h.move({60, View::row_y(0, 12)});
        v.frame();
        v.h.in.time += 1.0;
        v.frame();
        EXPECT_EQ(v.h.out.tooltip == c.name, c.tip) << c.name << ": " << v.h.out.tooltip;
        v.h.move({700, 20});
        v.frame();
    }
}

TEST(ArrangeHeaders, TheAutomationKeyTellsTheTracksMode) {
    View v;
    for (const autorec::Mode mode : {autorec::Mode::Off, autorec::Mode::Read, autorec::Mode::Touch, autorec::Mode::Latch,
                                     autorec::Mode::Write}) {
        setup::project(*v.a).tracks[0].auto_mode = mode;
        setup::commit(*v.a);
        // strip look: the automation key at xr - 101 (xr = 213), from y + 5 to y + 23
        v.h.move({213 - 101 + 10, View::row_y(0, 14)});
        v.frame();
        v.h.in.time += 1.0;
        v.frame();
        EXPECT_EQ(v.h.out.tooltip, std::string("Show automation (right-click: mode). ") + ui::arrange::mode_hover(mode));
        v.h.move({700, 20});
        v.frame();
    }
}

// The automation key opens and closes the lanes; on a closed track without
// lanes it adds the first lane instead; each click is one undo step.
TEST(ArrangeHeaders, TheAutomationKeyOpensClosesOrAddsTheFirstLane) {
    struct Case {
        const char* what;
        bool open, lanes;
        bool open_after;
        std::size_t lanes_after;
    };
    const Case cases[] = {
        {"closed without lanes", false, false, true, 1},
        {"closed with a lane", false, true, true, 1},
        {"open with a lane", true, true, false, 1},
        {"open without lanes", true, false, false, 0},
    };
    for (const Case& c : cases) {
        View v;
        model::Track& tr = setup::project(*v.a).tracks[0];
        tr.auto_open = c.open;
        if (c.lanes) {
            automation::Lane l;
            l.id = setup::project(*v.a).take_id();
            tr.auto_.push_back(l);
        }
        setup::commit(*v.a);
        const std::size_t before = v.steps();
        // strip look: the automation key at xr - 101 (xr = 213), from y + 5 to y + 23
        v.h.click({213 - 101 + 10, View::row_y(0, 14)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
        const model::Track& now = v.a->project.tracks[0];
        EXPECT_EQ(now.auto_open, c.open_after) << c.what;
        EXPECT_EQ(now.auto_.size(), c.lanes_after) << c.what;
        EXPECT_EQ(v.steps(), before + 1) << c.what;
    }
}

// Listening to a track without instrument asks for the audio input; the
// key switched off again leaves the input as it is.
TEST(ArrangeHeaders, ListeningToAnAudioTrackStartsTheInput) {
    View v;
    const auto asked = [&] { return v.a->input.has_value() || v.a->input_pending.has_value() || v.a->input_error.has_value(); };
    ASSERT_FALSE(v.a->project.tracks[0].instrument);
    ASSERT_FALSE(asked());
    const std::size_t before = v.steps();
    // strip look: the listen key at xr - 125 (xr = 213), from y + 5 to y + 23
    const auto click = [&] {
        v.h.click({213 - 125 + 10, View::row_y(0, 14)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    };
    click();
    EXPECT_TRUE(v.a->project.tracks[0].listen);
    EXPECT_TRUE(asked()) << "the input was asked for";
    EXPECT_EQ(v.steps(), before + 1);
    const bool had_input = v.a->input.has_value() || v.a->input_pending.has_value();
    click();
    EXPECT_FALSE(v.a->project.tracks[0].listen);
    EXPECT_EQ(v.a->input.has_value() || v.a->input_pending.has_value(), had_input) << "switching off leaves the input running";
    EXPECT_EQ(v.steps(), before + 2);
}

TEST(ArrangeHeaders, ShiftClicksRunFromTheAnchorOverShownOrdinaryTracks) {
    View v;
    for (int i = 0; i < 4; ++i) setup::project(*v.a).add_track();
    // six tracks; the fourth inside a closed folder, the fifth an automation track
    auto& p = setup::project(*v.a);
    std::vector<std::uint64_t> t;
    for (const auto& tr : p.tracks) t.push_back(tr.id);
    const std::uint64_t folder = p.make_folder({t[3]}, "F", false);
    p.track(folder)->folder->open = false;
    p.track(t[4])->automates = model::Node{model::NodeMaster{}};
    setup::commit(*v.a);
    v.frame();
    auto click = [&](std::uint64_t id, std::uint8_t mods) {
        const auto rows = ui::arrange::row_layout(v.a->project, View::TOP);
        const int k = v.a->project.track_index(id);
        ASSERT_GE(k, 0);
        ASSERT_GT(rows[std::size_t(k)].second, 0.0f);
        v.h.in.mods = mods;
        v.h.click({40, rows[std::size_t(k)].first + 12}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
        v.h.in.mods = gui::NoMods;
    };
    auto sorted = [](std::vector<std::uint64_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    v.a->selected_clips = {v.clip};
    click(t[2], gui::NoMods);
    EXPECT_TRUE(v.a->selected_clips.empty()) << "a plain click ends the clip selection";
    struct Step {
        const char* what;
        std::uint64_t track;
        std::uint8_t mods;
        std::vector<std::uint64_t> set;
        std::uint64_t current;
    };
    const Step steps[] = {
        {"down over the closed folder and the automation track", t[5], gui::Shift, {t[2], folder, t[5]}, t[5]},
        {"from the anchor, not from the current track", t[0], gui::Shift, {t[0], t[1], t[2]}, t[0]},
        {"Ctrl takes one out; the first left is current", t[1], gui::Ctrl, {t[0], t[2]}, t[0]},
        {"Shift with Ctrl adds from the new anchor", t[5], std::uint8_t(gui::Shift | gui::Ctrl), {t[0], t[1], t[2], folder, t[5]}, t[5]},
        {"Ctrl on the first selected track hands the current track on", t[0], gui::Ctrl, {t[1], t[2], folder, t[5]}, t[1]},
    };
    for (const Step& s : steps) {
        click(s.track, s.mods);
        EXPECT_EQ(sorted(v.a->selected_tracks), sorted(s.set)) << s.what;
        EXPECT_EQ(v.a->selected_track, s.current) << s.what;
    }
    // an anchor whose track is gone counts as none: the run starts at the current track
    ASSERT_EQ(v.a->track_anchor, t[0]);
    v.a->session.delete_tracks({t[0]});
    v.frame();
    v.a->selected_track = t[1];
    click(t[2], gui::Shift);
    EXPECT_EQ(sorted(v.a->selected_tracks), sorted({t[1], t[2]})) << "from the current track";
    EXPECT_EQ(v.a->track_anchor, t[1]);
    // another project in place of this one ends the anchor
    v.a->after_replace(v.a->project.sample_rate);
    EXPECT_FALSE(v.a->track_anchor);
}

TEST(ArrangeNavigation, WheelScrollsCtrlWheelZoomsAboutThePointer) {
    View v;
    v.a->scroll = 10;
    const float x = View::x_at(0) + 300;  // 3 s right of the edge: 13 s
    v.h.move({x, View::row_y(0, 30)});
    v.h.in.mods = gui::Ctrl;
    v.h.in.wheel = {0, 1};
    v.frame();
    EXPECT_GT(v.a->zoom, 100.0);
    EXPECT_NEAR(v.a->scroll + 300 / v.a->zoom, 13.0, 1e-6) << "the time under the pointer stays";
    v.h.in.mods = gui::NoMods;
    const double zoom = v.a->zoom, scroll = v.a->scroll;
    v.h.in.wheel = {0, 1};
    v.h.in.mods = gui::Shift;
    v.frame();
    EXPECT_LT(v.a->scroll, scroll) << "Shift turns the wheel sideways";
    EXPECT_EQ(v.a->zoom, zoom);
    // the middle button pans
    v.h.in.mods = gui::NoMods;
    v.h.in.down[2] = true;
    v.frame();
    const double s0 = v.a->scroll;
    v.h.move({x - 50, View::row_y(0, 30)});
    v.frame();
    v.h.in.down[2] = false;
    v.frame();
    EXPECT_NEAR(v.a->scroll, s0 + 50 / v.a->zoom, 1e-6);
}

// Where a plain vertical wheel step lands decides what it scrolls: over the
// bar ruler the song sideways, over the header column only the rows, and
// elsewhere (the lanes, the corner left of the ruler) the rows.
TEST(ArrangeNavigation, AVerticalWheelScrollsByWhereThePointerIs) {
    struct Case {
        const char* where;
        gui::Vec2 at;
        bool sideways;
    };
    const Case cases[] = {
        {"the bar ruler", {View::LEFT + 300, View::RULER + 10}, true},
        {"the ruler's last points", {View::LEFT + 300, View::RULER + 31}, true},
        {"the corner left of the ruler", {View::LEFT - 100, View::RULER + 10}, false},
        {"the header column", {View::LEFT - 100, View::row_y(0, 30)}, false},
        {"the lanes", {View::LEFT + 300, View::row_y(1, 30)}, false},
    };
    for (const Case& c : cases) {
        View v;
        for (int k = 0; k < 12; ++k) setup::project(*v.a).add_track();
        v.frame();
        v.a->scroll = 10;
        auto& st = ui::arrange::state(v.h.ctx);
        st.scroll_y = 100;
        v.h.move(c.at);
        v.h.in.wheel = {0, -1};  // a step down
        v.frame();
        if (c.sideways) {
            EXPECT_GT(v.a->scroll, 10.0) << c.where;
            EXPECT_EQ(st.scroll_y, 100.0f) << c.where;
        } else {
            EXPECT_EQ(v.a->scroll, 10.0) << c.where;
            EXPECT_GT(st.scroll_y, 100.0f) << c.where;
        }
    }
}

// The rows scroll down until the last track's bottom sits 80 points above
// the view's bottom, and not at all when everything fits.
TEST(ArrangeNavigation, WheelScrollingDownStopsEightyPointsPastTheLastTrack) {
    View v;
    auto& st = ui::arrange::state(v.h.ctx);
    v.h.move({View::LEFT + 300, View::row_y(0, 30)});
    v.h.in.wheel = {0, -40};
    v.frame();
    EXPECT_EQ(st.scroll_y, 0.0f) << "two tracks fit: the limit is 0";
    for (int k = 0; k < 8; ++k) setup::project(*v.a).add_track();
    v.frame();
    float total = 0;
    for (const auto& t : v.a->project.tracks) total += t.height;
    for (int k = 0; k < 20; ++k) {
        v.h.in.wheel = {0, -40};
        v.frame();
    }
    EXPECT_FLOAT_EQ(st.scroll_y, total - (600 - View::TOP) + 80);
}

// A pinch over the lanes zooms the time alone; over the header column or
// with Alt it zooms only the heights, each held to 36..320 points.
TEST(ArrangeNavigation, APinchZoomsTimeOverTheLanesAndHeightsOverTheHeaders) {
    struct Case {
        const char* where;
        gui::Vec2 at;
        std::uint8_t mods;
        bool time;
    };
    const Case cases[] = {
        {"over the lanes", {View::LEFT + 300, View::row_y(0, 30)}, gui::NoMods, true},
        {"over the lanes with Alt", {View::LEFT + 300, View::row_y(0, 30)}, gui::Alt, false},
        {"over the header column", {View::LEFT - 100, View::row_y(0, 30)}, gui::NoMods, false},
    };
    for (const Case& c : cases) {
        View v;
        setup::project(*v.a).tracks[1].height = 320;
        const float h0 = v.a->project.tracks[0].height;
        const double zoom = v.a->zoom;
        v.h.move(c.at);
        v.h.in.mods = c.mods;
        v.h.in.zoom = {4, 4};
        v.frame();
        v.h.in.zoom = {1, 1};
        v.h.in.mods = gui::NoMods;
        v.frame();
        if (c.time) {
            EXPECT_EQ(v.a->zoom, std::min(zoom * 4, 4000.0)) << c.where;
            EXPECT_EQ(v.a->project.tracks[0].height, h0) << c.where;
        } else {
            EXPECT_EQ(v.a->zoom, zoom) << c.where;
            EXPECT_EQ(v.a->project.tracks[0].height, std::min(h0 * 4, 320.0f)) << c.where;
            EXPECT_EQ(v.a->project.tracks[1].height, 320.0f) << c.where << ": a track at 320 stays there";
            // shrinking stops at 36
            v.h.in.mods = c.mods;
            for (int k = 0; k < 3; ++k) {
                v.h.in.zoom = {0.1f, 0.1f};
                v.frame();
            }
            v.h.in.zoom = {1, 1};
            v.frame();
            EXPECT_EQ(v.a->project.tracks[0].height, 36.0f) << c.where;
            EXPECT_EQ(v.a->project.tracks[1].height, 36.0f) << c.where;
        }
    }
}

TEST(ArrangeGestures, AClipOfALinkedGroupBringsItsMatesIntoTheSelection) {
    View v;
    // on the second track, half over the first track's clip: its mate in a group
    model::Clip mate;
    mate.id = setup::project(*v.a).take_id();
    mate.start = 96000;
    mate.len = 96000;
    const std::uint64_t mate_id = mate.id;
    setup::project(*v.a).tracks[1].insert(std::move(mate), setup::project(*v.a).next_id);
    const std::uint64_t group = v.a->session.new_group({v.a->project.tracks[0].id, v.a->project.tracks[1].id});
    setup::commit(*v.a);
    v.frame();
    const std::vector<std::uint64_t> both{v.clip, mate_id};
    const float bar_y = View::row_y(0, 8), bar_x = View::x_at(2.0);
    auto draw = [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); };
    struct Case {
        const char* what;
        bool edit;
        std::vector<std::uint64_t> want;
    };
    const Case cases[] = {{"linked editing", true, both}, {"editing not linked", false, {v.clip}}};
    for (const Case& c : cases) {
        setup::project(*v.a).group(group)->edit = c.edit;
        setup::commit(*v.a);
        v.a->selected_clips.clear();
        v.h.click({bar_x, bar_y}, draw);
        EXPECT_EQ(v.a->selected_clips, c.want) << c.what << ": a click on the name bar";
        // a Shift-click on it takes it out with its linked mates
        v.h.in.mods = gui::Shift;
        v.h.click({bar_x, bar_y}, draw);
        v.h.in.mods = gui::NoMods;
        EXPECT_TRUE(v.a->selected_clips.empty()) << c.what << ": a Shift-click on a selected clip";
        // a rubber band from below the tracks over the first clip's start only
        v.a->selected_clips.clear();
        v.drag({View::x_at(1.2), View::row_y(2, 30)}, {View::x_at(1.5), View::row_y(0, 40)});
        EXPECT_EQ(v.a->selected_clips, c.want) << c.what << ": a rubber band";
        // a drag on the name bar of an unselected clip moves its mates with it
        v.a->selected_clips.clear();
        const auto before = v.steps();
        v.drag({bar_x, bar_y}, {bar_x + 100, bar_y}, gui::Ctrl);
        EXPECT_EQ(v.the_clip().start, 96000) << c.what;
        EXPECT_EQ(edit::clip_by_id(v.a->project, mate_id)->start, c.edit ? 144000 : 96000) << c.what;
        EXPECT_EQ(v.steps(), before + 1) << c.what << ": one undo step";
        v.a->session.undo();
        v.frame();
        EXPECT_EQ(v.the_clip().start, 48000) << c.what << ": undone";
        EXPECT_EQ(edit::clip_by_id(v.a->project, mate_id)->start, 96000) << c.what << ": undone";
    }
}

TEST(ArrangeGestures, ARangeOverAFolderTakesInItsMembers) {
    View v;
    const std::uint64_t member = v.a->project.tracks[1].id;
    const std::uint64_t folder = setup::project(*v.a).make_folder({member}, "F", false);
    setup::commit(*v.a);
    v.frame();
    const auto rows = ui::arrange::row_layout(v.a->project, View::TOP);
    const int fi = v.a->project.track_index(folder);
    ASSERT_GE(fi, 0);
    const float y = rows[std::size_t(fi)].first + rows[std::size_t(fi)].second / 2;
    v.drag({View::x_at(4.0), y}, {View::x_at(5.0), y});
    ASSERT_TRUE(v.a->time_range);
    EXPECT_EQ(*v.a->time_range, (std::pair<std::int64_t, std::int64_t>{192000, 240000}));
    EXPECT_EQ(v.a->selected_tracks, (std::vector<std::uint64_t>{folder, member}));
}

TEST(ArrangeMenus, ARightClickOnAClipsHandleSelectsThatClip) {
    View v;
    // a second clip on the second track, selected
    model::Clip other;
    other.id = setup::project(*v.a).take_id();
    other.start = 240000;
    other.len = 48000;
    const std::uint64_t other_id = other.id;
    setup::project(*v.a).tracks[1].insert(std::move(other), setup::project(*v.a).next_id);
    setup::commit(*v.a);
    struct Case {
        const char* what;
        gui::Vec2 p;
        Hit::Kind kind;
    };
    const Case cases[] = {
        {"the clip-gain handle", {View::x_at(2.0), View::row_y(0, 23)}, Hit::GainHandle},
        {"the fade-in handle", {View::x_at(1.0) + 3, View::row_y(0, 8)}, Hit::FadeIn},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::uint64_t>& before : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{other_id}}) {
            v.a->selected_clips = before;
            v.frame();
            ASSERT_EQ(v.hit(c.p).kind, c.kind) << c.what;
            v.h.move(c.p);
            v.frame();
            v.h.in.down[1] = true;
            v.frame();
            v.h.in.down[1] = false;
            v.frame();
            const auto got = ui::arrange::drain_menu_requests(ui::arrange::state(v.h.ctx).shared);
            ASSERT_EQ(got.size(), 1u) << c.what;
            EXPECT_EQ(got[0].kind, ui::arrange::MenuKind::Clip) << c.what;
            EXPECT_EQ(got[0].clip, v.clip) << c.what;
            EXPECT_EQ(v.a->selected_clips, std::vector<std::uint64_t>{v.clip}) << c.what << ", " << before.size() << " selected before";
        }
    }
}

TEST(ArrangeMenus, ARightClickOnAClipKeepsTheRangeOnlyWhenItLiesInside) {
    View v;
    struct Case {
        const char* what;
        float x;
        bool range_kept;
    };
    const Case cases[] = {{"inside the range", View::x_at(1.5), true}, {"outside it", View::x_at(2.5), false}};
    for (const Case& c : cases) {
        v.a->selected_tracks = {v.a->project.tracks[0].id};
        v.a->time_range = std::pair<std::int64_t, std::int64_t>{48000, 96000};
        v.h.move({c.x, View::row_y(0, 50)});
        v.frame();
        v.h.in.down[1] = true;
        v.frame();
        v.h.in.down[1] = false;
        v.frame();
        EXPECT_EQ(v.a->time_range.has_value(), c.range_kept) << c.what;
        EXPECT_EQ(v.a->selected_clips, std::vector<std::uint64_t>{v.clip}) << c.what;
        ui::arrange::drain_menu_requests(ui::arrange::state(v.h.ctx).shared);
    }
}

TEST(ArrangeMenus, RightClicksAskForTheirMenus) {
    View v;
    auto right = [&](gui::Vec2 p) {
        v.h.move(p);
        v.frame();
        v.h.in.down[1] = true;
        v.frame();
        v.h.in.down[1] = false;
        v.frame();
    };
    right({View::x_at(2.0), View::row_y(0, 50)});
    right({View::x_at(5.0), View::row_y(1, 50)});
    right({View::x_at(5.0), View::RULER + 5});
    right({40, View::row_y(1, 12)});
    const auto got = ui::arrange::drain_menu_requests(ui::arrange::state(v.h.ctx).shared);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].kind, ui::arrange::MenuKind::Clip);
    EXPECT_EQ(got[0].clip, v.clip);
    EXPECT_EQ(got[0].track, v.a->project.tracks[0].id);
    EXPECT_DOUBLE_EQ(got[0].beat, 4.0);
    EXPECT_EQ(v.a->selected_clips, std::vector<std::uint64_t>{v.clip}) << "the clip under a right-click is selected";
    EXPECT_EQ(got[1].kind, ui::arrange::MenuKind::Lane);
    EXPECT_EQ(got[1].track, v.a->project.tracks[1].id);
    EXPECT_EQ(got[2].kind, ui::arrange::MenuKind::Loop);
    EXPECT_EQ(got[3].kind, ui::arrange::MenuKind::Track);
    EXPECT_TRUE(ui::arrange::state(v.h.ctx).shared.menu_requests.empty()) << "drained";
}

}  // namespace

namespace {

TEST(ArrangeTempo, APointDragsTheTempoAndADoubleClickAddsAChange) {
    View v;
    v.a->show_tempo_track = true;
    setup::project(*v.a).tempo_map = {{4.0, 120.0, false, 0}};
    setup::commit(*v.a);
    v.frame();
    // the lane: 54 points under the click strip; the axis spans 100 to 140 BPM between 7-point insets
    const float top = View::TOP, bottom = top + 54;
    auto y_of = [&](double bpm) { return float(bottom - 7 - (bottom - 14 - top) * (bpm - 100) / 40); };
    const auto before = v.steps();
    v.drag({View::x_at(2.0), y_of(120)}, {View::x_at(2.0), y_of(130)});
    ASSERT_EQ(v.a->project.tempo_map.size(), 1u);
    EXPECT_NEAR(v.a->project.tempo_map[0].bpm, 130.0, 0.11);
    EXPECT_DOUBLE_EQ(v.a->project.tempo_map[0].beat, 4.0);
    EXPECT_EQ(v.steps(), before + 1) << "the drag is one undo step";
    // a double-click on an empty place adds a change there
    auto draw = [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); };
    v.h.click({View::x_at(4.0), y_of(110)}, draw);
    v.h.click({View::x_at(4.0), y_of(110)}, draw);
    EXPECT_EQ(v.a->project.tempo_map.size(), 2u);
}

}  // namespace

namespace {

TEST(ArrangeGainLine, APressAddsAPointTheDragMovesItAltClickRemovesIt) {
    View v;
    v.a->gain_lines = true;
    v.frame();
    // the area from 18 points below the lane's top (+12 dB) to 4 above its bottom (-36 dB)
    const float top = View::row_y(0, 18), bottom = View::row_y(0, View::ROW - 4);
    auto y_of = [&](float db) { return top + (bottom - top) * (12.0f - db) / 48.0f; };
    const auto& env = v.a->project.tracks[0].clips[0].env;
    // the first point is 0 dB wherever it is pressed
    v.h.click({View::x_at(1.5), y_of(-12)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    ASSERT_EQ(env.size(), 1u);
    EXPECT_EQ(env[0].t, 24000);
    EXPECT_EQ(env[0].db, 0.0f);
    // a second one takes the gain under the pointer and follows the drag: one step
    const auto before = v.steps();
    v.drag({View::x_at(2.5), y_of(0)}, {View::x_at(2.0), y_of(-12)});
    ASSERT_EQ(env.size(), 2u);
    EXPECT_EQ(env[1].t, 48000);
    EXPECT_NEAR(env[1].db, -12.0f, 0.051f);
    EXPECT_EQ(v.steps(), before + 1);
    // the drag cannot pass its neighbour
    v.drag({View::x_at(2.0), y_of(-12)}, {View::x_at(1.0), y_of(-12)});
    EXPECT_EQ(env[1].t, 24001);
    v.h.in.mods = gui::Alt;
    v.h.click({View::x_at(1.5), y_of(0)}, [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, TH, {{0, 0}, {1200, 600}}); });
    v.h.in.mods = gui::NoMods;
    ASSERT_EQ(env.size(), 1u);
    EXPECT_EQ(env[0].t, 24001);
}

TEST(ArrangeGainLine, HeightsGiveGainsWithAMagnetAtUnity) {
    struct Case {
        float y;
        float db;
    };
    // an area 48 points tall: a point a decibel
    for (const Case& c : {Case{12.0f, 0.0f}, Case{11.7f, 0.0f}, Case{12.5f, -0.5f}, Case{-5, 12.0f}, Case{100, -36.0f}, Case{6.04f, 6.0f}})
        EXPECT_FLOAT_EQ(ui::arrange::env_db_at(0, 48, c.y), c.db) << c.y;
    EXPECT_TRUE(std::isfinite(ui::arrange::env_db_at(10, 10, 12)));
}

}  // namespace

namespace {

TEST(ArrangeGestures, APressInsideTheRangeMovesItsContentsAsOneStep) {
    View v;
    // a range over the middle second of the clip on the first track
    v.a->time_range = std::pair<std::int64_t, std::int64_t>{72000, 120000};
    v.a->selected_tracks = {v.a->project.tracks[0].id};
    v.frame();
    const auto before = v.steps();
    v.drag({View::x_at(2.0), View::row_y(0, 50)}, {View::x_at(3.0), View::row_y(1, 50)});
    // the clip is cut at the range's edges; the middle went a track down and a second later
    ASSERT_EQ(v.a->project.tracks[0].clips.size(), 2u);
    EXPECT_EQ(v.a->project.tracks[0].clips[0].end(), 72000);
    EXPECT_EQ(v.a->project.tracks[0].clips[1].start, 120000);
    ASSERT_EQ(v.a->project.tracks[1].clips.size(), 1u);
    EXPECT_EQ(v.a->project.tracks[1].clips[0].start, 120000);
    EXPECT_EQ(v.a->project.tracks[1].clips[0].len, 48000);
    EXPECT_EQ(v.steps(), before + 1);
    ASSERT_TRUE(v.a->time_range);
    EXPECT_EQ(v.a->time_range->first, 120000) << "the range follows";
    v.a->session.undo();
    ASSERT_EQ(v.a->project.tracks[0].clips.size(), 1u);
    EXPECT_EQ(v.a->project.tracks[0].clips[0].len, 96000);
    EXPECT_TRUE(v.a->project.tracks[1].clips.empty());
}

TEST(ArrangeGestures, APressOnAFolderRowInsideTheRangeMovesItsContents) {
    View v;
    const std::uint64_t member = v.a->project.tracks[0].id;
    const std::uint64_t folder = setup::project(*v.a).make_folder({member}, "F", false);
    setup::commit(*v.a);
    v.a->time_range = std::pair<std::int64_t, std::int64_t>{72000, 120000};
    v.a->selected_tracks = {folder, member};
    v.frame();
    const auto rows = ui::arrange::row_layout(v.a->project, View::TOP);
    const int fi = v.a->project.track_index(folder);
    ASSERT_GE(fi, 0);
    const float y = rows[std::size_t(fi)].first + rows[std::size_t(fi)].second / 2;
    const auto before = v.steps();
    // two seconds later, clear of the clip's remains
    v.drag({View::x_at(2.0), y}, {View::x_at(4.0), y});
    const int mi = v.a->project.track_index(member);
    ASSERT_GE(mi, 0);
    const auto& clips = v.a->project.tracks[std::size_t(mi)].clips;
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].start, 48000);
    EXPECT_EQ(clips[0].end(), 72000);
    EXPECT_EQ(clips[1].start, 120000);
    EXPECT_EQ(clips[1].end(), 144000);
    EXPECT_EQ(clips[2].start, 168000);
    EXPECT_EQ(clips[2].len, 48000);
    EXPECT_EQ(v.steps(), before + 1);
    ASSERT_TRUE(v.a->time_range);
    EXPECT_EQ(v.a->time_range->first, 168000) << "the range follows";
    v.a->session.undo();
    ASSERT_EQ(v.a->project.tracks[std::size_t(v.a->project.track_index(member))].clips.size(), 1u);
}

}  // namespace

// A track added below the lanes' bottom is scrolled into view in the next
// frame, whichever way it came (one at a time, or several at once: the last
// of them); a project put in place of the open one keeps the scroll.
TEST(ArrangeScroll, ANewTrackIsScrolledIntoView) {
    View v;
    auto& st = ui::arrange::state(v.h.ctx);
    auto in_view = [&](std::uint64_t id) {
        const auto rows = ui::arrange::row_layout(v.a->project, View::TOP - st.scroll_y);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (v.a->project.tracks[i].id == id) return rows[i].first >= View::TOP - 0.5f && rows[i].first + rows[i].second <= 600.5f;
        return false;
    };
    for (int k = 0; k < 8; ++k) {
        const auto id = v.a->new_audio_track();
        v.frame();
        EXPECT_TRUE(in_view(id)) << "track " << k + 3 << " of " << v.a->project.tracks.size() << ", scrolled " << st.scroll_y;
    }
    EXPECT_GT(st.scroll_y, 0.0f) << "the view had to scroll";
    // several at once: the last is shown
    std::uint64_t last = 0;
    for (int k = 0; k < 3; ++k) last = setup::project(*v.a).add_track();
    setup::commit(*v.a);
    v.frame();
    EXPECT_TRUE(in_view(last));
    // back to the top, then another project with more tracks in place of this one
    st.scroll_y = 0;
    v.frame();
    v.a->edit(app::Edit::NewProject);
    for (int k = 0; k < 20; ++k) setup::project(*v.a).add_track();
    setup::commit(*v.a);
    v.frame();
    ASSERT_EQ(v.a->project.tracks.size(), 20u);
    EXPECT_EQ(st.scroll_y, 0.0f) << "a replaced project is not a new track";
}

TEST(ArrangeHeaders, ALinkedFaderMovesItsMatesByWhatTheTrackItselfMoved) {
    // the strip look's fader: drag it by a few points and read the two volumes
    struct Case {
        float own, mate;       // before
        float points;          // the pointer's movement
        float own_after, mate_after;
    };
    // the fader is 150 points wide (HEADER 214 - 64): 66 dB over 150 points
    const float per_db = 150.0f / 66.0f;
    for (const Case c : {Case{0, -10, 3 * per_db, 3, -7}, Case{5, 0, 3 * per_db, 6, 1}, Case{-70, -70, 2 * per_db, -58, -58},
                         Case{-55, 4, -10 * per_db, -60, -1}}) {
        View v;
        model::Group g;
        g.id = setup::project(*v.a).take_id();
        setup::project(*v.a).groups.push_back(g);
        for (int k = 0; k < 2; ++k) setup::project(*v.a).tracks[std::size_t(k)].group = g.id;
        setup::project(*v.a).tracks[0].ch.volume_db = c.own;
        setup::project(*v.a).tracks[1].ch.volume_db = c.mate;
        setup::commit(*v.a);
        const auto before = v.steps();
        // the fader runs from x0 + 10 at y + 31 to y + 43; start in its middle
        // and move in one step (what moves before the toolkit's drag
        // threshold is not a drag)
        const float y = View::row_y(0, 37), x = 90;
        v.drag({x, y}, {x + c.points, y}, gui::NoMods, 1);
        EXPECT_NEAR(v.a->project.tracks[0].ch.volume_db, c.own_after, 0.05) << c.own << " " << c.points;
        EXPECT_NEAR(v.a->project.tracks[1].ch.volume_db, c.mate_after, 0.05) << c.own << " " << c.points;
        EXPECT_EQ(v.steps(), before + 1);
    }
}

TEST(ArrangeHeaders, ADoubleClickCentresOnlyThisTracksPan) {
    // the numbered look's pan knob at (xr - 20, cy + 9.5): xr 213, cy = y + 32
    View v;
    const theme::Theme& graphite = theme::THEMES[*theme::find("graphite")];
    auto draw = [&](gui::Ui& ui) { ui::arrange::show(*v.a, ui, graphite, {{0, 0}, {1200, 600}}); };
    model::Group g;
    g.id = setup::project(*v.a).take_id();
    setup::project(*v.a).groups.push_back(g);
    for (int k = 0; k < 2; ++k) setup::project(*v.a).tracks[std::size_t(k)].group = g.id;
    setup::project(*v.a).tracks[0].ch.pan = 0.5f;
    setup::project(*v.a).tracks[1].ch.pan = 0.2f;
    setup::commit(*v.a);
    const gui::Vec2 knob{193, View::row_y(0, 32 + 9.5f)};
    v.h.move(knob);
    v.h.frame(draw);
    v.h.in.time += 2;
    v.h.frame(draw);
    ASSERT_EQ(v.h.out.tooltip, "Pan 50 R (drag up and down, double-click: centre)");
    const auto before = v.steps();
    v.h.click(knob, draw);
    v.h.click(knob, draw);
    EXPECT_EQ(v.a->project.tracks[0].ch.pan, 0.0f);
    EXPECT_EQ(v.a->project.tracks[1].ch.pan, 0.2f) << "its linked mate keeps its pan";
    EXPECT_EQ(v.steps(), before + 1);
    // a drag still moves both by the same: up 24 points pans 0.2 right
    v.h.drag(knob, {knob.x, knob.y - 24}, draw, 1);
    EXPECT_NEAR(v.a->project.tracks[0].ch.pan, 0.2f, 1e-4);
    EXPECT_NEAR(v.a->project.tracks[1].ch.pan, 0.4f, 1e-4);
}

namespace {

// The rows: a track inside a closed folder takes no room, however deep the
// closed folder lies within 33 enclosing tracks; a parent that names no
// track leaves a track shown; open automation lanes move the next row down
// without growing the track's own row.
TEST(ArrangeRows, ClosedFoldersHideUpToThirtyThreeLevelsOut) {
    struct Case {
        const char* what;
        std::vector<bool> open;  // the enclosing folders, innermost first
        bool hidden;
    };
    const std::vector<bool> deep_closed = [] {
        std::vector<bool> v(33, true);
        v.back() = false;
        return v;
    }();
    const std::vector<bool> deeper_closed = [] {
        std::vector<bool> v(34, true);
        v.back() = false;
        return v;
    }();
    const Case cases[] = {
        {"in a closed folder in an open one", {false, true}, true},
        {"in an open folder in a closed one", {true, false}, true},
        {"open folders only", {true, true, true}, false},
        {"the 33rd folder out is closed", deep_closed, true},
        {"only the 34th folder out is closed", deeper_closed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::Project p;
        for (std::size_t i = 0; i < c.open.size() + 2; ++i) p.add_track();
        // track 0 lies in folder 1, which lies in folder 2, and so on; the last track follows outside
        for (std::size_t k = 1; k <= c.open.size(); ++k) {
            p.tracks[k].folder = model::Folder{};
            p.tracks[k].folder->open = c.open[k - 1];
            p.tracks[k - 1].parent = p.tracks[k].id;
        }
        const auto rows = ui::arrange::row_layout(p, 0);
        ASSERT_EQ(rows.size(), p.tracks.size());
        EXPECT_EQ(rows[0].second == 0, c.hidden);
    }
    // a parent that names no track, and open lanes
    model::Project p;
    p.add_track();
    p.add_track();
    p.tracks[0].parent = 999999;
    p.tracks[0].height = 80;
    p.tracks[0].auto_.resize(2);
    p.tracks[0].auto_open = true;
    const auto rows = ui::arrange::row_layout(p, 10);
    EXPECT_FLOAT_EQ(rows[0].second, 80) << "shown; the row alone";
    EXPECT_FLOAT_EQ(rows[1].first, 10 + 80 + 2 * 62) << "the next row below both lanes";
}

}  // namespace

namespace {

// A gain drag on a selected audio clip moves the gain of every selected
// audio clip, and leaves the selected MIDI clips as they were.
TEST(ArrangeGestures, AGainDragLeavesSelectedMidiClipsAlone) {
    View v;
    model::Clip notes;
    notes.id = setup::project(*v.a).take_id();
    notes.start = 48000;
    notes.len = 96000;
    notes.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{60, 100, 0, 1000}});
    const std::uint64_t midi_id = notes.id;
    setup::project(*v.a).tracks[1].insert(std::move(notes), setup::project(*v.a).next_id);
    setup::commit(*v.a);
    v.a->selected_clips = {v.clip, midi_id};
    v.frame();
    const gui::Vec2 handle{View::x_at(2.0), View::row_y(0, 23)};
    ASSERT_EQ(v.hit(handle).kind, Hit::GainHandle);
    const auto before = v.steps();
    v.drag(handle, {handle.x, handle.y - 20});
    EXPECT_FLOAT_EQ(v.the_clip().gain_db, 5.0f);
    EXPECT_FLOAT_EQ(edit::clip_by_id(v.a->project, midi_id)->gain_db, 0.0f) << "a MIDI clip has no gain to drag";
    EXPECT_EQ(v.steps(), before + 1);
}

}  // namespace
