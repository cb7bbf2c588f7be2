#include "platform/window/held.hpp"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// GLFW's X11 accessor, declared here so that GLFW's native header (and its
// choice of window system) stays out of this file.
extern "C" Display* glfwGetX11Display(void);

namespace platform::window {

int held_modifiers() {
    Display* d = glfwGetX11Display();
    if (!d) return -1;
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return -1;
    // Alt and Super on the usual modifier slots of X11's keyboard maps
    return ((mask & ShiftMask) ? GLFW_MOD_SHIFT : 0) | ((mask & ControlMask) ? GLFW_MOD_CONTROL : 0) |
           ((mask & Mod1Mask) ? GLFW_MOD_ALT : 0) | ((mask & Mod4Mask) ? GLFW_MOD_SUPER : 0);
}

}  // namespace platform::window
