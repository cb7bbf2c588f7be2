// The lower dock's editor: the editor of the selected track's instrument or
// of the insert being shown, in a scaled layer (zoom.hpp) that fills the
// dock below a row holding the dock's zoom bar. The zooms are the stored
// settings `dock_zoom` and `dock_fx_zoom` (absent: 1.0).
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace mixer {

// What the dock's editor shows: an instrument's editor or an insert's.
struct Shown {
    bool insert = false;
    std::uint64_t id = 0;  // the track (instrument) or the insert
    std::string title;     // the instrument's or the effect's name
    std::string owner;     // the track, bus or "Master" it belongs to
    model::Node node;      // the channel the insert is on
};
// The instrument of the inspected track on the instrument page; on the
// insert page the insert being shown, else the first insert of the
// selected track. None when there is nothing of the kind.
std::optional<Shown> shown(const app::App& a);

// The insert `id` on `node` as the editor would show it; none when gone.
std::optional<Shown> insert_shown(const model::Project& p, const model::Node& node, std::uint64_t id);
// Draws the editor of `s` into `e` (a floating window's content, or the dock's).
void draw_editor(app::App& a, gui::Ui& e, const theme::Theme& t, const Shown& s);

// The channel the dock's pages are about: the channel shown last (a track
// selected since is shown in its place), else on the inserts page the one
// holding the effect shown, else the selected track's; a folder that sums
// to a bus stands for that bus. None when neither names a
// channel of the project.
std::optional<model::Node> inspected(const app::App& a);
// A track selected since the last call (in the arrangement, say) becomes the
// channel the dock's pages are about; a channel picked in the mixer since
// stays. The main view calls it every frame, before any view can pick a
// channel, so that a selection made while the dock was hidden is not taken
// for a new one later. GUI thread.
void follow_selection(app::App& a, gui::Context& ctx);

// The tabs above the dock's pages, left to right: "Channel  ·  <name>",
// "Inserts (<count>)", the instrument's name for a track that plays one,
// and "Clip" ("Note" when the first selected clip holds notes). `page` is
// the editor page a tab shows.
struct PageTab {
    std::uint8_t page = 0;
    std::string label;
};
inline constexpr std::uint8_t PAGE_INSERTS = 1, PAGE_INSTRUMENT = 2, PAGE_CLIP = 3, PAGE_CHANNEL = 4;
std::vector<PageTab> page_tabs(const app::App& a, const model::Node& node);
// Where the last frame drew each tab (page and rectangle), in the context's
// memory under this key; what the inserts page's list drew (InsertList,
// below) under the other.
gui::Id page_tabs_id();
gui::Id inserts_row_id();

// The inserts page's list, LIST_W points wide at the page's left: a header
// ("INSERTS", "+ Insert", "Channel strip"), the blind compare's bar when
// the channel has two effects or more or compares, and a row per effect
// in processing order (A/B while it compares, ON or OFF, the effect's name
// and settings, Up, Down, Remove). A click on a name shows that effect's
// editor beside the list; each row's request is carried out after the
// last row, on the channel as the project then has it. What the frame drew
// stays in the context's memory under inserts_row_id().
inline constexpr float LIST_W = 340;
struct InsertRow {
    gui::Rect frame, ab, on, name, up, down, remove;  // ab and on empty when not drawn
};
struct InsertList {
    gui::Rect add, strip;  // the header's menu buttons
    std::vector<InsertRow> rows;
    float bottom = 0;
};
InsertList inserts_list(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t, const model::Node& node);
// The row above an insert's editor: its bypass switch ("BYPASS" lit in
// the hardware look, "Bypass" otherwise; one undo step) and what it does
// ("<effect> is bypassed" while it is off).
void insert_header(app::App& a, gui::Ui& ui, const gui::Rect& r, const theme::Theme& t, const model::Node& node, std::uint64_t insert);

// Draws the dock's pages into `area` under their tabs when there is a
// channel to show (false otherwise, and nothing is drawn): the channel
// page, the inserts page with the list of the channel's effects and, beside
// it, the editor of the insert being shown under its bypass header, the
// instrument's editor (or, with editors in their own windows, a key that
// opens its window) and the clip page (clip_panel.hpp; an audio clip's
// fields with its region editor under them). `kit` draws the zoom bar's menu, the
// menus the list opens and the clip panel.
bool inspector(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t, ui::Toolkit* kit);

// The preset bar of the insert `insert` of the channel, a row of the
// layout of `ui` above its editor (none for a hosted plug-in): a preset
// loaded or reverted to, or the settings saved as a preset the insert now
// names, is one undo step; so is a step the effect's own panel asked for.
void insert_presets(app::App& a, gui::Ui& ui, const model::Node& node, std::uint64_t insert);
// While the bar's Browse key is on, the browser of the insert's presets in
// place of its editor (`BROWSER_W` x `BROWSER_H` points): a pick loads it
// as one undo step, and a preset's menu renames, moves or deletes it.
// False, drawing nothing, when it is not browsing.
inline constexpr float BROWSER_W = 840, BROWSER_H = 330;
bool insert_browser(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, std::uint64_t insert);

// The key under which the inspector keeps the zoom it last showed an
// instrument (false) or insert (true) editor at, for the zoom bar.
gui::Id shown_zoom_key(bool insert);

}  // namespace mixer
