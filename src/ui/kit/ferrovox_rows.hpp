// Rows of the Ferrovox editor's boxes built on the panel kit: the small key
// caps, the patch tools (A/B compare, morph, undo and redo requests,
// oversampling), the wavetable controls, macro link rows and the MPE bend
// knob. They edit the live sound in place and report through the editor's
// `changed` and `finished` flags.
//
// GUI thread only; the A/B versions live in the context's temporary memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "instruments/ferrovox/params.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// How many cycles an LFO box's preview shows: half the free rate in Hz, or
// one over the synced division's beats, held to 1..4 and rounded.
float lfo_cycles(const synth::Lfo& lfo);

// A key cap `width` x 18 points, lit or not; clicked when the response says so.
gui::Response small_key(gui::Ui& ui, std::string_view label, bool lit, float width);
// Paints a small key's cap and caption over a widget the caller made (a
// key that is also dragged).
void small_key_face(gui::Ui& ui, const gui::Response& r, std::string_view label, bool lit);

// The A/B comparison of one editor, kept under ("fvx-ab", editor).
struct AbState {
    std::optional<synth::SynthParams> a, b;
    float morph = 0;
    bool b_active = false;
    // What the Morph knob last made of the two versions: while the sound is
    // still that, a further turn blends the same versions again.
    std::optional<synth::SynthParams> morphed;
};
AbState& ab_state(gui::Context& ctx, std::uint64_t editor);

// Keys A, B and COPY (under the caption "COMPARE" in `compare_column`).
void ab_keys(gui::Ui& ui, AbState& ab, synth::SynthParams& live, bool& finished);
void compare_column(gui::Ui& ui, AbState& ab, synth::SynthParams& live, bool& finished);
// "A 35 B".
std::string morph_text(float v);
// The Morph knob: faded until both versions exist; blends them into the live sound.
void morph_knob(gui::Ui& ui, AbState& ab, std::uint64_t editor, synth::SynthParams& live, bool& changed, bool& finished);
// "NEW IDEAS" over the owner's row of random-variation keys.
void new_ideas_column(gui::Ui& ui, const std::function<void(gui::Ui&)>& keys);
// The history keys leave +1 (undo) or -1 (redo) under UNDO_REQUEST for the host.
gui::Id undo_request_id();
void undo_redo_keys(gui::Ui& ui);
void history_column(gui::Ui& ui);
// "ECO", "2×", "4×": a pick is a finished edit; hovering the column tells
// what each costs.
void quality_column(gui::Ui& ui, std::uint64_t editor, std::uint8_t& quality, bool& finished);

// "60%".
std::string pos_text(float v);
// The wavetable box's controls for oscillator `index` (0..2): with a table
// playing, `table_row` (the caption and the table chooser), the Pos knob
// (a modulation destination) and a hint; otherwise the USE WAVETABLE offer.
void wavetable_controls(gui::Ui& ui, synth::Osc& osc, bool& finished, std::uint64_t editor, std::uint8_t index,
                        bool& changed, const std::function<void(gui::Ui&)>& table_row);

// "±48 st".
std::string bend_text(float v);
// The MPE bend range (1..96 semitones), faded while MPE is off.
void bend_knob(gui::Ui& ui, bool mpe, std::uint64_t editor, bool& changed, bool& finished, float& mpe_bend);
// A macro's link rows: each destination with a "×" key; a click removes the
// link after the rows are drawn and sets `finished`. With no links, the hint.
// `amount` draws each link's amount bar (none: no bars).
using AmountBar = std::function<void(gui::Ui&, gui::Id, modmatrix::Link&, float width, bool& changed, bool& finished)>;
void macro_links(gui::Ui& ui, modmatrix::Macro& macro, bool& finished, const AmountBar& amount = {},
                 std::uint64_t editor = 0, std::size_t index = 0, float width = 0, bool* changed = nullptr);
// A bipolar bar 18 points high that sets a link's amount (-1..1) by dragging
// sideways (half the width moves it by 1, with Shift by 0.15); a
// double-click clears it (finished, not changed). It shows the amount in the
// units of the link's destination, or as a percentage without one, in a
// well in the finish's screen colour whichever look is in force.
void amount_bar(gui::Ui& ui, gui::Id id, modmatrix::Link& link, float width, bool& changed, bool& finished);
// What the bar shows: the amount in the destination's units, or without
// one "+40%" ("" for 0).
std::string amount_label(const modmatrix::Link& link);
// The owner's name field: edits the name with the hint shown while it is
// empty, `width` wide; true in the frame it loses the keyboard focus.
using NameField = std::function<bool(gui::Ui&, std::string& name, std::string_view hint, float width)>;
// MACRO TARGETS: the first four macros side by side, each column `w` wide
// (3 points apart): its name field, its links and their amount bars.
void macro_columns(gui::Ui& ui, std::vector<modmatrix::Macro>& macros, float w, bool& finished, std::uint64_t editor,
                   bool& changed, const NameField& name_field, const AmountBar& amount = amount_bar);

}  // namespace instrument_ui
