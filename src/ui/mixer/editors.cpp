// The insert editor's body (the effect's own panel, or its parameters as
// rows) and the inspector's channel page: the EQ graph with its band
// handles and the compressor's curve with its knobs.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <optional>
#include <charconv>
#include <cstdio>
#include <vector>

#include "model/catalogue.hpp"
#include "ui/gui/chooser.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/host.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/inspector.hpp"
#include "ui/kit/text.hpp"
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

// A section's title, as every section of the channel page heads itself.
void section(gui::Ui& ui, const theme::Theme& t, Vec2 at, std::string_view title) {
    etext(ui, t, {at.x, at.y + 10}, {HAlign::Left, VAlign::Center}, title, 10.5f, theme::shade(t, 100));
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
    auto find_slot = [&]() -> const insert::Insert* {
        const model::Channel* ch = a.project.channel(node);
        return ch ? find_insert(*ch, id) : nullptr;
    };
    if (!find_slot()) return;
    // the presets above the panel; a preset loaded changes the project, so the insert is found again
    insert_presets(a, ui, node, id);
    const insert::Insert* ins = find_slot();
    if (!ins || insert_browser(a, ui, t, node, id)) return;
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
    return plot.min.x + plot.width() * float(std::log10(std::max(hz, 1.0) / 20.0) / 3.0);
}
float graph_y(const Rect& plot, double db) {
    return plot.center().y - plot.height() * 0.5f * float(std::clamp(db / 24.0, -1.2, 1.2));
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


// The compressor's controls: a column this wide, its character keys and
// its switches in rows that wrap at COMP_WRAP_W.
constexpr float COMP_CONTROLS_W = 260;
constexpr float COMP_WRAP_W = 250;
// The page's sections stand side by side this far apart, a separator line
// in the middle of its own room between the EQ and the compressor.
constexpr float ITEM_GAP = 14, SECTION_RULE_W = 6;

// The compressor section's width: its controls and its curve beside them.
constexpr float COMP_W = 440;

// A knob of the page at `at`: true when its value changed this frame,
// `ended` when its gesture ended (a drag let go, or a double-click).
bool page_knob(gui::Ui& ui, const theme::Theme& t, gui::Id id, Vec2 at, const char* label, std::string (*text)(float), bool bipolar,
               float lo, float hi, float def, float& v, bool& ended) {
    const float before = v;
    const gui::Response r = knob(ui, t, at, id, v, label, text, bipolar, lo, hi, def);
    ended = r.drag_stopped || r.double_clicked;
    return v != before;
}

// A key of the section, lit in `lit_colour` while on.
bool comp_key(gui::Ui& ui, const theme::Theme& t, gui::Id id, const Rect& r, std::string_view label, bool on, Rgba lit_colour,
              std::string_view hover = {}, float size = 10) {
    ui.ctx().data<std::vector<std::pair<std::string, Rect>>>(channel_page_id().with("comp")).emplace_back(label, r);
    const gui::Response resp = ui.interact(id, r, gui::Sense::Click);
    ui.painter().rect_filled(r, gui::Corners::same(3), on ? lit_colour : theme::shade(t, resp.hovered ? 32 : 24));
    etext(ui, t, r.center(), {HAlign::Center, VAlign::Center}, label, size, on ? theme::rgba(t.on_accent) : theme::shade(t, 150));
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    return resp.clicked;
}

// The bands' colours, by index.
bool has_gain(eq::Kind k) { return k != eq::Kind::HighPass && k != eq::Kind::LowPass; }

// A value being typed into a field of the page, and the channel it is for.
struct TypedValue {
    model::Node node;
    std::string text;
    bool focused = false;  // the field has been given the keyboard
};

// A typed number ("+3.5", "-6", "2,5"); none when the text is not one.
std::optional<float> typed_number(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    const auto first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    std::string_view v(text.data() + first, last - first + 1);
    if (v.front() == '+') v.remove_prefix(1);
    float x = 0;
    const auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), x);
    if (err != std::errc{} || end != v.data() + v.size() || !std::isfinite(x)) return std::nullopt;
    return x;
}

// The channel's EQ over one frame: where its graph lies, the copy of its
// settings the widgets change, and whether they changed it.
struct EqSection {
    EqSection(app::App& a_, gui::Ui& ui_, const theme::Theme& t_, const model::Node& node_, const model::Channel& ch_, const Rect& box_)
        : a(a_),
          ui(ui_),
          t(t_),
          node(node_),
          ch(ch_),
          box(box_),
          p(ui.painter()),
          base(channel_page_id()),
          placed(ui.ctx().data<std::vector<std::pair<std::string, Rect>>>(base.with("eq"))) {
        placed.clear();
    }

    void band_keys(std::size_t& selected);
    float header();
    void out_gain(float x);
    // "Out" and its field beside it
    float out_width() const { return studio::measure(ui.ctx(), "Out", "proportional", 10.5f).x + 4 + OUT_FIELD_W; }
    static constexpr float OUT_FIELD_W = 64;
    void selected_band(std::size_t selected);
    // The section's width: the graph's, or the widest controls row (a pass
    // band's, with its slope box) when that is wider, so that what lies
    // beside the section stays put whichever band is selected.
    static float width(gui::Context& ctx);
    static constexpr float GRAPH_W = 480, GRAPH_H = 150;
    // the controls row: 2 points between its items, an 8-point gap before the hint
    static constexpr float SPACING = 2, BAND_ON_STEP = 38 + SPACING, KNOB_STEP = KNOB_SIZE.x + SPACING, SLOPE_W = 76,
                           HINT_GAP = SPACING + 8;
    static constexpr std::string_view HINT = "Drag points \u00B7 scroll for Q \u00B7 double-click to switch a band";
    gui::Response key_at(const Rect& r, gui::Id id, std::string_view text, Rgba fill, Rgba ink, std::string_view hover) const;
    Rgba lit(bool on) const { return on ? theme::accent(t) : theme::shade(t, 24); }
    Rgba ink(bool on) const { return on ? theme::rgba(t.on_accent) : theme::shade(t, 150); }

    app::App& a;
    gui::Ui& ui;
    const theme::Theme& t;
    const model::Node& node;
    const model::Channel& ch;
    const Rect box;
    const gui::Painter& p;
    const gui::Id base;
    std::vector<std::pair<std::string, Rect>>& placed;  // the controls' places, by label
    eq::Eq e = ch.eq;
    bool changed = false, finished = false;
    // the graph, 480 x 150 at the section's top left (narrower only in a
    // narrower section); the grid's labels lie inside it
    const Rect plot{box.min, {std::min(box.min.x + GRAPH_W, box.max.x), box.min.y + GRAPH_H}};
    const float ry = plot.max.y + 6;  // the top of the band keys below the graph
    const float hy = box.min.y - 26;  // the top of the header row above it
};

}  // namespace

EqGraphResult eq_graph_sized(gui::Ui& ui, const theme::Theme& t, eq::Eq& e, gui::Id id, std::size_t& selected, double sample_rate,
                             const Rect& plot, const EqGraphLook& look) {
    const gui::Painter& p = ui.painter();
    const gui::Painter inside = p.with_clip(plot);
    const eq::Eq shown = e;  // drawn as it came in, edited in `e`
    EqGraphResult res;
    // the ground with its frequency and gain lines, labelled inside
    if (look.ground) p.rect_filled(plot, gui::Corners::same(3), theme::shade(t, 19));
    for (double hz : {30.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
        const float x = graph_x(plot, hz);
        p.line({x, plot.min.y}, {x, plot.max.y}, {1.0f, theme::shade(t, 33)});
        etext(ui, t, {x + 2, plot.max.y - 2}, {HAlign::Left, VAlign::Bottom},
              hz >= 1000 ? std::to_string(int(hz / 1000)) + "k" : std::to_string(int(hz)), 8.5f, theme::shade(t, 100));
    }
    for (int db : {-18, -12, -6, 0, 6, 12, 18}) {
        const float y = graph_y(plot, db);
        p.line({plot.min.x, y}, {plot.max.x, y}, {1.0f, theme::shade(t, db == 0 ? 56 : 31)});
        if (db != 0)
            etext(ui, t, {plot.min.x + 3, y}, {HAlign::Left, VAlign::Center}, (db > 0 ? "+" : "") + std::to_string(db), 8,
                  theme::shade(t, 100));
    }
    // the curves at 241 frequencies evenly along the axis, from the audio's own design:
    // each band that acts alone, faint (the selected one less so), under the whole
    std::vector<double> hz(241);
    for (std::size_t j = 0; j < hz.size(); ++j) hz[j] = std::pow(10.0, std::log10(20.0) + double(j) / 240.0 * 3.0);
    for (std::size_t i = 0; i < shown.bands.size(); ++i) {
        const std::vector<double> one = band_response_db(shown, i, sample_rate, hz);
        if (one.empty()) continue;
        std::vector<Vec2> pts;
        pts.reserve(one.size());
        for (std::size_t j = 0; j < hz.size(); ++j) pts.push_back({graph_x(plot, hz[j]), graph_y(plot, one[j])});
        Rgba col = band_colour(i);
        col.a = i == selected ? 150 : 70;
        inside.polyline(pts, {1.0f, col});
    }
    const std::vector<double> db = eq_response_db(shown, sample_rate, hz);
    std::vector<Vec2>& curve = ui.ctx().data<std::vector<Vec2>>(id.with("eq-curve"));
    curve.clear();
    for (std::size_t j = 0; j < hz.size(); ++j) curve.push_back({graph_x(plot, hz[j]), graph_y(plot, db[j])});
    if (look.total) look.total(inside, curve, plot);
    else inside.polyline(curve, {2.0f, shown.on ? theme::accent(t) : theme::shade(t, 150)});
    // a handle per band
    for (std::size_t i = 0; i < e.bands.size(); ++i) {
        const eq::Band& b = shown.bands[i];
        const bool gain = has_gain(b.kind);
        const Vec2 c{graph_x(plot, b.hz), graph_y(plot, gain ? b.db : 0.0)};
        const gui::Id hid = id.with("handle").with(i);
        gui::Response r = ui.interact(hid, {{c.x - 8, c.y - 8}, {c.x + 8, c.y + 8}}, gui::Sense::ClickAndDrag);
        if (r.pressed || r.clicked) selected = i;
        eq::Band& nb = e.bands[i];
        // a drag puts the point under the pointer
        std::optional<Vec2> at = ui.ctx().input().pointer;
        if (at) at = p.transform().invert(*at);
        if (r.dragged && at && (r.drag_delta.x != 0 || r.drag_delta.y != 0)) {
            const double along = (std::clamp(at->x, plot.min.x, plot.max.x) - plot.min.x) / plot.width();
            nb.hz = float(std::clamp(std::pow(10.0, std::log10(20.0) + along * 3.0), 10.0, 20000.0));
            if (gain) nb.db = std::clamp(24.0f * (plot.center().y - at->y) / (plot.height() * 0.5f), -24.0f, 24.0f);
            nb.on = true;
            res.changed = true;
            res.dragging = true;
        }
        if (r.drag_stopped) res.finished = true;
        if (r.double_clicked) {
            nb.on = !b.on;
            res.changed = res.finished = true;
        }
        if (r.hovered) {
            if (ui.ctx().input().wheel.y != 0) {
                // the wheel's steps in points: 100 points up narrow the band by 40 %
                const float s = ui.ctx().input().wheel.y * gui::Context::WHEEL_STEP;
                nb.q = std::clamp(nb.q * (1.0f + 0.004f * s), 0.1f, 18.0f);
                res.changed = res.finished = true;
            }
            // the wheel over a handle is its own, not the scrolling area's under it
            ui.ctx().claim_wheel(hid);
        }
        const Rgba col = look.handle.value_or(band_colour(i));
        const float rad = i == selected || r.hovered || r.dragged ? 7.0f : 5.5f;
        const gui::Painter& hp = look.handles_inside ? inside : p;
        if (b.on) hp.circle_filled(c, rad, col);
        else hp.circle_stroke(c, rad, {1.5f, col});
        if (i == selected) hp.circle_stroke(c, rad + 2.5f, {1.0f, {255, 255, 255, 255}});
        studio::text({hp, ui.ctx(), t}, {c.x, c.y - 12}, {HAlign::Center, VAlign::Bottom}, band_label(i, b.kind), "proportional", 9, col);
        const std::string level = gain ? send_level_text(b.db) : std::to_string(12 * std::clamp<int>(b.slope, 1, 4)) + " dB/oct";
        char q[16];
        std::snprintf(q, sizeof q, "%.2f", double(b.q));
        ui.ctx().hover_text(r, hz_fmt(b.hz) + " " + level + "  Q " + q);
    }
    return res;
}

namespace {

gui::Response EqSection::key_at(const Rect& r, gui::Id id, std::string_view text, Rgba fill, Rgba ink, std::string_view hover) const {
    placed.emplace_back(text, r);
    const gui::Response resp = ui.interact(id, r, gui::Sense::Click);
    p.rect_filled(r, gui::Corners::same(3), resp.hovered ? studio::lighten(fill, 0.08f) : fill);
    etext(ui, t, r.center(), {HAlign::Center, VAlign::Center}, text, 10, ink);
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    return resp;
}

// A key per band under the graph; a click selects the band.
void EqSection::band_keys(std::size_t& selected) {
    float x = box.min.x;
    for (std::size_t i = 0; i < e.bands.size(); ++i) {
        const eq::Band& b = e.bands[i];
        const bool sel = i == selected;
        if (key_at({{x, ry}, {x + 40, ry + 20}}, base.with("band-key").with(i), band_label(i, b.kind), sel ? band_colour(i) : theme::shade(t, 24),
                   sel ? theme::rgba(t.on_accent) : b.on ? band_colour(i) : theme::shade(t, 100), "")
                .clicked)
            selected = i;
        x += 43;
    }
}

// The header over the graph: "EQ", the channel's name, the EQ's switches;
// where the output gain goes.
float EqSection::header() {
    float x = box.min.x;
    section(ui, t, {x, hy}, "EQ");
    x += studio::measure(ui.ctx(), "EQ", "proportional", 10.5f).x + 8;
    // the name gives way to the switches and the output gain that follow it
    const float FOLLOWING = 41 + 37 + 50 + out_width();
    const std::string name =
        studio::fit(ui.ctx(), a.project.node_name(node), "proportional", 12, std::max(0.0f, box.max.x - x - 12 - FOLLOWING));
    etext(ui, t, {x, hy + 10}, {HAlign::Left, VAlign::Center}, name, 12, theme::shade(t, 222));
    x += studio::measure(ui.ctx(), name, "proportional", 12).x + 12;
    const float ry = hy;
    if (key_at({{x, ry}, {x + 38, ry + 20}}, base.with("eq-on"), e.on ? "On" : "Off", lit(e.on), ink(e.on), "The channel EQ").clicked) {
        e.on = !e.on;
        changed = finished = true;
    }
    x += 41;
    if (key_at({{x, ry}, {x + 34, ry + 20}}, base.with("eq-hq"), "HQ", lit(e.hq), ink(e.hq),
               "Runs the EQ at twice the sample rate, so bands near the top keep their true shape")
            .clicked) {
        e.hq = !e.hq;
        changed = finished = true;
    }
    x += 37;
    if (key_at({{x, ry}, {x + 44, ry + 20}}, base.with("eq-reset"), "Reset", theme::shade(t, 24), theme::shade(t, 150), "All bands flat").clicked) {
        eq::Eq flat = eq::Eq::defaults();
        flat.on = e.on;
        flat.hq = e.hq;
        e = flat;
        changed = finished = true;
    }
    x += 50;
    return x;
}

// The output gain: dragged sideways, 0.05 dB a point; a click types a
// value into it (Enter or a click elsewhere sets it, Escape keeps it).
void EqSection::out_gain(float x) {
    etext(ui, t, {x, hy + 10}, {HAlign::Left, VAlign::Center}, "Out", 10.5f, theme::shade(t, 150));
    x += studio::measure(ui.ctx(), "Out", "proportional", 10.5f).x + 4;
    const Rect r{{x, hy}, {std::min(x + OUT_FIELD_W, box.max.x), hy + 20}};
    placed.emplace_back("Out", r);
    const gui::Id out_id = base.with("eq-out");
    std::optional<TypedValue>& typing = ui.ctx().data<std::optional<TypedValue>>(out_id.with("typing"));
    if (typing && typing->node != node) typing.reset();  // another channel is shown
    if (typing) {
        p.rect_filled(r, gui::Corners::same(3), theme::shade(t, 24));
        gui::TextResponse f;
        const Rect field{{r.min.x + 4, r.min.y}, r.max};
        ui.child(field, "eq-out-field", [&](gui::Ui& c) {
            gui::TextFieldOptions o;
            o.width = field.width();
            o.accepts = [](char32_t ch) { return (ch >= '0' && ch <= '9') || ch == '.' || ch == ',' || ch == '-' || ch == '+'; };
            o.max_chars = 12;
            if (!typing->focused) {
                ui.ctx().focus(c.make_id("value"));
                typing->focused = true;
            }
            f = c.text_field("value", typing->text, o);
        });
        if (f.lost_focus && !f.cancelled)
            if (const auto v = typed_number(typing->text)) {
                e.out_db = std::clamp(*v, -24.0f, 24.0f);
                changed = finished = true;
            }
        if (f.lost_focus || f.cancelled) typing.reset();
    } else {
        const gui::Response resp = ui.interact(out_id, r, gui::Sense::ClickAndDrag);
        p.rect_filled(r, gui::Corners::same(3), theme::shade(t, resp.hovered || resp.dragged ? 32 : 24));
        etext(ui, t, {r.max.x - 6, r.center().y}, {HAlign::Right, VAlign::Center}, send_level_text(e.out_db), 10, theme::shade(t, 222));
        ui.ctx().hover_text(resp, "The EQ's output gain \u00B7 drag sideways, or click and type a value");
        if (resp.dragged && resp.drag_delta.x != 0) {
            e.out_db = std::clamp(e.out_db + 0.05f * resp.drag_delta.x * ((ui.ctx().input().mods & gui::Shift) ? 0.2f : 1.0f), -24.0f, 24.0f);
            changed = true;
            a.dragging = true;
        }
        if (resp.drag_stopped) finished = true;
        if (resp.clicked) {
            char b[16];
            std::snprintf(b, sizeof b, "%.1f", double(e.out_db));
            typing = TypedValue{node, b, false};
            ui.ctx().request_repaint();
        }
    }
}

// The selected band: on, frequency, gain, Q and the pass kinds' slope.
void EqSection::selected_band(std::size_t selected) {
    if (selected >= e.bands.size()) return;
    eq::Band& b = e.bands[selected];
    const float cy = ry + 26;
    float x = box.min.x;
    if (key_at({{x, cy + 16}, {x + 38, cy + 36}}, base.with("band-on"), b.on ? "On" : "Off", lit(b.on), ink(b.on), "The band").clicked) {
        b.on = !b.on;
        changed = finished = true;
    }
    x += BAND_ON_STEP;
    // the frequency over its logarithm, 20 Hz to 20 kHz; a double-click leaves it where it is
    float log_hz = std::log10(std::clamp(b.hz, 20.0f, 20000.0f));
    struct BandKnob {
        const char* tag;
        const char* label;
        float* value;
        float lo, hi, def;
        bool bipolar;  // the arc from the double-click value
        std::string (*text)(float);
    };
    const BandKnob knobs[] = {
        {"eqf", "Freq", &log_hz, 1.30103f, 4.30103f, log_hz, false, [](float v) { return hz_fmt(std::pow(10.0f, v)); }},
        {"eqg", "Gain", has_gain(b.kind) ? &b.db : nullptr, -24, 24, 0, true, send_level_text},
        {"eqq", "Q", &b.q, 0.1f, 18, b.kind == eq::Kind::Bell ? 0.9f : 0.71f, false, [](float v) { return value_text({}, v); }},
    };
    for (const BandKnob& k : knobs) {
        if (!k.value) continue;  // no gain for the pass kinds
        placed.emplace_back(k.label, Rect::from_size({x, cy}, KNOB_SIZE));
        bool ended = false;
        if (page_knob(ui, t, base.with(k.tag).with(selected), {x, cy}, k.label, k.text, k.bipolar, k.lo, k.hi, k.def, *k.value, ended)) {
            if (k.value == &log_hz) b.hz = std::clamp(std::pow(10.0f, log_hz), 20.0f, 20000.0f);
            changed = true;
            a.dragging = true;
        }
        finished = finished || ended;
        x += KNOB_STEP;
    }
    if (!has_gain(b.kind)) {
        etext(ui, t, {x, cy + 26}, {HAlign::Left, VAlign::Center}, "Slope", 9.5f, theme::shade(t, 150));
        x += studio::measure(ui.ctx(), "Slope", "proportional", 9.5f).x + SPACING;
        // a drop-down of the four slopes, 12 to 48 dB an octave
        const Rect r{{x, cy + 16}, {x + SLOPE_W, cy + 36}};
        placed.emplace_back("Slope", r);
        std::vector<std::string> items;
        for (int sl = 1; sl <= 4; ++sl) items.push_back(std::to_string(12 * sl) + " dB/oct");
        gui::ChooserLook look;
        look.width = r.width();
        look.height = r.height();
        look.face = [&](gui::Ui& u, const Rect& f, const std::string& text, bool hovered, bool open) {
            u.painter().rect_filled(f, gui::Corners::same(3), theme::shade(t, hovered || open ? 40 : 30));
            etext(u, t, {f.min.x + 6, f.center().y}, {HAlign::Left, VAlign::Center}, text, 10, theme::shade(t, 222));
            etext(u, t, {f.max.x - 8, f.center().y}, {HAlign::Center, VAlign::Center}, "\u25BE", 10, theme::shade(t, 150));
        };
        gui::Choice slope;
        const int index = std::clamp<int>(b.slope, 1, 4) - 1;
        ui.child(r, "eq-slope", [&](gui::Ui& k) { slope = gui::chooser(k, base.with("slope").with(selected), items, index, look); });
        if (slope.chosen && *slope.chosen != index) {
            b.slope = std::uint8_t(*slope.chosen + 1);
            changed = finished = true;
        }
        x = r.max.x;
    }
    const gui::Painter clipped = p.with_clip({{x + HINT_GAP, cy}, {box.max.x, cy + 52}});
    studio::text({clipped, ui.ctx(), t}, {x + HINT_GAP, cy + 26}, {HAlign::Left, VAlign::Center}, HINT, "proportional", 9.5f,
                 theme::shade(t, 100));
}

float EqSection::width(gui::Context& ctx) {
    const float pass_row = BAND_ON_STEP + 2 * KNOB_STEP + studio::measure(ctx, "Slope", "proportional", 9.5f).x + SPACING + SLOPE_W + HINT_GAP +
                           studio::measure(ctx, HINT, "proportional", 9.5f).x;
    return std::max(GRAPH_W, std::ceil(pass_row));
}

// The channel's EQ: its graph over `box` with a handle per band (a drag
// moves it, Shift for fine steps; a double-click switches it; the wheel sets
// its Q), and below it the band keys, the EQ's switches, its output gain and
// the selected band's controls. Drags are heard as they move and make one
// undo step; a click is a step at once.
void eq_section(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, const model::Channel& ch, const Rect& box,
                std::uint32_t rate) {
    EqSection s(a, ui, t, node, ch, box);
    ui.ctx().data<Rect>(s.base.with("eq-plot")) = s.plot;
    std::size_t& selected = ui.ctx().data<std::size_t>(s.base.with("band"), true);
    if (!s.e.bands.empty()) selected = std::min(selected, s.e.bands.size() - 1);
    const EqGraphResult g = eq_graph_sized(ui, t, s.e, s.base, selected, rate, s.plot);
    s.changed |= g.changed;
    s.finished |= g.finished;
    if (g.dragging) a.dragging = true;
    s.band_keys(selected);
    s.out_gain(s.header());
    s.selected_band(selected);
    if (s.changed) a.session.set_eq_live(node, s.e);
    if (s.finished) a.session.end_value_gesture();
}

// The compressor's curve in a square: both axes -60..0 dB, the unity
// diagonal, the threshold, the input's level and below it the reduction.
void comp_graph(gui::Ui& ui, const theme::Theme& t, const Rect& r, const comp::Comp& c, std::pair<float, float> peaks, float gr) {
    const gui::Painter& p = ui.painter();
    const auto X = [&](double v) { return r.min.x + float((v + 60) / 60) * r.width(); };
    const auto Y = [&](double v) { return r.max.y - float((v + 60) / 60) * r.height(); };
    p.rect_filled(r, gui::Corners::same(3), theme::shade(t, 19));
    for (int v : {-48, -36, -24, -12}) {
        p.line({X(v), r.max.y}, {X(v), r.min.y}, {1.0f, theme::shade(t, 31)});
        p.line({r.min.x, Y(v)}, {r.max.x, Y(v)}, {1.0f, theme::shade(t, 31)});
    }
    p.line({X(-60), Y(-60)}, {X(0), Y(0)}, {1.0f, theme::shade(t, 56)});
    std::vector<Vec2> curve;
    for (int i = -60; i <= 0; ++i) curve.push_back({X(i), Y(std::min(comp_curve_db(c, i), 0.0))});
    p.with_clip(r).polyline(curve, {2.0f, c.on ? theme::accent(t) : theme::shade(t, 150)});
    const Rgba faint = theme::shade(t, 222);
    p.line({X(c.threshold_db), r.max.y}, {X(c.threshold_db), r.min.y}, {1.0f, {faint.r, faint.g, faint.b, 40}});
    const float peak = std::max(peaks.first, peaks.second);
    const double level = std::max(peak > 1e-6f ? 20.0 * std::log10(double(peak)) : -120.0, -60.0);
    if (level > -59) {
        const Rgba hi = theme::accent(t);
        p.line({X(std::min(level, 0.0)), r.max.y}, {X(std::min(level, 0.0)), r.min.y}, {1.0f, {hi.r, hi.g, hi.b, 90}});
    }
    etext(ui, t, {r.min.x + 4, r.min.y + 3}, {HAlign::Left, VAlign::Top}, "in / out", 9, theme::shade(t, 100));
    // the reduction, filling from the right
    const Rect bar{{r.min.x, r.max.y + 6}, {r.max.x, r.max.y + 18}};
    p.rect_filled(bar, gui::Corners::same(2), theme::shade(t, 24));
    const float share = std::clamp(gr / -24.0f, 0.0f, 1.0f);
    if (share > 0) p.rect_filled({{bar.max.x - share * bar.width(), bar.min.y}, bar.max}, gui::Corners::same(2), theme::rgba(t.warn));
    char b[32];
    std::snprintf(b, sizeof b, "GR %.1f dB", double(gr));
    etext(ui, t, {bar.min.x + 4, bar.center().y}, {HAlign::Left, VAlign::Center}, b, 9.5f, theme::shade(t, 222));
}

// The channel's compressor over `area`: the on key, the characters, the
// side-chain key with its list and Listen, the knobs, the switches, and the
// curve with the input level and the gain reduction. Knobs are heard as they
// move and make one undo step a gesture; a key or a choice is a step at once.
void comp_section(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, const model::Channel& ch,
                  const Rect& area) {
    const float w = COMP_CONTROLS_W;
    if (area.width() < w + 180) return;
    const gui::Id base = channel_page_id().with("comp");
    auto& placed = ui.ctx().data<std::vector<std::pair<std::string, Rect>>>(base);
    placed.clear();
    comp::Comp c = ch.comp;
    bool changed = false, finished = false;
    const float x0 = area.min.x, y0 = area.min.y;
    // title and on key
    section(ui, t, {x0, y0}, "COMPRESSOR");
    const float on_x = x0 + studio::measure(ui.ctx(), "COMPRESSOR", "proportional", 10.5f).x + 10;
    if (comp_key(ui, t, base.with("on"), {{on_x, y0 + 1}, {on_x + 42, y0 + 19}}, c.on ? "On" : "Off", c.on, theme::accent(t))) {
        c.on = !c.on;
        changed = finished = true;
    }
    // the characters, at least 52 x 20 each, in rows that wrap; the chosen
    // one's description under them, wrapped into as many lines as it needs
    const auto& modes = comp_modes();
    float y = y0 + 26;
    {
        float x = x0;
        for (std::size_t i = 0; i < modes.size(); ++i) {
            const float mw = std::max(52.0f, studio::measure(ui.ctx(), modes[i].label, "proportional", 10.5f).x + 8);
            if (x > x0 && x + mw > x0 + COMP_WRAP_W) x = x0, y += 20 + 3;
            const Rect r{{x, y}, {x + mw, y + 20}};
            if (comp_key(ui, t, base.with("mode").with(i), r, modes[i].label, c.mode == modes[i].mode, theme::accent(t),
                         modes[i].description, 10.5f) &&
                c.mode != modes[i].mode) {
                c.mode = modes[i].mode;
                changed = finished = true;
            }
            x += mw + 3;
        }
        y += 20 + 4;
    }
    const auto mode = std::find_if(modes.begin(), modes.end(), [&](const CompMode& m) { return m.mode == c.mode; });
    if (mode != modes.end()) {
        const std::vector<std::string> lines = kit::wrap(ui.ctx(), mode->description, "proportional", 10, w);
        for (std::size_t i = 0; i < lines.size(); ++i)
            etext(ui, t, {x0, y + 6 + 12 * float(i)}, {HAlign::Left, VAlign::Center}, lines[i], 10, theme::shade(t, 100));
        y += 12 * float(lines.size());
    }
    // the key: a track or a drum pad, or the channel's own signal
    const auto* self = std::get_if<model::NodeTrack>(&node);
    const std::vector<KeySource> sources = sidechain_sources(a.project, self ? std::optional(self->value) : std::nullopt);
    const float ky = y + 4;
    const char* key_label = sources.empty() ? "Detector filter" : "Side chain";
    etext(ui, t, {x0, ky + 10}, {HAlign::Left, VAlign::Center}, key_label, 10.5f, theme::shade(t, 150));
    float kx = x0 + studio::measure(ui.ctx(), key_label, "proportional", 10.5f).x + 4;
    if (!sources.empty()) {
        const Rect box{{kx, ky}, {kx + 170, ky + 20}};
        kx = box.max.x + 4;
        placed.emplace_back("Side chain", box);
        // a drop-down of the channel's own signal and the sources, at least
        // 220 points wide, a drum track's pads in smaller, dimmer text
        std::vector<std::string> items{"None (own signal)"};
        gui::ChooserLook look;
        look.row_styles.resize(1);
        int index = c.sidechain ? -1 : 0;
        for (const KeySource& s : sources) {
            if (c.sidechain == s.track && c.sc_pad == s.pad) index = int(items.size());
            items.push_back(s.label);
            look.row_styles.push_back(s.pad ? gui::RowStyle{10.5f, theme::shade(t, 150)} : gui::RowStyle{});
        }
        look.list_width = 220;
        look.width = box.width();
        look.height = box.height();
        look.shown = sidechain_text(sources, c);
        look.face = [&](gui::Ui& u, const Rect& r, const std::string& text, bool hovered, bool open) {
            u.painter().rect_filled(r, gui::Corners::same(3), theme::shade(t, hovered || open ? 40 : 30));
            const gui::Painter clipped = u.painter().with_clip({{r.min.x + 4, r.min.y}, {r.max.x - 14, r.max.y}});
            studio::text({clipped, u.ctx(), t}, {r.min.x + 6, r.center().y}, {HAlign::Left, VAlign::Center}, text, "proportional",
                         10.5f, theme::shade(t, 222));
            etext(u, t, {r.max.x - 8, r.center().y}, {HAlign::Center, VAlign::Center}, "\u25BE", 10, theme::shade(t, 150));
        };
        gui::Choice key;
        ui.child(box, "comp-key", [&](gui::Ui& k) { key = gui::chooser(k, base.with("key"), items, index, look); });
        ui.ctx().hover_text(key.face, "The signal that drives the compressor");
        if (key.chosen) {
            if (*key.chosen == 0) {
                c.sidechain.reset();
                c.sc_pad.reset();
            } else {
                c.sidechain = sources[std::size_t(*key.chosen - 1)].track;
                c.sc_pad = sources[std::size_t(*key.chosen - 1)].pad;
            }
            // a pick ends the edit at once: nothing moved through a gesture
            finished = true;
        }
    }
    const float lw = std::max(44.0f, studio::measure(ui.ctx(), "Listen", "proportional", 10).x + 8);
    // the side-chain row may run past the column; the curve keeps clear of it
    const float right = std::max(x0 + w, kx + lw);
    if (comp_key(ui, t, base.with("listen"), {{kx, ky + 1}, {kx + lw, ky + 19}}, "Listen", c.sc_listen, theme::rgba(t.warn),
                 "Hear what the detector hears: the key input through the side-chain filters")) {
        c.sc_listen = !c.sc_listen;
        changed = finished = true;
    }
    // knobs of 42 x 52, 2 points apart, a row each: detector filters, dynamics, level and stereo
    int in_row[3] = {0, 0, 0};
    for (const CompKnob& k : comp_knobs()) {
        const int col = in_row[k.row]++;
        const float kx0 = x0 + float(col) * (KNOB_SIZE.x + 2), ky0 = ky + 24 + float(k.row) * (KNOB_SIZE.y + 2);
        bool ended = false;
        placed.emplace_back(k.label, Rect::from_size({kx0, ky0}, KNOB_SIZE));
        if (page_knob(ui, t, base.with(k.tag), {kx0, ky0}, k.label, k.text, false, k.lo, k.hi, k.reset, c.*k.field, ended)) {
            changed = true;
            a.dragging = true;
        }
        finished = finished || ended;
    }
    // switches
    struct Switch {
        const char* label;
        bool comp::Comp::*field;
        const char* hover;
    };
    static constexpr Switch switches[] = {
        {"Auto release", &comp::Comp::auto_release, "Two-stage release: quick after a peak, slow after a long passage"},
        {"Auto gain", &comp::Comp::auto_gain, "Makes up for the level lost to compression"},
        {"Stereo link", &comp::Comp::stereo_link, "Both sides compressed together (by the Link amount), so the image stays put"},
        {"Mid/Side", &comp::Comp::mid_side, "Compress the middle and the sides separately"},
        {"Delta", &comp::Comp::delta, "Hear only what the compressor takes away"},
    };
    // in rows that wrap
    float sx = x0, sy = ky + 24 + 3 * (52 + 2) + 2;
    for (const Switch& sw : switches) {
        const float tw = studio::measure(ui.ctx(), sw.label, "proportional", 10.5f).x;
        if (sx > x0 && sx + tw + 18 > x0 + COMP_WRAP_W) sx = x0, sy += 18 + 3;
        const Rect r{{sx, sy}, {sx + tw + 18, sy + 18}};
        placed.emplace_back(sw.label, r);
        const gui::Response resp = ui.interact(base.with(sw.label), r, gui::Sense::Click);
        const Rect tick{{sx, sy + 3}, {sx + 12, sy + 15}};
        ui.painter().rect_filled(tick, gui::Corners::same(2), c.*sw.field ? theme::accent(t) : theme::shade(t, resp.hovered ? 40 : 24));
        if (!(c.*sw.field)) ui.painter().rect_stroke(tick, gui::Corners::same(2), {1.0f, theme::shade(t, 100)});
        if (c.*sw.field) etext(ui, t, tick.center(), {HAlign::Center, VAlign::Center}, "\u2713", 10, theme::rgba(t.on_accent));
        etext(ui, t, {sx + 16, sy + 9}, {HAlign::Left, VAlign::Center}, sw.label, 10.5f, theme::shade(t, 200));
        ui.ctx().hover_text(resp, sw.hover);
        if (resp.clicked) {
            c.*sw.field = !(c.*sw.field);
            changed = finished = true;
        }
        sx = r.max.x + 10;
    }
    // the curve, the input level and the gain reduction
    const std::size_t index = channel_index(a.project, node);
    const auto peaks = index < a.node_peaks.size() ? a.node_peaks[index] : std::pair<float, float>{0, 0};
    const float gr = index < engine::METER_NODES ? a.shared->gain_reduction[index].load(std::memory_order_relaxed) : 0.0f;
    comp_graph(ui, t, {{right + ITEM_GAP, y0 + 26}, {right + ITEM_GAP + 150, y0 + 176}}, c, peaks, gr);

    ui.ctx().data<SectionFlags>(base.with("flags")) = {changed, finished};
    if (changed || finished) a.session.set_comp_live(node, c);
    if (finished) a.session.end_value_gesture();
}
}  // namespace

namespace {

// The page's width at the least: the EQ section, the compressor and the gaps.
float page_min_w(gui::Context& ctx) { return 10 + EqSection::width(ctx) + 2 * ITEM_GAP + SECTION_RULE_W + COMP_W + 6; }

void channel_page_in(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, const model::Node& node,
                     const model::Channel& ch) {
    dyn_order(a, ui, t, node, ch, {area.min.x + 10, area.min.y + 4});

    // ---- the EQ's header, its graph, the band keys and the selected band's controls
    const Rect box{{area.min.x + 10, area.min.y + 56}, {area.min.x + 10 + EqSection::width(ui.ctx()), area.max.y - 86}};
    eq_section(a, ui, t, node, ch, box, a.project.sample_rate);

    // ---- the separator, then the compressor: character, key, knobs and
    // switches, its curve beside them
    const float sep_x = box.max.x + ITEM_GAP + SECTION_RULE_W / 2;
    ui.painter().line({sep_x, area.min.y + 4}, {sep_x, area.max.y - 8}, {1.0f, theme::shade(t, 54)});
    comp_section(a, ui, t, node, ch, {{box.max.x + 2 * ITEM_GAP + SECTION_RULE_W, area.min.y + 4}, {area.max.x - 6, area.max.y - 8}});
}

}  // namespace

void channel_page(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t) {
    if (!a.focus) return;
    const model::Node node = *a.focus;
    const model::Channel* live = a.project.channel(node);
    if (!live) return;
    const model::Channel ch = *live;
    const float page_w = page_min_w(ui.ctx());
    if (area.width() >= page_w) {
        channel_page_in(a, ui, area, t, node, ch);
        return;
    }
    // narrower than its sections: the page keeps their width and scrolls sideways
    ui.scroll_area(area, "channel-page-scroll", gui::Horizontal, [&](gui::Ui& c) {
        const Rect inner = Rect::from_size(c.max_rect().min, {page_w, area.height() - 10});
        c.allocate_space(inner.size());
        channel_page_in(a, c, inner, t, node, ch);
    });
}

}  // namespace mixer
