// Pinch gestures of a touchpad, for zooming with two fingers. GLFW does not
// deliver them; the X server does through XInput 2.4 (gesture events), to
// each client that selects them on a window. `PinchReader` opens a display
// connection of its own, selects the pinch events on the given X11 window
// and reads them on a thread of its own, which wakes the window's event
// wait; the frame takes the zoom gathered since it last asked. Where the
// server lacks XInput 2.4 (or there is no X display, or it refuses the
// selection) it says why once and gathers nothing: Ctrl and the wheel still
// zoom. Should the server go away, the reader stops and gathers nothing more.
//
// `PinchZoom` is the translation alone: the gesture's phases and its scale
// since it began, as XInput reports them, into a zoom factor from frame to
// frame.
//
// Thread rule: `PinchZoom` belongs to one thread. A `PinchReader` is made, asked
// (`take`) and destroyed on one thread (the window's); its reader thread
// touches only what it shares under its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::window {

class PinchZoom {
public:
    // XInput's own event types and flags for the pinch phases.
    static constexpr int BEGIN = 27, UPDATE = 28, END = 29;
    static constexpr int CANCELLED = 1;
    // Takes one pinch event: its type, the scale since the gesture began
    // (1 at its start) and its flags. Events outside a begun gesture, of
    // another type, or with a scale that is not a positive number are left
    // out; a cancelled end adds nothing more.
    void feed(int evtype, double scale, int flags = 0);
    // The zoom since the last take (1: none), and starts over. It stays
    // within 1/MAX_FACTOR..MAX_FACTOR from take to take.
    double take();
    static constexpr double MAX_FACTOR = 65536;
    // Whether a gesture has begun and not ended.
    bool active() const { return active_; }

private:
    bool active_ = false;
    double last_ = 1;
    double factor_ = 1;
};

class PinchReader {
public:
    // Watches `x11_window` (the window's X id; 0: none) for pinch gestures;
    // `wake` is called from the reader thread when a gesture moved.
    PinchReader(std::uintptr_t x11_window, void (*wake)());
    ~PinchReader();
    PinchReader(const PinchReader&) = delete;
    PinchReader& operator=(const PinchReader&) = delete;

    // Whether pinch gestures reach this window (no more once the server went).
    bool available() const;
    // Why not, in a sentence (empty while they do).
    const std::string& why_not() const { return why_not_; }
    // The zoom of the pinches since the last take (1: none); `active`, when
    // given, is told whether a gesture is still under way (its fingers down).
    double take(bool* active = nullptr);

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
    std::string why_not_;
};

}  // namespace platform::window
