// Keys of the main window: the shortcut table (a frame step that maps key
// presses with modifiers to commands, transport and view switches) and the
// computer keyboard played as notes on the tracks MIDI input would reach.
// Neither consumes the frame's key events. Both run on the GUI thread and
// may allocate.
//
// On Linux the Ctrl key is the command modifier (Cmd below) and the Super
// key takes the place of the Control modifier.
#pragma once

#include <optional>
#include <span>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"

namespace ui {

// The shortcut step: each key press of the frame with the modifiers it
// came with. Only Ctrl+Q (quit) while a text field has the keyboard, a
// modal window shows or a track name is edited; Shift+Ctrl+L turns Live
// Mode on, whose screen takes the keys then (here only Ctrl+S and Ctrl+Q).
void shortcuts(app::App& app, const gui::Input& in, bool typing);

// The computer-keyboard player. Runs every frame: while it is off or a text
// field has the keyboard, every held note is released. `replay`: the keys a
// plug-in's editor took while it had the keyboard, played after the frame's.
void keyboard_play(app::App& app, const gui::Input& in, bool typing, std::span<const gui::KeyEvent> replay = {});

// The note key's semitone above the octave's base note (A, W, S, E, D, F,
// T, G, Y, H, U, J, K, O, L, P, ;), or none.
std::optional<int> key_semitone(gui::Key k);
// The note a key plays at an octave: semitone + 12 x octave + 24, held to 0..127.
std::uint8_t key_note(int semitone, int octave);

}  // namespace ui
