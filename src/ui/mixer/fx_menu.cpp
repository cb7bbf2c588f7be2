// The add-effect menu on the GUI layer's popup layer: a search field over
// two columns, the categories (with the installed LV2 effects and their
// makers) on the left and the effects of the chosen category, or the
// matches of the search, on the right. A click on an effect, or Enter on
// the first match, adds it to the channel as one undo step and closes the
// menu; Escape or a press outside closes it. GUI thread only.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ui/fx/kinds.hpp"
#include "ui/kit/text.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/studio.hpp"

namespace mixer {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

// (a named namespace: the build joins this file with the mixer's others)
namespace fx_menu_parts {

constexpr float MENU_W = 470;     // the whole menu, its frame included
constexpr float PAD = 6;          // between the frame and the content
constexpr float LEFT_W = 130;     // the category column
constexpr float SEP = 6;          // the separator between the columns
constexpr float ENTRY_W = 124;    // a category row
constexpr float ENTRY_H = 20;
constexpr float SUB_H = 18;       // a maker's row under "LV2 plug-ins"
constexpr float ITEM_H = 30;      // an effect's row
constexpr float HEADING_H = 14;   // a group heading of the effect column
constexpr float HEADING_GAP = 4;  // above every heading but the first
constexpr float EMPTY_H = 18;     // the line of an empty column

gui::Id menu_id() { return gui::Id::root().with("fx-menu"); }
gui::Id shown_id() { return menu_id().with("shown"); }

Rgba faded(Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

void text(gui::Ui& ui, const theme::Theme& t, const Rect& clip, Vec2 at, HAlign h, std::string_view s, float size, Rgba c) {
    const gui::Painter p = ui.painter().with_clip(clip.intersect(ui.painter().clip()));
    studio::text({p, ui.ctx(), t}, at, {h, VAlign::Center}, s, "proportional", size, c);
}

// The built-in effects, then the installed LV2 effects once their list has
// been read (on a thread of its own: the menu never waits for the disk).
struct Catalogue {
    const std::vector<FxItem>* items = nullptr;
    bool listed = false;
};
Catalogue catalogue() {
    au::list_in_background();
    static const std::vector<FxItem> built_in = fx_items({});
    static std::optional<std::vector<FxItem>> with_plugins;  // the GUI thread's
    if (!with_plugins && au::listed()) with_plugins = fx_items(au::installed(false));
    return {with_plugins ? &*with_plugins : &built_in, with_plugins.has_value()};
}

// One row of the left column.
struct Entry {
    std::string key, label;
    std::size_t count = 0;
    bool sub = false;
};

std::vector<Entry> left_entries(const std::vector<FxItem>& items, bool plugins_open) {
    std::vector<Entry> out;
    std::size_t built_in = 0, plugins = 0;
    std::vector<Entry> cats, makers;
    for (const FxItem& i : items) {
        const bool plugin = fxui::hosted(i.fx.kind());
        (plugin ? plugins : built_in)++;
        std::vector<Entry>& list = plugin ? makers : cats;
        if (list.empty() || list.back().label != i.group)
            list.push_back({plugin ? std::string(FX_MAKER) + i.group : i.group, i.group, 0, plugin});
        list.back().count++;
    }
    out.push_back({std::string(FX_ALL), std::string(FX_ALL), built_in, false});
    out.insert(out.end(), cats.begin(), cats.end());
    out.push_back({std::string(FX_PLUGINS), std::string(FX_PLUGINS), plugins, false});
    if (plugins_open) out.insert(out.end(), makers.begin(), makers.end());
    return out;
}

float left_height(const std::vector<Entry>& entries) {
    float h = 0;
    for (const Entry& e : entries) h += e.sub ? SUB_H : ENTRY_H;
    return h;
}

// Headings go before the first item and each change of group while
// searching or under "All" and "LV2 plug-ins".
bool headed(const FxList& l, std::string_view category) { return l.searching || category == FX_ALL || category == FX_PLUGINS; }

float right_height(const FxList& l, std::string_view category) {
    if (l.items.empty()) return EMPTY_H;
    float h = 0;
    const std::string* heading = nullptr;
    for (const FxItem* i : l.items) {
        if (headed(l, category) && (!heading || *heading != i->group)) {
            h += (heading ? HEADING_GAP : 0) + HEADING_H;
            heading = &i->group;
        }
        h += ITEM_H;
    }
    return h;
}

// The two columns for a search and a category, each at most H high: what
// they list and the heights they take, worked out once a frame.
struct Columns {
    FxList list;
    std::vector<Entry> entries;
    float left_h = 0, right_h = 0;
    float height() const { return std::max(left_h, right_h); }
};

Columns columns(float H, const std::vector<FxItem>& items, std::string_view search, std::string_view category) {
    Columns c;
    c.list = fx_list(items, search, category);
    c.entries = left_entries(items, c.list.plugins_open);
    c.left_h = std::clamp(left_height(c.entries), 64.0f, H);
    c.right_h = std::clamp(right_height(c.list, category), std::min(H, 200.0f), H);
    return c;
}

// What the effect column last listed: a new search or category starts it
// at its top, where the first match (Enter's pick) is.
struct Listed {
    std::string search, category;
};

std::optional<insert::Fx> draw_columns(gui::Ui& ui, const theme::Theme& t, Columns cols, const std::vector<FxItem>& items, bool listed,
                                       std::string_view search, std::string& category, bool enter, FxMenuShown& shown);

}  // namespace fx_menu_parts

const FxMenuShown* fx_menu_shown(const gui::Context& ctx) {
    // nothing once the menu has closed
    return ctx.popup_is_open(fx_menu_parts::menu_id()) ? ctx.find<FxMenuShown>(fx_menu_parts::shown_id()) : nullptr;
}

std::string fx_heading(std::string_view group) { return kit::upper(group); }

float fx_menu_columns_height(float H, const std::vector<FxItem>& items, std::string_view search, std::string_view category) {
    return fx_menu_parts::columns(H, items, search, category).height();
}

std::optional<insert::Fx> fx_menu_columns(gui::Ui& ui, const theme::Theme& t, float H, const std::vector<FxItem>& items, bool listed,
                                          std::string_view search, std::string& category, bool enter, FxMenuShown& shown) {
    using namespace fx_menu_parts;
    return draw_columns(ui, t, columns(H, items, search, category), items, listed, search, category, enter, shown);
}

std::optional<insert::Fx> fx_menu_parts::draw_columns(gui::Ui& ui, const theme::Theme& t, Columns cols, const std::vector<FxItem>& items,
                                                      bool listed, std::string_view search, std::string& category, bool enter,
                                                      FxMenuShown& shown) {
    gui::Context& ctx = ui.ctx();
    const gui::Id id = menu_id();
    FxList& list = cols.list;
    const std::vector<Entry>& entries = cols.entries;
    const float left_h = cols.left_h, right_h = cols.right_h;
    const float width = ui.available().x;
    const Rect row = ui.allocate_space({width, cols.height()});
    const std::string category_was = category;
    std::optional<insert::Fx> picked;
    // the category column: dimmed and still while searching
    const Rect left{row.min, {row.min.x + LEFT_W, row.min.y + left_h}};
    ui.disabled(list.searching, [&](gui::Ui& u) {
        u.scroll_area(left, "fx-categories", gui::Vertical, [&](gui::Ui& c) {
            c.style().spacing.y = 0;  // rows of the exact heights, edge to edge
            for (const Entry& e : entries) {
                const gui::Response r = c.allocate(id.with("category").with(e.key), {ENTRY_W, e.sub ? SUB_H : ENTRY_H}, gui::Sense::Click);
                const bool selected = !list.searching && e.key == category;
                if (selected) c.painter().rect_filled(r.rect, gui::Corners::same(3), faded(theme::accent(t), 60));
                else if (r.hovered && r.enabled) c.painter().rect_filled(r.rect, gui::Corners::same(3), theme::shade(t, 40));
                const float inset = e.sub ? 16 : 6;
                const Rect clip{r.rect.min, {r.rect.max.x - 22, r.rect.max.y}};
                text(c, t, clip, {r.rect.min.x + inset, r.rect.center().y}, HAlign::Left, e.label, e.sub ? 10.5f : 11.0f,
                     theme::shade(t, selected ? 222 : 150));
                text(c, t, r.rect, {r.rect.max.x - 5, r.rect.center().y}, HAlign::Right, std::to_string(e.count), 9.5f, theme::shade(t, 100));
                if (r.hovered && r.enabled) ctx.set_cursor(gui::Cursor::Hand);
                if (r.clicked && r.enabled) category = e.key;
                shown.categories.emplace_back(e.key, r.rect);
            }
        });
    });
    // a category clicked in this frame shows at once (the menu takes its
    // new height in the next)
    if (!list.searching && category != category_was) list = fx_list(items, search, category);
    Listed& last = ctx.data<Listed>(id.with("listed"));
    if (last.search != search || last.category != category) {
        ctx.data<gui::ScrollState>(ui.make_id("fx-items")).offset = {};
        last = {std::string(search), category};
    }
    const float sx = row.min.x + LEFT_W + SEP / 2;
    ui.painter().line({sx, row.min.y}, {sx, row.max.y}, {1, theme::shade(t, 54)});

    // the effect column
    const Rect right{{row.min.x + LEFT_W + SEP, row.min.y}, {row.max.x, row.min.y + right_h}};
    ui.scroll_area(right, "fx-items", gui::Vertical, [&](gui::Ui& c) {
        c.style().spacing.y = 0;
        const float w = right.width() - 8;
        if (list.items.empty()) {
            const Rect r = c.allocate_space({w, EMPTY_H});
            const std::string_view empty = list.searching ? "Nothing matches"
                                           : listed       ? "No LV2 effects installed"
                                                          : "Reading the installed plug-ins\u2026";
            text(c, t, r, {r.min.x, r.center().y}, HAlign::Left, empty, 11, theme::shade(t, 100));
            return;
        }
        const std::string* heading = nullptr;
        for (std::size_t k = 0; k < list.items.size(); ++k) {
            const FxItem& i = *list.items[k];
            if (headed(list, category) && (!heading || *heading != i.group)) {
                if (heading) c.add_space(HEADING_GAP);
                const Rect h = c.allocate_space({w, HEADING_H});
                text(c, t, h, {h.min.x + 6, h.center().y}, HAlign::Left, fx_heading(i.group), 9, theme::shade(t, 100));
                heading = &i.group;
            }
            const gui::Response r = c.allocate(id.with("item").with(std::uint64_t(k)).with(i.name), {w, ITEM_H}, gui::Sense::Click);
            if (r.hovered) c.painter().rect_filled(r.rect, gui::Corners::same(3), faded(theme::accent(t), 50));
            else if (list.searching && k == 0) c.painter().rect_filled(r.rect, gui::Corners::same(3), theme::shade(t, 40));
            // a name or description wider than the row is cut short with "…"
            const float room = std::max(r.rect.width() - 12, 0.0f);
            text(c, t, r.rect, {r.rect.min.x + 6, r.rect.min.y + 9}, HAlign::Left,
                 studio::fit(ctx, i.name, "proportional", 11.5f, room), 11.5f, theme::shade(t, 222));
            text(c, t, r.rect, {r.rect.min.x + 6, r.rect.min.y + 22}, HAlign::Left,
                 studio::fit(ctx, i.subtitle, "proportional", 9.5f, room), 9.5f, theme::shade(t, 150));
            if (r.hovered) ctx.set_cursor(gui::Cursor::Hand);
            if (r.clicked || (enter && list.searching && k == 0)) picked = i.fx;
            shown.items.emplace_back(i.name, r.rect);
        }
    });
    return picked;
}

std::optional<insert::Fx> fx_menu(gui::Ui& ui, const theme::Theme& t, OpenMenu& m) {
    using namespace fx_menu_parts;
    gui::Context& ctx = ui.ctx();
    const gui::Id id = menu_id();
    const gui::Id field_id = id.with("search");
    auto close = [&] {
        ctx.close_popup();
        ctx.request_repaint();
        m.kind = OpenMenu::None;
    };
    if (m.fresh) {
        m.fresh = false;
        ctx.open_popup(id);
        ctx.drop_focus();  // typing goes to its search field
        ctx.request_repaint();
    }
    if (!ctx.popup_is_open(id)) {
        m.kind = OpenMenu::None;  // another popup took its place
        return std::nullopt;
    }
    ctx.claim_text();
    gui::Input& in = ctx.input_to_take();
    const bool escape = std::any_of(in.keys.begin(), in.keys.end(), [](const gui::KeyEvent& k) { return k.down && k.key == gui::Key::Escape; });
    if (ctx.dismissing() || escape) {
        std::erase_if(in.keys, [](const gui::KeyEvent& k) { return k.key == gui::Key::Escape; });
        close();
        return std::nullopt;
    }
    std::string& search = ctx.data<std::string>(fx_search_key());
    std::string& category = ctx.data<std::string>(fx_category_key());
    if (category.empty()) category = FX_ALL;
    const Catalogue cat = catalogue();
    if (!cat.listed) ctx.request_repaint_after(0.1);
    const std::vector<FxItem>& items = *cat.items;

    // the columns' greatest height: the room under the menu's content less
    // 140 points, so that a menu opened low keeps clear of the screen's foot;
    // the menu as tall as the last frame measured its field (22 before the first)
    const Vec2 screen = in.screen;
    const float H = std::clamp(screen.y - (m.at.y + PAD) - 140, 140.0f, 460.0f);
    FxMenuShown& shown = ctx.data<FxMenuShown>(shown_id());
    const float field_h = shown.field.empty() ? 22 : shown.field.height();
    Columns cols = columns(H, items, search, category);
    const float cols_h = cols.height();
    const float height = 2 * PAD + field_h + 4 + cols_h;
    const Vec2 at{std::clamp(m.at.x, 0.0f, std::max(0.0f, screen.x - MENU_W)), std::clamp(m.at.y, 0.0f, std::max(0.0f, screen.y - height))};
    const Rect menu = Rect::from_size(at, {MENU_W, height});

    const gui::Painter painter = ctx.popup_painter(ui.painter());
    ctx.popup_scope(true);
    painter.shadow(menu, gui::Corners::same(5), ui.style().popup_shadow);
    painter.rect_filled(menu, gui::Corners::same(5), theme::shade(t, 24));
    painter.rect_stroke(menu, gui::Corners::same(5), {1, theme::shade(t, 54)});
    gui::Ui body(ctx, painter, menu.shrink(PAD), id.with("body"), ui.style());
    body.style().spacing.y = 0;  // the parts at the heights reckoned above
    FxMenuShown now;
    now.menu = menu;

    // the search field: nothing else in the menu takes the keys, so it
    // has them back whenever a press on a row took them
    if (ctx.focused() != field_id) ctx.focus(field_id);
    gui::TextFieldOptions opt;
    opt.width = MENU_W - 2 * PAD;
    opt.placeholder = "Search effects and plug-ins\u2026";
    opt.select_on_focus = false;
    opt.escape_restores = false;
    const std::string search_was = search, category_was = category;
    const gui::TextResponse field = body.text_field(field_id, search, opt);
    now.field = field.rect;
    body.add_space(4);
    // what was typed in this frame shows at once
    if (search != search_was) cols = columns(H, items, search, category);
    const std::optional<insert::Fx> picked = draw_columns(body, t, std::move(cols), items, cat.listed, search, category, field.submitted, now);
    ctx.cover(menu);
    ctx.popup_scope(false);
    // laid out again when what was typed or clicked in this frame, or the
    // field's own height, changes the menu's
    if (std::abs(field.rect.height() - field_h) > 0.5f || search != search_was || category != category_was) ctx.request_repaint();
    shown = std::move(now);
    if (!picked) return std::nullopt;
    // the pick: the search starts empty next time, the category stays
    search.clear();
    close();
    return picked;
}

}  // namespace mixer
