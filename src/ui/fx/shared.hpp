// What the effect editors share beyond the frame: knobs made from a kind's
// parameter rows (name, range, curve and the value a new insert has), the
// editor that shows every row of a kind that has no panel of its own, and
// the screens several editors draw (a response over 20 Hz..20 kHz, the pass
// band between two cuts, the stereo field, a sweep over time, a row of
// reduction bars).
//
// GUI thread only. Screens read only what they are handed; the meters they
// show are read by the editors from the running effects' atomics.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/fx/editors.hpp"
#include "ui/kit/device.hpp"

namespace params_gen {
struct Row;
}

namespace fxui {

inline constexpr double PI = 3.14159265358979323846;
// A number in a printf pattern ("%.1f dB").
std::string text_of(const char* pattern, double v);

// One knob of a parameter row: the row's name in the kind's table, the band
// (pedal, pad) for a row of a collection, and a value text when the row's
// own unit does not say it well.
struct Knob {
    std::string_view row;
    std::uint32_t element = 0;
    device::Format format = {};
    std::string_view label = {};  // shown instead of the row's name
};

// A row of knobs over the named rows of `panel.fx`'s kind (rows it does not
// have are left out); `section` keeps the knobs' ids apart.
void knobs(gui::Ui& ui, Panel& panel, std::string_view section, gui::Rgba accent, std::initializer_list<Knob> list);
// The value text a row gets when none is given: Hz, ms, dB, degrees,
// percent for 0..1, its choice names, else two decimals.
device::Format row_format(const params_gen::Row& row);

// The editor of a kind without a panel of its own: its rows as knobs and
// switches, six to a box, under the kind's name.
void rows_editor(gui::Ui& ui, Panel& panel);

// ------------------------------------------------------------ screens

// A response in dB (±18 dB) over 20 Hz..20 kHz on a screen, the area to 0 dB
// filled; `db` is asked once per column.
// The points of such a response across `r`, one per column.
std::vector<gui::Vec2> response_points(const gui::Rect& r, const std::function<double(double hz)>& db);
void response_screen(gui::Ui& ui, float width, float height, gui::Rgba colour,
                     const std::function<double(double hz)>& db);
// The level in dB at `hz` of a 12 dB/octave high-pass at `lo` followed by a
// low-pass at `hi` (the tone of a delay or reverb's wet path).
double band_db(double lo, double hi, double hz);
void band_curve(gui::Ui& ui, float lo_hz, float hi_hz, gui::Rgba colour, float width, float height);
// Twenty-four dots spread across the stereo field as wide as `width` makes
// it (0 mono, 1 unchanged, 2 double), with the width written at the top.
void stereo_field(gui::Ui& ui, gui::Rgba colour, float width, float height, float stereo_width);
// A modulation's sweep over `seconds`: `at(t)` in 0..1 for time t in seconds,
// and, when given, the same sweep that many seconds ahead as a faint second
// line (the right channel, another voice).
void sweep(gui::Ui& ui, gui::Rgba colour, float width, float height, double seconds,
           const std::function<double(double t)>& at, std::optional<double> second = std::nullopt);
// One bar per value growing down from the top (reduction in positive dB over
// 24 dB), each with its label and value beneath.
void reduction_bars(gui::Ui& ui, gui::Rgba colour, float width, float height, std::span<const float> reduction,
                    std::span<const std::string> labels);
// A text broken at its spaces into lines `width` wide, in colour `c`.
void wrapped(gui::Ui& ui, std::string_view text, float width, float size, gui::Rgba c);
// A short line of text in the panel's print colour.
void note(gui::Ui& ui, std::string_view text, float width, float size = 11.0f, bool bright = false);

}  // namespace fxui
