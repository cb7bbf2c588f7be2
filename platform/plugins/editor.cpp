/*
 * Hosts a plug-in's X11 editor through suil in a window that stands alone or lies inside another.
 * `Editor::open` makes an `X11Editor`, whose `make` creates the window first, then the editor
 * inside it, and sends it the control values. After that the caller drives it with `idle`, which
 * handles window events, the editor's own idle work and changed controls. Values the editor sets
 * come back through `port_write`; `sent_` remembers what the editor last knew, so that values are
 * not sent back and forth. Calls that may meet a vanished window run under an `ErrorTrap`.
 */
#include "platform/plugins/editor.hpp"

#include <X11/Xatom.h>
#include <dlfcn.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <lv2/data-access/data-access.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform::plugins {

namespace {

// The studio's own connection for editor windows, opened on first use.
Display* display() {
    // The result is kept for the whole run, a failed opening included, so later calls do not try
    // again. An unset or empty DISPLAY gives null without a call to Xlib.
    static Display* dpy = [] {
        const char* name = std::getenv("DISPLAY");
        Display* d = name && *name ? XOpenDisplay(nullptr) : nullptr;
        // a key held down repeats as presses alone, without releases between them
        if (d) XkbSetDetectableAutoRepeat(d, True, nullptr);
        return d;
    }();
    return dpy;
}

constexpr int MIN_W = 200, MIN_H = 100;

// X errors of the calls it covers are noted instead of ending the program
// (Xlib's own handler exits).
class ErrorTrap {
public:
    explicit ErrorTrap(Display* dpy) : dpy_(dpy) {
        // X errors arrive later than the request that caused them. This sync lets errors of
        // earlier calls reach the old handler; the one in the destructor brings in those of the
        // covered calls while this handler still stands.
        XSync(dpy_, False);
        error_ = 0;
        old_ = XSetErrorHandler(handler);
    }
    ~ErrorTrap() {
        XSync(dpy_, False);
        XSetErrorHandler(old_);
    }
    bool failed() {
        XSync(dpy_, False);
        return error_ != 0;
    }

private:
    static int handler(Display*, XErrorEvent* e) {
        error_ = e->error_code;
        return 0;
    }
    // Static because Xlib gives its handler no pointer of ours. A trap made inside another would
    // set it back to 0, so they are not to be nested.
    static inline int error_ = 0;
    Display* dpy_;
    int (*old_)(Display*, XErrorEvent*) = nullptr;
};

class X11Editor final : public Editor {
public:
    X11Editor(const EditorSource& src, Display* dpy) : src_(src), dpy_(dpy) {}

    ~X11Editor() override {
        ErrorTrap trap(dpy_);  // the window it lay in may have gone, taking this one with it
        // The editor goes before its host and before the window, since its widget lies in that
        // window.
        if (ui_) suil_instance_free(ui_);
        if (host_) suil_host_free(host_);
        if (win_) XDestroyWindow(dpy_, win_);
        XFlush(dpy_);
    }

    bool make(const std::string& title, std::string& error) {
        const int screen = DefaultScreen(dpy_);
        win_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 200, 200, 600, 400, 0, BlackPixel(dpy_, screen),
                                   BlackPixel(dpy_, screen));
        if (!win_) {
            error = "no window could be made for the editor of " + src_.name;
            return false;
        }
        XStoreName(dpy_, win_, title.c_str());
        wm_delete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy_, win_, &wm_delete_, 1);
        // `SubstructureNotifyMask` reports size changes of the editor's widget, a child of this
        // window; `idle` answers them with `fit`.
        XSelectInput(dpy_, win_, StructureNotifyMask | SubstructureNotifyMask | KeyPressMask | KeyReleaseMask);

        ErrorTrap trap(dpy_);
        // An editor's library stays loaded once used, like the plug-ins'
        // own: toolkits keep state in statics that does not survive reloading.
        dlopen(src_.binary_path.c_str(), RTLD_NOW | RTLD_NODELETE);
        host_ = suil_host_new(port_write, port_index, nullptr, nullptr);
        // The editor may use these two for as long as it lives, so they are members and not
        // locals. It may also call `ui_resize` or `port_write` while it is still being made: the
        // window exists by now, and `port_write` copes with a `sent_` that has no size yet.
        resize_ = LV2UI_Resize{this, ui_resize};
        extension_ = LV2_Extension_Data_Feature{src_.extension_data};
        LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(win_)};
        LV2_Feature resize{LV2_UI__resize, &resize_};
        LV2_Feature map{LV2_URID__map, src_.map};
        LV2_Feature unmap{LV2_URID__unmap, src_.unmap};
        LV2_Feature instance{LV2_INSTANCE_ACCESS_URI, src_.lv2_handle};
        LV2_Feature data{LV2_DATA_ACCESS_URI, &extension_};
        LV2_Feature idle{LV2_UI__idleInterface, nullptr};
        const LV2_Feature* features[] = {&parent, &resize, &map, &unmap, &instance, &data, &idle, nullptr};
        ui_ = suil_instance_new(host_, this, LV2_UI__X11UI, src_.plugin_uri.c_str(), src_.ui_uri.c_str(),
                                src_.ui_type_uri.c_str(), src_.bundle_path.c_str(), src_.binary_path.c_str(), features);
        if (!ui_) {
            error = "the editor of " + src_.name + " would not start";
            return false;
        }
        idle_ = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(ui_, LV2_UI__idleInterface));
        child_ = reinterpret_cast<Window>(suil_instance_get_widget(ui_));
        // the keys the editor's own widget takes reach us too (for playing notes)
        if (child_) XSelectInput(dpy_, child_, KeyPressMask | KeyReleaseMask);
        // Every control's value, so that the editor starts where the plug-in is.
        for (std::uint32_t port : src_.controls) send(port, src_.read(port));
        XSync(dpy_, False);
        fit();
        return true;
    }

    void idle() override {
        ErrorTrap trap(dpy_);  // the editor's window may go away under a query
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == ClientMessage && ev.xclient.window == win_ &&
                static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete_) {
                hide();
            } else if (ev.type == ConfigureNotify && ev.xconfigure.window == child_) {
                fit();
            } else if ((ev.type == KeyPress || ev.type == KeyRelease) &&
                       (ev.xkey.window == win_ || ev.xkey.window == child_)) {
                key(ev.xkey);
            }
        }
        // A result other than 0 means that the editor was closed from its own side.
        if (idle_ && idle_->idle(suil_instance_get_handle(ui_)) != 0) hide();
        // Sends only what differs from the value the editor last got or set itself.
        for (std::size_t i = 0; i < src_.controls.size(); ++i) {
            const float v = src_.read(src_.controls[i]);
            if (v != sent_[i]) send(src_.controls[i], v);
        }
        XFlush(dpy_);
    }

    void set_title(const std::string& title) override {
        XStoreName(dpy_, win_, title.c_str());
        XFlush(dpy_);
    }
    void show() override {
        if (parent_) {
            // out of the window it lay in, into one of its own
            XUnmapWindow(dpy_, win_);
            XReparentWindow(dpy_, win_, DefaultRootWindow(dpy_), 200, 200);
            parent_ = 0;
            inside_ = false;
        }
        XMapRaised(dpy_, win_);
        XSync(dpy_, False);
        shown_ = true;
    }
    void hide() override {
        // `parent_` is kept, so a later `embed` into the same window only has to map this one
        // again.
        XUnmapWindow(dpy_, win_);
        XFlush(dpy_);
        shown_ = false;
        inside_ = false;
    }
    bool visible() const override { return shown_ && !parent_; }

    bool embed(std::uintptr_t parent, int x, int y) override {
        if (!parent) return false;
        ErrorTrap trap(dpy_);
        const Window p = static_cast<Window>(parent);
        if (p != parent_) {
            XWindowAttributes a;
            // A parent that is gone shows itself here, before our window is unmapped or moved.
            if (!XGetWindowAttributes(dpy_, p, &a) || trap.failed()) return false;
            XUnmapWindow(dpy_, win_);
            inside_ = false;  // shown again in the new window below
            XReparentWindow(dpy_, win_, p, x, y);
            if (trap.failed()) return false;
            parent_ = p;
            at_x_ = x;
            at_y_ = y;
        } else if (x != at_x_ || y != at_y_) {
            XMoveWindow(dpy_, win_, x, y);
            at_x_ = x;
            at_y_ = y;
        }
        // Mapped only when not yet shown there, so repeated calls with the same place do not raise
        // it over its neighbours each time.
        if (!inside_) XMapRaised(dpy_, win_);
        shown_ = inside_ = true;
        XFlush(dpy_);
        return !trap.failed();
    }
    std::uintptr_t embedded() const override { return inside_ ? static_cast<std::uintptr_t>(parent_) : 0; }
    std::uintptr_t window() const override { return static_cast<std::uintptr_t>(win_); }
    std::vector<KeyStroke> take_keys() override { return std::exchange(keys_, {}); }
    std::pair<int, int> size() const override { return {w_, h_}; }

    Picture capture() override {
        Picture pic;
        if (!shown_) return pic;
        ErrorTrap trap(dpy_);
        // Only what lies on the screen can be read.
        int x0 = 0, y0 = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), 0, 0, &x0, &y0, &child);
        const int screen = DefaultScreen(dpy_);
        // A window 600 wide whose left edge is at 1500 on a screen 1920 wide gives min(600, 420),
        // so 420 columns are read.
        const int w = std::min(w_, DisplayWidth(dpy_, screen) - std::max(x0, 0));
        const int h = std::min(h_, DisplayHeight(dpy_, screen) - std::max(y0, 0));
        if (w <= 0 || h <= 0) return pic;
        XImage* img = XGetImage(dpy_, win_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!img || trap.failed()) {
            if (img) XDestroyImage(img);
            return pic;
        }
        pic.width = w;
        pic.height = h;
        pic.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(img, x, y);
                std::uint8_t* o = &pic.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x) * 4];
                // The masks say where a colour lies in the pixel: with a green mask of 0xff00 the
                // shift is 8, and pixel 0x123456 gives 0x34.
                o[0] = static_cast<std::uint8_t>((p & img->red_mask) >> shift(img->red_mask));
                o[1] = static_cast<std::uint8_t>((p & img->green_mask) >> shift(img->green_mask));
                o[2] = static_cast<std::uint8_t>((p & img->blue_mask) >> shift(img->blue_mask));
                o[3] = 255;
            }
        XDestroyImage(img);
        return pic;
    }

private:
    // Counts the zero bits below the mask; the test for 0 keeps an empty mask from looping
    // forever.
    static int shift(unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    }

    // A key of the editor's window, as the studio's keyboard player reads it.
    void key(XKeyEvent& e) {
        // Index 0 is the key without Shift, so a letter reads the same with Shift held.
        const KeySym sym = XLookupKeysym(&e, 0);
        char k = 0;
        if (sym >= XK_a && sym <= XK_z) k = static_cast<char>('A' + (sym - XK_a));
        else if (sym >= XK_A && sym <= XK_Z) k = static_cast<char>('A' + (sym - XK_A));
        else if (sym == XK_semicolon) k = ';';
        else if (sym == XK_space) k = ' ';
        if (!k) return;
        const bool down = e.type == KeyPress;
        // Pressing A, holding it and letting go gives down, down with `repeat`, then up. `down_`
        // is what tells the first press from the repeats.
        const auto held = std::find(down_.begin(), down_.end(), k);
        keys_.push_back({k, down, down && held != down_.end()});
        if (down && held == down_.end()) down_.push_back(k);
        if (!down && held != down_.end()) down_.erase(held);
    }

    void send(std::uint32_t port, float v) {
        const auto it = std::find(src_.controls.begin(), src_.controls.end(), port);
        if (it == src_.controls.end()) return;
        // NaN equals nothing, so a place not yet filled counts as changed.
        sent_.resize(src_.controls.size(), NAN);
        // Noted before the editor is told: if it answers at once through `port_write`, the value
        // it gives there is the one that stays.
        sent_[static_cast<std::size_t>(it - src_.controls.begin())] = v;
        suil_instance_port_event(ui_, port, sizeof(float), 0, &v);
    }

    // The window takes the editor's size; an editor that says it is tiny
    // gets 600 x 400.
    void fit() {
        int w = 0, h = 0;
        if (child_) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, child_, &a)) {
                w = a.width;
                h = a.height;
            }
        }
        // A widget of 10 x 300 gives 600 x 400. One of 300 x 50 is not tiny and goes on to
        // `set_size`, which raises it to 300 x 100.
        if (w <= 10 || h <= 10) {
            w = 600;
            h = 400;
        }
        set_size(w, h);
    }

    void set_size(int w, int h) {
        w = std::max(w, MIN_W);
        h = std::max(h, MIN_H);
        // Ends the circle in which a new size brings an event, the event calls `fit`, and `fit`
        // sets the size again.
        if (w == w_ && h == h_) return;
        w_ = w;
        h_ = h;
        XResizeWindow(dpy_, win_, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = w;
        hints.min_height = hints.max_height = h;
        XSetWMNormalHints(dpy_, win_, &hints);  // not resizable by hand
    }

    static void port_write(SuilController c, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                           const void* buffer) {
        auto* self = static_cast<X11Editor*>(c);
        if (protocol != 0 || size != sizeof(float) || !buffer) return;  // only control values
        float v = 0.0f;
        std::memcpy(&v, buffer, sizeof v);
        if (!std::isfinite(v)) return;
        // If the receiver limits the value, `sent_` still holds what the editor said, so the next
        // `idle` sees a difference and sends the limited one back: 2.0 set where 1.0 is the most
        // returns as 1.0.
        self->src_.write(port, v);
        const auto it = std::find(self->src_.controls.begin(), self->src_.controls.end(), port);
        if (it != self->src_.controls.end() && self->sent_.size() == self->src_.controls.size())
            self->sent_[static_cast<std::size_t>(it - self->src_.controls.begin())] = v;
    }

    static std::uint32_t port_index(SuilController c, const char* symbol) {
        auto* self = static_cast<X11Editor*>(c);
        return symbol && self->src_.index_of ? self->src_.index_of(symbol) : LV2UI_INVALID_PORT_INDEX;
    }

    static int ui_resize(LV2UI_Feature_Handle h, int w, int hh) {
        static_cast<X11Editor*>(h)->set_size(w, hh);
        return 0;
    }

    EditorSource src_;
    Display* dpy_ = nullptr;
    Window win_ = 0, child_ = 0;
    Window parent_ = 0;  // the window it was put into (0: a window of its own)
    int at_x_ = 0, at_y_ = 0;
    bool inside_ = false;  // shown inside `parent_`
    std::vector<KeyStroke> keys_;  // taken by the next take_keys
    std::vector<char> down_;       // keys held down
    Atom wm_delete_ = 0;
    SuilHost* host_ = nullptr;
    SuilInstance* ui_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    LV2UI_Resize resize_{};
    LV2_Extension_Data_Feature extension_{};
    // By place in `src_.controls`, not by port index.
    std::vector<float> sent_;
    int w_ = 0, h_ = 0;
    bool shown_ = false;
};

}  // namespace

bool editor_type_supported(const char* ui_type_uri) {
    return ui_type_uri && suil_ui_supported(LV2_UI__X11UI, ui_type_uri) != 0;
}

std::unique_ptr<Editor> Editor::open(const EditorSource& source, const std::string& title, std::string& error) {
    Display* dpy = display();
    if (!dpy) {
        error = "no display is open for the editor of " + source.name;
        return nullptr;
    }
    // A failed `make` drops the object here, and its destructor frees whatever had been created.
    auto ed = std::make_unique<X11Editor>(source, dpy);
    if (!ed->make(title, error)) return nullptr;
    return ed;
}

}  // namespace platform::plugins
