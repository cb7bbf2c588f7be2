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

// The guitar multi-effect's editor alone (TDL_VIEW=glimmerloom), on the page
// "TDL_GLXPAGE" names, at the factory preset "TDL_GLXPRESET" names (its
// name, or category/name; else a new insert's settings), after a second of
// a plucked chord with a loop recorded over its first half: meters, loom
// and looper show what they heard. Its pictures are held still.
void glimmerloom_view(gui::Ui& ui, const theme::Theme& t);
// Its page cards alone (TDL_VIEW=glimmerloom-cards-N), one under the other at
// the widest editor's content width: pages 1 to 4 for N = 1, 5 to 8 for
// N = 2, 9 and 10 for N = 3, with the same settings and signal.
void glimmerloom_cards_view(gui::Ui& ui, const theme::Theme& t, int n);

}  // namespace fxui
