// The GUI entries of the convolution and the algorithmic reverb: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi space_entries[] = {
    {.look = {"Space", "S", "SPACE", "convolution reverb", {110, 170, 255, 255}}, .editor = space_editor, .category = "Delay & reverb", .subtitle = "convolution reverb"},
    {.look = {"Nebulo", "N", "NEBULO", "reverb", {120, 170, 255, 255}}, .editor = nebulo_editor, .category = "Delay & reverb", .subtitle = "algorithmic reverb: halls, plates, springs, clouds, shimmer and freeze"},
};

}  // namespace

std::span<const KindUi> space_kinds() { return space_entries; }

}  // namespace fxui
