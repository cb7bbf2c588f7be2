// The placer's text fields: one line (Ui::text_field) and several (Ui::text_area).
#include <algorithm>

#include "ui/gui/text_edit.hpp"
#include "ui/gui/ui.hpp"

namespace gui {

namespace {

namespace te = textedit;

constexpr double MULTI_CLICK = 0.3;  // seconds between the presses of a double click

// A field's memory from frame to frame.
struct FieldState {
    te::Edit edit;
    float scroll = 0;          // points of text hidden on the left (one line) or above (several)
    float goal_x = -1;         // where Up and Down keep the caret, while they follow each other
    std::size_t shown_caret = 0;  // the caret the rows were last scrolled for
    bool editing = false;      // it had the keyboard in the last frame
    std::string before;        // the text when the keyboard came (Escape puts it back)
    double last_press = -1;
    Vec2 last_press_at;
    bool word_drag = false;    // a double click's drag selects whole words
    std::pair<std::size_t, std::size_t> word;  // the word it started on
};

// Byte offsets of the characters' starts, and the text's end.
std::vector<std::size_t> starts(std::string_view s) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.size(); i = te::next(s, i)) out.push_back(i);
    out.push_back(s.size());
    return out;
}

// A field's text as shown: its galley for one line, each wrapped row's for
// several, and the offsets and positions of its characters.
struct Rows {
    Context& ctx;
    const Style& style;
    const std::string& text;
    float ppp;   // pixels per point
    float room;  // points of width a row may take
    bool lines;

    struct Shown {
        std::size_t begin = 0;
        std::shared_ptr<const Galley> galley;
        std::vector<std::size_t> bytes;  // the characters' starts in the text, and the row's end
    };
    std::vector<Shown> rows = {};
    std::vector<te::Row> wrapped = {};

    std::shared_ptr<const Galley> layout(std::string_view s) const {
        return ctx.fonts().layout(s, style.family, style.text_size * ppp);
    }
    void lay_out() {
        if (lines) {
            wrapped = te::wrap(text, room * ppp, [&](std::string_view s) { return layout(s)->carets; });
        } else {
            wrapped = {{0, text.size()}};
        }
        rows.clear();
        for (const te::Row& w : wrapped) {
            const std::string_view part = std::string_view(text).substr(w.begin, w.end - w.begin);
            Shown row{w.begin, layout(part), starts(part)};
            for (auto& b : row.bytes) b += w.begin;
            rows.push_back(std::move(row));
        }
    }
    std::size_t row_at(std::size_t at) const { return te::row_of(wrapped, at); }
    // the x of a byte offset on its row, in points from the row's start
    float x_of(std::size_t at) const {
        const Shown& row = rows[row_at(at)];
        const auto k = static_cast<std::size_t>(std::lower_bound(row.bytes.begin(), row.bytes.end(), at) - row.bytes.begin());
        return k < row.galley->carets.size() ? row.galley->carets[k] / ppp : 0.0f;
    }
    // the offset on row `ri` nearest to `x` (points from the row's start); a
    // row that wraps into the next ends before its last character
    std::size_t offset_in(std::size_t ri, float x) const {
        const Shown& row = rows[ri];
        const auto& carets = row.galley->carets;
        std::size_t n = std::min(row.bytes.size(), carets.size());
        if (ri + 1 < rows.size() && wrapped[ri].end == wrapped[ri + 1].begin && n > 1) --n;
        std::size_t best = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (std::abs(carets[k] - x * ppp) < std::abs(carets[best] - x * ppp)) best = k;
        return row.bytes.empty() ? row.begin : row.bytes[std::min(best, row.bytes.size() - 1)];
    }
    // a row's ends: the row's last character stays on it when it wraps into the next
    std::size_t row_end(std::size_t ri) const {
        const bool soft = ri + 1 < wrapped.size() && wrapped[ri].end == wrapped[ri + 1].begin;
        return soft ? te::prev(text, wrapped[ri].end) : wrapped[ri].end;
    }
};
// The keys and the typed text that came in this frame, in their order, for
// a field that has the keyboard: they edit the text and move the caret;
// Enter (one line) submits and Escape cancels, both letting the keyboard go;
// the keys the field does not take stay in the input for others.
void take_keys(Context& ctx, FieldState& st, std::string& text, const TextFieldOptions& o, Rows& lay, TextResponse& r) {
    ctx.claim_text();
    Input& in = ctx.input_to_take();
    const std::string typed = std::move(in.text);
    in.text.clear();
    std::size_t used = 0;
    bool leave = false, stale = false;
    auto put = [&](std::string_view s) {
        if (st.edit.insert(text, s, o.accepts, o.max_chars, lay.lines)) r.changed = stale = true;
    };
    auto type = [&](std::size_t upto) {
        upto = std::min(upto, typed.size());
        if (upto > used) put(std::string_view(typed).substr(used, upto - used));
        used = std::max(used, upto);
    };
    std::vector<KeyEvent> rest;
    for (const KeyEvent& k : in.keys) {
        type(k.text_before);
        if (leave || !k.down) {
            rest.push_back(k);
            continue;
        }
        const bool shift = (k.mods & Shift) != 0, ctrl = (k.mods & Ctrl) != 0;
        te::Edit& e = st.edit;
        bool taken = true;
        const bool vertical = lay.lines && (k.key == Key::Up || k.key == Key::Down);
        if (!vertical) st.goal_x = -1;
        auto paste = [&] {
            if (ctx.read_clipboard) put(ctx.read_clipboard());
        };
        auto copy = [&] {
            if (e.selected()) ctx.copy_text(e.selection(text));
        };
        // the rows as the text now stands, for the keys that move by them
        auto current = [&] {
            if (stale) lay.lay_out(), stale = false;
        };
        if (r.changed) stale = true;
        switch (k.key) {
            case Key::Left:
                if (e.selected() && !shift && !ctrl) e.move(e.low(), false);
                else e.move(ctrl ? te::word_left(text, e.caret) : te::prev(text, e.caret), shift);
                break;
            case Key::Right:
                if (e.selected() && !shift && !ctrl) e.move(e.high(), false);
                else e.move(ctrl ? te::word_right(text, e.caret) : te::next(text, e.caret), shift);
                break;
            case Key::Home:
                current();
                e.move(lay.lines && !ctrl ? lay.wrapped[lay.row_at(e.caret)].begin : 0, shift);
                break;
            case Key::End:
                current();
                e.move(lay.lines && !ctrl ? lay.row_end(lay.row_at(e.caret)) : text.size(), shift);
                break;
            case Key::Up: case Key::Down:
                if (!lay.lines) {
                    taken = false;  // for a list under the field
                    break;
                }
                current();
                {
                    const std::size_t ri = lay.row_at(e.caret);
                    if (st.goal_x < 0) st.goal_x = lay.x_of(e.caret);
                    if (k.key == Key::Up) e.move(ri == 0 ? 0 : lay.offset_in(ri - 1, st.goal_x), shift);
                    else e.move(ri + 1 >= lay.rows.size() ? text.size() : lay.offset_in(ri + 1, st.goal_x), shift);
                }
                break;
            case Key::Backspace: r.changed |= e.erase_back(text, ctrl); break;
            case Key::Delete:
                if (shift && !ctrl) {
                    copy();
                    r.changed |= e.erase_selection(text);
                } else {
                    r.changed |= e.erase_forward(text, ctrl);
                }
                break;
            case Key::Insert:
                if (ctrl && !shift) copy();
                else if (shift && !ctrl) paste();
                else taken = false;
                break;
            case Key::Enter:
                if (lay.lines) {
                    put("\n");
                    break;
                }
                r.submitted = true;
                leave = true;
                break;
            case Key::Escape:
                if (o.escape_restores && text != st.before) text = st.before, r.changed = true;
                r.cancelled = true;
                leave = true;
                break;
            default:
                if (ctrl && !(k.mods & Alt) && k.key == letter('A')) e.select_all(text);
                else if (ctrl && !(k.mods & Alt) && k.key == letter('C')) copy();
                else if (ctrl && !(k.mods & Alt) && k.key == letter('X')) copy(), r.changed |= e.erase_selection(text);
                else if (ctrl && !(k.mods & Alt) && k.key == letter('V')) paste();
                // plain keys arrive as text; other chords stay for whoever wants them
                else taken = !(k.mods & (Ctrl | Alt | Super)) && k.key != Key::Tab && k.key < Key::F1;
                break;
        }
        if (r.changed) stale = true;
        if (!taken) rest.push_back(k);
    }
    if (!leave) type(typed.size());
    for (auto& k : rest) k.text_before = 0;
    in.keys = std::move(rest);
    if (leave) {
        ctx.drop_focus();
        r.has_focus = false;
    }
}
// Draws a field: the box, the selection, the text or its placeholder, and
// the caret while it has the keyboard, scrolled by `st.scroll`.
void draw_field(const Painter& p, const Style& style, const FieldState& st, const TextFieldOptions& o, const Rows& lay,
                const TextResponse& r, const Rect& box, const Rect& inner, float pad_y, float line) {
    const Rgba fill = r.hovered && !r.has_focus && r.enabled ? style.widget : style.field;
    p.rect_filled(box, Corners::same(style.rounding), fill);
    if (r.has_focus) p.rect_stroke(box, Corners::same(style.rounding), {1.0f, style.accent});
    else if (const Rgba edge = style.outline(r.hovered && r.enabled); edge.a) p.rect_stroke(box, Corners::same(style.rounding), {1.0f, edge});
    else p.rect_stroke(box, Corners::same(style.rounding), {1.0f, style.widget});
    const Painter clip = p.with_clip(inner);
    const float x0 = inner.min.x - (lay.lines ? 0.0f : st.scroll);
    const float y0 = (lay.lines ? inner.min.y - st.scroll : box.min.y + pad_y);
    auto row_y = [&](std::size_t ri) { return y0 + float(ri) * line; };
    if (r.has_focus && st.edit.selected()) {
        const std::size_t lo = st.edit.low(), hi = st.edit.high();
        for (std::size_t ri = lay.row_at(lo); ri < lay.rows.size() && lay.wrapped[ri].begin <= hi; ++ri) {
            const float a = x0 + (lo > lay.wrapped[ri].begin ? lay.x_of(lo) : 0.0f);
            float b = x0 + lay.x_of(std::min(hi, lay.wrapped[ri].end));
            // a selected line break shows as a sliver past the row's end
            if (hi > lay.wrapped[ri].end && ri + 1 < lay.rows.size() && lay.wrapped[ri + 1].begin > lay.wrapped[ri].end) b += line * 0.3f;
            if (b > a) clip.rect_filled({{a, row_y(ri)}, {b, row_y(ri) + line}}, Corners{}, style.selection_fill());
        }
    }
    if (lay.text.empty() && !o.placeholder.empty()) {
        paint_galley(clip, {inner.min.x, y0}, *lay.layout(o.placeholder), style.weak_text, lay.ctx.input().pixels_per_point);
    } else {
        for (std::size_t ri = 0; ri < lay.rows.size(); ++ri) {
            const float y = row_y(ri);
            if (y + line < inner.min.y || y > inner.max.y) continue;
            paint_galley(clip, {x0, y}, *lay.rows[ri].galley, style.widget_ink(), lay.ctx.input().pixels_per_point);
        }
    }
    if (r.has_focus) {
        const float cx = std::round((x0 + lay.x_of(st.edit.caret)) * lay.ppp) / lay.ppp;
        const float cy = row_y(lay.row_at(st.edit.caret));
        (lay.lines ? clip : p.with_clip(box)).rect_filled({{cx, cy}, {cx + style.caret_width, cy + line}}, Corners{}, style.accent);
    }
}
}  // namespace

TextResponse Ui::text_field(std::string_view key, std::string& text, const TextFieldOptions& o) {
    return edit_text(id_.with(key), text, o, false);
}

TextResponse Ui::text_field(Id id, std::string& text, const TextFieldOptions& o) { return edit_text(id, text, o, false); }

TextResponse Ui::text_area(std::string_view key, std::string& text, const TextFieldOptions& o) {
    return edit_text(id_.with(key), text, o, true);
}

TextResponse Ui::edit_text(Id id, std::string& text, const TextFieldOptions& o, bool lines) {
    const float ppp = ctx_->input().pixels_per_point * painter_.transform().scale;
    const Vec2 pad = style_.button_padding;
    const float line = text_size("").y;
    const float width = o.width > 0 ? o.width : std::max(available().x, 2.0f * pad.x + 8.0f);
    FieldState& st = ctx_->data<FieldState>(id.with("text-field"));
    // the text inside the box; the caret may stand after the last character
    const float room = std::max(0.0f, width - 2.0f * pad.x - style_.caret_width);

    Rows lay{*ctx_, style_, text, ppp, room, lines};
    lay.lay_out();
    const std::size_t shown_rows =
        lines ? std::clamp(lay.rows.size(), std::max<std::size_t>(o.min_rows, 1), o.max_rows ? std::max<std::size_t>(o.max_rows, 1) : SIZE_MAX)
              : 1;

    TextResponse r;
    static_cast<Response&>(r) = allocate(id, {width, interact_height(line * float(shown_rows))}, Sense::ClickAndDrag);
    const Rect box = r.rect;
    const Rect inner = lines ? Rect{{box.min.x + pad.x, box.min.y + pad.y}, {box.max.x - pad.x, box.max.y - pad.y}}
                             : Rect{{box.min.x + pad.x, box.min.y}, {box.max.x - pad.x, box.max.y}};
    // the offset nearest to a point of this layer
    auto offset_at = [&](Vec2 p) {
        std::size_t ri = 0;
        if (lines) {
            const float y = (p.y - inner.min.y + st.scroll) / line;
            ri = y <= 0 ? 0 : std::min(lay.rows.size() - 1, static_cast<std::size_t>(y));
        }
        return lay.offset_in(ri, p.x - inner.min.x + (lines ? 0.0f : st.scroll));
    };
    auto pointer = [&] { return painter_.transform().invert(ctx_->input().pointer.value_or(Vec2{})); };

    if (!r.enabled && r.has_focus) ctx_->drop_focus(), r.has_focus = false;
    // a press anywhere else lets the keyboard go
    if (r.has_focus && ctx_->primary_pressed() && !r.pressed) ctx_->drop_focus(), r.has_focus = false;

    const bool gained = r.has_focus && !st.editing;
    if (gained) {
        st.before = text;
        st.word_drag = false;
        if (!r.pressed) {
            if (o.select_on_focus) st.edit.select_all(text);
            else st.edit.move(text.size(), false);
        }
    }
    if (r.has_focus) st.edit.hold(text);

    // the pointer: a press places the caret (Shift: extends), a second one
    // soon after takes the word, a drag selects
    if (r.pressed) {
        const Vec2 p = pointer();
        const std::size_t at = offset_at(p);
        const bool twice = ctx_->time() - st.last_press <= MULTI_CLICK && (p - st.last_press_at).length() < 4.0f;
        st.goal_x = -1;
        if (twice) {
            st.word = te::word_at(text, at);
            st.edit.anchor = st.word.first;
            st.edit.caret = st.word.second;
            st.word_drag = true;
            st.last_press = -1;
        } else {
            st.edit.move(at, (ctx_->input().mods & Shift) != 0 && !gained);
            st.word_drag = false;
            st.last_press = ctx_->time();
            st.last_press_at = p;
        }
    } else if (r.dragged && r.has_focus) {
        const std::size_t at = offset_at(pointer());
        if (st.word_drag) {
            const auto w = te::word_at(text, at);
            if (at < st.word.first) st.edit.anchor = st.word.second, st.edit.caret = w.first;
            else st.edit.anchor = st.word.first, st.edit.caret = std::max(w.second, st.word.second);
        } else {
            st.edit.caret = at;
        }
    }

    // the keys and text, in the order they came
    if (r.has_focus) take_keys(*ctx_, st, text, o, lay, r);
    if (!r.has_focus && st.editing) r.lost_focus = true;
    if (!r.has_focus && !lines) st.scroll = 0;
    st.editing = r.has_focus;
    r.editing = r.has_focus;
    if (r.lost_focus || r.pressed || r.changed) ctx_->request_repaint();

    if (r.changed) {
        lay.lay_out();
        // the box takes its new height in the next frame
        if (lines) ctx_->request_repaint();
    }
    if (lines) {
        // the caret's row in view; the wheel scrolls rows the box cannot show
        const float hidden = std::max(0.0f, float(lay.rows.size()) * line - inner.height());
        if (hidden > 0 && r.enabled && ctx_->pointer_over(painter_.transform().apply(box).intersect(painter_.clip()))) {
            ctx_->claim_wheel(id);
            if (ctx_->wheel_target(id) && ctx_->input().wheel.y != 0) {
                st.scroll -= ctx_->input().wheel.y * Context::WHEEL_STEP / painter_.transform().scale;
                ctx_->input_to_take().wheel = {};
            }
        }
        // a caret that moved, or text that changed, brings the caret's row into view
        if (r.has_focus && (r.changed || gained || st.edit.caret != st.shown_caret)) {
            const float cy = float(lay.row_at(st.edit.caret)) * line;
            if (cy + line - st.scroll > inner.height()) st.scroll = cy + line - inner.height();
            if (cy < st.scroll) st.scroll = cy;
        }
        st.scroll = std::clamp(st.scroll, 0.0f, hidden);
        st.shown_caret = st.edit.caret;
    } else if (r.has_focus) {
        // keep the caret in view, and no room wasted past the text's end
        const float text_w = lay.rows[0].galley->size.x / ppp;
        const float cx = lay.x_of(st.edit.caret);
        if (cx - st.scroll > room) st.scroll = cx - room;
        if (cx < st.scroll) st.scroll = cx;
        st.scroll = std::clamp(st.scroll, 0.0f, std::max(0.0f, text_w - room));
    }

    // a single line sits in the middle of a box the interactive height makes taller
    draw_field(painter_, style_, st, o, lay, r, box, inner, lines ? pad.y : (box.height() - line) * 0.5f, line);
    if (r.hovered && r.enabled) ctx_->set_cursor(Cursor::Text);
    return r;
}

}  // namespace gui
