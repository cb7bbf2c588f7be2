#include "platform/window/pinch.hpp"

#include <cmath>
#include <mutex>
#include <thread>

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
        factor_ *= scale / last_;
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

struct PinchReader::Reader {
    Display* display = nullptr;
    int opcode = 0;
    int stop[2] = {-1, -1};  // a pipe whose write end stops the reader
    void (*wake)() = nullptr;
    std::mutex lock;
    PinchZoom zoom;  // under the lock
    std::thread thread;

    void run() {
        const int fd = ConnectionNumber(display);
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
            // events already read into Xlib's queue do not show on the socket
            if (XPending(display) == 0 && ::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return;
            bool moved = false;
            while (XPending(display) > 0) {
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
    }

    ~Reader() {
        if (thread.joinable()) {
            const char b = 0;
            (void)!::write(stop[1], &b, 1);
            thread.join();
        }
        for (int f : stop)
            if (f >= 0) ::close(f);
        if (display) XCloseDisplay(display);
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
    XISelectEvents(r->display, static_cast<::Window>(x11_window), &mask, 1);
    XSync(r->display, False);
    if (::pipe2(r->stop, O_CLOEXEC) != 0) {
        why_not_ = "No pipe could be made to stop the pinch reader: Ctrl and the wheel zoom.";
        return;
    }
    Reader* raw = r.get();
    r->thread = std::thread([raw] { raw->run(); });
    reader_ = std::move(r);
}

double PinchReader::take() {
    if (!reader_) return 1;
    std::lock_guard hold(reader_->lock);
    return reader_->zoom.take();
}

#else

struct PinchReader::Reader {};

PinchReader::PinchReader(std::uintptr_t, void (*)()) {
    why_not_ = "This build reads no XInput 2 events, so no pinch gestures: Ctrl and the wheel zoom.";
}

double PinchReader::take() { return 1; }

#endif

PinchReader::~PinchReader() = default;

bool PinchReader::available() const { return reader_ != nullptr; }

}  // namespace platform::window
