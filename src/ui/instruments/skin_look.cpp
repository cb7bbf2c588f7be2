#include "ui/instruments/skin_look.hpp"

#include "ui/kit/device.hpp"

namespace instrument_ui {

void skin_visuals(gui::Ui& ui) {
    const skin::Finish& f = skin::current();
    gui::Style& s = ui.style();
    s.widget = {0x22, 0x24, 0x2A, 255};
    s.widget_hover = {0x2C, 0x2E, 0x34, 255};
    s.widget_active = {0x34, 0x36, 0x3C, 255};
    s.rounding = 4;
    // no outline at rest: only the widget under the pointer is ringed
    s.widget_stroke = {0, 0, 0, 0};
    s.widget_hover_stroke = skin::alpha(f.screen, 150);
    s.selection = skin::alpha(f.accent, 110);
    s.field = f.screen_bg;
    // the light inks of the kit over these dark greys, whatever the
    // application's theme prints in (dark on a light theme)
    device::skin_inks(s);
}

}  // namespace instrument_ui
