// The GUI entries of the echo and the tape machine: their editors, headings and places in
// the add-effect menu.
#include "ui/fx/kinds.hpp"

#include "ui/fx/panels.hpp"

namespace fxui {

namespace {

constexpr KindUi delay_entries[] = {
    {.look = {"Echo", "E", "ECHO", "stereo delay", {255, 170, 70, 255}}, .editor = echo_editor, .category = "Delay & reverb", .subtitle = "tape, analog or digital delay"},
    {.look = {"Tape", "T", "TAPE", "tape machine", {230, 175, 95, 255}}, .editor = tape_editor, .category = "Mastering", .subtitle = "tape machine: saturation, head bump, wow and flutter"},
};

}  // namespace

std::span<const KindUi> delay_kinds() { return delay_entries; }

}  // namespace fxui
