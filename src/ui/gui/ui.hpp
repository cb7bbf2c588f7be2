// The immediate-mode layer every panel is written against: a context that
// takes one frame of input at a time, ids built from keys, typed per-id
// memory, responses of interactive areas, repaint requests, and the `Ui`
// placer that lays widgets out in rows and columns.
//
// The thread that draws (the GUI thread, or a headless render in tests): a
// context and its placers belong to it and allocate. Repaint requests may
// come from any thread; they take the context's repaint lock.
#pragma once

#include <any>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/gui/paint.hpp"
#include "ui/gui/text.hpp"
#include "ui/gui/textures.hpp"

namespace gui {

// ------------------------------------------------------------ ids

struct Id {
    std::uint64_t value = 0;
    static Id root() { return {0x9E3779B97F4A7C15ull}; }
    Id with(std::string_view key) const;
    Id with(std::uint64_t key) const;
    friend bool operator==(Id, Id) = default;
};
struct IdHash {
    std::size_t operator()(Id id) const { return static_cast<std::size_t>(id.value); }
};

// ------------------------------------------------------------ input

// Named keys; letters are their capital ASCII codes, digits Num0 + n.
enum class Key : std::uint16_t {
    None, Space, Enter, Escape, Tab, Backspace, Delete, Left, Right, Up, Down, Home, End, PageUp, PageDown,
    Comma, Minus, Equal, Plus, Slash, Semicolon, Insert,
    A = 'A', Z = 'Z', Num0 = 300, Num9 = 309, F1 = 400, F12 = 411
};
constexpr Key letter(char c) { return static_cast<Key>(c); }
enum Mods : std::uint8_t { NoMods = 0, Shift = 1, Ctrl = 2, Alt = 4, Super = 8 };

struct KeyEvent {
    Key key = Key::None;
    bool down = true;
    bool repeat = false;
    std::uint8_t mods = NoMods;
    // How many bytes of the frame's `Input::text` were typed before this key.
    std::uint32_t text_before = 0;
};

struct Drop {
    std::vector<std::string> paths;
    Vec2 pos;
};

// One frame of input, in points. `time` is the frame's clock in seconds (a
// fake clock in tests).
struct Input {
    double time = 0;
    Vec2 screen{1480, 920};
    float pixels_per_point = 1.0f;
    std::optional<Vec2> pointer;  // none while outside the window
    bool down[3] = {false, false, false};
    Vec2 wheel;
    // The zoom of a touchpad's pinch in this frame, across and down (1: none).
    Vec2 zoom{1, 1};
    // A pinch gesture is under way (its fingers down), frames without a
    // step of it included: what it changes is one gesture until it ends.
    bool pinching = false;
    std::vector<KeyEvent> keys;
    std::string text;  // typed in this frame, UTF-8 (the keys say where they fell in it)
    std::vector<Drop> drops;
    std::uint8_t mods = NoMods;
};

enum class Cursor : std::uint8_t { Default, Hand, Text, ResizeH, ResizeV, Grab, Grabbing, Crosshair, Move };

// What a frame asks of the window when it ends.
struct Output {
    Cursor cursor = Cursor::Default;
    double repaint_at = INFINITY;  // the clock time of the next frame wanted
    std::optional<std::string> copied;  // text for the clipboard
    std::string tooltip;
};

// ------------------------------------------------------------ responses

enum class Sense : std::uint8_t { Hover, Click, Drag, ClickAndDrag };

// ------------------------------------------------------------ scrolling

// The axes a scroll area moves along.
enum Axes : std::uint8_t { Vertical = 1, Horizontal = 2, BothAxes = 3 };

// A scroll area's memory, kept under its id from pass to pass.
struct ScrollState {
    Vec2 offset;    // how far the content is scrolled, in points
    Vec2 content;   // the content's size as measured in the last pass
    Vec2 viewport;  // the visible part's size in the last pass
    std::optional<Rect> reveal;  // content to bring into view (content coordinates)
};

struct Response {
    Id id;
    Rect rect;
    bool hovered = false;
    bool pressed = false;         // the primary button went down on it this frame
    bool clicked = false;         // released on it without a drag
    bool double_clicked = false;
    bool secondary_clicked = false;  // the secondary button was released on it
    bool dragged = false;         // held and moving (or moved) since the press
    bool drag_started = false;
    bool drag_stopped = false;
    Vec2 drag_delta;              // this frame, in the layer's points
    bool has_focus = false;
    bool enabled = true;
    bool changed = false;         // the widget's value changed
    std::vector<std::string> dropped_paths;  // files dropped on it this frame
};

// A text field's answer: besides the edits (`changed`), how the editing ended.
struct TextResponse : Response {
    bool submitted = false;   // Enter: the keyboard left it, the text stays
    bool cancelled = false;   // Escape: the keyboard left it, the text is back as it was
    bool lost_focus = false;  // the keyboard left it this frame (also by a click elsewhere)
    bool editing = false;     // it has the keyboard
};

// What a text field takes and shows.
struct TextFieldOptions {
    float width = 0;               // points; 0: the width left in the area
    std::string placeholder;       // dimmed while the text is empty
    // The characters it takes when typed or pasted (control characters never).
    std::function<bool(char32_t)> accepts;
    std::size_t max_chars = 0;     // 0: any number
    bool select_on_focus = true;   // focus given by the program selects the whole text
    bool escape_restores = true;   // Escape puts back the text it had when the keyboard came
    // A text area's height in rows: it grows with its text from `min_rows`
    // up to `max_rows` (0: no limit), then scrolls.
    std::size_t min_rows = 1, max_rows = 0;
};

// ------------------------------------------------------------ context

class Context {
public:
    Context();

    Textures& textures() { return textures_; }
    Fonts& fonts() { return *fonts_; }

    void begin_frame(const Input& in);
    Output end_frame();
    const Input& input() const { return input_; }
    // For a view that takes input before the others see it (removes keys
    // or the wheel it has used).
    Input& input_to_take() { return input_; }
    double time() const { return input_.time; }
    // Counts frames: a panel that learns its size in one pass lays out
    // right in the next.
    std::uint64_t pass() const { return pass_; }

    // The interface size in effect: the factor between this layer's points
    // and the window's logical pixels. The frame loop scales each frame's
    // input by it before the frame begins (1: the natural size).
    float zoom_factor() const { return zoom_factor_; }
    void set_zoom_factor(float z) { zoom_factor_ = z; }

    // Whether this context draws the main window (the default) or a
    // window of its own that the frame loop opened beside it.
    bool main_window() const { return main_window_; }
    void set_main_window(bool main) { main_window_ = main; }

    // Another frame soon, or after `seconds`; both may come from any thread.
    void request_repaint() { request_repaint_after(0); }
    void request_repaint_after(double seconds);
    bool repaint_pending() const;

    // ---- typed per-id memory: temporary (dropped by clear_temp) or kept
    template <class T>
    T& data(Id id, bool persisted = false) {
        auto& map = persisted ? kept_ : temp_;
        std::any& slot = map[id];
        if (!slot.has_value() || slot.type() != typeid(T)) slot = T{};
        return std::any_cast<T&>(slot);
    }
    template <class T>
    const T* find(Id id, bool persisted = false) const {
        const auto& map = persisted ? kept_ : temp_;
        auto it = map.find(id);
        return it == map.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    void clear_temp() { temp_.clear(); }

    // ---- interaction; rect in screen points
    Response interact(Id id, const Rect& screen_rect, Sense sense, const Transform& layer, bool enabled = true);
    // Where a frame's controls take the pointer, for a headless driver that
    // looks for a control: when set, each interaction of the frame adds its
    // screen rectangle and sense here (kept by the caller, cleared by nobody).
    struct Interaction {
        Rect rect;
        Sense sense;
        bool enabled;
        bool popup = false;  // made by the open popup
    };
    std::vector<Interaction>* interactions = nullptr;
    std::optional<Id> active() const { return active_; }
    void focus(Id id) { focus_ = id; }
    void drop_focus() { focus_.reset(); }
    std::optional<Id> focused() const { return focus_; }
    // The primary button went down in this frame.
    bool primary_pressed() const { return pressed_; }

    // ---- the keyboard as text
    // A text field that has the keyboard says so each frame; while one did
    // in this frame or the last, the window's own key commands keep still.
    void claim_text() { text_now_ = true; }
    bool wants_text() const { return text_now_ || text_prev_; }
    // Reads the system clipboard for a paste (unset: nothing to paste).
    std::function<std::string()> read_clipboard;

    // ---- typed drag-and-drop payloads
    template <class T>
    void set_payload(T value) {
        payload_ = std::move(value);
    }
    template <class T>
    std::optional<T> released_payload(const Response& r) {
        if (!r.hovered || !released_ || !payload_.has_value() || payload_.type() != typeid(T)) return std::nullopt;
        T v = std::any_cast<T>(payload_);
        payload_.reset();
        return v;
    }
    bool has_payload() const { return payload_.has_value(); }
    // The payload being dragged, when it is a T.
    template <class T>
    const T* payload() const {
        return std::any_cast<T>(&payload_);
    }

    void set_cursor(Cursor c) { out_.cursor = c; }
    void copy_text(std::string t) { out_.copied = std::move(t); }
    void tooltip(std::string t) {
        out_.tooltip = std::move(t);
        popup_tip_ = in_popup_;
    }
    // A hover text for a response: shown once the pointer has rested on it
    // for HOVER_DELAY seconds (a frame is asked for at that time), not while
    // a button is held.
    static constexpr double HOVER_DELAY = 0.5;
    void hover_text(const Response& r, std::string text);

    // Areas above the panel layer (popups, windows) that take the pointer.
    std::function<bool(Vec2)> blocked;
    // Areas of the panels covered by another panel drawn later in the frame
    // (the mixer in its own window over the body): they take the pointer
    // from what is drawn under them, never from the popup layer, which lies
    // over every panel whichever pass draws it.
    std::function<bool(Vec2)> panels_blocked;
    // Something above what is being drawn now takes the pointer at p.
    bool blocks(Vec2 p) const;
    // The pointer is over this screen rectangle and nothing above takes it.
    bool pointer_over(const Rect& screen_rect) const;

    // ---- the popup layer, above every panel
    // One popup (a chooser's list) is open at a time, under its id. What it
    // paints goes through `popup_painter` and is put over the frame at
    // end_frame; the rectangles it covers (`cover`, screen points) take the
    // pointer from the panels, in this frame and the next, and hover texts
    // of the panels keep away while it shows. The press that lands outside
    // an open popup closes it and reaches nothing else.
    void open_popup(Id id) { popup_ = id; }
    void close_popup() { popup_.reset(); }
    bool popup_is_open(Id id) const { return popup_ && *popup_ == id; }
    bool any_popup() const { return popup_.has_value(); }
    // A painter onto the popup layer, unclipped and unmoved, over the sink
    // of the frame's root Ui (of `base` when there is none).
    Painter popup_painter(const Painter& base);
    void cover(const Rect& screen_rect) { cover_now_.push_back(screen_rect); }
    bool over_popup(Vec2 p) const;
    // Inside: the interactions and hover texts come from the popup itself.
    void popup_scope(bool inside) { in_popup_ = inside; }
    // The press of this frame fell outside the popup open before it.
    bool dismissing() const { return dismiss_; }

    // ---- scroll areas (the memory lives under the area's id)
    // Sets an area's offset; it is held to the content in the next pass.
    void scroll_to(Id area, Vec2 offset);
    const ScrollState* scroll_state(Id area) const { return find<ScrollState>(area); }
    // Points the content moves per step of the wheel.
    static constexpr float WHEEL_STEP = 48.0f;
    // The wheel goes to the innermost area the pointer was over in the last pass.
    bool wheel_target(Id area) const { return wheel_prev_ && *wheel_prev_ == area; }
    void claim_wheel(Id area) {
        if (!wheel_now_) wheel_now_ = area;
    }
    // Ctrl + wheel zooms the innermost of the views that zoom with it under
    // the pointer: each claims it while the pointer is over it (the first
    // claim of a pass holds, so a view inside another claims before it), and
    // a view leaves it alone while another held the claim in the last pass.
    bool zoom_wheel_elsewhere(Id view) const { return zoom_prev_ && *zoom_prev_ != view; }
    void claim_zoom_wheel(Id view) {
        if (!zoom_now_) zoom_now_ = view;
    }
    // The view holds the claim of this pass so far.
    bool zoom_wheel_claimed(Id view) const { return zoom_now_ && *zoom_now_ == view; }

private:
    Textures textures_;
    std::unique_ptr<Fonts> fonts_;
    Input input_;
    Input prev_;
    Output out_;
    std::uint64_t pass_ = 0;
    float zoom_factor_ = 1.0f;
    bool main_window_ = true;
    std::unordered_map<Id, std::any, IdHash> temp_, kept_;
    std::optional<Id> active_, focus_, hovered_now_;
    Vec2 press_pos_;
    bool drag_moved_ = false;
    bool pressed_ = false, released_ = false;
    double last_click_time_ = -1;
    Id last_click_id_;
    std::any payload_;
    std::optional<Id> hover_id_;
    double hover_since_ = 0;
    std::optional<Id> wheel_prev_, wheel_now_;
    std::optional<Id> zoom_prev_, zoom_now_;
    bool text_now_ = false, text_prev_ = false;
    std::optional<Id> popup_, popup_began_;
    RecordingSink popup_layer_;
    std::optional<Painter> popup_out_;
    // the painter of the frame's first (root) Ui: the popup layer goes over
    // its sink, which lives for the whole frame, and not over the sink of a
    // nested Ui that may be recorded and gone before end_frame
    std::optional<Painter> frame_out_;
    friend class Ui;
    std::vector<Rect> cover_prev_, cover_now_;
    bool in_popup_ = false, dismiss_ = false, popup_tip_ = false;
    mutable std::mutex repaint_lock_;
    double repaint_at_ = INFINITY;
};

// ------------------------------------------------------------ the placer

// The toolkit's own style; a theme rewrites it (theme::style) for the views.
struct Style {
    std::string family = "proportional";
    // The body text, which buttons, fields and rows use too; headings,
    // small print and monospace text have sizes of their own.
    float text_size = 13.0f;
    float heading_size = 16.0f;
    float small_size = 10.5f;
    float mono_size = 13.0f;
    Vec2 spacing{6, 4};         // between items, horizontal and vertical
    Vec2 button_padding{8, 4};  // around the text of buttons, rows and fields
    // Buttons, toggles, selectable rows and text fields are at least this
    // high (0: as high as their text and padding), their text centred in it.
    float interact_height = 0.0f;
    float rounding = 4.0f;
    Rgba text{230, 230, 230, 255};  // plain text (labels)
    Rgba weak_text{150, 150, 150, 255};
    // The text and marks of buttons, toggles, selectable rows, choosers and
    // fields; unset: `text`, as labels are.
    std::optional<Rgba> widget_text;
    Rgba widget{60, 62, 66, 255};
    Rgba widget_hover{74, 77, 82, 255};
    Rgba widget_active{92, 96, 102, 255};
    // The 1-point outline of buttons, toggles, hovered or selected rows and
    // fields; fully transparent: none (a field then takes `widget`).
    Rgba widget_stroke{0, 0, 0, 0};
    // The outline of those widgets while the pointer is over them; unset:
    // `widget_stroke`, the same outline in every state.
    std::optional<Rgba> widget_hover_stroke;
    Rgba accent{90, 150, 255, 255};
    // The ground of a selected row and of selected text; unset: the accent
    // at 45 %. `selection_text`: the text of a selected row; unset: the
    // widgets' text.
    std::optional<Rgba> selection;
    std::optional<Rgba> selection_text;
    Rgba panel{32, 33, 36, 255};
    Rgba field{22, 23, 26, 255};  // the ground of text fields
    float disabled_opacity = 0.45f;
    // The text cursor of a field that has the keyboard: its width in
    // points, drawn in the accent colour.
    float caret_width = 1.0f;
    // What menus, drop-down lists and other popups cast on what lies under them.
    Shadow popup_shadow;

    Rgba widget_ink() const { return widget_text.value_or(text); }
    // The outline a widget takes, hovered or not (fully transparent: none).
    Rgba outline(bool hovered) const { return hovered ? widget_hover_stroke.value_or(widget_stroke) : widget_stroke; }
    Rgba selection_fill() const { return selection.value_or(accent.alpha(0.45f)); }
};

enum class Dir : std::uint8_t { Down, Right, Left };

class Ui {
public:
    Ui(Context& ctx, Painter painter, Rect max_rect, Id id, Style style = {});

    Context& ctx() { return *ctx_; }
    const Painter& painter() const { return painter_; }
    Style& style() { return style_; }
    Id id() const { return id_; }
    Id make_id(std::string_view key) const { return id_.with(key); }
    // An id of this area alone: rows and columns share their parent's id,
    // this one also counts the parts laid out before them, so it is the
    // same from pass to pass while the layout keeps its order.
    Id unique_id() const { return unique_; }

    Rect max_rect() const { return max_; }
    Rect min_rect() const { return used_; }  // what was used so far
    Vec2 cursor() const { return cursor_; }
    Vec2 available() const;
    bool enabled() const { return enabled_; }

    // Takes room of `size` where the cursor stands and moves the cursor.
    Rect allocate_space(Vec2 size);
    // In a row (left to right or from the right): each item placed from now
    // on stands centred on the height `y` instead of hanging from the
    // cursor's top; rows nested in it centre on the same height.
    void centre_items_on(float y) { centre_y_ = y; }
    Response allocate(Id id, Vec2 size, Sense sense);
    Response interact(Id id, const Rect& rect, Sense sense);
    void add_space(float amount);

    // Children: the closure gets a Ui for the part; its used room counts here.
    template <class F>
    Rect horizontal(F&& f) { return nested(Dir::Right, std::forward<F>(f)); }
    template <class F>
    Rect right_to_left(F&& f) { return nested(Dir::Left, std::forward<F>(f)); }
    template <class F>
    Rect vertical(F&& f) { return nested(Dir::Down, std::forward<F>(f)); }
    // A child area of its own rectangle (clipped to it); its room is allocated here.
    template <class F>
    Rect child(const Rect& r, std::string_view key, F&& f) {
        Ui c(*ctx_, painter_.with_clip(r), r, id_.with(key), style_);
        c.enabled_ = enabled_;
        c.inherit_scroll(*this);
        c.dir_ = Dir::Down;
        f(c);
        used_ = used_.unite(r);
        return c.used_;
    }
    // Style changes inside do not leak out.
    template <class F>
    void scope(F&& f) {
        const Style keep = style_;
        f(*this);
        style_ = keep;
    }
    template <class F>
    void disabled(bool off, F&& f) {
        const bool keep = enabled_;
        const Painter kp = painter_;
        if (off) {
            enabled_ = false;
            painter_ = painter_.with_opacity(style_.disabled_opacity);
        }
        f(*this);
        enabled_ = keep;
        painter_ = kp;
    }
    // A part laid out in `area` (top down, left to right, or from the right
    // edge leftwards), neither clipped nor allocated here: the caller says
    // what room it takes. Returns what the part used (nothing: empty).
    template <class F>
    Rect part(const Rect& area, Dir d, F&& f) {
        Ui c(*ctx_, painter_, area, id_, style_);
        c.unique_ = unique_.with(0x7061727400000000ull + parts_++);
        c.enabled_ = enabled_;
        c.inherit_scroll(*this);
        c.dir_ = d;
        if (d == Dir::Left) c.cursor_ = {area.max.x, area.min.y};
        f(c);
        return c.used_;
    }
    // A scroll area over `r`: the content is laid out from its top left,
    // moved by the offset and clipped to the visible part; the wheel over
    // it, its scroll bars and `scroll_to` move it. The offset and the size
    // of the content (measured one pass late) live in the memory under
    // make_id(key); `axes` says which ways it scrolls. Its bars float over
    // the content's right and bottom edges. Returns `r`.
    template <class F>
    Rect scroll_area(const Rect& r, std::string_view key, std::uint8_t axes, F&& f) {
        return scroll_area(r, key, axes, Vec2{}, std::forward<F>(f));
    }
    // The same, the content also shown (and taking the pointer) up to
    // `overhang` beyond the area's sides along an axis it does not scroll:
    // room for a handle that stands out of the content's edge. The bars and
    // the wheel keep to `r`.
    template <class F>
    Rect scroll_area(const Rect& r, std::string_view key, std::uint8_t axes, Vec2 overhang, F&& f) {
        ScrollPass s = begin_scroll(r, key, axes);
        const float ox = (axes & Horizontal) ? 0.0f : overhang.x, oy = (axes & Vertical) ? 0.0f : overhang.y;
        Ui c(*ctx_, painter_.with_clip({{r.min.x - ox, r.min.y - oy}, {r.max.x + ox, r.max.y + oy}}), s.inner, s.id,
             style_);
        c.enabled_ = enabled_;
        c.dir_ = Dir::Down;
        c.scroll_ = s.id;
        c.scroll_origin_ = s.inner.min;
        c.vertical_bar_ = s.bar[0];
        f(c);
        end_scroll(s, c.used_);
        used_ = used_.unite(r);
        return s.viewport;
    }
    // The width of a scroll bar, which floats over the content's edge.
    static constexpr float SCROLL_BAR = 6.0f;
    // Inside a scroll area: whether it shows its vertical bar in this pass
    // (content that keeps clear of the bar is laid out narrower).
    bool vertical_bar() const { return vertical_bar_; }
    // Inside a scroll area: brings `r` (in this Ui's coordinates) into view
    // in the next pass, moving as little as needed.
    void scroll_to_rect(const Rect& r);
    // A Ui made on its own over part of `parent` (drawn into a recording to
    // be replayed there, say) lies in the parent's scroll area, so that
    // `scroll_to_rect` inside it reaches that area.
    void scrolls_with(const Ui& parent) { inherit_scroll(parent); }

    // A scaled layer: shapes and text drawn `zoom` times larger around the
    // cursor, pointer input mapped back. Text is laid out at the zoomed size.
    template <class F>
    Rect scaled(float zoom, std::string_view key, F&& f) {
        const Vec2 at = cursor_;
        const Transform t{zoom, {at.x - at.x * zoom, at.y - at.y * zoom}};
        const Rect inner{at, {at.x + available().x / zoom, at.y + available().y / zoom}};
        Ui c(*ctx_, painter_.with_transform(t), inner, id_.with(key), style_);
        c.enabled_ = enabled_;
        f(c);
        const Rect used = t.apply(c.used_);
        allocate_space(used.size());
        return used;
    }

    // A layer of its own over `r` (this Ui's coordinates, clipped to it):
    // its content is laid out in `inner`, in the layer's points, and shown
    // through `t` (from the layer's points to this Ui's). Nothing is
    // allocated here; the caller says what room the layer takes. A layer
    // that is not moved or scaled stays in the scroll area this Ui lies in.
    template <class F>
    Rect layer(const Rect& r, const Transform& t, const Rect& inner, Id id, F&& f) {
        Ui c(*ctx_, painter_.with_clip(r).with_transform(t), inner, id, style_);
        c.enabled_ = enabled_;
        if (t == Transform{}) c.inherit_scroll(*this);
        f(c);
        return c.used_;
    }

    // A row whose height is what its content took in the previous pass:
    // when the content grows, the row follows one pass later and a repaint
    // is asked for, so the layout settles on the next frame.
    template <class F>
    Rect row(std::string_view key, F&& f) {
        const Id rid = id_.with(key);
        float& remembered = ctx_->data<float>(rid.with("height"));
        const Vec2 at = cursor_;
        Ui c(*ctx_, painter_, {at, {max_.max.x, INFINITY}}, rid, style_);
        c.enabled_ = enabled_;
        c.inherit_scroll(*this);
        c.dir_ = Dir::Right;
        f(c);
        const float measured = c.used_.empty() ? 0.0f : c.used_.max.y - at.y;
        const Rect r = allocate_space({max_.max.x - at.x, remembered});
        if (measured != remembered) {
            remembered = measured;
            ctx_->request_repaint();
        }
        return r;
    }

    // ---- widgets
    Vec2 text_size(std::string_view text) const;
    Response label(std::string_view text);
    Response weak(std::string_view text);
    Response button(std::string_view text);
    Response toggle(std::string_view text, bool& on);
    // A text that can be picked from a list, highlighted while `selected`;
    // as wide as the area. `clicked` (or Enter/Space while focused) picks it.
    Response selectable(std::string_view text, bool selected);
    // A horizontal rule across the area with `spacing` points above and below.
    void separator(float spacing = 6.0f);
    // A knob: dragging up raises the value (Shift for fine steps), a double
    // click resets it. True response.changed when the value moved.
    Response knob(std::string_view key, float& value, float lo, float hi, float reset, float diameter = 36.0f);
    // Draws text at a position of this layer.
    void text_at(Vec2 at, std::string_view text, Rgba color) const;
    // A single-line text field editing `text` in place; its id is
    // make_id(key) (give it to Context::focus to start typing in it). A
    // click places the caret, a drag or Shift selects, a double click takes
    // a word; the arrows, Home and End move (Shift selects, Ctrl by words);
    // Backspace and Delete erase (Ctrl a word); Ctrl+A selects all, Ctrl+C,
    // Ctrl+X and Ctrl+V (and Ctrl/Shift+Insert, Shift+Delete) use the
    // clipboard; Enter submits, Escape puts the text back; both, and a click
    // elsewhere, let the keyboard go. Long text scrolls sideways to keep the
    // caret in view. The keys and text it uses are taken from the frame's input.
    TextResponse text_field(std::string_view key, std::string& text, const TextFieldOptions& options = {});
    // The same field under an id of the caller's own (for a field whose
    // memory and focus are keyed by what it edits rather than by its place).
    TextResponse text_field(Id id, std::string& text, const TextFieldOptions& options = {});
    // A text field of several lines: the text wraps to its width and the
    // field grows with its rows (see TextFieldOptions::min_rows). It edits as
    // text_field does, but Enter makes a new line (so does a pasted line
    // break), Up and Down move between rows, Home and End go to the row's
    // ends (Ctrl: the text's), and the wheel scrolls it when it holds more
    // rows than it shows. Escape and a click elsewhere let the keyboard go.
    TextResponse text_area(std::string_view key, std::string& text, const TextFieldOptions& options = {});

private:
    TextResponse edit_text(Id id, std::string& text, const TextFieldOptions& options, bool lines);
    // The height of an interactive widget around text this high: the text
    // and the button padding above and below, at least the style's
    // interactive height.
    float interact_height(float text_height) const;
    // Where text of size `text` starts in a widget's rectangle: the button
    // padding in from the left, centred from top to bottom.
    Vec2 text_in(const Rect& r, Vec2 text) const;
    struct ScrollPass {
        Id id;
        Rect viewport, inner;
        std::uint8_t axes = 0;
        bool bar[2] = {false, false};  // vertical, horizontal
    };
    ScrollPass begin_scroll(const Rect& r, std::string_view key, std::uint8_t axes);
    void end_scroll(const ScrollPass& s, const Rect& used);
    // The track and thumb of a scroll bar along `axis` (0 vertical, 1 horizontal).
    static Rect bar_track(const ScrollPass& s, int axis);
    static Rect bar_thumb(const ScrollPass& s, const ScrollState& st, int axis);

    template <class F>
    Rect nested(Dir d, F&& f) {
        Rect area{cursor_, max_.max};
        float* remembered = nullptr;
        if (dir_ == Dir::Left && d != Dir::Left) {
            // Placed from the right: the part starts where its width, as
            // measured in the previous pass, ends at the cursor.
            remembered = &ctx_->data<float>(id_.with("right-to-left").with(nested_++));
            area = {{cursor_.x - *remembered, cursor_.y}, {cursor_.x, max_.max.y}};
        }
        Ui c(*ctx_, painter_, area, id_, style_);
        c.unique_ = unique_.with(parts_++);
        c.dir_ = d;
        c.enabled_ = enabled_;
        c.inherit_scroll(*this);
        if (d == Dir::Left) c.cursor_ = {max_.max.x, cursor_.y};
        if (d != Dir::Down) c.centre_y_ = centre_y_;
        f(c);
        if (remembered) {
            const float w = c.used_.empty() ? 0.0f : c.used_.width();
            if (w != *remembered) {
                *remembered = w;
                ctx_->request_repaint();
            }
            const Rect used = c.used_.empty() ? Rect{cursor_, cursor_} : c.used_;
            allocate_space({w, used.height()});
            return used;
        }
        const Rect used = c.used_.empty() ? Rect{cursor_, cursor_} : c.used_;
        if (d == Dir::Left) {
            // the row spans the width; only its height moves the cursor
            allocate_space({max_.max.x - cursor_.x, used.height()});
        } else {
            allocate_space(used.size());
        }
        return used;
    }
    Context* ctx_;
    Painter painter_;
    Rect max_;
    Rect used_ = Rect::nothing();
    Vec2 cursor_;
    Id id_;
    Style style_;
    Dir dir_ = Dir::Down;
    bool enabled_ = true;
    std::uint64_t nested_ = 0;
    Id unique_;
    std::uint64_t parts_ = 0;
    void inherit_scroll(const Ui& parent) {
        scroll_ = parent.scroll_;
        scroll_origin_ = parent.scroll_origin_;
        vertical_bar_ = parent.vertical_bar_;
    }
    std::optional<float> centre_y_;  // rows: the height items are centred on
    std::optional<Id> scroll_;  // the scroll area this Ui lies in
    Vec2 scroll_origin_;        // where that area's content starts
    bool vertical_bar_ = false;  // that area shows its vertical bar in this pass
};

}  // namespace gui
