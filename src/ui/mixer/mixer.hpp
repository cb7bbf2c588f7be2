// The mixer: a strip per track (folders' members in order), the buses and
// the master at the right edge; each strip with its name tag, output,
// EQ and compressor keys, insert list, sends, pan and width, fader with its
// meters and the channel buttons. Also the pieces the inspector and the
// tests share: the fader law, the value texts, the EQ response drawn from
// the audio's own filter design, and the add-effect menu with its entries.
//
// GUI thread only (the frame loop, or a headless render in tests); the
// drawing allocates. Meters are read from the application's display levels,
// which it takes from the engine's shared meters once per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app.hpp"
#include "au/au.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace mixer {

// ---- geometry
inline constexpr float STRIP_W = 72.0f;      // a strip's column of controls
inline constexpr float STRIP_FRAME = 80.0f;  // the strip around it, 4 points each side
inline constexpr float MASTER_COLUMN = 88.0f;  // the master's column at the right edge
inline constexpr float MIN_HEIGHT = 470.0f;    // below this the strips scroll up and down
inline constexpr float MIN_HEIGHT_FLAT = 600.0f;  // the same in the graphite look, whose strips are taller
// The height the mixer lays its strips out in: the available height, and
// never less than the look's least (`graphite`: the graphite look's).
float view_height(float available, bool graphite);

// ---- fader law: -24 dB a quarter up, 0 dB at 0.85, +6 dB at the top
float fader_pos(float db);
// The inverse, held to -60..+6 (the caller stores -120 for -59.95 and below).
float fader_db(float pos);
// The flat look's pan dial of radius `r` centred at `c`: a disc with the
// pan's arc from straight up and a pointer line (the mixer's strips and the
// arrangement's numbered headers).
void pan_knob(const gui::Painter& p, float pixels_per_point, gui::Vec2 c, float r, float pan);

// ---- texts
std::string pan_fmt(float pan);         // "C", "50L", "100R"
std::string hz_fmt(float hz);           // "440 Hz", "1.2 kHz"
std::string db_fmt(float db);           // "-6.0", "-inf"
std::string send_level_text(float db);  // "+0.0 dB", "-inf"

// ---- the channel EQ's response, from the same filter design the audio runs
// (at twice the rate when the EQ runs oversampled): the level in dB at each
// frequency, the output gain included. It is what the settings do, also
// while the EQ is switched off (the graph draws it in grey then).
std::vector<double> eq_response_db(const eq::Eq& e, double sample_rate, const std::vector<double>& hz);
// A band's short name in the graph and on its key: "HP", "LS", "HS", "LP",
// and a bell its place less one, so the default layout's bells read 1 to 4.
std::string band_label(std::size_t k, eq::Kind kind);
// The colour of an EQ band by its place (repeating after eight).
gui::Rgba band_colour(std::size_t band);
// The response in dB of one band alone, by the same design (no output
// gain); empty when the band does nothing: off, or a shelf or bell at 0 dB.
std::vector<double> band_response_db(const eq::Eq& e, std::size_t band, double sample_rate, const std::vector<double>& hz);
// Whether the strip shows the EQ as working: it is on, and its output gain
// is not 0 dB or some band that is on is a filter or boosts or cuts.
bool eq_active(const eq::Eq& e);
// The strip's EQ thumbnail curve over `r` (inset 4 points at the sides, 3
// at the top and bottom): 61 points from 20 Hz to 20 kHz, +-18 dB filling
// the height; none while the EQ is not active (the thumbnail says "EQ").
std::vector<gui::Vec2> eq_thumb_curve(const gui::Rect& r, const eq::Eq& e, double sample_rate);
// The compressor's static curve as drawn: output level for an input level
// (dB), its input gain, make-up and automatic gain included, at least -60.
double comp_curve_db(const comp::Comp& c, double in_db);

// ---- the channel compressor's controls on the channel page
struct CompMode {
    comp::Mode mode;
    const char* label;
    const char* description;
};
// The characters in their order, with their key's label and what they do.
const std::vector<CompMode>& comp_modes();
struct CompKnob {
    const char* tag;    // part of the knob's id
    const char* label;  // "Thresh"
    float comp::Comp::*field;
    float lo, hi, reset;  // range, and the value a double-click sets
    int row;              // 0 detector filters, 1 dynamics, 2 level and stereo
    std::string (*text)(float);
};
const std::vector<CompKnob>& comp_knobs();
// A track (or one pad of a drum track) whose signal can key a compressor:
// every track but `exclude` in order, a drum kit's pads indented under it
// ("    Drums · Snare", a sampler's pads by note: "    Kit · Snare (D1)").
struct KeySource {
    std::uint64_t track = 0;
    std::optional<std::uint8_t> pad;
    std::string label;
};
std::vector<KeySource> sidechain_sources(const model::Project& p, std::optional<std::uint64_t> exclude);
// The side-chain box's text: "None (own signal)", "Missing track" for a key
// track that is gone, else the source's label without its indent.
std::string sidechain_text(const std::vector<KeySource>& sources, const comp::Comp& c);

// ---- channels
// Position of a node among the mixer's channels: tracks, then buses, then the master.
std::size_t channel_index(const model::Project& p, const model::Node& n);
struct Strip {
    model::Node node;
    std::string name;
    model::Colour colour{};
};
// The strips of the row in order (row_of) and the master last.
std::vector<Strip> strips_of(const model::Project& p);

// ---- the row: the tracks in project order (automation tracks have no
// strip), each folder as a group under its tab holding its open members and
// its summing bus (a folder track has no strip of its own; a closed folder
// without a bus is a narrow column that opens it), then, after a separator,
// the buses that no folder sums into. Every level of folders costs TAB_H
// points above every strip.
inline constexpr float TAB_H = 20.0f;
inline constexpr float FOLDED_W = 30.0f;    // a closed folder's column
inline constexpr float SEPARATOR_W = 6.0f;  // before the buses
inline constexpr float GROUP_GAP = 4.0f;    // after a folder's group
struct RowItem {
    enum class Kind : std::uint8_t { Strip, Folded, Separator };
    Kind kind = Kind::Strip;
    Strip strip;               // a strip: its channel, name and colour
    std::uint64_t folder = 0;  // a folded column: its folder
    std::size_t tracks = 0;    // and the tracks right inside it
    float x = 0, width = 0;    // from the row's left edge
};
struct FolderTab {
    std::uint64_t folder = 0;
    int level = 0;          // folders around this one: the tab lies level * TAB_H down
    float x0 = 0, x1 = 0;   // from the row's left edge; at least FOLDED_W wide
};
struct Row {
    int deepest = 0;  // levels of tabs above the strips
    std::vector<RowItem> items;
    std::vector<FolderTab> tabs;  // outer folders before the ones inside them
    float width = 0;              // where the row's buttons start
};
Row row_of(const model::Project& p);
// A closed folder's column: "Drums  ·  3 tracks", "Keys  ·  1 track".
std::string folded_label(std::string_view name, std::size_t tracks);

// ---- where a strip's sections lie
struct Layout {
    float send_h = 18;      // the sends section: every strip reserves the most sends' room
    bool inst_row = false;  // some track has an instrument: the others make up its room before the pan
    int insert_rows = 1;    // rows the insert lists show (the longest list's, at most four)
    bool hint_row = false;  // some list is longer than it shows: the row that says so
    bool flat = false;      // the graphite look: an EQ thumbnail and a compressor slot
};
Layout layout_of(const model::Project& p);
struct Sections {
    gui::Rect tag, out, eq, comp, inst, inserts, add_fx, sends, pan, width, automation, fader, buttons;
    gui::Rect icon;  // the graphite look's icon area (empty in the hardware look)
    // An insert row and a send row (the row after the last send is "+ Send").
    gui::Rect insert_row(int k) const;
    gui::Rect send_row(std::size_t i) const;
};
// `instrument`: the strip is a track's with an instrument, which alone gets
// the instrument's row; the strips without it keep its room below their
// sends, so that every pan control lies at the same height.
Sections sections(const gui::Rect& strip, const Layout& l, bool instrument);
// Whether the strip of node `n` shows an instrument's row.
bool shows_instrument(const model::Project& p, const model::Node& n);
// The rectangle of the i-th strip of the row (the master when i is the last)
// of a mixer drawn over `area` in the look given by `graphite`, before any
// scrolling.
gui::Rect strip_rect(const gui::Rect& area, const model::Project& p, std::size_t i, bool graphite);

// ---- the add-effect menu
struct FxItem {
    std::string name;      // "Echo", or the plug-in's name
    std::string subtitle;  // what it does, or "<maker> · LV2 plug-in"
    std::string group;     // the category, or the plug-in's maker
    insert::Fx fx;
};
// The built-in effects by category in menu order, then the installed LV2
// effects sorted by maker and name (their group is the maker).
std::vector<FxItem> fx_items(const std::vector<au::Found>& plugins);
// The category and maker headings in the order the items give them.
std::vector<std::string> fx_groups(const std::vector<FxItem>& items);
// The items in which every word of the search (split at white space, in
// any case) lies in one of three texts: a built-in effect's name, subtitle
// and category, a plug-in's name, maker and "lv2 plug-in".
std::vector<const FxItem*> fx_search(const std::vector<FxItem>& items, std::string_view words);
// The menu's left column: "All", the categories, "LV2 plug-ins", and
// while those are open their makers under the key "lv2:" and the maker.
inline constexpr std::string_view FX_ALL = "All";
inline constexpr std::string_view FX_PLUGINS = "LV2 plug-ins";
inline constexpr std::string_view FX_MAKER = "lv2:";
// What the right column lists for a search text and a chosen category key:
// the matches of a search that is more than white space; else the built-in
// effects of the category (all of them for "All") and, while the plug-ins
// are open, the plug-ins (of one maker for "lv2:" and the maker). Built-in
// effects first, in the order of `items`.
struct FxList {
    bool searching = false;
    bool plugins_open = false;
    std::vector<const FxItem*> items;
};
FxList fx_list(const std::vector<FxItem>& items, std::string_view search, std::string_view category);
// The toolkit memory of the menu, kept between its openings: the search
// text (emptied by a pick) and the chosen category key (none stored: "All").
gui::Id fx_search_key();
gui::Id fx_category_key();
// Where the open menu drew its search field, its left column's entries (by
// key) and its items (by name) in the last frame: the gesture tests' targets.
struct FxMenuShown {
    gui::Rect menu, field;
    std::vector<std::pair<std::string, gui::Rect>> categories, items;
};
// (none while no add-effect menu is open)
const FxMenuShown* fx_menu_shown(const gui::Context& ctx);
// The heading of a group of the effect column: the group's name in capitals
// (accented letters too).
std::string fx_heading(std::string_view group);

// ---- the view
// The whole mixer in `area`: strips scrolling sideways, the master at the
// right. `kit` draws its menus (none headless).
void mixer(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t, ui::Toolkit* kit);

// The mixer in a window of its own filling `box`: the system's window of
// its own, or, where there is none, over the main window's panels: a top bar with
// "MIXER", "Full screen" (lit while the window fills its display; a click
// asks for the other state) and "Dock", which puts it back in the dock and
// leaves full screen, and the mixer below.
void window(app::App& a, gui::Ui& ui, const gui::Rect& box, const theme::Theme& t, ui::Toolkit* kit);

// The menu a strip has open, kept in the context's memory.
// ---- the full-size knob
inline constexpr gui::Vec2 KNOB_SIZE{42, 52};
// A labelled knob of KNOB_SIZE with its top left at `at`, editing `value`
// in [lo, hi] (lo < hi) in place: dragging 160 points up sweeps the whole
// range (0.15 as far with Shift), a double-click sets `def`. Under it the
// label, or `fmt`'s text of the value while it is hovered or dragged; its
// value arc starts at the minimum, or at `def` when `bipolar`. Drawn flat
// in the graphite theme, in the panel finish in the others. The caller
// reads a change from `value` and the gesture's end from the response.
gui::Response knob(gui::Ui& ui, const theme::Theme& t, gui::Vec2 at, gui::Id id, float& value, std::string_view label,
                   const std::function<std::string(float)>& fmt, bool bipolar, float lo, float hi, float def);
// The same knob where the area places its next piece, its id made from the
// area's id and `source` (a text or a number).
gui::Response knob(gui::Ui& ui, const theme::Theme& t, std::string_view source, float& value, std::string_view label,
                   const std::function<std::string(float)>& fmt, bool bipolar, float lo, float hi, float def);
gui::Response knob(gui::Ui& ui, const theme::Theme& t, std::uint64_t source, float& value, std::string_view label,
                   const std::function<std::string(float)>& fmt, bool bipolar, float lo, float hi, float def);

// ---- edits of a channel's insert list
// The edit an insert row, a slot's menu or a drop asks for, collected while
// the rows are drawn and carried out after them by `slot_act` (so no list
// changes while it is walked). Positions are in the target channel's list.
struct SlotAct {
    // The insert `id` of channel `from` to position `at` of the target (a
    // copy with a fresh id when the caller asks for one).
    struct Move {
        model::Node from;
        std::uint64_t id = 0;
        std::size_t at = 0;
    };
    struct Toggle {  // switches insert i on or off
        std::size_t i = 0;
    };
    struct Swap {  // exchanges inserts i and j ("Move up" asks for j = i - 1)
        std::size_t i = 0, j = 0;
    };
    struct Duplicate {  // a copy of insert i right after it
        std::size_t i = 0;
    };
    struct Remove {
        std::size_t i = 0;
    };
    std::variant<Move, Toggle, Swap, Duplicate, Remove> what;
};
// Carries out `act` on the channel `target`, each edit one undo step (none
// when nothing changed). `copy` (Cmd held at a drop) makes a Move a copy and
// says so on the status line; a moved insert's open editor windows follow it
// to the target. A channel, insert or position that is gone changes nothing.
void slot_act(app::App& a, const model::Node& target, const SlotAct& act, bool copy);

// ---- edits of a channel's sends
// What a send's menu asks for, collected while the menu is drawn and carried
// out after it by `send_act`: a send pointed elsewhere and a send taken out,
// each by its position in the channel's send list (at most one of each).
struct SendAct {
    struct Change {
        std::size_t i = 0;
        std::variant<std::uint64_t, model::HwOut> to;  // a bus id, or an interface output
    };
    std::optional<Change> change;       // a bus loses the send's output; an output sets its bus to 0
    std::optional<std::size_t> remove;  // the later sends move up by one
};
// Carries out the change, then the removal, on the channel `node`, each one
// undo step (none when nothing changed). A channel or a position that is gone
// changes nothing; a bus that would feed the channel back into itself is
// refused on the status line.
void send_act(app::App& a, const model::Node& node, const SendAct& act);

// The menu a strip has open, kept in the context's memory.
struct OpenMenu {
    // InsertSettings: the effect settings' entries of one insert alone
    enum Kind : std::uint8_t { None, Output, AddFx, AddSend, InsertSlot, SendSlot, NameTag, AddTrack, Strip, InsertSettings };
    Kind kind = None;
    model::Node node;
    std::size_t index = 0;
    gui::Vec2 at;
    bool fresh = false;
    std::uint64_t insert = 0;  // the insert an InsertSettings menu is for
};
OpenMenu& open_menu(gui::Context& ctx);
// The open menu, drawn once a frame by whichever of the mixer and the
// dock's pages comes first (the toolkit's menus: none headless).
// The add-effect menu is the GUI layer's own and shows headless too.
void menus(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit);
// The add-effect menu of `m` (an AddFx menu) on the GUI layer's popup
// layer, placed from `m.at`: the effect picked in this frame, if any (the
// caller adds it). `m.kind` becomes None once the menu has closed.
std::optional<insert::Fx> fx_menu(gui::Ui& ui, const theme::Theme& t, OpenMenu& m);
// Its two columns laid out in `ui` under the search field, each at most `H`
// high: the categories (`category` the chosen key, which a click changes;
// still while searching) and the effects of the category or the search
// (`listed`: the plug-ins' list has been read). The effect clicked, or with
// `enter` the first match, if any; their rectangles go to `shown`.
std::optional<insert::Fx> fx_menu_columns(gui::Ui& ui, const theme::Theme& t, float H, const std::vector<FxItem>& items, bool listed,
                                          std::string_view search, std::string& category, bool enter, FxMenuShown& shown);
// The height those columns take.
float fx_menu_columns_height(float H, const std::vector<FxItem>& items, std::string_view search, std::string_view category);
// What a menu's entry does (the toolkit's menus call these; tests too).
void choose_effect(app::App& a, const model::Node& node, const FxItem& item);
void choose_output(app::App& a, const model::Node& node, const model::Dest& dest);
// The entries of an Output menu, drawn in the menu or list that is open:
// "Master" and every bus but the node's own, in the project's order, the
// current one selected, a bus that would feed back greyed out with a hover
// text saying so; choosing one routes the node there (one undo step).
// True when one was chosen.
bool output_entries(app::App& a, ui::Toolkit& kit, const model::Node& node);

// ---- the insert editor
// The body of an insert's editor: the effect's own panel when one is
// plugged in through `panel_for`, else its parameters as rows of sliders.
void insert_body(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, std::uint64_t insert);
// An effect's own editor panel (none yet for a kind: the rows are shown).
using Panel = void (*)(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, std::uint64_t insert);
Panel panel_for(std::string_view kind);

// ---- the inspector's channel page: the order of the EQ, compressor and
// inserts, EQ graph and bands, compressor graph and controls of the focused
// channel. The EQ curve's points and its plot stay in the context's memory
// under channel_page_id() "eq-curve" and "eq-plot" until the next frame, the
// order choices' rectangles ("EQ > Comp", "Comp > EQ", "Pre inserts", "Post
// inserts") under "order", and the compressor's controls (by label: "On"
// or "Off", the characters, "Side chain", "Listen", the knobs, the
// switches) under "comp", and what the compressor's controls did in the
// frame (a `SectionFlags`) under "comp" "flags".
void channel_page(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t);
gui::Id channel_page_id();
// What a section of the channel page did in one frame: changed, a value
// moved (heard at once); finished, an edit ended (one undo step). A section
// writes its copy of the channel back when either is raised.
struct SectionFlags {
    bool changed = false;
    bool finished = false;
};
// The EQ graph: frequency of an x (20 Hz to 20 kHz, logarithmic) and level
// of a y (±24 dB over the height, curves held to 1.2 times that).
float graph_x(const gui::Rect& plot, double hz);
float graph_y(const gui::Rect& plot, double db);
// The EQ graph over `plot`: ground, grid, each band's curve, the total and a
// handle per band under ids from `id` ("handle", band). A click or drag on a
// handle selects its band, a drag puts it under the pointer (a shelf's or
// bell's gain too) and switches it on, a double-click switches it, the wheel
// over it narrows or widens it by 0.4 % a point scrolled. It draws `e` as it
// was when called and edits `e`; the total curve's points stay in the
// context's memory under `id` "eq-curve" until the next frame.
struct EqGraphLook {
    bool ground = true;               // fill the ground (off over a screen of the caller's own)
    std::optional<gui::Rgba> handle;  // every handle and its label in this colour, not the band's own
    bool handles_inside = false;      // the handles and their labels clipped to the graph
    // draws the total curve in place of the 2-point line in the theme's accent
    std::function<void(const gui::Painter&, const std::vector<gui::Vec2>&, const gui::Rect&)> total;
};
struct EqGraphResult {
    bool changed = false;   // a band moved, switched or changed its Q this frame
    bool finished = false;  // an edit gesture ended: a drag let go, a double-click, the wheel
    bool dragging = false;  // a handle is being dragged
};
EqGraphResult eq_graph_sized(gui::Ui& ui, const theme::Theme& t, eq::Eq& e, gui::Id id, std::size_t& selected, double sample_rate,
                             const gui::Rect& plot, const EqGraphLook& look = {});

}  // namespace mixer
