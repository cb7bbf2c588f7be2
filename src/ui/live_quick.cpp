/*
 * Draws the quick sounds row for one frame and carries out what was pressed in it. A layout pass
 * measures the words and fixes the place of the row's items, then the items get their interaction
 * and paint over those places. A press on a role or on Keep is noted while drawing and acted on
 * once the row is complete. The genre is stored straight from its popup instead, so `shown`, read
 * at the start, still holds the former genre for the rest of that frame.
 */
#include "ui/live_quick.hpp"

#include <algorithm>
#include <string_view>

#include "edit/live_cmd.hpp"
#include "edit/quick_cmd.hpp"
#include "ui/imgui_glue.hpp"

namespace live {

namespace {

// GAP is the space, edge to edge, before the first role and before Keep;
// the other items stand the toolkit's item spacing apart.
constexpr float CAPTION_SIZE = 11, ROLE_SIZE = 13, ITEM_H = 28, GENRE_W = 130, GAP = 6, PAD_X = 11;

// The size of `s` at `points`, and drawing it there, centred in `r` or
// left-aligned on `r`'s middle.
gui::Vec2 measured(gui::Ui& ui, std::string_view s, float points) {
    // The size is set on the scope's own `u`, and the result leaves through the captured `v`.
    gui::Vec2 v;
    ui.scope([&](gui::Ui& u) {
        u.style().text_size = points;
        v = u.text_size(s);
    });
    return v;
}
void label_in(gui::Ui& ui, const gui::Rect& r, std::string_view s, float points, gui::Rgba ink, bool centred) {
    ui.scope([&](gui::Ui& u) {
        u.style().text_size = points;
        // `text_at` takes the top left corner, so half the text's size is taken off the middle:
        // words 16 high in an item 28 high start 6 points below its top. Nothing here shortens
        // words wider than `r`.
        const gui::Vec2 sz = u.text_size(s);
        u.text_at({centred ? r.center().x - sz.x / 2 : r.min.x, r.center().y - sz.y / 2}, s, ink);
    });
}

// A button over `r`: filled with the accent while `on`, lighter under the pointer.
gui::Response quick_button(gui::Ui& ui, const theme::Theme& t, const gui::Rect& r, std::string_view key,
                           std::string_view label, float points, bool on) {
    // The id comes from `key`, not from the label, so keys must differ within the row.
    const gui::Response resp = ui.interact(ui.make_id(key), r, gui::Sense::Click);
    gui::Rgba fill = on ? theme::accent(t) : resp.hovered ? ui.style().widget_hover : ui.style().widget;
    // The accent takes precedence over the hover colour, so a lit button shows the pointer by
    // mixing in 8% white.
    if (on && resp.hovered) fill = theme::mix(fill, {255, 255, 255, 255}, 0.08f);
    ui.painter().rect_filled(r, gui::Corners::same(ui.style().rounding), fill);
    label_in(ui, r, label, points, on ? theme::rgba(t.on_accent) : ui.style().text, true);
    return resp;
}

}  // namespace

// Works from left to right, `x` being where the next item starts. Nothing wraps when `area` is too
// narrow; the items then run past its right edge.
QuickLayout quick_layout(gui::Ui& ui, const gui::Rect& area, bool keep) {
    QuickLayout l;
    const float spacing = ui.style().spacing.x;
    const float cy = area.center().y;
    const auto item = [&](float x, float w) { return gui::Rect{{x, cy - ITEM_H / 2}, {x + w, cy + ITEM_H / 2}}; };
    const gui::Vec2 cap = measured(ui, "QUICK SOUNDS", CAPTION_SIZE);
    float x = area.min.x;
    l.caption = {{x, cy - cap.y / 2}, {x + cap.x, cy + cap.y / 2}};
    x = l.caption.max.x + spacing;
    l.genre = item(x, GENRE_W);
    x = l.genre.max.x + GAP;
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i) {
        // Measured at the size the button is drawn with, plus the padding on both sides: a label
        // 40 wide gives 40 + 2 * 11 = 62.
        const float w = measured(ui, dice::Role(dice::Role::Value(i)).label(), ROLE_SIZE).x + 2 * PAD_X;
        l.roles[i] = item(x, w);
        x = l.roles[i].max.x + spacing;
    }
    // Starts from the last role's edge and not from `x`, which already has the item spacing added.
    if (keep) l.keep = item(l.roles.back().max.x + GAP, measured(ui, "Keep", ui.style().text_size).x + 2 * PAD_X);
    return l;
}

std::string role_hover(dice::Role r, const std::string& shown) {
    std::string s = r == dice::Role::Any ? std::string("A random sound of any kind from the built-in instruments")
                                         : "A random " + r.lowered() + " sound";
    // EVERYTHING stands for no choice of genre and adds nothing; for "Jazz" the text ends in " for
    // Jazz".
    if (shown != EVERYTHING) s += " for " + shown;
    return s;
}

void genre_menu(app::App& a, ui::Toolkit& kit) {
    // Read once before the loop, so the selected mark stays on one line even when an entry stores
    // another genre.
    const std::string shown = shown_genre(a.project.live.genre);
    for (const char* g : GENRE_CHOICES)
        if (kit.entry(g, true, shown == g, false, {})) set_quick_genre(a.session, g);
}

void quick_sounds(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area) {
    const LiveSet& ls = a.project.live;
    const LivePatch* cur = ls.current ? patch(ls, *ls.current) : nullptr;
    const std::optional<dice::Role> rolled = cur ? dice::Role::of(cur->dice) : std::nullopt;
    const std::string shown = shown_genre(ls.genre);
    // The 0 for no patch does not reach `dice::keep`: Keep is laid out only when `rolled` has a
    // value, which needs `cur`.
    const std::uint64_t cur_id = cur ? cur->id : 0;
    const QuickLayout l = quick_layout(ui, area, rolled.has_value());

    // the caption
    const gui::Response cap = ui.interact(ui.make_id("live-quick-caption"), l.caption, gui::Sense::Hover);
    label_in(ui, l.caption, "QUICK SOUNDS", CAPTION_SIZE, theme::grey(t, 9), false);
    ui.ctx().hover_text(cap, "A random sound from the built-in instruments, for the role you press, in the genre you "
                             "choose. Press again for another; Keep makes it a patch of its own.");

    // the genre chooser
    const gui::Response gr = ui.interact(ui.make_id("live-quick-genre"), l.genre, gui::Sense::Click);
    ui.painter().rect_filled(l.genre, gui::Corners::same(ui.style().rounding),
                             gr.hovered ? ui.style().widget_hover : ui.style().widget);
    label_in(ui, {{l.genre.min.x + 9, l.genre.min.y}, {l.genre.max.x - 20, l.genre.max.y}}, shown, ROLE_SIZE, ui.style().text,
             false);
    label_in(ui, {{l.genre.max.x - 18, l.genre.min.y}, l.genre.max}, "\u25BE", ROLE_SIZE, theme::shade(t, 150), false);
    // Headless there is no kit, and the chooser is drawn without its list.
    if (kit && kit->begin_popup("live-quick-genre", {l.genre.min.x, l.genre.max.y}, gr.clicked)) {
        kit->reserve_width(GENRE_W);
        genre_menu(a, *kit);
        kit->end_popup();
    }

    // the roles, and Keep while the current patch was rolled
    std::optional<dice::Role> roll;
    for (std::size_t i = 0; i < dice::ROLE_COUNT; ++i) {
        const dice::Role r{dice::Role::Value(i)};
        // An empty `rolled` equals no role, so a patch that was not rolled lights none of the
        // buttons.
        const gui::Response b = quick_button(ui, t, l.roles[i], std::string("live-quick-") + r.key(), r.label(), ROLE_SIZE,
                                             rolled == r);
        ui.ctx().hover_text(b, role_hover(r, shown));
        if (b.clicked) roll = r;
    }
    bool keep = false;
    if (l.keep) {
        const gui::Response k = quick_button(ui, t, *l.keep, "live-quick-keep", "Keep", ui.style().text_size, false);
        ui.ctx().hover_text(k, "Keep this sound as a patch of its own (and in the setlist shown): the next roll will not change it");
        keep = k.clicked;
    }
    if (roll) a.status = dice::roll(a, *roll, shown).text;
    // The status line is left as it was when nothing was kept.
    if (keep && dice::keep(a, cur_id).kept) a.status = "Kept as a patch";
}

}  // namespace live
