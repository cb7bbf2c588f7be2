// Rows that editors hand to the panel kit inside their module boxes: the
// BriskGuitar and BriskBass amp, pedal and hand rows; popup lists of the
// scale effect's scales, side-chain sources, MIDI outputs, modulation
// sources and destinations, control types; a compressor character's facts; the chord
// effect's note columns; the Padmora pad's filter and choke columns and its
// drag hint; the LFO shape keys and preview curve; the filter mode's "?". Each edits its record in
// place and reports through the editor's flags (`changed`, `finished`), as
// the kit's controls do.
//
// GUI thread only; nothing is kept between frames.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/menu.hpp"
#include "ui/gui/ui.hpp"

namespace briskguitar {
struct BriskGuitarParams;
}
namespace briskbass {
struct BriskBassParams;
}
namespace midifx {
struct ChordNote;
enum class ScaleKind : std::uint8_t;
}  // namespace midifx
namespace modmatrix {
enum class Src : std::uint8_t;
enum class Dst : std::uint8_t;
}  // namespace modmatrix
namespace sampler {
struct Pad;
}

namespace briskguitar_ui {

// "centre" below 0.33, "edge" below 0.66, else "off-axis".
std::string mic_position(float v);
// The spring's decay, 0..1, as 1 to 4.5 seconds.
std::string spring_seconds(float v);
// The AMP box's knobs: seven amp knobs (faded and inert with the amp off)
// in 7/8 of the row, then the Output knob.
void amp_row(gui::Ui& ui, std::uint64_t editor, briskguitar::BriskGuitarParams& p, bool& changed, bool& finished);
enum class Pedal : std::uint8_t { Comp, Drive, Chorus, Tremolo, Delay, Spring };
// One pedal box's knob row, faded and inert while the pedal is off.
void pedal_row(gui::Ui& ui, std::uint64_t editor, Pedal pedal, briskguitar::BriskGuitarParams& p, bool& changed,
               bool& finished);
// The cabinet chooser ((W - 10) x 0.4 wide) and the strum direction ((W - 8) x 0.44 - 2).
void cab_chooser(gui::Ui& ui, std::uint64_t editor, briskguitar::BriskGuitarParams& p, float W, bool& changed);
void strum_chooser(gui::Ui& ui, std::uint64_t editor, briskguitar::BriskGuitarParams& p, float W, bool& changed);

}  // namespace briskguitar_ui

namespace briskbass_ui {
// The cabinet chooser, W x 0.32 wide, faded while the amp is "DI".
void cab_chooser(gui::Ui& ui, std::uint64_t editor, briskbass::BriskBassParams& p, float W, bool& changed);
}  // namespace briskbass_ui

namespace device::lists {

// A side-chain source: a mix node, and a pad for one pad of a drum track.
struct Source {
    std::uint64_t node = 0;
    std::optional<std::uint8_t> pad;
    std::string name;
};
// A compressor character's facts: detector, topology and release.
struct Facts {
    const char* detector;
    const char* topology;
    std::string release;
};
Facts comp_facts(std::uint8_t mode, bool auto_release);

}  // namespace device::lists

namespace instrument_ui {
// The popups of a modulation routing's source, destination and via
// choosers: as entries of an open drop-down (the keys move among them), or
// as selectable labels laid out in `ui`.
void source_list(gui::Menu& m, modmatrix::Src& src);
void target_list(gui::Menu& m, modmatrix::Dst& dst);
void via_list(gui::Menu& m, modmatrix::Src& via);
void source_list(gui::Ui& ui, modmatrix::Src& src);
void target_list(gui::Ui& ui, modmatrix::Dst& dst);
void via_list(gui::Ui& ui, modmatrix::Src& via);
const char* source_label(std::uint8_t src);
const char* target_label(std::uint8_t dst);
// The Padmora pad's filter column (a 0.36 x W chooser) and choke column.
void padmora_filter_column(gui::Ui& ui, std::uint64_t track, std::uint64_t pad, std::uint8_t& filter, gui::Rgba accent,
                           float W, bool& changed);
void padmora_choke_column(gui::Ui& ui, std::uint64_t track, std::uint64_t pad, std::uint8_t& choke, gui::Rgba accent,
                          bool& changed);
// The text at the pointer while a pad is dragged onto another.
std::string padmora_drop_hint(bool copy, std::span<const sampler::Pad> pads, std::size_t target);
}  // namespace instrument_ui

namespace instrument_ui {
// The arpeggiator's division ("1/1" .. "1/32", 0.62 x the box width) and
// feel ("STRAIGHT", "TRIPLET", "DOTTED", 0.36 x) choosers, or the free-rate
// note when the arpeggiator is not synced.
void arp_row(gui::Ui& ui, gui::Id source, bool synced, std::uint8_t& division, std::uint8_t& feel, float box_width,
             bool& changed);
// The sampling plan's round-robin stepper (1 to 6 takes, 140 points wide).
bool round_robin_stepper(gui::Ui& ui, std::uint64_t plan, std::int32_t& count);
// The LFO screen's curve: `cycles` cycles of the shape (Sine, Tri, Saw, Square, S&H = 0..4).
float lfo_preview(std::uint8_t shape, float phase, float cycles = 2);
// The LFO shape chooser: a key with the shape's wave icon for each of the
// five, named on hover; the index clicked when it differs from `current`.
std::optional<std::size_t> lfo_shape_keys(gui::Ui& ui, gui::Id source, std::size_t current, gui::Rgba accent, float width);
// A filter mode's name and what it does (0 to 8; above 8 the comb):
// "LP24: Low-pass, 24 dB/oct".
std::string filter_help(std::size_t mode);
// The "?" in a filter box's title bar, its hover text `filter_help` and
// then `more` (when not empty) after a blank line; printed in `ink` when
// given, else in the faint print of a panel (the dim text of the plain look).
void filter_mode_help(gui::Ui& head, std::size_t mode, std::string_view more = {}, std::optional<gui::Rgba> ink = {});
}  // namespace instrument_ui

namespace midifx_ui {
// One of the chord effect's six note columns ((W - 12) / 6 wide).
void chord_note_column(gui::Ui& ui, float W, std::uint64_t editor, std::uint8_t i, midifx::ChordNote& note, bool& changed,
                       bool& finished);
std::string shift_text(float v);
// The list of the scale effect's chooser: its thirteen scales, the current
// one marked; a pick stores a scale that differs and sets `finished` either way.
void scale_list(gui::Menu& m, midifx::ScaleKind& scale, bool& finished);
// The name the list shows for a scale.
const char* scale_name(midifx::ScaleKind scale);
}  // namespace midifx_ui
