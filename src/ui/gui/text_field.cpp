// The placer's single-line text field (see Ui::text_field).
#include <algorithm>

#include "ui/gui/text_edit.hpp"
#include "ui/gui/ui.hpp"

namespace gui {

namespace {

namespace te = textedit;

constexpr double MULTI_CLICK = 0.3;  // seconds between the presses of a double click
constexpr float CARET_W = 1.0f;

// A field's memory from frame to frame.
struct FieldState {
    te::Edit edit;
    float scroll = 0;          // points of text hidden on the left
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

}  // namespace

TextResponse Ui::text_field(std::string_view key, std::string& text, const TextFieldOptions& o) {
    return text_field(id_.with(key), text, o);
}

TextResponse Ui::text_field(Id id, std::string& text, const TextFieldOptions& o) {
    const float ppp = ctx_->input().pixels_per_point * painter_.transform().scale;
    const Vec2 pad = style_.button_padding;
    const float line = text_size("").y;
    const float width = o.width > 0 ? o.width : std::max(available().x, 2.0f * pad.x + 8.0f);
    TextResponse r;
    static_cast<Response&>(r) = allocate(id, {width, line + pad.y * 2.0f}, Sense::ClickAndDrag);
    const Rect box = r.rect;
    const Rect inner{{box.min.x + pad.x, box.min.y}, {box.max.x - pad.x, box.max.y}};
    FieldState& st = ctx_->data<FieldState>(id.with("text-field"));

    auto layout = [&](std::string_view s) { return ctx_->fonts().layout(s, style_.family, style_.text_size * ppp); };
    auto galley = layout(text);
    auto bytes = starts(text);
    // the x of a byte offset, in points from the text's start
    auto x_of = [&](std::size_t at) {
        const auto k = static_cast<std::size_t>(std::lower_bound(bytes.begin(), bytes.end(), at) - bytes.begin());
        return k < galley->carets.size() ? galley->carets[k] / ppp : 0.0f;
    };
    // the offset nearest to a point of this layer
    auto offset_at = [&](Vec2 p) {
        const float x = (p.x - inner.min.x + st.scroll) * ppp;
        std::size_t best = 0;
        for (std::size_t k = 0; k < bytes.size() && k < galley->carets.size(); ++k)
            if (std::abs(galley->carets[k] - x) < std::abs(galley->carets[best] - x)) best = k;
        return bytes.empty() ? std::size_t(0) : bytes[std::min(best, bytes.size() - 1)];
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
    if (r.has_focus) {
        ctx_->claim_text();
        Input& in = ctx_->input_to_take();
        const std::string typed = std::move(in.text);
        in.text.clear();
        std::size_t used = 0;
        bool leave = false;
        auto type = [&](std::size_t upto) {
            upto = std::min(upto, typed.size());
            if (upto > used && st.edit.insert(text, std::string_view(typed).substr(used, upto - used), o.accepts, o.max_chars))
                r.changed = true;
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
            auto paste = [&] {
                if (ctx_->read_clipboard && e.insert(text, ctx_->read_clipboard(), o.accepts, o.max_chars)) r.changed = true;
            };
            auto copy = [&] {
                if (e.selected()) ctx_->copy_text(e.selection(text));
            };
            switch (k.key) {
                case Key::Left:
                    if (e.selected() && !shift && !ctrl) e.move(e.low(), false);
                    else e.move(ctrl ? te::word_left(text, e.caret) : te::prev(text, e.caret), shift);
                    break;
                case Key::Right:
                    if (e.selected() && !shift && !ctrl) e.move(e.high(), false);
                    else e.move(ctrl ? te::word_right(text, e.caret) : te::next(text, e.caret), shift);
                    break;
                case Key::Home: e.move(0, shift); break;
                case Key::End: e.move(text.size(), shift); break;
                case Key::Up: case Key::Down: taken = false; break;  // for a list under the field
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
            if (!taken) rest.push_back(k);
        }
        if (!leave) type(typed.size());
        for (auto& k : rest) k.text_before = 0;
        in.keys = std::move(rest);
        if (leave) {
            ctx_->drop_focus();
            r.has_focus = false;
        }
    }
    if (!r.has_focus && st.editing) r.lost_focus = true;
    if (!r.has_focus) st.scroll = 0;
    st.editing = r.has_focus;
    r.editing = r.has_focus;
    if (r.lost_focus || r.pressed || r.changed) ctx_->request_repaint();

    if (r.changed) {
        galley = layout(text);
        bytes = starts(text);
    }
    // keep the caret in view, and no room wasted past the text's end
    const float room = std::max(0.0f, inner.width() - CARET_W);
    const float text_w = galley->size.x / ppp;
    if (r.has_focus) {
        const float cx = x_of(st.edit.caret);
        if (cx - st.scroll > room) st.scroll = cx - room;
        if (cx < st.scroll) st.scroll = cx;
        st.scroll = std::clamp(st.scroll, 0.0f, std::max(0.0f, text_w - room));
    }

    // drawing: the box, the selection, the text or its placeholder, the caret
    const Rgba fill = r.hovered && !r.has_focus && r.enabled ? style_.widget : style_.field;
    painter_.rect_filled(box, Corners::same(style_.rounding), fill);
    if (r.has_focus) painter_.rect_stroke(box, Corners::same(style_.rounding), {1.0f, style_.accent});
    else painter_.rect_stroke(box, Corners::same(style_.rounding), {1.0f, style_.widget});
    const Painter clip = painter_.with_clip(inner);
    const float x0 = inner.min.x - st.scroll, y0 = box.min.y + pad.y;
    if (r.has_focus && st.edit.selected()) {
        const float a = x0 + x_of(st.edit.low()), b = x0 + x_of(st.edit.high());
        clip.rect_filled({{a, y0}, {b, y0 + line}}, Corners{}, style_.accent.alpha(0.45f));
    }
    if (text.empty() && !o.placeholder.empty()) {
        paint_galley(clip, {inner.min.x, y0}, *layout(o.placeholder), style_.weak_text, ctx_->input().pixels_per_point);
    } else {
        paint_galley(clip, {x0, y0}, *galley, style_.text, ctx_->input().pixels_per_point);
    }
    if (r.has_focus) {
        const float cx = std::round((x0 + x_of(st.edit.caret)) * ppp) / ppp;
        painter_.with_clip(box).rect_filled({{cx, y0}, {cx + CARET_W, y0 + line}}, Corners{}, style_.text);
    }
    if (r.hovered && r.enabled) ctx_->set_cursor(Cursor::Text);
    return r;
}

}  // namespace gui
