/*
 * Drives and inspects an X server over one Xlib connection, opened on first use and then shared by
 * the calls below. Pointer moves and button presses go through XTest functions looked up at run
 * time, so the program needs no link to that library. Calls that change something end in XSync,
 * which returns once the server has processed the requests.
 */
#include "hand.hpp"

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

Display* xdisplay() {
    static Display* const d = XOpenDisplay(nullptr);
    return d;
}

// The test extension's calls, from its library when it is installed.
struct Hand {
    // Doubles as the availability flag: it stays null unless the library, both functions and the
    // connection were all obtained.
    Display* dpy = nullptr;
    int (*motion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*button)(Display*, unsigned, int, unsigned long) = nullptr;
    Hand() {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (!lib) return;
        motion = reinterpret_cast<decltype(motion)>(dlsym(lib, "XTestFakeMotionEvent"));
        button = reinterpret_cast<decltype(button)>(dlsym(lib, "XTestFakeButtonEvent"));
        dpy = motion && button ? xdisplay() : nullptr;
    }
};

Hand& hand() {
    static Hand h;
    return h;
}

int x_failed = 0;
// Replaces Xlib's default handler, which would end the process on an error such as BadWindow.
int note_error(Display*, XErrorEvent* e) {
    x_failed = e->error_code;
    return 0;
}

}  // namespace

bool hand_to(int x, int y) {
    Hand& h = hand();
    if (!h.dpy) return false;
    // Screen -1 means the one the pointer is on; the final 0 is the delay.
    h.motion(h.dpy, -1, x, y, 0);
    XSync(h.dpy, 0);
    return true;
}

bool hand_button(bool down) {
    Hand& h = hand();
    if (!h.dpy) return false;
    h.button(h.dpy, 1, down ? 1 : 0, 0);
    XSync(h.dpy, 0);
    return true;
}

bool embed_test_key(std::uintptr_t window) {
    Display* dpy = xdisplay();
    if (!dpy) return false;
    for (int type : {KeyPress, KeyRelease}) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.display = dpy;
        ev.xkey.window = static_cast<::Window>(window);
        ev.xkey.root = DefaultRootWindow(dpy);
        ev.xkey.keycode = XKeysymToKeycode(dpy, XK_a);
        ev.xkey.same_screen = 1;
        // Propagate is 0, so the event goes only to clients that selected this mask on the window
        // itself, not to its ancestors.
        XSendEvent(dpy, ev.xkey.window, 0, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XSync(dpy, 0);
    return true;
}

std::uintptr_t embed_test_window(int width, int height) {
    Display* dpy = xdisplay();
    if (!dpy) return 0;
    const int screen = DefaultScreen(dpy);
    const ::Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                           BlackPixel(dpy, screen), BlackPixel(dpy, screen));
    XMapWindow(dpy, w);
    XSync(dpy, 0);
    return static_cast<std::uintptr_t>(w);
}

std::uintptr_t xwin_parent(std::uintptr_t w) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(xdisplay(), ::Window(w), &root, &parent, &children, &n)) return 0;
    // Xlib allocates the list even though only the parent is wanted here.
    if (children) XFree(children);
    return parent;
}

std::vector<std::uintptr_t> xwin_children(std::uintptr_t w) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    std::vector<std::uintptr_t> out;
    if (!XQueryTree(xdisplay(), ::Window(w), &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) out.push_back(children[i]);
    if (children) XFree(children);
    return out;
}

std::optional<std::pair<int, int>> xwin_size(std::uintptr_t w) {
    Display* d = xdisplay();
    // Flushes out errors of earlier requests first, so they are not taken for this window's.
    XSync(d, 0);
    x_failed = 0;
    auto* old = XSetErrorHandler(note_error);
    XWindowAttributes a{};
    const bool ok = XGetWindowAttributes(d, ::Window(w), &a) != 0;
    // Errors must arrive before the old handler returns, as the handler is process-wide.
    XSync(d, 0);
    XSetErrorHandler(old);
    if (!ok || x_failed) return std::nullopt;
    return std::pair{a.width, a.height};
}

// Xlib's macros would clash with the names of the files built after this one in the same unit.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
