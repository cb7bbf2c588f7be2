// The Preferences window: a floating window over the main window with the
// pages General (interface size, theme, where editors open, recording and
// browser options), Audio (output and input devices, their notes and
// errors, the device list read again) and MIDI (each input and output port
// with its use switch, its own name and whether it is connected, ports seen
// before kept until forgotten) and I/O names (the templates of interfaces
// and their channels' names). Every control writes the settings at once;
// there is no OK or Cancel.
//
// GUI thread only; the port scan asks the MIDI service for its port names
// (quick, no waiting on devices). Allocates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "ui/prefs/io.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::prefs {

// What the window keeps between frames: the MIDI port names of the last
// scan, and the I/O names page's state.
struct Ports {
    std::vector<std::string> inputs, outputs;
    IoPage io;
};
// Reads the port names of both directions again.
Ports scan_midi();

// A page's section heading, and its explanatory note in small dim text.
void heading(Toolkit& kit, const std::string& s, const gui::Style& st);
void note(Toolkit& kit, const std::string& s, const gui::Style& st);
// One option of an exclusive group, at least `width` by 24 points (as wide
// as its label at 0): filled with the accent while selected; true when clicked.
bool choice(Toolkit& kit, const theme::Theme& t, bool selected, const std::string& label, float width);

// Draws the window while `prefs_open`; the close box closes it. The port
// lists are scanned again when the window opens (`refresh_midi_names`).
// `ctx` lays out the text of the theme cards.
void window(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t, Ports& ports);

// A theme picked: it is the one in use from the next frame on (its fonts
// installed in `ctx`), and its key is stored for the next start.
void pick_theme(app::App& a, gui::Context& ctx, std::size_t index);

// The number the whole of `text` is: a finite decimal (no blanks around it,
// no hexadecimal); none for any other text.
std::optional<float> decimal_number(std::string_view text);
// The interface size a setting gives: 0 or below (or not a number) is 1,
// others held to 0.5..3; `forced` (TDL_UIZOOM) wins when its whole text is
// a decimal number above 0 and finite (not held to 0.5..3).
float interface_size(float setting, const char* forced);
// The size TDL_UIZOOM forces for the whole run, read at the first call
// (once, even when threads call at the same time); none when it is unset
// or not such a number.
std::optional<float> forced_size();
// Brings `ctx`'s zoom factor in line with the size wanted (the forced one,
// else the setting): a factor within 0.0005 of it stays as it is; another
// takes the size and asks for a repaint. Called once at start and at the
// very start of every frame, before its input is scaled. True when the
// factor changed (the windows of their own draw again at a new size).
bool apply_ui_scale(gui::Context& ctx, const app::Settings& s);
// The size steps of the General page: 5% smaller or larger from `v`,
// rounded to the 5% grid first, held to 0.5..3.
float size_step(float v, int direction);

// The records of a direction's port table: one per listed port (created
// when missing), then the remembered ports not listed now.
struct Row {
    std::string name;
    bool present = false;
};
std::vector<Row> port_rows(std::vector<::prefs::MidiPref>& records, const std::vector<std::string>& names, bool output);

}  // namespace ui::prefs
