// The menus and windows the main window's bars open, drawn with the toolkit
// above the panels: the open menu of the menu bar, the "More" menu, the
// snap list and the keyboard-shortcut window.
#include "ui/imgui_glue.hpp"
#include "ui/main_view.hpp"
#include "ui/menus.hpp"

namespace ui {

namespace {

// Draws a menu's entries; the action of the entry clicked runs after the
// whole menu is drawn. True when an entry that closes the menu was clicked.
bool draw_entries(Toolkit& kit, const menus::Menu& m, const theme::Theme& t,
                  std::function<void(app::App&)>& chosen, bool& closes) {
    bool any = false;
    for (const auto& e : m) {
        using K = menus::Entry::Kind;
        switch (e.kind) {
            case K::Separator: kit.separator(); break;
            case K::Label: {
                const gui::Rgba dim = theme::shade(t, 150);
                kit.label(e.label, e.dim ? &dim : nullptr);
                break;
            }
            case K::Strong: {
                const gui::Rgba strong = theme::grey(t, 8);
                kit.label(e.label, &strong);
                break;
            }
            case K::Submenu:
                if (kit.begin_submenu(e.label)) {
                    any = draw_entries(kit, e.children, t, chosen, closes) || any;
                    kit.end_submenu();
                }
                break;
            default:
                if (kit.entry(e.label, e.enabled, e.selected, e.keep_open, e.enabled && !e.hover.empty() ? e.hover
                                                                                    : (!e.enabled ? e.hover : std::string()))) {
                    chosen = e.act;
                    closes = !e.keep_open;
                    any = true;
                }
                break;
        }
    }
    return any;
}

}  // namespace

void draw_popups(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t) {
    Popups& pop = ctx.data<Popups>(popups_id(), true);
    if (pop.open != Popups::None) {
        menus::Menu m;
        if (pop.open >= Popups::File && pop.open <= Popups::Help) m = menus::bar_menu(a, std::size_t(pop.open));
        else if (pop.open == Popups::More && t.tone.hardware_look) {
            // the hardware row's left-out groups as the flat menu shows them
            menus::Fit f;
            f.group = {pop.hw_fit[0], pop.hw_fit[1], pop.hw_fit[4] && pop.hw_fit[2], pop.hw_fit[3], pop.hw_fit[5], pop.hw_fit[6], true};
            m = menus::more_menu(a, f, pop.dsp);
        } else if (pop.open == Popups::More) {
            m = menus::more_menu(a, pop.fit, pop.dsp);
        } else {
            for (const auto& s : menus::SNAPS) {
                menus::Entry e;
                e.label = s.label;
                e.selected = a.session.snap == s.value;
                e.act = [v = s.value](app::App& x) { menus::set_snap(x, v); };
                m.push_back(std::move(e));
            }
        }
        const std::string id = "popup-" + std::to_string(pop.open);
        if (kit.begin_popup(id, pop.at, pop.fresh)) {
            std::function<void(app::App&)> chosen;
            bool closes = false;
            draw_entries(kit, m, t, chosen, closes);
            kit.end_popup();
            if (chosen) chosen(a);
            if (closes) pop.open = Popups::None;
        } else if (!pop.fresh) {
            pop.open = Popups::None;
        }
        pop.fresh = false;
    }
    if (a.show_shortcuts) {
        bool open = true;
        if (kit.begin_window("Keyboard shortcuts", 560, open)) {
            std::vector<Toolkit::SheetSection> sections;
            for (const auto& s : menus::shortcut_sheet()) {
                Toolkit::SheetSection out{s.title, {}};
                for (const auto& r : s.rows) out.rows.emplace_back(r.keys, r.what);
                sections.push_back(std::move(out));
            }
            kit.sheet(sections, 560, theme::accent(t), theme::shade(t, 222), theme::shade(t, 150));
        }
        kit.end_window();
        if (!open) a.show_shortcuts = false;
    }
}

}  // namespace ui
