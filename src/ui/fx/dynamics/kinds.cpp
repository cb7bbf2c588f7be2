// The GUI entries of the compressor, the optical leveller, the multiband and the limiter: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi dynamics_entries[] = {
    {.look = {"Comp", "C", "COMPRESSOR", "six characters", {255, 140, 90, 255}}, .editor = comp_editor, .category = "EQ & dynamics", .subtitle = "compressor with six characters", .gallery_seconds = 5},
    {.look = {"Multiband", "M", "MULTIBAND", "4-band EQ and compressor", {255, 120, 150, 255}}, .editor = multiband_editor, .category = "EQ & dynamics", .subtitle = "4-band EQ and compressor"},
    {.look = {"Limiter", "L", "LIMITER", "mastering limiter", {255, 120, 150, 255}}, .editor = limiter_editor, .category = "Mastering", .subtitle = "true-peak mastering limiter", .gallery_seconds = 10, .gallery_history = true},
    {.look = {"Opto", "D", "DORIV", "optical leveling amplifier", {150, 200, 240, 255}}, .editor = opto_editor, .category = "EQ & dynamics", .subtitle = "optical leveling amplifier: smooth, program-dependent, a little air"},
};

}  // namespace

std::span<const KindUi> dynamics_kinds() { return dynamics_entries; }

}  // namespace fxui
