// The track header column: one header beside each lane with the track's
// colour, name and keys (mute, solo, arm, automation, listen), the height
// handle, selection by click, reordering by drag and the add-track button.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "app/header_click.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/arrange/icons.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/view.hpp"
#include "ui/hmeter.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/prefs/io.hpp"
#include "ui/rename.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using Uint8 = std::uint8_t;

namespace {

using Switch = app::Session::TrackSwitch;

// The name being typed while a track is renamed, and the track it is for.
struct RenameText {
    // Empty while no rename is being typed here. The name pass compares it with the row's id, so
    // text typed for one track never ends up in the box of another.
    std::optional<std::uint64_t> track;
    std::string text;
};

// Strips blanks, tabs and line ends from both sides. Text made only of these gives an empty
// string, and once one other character is found the search from the end cannot fail, so the length
// is at least 1.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\n\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\n\r") - b + 1);
}

// Counts the folders above a track by following parent ids: 0 at the top level, 2 inside a folder
// within a folder. The count goes up before the parent is looked up, so an id that finds no track
// still adds one level. The limit of 33 ends the walk if the parents form a ring.
int depth_of(const model::Project& p, const model::Track& t) {
    int depth = 0;
    std::optional<std::uint64_t> up = t.parent;
    while (up && depth < 33) {
        ++depth;
        const model::Track* f = p.track(*up);
        up = f ? f->parent : std::nullopt;
    }
    return depth;
}

// Packs the three colour bytes into one number, first byte highest, for the theme to turn into a
// drawing colour: bytes 0x12, 0x34 and 0x56 become 0x123456. The casts come before the shifts so
// that these work on the packed type and not on a byte.
Rgba design(const theme::Theme& t, const model::Colour& c) {
    return theme::rgb(t, theme::Rgb(c[0]) << 16 | theme::Rgb(c[1]) << 8 | c[2]);
}

// A name cut with "…" to a width.
std::string fitted(gui::Context& ctx, const std::string& s, float size, float width) {
    // The whole text is measured first, so a name that fits exactly is returned unchanged and
    // without the ellipsis.
    if (studio::measure(ctx, s, "proportional", size).x <= width) return s;
    std::string cut = s;
    while (!cut.empty()) {
        cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        if (studio::measure(ctx, cut + "\u2026", "proportional", size).x <= width) return cut + "\u2026";
    }
    // Reached when even the ellipsis alone is wider than the space. It is returned all the same,
    // so the result can be wider than `width` and a caller that needs a hard edge has to clip, as
    // the name pass does.
    return "\u2026";
}

// One header key: the hardware key in the strip look, a flat key otherwise,
// lettered in `letter` (white when none is given).
gui::Response key(gui::Ui& ui, const theme::Theme& t, const Rect& r, const std::string& id, const char* label, bool lit,
                  Rgba lit_colour, const char* tip, std::optional<Rgba> letter = std::nullopt) {
    // The hardware key does its own lettering, so `letter` has an effect on the flat key only.
    if (t.tone.hardware_look) return studio::key_at(ui, t, r, id, label, lit, lit_colour, tip);
    const gui::Response resp = ui.interact(ui.make_id(id), r, gui::Sense::Click);
    ui.painter().rect_filled(r, gui::Corners::same(3), lit ? lit_colour : theme::rgba(0x515254));
    studio::text({ui.painter(), ui.ctx(), t}, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", 10.5f,
                 letter.value_or(Rgba{255, 255, 255, 255}));
    ui.ctx().hover_text(resp, tip);
    return resp;
}

// Counts characters and not bytes by skipping the UTF-8 continuation bytes, those of the form
// 10xxxxxx. An "é" takes two bytes and counts as one. The badge widths are estimated from this
// count.
std::size_t utf8_count(const std::string& s) {
    std::size_t n = 0;
    for (const char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
}

// Raises the letters a to z only. The bytes of a multi-byte UTF-8 character lie outside that
// range, so accented letters pass through whole and keep their case.
std::string capitals(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return s;
}

constexpr Rgba WHITE_TEXT{255, 255, 255, 255};

using Flip = std::optional<std::pair<std::uint64_t, std::pair<Switch, bool>>>;

// A folder's own parts: what it holds under its name, the menu button, the
// stack's audition and arm keys, mute and solo for everything in it, and
// its bus's fader.
void folder_parts(app::App& a, gui::Ui& c, const theme::Theme& t, State& st, const model::Track& tr, std::size_t row, const Rect& r,
                  const Rect& name, Flip& flip) {
    gui::Context& ctx = c.ctx();
    const gui::Painter& p = c.painter();
    const studio::Canvas cv{p, ctx, t};
    const model::Project& pr = a.project;
    const float y = r.min.y, b = r.max.y, xr = r.max.x, h = b - y;
    std::size_t n = 0;
    // Both start true and are cleared by the first child that differs, so a folder without
    // children leaves them true. That is why the key states below also ask for n > 0.
    bool all_muted = true, all_soloed = true;
    // Looks at direct children only: a folder nested in this one counts as one entry, with its own
    // mute and solo flags, and the tracks inside it are not counted here.
    for (const model::Track& m : pr.tracks)
        if (m.parent == tr.id) {
            ++n;
            all_muted = all_muted && m.ch.mute;
            all_soloed = all_soloed && m.ch.solo;
        }
    // Stays null when the folder has no bus or when no bus carries the stored id. Both cases are
    // then treated as a plain folder: the keys show the state of the children and no fader is
    // drawn.
    const model::Bus* bus = nullptr;
    if (tr.folder->bus)
        for (const model::Bus& x : pr.buses)
            if (x.id == *tr.folder->bus) bus = &x;
    if (h >= 34) {
        const std::string s = n == 1 ? "" : "s";
        const std::string text = tr.folder->stack ? "Instrument stack \u00B7 " + std::to_string(n) + " instrument" + s + " played together"
                                 : bus           ? "Summing \u00B7 " + std::to_string(n) + " track" + s + " into its bus"
                                                 : "Folder \u00B7 " + std::to_string(n) + " track" + s;
        // Centred 8 below the name's rectangle, which ends at y + 23, so at y + 31; hence the
        // minimum height of 34 for this line. The clip ends 8 short of the right edge so that a
        // long count does not run out of the header.
        studio::text({p.with_clip(Rect{{name.min.x, y}, {xr - 8, b}}.intersect(p.clip())), ctx, t}, {name.min.x, name.max.y + 8},
                     {studio::HAlign::Left, studio::VAlign::Center}, text, "proportional", 10, theme::shade(t, 100));
    }
    const std::string sid = std::to_string(tr.id);
    // a lit key is lettered in `lit_text` (the stack's keys in white)
    auto flat = [&](const Rect& k, const std::string& id, const char* label, bool lit, Rgba lit_colour, const char* tip,
                    std::optional<Rgba> lit_text = std::nullopt) {
        const gui::Response resp = c.interact(c.make_id(id), k, gui::Sense::Click);
        // An unlit key brightens under the pointer, from shade 24 to 44, while a lit one keeps its
        // colour so that its state stays readable.
        p.rect_filled(k, gui::Corners::same(3), lit ? lit_colour : theme::shade(t, resp.hovered ? 44 : 24));
        studio::text(cv, k.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", 10.5f,
                     lit ? lit_text.value_or(theme::rgba(t.on_accent)) : theme::shade(t, 150));
        ctx.hover_text(resp, tip);
        return resp;
    };
    // The keys span y + 5 to y + 23. A row lower than that gets none of them, and leaving here
    // loses no fader, since that needs a height of 50.
    if (y + 23 > b) return;
    // The folder keys are laid out from the right edge, each 21 wide in steps of 24: S ends at xr
    // - 8, then come M, this menu key, and for a stack R and I, which starts at xr - 125. The name
    // and its click area in `HeaderRow` stop short of these positions, so moving a key means
    // changing them too.
    const Rect menu{{xr - 77, y + 5}, {xr - 56, y + 23}};
    // A scale that is zero or negative is replaced by 1, since multiplying by it would put the
    // menu at the window's origin.
    const float ppp = ctx.input().pixels_per_point > 0 ? ctx.input().pixels_per_point : 1.0f;
    if (flat(menu, "fmenu-" + sid, "...", false, {}, "Folder menu").clicked)
        ask_menu(st, {MenuKind::Folder, tr.id, 0, 0.0, menu.min.x * ppp, (menu.max.y + 2) * ppp});
    // Only a stack has these two keys. Audition goes through `flip` and is applied after drawing,
    // while arming is called at once and takes the row index where the switches take the track id.
    if (tr.folder->stack) {
        if (flat({{xr - 125, y + 5}, {xr - 104, y + 23}}, "fI-" + sid, "I", tr.listen, theme::rgb(t, 0xFFAA5A),
                 "Audition: play every instrument in the stack from the keyboard", WHITE_TEXT)
                .clicked)
            flip = {tr.id, {Switch::Listen, !tr.listen}};
        if (flat({{xr - 101, y + 5}, {xr - 80, y + 23}}, "fR-" + sid, "R", tr.arm, theme::rgba(t.error),
                 "Arm the stack: every instrument in it plays, and records", WHITE_TEXT)
                .clicked)
            a.toggle_arm(row, ctx.input().mods & gui::Shift);
    }
    // With a bus the keys show the bus's own flags. Without one they light only when all direct
    // children agree: with two of three tracks muted, M is unlit and a click asks to mute the
    // whole folder; with all three muted, the click asks to unmute.
    const bool muted = bus ? bus->ch.mute : n > 0 && all_muted, soloed = bus ? bus->ch.solo : n > 0 && all_soloed;
    if (flat({{xr - 53, y + 5}, {xr - 32, y + 23}}, "fM-" + sid, "M", muted, theme::rgba(t.info), "Mute everything in the folder").clicked)
        flip = {tr.id, {Switch::FolderMute, !muted}};
    if (flat({{xr - 29, y + 5}, {xr - 8, y + 23}}, "fS-" + sid, "S", soloed, theme::rgba(t.warn), "Solo everything in the folder").clicked)
        flip = {tr.id, {Switch::FolderSolo, !soloed}};
    if (h >= 50 && bus) {
        // The right edge is held at least 20 past the left one. A narrow or deeply indented header
        // would otherwise give a zero or negative width, and the drag below divides by it.
        const Rect fr{{name.min.x, y + 40}, {std::max(xr - 54, name.min.x + 20), y + 48}};
        const float v = bus->ch.volume_db;
        const gui::Response resp = c.interact(c.make_id("fvol").with(tr.id), fr, gui::Sense::ClickAndDrag);
        const model::Node node = model::NodeBus{bus->id};
        const float k = (ctx.input().mods & gui::Shift) ? 0.2f : 1.0f;
        // The full width stands for the 66 dB from -60 to 6, so on a fader 132 wide a drag of 10
        // adds 5 dB, or 1 dB with Shift. A volume below -60 is lifted to -60 first, so an upward
        // drag shows at once instead of first climbing through levels the fader cannot show.
        if (resp.dragged && resp.drag_delta.x != 0)
            a.session.set_volume_live(node, std::clamp(std::max(v, -60.0f) + k * resp.drag_delta.x / fr.width() * 66, -60.0f, 6.0f));
        if (resp.double_clicked) a.session.set_volume_live(node, 0.0f);
        // A double-click sets the value without a drag and so may bring no drag end of its own; it
        // has to close the gesture here as well.
        if (resp.drag_stopped || resp.double_clicked) a.session.end_value_gesture();
        char vt[48];
        std::snprintf(vt, sizeof vt, "%.1f", double(v));
        ctx.hover_text(resp, "Folder bus " + std::string(vt) + " dB \u00B7 double-click for 0 dB");
        p.rect_filled(fr, gui::Corners::same(3), theme::shade(t, 24));
        const Rgba col = design(t, tr.color);
        // The filled part follows the same scale as the drag: -60 dB and below is empty, 0 dB
        // fills 60/66 or about 91 percent, and 6 dB fills it all.
        p.rect_filled({fr.min, {fr.min.x + fr.width() * std::clamp((std::max(v, -60.0f) + 60) / 66, 0.0f, 1.0f), fr.max.y}},
                      gui::Corners::same(3), {col.r, col.g, col.b, 200});
    }
}

// The header of a row that automates a bus or the master: its colour, the
// node's name and kind, and the lanes key (right-click: the mode). The row
// reorders by drag and opens its menu, but a click does not select it.
// True when the key asks for a first lane.
bool automation_row(app::App& a, gui::Ui& c, const theme::Theme& t, State& st, const model::Track& tr, std::size_t row,
                    const Rect& r) {
    gui::Context& ctx = c.ctx();
    const gui::Painter& p = c.painter();
    const studio::Canvas cv{p, ctx, t};
    const model::Project& pr = a.project;
    // Read without a check: the caller must pass a row whose `automates` is set, which `headers`
    // tests before it calls.
    const model::Node node = *tr.automates;
    // The row's own colour is the fallback. It stays when the automated node is a bus whose id is
    // not in the project, or a node of another kind than bus and master.
    Rgba colour = design(t, tr.color);
    if (std::holds_alternative<model::NodeMaster>(node)) colour = theme::rgb(t, 0xC8C8D2);
    else if (const auto* nb = std::get_if<model::NodeBus>(&node))
        for (const model::Bus& bus : pr.buses)
            if (bus.id == nb->value) colour = design(t, bus.color);
    const float y = r.min.y, b = r.max.y, x0 = r.min.x, xr = r.max.x;
    p.rect_filled(r, {}, theme::shade(t, 26));
    p.rect_filled({r.min, {x0 + 4, b}}, {}, colour);
    p.line({x0, b - 0.5f}, {xr, b - 0.5f}, {1, theme::shade(t, 24)});
    // The texts are clipped at xr - 34, as is the drag area below, because the lanes key starts at
    // xr - 30.
    const gui::Painter tp = p.with_clip(Rect{r.min, {xr - 34, b}}.intersect(p.clip()));
    studio::text({tp, ctx, t}, {x0 + 10, y + 13}, {studio::HAlign::Left, studio::VAlign::Center}, pr.node_name(node), "proportional", 12.5f,
                 theme::shade(t, 222));
    if (y + 34 <= b)
        studio::text({tp, ctx, t}, {x0 + 10, y + 29}, {studio::HAlign::Left, studio::VAlign::Center},
                     std::holds_alternative<model::NodeMaster>(node) ? "master automation" : "bus automation", "proportional", 9.5f,
                     theme::shade(t, 100));
    const float ppp = ctx.input().pixels_per_point > 0 ? ctx.input().pixels_per_point : 1.0f;
    // the row: a drag reorders, a right-click opens its menu
    const gui::Response area = c.interact(c.make_id("autohdr").with(tr.id), {r.min, {xr - 34, b}}, gui::Sense::ClickAndDrag);
    // No reorder starts while a name is being typed. The drag state is cleared first so that
    // nothing of an earlier drag, such as a height, stays in it; `drop_line` then follows the drag
    // from the row index stored here.
    if (area.drag_started && !a.renaming) {
        st.drag = {};
        st.drag.kind = Drag::HeaderRow;
        st.drag.track = row;
    }
    // The kind is tested as well, because this area can report a drag that was never taken up, for
    // instance one begun during a rename.
    if (area.dragged && st.drag.kind == Drag::HeaderRow) ctx.set_cursor(gui::Cursor::Grabbing);
    if (area.secondary_clicked && ctx.input().pointer)
        ask_menu(st, {MenuKind::Track, tr.id, 0, 0.0, ctx.input().pointer->x, ctx.input().pointer->y});
    // the lanes key
    if (y + 23 > b) return false;
    const Rect k{{xr - 30, y + 5}, {xr - 9, y + 23}};
    const autorec::Mode mode = tr.auto_mode;
    // In these three modes the key takes the mode's colour even with the lanes closed, so a track
    // that can write automation is noticed. That colour also wins over the accent which marks open
    // lanes.
    const bool writes = mode == autorec::Mode::Touch || mode == autorec::Mode::Latch || mode == autorec::Mode::Write;
    const gui::Response key = c.interact(c.make_id("autokey").with(tr.id), k, gui::Sense::Click);
    p.rect_filled(k, gui::Corners::same(3), writes ? mode_colour(t, mode) : tr.auto_open ? theme::accent(t) : theme::shade(t, 24));
    studio::text(cv, k.center(), {studio::HAlign::Center, studio::VAlign::Center}, "A", "proportional", 10.5f,
                 tr.auto_open ? theme::rgba(t.on_accent) : theme::shade(t, 222));
    ctx.hover_text(key, std::string("Show the lanes (right-click: mode). ") + mode_hover(mode));
    if (key.secondary_clicked)
        ask_menu(st, {MenuKind::AutomationMode, tr.id, 0, 0.0, k.min.x * ppp, (k.max.y + 2) * ppp});
    if (!key.clicked) return false;
    // True only for a closed row without lanes: there would be nothing to show, so the caller adds
    // a lane. A row that is open but empty goes on to the switch and is closed.
    if (tr.auto_.empty() && !tr.auto_open) return true;
    a.session.set_track_switch(tr.id, Switch::Automation, !tr.auto_open);
    return false;
}

}  // namespace

namespace {

// A fader step of `raw` dB from volume v as this track takes it (from -60
// when below, held to -60..6); its group's linked members follow by the same.
float volume_step(float v, float raw) {
    // Returns the change and not the new volume, since `volume_live` is given a step. From 5 dB a
    // step of 3 gives 1, as the track stops at 6; from -58 a step of -10 gives -2; from -80 a step
    // of 5 gives 5, counted from -60.
    const float from = std::max(v, -60.0f);
    return std::clamp(from + raw, -60.0f, 6.0f) - from;
}

}  // namespace

// The left and right peaks for a header's meter. An armed track without an instrument shows the
// level coming in at its input; other tracks show the level at their own node. An index or channel
// outside the lists gives silence.
std::pair<float, float> header_levels(const app::App& a, std::size_t track) {
    if (track >= a.project.tracks.size()) return {0, 0};
    const model::Track& tr = a.project.tracks[track];
    if (tr.arm && !tr.instrument) {
        const std::size_t in = tr.input;
        const float left = in < a.input_peaks.size() ? a.input_peaks[in] : 0.0f;
        // A mono input shows its level on both sides. A stereo one takes the next channel as its
        // right side, so input 2 reads peaks 2 and 3, with 0 if channel 3 does not exist.
        const float right = !tr.stereo_in ? left : in + 1 < a.input_peaks.size() ? a.input_peaks[in + 1] : 0.0f;
        return {left, right};
    }
    return track < a.node_peaks.size() ? a.node_peaks[track] : std::pair<float, float>{0, 0};
}

// The text on a row's instrument or input button. An empty result means no button, and the name
// pass then gives the space to the name.
std::string badge_label(const app::App& a, const model::Track& tr) {
    if (tr.is_folder() || tr.automates) return {};
    // Tested before the freeze, so a frozen instrument track keeps its button while a frozen audio
    // track loses its input button.
    if (tr.instrument) return tr.instrument->name();
    if (tr.freeze) return {};
    std::string label = prefs::input_label(a, tr.input, tr.stereo_in);
    // A label of up to 14 characters stays whole. A longer one keeps 13 and gets the ellipsis, so
    // it is again 14 long. The count goes up on the first byte of a character, so the cut falls
    // between characters and never inside one.
    if (utf8_count(label) > 14) {
        std::string cut;
        std::size_t n = 0;
        for (std::size_t k = 0; k < label.size(); ++k) {
            if ((static_cast<unsigned char>(label[k]) & 0xC0) != 0x80 && ++n > 13) break;
            cut += label[k];
        }
        label = cut + "\u2026";
    }
    return label;
}

// Builds the line from the output outward: first "Out: Drums", then the number of sends behind it,
// then the group's name in front, as in "Band · Out: Drums · 2 sends". The bus name stays empty
// when no bus has the output's id.
std::string routing_line(const model::Project& p, const model::Track& tr) {
    std::string dest = "Master";
    if (const auto* d = std::get_if<model::DestBus>(&tr.ch.output)) {
        dest.clear();
        for (const model::Bus& bus : p.buses)
            if (bus.id == d->value) dest = bus.name;
    }
    std::string s = "Out: " + dest;
    const std::size_t n = tr.ch.sends.size();
    if (n > 0) s += "  \u00B7  " + std::to_string(n) + " send" + (n == 1 ? "" : "s");
    if (tr.group)
        for (const model::Group& g : p.groups)
            if (g.id == *tr.group) s = g.name + "  \u00B7  " + s;
    return s;
}

namespace {

// One track's header row while it is drawn: what the whole column shares,
// the track and its row, and what the row's passes find on the way (the
// icon's right edge and the name's rectangle). The passes run in the order
// they are declared; a change they ask for is left in the column's `flip`,
// `rename` or `add_lane_for`, applied once the column is drawn.
struct HeaderRow {
    // `headers` fills the members from here to `x0` by position in one brace list, so a new or
    // moved member must be changed there in the same way. The references point at locals of
    // `headers`, so a row object must not outlive the loop turn that made it.
    app::App& a;
    gui::Ui& c;
    gui::Context& ctx;
    const theme::Theme& t;
    State& st;
    const gui::Painter& p;
    const studio::Canvas& cv;
    Toolkit* kit;
    const Rect& column;
    const model::Project& pr;
    bool strip;  // the hardware look's strips, else the numbered look
    float xr;    // the right edge of the rows
    std::uint8_t mods;
    float ppp;
    Flip& flip;
    std::optional<std::pair<std::uint64_t, std::string>>& rename;
    std::optional<std::uint64_t>& add_lane_for;
    const model::Track& tr;
    std::size_t i;  // the track's index
    float y, h, b;  // the row's top, height and bottom
    float x0;       // its left edge, indented by the folders it is in

    // The members from here on are computed from those above when the row is built, in the order
    // they are declared. `badge_w` needs `badge`, for example, so they cannot be reordered freely.
    const std::string sid = std::to_string(tr.id);
    const bool marked = a.selected_track == tr.id ||
                        std::find(a.selected_tracks.begin(), a.selected_tracks.end(), tr.id) != a.selected_tracks.end();
    const Rgba colour = design(t, tr.color);
    // The middle of the row's top 64 and not of the whole row, so the controls of a tall track
    // stay near its top: a height of 40 puts it at y + 20, a height of 120 at y + 32.
    const float cy = y + std::min(h, 64.0f) / 2;
    // the numbered look's instrument badge or input button sits at the name line's right
    const std::string badge = badge_label(a, tr);
    // An estimate that needs no measuring: 6 for each character plus 14 of padding, so a badge of
    // seven characters is 56 wide. Zero stands for no badge.
    const float badge_w = badge.empty() ? 0.0f : float(utf8_count(badge)) * 6 + 14;
    const bool with_icon = !tr.is_folder();
    Rect icon_rect = {};
    // Set by `name_and_area`, like `name` below it. The keys and the level controls of the
    // numbered look are placed from it, and `folder_parts` is handed the name's rectangle, so none
    // of them may run before that pass.
    float R = 0;  // the icon's right edge
    Rect name = {};

    // The background, with the track's colour and its number in the numbered
    // look; `number` counts the rows that are neither folders nor automation.
    void background(int number) const {
        if (tr.is_folder()) {
            // a folder is flat in every look, tinted toward its colour
            p.rect_filled({{x0, y}, {xr, b}}, {}, marked ? theme::shade(t, 40) : theme::mix(theme::shade(t, 32), colour, 0.1f));
            p.rect_filled({{x0, y}, {x0 + 4, b}}, {}, colour);
            p.line({x0, b - 0.5f}, {xr, b - 0.5f}, {1, theme::shade(t, 24)});
        } else if (strip) {
            studio::strip(cv, {{x0, y}, {xr, b}}, marked ? 50 : 38, marked ? 34 : 26);
            p.rect_filled({{x0, y + 1}, {x0 + 4, b - 1}}, {}, colour);
            p.rect_filled({{x0 + 4, y + 1}, {x0 + 9, b - 1}}, {}, {colour.r, colour.g, colour.b, 40});
            p.line({x0, b - 0.5f}, {xr, b - 0.5f}, {1, theme::shade(t, 24)});
        } else {
            p.rect_filled({{x0, y}, {xr, b}}, {}, theme::rgba(marked ? 0x565759 : 0x434446));
            const std::uint8_t gv = marked ? 80 : 64;
            p.rect_filled({{x0, y}, {x0 + 26, b}}, {}, Rgba::rgb(gv - 2, gv - 1, gv + 1));
            p.line({x0 + 25.5f, y}, {x0 + 25.5f, b}, {1, theme::rgba(0x333436)});
            const std::uint8_t nv = marked ? 192 : 160;
            if (!tr.is_folder() && !tr.automates)
                studio::text(cv, {x0 + 13, y + std::min(h, 64.0f) / 2}, {studio::HAlign::Center, studio::VAlign::Center},
                             std::to_string(number), "proportional", 11.5f, Rgba::rgb(nv - 2, nv - 1, nv + 1));
            p.line({x0, b - 0.5f}, {xr, b - 0.5f}, {2, theme::rgba(0x1E1F21)});
        }
        // Drawn after the background in each look, so the group's colour covers the last 3 of the
        // row's right edge and is not painted over.
        if (tr.group)
            for (const model::Group& g : pr.groups)
                if (g.id == *tr.group) p.rect_filled({{xr - 3, y}, {xr, b}}, {}, design(t, g.color));
    }

    // The track's icon (left of the name, none on a folder row), the name or
    // its rename box, and the area that selects, drags and opens menus.
    void name_and_area() {
        // the track's icon, left of the name (a folder row has none); R is its right edge
        if (strip) {
            icon_rect = {{x0 + 9, y + 5}, {x0 + 31, y + 23}};
        } else {
            // The icon grows with the row between fixed limits: a height of 30 gives 16, 40 gives
            // 22, and from 46 upward it stays at 28.
            const float side = std::clamp(std::min(h, 64.0f) - 18, 16.0f, 28.0f);
            icon_rect = {{x0 + 34, cy - side / 2}, {x0 + 34 + 1.3f * side, cy + side / 2}};
        }
        // A folder has no icon, but later positions are still counted from this value, so it gets
        // a fixed one.
        R = with_icon ? icon_rect.max.x : x0 + 28;
        if (with_icon) icon_button(a, c, t, icon_rect, i, "header");
        // Each form leaves room for what sits on its right. A stack's name ends at xr - 134,
        // before its first key at xr - 125; a plain folder's at xr - 84, before the menu key at xr
        // - 77; a strip's at xr - 132; a numbered row's 6 before the badge. The lower limits keep
        // the rectangle from turning inside out in a narrow or deeply indented row.
        name = tr.is_folder() ? Rect{{x0 + 26, y + 5}, {x0 + 26 + std::max(xr - x0 - (tr.folder->stack ? 160.0f : 110.0f), 20.0f), y + 23}}
               : strip        ? Rect{{x0 + 36, y + 5}, {x0 + 36 + std::max(xr - x0 - 168, 30.0f), y + 23}}
               : Rect{{R + 10, cy - 20}, {std::max(xr - 10 - (badge_w > 0 ? badge_w + 6 : 0.0f), R + 40), cy - 2}};
        if (tr.is_folder()) fold_triangle();
        const std::string label = tr.name.empty() ? "Track" : tr.name;
        // The box opens on the selected track only, and only when the rename was begun for the
        // headers: `RENAME_IN` names the place, so a rename begun elsewhere does not open a second
        // box here. Without a toolkit the name is drawn as plain text.
        const bool renaming = a.renaming && a.selected_track == tr.id && kit && RENAME_IN == RENAME_HEADERS;
        if (renaming) {
            // the name being typed, applied trimmed and when not empty as one undo step
            RenameText& buf = ctx.data<RenameText>(gui::Id::root().with("track-rename-text"), true);
            // The buffer outlives the frame. It is loaded from the track's name when it belongs to
            // another track or to none, and otherwise keeps what has been typed so far.
            if (buf.track != tr.id) buf = {tr.id, tr.name};
            const RenameOutcome out = rename_box_at(c, *kit, RENAME_HEADERS, name, buf.text, 12.5f);
            if (out != RenameOutcome::Editing) {
                // Any other ending throws the text away. Both ways the buffer is emptied as well:
                // left as it was, it would still match this track's id, and the next rename of the
                // same track would start from the old text instead of its present name.
                if (out == RenameOutcome::Commit) rename = {tr.id, trimmed(buf.text)};
                a.renaming = false;
                buf = {};
            }
        } else studio::text({p.with_clip(name.intersect(p.clip())), ctx, t}, {name.min.x, name.center().y},
                     {studio::HAlign::Left, studio::VAlign::Center}, fitted(ctx, label, 12.5f, name.width()), "proportional", 12.5f,
                     strip && !tr.is_folder() ? (marked ? theme::gc(t, 240, 240, 240) : theme::gc(t, 196, 196, 196)) : theme::shade(t, 222));
        const float area_left = with_icon ? R + 2 : strip ? x0 + 10 : x0 + 30;
        // The area keeps clear of everything else that takes clicks: it starts right of the fold
        // triangle or the icon and ends before the keys or the badge. In the numbered look it also
        // stops at cy - 2, above the line of keys that starts at cy + 1.
        const Rect area = tr.is_folder() ? Rect{{x0 + 26, y}, {xr - (tr.folder->stack ? 130.0f : 80.0f), std::min(y + 26, b)}}
                          : strip        ? Rect{{area_left, y}, {xr - 130, std::min(y + 26, b)}}
                                         : Rect{{area_left, y}, {badge.empty() ? xr : xr - 12 - badge_w, std::min(cy - 2, b)}};
        const gui::Response r = c.interact(c.make_id(tr.is_folder() ? "fname" : "hname").with(tr.id), area, gui::Sense::ClickAndDrag);
        if (r.drag_started && !a.renaming) {
            st.drag = {};
            st.drag.kind = Drag::HeaderRow;
            st.drag.track = i;
        }
        if (r.dragged && st.drag.kind == Drag::HeaderRow) ctx.set_cursor(gui::Cursor::Grabbing);
        // a long name may be cut short: the whole of it shows on hover
        if (!tr.is_folder() && !renaming && tr.name.size() > 18) ctx.hover_text(r, tr.name);
        // The leading colons are needed: inside `ui::arrange` a plain `arrange::` would be looked
        // up in this namespace, while the function lives in the global `arrange`.
        if (r.clicked) ::arrange::header_click(a, i, mods & gui::Shift, mods & gui::Ctrl);
        if (r.double_clicked) {
            // The track is selected too, because the box is shown on the selected track only. This
            // frame has already drawn the plain name, so the box appears with the next one.
            a.selected_track = tr.id;
            a.renaming = true;
            RENAME_IN = RENAME_HEADERS;
        }
        if (r.secondary_clicked && ctx.input().pointer)
            ask_menu(st, {tr.is_folder() ? MenuKind::Folder : MenuKind::Track, tr.id, 0, 0.0,
                                               ctx.input().pointer->x, ctx.input().pointer->y});
    }

    // A folder's open/close triangle, pointing down while open.
    void fold_triangle() const {
        const gui::Response r = c.interact(c.make_id("fold").with(tr.id), {{x0 + 8, y + 5}, {x0 + 24, y + 23}}, gui::Sense::Click);
        const float fx = x0 + 16, fy = y + 14;
        const Rgba col = theme::shade(t, r.hovered ? 222 : 150);
        if (tr.folder->open) p.convex({{fx - 4.5f, fy - 2.7f}, {fx + 4.5f, fy - 2.7f}, {fx, fy + 3.15f}}, col);
        else p.convex({{fx - 2.7f, fy - 4.5f}, {fx + 3.15f, fy}, {fx - 2.7f, fy + 4.5f}}, col);
        if (r.clicked) flip = {tr.id, {Switch::FolderOpen, !tr.folder->open}};
    }

    // The keys: I A R M S.
    void keys() const {
        // Folders get their keys from `folder_parts`, which decides their lit state from the bus
        // or the children.
        if (!tr.is_folder()) {
            struct K {
                const char* label;
                const char* id;
                bool lit;
                Rgba colour;
                std::string tip;
            };
            const bool recording_mode = tr.auto_mode == autorec::Mode::Touch || tr.auto_mode == autorec::Mode::Latch ||
                                        tr.auto_mode == autorec::Mode::Write;
            const bool automation = tr.auto_open || recording_mode;
            // The position in this array is the meaning of `which` below, in the lettering, the
            // right-click and the switch, and `order_numbered` refers to it too. A key that is
            // moved or inserted must be changed in all of them.
            const K keys[5] = {
                {"I", "hI", tr.listen, theme::rgb(t, 0xFFAA5A),
                 tr.instrument ? "Audition: play this instrument from the keyboard without arming it"
                               : "Monitor: hear this track's input without arming it"},
                {"A", "hA", automation, recording_mode ? mode_colour(t, tr.auto_mode) : theme::accent(t),
                 std::string("Show automation (right-click: mode). ") + mode_hover(tr.auto_mode)},
                {"R", "hR", tr.arm, theme::rgba(t.error), "Arm for recording"},
                {"M", "hMS-M", tr.ch.mute, theme::rgba(t.info), "Mute"},
                {"S", "hMS-S", tr.ch.solo, theme::rgba(t.warn), "Solo (Ctrl-click: exclusive)"},
            };
            // strip look: I A R M S from xr - 125; numbered look: M S R A I in one line below the name
            const int order_numbered[5] = {3, 4, 2, 1, 0};
            for (int k = 0; k < 5; ++k) {
                const int which = strip ? k : order_numbered[k];
                const K& kk = keys[which];
                // Strip keys are 21 wide in steps of 24, so the last ends at xr - 8. Numbered keys
                // are 20 wide in steps of 21 from R + 10, so the last ends at R + 114, which
                // leaves 10 before the fader that starts at R + 124.
                const Rect kr = strip ? Rect{{xr - 125 + 24.0f * float(k), y + 5}, {xr - 104 + 24.0f * float(k), y + 23}}
                                      : Rect{{R + 10 + 21.0f * float(k), cy + 1}, {R + 30 + 21.0f * float(k), cy + 18}};
                // A key that would pass the row's bottom is neither drawn nor clickable. The strip
                // look needs a height of 23 for its keys, the numbered look 36.
                if (kr.max.y > b) continue;
                // listen and arm are lettered white; mute, solo and a lit automation key in the text colour
                // for lit keys; an unlit automation key by its mode
                std::optional<Rgba> letter;
                if ((which == 1 || which == 3 || which == 4) && kk.lit) letter = theme::rgba(t.on_accent);
                else if (which == 1) letter = theme::shade(t, tr.auto_mode == autorec::Mode::Off ? 100 : 222);
                const gui::Response kresp =
                    key(c, t, kr, std::string(kk.id) + "-" + sid, kk.label, kk.lit, kk.colour, kk.tip.c_str(), letter);
                if (which == 1 && kresp.secondary_clicked && ctx.input().pointer)
                    ask_menu(st, {MenuKind::AutomationMode, tr.id, 0, 0.0, ctx.input().pointer->x, ctx.input().pointer->y});
                if (!kresp.clicked) continue;
                switch (which) {
                    case 0: flip = {tr.id, {Switch::Listen, !tr.listen}}; break;
                    case 1:
                        // a closed track without lanes gets its first lane; an open one closes
                        if (tr.auto_.empty() && !tr.auto_open) add_lane_for = tr.id;
                        else flip = {tr.id, {Switch::Automation, !tr.auto_open}};
                        break;
                    // Arming is not collected in `flip`: it acts at once, takes the index and not
                    // the id, and is told whether Shift is held.
                    case 2: a.toggle_arm(i, mods & gui::Shift); break;
                    case 3: flip = {tr.id, {Switch::Mute, !tr.ch.mute}}; break;
                    case 4: flip = {tr.id, {(mods & gui::Ctrl) ? Switch::SoloOnly : Switch::Solo, !tr.ch.solo}}; break;
                }
            }
        }
    }

    // The level controls: volume, and pan in the numbered look.
    void levels() const {
        if (!tr.is_folder()) {
            const float v = tr.ch.volume_db;
            const float k = (mods & gui::Shift) ? 0.2f : 1.0f;
            char vt[32];
            // -60 dB is the lower end of the fader and is shown as silence. The limit lies a
            // little above it, so a value that misses -60 by a rounding error reads the same.
            if (v <= -59.9f) std::snprintf(vt, sizeof vt, "-inf");
            else std::snprintf(vt, sizeof vt, "%.1f dB", double(v));
            if (strip && h >= 50) {
                // The length comes from the column and not from the indent, so a drag of the same
                // distance changes the volume equally at every folder depth.
                const Rect fr{{x0 + 10, y + 31}, {x0 + 10 + (column.width() - 64), y + 43}};
                const float W = fr.width();
                const gui::Response r = c.interact(c.make_id("hvol").with(tr.id), fr, gui::Sense::ClickAndDrag);
                // `volume_live` takes a step while `set_volume_live` below takes the volume
                // itself. On a fader 198 wide a drag of 3 is a step of 1 dB, or 0.2 dB with Shift.
                if (r.dragged && r.drag_delta.x != 0) a.session.volume_live(tr.id, volume_step(v, k * r.drag_delta.x / W * 66.0f));
                if (r.drag_stopped) a.session.end_value_gesture();
                if (r.double_clicked) {
                    a.session.set_volume_live(tr.id, 0.0f);
                    a.session.end_value_gesture();
                }
                ctx.hover_text(r, "Volume. Drag; Shift for fine; double-click for 0 dB");
                const float f = std::clamp((v + 60) / 66, 0.0f, 1.0f);
                skin::well(cv, fr, 3);
                studio::hgrad(p, {{fr.min.x + 1, fr.min.y + 2}, {fr.min.x + 1 + (W - 2) * f, fr.max.y - 2}},
                              {colour.r, colour.g, colour.b, 90}, {colour.r, colour.g, colour.b, 200});
                // The mark for 0 dB, at 60/66 of the width, on the same scale as the fill.
                const float zx = fr.min.x + W * 60 / 66;
                studio::pm_line(p, {zx, fr.min.y + 1}, {zx, fr.max.y - 1}, 1, studio::white_linear(0.235f));
                studio::text(cv, {fr.max.x + 5, fr.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, vt, "proportional", 9.5f,
                             theme::gc(t, 160, 160, 160));
                // The meter ends at y + 51, so a row exactly 50 high has the fader but no meter.
                if (y + 51 <= b)
                    draw_hmeter(cv, {{fr.min.x, y + 46}, {fr.max.x, y + 51}}, header_levels(a, i));
            } else if (!strip) {
                // The fader lies between the keys, which end at R + 114, and the pan knob, whose
                // click area starts at xr - 31. It is left out when no more than 30 remains
                // between its ends, so the division by x2 - x1 below never meets zero.
                const float mid = cy + 9.5f, x1 = R + 124, x2 = xr - 38;
                if (x2 - x1 > 30 && mid + 9 <= b) {
                    const gui::Response r = c.interact(c.make_id("hvol").with(tr.id), {{x1 - 3, mid - 9}, {x2 + 3, mid + 9}},
                                                       gui::Sense::ClickAndDrag);
                    if (r.dragged && r.drag_delta.x != 0)
                        a.session.volume_live(tr.id, volume_step(v, k * r.drag_delta.x / (x2 - x1) * 66.0f));
                    if (r.drag_stopped) a.session.end_value_gesture();
                    if (r.double_clicked) {
                        a.session.set_volume_live(tr.id, 0.0f);
                        a.session.end_value_gesture();
                    }
                    ctx.hover_text(r, v <= -59.9f ? std::string("Volume -inf") : "Volume " + std::string(vt) + " (double-click: 0 dB)");
                    p.rect_filled({{x1, mid - 6}, {x2, mid + 6}}, gui::Corners::same(6), theme::rgba(0x28292B));
                    p.rect_stroke({{x1, mid - 6}, {x2, mid + 6}}, gui::Corners::same(6), {1, theme::rgba(0x1E1F21)});
                    // The handle has a radius of 7, so its centre moves over a track 14 shorter
                    // than the groove and the handle stays inside at both ends.
                    const float kx = x1 + 7 + (x2 - x1 - 14) * std::clamp((v + 60) / 66, 0.0f, 1.0f);
                    p.circle_filled({kx, mid + 1}, 7, {0, 0, 0, 80});
                    p.circle_filled({kx, mid}, 7, theme::rgba(0x737476));
                    p.circle_stroke({kx, mid}, 7, {1, theme::rgba(0x363739)});
                }
                // Tested apart from the fader, so a header too narrow for the fader still has its
                // pan knob.
                if (mid + 9 <= b) {
                    const Vec2 pc{xr - 20, mid};
                    const gui::Response r = c.interact(c.make_id("hpan").with(tr.id), {{pc.x - 11, pc.y - 11}, {pc.x + 11, pc.y + 11}},
                                                       gui::Sense::ClickAndDrag);
                    // Upward movement is negative in screen coordinates, hence the sign: dragging
                    // up pans to the right. A drag of 120 changes the pan by 1, which is from the
                    // centre to 100 R; Shift makes it a fifth of that.
                    if (r.dragged && r.drag_delta.y != 0) a.session.pan_live(tr.id, -r.drag_delta.y / 120.0f * k);
                    if (r.drag_stopped) a.session.end_value_gesture();
                    if (r.double_clicked) {
                        a.session.set_pan_live(tr.id, 0.0f);
                        a.session.end_value_gesture();
                    }
                    char pt[48];
                    // Values this close to the centre would round to 0 and read "0 L" or "0 R", so
                    // they are shown as C.
                    if (std::abs(tr.ch.pan) < 0.005f) std::snprintf(pt, sizeof pt, "C");
                    else std::snprintf(pt, sizeof pt, "%d %s", int(std::lround(100 * std::abs(tr.ch.pan))), tr.ch.pan < 0 ? "L" : "R");
                    ctx.hover_text(r, "Pan " + std::string(pt) + " (drag up and down, double-click: centre)");
                    mixer::pan_knob(p, ppp, pc, 9, tr.ch.pan);
                }
            }
        }
    }

    // The instrument or input button and the status texts.
    void status() const {
        if (!tr.is_folder() && !tr.automates) {
            // The right limit for the texts along the row's bottom. It moves left of the button
            // when the strip look puts one there, so the button has to be placed before these
            // texts are drawn.
            float gx = xr - 8;
            if (!badge.empty()) {
                const bool input = !tr.instrument;
                const float by = std::max(cy - 22, y + 1);  // low rows keep it inside
                // the strip look's kind key is a little wider a character than the input key
                const float kw = input ? badge_w : float(utf8_count(badge)) * 6.2f + 14;
                const Rect br = !strip ? Rect{{xr - 10 - badge_w, by}, {xr - 10, by + 15}}
                                       : Rect{{xr - 8 - kw, b - (h >= 70 ? 19.0f : 18.0f)}, {xr - 8, b - 3}};
                // A button that does not fit the row's height is left out whole, along with its
                // clicks, and `gx` then stays at the right edge.
                if (br.min.y >= y && br.max.y <= b) {
                    const std::string hover = input ? "Input: " + badge + " (click to change)" : "Open " + badge;
                    gui::Response r;
                    if (strip) {
                        // An instrument's key is lit at all times, in the track's colour. An input
                        // key lights only while the track is armed, in the error colour.
                        r = studio::key_at(c, t, br, (input ? "hIn-" : "hInst-") + sid, input ? badge : capitals(badge),
                                           input ? tr.arm : true, input ? theme::rgba(t.error) : colour, hover);
                    } else {
                        r = c.interact(c.make_id(input ? "hIn" : "hInst").with(tr.id), br, gui::Sense::Click);
                        Rgba fill = theme::rgba(0x333436), edge = theme::rgba(0x5E5F61), text = theme::rgba(0xB2B3B5);
                        if (!input) {
                            // The fill is the track's colour at three quarters strength, so a
                            // channel of 200 becomes 150 and the white lettering stands out more.
                            fill = {Uint8(colour.r * 0.75f), Uint8(colour.g * 0.75f), Uint8(colour.b * 0.75f), 255};
                            edge = studio::lighten(colour, 0.25f);
                            text = {255, 255, 255, 255};
                        } else if (tr.arm) {
                            fill = theme::rgba(t.error);
                            edge = studio::lighten(fill, 0.25f);
                            text = {255, 255, 255, 255};
                        }
                        p.rect_filled(br, gui::Corners::same(4), fill);
                        p.rect_stroke(br, gui::Corners::same(4), {1, edge});
                        studio::text(cv, br.center(), {studio::HAlign::Center, studio::VAlign::Center}, badge, "proportional", 9.5f,
                                     text);
                        ctx.hover_text(r, hover);
                    }
                    // the input menu toggles: a click on the key while its menu is
                    // open (the press closes it) leaves it closed
                    bool& was_open = ctx.data<bool>(c.make_id("hIn-pop").with(tr.id));
                    if (r.pressed && input) {
                        const auto& open = open_menu(ctx);
                        was_open = open && open->kind == MenuKind::Input && open->track == tr.id;
                    }
                    if (r.clicked && input && ctx.input().pointer) {
                        if (!was_open) ask_menu(st, {MenuKind::Input, tr.id, 0, 0.0, br.min.x * ppp, (br.max.y + 2) * ppp});
                        was_open = false;
                    }
                    else if (r.clicked)
                        a.show_instrument(tr.id);
                    if (strip) gx = br.min.x - 6;
                }
            }
            // The routing text starts at x0 + 10 and is cut to end 8 before `gx`. Its limit never
            // drops below 20, so a narrow row still asks for a positive width.
            if (strip && h >= 70) {
                studio::text(cv, {x0 + 10, b - 11}, {studio::HAlign::Left, studio::VAlign::Center},
                             fitted(ctx, routing_line(pr, tr), 10, std::max(gx - x0 - 18, 20.0f)), "proportional", 10,
                             theme::shade(t, 100));
            }
            if (tr.freeze)
                studio::text(cv, {xr - 82, y + 14}, {studio::HAlign::Right, studio::VAlign::Center},
                             tr.freeze->stale ? "FROZEN \u00B7 edited" : "FROZEN", "proportional", 9,
                             tr.freeze->stale ? theme::rgba(t.warn) : theme::rgba(0x8CC8FF));
            // Only the first `METER_NODES` tracks have a slot; the others read as no reduction.
            // Relaxed order is enough because the number is only displayed and no other data is
            // read on the strength of it.
            const float g = i < engine::METER_NODES ? a.shared->gain_reduction[i].load(std::memory_order_relaxed) : 0.0f;
            // Reduction is negative, so the text appears once it is stronger than half a dB: -3.4
            // reads "GR -3". The second test keeps it clear of the numbered look's keys, which end
            // at cy + 18.
            if (g < -0.5f && b - 11 > cy + 18)
                studio::text(cv, {gx, b - 11}, {studio::HAlign::Right, studio::VAlign::Center},
                             "GR " + std::to_string(int(std::lround(g))), "proportional", 9.5f, theme::rgba(t.warn));
        }
    }

    // The height handle along the row's bottom edge.
    void height_handle() const {
        // Reaches 3 above the row's lower edge and 2 below it, so the thin border is easier to
        // catch than its drawn width suggests.
        const gui::Response hh = c.interact(c.make_id("hheight").with(tr.id), {{x0, b - 3}, {xr, b + 2}}, gui::Sense::Drag);
        if (hh.hovered || hh.dragged) ctx.set_cursor(gui::Cursor::ResizeV);
        if (hh.drag_started) {
            st.drag = {};
            st.drag.kind = Drag::TrackHeight;
            st.drag.track = i;
            // The height and the pointer position at the press are kept for the whole drag, as the
            // new height is worked out from them and not from the last frame.
            st.drag.height = tr.height;
            st.drag.press_y = ctx.input().pointer ? ctx.input().pointer->y : 0.0f;
        }
        // Uses the total distance since the press: a track 64 high, pressed at 300 and dragged to
        // 330, asks for 94. Small steps therefore add up no rounding error, and the edge returns
        // to its start with the pointer.
        if (hh.dragged && st.drag.kind == Drag::TrackHeight && ctx.input().pointer)
            a.session.track_height_live(tr.id, st.drag.height + ctx.input().pointer->y - st.drag.press_y);
        if (hh.drag_stopped && st.drag.kind == Drag::TrackHeight) {
            st.drag = {};
            a.session.end_value_gesture();
        }
    }
};

// A header being dragged: its block marked, the line where it would land
// when that moves it, and the move when let go (a frame without a pointer
// position waits for the next).
void drop_line(app::App& a, gui::Context& ctx, const theme::Theme& t, State& st, const gui::Painter& p, const Rows& rows,
               std::size_t n, float L, float xr, float bottom) {
    if (st.drag.kind != Drag::HeaderRow) return;
    const auto& ts = a.project.tracks;
    const std::size_t from = st.drag.track;
    // The index was stored in an earlier frame and the list of tracks may have become shorter
    // since, so a drag whose row is gone is dropped.
    if (from >= ts.size()) {
        st.drag = {};
        return;
    }
    const std::optional<Vec2> at = ctx.input().pointer;
    if (!at) return;
    std::size_t to = ts.size();
    // Finds the first visible row whose middle lies below the pointer. With rows at 100 and 160,
    // each 60 high, a pointer at 120 lands before the first and one at 140 before the second. Past
    // the last middle `to` keeps the track count, which means the end. Rows of zero height are
    // skipped, so they are never chosen as a target.
    for (std::size_t i = 0; i < n; ++i)
        if (rows[i].second > 0 && at->y < rows[i].first + rows[i].second / 2) {
            to = i;
            break;
        }
    // the dragged track and, for a folder, every track nested in it
    std::size_t end = from + 1;
    // Walks forward while each next track has the dragged folder somewhere above it, and stops at
    // the first that does not. This relies on a folder's contents standing directly behind it in
    // the list. The limit of 33 ends the climb if the parents form a ring.
    if (ts[from].folder)
        while (end < ts.size() && [&] {
            std::optional<std::uint64_t> up = ts[end].parent;
            for (int depth = 0; up && depth < 33; ++depth) {
                if (*up == ts[from].id) return true;
                const model::Track* f = a.project.track(*up);
                up = f ? f->parent : std::nullopt;
            }
            return false;
        }())
            ++end;
    // Landing anywhere from the block's own start to just behind it changes nothing. For track 2
    // alone `end` is 3, so targets 2 and 3 leave it in place while 1 or 4 move it. It also keeps a
    // folder from being dropped among its own contents.
    const bool moves = to < from || to > end;
    Rgba mark = theme::accent(t);
    mark.a = 30;
    for (std::size_t k = from; k < end && k < n; ++k)
        if (rows[k].second > 0) p.rect_filled({{L, rows[k].first}, {xr, rows[k].first + rows[k].second}}, {}, mark);
    if (moves) {
        // A target behind the last row has no top edge to draw at, so the line goes under the last
        // row, its open automation lanes included.
        const float ly = to < n ? rows[to].first : bottom;
        p.line({L + 4, ly}, {xr - 4, ly}, {3, theme::accent(t)});
    }
    // Letting go is read from the button itself and not from the header's response, so the drag
    // also ends when the row it began on is no longer drawn, for example after scrolling.
    if (!ctx.input().down[0]) {
        // The id is taken before the move, because the index and the list it belongs to may no
        // longer match once tracks change places.
        const std::uint64_t id = ts[from].id;
        st.drag = {};
        if (moves) a.session.move_track(id, to);
    }
}

// The add-track button under the last row.
void add_track_button(app::App& a, gui::Ui& c, const theme::Theme& t, const gui::Painter& p, const studio::Canvas& cv,
                      const Rect& column, float L, float xr, float bottom) {
    // Shown only when it fits whole above the column's lower edge, so a track list that fills the
    // column has no button.
    if (bottom + 34 < column.max.y) {
        const Rect br{{L + 10, bottom + 8}, {xr - 9, bottom + 32}};
        const gui::Response r = c.interact(c.make_id("add-track"), br, gui::Sense::Click);
        p.rect_filled(br, gui::Corners::same(4), theme::shade(t, r.hovered ? 40 : 24));
        studio::text(cv, br.center(), {studio::HAlign::Center, studio::VAlign::Center}, "+  Add audio track", "proportional", 13,
                     theme::shade(t, 150));
        if (r.clicked) a.session.add_track();
    }
}

}  // namespace

// Draws the whole column in one pass over the rows and collects renames, switches and first lanes
// on the way. They are applied after the child region closes, so `tr` and the flags already read
// from it stay valid for the row being drawn.
void headers(app::App& a, gui::Ui& ui, const theme::Theme& t, const Rect& column, const Rows& rows, Toolkit* kit) {
    gui::Context& ctx = ui.ctx();
    State& st = state(ctx);
    const gui::Painter p = ui.painter().with_clip(column.intersect(ui.painter().clip()));
    const studio::Canvas cv{p, ctx, t};
    p.rect_filled(column, {}, theme::shade(t, 32));
    p.line({column.max.x - 0.5f, column.min.y}, {column.max.x - 0.5f, column.max.y}, {1, theme::shade(t, 54)});
    const bool strip = t.tone.hardware_look;
    // The rows end one short of the column, which leaves the dividing line drawn above uncovered.
    const float L = column.min.x, xr = column.max.x - 1;
    const model::Project& pr = a.project;
    // The rows and the tracks may differ in number, so only indexes valid in both are drawn.
    const std::size_t n = std::min(rows.size(), pr.tracks.size());
    const std::uint8_t mods = ctx.input().mods;
    const float ppp = ctx.input().pixels_per_point > 0 ? ctx.input().pixels_per_point : 1.0f;
    Flip flip;
    std::optional<std::pair<std::uint64_t, std::string>> rename;
    std::optional<std::uint64_t> add_lane_for;  // the automation key of a track without lanes adds one
    int number = 0;
    float bottom = column.min.y;
    ui.child(column, "arrange-headers", [&](gui::Ui& c) {
        for (std::size_t i = 0; i < n; ++i) {
            const model::Track& tr = pr.tracks[i];
            const auto [y, h] = rows[i];
            // Counted before rows are skipped, so a track keeps its number when others are
            // scrolled out of view or have no height.
            if (!tr.is_folder() && !tr.automates) ++number;
            // Also updated before the skip below, since `drop_line` and the add-track button need
            // the end of all rows and not only of those in view. Open lanes belong to their track:
            // a row at 100, 60 high, with two lanes open ends at 160 plus two lane heights.
            if (h > 0) bottom = std::max(bottom, y + h + (tr.auto_open ? AUTO_LANE_H * float(tr.auto_.size()) : 0.0f));
            if (h <= 0 || y > column.max.y || y + h < column.min.y) continue;
            const float b = y + h;
            const int depth = depth_of(pr, tr);
            const float x0 = L + 10.0f * float(depth);
            // One faint upright line for each folder the row is in, in the space left free by the
            // indent of 10 per level.
            for (int k = 0; k < depth; ++k) {
                Rgba g = theme::shade(t, 222);
                g.a = 40;
                p.line({L + 5 + 10.0f * float(k), y}, {L + 5 + 10.0f * float(k), b}, {1, g});
            }
            // These rows are drawn in full by `automation_row` and skip the passes below, so they
            // have no keys for arming or mixing and no height handle.
            if (tr.automates) {
                if (automation_row(a, c, t, st, tr, i, {{x0, y}, {xr, b}})) add_lane_for = tr.id;
                continue;
            }
            HeaderRow row{a, c, ctx, t, st, p, cv, kit, column, pr, strip, xr, mods, ppp, flip, rename, add_lane_for, tr, i, y, h, b, x0};
            row.background(number);
            row.name_and_area();
            row.keys();
            row.levels();
            // Placed after the name pass because it lines up its text and fader with the name's
            // rectangle, which is empty until then.
            if (tr.is_folder()) folder_parts(a, c, t, st, tr, i, {{x0, y}, {xr, b}}, row.name, flip);
            row.status();
            row.height_handle();
        }
        // Runs after the last row, so the mark and the landing line lie on top of the headers and
        // `bottom` has its final value.
        drop_line(a, ctx, t, st, p, rows, n, L, xr, bottom);
        add_track_button(a, c, t, p, cv, column, L, xr, bottom);
    });
    // Each kind of change has one slot, so a frame applies at most one rename, one switch and one
    // first lane; a later row asking for the same kind would replace the earlier request. They go
    // by track id, so they do not depend on the row order, which `drop_line` may just have
    // changed.
    if (rename) a.session.rename_track(rename->first, rename->second);
    if (flip) {
        a.session.set_track_switch(flip->first, flip->second.first, flip->second.second);
        // listening to a track without instrument hears its input: start it (switching off leaves it running)
        if (flip->second.first == Switch::Listen && flip->second.second)
            if (const model::Track* tr = a.project.track(flip->first); tr && !tr->instrument) a.ensure_input();
    }
    if (add_lane_for) add_first_free_lane(a, *add_lane_for);
}

}  // namespace ui::arrange
