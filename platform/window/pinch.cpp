#include "platform/window/pinch.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#if TDL_HAVE_XI
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace platform::window {

void PinchZoom::feed(int evtype, double scale, int flags) {
    if (!std::isfinite(scale) || scale <= 0) return;
    if (evtype == BEGIN) {
        active_ = true;
        last_ = scale;
        return;
    }
    if ((evtype != UPDATE && evtype != END) || !active_) return;
    if (!(evtype == END && (flags & CANCELLED))) {
        // a scale however far out keeps the factor a number a float holds
        factor_ = std::clamp(factor_ * (scale / last_), 1 / MAX_FACTOR, MAX_FACTOR);
        last_ = scale;
    }
    if (evtype == END) active_ = false;
}

double PinchZoom::take() {
    const double f = factor_;
    factor_ = 1;
    return f;
}

#if TDL_HAVE_XI

namespace {

// X errors of the calls it covers on one connection are noted instead of
// ending the program (Xlib's own handler exits). Xlib keeps one handler for
// the whole process, so the trap is made on the window's thread only.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* dpy) : dpy_(dpy) {
        XSync(dpy_, False);
        watched_ = dpy_;
        error_ = 0;
        old_ = XSetErrorHandler(handler);
    }
    ~ErrorTrap() {
        XSync(dpy_, False);
        XSetErrorHandler(old_);
        watched_ = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Whether a call so far failed (waits for the server's answers).
    bool failed() {
        XSync(dpy_, False);
        return error_ != 0;
    }

private:
    static int handler(Display* d, XErrorEvent* e) {
        if (d == watched_) error_ = e->error_code;
        return 0;
    }
    static inline std::atomic<Display*> watched_{nullptr};
    static inline std::atomic<int> error_{0};
    Display* dpy_;
    int (*old_)(Display*, XErrorEvent*) = nullptr;
};

#if TDL_HAVE_X_IO_EXIT_HANDLER
// Xlib's handler of a broken connection is one for the whole process, and
// its default ends the program. For the readers' own connections it returns,
// so that the connection's exit handler runs and the reader stops; any other
// connection's loss goes to the handler there was before.
class LostConnections {
public:
    static void watch(Display* d) {
        std::lock_guard hold(lock_);
        if (!installed_) {
            previous_ = XSetIOErrorHandler(handler);
            installed_ = true;
        }
        ours_.push_back(d);
    }
    static void forget(Display* d) {
        std::lock_guard hold(lock_);
        std::erase(ours_, d);
    }

private:
    static int handler(Display* d) {
        XIOErrorHandler previous = nullptr;
        {
            std::lock_guard hold(lock_);
            if (std::find(ours_.begin(), ours_.end(), d) != ours_.end()) return 0;
            previous = previous_;
        }
        return previous ? previous(d) : 0;
    }
    static inline std::mutex lock_;
    static inline std::vector<Display*> ours_;
    static inline XIOErrorHandler previous_ = nullptr;
    static inline bool installed_ = false;
};
#endif

}  // namespace

struct PinchReader::Reader {
    Display* display = nullptr;
    int opcode = 0;
    int stop[2] = {-1, -1};  // a pipe whose write end stops the reader
    void (*wake)() = nullptr;
    std::mutex lock;
    PinchZoom zoom;  // under the lock
    std::thread thread;
    // The connection to the server broke: the reader stops (Xlib's own
    // handling would end the program from the reader thread).
    std::atomic<bool> lost{false};

#if TDL_HAVE_X_IO_EXIT_HANDLER
    static void on_lost(Display*, void* self) { static_cast<Reader*>(self)->lost = true; }
#endif

    void run() {
        const int fd = ConnectionNumber(display);
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
            // events already read into Xlib's queue do not show on the socket
            if (XPending(display) == 0 && !lost && ::poll(fds, 2, -1) < 0) continue;
            if (lost || fds[1].revents != 0) break;
            bool moved = false;
            while (!lost && XPending(display) > 0) {
                XEvent ev;
                XNextEvent(display, &ev);
                XGenericEventCookie& c = ev.xcookie;
                if (c.type != GenericEvent || c.extension != opcode || !XGetEventData(display, &c)) continue;
                if (c.evtype == XI_GesturePinchBegin || c.evtype == XI_GesturePinchUpdate || c.evtype == XI_GesturePinchEnd) {
                    const auto* p = static_cast<const XIGesturePinchEvent*>(c.data);
                    std::lock_guard hold(lock);
                    zoom.feed(p->evtype, p->scale, p->flags);
                    moved = true;
                }
                XFreeEventData(display, &c);
            }
            if (moved && wake) wake();
        }
        if (lost) {
            // a gesture under way ends with the connection
            {
                std::lock_guard hold(lock);
                zoom.feed(PinchZoom::END, 1, PinchZoom::CANCELLED);
            }
            if (wake) wake();  // so the window hears the gesture end
        }
    }

    ~Reader() {
        if (thread.joinable()) {
            const char b = 0;
            (void)!::write(stop[1], &b, 1);
            thread.join();
        }
        for (int f : stop)
            if (f >= 0) ::close(f);
#if TDL_HAVE_X_IO_EXIT_HANDLER
        if (display) LostConnections::forget(display);
#endif
        // a broken connection is left as it is: closing it would wait on
        // the server that went
        if (display && !lost) XCloseDisplay(display);
    }
};

PinchReader::PinchReader(std::uintptr_t x11_window, void (*wake)()) {
    static_assert(PinchZoom::BEGIN == XI_GesturePinchBegin && PinchZoom::UPDATE == XI_GesturePinchUpdate &&
                  PinchZoom::END == XI_GesturePinchEnd && PinchZoom::CANCELLED == XIGesturePinchEventCancelled);
    if (x11_window == 0) {
        why_not_ = "The window is not an X11 window, so no pinch gestures reach it: Ctrl and the wheel zoom.";
        return;
    }
    auto r = std::make_unique<Reader>();
    r->wake = wake;
    r->display = XOpenDisplay(nullptr);
    if (!r->display) {
        why_not_ = "The X display could not be opened a second time for pinch gestures: Ctrl and the wheel zoom.";
        return;
    }
    int event = 0, error = 0;
    if (!XQueryExtension(r->display, "XInputExtension", &r->opcode, &event, &error)) {
        why_not_ = "The X server has no XInput extension, so no pinch gestures: Ctrl and the wheel zoom.";
        return;
    }
    int major = 2, minor = 4;
    if (XIQueryVersion(r->display, &major, &minor) != Success || major * 100 + minor < 204) {
        why_not_ = "The X server offers XInput " + std::to_string(major) + "." + std::to_string(minor) +
                   ", and pinch gestures need 2.4: Ctrl and the wheel zoom.";
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_GesturePinchBegin);
    XISetMask(bits, XI_GesturePinchUpdate);
    XISetMask(bits, XI_GesturePinchEnd);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    {
        // the window may be gone, or the server may refuse the selection
        ErrorTrap trap(r->display);
        XISelectEvents(r->display, static_cast<::Window>(x11_window), &mask, 1);
        if (trap.failed()) {
            why_not_ = "The X server refused the pinch gestures of this window: Ctrl and the wheel zoom.";
            return;
        }
    }
#if TDL_HAVE_X_IO_EXIT_HANDLER
    LostConnections::watch(r->display);
    XSetIOErrorExitHandler(r->display, &Reader::on_lost, r.get());
#else
    // This Xlib (before 1.7) has no exit handler of a connection's own: a
    // server lost ends the program from the reader thread, as it would from
    // the window's own connection anyway.
#endif
    if (::pipe2(r->stop, O_CLOEXEC) != 0) {
        why_not_ = "No pipe could be made to stop the pinch reader: Ctrl and the wheel zoom.";
        return;
    }
    Reader* raw = r.get();
    r->thread = std::thread([raw] { raw->run(); });
    reader_ = std::move(r);
}

double PinchReader::take(bool* active) {
    if (!reader_) {
        if (active) *active = false;
        return 1;
    }
    std::lock_guard hold(reader_->lock);
    if (active) *active = reader_->zoom.active();
    return reader_->zoom.take();
}

#else

struct PinchReader::Reader {};

PinchReader::PinchReader(std::uintptr_t, void (*)()) {
    why_not_ = "This build reads no XInput 2 events, so no pinch gestures: Ctrl and the wheel zoom.";
}

double PinchReader::take(bool* active) {
    if (active) *active = false;
    return 1;
}

#endif

PinchReader::~PinchReader() = default;

bool PinchReader::available() const {
#if TDL_HAVE_XI
    return reader_ != nullptr && !reader_->lost;
#else
    return false;
#endif
}

}  // namespace platform::window
