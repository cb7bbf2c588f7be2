// The insert editor's body (the effect's own panel, or its parameters as
// rows) and the inspector's channel page: the EQ graph with its band
// handles and the compressor's curve with its knobs.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/catalogue.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/host.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/studio.hpp"

namespace mixer {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

namespace {

void etext(gui::Ui& ui, const theme::Theme& t, Vec2 at, studio::Anchor an, std::string_view s, float size, Rgba c) {
    studio::text({ui.painter(), ui.ctx(), t}, at, an, s, "proportional", size, c);
}

std::string value_text(const params::Info& info, float v) {
    if (info.switch_) return v >= 0.5f ? "On" : "Off";
    char b[32];
    const float m = std::fabs(v);
    std::snprintf(b, sizeof b, m >= 1000 ? "%.0f" : m >= 100 ? "%.1f" : "%.2f", double(v));
    return b;
}

float norm_of(const params::Info& info, float v) {
    if (info.hi <= info.lo) return 0;
    if (info.log && info.lo > 0) return float(std::log(v / info.lo) / std::log(info.hi / info.lo));
    return (v - info.lo) / (info.hi - info.lo);
}
float value_of(const params::Info& info, float n) {
    n = std::clamp(n, 0.0f, 1.0f);
    if (info.log && info.lo > 0) return float(info.lo * std::pow(double(info.hi / info.lo), double(n)));
    return info.lo + n * (info.hi - info.lo);
}

const insert::Insert* find_insert(const model::Channel& ch, std::uint64_t id) {
    for (const auto& i : ch.inserts)
        if (i.id == id) return &i;
    return nullptr;
}

}  // namespace

namespace {

// An effect with a panel of its own: drawn by the effect editors.
void effect_panel(app::App& a, gui::Ui& ui, const theme::Theme&, const model::Node&, std::uint64_t insert) {
    fxui::show_insert(a, ui, insert);
}

}  // namespace

Panel panel_for(std::string_view kind) { return fxui::editor_for(kind) ? effect_panel : nullptr; }

void insert_body(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, std::uint64_t id) {
    const model::Channel* ch = a.project.channel_mut(node);
    const insert::Insert* ins = ch ? find_insert(*ch, id) : nullptr;
    if (!ins) return;
    if (Panel panel = panel_for(ins->fx.kind())) {
        panel(a, ui, t, node, id);
        return;
    }
    const insert::Insert slot = *ins;
    const std::vector<params::Info> list = params::fx_list(slot.fx);
    const float w = 520, row_h = 22;
    const Rect all = ui.allocate_space({w, 34 + row_h * float(list.size())});
    const gui::Painter& p = ui.painter();
    p.rect_filled(all, gui::Corners::same(t.widget_radius), theme::grey(t, 2));
    etext(ui, t, {all.min.x + 12, all.min.y + 16}, {HAlign::Left, VAlign::Center}, std::string(slot.fx.name()), 14, theme::grey(t, 8));
    etext(ui, t, {all.max.x - 12, all.min.y + 16}, {HAlign::Right, VAlign::Center}, slot.fx.detail(), 11, theme::grey(t, 10));
    const gui::Id base = gui::Id::root().with("insert-body").with(id);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const params::Info& info = list[i];
        const float y = all.min.y + 34 + float(i) * row_h;
        const float v = params::fx_get(slot, info.id).value_or(info.lo);
        etext(ui, t, {all.min.x + 12, y + row_h / 2}, {HAlign::Left, VAlign::Center}, info.name, 11.5f, theme::grey(t, 8));
        const Rect bar{{all.min.x + 170, y + 5}, {all.max.x - 90, y + row_h - 5}};
        gui::Response r = ui.interact(base.with(info.id), bar, gui::Sense::ClickAndDrag);
        const float n = std::clamp(norm_of(info, v), 0.0f, 1.0f);
        if (info.switch_) {
            // a switch: a key that is lit while on
            const Rect k{bar.min, {bar.min.x + 36, bar.max.y}};
            p.rect_filled(k, gui::Corners::same(3), v >= 0.5f ? theme::accent(t) : theme::grey(t, r.hovered ? 5 : 4));
        } else {
            p.rect_filled(bar, gui::Corners::same(3), theme::grey(t, r.hovered ? 5 : 4));
            if (bar.width() * n >= 1.0f)
                p.rect_filled({bar.min, {bar.min.x + bar.width() * n, bar.max.y}}, gui::Corners::same(3), theme::accent(t));
        }
        etext(ui, t, {all.max.x - 12, y + row_h / 2}, {HAlign::Right, VAlign::Center}, value_text(info, v), 11, theme::grey(t, 9));
        if (info.switch_) {
            if (r.clicked) {
                a.session.set_insert_param_live(node, id, info.id, v >= 0.5f ? 0.0f : 1.0f);
                a.session.end_value_gesture();
            }
            continue;
        }
        if (r.dragged && r.drag_delta.x != 0) {
            const float fine = (ui.ctx().input().mods & gui::Shift) ? 0.2f : 1.0f;
            a.session.set_insert_param_live(node, id, info.id, value_of(info, n + fine * r.drag_delta.x / bar.width()));
            a.dragging = true;
        }
        if (r.drag_stopped) a.session.end_value_gesture();
    }
}

// ---------------------------------------------------------------- channel page

float graph_x(const Rect& plot, double hz) {
    return plot.min.x + plot.width() * float(std::log(hz / 20.0) / std::log(1000.0));
}
float graph_y(const Rect& plot, double db) {
    return plot.center().y - plot.height() * 0.5f * float(std::clamp(db / 18.0, -1.0, 1.0));
}

gui::Id channel_page_id() { return gui::Id::root().with("channel-page"); }

namespace {

// The order row: which of the EQ and the compressor runs first, and whether
// both run before or after the inserts; a choice is one undo step.
void dyn_order(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, const model::Channel& ch, Vec2 at) {
    struct Choice {
        const char* label;
        bool selected;
        bool comp_first, dyn_post;
        const char* tip;
    };
    const Choice choices[] = {
        {"EQ > Comp", !ch.comp_first, false, ch.dyn_post, "The EQ shapes the sound, then the compressor (default)"},
        {"Comp > EQ", ch.comp_first, true, ch.dyn_post, "The compressor first, then the EQ: an EQ boost is not compressed away"},
        {"Pre inserts", !ch.dyn_post, ch.comp_first, false, "The EQ and compressor run before the insert effects (default)"},
        {"Post inserts", ch.dyn_post, ch.comp_first, true, "The EQ and compressor run after the insert effects"},
    };
    etext(ui, t, {at.x, at.y + 10}, {HAlign::Left, VAlign::Center}, "Order", 10.5f, theme::shade(t, 150));
    float x = at.x + studio::measure(ui.ctx(), "Order", "proportional", 10.5f).x + 6;
    const gui::Id base = channel_page_id().with("order");
    std::vector<Rect>& placed = ui.ctx().data<std::vector<Rect>>(base);
    placed.clear();
    for (std::size_t i = 0; i < std::size(choices); ++i) {
        const Choice& c = choices[i];
        if (i == 2) x += 8;
        const float w = std::max(74.0f, studio::measure(ui.ctx(), c.label, "proportional", 10).x + 16);
        const Rect r{{x, at.y}, {x + w, at.y + 20}};
        placed.push_back(r);
        const gui::Response resp = ui.interact(base.with(i), r, gui::Sense::Click);
        ui.painter().rect_filled(r, gui::Corners::same(t.widget_radius),
                                 c.selected ? theme::accent(t) : theme::shade(t, resp.hovered ? 32 : 24));
        etext(ui, t, r.center(), {HAlign::Center, VAlign::Center}, c.label, 10,
              c.selected ? theme::rgba(t.on_accent) : theme::shade(t, 150));
        ui.ctx().hover_text(resp, c.tip);
        if (resp.clicked && !c.selected) a.session.set_dyn_order(node, c.comp_first, c.dyn_post);
        x += w + 3;
    }
}

}  // namespace

void channel_page(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t) {
    if (!a.focus) return;
    const model::Node node = *a.focus;
    const model::Channel* live = a.project.channel_mut(node);
    if (!live) return;
    const model::Channel ch = *live;
    const gui::Painter& p = ui.painter();
    const gui::Id base = channel_page_id();
    const std::string heading = a.project.node_name(node) + " \u00B7 Channel EQ";
    etext(ui, t, {area.min.x + 10, area.min.y + 14}, {HAlign::Left, VAlign::Center}, heading, 13, theme::grey(t, 8));
    dyn_order(a, ui, t, node, ch, {area.min.x + 10 + studio::measure(ui.ctx(), heading, "proportional", 13).x + 24, area.min.y + 4});

    // ---- EQ graph
    const Rect box{{area.min.x + 10, area.min.y + 28}, {area.min.x + std::max(320.0f, area.width() * 0.62f), area.max.y - 44}};
    const Rect plot{{box.min.x + 30, box.min.y + 8}, {box.max.x - 8, box.max.y - 18}};
    p.rect_filled(box, gui::Corners::same(4), {18, 19, 22, 255});
    const Rgba grid{48, 50, 54, 255}, label{130, 132, 136, 255};
    for (double hz : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
        const float x = graph_x(plot, hz);
        p.line({x, plot.min.y}, {x, plot.max.y}, {1.0f, grid});
        etext(ui, t, {x, plot.max.y + 9}, {HAlign::Center, VAlign::Center}, hz >= 1000 ? std::to_string(int(hz / 1000)) + "k" : std::to_string(int(hz)), 9, label);
    }
    for (int db : {-12, -6, 0, 6, 12}) {
        const float y = graph_y(plot, db);
        p.line({plot.min.x, y}, {plot.max.x, y}, {db == 0 ? 1.2f : 1.0f, db == 0 ? Rgba{70, 72, 76, 255} : grid});
        etext(ui, t, {plot.min.x - 5, y}, {HAlign::Right, VAlign::Center}, (db > 0 ? "+" : "") + std::to_string(db), 9, label);
    }
    // the curve: one point per two points of width, from the audio's own design
    const int npts = std::max(32, int(plot.width() / 2));
    std::vector<double> hz(std::size_t(npts + 1));
    for (int j = 0; j <= npts; ++j) hz[std::size_t(j)] = 20.0 * std::pow(1000.0, double(j) / npts);
    const std::vector<double> db = eq_response_db(ch.eq, a.project.sample_rate, hz);
    ui.ctx().data<Rect>(base.with("eq-plot")) = plot;
    std::vector<Vec2>& curve = ui.ctx().data<std::vector<Vec2>>(base.with("eq-curve"));
    curve.clear();
    for (std::size_t j = 0; j < hz.size(); ++j) curve.push_back({graph_x(plot, hz[j]), graph_y(plot, db[j])});
    p.with_clip(plot).polyline(curve, {1.8f, ch.eq.on ? Rgba{120, 180, 255, 255} : Rgba{110, 110, 110, 255}});
    // band handles: drag moves frequency and gain, Shift for fine steps
    std::size_t& selected = ui.ctx().data<std::size_t>(base.with("band"), true);
    for (std::size_t i = 0; i < ch.eq.bands.size(); ++i) {
        const eq::Band& b = ch.eq.bands[i];
        const bool gain = b.kind != eq::Kind::HighPass && b.kind != eq::Kind::LowPass;
        const Vec2 c{graph_x(plot, b.hz), graph_y(plot, gain ? b.db : 0.0)};
        gui::Response r = ui.interact(base.with("handle").with(i), {{c.x - 7, c.y - 7}, {c.x + 7, c.y + 7}}, gui::Sense::ClickAndDrag);
        if (r.pressed || r.clicked) selected = i;
        if (r.dragged && (r.drag_delta.x != 0 || r.drag_delta.y != 0)) {
            const float fine = (ui.ctx().input().mods & gui::Shift) ? 0.2f : 1.0f;
            eq::Eq e = ch.eq;
            eq::Band& nb = e.bands[i];
            const double oct = double(fine * r.drag_delta.x / plot.width()) * std::log2(1000.0);
            nb.hz = float(std::clamp(double(nb.hz) * std::pow(2.0, oct), 20.0, 20000.0));
            if (gain) nb.db = std::clamp(nb.db - fine * r.drag_delta.y * 36.0f / plot.height(), -18.0f, 18.0f);
            nb.on = true;
            a.session.set_eq_live(node, e);
            a.dragging = true;
        }
        if (r.double_clicked && gain) {
            eq::Eq e = ch.eq;
            e.bands[i].db = 0;
            a.session.set_eq_live(node, e);
        }
        if (r.drag_stopped || r.double_clicked) a.session.end_value_gesture();
        const bool active = b.on && (!gain || b.db != 0);
        p.circle_filled(c, i == selected ? 6.0f : 5.0f, active ? Rgba{120, 180, 255, 255} : Rgba{90, 92, 96, 255});
        etext(ui, t, c, {HAlign::Center, VAlign::Center}, std::to_string(i + 1), 8.5f, {16, 16, 18, 255});
        ui.ctx().hover_text(r, "Band " + std::to_string(i + 1) + ": " + hz_fmt(b.hz) + (gain ? ", " + send_level_text(b.db) : "") +
                                   " \u00B7 drag to move, double-click for 0 dB");
    }
    // the selected band's line
    if (selected < ch.eq.bands.size()) {
        const eq::Band& b = ch.eq.bands[selected];
        static const char* kinds[] = {"High-pass", "Low shelf", "Bell", "High shelf", "Low-pass"};
        const std::string line = "Band " + std::to_string(selected + 1) + " \u00B7 " + kinds[std::size_t(b.kind)] + " \u00B7 " + hz_fmt(b.hz) +
                                 " \u00B7 " + send_level_text(b.db) + " \u00B7 Q " + value_text({}, b.q);
        etext(ui, t, {box.min.x + 2, box.max.y + 14}, {HAlign::Left, VAlign::Center}, line, 11, theme::grey(t, 9));
        const Rect on{{box.max.x - 110, box.max.y + 5}, {box.max.x - 60, box.max.y + 23}};
        const Rect eq_on{{box.max.x - 50, box.max.y + 5}, {box.max.x, box.max.y + 23}};
        auto toggle = [&](const Rect& r, const char* id, const char* lbl, bool lit) {
            gui::Response resp = ui.interact(base.with(id), r, gui::Sense::Click);
            p.rect_filled(r, gui::Corners::same(3), lit ? Rgba{46, 110, 206, 255} : theme::shade(t, resp.hovered ? 70 : 56));
            etext(ui, t, r.center(), {HAlign::Center, VAlign::Center}, lbl, 10, {255, 255, 255, 255});
            return resp.clicked;
        };
        if (toggle(on, "band-on", "BAND", b.on)) {
            eq::Eq e = ch.eq;
            e.bands[selected].on = !b.on;
            a.session.set_eq_live(node, e);
            a.session.end_value_gesture();
        }
        if (toggle(eq_on, "eq-on", "EQ", ch.eq.on)) {
            eq::Eq e = ch.eq;
            e.on = !e.on;
            a.session.set_eq_live(node, e);
            a.session.end_value_gesture();
        }
    }

    // ---- compressor: its static curve and the main controls
    const float cx0 = box.max.x + 16;
    if (area.max.x - cx0 < 200) return;
    etext(ui, t, {cx0, area.min.y + 14}, {HAlign::Left, VAlign::Center}, "Compressor", 13, theme::grey(t, 8));
    const float side = std::min(area.max.y - 44 - (area.min.y + 28), area.max.x - cx0 - 130);
    const Rect cbox{{cx0, area.min.y + 28}, {cx0 + side, area.min.y + 28 + side}};
    p.rect_filled(cbox, gui::Corners::same(4), {18, 19, 22, 255});
    auto cpt = [&](double in, double out) {
        return Vec2{cbox.min.x + cbox.width() * float((in + 60) / 60), cbox.max.y - cbox.height() * float(std::clamp((out + 60) / 60, 0.0, 1.0))};
    };
    for (int d : {-48, -36, -24, -12}) {
        p.line(cpt(d, -60), cpt(d, 0), {1.0f, grid});
        p.line(cpt(-60, d), cpt(0, d), {1.0f, grid});
    }
    p.line(cpt(-60, -60), cpt(0, 0), {1.0f, Rgba{70, 72, 76, 255}});
    std::vector<Vec2> cc;
    for (int j = 0; j <= 120; ++j) {
        const double in = -60.0 + 0.5 * j;
        cc.push_back(cpt(in, comp_curve_db(ch.comp, in)));
    }
    p.with_clip(cbox).polyline(cc, {1.8f, ch.comp.on ? Rgba{120, 210, 130, 255} : Rgba{110, 110, 110, 255}});
    // controls
    struct K {
        const char* label;
        float comp::Comp::*field;
        float lo, hi, def;
        const char* unit;
    };
    const K ks[] = {{"Threshold", &comp::Comp::threshold_db, -60, 0, -18, " dB"}, {"Ratio", &comp::Comp::ratio, 1, 20, 3, ":1"},
                    {"Attack", &comp::Comp::attack_ms, 0.1f, 100, 10, " ms"},     {"Release", &comp::Comp::release_ms, 5, 1000, 120, " ms"},
                    {"Makeup", &comp::Comp::makeup_db, 0, 24, 0, " dB"}};
    const float kx = cbox.max.x + 14;
    {
        const Rect r{{kx, cbox.min.y}, {kx + 100, cbox.min.y + 18}};
        gui::Response resp = ui.interact(base.with("comp-on"), r, gui::Sense::Click);
        p.rect_filled(r, gui::Corners::same(3), ch.comp.on ? Rgba{66, 150, 66, 255} : theme::shade(t, resp.hovered ? 70 : 56));
        etext(ui, t, r.center(), {HAlign::Center, VAlign::Center}, ch.comp.on ? "ON" : "OFF", 10, {255, 255, 255, 255});
        if (resp.clicked) {
            comp::Comp c = ch.comp;
            c.on = !c.on;
            a.session.set_comp_live(node, c);
            a.session.end_value_gesture();
        }
    }
    for (std::size_t i = 0; i < std::size(ks); ++i) {
        const K& k = ks[i];
        const float y = cbox.min.y + 26 + float(i) * 24;
        const Rect bar{{kx, y + 12}, {kx + 100, y + 18}};
        gui::Response r = ui.interact(base.with("comp").with(i), {{kx, y}, {kx + 100, y + 20}}, gui::Sense::ClickAndDrag);
        const float v = ch.comp.*k.field;
        char b[32];
        std::snprintf(b, sizeof b, "%s %.1f%s", k.label, double(v), k.unit);
        etext(ui, t, {kx, y + 5}, {HAlign::Left, VAlign::Center}, b, 10, theme::grey(t, 9));
        p.rect_filled(bar, gui::Corners::same(2), theme::grey(t, 4));
        p.rect_filled({bar.min, {bar.min.x + bar.width() * std::clamp((v - k.lo) / (k.hi - k.lo), 0.0f, 1.0f), bar.max.y}},
                      gui::Corners::same(2), Rgba{66, 150, 66, 255});
        float nv = v;
        if (r.dragged) nv = std::clamp(v + ((ui.ctx().input().mods & gui::Shift) ? 0.2f : 1.0f) * r.drag_delta.x * (k.hi - k.lo) / 100.0f, k.lo, k.hi);
        if (r.double_clicked) nv = k.def;
        if (nv != v) {
            comp::Comp c = ch.comp;
            c.*k.field = nv;
            a.session.set_comp_live(node, c);
            a.dragging = r.dragged;
        }
        if (r.drag_stopped || r.double_clicked) a.session.end_value_gesture();
    }
}

}  // namespace mixer
