/*
 * Drives an immediate-mode GUI without a window and checks the input responses, layout, painting,
 * text and scrolling it yields. Most tests hold a Harness and a draw callback: they change the
 * pointer, buttons, wheel or time in h.in, run h.frame(draw), then read the Response the callback
 * stored, the frame's result in h.out or the recorded meshes in h.sink. A change of input has no
 * effect until the next frame, and a widget's rectangle is known only once it has been drawn, so a
 * test draws once before it aims the pointer. Sizes measured in one pass are used in the next,
 * which is why some steps run two frames. The Painter tests need no frames and paint straight into
 * a RecordingSink.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "harness.hpp"
#include "ui/gui/chooser.hpp"

using gui::Rect;
using gui::Vec2;
using harness::Harness;

// An id is the path of keys that led to it, so equal paths give equal ids from run to run of the
// callback. The last check keeps the boundary between keys significant: "ab" then "c" must differ
// from "a" then "bc", or widgets in different parents could share state.
TEST(Ids, FromKeysAndPaths) {
    const auto a = gui::Id::root().with("mixer").with(3);
    EXPECT_EQ(a, gui::Id::root().with("mixer").with(3));
    EXPECT_NE(a, gui::Id::root().with("mixer").with(4));
    EXPECT_NE(gui::Id::root().with("ab").with("c"), gui::Id::root().with("a").with("bc"));
}

// The arguments after the value are the range 0 to 1 and the reset value 0.25, which the double
// click at the end must restore. The knob writes to v through a reference, so the value carries
// over from one step to the next.
TEST(Harness, KnobDragsFineDragsAndResets) {
    Harness h;
    float v = 0.5f;
    gui::Response last;
    auto draw = [&](gui::Ui& ui) { last = ui.knob("cutoff", v, 0.0f, 1.0f, 0.25f); };
    // The first frame only places the knob; without it last.rect would be empty and c would not
    // lie on the widget.
    h.frame(draw);
    const Vec2 c = last.rect.center();
    h.move(c);
    h.frame(draw);
    EXPECT_TRUE(last.hovered);
    h.press();
    h.frame(draw);
    EXPECT_TRUE(last.pressed);
    // The move is spread over five frames so that the drag has to add up: 10 points a frame, 50 in
    // all, and 50 / 200 of a range of 1 lifts the value from 0.5 to 0.75.
    for (int i = 1; i <= 5; ++i) {  // 50 points up in five frames
        h.move({c.x, c.y - 10.0f * i});
        h.frame(draw);
        EXPECT_TRUE(last.dragged);
    }
    EXPECT_NEAR(v, 0.5f + 50.0f / 200.0f - 0.0f, 1e-5f) << "a drag of 200 points sweeps the range";
    // By the time frame() returns, in.time already stands at the next frame's time, so a deadline
    // at or before it means that a frame is wanted at once.
    EXPECT_TRUE(h.out.repaint_at <= h.in.time) << "frames keep coming while dragging";
    h.release();
    h.frame(draw);
    EXPECT_TRUE(last.drag_stopped);
    EXPECT_FALSE(last.clicked) << "a drag is no click";

    // fine: Shift makes steps ten times smaller; the value stays in range
    h.move(c);
    h.frame(draw);
    // Shift is held before the press and let go only after the release, so the whole gesture is
    // fine. At 2000 points for the range, 20 points add 0.01; the 5000 that follow would add about
    // 2.5, and the value must stop at exactly 1.
    h.in.mods = gui::Shift;
    h.press();
    h.frame(draw);
    const float before = v;
    h.move({c.x, c.y - 20});
    h.frame(draw);
    EXPECT_NEAR(v - before, 20.0f / 2000.0f, 1e-5f);
    h.move({c.x, c.y - 5000});
    h.frame(draw);
    EXPECT_EQ(v, 1.0f);
    h.release();
    h.in.mods = gui::NoMods;
    h.frame(draw);

    // a double click resets
    h.move(c);
    // Two full clicks at one place, with a frame after each press and release so that every edge
    // is seen. Frames are short steps of time, so the second click comes soon enough to count as a
    // double one.
    for (int k = 0; k < 2; ++k) {
        h.press();
        h.frame(draw);
        h.release();
        h.frame(draw);
    }
    EXPECT_TRUE(last.double_clicked);
    EXPECT_EQ(v, 0.25f);
    EXPECT_TRUE(last.changed);
    // The last frame's painting must exist and stay within the knob's width, with one point
    // allowed for the soft edge.
    EXPECT_GT(h.sink.triangles(), 0u);
    const Rect b = h.sink.bounds();
    EXPECT_GE(b.min.x, last.rect.min.x - 1.0f);
    EXPECT_LE(b.max.x, last.rect.max.x + 1.0f);
}

// A row learns its height from its content while drawing, so what lies below it uses the height of
// the pass before. With 4 points of spacing the item below stands at 0 + 4, then 40 + 4; when the
// content grows to 60 it stays at 44 for one pass and then moves to 64.
TEST(Harness, RowsGrowOnePassLateAndAskForTheFrameThatSettles) {
    Harness h;
    float tall = 40;
    Rect below;
    auto draw = [&](gui::Ui& ui) {
        ui.row("header", [&](gui::Ui& r) { r.allocate_space({100, tall}); });
        below = ui.allocate_space({10, 10});
    };
    h.frame(draw);
    EXPECT_EQ(below.min.y, 0.0f + 4.0f) << "the first pass knows no height yet";
    EXPECT_LE(h.out.repaint_at, h.in.time) << "and asks for another pass";
    h.frame(draw);
    EXPECT_EQ(below.min.y, 40.0f + 4.0f);
    // INFINITY stands for no deadline. A layout that kept asking after it had settled would redraw
    // for ever, so this matters as much as the request in the first pass.
    EXPECT_EQ(h.out.repaint_at, INFINITY) << "settled: nothing more to draw";
    tall = 60;
    h.frame(draw);
    EXPECT_EQ(below.min.y, 44.0f);
    h.frame(draw);
    EXPECT_EQ(below.min.y, 64.0f);
}

TEST(Harness, RepaintDeadlinesFromAnyThread) {
    Harness h;
    h.frame([](gui::Ui&) {});
    EXPECT_EQ(h.out.repaint_at, INFINITY) << "nothing changes: no repaint";
    // The frame is opened by hand here, because the requests have to arrive between begin_frame
    // and end_frame. Deadlines count from the time given to begin_frame, so 0.5 and 2.0 seconds
    // become t + 0.5 and t + 2.0, and the smaller is reported.
    const double t = h.in.time;
    h.ctx.begin_frame(h.in);
    // Each thread is joined before the next statement, so both requests are in when end_frame
    // reads the deadline; the test covers calls from other threads, not calls racing with each
    // other.
    std::thread([&] { h.ctx.request_repaint_after(0.5); }).join();
    std::thread([&] { h.ctx.request_repaint_after(2.0); }).join();
    h.out = h.ctx.end_frame();
    EXPECT_DOUBLE_EQ(h.out.repaint_at, t + 0.5) << "the earliest deadline wins";
}

TEST(Harness, MemoryIsTypedAndTemporaryOrKept) {
    Harness h;
    const auto id = gui::Id::root().with("panel");
    // One id holds an int and a string at the same time, since the type is part of the lookup. The
    // second argument picks the kept store, and find has to be given it too to reach the string.
    h.ctx.data<int>(id) = 7;
    h.ctx.data<std::string>(id, true) = "kept";
    h.frame([](gui::Ui&) {});
    EXPECT_EQ(*h.ctx.find<int>(id), 7);
    EXPECT_EQ(h.ctx.find<float>(id), nullptr) << "typed: another type is not there";
    // Clearing drops the temporary int and leaves the kept string. Pointers or references obtained
    // from data or find for temporary values should not be used past this call.
    h.ctx.clear_temp();
    EXPECT_EQ(h.ctx.find<int>(id), nullptr);
    EXPECT_EQ(*h.ctx.find<std::string>(id, true), "kept");
    // data creates a missing entry where find answers with null, so this call brings the int back
    // as 0, not as the 7 it held before.
    EXPECT_EQ(h.ctx.data<int>(id), 0) << "asking again starts from the default";
}

TEST(Harness, ZoomedLayersMapThePointerAndSnapText) {
    Harness h;
    if (!h.fonts) GTEST_SKIP() << "the DejaVu fonts are not installed";
    h.in.pixels_per_point = 2.0f;
    gui::Response r;
    Rect layer;
    auto draw = [&](gui::Ui& ui) {
        // An uneven offset and zoom put the button's edges between pixels, so glyphs that land on
        // whole ones must have been snapped.
        ui.add_space(10.3f);
        layer = ui.scaled(1.37f, "zoom", [&](gui::Ui& z) {
            z.add_space(5.0f);
            r = z.button("Play");
        });
    };
    h.frame(draw);
    // The button's rect is in the layer; on screen it is 1.37 times larger.
    const gui::Transform t{1.37f, {0.0f, 10.3f - 10.3f * 1.37f}};
    // The transform scales about the layer's top at y = 10.3: its offset is 10.3 − 10.3 × 1.37 =
    // −3.811, so y = 10.3 maps to itself and everything below moves away from it by the zoom.
    const Rect on_screen = t.apply(r.rect);
    EXPECT_NEAR(on_screen.height(), r.rect.height() * 1.37f, 1e-3f);
    h.move({on_screen.max.x - 1.0f, on_screen.max.y - 1.0f});  // inside on screen, outside in layer units
    h.frame(draw);
    EXPECT_TRUE(r.hovered);
    // Two points below the button as shown on the screen, so the hover must end; the test goes by
    // the transformed rectangle, in both directions.
    h.move({r.rect.max.x + 1.0f, on_screen.max.y + 2.0f});
    h.frame(draw);
    EXPECT_FALSE(r.hovered);
    // glyph quads land on whole pixels
    std::size_t glyph_vertices = 0;
    for (const auto& e : h.sink.entries) {
        // Fills without a texture and those drawn with the "white" texture may lie anywhere; what
        // remains are the glyph quads. At 2 pixels per point a position is on a whole pixel when
        // twice its value is whole.
        if (e.mesh.texture == 0 || e.mesh.texture == h.ctx.textures().id("white")) continue;
        for (const auto& v : e.mesh.vertices) {
            ++glyph_vertices;
            EXPECT_NEAR(v.pos.x * 2.0f, std::round(v.pos.x * 2.0f), 1e-3f);
            EXPECT_NEAR(v.pos.y * 2.0f, std::round(v.pos.y * 2.0f), 1e-3f);
        }
    }
    EXPECT_GE(glyph_vertices, 16u) << "four glyphs of Play";
    // text laid out at the zoomed size: wider than 1.37 times the unzoomed width would allow only by rounding
    const auto z = h.ctx.fonts().layout("Play", "proportional", 13.0f * 2.0f * 1.37f);
    // The same text at the unzoomed pixel size, 26 against 35.62. The ratio of widths need only
    // come within 0.08 of 1.37, because the zoomed text is laid out anew at its size and not
    // stretched.
    const auto one = h.ctx.fonts().layout("Play", "proportional", 13.0f * 2.0f);
    EXPECT_NEAR(z->size.x / one->size.x, 1.37f, 0.08f);
}

// Text drawn in a zoomed layer is the text laid out at its size times the
// zoom, its origin at the screen position T + pos x z snapped to a whole
// pixel (halves away from zero), its glyphs the same as those of the same
// text drawn unzoomed there at the zoomed size; a rectangle of the layer is
// the layer's transform of it and nothing more.
TEST(Harness, TextInAZoomedLayerIsLaidOutAtTheZoomedSizeOnAWholePixel) {
    // The expected origins are worked out by hand. In the first case 10.3 × 2 + 100 = 120.6
    // points, which is 241.2 pixels at 2 per point; this snaps to 241, or 120.5 points. Vertically
    // 5.1 × 2 + 40 = 50.2 points is 100.4 pixels, which snaps to 100, or 50 points.
    struct Case {
        float z, ppp;
        Vec2 pos, offset;  // the text's place in the layer; the layer's translation
        Vec2 screen;       // where its origin shows
    };
    const Case cases[] = {
        {2.0f, 2.0f, {10.3f, 5.1f}, {100, 40}, {120.5f, 50.0f}},
        {1.37f, 1.0f, {7.77f, 3.3f}, {12.2f, 8.9f}, {23.0f, 13.0f}},
        {0.5f, 2.0f, {33.3f, 21.7f}, {5, 5}, {21.5f, 16.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        // Each case has a harness of its own, so a change of pixels_per_point meets no fonts or
        // layouts left by the case before.
        Harness h;
        if (!h.fonts) GTEST_SKIP() << "the DejaVu fonts are not installed";
        h.in.pixels_per_point = c.ppp;
        const gui::Rgba white{255, 255, 255, 255};
        const gui::Transform t{c.z, c.offset};
        const Rect box{{2, 30}, {60, 44}};
        h.frame([&](gui::Ui& ui) {
            // The layer gets its clip on the screen, its transform and its own area in layer
            // units. The rectangle is painted before the text, so entry 0 of the recording is the
            // fill and the entries after it are glyphs.
            ui.layer({{0, 0}, h.in.screen}, t, {{0, 0}, {400, 300}}, ui.make_id("zoomed"), [&](gui::Ui& z) {
                z.painter().rect_filled(box, gui::Corners::same(3), white);
                z.text_at(c.pos, "Play 1/4", white);
            });
        });
        const auto zoomed = h.sink.entries;
        h.frame([&](gui::Ui& ui) {
            // The reference picture is painted without a layer: the box already transformed, its
            // corner radius and the text size multiplied by the zoom, and the text placed at the
            // snapped origin. The box is not snapped, which shows that snapping is for text alone.
            ui.painter().rect_filled(t.apply(box), gui::Corners::same(3 * c.z), white);
            ui.style().text_size *= c.z;
            ui.text_at(c.screen, "Play 1/4", white);
        });
        const auto plain = h.sink.entries;
        // Sizes are asserted before the loops index both recordings side by side; a mismatch ends
        // the test there and keeps the indices in range.
        ASSERT_EQ(zoomed.size(), plain.size());
        ASSERT_GE(zoomed.size(), 2u);
        for (std::size_t i = 0; i < zoomed.size(); ++i) {
            const auto &a = zoomed[i].mesh, &b = plain[i].mesh;
            ASSERT_EQ(a.texture, b.texture) << i;
            ASSERT_EQ(a.vertices.size(), b.vertices.size()) << i;
            for (std::size_t k = 0; k < a.vertices.size(); ++k) {
                EXPECT_NEAR(a.vertices[k].pos.x, b.vertices[k].pos.x, 2e-4f) << i << "/" << k;
                EXPECT_NEAR(a.vertices[k].pos.y, b.vertices[k].pos.y, 2e-4f) << i << "/" << k;
                // Texture coordinates are compared exactly: equal ones in the same texture mean
                // the very same glyph images, where scaled-up small glyphs would point to other
                // places.
                EXPECT_EQ(a.vertices[k].uv, b.vertices[k].uv) << i << "/" << k;
            }
        }
        // the glyphs stand on whole pixels
        for (std::size_t i = 1; i < zoomed.size(); ++i)
            for (const auto& v : zoomed[i].mesh.vertices) {
                EXPECT_NEAR(v.pos.x * c.ppp, std::round(v.pos.x * c.ppp), 1e-3f);
                EXPECT_NEAR(v.pos.y * c.ppp, std::round(v.pos.y * c.ppp), 1e-3f);
            }
    }
}

// A field in a zoomed layer wraps its text at its width times the zoom, in
// glyphs of the zoomed size: the rows break where they break unzoomed.
TEST(Harness, AWrappedFieldInAZoomedLayerBreaksWhereItDoesUnzoomed) {
    Harness h;
    if (!h.fonts) GTEST_SKIP() << "the DejaVu fonts are not installed";
    std::string text = "a long line of words that wraps over several rows of the field", short_text = "a";
    gui::TextFieldOptions o;
    o.width = 150;
    // the rows of the field, from its height beside a field of one row
    const auto rows = [&](gui::Ui& l) {
        // Both fields carry the same padding, so it cancels in the difference of heights. If the
        // field is three line heights taller than the one-row field, the result is 1 + 3 = 4 rows;
        // lround takes up small errors in the division.
        const float h1 = l.text_area("one", short_text, o).rect.height();
        const float hn = l.text_area("f", text, o).rect.height();
        return int(std::lround(1 + (hn - h1) / l.text_size("a").y));
    };
    int one = 0;
    h.frame([&](gui::Ui& ui) { one = rows(ui); });
    // Makes sure that the text really wraps; with a single row the comparisons below would hold
    // without testing any line break.
    EXPECT_GE(one, 3);
    for (const float z : {2.0f, 1.37f, 0.5f}) {
        SCOPED_TRACE(z);
        int zoomed = 0;
        // Heights and the text size are both read in layer units inside the zoomed layer, so the
        // zoom drops out of the row count and it can be compared with the unzoomed one directly.
        h.frame([&](gui::Ui& ui) { ui.scaled(z, "zoom", [&](gui::Ui& l) { zoomed = rows(l); }); });
        EXPECT_EQ(zoomed, one) << "as many rows as unzoomed";
    }
}

TEST(Harness, DropsScopesDisabledAndRows) {
    Harness h;
    gui::Response a, b, off;
    float after_scope_spacing = 0;
    bool on = false;
    auto draw = [&](gui::Ui& ui) {
        ui.horizontal([&](gui::Ui& row) {
            a = row.allocate(row.make_id("a"), {100, 50}, gui::Sense::Click);
            b = row.allocate(row.make_id("b"), {100, 50}, gui::Sense::Click);
        });
        ui.scope([&](gui::Ui& s) { s.style().spacing.y = 30; });
        after_scope_spacing = ui.style().spacing.y;
        ui.disabled(true, [&](gui::Ui& d) { off = d.toggle("Off", on); });
    };
    h.frame(draw);
    // The first item is 100 wide and the horizontal spacing is 6, so the second starts at 106 and
    // covers x 106 to 206. The drop at (150, 20) further down therefore belongs to b.
    EXPECT_EQ(b.rect.min.x, 106.0f);
    EXPECT_EQ(after_scope_spacing, 4.0f) << "a scope's style does not leak";
    // A drop brings its paths and the place where it landed. Only the item under that place may
    // report them, in the order given.
    h.in.drops.push_back({{"/music/kick.wav", "/music/snare.wav"}, {150, 20}});
    h.move({150, 20});
    h.frame(draw);
    EXPECT_TRUE(a.dropped_paths.empty());
    EXPECT_EQ(b.dropped_paths, (std::vector<std::string>{"/music/kick.wav", "/music/snare.wav"}));

    // A complete click on the toggle, one input change per frame, so that nothing but the disabled
    // scope can be the reason why it does not react.
    h.move(off.rect.center());
    h.frame(draw);
    h.press();
    h.frame(draw);
    h.release();
    h.frame(draw);
    EXPECT_FALSE(off.clicked);
    EXPECT_FALSE(on) << "a disabled toggle does not change";

    // right to left: the first item sits at the right edge
    Rect first;
    h.frame([&](gui::Ui& ui) { ui.right_to_left([&](gui::Ui& r) { first = r.allocate_space({30, 20}); }); });
    // 800 is the width of the harness's screen, so the item covers x 770 to 800.
    EXPECT_EQ(first.max.x, 800.0f);
}

TEST(Harness, DragAndDropPayloadsAreTyped) {
    Harness h;
    // A type known only to this test serves as payload; the receiver asks for it by type and gets
    // a copy of its own in an optional.
    struct Sample {
        std::string path;
    };
    gui::Response src, dst;
    std::optional<Sample> got;
    std::optional<int> wrong;
    auto draw = [&](gui::Ui& ui) {
        src = ui.allocate(ui.make_id("src"), {50, 50}, gui::Sense::Drag);
        // The payload is set in the one frame in which the drag starts, which is the source's
        // duty; the context then carries it until the button is released.
        if (src.drag_started) ui.ctx().set_payload(Sample{"/a.wav"});
        dst = ui.allocate(ui.make_id("dst"), {50, 50}, gui::Sense::Hover);
        // The wrong type is asked for first on purpose. If that request used up the payload, the
        // Sample request after it would find nothing and the test would fail.
        if (auto p = ui.ctx().released_payload<int>(dst)) wrong = p;
        if (auto p = ui.ctx().released_payload<Sample>(dst)) got = p;
    };
    h.frame(draw);
    h.move(src.rect.center());
    h.frame(draw);
    h.press();
    h.frame(draw);
    // 15 points down from the centre at (25, 25) stays inside the source but is far enough to turn
    // the press into a drag.
    h.move({25, 40});
    h.frame(draw);
    EXPECT_TRUE(h.ctx.has_payload());
    h.move(dst.rect.center());
    h.frame(draw);
    EXPECT_TRUE(dst.hovered) << "a carried payload lets drop targets light up";
    h.release();
    h.frame(draw);
    EXPECT_FALSE(wrong) << "a target for another type gets nothing";
    ASSERT_TRUE(got);
    EXPECT_EQ(got->path, "/a.wav");
    // The payload lives through the frame of the release, so that targets can take it, and is gone
    // once that frame has ended.
    EXPECT_FALSE(h.ctx.has_payload());

    // without a payload, an item held elsewhere keeps the others from hovering
    gui::Response held, other;
    // These ids differ from those above, so no state of the drag reaches them. The press is on
    // held and the pointer then moves to other, which must stay dark because the button belongs to
    // the first item.
    auto plain = [&](gui::Ui& ui) {
        held = ui.allocate(ui.make_id("held"), {50, 50}, gui::Sense::Click);
        other = ui.allocate(ui.make_id("other"), {50, 50}, gui::Sense::Click);
    };
    h.move({25, 25});
    h.frame(plain);
    h.press();
    h.frame(plain);
    h.move(other.rect.center());
    h.frame(plain);
    EXPECT_FALSE(other.hovered);
    h.release();
    h.frame(plain);
}

TEST(Painter, ShapesStayInsideTheirRectangles) {
    // Without a harness there is no frame and no scale to set up: the painter writes its meshes
    // straight to the sink, within the 500 by 500 clip given here.
    gui::RecordingSink s;
    gui::Painter p(s, {{0, 0}, {500, 500}});
    const Rect r{{10, 20}, {110, 70}};
    p.rect_filled(r, {0, 8, 20, 100}, {255, 0, 0, 255});
    Rect b = s.bounds();
    // Edges are softened by a fringe of about half a point outside the shape, hence the shift of
    // 0.5 and the tolerance.
    EXPECT_NEAR(b.min.x, r.min.x - 0.5f, 0.75f);
    EXPECT_NEAR(b.max.y, r.max.y + 0.5f, 0.75f);
    // Colours are packed with red in the lowest byte and alpha in the highest, so opaque red reads
    // 0xFF0000FF.
    EXPECT_EQ(s.entries[0].mesh.vertices[0].color, 0xFF0000FFu) << "premultiplied opaque red";

    // For a stroke 4 points wide the outer edge lies 0, 2 or 4 points outside the rectangle, for
    // Inside, Middle and Outside. Each upper bound adds 0.75 for the fringe.
    struct Case {
        gui::StrokeKind kind;
        float lo, hi;  // where the outer edge of the stroke may lie, relative to the rect's edge
    } cases[] = {{gui::StrokeKind::Inside, -0.01f, 0.75f}, {gui::StrokeKind::Middle, 2.0f, 2.75f}, {gui::StrokeKind::Outside, 4.0f, 4.75f}};
    for (auto c : cases) {
        // The sink keeps adding entries, so it is emptied before each shape; otherwise bounds()
        // and entries[0] would still speak of the earlier ones.
        s.entries.clear();
        p.rect_stroke(r, gui::Corners::same(6), {4.0f, {255, 255, 255, 255}}, c.kind);
        b = s.bounds();
        EXPECT_GE(r.min.x - b.min.x, c.lo) << int(c.kind);
        EXPECT_LE(r.min.x - b.min.x, c.hi) << int(c.kind);
    }

    s.entries.clear();
    p.with_opacity(0.5f).circle_filled({200, 200}, 30, {255, 255, 255, 255});
    b = s.bounds();
    // A radius of 30 gives a width of 60, and half a point of fringe on each side makes 61. Half
    // opacity turns the alpha of 255 into 127.5, rounded to 128.
    EXPECT_NEAR(b.width(), 61.0f, 1.0f);
    EXPECT_EQ(s.entries[0].mesh.vertices[0].color >> 24, 128u) << "opacity scales premultiplied colour";

    s.entries.clear();
    p.with_clip({{0, 0}, {50, 50}}).line({0, 0}, {100, 100}, {1.0f, {0, 0, 0, 255}});
    EXPECT_EQ(s.entries[0].clip, (Rect{{0, 0}, {50, 50}}));
    s.entries.clear();
    // The line runs from (0, 0) to (100, 100) and never meets this clip, so it must be dropped
    // before any mesh reaches the sink, not sent along with an empty clip.
    p.with_clip({{600, 600}, {700, 700}}).line({0, 0}, {100, 100}, {1.0f, {0, 0, 0, 255}});
    EXPECT_TRUE(s.entries.empty()) << "nothing is emitted outside the clip";
}

// Strokes in a colour already premultiplied keep its bytes (light whose colour
// bytes are above its alpha), lie where the straight-alpha strokes lie, and
// take the painter's opacity.
TEST(Painter, PremultipliedStrokesKeepTheirBytes) {
    // Red, green and blue are 104 with an alpha of 35. No straight-alpha colour gives this after
    // premultiplying, as each channel would then be at most its alpha, so the strokes need entry
    // points that take the packed value as it is.
    const std::uint32_t light = 104u | 104u << 8 | 104u << 16 | 35u << 24;
    // Each case pairs a premultiplied stroke with the ordinary one of the same shape and width, so
    // that the geometry of the two can be compared.
    struct Case {
        const char* name;
        std::function<void(const gui::Painter&, std::uint32_t)> premultiplied;
        std::function<void(const gui::Painter&)> straight;
    };
    const Rect r{{10, 20}, {110, 70}};
    const Case cases[] = {
        {"rect", [&](const gui::Painter& p, std::uint32_t c) { p.rect_stroke_premultiplied(r, gui::Corners::same(6), 3, c); },
         [&](const gui::Painter& p) { p.rect_stroke(r, gui::Corners::same(6), {3, {255, 255, 255, 255}}); }},
        {"rect outside",
         [&](const gui::Painter& p, std::uint32_t c) {
             p.rect_stroke_premultiplied(r, gui::Corners::same(6), 3, c, gui::StrokeKind::Outside);
         },
         [&](const gui::Painter& p) { p.rect_stroke(r, gui::Corners::same(6), {3, {255, 255, 255, 255}}, gui::StrokeKind::Outside); }},
        {"circle", [](const gui::Painter& p, std::uint32_t c) { p.circle_stroke_premultiplied({200, 200}, 30, 2, c); },
         [](const gui::Painter& p) { p.circle_stroke({200, 200}, 30, {2, {255, 255, 255, 255}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui::RecordingSink pm, straight, faded, none;
        c.premultiplied(gui::Painter(pm), light);
        c.straight(gui::Painter(straight));
        c.premultiplied(gui::Painter(faded).with_opacity(0.5f), light);
        c.premultiplied(gui::Painter(none), 0);
        ASSERT_EQ(pm.entries.size(), 1u);
        ASSERT_EQ(faded.entries.size(), 1u);
        EXPECT_TRUE(none.entries.empty()) << "a transparent stroke paints nothing";
        // Compared exactly, because the colour may not influence where the vertices lie.
        EXPECT_EQ(pm.bounds(), straight.bounds());
        // Alpha sits in the highest byte, so the largest packed value belongs to the most opaque
        // vertex, inside the stroke; the vertices of the fringe are fainter and lose. At half
        // opacity 35 becomes 17.5 and 104 becomes 52, and 0.6 allows rounding either way.
        std::uint32_t brightest = 0, faded_brightest = 0;
        for (const auto& v : pm.entries[0].mesh.vertices) brightest = std::max(brightest, v.color);
        for (const auto& v : faded.entries[0].mesh.vertices) faded_brightest = std::max(faded_brightest, v.color);
        EXPECT_EQ(brightest, light);
        EXPECT_NEAR(double(faded_brightest >> 24), 17.5, 0.6);
        EXPECT_NEAR(double(faded_brightest & 0xFF), 52, 0.6);
    }
}

// A shadow lies where its offset and spread put the rectangle, full in its
// colour inside and fading to nothing over its blur, half of it outside;
// without blur it is the rectangle moved, hard-edged; a transparent one
// paints nothing.
TEST(Painter, ShadowsFadeOutOverTheirBlur) {
    // The shadows are written as offset, blur, spread and colour. Between them the cases cover
    // round and square corners, a spread, and a hard edge without blur.
    struct Case {
        gui::Shadow shadow;
        float radius;
    };
    const Rect r{{100, 100}, {300, 220}};
    const Case cases[] = {{{{0, 6}, 18, 0, {0, 0, 0, 110}}, 9},
                          {{{0, 6}, 18, 0, {0, 0, 0, 40}}, 0},
                          {{{-3, 2}, 10, 4, {20, 30, 40, 200}}, 4},
                          {{{4, 4}, 0, 0, {10, 10, 12, 200}}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadow.blur);
        gui::RecordingSink s;
        gui::Painter(s).shadow(r, gui::Corners::same(c.radius), c.shadow);
        ASSERT_EQ(s.entries.size(), 1u);
        // The distance from the moved rectangle to the outer edge. In the third case it is 4 + 10
        // / 2 = 9, so with an offset of (−3, 2) the left edge is at 100 − 3 − 9 = 88 and the
        // bottom at 220 + 2 + 9 = 231.
        const float out = c.shadow.spread + c.shadow.blur * 0.5f;
        const float fringe = c.shadow.blur > 0 ? 0.01f : 0.75f;  // a hard edge has the painter's fringe
        const Rect b = s.bounds();
        EXPECT_NEAR(b.min.x, r.min.x + c.shadow.offset.x - out, fringe);
        EXPECT_NEAR(b.max.x, r.max.x + c.shadow.offset.x + out, fringe);
        EXPECT_NEAR(b.min.y, r.min.y + c.shadow.offset.y - out, fringe);
        EXPECT_NEAR(b.max.y, r.max.y + c.shadow.offset.y + out, fringe);
        const std::uint32_t full = gui::premultiplied(c.shadow.color);
        // Counts the vertices in the full colour and those with no alpha. With a blur the two must
        // be equal, as the fade runs from an inner ring of full points to an outer ring of clear
        // ones.
        std::size_t at_full = 0, clear = 0;
        for (const auto& v : s.entries[0].mesh.vertices) {
            if (v.color == full) ++at_full;
            if (v.color >> 24 == 0) ++clear;
            // nothing is darker than the shadow's own colour
            EXPECT_LE(v.color >> 24, full >> 24);
        }
        EXPECT_GT(at_full, 0u);
        if (c.shadow.blur > 0) {
            // the outer edge is clear: every vertex on the bounds is
            for (const auto& v : s.entries[0].mesh.vertices)
                if (std::fabs(v.pos.y - b.max.y) < 0.01f || std::fabs(v.pos.x - b.min.x) < 0.01f) EXPECT_EQ(v.color >> 24, 0u);
            EXPECT_EQ(at_full, clear) << "each inner point has its outer one";
            // the middle of the moved rectangle is covered in the full colour
            const Vec2 mid = r.center() + c.shadow.offset;
            bool covered = false;
            const auto& m = s.entries[0].mesh;
            // The bounds and the counts would also hold for a hollow frame, so this looks for a
            // triangle that lies over the centre and has three vertices in the full colour.
            // Indices come in threes, one triangle each.
            for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
                const Vec2 a = m.vertices[m.indices[t]].pos, bb = m.vertices[m.indices[t + 1]].pos, cc = m.vertices[m.indices[t + 2]].pos;
                // The cross product tells on which side of the line from p to q the centre lies.
                // Three results of one sign, or zero, put it inside; both signs are accepted so
                // that the winding does not matter, and zero so that a centre on a shared edge
                // still counts.
                const auto side = [&](Vec2 p, Vec2 q) { return (q.x - p.x) * (mid.y - p.y) - (q.y - p.y) * (mid.x - p.x); };
                const float d1 = side(a, bb), d2 = side(bb, cc), d3 = side(cc, a);
                const bool inside = (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
                if (inside && m.vertices[m.indices[t]].color == full && m.vertices[m.indices[t + 1]].color == full &&
                    m.vertices[m.indices[t + 2]].color == full)
                    covered = true;
            }
            EXPECT_TRUE(covered);
        }
    }
    gui::RecordingSink none;
    gui::Painter(none).shadow(r, gui::Corners::same(4), {{0, 6}, 18, 0, {0, 0, 0, 0}});
    EXPECT_TRUE(none.entries.empty());
}

TEST(Text, LayoutMeasuresAndCaches) {
    Harness h;
    if (!h.fonts) GTEST_SKIP() << "the DejaVu fonts are not installed";
    auto& f = h.ctx.fonts();
    const auto a = f.layout("Tundrel", "proportional", 13);
    const auto b = f.layout("Tundrel", "proportional", 13);
    EXPECT_EQ(a, b) << "the second layout comes from the cache";
    // The count can be exact because this harness has laid out nothing else: the first call fills
    // the cache and the second is the one hit.
    EXPECT_EQ(f.cache_hits(), 1u);
    EXPECT_GT(a->size.x, 30.0f);
    EXPECT_LT(a->size.x, 70.0f);
    EXPECT_EQ(a->glyphs.size(), 7u);
    const auto wide = f.layout("Tundrel", "proportional", 26);
    EXPECT_NEAR(wide->size.x / a->size.x, 2.0f, 0.15f);
    const auto mono = f.layout("iiii", "monospace", 13);
    const auto mono_w = f.layout("WWWW", "monospace", 13);
    // In a monospaced face the narrowest and the widest letters advance alike, so the widths are
    // equal without any tolerance. It also shows that the family name really selects another face.
    EXPECT_EQ(mono->size.x, mono_w->size.x);
    // fallback: a character the first face lacks comes from the next one
    gui::FaceSpec missing, dejavu;
    missing.path = "/no/such/font.ttf";
    dejavu.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Faces are tried in the order given. A file that cannot be opened must be passed over, not
    // make the whole family unusable.
    f.set_family("fallback", {missing, dejavu});
    EXPECT_EQ(f.layout("\xe2\x99\xaa", "fallback", 13)->glyphs.size(), 1u);
    EXPECT_TRUE(f.layout("", "proportional", 13)->glyphs.empty());
    // The bytes 0xFF and 0xFE never occur in UTF-8. The layout has to go on past them, or one bad
    // file name would blank a whole label.
    EXPECT_FALSE(f.layout("\xff\xfe bad", "proportional", 13)->glyphs.empty()) << "bad bytes do not stop the line";
}

// A hover text shows after the pointer rests on its widget for half a
// second (a frame is asked for then), never while a button is held, and
// starts over on another widget.
TEST(Harness, HoverTextsWaitForThePointerToRest) {
    Harness h;
    gui::Response a, b;
    auto draw = [&](gui::Ui& ui) {
        ui.horizontal([&](gui::Ui& row) {
            a = row.allocate(row.make_id("a"), {100, 50}, gui::Sense::Click);
            // The text is offered in every frame, right after the item is placed; the context
            // decides from the response and the time whether it becomes h.out.tooltip.
            row.ctx().hover_text(a, "Plays from the locator");
            b = row.allocate(row.make_id("b"), {100, 50}, gui::Sense::Click);
            row.ctx().hover_text(b, "Records");
        });
    };
    h.frame(draw);
    EXPECT_EQ(h.out.tooltip, "");
    h.move(a.rect.center());
    h.frame(draw);
    EXPECT_EQ(h.out.tooltip, "") << "not at once";
    // frame() has already stepped in.time on by 1/60 second, so that step is taken off to get the
    // time at which the pointer was first seen on the item.
    EXPECT_NEAR(h.out.repaint_at, h.in.time - 1.0 / 60.0 + gui::Context::HOVER_DELAY, 1e-9) << "a frame when it is due";
    h.in.time += 0.5;
    h.frame(draw);
    EXPECT_EQ(h.out.tooltip, "Plays from the locator");
    h.press();
    h.frame(draw);
    EXPECT_EQ(h.out.tooltip, "") << "hidden while a button is held";
    // After the release the pointer goes to b, whose own wait starts with that frame; the time
    // spent on a must not count, so the text appears only after another 0.6 seconds.
    h.release();
    h.frame(draw);
    h.move(b.rect.center());
    h.frame(draw);
    EXPECT_EQ(h.out.tooltip, "") << "another widget waits again";
    h.in.time += 0.6;
    h.frame(draw);
    EXPECT_EQ(h.out.tooltip, "Records");
    h.move({700, 500});
    h.frame(draw);
    EXPECT_EQ(h.out.tooltip, "");
}

// A list of rows in a 200 x 100 scroll area at (50, 50): each row 26 points
// high with 4 between them, so `rows` rows take 30 × rows − 4 points.
struct ScrollScene {
    // Tests change this between frames to let the content grow or shrink.
    int rows = 10;
    bool enabled = true;
    // Where the rows stood in the last pass, in screen coordinates with the scroll offset already
    // taken off; it is refilled in each pass.
    std::vector<Rect> placed;
    // Has to be the id that the area named "list" gets under the root, since the tests use it to
    // look up the scroll state; renaming one without the other breaks that lookup.
    gui::Id id = gui::Id::root().with("list");
    // The tests pass the scene with std::ref, so that the harness draws this very object: their
    // changes to rows and enabled take effect and placed can be read back. A copy would leave the
    // test looking at stale fields.
    void operator()(gui::Ui& ui) {
        placed.clear();
        ui.disabled(!enabled, [&](gui::Ui& d) {
            d.scroll_area({{50, 50}, {250, 150}}, "list", gui::Vertical, [&](gui::Ui& s) {
                for (int i = 0; i < rows; ++i) placed.push_back(s.allocate_space({100, 26}));
            });
        });
    }
};

TEST(Scroll, TheWheelMovesTheContentAndStopsAtTheEnds) {
    Harness h;
    ScrollScene scene;
    h.move({100, 100});
    h.frame(std::ref(scene));
    EXPECT_EQ(scene.placed[0].min.y, 50.0f);
    EXPECT_LE(h.out.repaint_at, h.in.time) << "the measured content asks for the pass that settles";
    // The first pass measures the content and only the second knows how far it can scroll, so the
    // wheel is not tried before this one.
    h.frame(std::ref(scene));
    EXPECT_EQ(h.out.repaint_at, INFINITY);
    EXPECT_EQ(scene.placed[0].max.x, 150.0f) << "the content keeps its width under the floating bar";

    h.in.wheel = {0, -1};  // one step down
    h.frame(std::ref(scene));
    EXPECT_EQ(scene.placed[0].min.y, 50.0f - gui::Context::WHEEL_STEP);
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, gui::Context::WHEEL_STEP);
    h.in.wheel = {0, -100};
    h.frame(std::ref(scene));
    // Ten rows take 30 × 10 − 4 = 296 points, and 296 − 100 in view leaves 196 to scroll. A
    // hundred steps go well beyond that and must stop there.
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 196.0f) << "held at the end: the last row's bottom at the bottom";
    EXPECT_EQ(scene.placed.back().max.y, 150.0f);
    h.in.wheel = {0, 100};
    h.frame(std::ref(scene));
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 0.0f);

    // the pointer elsewhere: the wheel is not this area's
    h.move({400, 400});
    h.frame(std::ref(scene));
    h.in.wheel = {0, -1};
    h.frame(std::ref(scene));
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 0.0f);

    // a disabled area does not scroll
    scene.enabled = false;
    h.move({100, 100});
    // One pass in the disabled state comes first, with the pointer back over the area, so that the
    // wheel step which follows is refused for being disabled and not for where the pointer is.
    h.frame(std::ref(scene));
    h.in.wheel = {0, -1};
    h.frame(std::ref(scene));
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 0.0f);
}

TEST(Scroll, ContentThatGrowsOrShrinksIsFollowedOnePassLate) {
    Harness h;
    ScrollScene scene;
    h.move({100, 100});
    h.frame(std::ref(scene));
    h.frame(std::ref(scene));
    h.in.wheel = {0, -100};
    h.frame(std::ref(scene));
    ASSERT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 196.0f);

    scene.rows = 20;  // 596 points
    h.in.wheel = {0, -100};
    h.frame(std::ref(scene));
    // The limit comes from the size measured in the pass before, 296 points, although 20 rows are
    // already being drawn; the next pass knows 596 and allows 496.
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 196.0f) << "this pass still holds to the old size";
    EXPECT_LE(h.out.repaint_at, h.in.time) << "and asks for the next one";
    h.in.wheel = {0, -100};
    h.frame(std::ref(scene));
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 496.0f);

    scene.rows = 5;  // 146 points: less than the offset
    h.frame(std::ref(scene));
    // 146 points of content leave 46 to scroll. The offset is cut back at the end of the pass that
    // measured it, so the rows move into place only in the next one. With two rows, 56 points,
    // everything fits and the offset returns to 0.
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 46.0f) << "held to the new content at the end of the pass";
    EXPECT_LE(h.out.repaint_at, h.in.time);
    h.frame(std::ref(scene));
    EXPECT_EQ(scene.placed.back().max.y, 150.0f);
    scene.rows = 2;
    h.frame(std::ref(scene));
    h.frame(std::ref(scene));
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 0.0f);
    // content that fits: no bar to press at the right edge
    h.move({247, 60});
    h.frame(std::ref(scene));
    h.press();
    h.frame(std::ref(scene));
    // No active item after a press where the bar would be: an invisible bar must not catch clicks
    // meant for the content.
    EXPECT_FALSE(h.ctx.active().has_value());
    h.release();
    h.frame(std::ref(scene));
}

TEST(Scroll, TheBarDragsAndPagesAndScrollToBringsARowIntoView) {
    Harness h;
    ScrollScene scene;
    h.frame(std::ref(scene));
    h.frame(std::ref(scene));
    // the thumb: 100 × 100 / 296 = 33.8 points of a 100-point track at x 244..250
    h.move({247, 60});
    h.frame(std::ref(scene));
    h.press();
    h.frame(std::ref(scene));
    // The thumb covers y 50 to 83.8 at first, so the press at 60 takes hold of it and this move
    // drags it 20 points.
    h.move({247, 80});
    h.frame(std::ref(scene));
    h.release();
    h.frame(std::ref(scene));
    // The thumb has 100 − 33.8 = 66.2 points of free travel, which stand for the 196 points of
    // scrolling. Dragging it by 20 therefore moves the content by 20 × 196 / 66.2, about 59.2.
    const float room = 100.0f - 100.0f * 100.0f / 296.0f;
    EXPECT_NEAR(h.ctx.scroll_state(scene.id)->offset.y, 20.0f * 196.0f / room, 0.01f) << "the thumb follows the pointer";

    // a click on the track below the thumb moves a page down
    const float before = h.ctx.scroll_state(scene.id)->offset.y;
    h.move({247, 148});
    h.frame(std::ref(scene));
    h.press();
    h.frame(std::ref(scene));
    h.release();
    h.frame(std::ref(scene));
    // After the drag the thumb ends near y = 104, so the click at 148 is on the free track. A page
    // is 90 points, which leaves 10 of the old view visible, and it stops at 196 like any other
    // scrolling.
    EXPECT_NEAR(h.ctx.scroll_state(scene.id)->offset.y, std::min(196.0f, before + 90.0f), 0.01f);

    // scroll_to from inside: row 3 (90..116) into view with the least movement
    h.ctx.scroll_to(scene.id, {0, 0});
    h.frame(std::ref(scene));
    // Lets the request go out in the first pass only, so the movement in the second comes from a
    // request that was remembered and not from a new one.
    bool asked = false;
    auto reveal = [&](gui::Ui& ui) {
        ui.scroll_area({{50, 50}, {250, 150}}, "list", gui::Vertical, [&](gui::Ui& s) {
            for (int i = 0; i < 10; ++i) {
                const Rect r = s.allocate_space({100, 26});
                if (i == 3 && !asked) s.scroll_to_rect(r);
            }
        });
        asked = true;
    };
    h.frame(reveal);
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 0.0f) << "it moves in the next pass";
    EXPECT_LE(h.out.repaint_at, h.in.time);
    h.frame(reveal);
    // Row 3 ends at 116 in the content and the view is 100 high, so 16 is the least offset that
    // shows it whole.
    EXPECT_EQ(h.ctx.scroll_state(scene.id)->offset.y, 16.0f) << "row 3's bottom at the bottom";
}

TEST(Scroll, InnerAreasTakeTheWheelAndClippedItemsDoNotReact) {
    Harness h;
    gui::Response hidden, inner_item;
    // The inner area's id hangs under the outer one, as its name is resolved inside the outer
    // area's Ui; a lookup straight from the root would miss it.
    const gui::Id outer = gui::Id::root().with("outer"), inner = outer.with("inner");
    auto draw = [&](gui::Ui& ui) {
        ui.scroll_area({{0, 0}, {300, 200}}, "outer", gui::Vertical, [&](gui::Ui& o) {
            o.scroll_area(gui::Rect::from_size(o.cursor(), {280, 100}), "inner", gui::BothAxes, [&](gui::Ui& i) {
                // Larger than its 280 by 100 area in both directions, so the inner area can scroll
                // on both axes.
                inner_item = i.allocate(i.make_id("wide"), {600, 400}, gui::Sense::Click);
            });
            o.add_space(104);
            // Five rows of 40 with 4 between them already exceed the 200 points in view, which
            // pushes the last item out of sight at the start.
            for (int k = 0; k < 5; ++k) o.allocate_space({100, 40});
            hidden = o.allocate(o.make_id("last"), {100, 40}, gui::Sense::Click);
        });
    };
    h.move({100, 50});
    h.frame(draw);
    h.frame(draw);
    h.in.wheel = {0, -1};
    h.frame(draw);
    EXPECT_EQ(h.ctx.scroll_state(inner)->offset.y, gui::Context::WHEEL_STEP) << "the area under the pointer scrolls";
    EXPECT_EQ(h.ctx.scroll_state(outer)->offset.y, 0.0f) << "the one around it does not";
    h.in.wheel = {0, -1};
    h.in.mods = gui::Shift;
    h.frame(draw);
    EXPECT_EQ(h.ctx.scroll_state(inner)->offset.x, gui::Context::WHEEL_STEP) << "Shift turns the wheel sideways";
    h.in.mods = gui::NoMods;

    // the last row lies below the outer area: a click there reaches nothing
    h.move({50, 190});
    h.frame(draw);
    EXPECT_FALSE(hidden.hovered);
    // The item still gets a rectangle although it is not visible; that is why hovering has to
    // respect the clip and cannot go by the rectangle alone.
    EXPECT_GT(hidden.rect.min.y, 200.0f);
    // outside the inner area the wheel goes to the outer one
    h.move({50, 150});
    h.frame(draw);
    h.in.wheel = {0, -10};
    h.frame(draw);
    EXPECT_GT(h.ctx.scroll_state(outer)->offset.y, 0.0f);
    h.frame(draw);
    EXPECT_TRUE(hidden.rect.max.y <= 200.0f);
    // Aims at the new place of the item, which now lies inside the view.
    h.move(hidden.rect.center());
    h.frame(draw);
    EXPECT_TRUE(hidden.hovered) << "scrolled into view, it reacts";
}

TEST(Harness, SecondaryClicksOpenMenusOnlyWhereTheyLand) {
    Harness h;
    gui::Response a, b, off;
    auto draw = [&](gui::Ui& ui) {
        a = ui.allocate(ui.make_id("a"), {100, 40}, gui::Sense::Click);
        b = ui.allocate(ui.make_id("b"), {100, 40}, gui::Sense::Click);
        ui.disabled(true, [&](gui::Ui& d) { off = d.allocate(d.make_id("off"), {100, 40}, gui::Sense::Click); });
    };
    h.frame(draw);
    h.move(b.rect.center());
    // Index 1 is the secondary button. The click is reported in the frame of its release, so the
    // state is checked both while it is held and after.
    h.in.down[1] = true;
    h.frame(draw);
    EXPECT_FALSE(b.secondary_clicked) << "not while held";
    h.in.down[1] = false;
    h.frame(draw);
    EXPECT_TRUE(b.secondary_clicked);
    EXPECT_FALSE(a.secondary_clicked);
    EXPECT_FALSE(b.clicked) << "no primary click";
    // The same gesture over the disabled item, which still takes up room in the layout and so
    // really lies under the pointer.
    h.move(off.rect.center());
    h.in.down[1] = true;
    h.frame(draw);
    h.in.down[1] = false;
    h.frame(draw);
    EXPECT_FALSE(off.secondary_clicked) << "a disabled item has no menu";
}

// A style with an outline for the hovered state only rings a widget while
// the pointer is over it; a style without one keeps a single outline for
// every state, as before (a selected row and every key always ringed).
TEST(Style, HoverOutlineOnlyUnderThePointer) {
    // One entry per kind of widget: how to draw it, returning where it lies, and whether it is
    // outlined at rest when the style has a single outline. An unselected row is the one that is
    // not.
    struct Widget {
        const char* what;
        std::function<Rect(gui::Ui&)> draw;
        bool ringed_at_rest;  // by the one outline of every state
    };
    // Shared by the cases through references, which is harmless here as nothing is clicked or
    // typed and both keep their values.
    std::string text = "Name";
    bool on = false;
    const Widget widgets[] = {
        {"button", [](gui::Ui& ui) { return ui.button("Init").rect; }, true},
        {"toggle", [&](gui::Ui& ui) { return ui.toggle("Hold", on).rect; }, true},
        {"row", [](gui::Ui& ui) { return ui.selectable("Saw", false).rect; }, false},
        {"selected row", [](gui::Ui& ui) { return ui.selectable("Square", true).rect; }, true},
        {"field", [&](gui::Ui& ui) { return ui.text_field("name", text, {.width = 120}).rect; }, true},
        {"chooser", [](gui::Ui& ui) { return gui::chooser(ui, ui.make_id("wave"), {"Sine", "Saw"}, 0).face.rect; }, true},
    };
    // Two distinct colours, so that a match tells which of the two outlines was painted.
    const gui::Rgba ring{200, 120, 40, 255}, every{10, 200, 90, 255};
    for (const Widget& w : widgets)
        for (const bool hover_only : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (hover_only ? ", hover outline" : ", one outline"));
            const gui::Rgba edge = hover_only ? ring : every;
            Harness h;
            Rect at;
            const auto draw = [&](gui::Ui& ui) {
                ui.scope([&](gui::Ui& s) {
                    // For the hover variant the ordinary outline is made fully transparent, which
                    // leaves the hover outline as the sole source of the searched colour; in the
                    // other variant the hover outline is left unset.
                    s.style().widget_stroke = hover_only ? gui::Rgba{0, 0, 0, 0} : every;
                    if (hover_only) s.style().widget_hover_stroke = ring;
                    s.add_space(40);
                    at = w.draw(s);
                });
            };
            // Looks for vertices in the outline's colour as the painter writes it. Shrinking by −2
            // grows the rectangle by 2 points, so the outer edge of a stroke on the border is
            // counted too.
            const auto ringed = [&] {
                std::size_t n = 0;
                for (const auto& e : h.sink.entries)
                    for (const auto& v : e.mesh.vertices)
                        if (v.color == gui::painted(edge) && at.shrink(-2).contains(v.pos)) ++n;
                return n > 0;
            };
            h.frame(draw);
            h.frame(draw);
            // With the hover outline no widget may be ringed yet; with the single one it depends
            // on the widget. Under the pointer both variants must show a ring, even on the
            // unselected row.
            EXPECT_EQ(ringed(), hover_only ? false : w.ringed_at_rest) << "at rest";
            h.move(at.center());
            h.frame(draw);
            h.frame(draw);
            EXPECT_TRUE(ringed()) << "under the pointer";
            // A point off the screen, so the pointer is on no widget and the ring has to go again.
            h.move({-100, -100});
            h.frame(draw);
            EXPECT_EQ(ringed(), hover_only ? false : w.ringed_at_rest) << "after the pointer left";
        }
}
