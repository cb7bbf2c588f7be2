#include "ui/instruments/gear/browser.hpp"

#include <algorithm>

#include "instruments/gear/patch_library.hpp"
#include "ui/gui/menu.hpp"
#include "ui/kit/device.hpp"

namespace ui::emu {

std::optional<std::pair<std::uint32_t, std::uint32_t>> step_patch(std::span<const std::size_t> counts,
                                                                  std::uint32_t bank, std::uint32_t program,
                                                                  std::int64_t step) {
    std::int64_t total = 0, before = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (b < bank) before += std::int64_t(counts[b]);
        total += std::int64_t(counts[b]);
    }
    if (total == 0) return std::nullopt;
    std::int64_t flat = (before + std::int64_t(program) + step) % total;
    if (flat < 0) flat += total;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (flat < std::int64_t(counts[b])) return std::pair{std::uint32_t(b), std::uint32_t(flat)};
        flat -= std::int64_t(counts[b]);
    }
    return std::nullopt;
}

namespace {

struct SaveState {
    bool open = false;
    std::string name, cat;
    bool focus = true;  // the name field takes the keyboard when the form opens
};

std::string trim(std::string_view t) {
    const auto a = t.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    return std::string(t.substr(a, t.find_last_not_of(" \t\r\n") - a + 1));
}

}  // namespace

PatchBar patch_bar(gui::Ui& row, std::string_view name, bool edited, std::optional<gui::Id> save, std::string_view save_cat,
                   std::optional<bool> browsing, std::string_view back_tip) {
    PatchBar bar;
    gui::Response back = device::button(row, "\u25C0");
    row.ctx().hover_text(back, "The patch before");
    if (back.clicked) bar.step = -1;
    gui::Style keep = row.style();
    row.style().text_size = 12;
    const std::string shown = std::string(name) + (edited ? " *" : "");
    const float w = std::max(180.0f, row.text_size(shown).x + 12);
    const gui::Rect r = row.allocate_space({w, 22});
    row.painter().rect_filled(r, gui::Corners::same(4), {0, 0, 0, 90});
    row.text_at({r.min.x + 6, r.min.y + 4}, shown, row.style().text);
    row.style() = keep;
    gui::Response on = device::button(row, "\u25B6");
    row.ctx().hover_text(on, "The next patch");
    if (on.clicked) bar.step = 1;
    if (browsing) {
        bool shown = *browsing;
        const gui::Response b = row.toggle("Browse", shown);
        row.ctx().hover_text(b, shown ? std::string(back_tip) : std::string("Show the patches"));
        bar.browse = b.clicked;
    }
    if (edited) {
        gui::Response revert = device::button(row, "Revert");
        row.ctx().hover_text(revert, "Back to the patch as it was loaded");
        bar.revert = revert.clicked;
    }
    if (save) {
        const gui::Response r = device::button(row, "Save\u2026");
        row.ctx().hover_text(r, "Keep this patch, with every knob you turned, among your own");
        if (r.clicked) {
            SaveState& st = row.ctx().data<SaveState>(save->with("save-form"));
            st = st.open ? SaveState{} : SaveState{true, std::string(name), std::string(save_cat), true};
        }
    }
    return bar;
}

std::optional<std::pair<std::string, std::string>> save_form(gui::Ui& ui, gui::Id source, gui::Rgba accent) {
    SaveState& st = ui.ctx().data<SaveState>(source.with("save-form"));
    if (!st.open) return std::nullopt;
    std::optional<std::pair<std::string, std::string>> saved;
    gui::Style keep = ui.style();
    ui.style().accent = accent;
    ui.horizontal([&](gui::Ui& row) {
        row.label("Save as");
        gui::TextFieldOptions o;
        o.width = 240;
        o.placeholder = "Patch name";
        if (st.focus) {
            row.ctx().focus(row.make_id("emu-save-name"));
            st.focus = false;
        }
        const gui::TextResponse f = row.text_field("emu-save-name", st.name, o);
        const std::string name = trim(st.name);
        bool go = f.submitted && !name.empty();
        row.disabled(name.empty(), [&](gui::Ui& r) {
            if (device::button(r, "Save").clicked) go = true;
        });
        if (device::button(row, "Cancel").clicked) st = {};
        if (go) {
            saved = std::pair{name, st.cat.empty() ? std::string("Other") : st.cat};
            st = {};
        }
    });
    if (st.open)
        ui.horizontal([&](gui::Ui& row) {
            row.weak("Category");
            for (const std::string& c : emu_lib::categories())
                if (row.selectable(c, c == st.cat).clicked) st.cat = c;
        });
    ui.style() = keep;
    return saved;
}

namespace {

// The menu of one of the user's patches, drawn under its row.
void entry_menu(gui::Ui& l, const patchlib::Entry& e, std::string& open, bool opened, EntryEdit& edit) {
    // the name being typed, kept until a rename is asked; an emptied field
    // stays empty (only a name never typed into starts from the patch's)
    std::optional<std::string>& typed = l.ctx().data<std::optional<std::string>>(gui::Id::root().with("emu-rename").with(e.key));
    if (!typed) typed = e.name;
    std::string& text = *typed;
    const float indent = 12;
    l.horizontal([&](gui::Ui& row) {
        row.add_space(indent);
        row.label("Name");
        gui::TextFieldOptions o;
        o.width = 180;
        // a menu just opened is typed into at once
        if (opened) row.ctx().focus(row.make_id("emu-rename-" + e.key));
        const gui::TextResponse f = row.text_field("emu-rename-" + e.key, text, o);
        const bool asked = device::button(row, "Rename").clicked || f.submitted;
        const std::string name = trim(text);
        if (asked && !name.empty() && name != e.name) {
            edit.rename = std::tuple{e.key, name, e.category};
            typed.reset();
            open.clear();
        }
    });
    if (open.empty()) return;
    // "Move to": a menu button whose menu drops down with the other categories
    l.horizontal([&](gui::Ui& row) {
        row.add_space(indent);
        const gui::Id move = gui::Id::root().with("emu-move-to").with(e.key);
        const gui::Response b = device::button(row, "Move to  \u25BE");
        row.ctx().hover_text(b, "Move it to another category");
        if (b.clicked) row.ctx().open_popup(move);
        std::vector<gui::MenuEntry> entries;
        std::vector<const std::string*> offered;
        for (const std::string& c : emu_lib::categories())
            if (c != e.category) {
                entries.push_back({c, "Move it to " + c, false});
                offered.push_back(&c);
            }
        const gui::MenuPick pick = gui::menu(row, move, b.rect, gui::MenuPlace::Below, entries);
        if (pick.chosen) {
            edit.rename = std::tuple{e.key, e.name, *offered[std::size_t(*pick.chosen)]};
            open.clear();
        }
    });
    if (open.empty()) return;
    l.horizontal([&](gui::Ui& row) {
        row.add_space(indent);
        const gui::Response del = device::button(row, "Delete patch");
        row.ctx().hover_text(del, "Delete this patch's file");
        if (del.clicked) {
            edit.remove = *e.file;
            open.clear();
        }
        if (device::button(row, "Close").clicked) open.clear();
    });
    l.separator(4);
}

}  // namespace

std::optional<std::string> patch_browser(gui::Ui& ui, gui::Id source, const patchlib::Lib& lib, std::string_view current,
                                         gui::Rgba accent, float width, float height, EntryEdit* edit) {
    std::optional<std::string> picked;
    std::string& menu = ui.ctx().data<std::string>(source.with("menu"));
    std::string& cat = ui.ctx().data<std::string>(source.with("category"));
    if (!cat.empty() && std::find(lib.categories.begin(), lib.categories.end(), cat) == lib.categories.end()) cat.clear();
    const gui::Rect area = ui.allocate_space({width, height});
    const float left = std::min(200.0f, width * 0.3f);
    const gui::Rect cats{area.min, {area.min.x + left, area.max.y}};
    const gui::Rect list{{area.min.x + left + 8, area.min.y}, area.max};
    ui.painter().rect_filled(area, gui::Corners::same(6), {0, 0, 0, 60});
    gui::Style keep = ui.style();
    ui.style().accent = accent;
    ui.scroll_area(cats.shrink(4), "emu-browser-cats", gui::Vertical, [&](gui::Ui& c) {
        if (c.selectable("All patches", cat.empty()).clicked) cat.clear();
        for (const std::string& k : lib.categories)
            if (c.selectable(k, cat == k).clicked) cat = k;
    });
    ui.scroll_area(list.shrink(4), "emu-browser-list", gui::Vertical, [&](gui::Ui& l) {
        std::size_t shown = 0;
        for (const patchlib::Entry& e : lib.entries) {
            if (!cat.empty() && e.category != cat) continue;
            ++shown;
            // a factory program after its number, a user patch before its note
            const std::string text = e.detail.empty() ? e.name
                                     : e.file        ? e.name + "   \u00B7 " + e.detail
                                                     : e.detail + "  " + e.name;
            const gui::Response r = l.selectable(text, e.key == current);
            if (cat.empty() && !e.category.empty()) l.ctx().hover_text(r, e.category);
            if (r.clicked) {
                picked = e.key;
                menu.clear();
            }
            const bool opened = edit && e.file && r.secondary_clicked && menu != e.key;
            if (edit && e.file && r.secondary_clicked) menu = opened ? e.key : std::string();
            if (edit && e.file && menu == e.key) entry_menu(l, e, menu, opened, *edit);
        }
        if (shown == 0) l.weak("No patches here");
    });
    ui.style() = keep;
    return picked;
}

}  // namespace ui::emu
