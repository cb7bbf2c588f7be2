/*
 * Text is measured and drawn by setting the size in the `Ui`'s style for one call and putting the
 * old one back, and the centred, wrapped and fitted forms and the buttons build on that pair. The
 * number field switches between dragging and typing, with its state kept in the context under ids
 * derived from the field's own. It reports both the change of a value and the end of the gesture,
 * so that a caller can treat a whole drag as one edit.
 */
#include "ui/live_draw.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "ui/gui/typed_number.hpp"
#include "ui/themes.hpp"

namespace live {

// Measuring reads the size from the style, so it is swapped in and restored before returning;
// otherwise later widgets of this `Ui` would take it over.
gui::Vec2 text_size(gui::Ui& ui, std::string_view s, float size) {
    const float old = ui.style().text_size;
    ui.style().text_size = size;
    const gui::Vec2 v = ui.text_size(s);
    ui.style().text_size = old;
    return v;
}

void text(gui::Ui& ui, gui::Vec2 at, std::string_view s, float size, gui::Rgba c) {
    const float old = ui.style().text_size;
    ui.style().text_size = size;
    ui.text_at(at, s, c);
    ui.style().text_size = old;
}

void text_centred(gui::Ui& ui, gui::Vec2 c, std::string_view s, float size, gui::Rgba colour) {
    const gui::Vec2 ts = text_size(ui, s, size);
    text(ui, {c.x - ts.x / 2, c.y - ts.y / 2}, s, size, colour);
}

// The text cut short by whole characters with "\u2026" where it is wider than
// `width` at `size` points.
std::string fitted(gui::Ui& ui, const std::string& s, float size, float width) {
    if (text_size(ui, s, size).x <= width) return s;
    std::string cut = s;
    while (!cut.empty()) {
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        // The bytes that continue a character (10xxxxxx) went first; this removes its lead byte,
        // so no half character is ever measured or returned.
        if (!cut.empty()) cut.pop_back();
        if (text_size(ui, cut + "\u2026", size).x <= width) return cut + "\u2026";
    }
    // Reached when not even one character fits; the ellipsis is returned although it may be wider
    // than `width` too.
    return "\u2026";
}

void text_wrapped(gui::Ui& ui, gui::Vec2 at, std::string_view s, float size, gui::Rgba colour, float width) {
    float y = at.y;
    std::string line;
    // Draws the pending line and moves down by its measured height; with nothing pending it does
    // not move.
    auto flush = [&] {
        if (line.empty()) return;
        text(ui, {at.x, y}, line, size, colour);
        y += text_size(ui, line, size).y;
        line.clear();
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t space = s.find(' ', i);
        const std::string_view word = s.substr(i, space == std::string_view::npos ? std::string_view::npos : space - i);
        i = space == std::string_view::npos ? s.size() : space + 1;
        // Blanks in a row give empty words; skipping them leaves one blank between words and none
        // at the start of a line.
        if (word.empty()) continue;
        const std::string longer = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && text_size(ui, longer, size).x > width) {
            flush();
            line = std::string(word);
        } else {
            line = longer;
        }
    }
    flush();
}

void text_left(gui::Ui& ui, gui::Vec2 at, std::string_view s, float size, gui::Rgba colour) {
    text(ui, {at.x, at.y - text_size(ui, s, size).y / 2}, s, size, colour);
}

gui::Rgba scaled(gui::Rgba c, float k, std::uint8_t a) {
    // Rounds instead of cutting off, then clamps: 101 times 0.5 gives 51, and 200 times 1.5 gives
    // 255.
    auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * k), 0L, 255L)); };
    return {f(c.r), f(c.g), f(c.b), a};
}

gui::Response button_at(gui::Ui& ui, const gui::Rect& r, std::string_view label, float size, gui::Rgba fill,
                        gui::Rgba ink) {
    gui::Response resp = ui.interact(ui.make_id(label), r, gui::Sense::Click);
    const gui::Rgba f = resp.hovered ? theme::mix(fill, {255, 255, 255, 255}, 0.08f) : fill;
    ui.painter().rect_filled(r, gui::Corners::same(ui.style().rounding), f);
    text_centred(ui, r.center(), label, size, ink);
    return resp;
}

gui::Response small_button(gui::Ui& ui, gui::Vec2 at, std::string_view label, float size) {
    const gui::Vec2 ts = text_size(ui, label, size);
    // Leaves 6 points at each side of the label and 3 above and below. `card_layout` and
    // `sound_panel` reckon with the same 12 and 6 to place such buttons from their right end, so
    // change them together.
    const gui::Rect r{at, {at.x + ts.x + 12, at.y + ts.y + 6}};
    return button_at(ui, r, label, size, ui.style().widget, ui.style().text);
}

// The result is a view into `s` and lives no longer than its text; text of blanks alone gives an
// empty view.
std::string_view trimmed(std::string_view s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::optional<double> read_decimal(std::string_view s) {
    s = trimmed(s);
    // `from_chars` does not take a leading plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // The whole text must be used up: in fixed format "1e3" stops at the "e" and is refused.
    // `from_chars` also reads "inf" and "nan", which the last test turns away.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

Moved number_field(gui::Ui& ui, gui::Id id, const gui::Rect& r, double& v, double lo, double hi, double speed, double step,
                   const std::function<std::string(double)>& shown,
                   const std::function<std::optional<double>(const std::string&)>& read, float size) {
    Moved m;
    // Rounds first and clamps last, so a bound holds even when it is no multiple of `step`: with a
    // step of 0.5, 1.3 becomes 1.5. `step` must not be zero.
    auto held = [&](double x) { return std::clamp(std::round(x / step) * step, lo, hi); };
    // `hold_number` looks up the same slot by the same key to end typing from outside.
    gui::NumberTyping& typing = ui.ctx().data<gui::NumberTyping>(id.with("typing"));
    if (typing.on) {
        gui::Style style = ui.style();
        style.text_size = size;
        if (const auto text = gui::type_number(ui, id, r, style, typing))
            if (const auto got = read(*text)) {
                // Text that `read` refuses leaves the value and reports no end. Accepted text
                // reports an end even when the value stays the same.
                const double nv = held(*got);
                m.changed = nv != v;
                v = nv;
                m.ended = true;
            }
        return m;
    }
    const gui::Response d = ui.interact(id, r, gui::Sense::ClickAndDrag);
    // The drag adds up here unrounded. At 0.25 a point and a step of 1, moving one point a frame
    // would otherwise round back to the old value each time and never get anywhere.
    double& acc = ui.ctx().data<double>(id.with("acc"));
    if (d.drag_started) acc = v;
    if (d.dragged) {
        // Screen y grows downwards, hence the minus. Clamping the sum lets the value move at once
        // when the pointer turns back after passing an end.
        acc = std::clamp(acc + speed * double(d.drag_delta.x - d.drag_delta.y), lo, hi);
        const double nv = held(acc);
        if (nv != v) v = nv, m.changed = true;
    }
    if (d.drag_stopped) m.ended = true;
    // Typing starts with the text as shown; the field itself takes over in the next call.
    if (d.clicked) gui::begin_typing(typing, shown(v));
    if (d.hovered || d.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    const gui::Style& st = ui.style();
    ui.painter().rect_filled(r, gui::Corners::same(st.rounding), d.dragged ? st.widget_active : d.hovered ? st.widget_hover : st.field);
    text_centred(ui, r.center(), shown(v), size, st.text);
    return m;
}

}  // namespace live
