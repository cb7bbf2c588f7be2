// Menus on the popup layer through the headless harness: a context menu
// opened at the pointer, its submenus opened by resting on their rows and
// by the keys, walked with Up, Down, Right and Left, picked by Enter and by
// a click shorter than a frame, closed a level at a time by Escape and
// whole by a press outside that reaches nothing else; a drop-down under
// its control, flipped above it near the bottom of the screen, its keys
// starting on the chosen entry and letters finding an entry.
//
// A plain list of entries drawn in one call: opened at the pointer by a
// right click, chosen by a click or by keys, closed by Escape (beside its
// row by Left too) and by a press outside that reaches nothing else, a click
// shorter than a frame still choosing; a submenu opened from a panel's row by
// the pointer and closed by the pointer going to another row; and where its
// list goes near the screen's edges, a long one scrolling within it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"
#include "ui/gui/input_queue.hpp"
#include "ui/gui/menu.hpp"

using gui::Key;
using gui::Rect;
using gui::Vec2;
using harness::Harness;

namespace {

// A menu of two items (the second disabled), a submenu "More" of X, a
// submenu "Deeper" (of Z) and Y, and an item C; opened at `at` by a
// right-click on the area under it, over a button that counts its clicks.
struct MenuRig {
    Harness h;
    gui::Id id = gui::Id::root().with("menu");
    std::vector<std::string> picked;
    bool open = false;
    int under_clicked = 0;
    std::vector<Key> keys_after;  // keys a view drawn after the menu still saw
    std::vector<gui::Context::Interaction> seen;
    std::function<void(gui::Ui&)> draw = [this](gui::Ui& ui) {
        const gui::Response under = ui.interact(ui.make_id("under"), {{0, 0}, {800, 600}}, gui::Sense::Click);
        if (under.clicked) ++under_clicked;
        if (under.secondary_clicked && h.in.pointer) gui::open_menu(ui.ctx(), id, *h.in.pointer + Vec2{4, 0});
        gui::MenuLook look;
        open = gui::menu(ui, id, look, [&](gui::Menu& m) {
            if (m.item("A")) picked.push_back("A");
            if (m.item("B", false, "B is off")) picked.push_back("B");
            m.submenu("More", true, {}, [&](gui::Menu& s) {
                if (s.item("X")) picked.push_back("X");
                s.submenu("Deeper", true, {}, [&](gui::Menu& d) {
                    if (d.item("Z")) picked.push_back("Z");
                });
                if (s.item("Y")) picked.push_back("Y");
            });
            if (m.item("C")) picked.push_back("C");
        });
        keys_after.clear();
        for (const auto& k : ui.ctx().input().keys)
            if (k.down) keys_after.push_back(k.key);
    };
    void frame() { h.frame(draw); }
    void key(Key k) {
        h.key(k);
        frame();
    }
    void open_at(Vec2 p) {
        picked.clear();
        h.right_click(p, draw);
        ASSERT_TRUE(open);
    }
    // The entries of the open levels as one frame lays them out, top down
    // within each level, the first level first.
    std::vector<std::vector<Rect>> levels() {
        seen.clear();
        h.ctx.interactions = &seen;
        frame();
        h.ctx.interactions = nullptr;
        std::vector<std::vector<Rect>> out;
        for (const auto& i : seen) {
            if (!i.popup) continue;
            if (out.empty() || i.rect.min.x != out.back().front().min.x) out.emplace_back();
            out.back().push_back(i.rect);
        }
        return out;
    }
};

}  // namespace

TEST(Menu, OpensAtThePointerAndAClickOnAnEntryPicksItAndClosesIt) {
    MenuRig r;
    r.open_at({100, 100});
    const auto lv = r.levels();
    ASSERT_EQ(lv.size(), 1u) << "no submenu shows before one is asked for";
    ASSERT_EQ(lv[0].size(), 4u);
    EXPECT_NEAR(lv[0][0].min.x, 100 + 4 + 8, 0.01) << "beside the pointer";
    EXPECT_NEAR(lv[0][0].min.y, 100 + 8, 0.01);
    r.h.click(lv[0][3].center(), r.draw);
    EXPECT_EQ(r.picked, std::vector<std::string>{"C"});
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.under_clicked, 0) << "the click went to the menu alone";
    // a disabled entry shows why and picks nothing
    r.open_at({100, 100});
    r.h.move(lv[0][1].center());
    r.frame();
    r.h.in.time += 1.0;
    r.frame();
    EXPECT_EQ(r.h.out.tooltip, "B is off");
    r.h.click(lv[0][1].center(), r.draw);
    EXPECT_TRUE(r.picked.empty());
    EXPECT_TRUE(r.open);
}

TEST(Menu, RestingOnARowOpensItsSubmenuBesideItAndANestedPickClosesAll) {
    MenuRig r;
    r.open_at({100, 100});
    auto lv = r.levels();
    r.h.move(lv[0][2].center());
    r.frame();
    lv = r.levels();
    ASSERT_EQ(lv.size(), 2u) << "More opened on hover";
    ASSERT_EQ(lv[1].size(), 3u);
    EXPECT_GT(lv[1][0].min.x, lv[0][2].max.x) << "to the right of its row";
    EXPECT_NEAR(lv[1][0].min.y, lv[0][2].min.y - 2, 0.01);
    // sideways into the submenu, onto Deeper: the third level opens
    r.h.move(lv[1][1].center());
    r.frame();
    lv = r.levels();
    ASSERT_EQ(lv.size(), 3u);
    // back onto another entry of the first level: its submenus close
    r.h.move(lv[0][0].center());
    r.frame();
    EXPECT_EQ(r.levels().size(), 1u);
    r.h.move(lv[0][2].center());
    r.frame();
    r.h.move(lv[1][1].center());
    r.frame();
    // a click shorter than a frame on Z picks it
    gui::InputQueue q;
    q.push(gui::event::Move{lv[2][0].center()});
    q.push(gui::event::Button{0, true, gui::NoMods});
    q.push(gui::event::Button{0, false, gui::NoMods});
    while (q.take(r.h.in)) r.frame();
    r.frame();
    EXPECT_EQ(r.picked, std::vector<std::string>{"Z"});
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.under_clicked, 0);
}

TEST(Menu, KeysWalkTheLevelsAndEscapeClosesOneAtATime) {
    MenuRig r;
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<std::string> picked;
        std::size_t levels;  // open after the keys; 0: closed
    };
    const std::vector<Case> cases = {
        {"Down lights the first entry, Enter picks it", {Key::Down, Key::Enter}, {"A"}, 0},
        {"the disabled entry is stepped over", {Key::Down, Key::Down, Key::Down, Key::Enter}, {"C"}, 0},
        {"Up from nothing lights the last", {Key::Up, Key::Enter}, {"C"}, 0},
        {"End, Home", {Key::End, Key::Home, Key::Enter}, {"A"}, 0},
        {"Right opens More with X lit", {Key::Down, Key::Down, Key::Right, Key::Enter}, {"X"}, 0},
        {"Enter on a row opens it too", {Key::Down, Key::Down, Key::Enter, Key::Down, Key::Down, Key::Enter}, {"Y"}, 0},
        {"two levels down", {Key::End, Key::Up, Key::Right, Key::Down, Key::Right, Key::Enter}, {"Z"}, 0},
        {"Left closes the submenu and its parent keeps the keys", {Key::Down, Key::Down, Key::Right, Key::Left, Key::Down, Key::Enter}, {"C"}, 0},
        {"Left on the first level does nothing", {Key::Left}, {}, 1},
        {"Escape closes one level", {Key::Down, Key::Down, Key::Right, Key::Down, Key::Right, Key::Escape}, {}, 2},
        {"and one more", {Key::Down, Key::Down, Key::Right, Key::Down, Key::Right, Key::Escape, Key::Escape}, {}, 1},
        {"and the menu", {Key::Down, Key::Down, Key::Right, Key::Escape, Key::Escape}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.open_at({100, 100});
        r.h.move({20, 20});  // the pointer rests outside, on no entry
        r.frame();
        for (Key k : c.keys) {
            r.key(k);
            EXPECT_TRUE(r.keys_after.empty()) << "the open menu keeps its keys";
        }
        EXPECT_EQ(r.picked, c.picked);
        EXPECT_EQ(r.open, c.levels > 0);
        if (c.levels > 0) {
            EXPECT_EQ(r.levels().size(), c.levels);
        }
        for (int i = 0; i < 3 && r.open; ++i) r.key(Key::Escape);
        ASSERT_FALSE(r.open);
    }
    // once it is closed the keys reach the views again
    r.key(Key::Down);
    EXPECT_EQ(r.keys_after, std::vector<Key>{Key::Down});
}

TEST(Menu, APressOutsideClosesItWithItsSubmenusAndGoesNoFurther) {
    MenuRig r;
    r.open_at({100, 100});
    auto lv = r.levels();
    r.h.move(lv[0][2].center());
    r.frame();
    lv = r.levels();
    ASSERT_EQ(lv.size(), 2u);
    r.h.click({600, 500}, r.draw);
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.under_clicked, 0);
    EXPECT_TRUE(r.picked.empty());
    r.h.click({600, 500}, r.draw);
    EXPECT_EQ(r.under_clicked, 1) << "once it is gone the view takes clicks again";
}

TEST(Menu, NearTheEdgesItStaysOnTheScreenAndASubmenuOpensLeftwards) {
    MenuRig r;
    r.open_at({760, 580});
    auto lv = r.levels();
    ASSERT_EQ(lv.size(), 1u);
    EXPECT_LE(lv[0].back().max.y, 600.0f);
    EXPECT_LE(lv[0][0].max.x, 800.0f);
    r.h.move(lv[0][2].center());
    r.frame();
    lv = r.levels();
    ASSERT_EQ(lv.size(), 2u);
    EXPECT_LT(lv[1][0].max.x, lv[0][2].min.x) << "no room on the right";
    r.h.move(lv[1][2].center());
    r.frame();
    r.h.click(lv[1][2].center(), r.draw);
    EXPECT_EQ(r.picked, std::vector<std::string>{"Y"});
}

TEST(Menu, ADropDownOpensUnderItsControlOrAboveItNearTheBottom) {
    for (const float y : {100.0f, 560.0f}) {
        SCOPED_TRACE(y);
        Harness h;
        const gui::Id id = gui::Id::root().with("drop");
        int chosen = -1;
        bool open = false;
        Rect face;
        const auto draw = [&](gui::Ui& ui) {
            const gui::Response f = ui.interact(ui.make_id("face"), {{300, y}, {400, y + 20}}, gui::Sense::Click);
            face = f.rect;
            if (f.clicked) gui::open_menu_under(ui.ctx(), id, f.rect);
            open = gui::menu(ui, id, {}, [&](gui::Menu& m) {
                for (int i = 0; i < 5; ++i)
                    if (m.item("entry " + std::to_string(i), true, {}, i == 2)) chosen = i;
            });
        };
        h.click({350, y + 10}, draw);
        std::vector<gui::Context::Interaction> seen;
        h.ctx.interactions = &seen;
        h.frame(draw);
        h.ctx.interactions = nullptr;
        std::vector<Rect> rows;
        for (const auto& i : seen)
            if (i.popup) rows.push_back(i.rect);
        ASSERT_EQ(rows.size(), 5u);
        if (y < 300) EXPECT_GT(rows[0].min.y, face.max.y);
        else EXPECT_LT(rows.back().max.y, face.min.y);
        EXPECT_NEAR(rows[0].min.x, 300 + 8, 0.01);
        // the keys start on the chosen entry
        h.key(Key::Up);
        h.frame(draw);
        h.key(Key::Up);
        h.frame(draw);
        h.key(Key::Enter);
        h.frame(draw);
        EXPECT_EQ(chosen, 0);
        EXPECT_FALSE(open);
        // letters typed close together find the entry they begin
        h.click({350, y + 10}, draw);
        h.type("entry 3");
        h.frame(draw);
        h.key(Key::Enter);
        h.frame(draw);
        EXPECT_EQ(chosen, 3);
    }
}

// A drop-down opened with nothing lit waits for a key (Enter alone picks
// nothing, Down lights the first entry); letters typed a second apart begin
// a new search, and letters that begin nothing leave the lit entry.
TEST(Menu, ADropDownMayOpenWithNothingLitAndLettersTypedApartStartANewSearch) {
    Harness h;
    const gui::Id id = gui::Id::root().with("drop");
    const std::vector<std::string> names = {"apple", "banana", "blueberry", "cherry"};
    int chosen = -1;
    bool open = false;
    const auto draw = [&](gui::Ui& ui) {
        const gui::Response f = ui.interact(ui.make_id("face"), {{300, 100}, {400, 120}}, gui::Sense::Click);
        if (f.clicked) gui::open_menu_under(ui.ctx(), id, f.rect, false);
        open = gui::menu(ui, id, {}, [&](gui::Menu& m) {
            for (int i = 0; i < int(names.size()); ++i)
                if (m.item(names[std::size_t(i)], true, {}, i == 3)) chosen = i;
        });
    };
    const auto pick = [&](const std::vector<std::string>& typed, double pause) {
        chosen = -1;
        h.click({350, 110}, draw);
        EXPECT_TRUE(open);
        for (const std::string& t : typed) {
            h.type(t);
            h.frame(draw);
            h.in.time += pause;
        }
        h.key(Key::Enter);
        h.frame(draw);
        return chosen;
    };
    EXPECT_EQ(pick({}, 0), -1) << "nothing lit: Enter picks nothing";
    EXPECT_TRUE(open);
    h.key(Key::Down);
    h.frame(draw);
    h.key(Key::Enter);
    h.frame(draw);
    EXPECT_EQ(chosen, 0) << "Down from nothing lights the first entry, not the chosen one";
    EXPECT_FALSE(open);
    struct Case {
        std::vector<std::string> typed;
        double pause;
        int chosen;
    };
    for (const Case& c : {Case{{"b", "l"}, 0.0, 2}, Case{{"b", "c"}, 1.5, 3}, Case{{"b", "x"}, 0.0, 1}, Case{{"B", "L"}, 0.0, 2}}) {
        SCOPED_TRACE(c.typed[0] + c.typed[1] + (c.pause > 0 ? " apart" : " at once"));
        EXPECT_EQ(pick(c.typed, c.pause), c.chosen);
    }
}

TEST(Menu, APartThatScrollsBringsTheEntryTheKeysLightIntoView) {
    Harness h;
    const gui::Id id = gui::Id::root().with("long");
    int chosen = -1;
    const auto draw = [&](gui::Ui& ui) {
        if (h.in.time < 0.02) gui::open_menu(ui.ctx(), id, {100, 100});
        gui::menu(ui, id, {}, [&](gui::Menu& m) {
            m.scroll(100, "rows", [&](gui::Menu& s) {
                for (int i = 0; i < 40; ++i)
                    if (s.item("entry " + std::to_string(i))) chosen = i;
            });
        });
    };
    const auto visible = [&] {
        std::vector<gui::Context::Interaction> seen;
        h.ctx.interactions = &seen;
        h.frame(draw);
        h.ctx.interactions = nullptr;
        std::vector<Rect> rows;
        for (const auto& i : seen)
            if (i.popup && !i.rect.empty() && i.rect.width() > 12 && i.rect.height() > 19) rows.push_back(i.rect);
        return rows;
    };
    h.frame(draw);
    auto rows = visible();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), 5u) << "100 points show five entries or fewer";
    EXPECT_LE(rows.back().max.y, 100 + 8 + 100 + 0.01f);
    h.key(Key::End);
    h.frame(draw);
    rows = visible();
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.back().max.y, 100 + 8 + 100, 0.01) << "the last entry is in view at the bottom";
    // a click on it picks the last entry
    h.click(rows.back().center(), draw);
    EXPECT_EQ(chosen, 39);
}

namespace {

// A plain list: an area that opens a context menu of three entries at the pointer, and a
// button under where the menu shows.
struct ListRig {
    Harness h;
    gui::MenuPlace place = gui::MenuPlace::At;
    Rect anchor;
    gui::MenuPick last;
    std::vector<int> chosen;
    int under_clicked = 0;
    std::vector<gui::Key> keys_after;
    const std::vector<gui::MenuEntry> entries = {{"Rename", "", false}, {"Move", "", true}, {"Delete", "", false}};
    std::function<void(gui::Ui&)> draw = [this](gui::Ui& ui) {
        gui::Context& ctx = ui.ctx();
        const gui::Id id = ui.make_id("menu");
        const gui::Response area = ui.interact(ui.make_id("area"), {{50, 50}, {150, 80}}, gui::Sense::Click);
        if (area.secondary_clicked && ctx.input().pointer) {
            anchor = Rect::from_size(*ctx.input().pointer, {0, 0});
            ctx.open_popup(id);
        }
        last = gui::menu(ui, id, anchor, place, entries);
        if (last.chosen) chosen.push_back(*last.chosen);
        const gui::Response under = ui.interact(ui.make_id("under"), {{50, 80}, {300, 200}}, gui::Sense::Click);
        if (under.clicked) ++under_clicked;
        keys_after.clear();
        for (const auto& k : ctx.input().keys)
            if (k.down) keys_after.push_back(k.key);
    };
    void frame() { h.frame(draw); }
    void open() {
        h.right_click({60, 70}, draw);
        ASSERT_TRUE(last.open);
    }
    // The middle of entry `i` of the open menu.
    Vec2 entry(int i) const { return {last.list.min.x + 20, last.list.min.y + 4 + 20 * float(i) + 10}; }
};

}  // namespace

TEST(MenuList, OpensAtThePointerAndAClickChoosesAnEntry) {
    ListRig r;
    ASSERT_TRUE(r.h.fonts);
    r.open();
    EXPECT_FLOAT_EQ(r.last.list.min.x, 60);
    EXPECT_FLOAT_EQ(r.last.list.min.y, 70);
    EXPECT_FLOAT_EQ(r.last.list.height(), 3 * 20 + 8);
    EXPECT_TRUE(r.keys_after.empty());
    r.frame();
    r.frame();
    EXPECT_EQ(r.h.out.repaint_at, INFINITY) << "an open list at rest asks for no more frames";
    // a click on the third entry chooses it once; the button under the menu gets nothing
    r.h.click(r.entry(2), r.draw);
    EXPECT_EQ(r.chosen, std::vector<int>{2});
    EXPECT_FALSE(r.last.open);
    EXPECT_EQ(r.under_clicked, 0);
    r.frame();
    EXPECT_FALSE(r.h.ctx.any_popup());
}

TEST(MenuList, KeysLightAndChooseAndEscapeOrAPressOutsideCloseWithoutChoosing) {
    struct Case {
        const char* what;
        gui::MenuPlace place;
        std::vector<gui::Key> keys;
        std::optional<int> chosen;  // none: closed without choosing
        bool open;
    };
    using K = gui::Key;
    const Case cases[] = {
        {"Down Down Enter", gui::MenuPlace::At, {K::Down, K::Down, K::Enter}, 1, false},
        {"Up from none lights the last", gui::MenuPlace::At, {K::Up, K::Enter}, 2, false},
        {"End Home Enter", gui::MenuPlace::At, {K::End, K::Home, K::Enter}, 0, false},
        {"Enter with nothing lit", gui::MenuPlace::At, {K::Enter}, std::nullopt, true},
        {"Escape", gui::MenuPlace::At, {K::Down, K::Escape}, std::nullopt, false},
        {"Left in a context menu", gui::MenuPlace::At, {K::Left}, std::nullopt, true},
        {"Left in a submenu", gui::MenuPlace::Beside, {K::Left}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListRig r;
        r.place = c.place;
        r.open();
        for (K k : c.keys) r.h.key(k);
        r.frame();
        EXPECT_EQ(r.chosen.empty() ? std::nullopt : std::optional<int>(r.chosen.back()), c.chosen);
        EXPECT_EQ(r.chosen.size(), c.chosen ? 1u : 0u);
        EXPECT_EQ(r.last.open, c.open);
        // the keys it used reach nothing drawn after it
        for (K k : r.keys_after) EXPECT_EQ(k, K::Left) << "only a context menu leaves Left";
    }

    // a press outside closes it and the button there is not clicked
    ListRig r;
    r.open();
    r.h.click({280, 190}, r.draw);
    EXPECT_FALSE(r.last.open);
    EXPECT_TRUE(r.chosen.empty());
    EXPECT_EQ(r.under_clicked, 0) << "the press that closes the menu goes no further";
    r.h.click({280, 190}, r.draw);
    EXPECT_EQ(r.under_clicked, 1);
}

TEST(MenuList, AClickShorterThanAFrameOnAnEntryChoosesIt) {
    ListRig r;
    r.open();
    gui::InputQueue q;
    q.push(gui::event::Move{r.entry(1)});
    q.push(gui::event::Button{0, true, gui::NoMods});
    q.push(gui::event::Button{0, false, gui::NoMods});
    while (q.take(r.h.in)) r.frame();
    r.frame();
    EXPECT_EQ(r.chosen, std::vector<int>{1});
    EXPECT_FALSE(r.last.open);
}

// A menu's rows (drawn by the caller), the second opening a submenu beside it.
TEST(MenuList, ASubmenuOpensFromItsRowAndClosesWhenThePointerGoesToAnother) {
    Harness h;
    ASSERT_TRUE(h.fonts);
    const std::vector<gui::MenuEntry> entries = {{"Vocals", "", false}, {"Drums", "", false}, {"Keys", "", false}};
    std::vector<int> chosen;
    gui::MenuPick last;
    Rect row;
    const auto draw = [&](gui::Ui& ui) {
        ui.child({{100, 100}, {260, 200}}, "menu", [&](gui::Ui& m) {
            m.selectable("Rename", false);
            const gui::Id sub = m.make_id("move");
            const gui::Response r = m.selectable("Move to", ui.ctx().popup_is_open(sub));
            row = r.rect;
            last = gui::submenu(m, sub, r, entries);
            if (last.chosen) chosen.push_back(*last.chosen);
            m.selectable("Delete", false);
        });
    };
    h.frame(draw);
    const Vec2 on_row = row.center();
    h.move(on_row);
    h.frame(draw);
    ASSERT_TRUE(last.open) << "the pointer coming onto the row opens it";
    EXPECT_FLOAT_EQ(last.list.min.x, row.max.x + 2);
    EXPECT_FLOAT_EQ(last.list.min.y + 4, row.min.y) << "its first entry level with the row";
    // Left closes it, and it stays closed while the pointer rests on the row
    h.key(gui::Key::Left);
    h.frame(draw);
    h.frame(draw);
    EXPECT_FALSE(last.open);
    // the pointer coming back opens it; going to the row below closes it
    h.move(on_row + Vec2{10, 0});
    h.frame(draw);
    ASSERT_TRUE(last.open);
    h.move({on_row.x, row.max.y + 10});
    h.frame(draw);
    EXPECT_FALSE(last.open);
    EXPECT_FALSE(h.ctx.any_popup());
    // across to the submenu and a click on its last entry
    h.move(on_row);
    h.frame(draw);
    ASSERT_TRUE(last.open);
    const Vec2 keys{last.list.min.x + 20, last.list.min.y + 4 + 2 * 20 + 10};
    h.move({last.list.min.x + 5, on_row.y});
    h.frame(draw);
    ASSERT_TRUE(last.open) << "the pointer crossing into the submenu keeps it open";
    h.click(keys, draw);
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_FALSE(h.ctx.any_popup());
}

TEST(MenuList, ListStaysOnTheScreen) {
    const Vec2 screen{800, 600};
    struct Case {
        const char* what;
        gui::MenuPlace place;
        Rect anchor;
        Vec2 top_left;
    };
    const Case cases[] = {
        {"below", gui::MenuPlace::Below, {{100, 100}, {200, 120}}, {100, 122}},
        {"below at the bottom flips above", gui::MenuPlace::Below, {{100, 560}, {200, 580}}, {100, 560 - 2 - 68}},
        {"beside, level with its row", gui::MenuPlace::Beside, {{100, 100}, {300, 120}}, {302, 96}},
        {"beside at the right edge goes left", gui::MenuPlace::Beside, {{600, 100}, {780, 120}}, {600 - 2 - 150, 96}},
        {"at the pointer", gui::MenuPlace::At, {{300, 300}, {300, 300}}, {300, 300}},
        {"at the pointer near the corner", gui::MenuPlace::At, {{790, 590}, {790, 590}}, {790 - 150, 600 - 68}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect r = gui::menu_rect(c.anchor, screen, c.place, 3, 20, 150);
        EXPECT_FLOAT_EQ(r.min.x, c.top_left.x);
        EXPECT_FLOAT_EQ(r.min.y, c.top_left.y);
        EXPECT_FLOAT_EQ(r.width(), 150);
        EXPECT_FLOAT_EQ(r.height(), 68);
    }
}

TEST(MenuList, ALongListScrollsWithinTheScreenAndEndBringsItsLastEntryIntoView) {
    Harness h;
    const gui::Id id = gui::Id::root().with("long-list");
    std::vector<gui::MenuEntry> entries;
    for (int i = 0; i < 40; ++i) entries.push_back({"entry " + std::to_string(i), "", false});
    gui::MenuPick last;
    std::vector<int> chosen;
    const Rect button{{100, 80}, {220, 100}};
    const auto draw = [&](gui::Ui& ui) {
        if (ui.interact(ui.make_id("button"), button, gui::Sense::Click).clicked) ui.ctx().open_popup(id);
        last = gui::menu(ui, id, button, gui::MenuPlace::Below, entries);
        if (last.chosen) chosen.push_back(*last.chosen);
    };
    h.click(button.center(), draw);
    h.frame(draw);
    ASSERT_TRUE(last.open);
    EXPECT_FLOAT_EQ(last.list.min.y, button.max.y + 2);
    EXPECT_LE(last.list.max.y, h.in.screen.y) << "as tall as the room below";
    EXPECT_LT(last.list.height(), 40 * 20) << "and no taller";
    const auto rows = [&] {
        std::vector<gui::Context::Interaction> seen;
        h.ctx.interactions = &seen;
        h.frame(draw);
        h.ctx.interactions = nullptr;
        std::vector<Rect> out;
        for (const auto& i : seen)
            if (i.popup && i.rect.height() > 19 && last.list.contains(i.rect.center())) out.push_back(i.rect);
        return out;
    };
    h.key(Key::End);
    h.frame(draw);
    const auto shown = rows();
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(shown.back().max.y, last.list.max.y - 4, 0.5) << "the last entry in view at the bottom";
    h.click(shown.back().center(), draw);
    EXPECT_EQ(chosen, std::vector<int>{39});
    EXPECT_FALSE(last.open);
}
