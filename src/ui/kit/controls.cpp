// Segmented choosers, LED switches, steppers, key-cap buttons and captions.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <utility>

#include "ui/gui/chooser.hpp"
#include "ui/gui/typed_number.hpp"
#include "ui/gui/menu.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/text.hpp"

namespace device {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::Anchor;
using studio::HAlign;
using studio::VAlign;

namespace {


// Both looks get the plain theme here; the skinned branches choose their inks themselves from the
// finish and the key colours.
studio::Canvas canvas(gui::Ui& ui) { return {ui.painter(), ui.ctx(), plain_theme()}; }

// A click, or Enter or Space while it has the focus.
bool activated(gui::Context& ctx, const gui::Response& r) {
    if (r.clicked) return true;
    // A disabled control ignores the keys even while it still holds the focus.
    if (!r.has_focus || !r.enabled) return false;
    // Key events are only read here, not consumed, so the focus test above is what keeps one Enter
    // from working every control of the panel. Releases are passed over, so one press does not
    // count twice.
    for (const auto& k : ctx.input().keys)
        if (k.down && (k.key == gui::Key::Enter || k.key == gui::Key::Space)) return true;
    return false;
}

// A switch's glow: a disc of the colour at `alpha`, premultiplied in linear light.
void led_glow(const gui::Painter& p, Vec2 c, float radius, Rgba colour, std::uint8_t alpha) {
    // The colour's own alpha is replaced by 255 first, so it plays no part in the strength of the
    // glow.
    p.circle_filled_premultiplied(c, radius, studio::at_alpha({colour.r, colour.g, colour.b, 255}, alpha));
}

}  // namespace

// Lays out, draws and tests the segments in one pass from left to right. The pick is only
// returned: `selected` is a copy, so the caller has to store the index for the choice to last into
// the next frame. `accent` colours the chosen segment of the plain look alone; the skinned keys
// use the key print.
std::optional<std::size_t> segmented_index(gui::Ui& ui, gui::Id source, std::optional<std::size_t> selected,
                                           std::size_t count, const std::function<std::string(std::size_t)>& label,
                                           const Icon* icon, Rgba accent, float width) {
    const Rect strip = ui.allocate_space({width, 22.0f});
    const float x0 = strip.min.x, t = strip.min.y, b = t + 22.0f;
    // Read once per call, so that ground, segments and text all come from the same look.
    const bool skinned = skin::ON;
    const auto& p = ui.painter();
    const studio::Canvas cv = canvas(ui);
    if (!skinned) {
        p.rect_filled(strip, gui::Corners::same(4), shade(20));
        p.rect_stroke(strip, gui::Corners::same(4), {1.0f, shade(50)});
    }
    std::optional<std::size_t> picked;
    // With no options the strip still takes its space, and in the plain look shows its ground;
    // leaving here keeps the zero count out of the division below.
    if (count == 0) return picked;
    // All segments are equally wide whatever their labels: a width of 120 with 3 options gives 40
    // each, and option 1 spans x0 + 40 to x0 + 80.
    const float s = width / float(count);
    const gui::Id seg = gui::Id::root().with("seg").with(source.value);
    for (std::size_t i = 0; i < count; ++i) {
        const float xi = x0 + s * float(i);
        const Rect cell{{xi, t}, {xi + s, b}};
        // The interaction covers the whole cell, while the drawn key or fill is inset, so the
        // narrow gaps between segments still take clicks.
        const gui::Response r = ui.interact(seg.with(std::uint64_t(i)), cell, gui::Sense::Click);
        const bool on = selected && *selected == i;
        // Asked for on every segment even when an icon is drawn, since the name is then the hover
        // text.
        const std::string name = label(i);
        Rgba print;
        if (skinned) {
            skin::key(cv, {{xi + 1.5f, t}, {xi + s - 1.5f, b}}, on, r.hovered);
            print = on ? skin::lerp(KEY_PRINT, WHITE, 0.4f) : skin::alpha(KEY_PRINT, r.hovered ? 230 : 170);
            if (icon) {
                (*icon)(p, {{xi + 1.5f + 0.24f * s, t + 9.0f}, {xi + s - 1.5f - 0.24f * s, t + 17.0f}}, i, print);
                ui.ctx().hover_text(r, name);
            } else {
                studio::text(cv, {(xi + xi + s) / 2.0f, t + 13.0f}, {HAlign::Center, VAlign::Center}, name, "proportional", 9.5f,
                             print);
            }
        } else {
            const Rect inset{{xi + 2.0f, t + 2.0f}, {xi + s - 2.0f, b - 2.0f}};
            if (on) {
                p.rect_filled(inset, gui::Corners::same(3), accent);
                print = on_accent();
            } else {
                if (r.hovered) p.rect_filled(inset, gui::Corners::same(3), shade(46));
                // The divider belongs to the left edge of a segment. It is left out beside the
                // filled segment on either side: the filled one takes the other branch and draws
                // none, and its right-hand neighbour skips its own.
                const bool left_on = selected && i > 0 && *selected == i - 1;
                if (i > 0 && !left_on) p.line({xi, t + 5.0f}, {xi, b - 5.0f}, {1.0f, shade(50)});
                print = r.hovered ? bright_text() : text();
            }
            if (icon) {
                (*icon)(p, {{xi + 0.22f * s, t + 6.0f}, {xi + s - 0.22f * s, b - 6.0f}}, i, print);
                ui.ctx().hover_text(r, name);
            } else {
                studio::text(cv, {(xi + xi + s) / 2.0f, t + 11.0f}, {HAlign::Center, VAlign::Center}, name, "proportional", 10.5f,
                             print);
            }
        }
        if (r.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
        // `on` was taken before the drawing, so a press on the segment already selected reports
        // nothing.
        if (activated(ui.ctx(), r) && !on) {
            picked = i;
            // Segments further right in this pass already see the new choice; those already drawn,
            // this one included, show it when the caller passes the new index back.
            selected = i;
        }
    }
    return picked;
}

// Must leave room for what `toggle` draws: the label starts 21 points in when skinned and 19 when
// plain, so 26 leaves at least 5 points after it. The skinned label is drawn at 10 points but
// measured at 10.5, so the switch keeps one width in both looks.
float toggle_width(gui::Context& ctx, std::string_view label) {
    return (label.empty() ? 0.0f : studio::measure(ctx, label, "proportional", 10.5f).x) + 26.0f;
}

// Draws the state it was given and flips it last, so a click shows in the next frame. The return
// value is the only report of the flip; the caller sets its own change flags from it.
bool toggle(gui::Ui& ui, gui::Id key, bool& value, std::string_view label, Rgba colour, bool enabled) {
    const bool skinned = skin::ON;
    const skin::Finish& f = skin::current();
    // The finish decides the colour of a skinned LED; the caller's colour counts in the plain look
    // only.
    if (skinned) colour = f.accent;
    const Rect r = ui.allocate_space({toggle_width(ui.ctx(), label), 18.0f});
    const gui::Response resp = ui.interact(key, r, enabled ? gui::Sense::Click : gui::Sense::Hover);
    // A disabled switch shows as off even when `value` is true, but the value itself is left alone
    // and lights again once the switch is enabled.
    const bool lit = value && enabled;
    const bool hovered = resp.hovered && enabled;
    const float cy = r.center().y, x0 = r.min.x;
    const auto& p = ui.painter();
    const studio::Canvas cv = canvas(ui);
    if (skinned) {
        skin::key(cv, {{x0, cy - 7.0f}, {x0 + 16.0f, cy + 7.0f}}, false, hovered);
        if (lit) {
            led_glow(p, {x0 + 8.0f, cy}, 5.5f, colour, 70);
            p.circle_filled({x0 + 8.0f, cy}, 2.6f, skin::lerp(colour, WHITE, 0.4f));
        } else {
            p.circle_filled({x0 + 8.0f, cy}, 2.4f, theme::rgba(0x1E1A16));
        }
        const Rgba lc = !enabled ? skin::FAINT() : lit ? f.print : f.faint_print;
        studio::text(cv, {x0 + 21.0f, cy}, {HAlign::Left, VAlign::Center}, label, "proportional", 10.0f, lc);
    } else {
        // Lit wins over hovered, so a switch that is on does not change its fill under the
        // pointer.
        const Rgba fill = lit ? theme::mix(shade(36), colour, 0.22f) : hovered ? shade(46) : shade(20);
        p.rect_filled(r, gui::Corners::same(9), fill);
        p.rect_stroke(r, gui::Corners::same(9), {1.0f, lit ? theme::mix(shade(50), colour, 0.6f) : shade(50)});
        if (lit) {
            led_glow(p, {x0 + 10.0f, cy}, 6.0f, colour, 50);
            p.circle_filled({x0 + 10.0f, cy}, 3.5f, colour);
        } else {
            p.circle_filled({x0 + 10.0f, cy}, 3.5f, theme::rgba(0x404048));
        }
        const Rgba lc = !enabled ? dim_text() : lit ? bright_text() : text();
        studio::text(cv, {x0 + 19.0f, cy}, {HAlign::Left, VAlign::Center}, label, "proportional", 10.5f, lc);
    }
    if (hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    if (enabled && activated(ui.ctx(), resp)) {
        value = !value;
        return true;
    }
    return false;
}

// Gathers arrow presses and drag steps in one wide integer, then clamps and stores once at the
// end. `min` must not exceed `max`. The clamp runs in every frame, so a stored value outside the
// range is pulled in, and reported as a change, without any input.
bool stepper(gui::Ui& ui, gui::Id key, std::int32_t& value, std::int32_t min, std::int32_t max, const Label& format,
             float width) {
    const Rect r = ui.allocate_space({width, 20.0f});
    const std::int32_t old = value;
    const bool skinned = skin::ON;
    const auto& p = ui.painter();
    const studio::Canvas cv = canvas(ui);
    const float x0 = r.min.x, x1 = r.max.x, cy = r.center().y;
    if (skinned) {
        skin::well(cv, r, 3);
    } else {
        p.rect_filled(r, gui::Corners::same(4), shade(20));
        p.rect_stroke(r, gui::Corners::same(4), {1.0f, shade(50)});
    }
    const gui::Id base = gui::Id::root().with("step").with(key.value);
    // 64 bits wide, so that a step up from the largest 32-bit value, or down from the smallest,
    // reaches the clamp without overflowing.
    std::int64_t v = value;
    for (int step : {-1, 1}) {
        const Rect br = step < 0 ? Rect{{x0, r.min.y}, {x0 + 18.0f, r.max.y}} : Rect{{x1 - 18.0f, r.min.y}, {x1, r.max.y}};
        // The step itself tells the ids apart: 1 for up, -1 widened to 64 set bits for down, and 0
        // for the drag field between them.
        const gui::Response b = ui.interact(base.with(std::uint64_t(std::int64_t(step))), br, gui::Sense::Click);
        if (skinned) {
            const Rect cap = br.shrink(1.5f);
            skin::key(cv, cap, false, b.hovered);
            const Vec2 c = cap.center();
            const float s = float(step);
            // `s` mirrors the triangle: for a step of 1 the tip lies 3 points right of the centre
            // and the base 2 points left, for -1 the other way round.
            p.convex({{c.x + 3.0f * s, c.y}, {c.x - 2.0f * s, c.y - 3.5f}, {c.x - 2.0f * s, c.y + 3.5f}}, KEY_PRINT);
        } else {
            studio::text(cv, br.center(), {HAlign::Center, VAlign::Center}, step < 0 ? "\xE2\x80\xB9" : "\xE2\x80\xBA",
                         "proportional", 14.0f, b.hovered ? bright_text() : text());
        }
        if (b.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
        if (activated(ui.ctx(), b)) v += step;
    }
    const Rect mid{{x0 + 18.0f, r.min.y}, {x1 - 18.0f, r.max.y}};
    const gui::Response drag = ui.interact(base.with(std::uint64_t(0)), mid, gui::Sense::Drag);
    if (drag.dragged) {
        // Movement too small for a whole step is kept between frames; without it a slow drag of a
        // few points a frame would never move the value.
        float& rest = ui.ctx().data<float>(gui::Id::root().with("step-rest").with(key.value));
        rest += drag.drag_delta.x;
        // Truncation works toward zero, so both directions need a full 8 points. From a rest of 0,
        // a move of 19 points gives 2 steps and leaves 3; a move of -5 then leaves -2 and no step.
        const float n = std::trunc(rest / 8.0f);
        rest -= 8.0f * n;
        v += std::int64_t(n);
    }
    if (drag.hovered || drag.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    value = std::int32_t(std::clamp<std::int64_t>(v, min, max));
    // Formatted after the clamp, so the text shows this frame's new value at once.
    const std::string shown = format ? format(value) : std::to_string(value);
    if (skinned)
        studio::text(cv, mid.center(), {HAlign::Center, VAlign::Center}, shown, "monospace", 10.0f,
                     skin::lerp(skin::current().screen, WHITE, 0.25f));
    else
        studio::text(cv, mid.center(), {HAlign::Center, VAlign::Center}, shown, "proportional", 11.0f, bright_text());
    (void)cy;
    return value != old;
}

namespace {

// The closed face of a drop-down: its ground, the text it shows and the chevron.
void drop_face(gui::Ui& u, const Rect& r, const std::string& text, bool hovered, bool open, bool skinned) {
    const auto& p = u.painter();
    const studio::Canvas cv = canvas(u);
    if (skinned) {
        skin::well(cv, r, 3);
    } else {
        p.rect_filled(r, gui::Corners::same(4), open ? shade(36) : hovered ? shade(28) : shade(20));
        p.rect_stroke(r, gui::Corners::same(4), {1.0f, open || hovered ? shade(70) : shade(50)});
    }
    const Rgba ink = skinned ? skin::lerp(skin::current().screen, WHITE, 0.25f) : bright_text();
    // Text starts 8 points in and may take the width less 24, so it ends at least 16 points before
    // the right edge; the chevron's left tip is 13.5 points from it. Font and size here must match
    // the ones drawn with below, or the fitted text could run into the chevron.
    const std::string fitted = studio::fit(u.ctx(), text, skinned ? "monospace" : "proportional", skinned ? 10.0f : 11.0f,
                                           r.width() - 24.0f);
    studio::text(cv, {r.min.x + 8.0f, r.center().y}, {HAlign::Left, VAlign::Center}, fitted,
                 skinned ? "monospace" : "proportional", skinned ? 10.0f : 11.0f, ink);
    // the drop-down's chevron
    const Vec2 c{r.max.x - 10.0f, r.center().y};
    const Rgba mark = hovered || open ? ink : (skinned ? KEY_PRINT : device::text());
    p.line({c.x - 3.5f, c.y - 1.5f}, {c.x, c.y + 2.0f}, {1.3f, mark});
    p.line({c.x, c.y + 2.0f}, {c.x + 3.5f, c.y - 1.5f}, {1.3f, mark});
}

// The style a drop-down and its open list are drawn with.
void drop_style(gui::Ui& u) {
    gui::Style& st = u.style();
    st.text_size = 11.0f;
    st.text = bright_text();
    st.weak_text = device::text();
    st.widget = shade(36);
    st.rounding = 3.0f;
}

}  // namespace

std::optional<std::size_t> chooser(gui::Ui& ui, gui::Id key, std::size_t index, const std::vector<std::string>& items,
                                   float width, float height, const std::string& shown, std::size_t rows,
                                   const std::string& hover, float list_width, const std::vector<gui::RowStyle>& row_styles) {
    const bool skinned = skin::ON;
    gui::ChooserLook look;
    look.width = width;
    look.list_width = list_width;
    look.row_styles = row_styles;
    look.height = height;
    look.rows = rows;
    look.shown = shown;
    // Captures the local `skinned` by reference, so the look must not be kept beyond this call.
    look.face = [&](gui::Ui& u, const Rect& r, const std::string& text, bool hovered, bool open) {
        drop_face(u, r, text, hovered, open, skinned);
    };
    // Declared outside the scope because the face's response is still needed for the hover text
    // afterwards.
    gui::Choice c;
    ui.scope([&](gui::Ui& u) {
        // The style comes first, since the face and the list are drawn with it.
        drop_style(u);
        look.list_fill = shade(16);
        look.list_edge = shade(60);
        // An index past the end is handed on as -1, for no current item, so a stale index after
        // the list has shrunk does not point at a wrong row.
        c = gui::chooser(u, gui::Id::root().with("choose").with(key.value),
                         items, index < items.size() ? int(index) : -1, look);
    });
    if (!hover.empty()) ui.ctx().hover_text(c.face, hover);
    if (c.chosen) return std::size_t(*c.chosen);
    return std::nullopt;
}

// Unlike `chooser` it returns no pick: `list` adds the entries and acts on them itself, and the
// result only tells whether the menu shows. The same id serves the face and the menu, which is how
// the open state is found again each frame.
bool drop_down(gui::Ui& ui, gui::Id key, const std::string& shown, float width, const std::function<void(gui::Menu&)>& list,
               float height, const std::string& hover) {
    const bool skinned = skin::ON;
    bool open = false;
    ui.scope([&](gui::Ui& u) {
        drop_style(u);
        gui::Context& ctx = u.ctx();
        const gui::Id id = gui::Id::root().with("drop-down").with(key.value);
        const gui::Response face = u.allocate(id, {width, height}, u.enabled() ? gui::Sense::Click : gui::Sense::Hover);
        // (a click on the face while the list shows is a press outside it, which closes it)
        if (!gui::menu_is_open(ctx, id) && activated(ctx, face))
            gui::open_menu_under(ctx, id, u.painter().transform().apply(face.rect));
        if (face.hovered && face.enabled) ctx.set_cursor(gui::Cursor::Hand);
        if (!hover.empty()) ctx.hover_text(face, hover);
        // The open state is asked for again here, after a press may have opened the list, rather
        // than reusing the answer from before it.
        drop_face(u, face.rect, shown, face.hovered, gui::menu_is_open(ctx, id), skinned);
        // the list as a chooser's: the lit row in the accent, the chosen one raised, the others dimmed
        gui::MenuLook look;
        look.width = width;
        look.pad = 4;
        look.row = height;
        look.fill = shade(16);
        look.edge = shade(60);
        look.entry = [](gui::Ui& l, const Rect& r, std::string_view label, bool lit, bool, bool selected) {
            const gui::Style& s = l.style();
            if (lit) l.painter().rect_filled(r, gui::Corners::same(s.rounding), s.accent.alpha(0.45f));
            else if (selected) l.painter().rect_filled(r, gui::Corners::same(s.rounding), s.widget);
            const Vec2 ts = l.text_size(label);
            l.text_at({r.min.x + s.button_padding.x, r.center().y - ts.y * 0.5f}, label, lit || selected ? s.text : s.weak_text);
        };
        open = gui::menu(u, id, look, [&](gui::Menu& m) {
            // Rows touch, without gaps between them. This has to be set before `list` adds its
            // entries.
            m.ui().style().spacing.y = 0;
            list(m);
        });
    });
    return open;
}

namespace {

// Takes spaces and tabs off both ends: in "  12 ms " the first other character is at 2 and the
// last at 6, which leaves the 5 characters "12 ms". Text of blanks alone gives an empty view. The
// result points into the caller's text.
std::string_view blanks_off(std::string_view s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

// Strips in a fixed order: outer blanks, the unit, the blanks before the unit, then a plus. With
// the unit "dB", " +3.0 db " becomes "+3.0 db", "+3.0", "3.0" and gives 3. With the unit "s", "12
// ms" leaves "12 m", which is refused rather than read as 12.
std::optional<float> read_number(std::string_view text, std::string_view unit) {
    std::string_view s = blanks_off(text);
    if (!unit.empty() && s.size() >= unit.size()) {
        const std::string_view tail = s.substr(s.size() - unit.size());
        const bool same = std::equal(tail.begin(), tail.end(), unit.begin(), [](char a, char b) {
            // The casts matter: `tolower` is undefined for negative values, which a plain char of
            // a non-ASCII letter can have.
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
        if (same) s = blanks_off(s.substr(0, s.size() - unit.size()));
    }
    // from_chars takes a leading minus only: a plus is dropped first, and
    // a sign after it is no number
    const bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    // Also catches a text that held nothing but the unit or a lone plus.
    if (s.empty() || (plus && s.front() == '-')) return std::nullopt;
    double v = 0;
    // The fixed format takes no exponent, so "1e3" stops at the "e" and fails the test for the end
    // of the text.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // The whole text must have been used. `from_chars` also accepts words such as "inf" and "nan",
    // which the last test turns away.
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return float(v);
}

// Has two modes, chosen by the typing state kept in the context under the field's id. While typing
// is on, the text field replaces the drag field entirely; otherwise the field drags, and with
// `read` a plain click starts the typing. `ended` is only ever set to true, so the caller clears
// it beforehand.
bool drag_value(gui::Ui& ui, gui::Id key, float& value, float min, float max, float per_point,
                const std::function<std::string(float)>& format, float width, bool* ended, const ReadValue& read) {
    const Rect r = ui.allocate_space({width, 20.0f});
    const bool skinned = skin::ON;
    const studio::Canvas cv = canvas(ui);
    const gui::Id id = gui::Id::root().with("drag-value").with(key.value);
    // A zero or negative `per_point` would make the rounding divide by zero or run on a negative
    // step; rounding then falls back to whole numbers.
    const double step = per_point > 0 ? double(per_point) : 1.0;
    // Rounds first and clamps second, because rounding can step over a bound: with steps of 2 in 0
    // to 5, 5 rounds to 6 and is brought back to 5. A bound can thus be reached although it is no
    // multiple of the step.
    const auto held = [&](double v) { return float(std::clamp(std::round(v / step) * step, double(min), double(max))); };
    const auto shown_of = [&](float v) { return format ? format(v) : std::to_string(v); };
    const float old = value;
    gui::NumberTyping& typing = ui.ctx().data<gui::NumberTyping>(id.with("typing"));
    if (read && typing.on) {
        gui::Style style = ui.style();
        style.text_size = skinned ? 10.0f : 11.0f;
        style.family = skinned ? "monospace" : "proportional";
        style.button_padding = {6, 3};
        style.interact_height = r.height();
        // No text means the typing has yielded nothing to take in this frame, and the value stays.
        // Text that `read` refuses leaves the value too, and `ended` unset.
        if (const auto text = gui::type_number(ui, id, r, style, typing))
            if (const auto got = read(*text)) {
                value = held(*got);
                if (ended) *ended = true;
            }
        // Leaves before the drag code, so the field is not dragged or drawn a second time under
        // the text being typed.
        return value != old;
    }
    // Clicks are asked for only when there is a reader; without one the field senses drags alone.
    const gui::Response d = ui.interact(id, r, read ? gui::Sense::ClickAndDrag : gui::Sense::Drag);
    // The unrounded value the drag has reached, so slow drags add up; a drag
    // starts from the stored value held to the range.
    double& reached = ui.ctx().data<double>(id.with("reached"));
    // A value that is not finite starts from `min`, as clamping a NaN would return it and every
    // later sum would stay NaN.
    if (d.drag_started) reached = std::clamp(std::isfinite(value) ? value : min, min, max);
    // Without movement nothing is written, so merely holding the button does not pull in or round
    // a stored value.
    if (d.dragged && (d.drag_delta.x != 0 || d.drag_delta.y != 0)) {
        // Screen y grows downward, so subtracting it makes an upward drag raise the value. With a
        // step of 1 from 10, two frames of 0.4 points reach 10.4 and 10.8: the value stays 10,
        // then becomes 11. The sum is clamped as well, so a drag past a bound responds at once
        // when it turns back.
        reached = std::clamp(reached + double(per_point) * double(d.drag_delta.x - d.drag_delta.y), double(min),
                             double(max));
        value = held(reached);
    }
    if (ended && d.drag_stopped) *ended = true;
    if (read && d.clicked) {
        // Typing starts from the text as shown, so `read` should understand what `format` writes,
        // its unit included. Taking that text unchanged stores the number as displayed, which can
        // be coarser than the stored one.
        gui::begin_typing(typing, shown_of(value));
        // This frame still draws the drag field; the text field appears in the next, which has to
        // be asked for.
        ui.ctx().request_repaint();
    }
    if (d.hovered || d.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    const bool lit = d.hovered || d.dragged;
    if (skinned) {
        skin::well(cv, r, 3);
    } else {
        ui.painter().rect_filled(r, gui::Corners::same(4), shade(lit ? 30 : 20));
        ui.painter().rect_stroke(r, gui::Corners::same(4), {1.0f, shade(50)});
    }
    const std::string shown = shown_of(value);
    if (skinned)
        studio::text(cv, r.center(), {HAlign::Center, VAlign::Center}, shown, "monospace", 10.0f,
                     skin::lerp(skin::current().screen, WHITE, 0.25f));
    else
        studio::text(cv, r.center(), {HAlign::Center, VAlign::Center}, shown, "proportional", 11.0f, bright_text());
    return value != old;
}

gui::Response button(gui::Ui& ui, std::string_view label) {
    // Measured at the plain look's size for both looks, so a button does not change its width with
    // the finish.
    const float lw = studio::measure(ui.ctx(), label, "proportional", 10.5f).x;
    const gui::Id id = ui.unique_id().with("button").with(label);
    const gui::Response r = ui.allocate(id, {lw + 14.0f, 18.0f}, gui::Sense::Click);
    const studio::Canvas cv = canvas(ui);
    if (skin::ON) {
        skin::key(cv, r.rect, false, r.hovered);
        studio::text(cv, r.rect.center(), {HAlign::Center, VAlign::Center}, label, "proportional", 10.0f,
                     r.hovered ? WHITE : KEY_PRINT);
    } else {
        ui.painter().rect_filled(r.rect, gui::Corners::same(4), r.hovered ? theme::rgba(0x38383F) : shade(46));
        studio::text(cv, r.rect.center(), {HAlign::Center, VAlign::Center}, label, "proportional", 10.5f,
                     r.hovered ? bright_text() : text());
    }
    if (r.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    return r;
}

// Fills each line word by word for as long as the upper-case text, letter spacing included, fits.
// A single word wider than the line is not split and stands on a line of its own. If "A B"
// measures 90 and "A B C" 110 for a width of 100, the lines are "A B" and "C".
std::vector<std::string> caption_lines(gui::Context& ctx, std::string_view text, float width) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    // Put in upper case before measuring, as capitals are wider and are what gets drawn.
    const std::string up = kit::upper(text);
    const float w = std::max(width, 40.0f);
    std::string line;
    // Tells the first word from a later one; an empty `line` would not do, since a leading space
    // makes the first word empty.
    bool started = false;
    std::size_t from = 0;
    while (from <= up.size()) {
        const std::size_t sp = up.find(' ', from);
        const std::string word = up.substr(from, sp == std::string::npos ? std::string::npos : sp - from);
        if (!started) {
            line = word;
            started = true;
        } else {
            std::string candidate = line + " " + word;
            // Size 8 and spacing 1.2 must stay the same as in `caption`, which draws these lines,
            // or they would break at the wrong places.
            if (skin::spaced_width(ctx, candidate, 8.0f, 1.2f) > w) {
                lines.push_back(std::move(line));
                line = word;
            } else {
                line = std::move(candidate);
            }
        }
        if (sp == std::string::npos) break;
        from = sp + 1;
    }
    if (started && !line.empty()) lines.push_back(std::move(line));
    return lines;
}

void caption(gui::Ui& ui, std::string_view text_in) {
    if (!skin::ON) {
        // The style is changed in place, so it is kept here and put back before the return;
        // otherwise later labels of the caller would take on the caption's size and colour.
        gui::Style keep = ui.style();
        ui.style().text_size = 9.5f;
        ui.style().text = text();
        // broken at its spaces where it would run past the room it has
        const float room = ui.available().x;
        std::string line;
        std::size_t from = 0;
        while (from <= text_in.size()) {
            // With no space left, the end of the text stands in for one: the last word runs up to
            // it, and `from` then passes the size, which ends the loop.
            const std::size_t sp = std::min(text_in.find(' ', from), text_in.size());
            const std::string_view word = text_in.substr(from, sp - from);
            std::string tried = line.empty() ? std::string(word) : line + " " + std::string(word);
            // A line is put out only when it holds something, so an overlong first word makes no
            // empty label before it. With no room reported, the text is not broken at all.
            if (!line.empty() && room > 0 && ui.text_size(tried).x > room) {
                ui.label(line);
                tried = std::string(word);
            }
            line = std::move(tried);
            from = sp + 1;
        }
        if (!line.empty()) ui.label(line);
        ui.style() = keep;
        return;
    }
    const float w = std::max(ui.available().x, 40.0f);
    const studio::Canvas cv = canvas(ui);
    const Rgba faint = skin::current().faint_print;
    for (const auto& l : caption_lines(ui.ctx(), text_in, w)) {
        const float lw = skin::spaced_width(ui.ctx(), l, 8.0f, 1.2f);
        // An overlong word is drawn in full but claims no more than the room, so it does not widen
        // the layout around it.
        const Rect r = ui.allocate_space({std::min(lw, w), 13.0f});
        skin::spaced_font(cv, {r.min.x, r.center().y}, {HAlign::Left, VAlign::Center}, l, "proportional", 8.0f, 1.2f,
                          [&] { return faint; });
    }
}

}  // namespace device
