/*
 * Paints the transport buttons. `icon_button` reserves the click area, asks `icon_plate` for shape
 * and colours, fills the plate and has `draw_icon` put the symbol on top. `icon_plate` itself
 * paints nothing.
 */
#include "ui/transport_icons.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

// Coordinates are offsets from the centre `o`. A code without a case of its own gets the disc,
// which ignores `col`: white when active, else the theme's error colour.
void draw_icon(const studio::Canvas& c, std::uint8_t code, Rgba col, bool active, Vec2 o) {
    const gui::Painter& p = c.painter;
    auto at = [&](float x, float y) { return Vec2{o.x + x, o.y + y}; };
    auto box = [&](float x0, float y0, float x1, float y1) { return Rect{at(x0, y0), at(x1, y1)}; };
    switch (code) {
        case ICON_TO_START:
            p.rect_filled(box(-7.25f, -6, -4.75f, 6), {}, col);
            p.convex({at(-4, 0), at(6, -6), at(6, 6)}, col);
            break;
        case ICON_STOP: p.rect_filled(box(-5.5f, -5.5f, 5.5f, 5.5f), gui::Corners::same(1), col); break;
        case ICON_PLAY: p.convex({at(-5, -7), at(7, 0), at(-5, 7)}, col); break;
        case ICON_PAUSE:
            p.rect_filled(box(-5.5f, -6.5f, -1.5f, 6.5f), gui::Corners::same(1), col);
            p.rect_filled(box(1.5f, -6.5f, 5.5f, 6.5f), gui::Corners::same(1), col);
            break;
        case ICON_LOOP:
            // two runs the other way round, each with its arrowhead at the end
            p.line(at(-7, -3), at(5, -3), {2.0f, col});
            p.line(at(7, 3), at(-5, 3), {2.0f, col});
            // The head's base at x = 4 lies one unit inside the shaft, which ends at 5, so no gap
            // shows between them.
            p.convex({at(4, -7), at(8, -3), at(4, 1)}, col);
            p.convex({at(-4, 7), at(-8, 3), at(-4, -1)}, col);
            break;
        case ICON_METRONOME:
            p.polyline({at(-6, 8), at(-2, -8), at(2, -8), at(6, 8)}, {1.6f, col}, true);
            p.line(at(0, 5), at(5, -5), {1.6f, col});
            break;
        default: p.circle_filled(o, 6.5f, active ? Rgba{255, 255, 255, 255} : theme::rgba(c.theme.error)); break;
    }
}

namespace {

// The graphite look's slightly blue grey of level v.
Rgba blue_grey(int v) {
    // Clamped because the offsets can leave the byte range: level 255 would give 256 in blue,
    // level 0 would give -2 in red. Level 122 becomes 120, 121, 123.
    auto ch = [](int x) { return static_cast<std::uint8_t>(std::clamp(x, 0, 255)); };
    return {ch(v - 2), ch(v - 1), ch(v + 1), 255};
}

}  // namespace

IconPlate icon_plate(const theme::Theme& t, const Rect& r, std::uint8_t code, bool active, bool hovered) {
    IconPlate o;
    // Compared as a string_view, since `==` on the bare pointers would compare addresses, not
    // text.
    if (std::string_view(t.key) == "graphite") {
        // The inset turns a 30 by 28 button into a 28 by 24 plate; the click area keeps its full
        // size.
        o.plate = {{r.min.x + 1, r.min.y + 2}, {r.max.x - 1, r.max.y - 2}};
        o.radius = 6;
        if (!active) o.fill = blue_grey(hovered ? 112 : 122);
        else if (code == ICON_LOOP) o.fill = theme::cycle(t);
        else if (code >= ICON_RECORD) o.fill = theme::rgba(t.error);
        else o.fill = blue_grey(77);
        o.icon = active ? Rgba{255, 255, 255, 255} : code >= ICON_RECORD ? theme::rgba(t.error) : Rgba{44, 44, 44, 255};
    } else {
        o.plate = r;
        o.radius = 3;
        // Hovering changes the fill of inactive buttons only. The 0.15 mix moves each channel 15%
        // of the way: 200 toward 100 gives 185.
        if (active && code >= ICON_RECORD) o.fill = theme::rgba(t.error);
        else if (active) {
            // the accent a little toward the plate's grey
            o.fill = theme::mix(theme::accent(t), theme::grey(t, 2), 0.15f);
        } else o.fill = hovered ? theme::shade(t, 54) : theme::grey(t, 2);
        o.icon = active ? theme::rgba(t.on_accent) : theme::grey(t, 8);
    }
    return o;
}

gui::Response icon_button(gui::Ui& ui, const theme::Theme& t, std::uint8_t code, bool active, std::string_view hover) {
    // The hover text is part of the id, so buttons under one parent need different texts to stay
    // distinct. Allocation comes first because the plate depends on the hovered state it returns.
    gui::Response r = ui.allocate(ui.make_id("icon-button").with(hover), {30, 28}, gui::Sense::Click);
    const IconPlate pl = icon_plate(t, r.rect, code, active, r.hovered);
    ui.painter().rect_filled(pl.plate, gui::Corners::same(pl.radius), pl.fill);
    draw_icon({ui.painter(), ui.ctx(), t}, code, pl.icon, active, r.rect.center());
    if (!hover.empty()) ui.ctx().hover_text(r, std::string(hover));
    return r;
}

}  // namespace ui
