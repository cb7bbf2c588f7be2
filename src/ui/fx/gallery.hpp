// The effect editors' gallery for scripted pictures (TDL_VIEW=fx-1, fx-2,
// ...): every insert kind's editor (but a hosted plug-in's and the guitar
// multi-effect's panel) at the settings a new insert has, and
// beside it at a busy setting (one of its factory presets, or settings
// moved far from the start) that has been fed a chord or a tone, so that its
// meters and screens show a signal. The editors are laid out in reading
// order over as many pages as they need.
//
// GUI thread only. The busy inserts run their effects once, on the GUI
// thread, before the first page is drawn; nothing here is used by the studio
// outside its scripted pictures.
#pragma once

#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace fxui {

// Draws page `page` (from 1) of the gallery; pages past the last are empty.
void gallery(gui::Ui& ui, const theme::Theme& t, int page);

}  // namespace fxui
