// The menu bar inside an open menu: its five menus become submenus of that
// menu with the entries they drop down from the bar, and a click in one
// runs the entry and closes the whole menu. Driven through the toolkit.
#include <gtest/gtest.h>

#include <map>

#include "null_app.hpp"
#include "screen.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/main_view.hpp"
#include "ui/menus.hpp"
#include "slate_theme.hpp"
#include "support/project_setup.hpp"

namespace {


// The labels of a menu's entries with what marks them, for comparing two menus.
std::vector<std::string> shape(const ui::menus::Menu& m) {
    std::vector<std::string> out;
    for (const auto& e : m) {
        out.push_back(std::to_string(int(e.kind)) + (e.enabled ? "+" : "-") + (e.keep_open ? "k" : "") + e.label + "|" + e.hover);
        for (const auto& c : shape(e.children)) out.push_back("  " + c);
    }
    return out;
}

// A toolkit frame by frame with a host popup at (100, 100) that draws the
// menu bar inside it.
struct Host {
    ui::Toolkit kit;
    gui::Vec2 pointer{50, 50};
    bool down = false, open_now = true;
    double t = 0;
    Host() {
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        kit.font_atlas(w, h, px);
    }
    // The submenu shown inside the host (or -1), and what the bar drew outside any menu.
    std::pair<int, int> frame(app::App& a) {
        gui::Input in;
        t += 1.0 / 60;
        in.time = t;
        in.pointer = pointer;
        in.down[0] = down;
        kit.new_frame(in, 1.0 / 60);
        const int outside = ui::menu_bar_in_menu(a, kit, TH);
        int inside = -2;  // the host is closed
        if (kit.begin_popup("host", {100, 100}, open_now)) {
            inside = ui::menu_bar_in_menu(a, kit, TH);
            kit.end_popup();
        }
        open_now = false;
        kit.render();
        return {inside, outside};
    }
};

}  // namespace

TEST(MenuBarInMenu, TheFiveMenusAsSubmenusWithTheirEntries) {
    nullapp::Scope s("bar-in-menu");
    app::App a(s.quiet());
    const auto m = ui::menus::bar_in_menu(a);
    ASSERT_EQ(m.size(), 5u);
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].label, ui::menus::BAR[i]);
        EXPECT_EQ(m[i].kind, ui::menus::Entry::Kind::Submenu);
        EXPECT_EQ(shape(m[i].children), shape(ui::menus::bar_menu(a, i))) << m[i].label;
    }
    EXPECT_EQ(m[0].children.size(), ui::menus::file_menu(a).size());
    // the entries act as on the bar
    for (const auto& e : m[0].children)
        if (e.label == "Audio settings\u2026") e.act(a);
    EXPECT_TRUE(a.prefs_open);
    EXPECT_EQ(a.prefs_page, 1);
}

TEST(MenuBarInMenu, SubmenusOpenOnHoverAndAClickClosesEverything) {
    nullapp::Scope s("bar-in-menu-kit");
    app::App a(s.quiet());
    Host h;
    auto [inside, outside] = h.frame(a);
    EXPECT_EQ(outside, -1) << "outside any menu the bar draws nothing here";
    EXPECT_EQ(inside, -1) << "no submenu before the pointer comes";
    // going down the host: File, Edit, View, Track and Help in turn
    std::map<int, float> first;
    for (float y = 100; y < 260; y += 2) {
        h.pointer = {115, y};
        h.frame(a);
        const int shown = h.frame(a).first;
        if (shown >= 0 && !first.count(shown)) first[shown] = y;
    }
    ASSERT_EQ(first.size(), 5u);
    for (int i = 1; i < 5; ++i) EXPECT_LT(first[i - 1], first[i]) << i;
    // into Help's submenu, level with its row: its first entry opens the shortcut sheet
    h.pointer = {115, first[4] + 3};
    h.frame(a);
    ASSERT_EQ(h.frame(a).first, 4);
    h.pointer = {320, first[4] + 3};
    EXPECT_EQ(h.frame(a).first, 4) << "the submenu stays open under the pointer";
    h.down = true;
    h.frame(a);
    h.down = false;
    h.frame(a);
    EXPECT_TRUE(a.show_shortcuts);
    EXPECT_EQ(h.frame(a).first, -2) << "the click closed the host menu too";
    EXPECT_FALSE(h.kit.popup_open());
}

// Escape goes to what lies on top: an open menu of the bar closes and the
// clip selection behind it stays; then the Preferences window closes; only
// then does Escape clear the selection. Frames in the window's order: the
// keys, the main view, the toolkit's menus.
TEST(Escape, ClosesTheMenuThenPreferencesThenTheSelection) {
    struct Case {
        const char* what;
        bool menu, prefs;
        int presses_kept;  // presses after which the selection is still there
    };
    const Case cases[] = {
        {"a menu", true, false, 1}, {"Preferences", false, true, 1}, {"both", true, true, 2}, {"nothing", false, false, 0}};
    for (const auto& c : cases) {
        nullapp::Scope s("escape");
        app::App a(s.quiet());
        const auto track = setup::project(a).add_track();
        model::Clip clip;
        clip.id = setup::project(a).next_id++;
        clip.len = 48000;
        setup::project(a).track(track)->clips.push_back(clip);
        setup::commit(a);
        screen::Rig rig({700, 500});
        gui::Context ctx;
        ASSERT_TRUE(ctx.fonts().add_defaults());
        gui::RecordingSink sink;
        auto frame = [&](bool escape) {
            gui::Input in = rig.input();
            in.screen = {1480, 920};
            if (escape) in.keys = {{gui::Key::Escape, true, false, 0}, {gui::Key::Escape, false, false, 0}};
            rig.layer_frame(ctx, sink, in, [&](gui::Ui& ui) {
                ui::frame_keys(a, ctx, rig.kit, in, false);
                ui::main_view(a, ui, TH, &rig.kit);
                ui::draw_popups(a, ctx, rig.kit, TH);
            });
        };
        frame(false);
        a.selected_clips = {clip.id};
        a.prefs_open = c.prefs;
        if (c.menu) {
            ui::Popups& pop = ctx.data<ui::Popups>(ui::popups_id(), true);
            pop.open = ui::Popups::File;  // as a click on "File" opens it
            pop.fresh = true;
            pop.at = {260, 40};
        }
        frame(false);
        frame(false);
        ASSERT_EQ(rig.kit.popup_open(), c.menu) << c.what;
        for (int press = 1; press <= c.presses_kept + 1; ++press) {
            frame(true);
            frame(false);
            const bool kept = press <= c.presses_kept;
            EXPECT_EQ(a.selected_clips.empty(), !kept) << c.what << ", press " << press;
            EXPECT_FALSE(rig.kit.popup_open()) << c.what << ", press " << press;
            EXPECT_EQ(ctx.data<ui::Popups>(ui::popups_id(), true).open, ui::Popups::None) << c.what;
            EXPECT_EQ(a.prefs_open, c.prefs && c.menu && press == 1) << c.what << ", press " << press;
        }
    }
}
