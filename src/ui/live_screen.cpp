/*
 * Draws the live screen once a frame: `screen` handles the keys, divides the window and calls the
 * bar, the quick sounds, the side columns, the sound dock and the patch view in turn. The parts
 * read the project and change it through commands on `a.session`. Lists mostly note what was asked
 * and act after the loop, or walk a copy, because a command may change the vectors being drawn.
 * The open rename, the search text and the open layer live in `ST` between frames. Dragged values
 * are set live as they move, and a closing call ends the undo step.
 */
#include "ui/live_screen.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "au/au.hpp"
#include "edit/live_cmd.hpp"
#include "edit/live_patch_cmd.hpp"
#include "tablet/pump.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/instruments/kinds.hpp"
#include "ui/live_draw.hpp"
#include "ui/live_layers.hpp"
#include "ui/live_quick.hpp"
#include "ui/menus.hpp"

namespace live {

namespace {

// The side columns take a fixed 570 points together; the centre gets what is left of the window's
// width.
constexpr float TOP_STRIP = 30, TOP_BAR = 52, QUICK_ROW = 44, LEFT_W = 300, RIGHT_W = 270;
// the centre's margin around its scroll area, at the sides and at top and
// foot, and how far into it at the sides the split handles at the key map's
// ends stand out
constexpr float CENTRE_MARGIN_X = 24, CENTRE_MARGIN_Y = 18, HANDLE_OVERHANG = 6;
// The offsets inside a setlist row (the colour bar from 8 to 44, the number at 26, the text lines
// at 18 and 37, the drop mark at 53) are written for this height and have to change with it.
constexpr float ROW_H = 52;
// The height of the scrolling lists inside the live screen's menus, and their ids.
constexpr float MENU_LIST_H = 420;
// Dear ImGui shows nothing of a label from "##" on but still counts it in the id. The begin and
// end calls of a list are given the same constant.
constexpr const char* ADD_LIST = "##live-setlist-add-list";
constexpr const char* UNIT_LIST = "##live-unit-list";

// Ends a patch's rename left open when that patch is no longer shown
// (stepped away from, or removed) as a click elsewhere would: the typed
// name is taken (one undo step), the field lets the keyboard go. A
// setlist's rename is left to its own field.
void end_unseen_rename(app::App& a, gui::Context& ctx, std::optional<std::uint64_t> shown) {
    // `ST.renaming` holds the id of either a patch or a setlist; looking it up among the setlists
    // tells which, and a setlist's rename is left alone.
    if (!ST.renaming || shown == ST.renaming->first || setlist(a.project.live, ST.renaming->first)) return;
    Gesture& n = held(ctx, "live-held-name");
    // The keyboard is dropped only if the name field still has it, so a field that took it in the
    // meantime keeps it.
    if (n.on && ctx.focused() && *ctx.focused() == n.id) ctx.drop_focus();
    n = {};
    // A copy of the pair, so `id` and `text` stay valid should `rename` reset `ST.renaming`.
    const auto [id, text] = *ST.renaming;
    rename(a.session, id, text);
}

// A hint that goes on ("…") after `text`, or after as many of its parts (up
// to a comma or colon, else a word) as fit `width` at `size` points.
std::string hint_within(gui::Ui& ui, std::string text, float size, float width) {
    // The ellipsis is measured along with the text. "A note for the stage: a cue, the key, a
    // lyric" shrinks to "A note for the stage: a cue, the key…", then "A note for the stage: a
    // cue…", then "A note for the stage…", and after that loses a word at a time.
    const std::string more = "\u2026";
    while (text_size(ui, text + more, size).x > width) {
        std::size_t cut = text.find_last_of(",:");
        if (cut == std::string::npos) cut = text.find_last_of(' ');
        // One word is left, or nothing to cut before: the loop has to stop here even if the text
        // is still too wide, since `resize` with `npos` would throw.
        if (cut == std::string::npos || cut == 0) break;
        text.resize(cut);
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return text + more;
}

// The edge of a panel that faces the rest of the screen, where its separator line runs.
enum class Edge { None, Bottom, Left, Right };

// The line is one point thick and drawn half a point inside the edge, so it lies wholly within `r`
// and the panel next to it, painted later, does not cover half of it.
gui::Rect panel(gui::Ui& ui, const gui::Rect& r, gui::Rgba fill, Edge edge, gui::Rgba line_colour) {
    ui.painter().rect_filled(r, gui::Corners{}, fill);
    const gui::Stroke s{1.0f, line_colour};
    switch (edge) {
        case Edge::Bottom: ui.painter().line({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, s); break;
        case Edge::Left: ui.painter().line({r.min.x + 0.5f, r.min.y}, {r.min.x + 0.5f, r.max.y}, s); break;
        case Edge::Right: ui.painter().line({r.max.x - 0.5f, r.min.y}, {r.max.x - 0.5f, r.max.y}, s); break;
        case Edge::None: break;
    }
    return r;
}

// A tempo shown ("92.0 BPM") and typed back (with or without " BPM").
std::string bpm_text(double bpm) {
    char buf[32];
    // One decimal matches the tempo fields' step of 0.1. `snprintf` cuts a text too long for `buf`
    // instead of running past it.
    std::snprintf(buf, sizeof buf, "%.1f BPM", bpm);
    return buf;
}
std::optional<double> read_bpm(const std::string& text) {
    std::string_view v = trimmed(text);
    // The unit is matched in capitals only and taken off before the number is read: "120 BPM"
    // hands "120 " to `read_decimal`.
    if (v.ends_with("BPM")) v.remove_suffix(3);
    return read_decimal(v);
}

double tempo_at_play(const app::App& a) {
    const model::Project& p = a.project;
    // The tiny addition keeps rounding in the conversion from position to beat from missing a
    // tempo point that the playhead stands exactly on.
    const double beat = p.beat_at(a.shared->position.load()) + 1e-9;
    // The song's own tempo holds before the first point. The last match wins, so the map must be
    // in beat order: with 120 at beat 0 and 90 at beat 16, beat 16 gives 90.
    double bpm = p.bpm;
    for (const auto& pt : p.tempo_map)
        if (pt.beat <= beat) bpm = pt.bpm;
    return bpm;
}

// What the setlist panel's rows asked for, done once the list is drawn.
struct Asks {
    // `select` is a patch id, while `move` and `remove` are places in the order that was drawn.
    std::optional<std::uint64_t> select;
    std::optional<std::pair<std::size_t, std::size_t>> move;
    std::optional<std::size_t> remove;
};

// The pending drag move of the rows: from, to.
struct RowDrag {
    // Kept in the context's data across frames, so the last target seen during the drag is still
    // known in the frame that reports its end.
    std::optional<std::pair<std::size_t, std::size_t>> move;
};

}  // namespace

std::string load_text(float percent) {
    char buf[32];
    // `percent` is already on a scale of 0 to 100 and is shown without decimals, so 42.4 reads
    // "CPU 42%".
    std::snprintf(buf, sizeof buf, "CPU %.0f%%", double(percent));
    return buf;
}

std::string tablets_text(std::size_t count) {
    // The empty text for zero is what tells the top bar to leave the readout out.
    if (count == 0) return {};
    return std::to_string(count) + (count == 1 ? " tablet" : " tablets");
}

// Two runs share the bar: `x` moves right from the badge, `rx` moves left from the exit button.
// They are placed independently of each other.
void top_bar(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area) {
    const float cy = area.center().y;
    float x = area.min.x;
    const gui::Rgba red = theme::rgba(t.error), weak = theme::shade(t, 150);
    // the LIVE badge
    const gui::Rect badge{{x, cy - 13}, {x + 58, cy + 13}};
    ui.painter().rect_filled(badge, gui::Corners::same(5), red);
    text_centred(ui, badge.center(), "LIVE", 14, {255, 255, 255, 255});
    x = badge.max.x + 8;
    const std::string& name = a.project.name;
    text_left(ui, {x, cy}, name, 16, ui.style().text);
    x += text_size(ui, name, 16).x + 16;
    // the song
    const bool playing = a.shared->playing.load();
    const std::string play = playing ? "\u25A0  Stop" : "\u25B6  Play";
    // The minimum width keeps the tempo and Tap from shifting when the label changes between Play
    // and Stop, as long as both labels fit in it.
    const float pw = std::max(84.0f, text_size(ui, play, 14).x + 16);
    const gui::Response pr = button_at(ui, {{x, cy - 15}, {x + pw, cy + 15}}, play, 14, ui.style().widget, ui.style().text);
    ui.ctx().hover_text(pr, "The song: backing tracks and clips (Space)");
    if (pr.clicked) a.toggle_play();
    x += pw + 8;
    // the tempo, dragged sideways or typed: heard at once, one undo step
    double bpm = tempo_at_play(a);
    const gui::Rect tr{{x, cy - 15}, {x + 96, cy + 15}};
    // The field runs from 20 to 300 at 0.2 BPM a point, in steps of 0.1, so a drag of 50 points
    // moves the tempo by 10. `bpm` comes back changed.
    const Moved tm = number_field(ui, ui.make_id("live-tempo"), tr, bpm, 20, 300, 0.2, 0.1, bpm_text, read_bpm, 14);
    if (tm.changed) a.session.set_tempo_live(bpm);
    // The field can end without having changed the tempo, for instance after a click into it, so
    // the session is asked first whether a tempo gesture is open.
    if (tm.ended && a.session.tempo_gesture()) a.session.end_tempo_change();
    x = tr.max.x + 8;
    const gui::Response tap = small_button(ui, {x, cy - 10}, "Tap");
    if (tap.clicked) a.session.tap_tempo(ui.ctx().time());

    // from the right: exit, then the load
    float rx = area.max.x;
    const std::string exit = "Exit Live Mode";
    const float ew = std::max(120.0f, text_size(ui, exit, 13).x + 16);
    const gui::Response er =
        button_at(ui, {{rx - ew, cy - 15}, {rx, cy + 15}}, exit, 13, ui.style().widget, ui.style().text);
    ui.ctx().hover_text(er, "Back to the arranger (Shift+Ctrl+L)");
    if (er.clicked) set_on(a.session, false);
    rx -= ew + 10;
    const float load = ui::menus::shown_load(a);
    const std::string lt = load_text(load);
    // The family is changed on the `ui` the caller passed in and put back at the end of the
    // function. A return in between would leave later parts of the screen in monospace. Digits of
    // equal width keep the readouts steady as the numbers change.
    const std::string old = ui.style().family;
    ui.style().family = "monospace";
    const gui::Vec2 ls = text_size(ui, lt, 13);
    // Measured in the same monospace family it is drawn in, so the text ends at `rx`. Above 80 it
    // turns red.
    text_left(ui, {rx - ls.x, cy}, lt, 13, load > 80.0f ? red : weak);
    // the tablets connected to the remote, when there are any
    if (const std::string tablets = tablets_text(remote::connected(remote::hub::H())); !tablets.empty()) {
        // `rx` is moved past the load's text, which was drawn without moving it, plus a gap of 10.
        rx -= ls.x + 10;
        text_left(ui, {rx - text_size(ui, tablets, 13).x, cy}, tablets, 13, weak);
    }
    ui.style().family = old;
}

// With no setlist in use the rows can only be clicked: dragging, the row menu and the add button
// all depend on `in_use`. What the rows ask for is gathered in `asks` and done after they are
// drawn.
void setlist_panel(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area) {
    // A reference, not a copy: what a command changes here is seen by the lines after it in the
    // same frame.
    const LiveSet& ls = a.project.live;
    const gui::Rgba weak = theme::shade(t, 150), accent = theme::accent(t);
    // Null both when no setlist is chosen and when the stored id names none; the panel then shows
    // all patches.
    const Setlist* in_use = ls.setlist ? setlist(ls, *ls.setlist) : nullptr;
    const float w = area.width();
    float y = area.min.y;
    // the header
    text(ui, {area.min.x, y + 2}, "SETLIST", 11, weak);
    const gui::Vec2 nsz = text_size(ui, "+ New", 12);
    const gui::Response nb = small_button(ui, {area.max.x - nsz.x - 12, y}, "+ New");
    ui.ctx().hover_text(nb, "A new setlist, in the order of a show");
    if (nb.clicked) new_setlist(a.session);
    // The small button is 6 points higher than its text, and a gap of 4 follows.
    y += nsz.y + 6 + 4;

    // the setlist line: its name being edited, or the chooser
    const gui::Rect line{{area.min.x, y}, {area.max.x, y + 26}};
    if (in_use && ST.renaming && ST.renaming->first == in_use->id) {
        // The field gets a Ui of its own bounded by the line, so it lies exactly where the chooser
        // would be.
        gui::Ui field(ui.ctx(), ui.painter(), line, ui.make_id("live-setlist-name"), ui.style());
        std::string text_now = ST.renaming->second;
        const gui::Id fid = field.make_id("name");
        // The rename starts from a button and not from a click into the field, so the field asks
        // for the keyboard itself until it has it.
        if (ui.ctx().focused() != fid) ui.ctx().focus(fid);
        gui::TextFieldOptions o;
        o.width = w;
        const gui::TextResponse r = field.text_field("name", text_now, o);
        // The typed text is put back into `ST` in every frame of the rename; the local string is
        // gone at the end of this one.
        ST.renaming->second = text_now;
        // Return and a click elsewhere both take the name.
        if (r.submitted || r.lost_focus) rename(a.session, in_use->id, text_now);
    } else {
        const std::string shown = in_use ? in_use->name : "All patches";
        const gui::Response cr = ui.interact(ui.make_id("live-setlist-pick"), line, gui::Sense::Click);
        ui.painter().rect_filled(line, gui::Corners::same(ui.style().rounding), cr.hovered ? ui.style().widget_hover : ui.style().widget);
        // Of the width, 8 points go to the left inset and 26 to the arrow at the right; a longer
        // name is shortened to the rest.
        text_left(ui, {line.min.x + 8, line.center().y}, fitted(ui, shown, 13, w - 8 - 26), 13, ui.style().text);
        text_left(ui, {line.max.x - 18, line.center().y}, "\u25BE", 13, weak);
        if (kit && kit->begin_popup("live-setlist-pick", {line.min.x, line.max.y}, cr.clicked)) {
            kit->reserve_width(w);
            if (kit->entry("All patches", true, !in_use, false, {})) choose_setlist(a.session, std::nullopt);
            // The id behind "##" keeps two setlists of the same name apart as menu entries.
            for (const Setlist& l : ls.setlists)
                if (kit->entry(l.name + "##" + std::to_string(l.id), true, in_use && in_use->id == l.id, false, {}))
                    choose_setlist(a.session, l.id);
            kit->end_popup();
        }
    }
    y = line.max.y + 4;
    if (in_use) {
        float bx = area.min.x;
        // Id and name are copied before the buttons act, because duplicating or deleting can
        // change the vector that `in_use` points into.
        const std::uint64_t id = in_use->id;
        const std::string name = in_use->name;
        const gui::Response rn = small_button(ui, {bx, y}, "Rename");
        bx = rn.rect.max.x + 6;
        const gui::Response du = small_button(ui, {bx, y}, "Duplicate");
        bx = du.rect.max.x + 6;
        const gui::Response de = small_button(ui, {bx, y}, "Delete");
        ui.ctx().hover_text(de, "The setlist only: its patches stay in the library");
        y = rn.rect.max.y;
        if (rn.clicked) ST.renaming = std::pair{id, name};
        if (du.clicked) duplicate_setlist(a.session);
        if (de.clicked) delete_setlist(a.session);
        // Looked up again for the same reason: the setlist in use may now be another one, or none,
        // and the old pointer may no longer be valid.
        in_use = ls.setlist ? setlist(ls, *ls.setlist) : nullptr;
    }
    y += 8;

    // the rows
    const std::vector<std::uint64_t> order = ls.order();
    // the rows leave the foot of the column to the add button, also while
    // it is not shown, so that choosing a setlist does not move the rows' end
    const float bottom = std::max(y + 64, area.max.y - 36.0f);
    const gui::Rect rows_area{{area.min.x, y}, {area.max.x, bottom}};
    Asks asks;
    // Built from the root id, not from the Ui at hand, so the key does not depend on where in the
    // scroll area it is used.
    const gui::Id drag_key = gui::Id::root().with("live-setlist-drag");
    if (order.empty()) {
        text_wrapped(ui, {area.min.x, y + 20},
                     in_use ? "Add patches from the library on the right." : "No patches yet. Make one in the library on the right.",
                     13, weak, w);
    } else {
        ui.scroll_area(rows_area, "live-setlist-rows", gui::Vertical, [&](gui::Ui& u) {
            // The distance from one row's top to the next, spacing included; the drop target is
            // worked out from it and from `top`, the first row's upper edge.
            const float pitch = ROW_H + u.style().spacing.y;
            const float top = u.cursor().y;
            for (std::size_t i = 0; i < order.size(); ++i) {
                const LivePatch* p = patch(ls, order[i]);
                if (!p) continue;
                const bool cur = ls.current == p->id;
                // The id comes from the place in the list and not from the patch, so a patch
                // standing in it twice would still make two separate rows.
                const gui::Response r = u.allocate(u.make_id("row").with(std::uint64_t(i)), {u.available().x, ROW_H},
                                                   in_use ? gui::Sense::ClickAndDrag : gui::Sense::Click);
                const gui::Rect rr = r.rect;
                if (cur) {
                    u.painter().rect_filled(rr, gui::Corners::same(7), scaled(accent, 0.22f));
                    u.painter().rect_stroke(rr, gui::Corners::same(7), {2.0f, accent});
                } else {
                    const gui::Rgba fill = theme::shade(t, 40);
                    u.painter().rect_filled(rr, gui::Corners::same(7), r.hovered ? theme::shade(t, 48) : fill);
                }
                u.painter().rect_filled({{rr.min.x + 6, rr.min.y + 8}, {rr.min.x + 11, rr.min.y + 44}}, gui::Corners::same(2),
                                        {p->color[0], p->color[1], p->color[2], 255});
                text_centred(u, {rr.min.x + 32, rr.min.y + 26}, std::to_string(i + 1), 15, cur ? accent : weak);
                const gui::Rgba strong = u.style().text;
                // a name or summary too long for the row ends in an ellipsis inside it
                const float words_w = rr.width() - 52 - 8;
                // The text starts 52 points in and stops 8 before the row's right edge, hence
                // `words_w`.
                text_left(u, {rr.min.x + 52, rr.min.y + 18}, fitted(u, p->name, 17, words_w), 17,
                          cur ? strong : scaled(strong, 0.9f, 230));
                text_left(u, {rr.min.x + 52, rr.min.y + 37}, fitted(u, layers_summary(a.project, p->layers), 11.5f, words_w),
                          11.5f, weak);
                if (r.clicked) asks.select = p->id;
                if (in_use && r.dragged) {
                    // Without a pointer position the row's own middle is used, which makes the row
                    // its own target.
                    const float py = u.ctx().input().pointer ? u.ctx().input().pointer->y : rr.center().y;
                    // Counts whole rows between the list's top and the pointer. With `top` 200, a
                    // pitch of 56 and the pointer at 330, 130 / 56 rounds down to 2. Above the
                    // first row or below the last the clamp picks that row; `order` is not empty
                    // in this branch.
                    const auto target = static_cast<std::size_t>(std::clamp<float>(std::floor((py - top) / pitch), 0.0f,
                                                                                   float(order.size() - 1)));
                    u.ctx().data<RowDrag>(drag_key).move = std::pair{i, target};
                    // Moving down, the mark goes just under the target row; otherwise just above
                    // it. With `top` 200 and a pitch of 56, row 0 dragged to 2 marks 200 + 112 +
                    // 53 = 365, and row 3 dragged to 1 marks 200 + 56 - 2 = 254.
                    const float ly = top + float(target) * pitch + (target > i ? 53.0f : -2.0f);
                    // the mark above the first row or below the last lies just
                    // outside the rows' view: a few points more keep it seen
                    const gui::Painter mark = ui.painter().with_clip(
                        {{rows_area.min.x, rows_area.min.y - 3}, {rows_area.max.x, rows_area.max.y + 3}});
                    mark.line({rr.min.x, ly}, {rr.max.x, ly}, {2.0f, accent});
                }
                if (in_use && r.drag_stopped) {
                    // The stored move is taken and then cleared, so a later drag that ends without
                    // a target cannot repeat it.
                    auto& d = u.ctx().data<RowDrag>(drag_key);
                    if (d.move) asks.move = d.move;
                    d.move.reset();
                }
                if (in_use && kit) {
                    // One menu per place in the list; a secondary click on the row opens it.
                    const std::string menu = "live-row-menu-" + std::to_string(i);
                    if (kit->begin_menu(menu, r.secondary_clicked)) {
                        if (kit->menu_item("Remove from setlist")) asks.remove = i;
                        kit->end_menu();
                    }
                }
            }
        });
    }
    // Done only now because the loop above reads the patches through `p`, a pointer into the
    // project, and a command may change what it points to.
    if (asks.select) select(a.session, *asks.select);
    if (asks.move) move_entry(a.session, asks.move->first, asks.move->second);
    if (asks.remove) remove_entry(a.session, *asks.remove);

    if (in_use) {
        const std::uint64_t id = in_use->id;
        const gui::Rect ab{{area.min.x, area.max.y - 28}, {area.max.x, area.max.y}};
        const gui::Response add = button_at(ui, ab, "+ Add a patch to this setlist", 13, ui.style().widget, ui.style().text);
        if (kit && kit->begin_popup("live-setlist-add", {ab.min.x, ab.max.y}, add.clicked)) {
            // a long library scrolls inside the menu instead of running off the screen
            std::vector<std::string> labels;
            // One label per patch in the library's order: `labels[i]` has to go with
            // `ls.patches[i]`, which the choice below relies on.
            for (const LivePatch& p : ls.patches) labels.push_back(p.name + "##" + std::to_string(p.id));
            if (!labels.empty()) {
                if (kit->begin_menu_list(ADD_LIST, labels, MENU_LIST_H))
                    for (std::size_t i = 0; i < labels.size(); ++i)
                        if (kit->entry(labels[i], true, false, false, {})) {
                            add_entry(a.session, id, ls.patches[i].id);
                            // The list is a region of its own inside the popup, so a choice in it
                            // has to close the menu explicitly.
                            kit->close_menu();
                            break;
                        }
                // Called whether or not the begin call returned true, as Dear ImGui wants for
                // child regions.
                kit->end_menu_list(ADD_LIST);
            }
            kit->end_popup();
        }
    }
}

// Shows the stored controller number, lets Learn replace it with the last one received, and lets
// the field drag or type it. The number 0 stands for no footswitch.
void footswitch_row(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, bool next) {
    const LiveSet& ls = a.project.live;
    const std::uint8_t stored = next ? ls.next_cc : ls.prev_cc;
    std::uint8_t cc = stored;
    const float cy = area.center().y;
    text_left(ui, {area.min.x, cy}, next ? "Next patch" : "Previous patch", 13, ui.style().text);
    const gui::Vec2 ls_size = text_size(ui, "Learn", 12);
    // Placed by its measured text so that it ends at the row's right edge: the button adds 12 to
    // the width and 6 to the height, of which 3 lie above the text.
    const gui::Response learn = small_button(ui, {area.max.x - ls_size.x - 12, cy - ls_size.y / 2 - 3}, "Learn");
    ui.ctx().hover_text(learn, "Press the footswitch, then click Learn");
    if (learn.clicked) {
        const std::uint64_t word = a.midi->learned_cc.load();
        // The learned word counts only when its low 32 bits are not zero. The controller is the
        // byte from bit 40 up: 0x400000000001 gives 0x40, which is 64. With nothing learned `cc`
        // keeps the stored number.
        if ((word & 0xFFFFFFFFu) != 0) cc = static_cast<std::uint8_t>(word >> 40);
    }
    // the number, dragged at a quarter a point (heard at once, one undo step
    // when let go) or typed (one step)
    const gui::Rect f{{learn.rect.min.x - 76, cy - 12}, {learn.rect.min.x - 6, cy + 12}};
    // The field works on a double and starts from `cc`, so a number just learned shows in the same
    // frame.
    double number = cc;
    // At 0.25 a point in whole steps, 40 points of drag move the number by 10. The two functions
    // mirror each other: 0 is written and read as "off", 64 is written "CC 64" and read with or
    // without the "CC".
    const Moved m = number_field(
        ui, ui.make_id(next ? "live-next-cc" : "live-prev-cc"), f, number, 0, 127, 0.25, 1,
        [](double v) { return v == 0 ? std::string("off") : "CC " + std::to_string(int(v)); },
        [](const std::string& text) -> std::optional<double> {
            std::string_view v = trimmed(text);
            if (v == "off") return 0.0;
            if (v.starts_with("CC")) v.remove_prefix(2);
            return read_decimal(v);
        },
        12);
    (void)t;
    // Learn takes the plain setter, a complete change in itself, and has precedence, so one frame
    // does not send both it and a live change.
    if (learn.clicked)
        set_footswitch(a.session, next, cc);
    else if (m.changed)
        set_footswitch_live(a.session, next, static_cast<std::uint8_t>(number));
    // Comes after the live change, so the value of the last frame still belongs to the step being
    // closed.
    if (m.ended) end_card_edit(a.session);
}

// The rows take the height they need up to a limit, and the parts under them follow directly. A
// row's click or menu choice is noted in `act` and `act_id` and done after the list; adding to a
// setlist happens at once, inside the menu.
void library_panel(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area) {
    const gui::Rgba weak = theme::shade(t, 150);
    float y = area.min.y;
    text(ui, {area.min.x, y + 2}, "PATCH LIBRARY", 11, weak);
    const gui::Vec2 nsz = text_size(ui, "+ New patch", 12);
    const gui::Response nb = small_button(ui, {area.max.x - nsz.x - 12, y}, "+ New patch");
    if (nb.clicked) new_patch(a.session);
    y += nsz.y + 6 + 4;

    // the search
    {
        gui::Ui field(ui.ctx(), ui.painter(), {{area.min.x, y}, {area.max.x, y + 26}}, ui.make_id("live-search"), ui.style());
        std::string search = ST.search;
        gui::TextFieldOptions o;
        o.width = area.width();
        o.placeholder = "Find a patch";
        // The stored search changes before the filter below reads it, so the rows follow a
        // keystroke in the frame it arrives.
        if (field.text_field("search", search, o).changed) ST.search = search;
        y += 26 + 6;
    }

    // the rows, from a copy of the library
    const std::vector<LivePatch> library = a.project.live.patches;
    auto lower = [](std::string v) {
        // Works byte by byte. The cast is needed because `tolower` is undefined for negative
        // values, which a plain `char` can hold in UTF-8 text.
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return v;
    };
    const std::string needle = lower(ST.search);
    enum class Act { None, Select, Rename, Duplicate, Delete };
    Act act = Act::None;
    std::uint64_t act_id = 0;
    // An empty search shows the whole library; otherwise the text may stand anywhere in the name,
    // in either case.
    auto shown = [&](const LivePatch& p) { return needle.empty() || lower(p.name).find(needle) != std::string::npos; };
    // what follows the list: the separator, the button, the footswitches and the help
    constexpr float BELOW = 6 + 6 + 26 + 8 + 18 + 30 + 32 + 42;
    // the list is as high as its rows, up to what the parts below leave (at
    // least 64, then it scrolls); those parts follow it
    const float sp = ui.style().spacing.y;
    const auto rows = static_cast<float>(std::count_if(library.begin(), library.end(), shown));
    // The spacing lies between rows only, so one is taken off: three rows with a spacing of 4 need
    // 3 * 30 - 4 = 86. With no rows the formula would be negative, hence the check.
    const float rows_h = rows > 0 ? rows * (26 + sp) - sp : 0.0f;
    const float list_max = std::max(64.0f, area.max.y - BELOW - y);
    const float list_bottom = y + (rows_h <= list_max ? rows_h : list_max);
    ui.scroll_area({{area.min.x, y}, {area.max.x, list_bottom}}, "live-library-rows", gui::Vertical, [&](gui::Ui& u) {
        for (const LivePatch& p : library) {
            if (!shown(p)) continue;
            const bool cur = a.project.live.current == p.id;
            // The id follows the patch and not the row number, so filtering other rows away does
            // not hand one patch's state to another.
            const gui::Response r = u.allocate(u.make_id("lib").with(p.id), {u.available().x, 26}, gui::Sense::Click);
            const gui::Rect rr = r.rect;
            u.painter().circle_filled({rr.min.x + 5, rr.center().y}, 4.5f, {p.color[0], p.color[1], p.color[2], 255});
            // The dot takes the left of the row and the button shape the rest, but the whole row
            // takes the click.
            const gui::Rect b{{rr.min.x + 10 + u.style().spacing.x, rr.min.y}, rr.max};
            const gui::Rgba fill = cur ? theme::accent(t) : r.hovered ? u.style().widget_hover : u.style().widget;
            u.painter().rect_filled(b, gui::Corners::same(u.style().rounding), fill);
            text_left(u, {b.min.x + 8, b.center().y}, p.name, 14, u.style().text);
            u.ctx().hover_text(r, layers_summary(a.project, p.layers));
            if (r.clicked) act = Act::Select, act_id = p.id;
            if (kit && kit->begin_menu("live-lib-menu-" + std::to_string(p.id), r.secondary_clicked)) {
                if (kit->menu_item("Rename")) act = Act::Rename, act_id = p.id;
                if (kit->menu_item("Duplicate", "Shares the instruments: its splits and transposes can differ, the sounds are the same"))
                    act = Act::Duplicate, act_id = p.id;
                if (!a.project.live.setlists.empty() && kit->begin_submenu("Add to setlist")) {
                    // Another copy, because `add_entry` changes the setlists while this loop is
                    // walking them.
                    const auto setlists = a.project.live.setlists;
                    for (const Setlist& l : setlists)
                        if (kit->menu_item(l.name + "##" + std::to_string(l.id))) add_entry(a.session, l.id, p.id);
                    kit->end_submenu();
                }
                kit->separator();
                if (kit->menu_item("Delete", "Its instrument tracks stay in the song")) act = Act::Delete, act_id = p.id;
                kit->end_menu();
            }
        }
    });
    switch (act) {
        case Act::Select: select(a.session, act_id); break;
        case Act::Rename:
            // The name field is part of the patch view, so the patch has to be the one shown
            // first; otherwise `end_unseen_rename` would end the rename at once.
            select(a.session, act_id);
            // Looked up in the project after the selection, and no rename starts if the patch is
            // not there.
            if (const LivePatch* p = patch(a.project.live, act_id)) ST.renaming = std::pair{act_id, p->name};
            break;
        case Act::Duplicate: duplicate_patch(a.session, act_id); break;
        case Act::Delete: delete_patch(a.session, act_id); break;
        case Act::None: break;
    }

    y = list_bottom + 6;
    ui.painter().line({area.min.x, y}, {area.max.x, y}, {1.0f, theme::shade(t, 48)});
    y += 6;
    const gui::Response from = button_at(ui, {{area.min.x, y}, {area.max.x, y + 26}}, "Patches from the song's instruments", 13,
                                         ui.style().widget, ui.style().text);
    ui.ctx().hover_text(from, "A patch for each instrument track not in one yet");
    if (from.clicked) patches_from_tracks(a.session);
    y += 26 + 8;
    text(ui, {area.min.x, y}, "FOOTSWITCH", 11, weak);
    y += 18;
    footswitch_row(a, ui, t, {{area.min.x, y}, {area.max.x, y + 28}}, true);
    y += 30;
    footswitch_row(a, ui, t, {{area.min.x, y}, {area.max.x, y + 28}}, false);
    y += 32;
    const gui::Rgba help = theme::shade(t, 100);
    text_wrapped(ui, {area.min.x, y},
                 "A program change selects the patch with that number, or the patch at that place in the setlist. Arrow keys "
                 "step too.",
                 10.5f, help, area.width());
}

// Counts semitones up from C: 60 % 12 is 0, a white key, and 61 % 12 is 1, a black one. Notes must
// not be negative.
bool black_key(int note) {
    const int m = note % 12;
    return m == 1 || m == 3 || m == 6 || m == 8 || m == 10;
}

namespace {
// Counts the white keys from 21, the lowest key drawn, up to but not including `note`: 60 has 23
// of them to its left. For 21 and lower notes it is 0.
int whites_below(int note) {
    int n = 0;
    for (int k = 21; k < note; ++k) n += black_key(k) ? 0 : 1;
    return n;
}
// The keyboard has 52 white keys of equal width `k`. A black key is centred on the border between
// its two white neighbours; a white one is a point narrower than `k`, which leaves the gap between
// keys.
float key_centre(int note, float left, float width) {
    const float k = width / 52.0f;
    if (black_key(note)) return left + float(whites_below(note)) * k;
    return left + float(whites_below(note)) * k + (k - 1.0f) / 2.0f;
}
}  // namespace

// With `left` 0 and `width` 520 a white key takes 10 points: note 60 starts at 23 * 10 = 230, and
// the black 61 at 24 * 10 - 3 = 237.
float key_left(int note, float left, float width) {
    const float k = width / 52.0f;
    return left + float(whites_below(note)) * k - (black_key(note) ? 0.3f * k : 0.0f);
}

// On the same keyboard of 520 points, note 60 ends at 230 + 10 - 1 = 239 and the black 61 at 237 +
// 6 = 243, so the two overlap.
float key_right(int note, float left, float width) {
    const float k = width / 52.0f;
    return black_key(note) ? key_left(note, left, width) + 0.6f * k : key_left(note, left, width) + k - 1.0f;
}

// Compares distances to the keys' centres, black and white alike, whatever the height of the
// pointer. The comparison is strict, so the lower note wins a tie, and positions beyond the
// keyboard give 21 or 108.
int nearest_note(float x, float left, float width) {
    int best = 21;
    for (int n = 22; n <= 108; ++n)
        if (std::fabs(key_centre(n, left, width) - x) < std::fabs(key_centre(best, left, width) - x)) best = n;
    return best;
}

// Fits a range of 0 to 127 onto a keyboard that shows 21 to 108. A low end under 22 or a high end
// over 107 reaches the keyboard's edge; ends outside on the other side are moved to the nearest
// key. The bar is at least 4 points wide, so it stays visible even if `hi` lies below `lo`.
std::pair<float, float> bar_ends(std::uint8_t lo, std::uint8_t hi, float left, float width) {
    const float x0 = lo < 22 ? left : key_left(std::min<int>(lo, 108), left, width);
    const float x1 = hi > 107 ? left + width : key_right(std::max<int>(hi, 21), left, width);
    return {x0, std::max(x1, x0 + 4.0f)};
}

namespace {

// The keyboard with a bar per layer whose ends drag the key split.
void key_map(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& area, const LivePatch& p) {
    // White keys are painted first, then the octave names, then the black keys over them, since
    // black keys overlap their neighbours. The layers' bars follow underneath.
    const float L = area.min.x, W = area.width(), R = L + W, top = area.min.y;
    const float k = W / 52.0f;
    ui.painter().rect_filled({{L - 3, top - 3}, {R + 3, top + 73}}, gui::Corners::same(5), {0x1C, 0x1C, 0x1C, 255});
    for (int n = 21; n <= 108; ++n) {
        if (black_key(n)) continue;
        // A white key is bright when at least one layer that is switched on covers its note; a
        // layer switched off does not light it.
        const bool lit = std::any_of(p.layers.begin(), p.layers.end(), [&](const Layer& l) { return l.on && l.lo <= n && l.hi >= n; });
        const float x = key_left(n, L, W);
        ui.painter().rect_filled({{x, top}, {x + k - 1, top + 70}}, gui::Corners::same(2),
                                 lit ? gui::Rgba{0xEC, 0xEC, 0xEC, 255} : gui::Rgba{0x96, 0x96, 0x96, 255});
    }
    // the octaves' names over all the white keys: on a narrow keyboard a
    // name is wider than its key, and the next key would hide its end
    // (the last one kept on the keyboard)
    for (int n = 24; n <= 108; n += 12) {
        // Note 60 gives 60 / 12 - 2 = 3, so "C3", the same naming as the zone fields.
        const std::string name = "C" + std::to_string(n / 12 - 2);
        const float half = text_size(ui, name, 9).x / 2;
        // Centred on the key, but moved left where half the name would pass the keyboard's right
        // edge.
        const float x = std::min(key_left(n, L, W) + (k - 1) / 2, R - 1 - half);
        text_centred(ui, {x, top + 70 - 9}, name, 9, {0x5A, 0x5A, 0x5A, 255});
    }
    for (int n = 21; n <= 108; ++n)
        if (black_key(n)) {
            const float x = key_left(n, L, W);
            ui.painter().rect_filled({{x, top}, {x + 0.6f * k, top + 42}}, gui::Corners::same(2), {0x1A, 0x1A, 0x1A, 255});
        }
    for (std::size_t i = 0; i < p.layers.size(); ++i) {
        const Layer& l = p.layers[i];
        const model::Track* tr = a.project.track(l.track);
        // The bars start 76 below the keyboard's top, 22 apart. `patch_view` reserves its height
        // from the same two numbers.
        const float y = top + 76 + 22.0f * float(i);
        auto [x0, x1] = bar_ends(l.lo, l.hi, L, W);
        // A layer whose track no longer exists still gets a bar, in the accent colour and without
        // a name.
        gui::Rgba c = tr ? gui::Rgba{tr->color[0], tr->color[1], tr->color[2], 255} : theme::accent(t);
        // (the painter premultiplies: the colour is scaled once, by its alpha)
        c = c.alpha(l.on ? 0.85f : 0.25f);
        const gui::Rect bar{{x0, y}, {x1, y + 18}};
        ui.painter().rect_filled(bar, gui::Corners::same(4), c);
        std::string label = tr ? tr->name : "";
        // `to_string` writes the minus sign itself, so only a plus is added: "(+12)" or "(-12)".
        // No transposition, no brackets.
        if (tr && l.transpose != 0) label += std::string("  (") + (l.transpose > 0 ? "+" : "") + std::to_string(l.transpose) + ")";
        {
            // Clipped to the bar, so a long name ends with it and does not run across the keys'
            // free space.
            const gui::Painter clip = ui.painter().with_clip(bar);
            gui::Ui inner(ui.ctx(), clip, bar, ui.make_id("live-bar").with(p.id).with(std::uint64_t(i)), ui.style());
            text_left(inner, {x0 + 8, y + 9}, label, 11.5f, {255, 255, 255, 255});
        }
        for (const bool right : {false, true}) {
            const float x = right ? x1 : x0;
            // Patch, layer and end are all part of the id, so a drag under way stays with its own
            // handle.
            const gui::Id id = ui.make_id("live-split").with(p.id).with(std::uint64_t(i)).with(std::uint64_t(right));
            // The handle is 10 points wide around the bar's end, so half of it lies outside the
            // bar, and at the map's edges outside the map.
            const gui::Response h = ui.interact(id, {{x - 5, y}, {x + 5, y + 18}}, gui::Sense::Drag);
            if (h.hovered || h.dragged) {
                ui.ctx().set_cursor(gui::Cursor::ResizeH);
                ui.painter().rect_filled({{x - 2, y}, {x + 2, y + 18}}, gui::Corners::same(2), {255, 255, 255, 255});
            }
            ui.ctx().hover_text(h, right ? "Drag: the top of the range" : "Drag: the bottom of the range");
            if (h.dragged && ui.ctx().input().pointer) {
                const float px = ui.ctx().input().pointer->x;
                const int n = nearest_note(px, L, W);
                std::uint8_t lo = l.lo, hi = l.hi;
                // Within 2 points of the right edge the top becomes 127; notes above 108 have no
                // key to drag to. Elsewhere the ends cannot cross: with the low end at 48, a
                // pointer over note 40 gives 48. The low end works the same way, with 0 at the
                // left edge.
                if (right) hi = px >= R - 2 ? 127 : static_cast<std::uint8_t>(std::max<int>(n, l.lo));
                else lo = px <= L + 2 ? 0 : static_cast<std::uint8_t>(std::min<int>(n, l.hi));
                // A command is sent only when an end moved to another note, not for every frame
                // the pointer is held.
                if (lo != l.lo || hi != l.hi) set_split_live(a.session, p.id, i, lo, hi);
                // Renewed while dragging. If another patch is shown before the button is released,
                // this handle is no longer drawn, and `end_unseen` uses what is held here to close
                // the edit.
                hold(ui.ctx(), p.id, id, end_live_edit);
            }
            if (h.drag_stopped) {
                // The hold is released before the edit is closed, so `end_unseen` does not find it
                // and close the edit a second time.
                let_go(ui.ctx(), id);
                end_live_edit(a.session);
            }
        }
    }
}

}  // namespace

// A new instrument is not made a layer where it is chosen: the track count is taken first, the
// choice adds a track, and `adopt_new_track` compares afterwards. An instrument already in the
// song adds no track and becomes a layer directly.
void add_layer_menu(app::App& a, ui::Toolkit& kit, const theme::Theme& t, std::uint64_t patch_id) {
    const std::size_t before = a.project.tracks.size();
    const gui::Rgba weak = theme::shade(t, 150);
    kit.text("A new instrument", 11, &weak);
    for (const app::KindEntry& k : app::instrument_kinds()) {
        if (instrument_ui::external(k.name())) continue;  // a hardware synth is not made on stage
        if (kit.entry(k.short_label, true, false, false, {})) {
            a.session.add_kind(k);
            // Follows the adding of the kind, so any question about a ROM comes up with the track
            // already made.
            ui::emu::ask_for_rom(a, k);
        }
    }
    const std::vector<au::Found> units = au::installed(true);
    if (kit.begin_submenu("Audio Unit instrument (" + std::to_string(units.size()) + ")")) {
        // many plug-ins scroll inside the submenu (none leave it empty); the
        // region is a window of its own, so a choice in it closes the menus by hand
        std::vector<std::string> labels;
        // The running number behind "##" keeps units with the same name and maker apart;
        // `labels[i]` belongs to `units[i]`.
        for (const au::Found& f : units) labels.push_back(f.name + " \u00B7 " + f.maker + "##" + std::to_string(labels.size()));
        if (!labels.empty()) {
            if (kit.begin_menu_list(UNIT_LIST, labels, MENU_LIST_H))
                for (std::size_t i = 0; i < units.size(); ++i)
                    if (kit.entry(labels[i], true, false, false, {})) {
                        const au::Found& f = units[i];
                        // The unit's parameters are stored as the settings of an "AudioUnit"
                        // instrument, and the track takes the unit's name.
                        instrument::Instrument inst;
                        inst.data.kind = "AudioUnit";
                        inst.data.settings = au::to_value(au::params_for(f));
                        a.session.add_instrument(std::move(inst), f.name);
                        kit.close_menu();
                        // One choice per opening: the menu has been closed and the remaining
                        // labels are not drawn this frame.
                        break;
                    }
            kit.end_menu_list(UNIT_LIST);
        }
        kit.end_submenu();
    }
    const std::vector<std::uint64_t> shared = shared_candidates(a.project, patch_id);
    if (!shared.empty()) {
        kit.separator();
        kit.text("An instrument of the song (shared)", 11, &weak);
        // An id without a track is passed over. The id behind "##" tells tracks of the same name
        // apart.
        for (const std::uint64_t id : shared)
            if (const model::Track* tr = a.project.track(id); tr && kit.entry(tr->name + "##" + std::to_string(id), true, false, false, {}))
                add_layer(a.session, patch_id, id);
    }
    // Runs in each frame the menu is drawn, also when nothing was chosen; `before` then equals the
    // number of tracks.
    adopt_new_track(a.session, patch_id, before);
}

// Draws the current patch from top to bottom, `y` being where the next part starts. Widget ids
// carry the patch's id, so a field's state does not pass to the next patch when the player steps
// on.
void patch_view(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area) {
    const LiveSet& ls = a.project.live;
    const gui::Rgba weak = theme::shade(t, 150);
    const LivePatch* found_patch = ls.current ? patch(ls, *ls.current) : nullptr;
    const std::optional<std::uint64_t> shown = found_patch ? std::optional{found_patch->id} : std::nullopt;
    // Both calls come before the return for no patch, so a drag or rename on a patch just removed
    // is still finished when there is nothing left to show.
    end_unseen(a, ui.ctx(), shown);
    end_unseen_rename(a, ui.ctx(), shown);
    if (!found_patch) {
        const float cx = area.center().x;
        text_centred(ui, {cx, area.min.y + 80 + 18}, "No patch", 30, weak);
        const gui::Rect b{{cx - 80, area.min.y + 80 + 36 + 10}, {cx + 80, area.min.y + 80 + 36 + 48}};
        if (button_at(ui, b, "+ New patch", 16, ui.style().widget, ui.style().text).clicked) new_patch(a.session);
        return;
    }
    // Commands run in the middle of this function can change or move the patch in the project. The
    // copy gives every part below the same values, and what was changed shows in the next frame.
    const LivePatch p = *found_patch;  // the frame draws from a copy
    const std::vector<std::uint64_t> order = ls.order();
    const auto at = std::find(order.begin(), order.end(), p.id);
    const bool found = at != order.end();
    // The index is 0 also for a patch outside the order, so `found` has to be asked along with it.
    const std::size_t index = found ? std::size_t(at - order.begin()) : 0, n = order.size();
    float y = area.min.y;

    // the header: previous, the title, next
    const gui::Rect prev{{area.min.x, y}, {area.min.x + 64, y + 64}};
    // A patch outside the order has no previous one, while next stays available as long as the
    // order holds a patch at all.
    const bool prev_on = found && index > 0;
    const gui::Response pb = button_at(ui, prev, "\u25C0", 26, prev_on ? ui.style().widget : theme::shade(t, 36),
                                       prev_on ? ui.style().text : weak);
    ui.ctx().hover_text(pb, "Previous patch (Left arrow)");
    // A button that is off is still drawn and still reports clicks, so the condition is tested
    // again here.
    if (pb.clicked && prev_on) step(a.session, -1);
    const gui::Rect next{{area.max.x - 64, y}, {area.max.x, y + 64}};
    const bool next_on = found ? index + 1 < n : !order.empty();
    const gui::Response nb = button_at(ui, next, "\u25B6", 26, next_on ? ui.style().widget : theme::shade(t, 36),
                                       next_on ? ui.style().text : weak);
    ui.ctx().hover_text(nb, "Next patch (Right arrow)");
    if (nb.clicked && next_on) step(a.session, +1);
    colour_button(a, ui, kit, {{next.min.x - 12 - 40, y + 21}, {next.min.x - 12, y + 43}}, p);
    const float tx = prev.max.x + 12;
    // The title starts 76 points in and ends 130 short of the right edge. The colour button begins
    // 64 + 12 + 40 = 116 from that edge, which leaves 14 between them.
    const float w = std::max(120.0f, area.width() - 64 - 12 - 130);
    if (ST.renaming && ST.renaming->first == p.id) {
        gui::Style big = ui.style();
        big.text_size = 30;
        gui::Ui field(ui.ctx(), ui.painter(), {{tx, y}, {tx + 420, y + 40}}, ui.make_id("live-patch-name").with(p.id), big);
        std::string text_now = ST.renaming->second;
        const gui::Id fid = field.make_id("name");
        // The rename begins with a menu choice or a double click on the title, so the field has to
        // ask for the keyboard itself.
        if (ui.ctx().focused() != fid) ui.ctx().focus(fid);
        gui::TextFieldOptions o;
        o.width = 420;
        const gui::TextResponse r = field.text_field("name", text_now, o);
        ST.renaming->second = text_now;
        // Marks the field as open for `end_unseen_rename`, which needs its id to drop the
        // keyboard. The `end` is left empty because that function takes the name itself. A slot of
        // its own keeps it apart from the pointer's gestures.
        held(ui.ctx(), "live-held-name") = {true, p.id, fid, {}};
        if (r.submitted || r.lost_focus) {
            // The slot is cleared before the name is stored, so it does not go on naming a field
            // that has ended.
            held(ui.ctx(), "live-held-name") = {};
            rename(a.session, p.id, text_now);
        }
    } else {
        // The title shrinks with the room it has: 594 points give size 34, 500 give 28 and 400
        // give 23. What still does not fit is shortened by `fitted`.
        const float size = w > 560 ? 34.0f : w > 420 ? 28.0f : 23.0f;
        const gui::Rect title{{tx, y}, {tx + w, y + 42}};
        const gui::Response tr = ui.interact(ui.make_id("live-title").with(p.id), title, gui::Sense::Click);
        {
            gui::Ui clip(ui.ctx(), ui.painter().with_clip(title), title, ui.make_id("live-title-text").with(p.id), ui.style());
            text_left(clip, {tx, y + 22}, fitted(clip, p.name, size, w), size, theme::shade(t, 222));
        }
        ui.ctx().hover_text(tr, "Double-click to rename");
        // The text field replaces the title from the next frame on, starting with the present
        // name.
        if (tr.double_clicked) ST.renaming = std::pair{p.id, p.name};
    }
    std::string place;
    if (found) {
        // The second of five patches in a setlist "Friday" reads "2 of 5 in Friday   ·   Next: "
        // and the third one's name. The last patch has no "Next" part.
        place = std::to_string(index + 1) + " of " + std::to_string(n);
        if (ls.setlist)
            if (const Setlist* l = setlist(ls, *ls.setlist)) place += " in " + l->name;
        if (index + 1 < n)
            if (const LivePatch* nx = patch(ls, order[index + 1])) place += "   \u00B7   Next: " + nx->name;
    } else {
        place = "Not in this setlist";
    }
    // (under the colour button, short of the next button)
    text_left(ui, {tx, y + 52}, fitted(ui, place, 13, next.min.x - 12 - tx), 13, weak);
    // The height of the step buttons and a gap of 6, whichever form the title took.
    y += 64 + 6;

    // the stage note
    {
        gui::Style note_style = ui.style();
        note_style.text_size = 20;
        gui::Ui field(ui.ctx(), ui.painter(), {{area.min.x, y}, {area.max.x, std::max(area.max.y, y + 34)}}, ui.make_id("live-note").with(p.id),
                      note_style);
        std::string note = p.note;
        gui::TextFieldOptions o;
        o.width = area.width();
        // The hint gets the field's width less the padding on both sides and the caret, the room
        // that text has inside it.
        o.placeholder = hint_within(field, "A note for the stage: a cue, the key, a lyric", 20,
                                    area.width() - 2 * note_style.button_padding.x - note_style.caret_width);
        // one row at first, growing with the note's lines
        const gui::TextResponse r = field.text_area("note", note, o);
        // Typing is stored as it happens but stays one undo step, open from the first change until
        // the field loses the keyboard.
        if (r.changed) set_note_live(a.session, p.id, note);
        // Held while the note has the keyboard, so that stepping to another patch in the middle of
        // typing still closes the edit.
        if (r.has_focus) hold(ui.ctx(), p.id, r.id, end_live_edit);
        if (r.lost_focus) {
            let_go(ui.ctx(), r.id);
            end_live_edit(a.session);
        }
        // Uses the height the field reports, so everything under the note moves down as it grows.
        y += r.rect.height() + 14;
    }

    // the key map
    const float map_h = 22.0f * float(std::max<std::size_t>(p.layers.size(), 1)) + 76;
    key_map(a, ui, t, {{area.min.x, y}, {area.max.x, y + map_h}}, p);
    y += map_h + 14;

    // the layers, a card each
    text(ui, {area.min.x, y}, "LAYERS", 11, weak);
    y += 18;
    // The cards report the height they took, and the rest of the view follows from there.
    y += layer_cards(a, ui, t, {{area.min.x, y}, area.max}, p);
    // 6 points of space, then the row: its button reaches 6 points above the
    // line the rest of the row stands on
    y += 6 + 6;

    // adding a layer, the tempo and the program
    const std::string add_label = "+ Add an instrument";
    const float aw = text_size(ui, add_label, 14).x + 20;
    const gui::Rect ab{{area.min.x, y - 6}, {area.min.x + aw, y + 24}};
    const gui::Response add = button_at(ui, ab, add_label, 14, ui.style().widget, ui.style().text);
    if (kit && kit->begin_popup("live-add-layer", {ab.min.x, ab.max.y}, add.clicked)) {
        add_layer_menu(a, *kit, t, p.id);
        kit->end_popup();
    }
    bool sets = p.tempo.has_value();
    const gui::Rect box{{ab.max.x + 20, y}, {ab.max.x + 38, y + 18}};
    // the box and its words are one checkbox: a click on either ticks it
    const gui::Rect check{box.min, {box.max.x + 6 + text_size(ui, "Sets the tempo", 13).x, box.max.y}};
    // One interaction covers box and words. The box is painted with the state from before the
    // click, as `sets` changes further down.
    const gui::Response cb = ui.interact(ui.make_id("live-sets-tempo").with(p.id), check, gui::Sense::Click);
    ui.painter().rect_filled(box, gui::Corners::same(3), sets ? theme::accent(t) : ui.style().field);
    if (sets) text_centred(ui, box.center(), "\u2713", 13, {255, 255, 255, 255});
    text_left(ui, {box.max.x + 6, box.center().y}, "Sets the tempo", 13, ui.style().text);
    ui.ctx().hover_text(cb, "Choosing the patch sets the song's tempo (delays and arpeggiators follow it)");
    // the switch is one undo step; the fields are heard while dragged and one step when let go
    bool changed = cb.clicked, ended = cb.clicked;
    // Changed before the tempo field is drawn, so the field appears or disappears in the frame of
    // the click.
    if (cb.clicked) sets = !sets;
    // A patch without a tempo starts from the song's, and that is what ticking the box stores.
    double tempo = p.tempo.value_or(a.project.bpm);
    float x = box.max.x + 6 + text_size(ui, "Sets the tempo", 13).x + 12;
    // a part that does not fit the view's width goes onto a line of its own
    auto wrap = [&](float w) {
        // Moves to the left edge and 36 points down when a part `w` wide would pass the right
        // edge; `x` and `y` are changed for all that follows.
        if (x + w > area.max.x) x = area.min.x, y += 36;
    };
    if (sets) {
        wrap(96);
        const gui::Rect f{{x, y - 4}, {x + 96, y + 22}};
        const gui::Id tid = ui.make_id("live-patch-tempo").with(p.id);
        const Moved m = number_field(ui, tid, f, tempo, 20, 300, 0.2, 0.1, bpm_text, read_bpm);
        // Runs if the patch leaves the view while its tempo is being typed, perhaps frames later,
        // so it captures the id by value and looks the patch up again. It repeats the field's own
        // rounding and limits: 120.04 becomes 120.0 and 400 becomes 300. The program is passed on
        // unchanged.
        hold_number(ui.ctx(), p.id, tid, [id = p.id](app::Session& s, const std::string& text) {
            const LivePatch* q = patch(s.project.live, id);
            const std::optional<double> v = read_bpm(text);
            if (q && v) set_tempo_program_live(s, id, std::clamp(std::round(*v / 0.1) * 0.1, 20.0, 300.0), q->program);
        });
        changed |= m.changed, ended |= m.ended;
        x = f.max.x + 12;
    }
    wrap(text_size(ui, "Program change", 13).x + 6 + 80);
    text_left(ui, {x, y + 9}, "Program change", 13, weak);
    x += text_size(ui, "Program change", 13).x + 6;
    const gui::Rect pf{{x, y - 4}, {x + 80, y + 22}};
    // Programs are stored from 0 to 127 and shown from 1 to 128, which leaves 0 in the field free
    // to mean no program: a stored 0 shows as 1.
    double program = p.program ? *p.program + 1 : 0;
    const gui::Id pid = ui.make_id("live-program").with(p.id);
    // Shared by the field and by the held gesture below, so typed text is read the same way
    // whichever of them ends it.
    const auto read_program = [](const std::string& text) -> std::optional<double> {
        return trimmed(text) == "by place" ? 0.0 : read_decimal(text);
    };
    const Moved pm = number_field(
        ui, pid, pf, program, 0, 128, 0.25, 1,
        [](double v) { return v == 0 ? std::string("by place") : std::to_string(int(v)); }, read_program);
    changed |= pm.changed, ended |= pm.ended;
    hold_number(ui.ctx(), p.id, pid, [id = p.id, read_program](app::Session& s, const std::string& text) {
        const LivePatch* q = patch(s.project.live, id);
        const std::optional<double> v = read_program(text);
        if (!q || !v) return;
        // Rounded and limited like the field, then shifted back to the stored numbering: 200
        // becomes 128 and is stored as 127, while 0 clears the program.
        const int n = int(std::clamp(std::round(*v), 0.0, 128.0));
        set_tempo_program_live(s, id, q->tempo, n > 0 ? std::optional{std::uint8_t(n - 1)} : std::nullopt);
    });
    // `number_field` returns no response to hang a hover text on, so a second, hover-only area
    // lies over the same place.
    ui.ctx().hover_text(ui.interact(ui.make_id("live-program-tip").with(p.id), pf, gui::Sense::Hover),
                        "The program number (1-128) that selects this patch; 'by place' uses its place in the setlist");
    // One command sets both values, so a change to either passes the other along as it stands. An
    // unticked box stores no tempo.
    if (changed)
        set_tempo_program_live(a.session, p.id, sets ? std::optional{tempo} : std::nullopt,
                               program > 0 ? std::optional{std::uint8_t(program - 1)} : std::nullopt);
    // Comes after the last change, so that change is still part of the undo step this closes.
    if (ended) end_card_edit(a.session);
    // the height drawn, for the scroll area around the view
    ui.allocate_space({area.width(), y + 24 - ui.cursor().y});
}

void screen(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit) {
    // Runs before anything else in the frame reads the live set.
    repair(a.session);
    const gui::Input& in = ui.ctx().input();
    // While a text field of either toolkit wants the keyboard, arrows and the space bar belong to
    // it and must not step patches or start the song.
    const bool typing = ui.ctx().wants_text() || (kit && kit->wants_text());
    if (!typing) {
        int forward = 0, back = 0;
        bool space = false;
        // Key presses are counted and not just noted, so two presses in one frame step twice.
        // Steps forward are made before steps back, whatever order they came in; releases are
        // skipped.
        for (const gui::KeyEvent& e : in.keys) {
            if (!e.down) continue;
            if (e.key == gui::Key::Right || e.key == gui::Key::Down || e.key == gui::Key::PageDown) ++forward;
            if (e.key == gui::Key::Left || e.key == gui::Key::Up || e.key == gui::Key::PageUp) ++back;
            if (e.key == gui::Key::Space) space = true;
        }
        for (int i = 0; i < forward; ++i) step(a.session, +1);
        for (int i = 0; i < back; ++i) step(a.session, -1);
        if (space) a.toggle_play();
    }
    // leaving works also while a field has the keyboard, after the frame's steps
    for (const gui::KeyEvent& e : in.keys) {
        if (!e.down) continue;
        // Either Ctrl or Super counts as the command key. The shortcut turns the screen off,
        // forgets the open layer and returns before anything is drawn.
        const bool cmd = (e.mods & (gui::Ctrl | gui::Super)) != 0, shift = (e.mods & gui::Shift) != 0;
        if (cmd && shift && e.key == gui::letter('L')) {
            ST.on = false;
            ST.open_layer.reset();
            return;
        }
    }

    // The panels are cut off from top to bottom: in full screen the strip, the bar and the quick
    // row take 30 + 52 + 44 = 126 points, and the three columns share the height that remains.
    const gui::Rect all = ui.max_rect();
    const gui::Rgba s24 = theme::shade(t, 24), s32 = theme::shade(t, 32), line = theme::shade(t, 48);
    float y = all.min.y;
    if (a.full_screen) {
        panel(ui, {{all.min.x, y}, {all.max.x, y + TOP_STRIP}}, s24, Edge::None, line);
        y += TOP_STRIP;
    }
    const gui::Rect bar = panel(ui, {{all.min.x, y}, {all.max.x, y + TOP_BAR}}, s24, Edge::Bottom, line);
    y = bar.max.y;
    const gui::Rect quick = panel(ui, {{all.min.x, y}, {all.max.x, y + QUICK_ROW}}, s32, Edge::Bottom, line);
    y = quick.max.y;
    const gui::Rect left = panel(ui, {{all.min.x, y}, {all.min.x + LEFT_W, all.max.y}}, s32, Edge::Right, line);
    const gui::Rect right = panel(ui, {{all.max.x - RIGHT_W, y}, {all.max.x, all.max.y}}, s32, Edge::Left, line);
    const gui::Rect centre = panel(ui, {{left.max.x, y}, {right.min.x, all.max.y}}, theme::grey(t, 3), Edge::None, line);

    top_bar(a, ui, t, {{bar.min.x + 14, bar.min.y + 8}, {bar.max.x - 14, bar.max.y - 8}});
    // The inset leaves 44 - 14 = 30 points of height, enough for the row's items of 28.
    quick_sounds(a, ui, t, kit, {{quick.min.x + 14, quick.min.y + 7}, {quick.max.x - 14, quick.max.y - 7}});
    // The side columns come before the patch view, which looks up the current patch itself, so a
    // patch selected here is shown in the centre in the same frame.
    setlist_panel(a, ui, t, kit, {{left.min.x + 12, left.min.y + 12}, {left.max.x - 12, left.max.y - 12}});
    library_panel(a, ui, t, kit, {{right.min.x + 12, right.min.y + 12}, {right.max.x - 12, right.max.y - 12}});

    // the sound panel of the open layer along the foot, the patch above it
    // inside the centre's margin: its scroll bar runs down the margin's
    // inner edge and the patch scrolls within it
    const gui::Rect view = sound_dock(a, ui, t, centre);
    // When the sound panel leaves less room than the margins need, the lower right corner stops at
    // the upper left one, so the area becomes empty and not inverted.
    const gui::Rect inset{{view.min.x + CENTRE_MARGIN_X, view.min.y + CENTRE_MARGIN_Y},
                          {std::max(view.min.x + CENTRE_MARGIN_X, view.max.x - CENTRE_MARGIN_X),
                           std::max(view.min.y + CENTRE_MARGIN_Y, view.max.y - CENTRE_MARGIN_Y)}};
    // (the patch keeps clear of the scroll bar when it shows)
    ui.scroll_area(inset, "live-centre", gui::Vertical, {HANDLE_OVERHANG, 0}, [&](gui::Ui& u) {
        const gui::Rect in = u.max_rect();
        // The bar's width and 6 points are given up only in frames where the bar shows, so the
        // view's content is laid out narrower then.
        const float bar = u.vertical_bar() ? gui::Ui::SCROLL_BAR + 6 : 0.0f;
        patch_view(a, u, t, kit, {in.min, {in.max.x - bar, inset.max.y}});
    });
}

}  // namespace live
