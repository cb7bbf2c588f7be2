// Emulated front panels: one renderer for every hardware panel the editors
// show. A panel is data: a face (skin and colours), a layout (sections and
// the controls in them, each naming a parameter by a text key) and a host
// that answers for the instrument behind it. `show` lays the panel out at
// the width available, zoomed and scrolled, in the main window (in a window
// of its own, whole at a fixed width times its zoom), paints the chassis, the
// nameplate, the sections, the display and every control, and turns the
// pointer into calls on the host; what happened in the frame comes back in
// `Out` (a value changed, an edit finished, a program step or pick).
//
// GUI thread only, inside a frame: the host is called during the frame and
// must answer at once. The panel keeps its state (groups, encoders, the last
// edit, the held button, zoom) in the context's memory under the panel's id.
// Skin pictures are generated on first use and kept as textures. Allocates.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/gui/ui.hpp"

namespace hwpanel {

using gui::Rgba;
using gui::Vec2;

// ------------------------------------------------------------ the host

struct PVal {
    std::int32_t min = 0, max = 0, value = 0, base = 0;
    bool centred = false;
};

// The instrument's character display.
struct Lcd {
    std::vector<std::uint8_t> text;  // cols × rows characters, row after row
    std::uint64_t cols = 0, rows = 0;
    std::array<std::uint8_t, 64> cgram{};  // eight 5 × 8 characters, top row first
};

class Host {
public:
    virtual ~Host() = default;
    virtual std::optional<PVal> param(const std::string& key) = 0;
    virtual void set(const std::string& key, std::int32_t value) = 0;
    virtual std::string text(const std::string& key, std::int32_t value) = 0;
    virtual std::string name(const std::string& key) = 0;
    virtual std::vector<std::string> keys_in(const std::string&) { return {}; }
    virtual std::optional<Lcd> lcd() { return std::nullopt; }
    virtual bool led(unsigned) { return false; }
    virtual void hw_button(std::int32_t, std::int32_t) {}
    virtual void hw_encoder(std::int32_t, std::int32_t) {}
};

// ------------------------------------------------------------ layouts

enum class Kind : std::uint8_t {
    Knob, BigKnob, RedKnob, DualKnob, Rotary, Stepper, Switch, Choice, Fader, Gap,
    Group, Edit, HwButton, HwRound, HwEncoder, Pick, Page, Cycle, Nudge, Leds,
};

struct Option {
    std::int32_t value;
    std::string label;
};
// A member of a `Group`: the text its placeholders take and its label.
struct Member {
    std::string value;
    std::string label;
};

struct Control {
    Kind kind = Kind::Gap;
    std::uint8_t flag = 0;  // HwEncoder: big
    std::int32_t aux = 0;   // button, encoder or pick number; page and nudge step
    float width = 0;        // Gap
    std::int32_t led = -1;  // HwButton, HwRound: LED index, negative for none
    std::string key, alt_key, label, alt_label;  // Group: label is the group's name; Edit: key is the group text
    std::vector<Option> options;
    std::vector<Member> members;
};

// The control's footprint in panel units.
Vec2 footprint(const Control& c);

struct Section {
    std::string title;
    std::vector<std::vector<Control>> rows;
    gui::Rect rect;
    std::uint8_t flag = 0;  // the alternative plate tint
};

struct Face;
struct Deco;

struct Layout {
    std::vector<std::vector<Control>> side;
    gui::Rect side_rect;
    std::vector<Section> sections;
    std::vector<std::pair<Vec2, Control>> controls;  // by their centres
    Vec2 offset;
    std::function<void(const Deco&)> deco, under;
    Vec2 size;
    std::optional<gui::Rect> display;
};

struct Face {
    std::optional<std::string> skin;
    std::string name, subtitle;
    Rgba paint_tint, body_low, knob_cap, knob_pointer, cheek, rim, plate, plate_tint, plate_tint_alt, plate_line, title,
        label, scale_dot, cap, pointer, button, led_on, led_off, screen, screen_text, name_colour, subtitle_colour;
    float knob_size = 1, label_size = 1;
    std::uint8_t display_kind = 0;  // 0 LCD with cells, 1 glowing LCD, 2 three digits
    std::optional<Rgba> title_band, outside_title, collar;
    bool rack = false, button_alt = false, framed = false, brushed = false, bold_titles = false;
};

// ------------------------------------------------------------ state and result

struct St {
    std::vector<std::pair<std::string, std::uint64_t>> groups;
    std::vector<std::pair<std::int32_t, float>> encoders;
    std::optional<std::pair<std::string, double>> last;
    std::pair<std::uint32_t, std::int32_t> held{0, 0};
    Vec2 offset;
    std::optional<gui::Rect> view;
    std::uint32_t jump = 0;
    Vec2 jump_to;
    float zoom = 1;
    float acc = 0;
};

struct Out {
    std::optional<std::int32_t> pick;
    std::int32_t page = 0;
    bool changed = false;
    bool done = false;
};

// ------------------------------------------------------------ drawing toolbox

struct Skin {
    gui::TextureId paint = 0, knob = 0, pointer = 0, key = 0, key_down = 0;
    std::optional<gui::TextureId> panel;
    std::optional<std::pair<gui::TextureId, gui::TextureId>> red, small;
    std::optional<gui::TextureId> play, fader;
    float key_scale = 1, sprite_scale = 1.45f;
    bool narrow_keys = true;
};
// The pictures of a look by its skin name; any unknown name gives the default look.
std::shared_ptr<const Skin> skin(gui::Context& ctx, const std::string& name);
// The generated picture `name` of the look tables ("paint", "v-knob", …):
// its size and premultiplied pixels; none for a name no look uses.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};
std::optional<Picture> picture(std::string_view name);

// The painting context of one frame: screen = origin + panel point × scale.
struct Gfx {
    gui::Painter painter;
    Vec2 origin;
    float scale = 1;
    gui::Context* ctx = nullptr;
    Vec2 at(float x, float y) const { return {origin.x + x * scale, origin.y + y * scale}; }
    static void vgrad(const gui::Painter& p, const gui::Rect& r, Rgba top, Rgba bottom);
};

// The context a layout's decoration is painted with.
struct Deco {
    gui::Painter painter;
    const Face* face = nullptr;
    Vec2 origin;
    float scale = 1;
    Vec2 size;
    gui::Context* ctx = nullptr;
    Vec2 at(float x, float y) const { return {origin.x + x * scale, origin.y + y * scale}; }
    void glow(Rgba colour, float cx, float cy, float radius, float strength) const;
    void arc(const std::function<Rgba(float)>& colour_at, float cx, float cy, float radius, float width, float start,
             float end) const;
    void paint(const gui::Rect& r, Rgba tint) const;
    // The generated picture `name` over `r` (panel units), made once.
    void picture(const std::string& name, const gui::Rect& r, const gui::Rect& uv, Rgba tint) const;
};

struct GroupVar {
    std::string name, text;
    std::uint64_t index = 0;
};
// The key with the groups' placeholders ({g}, {g#}, {g.N}) filled in.
std::string resolve(const std::string& key, const std::vector<GroupVar>& vars);
// Rows of controls spread over `r` below a band of `top` units: top-left positions.
std::vector<std::pair<Vec2, const Control*>> place(const gui::Rect& r, const std::vector<std::vector<Control>>& rows,
                                                   float top);

void led(const Gfx& g, const Face& f, bool lit, float x, float y);
void knob_angle(const Gfx& g, const Face& f, std::pair<Rgba, Rgba> colours, bool present, float cx, float cy,
                float radius, float degrees);
void button(const Gfx& g, const Face& f, bool lit, bool pressed, bool hovered, bool with_led, float cx, float cy);
void screw(const Gfx& g, Rgba colour, float x, float y);
// The painter's clip (screen points) in the points of `ui`'s layer: hit
// areas of a panel shown in a scaled layer are clipped to it.
gui::Rect layer_clip(const gui::Ui& ui);
// This frame's zoom gesture over a panel's view `view` (the scroll area
// `view_id` as drawn in the last frame, in the points of `ui`'s layer), with
// the pointer inside it (edges included): a pinch, or Ctrl with the wheel,
// which zooms by the shared wheel factor and then scrolls nothing. While the
// pointer is over the view the view claims Ctrl + wheel, so an editor zoomed
// around the panel leaves it to the panel. The factor (1 when none) and the
// pointer in the layer's points.
struct ZoomGesture {
    float factor = 1;
    Vec2 at;
};
ZoomGesture zoom_gesture(gui::Ui& ui, gui::Id view_id, const gui::Rect& view);
// Text at a panel-scaled size (screen points), anchored at `at`.
enum class Anchor : std::uint8_t { CentreTop, LeftTop, LeftCentre, CentreCentre, RightCentre };
void text(const Gfx& g, std::string_view s, float size, Rgba colour, Vec2 at, Anchor a,
          const char* family = "proportional");

// ------------------------------------------------------------ the panel

// One frame of the panel at the cursor of `ui`, its id made from (`key`, `tag`):
// in the main window as wide as there is room for, in a scroll area; in a
// window of its own 1240 points wide, drawn whole (TDL_PANELW sets the
// width and keeps the scroll area in either).
Out show(gui::Ui& ui, std::uint64_t key, std::string_view tag, const Face& face, const Layout& layout, Host& host,
         std::string title, std::string program);

// Parts of a frame, for the layouts' tests.
void draw(gui::Ui& ui, gui::Id id, St& st, const Face& face, const Layout& layout, Host& host, const std::string& title,
          const std::string& program, float width, Out& out);
void control(gui::Ui& ui, const Gfx& g, gui::Id id, St& st, const Face& face, Host& host,
             const std::vector<GroupVar>& groups, Vec2 pos, double time, const Control& c, Out& out);
void turn(gui::Ui& ui, const gui::Response& r, St& st, Host& host, const std::string& key, const PVal& p, float length,
          double time, Out& out);
// The zoom a zoom button steps to from `zoom` (`dir` −1 or +1).
float zoom_step(float zoom, int dir);
// The next (+1) or previous (−1) option of a `Cycle` from `value`.
std::int32_t cycle(const std::vector<Option>& options, std::int32_t value, int dir);
// The three characters the digit window shows, and a character's segments (bit 0 = a).
std::string digits_text(std::optional<std::int32_t> value, const std::string& program);
std::uint8_t segments(char c);
// The character window's rows of the given texts for a window `w` units wide:
// at most (w - 10) / 7.2 characters a row, each character beyond 7-bit ASCII
// one "?".
std::vector<std::vector<std::uint8_t>> text_rows(const std::vector<std::string>& lines, float w);

}  // namespace hwpanel
