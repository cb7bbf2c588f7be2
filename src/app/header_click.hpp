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
// selection, Shift extends it from the selected track to this one, a plain
// click selects it alone (and ends the clip and range selection). The
// clicked track becomes the selected track. A row past the last track does nothing.
void header_click(app::App& a, std::size_t row, bool shift, bool ctrl);

}  // namespace arrange
