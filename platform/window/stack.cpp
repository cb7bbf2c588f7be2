#include "platform/window/stack.hpp"

#include "platform/window/window.hpp"

// after the window layer's header, whose names Xlib's macros would take
#include <X11/Xlib.h>

// GLFW's X11 accessor, declared here so that GLFW's native header (and its
// choice of window system) stays out of this file.
extern "C" Display* glfwGetX11Display(void);

namespace platform::window {

namespace {

// The child of the root that holds `w` (the window itself, or the frame a
// window manager put round it); 0 when it cannot be told.
::Window top_of(Display* d, ::Window w) {
    for (int depth = 0; w != 0 && depth < 16; ++depth) {
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == root) return w;
        w = parent;
    }
    return 0;
}

}  // namespace

std::optional<std::size_t> topmost_at(const std::vector<const Window*>& windows, int x, int y) {
    Display* d = glfwGetX11Display();
    if (!d) return std::nullopt;
    std::vector<::Window> tops;
    for (const Window* w : windows) tops.push_back(w ? top_of(d, static_cast<::Window>(w->x11_window())) : 0);
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return std::nullopt;
    std::optional<std::size_t> found;
    // the root's children come bottom first
    for (unsigned int i = n; i-- > 0;) {
        XWindowAttributes at;
        if (!XGetWindowAttributes(d, kids[i], &at) || at.map_state != IsViewable || at.c_class == InputOnly) continue;
        const int b = at.border_width;
        if (x < at.x || y < at.y || x >= at.x + at.width + 2 * b || y >= at.y + at.height + 2 * b) continue;
        for (std::size_t k = 0; k < tops.size(); ++k)
            if (tops[k] != 0 && tops[k] == kids[i]) found = k;
        break;
    }
    if (kids) XFree(kids);
    return found;
}

}  // namespace platform::window
