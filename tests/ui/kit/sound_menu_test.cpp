// The sound menu of the instruments with a user sound library, through the
// headless harness: renaming by the button and by Enter (not by a click
// elsewhere), names that make no request, typed names kept per sound,
// "Move to" as a submenu beside its row without the sound's own category, and
// the editor's part that renames the file and follows the loaded sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include <unistd.h>

#include "../gui/harness.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"
#include "ui/instruments/library.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/sound_menu.hpp"

namespace {

using sound_menu::Request;

// The menu drawn at the top left, 220 points wide; its items found by the
// pointer's shape over them (the field shows a text cursor, the buttons and
// rows a hand).
struct Rig : harness::Harness {
    const sound_menu::Kind& kind = briskguitar_ui::sounds();
    patchlib::Entry entry;
    sound_menu::Cell cell;
    bool closed = false;
    gui::Rect used;

    Rig() { entry = {"Crunch/Stack", "Crunch", "Stack", "", std::string("/nowhere/Stack.json"), ""}; }
    std::function<void(gui::Ui&)> draw() {
        return [this](gui::Ui& ui) {
            cell.reset();
            used = ui.part({{0, 0}, {220, 1000}}, gui::Dir::Down, [&](gui::Ui& m) { closed = sound_menu::menu(m, kind, entry, cell); });
        };
    }
    // The middles of the items under the pointer shape `c`, top down.
    std::vector<float> items(gui::Cursor c) {
        frame(draw());
        std::vector<float> out;
        const float bottom = used.max.y;
        float start = -1;
        for (float y = 0; y <= bottom + 2; y += 1) {
            move({20, y});
            frame(draw());
            const bool on = out_cursor() == c;
            if (on && start < 0) start = y;
            if (!on && start >= 0) {
                out.push_back((start + y) * 0.5f);
                start = -1;
            }
        }
        move({-100, -100});
        frame(draw());
        return out;
    }
    gui::Cursor out_cursor() const { return out.cursor; }
    void focus_field() { ctx.focus(gui::Id::root().with("sound-name/" + entry.key)); }
    // Types into the field and presses Enter, in one frame after it took the keyboard.
    void submit(const std::string& text) {
        focus_field();
        frame(draw());
        type(text);
        key(gui::Key::Enter);
        frame(draw());
    }
};

}  // namespace

TEST(SoundMenu, RenamesByButtonOrEnterOnlyForANewTrimmedName) {
    Rig r;
    ASSERT_TRUE(r.fonts);
    const auto hands = r.items(gui::Cursor::Hand);
    ASSERT_EQ(hands.size(), 2u) << "Rename and Move to";
    ASSERT_EQ(r.items(gui::Cursor::Text).size(), 1u) << "the name field";

    struct Case {
        std::string typed;
        bool enter;  // else the button
        std::optional<Request> request;
    };
    const Case cases[] = {
        {"  Stack  ", true, std::nullopt},   // the same name once trimmed
        {"   ", false, std::nullopt},        // white space only
        {"stack", true, Request{"Crunch/Stack", "stack", "Crunch"}},  // letter case counts
        {" Big Stack ", false, Request{"Crunch/Stack", "Big Stack", "Crunch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.enter) {
            r.submit(c.typed);
        } else {
            r.focus_field();
            r.frame(r.draw());
            r.type(c.typed);
            r.frame(r.draw());
            r.in.time += 1.0;
            r.move({20, hands[0]});
            r.frame(r.draw());
            r.press();
            r.frame(r.draw());
            r.release();
            r.frame(r.draw());
        }
        EXPECT_EQ(r.cell, c.request);
        EXPECT_EQ(r.closed, c.request.has_value()) << "only a request closes the menu";
    }

    // leaving the field by a click elsewhere submits nothing
    r.focus_field();
    r.frame(r.draw());
    r.type("Wall");
    r.frame(r.draw());
    r.click({400, 400}, r.draw());
    EXPECT_FALSE(r.cell);
    EXPECT_FALSE(r.closed);
}

TEST(SoundMenu, TypedNamesAreKeptPerSound) {
    Rig r;
    r.focus_field();
    r.frame(r.draw());
    r.type("Half typed");
    r.frame(r.draw());
    r.click({400, 400}, r.draw());
    // another sound of the same name in another category has its own text
    Rig& same = r;
    const patchlib::Entry first = r.entry;
    same.entry = {"Lead/Stack", "Lead", "Stack", "", std::string("/nowhere/Lead/Stack.json"), ""};
    same.focus_field();
    same.frame(same.draw());
    same.key(gui::Key::End);
    same.type("!");
    same.key(gui::Key::Enter);
    same.frame(same.draw());
    EXPECT_EQ(same.cell, (Request{"Lead/Stack", "Stack!", "Lead"}));
    // back on the first: still what was typed, though the menu was closed
    r.entry = first;
    r.focus_field();
    r.frame(r.draw());
    r.key(gui::Key::End);
    r.key(gui::Key::Enter);
    r.frame(r.draw());
    EXPECT_EQ(r.cell, (Request{"Crunch/Stack", "Half typed", "Crunch"}));
}

TEST(SoundMenu, MoveToIsASubmenuOfTheOtherCategoriesAndKeepsTheName) {
    Rig r;
    // a name typed and not submitted stays out of the move
    r.focus_field();
    r.frame(r.draw());
    r.type("Not this");
    r.frame(r.draw());
    const auto hands = r.items(gui::Cursor::Hand);
    ASSERT_EQ(hands.size(), 2u);
    EXPECT_FALSE(r.ctx.any_popup()) << "the scan went past the row and on down the menu";
    const auto rows = [&] { return harness::popup_rows(r, [&] { r.frame(r.draw()); }); };
    // the pointer coming onto the row opens the submenu beside it, level with it
    float x = 40;
    const auto rest_on_move_to = [&] {
        x = x == 40 ? 60 : 40;
        r.move({x, hands[1]});
        r.frame(r.draw());
        return rows();
    };
    const auto& cats = r.kind.categories;
    auto sub = rest_on_move_to();
    ASSERT_EQ(sub.size(), cats.size() - 1) << "every category but the sound's own";
    EXPECT_GE(sub.front().min.x, 220.0f);
    EXPECT_NEAR(sub.front().center().y, hands[1], 3.0f);

    // Escape closes it, and it stays closed while the pointer rests on the row
    r.key(gui::Key::Escape);
    r.frame(r.draw());
    EXPECT_TRUE(rows().empty());
    r.frame(r.draw());
    EXPECT_TRUE(rows().empty());
    // the pointer going to another item of the menu closes it
    ASSERT_EQ(rest_on_move_to().size(), cats.size() - 1);
    r.move({20, hands[0]});
    r.frame(r.draw());
    EXPECT_TRUE(rows().empty());
    // a press outside closes it and makes no request
    ASSERT_EQ(rest_on_move_to().size(), cats.size() - 1);
    r.click({600, 500}, r.draw());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(r.cell);
    EXPECT_FALSE(r.closed);

    sub = rest_on_move_to();
    r.click(sub[1].center(), r.draw());  // the second offered: "Lead" ("Crunch" is left out)
    EXPECT_EQ(r.cell, (Request{"Crunch/Stack", "Stack", "Lead"}));
    EXPECT_TRUE(r.closed);

    // a category made by hand is offered every category of the list, and Down and Enter choose too
    Rig h;
    h.entry = {"Odd/Stack", "Odd", "Stack", "", std::string("/nowhere/Odd/Stack.json"), ""};
    const auto odd = h.items(gui::Cursor::Hand);
    h.move({40, odd[1]});
    h.frame(h.draw());
    EXPECT_EQ(harness::popup_rows(h, [&] { h.frame(h.draw()); }).size(), cats.size());
    h.key(gui::Key::End);
    h.key(gui::Key::Enter);
    h.frame(h.draw());
    EXPECT_EQ(h.cell, (Request{"Odd/Stack", "Stack", "Other"}));
    EXPECT_TRUE(h.closed);

    // the five instruments' lists end in "Other" and have their own memories
    const sound_menu::Kind* kinds[] = {&briskguitar_ui::sounds(), &briskkeys_ui::sounds(), &briskair_ui::sounds(),
                                       &skyrell_ui::sounds(), &ringmoss_ui::sounds()};
    std::set<std::string> memories;
    for (const auto* k : kinds) {
        ASSERT_FALSE(k->categories.empty());
        EXPECT_EQ(k->categories.back(), "Other");
        memories.insert(k->memory);
    }
    EXPECT_EQ(memories.size(), 5u);
    EXPECT_EQ(ringmoss_ui::sounds().categories.size(), 14u);
}

// In the library browser's right-click menu of a sound the submenu lies
// beside the menu's box: a click on a category there moves the sound and
// closes both; a press outside closes both and moves nothing.
TEST(SoundMenu, MoveToInTheBrowsersMenuMovesTheSound) {
    harness::Harness h;
    h.in.screen = {1200, 600};
    patchlib::Lib lib;
    lib.kind = "Tests/Sounds";
    lib.categories = {"Crunch"};
    lib.entries = {{"Crunch/Stack", "Crunch", "Stack", "", std::string("/nowhere/Crunch/Stack.json"), ""}};
    const sound_menu::Kind& kind = briskguitar_ui::sounds();
    sound_menu::Cell cell, seen;
    const auto draw = [&](gui::Ui& ui) {
        cell.reset();
        skin::with([&] {
            instrument_ui::lib_browser(ui, 7, lib, "", {}, 1000, 400,
                                       [&](gui::Ui& m, const patchlib::Entry& e) { return sound_menu::menu(m, kind, e, cell); });
        });
        if (cell) seen = cell;
    };
    h.frame(draw);
    // the entry's right click opens the menu's box at the entry's middle; the
    // pointer going down the box until the submenu opens
    const auto open_move_to = [&]() -> std::vector<gui::Rect> {
        h.right_click({230, 53}, draw);
        for (float y = 55; y < 200; y += 2) {
            h.move({360, y});
            h.frame(draw);
            if (h.ctx.any_popup()) return harness::popup_rows(h, [&] { h.frame(draw); });
        }
        return {};
    };
    std::vector<std::string> offered;
    for (const std::string& c : kind.categories)
        if (c != "Crunch") offered.push_back(c);

    auto rows = open_move_to();
    ASSERT_EQ(rows.size(), offered.size()) << "the submenu opens from the box's Move to row";
    EXPECT_GT(rows.front().min.x, 520.0f) << "beside the box (which opens at the entry's middle, 200 points wide)";
    h.click({1100, 560}, draw);
    EXPECT_FALSE(h.ctx.any_popup());
    EXPECT_FALSE(seen);
    EXPECT_TRUE(harness::control_points(h, draw, {{335, 70}, {525, 215}}, false).empty()) << "the box closed too";

    rows = open_move_to();
    ASSERT_EQ(rows.size(), offered.size());
    h.click(rows[2].center(), draw);
    EXPECT_EQ(seen, (Request{"Crunch/Stack", "Stack", offered[2]}));
    EXPECT_FALSE(h.ctx.any_popup());
    EXPECT_TRUE(harness::control_points(h, draw, {{335, 70}, {525, 215}}, false).empty()) << "the pick closed the box";
}

TEST(SoundMenu, TheEditorRenamesTheFileAndFollowsTheLoadedSound) {
    const auto root = std::filesystem::temp_directory_path() / ("tdl-sound-menu-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    briskguitar_presets::Sounds lib(briskguitar_presets::kind(), root.string());
    const auto saved = lib.save("Stack", "Crunch", briskguitar::BriskGuitarParams{});
    ASSERT_TRUE(saved) << saved.error;
    const auto other = lib.save("Glass", "Clean", briskguitar::BriskGuitarParams{});
    ASSERT_TRUE(other);

    std::string current = saved.key, status;
    EXPECT_TRUE(sound_menu::apply(lib.store(), {saved.key, "Big Stack", "Crunch"}, current, status));
    EXPECT_EQ(current, "Crunch/Big Stack") << "the track follows its sound";
    EXPECT_TRUE(status.empty());
    EXPECT_TRUE(std::filesystem::exists(root / "Crunch" / "Big Stack.json"));

    // moving a sound that is not the loaded one changes nothing else
    EXPECT_FALSE(sound_menu::apply(lib.store(), {other.key, "Glass", "Ambient"}, current, status));
    EXPECT_EQ(current, "Crunch/Big Stack");
    EXPECT_TRUE(std::filesystem::exists(root / "Ambient" / "Glass.json"));

    // onto another sound's name: refused, said on the status line
    EXPECT_FALSE(sound_menu::apply(lib.store(), {"Ambient/Glass", "Big Stack", "Crunch"}, current, status));
    EXPECT_EQ(status.rfind("Could not rename: ", 0), 0u) << status;
    EXPECT_GT(status.size(), std::string("Could not rename: ").size());
    EXPECT_TRUE(std::filesystem::exists(root / "Ambient" / "Glass.json"));
    std::filesystem::remove_all(root);
}
