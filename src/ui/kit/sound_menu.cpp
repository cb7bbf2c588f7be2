#include "ui/kit/sound_menu.hpp"

#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"
#include "ui/gui/menu.hpp"

namespace sound_menu {

// The memory of one sound's menu: its typed name, and under "move-to" its submenu.
gui::Id memory(const Kind& kind, const std::string& key) { return gui::Id::root().with(kind.memory).with(key); }

void open_move_to(gui::Context& ctx, const Kind& kind, const std::string& key) { ctx.open_popup(memory(kind, key).with("move-to")); }

bool menu(gui::Ui& ui, const Kind& kind, const patchlib::Entry& entry, Cell& cell) {
    if (!entry.file) {
        ui.scope([&](gui::Ui& s) {
            s.style().text_size = 10;
            s.weak("A factory sound: save a copy to change it");
        });
        ui.separator(6);
        return false;
    }
    gui::Context& ctx = ui.ctx();
    // the typed name belongs to this sound of this instrument
    const gui::Id ident = memory(kind, entry.key);
    std::optional<std::string>& typed = ctx.data<std::optional<std::string>>(ident);
    std::string text = typed.value_or(entry.name);

    ui.scope([&](gui::Ui& s) {
        s.style().text_size = 10;
        s.weak("Name");
    });
    gui::TextFieldOptions o;
    o.width = 180;
    const gui::TextResponse field = ui.text_field("sound-name/" + entry.key, text, o);
    const bool rename = ui.button("Rename").clicked;
    if (rename || field.submitted) {
        const std::string trimmed(presets::trim(text));
        if (!trimmed.empty() && trimmed != entry.name) {
            cell = Request{entry.key, trimmed, entry.category};
            typed.reset();
            return true;
        }
    }
    typed = text;

    // "Move to": a submenu of the other categories beside its row, opened
    // by the pointer resting on the row (or a click on it) and closed when
    // the pointer goes to another item of the menu
    const gui::Id sub = ident.with("move-to");
    const gui::Response row = ui.selectable("Move to  \u25B8", ctx.popup_is_open(sub));
    // (the pointer comes onto the row: after Escape it rests there with the submenu closed)
    std::optional<gui::Vec2>& was = ctx.data<std::optional<gui::Vec2>>(sub.with("pointer"));
    const std::optional<gui::Vec2> now = ctx.input().pointer;
    const bool came = now && (!was || was->x != now->x || was->y != now->y);
    was = now;
    if (((row.hovered && came) || row.clicked) && !ctx.popup_is_open(sub)) {
        ctx.open_popup(sub);
        ctx.request_repaint();
    }
    std::vector<gui::MenuEntry> entries;
    std::vector<const std::string*> offered;
    for (const std::string& cat : kind.categories)
        if (entry.category != cat) {
            entries.push_back({cat, "", false});
            offered.push_back(&cat);
        }
    const gui::MenuPick pick = gui::menu(ui, sub, row.rect, gui::MenuPlace::Beside, entries);
    if (pick.chosen) {
        cell = Request{entry.key, entry.name, *offered[std::size_t(*pick.chosen)]};
        return true;
    }
    const std::optional<gui::Vec2>& at = now;
    const gui::Rect row_screen = ui.painter().transform().apply(row.rect);
    if (pick.open && at && !row_screen.contains(*at) && !pick.list.contains(*at) && at->x >= row_screen.min.x && at->x <= row_screen.max.x) {
        ctx.close_popup();
        ctx.request_repaint();
    }
    ui.separator(6);
    return false;
}

bool apply(sound_library::Library& library, const Request& request, std::string& current, std::string& status) {
    const sound_library::Result r = library.rename(request.key, request.name, request.category);
    if (!r) {
        status = "Could not rename: " + r.error;
        return false;
    }
    if (current != request.key) return false;
    current = r.key;
    return true;
}

}  // namespace sound_menu
