// The GUI entries of the pitch shifter and the pitch correction: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi pitch_entries[] = {
    {.look = {"Pitch", "P", "PITCH", "realtime pitch shifter", {120, 200, 255, 255}}, .editor = pitch_editor, .category = "Pitch", .subtitle = "realtime pitch shifter", .gallery_tone = true},
    {.look = {"Tune", "T", "TUNE", "pitch correction (autotune)", {120, 200, 255, 255}}, .editor = tune_editor, .category = "Pitch", .subtitle = "pitch correction (autotune)", .gallery_tone = true},
};

}  // namespace

std::span<const KindUi> pitch_kinds() { return pitch_entries; }

}  // namespace fxui
