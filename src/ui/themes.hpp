// The seven application themes: greys, accent and special colours, radii
// and font sets, and the GUI style built from them.
//
// GUI thread only (the theme in use, the style); allocates.
#pragma once

#include <array>
#include <map>
#include <vector>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/gui/text.hpp"
#include "ui/gui/ui.hpp"

namespace theme {

using Rgb = std::uint32_t;  // 0xRRGGBB

// How a theme re-tones the colours of the dark design.
struct Tone {
    float saturation = 1.0f;   // factor on HSL saturation
    float lightness = 0.0f;    // shift of HSL lightness
    float tint_amount = 0.0f;  // share of `tint` mixed in
    Rgb tint = 0;
    std::uint8_t palette = 0;  // 0 the design accents, 1 graphite's, 2 slate's
    std::array<Rgb, 4> curve{};  // hardware-grey outputs at inputs 12, 18, 70 and 255
    bool hardware_look = true;
    std::uint8_t cheek_kind = 0;  // end caps: 0 the panel finish's, 1 metal, 2 wood
    Rgb cheek_tint = 0, cheek_fill = 0;
};

struct Theme {
    const char* key;
    const char* name;
    const char* description;
    std::array<Rgb, 12> greys;
    Rgb accent;
    std::optional<Rgb> accent_override;
    std::optional<Rgb> display_override;
    Rgb on_accent, warn, info, error, good, alert;
    std::uint8_t widget_radius, window_radius, font_set;
    bool dark;
    Tone tone;
};

extern const std::array<Theme, 7> THEMES;

// The theme in use, an index of THEMES: written only by `select`, read by
// every view as it draws.
extern std::size_t CUR;
// THEMES[CUR], the index held to the table.
const Theme& current();
// Makes theme n (held to the table) the one in use. Its fonts go into the
// context's font service only when their set differs from the set
// installed there last, so picking the theme in use again reloads no font.
const Theme& select(gui::Context& ctx, std::size_t n);

// The index of the theme whose key or display name (in any letter case,
// surrounding blanks ignored) is the text.
std::optional<std::size_t> find(std::string_view text);
// At start: the theme `env` names (TDL_THEME), else the stored key, else
// "slate", else the first.
std::size_t choose(const char* env, std::string_view stored);

gui::Rgba rgba(Rgb c, std::uint8_t a = 255);
// Grey n (g0-g11) of the theme, read directly.
gui::Rgba grey(const Theme& t, int n);
// The theme's colour for grey level `level` (0-255) of the dark design.
gui::Rgba shade(const Theme& t, int level);
// The theme's colour for a design colour: accents from its palette, the
// re-tone set through its saturation, lightness and tint; other colours unchanged.
gui::Rgba rgb(const Theme& t, Rgb c);
// A hardware grey re-graded through the theme's tone curve.
gui::Rgba gc(const Theme& t, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// a + (b - a) x t per channel, opaque; t is not held to 0..1.
gui::Rgba mix(gui::Rgba a, gui::Rgba b, float t);
// The playhead line and the loop range.
gui::Rgba playhead(const Theme& t);
gui::Rgba cycle(const Theme& t);
// The accent: the theme's fixed one when it has it; else, for the
// hardware-look themes, the accent of the calling thread's panel finish;
// else the theme's base accent.
gui::Rgba accent(const Theme& t);
// The colour of glass displays: the theme's own when it has one, else the
// screen colour of the calling thread's panel finish.
gui::Rgba display_colour(const Theme& t);
// Colour i of the theme's twelve palette colours (red, orange, yellow, …
// grey), counted from 0 and taken modulo 12.
gui::Rgba palette(const Theme& t, std::size_t i);
// The GUI style of a theme.
gui::Style style(const Theme& t);

// The look the toolkit's dialogs, menus and fields take from a theme.
struct WidgetLook {
    gui::Rgba fill;        // fill and weak fill
    gui::Rgba outline;
    float outline_width = 1;
    gui::Rgba text;
    float radius = 0;
};
struct Visuals {
    bool dark = true;
    gui::Rgba panel;           // panel background
    gui::Rgba window;          // window background
    gui::Rgba window_outline;
    float window_outline_width = 1;
    float window_radius = 0;
    float menu_radius = 0;     // one less than a window's, not below 0
    gui::Rgba extreme;         // text fields and wells
    gui::Rgba faint;           // every second row of striped tables
    gui::Rgba code;
    gui::Rgba hyperlink;
    gui::Rgba warn_text, error_text;
    gui::Rgba selection;       // selected text and entries
    gui::Rgba selection_outline;
    gui::Rgba cursor;          // the text cursor, 2 points wide
    gui::Shadow shadow;        // of windows and popups
    WidgetLook noninteractive, inactive, hovered, pressed, open;
};
Visuals visuals(const Theme& t);

// ------------------------------------------------------------ fonts

// Font definitions: faces by registered name, and families as lists of
// those names (the first face that has a glyph draws it). A name ending in
// "@wght=N" is drawn at weight N of a variable font.
struct FontDefs {
    std::map<std::string, gui::FaceSpec> faces;
    std::map<std::string, std::vector<std::string>> families;
    // Registers a face; the weight comes from an "@wght=" suffix of the name.
    void add(const std::string& name, std::string path, float scale = 1.0f, float y_offset = 0.0f);
    // Puts the name first in the family, creating the family when absent.
    void prepend(const std::string& family, const std::string& name);
};
// The program's own fonts: the proportional and monospace families.
FontDefs default_fonts();
// The fonts of a theme: the defaults, the rounded family "glx", and the
// theme's display font (or, for the system set, the system UI face at two
// weights, with the lighter one first in family "bar").
FontDefs fonts_for(const Theme& t);
// The system UI face (a variable font), read and checked once per process:
// its path when the file is longer than 1024 bytes and starts like a
// TrueType or OpenType font, else none.
std::optional<std::string> system_font();
// The check itself, on a file's bytes.
bool font_bytes_ok(std::string_view bytes);
// The control bar's text: with the system font set, size 12.5 (small print
// 10.5) in family "bar".
void control_bar_fonts(gui::Style& s, const Theme& t);
// The fonts a theme needs, set up in the GUI layer's font service.
void install_fonts(gui::Fonts& fonts, const Theme& t);

}  // namespace theme
