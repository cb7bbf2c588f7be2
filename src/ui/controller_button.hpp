// The main window's button for the hardware controller: whether control by
// it is off, working, waiting for the controller to be plugged in or held
// by another program, shown as a key of the hardware row or as a plain
// button with a coloured dot; a click does the next obvious thing and a
// right-click opens a menu that also picks how the knobs take over values.
//
// GUI thread only. It reads and writes the controller link's shared record
// and two stored settings, and never talks MIDI.
#pragma once

#include <string>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace wmc {

enum class ButtonState : std::uint8_t { Off, HeldElsewhere, Working, NotConnected };

struct ButtonLook {
    ButtonState state = ButtonState::Off;
    std::string hover;
    gui::Rgba colour;
    bool selected = false;
};

// The button's state, its hover text and its look now.
ButtonState button_state(const app::App& a);
std::string button_hover(const app::App& a);
ButtonLook button_look(const app::App& a, const theme::Theme& t);
// A primary click on the button in the given state.
void button_click(app::App& a, ButtonState state);
// Draws the button where the caller's layout puts it (`key_style`: a key of
// the hardware row), with its tooltip, click and context menu (drawn by
// `kit`; none headless).
void button_ui(app::App& a, gui::Ui& ui, const theme::Theme& t, bool key_style, ui::Toolkit* kit);
// The width the button takes in each style, in points.
float button_width(gui::Context& ctx, bool key_style);

}  // namespace wmc
