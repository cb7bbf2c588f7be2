// The effect preset library on the saved effect-settings files, and the
// library bar and browser over an effect's presets.
#include "ui/mixer/presets.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "edit/strip_files.hpp"
#include "fx/registry.hpp"
#include "ui/gui/menu.hpp"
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

// Cuts spaces, tabs and line ends off both ends, so "  Warm Bus \n" becomes "Warm Bus". Text of
// nothing but these characters gives an empty string, which save_preset and rename_preset refuse
// as a missing name.
std::string preset_trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    // Cannot fail here: the search above found a character that is not blank, so there is a last
    // one too.
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// Folds A to Z alone and leaves the other bytes, those of UTF-8 names among them, as they are. It
// serves the sorting of folders, not the matching of names.
std::string preset_lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The sort key of a category: 0 for none, 1 for "Vocals" up to 10 for "Other", and 11 for a name
// outside PRESET_CATEGORIES, which therefore sorts after the known ones.
std::size_t category_rank(std::string_view c) {
    if (c.empty()) return 0;
    const auto it = std::find(PRESET_CATEGORIES.begin(), PRESET_CATEGORIES.end(), c);
    return it == PRESET_CATEGORIES.end() ? PRESET_CATEGORIES.size() + 1 : std::size_t(it - PRESET_CATEGORIES.begin()) + 1;
}

// Callers pass the name as the file has it, either the result of safe_name or the stem read from
// disk. That way the key handed out on saving equals the one add_user builds for the same file
// later.
std::string user_key(std::string_view category, std::string_view name) {
    return category.empty() ? "user/" + std::string(name) : "user/" + std::string(category) + "/" + std::string(name);
}

// The kind's folder of saved settings.
std::string kind_folder(std::string_view kind) {
    // A kind the registry does not know uses its own name for the folder, so its presets still
    // have a place.
    const insert::EffectKind* k = insert::effect_kind(kind);
    return strips::fx_folder(k ? k->display : kind);
}

// Both the category and the name go through safe_name before they become parts of the path. An
// empty category puts the file directly in the kind's folder.
std::string preset_path(std::string_view kind, std::string_view category, std::string_view name) {
    fs::path p = kind_folder(kind);
    if (!category.empty()) p /= strips::safe_name(category);
    return (p / (strips::safe_name(name) + ".tdlfx")).string();
}

// A category folder left without entries goes; the kind's own folder stays.
void remove_if_empty(const fs::path& folder, std::string_view kind) {
    // Errors end in `ec` and are dropped: the preset has already been moved or deleted by now, and
    // a folder that stays behind does not undo that.
    std::error_code ec;
    if (folder.empty() || fs::path(kind_folder(kind)) == folder) return;
    if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec)) fs::remove(folder, ec);
}

// Appends the presets of one folder to `out`. Each candidate is loaded in full, since its kind is
// known from its contents and not from the folder it lies in.
void add_user(std::vector<PresetEntry>& out, std::string_view kind, const std::string& folder, const std::string& category) {
    for (const auto& [stem, path] : strips::names_in(folder, "tdlfx")) {
        std::string error;
        const auto s = strips::load_fx(path, error);
        // A file that does not load is passed over without a message, so one bad file does not
        // stop the listing of the others.
        if (!s || s->fx.kind() != kind) continue;
        out.push_back({user_key(category, stem), stem, category, path, s->fx});
    }
}

}  // namespace

// "user/Drums/Punch" gives "Punch". A key that ends in "/" gives an empty string.
std::string preset_leaf(std::string_view key) {
    const auto slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

std::vector<PresetEntry> preset_list(std::string_view kind) {
    std::vector<PresetEntry> out;
    const insert::EffectKind* k = insert::effect_kind(kind);
    if (k && k->presets)
        for (auto& p : k->presets()) {
            // The key is put together before the settings are moved out of `p` on the next line.
            const std::string key = "factory/" + p.category + "/" + p.name;
            out.push_back({key, p.name, p.category, {}, std::move(p.settings)});
        }
    const std::string root = kind_folder(kind);
    // Files directly in the kind's folder come before those of the category folders and carry an
    // empty category.
    add_user(out, kind, root, {});
    // the category folders, in category order (others after, by name)
    std::vector<std::string> folders;
    std::error_code ec;
    // A root that does not exist sets `ec`, so the loop body never runs and the list keeps what it
    // has so far. The error_code forms are used throughout so that a disk error ends the walk
    // instead of throwing.
    for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path().filename().string());
    // Known categories compare by rank. Folders outside the table share rank 11 and fall back to
    // their lower-case names, so "ambient" comes before "Zither" whatever the case of the letters.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        const auto ra = category_rank(a), rb = category_rank(b);
        return ra != rb ? ra < rb : preset_lower(a) < preset_lower(b);
    });
    for (const auto& f : folders) add_user(out, kind, (fs::path(root) / f).string(), f);
    return out;
}

// The returned key is built from the safe name, not the typed one, because the file's name is what
// the library reads back. The same key is also written into the file along with the settings.
PresetResult save_preset(const insert::Fx& fx, std::string_view category, std::string_view name) {
    const std::string n = preset_trim(name);
    if (n.empty()) return {{}, "A preset needs a name"};
    const std::string path = preset_path(fx.kind(), category, n);
    const std::string key = user_key(category, strips::safe_name(n));
    const std::string error = strips::save_fx(path, {fx, key});
    if (!error.empty()) return {{}, error};
    return {key, {}};
}

// Rename and move are one operation, a change of the file's path. The entry `e` is not updated:
// the caller takes the new key from the result and has the list read again.
PresetResult rename_preset(const PresetEntry& e, std::string_view name, std::string_view category) {
    if (e.factory()) return {{}, "A preset that comes with the app cannot be renamed"};
    const std::string n = preset_trim(name);
    if (n.empty()) return {{}, "A preset needs a name"};
    const std::string kind(e.fx.kind());
    const std::string to = preset_path(kind, category, n);
    std::error_code ec;
    // Same path as before, so there is nothing to move. Without this return the check below would
    // find the preset's own file and report the name as taken.
    if (fs::path(to) == fs::path(e.path)) return {e.key, {}};
    if (fs::exists(to, ec)) return {{}, "There is already a preset called " + n + (category.empty() ? "" : " in " + std::string(category))};
    // The target category may not have a folder yet, and the rename does not make one. An error
    // here is not checked on its own, as the rename that follows then fails and reports.
    fs::create_directories(fs::path(to).parent_path(), ec);
    fs::rename(e.path, to, ec);
    if (ec) return {{}, "Could not rename " + e.name + ": " + ec.message()};
    // Comes after the move, since the old folder can only be empty once the file has left it.
    remove_if_empty(fs::path(e.path).parent_path(), kind);
    return {user_key(category, strips::safe_name(n)), {}};
}

std::string delete_preset(const PresetEntry& e) {
    if (e.factory()) return "A preset that comes with the app cannot be deleted";
    std::error_code ec;
    // fs::remove returns false without an error when the file was already gone. That counts as a
    // failure too, but the sentence then carries no system message.
    if (!fs::remove(e.path, ec) || ec) return "Could not delete " + e.name + (ec ? ": " + ec.message() : "");
    remove_if_empty(fs::path(e.path).parent_path(), e.fx.kind());
    return {};
}

// ---------------------------------------------------------------- the bar

gui::Id preset_bar_id() { return gui::Id::root().with("preset-bar"); }

namespace {

// What the bar and the browser keep between frames, per kind: the list they
// show, read when first drawn, as the browser opens and after they changed
// the library.
struct LibKept {
    std::vector<PresetEntry> list;
    patchlib::Lib lib;
    bool read = false;
};
gui::Id kept_id(std::string_view kind) { return preset_bar_id().with("library").with(std::string(kind)); }
LibKept& kept(gui::Context& ctx, std::string_view kind) {
    // The bar and the browser of a kind share this one record, so clearing `read` in either makes
    // both see the fresh list. The list is replaced here alone, which keeps pointers into it valid
    // until the next call that finds `read` false.
    LibKept& k = ctx.data<LibKept>(kept_id(kind), true);
    if (!k.read) {
        k.list = preset_list(kind);
        k.lib = preset_library(kind, k.list);
        k.read = true;
    }
    return k;
}

// Null for a key that is empty or no longer in the library. Callers treat that as having no preset
// to compare with or go back to.
const PresetEntry* find_key(const std::vector<PresetEntry>& list, std::string_view key) {
    for (const auto& e : list)
        if (e.key == key) return &e;
    return nullptr;
}

// The entry `dir` places from the one of `key` (wrapping round); from none,
// the first going forward and the last going back.
const PresetEntry* preset_stepped(const std::vector<PresetEntry>& list, std::string_view key, int dir) {
    if (list.empty()) return nullptr;
    const auto it = std::find_if(list.begin(), list.end(), [&](const PresetEntry& e) { return e.key == key; });
    const std::ptrdiff_t n = std::ptrdiff_t(list.size());
    // With no current entry the start lies just outside the step: going forward -1 + 1 gives index
    // 0, and going back 0 - 1 gives -1, which wraps to the last.
    std::ptrdiff_t i = it == list.end() ? (dir > 0 ? -1 : 0) : it - list.begin();
    // The remainder of a negative number is negative in C++, hence the second round. With n = 5, i
    // = 0 and dir = -1: -1 % 5 is -1, plus 5 is 4, the last entry.
    i = ((i + dir) % n + n) % n;
    return &list[std::size_t(i)];
}

// The categories as the save form offers them (each name is a literal, so
// ends in a null).
constexpr auto SAVE_CATEGORIES = [] {
    std::array<const char*, PRESET_CATEGORIES.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = PRESET_CATEGORIES[i].data();
    return out;
}();

}  // namespace

bool step_preset(std::string_view kind, PresetState& state, int dir) {
    // Reads the library from disk at each step instead of using the kept list, so it needs no
    // gui::Context. On failure the state is left untouched.
    const std::vector<PresetEntry> list = preset_list(kind);
    const PresetEntry* e = preset_stepped(list, state.preset, dir);
    if (!e) return false;
    state.fx = e->fx;
    state.preset = e->key;
    return true;
}

PresetChange preset_bar(gui::Ui& ui, std::string& status, std::string_view kind, std::uint64_t owner, PresetState& state,
                        bool& browse) {
    gui::Context& ctx = ui.ctx();
    LibKept& k = kept(ctx, kind);
    const PresetEntry* cur = find_key(k.list, state.preset);
    // Edited means that the settings differ from those of the named preset. With no preset found
    // there is nothing to compare, so the mark stays off.
    const bool edited = cur && !(cur->fx == state.fx);
    // The name comes from the key and not from the list, so it still shows when the preset itself
    // is no longer in the library.
    const std::string shown = state.preset.empty() ? "No preset" : preset_leaf(state.preset);
    const bool was_browsing = browse;
    instrument_ui::LibAct act;
    skin::with([&] {
        ui.horizontal([&](gui::Ui& row) {
            act = instrument_ui::lib_bar(row, owner, k.lib, state.preset, shown, edited, browse, SAVE_CATEGORIES,
                                         std::string(state.fx.name()));
        });
    });
    // the browser shows the library as it is on disk when it opens
    if (browse && !was_browsing) k.read = false;
    PresetChange change = PresetChange::None;
    if (const auto* load = std::get_if<instrument_ui::LibLoad>(&act)) {
        if (const PresetEntry* e = find_key(k.list, load->key)) {
            state.fx = e->fx;
            state.preset = e->key;
            change = PresetChange::Loaded;
            status = "Loaded " + e->name;
        }
    } else if (std::holds_alternative<instrument_ui::LibRevert>(act)) {
        // Puts the preset's settings back and leaves the key alone, since it already names that
        // preset. The change is reported as Loaded, the same as a pick.
        if (cur) {
            state.fx = cur->fx;
            change = PresetChange::Loaded;
        }
    } else if (const auto* save = std::get_if<instrument_ui::LibSave>(&act)) {
        const PresetResult res = save_preset(state.fx, save->category, save->name);
        if (res.error.empty()) {
            state.preset = res.key;
            change = PresetChange::Saved;
            status = "Saved " + std::string(state.fx.name()) + " preset " + preset_leaf(res.key);
        } else {
            status = "Could not save the preset: " + res.error;
        }
        // Cleared after a failed save as well, so the next frame shows what is really on disk.
        k.read = false;
    }
    return change;
}

// ---------------------------------------------------------------- the browser

patchlib::Lib preset_library(std::string_view kind, const std::vector<PresetEntry>& list) {
    patchlib::Lib lib;
    const insert::EffectKind* k = insert::effect_kind(kind);
    lib.kind = "Effects/" + std::string(k ? k->display : kind);
    // Only categories that hold at least one preset are listed. Going through the table, not the
    // list, gives them the menu's order.
    for (std::string_view cat : PRESET_CATEGORIES)
        if (std::any_of(list.begin(), list.end(), [&](const PresetEntry& e) { return e.category == cat; })) lib.categories.emplace_back(cat);
    for (const PresetEntry& e : list) {
        if (!e.category.empty() && std::find(lib.categories.begin(), lib.categories.end(), e.category) == lib.categories.end())
            lib.categories.push_back(e.category);
        patchlib::Entry le{e.key, e.category, e.name, e.fx.detail(), std::nullopt, {}};
        // A file is set for the user's presets alone. preset_browser's menu tells the two sorts
        // apart by it.
        if (!e.factory()) le.file = e.path;
        lib.entries.push_back(std::move(le));
    }
    return lib;
}

gui::Id preset_browse_id(std::uint64_t insert) { return preset_bar_id().with("browsing").with(insert); }

// The callbacks for the menu and for deletion run while the browser is drawing. A rename is
// therefore just noted in `asked` and carried out after drawing; a deletion touches the disk at
// once but leaves the list in memory until the next frame.
PresetChange preset_browser(PresetCtx c, std::string_view kind, std::uint64_t owner, PresetState& state, bool& browsing) {
    gui::Ui& ui = c.ui;
    gui::Context& ctx = ui.ctx();
    LibKept& k = kept(ctx, kind);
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
    const gui::Id base = preset_bar_id().with("browser").with(std::string(kind));
    // Draws the extra rows of an entry's menu. It returns true when a rename or a move was asked
    // for, and false otherwise.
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
            // Either the button or a submitted field confirms. Losing focus alone, by a click
            // elsewhere, does not rename.
            confirm = instrument_ui::small_key(row, "Rename", false, 58).clicked || (f.lost_focus && f.submitted);
        });
        const std::string n = preset_trim(*typed);
        // An empty or unchanged name asks for nothing, and the typed text stays in the field.
        if (confirm && !n.empty() && n != e.name) {
            asked = Rename{e.key, n, e.category};
            typed.reset();
            return true;
        }
        // "Move to": a submenu of the other categories beside its row
        const gui::Id sub = base.with("fx-move-to").with(e.key);
        const gui::Response row = instrument_ui::small_key(m, "Move to  \u25B8", ctx.popup_is_open(sub), 230);
        std::vector<gui::MenuEntry> others;
        // Leaves out the category the preset is in: nine choices for one in "Drums", ten for one
        // without a category. The pick is therefore an index into `others`, not into
        // PRESET_CATEGORIES.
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
        // The browser hands back a path, which is looked up again among the user's entries; an
        // unknown path does nothing.
        const PresetEntry* e = by([&](const PresetEntry& p) { return !p.factory() && p.path == path; });
        if (!e) return;
        const std::string error = delete_preset(*e);
        // `e` is still valid after the deletion, because the file went but k.list did not change.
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
    // Runs after the pick, so when both happen in one frame the rename works on the state as
    // loaded and its result is the change reported.
    if (asked)
        if (const PresetEntry* e = by([&](const PresetEntry& p) { return p.key == asked->key; })) {
            const PresetResult res = rename_preset(*e, asked->name, asked->category);
            if (!res.error.empty()) {
                c.status = "Could not rename: " + res.error;
            } else {
                // A move keeps the name and changes the category, a rename the reverse, so
                // comparing the categories is enough to choose the sentence.
                c.status = asked->category == e->category ? "Renamed the preset " + e->name + " to " + preset_leaf(res.key)
                                                          : "Moved the preset " + e->name + " to " + asked->category;
                // The state has to follow the new key, or the bar would no longer find the preset
                // it shows.
                if (state.preset == e->key) state.preset = res.key;
                change = PresetChange::Renamed;
            }
            k.read = false;
        }
    return change;
}

}  // namespace mixer
