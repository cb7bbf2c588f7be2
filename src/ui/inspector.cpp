#include "ui/inspector.hpp"

#include <algorithm>

#include "au/external.hpp"
#include "edit/emu_record.hpp"
#include "json/value.hpp"
#include "ui/emu/editors.hpp"
#include "ui/kit/external.hpp"
#include "ui/mixer/clip_panel.hpp"
#include "ui/mixer/compare.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/mixer/presets.hpp"
#include "ui/studio.hpp"
#include "ui/zoom.hpp"

namespace mixer {

using gui::Rect;
using gui::Vec2;

namespace {

const model::Channel* channel_of(const model::Project& p, const model::Node& node) {
    if (const auto* t = std::get_if<model::NodeTrack>(&node)) {
        const model::Track* tr = p.track(t->value);
        return tr ? &tr->ch : nullptr;
    }
    if (const auto* b = std::get_if<model::NodeBus>(&node)) {
        const model::Bus* bus = p.bus(b->value);
        return bus ? &bus->ch : nullptr;
    }
    return &p.master;
}

std::optional<Shown> insert_in(const model::Project& p, const model::Node& node, std::optional<std::uint64_t> id) {
    const model::Channel* ch = channel_of(p, node);
    if (!ch) return std::nullopt;
    for (const auto& ins : ch->inserts)
        if (!id || ins.id == *id) return Shown{true, ins.id, std::string(ins.fx.name()), p.node_name(node), node};
    return std::nullopt;
}

// What the editor area holds until the editors themselves are drawn here:
// a panel of its own design size naming the instrument or effect.
void editor_panel(app::App& a, gui::Ui& e, const theme::Theme& t, const Shown& s) {
    if (s.insert) {
        // the compare of the channel's effects above the editor
        // (one row while it is off, its keys and hint while it runs)
        const float bar_h = compare_of(e.ctx(), s.node) ? 72.0f : 26.0f;
        compare_bar(a, e, e.allocate_space({520, bar_h}), t, s.node);
        if (hidden_in_compare(e.ctx(), s.node, s.id)) {
            const Rect r = e.allocate_space({520, 80});
            const studio::Canvas cv{e.painter(), e.ctx(), t};
            studio::text(cv, {r.min.x + 12, r.min.y + 24}, {}, "Hidden for the blind compare", "proportional", 16, theme::grey(t, 8));
            studio::text(cv, {r.min.x + 12, r.min.y + 52}, {}, "Untick Blind to see the effects again.", "proportional", 12, theme::grey(t, 10));
            return;
        }
        insert_body(a, e, t, s.node, s.id);
        return;
    }
    const Rect r = e.allocate_space({480, 180});
    const gui::Painter& p = e.painter();
    p.rect_filled(r, gui::Corners::same(t.widget_radius), theme::grey(t, 2));
    p.rect_stroke(r, gui::Corners::same(t.widget_radius), {1.0f, theme::grey(t, 11)});
    const studio::Canvas cv{p, e.ctx(), t};
    studio::text(cv, {r.min.x + 20, r.min.y + 18}, {}, s.title, "proportional", 20, theme::grey(t, 8));
    studio::text(cv, {r.min.x + 20, r.min.y + 52}, {}, s.owner, "proportional", 12, theme::grey(t, 10));
    studio::text(cv, {r.min.x + 20, r.min.y + 100}, {}, "Its editor opens here", "proportional", 13, theme::grey(t, 9));
}

// The editor of an external hardware instrument: the record's copy stored
// when it moved (one undo step when an edit ended), its controller values sent.
void external_editor(app::App& a, gui::Ui& e, std::uint64_t track, const instrument::Instrument& inst) {
    external::ExtParams rec = external::params_of(inst);
    bool changed = false, committed = false;
    external_ui::Sends sends;
    external_ui::editor(a, e, rec, track, changed, committed, sends);
    for (const auto& [cc, value] : sends) a.send_controller(track, cc, value);
    if (!changed && !committed) return;
    app::set_external_settings(a.session, track, external::to_value(rec), committed);
}

// The editor page of an emulated or external instrument; false for other kinds.
bool emu_editor(app::App& a, gui::Ui& e, std::uint64_t track) {
    const model::Track* tr = a.project.track(track);
    if (!tr || !tr->instrument) return false;
    if (tr->instrument->kind() == "Gear") gear_ui::editor(a, e, track);
    else if (tr->instrument->kind() == "Kestrin") kestrin_ui::editor(a, e, track);
    else if (tr->instrument->kind() == "External") external_editor(a, e, track, *tr->instrument);
    else return false;
    return true;
}

}  // namespace

void insert_presets(app::App& a, gui::Ui& ui, const Rect& r, const theme::Theme& t, ui::Toolkit* kit, const model::Node& node,
                    std::uint64_t insert) {
    const model::Channel* ch = a.project.channel_mut(node);
    if (!ch || r.width() < 150) return;
    const auto it = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const insert::Insert& i) { return i.id == insert; });
    if (it == ch->inserts.end() || it->fx.kind() == "AudioUnit") return;
    PresetState state{it->fx, it->preset};
    const std::string kind(it->fx.kind());
    const PresetChange change = preset_bar({ui, t, kit, a.status, r}, kind, state);
    // a loaded preset, and a saved or renamed one the insert now names, is one undo step
    if (change != PresetChange::None && change != PresetChange::Deleted && (state.fx != it->fx || state.preset != it->preset))
        a.session.set_insert_fx(node, insert, state.fx, state.preset);
}

std::optional<Shown> insert_shown(const model::Project& p, const model::Node& node, std::uint64_t id) { return insert_in(p, node, id); }

void draw_editor(app::App& a, gui::Ui& e, const theme::Theme& t, const Shown& s) {
    if (!s.insert && emu_editor(a, e, s.id)) return;
    editor_panel(a, e, t, s);
}

gui::Id shown_zoom_key(bool insert) { return gui::Id::root().with("dock-zoom-shown").with(insert ? "fx" : "inst"); }

std::optional<Shown> shown(const app::App& a) {
    const model::Project& p = a.project;
    if (a.editor_page == 2) {
        if (!a.selected_track) return std::nullopt;
        const model::Track* tr = p.track(*a.selected_track);
        if (!tr || !tr->instrument) return std::nullopt;
        return Shown{false, tr->id, tr->instrument->name(), tr->name, model::NodeTrack{tr->id}};
    }
    if (a.editor_page != 1) return std::nullopt;
    if (a.shown_insert) {
        if (a.focus)
            if (auto s = insert_in(p, *a.focus, a.shown_insert)) return s;
        for (const auto& tr : p.tracks)
            if (auto s = insert_in(p, model::NodeTrack{tr.id}, a.shown_insert)) return s;
        for (const auto& b : p.buses)
            if (auto s = insert_in(p, model::NodeBus{b.id}, a.shown_insert)) return s;
        if (auto s = insert_in(p, model::NodeMaster{}, a.shown_insert)) return s;
    }
    if (a.selected_track) return insert_in(p, model::NodeTrack{*a.selected_track}, std::nullopt);
    return std::nullopt;
}

bool inspector(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, ui::Toolkit* kit) {
    if (a.editor_page == 3) {
        if (!kit) return false;
        clip_panel(a, ui.ctx(), *kit, t, {{area.min.x + 8, area.min.y + 6}, {area.max.x - 8, area.max.y - 6}});
        return true;
    }
    if (a.editor_page == 4 && a.focus && a.project.channel_mut(*a.focus)) {
        channel_page(a, ui, area, t);
        return true;
    }
    const std::optional<Shown> s = shown(a);
    if (!s) return false;
    std::optional<float>& stored = s->insert ? a.settings.dock_fx_zoom : a.settings.dock_zoom;
    const Rect bar_row{{area.min.x + 8, area.min.y + 6}, {area.max.x - 8, area.min.y + 28}};
    const Rect space{{area.min.x + 8, bar_row.max.y + 6}, {area.max.x - 8, area.max.y - 8}};

    // the editor, zoomed
    float setting = stored.value_or(1.0f);
    const float before = setting;
    const gui::Id id = gui::Id::root().with(s->insert ? "dock-fx" : "dock-inst").with(s->id);
    const float z = zoom::show(ui, id, space, setting, [&](gui::Ui& e) {
        if (!s->insert && emu_editor(a, e, s->id)) return;
        editor_panel(a, e, t, *s);
    });
    if (setting != before) stored = setting;
    float& last = ui.ctx().data<float>(shown_zoom_key(s->insert));
    last = z;

    // the row above: what is shown, and the zoom bar at its right end
    const studio::Canvas cv{ui.painter(), ui.ctx(), t};
    const bool hidden = s->insert && hidden_in_compare(ui.ctx(), s->node, s->id);
    const std::string title = (hidden ? std::string("Compare ?") : s->title) + " \u00B7 " + s->owner;
    studio::text(cv, {bar_row.min.x, bar_row.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, title, "proportional", 12,
                 theme::grey(t, 9));
    // the effect's presets beside its name (not while a blind compare hides it)
    if (s->insert && !hidden) {
        const float x = bar_row.min.x + studio::measure(ui.ctx(), title, "proportional", 12).x + 16;
        insert_presets(a, ui, {{x, bar_row.min.y}, {std::min(x + 330, bar_row.max.x - 150), bar_row.max.y}}, t, kit, s->node, s->id);
    }
    ui.child(bar_row, "dock-zoom-bar", [&](gui::Ui& row) {
        row.right_to_left([&](gui::Ui& r) {
            r.horizontal([&](gui::Ui& h) {
                float bar_setting = stored.value_or(1.0f);
                if (zoom::bar(h, bar_setting, last, kit)) stored = bar_setting;
            });
        });
    });
    return true;
}

}  // namespace mixer
