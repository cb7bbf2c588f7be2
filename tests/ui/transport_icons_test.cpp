// The transport icons' shapes, measured from what they paint, and the flat
// bar's icon buttons: their plate colours in both looks and a click
// through the headless harness.
#include <gtest/gtest.h>

#include <cmath>

#include "../gui/harness.hpp"
#include "ui/transport_icons.hpp"

namespace {

// The dereference needs a key that is in the table. The result refers to the table's own entry, so
// its address can be kept in the cases below.
const theme::Theme& icon_theme(const char* key) { return theme::THEMES[*theme::find(key)]; }

// What an icon paints around the centre (0, 0).
struct Painted {
    // Every query below reads all the entries recorded here and nothing clears them, so each icon
    // is painted into a fresh Painted.
    gui::RecordingSink sink;

    // The shape's box: halfway between the box of the coloured core and the
    // box of the whole mesh, whose fringe reaches as far out as the core is
    // pulled in.
    gui::Rect box() const {
        // Both boxes start inside out, so the first vertex sets all four sides. If nothing is
        // painted they stay that way, and the comparison with an expected box fails.
        gui::Rect core{{1e9f, 1e9f}, {-1e9f, -1e9f}}, all = core;
        auto grow = [](gui::Rect& b, gui::Vec2 p) {
            b = {{std::min(b.min.x, p.x), std::min(b.min.y, p.y)}, {std::max(b.max.x, p.x), std::max(b.max.y, p.y)}};
        };
        for (const auto& e : sink.entries)
            for (const auto& v : e.mesh.vertices) {
                grow(all, v.pos);
                // The top byte is the alpha. Fringe vertices have none, so they widen only the
                // outer box.
                if ((v.color >> 24) != 0) grow(core, v.pos);
            }
        // For example, a core edge at 5 with its fringe reaching 6 puts the shape's edge at 5.5.
        return {(core.min + all.min) * 0.5f, (core.max + all.max) * 0.5f};
    }
    // Whether a triangle with three coloured corners covers `p`.
    bool covers(gui::Vec2 p) const {
        for (const auto& e : sink.entries)
            for (std::size_t i = 0; i + 2 < e.mesh.indices.size(); i += 3) {
                const auto& a = e.mesh.vertices[e.mesh.indices[i]];
                const auto& b = e.mesh.vertices[e.mesh.indices[i + 1]];
                const auto& c = e.mesh.vertices[e.mesh.indices[i + 2]];
                // One transparent corner makes a triangle part of the fringe, so a point in the
                // soft edge counts as empty.
                if ((a.color >> 24) == 0 || (b.color >> 24) == 0 || (c.color >> 24) == 0) continue;
                // The cross product's sign tells on which side of the line from u to v the point
                // lies; zero is on the line.
                auto side = [&](gui::Vec2 u, gui::Vec2 v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
                const float d0 = side(a.pos, b.pos), d1 = side(b.pos, c.pos), d2 = side(c.pos, a.pos);
                // Three equal signs mean inside. Both signs are accepted because the triangles may
                // wind either way, and a point on an edge is covered.
                if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) return true;
            }
        return false;
    }
    // The colours painted, as unmultiplied opaque colours would pack.
    bool only(gui::Rgba c) const {
        // Mesh colours are premultiplied, so the expected one is converted before comparing. A
        // sink without coloured vertices also passes, so this alone does not show that a shape was
        // drawn.
        for (const auto& e : sink.entries)
            for (const auto& v : e.mesh.vertices)
                if ((v.color >> 24) != 0 && v.color != gui::premultiplied(c)) return false;
        return true;
    }
};

// Draws one icon centred on the origin, so measured positions are offsets from its centre. The
// context is new on each call, with no fonts added and no frame begun.
void paint(Painted& out, std::uint8_t code, gui::Rgba colour, bool active, const theme::Theme& t) {
    gui::Context ctx;
    gui::Painter p(out.sink);
    ui::draw_icon({p, ctx, t}, code, colour, active, {0, 0});
}

}  // namespace

TEST(TransportIcons, ShapesAndSizes) {
    const theme::Theme& t = icon_theme("slate");
    const gui::Rgba ink{200, 210, 220, 255};
    struct Case {
        std::uint8_t code;
        gui::Rect box;                 // the shape's extent
        std::vector<gui::Vec2> solid;  // points inside it
        std::vector<gui::Vec2> open;   // points it leaves empty
    };
    // fills keep their outline to within the half-point fringe; strokes add half their width
    const Case cases[] = {
        {0, {{-7.25f, -6}, {6, 6}}, {{-6, 0}, {2, 0}}, {{-4.4f, -5}, {-6, 6.6f}}},
        {1, {{-5.5f, -5.5f}, {5.5f, 5.5f}}, {{0, 0}, {5, 0}}, {{0, 6.2f}}},
        {2, {{-5, -7}, {7, 0 + 7}}, {{0, 0}, {-4.5f, -6}}, {{6, -3}}},
        {3, {{-5.5f, -6.5f}, {5.5f, 6.5f}}, {{-3.5f, 6}, {3.5f, -6}}, {{0, 0}}},
        {4, {{-8, -7}, {8, 7}}, {{0, -3}, {0, 3}, {7, -3}, {-7, 3}}, {{0, 0}, {-5.5f, 0}, {0, -5.5f}}},
        {5, {{-6.8f, -8.8f}, {6.8f, 8.8f}}, {{-4, 0}, {2.5f, 0}, {0, -8}}, {{0, -4}, {-2, 4}, {3, 4}}},
        {6, {{-6.5f, -6.5f}, {6.5f, 6.5f}}, {{0, 0}, {5.8f, 0}}, {{6.8f, 0}}},
        {9, {{-6.5f, -6.5f}, {6.5f, 6.5f}}, {{0, 0}}, {}},
    };
    // The box catches a wrong size or an off-centre shape, while the solid and open points catch a
    // wrong form within the same extent, such as a filled middle.
    for (const auto& c : cases) {
        Painted p;
        paint(p, c.code, ink, false, t);
        const gui::Rect b = p.box();
        const float tol = c.code == 5 ? 1.2f : 0.3f;
        // The cast matters for the message: a std::uint8_t would be streamed as a character, not a
        // number.
        EXPECT_NEAR(b.min.x, c.box.min.x, tol) << int(c.code);
        EXPECT_NEAR(b.min.y, c.box.min.y, tol) << int(c.code);
        EXPECT_NEAR(b.max.x, c.box.max.x, tol) << int(c.code);
        EXPECT_NEAR(b.max.y, c.box.max.y, tol) << int(c.code);
        for (gui::Vec2 s : c.solid) EXPECT_TRUE(p.covers(s)) << int(c.code) << " at " << s.x << "," << s.y;
        for (gui::Vec2 o : c.open) EXPECT_FALSE(p.covers(o)) << int(c.code) << " at " << o.x << "," << o.y;
        // Codes 6 and 9 are measured for shape only; their colour is not compared with the ink.
        if (c.code < 6) {
            EXPECT_TRUE(p.only(ink)) << int(c.code) << " is drawn in the given colour";
        }
    }
}

TEST(TransportIcons, RecordIsWhiteWhenOnElseTheErrorColour) {
    for (const char* key : {"slate", "graphite", "silver"}) {
        const theme::Theme& t = icon_theme(key);
        Painted on, off;
        // The colour passed in differs from both expected ones, so an icon that used it would fail
        // either check.
        paint(on, ui::ICON_RECORD, {10, 20, 30, 255}, true, t);
        paint(off, 7, {10, 20, 30, 255}, false, t);
        EXPECT_TRUE(on.only({255, 255, 255, 255})) << key;
        EXPECT_TRUE(off.only(theme::rgba(t.error))) << key;
    }
}

TEST(IconButton, PlatesInBothLooks) {
    const gui::Rect space{{100, 10}, {130, 38}};
    const theme::Theme& g = icon_theme("graphite");
    const theme::Theme& s = icon_theme("slate");
    const gui::Rgba white{255, 255, 255, 255};
    struct Case {
        const theme::Theme* t;
        std::uint8_t code;
        bool active, hovered;
        gui::Rgba fill, icon;
    };
    const gui::Rgba acc = theme::accent(s), g2 = theme::grey(s, 2);
    const gui::Rgba lit = theme::mix(acc, g2, 0.15f);
    // A hover darkens graphite's idle plate from 120 to 110, but an active code 6 keeps the error
    // colour under the pointer. Idle, code 6 has the ordinary plate and carries the error colour
    // in its icon instead.
    const Case cases[] = {
        {&g, 2, false, false, {120, 121, 123, 255}, {44, 44, 44, 255}},
        {&g, 2, false, true, {110, 111, 113, 255}, {44, 44, 44, 255}},
        {&g, 4, true, false, theme::cycle(g), white},
        {&g, 6, true, true, theme::rgba(g.error), white},
        {&g, 6, false, false, {120, 121, 123, 255}, theme::rgba(g.error)},
        {&g, 5, true, false, {75, 76, 78, 255}, white},
        {&s, 2, false, false, g2, theme::grey(s, 8)},
        {&s, 2, false, true, theme::shade(s, 54), theme::grey(s, 8)},
        {&s, 4, true, false, lit, theme::rgba(s.on_accent)},
        {&s, 6, true, false, theme::rgba(s.error), theme::rgba(s.on_accent)},
    };
    for (const auto& c : cases) {
        // The plate is computed from the theme, space and state without painting, so colours are
        // compared exactly, with no fringe to allow for.
        const ui::IconPlate pl = ui::icon_plate(*c.t, space, c.code, c.active, c.hovered);
        // The digits in the message run together: "graphite 610" is code 6, active, not hovered.
        EXPECT_EQ(pl.fill, c.fill) << c.t->key << " " << int(c.code) << c.active << c.hovered;
        EXPECT_EQ(pl.icon, c.icon) << c.t->key << " " << int(c.code) << c.active << c.hovered;
    }
    // graphite's plate is inset 1 left and right, 2 top and bottom, with round corners of 6
    const ui::IconPlate gp = ui::icon_plate(g, space, 1, false, false);
    // From the space's corner (100, 10), 1 across and 2 down give (101, 12); the far corner (130,
    // 38) comes in to (129, 36).
    EXPECT_EQ(gp.plate.min, (gui::Vec2{101, 12}));
    EXPECT_EQ(gp.plate.max, (gui::Vec2{129, 36}));
    EXPECT_FLOAT_EQ(gp.radius, 6);
    // Slate's plate fills the whole space and has the smaller radius.
    const ui::IconPlate sp = ui::icon_plate(s, space, 1, false, false);
    EXPECT_EQ(sp.plate.min, space.min);
    EXPECT_EQ(sp.plate.max, space.max);
    EXPECT_FLOAT_EQ(sp.radius, 3);
}

TEST(IconButton, TakesThirtyByTwentyEightAndClicks) {
    harness::Harness h;
    const theme::Theme& t = icon_theme("graphite");
    gui::Rect got;
    int clicks = 0;
    // Runs again for each frame, so the rectangle and the click count live outside it and are
    // captured by reference.
    auto draw = [&](gui::Ui& ui) {
        ui.horizontal([&](gui::Ui& row) {
            const gui::Response r = ui::icon_button(row, t, ui::ICON_LOOP, false, "Loop (L)");
            got = r.rect;
            if (r.clicked) ++clicks;
        });
    };
    // The first frame has to come before any click, since it fills in the rectangle that the click
    // positions are taken from.
    h.frame(draw);
    EXPECT_FLOAT_EQ(got.width(), 30);
    EXPECT_FLOAT_EQ(got.height(), 28);
    h.click(got.center(), draw);
    // Exactly one also shows that the click is not reported again in another frame.
    EXPECT_EQ(clicks, 1);
    // 3 points past the right edge at mid height, so only the horizontal position puts it outside.
    h.click({got.max.x + 3, got.center().y}, draw);
    EXPECT_EQ(clicks, 1) << "a click beside it is not its";
}
