// The piano roll: the notes of the first selected MIDI clip on a keyboard
// grid, with a ruler that places the locator and a velocity lane under the
// notes. A click on empty grid adds a note, a drag moves the pressed note
// with the selection, a drag at a note's right end changes its length, a
// drag on empty grid selects by box, a double-click removes a note, a drag
// in the lane draws velocities; the keys and touched notes sound through
// the track. Every gesture changes the clip through the session's live note
// command (heard at once) and is one undo step when it ends.
//
// GUI thread only (the frame loop). Its state lives in the context's memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "base/midi.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace instrument_ui {

// The shown clip as (track index, clip index): the first selected clip
// that holds notes; none when no selected clip does.
std::optional<std::pair<std::size_t, std::size_t>> midi_clip(const app::App& a);

// What the piano roll keeps between frames (reset when the shown clip changes).
struct PianoRoll {
    std::optional<std::uint64_t> clip;
    std::set<std::size_t> sel;
    double zoom = 1.0;          // 1 shows the whole clip, up to 256
    double scroll = 0.0;        // frames from the clip start
    float low_key = 48.0f;      // pitch of the bottom row
    float row_h = 11.0f;        // held to 5..32
    std::int64_t note_len = 0;  // length of new notes (0: not yet set)
    double grid = 0.25;         // beats (0: off)
    std::int16_t lane = -1;     // under the notes: -1 velocity, 0..127 a controller, 128 pitch bend
    bool over = false;          // the pointer was over the roll last frame
};
PianoRoll& piano_roll_state(gui::Context& ctx);

// The grid choices of the toolbar: beats and name, in order.
struct GridChoice {
    double beats;
    const char* name;
};
extern const std::vector<GridChoice> GRID_CHOICES;

// The note commands on the shown clip's selected notes. Quantize moves
// them toward the grid (a sixteenth while it is off) by the studio's
// quantize strength and swing (the clips' own) and says so on the status line; select all takes every note (false when no
// clip is shown); delete removes the selected notes. Each edit is one undo
// step.
void quantize_selected_notes(app::App& a, gui::Context& ctx);
bool select_all_notes(app::App& a, gui::Context& ctx);
void delete_selected_notes(app::App& a, gui::Context& ctx);
// Copies of the selected notes, the earliest at 0, while the pointer is
// over the roll; none otherwise. Pasting appends notes at the locator (from
// the clip's origin at the earliest), selects them and is one undo step.
std::optional<std::vector<midi::Note>> selected_notes(const app::App& a, gui::Context& ctx);
void paste_notes(app::App& a, gui::Context& ctx, const std::vector<midi::Note>& notes);
// Hands the application's note commands (Ctrl+U, Ctrl+A and Delete while
// the roll has the pointer or the dock shows it; copy, cut and paste of
// notes) to the ones above, in front of the commands installed before. `ctx` must outlive the application's use.
void install_note_edits(app::App& a, gui::Context& ctx);

// The name of a lane: "Velocity", "Pitch bend", "CC 1 Mod wheel", "CC 21".
std::string lane_name(std::int16_t lane);

// Stops a note the piano roll sounded for a click once its time is up;
// called every frame, whether the roll is shown or not.
void tick_audition(app::App& a, gui::Context& ctx);

// Draws the piano roll into `area`: "Select a MIDI clip." when no selected
// clip holds notes. A right-click opens the note menu (transpose, velocity,
// quantize, delete) through `kit`; without one there is no menu.
void piano_roll(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t, ui::Toolkit* kit = nullptr);
// The note menu's entries for `count` selected notes: each leaves the edit
// it stands for in `pending` (quantize runs at once).
using NoteEdit = std::function<void(std::vector<midi::Note>& notes, const std::vector<std::size_t>& selected)>;
struct NoteMenu {
    std::optional<int> velocity;  // the velocity submenu's value, kept from the last time it showed
    std::optional<NoteEdit> pending;
};

}  // namespace instrument_ui
