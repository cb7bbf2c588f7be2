// The steps of the demo scene (`demo::setup_view`) that set up the I/O
// names, floating editors, the companions of an added track, folders and
// groups, the mixer's inserts, side-chains and sends, clip content,
// automation, duplication as another kind and the track-operations
// self-test. Each reads its own TDL_ variable; `setup_view` calls them in
// its fixed order.
//
// GUI thread, during the application's construction; allocates.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"

namespace demo::steps {

// A variable's value; none when unset or not valid UTF-8. An empty value counts as set.
std::optional<std::string> var(const char* name);
// The samples in a bar of the project, halves rounded away from zero.
std::int64_t bar_of(const model::Project& p);
// The text in lower case (ASCII letters).
std::string lower(std::string_view s);
// A finite number, a leading "+" allowed; none for anything else.
std::optional<double> number(std::string_view s);
// The parts of `s` between the separators, empty ones kept.
std::vector<std::string> split(std::string_view s, char sep);
// An unsigned number of at most `max`, a leading "+" allowed.
std::optional<std::uint64_t> unsigned_of(std::string_view s, std::uint64_t max);

// TDL_IOT: an I/O template of an eight-in, six-out interface appended.
void io_template(app::App& a);
// TDL_FLOAT: plug-in windows float; unless TDL_FX is set, the fifth track's instrument editor floats, focused.
void floating(app::App& a);
// The companions of TDL_ADD for the kinds that read them; true when the value named one of those kinds.
bool add_track(app::App& a, const std::string& value);
// TDL_FILL: the last track filled from the project's sources.
void fill(app::App& a);
// TDL_FOLDERS (with TDL_GROUPWIN and TDL_FOLDERDLG); of "closed", the second folder starts closed.
void folders(app::App& a);
// TDL_PASSIVE of "massive": a passive EQ added by TDL_FX starts on the Massive model.
void passive(insert::Fx& fx);
// TDL_MANYFX: seven effects appended to the fourth track.
void many_fx(app::App& a);
// TDL_MIDIFX: MIDI effects named (any letter case) appended to the last track that plays an instrument.
void midi_effects(app::App& a);
// TDL_PLUGWIN of "floating".
void plugin_windows(app::App& a);
// TDL_SC, TDL_VAUTO (with TDL_SCROLLY), TDL_HWSEND.
void side_chain(app::App& a);
void value_lanes(app::App& a);
void hardware_sends(app::App& a);
// TDL_SELTRACKS: two header clicks, the second with Shift.
void select_tracks(app::App& a);
// TDL_RANGE: "first,last,from bar,to bar": a time range over those tracks,
// the last one moved on past the tracks nested in a folder of the range.
void range(app::App& a);
// TDL_DUPAS, TDL_AUFX, TDL_CCDEMO, TDL_ENVDEMO, TDL_PADSEND.
void duplicate_as(app::App& a);
void au_effect(app::App& a);
void cc_demo(app::App& a);
void envelope_demo(app::App& a);
void pad_sends(app::App& a);
// TDL_FOCUS of "fx" (the second bus's first insert) and "plyra" (the fifth
// track plays the longest loaded source, with TDL_PLYRAPATCHES saved as user patches).
void focus_fx(app::App& a);
void focus_plyra(app::App& a);
// TDL_FOCUS of "takes": two more takes of the lead comped over its first clip, a group of the first two tracks.
void focus_takes(app::App& a);
// TDL_TRACKOPS: the self-test's five lines on `err`; true when it ran (the caller then ends the process).
bool track_ops(app::App& a, std::FILE* err);

}  // namespace demo::steps
