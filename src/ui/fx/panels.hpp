// The editors the dispatch hands out, one per effect kind, and the small
// helpers they share. Each draws the whole panel for `panel.fx` and reports
// through the panel's flags.
//
// GUI thread only.
#pragma once

#include "ui/fx/editors.hpp"
#include "ui/kit/device.hpp"

namespace fxui {

void eq_editor(gui::Ui& ui, Panel& panel);
void comp_editor(gui::Ui& ui, Panel& panel);
void limiter_editor(gui::Ui& ui, Panel& panel);
void echo_editor(gui::Ui& ui, Panel& panel);

// A switch or chooser pick is a whole gesture: both flags at once.
inline void clicked(Panel& p) { p.changed = p.finished = true; }

}  // namespace fxui
