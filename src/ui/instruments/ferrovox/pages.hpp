// The Ferrovox editor's pages beyond SYNTH, each a few rows of module
// boxes drawn from the panel kit: FM & CHARACTER (the FM operator, its
// envelope, cross modulation, the random life of the pitch and the FM
// recipes), OSC 3 · FILTER 2 (the third oscillator, the second filter and
// the wavetable choice), MOD (sources, the matrix, the modulation envelope,
// macro targets, LFO timing and expression), NEBULO (the reverb, the output
// stage and the signal chain), SIDE CHAIN (key input and destinations) and
// ARP (the arpeggiator and its step pattern); and the strip of macros and
// patch tools above every page. Pages edit the record in place and report
// through `changed` and `finished`.
//
// GUI thread only; the wavetable box's oscillator choice, the A/B versions
// and which MOD MATRIX chooser has its drop-down open live in the context's memory per track.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instruments/ferrovox/params.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// The OUTPUT box's cut knobs: "Off" at the ends of their sweeps, where they
// no longer touch the sound (a low cut of 21 Hz or less, a high cut of
// 19500 Hz or more), else the frequency as the other knobs show it
// ("80 Hz", "2.5k").
std::string low_cut_text(float v);
std::string high_cut_text(float v);
// A wave's value at `phase` cycles (negative phases wrap).
float osc_value(const synth::Osc& osc, float phase);
// The oscillator boxes' six wave keys (Saw, Pulse, Tri, Sine, Hyper,
// Wavetable) with their icons, each named on hover; a click on another wave
// stores it and sets `finished`.
void wave_keys(gui::Ui& ui, gui::Id source, synth::Wave& wave, bool& finished);
// The wavetables' names, in table order.
extern const std::array<const char*, 8> WAVETABLE_NAMES;
// The FM operator's ratio table: the index of a ratio (the first entry
// within 0.01; 4, the ratio 2, for one off the table), and an index's ratio.
std::int32_t ratio_index(float ratio);
float ratio_at(std::int32_t index);
// The reverb's shimmer intervals (-12, +5, +7, +12, +19, +24 semitones): the
// index of an interval (the first entry within 0.1; 3, the octave, for one
// off the table), and an index's interval.
std::int32_t shift_index(float interval);
float shift_at(std::int32_t index);
// The eight starting points of the FM RECIPES box.
struct FmRecipe {
    const char* name;
    float ratio, fine, amount, feedback, a, d, s;
};
extern const std::array<FmRecipe, 8> FM_RECIPES;
void apply_recipe(synth::FmOp& op, const FmRecipe& r);

// What the strip's keys asked for: a whole new record (VARY, MORE, DICE),
// with DICE also asking for an audition.
struct StripResult {
    std::optional<synth::SynthParams> replace;
    bool audition = false;
};
StripResult fvx_strip(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W,
                      const std::string& dice_category, const std::string& dice_search);

// What the PEDALS page knows of each pedal kind: its name, group (an index
// of the kind menu's categories, which gives its colour), what it does, its
// three knobs, the defaults of a, b, c and mix, and whether its rate can
// follow the tempo.
struct PedalFacts {
    const char* name;
    std::size_t group;
    const char* description;
    std::array<const char*, 3> knobs;
    std::array<float, 4> defaults;
    bool sync_row;
};
extern const std::array<PedalFacts, 23> PEDAL_FACTS;
// The colour of a pedal kind's group, as the PEDALS page and the signal chain show it.
gui::Rgba pedal_colour(synthfx::PedalKind kind);

// A semitone knob's text: the value rounded half away from zero, always
// signed, a negative value that rounds to nought keeping its minus ("+3 st",
// "-0 st").
std::string semis(float v);

void pedals_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W);
void fm_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W);
void osc3_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W);
void mod_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W);
void nebulo_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W);
// A channel, or one pad of a drum kit, that can key the side chain, with
// its name (a pad's indented under its kit's).
struct ScKey {
    std::uint64_t track = 0;
    std::optional<std::uint8_t> pad;
    std::string name;
};
// The KEY INPUT chooser's face: "None" with no key; the name of the entry
// of `keys` the key names (a pad that is not in the list falls back to its
// track's entry) without the indent; "Missing track" when none matches.
std::string sc_key_name(const std::vector<ScKey>& keys, const synth::SideChain& sc);
// The key follower's level (0..1) at `phase` of a picture attack + 3 x
// release long: a rise over the attack, then the fall.
float sc_follower(float attack_ms, float release_ms, float phase);
void sidechain_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, const std::vector<ScKey>& keys, bool& changed,
                    bool& finished, float W);
// The arpeggiator's knob texts: swing as its push past straight ("0%" to
// "100%"), the free rate ("8.0 Hz"), and a count rounded half away from zero.
std::string arp_swing_text(float v);
std::string arp_rate_text(float v);
std::string count_text(float v);
void arp_page(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished, float W);

}  // namespace instrument_ui
