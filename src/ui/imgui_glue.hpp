// The toolkit underneath the GUI layer (Dear ImGui): its context, input,
// font atlas and draw data, and the sink that puts the GUI layer's meshes
// into its draw lists, and the widgets the dialogs, menus and fields of the
// views are drawn with, in the GUI layer's own types. Every use of the
// toolkit's internals is in imgui_glue.cpp. GUI thread only, between
// new_frame and render; it allocates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

struct ImDrawData;
struct ImGuiInputTextCallbackData;

namespace ui {

// A fingerprint of a frame's draw data and the pixel size it is drawn at:
// two frames with the same one put the same picture on the screen (as long
// as their textures hold the same pixels).
std::uint64_t look_of(const ImDrawData* draw, int width, int height);

// The toolkit's text fields edit a std::string (their user data) in place,
// growing it as the text grows.
int grow_string(ImGuiInputTextCallbackData* d);

// How a colour swatch is drawn: its corner radius, and the ring of a
// selected one (its line width, and how far it stands outside the square).
struct SwatchLook {
    float corners = 3.0f;
    float ring_width = 1.5f;
    float ring_out = 1.5f;
};

class Toolkit {
public:
    // The texture id of the toolkit's own font atlas (straight alpha).
    static constexpr std::uint64_t FONT_TEXTURE = 1ull << 40;

    Toolkit();
    ~Toolkit();
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    // Makes this toolkit the one the calls go to (each window of its own
    // has one; the frame's start and the key and text calls do it too).
    void make_current();
    // The font atlas, RGBA with straight alpha.
    void font_atlas(int& w, int& h, std::vector<std::uint32_t>& pixels);
    // Starts a frame from the GUI layer's input and the GLFW key events.
    void new_frame(const gui::Input& in, double dt);
    void key(int glfw_key, bool down);
    void text(std::uint32_t codepoint);
    // The pointer is over one of the toolkit's windows or popups.
    bool wants_pointer() const;
    // A text field of the toolkit has the keyboard.
    bool wants_text() const;
    // Meshes of the GUI layer go under every toolkit window.
    gui::Sink& background();
    // A window, menu or hover text of the toolkit appeared in this frame and
    // is drawn from the next one on, or a click or typing in a toolkit
    // window changed what it shows: that frame should come at once.
    // Between the frame's drawing and render.
    bool settling() const;
    ImDrawData* render();
    // A small window of texts and a row of buttons, centred; the index of
    // the button pressed in this frame, or -1. `strong` lines are drawn in
    // the text colour, the others dimmed; a hover text may follow a button.
    struct Line {
        std::string text;
        bool strong = false;
        float gap_before = 0;
    };
    struct ButtonSpec {
        std::string label;
        std::string hover;
    };
    int dialog(const std::string& title, float width, const std::vector<Line>& lines, const std::vector<ButtonSpec>& buttons);
    // A hover text next to the pointer, wrapped; nothing for an empty text,
    // nor for one given outside every window while a menu or popup is open.
    void tooltip(const std::string& text);
    // ---- modal windows and menus, drawn between new_frame and render
    // A modal window `width` points wide, centred over a dimmed backdrop
    // that takes every click when it opens and growing downwards from there
    // (raised only to stay on the display); true while it shows: draw its
    // content, then end_modal (closing it when `close`). Escape does not
    // close it. Given `open`, the window has a title bar showing `title`
    // with a close box, noted as "<id>-close"; a click on it sets `open` to
    // false and closes the window (begin_modal then returns false).
    bool begin_modal(const std::string& id, float width);
    bool begin_modal(const std::string& id, float width, const std::string& title, bool& open);
    // The same without a title, its content column exactly `column` points
    // wide: the window is that and its padding on both sides.
    bool begin_modal_column(const std::string& id, float column);
    void end_modal(bool close);
    // A line of text at `size` points (0: the toolkit's), in `colour` when given.
    void text(const std::string& s, float size = 0, const gui::Rgba* colour = nullptr);
    void space(float points);
    // The next item on this line; at `from_left` points from the window's left edge when given.
    void same_line(float from_left = 0);
    // A grid of `columns` columns under `id`, `gap` points between cells,
    // every second row on the faint background: `grid_row` starts a row,
    // `grid_cell` moves to its next cell. `grid_begin` returns false when
    // nothing of the grid is visible (then no row, cell or end is called).
    bool grid_begin(const std::string& id, int columns, gui::Vec2 gap);
    void grid_row();
    void grid_cell();
    void grid_end();
    // A labelled single-line text field `width` points wide; true when edited.
    bool text_field(const std::string& label, std::string& value, float width);
    // A single-line text field `width` points wide with no label before it,
    // showing `hint` dimmed while empty, its text kept but not editable when
    // `read_only`; true when edited.
    bool field(const std::string& id, std::string& value, float width, const std::string& hint = {}, bool read_only = false);
    // The same showing `hint` dimmed while empty; `grab` gives it the
    // keyboard when nothing else has it.
    bool hint_field(const std::string& id, std::string& value, float width, const std::string& hint, bool grab);
    bool radio(const std::string& label, bool selected);  // true when clicked
    // A check box; a disabled one is dimmed and never changes `value`.
    bool checkbox(const std::string& label, bool& value, bool enabled = true);
    // A check box with its sentence beside it at a text size (0: the body's)
    // and colour, wrapped to the window; a click on the sentence flips the
    // box as a click on the box does.
    bool checkbox(const std::string& id, bool& value, const std::string& sentence, float size,
                  const gui::Rgba* colour = nullptr);
    // A block indented by `indent` points with a vertical guide line down
    // its left side; always end_guide after it.
    void begin_guide(float indent);
    void end_guide();
    // A button; a disabled one is dimmed and never reports a click. Its
    // label is drawn in `colour` when given.
    bool button(const std::string& label, bool enabled = true, const gui::Rgba* colour = nullptr);
    // A button with no padding above and below its label, for a text line.
    bool small_button(const std::string& label);
    // A button drawn as its label alone, `size` points in `colour`, with no
    // frame or fill.
    bool bare_button(const std::string& label, float size, const gui::Rgba& colour);
    // A multi-line text field across the width, `lines` lines high, showing
    // `hint` dimmed while it is empty; true when edited.
    bool text_box(const std::string& id, std::string& value, float lines, const std::string& hint);
    // A framed pane `height` points high that scrolls a multi-line text
    // field as tall as its text, in the monospace face when `mono`; true
    // when edited.
    bool text_pane(const std::string& id, std::string& value, float height, bool mono = false);
    // The item drawn last shows `text` as its hover text.
    void item_hover(const std::string& text);
    // The next line of text sits on the line of a framed widget beside it.
    void align_to_frame();
    // Widths of a line of text, and of a row of buttons with the spacing
    // between them, in points.
    float text_width(const std::string& s) const;
    float buttons_width(const std::vector<std::string>& labels) const;
    // Moves the next item on this line so that `width` points of items end
    // at the content's right edge.
    void align_right(float width);
    // A context menu, opened at the pointer in the frame `open` is true;
    // true while it shows: items, then end_menu.
    bool begin_menu(const std::string& id, bool open);
    // True when chosen (the menu closes); the hover text shows as its tooltip.
    bool menu_item(const std::string& label, const std::string& hover = {});
    void end_menu();
    // ---- drop-down menus of the window's bars
    // A popup dropped down at `at`; opened in the frame `open_now` is true;
    // true while it shows: entries, then end_popup.
    bool begin_popup(const std::string& id, gui::Vec2 at, bool open_now);
    void end_popup();
    // A menu entry; true when clicked (the menu closes unless `keep_open`).
    // The hover text shows as its tooltip. An entry that shares its row
    // with others (`fit`) is as wide as its label; a row of its own spans
    // the menu.
    bool entry(const std::string& label, bool enabled, bool selected, bool keep_open, const std::string& hover, bool fit = false);
    // A rule across the width, with a point of room above and below when `spaced`.
    void separator(bool spaced = true);
    // A line down the height of the current row, between two items on it.
    void vertical_separator();
    // Makes the menu being drawn at least `points` wide.
    void reserve_width(float points);
    // A label on one line, in the monospace face when `mono` (the toolkit's
    // face when that face is missing), else at `size` points (0: the
    // toolkit's).
    void label(const std::string& text, const gui::Rgba* colour, bool mono = false, float size = 0);
    // Closes the menu being drawn, with the menus it opened from.
    void close_menu();
    // The text colour of the entries drawn until the pop.
    void push_text_colour(gui::Rgba c);
    void pop_text_colour();
    bool begin_submenu(const std::string& label);
    void end_submenu();
    // A region inside a menu for one-line entries with `labels`, as wide as
    // the widest of them and at most `max_height` points high; what does
    // not fit scrolls. Always end_menu_list with the same id after it; the
    // region's rectangle then goes by that id (rect_of).
    bool begin_menu_list(const std::string& id, const std::vector<std::string>& labels, float max_height);
    void end_menu_list(const std::string& id);
    // Drawing inside an open menu, popup or submenu.
    bool in_menu() const;
    // A window with a title and close button, `width` points wide at first;
    // false while collapsed or hidden. Always end_window after it.
    // `height` above 0 gives its first height too, and `min` the smallest
    // size the user can make it. A `pinned` window stays centred on the
    // screen and cannot be dragged. `from_centre`, when given, places its top
    // left corner that far from the screen's centre when it first appears.
    bool begin_window(const std::string& title, float width, bool& open, bool resizable = true, float height = 0,
                      gui::Vec2 min = {}, bool pinned = false, std::optional<gui::Vec2> from_centre = std::nullopt);
    void end_window();
    // A window without a title bar `width` points wide, centred when it
    // appears; its height follows its content. Always end_window after it.
    bool begin_panel(const std::string& id, float width);
    // A titled window held at the centre, its content `width` points wide
    // and its text wrapped there; it is not moved or resized. Always
    // end_window after it.
    bool begin_notice(const std::string& title, float width);
    // Rows of two columns in a scroll area at most `max_height` high, the
    // first column (key names) in the monospace face.
    struct SheetSection {
        std::string title;
        std::vector<std::pair<std::string, std::string>> rows;
    };
    void sheet(const std::vector<SheetSection>& sections, float max_height, gui::Rgba title, gui::Rgba keys, gui::Rgba text);
    // A square of colour `size` points wide, ringed when selected; true when clicked.
    bool swatch(const std::string& id, gui::Rgba colour, float size, bool selected, gui::Rgba ring, SwatchLook look = {});
    // Keeps the next item on this line when there is room for `width` points.
    void wrap_before(float width);
    // An empty item `points` wide on this line (when there is room for it).
    void gap(float points);
    // A panel across the window's width around what is drawn until
    // end_framed: filled with `fill`, a 1-point `border` at corner radius 4,
    // its content `margin` points inside it.
    void begin_framed(gui::Rgba fill, gui::Rgba border, float margin);
    void end_framed();
    // A block `width` points wide of colour squares `size` points wide,
    // drawn as `look` gives, wrapping at that width; the one at `ringed`
    // (when not negative) is ringed. The index clicked, or -1.
    int swatch_grid(const std::string& id, const std::vector<gui::Rgba>& colours, float size, float width, int ringed,
                    gui::Rgba ring, SwatchLook look = {});
    // A clickable area `size` points big in the window or menu being drawn,
    // painted through the GUI layer by `paint` (its rectangle, whether the
    // pointer is over it); `hover` shows as its tooltip. True when clicked.
    bool painted(const std::string& id, gui::Vec2 size,
                 const std::function<void(const gui::Painter&, const gui::Rect&, bool)>& paint, const std::string& hover);
    // An integer field `width` points wide, dragged at 0.25 per point or
    // typed, held to lo..hi and shown through `format` (as "%d st"); true
    // when the value changed.
    bool drag_int(const std::string& id, int& value, int lo, int hi, const std::string& format, float width);
    // A framed single-line field exactly over `r` editing `value` at `size`
    // points; `take_focus` gives it the keyboard with the whole text selected.
    // What happened to it in this frame:
    struct FieldEvents {
        bool escape = false;           // Escape was pressed
        bool enter = false;            // Enter was pressed
        bool lost_focus = false;       // the field let go of the keyboard
        bool pressed_outside = false;  // a button went down off the field
    };
    FieldEvents overlay_field(const std::string& id, const gui::Rect& r, std::string& value, float size, bool take_focus);
    // A frameless field laid over `r` at the toolkit's size, editing `value`
    // and showing `hint` dimmed while it is empty; true when edited.
    bool search_field(const std::string& id, const gui::Rect& r, std::string& value, const std::string& hint);
    // The last text field lost the keyboard in a frame Enter was pressed.
    bool entered() const;
    // ---- a panel held over a rectangle of the window (a side panel)
    // A frameless window exactly over `r` that scrolls its content; always
    // end_window after it.
    bool begin_area(const std::string& id, const gui::Rect& r, gui::Rgba fill);
    // The height, in points, of what the window being drawn holds so far
    // (its padding included): how tall it would be to show all of it.
    float content_height() const;
    // A horizontal slider across `width` points (-1: the rest of the line);
    // what happened to it in this frame.
    struct Gesture {
        bool changed = false;  // the value moved
        bool ended = false;    // the drag stopped or the typed value was left
    };
    Gesture slider(const std::string& label, float& value, float lo, float hi, const std::string& format, float width = -1);
    // A dragged number `width` points wide, `speed` per point, held to lo..hi.
    Gesture drag_float(const std::string& id, float& value, float speed, float lo, float hi, const std::string& format,
                       float width);
    // The toolkit's colour picker, `width` points wide: a saturation and
    // value square, a hue bar and the red, green and blue numbers, for
    // opaque colours only (`colour`'s alpha is kept). What happened to it.
    Gesture colour_picker(const std::string& id, gui::Rgba& colour, float width);
    // A single-line field across the width (or `width` points); what happened to it.
    Gesture line_field(const std::string& id, std::string& value, float width = -1);
    // A button at least `min` points big, filled with the selection colour
    // while `selected`, its label at `size` points (0: the toolkit's); true
    // when clicked.
    bool toggle(const std::string& label, bool selected, gui::Vec2 min, float size = 0);
    // A button at least `min` points big, filled with `fill` (a little
    // lighter under the pointer) and labelled in `ink` at `size` points
    // (0: the toolkit's); true when clicked.
    bool filled_button(const std::string& label, gui::Vec2 min, float size, gui::Rgba fill, gui::Rgba ink);
    // A selectable label as wide as its text, shown selected when `selected`; true when clicked.
    bool chip(const std::string& label, bool selected);
    // A drop-down `width` points wide showing `preview`; true while open:
    // its entries (`entry`), then end_combo.
    bool begin_combo(const std::string& id, const std::string& preview, float width);
    void end_combo();
    // The spacing between items of the area being drawn, until the pop.
    void push_spacing(gui::Vec2 s);
    void pop_spacing();
    // The screen rectangle of the last item drawn with this label (tests
    // and anchors), from the frame in which it was drawn; none when it was
    // not drawn.
    std::optional<gui::Rect> rect_of(const std::string& label) const;
    // A menu or modal of the toolkit is open.
    bool popup_open() const;
    // Closes every open menu and popup that lies above the last modal
    // window (all of them when none is open); true when one was open.
    bool close_popups();
    // ---- lists, choices and progress of the file and export windows
    // A framed pane `width` by `height` points (0: the rest of the window)
    // that scrolls its content; always end_list after it.
    // `framed` false: the pane without its frame (a plain column).
    bool begin_list(const std::string& id, float height, float width = 0, bool framed = true);
    void end_list();
    // Draws `count` rows of one line each inside a list, calling `row` only
    // for those in view (and the ones the keyboard reaches).
    void rows(std::size_t count, const std::function<void(std::size_t)>& row);
    // A row across the width, highlighted when selected; true when clicked.
    // `double_clicked` tells whether the click was the second of a double click.
    bool selectable(const std::string& label, bool selected, bool* double_clicked = nullptr);
    // A drop-down box showing `items[index]` (or `shown` when given), `width`
    // points wide; true when another item was chosen (`index` holds it), or
    // with `every_pick` when any item was, the shown one too.
    bool combo(const std::string& id, int& index, const std::vector<std::string>& items, float width,
               const std::string& shown = {}, bool every_pick = false);
    // A number dragged `speed` per point, held to lo..hi, shown through
    // `format` (printf style); true when changed.
    bool drag(const std::string& id, float& value, float speed, float lo, float hi, const char* format, float width);
    // A bar filled to `fraction` (0..1) with `overlay` written on it.
    void progress(float fraction, const std::string& overlay, float width = -1);
    // Whether the modifier keys of a multiple selection are held.
    bool ctrl_held() const;
    bool shift_held() const;
    // What the frame drew that takes a click (buttons, radio buttons, check
    // boxes, rows, boxes), with the label it shows (or its id when it shows
    // none) and where, in drawing
    // order; emptied by new_frame. The headless gesture tests find their
    // targets here.
    struct Placed {
        std::string label;
        gui::Rect rect;
    };
    const std::vector<Placed>& placed() const;
    // The toolkit's windows, menus and fields in the theme's look: text
    // from the style, the rest from the visuals.
    void style(const gui::Style& s, const theme::Visuals& v);

private:
    // A button at least `min` points big with its label at `size` points (0: the toolkit's).
    bool sized_button(const std::string& label, gui::Vec2 min, float size);
    // The modal window, with a titled close bar when `title` is given.
    bool modal(const std::string& id, float width, const std::string* title, bool& open);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
