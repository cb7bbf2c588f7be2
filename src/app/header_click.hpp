// A click on a track header as the arrangement takes it: the track
// selection and the selected track change, as the header's own click and
// the scripted scenes ask.
//
// GUI thread only.
#pragma once

#include <cstddef>

#include "app/app.hpp"

namespace arrange {

// A click on the header of the track at `row`: Ctrl toggles the track in the
// selection (a track taken out hands the selected track to the first one
// left), Shift selects the shown tracks from the anchor (else the selected
// track) to this one, adding to the selection with Ctrl as well, automation
// tracks and tracks in closed folders left out; a plain click selects it
// alone (and ends the clip and range selection). A plain or Ctrl click sets
// the anchor, a Shift click only when there is none. A row past the last
// track does nothing.
void header_click(app::App& a, std::size_t row, bool shift, bool ctrl);

// Whether the track at `track` sits inside a closed folder, the folders
// followed up to 33 levels (a missing parent ends the walk). A row past the
// last track is not hidden.
bool hidden(const model::Project& p, std::size_t track);

}  // namespace arrange
