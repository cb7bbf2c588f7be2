// The GUI entries of the guitar multi-effect: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi glimmerloom_entries[] = {
    {.look = {"Glimmerloom", "G", "GLIMMERLOOM", "creative guitar effects: amp, modulation, shimmer, delays, looper", {255, 150, 60, 255}}, .editor = glimmerloom_editor, .category = "Guitar", .subtitle = "creative guitar effects: amp, modulation, shimmer, delays, looper", .own_gallery_page = true},
};

}  // namespace

std::span<const KindUi> glimmerloom_kinds() { return glimmerloom_entries; }

}  // namespace fxui
