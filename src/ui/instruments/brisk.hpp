// The editors of the four Brisk instruments (BriskGuitar, BriskBass,
// BriskKeys, BriskAir): each a library bar and sound browser above a device
// frame of module boxes, the pictures those boxes show (fretboards, the
// guitar's body and attack, the keyboard, hammer, partials, motion and room
// of the keys, the wind's bore, breath, pitch, players, tone, room and
// meter) and the value texts of their knobs.
//
// GUI thread only. The views read the display tables the engines publish
// after every block without a lock (a frame may mix two blocks) and keep
// nothing between frames; the editors change only the record they are
// handed and the two flags of their caller.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"

namespace briskguitar {
struct BriskGuitarParams;
}
namespace briskbass {
struct BriskBassParams;
}
namespace briskkeys {
struct BriskKeysParams;
enum class Model : std::uint8_t;
}  // namespace briskkeys
namespace briskair {
struct BriskAirParams;
}

namespace brisk_ui {

// A fixed count of decimals, an exact half going to the even neighbour.
std::string decimals(double v, int places);
// The same with its sign always written ("+0", "-0.40").
std::string signed_decimals(double v, int places);
// "bridge" below 0.33, "middle" below 0.66, else "neck".
std::string position_text(float v);
// A colour moved toward another by t, each channel truncated.
gui::Rgba toward(gui::Rgba from, gui::Rgba to, double t);
// The value x100 with no decimals and "%".
std::string percent(float v);

constexpr gui::Rgba hex(std::uint32_t c, std::uint8_t a = 255) {
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), a};
}
// A chooser of labelled segments (a 22-point strip of equal parts); true
// with `picked` set when a segment other than `current` was clicked.
bool choose_index(gui::Ui& ui, gui::Id id, std::size_t current, std::span<const char* const> labels, gui::Rgba accent,
                  float width, std::size_t& picked);
// The same over an enumeration's values 0..n-1; a pick is a finished edit.
template <class T>
void choice(gui::Ui& ui, gui::Id id, T& value, std::span<const char* const> labels, gui::Rgba accent, float width,
            bool& commit) {
    std::size_t picked = 0;
    if (choose_index(ui, id, std::size_t(value), labels, accent, width, picked)) {
        value = T(picked);
        commit = true;
    }
}
// Fills the band between two lines of points (upper[i] above lower[i]) as
// one mesh, without seams between its strips.
void band(const gui::Painter& p, std::span<const gui::Vec2> upper, std::span<const gui::Vec2> lower, gui::Rgba colour);
// A screen of the body's width drawn by `view`, asking for the next frame
// 40 ms later so that it follows the running instrument.
void live_screen(gui::Ui& body, float height, const std::function<void(const gui::Rect&)>& view);
// A row of module boxes, 8 points apart and aligned to their tops.
void box_row(gui::Ui& ui, const std::function<void(gui::Ui&)>& boxes);

}  // namespace brisk_ui

namespace briskguitar_ui {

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

void editor(app::App& a, gui::Ui& ui, briskbass::BriskBassParams& p, std::uint64_t track, bool& changed,
            bool& commit);
void fretboard(gui::Ui& ui, const gui::Rect& r, const briskbass::BriskBassParams& p);
// The x of fret f on a board from x0 to x1 (fret 21 on its right edge).
float fret_x(float x0, float x1, int f);

std::string pickup_text(float v);  // "neck", "35% bridge", "bridge"
std::string blend_text(float v);   // "DI", "35% amp", "amp"

}  // namespace briskbass_ui

namespace briskkeys_ui {

void editor(app::App& a, gui::Ui& ui, briskkeys::BriskKeysParams& p, std::uint64_t track, bool& changed,
            bool& commit);
void keyboard(gui::Ui& ui, const gui::Rect& r, briskkeys::Model model);
void hammer_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);
void partials_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);
void motion_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);
void room_view(gui::Ui& ui, const gui::Rect& r, const briskkeys::BriskKeysParams& p);

std::string pickup_text(float v);
std::string hardness_text(float v);
std::string strike_text(float v);
std::string detune_text(float v);
std::string damper_text(float v);
std::string stretch_text(float v);
std::string lid_text(float v);
std::string tone_text(float v);
std::string size_text(float v);
// The titles of the model box and the partials box for a model.
const char* model_box_title(briskkeys::Model m);
const char* partials_box_title(briskkeys::Model m);

}  // namespace briskkeys_ui

namespace briskair_ui {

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
