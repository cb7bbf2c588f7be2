/*
 * Draws a patch library's controls: a bar that steps through patches, saves and reverts, and a
 * browser with categories, search, favourites and a menu on an entry. Neither loads nor saves a
 * patch itself; the bar returns a LibAct and the browser a LibPick, and the caller carries them
 * out. State that must outlast a frame (filter, save form, open menu, marks of the first frame)
 * sits in the GUI context under ids built from the library's kind and, except for the filter, the
 * owner. The filter is thus shared: the bar steps through the list the browser last showed. Inside
 * the browser the order counts, because the search row fills the entry list that the keys, the
 * scrolling and the cells then read.
 */
#include "ui/instruments/library.hpp"
#include "ui/instruments/sample_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/templates.hpp"
#include "instruments/common/patch_lists.hpp"
#include "instruments/common/presets.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/text.hpp"

namespace instrument_ui {

namespace {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

// Looked up at each call, so a change of the panel finish shows in the next thing drawn.
Rgba A() { return skin::current().accent; }
Rgba toward_white(Rgba c, float t) { return skin::lerp(c, device::WHITE, t); }

// There is no owner in this id, so all bars and browsers of one kind share one filter.
gui::Id filter_id(std::string_view kind) { return gui::Id::root().with("lib-filter").with(kind); }

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "Effects/Delay" passes, "My Effects/Delay" does not.
bool is_effects(const patchlib::Lib& lib) { return lib.kind.rfind("Effects/", 0) == 0; }

// The result points into `lib.entries` and is good only while that list is unchanged. An empty key
// means that no patch is current and matches nothing.
const patchlib::Entry* entry_of(const patchlib::Lib& lib, std::string_view key) {
    if (key.empty()) return nullptr;
    for (const auto& e : lib.entries)
        if (e.key == key) return &e;
    return nullptr;
}

bool contains(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// A 26 x 40 stepping key with a triangle pointing left or right.
gui::Response step_key(gui::Ui& ui, std::string_view id, bool right, bool enabled) {
    // A disabled key still senses hovering, so a hover text can show on it, but it takes no click.
    const gui::Response r = ui.allocate(ui.unique_id().with(id), {26, 40}, enabled ? gui::Sense::Click : gui::Sense::Hover);
    skin::key(panel_canvas(ui), r.rect, false, enabled && r.hovered);
    const Vec2 c = r.rect.center();
    const float d = right ? 1.0f : -1.0f;
    const Rgba col = enabled ? device::KEY_PRINT : skin::alpha(device::KEY_PRINT, 70);
    // `d` mirrors the triangle about the centre: the tip lies at c.x + 4.5 for right and c.x - 4.5
    // for left, with the base on the other side.
    ui.painter().convex({{c.x + 4.5f * d, c.y}, {c.x - 4.5f * d, c.y - 6}, {c.x - 4.5f * d, c.y + 6}}, col);
    gui::Response out = r;
    if (!enabled) out.clicked = false;
    return out;
}

// Kept in the context under an id with the owner in it, so each owner has its own half-typed name.
struct SaveForm {
    bool open = false;
    bool primed = false;
    std::string name, category;
};

}  // namespace

// The style changes stay inside the scope, so widgets drawn after the field keep their own look.
// With `escape_keeps`, Escape leaves the typed text in place instead of restoring what stood there
// before.
gui::TextResponse line_field(gui::Ui& ui, gui::Id id, std::string& text, std::string_view hint, float width, float size,
                             bool escape_keeps) {
    gui::TextResponse r;
    ui.scope([&](gui::Ui& u) {
        gui::Style& st = u.style();
        st.family = "proportional";
        // Family and size have to be set before the padding below, which measures the text height
        // with them. At size 11 the field is to be 23 points tall; a text height of 14 gives a
        // padding of (23 - 14) / 2 = 4.5.
        st.text_size = size;
        // as tall as the panel's other one-line controls: the text and 6 points above and below
        st.button_padding = {6, std::max(0.0f, (size + 12 - u.text_size("").y) / 2)};
        st.rounding = 3;
        st.field = skin::ON ? skin::current().screen_bg : device::shade(20);
        st.widget = skin::alpha(screen_colour(), 40);
        st.accent = skin::alpha(A(), 200);
        st.text = toward_white(screen_colour(), 0.3f);
        st.weak_text = skin::alpha(screen_colour(), 110);
        gui::TextFieldOptions o;
        o.width = width;
        o.placeholder = std::string(hint);
        o.select_on_focus = false;
        o.escape_restores = !escape_keeps;
        r = u.text_field(id, text, o);
    });
    return r;
}

// A stored filter wins, even when the current patch lies outside it. Until the browser has stored
// one, the filter starts at the current patch's category, or at the defaults when that patch is
// not in the library.
LibFilter lib_filter(gui::Context& ctx, const patchlib::Lib& lib, std::string_view current) {
    if (const LibFilter* f = ctx.find<LibFilter>(filter_id(lib.kind))) return *f;
    LibFilter f;
    if (const patchlib::Entry* e = entry_of(lib, current)) f.category = e->category;
    return f;
}

// Compares the name as it would be written to disk, since two typed names can give the same file
// name. Factory entries have no file and never count. Where categories are offered, the same name
// in another category still reads "Save".
const char* save_word(const patchlib::Lib& lib, std::string_view name, std::string_view category, bool categories_offered) {
    const std::string stem = presets::file_name(name);
    for (const auto& e : lib.entries)
        if (e.file && e.name == stem && (!categories_offered || e.category == category)) return "Replace";
    return "Save";
}

// Returns at most one act a frame. The parts run in the order step, revert, save, and a later one
// overwrites an earlier one. `browse` is only flipped here; the caller shows the browser.
LibAct lib_bar(gui::Ui& ui, std::uint64_t owner, const patchlib::Lib& lib, std::string_view current,
               std::string_view shown, bool edited, bool& browse, std::span<const char* const> save_categories,
               std::string_view default_name, std::string_view default_category) {
    LibAct act;
    gui::Context& ctx = ui.ctx();
    ui.style().spacing.x = 4;
    // Stepping uses the browser's filter, search text included, so Previous and Next go through
    // the same entries the browser lists.
    const LibFilter filter = lib_filter(ctx, lib, current);
    const std::vector<std::string> favs = patchlib::favourites_shown(lib.kind);
    const std::vector<patchlib::Entry> list = patchlib::filtered(lib, filter.category, filter.search, favs);
    const patchlib::Entry* cur = entry_of(lib, current);
    const bool fav = !current.empty() && contains(favs, current);
    auto step = [&](std::int32_t d) {
        // When there is nothing to step to, `act` stays empty and the caller has nothing to do.
        if (auto e = patchlib::step(list, current, d)) act = LibLoad{e->key};
    };

    const gui::Response prev = step_key(ui, "lib-prev", false, true);
    ctx.hover_text(prev, "Previous patch");
    if (prev.clicked) step(-1);

    // the name plate
    const gui::Response plate = ui.allocate(ui.unique_id().with("lib-name"), {300, 40}, gui::Sense::Click);
    {
        const studio::Canvas cv = panel_canvas(ui);
        skin::well(cv, plate.rect, 3);
        const Rect& R = plate.rect;
        std::string top;
        // The current patch's place counted from 1; 0 means the filter hides it. The plate then
        // shows the category without a position, because the patch has none in this list.
        std::size_t k = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].key == current) k = i + 1;
        if (cur && k) {
            char b[32];
            std::snprintf(b, sizeof b, "  %3zu/%zu", k, list.size());
            top = kit::upper(cur->category) + b;
        } else if (cur) {
            top = kit::upper(cur->category);
        } else {
            top = is_effects(lib) ? "PRESET" : "NO PATCH";
        }
        studio::text(cv, {R.min.x + 9, R.min.y + 10}, {HAlign::Left, VAlign::Center}, top, "monospace", 8.5f, skin::alpha(screen_colour(), 170));
        // Clipped to the plate, so a long name is cut off at its edge instead of running over the
        // next key.
        const gui::Painter clip = ui.painter().with_clip({{R.min.x + 8, R.min.y + 2}, {R.max.x - 8, R.max.y - 2}});
        const studio::Canvas cc{clip, ctx, device::plain_theme()};
        const std::string name = cur ? cur->name : std::string(shown);
        studio::text(cc, {R.min.x + 9, R.min.y + 26}, {HAlign::Left, VAlign::Center}, name, "proportional", 15, toward_white(screen_colour(), 0.2f));
        // The same name again, half a point to the right and faint, which thickens the strokes.
        studio::text(cc, {R.min.x + 9.5f, R.min.y + 26}, {HAlign::Left, VAlign::Center}, name, "proportional", 15, skin::alpha(screen_colour(), 50));
        // The edit mark and the patch's detail share the top right corner, and the mark goes
        // first.
        if (edited)
            studio::text(cv, {R.max.x - 8, R.min.y + 10}, {HAlign::Right, VAlign::Center}, "EDITED", "monospace", 8, A());
        else if (cur && !cur->detail.empty())
            studio::text(cv, {R.max.x - 8, R.min.y + 10}, {HAlign::Right, VAlign::Center}, kit::upper(cur->detail), "monospace", 8,
                         skin::alpha(screen_colour(), 150));
        if (fav) ui.painter().circle_filled({R.max.x - 10, R.max.y - 10}, 3, A());
        ctx.hover_text(plate, "Browse patches");
        if (plate.clicked) browse = !browse;
        if (plate.hovered) ctx.set_cursor(gui::Cursor::Hand);
    }

    const gui::Response next = step_key(ui, "lib-next", true, true);
    ctx.hover_text(next, "Next patch");
    if (next.clicked) step(1);
    ui.add_space(6);

    const gui::Id form_id = gui::Id::root().with("lib-save-pop").with(lib.kind).with(owner);
    SaveForm& form = ctx.data<SaveForm>(form_id);
    Rect save_rect;
    ui.vertical([&](gui::Ui& col) {
        col.style().spacing = {4, 4};
        col.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 4;
            if (small_key(row, "BROWSE", browse, 58).clicked) browse = !browse;
            const gui::Response f = small_key(row, "FAV", fav, 40);
            ctx.hover_text(f, "Add to or remove from your favourites");
            // Without an entry in the library there is no patch to mark, so the click does
            // nothing.
            if (f.clicked && cur) patchlib::toggle_favourite_shown(lib.kind, current);
        });
        col.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 4;
            const gui::Response s = small_key(row, "SAVE", false, 58);
            // Kept for later: the form hangs below this key, and a press on the key must not count
            // as one outside the form.
            save_rect = s.rect;
            if (s.clicked) form.open = !form.open;
            gui::Response rv;
            row.disabled(!edited, [&](gui::Ui& d) { rv = small_key(d, "REVERT", false, 40); });
            ctx.hover_text(rv, "Back to the patch as saved");
            if (rv.clicked && edited) act = LibRevert{};
        });
    });

    if (form.open) {
        if (!form.primed) {
            form.primed = true;
            form.name = cur ? cur->name : std::string(default_name);
            // The category is chosen in three steps: the current patch's own if it is one that can
            // be saved to, else the caller's default, else the first on offer. With none on offer
            // and no default it stays empty.
            form.category.clear();
            for (const char* c : save_categories)
                if (cur && cur->category == c) form.category = c;
            if (form.category.empty()) form.category = default_category;
            if (form.category.empty() && !save_categories.empty()) form.category = save_categories[0];
        }
        // The chooser's row adds 28 points, so the form is 92 tall without categories and 120 with
        // them.
        const float h = save_categories.empty() ? 92 : 92 + 28;
        // on the popup layer (in screen points), over whatever the editor
        // draws after the bar, and taking the pointer from it
        const gui::Transform& xf = ui.painter().transform();
        // The key's rectangle is in the panel's own points while the popup layer uses screen
        // points. Without the transform the form would sit in the wrong place on a moved or zoomed
        // panel.
        const Rect key = xf.apply(save_rect);
        const Rect pop{{key.min.x, key.max.y + 4}, {key.min.x + std::max(240.0f, key.width()), key.max.y + 4 + h}};
        bool inside = false;
        ctx.cover(Rect{pop.min - Vec2{2, 2}, pop.max + Vec2{2, 2}});
        // Stays on until the matching call after the form, so that everything drawn in between
        // belongs to the popup layer. A return between the two would leave it on for the rest of
        // the panel.
        ctx.popup_scope(true);
        {
            gui::Ui p(ctx, ctx.popup_painter(ui.painter()), pop, ui.id().with("lib-save-form"), ui.style());
            const studio::Canvas cv = panel_canvas(p);
            p.painter().rect_filled(Rect{pop.min - Vec2{2, 2}, pop.max + Vec2{2, 2}}, gui::Corners::same(6), gui::Rgba{0, 0, 0, 120});
            skin::well(cv, pop, 5);
            p.style().spacing = {4, 6};
            p.add_space(8);
            p.horizontal([&](gui::Ui& r) {
                r.add_space(10);
                r.vertical([&](gui::Ui& c) {
                    c.style().spacing = {4, 6};
                    studio::text(cv, {c.cursor().x, c.cursor().y + 7}, {HAlign::Left, VAlign::Center}, "Save as your patch",
                                 "proportional", 11, toward_white(screen_colour(), 0.3f));
                    c.add_space(14);
                    const gui::TextResponse nf = line_field(c, gui::Id::root().with("lib-save-field").with(lib.kind).with(owner), form.name,
                                                      "Patch name", 220, 11);
                    if (!save_categories.empty()) {
                        const std::vector<std::string> cats(save_categories.begin(), save_categories.end());
                        // A category that is not on the list gives the index cats.size(), which
                        // selects none, and the category's own text is handed over in its place.
                        const auto at = std::find(cats.begin(), cats.end(), form.category);
                        const gui::Id cat_id = gui::Id::root().with("lib-save-cat").with(lib.kind).with(owner);
                        if (const auto pick = device::chooser(c, cat_id, std::size_t(at - cats.begin()), cats, 220, 22,
                                                              at == cats.end() ? form.category : std::string(), cats.size()))
                            form.category = cats[*pick];
                    }
                    const char* word = save_word(lib, form.name, form.category, !save_categories.empty());
                    // Enter in the name field does the same as the key.
                    const bool go = small_key(c, word, false, 80).clicked || nf.submitted;
                    if (go) {
                        std::string t = form.name;
                        // A name that is empty or all blanks saves nothing and leaves the form
                        // open for typing. Any other name is handed on as typed, with its outer
                        // blanks.
                        const auto b = t.find_first_not_of(" \t\r\n");
                        if (b != std::string::npos) {
                            act = LibSave{form.name, save_categories.empty() ? std::string() : form.category};
                            form.open = false;
                        }
                    }
                });
            });
            // The SAVE key counts as inside, so a press on it does not close the form here; its
            // own click does the toggling above.
            inside = ctx.pointer_over(pop) || ctx.pointer_over(key);
        }
        ctx.popup_scope(false);
        // a press on the open category list belongs to the list
        if (ctx.input().down[0] && !inside && !ctx.active() && !ctx.any_popup()) form.open = false;
    }
    return act;
}

namespace {

// An entry's menu in the browser, kept between frames.
struct OpenMenu {
    // A key and not a pointer, because the entries can be rebuilt between frames. Each frame looks
    // the entry up again.
    std::optional<std::string> key;  // the entry whose menu is open
    // The centre of the cell that was clicked, before the box is moved to fit the browser.
    Vec2 at;
    float height = 58;  // as the last frame measured it
};

// The browser over one frame: the library it shows, the filter, favourites
// and entries it shows them with, and the pick it hands back.
struct Browse {
    // Mostly references to locals of lib_browser, so a Browse must not outlive that call. What the
    // helpers write through `filter`, `favs` and `pick` is seen by the helpers that run after them
    // and by lib_browser itself.
    gui::Ui& ui;
    gui::Context& ctx;
    const patchlib::Lib& lib;
    const Rect R;
    const studio::Canvas& cv;
    LibFilter& filter;
    std::vector<std::string>& favs;
    LibPick& pick;
    const bool opening;  // the first frame the browser shows
    const float X0, X1;  // the search row's and the list's left and right edges
    // Empty until search_row fills it; anything that reads it has to run after that.
    std::vector<patchlib::Entry> list;  // the entries the filter lets through
};

// The category column with counts (which ignore the search).
void category_column(Browse& b) {
    gui::Ui& ui = b.ui;
    gui::Context& ctx = b.ctx;
    const Rect& R = b.R;
    studio::text(b.cv, {R.min.x + 12, R.min.y + 16}, {HAlign::Left, VAlign::Center}, "CATEGORIES", "monospace", 8.5f, skin::alpha(screen_colour(), 140));
    const std::vector<std::string> cats = patchlib::categories(b.lib);
    const Rect col{{R.min.x + 10, R.min.y + 28}, {R.min.x + 180, R.max.y - 10}};
    ui.scroll_area(col, "lib-cats", gui::Vertical, [&](gui::Ui& c) {
        c.style().spacing = {0, 1};
        for (const std::string& name : cats) {
            const gui::Response r = c.allocate(c.unique_id().with("lib-cat").with(name), {166, 22}, gui::Sense::Click);
            const bool chosen = name == b.filter.category;
            if (chosen) {
                c.painter().rect_filled(r.rect, gui::Corners::same(3), skin::alpha(screen_colour(), 34));
                c.painter().rect_filled({r.rect.min, {r.rect.min.x + 3, r.rect.max.y}}, gui::Corners::same(1), screen_colour());
                // Done in the first frame only, otherwise the column would jump back whenever the
                // user scrolled it.
                if (b.opening) c.scroll_to_rect(r.rect);
            } else if (r.hovered) {
                c.painter().rect_filled(r.rect, gui::Corners::same(3), skin::alpha(device::WHITE, 10));
            }
            const studio::Canvas rc{c.painter(), ctx, device::plain_theme()};
            studio::text(rc, {r.rect.min.x + 10, r.rect.center().y}, {HAlign::Left, VAlign::Center}, name, "proportional", 11.5f,
                         chosen ? toward_white(screen_colour(), 0.3f) : skin::alpha(screen_colour(), 190));
            // "All" and "Favourites" are not categories of entries, so they are counted by rules
            // of their own: every entry, and those whose key is a favourite.
            std::size_t count = 0;
            for (const auto& e : b.lib.entries)
                if (name == "All" || (name == "Favourites" ? contains(b.favs, e.key) : e.category == name)) ++count;
            studio::text(rc, {r.rect.max.x - 6, r.rect.center().y}, {HAlign::Right, VAlign::Center}, std::to_string(count), "monospace",
                         9, skin::alpha(screen_colour(), 110));
            // The column is drawn before the search row, so the list is already filtered by the
            // new category in this frame. This row's highlight, decided above, follows in the next
            // one.
            if (r.clicked) b.filter.category = name;
            if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
        }
    });
    ui.painter().line({R.min.x + 188, R.min.y + 10}, {R.min.x + 188, R.max.y - 10}, {1.0f, skin::alpha(screen_colour(), 40)});
}

// The search field with the count of what it finds, and the keys at the
// right (the caller's own, FAV and CLOSE); whether Enter or Escape ended
// the typing.
std::pair<bool, bool> search_row(Browse& b, gui::Id search_id, std::string_view current, const std::function<void(gui::Ui&)>& keys,
                                 float keys_width) {
    gui::Context& ctx = b.ctx;
    const Rect& R = b.R;
    const float X0 = b.X0, X1 = b.X1;
    // Set inside the nested layout calls and returned after them, because browse_keys acts on
    // them.
    bool search_enter = false, search_escape = false;
    b.ui.child({{X0, R.min.y + 10}, {X1, R.min.y + 34}}, "lib-search-row", [&](gui::Ui& row) {
        row.horizontal([&](gui::Ui& h) {
            h.style().spacing.x = 10;
            // Escape closes the browser and keeps what was typed
            const gui::TextResponse f = line_field(h, search_id, b.filter.search, "Search patches",
                                                   260, 12, true);
            search_enter = f.submitted;
            search_escape = f.cancelled;
            // Filtered after the field has taken this frame's typing, so the count, the keys and
            // the cells all match the text on screen.
            b.list = patchlib::filtered(b.lib, b.filter.category, b.filter.search, b.favs);
            const studio::Canvas hc{h.painter(), ctx, device::plain_theme()};
            studio::text(hc, {h.cursor().x, R.min.y + 22}, {HAlign::Left, VAlign::Center}, std::to_string(b.list.size()) + " patches",
                         "proportional", 10.5f, skin::alpha(screen_colour(), 150));
        });
        // 110 is CLOSE at 52, FAV at 46 and a gap of 6 for each. The caller's keys add their width
        // and one more gap: a width of 60 makes 176.
        const float keys_room = 110 + (keys ? keys_width + 6 : 0);
        row.child({{X1 - keys_room, R.min.y + 13}, {X1, R.min.y + 31}}, "lib-keys", [&](gui::Ui& k) {
            k.right_to_left([&](gui::Ui& r) {
                r.style().spacing.x = 6;
                // Laid out from the right, so the first key drawn is the rightmost.
                if (small_key(r, "CLOSE", false, 52).clicked) b.pick.close = true;
                if (keys) keys(r);
                if (entry_of(b.lib, current)) {
                    const bool f = contains(b.favs, current);
                    if (small_key(r, f ? "UNFAV" : "FAV", f, 46).clicked) {
                        patchlib::toggle_favourite_shown(b.lib.kind, current);
                        // Read again at once, so the dots on the cells are right in this frame.
                        // The list was filtered before the toggle, so in "Favourites" an entry
                        // comes or goes one frame later.
                        b.favs = patchlib::favourites_shown(b.lib.kind);
                    }
                }
            });
        });
    });
    return {search_enter, search_escape};
}

// The keys (an entry's open menu has them to itself; Enter and Escape typed
// in the search field end its typing there); the step the arrow keys took.
int browse_keys(Browse& b, const OpenMenu& menu, bool search_enter, bool search_escape) {
    int step = 0;
    if (search_escape) b.pick.close = true;
    // Enter in the search takes the first match and closes. With no match it does nothing, and the
    // browser stays open for another try.
    if (search_enter && !b.list.empty()) {
        b.pick.key = b.list.front().key;
        b.pick.close = true;
    }
    // the rest reach here only while the search field has no keyboard (it
    // keeps Left and Right for its caret, and passes Up and Down on)
    for (const gui::KeyEvent& k : b.ctx.input().keys) {
        // Key releases are skipped, as is everything while an entry's menu is open.
        if (!k.down || menu.key) continue;
        // The first arrow of a frame decides the step, and later ones in the same frame are
        // dropped. All four arrows move by one entry in list order, so Up and Down do not jump a
        // whole row.
        if (step == 0 && (k.key == gui::Key::Left || k.key == gui::Key::Up)) step = -1;
        else if (step == 0 && (k.key == gui::Key::Down || k.key == gui::Key::Right)) step = 1;
        else if (k.key == gui::Key::Escape || k.key == gui::Key::Enter) b.pick.close = true;
    }
    return step;
}

// What the list says when it shows nothing.
void empty_message(const Browse& b, const Rect& L) {
    std::string msg;
    if (b.filter.category == "Favourites")
        msg = is_effects(b.lib) ? "No favourites yet: press FAV on a preset you like." : "No favourites yet: press FAV on a patch you like.";
    else if (b.lib.entries.empty())
        msg = is_effects(b.lib) ? "No presets yet: press SAVE to keep this setting." : "No patches yet: press SAVE to keep this one.";
    else
        msg = "Nothing matches.";
    studio::text(b.cv, {L.min.x + 4, L.min.y + 12}, {HAlign::Left, VAlign::Center}, msg, "proportional", 11.5f, skin::alpha(screen_colour(), 160));
}

// The entries in columns, only the rows in view drawn; a click picks one, a
// double click picks it and closes, a right-click opens its menu.
void entry_cells(Browse& b, const Rect& L, std::string_view now, OpenMenu& menu, bool menu_for_all) {
    gui::Context& ctx = b.ctx;
    const std::vector<patchlib::Entry>& list = b.list;
    const float w = L.width(), h = L.height();
    // As many columns of at least 210 points as fit, and one if not even that fits. A width of 640
    // gives 3 columns of about 213.
    const std::size_t columns = std::max<std::size_t>(1, std::size_t(std::floor(w / 210)));
    const float cw = w / float(columns);
    // Rounded up, so a part-filled last row counts: 10 entries in 3 columns make 4 rows.
    const std::size_t rows = (list.size() + columns - 1) / columns;
    // These two mix categories, so their cells are tagged with the category. In a single category
    // that would be the same on each cell, and the entry's detail is shown instead.
    const bool plain = b.filter.category == "All" || b.filter.category == "Favourites";
    b.ui.scroll_area(L, "lib-browse-list", gui::Vertical, [&](gui::Ui& s) {
        s.style().spacing = {4, 1};
        // The offset held from before this frame's drawing; an area with no state yet counts as
        // scrolled to the top.
        const float off = ctx.scroll_state(s.id()) ? ctx.scroll_state(s.id())->offset.y : 0.0f;
        // A row takes 23 points, 22 for the cell and 1 of spacing. One row above the view and a
        // few below are drawn as a margin: an offset of 230 and a height of 300 give first = 10 -
        // 1 = 9 and last = 9 + 14 + 3 = 26, or the row count if that is smaller.
        const std::size_t first = std::size_t(std::max(0.0f, std::floor(off / 23) - 1));
        const std::size_t last = std::min(rows, first + std::size_t(std::ceil(h / 23)) + 3);
        // Blank space stands in for the rows skipped above, and more of it below the loop for
        // those left out there. The content keeps its full height, and so the scroll range stays
        // right.
        if (first > 0) s.add_space(float(first) * 23 - 1);
        for (std::size_t r = first; r < last; ++r) {
            s.horizontal([&](gui::Ui& row) {
                row.style().spacing.x = 4;
                for (std::size_t c = 0; c < columns; ++c) {
                    const std::size_t i = r * columns + c;
                    if (i >= list.size()) break;
                    const patchlib::Entry& e = list[i];
                    // The id comes from the entry's key, not its place, so a cell keeps its
                    // identity when the filter changes or rows scroll in and out.
                    const gui::Response cell = row.allocate(row.unique_id().with("lib-cell").with(e.key), {cw - 4, 22}, gui::Sense::Click);
                    const bool is_cur = e.key == now;
                    if (is_cur) row.painter().rect_filled(cell.rect, gui::Corners::same(3), skin::alpha(screen_colour(), 46));
                    else if (cell.hovered) row.painter().rect_filled(cell.rect, gui::Corners::same(3), skin::alpha(device::WHITE, 12));
                    const gui::Painter clip = row.painter().with_clip({{cell.rect.min.x + 6, cell.rect.min.y}, {cell.rect.max.x - 6, cell.rect.max.y}});
                    const studio::Canvas cc{clip, ctx, device::plain_theme()};
                    if (contains(b.favs, e.key)) clip.circle_filled({cell.rect.min.x + 7, cell.rect.center().y}, 2.5f, A());
                    const Vec2 nsz = studio::text(cc, {cell.rect.min.x + 14, cell.rect.center().y}, {HAlign::Left, VAlign::Center}, e.name,
                                                  "proportional", 11.5f, is_cur ? toward_white(screen_colour(), 0.45f) : skin::alpha(screen_colour(), 215));
                    const std::string tag = kit::upper(plain ? e.category : e.detail);
                    // What is left between the name and the cell's right edge, with a gap of 12.
                    // In a cell 206 wide, a name of 100 leaves 206 - 6 - 126 = 74. At 24 or less
                    // the tag is dropped, and above that it is shortened to fit.
                    const float room = cell.rect.max.x - 6 - (cell.rect.min.x + 14 + nsz.x + 12);
                    if (!tag.empty() && room > 24) {
                        const std::string t = studio::fit(ctx, tag, "monospace", 7.5f, room);
                        studio::text(cc, {cell.rect.max.x - 6, cell.rect.center().y}, {HAlign::Right, VAlign::Center}, t, "monospace", 7.5f,
                                     skin::alpha(screen_colour(), 100));
                    }
                    // A single click picks and leaves the browser open, so patches can be tried
                    // one after another.
                    if (cell.clicked) b.pick.key = e.key;
                    if (cell.double_clicked) {
                        b.pick.key = e.key;
                        b.pick.close = true;
                    }
                    // An entry without a file opens a menu only when the caller's items cover such
                    // entries. The measured height is carried over as the first guess for the new
                    // box.
                    if (cell.secondary_clicked && (e.file || menu_for_all)) menu = {e.key, cell.rect.center(), menu.height};
                    if (cell.hovered) ctx.set_cursor(gui::Cursor::Hand);
                }
            });
        }
        if (last < rows) s.add_space(float(rows - last) * 23);
    });
}

// The entry's menu: the caller's own items, then deleting and showing a saved one.
void entry_menu_box(Browse& b, OpenMenu& menu, const Rect& m, float mw, const EntryMenu& entry_menu,
                    const std::function<void(const std::string&)>& remove) {
    gui::Context& ctx = b.ctx;
    // The entry may have left the library since the menu opened, after a deletion for example; the
    // menu then closes instead of showing items for nothing.
    const patchlib::Entry* entry = menu.key ? entry_of(b.lib, *menu.key) : nullptr;
    if (!entry) menu.key.reset();
    if (!entry) return;
    bool over = false, close = false;
    const Rect used = b.ui.child(m, "lib-entry-menu", [&](gui::Ui& p) {
        popup_ground(p, m);
        p.style().spacing = {0, 4};
        p.add_space(6);
        p.horizontal([&](gui::Ui& r) {
            r.add_space(8);
            r.vertical([&](gui::Ui& c) {
                c.style().spacing = {0, 4};
                // True from the caller's items means that one of them was used: the menu closes,
                // and the items below are not drawn in this frame.
                if (entry_menu && entry_menu(c, *entry)) {
                    close = true;
                    return;
                }
                // Deleting and showing need a file, which a factory entry does not have.
                if (!entry->file) return;
                if (small_key(c, "Delete patch", false, mw - 16).clicked) {
                    // The caller does the deleting. Without a callback the menu just closes.
                    if (remove) remove(*entry->file);
                    close = true;
                } else if (small_key(c, "Show in file manager", false, mw - 16).clicked) {
                    start::reveal(*entry->file);
                    close = true;
                }
            });
        });
        // (a submenu the items opened lies on the popup layer, beside the box)
        over = ctx.pointer_over(p.painter().transform().apply(m)) || (ctx.input().pointer && ctx.over_popup(*ctx.input().pointer));
    });
    // the box follows its items one frame later
    if (!close && !used.empty() && std::fabs(used.max.y + 8 - m.max.y) > 0.5f) {
        // Items ending at 170 in a box from 100 to 158 give 170 + 8 - 100 = 78 for the next frame.
        // Differences up to half a point are let pass, so rounding does not keep asking for
        // repaints.
        menu.height = std::max(30.0f, used.max.y + 8 - m.min.y);
        ctx.request_repaint();
    }
    // The menu is opened with the secondary button, so the test for a primary press outside the
    // box is not met by the click that opened it.
    if (close || (ctx.input().down[0] && !over)) menu.key.reset();
}

}  // namespace

// Runs one frame of the browser on copies of the filter and favourites and returns what was
// picked. `pick.key` may be set without `pick.close`, as when an arrow key or a single click tries
// a patch; the caller loads the one and hides the browser on the other.
LibPick lib_browser(gui::Ui& ui, std::uint64_t owner, const patchlib::Lib& lib, std::string_view current,
                    const std::function<void(const std::string&)>& remove, float width, float height,
                    const EntryMenu& entry_menu, const std::function<void(gui::Ui&)>& keys, float keys_width,
                    bool saved_only) {
    LibPick pick;
    gui::Context& ctx = ui.ctx();
    const Rect R = ui.allocate_space({width, height});
    const studio::Canvas cv = panel_canvas(ui);
    skin::well(cv, R, 4);
    LibFilter filter = lib_filter(ctx, lib, current);
    std::vector<std::string> favs = patchlib::favourites_shown(lib.kind);
    const gui::Id focus_mark = gui::Id::root().with("lib-browse-focus").with(lib.kind).with(owner);
    const gui::Id scrolled_mark = gui::Id::root().with("lib-browse-scrolled").with(lib.kind).with(owner);
    const bool* done = ctx.find<bool>(focus_mark);
    // True until the mark is set just below, and again after a close made through `pick.close`
    // clears it.
    const bool opening = !(done && *done);
    const gui::Id search_id = gui::Id::root().with("lib-search").with(lib.kind).with(owner);
    Browse b{ui, ctx, lib, R, cv, filter, favs, pick, opening, R.min.x + 200, R.max.x - 10, {}};

    category_column(b);
    if (opening) {
        // Asked for once and before the field is drawn, so typing starts a search right away.
        // Asking in each frame would take the keyboard back from whatever the user went to next.
        ctx.focus(search_id);
        ctx.data<bool>(focus_mark) = true;
    }
    const auto [search_enter, search_escape] = search_row(b, search_id, current, keys, keys_width);

    OpenMenu& menu = ctx.data<OpenMenu>(gui::Id::root().with("lib-menu").with(lib.kind).with(owner));
    // with the caller's own items the menu opens on every entry (a factory
    // one says where it comes from), unless the caller keeps it to saved ones
    const bool menu_for_all = entry_menu && !saved_only;
    const int step = browse_keys(b, menu, search_enter, search_escape);
    // the entry shown as current: the one a key stepped to in this frame
    std::string now(current);
    if (step != 0)
        if (auto e = patchlib::step(b.list, current, step)) {
            pick.key = e->key;
            now = e->key;
        }

    const Rect L{{b.X0, R.min.y + 42}, {b.X1, R.max.y - 10}};
    // Must be worked out the same way as in entry_cells, because the row to scroll to is the
    // entry's index divided by this count.
    const std::size_t columns = std::max<std::size_t>(1, std::size_t(std::floor(L.width() / 210)));
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < b.list.size(); ++i)
        if (b.list[i].key == now) at = i;
    const bool* scrolled = ctx.find<bool>(scrolled_mark);
    // Scrolls after a key step, and once for the patch that is current when the browser opens. The
    // mark is set only when that patch is in the list, so one hidden by the filter is scrolled to
    // when it first appears.
    if (at && (step != 0 || !(scrolled && *scrolled))) {
        ctx.data<bool>(scrolled_mark) = true;
        // Puts the row near the middle, and never above the top: row 20 in a list 400 high gives
        // 460 - 200 + 23 = 283. The name has to match the scroll area's in entry_cells, and the
        // call comes before the area is drawn.
        ui.ctx().scroll_to(ui.make_id("lib-browse-list"), {0, std::max(0.0f, float(*at / columns) * 23 - L.height() / 2 + 23)});
    }
    if (b.list.empty()) empty_message(b, L);
    // an entry's menu open since the last frame: what lies under it takes no pointer
    // (a factory sound's notice takes a little more room than a saved sound's items)
    const patchlib::Entry* open_entry = menu.key ? entry_of(lib, *menu.key) : nullptr;
    const float mw = entry_menu ? (is_effects(lib) ? 250.0f : open_entry && !open_entry->file ? 236.0f : 200.0f) : 170.0f;
    // A function and not a value, because entry_cells can open a menu or move it to another entry
    // between the two uses.
    const auto menu_rect = [&] {
        // kept inside the browser, above the pointer where it would run past the bottom
        const Vec2 at{std::min(menu.at.x, R.max.x - mw - 4), std::min(menu.at.y, R.max.y - menu.height - 4)};
        return Rect{at, at + Vec2{mw, menu.height}};
    };
    // The caller may have a block of its own, so the menu's is added to it and the old one is put
    // back afterwards. The lambda refers to this local, so it must not stay in the context after
    // this function returns.
    const auto keep_blocked = ctx.blocked;
    if (menu.key)
        ctx.blocked = [&keep_blocked, over = ui.painter().transform().apply(menu_rect())](Vec2 p) {
            return over.contains(p) || (keep_blocked && keep_blocked(p));
        };
    entry_cells(b, L, now, menu, menu_for_all);
    // Put back before the menu is drawn, as its own items lie in the blocked area and would get no
    // pointer.
    ctx.blocked = keep_blocked;
    entry_menu_box(b, menu, menu_rect(), mw, entry_menu, remove);
    // With both marks cleared, the next opening takes the keyboard and scrolls to the current
    // patch again.
    if (pick.close) {
        ctx.data<bool>(focus_mark) = false;
        ctx.data<bool>(scrolled_mark) = false;
    }
    // Written back on closing too, so the search and category come back next time and the bar
    // steps by them.
    ctx.data<LibFilter>(filter_id(lib.kind)) = filter;
    return pick;
}

}  // namespace instrument_ui
