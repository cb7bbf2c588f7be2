/*
 * Draws the name and category controls for one library sound and carries out the change they ask
 * for. The menu does not touch the library itself: it puts a request in the caller's cell and
 * returns true, and apply hands such a request to the library. Typed text is kept in the context's
 * data under the sound's own id, so it outlasts the call.
 */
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
        // An empty or unchanged name makes no request; the menu carries on and keeps the text.
        if (!trimmed.empty() && trimmed != entry.name) {
            cell = Request{entry.key, trimmed, entry.category};
            typed.reset();
            return true;
        }
    }
    typed = text;

    // "Move to": a submenu of the other categories beside its row
    const gui::Id sub = ident.with("move-to");
    const gui::Response row = ui.selectable("Move to  \u25B8", ctx.popup_is_open(sub));
    std::vector<gui::MenuEntry> entries;
    // Runs parallel to entries, because leaving out the sound's own category shifts the indices:
    // with A, B, C and a sound in B, pick 1 means C.
    std::vector<const std::string*> offered;
    for (const std::string& cat : kind.categories)
        if (entry.category != cat) {
            entries.push_back({cat, "", false});
            offered.push_back(&cat);
        }
    if (const gui::MenuPick pick = gui::submenu(ui, sub, row, entries); pick.chosen) {
        cell = Request{entry.key, entry.name, *offered[std::size_t(*pick.chosen)]};
        return true;
    }
    ui.separator(6);
    return false;
}

// Returns true only when the renamed sound was the current one, and current then holds its new
// key. False covers both a failure, which sets status, and a success on another sound.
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
