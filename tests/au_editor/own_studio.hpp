// The set-up the tests on the test's own X server share: the server, the
// studio's main window and its renderer, an app whose editors float, and
// frames run until a state holds.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "../au/au_support.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "support/null_app.hpp"
#include "support/xvfb.hpp"

// Skips the test where Xvfb is not installed; fails it where the server did not start.
#define TDL_NEED_XSERVER()                                                  \
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed"; \
    ASSERT_FALSE(testsupport::shared_xserver().display.empty()) << "Xvfb did not start"

namespace own_studio {

// The studio's main window of that size, at the desk's corner when `corner`,
// and its renderer.
inline testing::AssertionResult open_main(int width, int height, bool corner,
                                          std::unique_ptr<platform::window::Window>& main,
                                          platform::window::Renderer& renderer) {
    std::string error;
    platform::window::Options o;
    o.width = width, o.height = height;
    if (corner) o.position = std::pair{0, 0};
    main = platform::window::Window::open(o, &error);
    if (!main) return testing::AssertionFailure() << error;
    if (!renderer.init(&error)) return testing::AssertionFailure() << error;
    return testing::AssertionSuccess();
}

// An app of the scope whose editors float, with no editor's window open.
inline std::unique_ptr<app::App> floating_app(nullapp::Scope& scope) {
    auto a = std::make_unique<app::App>(scope.quiet());
    a->settings.plugin_windows = app::PluginWindows::Floating;
    a->float_wins.clear();
    return a;
}

// The plug-in's unit, made and known by its uid, as an insert of the app's
// master channel; none, with the error, when it cannot be made.
inline std::shared_ptr<au::AuUnit> insert_on_master(app::App& a, const au::AuParams& rec, std::string& error) {
    auto unit = au::AuUnit::make(rec, 48000, error);
    if (!unit) return nullptr;
    au::register_unit(rec.uid, unit);
    a.add_insert(model::NodeMaster{}, hosted::effect(rec));
    return unit;
}

// Runs frames until the state holds, `most` of them at the most; whether it
// holds then.
template <class Frame>
bool frames_until(Frame& frame, const std::function<bool()>& state, int most = 400) {
    for (int i = 0; i < most && !state(); ++i) frame();
    return state();
}

}  // namespace own_studio
