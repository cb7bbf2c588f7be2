// The GUI entries of the gain and the tuner: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi utility_entries[] = {
    {.look = {"Gain", "G", "GAIN", "level, pan and width", {70, 210, 240, 255}}, .editor = gain_editor, .category = "Utility", .subtitle = "level, pan, width, polarity and mono"},
    {.look = {"Tuner", "T", "TUNER", "guitar and bass tuner", {120, 230, 150, 255}}, .editor = tuner_editor, .category = "Utility", .subtitle = "guitar and bass tuner", .gallery_tone = true},
};

}  // namespace

std::span<const KindUi> utility_kinds() { return utility_entries; }

}  // namespace fxui
