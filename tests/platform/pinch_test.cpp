// Touchpad pinches: XInput's pinch events (begin, updates with the scale
// since the gesture began, end) turned into a zoom factor from frame to
// frame, and the reader on a window of an X server of the test's own, which
// offers XInput 2.4 there and gathers nothing while no finger moves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include "platform/window/pinch.hpp"
#include "platform/window/window.hpp"
#include "support/xvfb.hpp"

#if __has_include(<X11/extensions/XInput2.h>)
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#define HAVE_XI_HEADERS 1
#endif

using platform::window::PinchReader;
using platform::window::PinchZoom;

namespace {

struct Step {
    int type;
    double scale;
    int flags = 0;
};

}  // namespace

TEST(Pinch, EventsBecomeZoomFactorsFrameByFrame) {
    struct Case {
        const char* what;
        std::vector<std::vector<Step>> frames;  // the events that came before each frame
        std::vector<double> factors;             // what each frame takes
    };
    constexpr int B = PinchZoom::BEGIN, U = PinchZoom::UPDATE, E = PinchZoom::END;
    const Case cases[] = {
        {"spread in steps over frames", {{{B, 1}, {U, 1.2}}, {{U, 1.5}}, {{E, 1.5}}}, {1.2, 1.25, 1}},
        {"several steps in one frame multiply", {{{B, 1}, {U, 1.1}, {U, 1.21}, {U, 0.605}, {E, 0.605}}}, {0.605}},
        {"the end's own scale counts", {{{B, 1}, {U, 2}}, {{E, 3}}}, {2, 1.5}},
        {"a cancelled end adds nothing", {{{B, 1}, {U, 2}}, {{E, 4, PinchZoom::CANCELLED}}}, {2, 1}},
        {"no begin: nothing", {{{U, 2}, {E, 3}}}, {1}},
        {"after the end: nothing", {{{B, 1}, {E, 2}, {U, 4}}}, {2}},
        {"scales that are no positive number are left out",
         {{{B, 1}, {U, 0}, {U, -2}, {U, std::numeric_limits<double>::quiet_NaN()}, {U, 2}}},
         {2}},
        {"a gesture that begins away from 1", {{{B, 0.5}, {U, 1}}}, {2}},
        {"another event type: nothing", {{{B, 1}, {30, 5}}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PinchZoom z;
        std::vector<double> got;
        for (const auto& frame : c.frames) {
            for (const Step& e : frame) z.feed(e.type, e.scale, e.flags);
            got.push_back(z.take());
        }
        ASSERT_EQ(got.size(), c.factors.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.factors[i], 1e-12) << "frame " << i;
    }
}

// A scale however large or small (and still a number) gives a factor
// within the bounds, from which a float can be made.
TEST(Pinch, FarScalesStayWithinTheBounds) {
    constexpr int B = PinchZoom::BEGIN, U = PinchZoom::UPDATE, E = PinchZoom::END;
    const double big = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        const char* what;
        std::vector<Step> steps;
        double factor;
    };
    const Case cases[] = {
        {"huge", {{B, 1}, {U, big}}, PinchZoom::MAX_FACTOR},
        {"tiny", {{B, 1}, {U, tiny}}, 1 / PinchZoom::MAX_FACTOR},
        {"from tiny to huge", {{B, tiny}, {U, big}}, PinchZoom::MAX_FACTOR},
        {"from huge to tiny", {{B, big}, {E, tiny}}, 1 / PinchZoom::MAX_FACTOR},
        {"huge steps in a row", {{B, 1}, {U, 1e200}, {U, 1e300}, {U, big}}, PinchZoom::MAX_FACTOR},
        {"huge, then back: the bound holds the rest", {{B, 1}, {U, 1e300}, {U, 2}}, 1 / PinchZoom::MAX_FACTOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PinchZoom z;
        for (const Step& e : c.steps) z.feed(e.type, e.scale, e.flags);
        const double f = z.take();
        EXPECT_DOUBLE_EQ(f, c.factor);
        EXPECT_TRUE(std::isfinite(float(f)));
        EXPECT_GT(float(f), 0.0f);
    }
}

#if HAVE_XI_HEADERS
// The events as the X library hands them over, field by field.
TEST(Pinch, XInputEventsAsTheLibraryDeliversThem) {
    auto pinch = [](int evtype, double scale, int flags = 0) {
        XIGesturePinchEvent e{};
        e.type = GenericEvent;
        e.evtype = evtype;
        e.scale = scale;
        e.flags = flags;
        e.event_x = 400;
        e.event_y = 300;
        return e;
    };
    const XIGesturePinchEvent events[] = {pinch(XI_GesturePinchBegin, 1.0), pinch(XI_GesturePinchUpdate, 1.6),
                                          pinch(XI_GesturePinchUpdate, 0.8), pinch(XI_GesturePinchEnd, 3.0, XIGesturePinchEventCancelled)};
    PinchZoom z;
    for (const auto& e : events) z.feed(e.evtype, e.scale, e.flags);
    EXPECT_NEAR(z.take(), 0.8, 1e-12);
    EXPECT_FALSE(z.active());
}
#endif

TEST(Pinch, AWindowOnTheTestsServerReadsPinchesAndGathersNoneWhileNoFingerMoves) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no window can be opened";
    testsupport::XServer x("800x600x24");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    std::string error;
    platform::window::Options o;
    o.width = 320, o.height = 200, o.min_width = 100, o.min_height = 100;
    auto w = platform::window::Window::open(o, &error);
    ASSERT_TRUE(w) << error;
    ASSERT_NE(w->x11_window(), 0u);
    {
        PinchReader r(w->x11_window(), [] {});
#if HAVE_XI_HEADERS && TDL_TEST_HAVE_XI
        EXPECT_TRUE(r.available()) << r.why_not();
        EXPECT_TRUE(r.why_not().empty());
#else
        EXPECT_FALSE(r.available());
        EXPECT_FALSE(r.why_not().empty());
#endif
        for (int i = 0; i < 3; ++i) {
            w->poll(0);
            bool active = true;
            EXPECT_EQ(r.take(&active), 1.0);
            EXPECT_FALSE(active) << "no gesture under way";
        }
    }
#if HAVE_XI_HEADERS && TDL_TEST_HAVE_XI
    {
        // a window that does not exist: the server refuses, and it says so
        PinchReader r(0x7fffff, [] {});
        EXPECT_FALSE(r.available());
        EXPECT_NE(r.why_not().find("refused"), std::string::npos) << r.why_not();
    }
#endif
    // without a window to watch it says why
    PinchReader none(0, [] {});
    EXPECT_FALSE(none.available());
    EXPECT_NE(none.why_not().find("Ctrl and the wheel zoom"), std::string::npos);
}

#if HAVE_XI_HEADERS && TDL_TEST_HAVE_XI && TDL_TEST_HAVE_X_IO_EXIT
// The server going away while the reader reads stops the reader, not the
// program: it wakes the window, gathers nothing more and no gesture stays
// under way.
TEST(Pinch, TheServerGoingAwayStopsTheReaderQuietly) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no window can be opened";
    testsupport::XServer x("320x200x24");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    // a window of its own that outlives the connection that made it, so
    // that only the reader's connection is left when the server goes
    Display* d = XOpenDisplay(x.display.c_str());
    ASSERT_NE(d, nullptr);
    const ::Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 100, 0, 0, 0);
    XSetCloseDownMode(d, RetainPermanent);
    XSync(d, False);
    XCloseDisplay(d);
    static std::atomic<bool> woken{false};
    woken = false;
    PinchReader r(win, [] { woken = true; });
    ASSERT_TRUE(r.available()) << r.why_not();
    ::kill(x.pid, SIGKILL);
    ::waitpid(x.pid, nullptr, 0);
    x.pid = -1;
    // the reader sees the connection break on its own thread
    for (int i = 0; i < 60000 && !woken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(woken) << "the window is woken to hear of it";
    EXPECT_FALSE(r.available());
    bool active = true;
    EXPECT_EQ(r.take(&active), 1.0);
    EXPECT_FALSE(active);
}
#endif
