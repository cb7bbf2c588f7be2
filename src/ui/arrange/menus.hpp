// The arrangement's context menus as lists of entries (ui/menus.hpp): the
// loop strip's menu, the clip menu with its take, quantize, transpose and
// colour submenus, the folder menu, the track operations, the input menu,
// a track header's menu with its colour and group submenus, an automation
// row's menu and the automation-mode menu. Each list is built from the
// application as it stands; every entry that changes the project does it
// through one edit command (one undo step). The keys named in labels are
// text only: the main window handles them.
//
// GUI thread only; allocates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/menus.hpp"

namespace ui::arrange {

using menus::Entry;
using menus::Menu;

// The 36 colours offered for clips, tracks and groups.
inline constexpr const auto& SWATCH_COLOURS = menus::GROUP_SWATCHES;
// The palette index of a design colour, or -1.
int swatch_index(const model::Colour& c);
model::Colour design(std::uint32_t rgb);

// ---- the loop strip
// "Loop 4.00 s" and the seven loop edits, each also for the selected
// tracks only; a hint when there is no loop.
Menu loop_menu(const app::App& a);

// ---- clips
// The custom interval of the transpose menu when nothing set it yet.
inline constexpr int TRANSPOSE_DEFAULT = 7;
// The clip menu of a right-click in the lanes. `interval` is the transpose
// menu's custom interval (the caller keeps it).
Menu clip_menu(const app::App& a, int& interval);
Menu transpose_menu(const app::App& a, int& interval);
// The piano roll's form: a step or "Apply" replaces `pending` (dropping an
// edit still waiting) by one that moves the listed notes by the interval.
using NoteEdit = std::function<void(std::vector<midi::Note>& notes, const std::vector<std::size_t>& selected)>;
Menu transpose_menu(int& interval, std::optional<NoteEdit>& pending);
// The edit that moves the listed notes by `semitones`, held to 0..127;
// indices past the list are skipped.
NoteEdit transpose_notes(int semitones);
Menu quantize_menu(const app::App& a);
Menu clip_colour_menu(const app::App& a);
Menu use_take_menu(const model::Clip& clip, std::size_t track);
Menu delete_take_menu(const model::Clip& clip, std::size_t track);

// ---- tracks
// What a header asks to be removed once its rows are drawn.
struct Removal {
    enum Kind : std::uint8_t { DeleteTracks = 0, RemoveFolder = 1, DeleteFolder = 2, Nothing = 3 };
    std::uint64_t track = 0;
    std::uint8_t kind = Nothing;
};
// The swatch row that recolours one track.
Entry track_swatches(const app::App& a, std::uint64_t track);
// The folder header's menu; removal requests land in `removal`.
Menu folder_menu(const app::App& a, std::uint64_t folder, Removal* removal);
// The track operations (they begin with a separator); the delete entry
// calls `on_delete`. Empty when no track has the id.
Menu track_ops(const app::App& a, std::uint64_t track, std::function<void()> on_delete);
// The input choices of the current audio input device: label, first
// channel, stereo.
struct InputChoice {
    std::string label;
    std::uint8_t input = 0;
    bool stereo = false;
};
std::vector<InputChoice> input_choices(const app::App& a);
Menu input_menu(const app::App& a, std::uint64_t track);
Menu group_menu(const app::App& a, std::uint64_t track);
// Where the track's channel goes: the master, a bus (none that would feed
// back into it) or a new bus.
Menu output_menu(const app::App& a, std::uint64_t track);
// A track header's menu.
Menu track_menu(const app::App& a, std::uint64_t track, Removal* removal);
// An automation row's header menu.
Menu automation_track_menu(const app::App& a, std::uint64_t track, Removal* removal);

// ---- automation modes
// The mode a node shows: its track's, or for a bus or the master that of
// its automation track; Read when there is none.
autorec::Mode node_mode(const model::Project& p, const model::Node& node);
const char* mode_name(autorec::Mode m);
const char* mode_hover(autorec::Mode m);
gui::Rgba mode_colour(const theme::Theme& t, autorec::Mode m);
Menu mode_menu(const app::App& a, const model::Node& node);

// ---- automation lanes
// A lane header's title: the target's name, cut to 17 characters and "…"
// from 19 on.
std::string lane_title(const automation::Lane& l);
// A new lane on the first target of the track's catalogue that no lane of
// it drives yet (a second volume lane when all are taken).
void add_first_free_lane(app::App& a, std::uint64_t track);
// The target chooser of a lane: one submenu per group of the catalogue
// ("Track (4)"); a group of more than 24 entries with several name
// prefixes lists each prefix in a submenu of its own.
Menu lane_target_menu(const app::App& a, std::uint64_t track, std::uint64_t lane);
// A lane's context menu for what the right-click found there: on a
// pattern its editor (shape, cycle, sliders, "New random", "Bake to
// points", "Delete"), on a point "Delete point" and "Straighten line"; then
// "Insert pattern" and the lane's clearing entries.
struct LaneSpot;
Menu lane_menu(const app::App& a, std::uint64_t track, std::uint64_t lane, const LaneSpot& at);
// The "Insert pattern" submenu: the span ("Bars 3.0 to 7.0": the range
// selection when it covers the track, else four bars from the bar of
// `time`) and one entry per shape.
Menu pattern_menu(const app::App& a, std::uint64_t track, std::uint64_t lane, std::int64_t time);
// The display names of the pattern shapes, in their order.
const char* shape_name(automation::Shape s);

// ---- the tempo lane
// The header's menu: "Remove every tempo change" (greyed without changes).
Menu tempo_header_menu(const app::App& a);
// A tempo change's menu: how the tempo gets there (a step or one of the
// four ramps, the current one marked) and "Delete this tempo change".
Menu tempo_point_menu(const app::App& a, std::size_t index);

// Runs a session command with the window's selection handed over and taken back.
void with_session(app::App& a, const std::function<void(app::Session&)>& f);

}  // namespace ui::arrange
