// The GUI entries of the parametric EQ, the passive EQ and the resonance suppressor: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi eq_entries[] = {
    {.look = {"Eq", "E", "EQUALIZER", "8-band parametric", {70, 210, 240, 255}}, .editor = eq_editor, .category = "EQ & dynamics", .subtitle = "8-band parametric EQ"},
    {.look = {"Passive", "P", "PASSIVE EQ", "mastering equaliser", {230, 200, 120, 255}}, .editor = passive_editor, .category = "Mastering", .subtitle = "tube program EQ and massive passive EQ for mastering"},
    {.look = {"Plushen", "P", "PLUSHEN", "resonance suppressor", {196, 140, 255, 255}}, .editor = plushen_editor, .category = "EQ & dynamics", .subtitle = "resonance suppressor: tames harsh, ringing frequencies as they happen"},
};

}  // namespace

std::span<const KindUi> eq_kinds() { return eq_entries; }

}  // namespace fxui
