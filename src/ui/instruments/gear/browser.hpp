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
#include <tuple>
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
// buttons, "Revert" while edited, and, given a `save` source, "Save…",
// which opens the save form kept under that source with the patch's name
// and `save_cat`.
// Given whether the browser is shown (`browsing`), "Browse" toggles it;
// while it is shown its hover text is `back_tip` (where closing it goes).
struct PatchBar {
    int step = 0;  // −1 or +1 when a step button was clicked
    bool revert = false;
    bool browse = false;  // "Browse" was clicked
};
PatchBar patch_bar(gui::Ui& row, std::string_view name, bool edited, std::optional<gui::Id> save = std::nullopt,
                   std::string_view save_cat = "Other", std::optional<bool> browsing = std::nullopt,
                   std::string_view back_tip = "Back to the Panel");

// The save form opened from the patch bar under `source`: a name, the
// patch categories and "Save" (or Enter) and "Cancel". The name (trimmed,
// never empty) and category to save under, once, when saved.
std::optional<std::pair<std::string, std::string>> save_form(gui::Ui& ui, gui::Id source, gui::Rgba accent);

// What the menu of one of the user's patches in the browser asks for: a
// new name or category (its key, the name, the category) or its removal
// (its file).
struct EntryEdit {
    std::optional<std::tuple<std::string, std::string, std::string>> rename;
    std::optional<std::string> remove;
};

// The browser `width` by `height` points: the key of the entry clicked.
// `current` is highlighted; the chosen category lives under `source`. A
// right-click on one of the user's patches opens its menu under it (a name
// to rename it to, the categories to move it to, "Delete patch"), whose
// asks go to `edit` (no menu without it).
std::optional<std::string> patch_browser(gui::Ui& ui, gui::Id source, const patchlib::Lib& lib, std::string_view current,
                                         gui::Rgba accent, float width, float height, EntryEdit* edit = nullptr);

}  // namespace ui::emu
