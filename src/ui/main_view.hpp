// The main window's view as far as it exists: the transport bar (play,
// stop, record, time, status, device) and the track list with arm buttons
// and volume knobs. Later views add the arrangement, mixer and editors.
#pragma once

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {

void main_view(app::App& app, gui::Ui& ui, const theme::Theme& t);
// A probe of the colour pipeline: black, with white at alpha 128 over it.
void blend_probe(gui::Ui& ui);
// "1.1.000" bar, beat and tick and "0:00.0" minutes and seconds of a play position.
std::string time_text(const model::Project& p, std::int64_t frame);

}  // namespace ui
