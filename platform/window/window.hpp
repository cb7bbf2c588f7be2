// The studio's window on Linux (X11 or Wayland) through GLFW, with an
// OpenGL 3.3 core context: events (keys with repeats, text, wheel, file
// drops with their position, clipboard, cursors) and further OS windows.
// Thread rule: GUI thread only (the thread that opened the first window),
// but `wake`, which any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct GLFWwindow;

namespace platform::window {

struct MouseMove {
    double x, y;  // points from the top left
};
struct MouseButton {
    int button;  // 0 left, 1 right, 2 middle
    bool down;
    int mods;
};
struct Wheel {
    double dx, dy;
    int mods = -1;  // the modifiers held as it turned, from the window system (-1: not told)
};
struct KeyInput {
    int key;  // GLFW key code
    int scancode;
    bool down;
    bool repeat;
    int mods;
};
struct TextInput {
    std::uint32_t codepoint;
};
struct FileDrop {
    std::vector<std::string> paths;
    double x, y;  // where the pointer was
};
struct Leave {};
// A touchpad's pinch: how much the fingers spread (above 1) or closed since
// the last one, and whether the gesture is still under way after it (false:
// the fingers lifted, so the gesture ended with this step).
struct Pinch {
    double factor;
    bool active = false;
};
using Event = std::variant<MouseMove, MouseButton, Wheel, KeyInput, TextInput, FileDrop, Leave, Pinch>;

enum class CursorShape { Arrow, Hand, IBeam, ResizeH, ResizeV, Grab, Crosshair, Move };

class Window;

struct Options {
    std::string title = "Tundrel Studio Pro";
    int width = 1480, height = 920;         // points
    int min_width = 1000, min_height = 620;
    std::optional<std::pair<int, int>> position;  // of the top left on the desktop, when the system lets us place it
    // The window's icon: square RGBA pixels, rows top to bottom; none when empty.
    int icon_size = 0;
    std::vector<std::uint8_t> icon;
    bool visible = true;
    // Reads the touchpad's pinch gestures for the window (where the X server
    // gives them; where not, says so once on the standard error).
    bool pinch = false;
    // A further window shares the textures, buffers and shader programs of
    // this one's context (but not its vertex arrays), swaps without waiting
    // for the display and leaves its own context current.
    const Window* share = nullptr;
};

class Window {
public:
    // Nothing when no display can be opened (`error` says why).
    static std::unique_ptr<Window> open(const Options& o, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Waits for events until `timeout` seconds passed (0: only what is
    // there; negative: until an event comes) and returns them.
    std::vector<Event> poll(double timeout);
    // The events a poll of any window gathered for this one since they were
    // last taken: a further window's, after the first window's poll.
    std::vector<Event> take_events();
    // Wakes a waiting poll from any thread.
    static void wake();

    bool should_close() const;
    void close();
    // Whether the window has the keyboard.
    bool focused() const;
    // Brings the window to the front and gives it the keyboard, where the
    // system lets us.
    void raise();
    void make_current();
    void swap();
    // Whether the system asked for the window's contents since the last
    // call (it was shown, uncovered or resized): the frame after must be
    // drawn even when it looks as the one before.
    bool take_damage();
    // Whether the window was moved or resized since the last call (a new
    // window counts as both), got the focus back, or a display was plugged
    // in or taken away: what depends on where it lies (the room its display
    // leaves it, its title bar) is read again only then.
    bool take_placed();
    // Size in points and in pixels of the drawable area.
    void size(int& w, int& h) const;
    // Where the window's top left lies on the desktop (0, 0 where the system does not say).
    void position(int& x, int& y) const;
    void framebuffer(int& w, int& h) const;
    // Where the pointer is, in points from the window's top left, wherever
    // on the desktop it lies (0, 0 where the system does not say).
    void cursor(double& x, double& y) const;
    float pixels_per_point() const;
    bool minimized() const;
    // Keeps the window above other windows (the system's always-on-top
    // level), or lets other windows cover it again.
    void set_above(bool on);
    void set_cursor(CursorShape c);
    std::string clipboard() const;
    void set_clipboard(const std::string& text);
    void set_title(const std::string& title);
    // Fills the display the window's middle lies on (the first display when
    // it lies on none), or goes back to where it was before and its size.
    void set_full_screen(bool on);
    bool full_screen() const;
    // Puts the window at (x, y) on the desktop, `w` x `h` points, as a
    // window of its own (out of full screen).
    void place(int x, int y, int w, int h);
    // Makes the drawable area `w` x `h` points, where it lies.
    void resize(int w, int h);
    // The room the display the window's middle lies on leaves for windows
    // (its work area, without panels and docks), width and height in
    // points; none where the system does not say.
    std::optional<std::pair<int, int>> screen_room() const;
    // The height of the title bar the window manager puts over the window
    // (0 where there is none, or the system does not say).
    int title_bar() const;
    // Keeps the drawable area's width to height at `w` : `h` while the user
    // resizes the window (where the window manager honours it); 0 x 0 lets
    // it take any shape again.
    void set_aspect(int w, int h);
    GLFWwindow* handle() const { return w_; }
    // The window's X11 id, for child windows placed inside it (a plug-in's
    // editor); 0 when the window is not an X11 window.
    std::uintptr_t x11_window() const;

private:
    Window() = default;
    GLFWwindow* w_ = nullptr;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::window
