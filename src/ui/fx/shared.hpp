// What the effect editors share beyond the frame: knobs made from a kind's
// parameter rows (name, range, curve and the value a new insert has), the
// editor that shows every row of a kind that has no panel of its own, and
// the screens several editors draw (a response over 20 Hz..20 kHz, the pass
// band between two cuts, the stereo field, a sweep over time, the voices of
// a modulation, a rotary speaker's rotors, a two-octave keyboard, a row of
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
// The parameter rows of an effect kind's table (none for a name that is no
// kind, or a kind without a table), for knobs that take their range from
// a row with `device::row_dial`.
std::span<const params_gen::Row> kind_rows(std::string_view kind);
// The value text a row gets when none is given: Hz, ms, dB, degrees,
// percent for 0..1, its choice names, else two decimals.
device::Format row_format(const params_gen::Row& row);

// The editor of a kind without a panel of its own: its rows as knobs and
// switches, six to a box, under the kind's name.
void rows_editor(gui::Ui& ui, Panel& panel);

// ------------------------------------------------------------ screens

// A response as a linear magnitude over 20 Hz..20 kHz, shown from -30 dB to
// +12 dB (the 0 dB line 12/42 down), the area under the curve filled, with
// `label` at the top right.
void response(gui::Ui& ui, gui::Rgba colour, const std::function<double(double hz)>& magnitude, std::string_view label,
              float width, float height);
// Where `response` draws a level in `plot` (the screen moved in 2 points
// left and right, 4 top and bottom): -30 dB at the bottom, +12 dB at the top.
float response_y(const gui::Rect& plot, double db);
// A keyboard strip of two octaves (14 white keys across), each key filled
// where `lit(pitch class)`; with `names` the first octave's white keys are named.
void octave_keys(gui::Ui& ui, gui::Rgba colour, const std::function<bool(int pitch_class)>& lit, bool names, float width,
                 float height);
// A rotary speaker's horn and drum turning at their rates (the drum the
// other way) at time `t` seconds, each labelled with its rate; rates of 0
// stand still. While `turning`, frames follow them.
void rotors(gui::Ui& ui, gui::Rgba colour, float width, float height, double horn_hz, double drum_hz, double t, bool turning);
// Whether `now` differs from what the frame before kept under `id` (kept in
// its place for the next): pictures of published state move only while it does.
template <class T>
bool moved(gui::Context& ctx, gui::Id id, const T& now) {
    T& last = ctx.data<T>(id);
    if (last == now) return false;
    last = now;
    return true;
}
// The time an editor's moving pictures are drawn at: the frame's, or 0 for
// an insert whose pictures are held still (`hold_still`, for scripted views).
double picture_time(gui::Ui& ui, std::uint64_t insert);
void hold_still(gui::Context& ctx, std::uint64_t insert);
// `voices` sine traces of a modulation, each shifted by `spread` of a cycle
// from the one before, their swing by `depth`.
void voices_scope(gui::Ui& ui, gui::Rgba colour, int voices, float width, float height, float depth, float spread);
// A bit crusher's picture: one cycle of a sine (the reference, its
// positive half upwards) and the same sine as a crusher of `bits` at
// `rate_hz` makes it, read out of a 240-sample cycle held for 48000/rate
// samples and rounded to steps of 2/2^(bits-1). The points span `r`, one per
// whole point of its width; `staircase` draws them on a screen.
struct Staircase {
    std::vector<gui::Vec2> reference, crushed;
};
Staircase staircase_points(const gui::Rect& r, float bits, float rate_hz);
void staircase(gui::Ui& ui, gui::Rgba colour, float width, float height, float bits, float rate_hz);
// The pass band of a wet path between a low cut at `lo_hz` and a high cut
// at `hi_hz` (second-order each; the low cut off at 10.5 Hz and below, the
// high cut at 19999 Hz and above): its linear gain at `f`, its label ("120 Hz
// – 8.0k", "Off – Off"), and a screen of it from +6 dB at the top to
// -36 dB at the bottom with the label at the top right.
double band_gain(float lo_hz, float hi_hz, double f);
std::string band_label(float lo_hz, float hi_hz);
void band_curve(gui::Ui& ui, float lo_hz, float hi_hz, gui::Rgba colour, float width, float height);
// Twenty-four dots spread across the stereo field as wide as `width` makes
// it (0 mono, 1 unchanged, 2 double), with the width written at the top.
void stereo_field(gui::Ui& ui, gui::Rgba colour, float width, float height, float stereo_width);
// A modulation's sweep over `seconds`: `at(t)` in 0..1 for time t in seconds,
// and, when given, the same sweep that many seconds ahead as a faint second
// line (the right channel, another voice).
void sweep(gui::Ui& ui, gui::Rgba colour, float width, float height, double seconds,
           const std::function<double(double t)>& at, std::optional<double> second = std::nullopt);
// The colour of words on a screen: the finish's screen colour, dimmed.
gui::Rgba screen_text();
// A text broken at its spaces into lines `width` wide, in colour `c` (the
// finish's faint print in the skinned look).
void wrapped(gui::Ui& ui, std::string_view text, float width, float size, gui::Rgba c);
// A short line of text in the panel's print colour.
void note(gui::Ui& ui, std::string_view text, float width, float size = 11.0f, bool bright = false);

}  // namespace fxui
