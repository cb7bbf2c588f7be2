// The popup menu through the headless harness: opened at the pointer by a
// right click, chosen by a click or by keys, closed by Escape (a submenu by
// Left too) and by a press outside that reaches nothing else, a click
// shorter than a frame still choosing; a submenu opened from a menu's row by
// the pointer and closed by the pointer going to another row; and where its
// list goes near the screen's edges.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"
#include "ui/gui/input_queue.hpp"
#include "ui/gui/menu.hpp"

using gui::Rect;
using gui::Vec2;
using harness::Harness;

namespace {

// An area that opens a context menu of three entries at the pointer, and a
// button under where the menu shows.
struct MenuRig {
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

TEST(Menu, OpensAtThePointerAndAClickChoosesAnEntry) {
    MenuRig r;
    ASSERT_TRUE(r.h.fonts);
    r.open();
    EXPECT_FLOAT_EQ(r.last.list.min.x, 60);
    EXPECT_FLOAT_EQ(r.last.list.min.y, 70);
    EXPECT_FLOAT_EQ(r.last.list.height(), 3 * 20 + 8);
    EXPECT_TRUE(r.keys_after.empty());
    // a click on the third entry chooses it once; the button under the menu gets nothing
    r.h.click(r.entry(2), r.draw);
    EXPECT_EQ(r.chosen, std::vector<int>{2});
    EXPECT_FALSE(r.last.open);
    EXPECT_EQ(r.under_clicked, 0);
    r.frame();
    EXPECT_FALSE(r.h.ctx.any_popup());
}

TEST(Menu, KeysLightAndChooseAndEscapeOrAPressOutsideCloseWithoutChoosing) {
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
        MenuRig r;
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
    MenuRig r;
    r.open();
    r.h.click({280, 190}, r.draw);
    EXPECT_FALSE(r.last.open);
    EXPECT_TRUE(r.chosen.empty());
    EXPECT_EQ(r.under_clicked, 0) << "the press that closes the menu goes no further";
    r.h.click({280, 190}, r.draw);
    EXPECT_EQ(r.under_clicked, 1);
}

TEST(Menu, AClickShorterThanAFrameOnAnEntryChoosesIt) {
    MenuRig r;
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
TEST(Menu, ASubmenuOpensFromItsRowAndClosesWhenThePointerGoesToAnother) {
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

TEST(Menu, ListStaysOnTheScreen) {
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
