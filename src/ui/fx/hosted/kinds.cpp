// The GUI entries of the hosted plug-in effect: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi hosted_entries[] = {
    {.look = {"AudioUnit", "U", "PLUG-IN", "plug-in effect", {150, 200, 120, 255}}, .editor = audio_unit_editor, .hosted = true},
};

}  // namespace

std::span<const KindUi> hosted_kinds() { return hosted_entries; }

}  // namespace fxui
