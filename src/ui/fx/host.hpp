// Shows an insert's editor for the windows that hold one (the dock, the
// mixer's insert window): the editor works on a copy of the insert's
// settings, and every change goes to the project through the session's
// live insert command, one undo step when the gesture ends.
//
// GUI thread only (the frame loop).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"

namespace device::lists {
struct Source;
}

namespace fxui {

// What can key a side-chained effect on the channel of track `own` (none
// for a bus or the master): every other track, and each pad of a drum
// track (a sampler's pads that hold a sound), in track order.
std::vector<device::lists::Source> key_sources(const model::Project& p, std::optional<std::uint64_t> own);

// Draws the editor of the insert of that id; false (nothing drawn) when no
// channel holds it or its kind has no editor.
bool show_insert(app::App& a, gui::Ui& ui, std::uint64_t insert);

}  // namespace fxui
