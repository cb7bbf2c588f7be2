// The menus and windows the main window's bars open, drawn with the toolkit
// above the panels: the open menu of the menu bar, the "More" menu, the
// snap list, the keyboard-shortcut window and the group and folder windows.
#include <algorithm>

#include "ui/imgui_glue.hpp"
#include "ui/keys.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/arrange/icons.hpp"
#include "ui/arrange/view.hpp"
#include "ui/main_view.hpp"
#include "ui/menus.hpp"
#include "ui/menu_draw.hpp"

namespace ui {

namespace {

// Draws a menu's entries; the action of the entry clicked runs after the
// whole menu is drawn. True when an entry that closes the menu was clicked.
bool draw_entries(Toolkit& kit, const menus::Menu& m, const theme::Theme& t,
                  std::function<void(app::App&)>& chosen, bool& closes) {
    // Three results travel up through the recursion: any says something was hit, chosen holds the
    // one action to run (a later hit replaces an earlier one), and closes whether the menu should
    // go.
    bool any = false;
    for (std::size_t i = 0; i < m.size(); ++i) {
        const auto& e = m[i];
        using K = menus::Entry::Kind;
        // The first entry has no row before it to join, so its same_line is ignored.
        if (e.same_line && i > 0) kit.same_line();
        const std::optional<gui::Rgba> tint = e.tint ? std::optional(e.tint(t)) : std::nullopt;
        switch (e.kind) {
            case K::Separator: kit.separator(); break;
            case K::Label: {
                // A tint wins over dim; an entry with neither passes no colour at all.
                const gui::Rgba dim = tint ? *tint : theme::shade(t, 150);
                if (e.text_size > 0) kit.text(e.label, e.text_size, e.dim || tint ? &dim : nullptr);
                else kit.label(e.label, e.dim || tint ? &dim : nullptr);
                break;
            }
            case K::Strong: {
                const gui::Rgba strong = theme::grey(t, 8);
                kit.label(e.label, &strong);
                break;
            }
            case K::Submenu:
                if (kit.begin_submenu(e.label)) {
                    // Runs in each frame the submenu is open, before its children are drawn, and
                    // not at all while it is shut.
                    if (e.while_shown) e.while_shown();
                    if (e.list_height > 0) {
                        // the region is a window of its own, so a click in
                        // it closes the menus by hand
                        std::vector<std::string> labels;
                        for (const auto& c : e.children) labels.push_back(c.label);
                        const std::string id = "##list " + e.label;
                        if (kit.begin_menu_list(id, labels, e.list_height) &&
                            draw_entries(kit, e.children, t, chosen, closes)) {
                            any = true;
                            // Entries marked keep_open, and chips and sliders, leave closes unset,
                            // so the menu stays up after them.
                            if (closes) kit.close_menu();
                        }
                        // Called whether or not begin_menu_list returned true, unlike end_submenu,
                        // which pairs only with a true begin.
                        kit.end_menu_list(id);
                    } else {
                        // The call stands before || any: the other way round, an earlier hit would
                        // short-circuit it and the children would not be drawn in that frame.
                        any = draw_entries(kit, e.children, t, chosen, closes) || any;
                    }
                    kit.end_submenu();
                }
                break;
            case K::List: {
                std::vector<std::string> labels;
                for (const auto& c : e.children) labels.push_back(c.label);
                const std::string id = "##list " + e.label;
                if (kit.begin_menu_list(id, labels, e.list_height) && draw_entries(kit, e.children, t, chosen, closes)) {
                    any = true;
                    if (closes) kit.close_menu();
                }
                kit.end_menu_list(id);
                break;
            }
            case K::Swatches: {
                std::vector<gui::Rgba> colours;
                for (auto c : e.swatches) colours.push_back(theme::rgb(t, c));
                const int hit = kit.swatch_grid("swatches" + std::to_string(i), colours, 20, 150, e.ringed, theme::shade(t, 222));
                // A negative hit means no swatch was clicked. Otherwise it indexes e.swatches,
                // which works because colours was filled in the same order.
                if (hit >= 0 && e.pick) {
                    chosen = [pick = e.pick, c = e.swatches[std::size_t(hit)]](app::App& a) { pick(a, c); };
                    closes = !e.keep_open;
                    any = true;
                    if (closes) kit.close_menu();
                }
                break;
            }
            case K::Number:
                // Edits the number in place while drawing; no action is queued and any stays as it
                // was.
                if (e.number) kit.drag_int("##number" + std::to_string(i), *e.number, e.lo, e.hi, e.label, 70);
                break;
            case K::Chip:
                // A chip queues its action without touching closes, so several can be switched in
                // one visit to the menu.
                if (kit.chip(e.label, e.selected) && e.act) {
                    chosen = e.act;
                    any = true;
                }
                break;
            case K::Slider: {
                float v = e.value;
                const Toolkit::Gesture g = kit.slider(e.label, v, e.min, e.max, e.format, 150);
                // The end of a gesture counts even when the value did not change in that frame, so
                // the action hears once with ended true that the value is final.
                if ((g.changed || g.ended) && e.slide) {
                    // v is copied because it is a local of this case, gone by the time the action
                    // runs.
                    chosen = [slide = e.slide, v, ended = g.ended](app::App& a) { slide(a, v, ended); };
                    any = true;
                }
                break;
            }
            case K::Combo: {
                // labelled on its right, as the sliders are
                if (kit.begin_combo(e.label, e.format, 150)) {
                    // The children report closing into picked rather than closes, so choosing from
                    // the list runs its action but leaves the surrounding menu open.
                    bool picked = false;
                    any = draw_entries(kit, e.children, t, chosen, picked) || any;
                    kit.end_combo();
                }
                break;
            }
            default: {
                if (tint) kit.push_text_colour(*tint);
                // True for every entry of a shared row, its first included. With A, B (same_line)
                // and C, A gets it from looking ahead to B, B from itself, and C does not.
                const bool shares_row = e.same_line || (i + 1 < m.size() && m[i + 1].same_line);
                const bool hit = kit.entry(e.label, e.enabled, e.selected, e.keep_open,
                                           e.enabled && !e.hover.empty() ? e.hover : (!e.enabled ? e.hover : std::string()),
                                           shares_row);
                if (tint) kit.pop_text_colour();
                if (hit) {
                    // The action may be empty; callers test chosen before running it, so such an
                    // entry just closes the menu.
                    chosen = e.act;
                    closes = !e.keep_open;
                    any = true;
                }
                break;
            }
        }
    }
    return any;
}

}  // namespace

// The caller closes its own menu when this returns true. The action runs only after drawing has
// finished, because it may change the state the entries were built from.
bool draw_menu(app::App& a, Toolkit& kit, const menus::Menu& m, const theme::Theme& t) {
    std::function<void(app::App&)> chosen;
    bool closes = false;
    draw_entries(kit, m, t, chosen, closes);
    if (chosen) chosen(a);
    return closes;
}

// The index of the submenu open in this frame, or -1 when none is open or the kit is not in a
// menu.
int menu_bar_in_menu(app::App& a, Toolkit& kit, const theme::Theme& t) {
    if (!kit.in_menu()) return -1;
    const menus::Menu bar = menus::bar_in_menu(a);
    int shown = -1;
    std::function<void(app::App&)> chosen;
    bool closes = false;
    for (std::size_t i = 0; i < bar.size(); ++i)
        if (kit.begin_submenu(bar[i].label)) {
            shown = static_cast<int>(i);
            draw_entries(kit, bar[i].children, t, chosen, closes);
            kit.end_submenu();
        }
    if (chosen) chosen(a);
    return shown;
}

// Passes the frame's keys on to the shortcuts after taking out each Escape that closed something
// here. Only presses count as Escape; releases go through untouched.
void frame_keys(app::App& a, gui::Context& ctx, Toolkit& kit, const gui::Input& in, bool typing) {
    const auto is_escape = [](const gui::KeyEvent& e) { return e.down && e.key == gui::Key::Escape; };
    // While text is typed or a name edited, Escape belongs to that edit, so the keys go on
    // unchanged and no popup or window closes.
    if (typing || a.renaming || std::none_of(in.keys.begin(), in.keys.end(), is_escape)) {
        shortcuts(a, in, typing);
        return;
    }
    Popups& pop = ctx.data<Popups>(popups_id(), true);
    // The input is const, so spent Escapes are erased from a copy.
    gui::Input rest = in;
    bool taken = false;
    for (auto it = rest.keys.begin(); it != rest.keys.end();) {
        if (!is_escape(*it)) {
            ++it;
            continue;
        }
        // one layer a press: the menu first, then the window under it
        if (kit.close_popups() || pop.open != Popups::None) {
            pop.open = Popups::None;
            pop.fresh = false;
            taken = true;
        } else if (a.prefs_open && !taken) {
            // taken keeps one press from closing two layers: with a menu over the preferences and
            // two Escapes in one frame, the first closes the menu and the second is dropped,
            // leaving the preferences open.
            a.prefs_open = false;
            taken = true;
        } else if (!taken) {
            // Nothing was open to close, so this Escape stays in the list for the shortcuts.
            ++it;
            continue;
        }
        it = rest.keys.erase(it);
    }
    shortcuts(a, rest, typing);
}

void draw_popups(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t) {
    // the arrangement's context menus and track icon pickers
    arrange::scripted_views(a, ctx, arrange::state(ctx).shared);
    arrange::drain_menu_requests(a, ctx, arrange::state(ctx).shared);
    arrange::draw_open_menu(a, ctx, kit, t);
    arrange::icon_pickers(a, ctx, kit, t);
    Popups& pop = ctx.data<Popups>(popups_id(), true);
    // the hardware row draws its MORE popup of keys itself
    const bool hw_more = pop.open == Popups::More && t.tone.hardware_look;
    if (pop.open != Popups::None && !hw_more) {
        menus::Menu m;
        // The values from File to Help must stay contiguous, as they go to bar_menu unchanged as
        // its index. Any value that is neither one of these nor More ends in the snap list below,
        // so a new popup needs a branch of its own.
        if (pop.open >= Popups::File && pop.open <= Popups::Help) m = menus::bar_menu(a, std::size_t(pop.open));
        else if (pop.open == Popups::More) {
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
        // fresh marks the first frame after the popup was asked for. A false return in a later
        // frame means the kit has dismissed it, and pop.open is then reset to match; in the fresh
        // frame a false return is let pass.
        if (kit.begin_popup(id, pop.at, pop.fresh)) {
            if (pop.open == Popups::More) kit.reserve_width(190);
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
    // group settings: a copy edited each frame, stored when it differs
    if (a.session.group_window) {
        const std::uint64_t gid = *a.session.group_window;
        const auto it = std::find_if(a.project.groups.begin(), a.project.groups.end(), [&](const model::Group& g) { return g.id == gid; });
        if (it == a.project.groups.end()) {
            // The group can vanish while its window is open, so it is looked up by id each frame
            // and the window goes with it.
            a.session.group_window.reset();
        } else {
            model::Group copy = *it;
            bool open = true, ungroup = false;
            if (kit.begin_window("Group settings", 300, open, false)) {
                kit.text_field("Name", copy.name, 200);
                kit.label("Colour", nullptr);
                for (std::size_t i = 0; i < menus::GROUP_SWATCHES.size(); ++i) {
                    const theme::Rgb c = menus::GROUP_SWATCHES[i];
                    // Unpacks red, green and blue from high to low byte: 0x3366CC gives 0x33, 0x66
                    // and 0xCC.
                    const model::Colour design{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
                    kit.wrap_before(16);
                    if (kit.swatch("swatch" + std::to_string(i), theme::rgb(t, c), 16, copy.color == design, theme::grey(t, 8)))
                        copy.color = design;
                }
                kit.separator();
                const gui::Rgba strong = theme::grey(t, 8);
                kit.label("Linked across the group", &strong);
                // Each row of the table holds a pointer to a flag of Group, so the checkbox edits
                // that flag in the copy.
                for (const auto& l : menus::GROUP_LINKS) kit.checkbox(l.label, copy.*(l.flag));
                kit.separator();
                const gui::Rgba g9 = theme::grey(t, 9), g10 = theme::grey(t, 10);
                kit.text(app::member_line(a.project, gid), 11, &g9);
                kit.text("Add a track from its header menu: Group, then this group.", 10.5f, &g10);
                ungroup = kit.button("Ungroup all");
            }
            kit.end_window();
            // Handed over before any ungrouping, so a name or colour changed in this frame reaches
            // the group while it still exists.
            a.edit_group(copy);
            if (ungroup) a.ungroup_all(gid);
            else if (!open) a.session.group_window.reset();
        }
    }
    // put in a folder: the edits wait in the request until "Make folder"
    if (a.folder_dialog) {
        app::FolderDialog working = *a.folder_dialog;
        bool open = true, confirm = false, cancel = false;
        if (kit.begin_window("Put in a folder", 0, open, false, 0, {}, true)) {
            const std::size_t n = working.tracks.size();
            kit.label(std::to_string(n) + " track" + (n == 1 ? "" : "s"), nullptr);
            kit.text_field("Name", working.name, 200);
            confirm = kit.entered();
            kit.space(6);
            if (kit.radio("Folder only: tidier, the sound does not change", !working.sum)) working.sum = false;
            if (kit.radio("Summing: the tracks play through a bus of the folder (one fader and effects for all)", working.sum))
                working.sum = true;
            kit.space(8);
            // The button stands first in the || so that it is still drawn in the frame where Enter
            // has already confirmed.
            confirm = kit.button("Make folder") || confirm;
            kit.same_line();
            cancel = kit.button("Cancel");
        }
        kit.end_window();
        // Called in every frame of the dialog, also with all three flags false: working is lost at
        // the end of this block, and this call is what carries the edits back.
        a.finish_folder_dialog(working, confirm, cancel, !open);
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
        // open starts true each frame and turns false only through begin_window, which is given it
        // to change.
        if (!open) a.show_shortcuts = false;
    }
}

}  // namespace ui
