// The problem-report dialog and the crash prompt: their windows, the rows
// drawn inside them, and what the frame loop does around them each frame.
// Called on the GUI thread; they allocate, and lock the dialog and prompt
// slots for the length of a frame's drawing.
#pragma once

#include <optional>
#include <string>

#include "app/app.hpp"
#include "care/report_send.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/themes.hpp"

namespace ui {

// What the application tells about itself for a report.
report::Facts report_facts(const app::App& a);
// The installed version of a hosted plug-in, as a report lists it; none when
// this computer does not have it.
std::optional<std::string> plugin_version(const report::PluginCode& c);

// At start-up: the event the prompt offers (not for a demonstration start
// or after "Don't ask again"), or, for a test start-up, the dialog that
// TDL_REPORT opens ("send:" sends at once, only to an address on this
// machine; TDL_REPORT_PROJECT ticks the project).
void report_start(app::App& a);

// The prompt's headline for an event kind.
std::string crash_headline(const std::string& kind);
// The dialog's first line for the event it was opened for.
std::string event_line(const std::string& kind);

// The crash prompt's answers: 0 "Send a report…", 1 "Not now", 2 "Don't
// ask again". Every answer closes the prompt and marks the event seen.
void crash_answer(int answer, const report::Event& event);

// Each frame: takes "Don't ask again" into the settings, shows the prompt
// while one is offered and the dialog while one is open, polls a running
// upload and sends at once when a test start-up asked for it. True while
// an upload runs (frames keep coming to poll it).
bool report_windows(app::App& a, Toolkit& kit, const theme::Theme& t);

}  // namespace ui
