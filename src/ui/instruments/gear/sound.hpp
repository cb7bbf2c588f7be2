// The Parameters page of a library emulator's editor: its parameter table's
// sections as titled boxes of knobs, grouped under a chooser, each knob
// showing the user's edit or else the value the current patch holds; a
// turned knob is kept as an edit of the record. Also the lookups the page
// rests on: a section's group, and a parameter named by a text key.
//
// GUI thread only; the record is the caller's working copy. Allocates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/gear/params.hpp"
#include "instruments/gear/record.hpp"
#include "ui/gui/ui.hpp"

namespace gear_ui {

// A label at `size` points in `colour`, broken at its spaces where it would
// run past the available width.
void wrapped(gui::Ui& ui, std::string_view text, float size, gui::Rgba colour);

// The groups in display order.
const std::vector<std::string>& groups();
// The group a section belongs to, by the words in its title.
std::string section_of(std::string_view title);
// The groups that hold a section of the kind, in display order.
std::vector<std::string> groups_present(gear::Gear kind);
// The parameter "<section>/<name>" or "<section>/<name>#<n>" (the n-th of
// that name in the section, from 0) names; null when none does.
const gear::ParamDef* gkey(gear::Gear kind, std::string_view key);
// A parameter's value in the patch (its messages; none: no patch), the
// middle of its range when the patch does not hold it, within its range.
std::int32_t patch_value(const gear::ParamDef& d, const std::vector<std::vector<std::uint8_t>>* patch);
// The rows of sections a page `width` wide shows: indices into `counts`
// (the sections' parameter counts), each row as wide as fits, one at least.
std::vector<std::vector<std::size_t>> pack_rows(const std::vector<std::size_t>& counts, float width);
// The colour of a section's box.
gui::Rgba section_colour(std::string_view title, gui::Rgba accent);

// The page: `patch` is the current patch's messages (null: none). `live`
// is set while a knob turns, `commit` when a turn or a reset ends.
void sound(gui::Ui& ui, gear::GearParams& record, const std::vector<std::vector<std::uint8_t>>* patch, gear::Gear kind,
           gui::Rgba accent, std::uint64_t track, bool& live, bool& commit);

}  // namespace gear_ui
