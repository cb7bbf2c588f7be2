// The Glimmerloom editor: a night-sky panel of its own (not the device
// panel kit) with a header, the signal loom of the chain, eleven page tabs,
// the Glimmer and Looper cards and the card of the chosen page; its glowing
// knobs, choice chips, switches and cards; and the pure arithmetic behind
// them (drag law, chip grids, the loom's node order, the previews and the
// texts), which the tests check on their own.
//
// GUI thread only. Widgets edit the editor's working list of the 96 values;
// the panel writes the entries that changed back into the settings record
// once a frame. The running insert's status slot is read with relaxed loads
// and never waited on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fx/glimmerloom/params.hpp"
#include "ui/gui/ui.hpp"

namespace glimmerloom {
struct Status;
}

namespace glimmerloom_ui {

// The working list of one frame: element n is parameter n.
using EditorValues = std::array<float, glimmerloom::PARAM_COUNT>;

// The toolkit context of the editor being drawn, set by the panel while it draws.
extern thread_local gui::Context* CTX;

// What an edit did this frame. Widgets only ever set these.
struct Flags {
    bool changed = false;   // a knob moved
    bool finished = false;  // a gesture ended (release, reset, chip, switch, transport, LED)
    bool switched = false;  // a section switch flipped (the page card makes it finished)
};

// ------------------------------------------------------------ colours

inline constexpr gui::Rgba BRIGHT{238, 232, 255, 255};
inline constexpr gui::Rgba SOFT{164, 152, 210, 255};
inline constexpr gui::Rgba DIM{110, 98, 152, 255};
// `c` moved toward white by f (opaque), and toward the night's violet (40,24,80) by f.
gui::Rgba lighten(gui::Rgba c, float f);
gui::Rgba toward_night(gui::Rgba c, float f);
gui::Rgba with_alpha(gui::Rgba c, int alpha);
// The corners of a pill `height` high: a hair under half its height, since
// ends of exactly half the height meet in a seam that the outline spikes at.
inline gui::Corners pill_ends(float height) { return gui::Corners::same(height / 2 - 0.5f); }

// ------------------------------------------------------------ painting

// Straight segments for an arc of `radius` over `fraction` of a turn: from
// the zoom of the context being drawn, or radius x 2 pi x fraction (at
// least `minimum`, at most 360) without one.
unsigned segs_turn(unsigned minimum, float radius, float fraction);
// A soft light fading to nothing at `radius`; an empty mesh under radius 1
// or at a strength of 0.002 and less.
gui::Mesh glow_mesh(gui::Rgba colour, gui::Vec2 centre, float radius, float strength);
void glow(const gui::Painter& p, gui::Rgba colour, gui::Vec2 centre, float radius, float strength);
// A shaded disc: the centre colour at centre + offset x radius, the rim colour on the circle.
void disc(const gui::Painter& p, gui::Rgba centre_colour, gui::Rgba rim, gui::Vec2 centre, float radius, gui::Vec2 offset);
// One line of letter-spaced "glx" text, vertically centred on y (and
// horizontally on x when `centred`); its rectangle.
gui::Rect spaced(const gui::Painter& p, gui::Context& ctx, bool centred, std::string_view text, float size, gui::Rgba colour,
                 float x, float y, float spacing);
// Plain "glx" text at an anchor (h, v: 0 start, 1 centre, 2 end); its size.
gui::Vec2 glx_text(const gui::Painter& p, gui::Context& ctx, gui::Vec2 at, int h, int v, std::string_view text, float size,
                   gui::Rgba colour);
// The time the editor's pictures move by (0 while held still for a scripted view).
double anim_time(gui::Ui& ui, std::uint64_t key);

// ------------------------------------------------------------ arithmetic

// A parameter's name without its section prefix ("Drive Tone" is "Tone").
std::string short_name(std::string_view name);
// Where a value of parameter n sits on its knob (0..1, unclamped), and back.
double knob_position(std::size_t n, float v);
float knob_value(std::size_t n, double position);
// The value after a drag of `dy` points (down positive) from v; Shift drags 0.12 as fast.
float dragged(std::size_t n, float v, float dy, bool shift);
// The chips' grid: per row and rows, for choices first..end (exclusive).
struct ChipGrid {
    int per_row = 1, rows = 1;
};
ChipGrid chip_grid(int first, int end);
// The chip a value selects: rounded half away from zero, held to the choices.
int chip_of(float v, std::size_t n);
// The level a loom node shows from the status slot's meters.
float level(const glimmerloom::Status& st, std::string_view node);
// The page "TDL_GLXPAGE" names: an unsigned decimal (a leading + allowed),
// anything else 0, held to 10.
int page_from_env(const char* text);

// ------------------------------------------------------------ widgets

void knob(gui::Ui& ui, gui::Id id, float& value, std::size_t n, std::string_view label, gui::Rgba accent, Flags& flags,
          float cell_width, float radius);
// A row of knobs over `list`, columns abutting; ids (tag, key, n).
void knobs(gui::Ui& ui, std::uint64_t key, EditorValues& values, std::initializer_list<std::size_t> list, gui::Rgba accent,
           bool full_names, float radius, Flags& flags, std::string_view tag = "glxk", float min_column = 0);
void chips_in(gui::Ui& ui, std::uint64_t key, EditorValues& values, std::size_t n, gui::Rgba accent, Flags& flags, int first,
              int end, float width);
inline void chips(gui::Ui& ui, std::uint64_t key, EditorValues& values, std::size_t n, gui::Rgba accent, Flags& flags,
                  float width) {
    chips_in(ui, key, values, n, accent, flags, 0, int(glimmerloom::PARAMS[n].texts.size()), width);
}
// An on/off pill bound to a switch parameter (sets `switched`), and one bound to a flag (true when flipped).
void switch_in(gui::Ui& ui, std::uint64_t key, EditorValues& values, std::size_t n, std::string_view label, gui::Rgba accent,
               Flags& flags);
bool gem(gui::Ui& ui, gui::Id id, bool& on, std::string_view text, gui::Rgba accent);
// The section header row: lamp, spaced title, and the right end laid out right to left.
void section_header(gui::Ui& ui, std::string_view title, gui::Rgba accent, const std::function<void(gui::Ui&)>& right = {});
// The card background around R in the accent.
void card_background(const gui::Painter& p, const gui::Rect& r, gui::Rgba accent);
// A card of at least width x height whose content runs inside the page frame.
gui::Rect card(gui::Ui& ui, std::string_view key, gui::Rgba accent, float width, float height,
               const std::function<void(gui::Ui&)>& content);

// ------------------------------------------------------------ the loom

struct LoomNode {
    int sw;  // the on/off parameter, -1 for none
    const char* label;
    int page;
    gui::Rgba colour;
};
extern const std::array<LoomNode, 11> LOOM_NODES;
// The nodes in signal order, as indices into LOOM_NODES.
std::vector<int> loom_order(const glimmerloom::GlimmerloomParams& p);
struct LoomResult {
    std::optional<int> page;
    bool finished = false;
};
LoomResult loom(gui::Ui& ui, glimmerloom::GlimmerloomParams& params, std::uint64_t key, int page, float width);

// ------------------------------------------------------------ pages

struct PageRecord {
    const char* label;
    const char* title;
    gui::Rgba colour;
};
extern const std::array<PageRecord, 11> PAGES;
// Whether a page's tab shows its lit dot.
bool page_lit(const EditorValues& v, int page);

// What the pages get besides the values.
struct PageInputs {
    std::uint64_t key = 0;
    glimmerloom::GlimmerloomParams* params = nullptr;
    std::uint8_t ir_state = 3;
    const std::vector<std::string>* recent = nullptr;
    double tempo = 120.0;
    bool* ask_file = nullptr;  // set when the user asks for the file dialog
};
void page_body(gui::Ui& ui, int page, const PageInputs& in, EditorValues& values, EditorValues& copy, Flags& flags);
void signature_row(gui::Ui& ui, std::uint64_t key, EditorValues& values, Flags& flags, float width);
void looper_body(gui::Ui& ui, std::uint64_t key, EditorValues& values, Flags& flags);

// The live displays' arithmetic.
std::string looper_status(int state, float seconds, std::uint32_t layers);
float transport_width(float available);
// What a transport button does: lit, enabled, and the values a click sets.
struct Transport {
    bool lit = false, enabled = false;
};
Transport transport_state(int button, int state, bool has_loop, std::uint32_t layers);
void transport_click(int button, int state, EditorValues& values);
// The delay time the echo strip shows (ms) and its echoes (time, strength).
double echo_ms(const EditorValues& v, double tempo);
std::vector<std::pair<double, double>> echoes(const EditorValues& v, double tempo);
std::string echo_text(double ms);
// The Odd Spaces preview: 121 points for a synthesised space, 120 for a recorded one.
int odd_space(float v);
std::vector<gui::Vec2> object_preview_points(int space, float length, const gui::Rect& strip);
std::vector<gui::Vec2> canyon_preview_points(const std::array<float, 120>& contour, float length, const gui::Rect& strip);
// The impulse-response row's texts.
std::string ir_button_text(const std::optional<std::string>& path);
std::string ir_display_name(const std::string& path);
const char* ir_state_text(std::uint8_t state);
// A pick from the row: the path, Cabinet "Your IR".
void pick_ir(glimmerloom::GlimmerloomParams& params, EditorValues& values, const std::string& path, Flags& flags);

// ------------------------------------------------------------ the panel

struct PanelResult {
    bool changed = false, finished = false;
    bool ask_file = false;  // "Load IR file…": the caller opens the file dialog
};
PanelResult panel(gui::Ui& ui, glimmerloom::GlimmerloomParams& params, std::uint64_t key, std::uint8_t ir_state,
                  const std::vector<std::string>& recent_ir_files, double tempo);
// The cards of pages first..last alone, `column` wide, as many to a row as
// fit, on the night sky (scripted pictures of the pages).
void page_cards(gui::Ui& ui, glimmerloom::GlimmerloomParams& params, std::uint64_t key, int first, int last, float column);
// The load state of the record's impulse file the panel shows: 3 none, 1 loading, 2 failed, 0 loaded.
std::uint8_t ir_state_of(bool has_file, bool made, bool empty, bool failed);

}  // namespace glimmerloom_ui
