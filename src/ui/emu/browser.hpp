// Choosing a patch of an emulated instrument: the patch bar (the patch's
// name between a step back and a step on) and the patch browser (the
// categories, then the chosen category's patches; a click picks one), over
// the list of user patches and factory programs the patch library builds;
// and the step from one program to the next across all banks.
//
// GUI thread only; allocates. Nothing here changes a record: the editors
// apply what is picked through the edit commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "instruments/common/patchlib.hpp"
#include "ui/gui/ui.hpp"

namespace ui::emu {

// The bank and program `step` programs away from (`bank`, `program`) over
// banks of `counts` programs, wrapping around; none when there are none. A
// bank beyond the list counts from the end of all banks.
std::optional<std::pair<std::uint32_t, std::uint32_t>> step_patch(std::span<const std::size_t> counts,
                                                                  std::uint32_t bank, std::uint32_t program,
                                                                  std::int64_t step);

// The patch bar: the patch's name (marked while `edited`) between the step
// buttons, and "Revert" while edited.
struct PatchBar {
    int step = 0;  // −1 or +1 when a step button was clicked
    bool revert = false;
};
PatchBar patch_bar(gui::Ui& row, std::string_view name, bool edited);

// The browser `width` by `height` points: the key of the entry clicked.
// `current` is highlighted; the chosen category lives under `source`.
std::optional<std::string> patch_browser(gui::Ui& ui, gui::Id source, const patchlib::Lib& lib, std::string_view current,
                                         gui::Rgba accent, float width, float height);

}  // namespace ui::emu
