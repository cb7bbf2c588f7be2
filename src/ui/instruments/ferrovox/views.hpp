// The pictures of the Ferrovox editor's boxes, and its wavetable chooser.
// Each picture is drawn from the values it is handed in the frame it is
// drawn, keeps nothing and takes no input; the chooser's open list is the
// only state, kept by the GUI layer. Beside each view, the plain arithmetic
// it draws (levels, curve points, captions), which tests read.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/space/nebulo.hpp"
#include "instruments/ferrovox/params.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// ------------------------------------------------------------ pitch wander

// The points of four seconds of pitch drift over a plot: one per point of
// its width, the jitter a held random target smoothed towards, the wobble a
// slow sine, the drift a steady offset. The same settings always give the
// same wander.
std::vector<gui::Vec2> wander_points(const gui::Rect& plot, float jitter, float wobble, float drift);
// A screen of `size` with the wander and its caption.
void pitch_wander(gui::Ui& ui, gui::Rgba colour, gui::Vec2 size, float jitter, float wobble, float drift);

// ------------------------------------------------------------ oscillator mix

// The MIX box's preview at phase `x` (0..1 across, two cycles of the first
// oscillator): both oscillators at their levels and tuning apart, the sub
// as a square an octave down, the ring product and a stepped noise, over
// the sum of their levels (at least 1).
float mix_value(const synth::SynthParams& p, float x);

// ------------------------------------------------------------ reverb

// What a reverb mode sounds like, in a few words (any value past Swell reads as Swell).
const char* reverb_description(nebulo::Mode mode);
// The level 0..1 of the reverb's response `t` seconds after its pre-delay.
float reverb_level(const nebulo::Nebulo& n, float t);
// "a big concert hall  ·  3.5 s", or "frozen: holds forever".
std::string reverb_caption(const nebulo::Nebulo& n);
// The seconds the picture spans: the decay with room to see it end, and the pre-delay.
float reverb_span(const nebulo::Nebulo& n);
// A screen of `size` with the decay envelope of the settings (faint when the reverb is off).
void reverb_view(gui::Ui& ui, const nebulo::Nebulo& n, gui::Rgba colour, gui::Vec2 size);

// ------------------------------------------------------------ output band

// The level in dB (-36..6) of the output stage's low and high cut at `f` Hz.
float band_db(float f, float low_cut, float high_cut);
// "width 100%": the stereo width the spread gives.
std::string band_caption(float spread);
void band_view(gui::Ui& ui, gui::Rgba colour, gui::Vec2 size, float low_cut, float high_cut, float spread);

// ------------------------------------------------------------ signal chain

struct ChainBlock {
    std::string label;
    gui::Rgba colour;
    bool on;
};
// Voices, each pedal in board order, Nebulo, Output.
std::vector<ChainBlock> chain_blocks(const synth::SynthParams& p);
// "2 of 6 pedals on  ·  reverb on  ·  FX amount 100%".
std::string chain_summary(const synth::SynthParams& p);
void chain_view(gui::Ui& ui, const synth::SynthParams& p, gui::Vec2 size);

// ------------------------------------------------------------ unison

// The tips of the voices' stems in a plot: placed sideways by the spread
// and up or down by the detune, one at the centre for a single voice.
std::vector<gui::Vec2> unison_tips(const gui::Rect& plot, int voices, float detune, float spread);
void unison_view(gui::Ui& ui, int voices, gui::Rgba colour, gui::Vec2 size, float detune, float spread);

// ------------------------------------------------------------ wavetable frames

inline constexpr int TABLE_CURVES = 24;
// The curve of the stack that stands for the position (0 front .. 23 back).
int table_lit_curve(float pos);
// The points of curve `i` of the stack over the rectangle, front to back.
std::vector<gui::Vec2> table_curve(const gui::Rect& r, std::uint8_t table, int i);
// "Organ  ·  frame 12/24".
std::string table_caption(const synth::Osc& osc);
// A well over `r` with the frames of the oscillator's table stacked in
// depth, the one at its position lit while it plays the table.
void table_view(gui::Ui& ui, const gui::Rect& r, const synth::Osc& osc);

// ------------------------------------------------------------ wavetable chooser

// The drop-down's key for an id source.
gui::Id table_pick_key(gui::Id source);
// A drop-down of the eight wavetables, 86 points wide, that sets `table`
// and `changed` when another one is picked; an index past the list shows
// the last table.
void table_pick(gui::Ui& ui, gui::Id source, std::uint8_t& table, bool& changed);

// An arrow pointing right in the next 14 x 16 points, in the finish's
// screen colour: between a routing's source and its destination.
void arrow_glyph(gui::Ui& ui);

// ------------------------------------------------------------ mod envelope

// The modulation envelope's shape as (seconds, level) pairs: silent through
// the delay, the attack, the hold at full level, the decay, a stretch of
// sustain a quarter of the segments long, and the release; 76 of them.
std::vector<gui::Vec2> mod_env_shape(const synth::ModEnv& e);
// A well of `size` with the shape drawn across it.
void mod_env_view(gui::Ui& ui, const synth::ModEnv& e, gui::Vec2 size);

}  // namespace instrument_ui
