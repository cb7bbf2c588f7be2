// Choosing a patch of an emulated instrument: the step from one program to
// the next across all banks, as the panels' program keys take it, and what
// the menu of one of the user's patches in the library browser asks for.
//
// GUI thread only. Nothing here changes a record: the editors apply what is
// asked for through the edit commands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>

namespace ui::emu {

// The bank and program `step` programs away from (`bank`, `program`) over
// banks of `counts` programs, wrapping around; none when there are none. A
// bank beyond the list counts from the end of all banks.
std::optional<std::pair<std::uint32_t, std::uint32_t>> step_patch(std::span<const std::size_t> counts,
                                                                  std::uint32_t bank, std::uint32_t program,
                                                                  std::int64_t step);

// What the menu of one of the user's patches in the browser asks for: a
// new name or category (its key, the name, the category) or its removal
// (its file).
struct EntryEdit {
    std::optional<std::tuple<std::string, std::string, std::string>> rename;
    std::optional<std::string> remove;
};

}  // namespace ui::emu
