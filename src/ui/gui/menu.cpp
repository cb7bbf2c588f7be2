/*
 * Runs popup menus as nested levels whose state stays in the Context between frames, while a
 * MenuRun lives for one frame. menu() first lets the keys act on the entries recorded in the frame
 * before, then draws the first level by calling the caller's body, where each entry records
 * itself, tests the pointer and answers whether it was picked. A submenu row only leaves its body
 * behind, and the level draws it once its own entries are done. Closing is a flag that menu() acts
 * on after the keys and after the drawing.
 */
#include "ui/gui/menu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/gui/type_find.hpp"

namespace gui {

// One level of an open menu, kept from frame to frame.
struct MenuLevel {
    int open = -1;           // the entry whose submenu shows
    int lit = -1;            // the entry the pointer or the keys are on
    bool lit_first = false;  // light its first entry once it is drawn
    float height = 0;        // as the last frame measured it
    Rect rect = Rect::nothing();  // where it was drawn, screen points
    std::vector<std::uint8_t> kinds;  // its entries in the last frame
    std::vector<std::string> labels;   // and their labels, in lower case
};

struct MenuState {
    MenuPlace place = MenuPlace::At;
    Rect face;  // what it is placed by, screen points (a point for a context menu)
    std::vector<MenuLevel> levels = std::vector<MenuLevel>(1);
    std::size_t focus = 0;  // the level the keys move in
    std::optional<Vec2> pointer;
    TypeFind find;  // the letters typed so far
};

namespace {

enum Kind : std::uint8_t { Off, Item, Opens };

MenuState& menu_state(Context& ctx, Id id) { return ctx.data<MenuState>(id.with("menu")); }

// How many levels show: the first, and each one its parent opened.
std::size_t menu_depth(const MenuState& st) {
    // Both tests count: a level can still name an open entry after the level for it has been
    // dropped, and then the parent is the last to show.
    std::size_t k = 0;
    while (k + 1 < st.levels.size() && st.levels[k].open >= 0) ++k;
    return k + 1;
}

void menu_start(Context& ctx, Id id, MenuState fresh) {
    MenuState& st = menu_state(ctx, id);
    // The height measured when this menu was last up is carried over, so its first frame is
    // already placed for its likely size instead of for one row.
    fresh.levels[0].height = st.levels.empty() ? 0 : st.levels[0].height;
    // A pointer that rests where the menu appears has not moved against this position, so it
    // lights no entry by itself.
    fresh.pointer = ctx.input().pointer;
    st = std::move(fresh);
    ctx.open_popup(id);
    ctx.request_repaint();
}

// A box of `size` at `at`, kept on a screen `screen` big where it fits.
Rect menu_kept(Vec2 at, Vec2 size, Vec2 screen) {
    // The lower bound is applied last, so a box larger than the screen starts at 0 and runs off
    // the far side: 300 wide on 200 gives min(at.x, -100), then 0.
    at.x = std::max(0.0f, std::min(at.x, screen.x - size.x));
    at.y = std::max(0.0f, std::min(at.y, screen.y - size.y));
    return Rect::from_size(at, size);
}

constexpr float LIST_PAD = 4.0f;  // between a plain list's edge and its rows
constexpr float LIST_ROW = 20.0f;

// Where a first level `size` big goes for `anchor` (screen points): under
// it (above where there is more room there and too little below), beside
// it with its first row level with it (`pad` being the level's own), or
// from its corner, leftwards where the right has no room; kept on the
// screen.
Rect menu_place(const Rect& anchor, Vec2 screen, MenuPlace place, Vec2 size, float pad) {
    const float w = std::min(size.x, screen.x);
    Vec2 at;
    switch (place) {
        case MenuPlace::Below: {
            // On a screen 600 high, with an anchor from 500 to 520 and a size of 200, below is 78
            // and above 498, so the box goes above, at y = 500 - 2 - 200 = 298. When neither side
            // fits, the roomier one is taken.
            const float below = screen.y - anchor.max.y - 2, above = anchor.min.y - 2;
            const bool up = size.y > below && above > below;
            at = {anchor.min.x, up ? anchor.min.y - 2 - size.y : anchor.max.y + 2};
            break;
        }
        case MenuPlace::Beside:
            at = {anchor.max.x + 2 + w <= screen.x ? anchor.max.x + 2 : anchor.min.x - 2 - w, anchor.min.y - pad};
            break;
        case MenuPlace::At: at = {anchor.min.x + w <= screen.x ? anchor.min.x : anchor.min.x - w, anchor.min.y}; break;
    }
    return menu_kept(at, {w, size.y}, screen);
}

}  // namespace

// What the levels of one frame share with the Menu objects handed to the bodies. It holds
// references to the look and the state, so it must not outlive them.
struct MenuRun {
    MenuRun(Context& c, Id i, const MenuLook& l, MenuState& s, Painter p, Style st)
        : ctx(c), id(i), look(l), st(s), painter(std::move(p)), style(std::move(st)) {}
    Context& ctx;
    Id id;
    const MenuLook& look;
    MenuState& st;
    Painter painter;
    Style style;
    bool moved = false;
    std::size_t pick_level = SIZE_MAX;
    int pick = -1;
    std::size_t reveal = SIZE_MAX;  // the level whose lit entry the keys moved
    bool close = false;
    struct Pending {
        Rect row;
        std::function<void(Menu&)> body;
    };
    // By level, the open submenu's row and body, kept until the level's own entries are laid out
    // so that the submenu is painted over them.
    std::vector<std::optional<Pending>> pending;
    std::vector<std::vector<std::uint8_t>> kinds;
    std::vector<std::vector<std::string>> labels;
    std::vector<int> selected;  // each level's selected entry in this frame, or -1

    // The pointer lies over a level drawn above `level` in the last frame.
    bool above(std::size_t level) const {
        const auto& p = ctx.input().pointer;
        if (!p) return false;
        for (std::size_t k = level + 1; k < menu_depth(st) && k < st.levels.size(); ++k)
            if (st.levels[k].rect.contains(*p)) return true;
        return false;
    }
    void draw(std::size_t level, const Rect& rect, const std::function<void(Menu&)>& body);
};

namespace {

// The next entry of `kinds` from `from` in steps of `by` that can be lit.
int menu_step(const std::vector<std::uint8_t>& kinds, int from, int by) {
    // Steps do not wrap. With kinds Off, Item, Off, Opens a step down from 1 gives 3, and from 3
    // it stays at 3; starting at -1 or at the size finds the first or last entry.
    for (int i = from + by; i >= 0 && i < int(kinds.size()); i += by)
        if (kinds[std::size_t(i)] != Off) return i;
    return from;
}

// Works on the kinds and labels the last frame stored. A level opened by one key has none yet, so
// a second key in the same frame finds nothing to step to there.
void menu_keys(MenuRun& run) {
    MenuState& st = run.st;
    Input& in = run.ctx.input_to_take();
    auto used = [](Key k) {
        switch (k) {
            case Key::Up: case Key::Down: case Key::Left: case Key::Right: case Key::Home: case Key::End:
            case Key::Enter: case Key::Escape: return true;
            default: return false;
        }
    };
    for (const KeyEvent& k : in.keys) {
        if (!k.down || !used(k.key)) continue;
        // A submenu may have closed since the keys moved into it; without this the index could
        // pass the end of `levels`.
        st.focus = std::min(st.focus, menu_depth(st) - 1);
        MenuLevel& L = st.levels[st.focus];
        run.reveal = st.focus;
        const int n = int(L.kinds.size());
        const bool on = L.lit >= 0 && L.lit < n;
        switch (k.key) {
            case Key::Down: L.lit = menu_step(L.kinds, on ? L.lit : -1, 1); break;
            case Key::Up: L.lit = menu_step(L.kinds, on ? L.lit : n, -1); break;
            case Key::Home: L.lit = menu_step(L.kinds, -1, 1); break;
            case Key::End: L.lit = menu_step(L.kinds, n, -1); break;
            case Key::Right:
            case Key::Enter:
                if (on && L.kinds[std::size_t(L.lit)] == Opens) {
                    // Set before the levels change: push_back() may move them in memory, after
                    // which L must not be used.
                    L.open = L.lit;
                    st.levels.resize(st.focus + 1);
                    st.levels.push_back({});
                    st.levels.back().lit_first = true;
                    ++st.focus;
                } else if (on && k.key == Key::Enter && L.kinds[std::size_t(L.lit)] == Item) {
                    run.pick_level = st.focus;
                    run.pick = L.lit;
                }
                break;
            case Key::Left:
                if (st.focus > 0) {
                    st.levels[st.focus - 1].open = -1;
                    st.levels.resize(st.focus);
                    --st.focus;
                } else if (st.place == MenuPlace::Beside) {
                    run.close = true;  // a list beside its row goes back to the row
                }
                break;
            case Key::Escape: {
                // Goes by the deepest level showing, where Left goes by the one with the keys. At
                // depth 3 it clears levels[1].open, keeps two levels and holds the focus at 1 or
                // less.
                const std::size_t d = menu_depth(st);
                if (d > 1) {
                    st.levels[d - 2].open = -1;
                    st.levels.resize(d - 1);
                    st.focus = std::min(st.focus, d - 2);
                } else {
                    run.close = true;
                }
                break;
            }
            default: break;
        }
    }
    in.keys.erase(std::remove_if(in.keys.begin(), in.keys.end(), [&](const KeyEvent& k) { return used(k.key); }), in.keys.end());
    // letters typed close together light the first entry they begin
    const int found = st.find.take(in, run.ctx.time(), [&](const std::string& what) {
        st.focus = std::min(st.focus, menu_depth(st) - 1);
        const MenuLevel& L = st.levels[st.focus];
        for (std::size_t i = 0; i < L.labels.size() && i < L.kinds.size(); ++i)
            if (L.kinds[i] != Off && L.labels[i].rfind(what, 0) == 0) return int(i);
        return -1;
    });
    if (found >= 0) {
        st.levels[st.focus].lit = found;
        run.reveal = st.focus;
    }
}

}  // namespace

// Draws one level and then, by calling itself, the submenu open in it, so deeper levels are
// painted later. `where` rests on an earlier height, as the true one is known only after the body
// has run.
void MenuRun::draw(std::size_t level, const Rect& where, const std::function<void(Menu&)>& body) {
    if (st.levels.size() <= level) st.levels.resize(level + 1);
    if (pending.size() <= level) pending.resize(level + 1);
    if (kinds.size() <= level) kinds.resize(level + 1);
    if (selected.size() <= level) selected.resize(level + 1, -1);
    if (labels.size() <= level) labels.resize(level + 1);
    pending[level].reset();
    kinds[level].clear();
    labels[level].clear();
    selected[level] = -1;
    const float pad = level == 0 ? look.pad : look.sub_pad;
    const Rect rect = where;
    painter.shadow(rect, Corners::same(style.rounding), style.popup_shadow);
    if (look.ground) {
        Ui g(ctx, painter, rect, id.with("ground").with(std::uint64_t(level)), style);
        look.ground(g, rect);
    } else {
        painter.rect_filled(rect, Corners::same(style.rounding), look.fill);
        painter.rect_stroke(rect, Corners::same(style.rounding), {1, look.edge});
    }
    Ui over(ctx, painter, rect.shrink(pad), id.with("level").with(std::uint64_t(level)), style);
    Menu m(*this, level, over);
    body(m);
    // Looked up only now, since submenu() in the body may have grown `levels` and moved its
    // storage.
    MenuLevel& L = st.levels[level];
    L.kinds = kinds[level];
    L.labels = labels[level];
    if (L.lit_first) {
        L.lit = selected[level] >= 0 ? selected[level] : menu_step(L.kinds, -1, 1);
        L.lit_first = false;
        ctx.request_repaint();
    }
    const Rect used = over.min_rect();
    // From the level's top to the content's end plus the padding: top 100, content down to 240 and
    // pad 8 give 148. An empty level is two paddings high.
    const float height = (used.empty() ? rect.min.y + pad : used.max.y) + pad - rect.min.y;
    if (std::abs(height - L.height) > 0.5f) {
        L.height = height;
        ctx.request_repaint();
    }
    L.rect = Rect::from_size(rect.min, {rect.width(), std::max(rect.height(), height)});
    const Rect drawn = L.rect;
    ctx.cover(drawn);
    // Also taken when the body did not lay out the open row in this frame: the deeper levels go,
    // but `open` still names the row, which brings its submenu back if it returns.
    if (L.open < 0 || !pending[level]) {
        st.levels.resize(level + 1);
        return;
    }
    // the submenu beside its row: to the right, or to the left where the right has no room
    const Pending next = *pending[level];
    if (st.levels.size() <= level + 1) st.levels.resize(level + 2);
    const Vec2 screen = ctx.input().screen;
    const float w = look.sub_width;
    Vec2 at{drawn.max.x - 2, next.row.min.y - look.sub_pad - 2};
    // The submenu overlaps its parent by 2 points. For a parent from 500 to 700, a width of 180
    // and a screen of 800, 698 + 180 is too far, so it starts at 500 - 180 + 2 = 322.
    if (at.x + w > screen.x) at.x = drawn.min.x - w + 2;
    // A level not measured yet gets one row's height for its first frame. `next` is a copy because
    // this call may grow `pending` and move what it holds.
    draw(level + 1, menu_kept(at, {w, std::max(st.levels[level + 1].height, look.row + 2 * look.sub_pad)}, screen), next.body);
}

// Lays out an entry of either sort under the next number of its level. `over` tells whether the
// pointer is on it with no deeper level between, which callers must test along with a click.
Response Menu::row(std::string_view label, bool enabled, bool opens, bool selected, bool& over) {
    MenuRun& run = run_;
    const int n = count_++;
    run.kinds[level_].push_back(enabled ? (opens ? Opens : Item) : Off);
    run.labels[level_].push_back(lower_text(label));
    if (selected && enabled && run.selected[level_] < 0) run.selected[level_] = n;
    MenuLevel& L = run.st.levels[level_];
    Response r;
    ui_->disabled(!enabled, [&](Ui& u) {
        r = u.allocate(run.id.with("entry").with(std::uint64_t(level_)).with(std::uint64_t(n)), {u.available().x, run.look.row},
                       enabled ? Sense::Click : Sense::Hover);
        over = r.hovered && !run.above(level_);
        // Only a moving or clicking pointer takes the light, so one at rest does not undo what the
        // arrow keys lit.
        if (over && enabled && (run.moved || r.clicked)) {
            L.lit = n;
            run.st.focus = level_;
            if (L.open >= 0 && L.open != n) {
                L.open = -1;
                run.st.levels.resize(level_ + 1);
            }
        }
        if (run.reveal == level_ && L.lit == n) u.scroll_to_rect(r.rect);
        const bool lit = enabled && (L.lit == n || L.open == n);
        if (run.look.entry) {
            run.look.entry(u, r.rect, label, lit, opens, selected);
        } else {
            const Style& s = u.style();
            const Painter& p = u.painter();
            if (lit) p.rect_filled(r.rect, Corners::same(s.rounding), s.accent.alpha(0.45f));
            else if (selected) p.rect_filled(r.rect, Corners::same(s.rounding), s.widget);
            const Vec2 ts = u.text_size(label);
            u.text_at({r.rect.min.x + s.button_padding.x, r.rect.center().y - ts.y * 0.5f}, label, s.text);
            if (opens) {
                const Vec2 c{r.rect.max.x - 9, r.rect.center().y};
                p.convex({{c.x - 2, c.y - 4}, {c.x + 3, c.y}, {c.x - 2, c.y + 4}}, s.text);
            }
        }
        if (over && enabled) u.ctx().set_cursor(Cursor::Hand);
    });
    // Callers hand r to hover_text(), so a row under a submenu must not report itself hovered;
    // `clicked` is left as it is.
    if (!over) r.hovered = false;
    return r;
}

bool Menu::item(std::string_view label, bool enabled, std::string_view hover, bool selected) {
    bool over = false;
    const Response r = row(label, enabled, false, selected, over);
    const int n = count_ - 1;
    if (!hover.empty()) run_.ctx.hover_text(r, std::string(hover));
    // The key's pick was made from last frame's kinds, so `enabled` is asked again in case the
    // entry was turned off since.
    const bool picked = enabled && ((r.clicked && over) || (run_.pick_level == level_ && run_.pick == n));
    if (picked) run_.close = true;
    return picked;
}

void Menu::submenu(std::string_view label, bool enabled, std::string_view hover, const std::function<void(Menu&)>& body) {
    bool over = false;
    const Response r = row(label, enabled, true, false, over);
    const int n = count_ - 1;
    MenuLevel& L = run_.st.levels[level_];
    if (!hover.empty()) run_.ctx.hover_text(r, std::string(hover));
    if (!enabled) {
        if (L.open == n) {
            L.open = -1;
            run_.st.levels.resize(level_ + 1);
        }
        return;
    }
    // Opening this way leaves the keys in this level and the new one unlit, unlike Right. The test
    // of `open` against n keeps a moving pointer from resetting the submenu it already opened.
    if (over && (run_.moved || r.clicked) && L.open != n) {
        L.open = n;
        run_.st.levels.resize(level_ + 1);
        run_.st.levels.push_back({});
        run_.ctx.request_repaint();
    }
    // Indexed afresh, since push_back() may have left L dangling. A submenu opened by the keys
    // also comes through here.
    if (run_.st.levels[level_].open == n) run_.pending[level_] = MenuRun::Pending{r.rect, body};
}

float Menu::scroll(float height, std::string_view key, const std::function<void(Menu&)>& body) {
    Ui& level = *ui_;
    float used = 0;
    level.scroll_area({level.cursor(), level.cursor() + Vec2{level.available().x, height}}, key, Vertical, [&](Ui& l) {
        // Entries added by the body go into the scrolled area yet go on counting from the level's
        // last number, so keys and picks need no special case.
        ui_ = &l;
        body(*this);
        ui_ = &level;
        if (!l.min_rect().empty()) used = l.min_rect().height();
    });
    return used;
}

void Menu::close() { run_.close = true; }

void open_menu(Context& ctx, Id id, Vec2 at) {
    MenuState fresh;
    fresh.face = Rect::from_size(at, {0, 0});
    menu_start(ctx, id, std::move(fresh));
}

void open_menu_under(Context& ctx, Id id, const Rect& face, bool light_chosen) {
    MenuState fresh;
    fresh.face = face;
    fresh.place = MenuPlace::Below;
    fresh.levels[0].lit_first = light_chosen;  // on the chosen entry
    menu_start(ctx, id, std::move(fresh));
}

bool menu_is_open(const Context& ctx, Id id) { return ctx.popup_is_open(id); }

void open_submenu(Context& ctx, Id id, int entry) {
    if (!ctx.popup_is_open(id)) return;
    MenuState& st = menu_state(ctx, id);
    st.levels.resize(1);
    st.levels[0].open = entry;
    st.levels[0].lit = entry;
    st.levels.push_back({});
    ctx.request_repaint();
}

bool menu(Ui& ui, Id id, const MenuLook& look, const std::function<void(Menu&)>& body) {
    Context& ctx = ui.ctx();
    if (!ctx.popup_is_open(id)) return false;
    ctx.claim_text();
    if (ctx.dismissing()) {
        ctx.close_popup();
        ctx.request_repaint();
        return false;
    }
    MenuState& st = menu_state(ctx, id);
    MenuRun run{ctx, id, look, st, ctx.popup_painter(ui.painter()), ui.style()};
    run.moved = pointer_moved(st.pointer, ctx.input().pointer);
    menu_keys(run);
    if (run.close) {
        ctx.close_popup();
        ctx.request_repaint();
        return false;
    }
    // the first level: at its point, beside its row, or under its control
    // (above it when there is no room below and more above)
    const float h = std::max(st.levels[0].height, look.row + 2 * look.pad);
    const float w = st.place == MenuPlace::Below ? std::max(look.width, st.face.width()) : look.width;
    const Rect first = menu_place(st.face, ctx.input().screen, st.place, {w, h}, look.pad);
    ctx.popup_scope(true);
    run.draw(0, first, body);
    ctx.popup_scope(false);
    if (run.close) {
        ctx.close_popup();
        ctx.request_repaint();
        return false;
    }
    return true;
}

Rect menu_rect(const Rect& anchor, Vec2 screen, MenuPlace place, std::size_t count, float row, float width) {
    const float want = float(std::max<std::size_t>(count, 1)) * row + 2 * LIST_PAD;
    const float least = row + 2 * LIST_PAD;
    float h = std::min(want, std::max(screen.y, least));
    if (place == MenuPlace::Below) {
        // as tall as the side it goes to has room for; it scrolls
        const float below = screen.y - anchor.max.y - 2, above = anchor.min.y - 2;
        // The same side test as in menu_place(), which then agrees for h. With 20 rows of 20, an
        // anchor from 300 to 320 and a screen 400 high, want is 408, below 78 and above 298, so h
        // is 298 and the list starts at y = 0.
        const bool up = want > below && above > below;
        h = std::min(want, std::max(up ? above : below, least));
    }
    return menu_place(anchor, screen, place, {width, h}, LIST_PAD);
}

MenuPick menu(Ui& ui, Id id, const Rect& anchor, MenuPlace place, const std::vector<MenuEntry>& entries, float width) {
    Context& ctx = ui.ctx();
    MenuPick out;
    if (!ctx.popup_is_open(id)) return out;
    if (entries.empty()) {
        ctx.close_popup();
        ctx.request_repaint();
        return out;
    }
    MenuState& st = menu_state(ctx, id);
    std::uint64_t& shown = ctx.data<std::uint64_t>(id.with("shown"));
    // A list opened through open_popup() does not go through menu_start(), so a gap in the passes
    // marks a new opening: last shown in 41, pass 42 goes on and pass 57 starts over.
    if (shown + 1 != ctx.pass()) {
        // opened since it last showed: nothing lit until the pointer or a key says
        st = MenuState{};
        st.pointer = ctx.input().pointer;
        ctx.drop_focus();  // its keys are its own, not a text field's
    }
    shown = ctx.pass();
    const Style& s = ui.style();
    st.place = place;
    st.face = ui.painter().transform().apply(anchor);
    float wide = width;
    if (wide <= 0) {
        wide = place == MenuPlace::Below ? st.face.width() : 0.0f;
        for (const MenuEntry& e : entries) wide = std::max(wide, ui.text_size(e.text).x + s.button_padding.x * 2 + 2 * LIST_PAD + 8);
    }
    const Rect list = menu_rect(st.face, ctx.input().screen, place, entries.size(), LIST_ROW, wide);
    st.levels[0].height = list.height();
    MenuLook look;
    look.width = list.width();
    look.pad = LIST_PAD;
    look.row = LIST_ROW;
    int picked = -1;
    const bool open = menu(ui, id, look, [&](Menu& m) {
        // Without spacing the rows take exactly LIST_ROW each, which the list's height and the
        // scroll test below count on.
        m.ui().style().spacing.y = 0;
        const auto rows = [&](Menu& l) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (l.item(entries[i].text, true, entries[i].hover, entries[i].selected)) picked = int(i);
        };
        const float view = list.height() - 2 * LIST_PAD;
        if (float(entries.size()) * LIST_ROW > view + 0.5f) m.scroll(view, "rows", rows);
        else rows(m);
    });
    if (picked >= 0) out.chosen = picked;
    out.open = open;
    if (open) out.list = list;
    return out;
}

MenuPick submenu(Ui& ui, Id id, const Response& row, const std::vector<MenuEntry>& entries) {
    Context& ctx = ui.ctx();
    // the pointer coming onto the row: after Escape it may rest there with the submenu closed
    const std::optional<Vec2> now = ctx.input().pointer;
    const bool came = pointer_moved(ctx.data<std::optional<Vec2>>(id.with("pointer")), now);
    if (((row.hovered && came) || row.clicked) && !ctx.popup_is_open(id)) {
        ctx.open_popup(id);
        ctx.request_repaint();
    }
    const MenuPick pick = menu(ui, id, row.rect, MenuPlace::Beside, entries);
    const Rect at = ui.painter().transform().apply(row.rect);
    // Only the row's own column closes it: with a row from x 10 to 200 and the list starting at
    // 202, a pointer at 201 on its way across keeps the list, while one at 100 on another row
    // closes it.
    if (pick.open && now && !at.contains(*now) && !pick.list.contains(*now) && now->x >= at.min.x && now->x <= at.max.x) {
        ctx.close_popup();
        ctx.request_repaint();
        return {};
    }
    return pick;
}

}  // namespace gui
