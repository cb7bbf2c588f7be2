// The "Tablet remote" window: the remote's switch, the code setting and the
// address a tablet opens, with the tablets connected and listening.
//
// GUI thread, inside the toolkit's frame; locks one hub field at a time.
#pragma once

#include <functional>

#include "tablet/bonjour.hpp"
#include "tablet/server.hpp"
#include "ui/themes.hpp"

namespace app {
class App;
}

namespace ui {

class Toolkit;

// `repaint_after` asks the main window for a frame after that many seconds:
// the lines that follow a count or a wait (tablets listening, pairing held
// back) are looked at again once a second, so an open window does not keep
// the studio drawing at its full rate.
void remote_window(app::App& a, Toolkit& kit, const theme::Theme& t, const std::function<void(double)>& repaint_after,
                   remote::Hub& h = remote::hub::H());

// The remote's part of a frame, before the main window's panels: the window
// (unless `window` is false: something modal shows), then the pump, so that
// a switch turned or a new code asked for in the window is carried out in
// the same frame.
void remote_frame(app::App& a, Toolkit& kit, const theme::Theme& t, bool window, double now,
                  const std::function<void(double)>& repaint_after, remote::Hub& h = remote::hub::H(),
                  remote::bonjour::Reg& reg = remote::bonjour::process());

}  // namespace ui
