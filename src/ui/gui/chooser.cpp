/*
 * Draws a drop-down's face and, while its popup is open, the list above the panels, handling
 * layout, input and painting in one call a frame. What must outlast a frame, the lit row, typed
 * letters, last pointer position and measured widths, lives in the context under ids derived from
 * the chooser's. An open list first looks for a dismissal, then takes its keys, then places itself
 * and runs its rows, so a key press shows in the same frame. A pick by key or click closes the
 * popup and is reported only when it changes the index.
 */
#include "ui/gui/chooser.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>

#include "ui/gui/type_find.hpp"

namespace gui {

namespace {

constexpr float PAD = 4.0f;  // between the list's edge and its rows

// Starts afresh whenever the list opens, so letters typed in an earlier opening do not count.
struct ChooserState {
    int lit = -1;             // the row the keys and the pointer light
    bool reveal = false;      // bring the lit row into view in this pass
    TypeFind find;            // the letters typed so far
    std::optional<Vec2> pointer;  // where the pointer was in the last pass
};

// The widest of `items` as `u` lays text out, kept under `key` while the
// items and the text (its fonts, family, size and scale) stay the same: a
// long list is measured once, not in every frame it shows.
float widest(Context& ctx, Id key, Ui& u, const std::vector<std::string>& items) {
    // A sign of 0 marks an entry that has not been measured yet.
    struct Widest {
        std::uint64_t sign = 0;
        float width = 0;
    };
    const Style& s = u.style();
    // The hash depends on order and takes in whatever can change the measured width; anything new
    // that affects the text's layout has to be mixed in too, or an old width stays in use.
    std::uint64_t sign = 0xcbf29ce484222325ull;
    const auto mix = [&](std::uint64_t v) { sign = (sign ^ v) * 0x100000001b3ull; };
    mix(items.size());
    for (const std::string& it : items) mix(std::hash<std::string>{}(it));
    mix(ctx.fonts().families_set());
    mix(std::hash<std::string>{}(s.family));
    mix(std::bit_cast<std::uint32_t>(s.text_size));
    mix(std::bit_cast<std::uint32_t>(ctx.input().pixels_per_point * u.painter().transform().scale));
    Widest& w = ctx.data<Widest>(key);
    // If the hash itself comes to 0 it would match a fresh entry and its width of 0, so that case
    // is measured again each time.
    if (w.sign != sign || sign == 0) {
        // Starts from zero so that the width can also shrink when the longest item goes.
        w.width = 0;
        for (const std::string& it : items) w.width = std::max(w.width, u.text_size(it).x);
        w.sign = sign;
    }
    return w.width;
}

// The first item that begins with `typed`, ignoring case.
int find_item(const std::vector<std::string>& items, const std::string& typed) {
    // Only the item is lowered, so `typed` must arrive in lower case. Searching backwards from
    // position 0 tests the beginning alone, and the first of several matches wins.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (lower_text(items[i]).rfind(typed, 0) == 0) return int(i);
    return -1;
}

// The keys and letters of an open list: true when Enter chose the lit row.
bool take_keys(Context& ctx, const std::vector<std::string>& items, ChooserState& st, std::size_t page, bool& escape) {
    Input& in = ctx.input_to_take();
    const int last = int(items.size()) - 1;
    bool enter = false;
    // Decides both which keys bring the lit row into view and which are removed from the input. A
    // key added to the switch below belongs here too, or it stays in the input for others.
    auto used = [](Key k) {
        switch (k) {
            case Key::Up: case Key::Down: case Key::Home: case Key::End: case Key::PageUp: case Key::PageDown:
            case Key::Enter: case Key::Escape: return true;
            default: return false;
        }
    };
    for (const KeyEvent& k : in.keys) {
        if (!k.down) continue;
        // -1 when no row is lit: Up then goes to the last row and Down to the first.
        const int from = st.lit;
        switch (k.key) {
            case Key::Up: st.lit = from < 0 ? last : std::max(0, from - 1); break;
            case Key::Down: st.lit = std::min(last, from + 1); break;
            case Key::Home: st.lit = 0; break;
            case Key::End: st.lit = last; break;
            case Key::PageUp: st.lit = std::max(0, from - int(page)); break;
            // With 12 rows a page, row 3 goes to 15, or to the last row if that comes sooner.
            case Key::PageDown: st.lit = std::min(last, std::max(0, from) + int(page)); break;
            case Key::Enter: enter = st.lit >= 0; break;
            case Key::Escape: escape = true; break;
            default: break;
        }
        if (used(k.key)) st.reveal = true;
    }
    // Removes the releases of these keys as well as the presses, and only after the loop, which
    // still walks the same vector.
    in.keys.erase(std::remove_if(in.keys.begin(), in.keys.end(), [&](const KeyEvent& k) { return used(k.key); }), in.keys.end());
    // letters typed close together find the first item they begin
    const int found = st.find.take(in, ctx.time(), [&](const std::string& typed) { return find_item(items, typed); });
    // Letters that match nothing leave the lit row where it was.
    if (found >= 0) {
        st.lit = found;
        st.reveal = true;
    }
    return enter;
}

}  // namespace

// For a face from y 700 to 720 on a screen 768 high, 12 rows of 20 want 248 points; 46 are free
// below and 698 above, so the list goes up, from 450 to 698.
Rect chooser_list_rect(const Rect& face, Vec2 screen, std::size_t count, std::size_t rows, float row, float width) {
    // No items, or a look with no rows, still makes a list one row high.
    const float want = float(std::clamp<std::size_t>(count, 1, std::max<std::size_t>(rows, 1))) * row + 2 * PAD;
    const float below = screen.y - face.max.y - 2, above = face.min.y - 2;
    const bool up = want > below && above > below;
    // A list too tall for the chosen side is shortened and scrolls, but keeps at least one row.
    const float h = std::min(want, std::max(up ? above : below, row + 2 * PAD));
    const float w = std::min(width, screen.x);
    // Moves a wide list left to keep it on the screen: 300 points from x 1200 on a screen 1280
    // wide start at 980.
    const float x = std::clamp(face.min.x, 0.0f, std::max(0.0f, screen.x - w));
    return up ? Rect{{x, face.min.y - 2 - h}, {x + w, face.min.y - 2}} : Rect{{x, face.max.y + 2}, {x + w, face.max.y + 2 + h}};
}

Choice chooser(Ui& ui, Id id, const std::vector<std::string>& items, int index, const ChooserLook& look) {
    Context& ctx = ui.ctx();
    const bool valid = index >= 0 && std::size_t(index) < items.size();
    // Without a valid index and without `shown` the face stays blank. Both sides outlive the call,
    // so the reference holds without a copy.
    const std::string& text = !look.shown.empty() || !valid ? look.shown : items[std::size_t(index)];
    const Style& s = ui.style();
    float width = look.width;
    // The 14 extra points make room for the arrow, whose left corner lies 13 points from the
    // face's right edge.
    if (width <= 0) width = widest(ctx, id.with("face-width"), ui, items) + s.button_padding.x * 2 + 14;
    Choice out;
    out.face = ui.allocate(id, {width, look.height}, ui.enabled() && !items.empty() ? Sense::Click : Sense::Hover);
    ChooserState& st = ctx.data<ChooserState>(id.with("chooser"));
    bool open = ctx.popup_is_open(id);
    const bool keyed = out.face.has_focus && !open &&
                       std::any_of(ctx.input().keys.begin(), ctx.input().keys.end(), [](const KeyEvent& k) {
                           return k.down && (k.key == Key::Enter || k.key == Key::Space);
                       });
    if ((out.face.clicked || keyed) && !open && !items.empty()) {
        ctx.open_popup(id);
        open = true;
        st = {};
        st.lit = valid ? index : 0;
        st.reveal = true;
        // Remembers where the pointer rests at opening, so a list that appears beneath it does not
        // light that row until the pointer moves.
        st.pointer = ctx.input().pointer;
        ctx.request_repaint();
    }
    if (out.face.hovered && out.face.enabled) ctx.set_cursor(Cursor::Hand);
    // the face
    if (look.face) {
        look.face(ui, out.face.rect, text, out.face.hovered, open);
    } else {
        const Painter& p = ui.painter();
        const Rect& r = out.face.rect;
        p.rect_filled(r, Corners::same(s.rounding), open ? s.widget_active : out.face.hovered ? s.widget_hover : s.widget);
        const Vec2 ts = ui.text_size(text);
        if (const Rgba edge = s.outline(out.face.hovered && out.face.enabled); edge.a)
            p.rect_stroke(r, Corners::same(s.rounding), {1.0f, edge});
        ui.text_at({r.min.x + s.button_padding.x, r.center().y - ts.y * 0.5f}, text, s.widget_ink());
        const Vec2 c{r.max.x - 9, r.center().y};
        p.convex({{c.x - 4, c.y - 2}, {c.x + 4, c.y - 2}, {c.x, c.y + 3}}, s.widget_ink());
    }
    if (!open) return out;

    ctx.claim_text();
    // Comes before the keys are taken, so a pass that dismisses the list leaves them in the input
    // and chooses nothing.
    if (ctx.dismissing()) {
        ctx.close_popup();
        ctx.request_repaint();
        return out;
    }
    bool escape = false;
    const bool enter = take_keys(ctx, items, st, look.rows, escape);
    // Tested before `enter` is used: with both keys in one pass, Escape wins.
    if (escape) {
        ctx.close_popup();
        ctx.request_repaint();
        return out;
    }
    // The popup is placed in screen points, so the face goes through its panel's transform first:
    // at scale 2 and offset 10, x from 5 to 55 becomes 20 to 120.
    const Rect face = ui.painter().transform().apply(out.face.rect);
    // the list, on the layer above the panels
    Painter pp = ctx.popup_painter(ui.painter());
    // Serves only to measure text the way the popup lays it out, which may differ from the scaled
    // panel, before the list's rectangle is known.
    Ui probe(ctx, pp, {{0, 0}, ctx.input().screen}, id.with("list"), s);
    // The list's width has its own cache key; sharing the face's would make the two measure anew
    // in turn whenever their scales differ.
    const float wide = std::max({face.width(), look.list_width * ui.painter().transform().scale,
                                 widest(ctx, id.with("list-width"), probe, items) + s.button_padding.x * 2 + 2 * PAD + 8});
    const float row = look.height;
    const Rect list = chooser_list_rect(face, ctx.input().screen, items.size(), look.rows, row, wide);
    ctx.cover(list);
    // Ended by the matching call after the rows, so no return may come between the two.
    ctx.popup_scope(true);
    int picked = enter ? st.lit : -1;
    // Without this a resting pointer would take the light back in each frame and the arrow keys
    // could not move it.
    const bool moved = pointer_moved(st.pointer, ctx.input().pointer);
    pp.shadow(list, Corners::same(s.rounding), s.popup_shadow);
    pp.rect_filled(list, Corners::same(s.rounding), look.list_fill);
    pp.rect_stroke(list, Corners::same(s.rounding), {1, look.list_edge});
    Ui over(ctx, pp.with_clip(list), list, id.with("list"), s);
    const Rect view = list.shrink(PAD);
    over.scroll_area(view, "rows", Vertical, [&](Ui& l) {
        // The rows must touch, as chooser_list_rect counts them without gaps.
        l.style().spacing.y = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Rows out of view still take their space, which keeps the scrolled height right.
            const Rect rr = l.allocate_space({l.available().x, row});
            // Has to come before the skip below, since the row to bring into view is often one
            // that is out of it.
            if (st.reveal && int(i) == st.lit) l.scroll_to_rect(rr);
            if (rr.max.y <= view.min.y || rr.min.y >= view.max.y) continue;  // out of view
            const Response r = l.interact(id.with("row").with(std::uint64_t(i)), rr, Sense::Click);
            if (r.hovered && moved) st.lit = int(i);
            if (int(i) == st.lit) l.painter().rect_filled(rr, Corners::same(s.rounding), s.accent.alpha(0.45f));
            else if (int(i) == index) l.painter().rect_filled(rr, Corners::same(s.rounding), s.widget);
            const RowStyle* own = i < look.row_styles.size() ? &look.row_styles[i] : nullptr;
            const float size = l.style().text_size;
            // Set before measuring, so the text is centred at its own size, and put back
            // afterwards so the following rows do not inherit it.
            if (own && own->size > 0) l.style().text_size = own->size;
            const Vec2 ts = l.text_size(items[i]);
            l.text_at({rr.min.x + s.button_padding.x, rr.center().y - ts.y * 0.5f}, items[i],
                      own && own->colour ? *own->colour : int(i) == index || int(i) == st.lit ? s.text : s.weak_text);
            l.style().text_size = size;
            if (r.hovered) ctx.set_cursor(Cursor::Hand);
            // A click replaces a row chosen by Enter in the same pass.
            if (r.clicked) picked = int(i);
        }
    });
    // Lasts one pass; left on, it would pull the list back to the lit row whenever the user
    // scrolls away.
    st.reveal = false;
    ctx.popup_scope(false);
    // Picking the current item again closes the list but leaves `chosen` empty, so a caller sees
    // only real changes.
    if (picked >= 0) {
        ctx.close_popup();
        ctx.request_repaint();
        if (picked != index) out.chosen = picked;
        return out;
    }
    out.open = true;
    return out;
}

}  // namespace gui
