#include "hand.hpp"

#include <dlfcn.h>

#include <X11/Xlib.h>

namespace {

// The test extension's calls, from its library when it is installed.
struct Hand {
    Display* dpy = nullptr;
    int (*motion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*button)(Display*, unsigned, int, unsigned long) = nullptr;
    Hand() {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (!lib) return;
        motion = reinterpret_cast<decltype(motion)>(dlsym(lib, "XTestFakeMotionEvent"));
        button = reinterpret_cast<decltype(button)>(dlsym(lib, "XTestFakeButtonEvent"));
        dpy = motion && button ? XOpenDisplay(nullptr) : nullptr;
    }
};

Hand& hand() {
    static Hand h;
    return h;
}

}  // namespace

bool hand_to(int x, int y) {
    Hand& h = hand();
    if (!h.dpy) return false;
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

// Xlib's macros would clash with the names of the files built after this one in the same unit.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
