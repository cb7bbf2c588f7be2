// The GUI entries of the phaser, flanger, chorus, ensemble, rotary speaker and crusher: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

// Ties each of these effects to the function that draws its panel and to the texts and colour it
// is listed under. The table is constant data, and the editors all share one signature, so a
// caller can draw a panel through the `editor` pointer of an entry without knowing the effect. The
// crusher sits in this table too, but under a category of its own.
constexpr KindUi modulation_entries[] = {
    {.look = {"Phaser", "P", "PHASER", "2-12 stage phaser", {175, 120, 255, 255}}, .editor = phaser_editor, .category = "Modulation", .subtitle = "2-12 stage phaser"},
    {.look = {"Flanger", "F", "FLANGER", "flanger with through-zero", {175, 120, 255, 255}}, .editor = flanger_editor, .category = "Modulation", .subtitle = "flanger with through-zero"},
    {.look = {"Chorus", "C", "CHORUS", "1-4 voice chorus", {175, 120, 255, 255}}, .editor = chorus_editor, .category = "Modulation", .subtitle = "1-4 voice chorus"},
    {.look = {"Ensemble", "E", "ENSEMBLE", "string ensemble", {120, 220, 200, 255}}, .editor = ensemble_editor, .category = "Modulation", .subtitle = "string ensemble"},
    {.look = {"Rotary", "R", "ROTARY", "rotary speaker", {255, 190, 80, 255}}, .editor = rotary_editor, .category = "Modulation", .subtitle = "rotary speaker"},
    {.look = {"Crusher", "C", "CRUSHER", "bits and sample rate", {255, 110, 90, 255}}, .editor = crusher_editor, .category = "Drive & lo-fi", .subtitle = "bits and sample rate"},
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const KindUi> modulation_kinds() { return modulation_entries; }

}  // namespace fxui
