// The module boxes of the Briskbeat editor: PADS (the 4 x 4 grid of pads,
// the pad menu), the selected pad's boxes (PAD: model, knobs, waveform;
// CHARACTER: drive shape and character knobs; SENDS: effect feeds, main
// out, mixer bus sends, a channel of its own), SOUND (name, copy, paste,
// init), SEQUENCER (the rate, the step grid of sixteen lanes, the lane
// tools with the Euclid fill, the pattern chip), GROOVE, MACROS and MASTER.
// Each body writes straight into the record it is handed and raises the
// editor's `changed` flag (a gesture under way) or `committed` (a finished
// edit); the rules they apply are pure functions below, tested alone.
//
// GUI thread only. What outlives a frame lives in the context's temporary
// memory: the paint value of a grid stroke, the Euclid hits and rotation
// and their live mark, the open popup of the editor, and the pad clipboard
// of the panel kit's menus.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "instruments/briskbeat/params.hpp"
#include "ui/gui/ui.hpp"

namespace briskbeat_ui {

// ------------------------------------------------------------ the models

// A model's key caption, default pad name (also its tooltip) and the
// labels of its four knobs (tone, snap, color, sweep).
struct ModelInfo {
    const char* key;
    const char* name;
    std::array<const char*, 4> knobs;
};
const ModelInfo& model_info(briskbeat::Model m);
// The pad's name, or its model's default name when it has none.
std::string pad_name(const briskbeat::Pad& pad);
// The design colour of a model's pad and lane marker (0xRRGGBB).
std::uint32_t model_colour(briskbeat::Model m);
// Switches a pad to another model: the model's starting pad, keeping level,
// pan, reverb and delay feeds, choke group and mute; an empty name or one
// of the default names becomes the new model's name. False (nothing
// changes) when the pad already has that model.
bool switch_model(briskbeat::Pad& pad, briskbeat::Model m);
// INIT: the model's starting pad under the pad's own name.
void init_pad(briskbeat::Pad& pad);

// ------------------------------------------------------------ value texts
// (percent, signed decibels and semitones are the panel kit's own formats)

namespace text {
std::string choke(std::int32_t group);  // "NO CHOKE", "CHOKE 2"
std::string filter(float v);            // "off", "LP 40%", "HP 25%"
std::string pan(float v);               // "C", "L35", "R20"
std::string signed_percent(float v);    // "0", "+35%"
std::string gain(float v);              // "0 dB", "-3.5 dB"
std::string time(float v);              // "Off", "30.0 ms"
std::string ring_frequency(float v, float ring);  // "off", "300 Hz"
std::string send(float v);              // "off", "2%"
std::string macro(float v);             // "0", "+35", "-20"
std::string hits(std::int32_t n);       // "5 HITS"
std::string rotate(std::int32_t n);     // "ROTATE 2"
std::string note(std::uint8_t n);       // "C1", "C#3"
// "C1–D#2": the first and the sixteenth pad's notes (wrapping at 256).
std::string note_range(std::uint8_t base);
}  // namespace text

// ------------------------------------------------------------ sequencer rules

// What one edit of a grid step does.
enum class StepEdit : std::uint8_t { Toggle, Accent, Ratchet, Chance };
// Applies it: on for all but Toggle, which flips `on` and leaves a plain step.
void edit_step(briskbeat::Step& s, StepEdit e);
// The Euclid fill of a lane's active steps: `hits` spread as evenly as
// possible, turned by `rotate` steps; only `on` changes.
void euclid(briskbeat::Lane& lane, std::int32_t hits, std::int32_t rotate);
// A sparse random lane over its active steps, from the seed.
void random_lane(briskbeat::Lane& lane, std::uint32_t seed);
// FILL: every active step on; CLEAR: every step plain and off.
void fill_lane(briskbeat::Lane& lane);
void clear_lane(briskbeat::Lane& lane);
// The step a lane's cursor stands on at play position `p` (steps from the
// song's start, may be negative).
std::size_t cursor_step(const briskbeat::Lane& lane, std::int64_t p);

// ------------------------------------------------------------ the boxes

// The popup one editor has open: none, the pad menu of a pad, the "+ Send"
// menu, or the bus list of a send; with the rectangle it opens under and
// where it was drawn (screen points), between frames.
struct Popup {
    enum class Kind : std::uint8_t { None, PadMenu, SendMenu, BusList };
    Kind kind = Kind::None;
    std::size_t index = 0;
    gui::Rect anchor;
    gui::Rect drawn = gui::Rect::nothing();
};
Popup& popup(gui::Context& ctx, std::uint64_t track);

// What the editor hands every box in a frame.
struct Frame {
    Frame(app::App& a, briskbeat::BriskParams& r, std::uint64_t t, gui::Rgba acc, std::size_t& sel, std::uint32_t sd,
          const std::array<float, 16>& fl, std::optional<std::size_t>& aud, bool& ch, bool& com)
        : app(a), rec(r), track(t), accent(acc), selected(sel), seed(sd), flash(fl), audition(aud), changed(ch), committed(com) {}
    app::App& app;
    briskbeat::BriskParams& rec;
    std::uint64_t track;
    gui::Rgba accent;
    std::size_t& selected;
    std::uint32_t seed;
    const std::array<float, 16>& flash;
    std::optional<std::size_t>& audition;
    bool& changed;
    bool& committed;
    // SEQUENCER only
    double tempo = 120;
    float sample_rate = 48000;
    std::optional<std::int64_t> play_step;  // steps from the song's start while playing
    bool place_pattern = false;             // the pattern chip was clicked
};

void pads_box(Frame& f, gui::Ui& head, gui::Ui& body);
void pad_box(Frame& f, gui::Ui& head, gui::Ui& body);
void sound_box(Frame& f, gui::Ui& head, gui::Ui& body);
// The pad clipboard that every Briskbeat editor and the pad menu share while
// the program runs: a copy of the pad it holds, if any (it keeps it), and
// storing a copy of pads[index] over what it held (nothing past the list).
std::optional<briskbeat::Pad> read_sound_state(gui::Context& ctx);
void store_sound_state(gui::Context& ctx, const std::vector<briskbeat::Pad>& pads, std::size_t index);
void character_box(Frame& f, gui::Ui& head, gui::Ui& body);
void sends_box(Frame& f, gui::Ui& head, gui::Ui& body);
void sequencer_box(Frame& f, gui::Ui& head, gui::Ui& body, float box_height);
void groove_box(Frame& f, gui::Ui& head, gui::Ui& body);
void macros_box(Frame& f, gui::Ui& head, gui::Ui& body);
void master_box(Frame& f, gui::Ui& head, gui::Ui& body);

// Draws the boxes with `draw`, the pointer kept from what lies under the
// open popup, then the popup (its menu or list) over them.
void under_popup(Frame& f, gui::Ui& ui, const std::function<void()>& draw);

// The grid of the SEQUENCER box: a point of the grid's rectangle gives the
// lane and the step (none: the label column) it hits.
struct GridHit {
    std::size_t lane = 0;
    std::optional<std::size_t> step;
};
std::optional<GridHit> grid_hit(const gui::Rect& grid, gui::Vec2 at);

}  // namespace briskbeat_ui
