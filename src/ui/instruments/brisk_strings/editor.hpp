// The editors of BriskGuitar and BriskBass: each a library bar and sound
// browser above a device frame of module boxes, the pictures those boxes
// show (fretboards, the guitar's body and attack) and the value texts of
// their knobs.
//
// GUI thread only. The views read the display tables the engines publish
// after every block without a lock (a frame may mix two blocks) and keep
// nothing between frames; the editors change only the record they are
// handed and the two flags of their caller.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/sound_menu.hpp"
#include "ui/instruments/brisk_parts.hpp"

namespace briskguitar {
struct BriskGuitarParams;
}
namespace briskbass {
struct BriskBassParams;
}

namespace briskguitar_ui {

// The sound menu of the Brisk guitar's user sound library.
const sound_menu::Kind& sounds();

void editor(app::App& a, gui::Ui& ui, briskguitar::BriskGuitarParams& p, std::uint64_t track, bool& changed,
            bool& commit);
void fretboard(gui::Ui& ui, const gui::Rect& r);
void body_view(gui::Ui& ui, const gui::Rect& r, const briskguitar::BriskGuitarParams& p);
void attack_view(gui::Ui& ui, const gui::Rect& r, const briskguitar::BriskGuitarParams& p);
// The attack view's caption ("pick stroke · 2.0 ms").
std::string attack_caption(const briskguitar::BriskGuitarParams& p);
// The x of fret f on a board from x0 to x1 (fret 22 on its right edge).
float fret_x(float x0, float x1, int f);

std::string bright_text(float v);   // "old", "55%", "new"
std::string vibrato_text(float v);  // "±35 ct"
std::string tenths_text(float v);   // "7.5"

}  // namespace briskguitar_ui

namespace briskbass_ui {

// The sound menu of the Brisk bass's user sound library.
const sound_menu::Kind& sounds();

void editor(app::App& a, gui::Ui& ui, briskbass::BriskBassParams& p, std::uint64_t track, bool& changed,
            bool& commit);
void fretboard(gui::Ui& ui, const gui::Rect& r, const briskbass::BriskBassParams& p);
// The x of fret f on a board from x0 to x1 (fret 21 on its right edge).
float fret_x(float x0, float x1, int f);

std::string pickup_text(float v);  // "neck", "35% bridge", "bridge"
std::string blend_text(float v);   // "DI", "35% amp", "amp"

}  // namespace briskbass_ui
