// The BriskAir editor: a library bar and sound browser above a device frame
// of module boxes, the pictures those boxes show (the bore, breath, pitch,
// players, tone, room and meter) and the value texts of its knobs.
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

namespace briskair {
struct BriskAirParams;
}

namespace briskair_ui {

// The sound menu of Brisk Air's user sound library.
const sound_menu::Kind& sounds();

void editor(app::App& a, gui::Ui& ui, briskair::BriskAirParams& p, std::uint64_t track, bool& changed, bool& commit);
void bore_view(gui::Ui& ui, const gui::Rect& r, const briskair::BriskAirParams& p);
void breath_view(gui::Ui& ui, const gui::Rect& r, const briskair::BriskAirParams& p);
void vibrato_view(gui::Ui& ui, const gui::Rect& r, const briskair::BriskAirParams& p);
void eq_view(gui::Ui& ui, const gui::Rect& r, const briskair::BriskAirParams& p);
void room_view(gui::Ui& ui, const gui::Rect& r, const briskair::BriskAirParams& p);
void meter_view(gui::Ui& ui, const gui::Rect& r);
void players_view(gui::Ui& ui, const briskair::BriskAirParams& p, float width, float height);

std::string ms(float v);
std::string octave_text(std::int32_t v);
std::string firmness_text(float v);
std::string darkness_text(float v);
std::string cents_text(float v);
std::string glide_text(float v);
// The bore view's note label: "C3", with "  +12 ct" past 4 cents.
std::string note_label(std::int32_t key, float cents);
// How many of the eight tone holes stand open for a key (0 in silence).
int open_holes(const briskair::BriskAirParams& p, std::int32_t key);
// The pan pipe that sounds a key, or -1 (outside 0..8: none lit).
int sounding_pipe(const briskair::BriskAirParams& p, std::int32_t key);
// The tube's radius at t (0 the mouthpiece, 1 the far end) for the model.
float tube_radius(const briskair::BriskAirParams& p, float t);
// The playing box's caption for the mode, players and legato.
const char* playing_caption(const briskair::BriskAirParams& p);

}  // namespace briskair_ui
