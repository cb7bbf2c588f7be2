// A modifier key's own press counts as held from that event on: X11 tells
// the modifiers held before a key event, so without the key folded in, a
// wheel turned right after Ctrl went down would not see Ctrl (and an
// editor's window could not be zoomed with Ctrl + wheel). The wheel turned
// over a window that has not the keyboard tells the modifiers held, which
// that window heard no key of.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

// (the window's header before Xlib's, whose macros clash with its names)
#include "platform/window/window.hpp"
#include "support/xvfb.hpp"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

namespace {

using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);

// The modifiers of the next event of `key` the window reports (none when
// none comes within a few seconds).
std::optional<int> mods_of_key(platform::window::Window& w, int key, bool down) {
    for (int i = 0; i < 500; ++i)
        for (const auto& e : w.poll(0.01))
            if (const auto* k = std::get_if<platform::window::KeyInput>(&e); k && k->key == key && k->down == down) return k->mods;
    return std::nullopt;
}

}  // namespace

// A window of its own on a private X server, holding the keyboard's focus,
// and XTest's fake key events to press keys in it.
class ModifierKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no window can be opened";
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!xtst) GTEST_SKIP() << "no XTest library to press keys with";
        fake = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
        ASSERT_TRUE(fake);
        x.emplace("640x480x24");
        ASSERT_FALSE(x->display.empty()) << "Xvfb did not start";
        std::string error;
        platform::window::Options o;
        o.width = 320, o.height = 200, o.min_width = 100, o.min_height = 100;
        win = platform::window::Window::open(o, &error);
        ASSERT_TRUE(win) << error;
        d = XOpenDisplay(x->display.c_str());
        ASSERT_TRUE(d);
        XSetInputFocus(d, static_cast<::Window>(win->x11_window()), RevertToParent, CurrentTime);
        XSync(d, False);
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
        win.reset();
    }
    FakeKey fake = nullptr;
    std::optional<testsupport::XServer> x;
    std::unique_ptr<platform::window::Window> win;
    Display* d = nullptr;
};

TEST_F(ModifierKeys, AModifierKeysOwnPressCountsAsHeld) {
    const struct {
        KeySym sym;
        int key, bit;
    } keys[] = {{XK_Control_L, GLFW_KEY_LEFT_CONTROL, GLFW_MOD_CONTROL}, {XK_Shift_L, GLFW_KEY_LEFT_SHIFT, GLFW_MOD_SHIFT},
                {XK_Alt_L, GLFW_KEY_LEFT_ALT, GLFW_MOD_ALT}};
    for (const auto& k : keys) {
        const unsigned int code = XKeysymToKeycode(d, k.sym);
        ASSERT_NE(code, 0u);
        fake(d, code, True, CurrentTime);
        XSync(d, False);
        const auto pressed = mods_of_key(*win, k.key, true);
        ASSERT_TRUE(pressed) << "the press came";
        EXPECT_TRUE(*pressed & k.bit) << "held from its own press on";
        fake(d, code, False, CurrentTime);
        XSync(d, False);
        const auto released = mods_of_key(*win, k.key, false);
        ASSERT_TRUE(released) << "the release came";
        EXPECT_FALSE(*released & k.bit) << "not held once let go";
    }
}

// Both keys of a pair down: letting one go keeps the modifier held, letting
// the other go too lets it go. (A window of its own: GLFW on X11 drops a
// key's press that comes within the same millisecond as its last press.)
TEST_F(ModifierKeys, AModifierStaysHeldWhileTheOtherKeyOfItsPairIsDown) {
    const struct {
        KeySym first, second;
        int first_key, second_key, bit;
    } pairs[] = {{XK_Control_L, XK_Control_R, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_MOD_CONTROL},
                 {XK_Shift_R, XK_Shift_L, GLFW_KEY_RIGHT_SHIFT, GLFW_KEY_LEFT_SHIFT, GLFW_MOD_SHIFT}};
    for (const auto& p : pairs) {
        const unsigned int a = XKeysymToKeycode(d, p.first), b = XKeysymToKeycode(d, p.second);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        fake(d, a, True, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(mods_of_key(*win, p.first_key, true)) << "the press came";
        fake(d, b, True, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(mods_of_key(*win, p.second_key, true)) << "the press came";
        fake(d, a, False, CurrentTime);
        XSync(d, False);
        const auto one = mods_of_key(*win, p.first_key, false);
        ASSERT_TRUE(one) << "the release came";
        EXPECT_TRUE(*one & p.bit) << "still held by the other key";
        fake(d, b, False, CurrentTime);
        XSync(d, False);
        const auto both = mods_of_key(*win, p.second_key, false);
        ASSERT_TRUE(both) << "the release came";
        EXPECT_FALSE(*both & p.bit) << "not held once both are let go";
    }
}

// Ctrl held while another window has the keyboard: the wheel turned over
// ours says Ctrl is held, and once Ctrl is let go that it is not.
TEST(Windows, TheWheelOverAWindowWithoutTheKeyboardTellsTheModifiersHeld) {
    if (!testsupport::have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no window can be opened";
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!xtst) GTEST_SKIP() << "no XTest library to press keys with";
    const auto fake = reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent"));
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    const auto button = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
    const auto motion = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
    ASSERT_TRUE(fake && button && motion);
    testsupport::XServer x("640x480x24");
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    std::string error;
    platform::window::Options o;
    o.width = 320, o.height = 200, o.min_width = 100, o.min_height = 100;
    o.position = std::pair{0, 0};
    auto win = platform::window::Window::open(o, &error);
    ASSERT_TRUE(win) << error;
    Display* d = XOpenDisplay(x.display.c_str());
    ASSERT_TRUE(d);
    // another program's window, beside ours, has the keyboard
    const ::Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 400, 300, 100, 100, 0, 0, 0);
    XMapWindow(d, other);
    XSync(d, False);
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    motion(d, -1, 100, 100, CurrentTime);
    XSync(d, False);
    const unsigned int ctrl = XKeysymToKeycode(d, XK_Control_L);
    ASSERT_NE(ctrl, 0u);
    // the modifiers of the next wheel event the window reports, after a turn down
    auto wheel_mods = [&]() -> std::optional<int> {
        button(d, 5, True, CurrentTime);
        button(d, 5, False, CurrentTime);
        XSync(d, False);
        for (int i = 0; i < 500; ++i)
            for (const auto& e : win->poll(0.01))
                if (const auto* w = std::get_if<platform::window::Wheel>(&e)) return w->mods;
        return std::nullopt;
    };
    const struct {
        const char* what;
        bool held;
    } cases[] = {{"Ctrl held", true}, {"Ctrl let go", false}, {"Ctrl held again", true}, {"let go again", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake(d, ctrl, c.held ? True : False, CurrentTime);
        XSync(d, False);
        const auto mods = wheel_mods();
        ASSERT_TRUE(mods) << "the wheel came";
        ASSERT_GE(*mods, 0) << "the window system told the modifiers";
        EXPECT_EQ((*mods & GLFW_MOD_CONTROL) != 0, c.held);
        EXPECT_FALSE(*mods & GLFW_MOD_SHIFT);
    }
    XDestroyWindow(d, other);
    XCloseDisplay(d);
    win.reset();
}
