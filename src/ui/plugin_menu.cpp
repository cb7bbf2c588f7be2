/*
 * Builds the instrument submenus in two passes over the installed list: the first collects the
 * distinct makers in order of appearance, the second gathers each maker's instruments. Building
 * changes nothing in the app. Only an entry's action does, adding the track and then showing it by
 * the id it was given.
 */
#include "ui/plugin_menu.hpp"

#include <algorithm>

namespace ui::menus {

Menu plugin_instruments(const std::vector<au::Found>& installed) {
    Menu m;
    if (installed.empty()) {
        Entry none;
        none.kind = Entry::Kind::Label;
        none.label = "No LV2 instruments installed";
        none.dim = true;
        none.text_size = 10.5f;
        m.push_back(std::move(none));
        return m;
    }
    std::vector<std::string> makers;
    for (const auto& f : installed)
        if (std::find(makers.begin(), makers.end(), f.maker) == makers.end()) makers.push_back(f.maker);
    for (const auto& maker : makers) {
        Entry sub;
        sub.kind = Entry::Kind::Submenu;
        sub.label = maker.empty() ? "Other" : maker;
        sub.list_height = LIST_HEIGHT;
        for (const auto& f : installed) {
            if (f.maker != maker) continue;
            Entry b;
            b.label = f.name;
            // Captures f by value: the action runs after this function has returned, when the
            // caller's list may be gone.
            b.act = [f](app::App& a) {
                instrument::Instrument inst;
                inst.data.kind = "AudioUnit";
                inst.data.settings = au::to_value(au::params_for(f));
                // the track is named after the instrument in the same undo step
                const std::uint64_t id = a.session.add_instrument(std::move(inst), f.name);
                a.show_instrument(id);
            };
            sub.children.push_back(std::move(b));
        }
        m.push_back(std::move(sub));
    }
    return m;
}

}  // namespace ui::menus
