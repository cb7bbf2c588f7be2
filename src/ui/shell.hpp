// The window's frame loop: opens the window, runs the application's
// update and draws its view every frame, sleeps while nothing changes,
// saves the settings every 30 seconds and at close, and takes scripted
// screenshots.
//
// Runs on the program's main thread, which it makes the GUI thread; allocates
// and sleeps between frames.
#pragma once

#include <string>

#include "app/app.hpp"

namespace ui {

// Runs until the window closes; the process exit status.
int run(app::App& app);

}  // namespace ui
