// The effect preset library on the saved effect-settings files, and the
// preset bar drawn over an editor's settings.
#include "ui/mixer/presets.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "edit/strip_files.hpp"
#include "fx/registry.hpp"
#include "ui/gui/menu.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace mixer {

namespace fs = std::filesystem;
using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

namespace {

std::string preset_trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::string preset_lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::size_t category_rank(std::string_view c) {
    if (c.empty()) return 0;
    const auto it = std::find(PRESET_CATEGORIES.begin(), PRESET_CATEGORIES.end(), c);
    return it == PRESET_CATEGORIES.end() ? PRESET_CATEGORIES.size() + 1 : std::size_t(it - PRESET_CATEGORIES.begin()) + 1;
}

std::string user_key(std::string_view category, std::string_view name) {
    return category.empty() ? "user/" + std::string(name) : "user/" + std::string(category) + "/" + std::string(name);
}

// The kind's folder of saved settings.
std::string kind_folder(std::string_view kind) {
    const insert::EffectKind* k = insert::effect_kind(kind);
    return strips::fx_folder(k ? k->display : kind);
}

std::string preset_path(std::string_view kind, std::string_view category, std::string_view name) {
    fs::path p = kind_folder(kind);
    if (!category.empty()) p /= strips::safe_name(category);
    return (p / (strips::safe_name(name) + ".tdlfx")).string();
}

// A category folder left without entries goes; the kind's own folder stays.
void remove_if_empty(const fs::path& folder, std::string_view kind) {
    std::error_code ec;
    if (folder.empty() || fs::path(kind_folder(kind)) == folder) return;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

void add_user(std::vector<PresetEntry>& out, std::string_view kind, const std::string& folder, const std::string& category) {
    for (const auto& [stem, path] : strips::names_in(folder, "tdlfx")) {
        std::string error;
        const auto s = strips::load_fx(path, error);
        if (!s || s->fx.kind() != kind) continue;
        out.push_back({user_key(category, stem), stem, category, path, s->fx});
    }
}

}  // namespace

std::string preset_leaf(std::string_view key) {
    const auto slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

std::vector<PresetEntry> preset_list(std::string_view kind) {
    std::vector<PresetEntry> out;
    const insert::EffectKind* k = insert::effect_kind(kind);
    if (k && k->presets)
        for (auto& p : k->presets()) {
            const std::string key = "factory/" + p.category + "/" + p.name;
            out.push_back({key, p.name, p.category, {}, std::move(p.settings)});
        }
    const std::string root = kind_folder(kind);
    add_user(out, kind, root, {});
    // the category folders, in category order (others after, by name)
    std::vector<std::string> folders;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path().filename().string());
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        const auto ra = category_rank(a), rb = category_rank(b);
        return ra != rb ? ra < rb : preset_lower(a) < preset_lower(b);
    });
    for (const auto& f : folders) add_user(out, kind, (fs::path(root) / f).string(), f);
    return out;
}

PresetResult save_preset(const insert::Fx& fx, std::string_view category, std::string_view name) {
    const std::string n = preset_trim(name);
    if (n.empty()) return {{}, "A preset needs a name"};
    const std::string path = preset_path(fx.kind(), category, n);
    const std::string key = user_key(category, strips::safe_name(n));
    const std::string error = strips::save_fx(path, {fx, key});
    if (!error.empty()) return {{}, error};
    return {key, {}};
}

PresetResult rename_preset(const PresetEntry& e, std::string_view name, std::string_view category) {
    if (e.factory()) return {{}, "A preset that comes with the app cannot be renamed"};
    const std::string n = preset_trim(name);
    if (n.empty()) return {{}, "A preset needs a name"};
    const std::string kind(e.fx.kind());
    const std::string to = preset_path(kind, category, n);
    std::error_code ec;
    if (fs::path(to) == fs::path(e.path)) return {e.key, {}};
    if (fs::exists(to, ec)) return {{}, "There is already a preset called " + n + (category.empty() ? "" : " in " + std::string(category))};
    fs::create_directories(fs::path(to).parent_path(), ec);
    fs::rename(e.path, to, ec);
    if (ec) return {{}, "Could not rename " + e.name + ": " + ec.message()};
    remove_if_empty(fs::path(e.path).parent_path(), kind);
    return {user_key(category, strips::safe_name(n)), {}};
}

std::string delete_preset(const PresetEntry& e) {
    if (e.factory()) return "A preset that comes with the app cannot be deleted";
    std::error_code ec;
    if (!fs::remove(e.path, ec) || ec) return "Could not delete " + e.name + (ec ? ": " + ec.message() : "");
    remove_if_empty(fs::path(e.path).parent_path(), e.fx.kind());
    return {};
}

// ---------------------------------------------------------------- the bar

gui::Id preset_bar_id() { return gui::Id::root().with("preset-bar"); }

namespace {

// What the bar keeps between frames, per kind.
struct BarKept {
    std::vector<PresetEntry> list;
    bool read = false;
    int menu = 0;  // 1 the preset list, 2 save, 3 the shown preset's menu
    bool fresh = false;
    Vec2 at;
    std::string save_name;
    int save_category = int(PRESET_CATEGORIES.size()) - 1;
};

void bar_text(gui::Ui& ui, const theme::Theme& t, const Rect& clip, Vec2 at, studio::Anchor an, std::string_view s, float size, Rgba c) {
    const gui::Painter p = ui.painter().with_clip(clip);
    studio::text({p, ui.ctx(), t}, at, an, s, "proportional", size, c);
}

gui::Response bar_button(gui::Ui& ui, const theme::Theme& t, const Rect& r, gui::Id id, std::string_view label, std::string_view hover,
                     bool enabled = true) {
    gui::Response resp = ui.interact(id, r, gui::Sense::Click);
    ui.painter().rect_filled(r, gui::Corners::same(3), theme::shade(t, enabled && resp.hovered ? 70 : 52));
    ui.painter().rect_stroke(r, gui::Corners::same(3), {1.0f, theme::shade(t, 74)});
    bar_text(ui, t, r, r.center(), {HAlign::Center, VAlign::Center}, label, 10.5f, theme::shade(t, enabled ? 222 : 110));
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    if (!enabled) resp.clicked = false;
    return resp;
}

const PresetEntry* find_key(const std::vector<PresetEntry>& list, std::string_view key) {
    for (const auto& e : list)
        if (e.key == key) return &e;
    return nullptr;
}

// What the browser keeps between frames, per kind: the list it shows, read
// when it opens and after it changed the library.
struct BrowserKept {
    std::vector<PresetEntry> list;
    patchlib::Lib lib;
    bool read = false;
};
gui::Id browser_id(std::string_view kind) { return preset_bar_id().with("browser").with(std::string(kind)); }

// The entry `dir` places from the one of `key` (wrapping round); from none,
// the first going forward and the last going back.
const PresetEntry* preset_stepped(const std::vector<PresetEntry>& list, std::string_view key, int dir) {
    if (list.empty() || dir == 0) return nullptr;
    const auto it = std::find_if(list.begin(), list.end(), [&](const PresetEntry& e) { return e.key == key; });
    const std::ptrdiff_t n = std::ptrdiff_t(list.size());
    std::ptrdiff_t i = it == list.end() ? (dir > 0 ? -1 : 0) : it - list.begin();
    i = ((i + dir) % n + n) % n;
    return &list[std::size_t(i)];
}

}  // namespace

bool step_preset(std::string_view kind, PresetState& state, int dir) {
    const std::vector<PresetEntry> list = preset_list(kind);
    const PresetEntry* e = preset_stepped(list, state.preset, dir);
    if (!e) return false;
    state.fx = e->fx;
    state.preset = e->key;
    return true;
}

namespace {

// The preset bar over one frame: the settings it shows, what it keeps
// between frames, and what changed.
struct PresetBar {
    PresetCtx& c;
    const std::string_view kind;
    PresetState& state;
    gui::Ui& ui;
    const theme::Theme& t;
    const gui::Id base;
    BarKept& k;
    PresetChange change = PresetChange::None;

    void reread() {
        k.list = preset_list(kind);
        k.read = true;
    }
    void load(const PresetEntry& e) {
        state.fx = e.fx;
        state.preset = e.key;
        change = PresetChange::Loaded;
    }
    void keys();
    void list_menu(ui::Toolkit& kit, bool& close, const Rgba& weak);
    void save_menu(ui::Toolkit& kit, bool& close);
    void manage_menu(ui::Toolkit& kit, bool& close, const Rgba& weak);
};

// Previous and next, the preset's name (which opens the list), Browse,
// Save and the menu of the preset shown.
void PresetBar::keys() {
    const Rect r = c.rect;
    const float h = r.height();
    // previous and next, through the whole list
    const Rect prev{r.min, {r.min.x + 22, r.max.y}}, next{{prev.max.x + 2, r.min.y}, {prev.max.x + 24, r.max.y}};
    const bool step_back = bar_button(ui, t, prev, base.with("prev"), "\u2039", "The previous preset").clicked;
    const bool step_on = bar_button(ui, t, next, base.with("next"), "\u203A", "The next preset").clicked;
    if (step_back || step_on) {
        reread();
        if (const PresetEntry* e = preset_stepped(k.list, state.preset, step_on ? 1 : -1)) load(*e);
    }
    // the preset's name: opens the list
    const float name_w = std::clamp(r.width() - 2 * 24 - 2 * 48 - 12 - (c.browse ? 60 : 0), 80.0f, 220.0f);
    const Rect name{{next.max.x + 4, r.min.y}, {next.max.x + 4 + name_w, r.max.y}};
    {
        gui::Response resp = ui.interact(base.with("name"), name, gui::Sense::Click);
        const studio::Canvas cv{ui.painter(), ui.ctx(), t};
        skin::well(cv, name, 3);
        const std::string shown = state.preset.empty() ? "No preset" : preset_leaf(state.preset);
        bar_text(ui, t, {{name.min.x + 2, name.min.y}, {name.max.x - 16, name.max.y}}, {name.min.x + 7, name.center().y},
             {HAlign::Left, VAlign::Center}, shown, 11, state.preset.empty() ? theme::shade(t, 130) : theme::shade(t, 230));
        bar_text(ui, t, name, {name.max.x - 8, name.center().y}, {HAlign::Center, VAlign::Center}, "\u25BE", 10, theme::shade(t, 170));
        if (resp.hovered) ui.painter().rect_stroke(name, gui::Corners::same(3), {1.0f, theme::accent(t)});
        ui.ctx().hover_text(resp, "Presets of this effect: the ones that come with the app and yours");
        if (resp.clicked) reread(), k.menu = 1, k.fresh = true, k.at = {name.min.x, name.max.y + 2};
    }
    Rect after = name;
    if (c.browse) {
        const Rect browse{{name.max.x + 4, r.min.y}, {name.max.x + 60, r.max.y}};
        if (bar_button(ui, t, browse, base.with("browse"), *c.browse ? "Close" : "Browse",
                       *c.browse ? "Back to the effect's controls" : "Browse, search and sort this effect's presets")
                .clicked) {
            *c.browse = !*c.browse;
            // read afresh each time the browser opens
            ui.ctx().data<BrowserKept>(browser_id(kind), true).read = false;
        }
        after = browse;
    }
    const Rect save{{after.max.x + 4, r.min.y}, {after.max.x + 52, r.max.y}};
    if (bar_button(ui, t, save, base.with("save"), "Save", "Save these settings as a preset of yours").clicked) {
        k.menu = 2, k.fresh = true, k.at = {save.min.x, save.max.y + 2};
        k.save_name = state.preset.empty() ? std::string(state.fx.name()) : preset_leaf(state.preset);
        const PresetEntry* e = k.read ? find_key(k.list, state.preset) : nullptr;
        const auto cat = e ? std::find(PRESET_CATEGORIES.begin(), PRESET_CATEGORIES.end(), e->category) : PRESET_CATEGORIES.end();
        k.save_category = cat == PRESET_CATEGORIES.end() ? int(PRESET_CATEGORIES.size()) - 1 : int(cat - PRESET_CATEGORIES.begin());
    }
    const Rect more{{save.max.x + 4, r.min.y}, {save.max.x + 4 + h + 4, r.max.y}};
    if (bar_button(ui, t, more, base.with("more"), "\u22EF", "Rename, move or delete this preset", !state.preset.empty()).clicked)
        reread(), k.menu = 3, k.fresh = true, k.at = {more.min.x, more.max.y + 2};
}

// The list: factory presets by category, then the user's.
void PresetBar::list_menu(ui::Toolkit& kit, bool& close, const Rgba& weak) {
    kit.reserve_width(200);
    // factory presets by category, then the user's
    std::vector<std::pair<bool, std::string>> groups;
    for (const auto& e : k.list)
        if (std::find(groups.begin(), groups.end(), std::pair{e.factory(), e.category}) == groups.end()) groups.emplace_back(e.factory(), e.category);
    bool any_factory = false, any_user = false;
    for (const auto& group : groups) {
        const bool factory = group.first;
        const std::string& cat = group.second;
        if (!factory && !any_user) {
            if (any_factory) kit.separator();
            kit.label("Yours", &weak);
            any_user = true;
        }
        if (factory && !any_factory) kit.label("Comes with the app", &weak), any_factory = true;
        auto entries = [&] {
            for (const auto& e : k.list)
                if (e.factory() == factory && e.category == cat && kit.entry(e.name, true, e.key == state.preset, false, ""))
                    load(e), close = true;
        };
        if (cat.empty()) {
            entries();
        } else if (kit.begin_submenu(cat + (factory ? "" : " "))) {
            entries();
            kit.end_submenu();
        }
    }
    if (k.list.empty()) kit.label("No presets for " + std::string(state.fx.name()) + " yet", &weak);
}

// Saving the settings as a preset: its name and category.
void PresetBar::save_menu(ui::Toolkit& kit, bool& close) {
    kit.reserve_width(220);
    kit.text("Name", 10);
    kit.field("preset-save-name", k.save_name, 200);
    const bool enter = kit.entered();
    std::vector<std::string> cats(PRESET_CATEGORIES.begin(), PRESET_CATEGORIES.end());
    kit.text("Category", 10);
    kit.combo("preset-save-category", k.save_category, cats, 200);
    kit.space(4);
    const bool named = !preset_trim(k.save_name).empty();
    if (kit.button("Save preset", named) || (named && enter)) {
        const std::string cat(PRESET_CATEGORIES[std::size_t(std::clamp(k.save_category, 0, int(PRESET_CATEGORIES.size()) - 1))]);
        const PresetResult res = save_preset(state.fx, cat, k.save_name);
        if (res.error.empty()) {
            state.preset = res.key;
            change = PresetChange::Saved;
            c.status = "Saved the preset " + preset_leaf(res.key);
        } else {
            c.status = res.error;
        }
        k.read = false;
        close = true;
    }
}

// The preset shown: renaming, moving and deleting it.
void PresetBar::manage_menu(ui::Toolkit& kit, bool& close, const Rgba& weak) {
    const PresetEntry* e = find_key(k.list, state.preset);
    if (!e) {
        kit.label("This preset is no longer in the library", &weak);
    } else if (e->factory()) {
        kit.text("Comes with the app: save a copy to change it", 10);
    } else {
        // the typed name is kept per preset while its menu shows
        std::string& typed = ui.ctx().data<std::string>(base.with("fx-rename").with(e->key), true);
        if (typed.empty()) typed = e->name;
        kit.text("Name", 10);
        kit.field("fx-rename", typed, 180);
        const bool enter = kit.entered();
        kit.same_line();
        const bool confirm = kit.button("Rename") || enter;
        const std::string n = preset_trim(typed);
        std::optional<std::string> to_category;
        if (confirm && !n.empty() && n != e->name) to_category = e->category;
        if (kit.begin_submenu("Move to")) {
            for (std::string_view cat : PRESET_CATEGORIES)
                if (cat != e->category && kit.entry(std::string(cat), true, false, false, "")) to_category = std::string(cat);
            kit.end_submenu();
        }
        kit.separator();
        if (kit.entry("Delete preset", true, false, false, "Deletes the file of this preset")) {
            const std::string error = delete_preset(*e);
            c.status = error.empty() ? "Deleted the preset " + e->name : error;
            if (error.empty()) change = PresetChange::Deleted;
            k.read = false;
            close = true;
        } else if (to_category) {
            const bool renaming = *to_category == e->category;
            const PresetResult res = rename_preset(*e, renaming ? n : e->name, *to_category);
            if (res.error.empty()) {
                ui.ctx().data<std::string>(base.with("fx-rename").with(e->key), true).clear();
                state.preset = res.key;
                change = PresetChange::Renamed;
                c.status = renaming ? "Renamed the preset " + e->name + " to " + preset_leaf(res.key)
                                    : "Moved the preset " + e->name + " to " + *to_category;
            } else {
                c.status = "Could not rename: " + res.error;
            }
            k.read = false;
            close = true;
        }
    }
}

}  // namespace

PresetChange preset_bar(PresetCtx c, std::string_view kind, PresetState& state) {
    gui::Ui& ui = c.ui;
    const theme::Theme& t = c.t;
    const gui::Id base = preset_bar_id().with(std::string(kind));
    PresetBar bar{c, kind, state, ui, t, base, ui.ctx().data<BarKept>(base, true)};
    BarKept& k = bar.k;
    bar.keys();
    if (k.menu == 0 || !c.kit) return bar.change;
    ui::Toolkit& kit = *c.kit;
    if (!kit.begin_popup("preset-bar-" + std::to_string(k.menu), k.at, k.fresh)) {
        if (!k.fresh) k.menu = 0;
        k.fresh = false;
        return bar.change;
    }
    k.fresh = false;
    bool close = false;
    const Rgba weak = theme::shade(t, 150);
    if (k.menu == 1) bar.list_menu(kit, close, weak);
    else if (k.menu == 2) bar.save_menu(kit, close);
    else if (k.menu == 3) bar.manage_menu(kit, close, weak);
    kit.end_popup();
    if (close) k.menu = 0;
    return bar.change;
}

// ---------------------------------------------------------------- the browser

patchlib::Lib preset_library(std::string_view kind, const std::vector<PresetEntry>& list) {
    patchlib::Lib lib;
    const insert::EffectKind* k = insert::effect_kind(kind);
    lib.kind = "Effects/" + std::string(k ? k->display : kind);
    for (std::string_view cat : PRESET_CATEGORIES)
        if (std::any_of(list.begin(), list.end(), [&](const PresetEntry& e) { return e.category == cat; })) lib.categories.emplace_back(cat);
    for (const PresetEntry& e : list) {
        if (!e.category.empty() && std::find(lib.categories.begin(), lib.categories.end(), e.category) == lib.categories.end())
            lib.categories.push_back(e.category);
        patchlib::Entry le{e.key, e.category, e.name, e.fx.detail(), std::nullopt, {}};
        if (!e.factory()) le.file = e.path;
        lib.entries.push_back(std::move(le));
    }
    return lib;
}

gui::Id preset_browse_id(std::uint64_t insert) { return preset_bar_id().with("browsing").with(insert); }

PresetChange preset_browser(PresetCtx c, std::string_view kind, std::uint64_t owner, PresetState& state, bool& browsing) {
    gui::Ui& ui = c.ui;
    gui::Context& ctx = ui.ctx();
    BrowserKept& k = ctx.data<BrowserKept>(browser_id(kind), true);
    if (!k.read) {
        k.list = preset_list(kind);
        k.lib = preset_library(kind, k.list);
        k.read = true;
    }
    PresetChange change = PresetChange::None;
    auto by = [&](auto&& match) -> const PresetEntry* {
        for (const PresetEntry& e : k.list)
            if (match(e)) return &e;
        return nullptr;
    };
    // the rename or move a preset's menu asks for: (key, name, category)
    struct Rename {
        std::string key, name, category;
    };
    std::optional<Rename> asked;
    const gui::Id base = browser_id(kind);
    const instrument_ui::EntryMenu controls = [&](gui::Ui& m, const patchlib::Entry& e) {
        const studio::Canvas cv = instrument_ui::panel_canvas(m);
        auto label = [&](std::string_view s) {
            const Rect r = m.allocate_space({230, 14});
            studio::text(cv, {r.min.x, r.center().y}, {HAlign::Left, VAlign::Center}, s, "proportional", 10, skin::alpha(instrument_ui::screen_colour(), 200));
        };
        if (!e.file) {
            label("Comes with the app: save a copy to change it");
            return false;
        }
        // the name typed for this preset, kept while its menu shows
        std::optional<std::string>& typed = ctx.data<std::optional<std::string>>(base.with("fx-rename").with(e.key));
        if (!typed) typed = e.name;
        label("Name");
        bool confirm = false;
        m.horizontal([&](gui::Ui& row) {
            row.style().spacing.x = 6;
            gui::TextFieldOptions o;
            o.width = 180;
            const gui::TextResponse f = row.text_field("fx-rename-field", *typed, o);
            confirm = instrument_ui::small_key(row, "Rename", false, 58).clicked || (f.lost_focus && f.submitted);
        });
        const std::string n = preset_trim(*typed);
        if (confirm && !n.empty() && n != e.name) {
            asked = Rename{e.key, n, e.category};
            typed.reset();
            return true;
        }
        // "Move to": a submenu of the other categories beside its row
        const gui::Id sub = base.with("fx-move-to").with(e.key);
        const gui::Response row = instrument_ui::small_key(m, "Move to  \u25B8", ctx.popup_is_open(sub), 230);
        std::vector<gui::MenuEntry> others;
        for (std::string_view cat : PRESET_CATEGORIES)
            if (cat != e.category) others.push_back({std::string(cat), "", false});
        bool moved = false;
        if (const gui::MenuPick pick = gui::submenu(m, sub, row, others); pick.chosen) {
            asked = Rename{e.key, e.name, others[std::size_t(*pick.chosen)].text};
            moved = true;
        }
        const Rect sep = m.allocate_space({230, 6});
        m.painter().line({sep.min.x, sep.center().y}, {sep.max.x, sep.center().y}, {1.0f, skin::alpha(instrument_ui::screen_colour(), 50)});
        return moved;
    };
    const auto remove = [&](const std::string& path) {
        const PresetEntry* e = by([&](const PresetEntry& p) { return !p.factory() && p.path == path; });
        if (!e) return;
        const std::string error = delete_preset(*e);
        c.status = error.empty() ? "Deleted the preset " + e->name : error;
        if (error.empty()) change = PresetChange::Deleted;
        k.read = false;
    };
    instrument_ui::LibPick pick;
    skin::with([&] {
        ui.child(c.rect, "fx-preset-browser", [&](gui::Ui& b) {
            pick = instrument_ui::lib_browser(b, owner, k.lib, state.preset, remove, c.rect.width(), c.rect.height(), controls);
        });
    });
    if (pick.key)
        if (const PresetEntry* e = by([&](const PresetEntry& p) { return p.key == *pick.key; })) {
            state.fx = e->fx;
            state.preset = e->key;
            change = PresetChange::Loaded;
            c.status = "Loaded " + e->name;
        }
    if (pick.close) browsing = false;
    if (asked)
        if (const PresetEntry* e = by([&](const PresetEntry& p) { return p.key == asked->key; })) {
            const PresetResult res = rename_preset(*e, asked->name, asked->category);
            if (!res.error.empty()) {
                c.status = "Could not rename: " + res.error;
            } else {
                c.status = asked->category == e->category ? "Renamed the preset " + e->name + " to " + preset_leaf(res.key)
                                                          : "Moved the preset " + e->name + " to " + asked->category;
                if (state.preset == e->key) state.preset = res.key;
                change = PresetChange::Renamed;
            }
            k.read = false;
        }
    return change;
}

}  // namespace mixer
