#include "ui/inspector.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "ui/arrange/audio_editor.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "ui/mixer/clip_panel.hpp"
#include "ui/mixer/compare.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/mixer/presets.hpp"
#include "ui/studio.hpp"
#include "ui/zoom.hpp"

namespace mixer {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

// Whether the first of the selected clips is a MIDI clip: it decides the
// clip page's tab and content when clips of both kinds are selected.
bool first_clip_is_midi(const app::App& a) {
    if (a.selected_clips.empty()) return false;
    for (const auto& tr : a.project.tracks)
        for (const auto& c : tr.clips)
            if (c.id == a.selected_clips.front()) return c.is_midi();
    return false;
}

std::optional<Shown> insert_in(const model::Project& p, const model::Node& node, std::optional<std::uint64_t> id) {
    const model::Channel* ch = p.channel(node);
    if (!ch) return std::nullopt;
    for (const auto& ins : ch->inserts)
        if (!id || ins.id == *id) return Shown{true, ins.id, std::string(ins.fx.name()), p.node_name(node), node};
    return std::nullopt;
}

// The inserts page's editor, or, for an instrument whose kind has no
// editor yet, a panel of its own design size naming it.
void editor_panel(app::App& a, gui::Ui& e, const theme::Theme& t, const Shown& s) {
    if (s.insert) {
        if (hidden_in_compare(e.ctx(), s.node, s.id)) {
            // 20 points of space, then the notice and how to end it
            const Rect r = e.allocate_space({520, 60});
            const studio::Canvas cv{e.painter(), e.ctx(), t};
            studio::text(cv, {r.min.x + 12, r.min.y + 20}, {}, "Hidden for the blind compare", "proportional", 13, theme::shade(t, 150));
            studio::text(cv, {r.min.x + 12, r.min.y + 42}, {}, "Untick Blind to see the effects again.", "proportional", 11, theme::shade(t, 100));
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

// A tab of the row: a key in the hardware look, a flat button otherwise.
bool page_tab(gui::Ui& ui, const theme::Theme& t, const Rect& r, std::uint8_t page, const std::string& label, bool current) {
    if (t.tone.hardware_look) {
        std::string caps = label;
        for (char& ch : caps) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        bool clicked = false;
        ui.child(r, "page-tab-" + std::to_string(page),
                 [&](gui::Ui& c) { clicked = studio::key_flow(c, t, caps, current, theme::accent(t), r.width(), r.height()).clicked; });
        return clicked;
    }
    const gui::Response resp = ui.interact(ui.make_id("page-tab").with(page), r, gui::Sense::Click);
    ui.painter().rect_filled(r, gui::Corners::same(t.widget_radius),
                             current ? theme::accent(t) : theme::shade(t, resp.hovered ? 32 : 24));
    studio::text({ui.painter(), ui.ctx(), t}, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional",
                 11.5f, current ? theme::rgba(t.on_accent) : theme::shade(t, 150));
    return resp.clicked;
}

// A tab's size: its label and a margin, at least 90 points wide; 24
// points high as a key, 22 as a flat button.
gui::Vec2 tab_size(gui::Context& ctx, const theme::Theme& t, const std::string& label) {
    const float size = t.tone.hardware_look ? 10.0f : 11.5f;
    return {std::max(studio::measure(ctx, label, "proportional", size).x + 26.0f, 90.0f), t.tone.hardware_look ? 24.0f : 22.0f};
}

// Lays items out from the row's top left, left to right with the area's
// spacing between them, starting a new line below when the next one would
// pass the row's right end (but never leaving a line empty).
struct WrapRow {
    Rect row;
    gui::Vec2 gap;
    float x = row.min.x, y = row.min.y, line_h = 0;
    Rect place(gui::Vec2 size) {
        if (x > row.min.x && x + size.x > row.max.x) {
            x = row.min.x;
            y += line_h + gap.y;
            line_h = 0;
        }
        const Rect r = Rect::from_size({x, y}, size);
        x += size.x + gap.x;
        line_h = std::max(line_h, size.y);
        return r;
    }
    float bottom() const { return y + line_h; }
};

// The tabs from the row's left, wrapping where the row is too narrow; a
// click shows the tab's page (an instrument in its own window when editors
// float). Where each tab went stays under page_tabs_id().
void tab_row(app::App& a, gui::Ui& ui, WrapRow& row, const theme::Theme& t, const model::Node& node) {
    auto& placed = ui.ctx().data<std::vector<std::pair<std::uint8_t, Rect>>>(page_tabs_id());
    placed.clear();
    for (const PageTab& tab : page_tabs(a, node)) {
        const Rect r = row.place(tab_size(ui.ctx(), t, tab.label));
        placed.emplace_back(tab.page, r);
        if (page_tab(ui, t, r, tab.page, tab.label, a.editor_page == tab.page)) {
            a.editor_page = tab.page;
            a.focus = node;
            if (const auto* tn = std::get_if<model::NodeTrack>(&node)) {
                a.selected_track = tn->value;
                if (tab.page == PAGE_INSTRUMENT && a.settings.plugin_windows == app::PluginWindows::Floating)
                    a.open_win(prefs::FloatWin::inst(tn->value));
            }
        }
    }
}

// The inserts page while effects open in windows of their own.
void floating_effects(gui::Ui& ui, const Rect& area, const theme::Theme& t) {
    const studio::Canvas cv{ui.painter(), ui.ctx(), t};
    const float x = area.min.x;
    studio::text(cv, {x, area.min.y + 8}, {studio::HAlign::Left, studio::VAlign::Center},
                 "Effects open in their own windows. Click one in the list to open it.", "proportional", 11, theme::shade(t, 150));
    studio::text(cv, {x, area.min.y + 28}, {studio::HAlign::Left, studio::VAlign::Center}, "Change this in Preferences (Ctrl+,).",
                 "proportional", 10.5f, theme::shade(t, 100));
}

// The instrument page while instruments open in windows of their own.
void floating_instrument(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, std::uint64_t track) {
    ui.child(area, "inst-floating", [&](gui::Ui& col) {
        col.add_space(20);
        const studio::Canvas cv{col.painter(), col.ctx(), t};
        Rect r = col.allocate_space({area.width(), 18});
        studio::text(cv, {r.min.x + 12, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, "The instrument opens in its own window.",
                     "proportional", 11.5f, theme::shade(t, 150));
        col.add_space(6);
        col.horizontal([&](gui::Ui& h) {
            h.add_space(12);
            if (h.button("Open instrument window").clicked) a.open_win(prefs::FloatWin::inst(track));
        });
        col.add_space(6);
        r = col.allocate_space({area.width(), 16});
        studio::text(cv, {r.min.x + 12, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, "Change this in Preferences (Ctrl+,).",
                     "proportional", 10.5f, theme::shade(t, 100));
    });
}

// A small button of the insert list: a flat key with its label, greyed
// and deaf while not enabled.
bool small_key(gui::Ui& ui, const theme::Theme& t, const Rect& r, gui::Id id, std::string_view label, float size, bool enabled,
               bool lit, std::string_view hover) {
    const gui::Response resp = ui.interact(id, r, enabled ? gui::Sense::Click : gui::Sense::Hover);
    const Rgba fill = lit ? theme::accent(t) : theme::shade(t, enabled && resp.hovered ? 48 : 32);
    ui.painter().rect_filled(r, gui::Corners::same(3), fill);
    const Rgba ink = lit ? theme::rgba(t.on_accent) : theme::shade(t, enabled ? 150 : 80);
    studio::text({ui.painter().with_clip(r), ui.ctx(), t}, r.center(), {studio::HAlign::Center, studio::VAlign::Center}, label,
                 "proportional", size, ink);
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    return enabled && resp.clicked;
}

// One request of the list's rows, carried out after the last row.
struct RowAction {
    enum Kind : std::uint8_t { Toggle, Up, Down, Remove, Open, Mark };
    Kind kind = Toggle;
    std::size_t index = 0;
};

}  // namespace

InsertList inserts_list(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, const model::Node& node) {
    InsertList out;
    const model::Channel* live = a.project.channel(node);
    if (!live) return out;
    const model::Channel ch = *live;  // the rows are drawn from the channel as it was
    gui::Context& ctx = ui.ctx();
    const studio::Canvas cv{ui.painter(), ctx, t};
    const float x0 = area.min.x, x1 = area.min.x + LIST_W;
    float y = area.min.y;
    // the header: the title and the two menus
    studio::text(cv, {x0, y + 11}, {studio::HAlign::Left, studio::VAlign::Center}, "INSERTS", "proportional", 10.5f, theme::shade(t, 150));
    out.add = {{x1 - 196, y}, {x1 - 110, y + 22}};
    out.strip = {{x1 - 104, y}, {x1, y + 22}};
    if (small_key(ui, t, out.add, gui::Id::root().with("inserts-add"), "+ Insert", 11, true, false, "Add an effect to this channel"))
        open_menu(ctx) = {OpenMenu::AddFx, node, 0, {out.add.min.x, out.add.max.y + 2}, true};
    if (small_key(ui, t, out.strip, gui::Id::root().with("inserts-strip"), "Channel strip", 11, true, false,
                  "Copy, paste, save and load this channel strip"))
        open_menu(ctx) = {OpenMenu::Strip, node, 0, {out.strip.min.x, out.strip.max.y + 2}, true};
    y += 30;
    // the blind compare's bar
    if (ch.inserts.size() >= 2 || compare_of(ctx, node)) y += compare_bar(a, ui, {{x0, y}, {x1, area.max.y}}, t, node, true) + 6;
    const std::optional<Compare> cmp = compare_of(ctx, node) ? std::optional<Compare>(*compare_of(ctx, node)) : std::nullopt;
    if (ch.inserts.empty()) {
        const std::string_view line = ch.dyn_post ? "No effects yet. These run top to bottom, then the channel's EQ and compressor."
                                                  : "No effects yet. The channel's EQ and compressor run first, then these, top to bottom.";
        // in two lines at the list's width
        const std::size_t cut = line.find(". ");
        studio::text(cv, {x0, y + 8}, {studio::HAlign::Left, studio::VAlign::Center}, line.substr(0, cut + 1), "proportional", 10.5f,
                     theme::shade(t, 100));
        studio::text(cv, {x0, y + 24}, {studio::HAlign::Left, studio::VAlign::Center}, line.substr(cut + 2), "proportional", 10.5f,
                     theme::shade(t, 100));
        out.bottom = y + 32;
        return out;
    }
    // the current insert: the one shown, else the first
    if (!a.shown_insert || std::none_of(ch.inserts.begin(), ch.inserts.end(), [&](const insert::Insert& i) { return i.id == *a.shown_insert; }))
        a.shown_insert = ch.inserts.front().id;
    std::optional<RowAction> act;
    const gui::Id base = gui::Id::root().with("insert-list");
    for (std::size_t i = 0; i < ch.inserts.size(); ++i) {
        const insert::Insert& ins = ch.inserts[i];
        InsertRow row;
        row.frame = {{x0, y}, {x1, y + 22}};
        ui.painter().rect_filled(row.frame, gui::Corners::same(3), theme::shade(t, ins.id == *a.shown_insert ? 40 : 24));
        const float cy = row.frame.center().y;
        float x = x0 + 5;
        auto at = [&](float w) {
            const Rect r{{x, cy - 8}, {x + w, cy + 8}};
            x += w + 4;
            return r;
        };
        const gui::Id id = base.with(ins.id);
        const bool marked = cmp && std::find(cmp->marked.begin(), cmp->marked.end(), ins.id) != cmp->marked.end();
        const bool hidden = marked && cmp->blind;
        if (cmp) {
            row.ab = at(26);
            if (small_key(ui, t, row.ab, id.with("ab"), "A/B", 9, !hidden, marked,
                          hidden ? "Untick Blind to change what is compared" : marked ? "In the compare: click to take it out" : "Add to the compare"))
                act = RowAction{RowAction::Mark, i};
        }
        // the move and remove keys from the right edge
        row.remove = {{x1 - 5 - 50, cy - 8}, {x1 - 5, cy + 8}};
        row.down = {{row.remove.min.x - 4 - 42, cy - 8}, {row.remove.min.x - 4, cy + 8}};
        row.up = {{row.down.min.x - 4 - 30, cy - 8}, {row.down.min.x - 4, cy + 8}};
        if (hidden) {
            studio::text({ui.painter().with_clip({{x, row.frame.min.y}, {row.up.min.x - 4, row.frame.max.y}}), ctx, t}, {x, cy},
                         {studio::HAlign::Left, studio::VAlign::Center}, "Hidden  \u00B7  blind compare", "italic", 11,
                         theme::shade(t, 150));
        } else {
            row.on = at(30);
            if (small_key(ui, t, row.on, id.with("on"), ins.on ? "ON" : "OFF", 9, true, ins.on,
                          marked ? "Compare decides which one is on" : "Bypass") &&
                !marked)
                act = RowAction{RowAction::Toggle, i};
            row.name = {{x, row.frame.min.y}, {x + std::max(x1 - x - 152, 40.0f), row.frame.max.y}};
            const gui::Response name = ui.interact(id.with("name"), row.name, gui::Sense::Click);
            const std::string label = studio::fit(ctx, std::string(ins.fx.name()) + "  \u00B7  " + ins.fx.detail(), "proportional", 11,
                                                  row.name.width());
            studio::text({ui.painter().with_clip(row.name), ctx, t}, {row.name.min.x, cy}, {studio::HAlign::Left, studio::VAlign::Center}, label,
                         "proportional", 11, theme::shade(t, ins.on ? 222 : 150));
            ctx.hover_text(name, "Click to open its editor \u00B7 right-click for its settings");
            if (name.hovered) ctx.set_cursor(gui::Cursor::Hand);
            if (name.clicked) act = RowAction{RowAction::Open, i};
            if (name.secondary_clicked)
                open_menu(ctx) = {OpenMenu::InsertSettings, node, i, ctx.input().pointer.value_or(row.name.min), true, ins.id};
        }
        if (small_key(ui, t, row.up, id.with("up"), "Up", 10, i > 0, false, "")) act = RowAction{RowAction::Up, i};
        if (small_key(ui, t, row.down, id.with("down"), "Down", 10, i + 1 < ch.inserts.size(), false, "")) act = RowAction{RowAction::Down, i};
        if (small_key(ui, t, row.remove, id.with("remove"), "Remove", 10, true, false, "")) act = RowAction{RowAction::Remove, i};
        out.rows.push_back(row);
        y += 26;
    }
    out.bottom = y;
    // the request of the rows, on the channel as the project has it now
    if (act) {
        const std::uint64_t insert = ch.inserts[act->index].id;
        switch (act->kind) {
            case RowAction::Toggle: a.session.toggle_insert(node, act->index); break;
            case RowAction::Up: a.session.swap_inserts(node, act->index, act->index - 1); break;
            case RowAction::Down: a.session.swap_inserts(node, act->index, act->index + 1); break;
            case RowAction::Remove: a.session.remove_insert(node, act->index); break;
            case RowAction::Open: a.show_insert(node, insert); break;
            case RowAction::Mark: compare_mark(a, ctx, node, insert); break;
        }
    }
    return out;
}

void insert_header(app::App& a, gui::Ui& ui, const Rect& r, const theme::Theme& t, const model::Node& node, std::uint64_t insert) {
    const model::Channel* ch = a.project.channel(node);
    if (!ch) return;
    const auto it = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const insert::Insert& i) { return i.id == insert; });
    if (it == ch->inserts.end()) return;
    const bool on = it->on;
    const std::size_t index = std::size_t(it - ch->inserts.begin());
    const std::string name(it->fx.name()), detail = it->fx.detail();
    const Rgba bypassed = theme::rgba(t.warn);
    const Rect key{{r.min.x, r.center().y - 11}, {r.min.x + 70, r.center().y + 11}};
    const char* hover = "Bypass this effect: the sound passes through untouched";
    const bool clicked = t.tone.hardware_look
                             ? studio::key_at(ui, t, key, "insert-bypass-" + std::to_string(insert), "BYPASS", !on, bypassed, hover).clicked
                             : small_key(ui, t, key, gui::Id::root().with("insert-bypass").with(insert), "Bypass", 11, true, !on, hover);
    const studio::Canvas cv{ui.painter().with_clip(r), ui.ctx(), t};
    studio::text(cv, {key.max.x + 10, r.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, on ? detail : name + " is bypassed",
                 "proportional", 11, on ? theme::shade(t, 150) : bypassed);
    if (clicked) a.session.toggle_insert(node, index);
}

namespace {

}  // namespace

std::optional<model::Node> inspected(const app::App& a) {
    const model::Project& p = a.project;
    std::optional<model::Node> node = a.focus;
    if (node && !p.channel(*node)) node.reset();
    // an effect shown before any channel was picked: the channel that holds it
    if (!node && a.editor_page == PAGE_INSERTS && a.shown_insert) {
        std::vector<model::Node> all;
        for (const auto& t : p.tracks) all.push_back(model::NodeTrack{t.id});
        for (const auto& b : p.buses) all.push_back(model::NodeBus{b.id});
        all.push_back(model::NodeMaster{});
        for (const model::Node& n : all)
            if (!node && insert_in(p, n, a.shown_insert)) node = n;
    }
    if (!node && a.selected_track && p.track(*a.selected_track)) node = model::NodeTrack{*a.selected_track};
    if (!node) return std::nullopt;
    if (const auto* tn = std::get_if<model::NodeTrack>(&*node)) {
        const model::Track* tr = p.track(tn->value);
        if (tr && tr->folder && tr->folder->bus && p.bus(*tr->folder->bus)) node = model::NodeBus{*tr->folder->bus};
    }
    return node;
}

gui::Id page_tabs_id() { return gui::Id::root().with("page-tabs"); }
gui::Id inserts_row_id() { return gui::Id::root().with("inserts-row"); }

std::vector<PageTab> page_tabs(const app::App& a, const model::Node& node) {
    const model::Project& p = a.project;
    const model::Channel* ch = p.channel(node);
    std::vector<PageTab> tabs;
    tabs.push_back({PAGE_CHANNEL, "Channel  \u00B7  " + p.node_name(node)});
    tabs.push_back({PAGE_INSERTS, "Inserts (" + std::to_string(ch ? ch->inserts.size() : 0) + ")"});
    if (const auto* tn = std::get_if<model::NodeTrack>(&node))
        if (const model::Track* tr = p.track(tn->value); tr && tr->instrument) tabs.push_back({PAGE_INSTRUMENT, tr->instrument->name()});
    tabs.push_back({PAGE_CLIP, first_clip_is_midi(a) ? "Note" : "Clip"});
    return tabs;
}

namespace {

// A loaded preset, and a saved or renamed one the insert now names, is one undo step.
void take_preset(app::App& a, const model::Node& node, const insert::Insert& was, const PresetState& state, PresetChange change) {
    if (change != PresetChange::None && change != PresetChange::Deleted && (state.fx != was.fx || state.preset != was.preset))
        a.session.set_insert_fx(node, was.id, state.fx, state.preset);
}

const insert::Insert* preset_slot(const app::App& a, const model::Node& node, std::uint64_t insert) {
    const model::Channel* ch = a.project.channel(node);
    if (!ch) return nullptr;
    const auto it = std::find_if(ch->inserts.begin(), ch->inserts.end(), [&](const insert::Insert& i) { return i.id == insert; });
    // a hosted plug-in keeps its settings itself
    return it == ch->inserts.end() || fxui::hosted(it->fx.kind()) ? nullptr : &*it;
}

// Whether the insert's presets are being browsed (a scripted view opens the
// browser with TDL_FXBROWSE).
bool& browsing_of(gui::Context& ctx, std::uint64_t insert) {
    const gui::Id id = preset_browse_id(insert);
    if (!ctx.find<bool>(id)) ctx.data<bool>(id) = std::getenv("TDL_FXBROWSE") != nullptr;
    return ctx.data<bool>(id);
}

}  // namespace

void insert_presets(app::App& a, gui::Ui& ui, const model::Node& node, std::uint64_t insert) {
    const insert::Insert* it = preset_slot(a, node, insert);
    if (!it) return;
    const insert::Insert was = *it;
    PresetState state{was.fx, was.preset};
    const std::string kind(was.fx.kind());
    PresetChange change = preset_bar(ui, a.status, kind, insert, state, browsing_of(ui.ctx(), insert));
    // a step the effect's own panel asked for
    if (const std::optional<std::int32_t> asked = fxui::take_preset_step(ui.ctx(), insert)) {
        if (step_preset(kind, state, (*asked > 0) - (*asked < 0))) {
            change = PresetChange::Loaded;
            a.status = "Loaded " + preset_leaf(state.preset);
        } else {
            a.status = "No " + std::string(was.fx.name()) + " presets yet: press SAVE to keep this setting";
        }
    }
    take_preset(a, node, was, state, change);
}

bool insert_browser(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, std::uint64_t insert) {
    bool& browsing = browsing_of(ui.ctx(), insert);
    const insert::Insert* it = browsing ? preset_slot(a, node, insert) : nullptr;
    if (!it) return false;
    const insert::Insert was = *it;
    PresetState state{was.fx, was.preset};
    const Rect r = ui.allocate_space({BROWSER_W, BROWSER_H});
    const PresetChange change = preset_browser({ui, t, a.status, r}, was.fx.kind(), insert, state, browsing);
    take_preset(a, node, was, state, change);
    return true;
}

std::optional<Shown> insert_shown(const model::Project& p, const model::Node& node, std::uint64_t id) { return insert_in(p, node, id); }

void draw_editor(app::App& a, gui::Ui& e, const theme::Theme& t, const Shown& s) {
    if (!s.insert && instrument_ui::instrument_panel(a, e, s.id)) return;
    // an insert's window: its bypass header above the editor
    if (s.insert && !hidden_in_compare(e.ctx(), s.node, s.id)) insert_header(a, e, e.allocate_space({520, 26}), t, s.node, s.id);
    editor_panel(a, e, t, s);
}

gui::Id shown_zoom_key(bool insert) { return gui::Id::root().with("dock-zoom-shown").with(insert ? "fx" : "inst"); }

std::optional<Shown> shown(const app::App& a) {
    const model::Project& p = a.project;
    if (a.editor_page == 2) {
        // the inspected track's, whose name its tab carries
        const std::optional<model::Node> node = inspected(a);
        const auto* tn = node ? std::get_if<model::NodeTrack>(&*node) : nullptr;
        const model::Track* tr = tn ? p.track(tn->value) : nullptr;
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

void follow_selection(app::App& a, gui::Context& ctx) {
    // the selection and the channel as last seen: a new selection moves the
    // channel unless a channel was picked since as well (an effect opened
    // after its instrument, say), which then stays
    struct Seen {
        bool known = false;
        std::optional<std::uint64_t> track;
        std::optional<model::Node> focus;
    };
    Seen& seen = ctx.data<Seen>(gui::Id::root().with("inspector-seen-track"));
    if (seen.known && seen.track != a.selected_track && a.selected_track && seen.focus == a.focus)
        a.focus = model::NodeTrack{*a.selected_track};
    seen = {true, a.selected_track, a.focus};
}

bool inspector(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, ui::Toolkit* kit) {
    // a track selected since the last frame (in the arrangement, say) is the one shown
    follow_selection(a, ui.ctx());
    const std::optional<model::Node> node = inspected(a);
    if (!node) return false;
    a.focus = *node;
    const std::vector<PageTab> tabs = page_tabs(a, *node);
    if (std::none_of(tabs.begin(), tabs.end(), [&](const PageTab& tab) { return tab.page == a.editor_page; }))
        a.editor_page = PAGE_CHANNEL;  // a bus or an audio track has no instrument page

    // a line along the top, the rest 10 points in from every edge: the tabs
    // (and the editor's zoom bar after them), 6 points, the page
    ui.painter().line({area.min.x, area.min.y + 0.5f}, {area.max.x, area.min.y + 0.5f}, {1.0f, theme::shade(t, 54)});
    const Rect inner{{area.min.x + 10, area.min.y + 10}, {area.max.x - 10, area.max.y - 10}};
    const bool integrated = a.settings.plugin_windows == app::PluginWindows::Integrated;
    const model::Channel* ch = a.project.channel(*node);
    const bool inserts_page = a.editor_page == PAGE_INSERTS;
    // the zoom bar: the instrument's on its page, the effects' on theirs while there are any
    const bool inst_zoom = integrated && a.editor_page == PAGE_INSTRUMENT;
    const bool fx_zoom = integrated && inserts_page && ch && !ch->inserts.empty();
    WrapRow row{inner, ui.style().spacing};
    tab_row(a, ui, row, t, *node);
    if (inst_zoom || fx_zoom) {
        std::optional<float>& stored = fx_zoom ? a.settings.dock_fx_zoom : a.settings.dock_zoom;
        // the scale the editor was last shown at; 1 before it has been shown
        const float* shown_at = ui.ctx().find<float>(shown_zoom_key(fx_zoom));
        const float last = shown_at ? *shown_at : 1.0f;
        // the bar's width as last drawn decides whether it fits on the tabs' line
        float& bar_w = ui.ctx().data<float>(shown_zoom_key(fx_zoom).with("bar-width"));
        const Rect at = row.place({std::max(bar_w, 1.0f), t.tone.hardware_look ? 24.0f : 22.0f});
        ui.child({at.min, {inner.max.x, at.max.y}}, "dock-zoom-bar", [&](gui::Ui& r) {
            const Rect used = r.horizontal([&](gui::Ui& h) {
                float bar_setting = stored.value_or(1.0f);
                if (zoom::bar(h, bar_setting, last, kit)) stored = bar_setting;
            });
            if (std::fabs(used.width() - bar_w) > 0.5f) {
                bar_w = used.width();
                ui.ctx().request_repaint();
            }
        });
    }
    const Rect space{{inner.min.x, row.bottom() + 6}, inner.max};
    auto& list = ui.ctx().data<InsertList>(inserts_row_id());
    list = {};
    // the page, then the menus its lists opened, over it
    [&] {
        if (a.editor_page == PAGE_CLIP) {
            // the first selected clip decides: a MIDI clip's piano roll takes the
            // whole page; otherwise the clip's fields (which deal with an empty
            // selection themselves) and, 14 points under them, the audio clip's
            // region editor at every height of the dock (a short dock cuts the
            // editor off at its bottom). The fields' height is the one they took
            // when last drawn (none yet: they are drawn and measured alone first).
            if (first_clip_is_midi(a)) {
                instrument_ui::piano_roll(a, ui, space, t, kit);
                return;
            }
            if (!kit) return;
            float& fields_h = ui.ctx().data<float>(gui::Id::root().with("inspector-clip-fields-h"));
            Rect fields = space;
            if (fields_h > 0 && ui::warp_ui::page_height(a) > 0) {
                constexpr float GAP = 14;
                fields.max.y = std::min(space.min.y + fields_h, space.max.y);
                // (the editor keeps 6 points above its page and 8 at its left)
                const Rect editor{{space.min.x - 8, fields.max.y + GAP - 6}, space.max};
                if (editor.height() > 12) ui::warp_ui::audio_editor(a, ui, *kit, t, editor);
            }
            const float used = clip_panel(a, ui.ctx(), *kit, t, fields);
            if (std::fabs(used - fields_h) > 0.5f) {
                fields_h = used;
                ui.ctx().request_repaint();
            }
            return;
        }
        if (a.editor_page == PAGE_CHANNEL) {
            // (the page keeps 10 points at its left and 4 above its own rows)
            channel_page(a, ui, {{space.min.x - 10, space.min.y - 4}, {space.max.x + 6, space.max.y + 8}}, t);
            return;
        }
        if (inserts_page) {
            if (!integrated) {
                // the list, and under it where its effects open
                list = inserts_list(a, ui, space, t, *node);
                if (!list.rows.empty()) {
                    const float y = list.bottom + 6;
                    ui.painter().line({space.min.x, y + 0.5f}, {space.min.x + LIST_W, y + 0.5f}, {1.0f, theme::shade(t, 54)});
                    floating_effects(ui, {{space.min.x, y + 6}, space.max}, t);
                }
                return;
            }
            // the list in a column at the left, the shown effect's editor beside it
            const float e = space.min.x + std::min(space.width(), 352.0f);
            const float n = e + 14;
            // (it scrolls when the dock is too short for every row)
            ui.child({space.min, {e, space.max.y}}, "inserts-column", [&](gui::Ui& col) {
                col.scroll_area(col.max_rect(), "inserts-list", gui::Vertical, [&](gui::Ui& sc) {
                    const Rect at = sc.max_rect();
                    list = inserts_list(a, sc, at, t, *node);
                    sc.allocate_space({std::min(LIST_W, at.width()), std::max(list.bottom - at.min.y, 1.0f)});
                });
            });
            const std::optional<Shown> s = a.shown_insert ? insert_in(a.project, *node, a.shown_insert) : std::nullopt;
            if (!s) return;
            const Rect edit{{n, space.min.y}, space.max};
            if (hidden_in_compare(ui.ctx(), s->node, s->id)) {
                ui.child(edit, "inserts-hidden", [&](gui::Ui& c) {
                    const studio::Canvas cv{c.painter(), c.ctx(), t};
                    const studio::Anchor top_left{studio::HAlign::Left, studio::VAlign::Top};
                    float y = edit.min.y + 20;
                    studio::text(cv, {n, y}, top_left, "Hidden for the blind compare", "proportional", 13, theme::shade(t, 150));
                    y += studio::measure(c.ctx(), "Hidden for the blind compare", "proportional", 13).y + c.style().spacing.y;
                    studio::text(cv, {n, y}, top_left, "Untick Blind to see the effects again.", "proportional", 11, theme::shade(t, 100));
                });
                return;
            }
            if (edit.width() <= 40) return;
            ui.painter().line({e + 7.5f, space.min.y}, {e + 7.5f, space.max.y}, {1.0f, theme::shade(t, 54)});
            float setting = a.settings.dock_fx_zoom.value_or(1.0f);
            const float before = setting;
            const float z = zoom::show(ui, gui::Id::root().with("dock-fx").with(s->id), edit, setting,
                                       [&](gui::Ui& ed) { draw_editor(a, ed, t, *s); });
            if (setting != before) a.settings.dock_fx_zoom = setting;
            ui.ctx().data<float>(shown_zoom_key(true)) = z;
            return;
        }
        if (a.editor_page != PAGE_INSTRUMENT) return;
        const auto* tn = std::get_if<model::NodeTrack>(&*node);
        if (!tn) return;
        if (!integrated) {
            floating_instrument(a, ui, space, t, tn->value);
            return;
        }
        const std::optional<Shown> s = shown(a);
        if (!s) return;
        float setting = a.settings.dock_zoom.value_or(1.0f);
        const float before = setting;
        const float z = zoom::show(ui, gui::Id::root().with("dock-inst").with(s->id), space, setting, [&](gui::Ui& e) {
            if (!instrument_ui::instrument_panel(a, e, s->id)) editor_panel(a, e, t, *s);
        });
        if (setting != before) a.settings.dock_zoom = setting;
        ui.ctx().data<float>(shown_zoom_key(false)) = z;
    }();
    menus(a, ui, t, kit);
    return true;
}

}  // namespace mixer
