// The test switches the frame loop reads on every frame (variables whose
// names begin with TDL_), and the scripted screenshot. Values are read
// afresh each frame; a variable counts as set when it exists.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/geom.hpp"

namespace ui::scripted {

// TDL_HANGTEST: seconds as an unsigned decimal, an optional leading "+";
// none for anything else (a sign, a unit, too large a number).
std::optional<std::uint64_t> hang_seconds(const char* value);

// TDL_LOG: one status line a second. `last` holds the clock time and play
// position of the previous line (or of the first frame).
struct Log {
    std::optional<std::pair<double, std::int64_t>> last;
};
// The line due at clock time `t`, with its line feed; none when less than a
// second passed.
std::optional<std::string> log_line(Log& log, const app::App& app, double t);

// TDL_SWITCH: "T=device;T=device…"; the devices whose time T satisfies
// T <= t < T + 0.05. An entry without "=" is skipped; an unreadable time
// never fires.
std::vector<std::string> switches_due(const std::string& value, double t);

// The scripted screenshot: counts frames and, with TDL_PLAY, plays first.
struct Shot {
    std::uint32_t frames = 0;
    std::optional<double> play_started;
    bool requested = false;
    std::uint32_t after_stems = 0;  // frames counted since the stem split ended
    std::uint32_t hover_frames = 0;  // frames in a row a hover text has shown in
};
// One frame of screenshot mode at clock time `t` with `play_seconds` of
// playback asked for (0 for none): starts playback at frame 5 when asked
// and tells whether the image is to be taken now (once). With `stems` (the
// run waits for a stem split: whether one runs now) the image is taken
// instead once no split runs from frame 21 on, 31 frames later. With
// `hover` (the pointer rests where TDL_POINTER puts it: whether a hover
// text shows in this frame) it is also held back until a hover text has
// shown in three frames in a row (for a minute's frames at most).
bool shot_frame(Shot& shot, app::App& app, double t, double play_seconds, std::optional<bool> stems = std::nullopt,
                std::optional<bool> hover = std::nullopt);

// TDL_POINTER: "x,y", where the pointer rests in a scripted picture (window
// points, each a decimal number that is not negative); none for anything
// else.
std::optional<gui::Vec2> pointer_at(const char* value);

// A decimal number of a variable's value; none when unset or unreadable.
std::optional<double> env_number(const char* name);

}  // namespace ui::scripted
