// The "Tablet remote" window: the remote's switch, the code setting and the
// address a tablet opens, with the tablets connected and listening.
//
// GUI thread, inside the toolkit's frame; locks one hub field at a time.
#pragma once

#include "tablet/server.hpp"
#include "ui/themes.hpp"

namespace app {
class App;
}

namespace ui {

class Toolkit;

void remote_window(app::App& a, Toolkit& kit, const theme::Theme& t, remote::Hub& h = remote::hub::H());

}  // namespace ui
