// A hosted plug-in's own editor in its floating window of its own, on an X
// server of the test's own, with a plug-in and X11 editor built with the
// tests (tests/au_editor/view_gain): the editor's windows lie inside the
// floating window below its bar, the window takes the editor's size and
// follows it when the editor grows, and the editor's windows close with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../au/au_support.hpp"
#include "../gui/harness.hpp"
#include "hand.hpp"
#include "own_studio.hpp"
#include "platform/plugins/editor.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "support/env.hpp"
#include "support/null_app.hpp"
#include "support/xvfb.hpp"
#include "ui/own_windows.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/themes.hpp"

namespace {

constexpr const char* VIEW_GAIN = "urn:tundrel:test:view-gain";
constexpr std::uint32_t SIZE_PORT = 5;

// The test plug-ins' folder joins the search path before any plug-in is listed.
class TestPlugins : public ::testing::Environment {
public:
    void SetUp() override {
        const char* path = std::getenv("LV2_PATH");
        const std::string rest = path ? path : "~/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/local/lib/lv2:/usr/lib/lv2";
        testenv::set("LV2_PATH", (rest + ":" + TDL_TEST_LV2).c_str(), 1);
    }
};
[[maybe_unused]] ::testing::Environment* const test_plugins = ::testing::AddGlobalTestEnvironment(new TestPlugins);

TEST(OwnWindows, APlugInsOwnViewLiesInItsWindowFollowsItsSizeAndClosesWithIt) {
    TDL_NEED_XSERVER();
    const auto found = hosted::find(VIEW_GAIN);
    ASSERT_TRUE(found) << "the test plug-in is not found under " << TDL_TEST_LV2;
    std::unique_ptr<platform::window::Window> main;
    platform::window::Renderer renderer;
    ASSERT_TRUE(own_studio::open_main(1480, 920, true, main, renderer));
    au::set_embed_parent(main->x11_window());

    nullapp::Scope scope{"own-view"};
    auto a = own_studio::floating_app(scope);
    const au::AuParams rec = au::params_for(*found);
    std::string error;
    auto unit = own_studio::insert_on_master(*a, rec, error);
    ASSERT_TRUE(unit) << error;
    ASSERT_EQ(a->float_wins.size(), 1u);
    const std::string text = a->float_wins[0].text();

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        // a frame of the studio: the main window's pass, the windows of their own, the editors' work
        auto frame = [&] {
            h.frame([&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr); });
            main->poll(0.005);
            own.frame(f, h.in.time, 1.0f, forward);
            au::editors_idle();
            au::prune({rec.uid}, a->float_au_shown);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        auto until = [&](const std::function<bool()>& state) { return own_studio::frames_until(frame, state, 600); };
        // the editor, when it is open (asking for it would open it)
        auto editor = [&]() -> platform::plugins::Editor* { return au::editors_open() ? au::shown_view(rec.uid) : nullptr; };
        auto window = [&] { return own.window_of(text); };
        auto inner = [&] {
            int w = 0, ht = 0;
            if (window()) window()->size(w, ht);
            return std::pair{w, ht};
        };

        ASSERT_TRUE(until([&] { return window() && editor() && editor()->embedded() == window()->x11_window(); }))
            << "the plug-in's editor lies in its floating window of its own";
        const std::uintptr_t floating_x = window()->x11_window();
        platform::plugins::Editor* ed = editor();
        // the editor's window inside the floating window, and the plug-in's own window inside that
        EXPECT_EQ(xwin_parent(ed->window()), floating_x);
        const std::vector<std::uintptr_t> views = xwin_children(ed->window());
        ASSERT_EQ(views.size(), 1u) << "the plug-in made one window";
        const std::uintptr_t view = views[0];
        EXPECT_EQ(xwin_size(view), (std::pair{320, 200}));
        EXPECT_EQ(ed->size(), (std::pair{320, 200}));
        EXPECT_TRUE(until([&] { return inner() == std::pair{320, 200 + int(ui::prefs::BAR_H)}; }))
            << "the window takes the editor's size below the bar: " << inner().first << " x " << inner().second;
        EXPECT_EQ(a->float_au_shown, std::vector<std::uint64_t>{rec.uid}) << "kept open while its window shows it";
        // what the editor draws shows: its red bar
        EXPECT_TRUE(until([&] {
            const platform::plugins::Picture pic = ed->capture();
            for (std::size_t i = 0; i + 3 < pic.rgba.size(); i += 4)
                if (pic.rgba[i] == 0xd0 && pic.rgba[i + 1] == 0x40 && pic.rgba[i + 2] == 0x30) return true;
            return false;
        }));

        // the editor grows (its View size control): the window follows
        unit->set_param(SIZE_PORT, 1.0f);
        EXPECT_TRUE(until([&] { return inner() == std::pair{520, 300 + int(ui::prefs::BAR_H)}; }))
            << "the window follows the editor's new size: " << inner().first << " x " << inner().second;
        EXPECT_EQ(xwin_size(view), (std::pair{520, 300}));
        EXPECT_EQ(editor(), ed) << "the same editor";
        EXPECT_EQ(xwin_parent(ed->window()), floating_x);

        // "Generic controls" in the bar, a click of the hand: the editor hides in the window; the bar's
        // "Plug-in view" brings it back at once, though no event follows the click
        int wx = 0, wy = 0;
        window()->position(wx, wy);
        auto click = [&](int px, int py) {
            hand_to(wx + px, wy + py);
            for (int i = 0; i < 3; ++i) frame();
            hand_button(true);
            for (int i = 0; i < 3; ++i) frame();
            hand_button(false);
        };
        if (hand_to(wx + 10, wy + 10)) {
            click(520 / 2 - 104 + 65, int(ui::prefs::BAR_H / 2));  // the middle of "Generic controls", centred with "Bypass"
            EXPECT_TRUE(until([&] { return ed->embedded() == 0; })) << "hidden for the generic controls";
            EXPECT_EQ(editor(), ed) << "kept open";
            click(68, int(ui::prefs::BAR_H / 2));  // "Plug-in view"
            EXPECT_TRUE(until([&] { return ed->embedded() == floating_x; }));
            EXPECT_TRUE(until([&] { return inner() == std::pair{520, 300 + int(ui::prefs::BAR_H)}; }));
        }

        // closed by the system's button: the editor and its windows go with it
        window()->close();
        frame();
        EXPECT_TRUE(a->float_wins.empty());
        EXPECT_EQ(window(), nullptr);
        EXPECT_EQ(au::editors_open(), 0u);
        EXPECT_FALSE(xwin_size(view)) << "the plug-in's window is gone";
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(au::editors_open(), 0u) << "and no editor opens again over the main window";
    }
    au::set_embed_parent(0);
    main->make_current();
}

}  // namespace
