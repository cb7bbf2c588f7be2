// The hardware look of the main window and of skinned editors: brushed
// strips, end caps, keys with LEDs, glowing display text, LED meters,
// fader caps and letter-spaced panel print (namespace studio, in the
// application theme's greys), and the wells, glow lines, key caps and knobs
// of skinned editors in the current panel finish (namespace skin). The zoom
// of scaled editors (namespace zoom) gives every arc and curve its count of
// segments. Painters keep nothing between frames.
//
// The thread that draws (the GUI thread, or a headless render in tests): the
// scale and the finish are kept per thread. Painting allocates meshes; the
// zoom arithmetic is pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace zoom {

// The factor by which the editor being drawn appears on screen (1 outside
// scaled editors); set around an editor's drawing and put back after.
extern thread_local float SCALE;

inline constexpr float STEPS[] = {0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f};
inline constexpr float MENU_LEVELS[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f};

// Straight segments for an arc of `radius` points over `turns` full turns:
// one per 3 physical pixels of arc, held to minimum..720.
unsigned segments(float pixels_per_point, unsigned minimum, float radius, float turns);
// Sample points for a curve across `width` points: one per 2 physical
// pixels, never fewer than one per point, held to 2..4000.
unsigned plot_points(float pixels_per_point, float width);
// The next step in or out from `base` (a zoom factor).
float step_in(float base);
float step_out(float base);
// The zoom a setting gives: above 0 the setting held to 0.25..3, else the
// fit factor `fit`; within 0.04 of 1 exactly 1.
float effective(float setting, float fit);
// The fit factor of a natural size in a rectangle, held to 0.25..2.
float fit(gui::Vec2 natural, gui::Vec2 space);
// The factor by which Ctrl + wheel zooms a view zoomed without steps, for
// `dy` points of wheel travel (positive towards the top of a list, which
// zooms in): 1.0015 to the power dy, so a step of the wheel zooms by about
// 7.5% and turns the other way undo each other.
double wheel_factor(double dy);

}  // namespace zoom

namespace skin {
struct Finish;
}

namespace studio {

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Center, Bottom };
struct Anchor {
    HAlign h = HAlign::Left;
    VAlign v = VAlign::Top;
};

// What these painters need: the painter, the toolkit context (fonts,
// display density) and the current theme.
struct Canvas {
    const gui::Painter& painter;
    gui::Context& ctx;
    const theme::Theme& theme;
};

// A premultiplied colour as meshes carry it (red in the low byte). Light
// that adds more than its alpha covers (a channel above the alpha) exists
// only in this form.
using Packed = std::uint32_t;
Packed pm(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// White at linear alpha L: the sRGB encoding of L in every channel, alpha L.
Packed white_linear(float L);
// The opaque colour `c` at alpha `a`, premultiplied in linear light: each
// channel decoded from sRGB, scaled by a/255 and encoded again (alpha 0 is
// fully transparent, 255 is `c`).
Packed at_alpha(gui::Rgba c, std::uint8_t a);
// A straight line and a top-to-bottom gradient in premultiplied colours.
void pm_line(const gui::Painter& p, gui::Vec2 a, gui::Vec2 b, float width, Packed colour);
void pm_vgrad(const gui::Painter& p, const gui::Rect& r, Packed top, Packed bottom);
// `c` moved toward white by t.
gui::Rgba lighten(gui::Rgba c, float t);

// Gradients as meshes: top to bottom, left to right, and centre to rim.
void vgrad(const gui::Painter& p, const gui::Rect& r, gui::Rgba top, gui::Rgba bottom);
void hgrad(const gui::Painter& p, const gui::Rect& r, gui::Rgba left, gui::Rgba right);
void radial(const gui::Painter& p, gui::Vec2 centre, float radius, gui::Rgba inner, gui::Rgba outer,
            gui::Vec2 bright_offset = {}, unsigned segments = 32);

// Text at an anchor in a family and size; its size in points.
gui::Vec2 text(const Canvas& c, gui::Vec2 at, Anchor anchor, std::string_view s, const std::string& family, float size,
               gui::Rgba colour);
// The same in a premultiplied colour.
gui::Vec2 pm_text(const Canvas& c, gui::Vec2 at, Anchor anchor, std::string_view s, const std::string& family, float size,
                  Packed colour);
gui::Vec2 measure(gui::Context& ctx, std::string_view s, const std::string& family, float size);
// The text cut with "…" (whole characters) to fit `width` points; "…" alone when nothing fits.
std::string fit(gui::Context& ctx, std::string_view s, const std::string& family, float size, float width);

void strip(const Canvas& c, const gui::Rect& r, int top, int bottom);
// What an end cap is made of under a theme and a panel finish: wood with
// its tint and fill, or (wood false) metal.
struct CheekLook {
    bool wood = false;
    gui::Rgba tint;
    gui::Rgba fill;
};
CheekLook cheek_look(const theme::Theme& t, const skin::Finish& finish);
// An end cap in the current panel finish's wood when the theme follows the
// finish (and the finish has cheeks), in the theme's wood, or in metal.
void cheek(const Canvas& c, const gui::Rect& r, bool left);
void key_body(const Canvas& c, gui::Rect r, bool lit, gui::Rgba lit_colour, bool hovered, bool pressed);
// A key at a rectangle of the area: registers the click, draws key and label.
gui::Response key_at(gui::Ui& ui, const theme::Theme& t, const gui::Rect& r, std::string_view id, std::string_view label,
                     bool lit, gui::Rgba lit_colour, std::string_view hover = {});
// A key in the area's flow, `w` by `h` points.
gui::Response key_flow(gui::Ui& ui, const theme::Theme& t, std::string_view label, bool lit, gui::Rgba lit_colour, float w,
                       float h, std::string_view hover = {});
void glow_text(const Canvas& c, gui::Vec2 at, Anchor anchor, std::string_view s, const std::string& family, float size,
               gui::Rgba colour);

// LED meter: the segment count, and how many a level lights.
struct MeterSegments {
    int count = 0;
    int lit = 0;
    int peak = -1;  // the peak's segment, -1 when not shown
};
MeterSegments meter_segments(float w, float h, bool show_peak, float level_db, float peak_db);
// The colour of segment i of n.
gui::Rgba meter_colour(int i, int n);
void led_meter(const Canvas& c, const gui::Rect& r, bool show_peak, float level_db, float peak_db);
void fader_cap(const Canvas& c, bool lit, float cx, float cy, float w, float h);
// Letter-spaced panel print: tracking 0.2 x size; the total width.
float print(const Canvas& c, Anchor anchor, std::string_view s, float x, float y, float size, gui::Rgba colour);

}  // namespace studio

namespace skin {

// A panel finish: the colours of a skinned editor's panel, print, screens
// and cheeks (the eight of the kit are `skin::FINISHES`, ui/kit/finish.hpp).
// The default is what the main window's wells and keys are drawn in.
struct Finish {
    const char* name = "";
    const char* description = "";
    gui::Rgba panel_top{206, 204, 198, 255};
    gui::Rgba panel_bottom{176, 174, 168, 255};
    gui::Rgba print{228, 226, 220, 255};
    gui::Rgba faint_print{120, 118, 114, 255};
    gui::Rgba line{160, 160, 160, 255};
    gui::Rgba accent{222, 64, 38, 255};
    gui::Rgba screen{100, 186, 255, 255};     // text and traces on screens
    gui::Rgba screen_bg{14, 16, 20, 255};     // fill of screens and wells
    bool cheeks = false;
    gui::Rgba cheek_tint{0, 0, 0, 0};
    gui::Rgba cheek_fill{0, 0, 0, 0};
    bool light = false;
    bool dark = false;
};
// The calling thread's finish.
extern thread_local Finish FINISH;

// A text's characters (code points), one string each.
std::vector<std::string> chars_of(std::string_view s);
// Width of a letter-spaced text: the characters' widths plus the tracking between them.
float spaced_width(gui::Context& ctx, std::string_view s, float size, float tracking, const std::string& family = "proportional");
// Draws it; the total width. `colour` is the finish's print unless given.
float spaced_font(const studio::Canvas& c, studio::Anchor anchor, std::string_view s, const std::string& family, float size,
                  float x, float y, float tracking, const gui::Rgba* colour = nullptr);
// Letter-spaced text at `at` with `anchor`: each character laid out on its
// own, `tracking` points after every character but the last, its colour
// from `colour` as it is drawn. Returns the total width.
float spaced_font(const studio::Canvas& c, gui::Vec2 at, studio::Anchor anchor, std::string_view text,
                  const std::string& family, float size, float tracking, const std::function<gui::Rgba()>& colour);

void well(const studio::Canvas& c, const gui::Rect& r, float radius);
void glow_line(const studio::Canvas& c, const std::vector<gui::Vec2>& points, gui::Rgba colour, float width);
void key(const studio::Canvas& c, const gui::Rect& r, bool lit, bool hovered);
// The angle of a knob position t (0..1): 135 degrees sweeping 270 clockwise.
float knob_angle(float t);
void knob(const studio::Canvas& c, bool active, float cx, float cy, float radius, float value, float origin);

}  // namespace skin
