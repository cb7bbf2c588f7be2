#include "platform/window/window.hpp"

#include "platform/window/held.hpp"
#include "platform/window/pinch.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace platform::window {

namespace {

// The modifiers held once a key event has happened: X11 tells those held
// before it, so a modifier key's own press (or release) is folded in here,
// and the wheel or a click right after it sees the modifier as held. A
// modifier let go while the other key of its pair (left or right) is still
// down stays held.
int with_own_modifier(GLFWwindow* h, int key, int action, int mods) {
    int bit = 0, other = 0;
    switch (key) {
        case GLFW_KEY_LEFT_SHIFT: bit = GLFW_MOD_SHIFT, other = GLFW_KEY_RIGHT_SHIFT; break;
        case GLFW_KEY_RIGHT_SHIFT: bit = GLFW_MOD_SHIFT, other = GLFW_KEY_LEFT_SHIFT; break;
        case GLFW_KEY_LEFT_CONTROL: bit = GLFW_MOD_CONTROL, other = GLFW_KEY_RIGHT_CONTROL; break;
        case GLFW_KEY_RIGHT_CONTROL: bit = GLFW_MOD_CONTROL, other = GLFW_KEY_LEFT_CONTROL; break;
        case GLFW_KEY_LEFT_ALT: bit = GLFW_MOD_ALT, other = GLFW_KEY_RIGHT_ALT; break;
        case GLFW_KEY_RIGHT_ALT: bit = GLFW_MOD_ALT, other = GLFW_KEY_LEFT_ALT; break;
        case GLFW_KEY_LEFT_SUPER: bit = GLFW_MOD_SUPER, other = GLFW_KEY_RIGHT_SUPER; break;
        case GLFW_KEY_RIGHT_SUPER: bit = GLFW_MOD_SUPER, other = GLFW_KEY_LEFT_SUPER; break;
        default: return mods;
    }
    // (the key states GLFW keeps itself: no round trip to the display)
    const bool held = action != GLFW_RELEASE || glfwGetKey(h, other) == GLFW_PRESS;
    return held ? (mods | bit) : (mods & ~bit);
}

}  // namespace


namespace {

std::mutex g_init_lock;
int g_windows = 0;
// Counts the displays' changes (one plugged in or taken away), so that each
// window reads again what depends on its display. Main thread only: the
// system calls back from the event poll.
unsigned g_displays = 0;
std::string g_last_error;

void on_error(int, const char* text) { g_last_error = text ? text : "unknown window-system error"; }

}  // namespace

struct Window::State {
    std::vector<Event> events;
    double mx = 0, my = 0;
    GLFWcursor* cursors[8] = {};
    int before[4] = {0, 0, 0, 0};  // where the window was before full screen
    bool damaged = true;           // a new window shows nothing yet
    bool placed = true;            // moved or resized since asked (a new window is placed)
    unsigned displays = 0;         // the displays' changes counted when last asked
    std::unique_ptr<PinchReader> pinch;  // the touchpad's pinch gestures, when asked for
    bool pinching = false;               // a pinch was under way at the last poll
};

std::unique_ptr<Window> Window::open(const Options& o, std::string* error) {
    std::lock_guard lock(g_init_lock);
    glfwSetErrorCallback(on_error);
    if (g_windows == 0 && !glfwInit()) {
        if (error) *error = "No display: " + g_last_error;
        return nullptr;
    }
    glfwSetMonitorCallback([](GLFWmonitor*, int) { ++g_displays; });
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, o.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* share = o.share ? o.share->handle() : nullptr;
    GLFWwindow* w = glfwCreateWindow(o.width, o.height, o.title.c_str(), nullptr, share);
    if (!w) {
        if (error) *error = "The window could not be opened: " + g_last_error;
        if (g_windows == 0) glfwTerminate();
        return nullptr;
    }
    ++g_windows;
    std::unique_ptr<Window> win(new Window());
    win->w_ = w;
    win->state_ = std::make_unique<State>();
    glfwSetWindowSizeLimits(w, o.min_width, o.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (o.position) glfwSetWindowPos(w, o.position->first, o.position->second);
    if (o.icon_size > 0 && o.icon.size() == std::size_t(o.icon_size) * o.icon_size * 4) {
        GLFWimage img{o.icon_size, o.icon_size, const_cast<unsigned char*>(o.icon.data())};
        glfwSetWindowIcon(w, 1, &img);
    }
    glfwSetWindowUserPointer(w, win.get());
    auto self = [](GLFWwindow* h) { return static_cast<Window*>(glfwGetWindowUserPointer(h))->state_.get(); };
    glfwSetCursorPosCallback(w, [](GLFWwindow* h, double x, double y) {
        auto* s = static_cast<Window*>(glfwGetWindowUserPointer(h))->state_.get();
        s->mx = x, s->my = y;
        s->events.push_back(MouseMove{x, y});
    });
    (void)self;
    glfwSetCursorEnterCallback(w, [](GLFWwindow* h, int entered) {
        if (!entered) static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->events.push_back(Leave{});
    });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* h, int b, int action, int mods) {
        if (b > 2) return;
        static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->events.push_back(MouseButton{b, action == GLFW_PRESS, mods});
    });
    glfwSetScrollCallback(w, [](GLFWwindow* h, double dx, double dy) {
        // GLFW's wheel tells no modifiers. The window with the keyboard heard
        // them as keys, in order with the wheel; one without it heard none,
        // so the server says what is held (as it is now, not when the wheel
        // turned: only there, where nothing better is known)
        const int mods = glfwGetWindowAttrib(h, GLFW_FOCUSED) ? -1 : held_modifiers();
        static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->events.push_back(Wheel{dx, dy, mods});
    });
    glfwSetKeyCallback(w, [](GLFWwindow* h, int key, int sc, int action, int mods) {
        static_cast<Window*>(glfwGetWindowUserPointer(h))
            ->state_->events.push_back(KeyInput{key, sc, action != GLFW_RELEASE, action == GLFW_REPEAT, with_own_modifier(h, key, action, mods)});
    });
    glfwSetCharCallback(w, [](GLFWwindow* h, unsigned int c) {
        static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->events.push_back(TextInput{c});
    });
    glfwSetDropCallback(w, [](GLFWwindow* h, int n, const char** paths) {
        auto* s = static_cast<Window*>(glfwGetWindowUserPointer(h))->state_.get();
        FileDrop d{{}, s->mx, s->my};
        for (int i = 0; i < n; ++i) d.paths.emplace_back(paths[i]);
        s->events.push_back(std::move(d));
    });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* h) { static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->damaged = true; });
    glfwSetWindowPosCallback(w, [](GLFWwindow* h, int, int) { static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->placed = true; });
    glfwSetWindowSizeCallback(w, [](GLFWwindow* h, int, int) { static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->placed = true; });
    // coming back to a window is when the room its display leaves may have
    // changed without a move (a panel shown, the resolution changed)
    glfwSetWindowFocusCallback(w, [](GLFWwindow* h, int focused) {
        if (focused) static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->placed = true;
    });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* h, int, int) {
        static_cast<Window*>(glfwGetWindowUserPointer(h))->state_->damaged = true;
    });
#ifdef GLFW_RESIZE_ALL_CURSOR
    constexpr int move = GLFW_RESIZE_ALL_CURSOR;
#else
    constexpr int move = GLFW_HAND_CURSOR;  // this GLFW has no four-way arrow
#endif
    const int shapes[8] = {GLFW_ARROW_CURSOR,   GLFW_HAND_CURSOR, GLFW_IBEAM_CURSOR,     GLFW_HRESIZE_CURSOR,
                           GLFW_VRESIZE_CURSOR, GLFW_HAND_CURSOR, GLFW_CROSSHAIR_CURSOR, move};
    for (int i = 0; i < 8; ++i) win->state_->cursors[i] = glfwCreateStandardCursor(shapes[i]);
    if (o.pinch) {
        win->state_->pinch = std::make_unique<PinchReader>(win->x11_window(), [] { glfwPostEmptyEvent(); });
        if (!win->state_->pinch->available()) std::fprintf(stderr, "%s\n", win->state_->pinch->why_not().c_str());
    }
    glfwMakeContextCurrent(w);
    // only the first window waits for the display, so that a frame that
    // shows several windows waits once
    glfwSwapInterval(o.share ? 0 : 1);
    return win;
}

Window::~Window() {
    state_->pinch.reset();
    std::lock_guard lock(g_init_lock);
    for (auto* c : state_->cursors)
        if (c) glfwDestroyCursor(c);
    glfwDestroyWindow(w_);
    if (--g_windows == 0) glfwTerminate();
}

std::vector<Event> Window::poll(double timeout) {
    if (timeout == 0) glfwPollEvents();
    else if (timeout < 0) glfwWaitEvents();
    else glfwWaitEventsTimeout(timeout);
    if (state_->pinch) {
        bool active = false;
        const double f = state_->pinch->take(&active);
        // a step that zoomed, and the gesture's begin and end even without one
        if (f != 1 || active != state_->pinching) state_->events.push_back(Pinch{f, active});
        state_->pinching = active;
    }
    return std::exchange(state_->events, {});
}

std::vector<Event> Window::take_events() { return std::exchange(state_->events, {}); }

void Window::wake() { glfwPostEmptyEvent(); }
bool Window::focused() const { return glfwGetWindowAttrib(w_, GLFW_FOCUSED) != 0; }
void Window::raise() {
    glfwShowWindow(w_);
    glfwFocusWindow(w_);
}
bool Window::should_close() const { return glfwWindowShouldClose(w_); }
void Window::close() { glfwSetWindowShouldClose(w_, GLFW_TRUE); }
void Window::make_current() { glfwMakeContextCurrent(w_); }
void Window::swap() { glfwSwapBuffers(w_); }
bool Window::take_damage() { return std::exchange(state_->damaged, false); }

bool Window::take_placed() {
    const bool displays = std::exchange(state_->displays, g_displays) != g_displays;
    return std::exchange(state_->placed, false) || displays;
}
void Window::size(int& w, int& h) const { glfwGetWindowSize(w_, &w, &h); }

void Window::position(int& x, int& y) const {
    x = y = 0;
    glfwGetWindowPos(w_, &x, &y);
}
void Window::framebuffer(int& w, int& h) const { glfwGetFramebufferSize(w_, &w, &h); }
void Window::cursor(double& x, double& y) const {
    x = y = 0;
    glfwGetCursorPos(w_, &x, &y);
}

float Window::pixels_per_point() const {
    int w = 0, h = 0, fw = 0, fh = 0;
    size(w, h);
    framebuffer(fw, fh);
    return w > 0 ? static_cast<float>(fw) / static_cast<float>(w) : 1.0f;
}

// GLFW's X11 accessor, declared here with XID's own type so that Xlib's
// macros stay out of this file.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

std::uintptr_t Window::x11_window() const { return w_ ? static_cast<std::uintptr_t>(glfwGetX11Window(w_)) : 0; }

bool Window::minimized() const { return glfwGetWindowAttrib(w_, GLFW_ICONIFIED) != 0; }
void Window::set_above(bool on) { glfwSetWindowAttrib(w_, GLFW_FLOATING, on ? GLFW_TRUE : GLFW_FALSE); }

void Window::set_cursor(CursorShape c) { glfwSetCursor(w_, state_->cursors[static_cast<int>(c)]); }

std::string Window::clipboard() const {
    const char* t = glfwGetClipboardString(w_);
    return t ? t : "";
}

void Window::set_clipboard(const std::string& text) { glfwSetClipboardString(w_, text.c_str()); }
void Window::set_title(const std::string& title) { glfwSetWindowTitle(w_, title.c_str()); }

bool Window::full_screen() const { return glfwGetWindowMonitor(w_) != nullptr; }

void Window::set_full_screen(bool on) {
    if (on == full_screen()) return;
    if (!on) {
        const int* b = state_->before;
        place(b[0], b[1], std::max(b[2], 1), std::max(b[3], 1));
        return;
    }
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(w_, &x, &y);
    glfwGetWindowSize(w_, &w, &h);
    state_->before[0] = x, state_->before[1] = y, state_->before[2] = w, state_->before[3] = h;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (count <= 0 || !monitors) return;
    GLFWmonitor* chosen = monitors[0];
    const int cx = x + w / 2, cy = y + h / 2;
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode && cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) {
            chosen = monitors[i];
            break;
        }
    }
    const GLFWvidmode* mode = glfwGetVideoMode(chosen);
    if (!mode) return;
    glfwSetWindowMonitor(w_, chosen, 0, 0, mode->width, mode->height, mode->refreshRate);
}

void Window::resize(int w, int h) { glfwSetWindowSize(w_, w, h); }

std::optional<std::pair<int, int>> Window::screen_room() const {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (count <= 0 || !monitors) return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(w_, &x, &y);
    glfwGetWindowSize(w_, &w, &h);
    const int cx = x + w / 2, cy = y + h / 2;
    GLFWmonitor* chosen = monitors[0];
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0, mw = 0, mh = 0;
        glfwGetMonitorWorkarea(monitors[i], &mx, &my, &mw, &mh);
        if (cx >= mx && cx < mx + mw && cy >= my && cy < my + mh) {
            chosen = monitors[i];
            break;
        }
    }
    int mx = 0, my = 0, mw = 0, mh = 0;
    glfwGetMonitorWorkarea(chosen, &mx, &my, &mw, &mh);
    if (mw <= 0 || mh <= 0) return std::nullopt;
    return std::pair{mw, mh};
}

int Window::title_bar() const {
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(w_, &left, &top, &right, &bottom);
    return std::max(0, top);
}

void Window::set_aspect(int w, int h) {
    if (w >= 1 && h >= 1) glfwSetWindowAspectRatio(w_, w, h);
    else glfwSetWindowAspectRatio(w_, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

void Window::place(int x, int y, int w, int h) {
    if (full_screen()) glfwSetWindowMonitor(w_, nullptr, x, y, w, h, GLFW_DONT_CARE);
    else {
        glfwSetWindowPos(w_, x, y);
        glfwSetWindowSize(w_, w, h);
    }
}

}  // namespace platform::window
