// The GUI entries of the guitar and bass amp: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi amp_entries[] = {
    {.look = {"Amp", "A", "AMP", "guitar and bass amp with cabinet", {255, 150, 60, 255}}, .editor = amp_editor, .category = "Drive & lo-fi", .subtitle = "guitar and bass amp with cabinet"},
};

}  // namespace

std::span<const KindUi> amp_kinds() { return amp_entries; }

}  // namespace fxui
