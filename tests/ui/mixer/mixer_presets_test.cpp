// The effect preset library (factory presets, the user's presets by
// category: save, rename, move, delete), the library bar over an insert's
// presets and their browser, driven by gestures: stepping, loading,
// reverting, saving and renaming are one undo step each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../gui/harness.hpp"
#include "edit/strip_files.hpp"
#include "fx/delay/echo.hpp"
#include "instruments/common/patch_lists.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "ui/fx/editors.hpp"
#include "ui/inspector.hpp"
#include "ui/instruments/library.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/mixer/presets.hpp"
#include "support/project_setup.hpp"

namespace {

namespace fs = std::filesystem;

fs::path echo_folder() { return strips::fx_folder("Echo"); }

std::vector<std::string> user_keys(const std::vector<mixer::PresetEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        if (!e.factory()) out.push_back(e.key);
    return out;
}

}  // namespace

TEST(EffectPresets, KeysLeaves) {
    struct Case {
        const char* key;
        const char* leaf;
    };
    for (const Case& c : {Case{"factory/Vocals/Slap", "Slap"}, Case{"user/Mix Bus/Glue", "Glue"}, Case{"Plain", "Plain"}, Case{"user/", ""}, Case{"", ""}})
        EXPECT_EQ(mixer::preset_leaf(c.key), c.leaf) << c.key;
}

// Factory presets first, then the user's by category order and name; files
// of another kind or that do not read are left out; renames, moves and
// deletes keep the category folders tidy.
TEST(EffectPresets, LibraryOnTheSettingsFiles) {
    nullapp::Scope s("fx-presets");
    const insert::Fx fx = *insert::Fx::of_kind("Echo");
    const auto factory = mixer::preset_list("Echo");
    ASSERT_FALSE(factory.empty()) << "the echo comes with presets";
    for (const auto& e : factory) {
        EXPECT_TRUE(e.factory());
        EXPECT_EQ(e.key, "factory/" + e.category + "/" + e.name);
        EXPECT_EQ(e.fx.kind(), "Echo");
    }

    EXPECT_FALSE(mixer::save_preset(fx, "Drums", "   ").error.empty()) << "spaces only are no name";
    const auto slap = mixer::save_preset(fx, "Drums", "  Slap ");
    ASSERT_EQ(slap.error, "");
    EXPECT_EQ(slap.key, "user/Drums/Slap");
    EXPECT_TRUE(fs::exists(echo_folder() / "Drums" / "Slap.tdlfx"));
    ASSERT_EQ(mixer::save_preset(fx, "Drums", "room").error, "");
    ASSERT_EQ(mixer::save_preset(fx, "Vocals", "Doubler").error, "");
    ASSERT_EQ(mixer::save_preset(fx, "", "Loose").error, "");
    // another kind's settings and a damaged file in the folder are passed over
    ASSERT_EQ(strips::save_fx((echo_folder() / "Drums" / "Squash.tdlfx").string(), {*insert::Fx::of_kind("Comp"), {}}), "");
    std::ofstream(echo_folder() / "Drums" / "Broken.tdlfx") << "{\"fx\": ";

    auto list = mixer::preset_list("Echo");
    ASSERT_EQ(list.size(), factory.size() + 4);
    EXPECT_EQ(user_keys(list), (std::vector<std::string>{"user/Loose", "user/Vocals/Doubler", "user/Drums/room", "user/Drums/Slap"}));

    // rename within the category; a taken name is refused
    const auto find = [&](const std::string& key) {
        list = mixer::preset_list("Echo");
        for (const auto& e : list)
            if (e.key == key) return e;
        ADD_FAILURE() << key;
        return mixer::PresetEntry{};
    };
    EXPECT_FALSE(mixer::rename_preset(find("user/Drums/Slap"), "room", "Drums").error.empty());
    const auto renamed = mixer::rename_preset(find("user/Drums/Slap"), "Snare slap", "Drums");
    ASSERT_EQ(renamed.error, "");
    EXPECT_EQ(renamed.key, "user/Drums/Snare slap");
    EXPECT_FALSE(mixer::rename_preset(find("factory/" + factory[0].category + "/" + factory[0].name), "Mine", "Drums").error.empty());
    // moving one of two keeps the category; the last one's move or delete removes it
    ASSERT_EQ(mixer::rename_preset(find("user/Drums/room"), "room", "Bass").error, "");
    EXPECT_TRUE(fs::is_directory(echo_folder() / "Drums"));
    EXPECT_TRUE(fs::exists(echo_folder() / "Bass" / "room.tdlfx"));
    ASSERT_EQ(mixer::delete_preset(find("user/Drums/Snare slap")), "");
    EXPECT_TRUE(fs::is_directory(echo_folder() / "Drums")) << "the other kind's file and the damaged one are still there";
    ASSERT_EQ(mixer::rename_preset(find("user/Vocals/Doubler"), "Doubler", "Creative").error, "");
    EXPECT_FALSE(fs::exists(echo_folder() / "Vocals"));
    ASSERT_EQ(mixer::delete_preset(find("user/Bass/room")), "");
    EXPECT_FALSE(fs::exists(echo_folder() / "Bass"));
    ASSERT_EQ(mixer::delete_preset(find("user/Loose")), "");
    EXPECT_TRUE(fs::is_directory(echo_folder())) << "the kind's own folder stays";
    EXPECT_EQ(user_keys(mixer::preset_list("Echo")), (std::vector<std::string>{"user/Creative/Doubler"}));
}

namespace {

echo::Echo echo_at(float ms) {
    echo::Echo e;
    e.sync = false;
    e.time_ms = ms;
    return e;
}

// A track with an echo, its preset bar (the library bar) at the top left:
// previous, the name plate, next, then BROWSE and FAV over SAVE and REVERT.
struct Bar {
    nullapp::Scope s{"preset-bar"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t id = 0;
    Bar() {
        h.in.screen = {800, 600};
        setup::project(*a).add_track();
        id = setup::project(*a).take_id();
        setup::project(*a).tracks[0].ch.inserts = {{id, true, *insert::Fx::of_kind("Echo"), {}}};
        setup::commit(*a);
    }
    model::Node node() const { return model::NodeTrack{a->project.tracks[0].id}; }
    const insert::Insert& slot() const { return a->project.tracks[0].ch.inserts[0]; }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    void draw(gui::Ui& ui) { mixer::insert_presets(*a, ui, node(), id); }
    void frame() {
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    void click(gui::Vec2 p) {
        h.click(p, [&](gui::Ui& ui) { draw(ui); });
    }
    bool browsing() { return h.ctx.data<bool>(mixer::preset_browse_id(id)); }
    static constexpr gui::Vec2 PREV{13, 20}, PLATE{180, 20}, NEXT{347, 20}, BROWSE{399, 9}, FAV{452, 9}, SAVE{399, 31}, REVERT{452, 31};
};

}  // namespace

// The bar's keys on an effect: next and previous step through the effect's
// presets (wrapping round), REVERT takes an edited preset back as saved, and
// SAVE keeps the settings under a typed name in the category of the preset
// they came from; each change is one undo step and the insert names the
// preset. FAV marks the preset without an undo step; the plate and BROWSE
// open and close the browser.
TEST(PresetBar, StepsRevertsSavesAndBrowsesOneUndoStepEach) {
    Bar b;
    b.frame();
    const auto factory = mixer::preset_list("Echo");
    ASSERT_GE(factory.size(), 2u);
    auto before = b.steps();
    b.click(Bar::NEXT);
    EXPECT_EQ(b.slot().preset, factory[0].key);
    EXPECT_TRUE(b.slot().fx == factory[0].fx);
    EXPECT_EQ(b.steps(), before + 1);
    // from a preset the keys step among those of its category, as the browser filters them
    std::string last_of_category;
    for (const auto& e : factory)
        if (e.category == factory[0].category) last_of_category = e.key;
    b.click(Bar::PREV);
    EXPECT_EQ(b.slot().preset, last_of_category) << "the list wraps round";
    b.click(Bar::NEXT);
    EXPECT_EQ(b.slot().preset, factory[0].key);
    EXPECT_EQ(b.steps(), before + 3);
    EXPECT_EQ(b.a->status, "Loaded " + factory[0].name);

    // REVERT: nothing while the settings are the preset's, then the preset as saved
    b.click(Bar::REVERT);
    EXPECT_EQ(b.steps(), before + 3) << "not edited: REVERT does nothing";
    b.a->session.set_insert_fx(b.node(), b.id, insert::Fx(echo_at(432)), factory[0].key);
    ASSERT_FALSE(b.slot().fx == factory[0].fx);
    before = b.steps();
    b.click(Bar::REVERT);
    EXPECT_TRUE(b.slot().fx == factory[0].fx);
    EXPECT_EQ(b.slot().preset, factory[0].key);
    EXPECT_EQ(b.steps(), before + 1);

    // FAV marks the preset shown, and a second click unmarks it
    const std::string kind = mixer::preset_library("Echo", factory).kind;
    b.click(Bar::FAV);
    auto favs = patchlib::favourites_shown(kind);
    EXPECT_NE(std::find(favs.begin(), favs.end(), factory[0].key), favs.end());
    EXPECT_EQ(b.steps(), before + 1) << "a favourite is no change to the project";
    b.click(Bar::FAV);
    favs = patchlib::favourites_shown(kind);
    EXPECT_EQ(std::find(favs.begin(), favs.end(), factory[0].key), favs.end());

    // SAVE: the form under the key, a name typed over the preset's, Enter
    const std::string cat = factory[0].category;
    ASSERT_NE(std::find(mixer::PRESET_CATEGORIES.begin(), mixer::PRESET_CATEGORIES.end(), cat), mixer::PRESET_CATEGORIES.end());
    b.a->session.set_insert_fx(b.node(), b.id, insert::Fx(echo_at(210)), factory[0].key);
    before = b.steps();
    b.click(Bar::SAVE);
    std::optional<gui::Vec2> field;
    for (float y = 50; y < 130 && !field; y += 2) {
        b.h.move({490, y});
        b.frame();
        if (b.h.out.cursor == gui::Cursor::Text) field = gui::Vec2{490, y};
    }
    ASSERT_TRUE(field) << "the save form's name field";
    b.click(*field);
    b.h.key(gui::Key::A, gui::Mods::Ctrl);
    b.h.type("Wide slap");
    b.h.key(gui::Key::Enter);
    b.frame();
    b.frame();
    EXPECT_TRUE(fs::exists(echo_folder() / cat / "Wide slap.tdlfx"));
    EXPECT_EQ(b.slot().preset, "user/" + cat + "/Wide slap");
    EXPECT_TRUE(b.slot().fx == insert::Fx(echo_at(210))) << "the settings stay as they were saved";
    EXPECT_EQ(b.steps(), before + 1);
    EXPECT_EQ(b.a->status, "Saved Echo preset Wide slap");
    before = b.steps();
    b.click(Bar::NEXT);
    b.click(Bar::PREV);
    EXPECT_EQ(b.slot().preset, "user/" + cat + "/Wide slap") << "the saved preset is in the list the keys step through";
    EXPECT_EQ(b.steps(), before + 2);

    // the plate and BROWSE open and close the browser
    EXPECT_FALSE(b.browsing());
    b.click(Bar::PLATE);
    EXPECT_TRUE(b.browsing());
    b.click(Bar::BROWSE);
    EXPECT_FALSE(b.browsing());
    b.click(Bar::BROWSE);
    EXPECT_TRUE(b.browsing());
    EXPECT_EQ(b.steps(), before + 2);
}

// In the insert's editor the bar lies above the effect's panel: its name
// plate puts the presets' browser in the panel's place, with the keyboard
// in its search, and Escape brings the panel back; a preset stepped to from
// the bar is the one the panel then shows.
TEST(PresetBar, ThePlateOpensTheBrowserInTheEditorsPlace) {
    Bar b;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    const auto body = [&](gui::Ui& ui) { mixer::insert_body(*b.a, ui, t, b.node(), b.id); };
    const auto factory = mixer::preset_list("Echo");
    ASSERT_GE(factory.size(), 2u);
    b.h.frame(body);
    const std::size_t before = b.steps();
    b.h.click(Bar::NEXT, body);
    EXPECT_EQ(b.slot().preset, factory[0].key);
    EXPECT_EQ(b.steps(), before + 1);
    b.h.frame(body);
    b.h.click(Bar::PLATE, body);
    ASSERT_TRUE(b.browsing());
    b.h.frame(body);
    b.h.type("slap");
    b.h.frame(body);
    const patchlib::Lib lib = mixer::preset_library("Echo", mixer::preset_list("Echo"));
    EXPECT_EQ(instrument_ui::lib_filter(b.h.ctx, lib, b.slot().preset).search, "slap") << "the browser's search has the keyboard";
    b.h.key(gui::Key::Escape);
    b.h.frame(body);
    b.h.frame(body);
    EXPECT_FALSE(b.browsing()) << "Escape closes the browser";
    EXPECT_EQ(b.steps(), before + 1) << "browsing changes nothing";
}

// A step an effect's own panel asks for (its preset keys) is taken by the
// bar the next time it is drawn: once, one undo step, the list wrapping
// round, by the step's sign; a step of 0 loads the preset in use again (or
// the first, when the insert's preset is not in the list); an effect without
// presets says how to make one.
TEST(PresetBar, TakesTheStepAPanelAsksFor) {
    Bar b;
    b.frame();
    const auto factory = mixer::preset_list("Echo");
    ASSERT_GE(factory.size(), 3u);
    const auto before = b.steps();
    fxui::ask_preset_step(b.h.ctx, b.id, -1);
    b.frame();
    EXPECT_EQ(b.slot().preset, factory.back().key) << "back from no preset: the last";
    EXPECT_EQ(b.a->status, "Loaded " + factory.back().name);
    EXPECT_EQ(b.steps(), before + 1);
    EXPECT_FALSE(fxui::take_preset_step(b.h.ctx, b.id)) << "taken";
    b.frame();
    EXPECT_EQ(b.steps(), before + 1) << "taken once";
    fxui::ask_preset_step(b.h.ctx, b.id, 3);
    b.frame();
    EXPECT_EQ(b.slot().preset, factory.front().key) << "on from the last, one place whatever the size: the first";
    // knobs moved off the preset; a step of 0 puts the preset back
    const insert::Fx stored = b.slot().fx;
    setup::project(*b.a).tracks[0].ch.inserts[0].fx = *insert::Fx::of_kind("Echo");
    ASSERT_FALSE(b.slot().fx == factory.front().fx) << "the default echo is not the first preset";
    setup::commit(*b.a);
    fxui::ask_preset_step(b.h.ctx, b.id, 0);
    b.frame();
    EXPECT_EQ(b.slot().preset, factory.front().key);
    EXPECT_TRUE(b.slot().fx == stored) << "the preset in use loaded again";
    // a preset the library does not hold: 0 loads the first
    setup::project(*b.a).tracks[0].ch.inserts[0].preset = "Gone/Nowhere";
    setup::project(*b.a).tracks[0].ch.inserts[0].fx = *insert::Fx::of_kind("Echo");
    setup::commit(*b.a);
    fxui::ask_preset_step(b.h.ctx, b.id, 0);
    b.frame();
    EXPECT_EQ(b.slot().preset, factory.front().key);

    // the gain comes with no presets
    const std::uint64_t gain = setup::project(*b.a).take_id();
    setup::project(*b.a).tracks[0].ch.inserts.push_back({gain, true, *insert::Fx::of_kind("Gain"), {}});
    setup::commit(*b.a);
    b.id = gain;
    fxui::ask_preset_step(b.h.ctx, gain, 1);
    const auto kept = b.steps();
    b.frame();
    EXPECT_EQ(b.a->status, "No Gain presets yet: press SAVE to keep this setting");
    EXPECT_EQ(b.steps(), kept);
}

namespace {

// A track with an echo whose presets are being browsed, the browser at the
// top left of the screen: its list of matches starts at (200, 42), three
// columns of 210 points, a row every 23.
struct Browse {
    nullapp::Scope s{"preset-browser"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    std::uint64_t id = 0;
    Browse() {
        h.in.screen = {900, 400};
        setup::project(*a).add_track();
        id = setup::project(*a).take_id();
        setup::project(*a).tracks[0].ch.inserts = {{id, true, *insert::Fx::of_kind("Echo"), {}}};
        setup::commit(*a);
        h.ctx.data<bool>(mixer::preset_browse_id(id)) = true;
    }
    model::Node node() const { return model::NodeTrack{a->project.tracks[0].id}; }
    const insert::Insert& slot() const { return a->project.tracks[0].ch.inserts[0]; }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    bool shown = false;
    void draw(gui::Ui& ui) { shown = mixer::insert_browser(*a, ui, t, node(), id); }
    void frame() {
        h.frame([&](gui::Ui& ui) { draw(ui); });
    }
    static gui::Vec2 cell(int i) { return {200 + float(i % 3) * 210 + 100, 42 + float(i / 3) * 23 + 11}; }
    void click(gui::Vec2 p) {
        h.click(p, [&](gui::Ui& ui) { draw(ui); });
    }
    void right_click(gui::Vec2 p) {
        h.right_click(p, [&](gui::Ui& ui) { draw(ui); });
    }
    // The top and bottom of the text field under x, scanning down from y.
    std::optional<std::pair<float, float>> field(float x, float y) {
        std::optional<std::pair<float, float>> span;
        for (; y < 390; y += 1) {
            h.move({x, y});
            frame();
            const bool text = h.out.cursor == gui::Cursor::Text;
            if (text && !span) span = std::pair{y, y};
            if (text) span->second = y;
            if (!text && span) break;
        }
        return span;
    }
};

}  // namespace

// The browser of an effect's presets is the library browser over the
// effect's factory presets and the user's: the search narrows the list, a
// pick loads the preset in one undo step, and a saved preset's menu renames
// it (Enter), moves it to another category (the insert's key following when
// it is the insert's preset) and deletes it; a factory preset's menu keeps
// its file untouched.
TEST(PresetBrowser, SearchesLoadsRenamesMovesAndDeletes) {
    Browse b;
    const std::optional<insert::Fx> hall = insert::Fx(echo_at(350)), room = insert::Fx(echo_at(120));
    ASSERT_EQ(mixer::save_preset(*hall, "Bass", "Zebra hall").error, "");
    ASSERT_EQ(mixer::save_preset(*room, "Bass", "Zebra room").error, "");
    b.frame();
    ASSERT_TRUE(b.shown);
    b.h.type("zebra");  // the search has the keyboard as the browser opens
    b.frame();
    b.frame();

    // a pick: the first match, in one undo step
    auto before = b.steps();
    b.click(Browse::cell(0));
    EXPECT_EQ(b.slot().preset, "user/Bass/Zebra hall");
    EXPECT_EQ(b.slot().fx, *hall);
    EXPECT_EQ(b.steps(), before + 1);
    EXPECT_EQ(b.a->status, "Loaded Zebra hall");

    // the other one's menu: a new name, Enter
    b.right_click(Browse::cell(1));
    const auto name = b.field(Browse::cell(1).x + 40, Browse::cell(1).y);
    ASSERT_TRUE(name) << "the menu has a name field";
    const gui::Vec2 in_field{Browse::cell(1).x + 40, (name->first + name->second) / 2};
    b.click(in_field);
    b.h.key(gui::letter('A'), gui::Ctrl);
    b.h.type("Zebra plate");
    b.frame();
    b.h.key(gui::Key::Enter);
    b.frame();
    b.frame();
    EXPECT_TRUE(fs::exists(echo_folder() / "Bass" / "Zebra plate.tdlfx"));
    EXPECT_FALSE(fs::exists(echo_folder() / "Bass" / "Zebra room.tdlfx"));
    EXPECT_EQ(b.a->status, "Renamed the preset Zebra room to Zebra plate");
    EXPECT_EQ(b.slot().preset, "user/Bass/Zebra hall") << "another preset: the insert's key stays";
    EXPECT_EQ(b.steps(), before + 1);

    // the insert's own preset moved to Drums (the second category of the
    // submenu beside the "Move to" row under the name field): its key
    // follows in one undo step; Escape and a press outside close the submenu
    b.right_click(Browse::cell(0));
    const auto field0 = b.field(Browse::cell(0).x + 40, Browse::cell(0).y);
    ASSERT_TRUE(field0);
    const float move_y = field0->second + 1 + 4 + 9;
    float move_x = Browse::cell(0).x + 30;
    const auto submenu = [&] {
        move_x = move_x == Browse::cell(0).x + 30 ? Browse::cell(0).x + 60 : Browse::cell(0).x + 30;
        b.h.move({move_x, move_y});
        b.frame();
        return harness::popup_rows(b.h, [&] { b.frame(); });
    };
    const std::size_t categories = mixer::PRESET_CATEGORIES.size() - 1;  // all but Bass
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "a press outside");
        ASSERT_EQ(submenu().size(), categories);
        if (escape) {
            b.h.key(gui::Key::Escape);
            b.frame();
        } else {
            b.click({880, 390});
            b.right_click(Browse::cell(0));  // the press closed the entry's menu too
        }
        EXPECT_FALSE(b.h.ctx.any_popup());
        EXPECT_EQ(b.steps(), before + 1);
    }
    const auto cats = submenu();
    ASSERT_EQ(cats.size(), categories);
    EXPECT_GT(cats[0].min.x, Browse::cell(0).x + 200) << "beside the menu";
    b.click(cats[1].center());
    EXPECT_TRUE(fs::exists(echo_folder() / "Drums" / "Zebra hall.tdlfx"));
    EXPECT_EQ(b.slot().preset, "user/Drums/Zebra hall");
    EXPECT_EQ(b.slot().fx, *hall) << "its settings as they were";
    EXPECT_EQ(b.steps(), before + 2);
    EXPECT_EQ(b.a->status, "Moved the preset Zebra hall to Drums");

    // Delete, the first key under the "Move to" row and the line
    b.frame();
    const int plate = 1;  // Drums comes before Bass in the list
    b.right_click(Browse::cell(plate));
    const auto field1 = b.field(Browse::cell(plate).x + 40, Browse::cell(plate).y);
    ASSERT_TRUE(field1);
    const float del = field1->second + 1 + 4 + 22 + 6 + 4 + 9;
    b.click({Browse::cell(plate).x + 40, del});
    EXPECT_FALSE(fs::exists(echo_folder() / "Bass")) << "the preset and its emptied category are gone";
    EXPECT_EQ(b.a->status, "Deleted the preset Zebra plate");
    EXPECT_EQ(b.slot().preset, "user/Drums/Zebra hall");

    // Escape closes the browser
    b.h.key(gui::Key::Escape);
    b.frame();
    b.frame();
    EXPECT_FALSE(b.shown);
    EXPECT_FALSE(b.h.ctx.data<bool>(mixer::preset_browse_id(b.id)));
}

// A factory preset's menu only says where it comes from (no name field, no
// file to delete), and a click inside an open menu reaches no preset of the
// list under it.
TEST(PresetBrowser, AFactoryPresetsMenuOnlySaysWhereItComesFrom) {
    Browse b;
    b.frame();
    const auto factory = mixer::preset_list("Echo");
    b.right_click(Browse::cell(0));
    EXPECT_FALSE(b.field(Browse::cell(0).x + 40, Browse::cell(0).y)) << "no name to change";
    const auto before = b.steps();
    b.click({Browse::cell(0).x + 20, Browse::cell(3).y});  // over the fourth preset, inside the menu
    EXPECT_EQ(b.slot().preset, "") << "the preset under the menu is not picked";
    EXPECT_EQ(b.steps(), before);
    b.click(Browse::cell(3));  // the menu closed with that click: now the preset is picked
    EXPECT_EQ(b.slot().preset, factory[3].key);
    EXPECT_EQ(b.steps(), before + 1);
}
