// Floating editors and the mixer as windows of their own, on an X server of
// the test's own: an editor's window opens at its editor's size, its
// system close button closes it, and opened again it comes back where the
// user had moved it; the mixer's window opens at its size while the mixer is
// set to a window of its own, and its close button docks the mixer. An idle
// editor's window brought forward is raised in the next frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "../gui/harness.hpp"
#include "app/float_win.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "support/null_app.hpp"
#include "support/xvfb.hpp"
#include "ui/own_windows.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/themes.hpp"

namespace {

TEST(OwnWindows, EditorsAndTheMixerOpenCloseAndComeBackWhereTheyLay) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    const testsupport::XServer& x = testsupport::shared_xserver();
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    std::string error;
    platform::window::Options o;
    o.width = 1480, o.height = 920;
    auto main = platform::window::Window::open(o, &error);
    ASSERT_TRUE(main) << error;
    platform::window::Renderer renderer;
    ASSERT_TRUE(renderer.init(&error)) << error;

    nullapp::Scope scope{"own-windows"};
    auto a = std::make_unique<app::App>(scope.quiet());
    a->settings.plugin_windows = app::PluginWindows::Floating;
    a->float_wins.clear();
    a->add_insert(model::NodeMaster{}, *insert::Fx::by_name("echo"));
    ASSERT_EQ(a->float_wins.size(), 1u);
    const prefs::FloatWin win = a->float_wins[0];
    const std::string text = win.text();

    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    ui::prefs::Floating f;
    gui::InputQueue forward;
    {
        ui::OwnWindows own(*a, *main, renderer, true);
        // one frame of the studio: the main window's pass, then the windows of their own
        double next = 0;  // when the windows of their own want their next frame
        auto frame = [&] {
            h.frame([&](gui::Ui& ui) { ui::prefs::floating(*a, ui, t, f, nullptr); });
            main->poll(0.01);
            next = own.frame(f, h.in.time, 1.0f, forward);
        };
        // waits for a state of the windows, a bounded number of frames
        auto until = [&](const std::function<bool()>& state) {
            for (int i = 0; i < 400 && !state(); ++i) frame();
            return state();
        };
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        EXPECT_EQ(f.own.count(text), 1u) << "the main window's pass leaves it out";
        const auto natural = prefs::editor_size("Echo");
        ASSERT_TRUE(natural);
        auto inner = [&](platform::window::Window* w) {
            int iw = 0, ih = 0;
            w->size(iw, ih);
            return std::pair{iw, ih};
        };
        const std::pair want{int(std::lround(natural->w + 8)), int(std::lround(natural->h + 8 + ui::prefs::BAR_H))};
        EXPECT_TRUE(until([&] { return inner(own.window_of(text)) == want; }))
            << "the window takes its editor's size: " << inner(own.window_of(text)).first << " x "
            << inner(own.window_of(text)).second;

        // moved, closed by the system's button, opened again: where it lay
        own.window_of(text)->place(300, 200, want.first, want.second);
        auto at = [&](platform::window::Window* w) {
            int px = 0, py = 0;
            w->position(px, py);
            return std::pair{px, py};
        };
        ASSERT_TRUE(until([&] { return at(own.window_of(text)) == std::pair{300, 200}; }));
        own.window_of(text)->close();
        frame();
        EXPECT_TRUE(a->float_wins.empty());
        EXPECT_EQ(own.window_of(text), nullptr);
        EXPECT_TRUE(f.own.empty());
        a->open_win(win);
        ASSERT_TRUE(until([&] { return own.window_of(text) != nullptr; }));
        EXPECT_EQ(at(own.window_of(text)), (std::pair{300, 200}));

        // brought forward while it waits for events: raised in the next frame, not at its next event
        ASSERT_TRUE(until([&] { return std::isinf(next); })) << "the editor's window settles";
        a->float_focus = win;
        frame();
        EXPECT_FALSE(a->float_focus) << "the idle window was brought forward at once";

        // the mixer's window while the mixer is set to one, docked by its close button
        a->settings.mixer_window = true;
        ASSERT_TRUE(until([&] { return own.window_of("Mixer") != nullptr; }));
        EXPECT_TRUE(ui::mixer_apart());
        EXPECT_EQ(inner(own.window_of("Mixer")), (std::pair{1280, 560}));
        own.window_of("Mixer")->close();
        frame();
        EXPECT_FALSE(a->settings.mixer_window);
        EXPECT_FALSE(ui::mixer_apart());
        EXPECT_EQ(own.count(), 1u) << "the editor's window stays";
    }
    main->make_current();
}

}  // namespace
