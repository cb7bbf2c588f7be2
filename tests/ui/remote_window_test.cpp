// The "Tablet remote" window over a headless studio: what it hands the
// server as the switches change, frame by frame.
#include <gtest/gtest.h>

#include "null_app.hpp"
#include "screen.hpp"
#include "tablet/server.hpp"
#include "ui/remote_window.hpp"
#include "ui/themes.hpp"

namespace {

struct Window : screen::Rig {
    nullapp::Scope scope{"remote-window"};
    app::App a{scope.quiet()};
    remote::Hub h;  // not started: no thread ever holds it
    void frame() {
        kit.new_frame(input(), 1.0 / 60);
        ui::remote_window(a, kit, theme::THEMES[0], h);
        kit.render();
    }
};

TEST(RemoteWindow, FollowsTheSwitchesAndHandsTheCodeOn) {
    Window w;
    w.a.settings.remote_token = "4821";
    w.frame();
    EXPECT_TRUE(w.h.code.empty()) << "closed and not started: nothing is handed on";
    w.a.remote_window = true;
    w.a.settings.remote_on = true;
    w.a.settings.remote_no_code = true;
    w.frame();
    EXPECT_FALSE(w.h.open.load()) << "while starting, the code setting is not shown nor handed on";
    w.h.started = true;
    w.frame();
    EXPECT_TRUE(w.h.open.load());
    EXPECT_EQ(w.h.code, "4821");
    w.a.settings.remote_no_code = false;
    w.a.settings.remote_token = "77";
    w.frame();
    EXPECT_FALSE(w.h.open.load());
    EXPECT_EQ(w.h.code, "4821") << "a code that is not four digits is never handed on";
    w.a.settings.remote_token = "1357";
    w.a.remote_window = false;
    w.frame();
    EXPECT_EQ(w.h.code, "1357") << "closed, the window still hands on a new code";
}

TEST(RemoteWindow, ChoosesTheNetworkToListenOn) {
    Window w;
    w.a.remote_window = true;
    w.a.settings.remote_on = true;
    w.a.settings.remote_token = "4821";
    w.h.started = true;  // listening on every network, as the server does by default
    w.click_label("remote-network", [&] { w.frame(); });
    w.click_label("127.0.0.1", [&] { w.frame(); });
    EXPECT_EQ(w.a.settings.remote_address, "127.0.0.1");
    w.click_label("remote-network", [&] { w.frame(); });
    w.click_label("Every network", [&] { w.frame(); });
    EXPECT_EQ(w.a.settings.remote_address, "") << "every network is stored as no address";
    // A chosen address that is no longer this computer's is still offered, as chosen.
    w.a.settings.remote_address = "192.0.2.7";
    w.click_label("remote-network", [&] { w.frame(); });
    EXPECT_TRUE(w.find("192.0.2.7"));
}

}  // namespace
