// The editor of an external hardware instrument: the MIDI output and
// channel, the audio input the synthesizer comes back on, monitoring and the
// return level, presets of the whole setup, and the panel of self-made
// controls, each sending one MIDI controller to the synthesizer. An edit
// mode adds controls and selects them instead of sending; the selected
// one's inspector sets its name, kind, controller, range and colour, learns
// its controller from a MIDI input, copies, deletes and moves it.
//
// The editor edits a copy of the track's record and reports through two
// flags: `changed` (store the copy, no undo step: a drag under way, a
// control turned) and `committed` (store it as one undo step). Controller
// values to send are handed back in the order they moved; the caller sends
// them to the track through the engine.
//
// GUI thread only; allocates, and the presets menu reads and writes files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "au/external.hpp"
#include "settings/io_names.hpp"
#include "ui/gui/ui.hpp"

namespace gui {
class Menu;
}

namespace app {
class App;
}

namespace external_ui {

// The editor's accent.
inline constexpr gui::Rgba ACCENT{232, 120, 60, 255};

// Controller messages (number, value) to send, in order.
using Sends = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

// One frame of the whole editor for track `track`.
void editor(app::App& a, gui::Ui& ui, external::ExtParams& rec, std::uint64_t track, bool& changed, bool& committed,
            Sends& sends);

// One control in a 60 x 92 point cell: drawn, played, its `value` written.
struct ControlResult {
    gui::Response response;
    bool changed = false;  // the value moved this frame
    std::uint8_t value = 0;
};
ControlResult control(gui::Ui& ui, gui::Id source, external::Control& c, bool selected);

// What the output chooser reads: "Choose…", the name, or the name with
// " (not connected)" when it is not among `outputs`.
std::string output_label(const std::string& midi_out, const std::vector<std::string>& outputs);
// What the input chooser reads: the label of the choice of that first
// channel and width, else "In " and the channel counted from 1.
std::string input_label(const std::vector<prefs::IoChoice>& choices, std::uint8_t audio_in, bool stereo);
// The panel box's height: 96 points a row of ten controls (at least one
// row) and 38 for its title.
float panel_height(std::size_t controls);

// Edit mode's changes to the panel. A new control of a kind: its id one
// past the largest (1 for the first), named after its kind and id, coloured
// by its id, on the first controller from 14 to 119 no control uses (1 when
// all are taken), 0 to 127 at 64 (knob, slider) or 0 (button, toggle).
std::uint32_t add_control(std::vector<external::Control>& controls, external::Kind kind);
// A copy of control `index` at the end of the list, "<name> copy", with an
// id of its own.
std::uint32_t duplicate_control(std::vector<external::Control>& controls, std::size_t index);
const char* kind_name(external::Kind k);

// A structural edit the CONTROL box asks for while it is drawn, applied once
// the editor's boxes are done with the list it changes: MIDI learn of a
// control turned on or off, a copy of a control added, a control deleted,
// one moved a place left or right.
struct Learn {
    std::uint64_t track = 0;
    std::uint32_t control = 0;
    bool listening = false;  // learn was on for it: turn it off
};
struct Duplicate {
    external::Control copy;  // takes an id of its own when applied
};
struct Delete {
    std::uint32_t id = 0;  // every control with this id goes
};
struct MoveLeft {
    std::size_t index = 0;  // never 0
};
struct MoveRight {
    std::size_t index = 0;  // the last control stays
};
using Action = std::variant<Learn, Duplicate, Delete, MoveLeft, MoveRight>;
Action learn_action(std::uint64_t track, std::uint32_t control, bool listening);
Action duplicate_action(external::Control copy);
Action delete_action(std::uint32_t id);
Action move_left_action(std::size_t index);
Action move_right_action(std::size_t index);
// The editor's cell for one action a frame: a later one replaces, unapplied,
// one still held.
using Pending = std::optional<Action>;
// Applies an action to track `track`'s editor: learn to the application,
// the others to the record. A copy becomes the selection; a deleted control
// leaves none, and stops a learn that listens for it.
void apply(app::App& a, external::ExtParams& rec, std::uint64_t track, std::optional<std::uint32_t>& sel,
           const Action& act);
// The CONTROL box's kind list: the four kinds, the control's lit; a pick
// sets `kind` and `committed` (the kind it has too).
void kind_list(gui::Menu& m, external::Kind& kind, bool& committed);

// Presets of the whole setup, one JSON file each in the "External" preset
// folder. Loading keeps the current output, input and stereo setting.
std::vector<std::pair<std::string, std::string>> preset_list();
bool load_preset(const std::string& path, external::ExtParams& rec);
// Saves the record under `name` (its file name made safe) and names the
// record after it; false, and nothing changed, when it cannot be written.
bool save_preset(const std::string& name, external::ExtParams& rec);
// The save button's word for a typed name: "Replace" when a listed preset
// has its file name, else "Save".
std::string save_label(const std::string& typed, const std::vector<std::pair<std::string, std::string>>& listed);
// Opens track `track`'s presets list in its next frame, the keyboard in its name field.
void open_presets(gui::Context& ctx, std::uint64_t track);

}  // namespace external_ui
