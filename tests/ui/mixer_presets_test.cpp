// The effect preset library (factory presets, the user's presets by
// category: save, rename, move, delete) and the preset bar over an insert
// driven through the toolkit: stepping, loading, saving and renaming are
// one undo step each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "edit/strip_files.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "ui/inspector.hpp"
#include "ui/mixer/presets.hpp"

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

// A track with an echo, its preset bar over (0, 0)-(330, 22).
struct Bar : screen::Rig {
    nullapp::Scope s{"preset-bar"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    gui::Context ctx;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    const gui::Rect rect{{0, 0}, {330, 22}};
    std::uint64_t id = 0;
    Bar() : Rig({600, 500}) {
        ctx.fonts().add_defaults();
        a->project.add_track();
        id = a->project.take_id();
        a->project.tracks[0].ch.inserts = {{id, true, *insert::Fx::of_kind("Echo"), {}}};
        a->commit();
    }
    model::Node node() const { return model::NodeTrack{a->project.tracks[0].id}; }
    const insert::Insert& slot() const { return a->project.tracks[0].ch.inserts[0]; }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    void frame(const std::string& typed = {}, const std::vector<int>& keys = {}) {
        keys_down(typed, keys);
        gui::Input in = input();
        in.screen = {800, 600};
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(ctx, gui::Painter(sink), {{0, 0}, {800, 600}}, gui::Id::root(), theme::style(t));
        mixer::insert_presets(*a, ui, rect, t, &kit, node(), id);
        kit.render();
        ctx.end_frame();
        keys_up(keys);
    }
    // The bar's own keys: previous, next, Save and the preset's menu.
    void click_at(float x) {
        pointer = {x, 11};
        press([&] { frame(); });
    }
    static constexpr float PREV = 11, NEXT = 35, SAVE = 250, MORE = 288;
};

}  // namespace

TEST(PresetBar, StepsSavesAndRenamesOneUndoStepEach) {
    Bar b;
    b.frame();
    const auto factory = mixer::preset_list("Echo");
    ASSERT_GE(factory.size(), 2u);
    auto before = b.steps();
    b.click_at(Bar::NEXT);
    EXPECT_EQ(b.slot().preset, factory[0].key);
    EXPECT_TRUE(b.slot().fx == factory[0].fx);
    EXPECT_EQ(b.steps(), before + 1);
    b.click_at(Bar::PREV);
    EXPECT_EQ(b.slot().preset, factory.back().key) << "the list wraps round";
    b.click_at(Bar::NEXT);
    EXPECT_EQ(b.slot().preset, factory[0].key);
    EXPECT_EQ(b.steps(), before + 3);

    // a factory preset's menu only says where it comes from
    b.click_at(Bar::MORE);
    b.frame();
    EXPECT_FALSE(b.find("Rename"));
    EXPECT_FALSE(b.find("Delete preset"));
    b.pointer = {700, 550};
    b.press([&] { b.frame(); });

    // Save: a name, Enter; the insert now names the new preset, in the
    // category of the preset it came from
    const std::string cat = factory[0].category;
    ASSERT_NE(std::find(mixer::PRESET_CATEGORIES.begin(), mixer::PRESET_CATEGORIES.end(), cat), mixer::PRESET_CATEGORIES.end());
    before = b.steps();
    b.click_at(Bar::SAVE);
    b.type_into("preset-save-name", "Wide slap", [&](const std::string& typed, const std::vector<int>& keys) { b.frame(typed, keys); });
    EXPECT_TRUE(fs::exists(echo_folder() / cat / "Wide slap.tdlfx"));
    EXPECT_EQ(b.slot().preset, "user/" + cat + "/Wide slap");
    EXPECT_EQ(b.steps(), before + 1);
    EXPECT_EQ(b.a->status, "Saved the preset Wide slap");

    // the preset's menu renames it; the insert's key follows in one step
    before = b.steps();
    b.click_at(Bar::MORE);
    b.type_into("fx-rename", "   ", [&](const std::string& typed, const std::vector<int>& keys) { b.frame(typed, keys); });
    EXPECT_EQ(b.slot().preset, "user/" + cat + "/Wide slap") << "spaces only rename nothing";
    b.type_into("fx-rename", "Tight slap", [&](const std::string& typed, const std::vector<int>& keys) { b.frame(typed, keys); });
    EXPECT_EQ(b.slot().preset, "user/" + cat + "/Tight slap");
    EXPECT_TRUE(fs::exists(echo_folder() / cat / "Tight slap.tdlfx"));
    EXPECT_FALSE(fs::exists(echo_folder() / cat / "Wide slap.tdlfx"));
    EXPECT_EQ(b.steps(), before + 1);

    // deleting it leaves the insert's settings as they are
    before = b.steps();
    b.click_at(Bar::MORE);
    b.click_label("Delete preset", [&] { b.frame(); });
    EXPECT_FALSE(fs::exists(echo_folder() / cat));
    EXPECT_EQ(b.steps(), before);
    EXPECT_EQ(b.a->status, "Deleted the preset Tight slap");
}
