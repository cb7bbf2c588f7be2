// The demo reel (TDL_REEL=<folder>): a captioned tour of about nineteen
// seconds that the studio plays on its demo song while it records every
// drawn frame as a numbered PNG ("f00000.png" ...) with "frames.txt" of the
// tour times. The mixer dock grows and shrinks, a compressor goes onto the
// "Lead" track, its threshold and ratio move, it is keyed from "Drums", and
// the view returns to the mix; a caption in the lower left names each step.
//
// `tick` runs on the GUI thread once a frame; a writer thread encodes the
// frames it is handed. The shared state is behind a mutex.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/window/png.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace reel {

// The lower dock's height while the reel runs (0: the user's).
extern std::atomic<float> BOTTOM;

// S(x) = y²(3 − 2y) with y = x held to 0..1.
float smooth(float x);
// The dock's height at tour time t while it shows the mixer.
float dock_height(float t);
// The caption at tour time t.
const char* caption(float t);
// The compressor's threshold (dB) and ratio between 9 and 12.4 s, and its
// key high-pass (Hz) between 13 and 15.5 s.
float threshold_at(float t);
float ratio_at(float t);
float key_hpf_at(float t);

// What the frame loop does after a tick.
struct Step {
    bool want_shot = false;  // read this frame's pixels and hand them over next frame
    bool close = false;      // the tour is over: wait 1.5 s, then close the window
};
// One frame: `now` the GUI time, `shots` the frames read since the last
// tick (taken). Nothing happens without TDL_REEL.
Step tick(app::App& a, gui::Ui& ui, const theme::Theme& th, double now, std::vector<platform::window::Image>& shots);
// Ends the writer thread after the frames handed to it are written.
void finish();
// Writes frame `number` into `folder` as "f" and five digits ".png"; empty
// when written, else the writer's stop message: "frame file" (the file
// could not be created), "png" (its header could not be encoded) or
// "png data" (the pixels could not be encoded or written).
std::string write_frame(const std::string& folder, std::uint32_t number, const platform::window::Image& image);

}  // namespace reel
