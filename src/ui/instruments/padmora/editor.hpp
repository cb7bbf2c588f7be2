// The Padmora drum sampler's editor: the kit library bar in the header; the
// kit browser or four boxes in the body: PADS (a page of 16, 32 or 64 pads
// that light while they play, pressed to select and hear, dragged to move or
// copy, a drop zone each), the selected pad's box, SENDS and KIT. The editor
// changes the kit it is handed in place and reports through `changed` and
// `finished`; the instrument panel stores it. Kits load through the
// application's kit loader (decoded on a worker, one undo step on arrival).
//
// GUI thread only. The pad activity is read from the engine's shared state
// without locks; the selected pad is the application's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "instruments/padmora/params.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// The page geometry of a view (16, 32 or 64; anything else counts as 16).
struct PadGrid {
    std::size_t view = 16, columns = 4, rows = 4;
    float gap = 8, width = 104, height = 66;
    float box_width() const { return float(columns) * width + gap * float(columns - 1) + 16; }
};
PadGrid pad_grid(std::uint8_t view);

// The first note of the page that holds `selected` after a change of view.
std::uint8_t base_for_view(std::size_t selected, std::size_t base, std::size_t view);
// The pad the editor keeps selected: inside the page, else the page's first
// loaded pad, else its first pad.
std::size_t corrected_pad(const sampler::KitParams& kit, std::size_t selected, std::size_t view);
// A pad's light: 1 while held, falling to 0 over 0.35 s after its last hit
// (`hit` 0 never hit), at frame clock `clock`.
float pad_level(bool held, std::uint64_t hit, std::uint64_t clock, float rate);

// Moves or copies pad `from` onto `to` (a move leaves the default pad).
void move_pad(std::vector<sampler::Pad>& pads, std::size_t from, std::size_t to, bool copy);

// A pad's name, or its note's ("C1") when it has none.
std::string pad_display_name(const sampler::Pad& pad, std::size_t note);
// A pad onto a bus of its own: its send to `bus` at 0 dB put first (a
// last send dropped when it has four), and the pad off the track's own output.
void own_channel(sampler::Pad& pad, std::uint64_t bus);

// Texts of the selected pad's knobs.
std::string pan_text(float v);
std::string pad_tune_text(float v);
std::string attack_text(float v);
std::string decay_text(float v);

// The choke groups with members, as "C1  Open hat, Closed hat" lines.
std::vector<std::string> choke_lines(std::span<const sampler::Pad> pads);

void padmora(app::App& a, gui::Ui& ui, sampler::KitParams& kit, std::uint64_t track, bool& changed, bool& finished);

}  // namespace instrument_ui
