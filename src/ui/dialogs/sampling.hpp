// The auto-sampling windows: the setup window of "Sample instrument to
// Plyra…" and "…to Tutora…" (name, notes, velocity layers, hold and
// release, monitoring, the estimate), and the progress window of the
// running task with its note count, time left, monitor switch and Cancel.
// The frame that finds the task ended applies its takes as one undo step;
// while monitoring, each captured note plays once the preview player is free.
//
// GUI thread only; the task's worker shares its state under the task's lock
// (one short hold per frame) and the cancel flag. Allocates.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "sampling/run.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::sampling {

struct State {
    std::optional<convert::SampleSet> pending;  // the setup window while open
    std::optional<convert::Task> task;          // the running task
};

// Opens the setup window for the track (a new one replaces an open one).
void open_sampler(const app::App& a, State& s, std::uint64_t track, bool into_tutora);
// "45 s", "1:05".
std::string fmt_secs(float seconds);
// The setup window's summary: "13 notes · 1:12 of sound, rendered faster than real time".
std::string summary(const convert::SampleSet& set);
// Draws the windows, polls the task and applies its end.
void draw(app::App& a, State& s, Toolkit& kit, const theme::Theme& t);

// The unattended run of TDL_SAMPLETEST (`plugin`: a part of an installed
// plug-in instrument's name, any case): a second in, a track of that
// instrument is added and two notes of it sampled into Tutora; once the run
// ends, "sampling finished: <status>" goes to the error stream and, ten
// seconds later, "survived" and the status line into `out` (when given).
// Called each frame with the frame's time; what the frame loop is to do.
struct TestRun {
    int stage = 0;
    double since = 0;
};
enum class TestStep : std::uint8_t { Go, Fail, Close };
TestStep test_hook(app::App& a, State& s, TestRun& run, const std::string& plugin, const char* out, double now);

}  // namespace ui::sampling
