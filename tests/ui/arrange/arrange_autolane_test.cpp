// The automation lane editor through the headless harness: what lies under
// the pointer, clicks and double clicks on points, point drags held between
// their neighbours, freehand drawing, bending segments, sliding and trimming
// patterns, each one undo step; grouped tracks following; and the lane
// menu's "Insert pattern" and pattern editor.
#include <gtest/gtest.h>

#include <cstdint>

#include "arrange_song.hpp"
#include "automation/automation.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/view.hpp"
#include "support/project_setup.hpp"
#include "ui/themes.hpp"

namespace autolane_test {

namespace am = ui::arrange;
using am::Spot;

// The song of the view tests with a volume lane open under the first track.
// At 100 points a second and 120 BPM a beat (24000 frames) is 50 points;
// the lane spans y 202..264 (the first track's row is 126..202), its values
// run between 6-point insets.
struct Lane : arrange_song::View {
    std::uint64_t track = 0, lane = 0;
    static constexpr float LEFT = 214, TOP = 202, BOTTOM = 264;

    explicit Lane(std::vector<automation::Point> points = {}, std::vector<automation::Pattern> patterns = {}) : View("arrange-autolane") {
        automation::Lane l;
        l.id = setup::project(*a).take_id();
        l.target = automation::Volume{};
        l.points = std::move(points);
        l.patterns = std::move(patterns);
        track = a->project.tracks[0].id;
        lane = l.id;
        setup::project(*a).tracks[0].auto_ = {l};
        setup::project(*a).tracks[0].auto_open = true;
        setup::commit(*a);
        frame();
    }
    static float x_at(std::int64_t frames) { return LEFT + float(frames) / 480.0f; }
    static float y_of(float v) { return BOTTOM - 6 - 50 * v; }
    const automation::Lane& live() const { return a->project.track(track)->auto_[0]; }
};

automation::Pattern pattern(std::uint64_t id, std::int64_t start, std::int64_t len) {
    automation::Pattern p;
    p.id = id;
    p.start = start;
    p.len = len;
    return p;
}

TEST(AutoLaneSpot, PointsThenPatternsLatestFirstThenSegments) {
    automation::Lane l;
    l.points = {{48000, 0.5f, 0}, {144000, 0.5f, 0}};
    // two patterns over 3..4 s and 3.5..5 s; the second wins where they overlap
    l.patterns = {pattern(7, 144000, 48000), pattern(8, 168000, 72000)};
    const ui::Lanes g{{{214, 0}, {1200, 600}}, 100, 0, 48000};
    struct Case {
        gui::Vec2 p;
        Spot::Kind kind;
        std::uint64_t payload;
    };
    const float y_mid = 264 - 6 - 25;
    const Case cases[] = {
        {{314 + 6, y_mid + 6}, Spot::Point, 0},       // within 7 points both ways
        {{314 + 7, y_mid}, Spot::Segment, 0},         // 7 across is off the point: on its segment
        {{400, 210}, Spot::Segment, 0},               // a segment takes any height
        {{214 + 300 + 30, y_mid - 20}, Spot::PatternBody, 7},
        {{214 + 350 + 4, 230}, Spot::PatternStart, 8},  // the later pattern's start edge
        {{214 + 350 + 20, 230}, Spot::PatternBody, 8},  // the later pattern over the earlier one
        {{214 + 400 + 4, 230}, Spot::PatternBody, 8},   // the earlier's end edge lies under the later
        {{214 + 500 - 4, 230}, Spot::PatternEnd, 8},
        {{214 + 500 + 6, 230}, Spot::Nothing, 0},       // after the last point and every pattern
        {{214 + 50, 230}, Spot::Nothing, 0},            // before the first point
    };
    for (const Case& c : cases) {
        const Spot s = am::spot(g, l, 202, 264, c.p);
        EXPECT_EQ(s.kind, c.kind) << c.p.x << "," << c.p.y;
        if (s.kind != Spot::Nothing) {
            EXPECT_EQ(s.payload, c.payload) << c.p.x << "," << c.p.y;
        }
    }
    // a pattern narrower than 10 points: the start edge wins
    l.points.clear();
    l.patterns = {pattern(9, 96000, 2400)};
    EXPECT_EQ(am::spot(g, l, 202, 264, {214 + 200 + 4, 230}).kind, Spot::PatternStart);
}

// What the pointer shows over a lane: a grab hand and the target's own text
// of the value on a point, horizontal arrows on a pattern's edges, the move
// cursor inside it, and on a segment the bend arrows with Alt or the
// drawing crosshair with Shift; off the points and patterns only Shift shows.
TEST(AutoLaneHover, CursorsAndThePointsValue) {
    Lane l({{48000, 0.5f, 0}, {144000, 0.5f, 0}}, {pattern(77, 192000, 48000)});
    struct Case {
        const char* what;
        gui::Vec2 at;
        std::uint8_t mods;
        gui::Cursor cursor;
    };
    const float mid = 232;
    const Case cases[] = {
        {"a point", {Lane::x_at(48000) + 3, Lane::y_of(0.5f) - 3}, gui::NoMods, gui::Cursor::Grab},
        {"a pattern's start", {Lane::x_at(192000) + 3, mid}, gui::NoMods, gui::Cursor::ResizeH},
        {"a pattern's end", {Lane::x_at(240000) - 3, mid}, gui::NoMods, gui::Cursor::ResizeH},
        {"inside a pattern", {Lane::x_at(216000), mid}, gui::NoMods, gui::Cursor::Move},
        {"a segment", {Lane::x_at(96000), mid}, gui::NoMods, gui::Cursor::Default},
        {"a segment with Alt", {Lane::x_at(96000), mid}, gui::Alt, gui::Cursor::ResizeV},
        {"a segment with Shift", {Lane::x_at(96000), mid}, gui::Shift, gui::Cursor::Crosshair},
        {"a segment with Alt and Shift", {Lane::x_at(96000), mid}, gui::Alt | gui::Shift, gui::Cursor::ResizeV},
        {"nothing", {Lane::x_at(288000), mid}, gui::NoMods, gui::Cursor::Default},
        {"nothing with Shift", {Lane::x_at(288000), mid}, gui::Shift, gui::Cursor::Crosshair},
        {"nothing with Alt", {Lane::x_at(288000), mid}, gui::Alt, gui::Cursor::Default},
    };
    for (const Case& c : cases) {
        l.h.in.mods = c.mods;
        l.h.move(c.at);
        l.frame();
        EXPECT_EQ(l.h.out.cursor, c.cursor) << c.what;
        if (c.cursor == gui::Cursor::Grab) {
            EXPECT_EQ(l.h.out.tooltip, l.live().format(0.5f)) << c.what;
        }
    }
    l.h.in.mods = gui::NoMods;
    EXPECT_TRUE(l.live().points.size() == 2 && l.live().patterns.size() == 1) << "hovering changes nothing";
}

// The curve as drawn: the lane's colour over the whole width while it is on,
// the same curve faded while it is off (and then no dot at the playhead), and
// a flat line at the held value while recording holds one.
TEST(AutoLaneDrawing, OffLanesFadeAndAHeldValueDrawsFlat) {
    Lane l({{0, 0.2f, 0}, {480000, 0.8f, 0}});
    const auto& tc = l.a->project.tracks[0].color;
    const gui::Rgba c = theme::rgb(TH, theme::Rgb(tc[0]) << 16 | theme::Rgb(tc[1]) << 8 | tc[2]);
    const float play_x = Lane::x_at(240000);
    l.a->shared->position.store(240000);
    struct Seen {
        float x_lo = 1e9f, x_hi = -1e9f, y_lo = 1e9f, y_hi = -1e9f;
        bool dot = false;  // a playhead dot on the curve
    };
    const auto look = [&](std::uint8_t alpha) {
        l.frame();
        Seen s;
        const std::uint32_t line = gui::premultiplied({c.r, c.g, c.b, alpha});
        const std::uint32_t dot = gui::premultiplied(theme::grey(TH, 8));
        for (const auto& e : l.h.sink.entries)
            for (const auto& v : e.mesh.vertices) {
                if (v.pos.y < Lane::TOP || v.pos.y > Lane::BOTTOM) continue;
                if (v.color == line) {
                    s.x_lo = std::min(s.x_lo, v.pos.x), s.x_hi = std::max(s.x_hi, v.pos.x);
                    if (v.pos.x > Lane::LEFT + 8)  // clear of the first point's ring
                        s.y_lo = std::min(s.y_lo, v.pos.y), s.y_hi = std::max(s.y_hi, v.pos.y);
                }
                if (v.color == dot && std::abs(v.pos.x - play_x) <= 3.5f && std::abs(v.pos.y - Lane::y_of(0.5f)) <= 3.5f)
                    s.dot = true;
            }
        return s;
    };
    const Seen on = look(255);
    EXPECT_LT(on.x_lo, Lane::LEFT + 4) << "from the left edge";
    EXPECT_GT(on.x_hi, 1190.0f) << "to the right edge";
    EXPECT_GT(on.y_hi - on.y_lo, 25.0f) << "rising from 0.2 to 0.8 and on";
    EXPECT_TRUE(on.dot) << "the value at the playhead";

    setup::project(*l.a).tracks[0].auto_[0].on = false;
    const Seen off = look(70);
    EXPECT_LT(off.x_lo, Lane::LEFT + 4);
    EXPECT_GT(off.x_hi, 1190.0f) << "faded but complete";
    EXPECT_NEAR(off.y_hi - off.y_lo, on.y_hi - on.y_lo, 1.0f);
    EXPECT_FALSE(off.dot) << "an off lane has no value at the playhead";

    setup::project(*l.a).tracks[0].auto_[0].on = true;
    setup::project(*l.a).tracks[0].auto_[0].held = 0.5f;
    const Seen held = look(255);
    EXPECT_GT(held.x_hi - held.x_lo, 900.0f);
    EXPECT_NEAR(held.y_lo, Lane::y_of(0.5f), 1.5f) << "flat at the held value";
    EXPECT_NEAR(held.y_hi, Lane::y_of(0.5f), 1.5f);
    EXPECT_TRUE(held.dot);
}

TEST(AutoLaneClicks, AClickAddsASnappedPointOnlyOffPointsAndPatterns) {
    struct Case {
        const char* what;
        float x, v;
        std::size_t points_after;
    };
    // points at 1 s and 3 s, a pattern over 4..5 s
    const Case cases[] = {
        {"between the points", Lane::x_at(96000) + 8, 0.3f, 3},
        {"on a point", Lane::x_at(48000) + 2, 0.5f, 2},
        {"on a pattern", Lane::x_at(216000), 0.5f, 2},
        {"after the points", Lane::x_at(264000) + 8, 0.9f, 3},
    };
    for (const Case& c : cases) {
        Lane l({{48000, 0.5f, 0}, {144000, 0.5f, 0}}, {pattern(77, 192000, 48000)});
        const auto before = l.steps();
        l.click({c.x, Lane::y_of(c.v)});
        ASSERT_EQ(l.live().points.size(), c.points_after) << c.what;
        EXPECT_EQ(l.steps(), before + (c.points_after == 3 ? 1 : 0)) << c.what;
        if (c.points_after == 3) {
            const auto& p = l.live().points;
            const auto it = std::find_if(p.begin(), p.end(), [&](const automation::Point& q) { return std::abs(q.v - c.v) < 0.02f; });
            ASSERT_NE(it, p.end()) << c.what;
            EXPECT_EQ(it->t % 24000, 0) << c.what << ": snapped to the beat";
        }
    }
}

TEST(AutoLaneClicks, AnEmptyLaneTakesAClickAndADoubleClickRemovesThePoint) {
    Lane l;
    const auto before = l.steps();
    l.click({Lane::x_at(96000) + 10, Lane::y_of(0.25f)});
    ASSERT_EQ(l.live().points.size(), 1u);
    EXPECT_EQ(l.live().points[0].t, 96000);
    EXPECT_NEAR(l.live().points[0].v, 0.25f, 0.01f);
    EXPECT_EQ(l.steps(), before + 1);
    // later, two clicks on the point in quick succession
    l.h.in.time += 2.0;
    const gui::Vec2 on{Lane::x_at(96000), Lane::y_of(0.25f)};
    l.click(on);
    l.click(on);
    EXPECT_TRUE(l.live().points.empty());
    EXPECT_EQ(l.steps(), before + 2);
    l.a->session.undo();
    EXPECT_EQ(l.live().points.size(), 1u);
}

TEST(AutoLaneDrags, PointsStayBetweenTheirNeighboursAndSnapUnlessCtrlIsHeld) {
    struct Case {
        const char* what;
        std::size_t point;
        float dx;
        std::uint8_t mods;
        std::int64_t t;
    };
    // points at 1 s, 2 s and 3 s
    const Case cases[] = {
        {"past the left neighbour", 1, -300, gui::NoMods, 48001},
        {"past the right neighbour", 1, 300, gui::NoMods, 143999},
        {"the first one left of the start", 0, -400, gui::NoMods, 0},
        {"snapped to the beat", 1, 37, gui::NoMods, 120000},
        {"free with Ctrl", 1, 37, gui::Ctrl, 96000 + 37 * 480},
    };
    for (const Case& c : cases) {
        Lane l({{48000, 0.5f, 0}, {96000, 0.5f, 0}, {144000, 0.5f, 0}});
        const auto before = l.steps();
        const float x = Lane::x_at(l.live().points[c.point].t);
        l.drag({x, Lane::y_of(0.5f)}, {x + c.dx, Lane::y_of(0.7f)}, c.mods);
        ASSERT_EQ(l.live().points.size(), 3u) << c.what;
        EXPECT_EQ(l.live().points[c.point].t, c.t) << c.what;
        EXPECT_NEAR(l.live().points[c.point].v, 0.7f, 0.01f) << c.what;
        EXPECT_EQ(l.steps(), before + 1) << c.what;
    }
}

TEST(AutoLaneDrags, ADragOffThePointsPlacesOneAndMovesItInOneStep) {
    Lane l({{48000, 0.2f, 0}, {240000, 0.2f, 0}});
    const auto before = l.steps();
    l.drag({Lane::x_at(96000), Lane::y_of(0.4f)}, {Lane::x_at(144000), Lane::y_of(0.9f)});
    ASSERT_EQ(l.live().points.size(), 3u);
    EXPECT_EQ(l.live().points[1].t, 144000);
    EXPECT_NEAR(l.live().points[1].v, 0.9f, 0.01f);
    EXPECT_EQ(l.steps(), before + 1);
    l.a->session.undo();
    EXPECT_EQ(l.live().points.size(), 2u);
}

TEST(AutoLaneDrags, AltDragBendsTheSegmentSixtyPointsAWholeCurve) {
    struct Case {
        const char* what;
        float from_v, to_v, start_curve, dy;
        float curve;
    };
    const Case cases[] = {
        {"a rising segment dragged up", 0.1f, 0.9f, 0.0f, -60, -1.0f},
        {"a falling segment dragged up", 0.9f, 0.1f, 0.0f, -60, 1.0f},
        {"half way down on a rising one", 0.1f, 0.9f, 0.0f, 30, 0.5f},
        {"held to the range", 0.1f, 0.9f, 0.5f, 120, 1.0f},
    };
    for (const Case& c : cases) {
        Lane l({{48000, c.from_v, c.start_curve}, {144000, c.to_v, 0}});
        const auto before = l.steps();
        const gui::Vec2 from{Lane::x_at(96000), 232};
        l.drag(from, {from.x, from.y + c.dy}, gui::Alt);
        ASSERT_EQ(l.live().points.size(), 2u) << c.what;
        EXPECT_NEAR(l.live().points[0].curve, c.curve, 1e-4) << c.what;
        EXPECT_EQ(l.steps(), before + 1) << c.what;
    }
}

TEST(AutoLaneDrags, ShiftDrawingReplacesThePointsItCrosses) {
    Lane l({{72000, 0.5f, 0}, {96000, 0.5f, 0}, {120000, 0.5f, 0}, {240000, 0.5f, 0}});
    const auto before = l.steps();
    // from 1 s to 2.8 s at 0.8, in 18 steps of 10 points
    l.drag({Lane::x_at(48000), Lane::y_of(0.8f)}, {Lane::x_at(134400), Lane::y_of(0.8f)}, gui::Shift, 18);
    const auto& p = l.live().points;
    ASSERT_GE(p.size(), 10u);
    for (const auto& q : p)
        if (q.t < 200000) {
            EXPECT_NEAR(q.v, 0.8f, 0.01f) << q.t << ": the old points are gone";
        }
    EXPECT_EQ(p.back().t, 240000) << "the point past the drawing stays";
    EXPECT_EQ(l.steps(), before + 1);
    // moves of less than 3 points add nothing
    Lane m;
    m.drag({Lane::x_at(48000), Lane::y_of(0.3f)}, {Lane::x_at(48000) + 2.5f, Lane::y_of(0.6f)}, gui::Shift, 5);
    EXPECT_EQ(m.live().points.size(), 1u);
}

// The drawing starts where the button went down, however far the pointer
// had gone when the drag was first seen: a quick stroke keeps its start.
TEST(AutoLaneDrags, ShiftDrawingStartsAtThePress) {
    struct Case {
        int steps;  // frames the stroke takes: the first one seen is this far along it
    };
    for (const Case c : {Case{2}, Case{3}, Case{8}, Case{30}}) {
        SCOPED_TRACE(c.steps);
        Lane l;
        const auto before = l.steps();
        // from 1 s at 0.2 to 2 s at 0.7
        l.drag({Lane::x_at(48000), Lane::y_of(0.2f)}, {Lane::x_at(96000), Lane::y_of(0.7f)}, gui::Shift, c.steps);
        const auto& p = l.live().points;
        ASSERT_GE(p.size(), 2u);
        EXPECT_NEAR(double(p.front().t), 48000.0, 480.0) << "the first point is under the press";
        EXPECT_NEAR(p.front().v, 0.2f, 0.03f);
        EXPECT_NEAR(double(p.back().t), 96000.0, 480.0);
        EXPECT_NEAR(p.back().v, 0.7f, 0.03f);
        EXPECT_EQ(l.steps(), before + 1) << "one stroke, one step";
    }
}

TEST(AutoLaneDrags, PatternsSlideAndTrimKeepingTheirWaveInPlace) {
    struct Case {
        const char* what;
        float from_x, to_x;
        std::int64_t start, len;
        float phase;
    };
    // a pattern over 2..4 s (four beats) with a one-beat cycle, phase 0.5
    const float s = Lane::x_at(96000), e = Lane::x_at(192000);
    const Case cases[] = {
        {"slid a beat later", s + 40, s + 90, 120000, 96000, 0.5f},
        {"slid left of the start", s + 40, s - 400, 0, 96000, 0.5f},
        {"the end pulled back a beat", e - 2, e - 50, 96000, 72000, 0.5f},
        {"the end pulled past the start", e - 2, s - 100, 96000, 64, 0.5f},
        {"the start one beat later", s + 2, s + 50, 120000, 72000, 0.5f},
        {"the start pulled past the end", s + 2, e + 100, 192000 - 64, 64, 0.0f},
    };
    for (const Case& c : cases) {
        automation::Pattern p = pattern(55, 96000, 96000);
        p.phase = 0.5f;
        Lane l({}, {p});
        const auto before = l.steps();
        l.drag({c.from_x, 230}, {c.to_x, 230});
        const auto& q = l.live().patterns.at(0);
        EXPECT_EQ(q.start, c.start) << c.what;
        EXPECT_EQ(q.len, c.len) << c.what;
        if (std::string(c.what) != "the start pulled past the end") {
            EXPECT_NEAR(q.phase, c.phase, 1e-4) << c.what;
        }
        EXPECT_EQ(l.steps(), before + 1) << c.what;
    }
}

TEST(AutoLaneDrags, AStartEdgeMovedFreelyShiftsThePhaseToKeepTheWave) {
    // with Ctrl the start moves a quarter of a cycle (6000 frames = 12.5 points) later
    automation::Pattern p = pattern(56, 96000, 96000);
    p.phase = 0.1f;
    p.shape = automation::Shape::SawUp;
    Lane l({}, {p});
    const float s = Lane::x_at(96000);
    l.drag({s, 230}, {s + 12.5f, 230}, gui::Ctrl);
    const auto& q = l.live().patterns.at(0);
    EXPECT_EQ(q.start, 102000);
    EXPECT_NEAR(q.phase, 0.35f, 1e-4) << "a quarter of a cycle on";
    // the wave stays where it was in time
    const double spb = 24000;
    for (std::int64_t t : {110000, 150000, 180000}) EXPECT_NEAR(q.value(t, spb), p.value(t, spb), 1e-4) << t;
}

TEST(AutoLaneGroups, AGroupedTrackFollowsTheLaneInTheSameFrame) {
    Lane l;
    // both tracks in a group that links automation; the second has a volume lane too
    model::Group g;
    g.id = setup::project(*l.a).take_id();
    g.automation = true;
    setup::project(*l.a).groups.push_back(g);
    for (auto& t : setup::project(*l.a).tracks) t.group = g.id;
    automation::Lane other;
    other.id = setup::project(*l.a).take_id();
    other.target = automation::Volume{};
    setup::project(*l.a).tracks[1].auto_ = {other};
    setup::commit(*l.a);
    l.frame();
    l.click({Lane::x_at(96000), Lane::y_of(0.75f)});
    ASSERT_EQ(l.live().points.size(), 1u);
    ASSERT_EQ(l.a->project.tracks[1].auto_.size(), 1u);
    EXPECT_EQ(l.a->project.tracks[1].auto_[0].points, l.live().points);
    EXPECT_EQ(l.a->project.tracks[1].auto_[0].id, other.id) << "the mate's own lane took the points";
}

const am::Entry* find(const am::Menu& m, const std::string& label) {
    for (const auto& e : m) {
        if (e.label == label && e.kind != am::Entry::Kind::Separator) return &e;
        if (const am::Entry* c = find(e.children, label)) return c;
    }
    return nullptr;
}

TEST(AutoLaneMenu, InsertPatternSpansFourBarsOrTheRangeAndReplacesWhatItOverlaps) {
    // 4/4 at 120 BPM: a bar is 96000 frames
    Lane l({}, {pattern(3, 100000, 20000), pattern(4, 500000, 200000)});
    const std::uint64_t next = l.a->project.next_id;
    am::Menu m = am::pattern_menu(*l.a, l.track, l.lane, 250000);  // inside bar 3
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0].label, "Bars 3.0 to 7.0");
    const auto before = l.steps();
    find(m, "Triangle")->act(*l.a);
    const auto& all = l.live().patterns;
    // the one ending before the span stays, the one reaching into it goes
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 3u);
    const automation::Pattern* ps = &all[1];
    EXPECT_EQ(ps[0].start, 192000);
    EXPECT_EQ(ps[0].len, 384000);
    EXPECT_EQ(ps[0].shape, automation::Shape::Triangle);
    EXPECT_EQ(ps[0].id, next);
    EXPECT_EQ(ps[0].seed, std::uint32_t(next));
    EXPECT_FLOAT_EQ(ps[0].center, 0.5f) << "no points: centred";
    EXPECT_FLOAT_EQ(ps[0].depth, 0.6f);
    EXPECT_EQ(l.steps(), before + 1);
    // a range over the first track gives the span; one over the other track only does not
    l.a->time_range = {{48000, 72000}};
    l.a->selected_tracks = {l.track};
    EXPECT_EQ(am::pattern_menu(*l.a, l.track, l.lane, 250000)[0].label, "Bars 1.5 to 1.8");
    l.a->selected_tracks = {l.a->project.tracks[1].id};
    EXPECT_EQ(am::pattern_menu(*l.a, l.track, l.lane, 250000)[0].label, "Bars 3.0 to 7.0");
}

TEST(AutoLaneMenu, InsertPatternCentresOnThePointsAndKeepsTheListsSorted) {
    Lane l({{0, 0.2f, 0}, {960000, 0.8f, 0}}, {pattern(5, 900000, 10000)});
    find(am::pattern_menu(*l.a, l.track, l.lane, 10), "Square")->act(*l.a);
    const auto& ps = l.live().patterns;
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].start, 0);
    EXPECT_EQ(ps[1].id, 5u);
    EXPECT_NEAR(ps[0].center, 0.2f, 1e-5);
}

TEST(AutoLaneMenu, ThePatternEditorPlaysSlidersAtOnceAndRecordsOneStep) {
    automation::Pattern p = pattern(9, 0, 96000);
    p.seed = 1;
    Lane l({}, {p});
    const am::LaneSpot at{{Spot::PatternBody, 9}, 1000};
    auto menu = [&] { return am::lane_menu(*l.a, l.track, l.lane, at); };
    ASSERT_NE(find(menu(), "Pattern"), nullptr);
    EXPECT_EQ(find(menu(), "Pulse width"), nullptr) << "only for Square";
    auto before = l.steps();
    // "Depth" dragged from 0.6 to 0.2 over three frames
    for (float v : {0.5f, 0.3f, 0.2f}) {
        find(menu(), "Depth")->slide(*l.a, v, false);
        EXPECT_FLOAT_EQ(l.live().patterns[0].depth, v) << "heard at once";
        EXPECT_EQ(l.steps(), before);
    }
    find(menu(), "Depth")->slide(*l.a, 0.2f, true);
    EXPECT_EQ(l.steps(), before + 1);
    // a shape is one step at once, and brings its own slider
    find(menu(), "Square")->act(*l.a);
    EXPECT_EQ(l.live().patterns[0].shape, automation::Shape::Square);
    EXPECT_EQ(l.steps(), before + 2);
    EXPECT_NE(find(menu(), "Pulse width"), nullptr);
    // the cycle
    const am::Menu shown = menu();
    const am::Entry* cycle = find(shown, "Cycle");
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->format, "1/4");
    ASSERT_EQ(cycle->children.size(), 12u);
    find(cycle->children, "1/8 T")->act(*l.a);
    EXPECT_NEAR(l.live().patterns[0].cycle, 1.0 / 3.0, 1e-9);
    EXPECT_EQ(l.steps(), before + 3);
    // "New random" twice, wrapping at 32 bits
    find(menu(), "New random")->act(*l.a);
    EXPECT_EQ(l.live().patterns[0].seed, 1103515245u + 12345u);
    find(menu(), "New random")->act(*l.a);
    EXPECT_EQ(l.live().patterns[0].seed, std::uint32_t((1103515245u + 12345u) * 1103515245u + 12345u));
    EXPECT_EQ(l.steps(), before + 5);
    // baking turns it into points; a spot whose pattern is gone shows no editor
    find(menu(), "Bake to points")->act(*l.a);
    EXPECT_TRUE(l.live().patterns.empty());
    EXPECT_FALSE(l.live().points.empty());
    EXPECT_EQ(l.steps(), before + 6);
    EXPECT_EQ(find(menu(), "Pattern"), nullptr);
    EXPECT_NE(find(menu(), "Insert pattern"), nullptr);
}

TEST(AutoLaneMenu, ARightClickKeepsTheSpotAndTimeForTheMenu) {
    Lane l({}, {pattern(12, 96000, 96000)});
    l.h.move({Lane::x_at(144000), 230});
    l.frame();
    l.h.in.down[1] = true;
    l.frame();
    l.h.in.down[1] = false;
    l.frame();
    const am::LaneSpot& s = am::lane_menu_spot(l.h.ctx, l.lane);
    EXPECT_EQ(s.spot.kind, Spot::PatternBody);
    EXPECT_EQ(s.spot.payload, 12u);
    EXPECT_EQ(s.time, 144000);
    const am::Menu m = am::lane_menu(*l.a, l.track, l.lane, s);
    const am::Entry* del = find(m, "Delete");
    ASSERT_NE(del, nullptr);
    const auto before = l.steps();
    del->act(*l.a);
    EXPECT_TRUE(l.live().patterns.empty());
    EXPECT_EQ(l.steps(), before + 1);
}

}  // namespace autolane_test
