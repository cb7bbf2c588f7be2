// Effect editors of the insert effects, drawn on the device panel kit: the
// dispatch from an effect kind to its editor (the mixer's insert window and
// the dock both ask it), the value formats the editors share, the frame
// every effect editor sits in and the displays several of them share.
//
// GUI thread only. Editors change the record handed to them and report
// through the panel's flags; the caller turns those into edit commands.
// Displays read the running effect's published meters (atomics written on
// the audio thread) and never wait on it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/ui.hpp"

namespace insert {
struct Fx;
}
namespace au {
struct AuParams;
}
namespace eq {
struct Eq;
}

namespace device::lists {
struct Source;
}
namespace space {
class ImpulseCache;
}

namespace fxui {

// What an editor works on in one frame.
struct Panel {
    std::uint64_t insert = 0;  // the insert's id: control keys and its meters
    insert::Fx& fx;            // the settings, changed in place
    float sample_rate = 48000.0f;
    double tempo = 120.0;   // beats a minute, for synced times
    bool playing = false;   // the transport runs: pictures of a running effect move
    bool changed = false;   // set in every frame a control moves
    bool finished = false;  // set once when a gesture ends (a click is one)
    // What can key the effect's detector (the channels and drum pads other
    // than its own); none where nothing can.
    const std::vector<device::lists::Source>* keys = nullptr;
    // The impulse-response files used so far, newest first (a convolution
    // reverb offers them); set by the editor when it asks for another file.
    const std::vector<std::string>* recent_impulses = nullptr;
    bool ask_impulse = false;
    // The impulse responses made so far (a convolution reverb draws the one
    // it plays, and waits for it while it is being made); none shows waiting.
    const space::ImpulseCache* impulses = nullptr;
    // The key of the preset the settings came from (empty for none); a panel
    // that prints its preset's name reads it.
    std::string preset;
};

using Editor = void (*)(gui::Ui& ui, Panel& panel);
// The editor of an effect kind (its name in files, "Eq", "Comp", ...); null
// for kinds that have no panel yet.
Editor editor_for(std::string_view kind);
// Draws `editor` in the skinned look (the current panel finish), as every
// window that holds an insert's editor shows it; the look in force before
// is back afterwards.
void draw_skinned(gui::Ui& ui, Editor editor, Panel& panel);

// Where a panel's preset keys leave the step they ask for for the insert's
// preset bar, which takes it (reads and removes it) the next time it is
// drawn and steps by its sign: back, again (0: the current preset, or the
// first), or on.
gui::Id preset_step_key(std::uint64_t insert);
void ask_preset_step(gui::Context& ctx, std::uint64_t insert, std::int32_t step);
std::optional<std::int32_t> take_preset_step(gui::Context& ctx, std::uint64_t insert);

// What a hosted plug-in's panel and the floating window that holds it tell
// each other, per insert: the window shows the generic controls in place of
// the plug-in's own view (the panel's key then reads "Show plug-in view"),
// the panel asks the window to show that view again, and the plug-in has no
// window of its own here.
gui::Id plugin_view_hidden(std::uint64_t insert);
gui::Id plugin_view_wanted(std::uint64_t insert);
gui::Id plugin_no_window(std::uint64_t insert);

// The panel of a hosted plug-in, effect or instrument, from its saved
// reference: its name and maker, the key to its own view, and its running
// instance's parameters as sliders that move that instance while dragged.
// `key` is the insert's id, or the instrument track's, as the floating
// window that holds it knows it. True when a gesture ended and `state`
// holds the plug-in's state, for the caller to keep as one edit.
bool hosted_panel(gui::Ui& ui, std::uint64_t key, const au::AuParams& rec, std::string& state);

// ------------------------------------------------------------ value formats

namespace fmt {
std::string db(float v);        // "-12.0 dB"
std::string gr(float v);        // gain reduction, positive: "4.5 dB"
std::string ratio(float v);     // "4.0:1", "∞:1" from 30 up
std::string lufs(float v);      // "-14.0 LUFS", "– LUFS" below -70
std::string q(float v);         // "0.71"
std::string ms(float v);        // "0.5 ms", "12 ms", "1.20 s"
}  // namespace fmt
// The times and frequencies of the effects' knobs and screens: "350 ms",
// "1.25 s"; "440 Hz", "2.5k".
std::string ms(float v);
std::string hz(float v);

// The value texts the effects' knobs share. Each prints the f32 value it is
// given (a percentage multiplied by 100 in f32 first) with a fixed number of
// decimals, rounded to the nearest with exact ties to the even digit; a
// negative value that rounds to zero keeps its minus, and the signed ones put
// "+" before every value that is not negative.
std::string signed_db_text(float v);       // "+3.0 dB", "-0.0 dB"
std::string whole_db_text(float v);        // "-6 dB"
std::string tenth_db_text(float v);        // "-3.2 dB"
std::string percent_text(float v);         // 0.7 -> "70%"
std::string signed_percent_text(float v);  // 0.45 -> "+45%"
std::string tenth_text(float v);           // "7.0"
std::string rate_hz_text(float v);         // "0.35 Hz"
std::string tenth_ms_text(float v);        // "9.0 ms"
std::string hundredth_ms_text(float v);    // "0.60 ms"
std::string degrees_text(float v);         // "90°"

// ------------------------------------------------------------ frame and displays

// How the editor of an effect kind is headed: the badge letter, the name in
// capitals, what the effect is, and the colour of its frame.
struct Look {
    std::string_view kind, badge, name, tagline;
    gui::Rgba accent;
};
// The heading of the kind (its name in files); a plain one for a kind
// without a panel of its own.
const Look& look_of(std::string_view kind);

// Draws the device frame of an insert's editor, headed as its kind is: the
// name, a one-line summary of the settings (or `detail` when given), and
// the body.
// `header`, when given, draws the header's own controls in place of the summary.
void frame(gui::Ui& ui, Panel& panel, const std::function<void(gui::Ui&)>& body, std::string detail = {},
           std::function<void(gui::Ui&)> header = {});

// What the running insert's meter shows: its latest reduction, positive dB.
float shown_reduction(std::uint64_t insert);

// The response screens' scales: 20 Hz to 20 kHz across, ±18 dB (the top
// and bottom edges) down a rectangle; the EQ's graph spans ±24 dB, its
// gains' whole range.
inline constexpr double EQ_RANGE_DB = 18.0;
inline constexpr double EQ_GRAPH_DB = 24.0;
float eq_x(const gui::Rect& r, double hz);
double eq_hz(const gui::Rect& r, float x);
float eq_y(const gui::Rect& r, double db, double range = EQ_RANGE_DB);
// The points of an EQ's response curve in `r` on the graph's ±24 dB, one
// per column, from the running filter's own design.
std::vector<gui::Vec2> eq_curve(const eq::Eq& e, double sample_rate, const gui::Rect& r);
// The EQ editor's label of a band by its place, after the bands of a new
// EQ: "HP", "LS", the bells 1 to 4, "HS", "LP"; none from the ninth on.
std::string eq_band_label(std::size_t band);
// Where the EQ editor of the insert drew its response last (its handles'
// scales), for its tests.
gui::Id eq_plot_key(std::uint64_t insert);

}  // namespace fxui
