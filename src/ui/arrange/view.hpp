// The arrangement view: the timeline in the main window's centre, with its
// toolbar strip, ruler and loop strip, click strip, optional tempo lane, the
// clip lanes and the track header column on their left. Gestures on the
// lanes, the ruler and the headers go through the edit commands: a drag
// previews live and is one undo step when it ends.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "arrange/warp_state.hpp"
#include "ui/arrange/requests.hpp"
#include "ui/droprep_view.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}  // namespace ui

namespace ui::arrange {

// Heights of the bands above the lanes, and of an open automation lane.
inline constexpr float TOOLBAR_H = 26, RULER_H = 32, LOOP_H = 11, LOOP_ZONE = 14, CLICK_H = 28, AUTO_LANE_H = 62;
// The header column's width: its default and its limits.
inline constexpr float HEADER_DEFAULT = 214, HEADER_MIN = 190, HEADER_MAX = 520;

// One track's lane: its top and height (0 for a track hidden in a closed folder).
using Rows = std::vector<std::pair<float, float>>;

// The tracks' lanes from `top` (already moved by the vertical scroll): a
// track in a closed folder takes no room; open automation lanes add 62
// points each below their track.
Rows row_layout(const model::Project& p, float top);
// The bottom of the last shown lane with its automation lanes (`top` without tracks).
float content_bottom(const model::Project& p, const Rows& rows, float top);
// Whether a folder above the track (followed up to 32 levels) is closed.
bool hidden(const model::Project& p, std::size_t track);

// What lies under a point of the lanes.
struct Hit {
    enum Kind : std::uint8_t { Seam, Envelope, GainHandle, Body, Bar, TrimStart, TrimEnd, FadeIn, FadeOut, TakeLane, Empty };
    Kind kind = Empty;
    std::optional<std::size_t> track;  // none: on no lane at all
    std::size_t clip = 0;               // index into the track's clips
    std::optional<std::size_t> point;   // the gain-line point under the pointer
    std::size_t take = 0;
};
// With its take folder open a clip keeps the top 44 points of its lane and
// each take gets a lane of 20 points below.
inline constexpr float TAKE_BAND = 44, TAKE_LANE_H = 20;
bool take_folder_open(const app::App& a, const model::Clip& c);
Hit hit(const app::App& a, const Lanes& g, const Rows& rows, gui::Vec2 p);
// The gain of a height in a gain-line area from `top` (+12 dB) to `bottom`
// (-36 dB): within 0.4 dB of unity exactly 0, else to 0.1 dB.
float env_db_at(float top, float bottom, float y);

// The gesture in progress (lanes, ruler or headers).
struct Drag {
    enum Kind : std::uint8_t {
        None, Move, TrimStart, TrimEnd, FadeIn, FadeOut, Gain, Marquee, Range, LoopDraw, LoopMove, LoopStart, LoopEnd, Scrub,
        TrackHeight, HeaderRow, EnvPoint, Crossfade, TakeRange
    };
    Kind kind = None;
    bool copy = false;
    std::size_t track = 0;           // the pressed track (or header row)
    std::uint64_t clip = 0;          // the grabbed clip
    std::int64_t press_t = 0;        // the time under the press
    std::int64_t anchor = 0;         // Move: the grabbed clip's start; LoopMove: the loop's start
    std::int64_t length = 0;         // LoopMove: the loop's length
    std::int64_t dt = 0;             // Move: the time offset
    std::size_t index = 0;           // EnvPoint: the gain-line point; TakeRange: the take
    int dk = 0;                      // Move: the track offset
    float press_y = 0, press_x = 0, x = 0, y = 0, height = 0;
    std::vector<std::pair<std::size_t, model::Clip>> moved;   // Move: the clips with their tracks
    // Move of a range's contents: the tracks' clip lists before the cut
    std::vector<std::pair<std::size_t, std::vector<model::Clip>>> saved;
    std::vector<model::Clip> pressed;                         // trims, TakeRange: the clips as pressed
    std::vector<std::pair<std::uint64_t, float>> gains;       // Gain: the clips' gains as pressed
};

// What the view keeps between frames (in the toolkit's kept memory).
struct State {
    Shared shared;            // menu requests and the selection, for the menus and the inspector
    Drag drag;
    float header = HEADER_DEFAULT;
    bool header_read = false;  // taken from the settings once
    // The automation lane gesture in progress (one for the whole view):
    // freehand drawing with the last drawn point, a point moved, a segment
    // bent, a pattern slid or trimmed. Track and lane are ids, checked on
    // every frame.
    struct AutoDrag {
        enum Kind : std::uint8_t { None, Draw, MovePoint, Bend, Slide, TrimStart, TrimEnd };
        Kind kind = None;
        std::uint64_t track = 0, lane = 0;
        std::size_t point = 0;
        std::uint64_t pattern = 0;
        std::optional<std::pair<std::int64_t, float>> last;  // Draw
        float start_y = 0, start_curve = 0;                  // Bend
        std::int64_t grab = 0;                               // Slide: pointer time less the pattern's start
    } auto_drag;
    std::optional<gui::Vec2> auto_press;  // where the primary button went down on a lane
    float scroll_y = 0;
    // The tracks of the last frame, in order, and the first state of the
    // undo history they belonged to: a track added since then to the same
    // history is scrolled into view.
    std::vector<std::uint64_t> known_tracks;
    std::weak_ptr<const model::Project> known_history;
    std::optional<gui::Vec2> middle_at;  // the pointer in the last frame of a middle-button pan
    bool height_zoom = false;            // the wheel is zooming the track heights (one step when it rests)
    bool lane_menu_taken = false;        // an automation lane took this frame's right-click
    // A held file drawn at this point for a scripted picture (no pointer there).
    std::optional<gui::Vec2> scripted_drop;
};
State& state(gui::Context& ctx);
// What lies under a point of an automation lane from `top` to `bottom`:
// a point (its index, within 7 points both ways), a pattern's start or end
// edge (within 5) or its inside (its id; later patterns first), a segment
// between points (the index of the point that starts it), or nothing.
struct Spot {
    enum Kind : std::uint8_t { Point, Segment, PatternStart, PatternEnd, PatternBody, Nothing };
    Kind kind = Nothing;
    std::uint64_t payload = 0;
};
Spot spot(const Lanes& g, const automation::Lane& l, float top, float bottom, gui::Vec2 p);
// What a right-click on a lane found and the time under it (frames, not
// snapped), kept per lane (by id) for its menu; Nothing at 0 until then.
struct LaneSpot {
    Spot spot;
    std::int64_t time = 0;
};
LaneSpot& lane_menu_spot(gui::Context& ctx, std::uint64_t lane);
// Queues a context-menu request; only the newest few wait when nothing drains them.
void ask_menu(State& s, const MenuRequest& m);

// The whole view over `area`; where it drew the lanes and the rows (for the
// drop-and-repeat dial drawn above everything).
struct Shown {
    Lanes lanes;
    Rows rows;
    float content_bottom = 0;
};
// `kit` draws the rename field of a track header (none headless).
Shown show(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, Toolkit* kit = nullptr);

// Where the lanes lie for a view over `area` (below the ruler block and
// the tempo lane, right of the header column).
gui::Rect lanes_rect(const app::App& a, const State& s, const gui::Rect& area);

// Paints one clip into its rectangle: body, name bar, notes or waveform
// (from the overview peaks), fades, gain label, outline and gain handle.
// `ghost` draws it at a moved place, see-through and without handles.
struct ClipLook {
    bool selected = false;
    bool ghost = false;
    bool gain_drag = false;
    std::optional<gui::Vec2> pointer;
};
void draw_clip(const app::App& a, const Lanes& g, const gui::Painter& p, gui::Context& ctx, const theme::Theme& t,
               const gui::Rect& r, const model::Clip& c, model::Colour track_colour, const ClipLook& look);
// The bar and beat lines, with numbers in the ruler, from y `top` to `bottom`.
void draw_grid(const app::App& a, const Lanes& g, const gui::Painter& p, gui::Context& ctx, const theme::Theme& t, bool ruler,
               float top, float bottom);

// Where a drop at a point lands: the track under it (the track count below
// the last row: a new track) at the snapped time under it; none outside the lanes.
struct DropTarget {
    std::size_t track = 0;
    std::int64_t start = 0;
};
std::optional<DropTarget> drop_target(app::App& a, const Lanes& g, const Rows& rows, gui::Vec2 at);
// The gap between two tracks under a point: the track position a new track
// would take (before that track) and the gap's y. Within 7 points of a
// shown track's top, or of the bottom of a shown track (its open automation
// lanes included, and anywhere over those) that has a shown track below it.
struct DropGap {
    std::size_t index = 0;
    float y = 0;
};
std::optional<DropGap> drop_gap(const app::App& a, const Lanes& g, const Rows& rows, gui::Vec2 at);
// Files dropped from the desktop, samples let go from the browser and drum
// patterns (`app::PatternDrag`, dragged or let go outside their editor).
void drops(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows);
// The target of a file held over the lanes.
void draw_drop_target(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows, float content_bottom);

// The automation lanes open under their tracks: their gestures (before the
// lanes' own), and their drawing with their headers in the column.
void auto_lanes_input(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows);
void draw_auto_lanes(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows, const gui::Rect& column);

// The tempo lane over `band` (header cell and lane); `edge_lit` draws its
// bottom edge as grabbed.
void tempo_lane(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const gui::Rect& band, bool edge_lit);
// The lane's bottom edge (taken before the lanes below see the pointer):
// a drag sets the lane's height (40..360), a double-click the default.
// True while it is hovered or dragged.
bool tempo_edge(app::App& a, gui::Ui& ui, const gui::Rect& band);
// The lane's tempo axis: the drag's while one runs, else the tempos'
// middle with room of 10 BPM (at least 20 each way), within 20..300.
struct TempoAxis {
    double lo = 100, hi = 140;
};
TempoAxis tempo_axis(const model::Project& p, const std::optional<tempo_lane::Drag>& drag);
// The grid's step in BPM: the first of 5, 10, 20, 25, 50 at least 16 points
// apart over `usable` points, else 100.
double tempo_grid_step(double lo, double hi, float usable);
// A point's label: "132.50 BPM at bar 5.00, ease in"; none is the first tempo.
std::string tempo_point_label(const model::Project& p, std::optional<std::size_t> index);
// Removes a tempo change (one step, "Tempo change deleted"); nothing for an index past them.
void tempo_remove(app::App& a, std::size_t index);

// Frame steps, exposed for the gesture tests and the benchmark.
void lanes_input(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows);
void draw_lanes(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows);
// A header's texts: the instrument's name, or for an audio track its input
// (cut to 13 characters and "…" when longer than 14); none for folders,
// automation rows and frozen audio tracks. The routing line: the group,
// "Out: " and the bus or "Master", and the count of sends.
std::string badge_label(const app::App& a, const model::Track& tr);
std::string routing_line(const model::Project& p, const model::Track& tr);
// The levels a header's meter shows (left, right): an armed track without
// an instrument shows its input (the channel after it on the right when
// stereo, else the same), every other track its output.
std::pair<float, float> header_levels(const app::App& a, std::size_t track);
void headers(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& column, const Rows& rows, Toolkit* kit = nullptr);

}  // namespace ui::arrange
