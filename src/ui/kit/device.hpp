// The device panel kit: everything an instrument, effect or MIDI-effect
// editor draws its panel with. The device frame (`device`: header, finish
// chooser, body), module boxes (`module`), rows of knobs (`dials`),
// segmented choosers, LED switches, steppers, key-cap buttons, captions,
// screens with curves, envelopes, scopes, waveform overviews and filter
// responses, wave shapes, and the value formats and integer labels editors
// hand to them. Every control has a plain look (the application theme,
// `device::THEME`) and a skinned look (the current panel finish, while
// `skin::ON` is set by `skin::with`).
//
// Controls keep nothing of their own: values live in the caller's records,
// and the few things that outlive a frame (a row's shared height, the
// panel's size, the body's width, a stepper's drag remainder) in the
// context's temporary memory under the keys listed with each control.
// Editors report a change through two flags they own: `changed` (set in
// every frame of a gesture) and `finished` (set once when it ends); the
// controls only ever set them.
//
// GUI thread only; everything runs inside the frame being laid out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/params_gen.hpp"
#include "ui/gui/chooser.hpp"
#include "ui/gui/ui.hpp"

namespace model {
struct Audio;
}
namespace gui {
class Menu;
}

namespace device {

// ------------------------------------------------------------ ids

// Id sources of rows and controls: an editor's 64-bit key with a section
// key, optionally with an index (per oscillator, band or zone).
gui::Id key(std::uint64_t editor, std::string_view section);
gui::Id key(std::uint64_t editor, std::string_view section, std::uint8_t index);
gui::Id key(std::uint64_t editor, std::string_view section, std::uint64_t index);
gui::Id key(std::uint64_t editor, std::string_view section, std::uint64_t a, std::uint64_t b);
// The (text, 64-bit, 64-bit) form.
gui::Id key(std::string_view section, std::uint64_t a, std::uint64_t b);

// ------------------------------------------------------------ knobs

using Format = std::function<std::string(float)>;
using Label = std::function<std::string(std::int32_t)>;

// One knob of a row: built by the editor each frame, never stored.
struct Dial {
    std::string_view label;  // distinct within a row (part of the knob's id)
    float& value;
    Format format;
    float min = 0, max = 1, def = 0;
    bool log = false;  // needs min > 0
    // the arc starts at def's position (a value around a centre) even when
    // the range starts at 0 or above
    bool from_def = false;
};

// A knob over the range of the parameter row at `path` of `rows` (its
// lowest and highest value and whether it turns logarithmically): the one
// range the knob, the parameter's automation lanes, the recorder and the
// remote share. A path no row has gives the range 0 to 1.
Dial row_dial(std::string_view label, float& value, Format format, std::span<const params_gen::Row> rows,
              std::string_view path, float def);

// Position 0..1 of a value on the dial's sweep, and the value at a position.
float position(const Dial& d, float v);
float value_at(const Dial& d, float p);
// The position rule as a callable holding references to the dial's fields.
std::function<float(float)> dial_mod(const Dial& d);

// Knob modulation, provided by the synthesizer's editors: whether a knob
// is a destination and what to draw around it. A row asks only while
// `TAG` names a destination group; the next row takes (empties) the tag.
inline constexpr int NO_DESTINATION = 33;
struct Modulation {
    virtual ~Modulation() = default;
    virtual int target(std::string_view tag, std::string_view label) = 0;
    // Draws the rings and handles of destination `dest`; may return a
    // description of what modulates it (for the hover text).
    virtual std::optional<std::string> knob_extras(gui::Ui& ui, const gui::Response& r, int dest,
                                                   const std::function<float(float)>& position, gui::Vec2 centre,
                                                   float radius, float value) = 0;
};
extern thread_local Modulation* MODULATION;
extern thread_local std::string TAG;

// A row of knobs across the available width (each max(available / n, 48)
// points wide, touching); knob ids are `source` with the label. Dragging up
// raises a value (180 points the whole range, 1500 with Shift), a
// double-click resets it, the wheel steps it (2 % a step, 0.2 % with Shift).
void dials(gui::Ui& ui, gui::Id source, gui::Rgba accent, bool& changed, bool& finished, std::span<Dial> dials);
inline void dials(gui::Ui& ui, gui::Id source, gui::Rgba accent, bool& changed, bool& finished,
                  std::initializer_list<Dial> list) {
    std::vector<Dial> v(list);
    dials(ui, source, accent, changed, finished, std::span<Dial>(v));
}
// The hover text a knob shows (label, value and hints).
std::string knob_hover(const Dial& d, bool skinned, bool destination, const std::optional<std::string>& modulated_by);

// ------------------------------------------------------------ choosers and switches

// An option's picture on a segment: (painter, rectangle, option index, colour).
using Icon = std::function<void(const gui::Painter&, const gui::Rect&, std::size_t, gui::Rgba)>;

// N side-by-side segments 22 points high; option i has the id
// ("seg", source, i). A click (or Enter/Space on the focused segment) on an
// unselected option selects it and sets `changed`. `selected` is the
// index of the current option, or none. Returns the index picked, if any.
std::optional<std::size_t> segmented_index(gui::Ui& ui, gui::Id source, std::optional<std::size_t> selected,
                                           std::size_t count, const std::function<std::string(std::size_t)>& label,
                                           const Icon* icon, gui::Rgba accent, float width);
template <class T, class L>
void segmented(gui::Ui& ui, gui::Id source, T& current, std::span<const T> options, L&& label, const Icon* icon,
               gui::Rgba accent, float width, bool& changed) {
    std::optional<std::size_t> sel;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == current) sel = i;
    const auto pick = segmented_index(
        ui, source, sel, options.size(), [&](std::size_t i) { return std::string(label(options[i])); }, icon, accent, width);
    if (pick && !(options[*pick] == current)) {
        current = options[*pick];
        changed = true;
    }
}

// An LED switch with a label; true in the frame it was flipped.
bool toggle(gui::Ui& ui, gui::Id key, bool& value, std::string_view label, gui::Rgba colour, bool enabled = true);
// The width a switch with this label takes, in points.
float toggle_width(gui::Context& ctx, std::string_view label);
// An integer field with arrow keys and horizontal drag (8 points a step);
// the value is held to min..max. True when it changed.
bool stepper(gui::Ui& ui, gui::Id key, std::int32_t& value, std::int32_t min, std::int32_t max, const Label& format,
             float width);
// A drop-down chooser `width` by `height` points showing the chosen item
// (or `shown`), its list opening under it and showing up to `rows` rows
// before it scrolls (see gui::chooser), `hover` (when not empty) the face's
// hover text, the open list at least `list_width` points wide and its rows
// in the styles `row_styles` gives (gui::ChooserLook); the item picked when
// it is another.
std::optional<std::size_t> chooser(gui::Ui& ui, gui::Id key, std::size_t index, const std::vector<std::string>& items,
                                   float width, float height = 20.0f, const std::string& shown = {},
                                   std::size_t rows = 12, const std::string& hover = {}, float list_width = 0,
                                   const std::vector<gui::RowStyle>& row_styles = {});
// A drop-down `width` by `height` points showing `shown`, drawn as
// `chooser`'s, whose list `list` fills with the entries of a menu: it
// opens under the face (above it when the screen has no room below) on a
// click, or on Enter or Space while the face has the keys, with the
// selected entry lit; the keys move among the entries, and a pick, Escape
// or a press outside closes it; `hover` (when not empty) is the face's hover
// text. True while it shows.
bool drop_down(gui::Ui& ui, gui::Id key, const std::string& shown, float width, const std::function<void(gui::Menu&)>& list,
               float height = 20.0f, const std::string& hover = {});
// What a typed number field makes of its text: the number, or none.
using ReadValue = std::function<std::optional<float>(std::string_view)>;
// A number dragged sideways (up counts too), `per_point` a point of drag,
// held to min..max and rounded to a multiple of `per_point`; a stored value
// outside the range shows as it is, and a drag starts from it held to the
// range. True when it changed; `ended` (when given) is set in the frame
// the drag ends, where the edit it made is complete.
// Given `read`, a click that does not drag types the value instead: the
// field shows its text, all selected; Enter or a click elsewhere takes what
// `read` makes of the text, held to the range and rounded as a drag's (and
// sets `ended`), while text it cannot read, or Escape, leaves the value.
bool drag_value(gui::Ui& ui, gui::Id key, float& value, float min, float max, float per_point,
                const std::function<std::string(float)>& format, float width, bool* ended = nullptr,
                const ReadValue& read = {});
// A typed number: blanks around, an optional sign, digits with an optional
// decimal part, then `unit` if it is given (in any case, blanks before it
// allowed, and it may be left out); none for any other text.
std::optional<float> read_number(std::string_view text, std::string_view unit = {});
// A key-cap push button.
gui::Response button(gui::Ui& ui, std::string_view label);
// A short help text (skinned: upper case, letter-spaced, wrapped).
void caption(gui::Ui& ui, std::string_view text);
// The lines a skinned caption breaks into for `width` points.
std::vector<std::string> caption_lines(gui::Context& ctx, std::string_view text, float width);

// ------------------------------------------------------------ screens and plots

struct Screen {
    gui::Rect rect;
    gui::Response response;
};
// A recessed screen with a faint grid; the caller draws into its rectangle.
Screen screen(gui::Ui& ui, float width, float height);
// A line plot with the area down to `base_y` filled (`fill_alpha` in the plain
// look; a finish fills and glows in its own screen colour).
void curve(const gui::Painter& p, const std::vector<gui::Vec2>& points, gui::Rgba colour, float base_y,
           int fill_alpha = 46);
// The points of an ADSR envelope in a frame (35 points).
std::vector<gui::Vec2> envelope_points(const gui::Rect& frame, float attack, float decay, float sustain, float release);
void envelope(gui::Ui& ui, gui::Rgba colour, float width, float height, float attack, float decay, float sustain,
              float release);
void scope(gui::Ui& ui, gui::Rgba colour, const std::function<float(float)>& f, float width, float height);
// The waveform overview of an audio, one column per point.
void overview(const gui::Painter& p, const gui::Rect& r, const model::Audio& audio, gui::Rgba colour);

// Filter responses: 0 LP24, 1 LP12, 2 BP, 3 HP, 4 N, 5 LAD, 6 ACID, 7 VOX, 8+ COMB.
inline constexpr std::array<const char*, 9> FILTER_LABELS{"LP24", "LP12", "BP", "HP", "N", "LAD", "ACID", "VOX", "COMB"};
// The response's level in dB (-36..24) at `freq` Hz.
float filter_level(std::uint8_t type, float cutoff, float resonance, float freq);
std::string cutoff_label(float cutoff);
void filter_curve(gui::Ui& ui, std::uint8_t type, gui::Rgba colour, float width, float cutoff, float resonance);
// Wave shapes: 0 saw, 1 pulse, 2 triangle, 3 sine, 4 hyper, 5 square, 6 steps, 7+ wavetable.
float wave_value(std::uint8_t type, float phase, float pulse_width);
void wave_icon(const gui::Painter& p, const gui::Rect& r, std::uint8_t type, gui::Rgba colour);

// ------------------------------------------------------------ module boxes

using Body = std::function<void(gui::Ui& header, gui::Ui& body)>;
// A titled box `width` wide and at least `min_height` high. Boxes side by
// side share the height of the tallest body (learnt one pass late, under
// the row's unique id with ("module-row", offset)). The body gets the
// header strip (right of the title, filled from the right) and the body
// area (top down, 6 points between items).
void module(gui::Ui& ui, std::string_view title, gui::Rgba accent, float width, float min_height, const Body& body);
// A quarter circle in 7 points, clockwise on screen from angle `a` (radians).
std::array<gui::Vec2, 7> corner_arc(float cx, float cy, float r, float a);
// The smallest width of a row of boxes with these control counts.
float row_width(std::span<const unsigned> counts);

// ------------------------------------------------------------ the device frame

// What a device shows in its header: identity, and either a one-line
// detail text or the editor's own header controls.
struct Header {
    std::string_view badge, name, tagline;
    gui::Rgba accent;
    std::string detail;
    std::function<void(gui::Ui&)> extras;  // when set, shown instead of the detail
    // In the plain look, the extras move to a line of their own under the
    // badge and the names when they would run past the visible width.
    bool wrap_extras = false;
    // The plain look as one rounded panel behind the header and the body
    // (10 points beyond them at the sides and below, tinted toward the accent and outlined
    // in a grey moved toward it) in place of the frame with its header band.
    bool one_panel = false;
    // The skinned title block exactly 178 x 46 points, however long the name.
    bool fixed_title = false;
};
using Content = std::function<void(gui::Ui&)>;

// The frame of every device editor. Skinned: a hardware panel (painted from
// the size remembered under the ui's id with "fvx-panel-size", default
// 1200 x 470 with a 66-point header) with the finish chooser; plain: a
// rounded frame with a tinted header band.
void device(gui::Ui& ui, const Header& h, const Content& body);
// The frame id of a device drawn in `ui`.
gui::Id frame_id(const gui::Ui& ui);
struct PanelSize {
    float width = 1200, height = 470, header = 66;
};
// The skinned panel: shadow, face with grain, header band, cheeks, screws.
void panel(const gui::Painter& p, gui::Context& ctx, const gui::Rect& r, float header, float margin);
// The "Finish" key that opens the list of finishes.
void theme_chooser(gui::Ui& ui);
// The list of finishes (a click leaves the index in skin::ASKED).
void finish_list(gui::Ui& ui);
// The width the list's popup takes: at least 250 points, and room for
// the longest name and description.
float finish_list_width(gui::Context& ctx);
// Whether the finish list is open, and closing it.
bool finish_list_open(gui::Context& ctx);
void close_finish_list(gui::Context& ctx);
void skinned_header(gui::Ui& row, const Header& h, gui::Id frame);
void plain_header(gui::Ui& row, const Header& h);
// The header row and the body; the skinned one returns the header row's bottom + 5.
float skinned_content(gui::Ui& ui, const Header& h, gui::Id frame, const Content& body);
void plain_content(gui::Ui& ui, const Header& h, const Content& body);
// The widget style of the current finish.
void skin_visuals(gui::Ui& ui);
// The skinned look's inks: keys and fields in one light ink, plain text in
// the finish's faint print, weak text fainter still.
void skin_inks(gui::Style& s);

// ------------------------------------------------------------ formats and labels

namespace fmt {
std::string signed_db(float v);        // "+3.0 dB"
std::string signed_oct(float v);       // "-1.5 oct"
std::string oct(float v);              // "2.0 oct"
std::string hz(float v);               // frequency: "440 Hz", "1.25 kHz"
std::string secs(float v);             // time: "12.0 ms", "1.20 s"
std::string hz2(float v);              // "0.60 Hz"
std::string hz1(float v);              // "4.5 Hz"
std::string ms1(float v);              // "12.5 ms"
std::string ms(float v);               // "12 ms"
std::string s_as_ms(float v);          // seconds shown as "250 ms"
std::string percent(float v);          // 0.5 -> "50%"
std::string detune_span(float v);      // "±20 ct"
std::string cents_span(float v);       // v x 2.2 "ct"
std::string signed_cents(float v);     // "+12 ct"
std::string st2(float v);              // "0.50 st"
std::string signed_st(float v);        // "+1.5 st"
std::string whole_signed_st(float v);  // "+7 st", "-0 st" at -0.3, "+2 st" at 2.5
std::string st_span(float v);          // "±2 st"
std::string signed2(float v);          // "+0.25"
std::string whole(float v);            // "3"
std::string seconds(float v);          // "2.5 s"
std::string sync_division(float v);    // "1/4"
}  // namespace fmt

namespace labels {
std::string note_name(std::int32_t n);  // 60 -> "C3"
std::string dynamics(std::int32_t n);
std::string note_spacing(std::int32_t n);
std::string round_robins(std::int32_t n);
std::string range_start(std::int32_t n);
std::string range_end(std::int32_t n);
std::string audio_input(std::int32_t n);
std::string midi_channel(std::int32_t n);
std::string hits(std::int32_t n);
std::string fm_ratio(std::int32_t n);
}  // namespace labels

}  // namespace device
