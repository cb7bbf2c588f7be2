#include "ui/kit/sound_menu.hpp"

#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"

namespace sound_menu {

// The memory of one sound's menu: its typed name, and under "move-to" whether that list is open.
gui::Id memory(const Kind& kind, const std::string& key) { return gui::Id::root().with(kind.memory).with(key); }

void open_move_to(gui::Context& ctx, const Kind& kind, const std::string& key) { ctx.data<bool>(memory(kind, key).with("move-to")) = true; }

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

    // "Move to": the other categories open below its row
    bool& open = ctx.data<bool>(ident.with("move-to"));
    if (ui.selectable(open ? "Move to  \u25BE" : "Move to  \u25B8", false).clicked) open = !open;
    bool moved = false;
    if (open)
        ui.horizontal([&](gui::Ui& row) {
            row.add_space(14);
            row.vertical([&](gui::Ui& list) {
                for (const std::string& cat : kind.categories)
                    if (entry.category != cat && !moved && list.selectable(cat, false).clicked) {
                        cell = Request{entry.key, entry.name, cat};
                        moved = true;
                    }
            });
        });
    if (moved) {
        open = false;
        return true;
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
