// The "Tablet remote" window over a headless studio: what it hands the
// server as the switches change, frame by frame, and how often it asks to
// be drawn again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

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
    std::string shown;  // the texts the last frame drew
    const ImDrawData* drawn = nullptr;  // what the last frame drew
    std::vector<double> asked;  // the delays the window asked the next frames for
    int woken = 0;  // the times it woke the window for a frame at once
    Window() {
        a.wake_frame = [this] { ++woken; };
    }
    // Frames of the remote's part of a studio frame instead of the window alone.
    bool whole = false;
    // announced to no one: nothing goes out on the test machine's network
    struct Unheard : platform::dnssd::Service {
        void update_txt(const std::string&) override {}
    };
    remote::bonjour::Reg reg{[](std::uint16_t, const std::string&, int&) -> std::unique_ptr<platform::dnssd::Service> {
        return std::make_unique<Unheard>();
    }};
    double now = 0;
    void frame() {
        kit.new_frame(input(), 1.0 / 60);
        // The texts go to the GUI layer's log, which the window's end hands to the clipboard.
        static std::string* into = nullptr;
        shown.clear();
        into = &shown;
        ImGuiIO& io = ImGui::GetIO();
        const auto keep = io.SetClipboardTextFn;
        io.SetClipboardTextFn = [](void*, const char* text) { *into += text; };
        ImGui::LogToClipboard();
        if (whole)
            ui::remote_frame(a, kit, theme::THEMES[0], true, now += 1.0 / 60, [this](double s) { asked.push_back(s); }, h,
                             reg);
        else
            ui::remote_window(a, kit, theme::THEMES[0], [this](double s) { asked.push_back(s); }, h);
        ImGui::LogFinish();
        io.SetClipboardTextFn = keep;
        into = nullptr;
        drawn = kit.render();
    }
    // The vertices drawn in `c` in the last frame.
    int vertices_in(gui::Rgba c) const {
        const ImU32 want = IM_COL32(c.r, c.g, c.b, c.a);
        int n = 0;
        for (int l = 0; l < drawn->CmdListsCount; ++l)
            for (const ImDrawVert& v : drawn->CmdLists[l]->VtxBuffer) n += v.col == want;
        return n;
    }
    bool says(const std::string& text) const { return shown.find(text) != std::string::npos; }
};

TEST(RemoteWindow, TellsHowToReachTheStudio) {
    Window w;
    w.a.remote_window = true;
    w.a.settings.remote_on = true;
    w.a.settings.remote_token = "4821";
    w.h.started = true;
    w.h.port = 8739;
    const char* always[] = {
        "Control the studio from a tablet on the same Wi-Fi: transport, mixer, tracks, and every instrument and "
        "effect panel.",
        "Tablet remote on",
        "Open this address in Chrome on the tablet:",
        "Then in Chrome's menu choose Add to Home screen: it opens full screen like an app.",
        "Or use the Tundrel Remote app on the tablet: it finds this studio by itself and asks for the code once.",
        "No tablet connected",
    };
    const struct {
        bool open;
        std::vector<const char*> has, lacks;
    } cases[] = {
        {false, {":8739/?k=4821", "Code 4821", "Copy address", "New code"}, {"No code needed"}},
        {true, {":8739/", "No code needed", "Copy address"}, {"/?k=", "Code 4821", "New code"}},
    };
    for (const auto& c : cases) {
        w.a.settings.remote_no_code = c.open;
        // a new window lays itself out in its first frames before it draws
        for (int i = 0; i < 3; ++i) w.frame();
        for (const char* t : always) EXPECT_TRUE(w.says(t)) << t << "\nin:\n" << w.shown;
        for (const char* t : c.has) EXPECT_TRUE(w.says(t)) << t << "\nin:\n" << w.shown;
        for (const char* t : c.lacks) EXPECT_FALSE(w.says(t)) << t << "\nin:\n" << w.shown;
    }
}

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

// The lines that follow a count or a wait look again once a second: an open
// window never keeps the studio drawing every frame, whatever it shows.
TEST(RemoteWindow, LooksAgainOnceASecondWhileTabletsListen) {
    const struct {
        std::uint32_t listeners;
        bool held_back;  // wrong codes make new tablets wait
        const char* line;
    } cases[] = {
        {0, false, nullptr},
        {1, false, "Sound going to 1 tablet (Listen)"},
        {2, false, "Sound going to 2 tablets (Listen)"},
        {0, true, "Wrong codes were tried: new tablets can pair again in "},
        {2, true, "Sound going to 2 tablets (Listen)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listeners);
        SCOPED_TRACE(c.held_back);
        Window w;
        w.a.remote_window = true;
        w.a.settings.remote_on = true;
        w.a.settings.remote_token = "4821";
        w.h.started = true;
        w.h.tap = std::make_shared<remote::Tap>();
        w.h.tap->listeners = c.listeners;
        if (c.held_back) w.h.closed_until = w.h.now() + std::chrono::minutes(10);
        for (int i = 0; i < 3; ++i) w.frame();
        if (c.line) {
            EXPECT_TRUE(w.says(c.line)) << c.line << "\nin:\n" << w.shown;
        }
        EXPECT_FALSE(c.listeners == 0 && w.says("Sound going to")) << w.shown;
        w.asked.clear();
        constexpr int FRAMES = 30;
        for (int i = 0; i < FRAMES; ++i) w.frame();
        EXPECT_EQ(w.woken, 0) << "the window asked for a frame at once";
        for (const double s : w.asked) EXPECT_DOUBLE_EQ(s, 1.0);
        EXPECT_EQ(w.asked.empty(), c.line == nullptr) << "a line that follows a count asks to be looked at again";
    }
    // the count it follows: a listener leaving shows within the next look
    Window w;
    w.a.remote_window = true;
    w.a.settings.remote_on = true;
    w.a.settings.remote_token = "4821";
    w.h.started = true;
    w.h.tap = std::make_shared<remote::Tap>();
    w.h.tap->listeners = 2;
    for (int i = 0; i < 3; ++i) w.frame();
    w.h.tap->listeners = 1;
    w.frame();
    EXPECT_TRUE(w.says("Sound going to 1 tablet (Listen)")) << w.shown;
    w.h.tap->listeners = 0;
    w.asked.clear();
    w.frame();
    EXPECT_FALSE(w.says("Sound going to")) << w.shown;
    EXPECT_TRUE(w.asked.empty()) << "with nobody listening the window asks for nothing";
}

// The count of connected tablets, in the theme's secondary text colour (its
// grey 9); "New code" lets every tablet go.
TEST(RemoteWindow, CountsTheTabletsAndNewCodeLetsThemGo) {
    Window w;
    w.a.remote_window = true;
    w.a.settings.remote_on = true;
    w.a.settings.remote_token = "4821";
    w.h.started = true;
    const gui::Rgba status = theme::grey(theme::THEMES[0], 9), dim = theme::grey(theme::THEMES[0], 10);
    ASSERT_FALSE(status == dim);
    for (int i = 0; i < 3; ++i) w.frame();
    EXPECT_TRUE(w.says("No tablet connected")) << w.shown;
    EXPECT_GT(w.vertices_in(status), 0) << "the status lines are in grey 9";
    EXPECT_EQ(w.vertices_in(dim), 0) << "nothing is in grey 10";
    const struct {
        std::size_t alive, gone;
        const char* line;
    } cases[] = {
        {1, 0, "1 tablet connected"},
        {1, 2, "1 tablet connected"},
        {2, 1, "2 tablets connected"},
        {3, 0, "3 tablets connected"},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard l(w.h.conns_lock);
            w.h.conns.clear();
            for (std::size_t i = 0; i < c.alive + c.gone; ++i) {
                w.h.conns.push_back(std::make_shared<remote::Conn>());
                w.h.conns.back()->alive = i < c.alive;
            }
        }
        w.frame();
        EXPECT_TRUE(w.says(c.line)) << c.line << "\nin:\n" << w.shown;
        EXPECT_FALSE(w.says("No tablet connected")) << w.shown;
    }
    {
        std::lock_guard l(w.h.conns_lock);
        w.h.conns.clear();
        for (int i = 0; i < 2; ++i) w.h.conns.push_back(std::make_shared<remote::Conn>());
    }
    w.click_label("New code", [&] { w.frame(); });
    EXPECT_TRUE(w.a.settings.remote_token.empty()) << "the pump makes the new code";
    for (const auto& c : w.h.conns) EXPECT_FALSE(c->alive.load()) << "every tablet is let go";
    w.frame();
    EXPECT_TRUE(w.says("No tablet connected")) << w.shown;
}

// In a studio frame the window comes before the remote's pump: a new code
// asked for in the window is made and handed to the server in that frame.
TEST(RemoteWindow, ANewCodeIsMadeInTheFrameItIsAskedFor) {
    Window w;
    w.whole = true;
    w.a.remote_window = true;
    w.a.settings.remote_on = true;
    w.a.settings.remote_token = "4821";
    w.h.started = true;  // no server is started here
    for (int i = 0; i < 3; ++i) w.frame();
    ASSERT_EQ(w.h.code, "4821");
    // after every frame of the click the studio has a code of four digits
    int without = 0;
    w.click_label("New code", [&] {
        w.frame();
        without += w.a.settings.remote_token.size() != 4;
    });
    EXPECT_EQ(without, 0) << "frames that ended without a code";
    const std::string made = w.a.settings.remote_token;
    EXPECT_NE(made, "4821");
    EXPECT_EQ(w.h.code, made) << "the server has the new code";
    w.frame();
    EXPECT_TRUE(w.says("Code " + made)) << w.shown;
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
