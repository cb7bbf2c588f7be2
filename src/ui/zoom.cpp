/*
 * Draws an editor in a scaled layer and turns Ctrl + wheel, the bar's buttons and its menu into
 * changes of one float the caller owns: above 0 a zoom factor, otherwise fit. `show` fits with the
 * size measured in an earlier pass, draws, then steps the setting and stores the new measurement,
 * so the zoom it returns is the one just drawn. That value is what `bar` expects as `shown`, the
 * base of a step while the setting is fit. Measured size and wheel travel are kept in the context
 * under ids derived from `id`, which therefore has to stay the same from frame to frame.
 */
#include "ui/zoom.hpp"

#include <algorithm>
#include <cmath>

#include "ui/imgui_glue.hpp"

namespace zoom {

using gui::Rect;
using gui::Vec2;

// Rounds in physical pixels: at 1.5 pixels per point a corner at x = 10.5 is pixel 15.75, goes to
// 16 and comes back as 10.667 points. A ratio of 0 or less counts as 1, which keeps the division
// defined.
gui::Transform layer_transform(float z, Vec2 corner, float ppp) {
    const float p = ppp > 0 ? ppp : 1.0f;
    // std::round takes halves away from zero
    return {z, {std::round(corner.x * p) / p, std::round(corner.y * p) / p}};
}

bool wheel(float& setting, float& acc, float dy, float fit_factor) {
    // The negated comparison also turns away a NaN, which would otherwise stick in `acc`.
    if (!(std::fabs(dy) > 0.5f)) return false;
    const float travel = acc + dy;
    // Two frames of 25 points store 25 and then reach 50, past the 40 of WHEEL_TRAVEL: one step,
    // and the 10 left over are dropped. Travel the other way first uses up what was stored.
    if (std::fabs(travel) < WHEEL_TRAVEL) {
        acc = travel;
        return false;
    }
    // A fit setting holds no factor to step from, so the fitted one stands in and the step leaves
    // fit.
    const float base = setting > 0 ? setting : fit_factor;
    setting = travel > 0 ? step_in(base) : step_out(base);
    acc = 0;
    return true;
}

float show(gui::Ui& parent, gui::Id id, const Rect& rect, float& setting, const Editor& draw, bool scrolls) {
    gui::Context& ctx = parent.ctx();
    const gui::Input& in = ctx.input();
    const float ppp = in.pixels_per_point > 0 ? in.pixels_per_point : 1.0f;
    const Vec2 space = rect.size();
    const gui::Id natural_id = id.with("natural");
    const Vec2* stored = ctx.find<Vec2>(natural_id);
    // Until something has been measured, the rectangle's own size stands in for the editor's; the
    // check at the end asks for another frame if that was wrong.
    const Vec2 natural = stored ? *stored : space;
    const float z = effective(setting, fit(natural, space));

    // Ctrl + wheel over the rectangle (edges included) zooms instead of
    // scrolling, unless a view of the editor under the pointer zooms with it
    const Rect on_screen = parent.painter().transform().apply(rect);
    const auto pointer_inside = [&] {
        if (!in.pointer) return false;
        const Vec2 p = *in.pointer;
        return p.x >= on_screen.min.x && p.x <= on_screen.max.x && p.y >= on_screen.min.y && p.y <= on_screen.max.y &&
               !ctx.blocks(p);
    };
    const gui::Id wheel_id = id.with("wheel");
    float wheel_dy = 0;
    // The wheel is read and then cleared before the editor is laid out, or the scroll area below
    // would scroll by the same movement. The step itself waits until after drawing, so the whole
    // frame keeps one zoom.
    if ((in.mods & gui::Ctrl) && !ctx.zoom_wheel_elsewhere(wheel_id) && pointer_inside()) {
        wheel_dy = in.wheel.y * gui::Context::WHEEL_STEP;
        ctx.input_to_take().wheel = {};
    }

    const gui::Transform t = layer_transform(z, parent.painter().transform().apply(rect.min), ppp);
    // the layer is placed on the screen: undo the parent's own transform
    const gui::Transform& outer = parent.painter().transform();
    // With an outer scale of 2 and offset 100, a layer meant for screen offset 300 at scale 3 gets
    // offset (300 - 100) / 2 = 100 and scale 1.5; the parent's transform then brings it back to
    // 300 and 3.
    const gui::Transform to_parent{t.scale / outer.scale, {(t.offset.x - outer.offset.x) / outer.scale,
                                                          (t.offset.y - outer.offset.y) / outer.scale}};
    // The rectangle in the layer's own points: 600 points at zoom 2 leave 300 for the editor. The
    // minimum of 64 applies only to the scrolling form.
    const Vec2 view = scrolls ? Vec2{std::max(space.x / z, 64.0f), std::max(space.y / z, 64.0f)} : Vec2{space.x / z, space.y / z};
    Vec2 measured;
    const auto lay_out = [&](gui::Ui& content) {
        const Vec2 at = content.cursor();
        const Rect used = content.layer(Rect::everything(), gui::Transform{}, Rect{at, {at.x + 4000.0f, INFINITY}},
                                        content.id().with("editor"), [&](gui::Ui& editor) {
                                            // Saved and put back, so an editor shown inside
                                            // another one's `draw` hands the outer zoom back.
                                            const float keep = SCALE;
                                            SCALE = z;
                                            draw(editor);
                                            SCALE = keep;
                                        });
        if (used.empty()) return;
        measured = {used.max.x - at.x, used.max.y - at.y};
        // The inner layer takes no room itself, so the size it used is allocated by hand; the
        // scroll area learns the content's extent from this.
        content.allocate_space(measured);
    };
    parent.layer(rect, to_parent, Rect{{0, 0}, view}, id, [&](gui::Ui& layer) {
        if (scrolls) layer.scroll_area(Rect{{0, 0}, view}, "scroll", gui::BothAxes, lay_out);
        else lay_out(layer);
    });
    // after the editor, whose own zooming views claim Ctrl + wheel first
    if (pointer_inside()) ctx.claim_zoom_wheel(wheel_id);
    // the step zooms the editor once no view of it under the pointer claimed
    // it in this pass (the pointer may have come onto one in this frame)
    if (std::fabs(wheel_dy) > 0.5f && ctx.zoom_wheel_claimed(wheel_id)) {
        // `natural` is still the size this frame was laid out with, so a step out of fit starts
        // from this frame's fit and not from the new measurement.
        float& acc = ctx.data<float>(wheel_id);
        wheel(setting, acc, wheel_dy, fit(natural, space));
    }
    // Differences of half a point or less are ignored, so jitter in the layout cannot keep asking
    // for repaints.
    if (measured.x > 1 && measured.y > 1 && (measured - natural).length() > 0.5f) {
        ctx.data<Vec2>(natural_id) = measured;
        ctx.request_repaint();
    }
    return z;
}

// ------------------------------------------------------------ the bar

std::string percent_label(float setting, float shown) {
    // A setting of 0 with 0.873 shown gives 87%. NaN fails the comparison and falls to `shown`; an
    // infinite setting passes it and is caught on the next line. The clamp keeps the rounded
    // number within a long.
    float v = setting > 0 ? setting : shown;
    if (!std::isfinite(v)) v = std::isfinite(shown) ? shown : 1.0f;  // a broken stored value
    return std::to_string(std::lround(std::clamp(v, 0.0f, 1e6f) * 100.0f)) + "%  \u25BE";
}

// A level is ticked within half a percentage point, so 1.004 still ticks 100%, while a setting
// between two levels ticks nothing.
std::vector<MenuEntry> menu_entries(float setting) {
    std::vector<MenuEntry> out;
    for (float level : MENU_LEVELS)
        out.push_back({std::to_string(std::lround(level * 100.0f)) + "%", level,
                       setting > 0 && std::fabs(setting - level) <= 0.005f});
    out.push_back({"Fit", 0.0f, !(setting > 0)});
    return out;
}

namespace {

// A button of the bar: the label centred at `size` points in a box at
// least `min` large; filled in the accent while `selected`.
gui::Response bar_button(gui::Ui& row, std::string_view key, std::string_view label, float size, Vec2 min, Vec2 padding,
                         bool selected) {
    gui::Response r;
    row.scope([&](gui::Ui& s) {
        s.style().text_size = size;
        const Vec2 ts = s.text_size(label);
        const Vec2 box{std::max(ts.x + padding.x * 2, min.x), std::max(ts.y + padding.y * 2, min.y)};
        r = s.allocate(s.make_id(key), box, gui::Sense::Click);
        const gui::Style& st = s.style();
        // `active` is empty while nothing is pressed, hence the test before it is dereferenced.
        // The fill prefers selected over held and held over hovered.
        const bool held = s.ctx().active() && *s.ctx().active() == r.id;
        const gui::Rgba fill = selected ? st.accent : held ? st.widget_active : r.hovered ? st.widget_hover : st.widget;
        s.painter().rect_filled(r.rect, gui::Corners::same(st.rounding), fill);
        const Vec2 c = r.rect.center();
        s.text_at({c.x - ts.x * 0.5f, c.y - ts.y * 0.5f}, label, st.text);
        if (r.hovered && r.enabled) s.ctx().set_cursor(gui::Cursor::Hand);
    });
    return r;
}

// Whether the percentage menu is open, and whether it opened this frame.
struct MenuState {
    bool open = false;
    bool fresh = false;
};

}  // namespace

bool bar(gui::Ui& row, float& setting, float shown, ui::Toolkit* kit) {
    const float before = setting;
    bool changed = false;
    row.scope([&](gui::Ui& s) {
        s.style().spacing.x = 3;
        gui::Context& ctx = s.ctx();
        const gui::Response out = bar_button(s, "zoom-out", "\u2212", 11, {22, 20}, s.style().button_padding, false);
        ctx.hover_text(out, "Zoom out (Ctrl + scroll)");
        if (out.clicked) {
            setting = step_out(setting > 0 ? setting : shown);
            changed = true;
        }

        const gui::Response pct = bar_button(s, "zoom-percent", percent_label(setting, shown), 10.5f, {0, 0}, {8, 2}, false);
        ctx.hover_text(pct, "Size: 50% to 300%. Ctrl + scroll over the panel zooms too");
        // Kept across frames under the row's id. `fresh` covers the single pass in which the popup
        // is asked to open, so that a refusal in that pass is not taken for the user closing it.
        MenuState& menu = ctx.data<MenuState>(s.make_id("zoom_menu"));
        if (pct.clicked) {
            menu.open = !menu.open;
            menu.fresh = menu.open;
        }
        if (menu.open && kit) {
            const std::string name = "zoom_menu##" + std::to_string(s.make_id("zoom_menu").value);
            if (kit->begin_popup(name, {pct.rect.min.x, pct.rect.max.y + 2}, menu.fresh)) {
                kit->reserve_width(110);
                // The list is built once, after the zoom-out click was handled, so its tick
                // already follows that click.
                for (const MenuEntry& e : menu_entries(setting)) {
                    if (e.level == 0) kit->separator();
                    if (kit->entry(e.label, true, e.selected, false, e.level == 0 ? "The whole panel in view" : "")) {
                        setting = e.level;
                        changed = true;
                        menu.open = false;
                    }
                }
                kit->end_popup();
            } else if (!menu.fresh) {
                menu.open = false;  // closed by a click elsewhere or Escape
            }
        }
        menu.fresh = false;

        const gui::Response in = bar_button(s, "zoom-in", "+", 11, {22, 20}, s.style().button_padding, false);
        ctx.hover_text(in, "Zoom in (Ctrl + scroll)");
        if (in.clicked) {
            setting = step_in(setting > 0 ? setting : shown);
            changed = true;
        }

        // The highlight is worked out before this button's own click is handled, so Fit lights up
        // one frame after it is pressed.
        const gui::Response fit_button = bar_button(s, "zoom-fit", "Fit", 10.5f, {30, 20}, s.style().button_padding, !(setting > 0));
        ctx.hover_text(fit_button, "The whole panel in view");
        if (fit_button.clicked) {
            setting = 0;
            changed = true;
        }
    });
    // A click counts as a change even if the value stays the same, such as Fit while already fit.
    return changed || setting != before;
}

}  // namespace zoom
