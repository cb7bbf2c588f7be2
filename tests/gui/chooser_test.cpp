// The drop-down chooser through the headless harness: opened by a click,
// chosen by a click or by keys (with type-to-find), closed by Escape and by
// a press outside that reaches nothing else, its list flipped above the
// face near the bottom of the screen and scrolling when long, the face and
// the list as wide as the items they hold now, a click
// shorter than a frame on a row still choosing it, and the panels' hover
// texts and keys kept away while it is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"
#include "ui/gui/chooser.hpp"
#include "ui/gui/input_queue.hpp"

using gui::Rect;
using gui::Vec2;
using harness::Harness;

namespace {

const std::vector<std::string> ROOMS = {"Cathedral", "Chamber", "Garage", "Gate", "Hall", "Plate", "Room", "Spring"};

// A chooser at `at` over a button that lies under its list, and a hover text
// on another area.
struct Rig {
    Harness h;
    std::vector<std::string> items = ROOMS;
    int index = 1;
    float width = 140;  // of the face; 0: its widest item's
    float list_width = 0;                // the open list's least width
    std::vector<gui::RowStyle> styles;   // rows in styles of their own
    gui::Shadow shadow;                  // what the open list casts
    Vec2 at{100, 100};
    gui::Choice last;
    int chosen = 0;          // how many times a choice came back
    int under_clicked = 0;   // clicks on the button under the list
    std::vector<gui::Key> keys_after;  // keys a view drawn after the chooser still saw
    std::function<void(gui::Ui&)> draw = [this](gui::Ui& ui) {
        ui.child({at, at + Vec2{300, 30}}, "row", [&](gui::Ui& u) {
            u.style().popup_shadow = shadow;
            gui::ChooserLook look;
            look.width = width;
            look.list_width = list_width;
            look.row_styles = styles;
            last = gui::chooser(u, u.make_id("room"), items, index, look);
            if (last.chosen) {
                index = *last.chosen;
                ++chosen;
            }
        });
        const gui::Response under = ui.interact(ui.make_id("under"), {{at.x, at.y + 30}, {at.x + 140, at.y + 200}}, gui::Sense::Click);
        if (under.clicked) ++under_clicked;
        const gui::Response tip = ui.interact(ui.make_id("tip"), {{400, 100}, {500, 140}}, gui::Sense::Hover);
        ui.ctx().hover_text(tip, "a hover text");
        keys_after.clear();
        for (const auto& k : ui.ctx().input().keys)
            if (k.down) keys_after.push_back(k.key);
    };
    void frame() { h.frame(draw); }
    void click(Vec2 p) { h.click(p, draw); }
    void open() {
        frame();
        click(last.face.rect.center());
        ASSERT_TRUE(last.open);
    }
    // The rows of the open list, as the last frame laid them out.
    std::vector<Rect> rows() {
        std::vector<gui::Context::Interaction> seen;
        h.ctx.interactions = &seen;
        frame();
        h.ctx.interactions = nullptr;
        std::vector<Rect> out;
        for (const auto& i : seen)
            if (i.sense == gui::Sense::Click && i.rect.height() == 20 && i.rect.min.y != last.face.rect.min.y) out.push_back(i.rect);
        return out;
    }
    void key(gui::Key k) {
        h.key(k);
        frame();
    }
};

}  // namespace

TEST(Chooser, OpensUnderItsFaceAndAClickOnARowChoosesIt) {
    Rig r;
    r.open();
    const std::vector<Rect> rows = r.rows();
    ASSERT_EQ(rows.size(), ROOMS.size());
    EXPECT_GE(rows[0].min.y, r.last.face.rect.max.y);  // under the face
    EXPECT_NEAR(rows[0].min.x, r.last.face.rect.min.x, 6);
    r.click(rows[4].center());
    EXPECT_EQ(r.index, 4);
    EXPECT_EQ(r.chosen, 1);
    EXPECT_FALSE(r.last.open);
    EXPECT_EQ(r.under_clicked, 0);  // the button under the list saw nothing
    // picking the chosen one again changes nothing
    r.open();
    r.click(r.rows()[4].center());
    EXPECT_EQ(r.chosen, 1);
    EXPECT_FALSE(r.last.open);
}

// A face without a width of its own is as wide as its widest item and the
// open list as its widest row; when the items change, even while the list
// is open, or the fonts change, both follow in the next frame.
TEST(Chooser, TheFaceAndTheListFollowTheItemsTheyHold) {
    Rig r;
    r.width = 0;
    r.open();
    const float face = r.last.face.rect.width();
    const float list = r.rows().at(0).width();
    EXPECT_GT(face, r.h.ctx.fonts().layout("Cathedral", "proportional", 13)->size.x) << "the widest item fits";
    r.items.push_back("Cathedral of the long tail, eleven seconds");
    r.frame();
    const std::vector<Rect> rows = r.rows();
    ASSERT_EQ(rows.size(), ROOMS.size() + 1);
    EXPECT_TRUE(r.last.open);
    EXPECT_GT(r.last.face.rect.width(), face + 100);
    EXPECT_GT(rows[0].width(), list + 100);
    r.items = ROOMS;
    r.frame();
    EXPECT_FLOAT_EQ(r.last.face.rect.width(), face);
    EXPECT_FLOAT_EQ(r.rows().at(0).width(), list);
    // and when the fonts change
    gui::FaceSpec mono;
    mono.path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    r.h.ctx.fonts().set_family("proportional", {mono});
    r.frame();
    EXPECT_GT(std::fabs(r.last.face.rect.width() - face), 2.0f) << "measured again in the new fonts";
    EXPECT_GT(std::fabs(r.rows().at(0).width() - list), 2.0f);
}

// A list given a least width is at least that wide however short its items;
// a row given a style of its own is written at its size and in its colour,
// lit or not, and the other rows keep the list's.
TEST(Chooser, AListsLeastWidthAndRowsInStylesOfTheirOwn) {
    Rig r;
    r.items = {"Gate", "Gate", "Gate"};
    r.index = 0;
    r.open();
    const float plain = r.rows().at(0).width();
    EXPECT_LT(plain, 150);
    r.h.key(gui::Key::Escape);
    r.list_width = 220;
    const gui::Rgba dim{150, 150, 156, 255};
    r.styles = {{}, {10.5f, dim}};
    r.open();
    const std::vector<Rect> rows = r.rows();
    ASSERT_EQ(rows.size(), 3u);
    for (const Rect& row : rows) EXPECT_FLOAT_EQ(row.width(), 220 - 8) << "the list's edge is 4 points inside";
    // the text drawn over each row: its extent and its colours
    struct Written {
        Rect box = Rect::nothing();
        std::vector<std::uint32_t> colours;
    };
    const auto written = [&](const Rect& row) {
        Written w;
        for (const auto& e : r.h.sink.entries) {
            if (e.mesh.texture == 0) continue;  // glyphs only
            for (const gui::Vertex& v : e.mesh.vertices)
                if (row.contains(v.pos)) {
                    w.box = w.box.unite(Rect{v.pos, v.pos});
                    w.colours.push_back(v.color);
                }
        }
        return w;
    };
    const std::uint32_t dim_c = std::uint32_t(dim.r) | std::uint32_t(dim.g) << 8 | std::uint32_t(dim.b) << 16 | 0xff000000u;
    for (int lit : {1, 2}) {
        SCOPED_TRACE(lit);
        // light a row with the keys: the styled row keeps its colour
        r.h.key(gui::Key::Home);
        for (int i = 0; i < lit; ++i) r.h.key(gui::Key::Down);
        const std::vector<Rect> now = r.rows();
        const Written own = written(now[1]), other = written(now[2]);
        ASSERT_FALSE(own.colours.empty());
        ASSERT_FALSE(other.colours.empty());
        for (const std::uint32_t c : own.colours) EXPECT_EQ(c, dim_c);
        for (const std::uint32_t c : other.colours) EXPECT_NE(c, dim_c);
        EXPECT_NEAR(own.box.width() / other.box.width(), 10.5f / 13.0f, 0.08f) << "the styled row at its own size";
    }
}

TEST(Chooser, KeysMoveTheLitRowAndChoose) {
    using K = gui::Key;
    struct Case {
        const char* name;
        std::vector<K> keys;
        std::string typed;
        std::optional<int> chosen;  // none: closed without a choice
    };
    const std::vector<Case> cases = {
        {"down twice", {K::Down, K::Down, K::Enter}, "", 3},
        {"up", {K::Up, K::Enter}, "", 0},
        {"up stops at the top", {K::Up, K::Up, K::Up, K::Enter}, "", 0},
        {"home", {K::Home, K::Enter}, "", 0},
        {"end", {K::End, K::Enter}, "", 7},
        {"down stops at the end", {K::End, K::Down, K::Enter}, "", 7},
        {"escape", {K::Down, K::Escape}, "", std::nullopt},
        {"typed letters", {K::Enter}, "ga", 2},
        {"typed a longer start", {K::Enter}, "gat", 3},
        {"typed in capitals", {K::Enter}, "PL", 5},
        {"typed nothing that fits", {K::Enter}, "zz", std::nullopt},  // the chosen row stays lit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.open();
        if (!c.typed.empty()) {
            r.h.type(c.typed);
            r.frame();
            EXPECT_TRUE(r.last.open);
        }
        for (K k : c.keys) r.key(k);
        EXPECT_FALSE(r.last.open);
        if (c.chosen) {
            EXPECT_EQ(r.index, *c.chosen);
            EXPECT_EQ(r.chosen, 1);
        } else {
            EXPECT_EQ(r.index, 1);
            EXPECT_EQ(r.chosen, 0);
        }
    }
}

TEST(Chooser, LettersTypedApartStartANewSearch) {
    Rig r;
    r.open();
    r.h.type("g");
    r.frame();
    r.h.in.time += 1.5;
    r.h.type("p");  // after a pause: "p", not "gp"
    r.frame();
    r.key(gui::Key::Enter);
    EXPECT_EQ(r.index, 5);
    r.open();
    r.h.type("s");
    r.frame();
    r.h.type("p");  // at once: "sp"
    r.frame();
    r.key(gui::Key::Enter);
    EXPECT_EQ(r.index, 7);
}

TEST(Chooser, TheOpenListKeepsTheKeysAndHoverTextsFromThePanels) {
    Rig r;
    r.open();
    EXPECT_TRUE(r.h.ctx.wants_text());  // the window's key commands and played keys keep still
    r.h.key(gui::Key::Down);
    r.h.key(gui::Key::A);
    r.frame();
    EXPECT_EQ(r.keys_after, std::vector<gui::Key>{gui::Key::A});  // the list took Down, left A
    r.h.move({450, 120});
    r.frame();
    r.h.in.time += 2.0;
    r.frame();
    EXPECT_EQ(r.h.out.tooltip, "");  // no hover text over the open list
    r.key(gui::Key::Escape);
    EXPECT_FALSE(r.last.open);
    r.h.in.time += 2.0;
    r.frame();
    r.frame();
    EXPECT_EQ(r.h.out.tooltip, "a hover text");
    r.h.key(gui::Key::Down);
    r.frame();
    EXPECT_EQ(r.keys_after, std::vector<gui::Key>{gui::Key::Down});  // closed: keys reach the panels again
}

TEST(Chooser, APressOutsideClosesItAndGoesNoFurther) {
    Rig r;
    for (const bool on_face : {false, true}) {
        SCOPED_TRACE(on_face ? "on the face" : "beside the list");
        r.open();
        const std::vector<Rect> rows = r.rows();
        ASSERT_FALSE(rows.empty());
        const Vec2 outside = on_face ? r.last.face.rect.center() : Vec2{rows[0].max.x + 60, rows[2].center().y};
        r.click(outside);
        EXPECT_FALSE(r.last.open);
        EXPECT_EQ(r.chosen, 0);
    }
    // the button that lay under the list takes a click again once it is gone
    r.click({r.at.x + 20, r.at.y + 190});
    EXPECT_EQ(r.under_clicked, 1);
}

TEST(Chooser, NearTheBottomTheListOpensAboveItsFace) {
    Rig r;
    r.at = {100, r.h.in.screen.y - 40};
    r.open();
    const std::vector<Rect> rows = r.rows();
    ASSERT_EQ(rows.size(), ROOMS.size());
    EXPECT_LE(rows.back().max.y, r.last.face.rect.min.y);
    r.click(rows[6].center());
    EXPECT_EQ(r.index, 6);
    // the placing rule itself: below when it fits, else the roomier side, cut to the screen
    const Vec2 screen{800, 600};
    EXPECT_EQ(gui::chooser_list_rect({{10, 100}, {110, 120}}, screen, 8, 12, 20, 100).min.y, 122);
    EXPECT_EQ(gui::chooser_list_rect({{10, 500}, {110, 520}}, screen, 8, 12, 20, 100).max.y, 498);
    const Rect cut = gui::chooser_list_rect({{10, 20}, {110, 40}}, screen, 100, 100, 20, 100);
    EXPECT_EQ(cut.min.y, 42);
    EXPECT_LE(cut.max.y, 600);
    EXPECT_EQ(gui::chooser_list_rect({{750, 100}, {790, 120}}, screen, 3, 12, 20, 200).max.x, 800);  // kept on the screen
}

TEST(Chooser, ALongListScrollsAndTheKeysBringTheLitRowIntoView) {
    Rig r;
    r.items.clear();
    for (int i = 0; i < 60; ++i) r.items.push_back("Impulse " + std::to_string(100 + i));
    r.index = 0;
    r.open();
    std::vector<Rect> rows = r.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), 14u);  // only the rows in view are laid out
    r.key(gui::Key::End);
    r.frame();
    rows = r.rows();
    ASSERT_FALSE(rows.empty());
    r.click(rows.back().center());  // the last row in view is the last item now
    EXPECT_EQ(r.index, 59);
    // the wheel over the list scrolls it
    r.open();
    const Rect first = r.rows().front();
    r.h.move(first.center());
    r.frame();
    r.h.in.wheel = {0, -3};
    r.frame();
    r.frame();
    r.click(first.center());
    EXPECT_GT(r.index, 0);
    EXPECT_LT(r.index, 59);
}

TEST(Chooser, AClickShorterThanAFrameOnARowChoosesIt) {
    Rig r;
    r.open();
    const std::vector<Rect> rows = r.rows();
    ASSERT_EQ(rows.size(), ROOMS.size());
    gui::InputQueue q;
    q.push(gui::event::Move{rows[6].center()});
    q.push(gui::event::Button{0, true, gui::NoMods});
    q.push(gui::event::Button{0, false, gui::NoMods});
    while (q.take(r.h.in)) r.frame();
    r.frame();
    EXPECT_EQ(r.index, 6);
    EXPECT_EQ(r.chosen, 1);
    EXPECT_FALSE(r.last.open);
}

TEST(Chooser, AListWhoseViewIsGoneIsClosed) {
    Rig r;
    r.open();
    r.h.frame([](gui::Ui&) {});  // the view is not drawn
    r.frame();
    EXPECT_FALSE(r.last.open);
    EXPECT_FALSE(r.h.ctx.any_popup());
}

// A chooser drawn inside a panel whose painting is recorded and put into
// the frame before the frame ends (as framed panels do): its open list is
// still drawn over the frame's own output, after the panel's recording
// has gone, and its rows still choose.
TEST(Chooser, AListOpenedInARecordedPanelIsDrawnOverTheFrame) {
    Harness h;
    int index = 0;
    const auto draw = [&](gui::Ui& ui) {
        gui::RecordingSink slot;
        gui::Ui panel(ui.ctx(), ui.painter().to(slot), {{100, 100}, {400, 130}}, ui.id().with("panel"));
        gui::ChooserLook look;
        look.width = 140;
        if (const auto c = gui::chooser(panel, panel.make_id("room"), ROOMS, index, look); c.chosen) index = *c.chosen;
        ui.painter().replay(std::move(slot));
    };
    h.frame(draw);
    h.click({150, 110}, draw);
    ASSERT_TRUE(h.ctx.any_popup());
    h.frame(draw);
    const std::size_t closed_meshes = [&] {
        Harness g;
        int i = 0;
        const auto d = [&](gui::Ui& ui) {
            gui::RecordingSink slot;
            gui::Ui panel(ui.ctx(), ui.painter().to(slot), {{100, 100}, {400, 130}}, ui.id().with("panel"));
            gui::ChooserLook look;
            look.width = 140;
            gui::chooser(panel, panel.make_id("room"), ROOMS, i, look);
            ui.painter().replay(std::move(slot));
        };
        g.frame(d);
        return g.sink.entries.size();
    }();
    EXPECT_GT(h.sink.entries.size(), closed_meshes) << "the list is drawn into the frame";
    const auto rows = harness::popup_rows(h, [&] { h.frame(draw); });
    ASSERT_EQ(rows.size(), ROOMS.size());
    h.click(rows[4].center(), draw);
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(h.ctx.any_popup());
}

// The open list casts the style's shadow on the panels under it: painted
// just before the list's ground, moved and blurred as the style gives it;
// with no shadow in the style nothing more is painted.
TEST(Chooser, TheOpenListCastsTheStylesShadow) {
    struct Case {
        gui::Shadow shadow;
    };
    Rig plain;
    plain.open();
    plain.frame();
    const std::size_t meshes = plain.h.sink.entries.size();
    for (const Case& c : {Case{{{0, 6}, 18, 0, {0, 0, 0, 110}}}, Case{{{4, 4}, 0, 0, {8, 9, 10, 200}}}}) {
        SCOPED_TRACE(c.shadow.blur);
        Rig r;
        r.shadow = c.shadow;
        r.open();
        r.frame();
        const auto& e = r.h.sink.entries;
        EXPECT_EQ(e.size(), meshes + 1) << "one mesh more: the shadow";
        const std::uint32_t full = gui::premultiplied(c.shadow.color);
        const auto cast = std::find_if(e.begin(), e.end(), [&](const gui::RecordingSink::Entry& x) {
            return std::any_of(x.mesh.vertices.begin(), x.mesh.vertices.end(), [&](const gui::Vertex& v) { return v.color == full; });
        });
        ASSERT_NE(cast, e.end());
        ASSERT_NE(cast + 1, e.end());
        // the next mesh is the list's ground
        gui::RecordingSink one, ground;
        one.entries.push_back(*cast);
        ground.entries.push_back(*(cast + 1));
        const Rect s = one.bounds(), g = ground.bounds();
        const float out = c.shadow.blur * 0.5f;
        EXPECT_NEAR(s.min.x, g.min.x + c.shadow.offset.x - out, 1.0f);
        EXPECT_NEAR(s.max.y, g.max.y + c.shadow.offset.y + out, 1.0f);
        EXPECT_NEAR(s.width(), g.width() + 2 * out, 1.0f);
        EXPECT_GT(g.min.y, r.last.face.rect.max.y - 1) << "the list opens under its face";
    }
}
