// The inline field that stands in for a track's name while it is renamed,
// in the arrangement's track headers or in a mixer strip's name tag. Only
// one rename is under way at a time; the view that started it is named by
// RENAME_IN, and only that view draws the field.
//
// GUI thread only (the view in use is kept per thread); allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/gui/ui.hpp"
#include "ui/imgui_glue.hpp"

namespace ui {

// The views that show a rename: the track headers and the mixer's name tags.
inline constexpr std::uint8_t RENAME_HEADERS = 0, RENAME_MIXER = 1;
// The view in which the rename under way is shown (per GUI thread).
extern thread_local std::uint8_t RENAME_IN;

// What the caller does after a frame of the field.
enum class RenameOutcome : std::uint8_t { Editing = 0, Commit = 1, Cancel = 2 };

// One frame's decision: `last_pass` is the frame the field was last drawn
// in (none before the first), `pass` this frame. A field not drawn in the
// previous frame starts afresh (`fresh`: take the keyboard, select all).
// Escape cancels, even when the field lets go of the keyboard in the same
// frame; Enter, losing the keyboard or a press off the field commits.
struct RenameStep {
    bool fresh = false;
    RenameOutcome outcome = RenameOutcome::Editing;
};
RenameStep rename_step(std::optional<std::uint64_t> last_pass, std::uint64_t pass, const Toolkit::FieldEvents& events);

// The rename field over `r`, editing `text` in place at `size` points
// (headers 12.5, name tags 11). Nothing is drawn and Editing is returned
// when `view` is not RENAME_IN. On Commit the caller applies the trimmed
// text when it is not empty; on Commit and Cancel it ends the rename.
RenameOutcome rename_box_at(gui::Ui& ui, Toolkit& kit, std::uint8_t view, const gui::Rect& r, std::string& text, float size);

}  // namespace ui
