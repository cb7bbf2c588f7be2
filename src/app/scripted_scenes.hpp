// Two scripted start-up scenes of the application: the tempo test scene
// (a two-point tempo map, optionally S-shaped or over stretched clips) and
// the slice self-test, which warps, stretches, re-tempos and undoes the first
// audio clip of the first track and writes each state as a line.
//
// GUI thread only (they edit the open project); allocate.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace app {

// The tempo scene: the tempo track shown; "stretch" first stretches every
// audio clip of the first track, "curve" makes the tempo lane 130 high and
// the ramp S-shaped; then the map becomes beat 16 at 96 BPM and beat 32 at
// 132 BPM ramping from it, the project re-timed to it, as one undo step.
void tempo_scene(App& a, std::string_view value);

// One line of the slice self-test: "SLICETEST {label}: start … len … warp
// {bpm}->{tempo} (or -) stretch Some(x) (or None) sliced true|false |
// {status}".
std::string slice_line(const App& a, const model::Clip& clip, std::string_view label);

// The slice self-test on the first audio clip of the first track, its lines
// written to `out`; nothing without such a clip.
void slice_test(App& a, std::ostream& out);

}  // namespace app
