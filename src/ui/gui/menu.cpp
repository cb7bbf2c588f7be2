#include "ui/gui/menu.hpp"

#include <algorithm>

namespace gui {

namespace {

constexpr float MENU_PAD = 4.0f;  // between the list's edge and its rows

struct MenuState {
    int lit = -1;
    bool reveal = false;
    std::optional<Vec2> pointer;  // where the pointer was in the last pass
    std::uint64_t pass = 0;       // the last pass it was drawn in
};

// The keys of an open menu, taken from the frame's input: true when Enter
// chose the lit row; `close` when Escape (or Left beside its row) asked.
bool menu_keys(Context& ctx, std::size_t count, MenuPlace place, MenuState& st, bool& close) {
    Input& in = ctx.input_to_take();
    const int last = int(count) - 1;
    bool enter = false;
    auto used = [&](Key k) {
        switch (k) {
            case Key::Up: case Key::Down: case Key::Home: case Key::End: case Key::Enter: case Key::Escape: return true;
            case Key::Left: return place == MenuPlace::Beside;
            default: return false;
        }
    };
    for (const KeyEvent& k : in.keys) {
        if (!k.down || !used(k.key)) continue;
        switch (k.key) {
            case Key::Up: st.lit = st.lit < 0 ? last : std::max(0, st.lit - 1); break;
            case Key::Down: st.lit = std::min(last, st.lit + 1); break;
            case Key::Home: st.lit = 0; break;
            case Key::End: st.lit = last; break;
            case Key::Enter: enter = st.lit >= 0; break;
            default: close = true; break;
        }
        st.reveal = true;
    }
    in.keys.erase(std::remove_if(in.keys.begin(), in.keys.end(), [&](const KeyEvent& k) { return used(k.key); }), in.keys.end());
    return enter;
}

}  // namespace

Rect menu_rect(const Rect& anchor, Vec2 screen, MenuPlace place, std::size_t count, float row, float width) {
    const float want = float(std::max<std::size_t>(count, 1)) * row + 2 * MENU_PAD;
    const float w = std::min(width, screen.x);
    const float h = std::min(want, std::max(screen.y, row + 2 * MENU_PAD));
    Vec2 at;
    switch (place) {
        case MenuPlace::Below: {
            const float below = screen.y - anchor.max.y - 2, above = anchor.min.y - 2;
            const bool up = want > below && above > below;
            const float hh = std::min(want, std::max(up ? above : below, row + 2 * MENU_PAD));
            const float x = std::clamp(anchor.min.x, 0.0f, std::max(0.0f, screen.x - w));
            return up ? Rect{{x, anchor.min.y - 2 - hh}, {x + w, anchor.min.y - 2}} : Rect{{x, anchor.max.y + 2}, {x + w, anchor.max.y + 2 + hh}};
        }
        case MenuPlace::Beside:
            at = {anchor.max.x + 2 + w <= screen.x ? anchor.max.x + 2 : anchor.min.x - 2 - w, anchor.min.y - MENU_PAD};
            break;
        case MenuPlace::At: at = {anchor.min.x + w <= screen.x ? anchor.min.x : anchor.min.x - w, anchor.min.y}; break;
    }
    at.x = std::clamp(at.x, 0.0f, std::max(0.0f, screen.x - w));
    at.y = std::clamp(at.y, 0.0f, std::max(0.0f, screen.y - h));
    return {at, at + Vec2{w, h}};
}

MenuPick menu(Ui& ui, Id id, const Rect& anchor, MenuPlace place, const std::vector<MenuEntry>& entries, const MenuLook& look) {
    Context& ctx = ui.ctx();
    MenuPick out;
    if (!ctx.popup_is_open(id)) return out;
    MenuState& st = ctx.data<MenuState>(id.with("menu"));
    if (st.pass + 1 != ctx.pass()) {
        // opened since it last showed: nothing lit until the pointer or a key says
        st = {};
        st.pointer = ctx.input().pointer;
        ctx.drop_focus();  // its keys are its own, not a text field's
    }
    st.pass = ctx.pass();
    ctx.claim_text();
    bool close = false;
    const bool enter = menu_keys(ctx, entries.size(), place, st, close);
    if (close || ctx.dismissing() || entries.empty()) {
        ctx.close_popup();
        ctx.request_repaint();
        return out;
    }
    const Style& s = ui.style();
    Painter pp = ctx.popup_painter(ui.painter());
    Ui probe(ctx, pp, {{0, 0}, ctx.input().screen}, id.with("list"), s);
    const Rect at = ui.painter().transform().apply(anchor);
    float wide = look.width;
    if (wide <= 0) {
        wide = place == MenuPlace::Below ? at.width() : 0.0f;
        for (const MenuEntry& e : entries) wide = std::max(wide, probe.text_size(e.text).x + s.button_padding.x * 2 + 2 * MENU_PAD + 8);
    }
    const float row = look.row;
    const Rect list = menu_rect(at, ctx.input().screen, place, entries.size(), row, wide);
    ctx.cover(list);
    ctx.popup_scope(true);
    int picked = enter ? st.lit : -1;
    const bool moved = ctx.input().pointer && (!st.pointer || st.pointer->x != ctx.input().pointer->x ||
                                               st.pointer->y != ctx.input().pointer->y);
    st.pointer = ctx.input().pointer;
    pp.rect_filled(list, Corners::same(s.rounding), look.fill);
    pp.rect_stroke(list, Corners::same(s.rounding), {1, look.edge});
    Ui over(ctx, pp.with_clip(list), list, id.with("list"), s);
    const Rect view = list.shrink(MENU_PAD);
    over.scroll_area(view, "rows", Vertical, [&](Ui& l) {
        l.style().spacing.y = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Rect rr = l.allocate_space({l.available().x, row});
            if (st.reveal && int(i) == st.lit) l.scroll_to_rect(rr);
            if (rr.max.y <= view.min.y || rr.min.y >= view.max.y) continue;
            const Response r = l.interact(id.with("entry").with(std::uint64_t(i)), rr, Sense::Click);
            if (r.hovered && moved) st.lit = int(i);
            const MenuEntry& e = entries[i];
            if (int(i) == st.lit) l.painter().rect_filled(rr, Corners::same(s.rounding), s.accent.alpha(0.45f));
            else if (e.selected) l.painter().rect_filled(rr, Corners::same(s.rounding), s.widget);
            const Vec2 ts = l.text_size(e.text);
            l.text_at({rr.min.x + s.button_padding.x, rr.center().y - ts.y * 0.5f}, e.text,
                      e.selected || int(i) == st.lit ? s.text : s.weak_text);
            if (r.hovered) ctx.set_cursor(Cursor::Hand);
            if (!e.hover.empty()) ctx.hover_text(r, e.hover);
            if (r.clicked) picked = int(i);
        }
    });
    st.reveal = false;
    ctx.popup_scope(false);
    if (picked >= 0) {
        ctx.close_popup();
        ctx.request_repaint();
        out.chosen = picked;
        return out;
    }
    out.open = true;
    out.list = list;
    return out;
}

MenuPick submenu(Ui& ui, Id id, const Response& row, const std::vector<MenuEntry>& entries, const MenuLook& look) {
    Context& ctx = ui.ctx();
    // the pointer coming onto the row: after Escape it may rest there with the submenu closed
    std::optional<Vec2>& was = ctx.data<std::optional<Vec2>>(id.with("pointer"));
    const std::optional<Vec2> now = ctx.input().pointer;
    const bool came = now && (!was || was->x != now->x || was->y != now->y);
    was = now;
    if (((row.hovered && came) || row.clicked) && !ctx.popup_is_open(id)) {
        ctx.open_popup(id);
        ctx.request_repaint();
    }
    const MenuPick pick = menu(ui, id, row.rect, MenuPlace::Beside, entries, look);
    const Rect at = ui.painter().transform().apply(row.rect);
    if (pick.open && now && !at.contains(*now) && !pick.list.contains(*now) && now->x >= at.min.x && now->x <= at.max.x) {
        ctx.close_popup();
        ctx.request_repaint();
        MenuPick closed;
        return closed;
    }
    return pick;
}

}  // namespace gui
