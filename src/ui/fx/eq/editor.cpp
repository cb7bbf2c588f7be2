// The parametric EQ's editor: the response as the running filters make it,
// a handle per band (dragged across for frequency, up and down for gain),
// and the selected band's controls.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "fx/eq/eq.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba EQ_ACCENT{0x46, 0xD2, 0xF0, 255};
// A band's gain reaches ±24 dB, the graph's whole height.
constexpr float EQ_GAIN_DB = float(EQ_GRAPH_DB);
// The points of scrolling one wheel step stands for.
constexpr float EQ_WHEEL_POINTS = 40.0f;

bool gain_kind(eq::Kind k) { return k == eq::Kind::LowShelf || k == eq::Kind::Bell || k == eq::Kind::HighShelf; }

// The response as the running filters make it, a handle per band: a click
// or drag selects it, a drag moves its frequency (and a shelf's or bell's
// gain) and switches it on, the wheel sets its Q, a double-click switches it.
void response(gui::Ui& b, Panel& p, eq::Eq& e, std::int32_t& sel, float width) {
    // the handles take the pointer before the screen under them does
    const gui::Rect r = gui::Rect::from_size(b.cursor(), {width, 150}).shrink(2);
    b.ctx().data<gui::Rect>(eq_plot_key(p.insert)) = r;
    gui::Context& ctx = b.ctx();
    auto handle_at = [&](const eq::Band& band) {
        // whole inside the screen
        return gui::Vec2{std::clamp(eq_x(r, std::clamp<double>(band.hz, 20.0, 20000.0)), r.min.x + 8, r.max.x - 8),
                         eq_y(r, gain_kind(band.kind) ? std::clamp<double>(band.db, -EQ_GRAPH_DB, EQ_GRAPH_DB) : 0.0,
                              EQ_GRAPH_DB)};
    };
    for (std::size_t i = 0; i < e.bands.size(); ++i) {
        eq::Band& band = e.bands[i];
        const gui::Id hid = device::key(p.insert, "ins-eq", std::uint64_t(i));
        const gui::Response h = b.interact(hid, gui::Rect::from_size(handle_at(band) - gui::Vec2{8, 8}, {16, 16}), gui::Sense::ClickAndDrag);
        if (h.pressed || h.clicked) sel = std::int32_t(i);
        if (h.dragged && (h.drag_delta.x != 0 || h.drag_delta.y != 0)) {
            band.hz = float(std::clamp(band.hz * std::pow(1000.0, double(h.drag_delta.x) / r.width()), 20.0, 20000.0));
            if (gain_kind(band.kind))
                band.db = std::clamp(band.db - float(h.drag_delta.y / (r.height() * 0.5f) * EQ_GRAPH_DB), -EQ_GAIN_DB, EQ_GAIN_DB);
            band.on = true;
            p.changed = true;
        }
        if (h.drag_stopped) p.finished = true;
        if (h.double_clicked) {
            band.on = !band.on;
            moved_and_finished(p);
        }
        if (h.hovered) {
            if (const float w = ctx.input().wheel.y; w != 0 && ctx.wheel_target(hid)) {
                band.q = std::clamp(band.q * (1.0f + 0.004f * w * EQ_WHEEL_POINTS), 0.1f, 18.0f);
                moved_and_finished(p);
            }
            ctx.claim_wheel(hid);
        }
    }
    // the response as it now is, and the handles over it
    const device::Screen s = device::screen(b, width, 150);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    // the handles keep the EQ's colour in either look (the curve takes the
    // screen's own on a panel)
    const gui::Rgba colour = EQ_ACCENT;
    // each band that acts alone, faint in its colour (the selected one less
    // so), under the whole response
    {
        std::vector<double> hz;
        for (int i = 0; i <= 240; ++i) hz.push_back(std::pow(10.0, std::log10(20.0) + double(i) / 240.0 * 3.0));
        for (std::size_t i = 0; i < e.bands.size(); ++i) {
            const std::vector<double> one = mixer::band_response_db(e, i, p.sample_rate, hz);
            if (one.empty()) continue;
            std::vector<gui::Vec2> pts;
            pts.reserve(one.size());
            for (std::size_t j = 0; j < hz.size(); ++j)
                pts.push_back({eq_x(r, hz[j]), eq_y(r, std::clamp(one[j], -1.2 * EQ_GRAPH_DB, 1.2 * EQ_GRAPH_DB), EQ_GRAPH_DB)});
            gui::Rgba c = mixer::band_colour(i);
            c.a = std::int32_t(i) == sel ? 150 : 70;
            pp.polyline(pts, {1.0f, c});
        }
    }
    device::curve(pp, eq_curve(e, p.sample_rate, r), colour, r.max.y);
    const studio::Canvas cv{pp, ctx, device::plain_theme()};
    for (double hz : {100.0, 1000.0, 10000.0})
        studio::text(cv, {eq_x(r, hz) + 3, r.min.y + 2}, {studio::HAlign::Left, studio::VAlign::Top},
                     hz < 1000 ? "100" : hz < 10000 ? "1k" : "10k", "proportional", 9, device::dim_text());
    for (std::size_t i = 0; i < e.bands.size(); ++i) {
        const gui::Vec2 at = handle_at(e.bands[i]);
        const bool on = e.on && e.bands[i].on;
        const gui::Rgba dot = on ? colour : device::dim_text();
        if (std::int32_t(i) == sel) pp.circle_filled(at, 7, dot);
        else pp.circle_stroke(at, 6, {1.5f, dot});
        studio::text(cv, at, {studio::HAlign::Center, studio::VAlign::Center}, std::to_string(i + 1), "proportional", 9,
                     std::int32_t(i) == sel ? device::shade(20) : device::bright_text());
    }
    // what the handles do
    const gui::Rect cap = b.allocate_space({width, 12});
    studio::text({b.painter(), ctx, device::plain_theme()}, {cap.min.x, cap.center().y},
                 {studio::HAlign::Left, studio::VAlign::Center},
                 "Drag a point \u00B7 scroll for Q \u00B7 double-click to switch a band on or off", "proportional", 9.5f,
                 skin::ON ? skin::alpha(skin::current().faint_print, 170) : device::dim_text());
}

void output_box(gui::Ui& b, Panel& p, eq::Eq& e) {
    b.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        if (device::toggle(row, device::key(p.insert, "hq"), e.hq, "HQ", EQ_ACCENT)) moved_and_finished(p);
        const gui::Response flat = instrument_ui::small_key(row, "FLAT", false, 54);
        row.ctx().hover_text(flat, "Every band back to flat");
        if (flat.clicked) {
            const bool hq = e.hq;
            e = eq::Eq{};
            e.hq = hq;
            e.on = true;
            moved_and_finished(p);
        }
    });
    b.add_space(30);
    device::dials(b, device::key(p.insert, "eqo"), EQ_ACCENT, p.changed, p.finished,
                  {{"Output", e.out_db, signed_db_text, -24, 24, 0, false}});
}

void band_box(gui::Ui& b, Panel& p, eq::Eq& e, std::int32_t& sel, float width) {
    if (sel < 0 || std::size_t(sel) >= e.bands.size()) return;
    std::size_t i = std::size_t(sel);
    if (device::toggle(b, device::key(p.insert, "bon", std::uint64_t(i)), e.bands[i].on, "On", EQ_ACCENT)) moved_and_finished(p);
    // the selector: labelled after the bands of a new EQ
    const std::size_t n = e.bands.size();
    if (const auto pick = device::segmented_index(b, device::key(p.insert, "bsel"), i, n,
                                                  [](std::size_t k) { return eq_band_label(k); }, nullptr, EQ_ACCENT,
                                                  0.55f * width);
        pick && *pick != i) {
        // the band picked shows its controls below in this same frame
        i = *pick;
        sel = std::int32_t(i);
        p.finished = true;
    }
    eq::Band& band = e.bands[i];
    const bool pass = !gain_kind(band.kind);
    const float q_def = band.kind == eq::Kind::Bell ? 0.9f : 0.71f;
    const gui::Id row = device::key(p.insert, "band", std::uint64_t(i));
    if (pass)
        device::dials(b, row, EQ_ACCENT, p.changed, p.finished,
                      {{"Frequency", band.hz, [](float v) { return hz(v); }, 20, 20000, 1000, true},
                       {"Q", band.q, fmt::q, 0.1f, 18, q_def, true}});
    else
        device::dials(b, row, EQ_ACCENT, p.changed, p.finished,
                      {{"Frequency", band.hz, [](float v) { return hz(v); }, 20, 20000, 1000, true},
                       {"Gain", band.db, signed_db_text, -24, 24, 0, false},
                       {"Q", band.q, fmt::q, 0.1f, 18, q_def, true}});
    if (!pass) return;
    const std::size_t slope = std::size_t(std::clamp<int>(band.slope, 1, 4)) - 1;
    if (const auto pick = device::segmented_index(b, device::key(p.insert, "slope", std::uint64_t(i)), slope, 4,
                                                  [](std::size_t k) { return std::to_string(12 * (k + 1)) + " dB/OCT"; },
                                                  nullptr, EQ_ACCENT, 0.5f * width);
        pick && *pick != slope) {
        band.slope = std::uint8_t(*pick + 1);
        p.finished = true;
    }
}

}  // namespace

gui::Id eq_plot_key(std::uint64_t insert) { return device::key(insert, "ins-eq").with("plot"); }

std::string eq_band_label(std::size_t band) {
    static const eq::Eq fresh{};
    if (band >= fresh.bands.size() || band >= 8) return {};
    switch (fresh.bands[band].kind) {
        case eq::Kind::HighPass: return "HP";
        case eq::Kind::LowShelf: return "LS";
        case eq::Kind::HighShelf: return "HS";
        case eq::Kind::LowPass: return "LP";
        case eq::Kind::Bell: break;
    }
    return std::to_string(band - 1);
}

void eq_editor(gui::Ui& ui, Panel& p) {
    eq::Eq* e = p.fx.get<eq::Eq>();
    if (!e) return;
    // an EQ opened for the first time shows its fifth band, the middle of the range
    const gui::Id sel_key = device::key(p.insert, "ins-eq-band");
    if (!ui.ctx().find<std::int32_t>(sel_key)) ui.ctx().data<std::int32_t>(sel_key) = 4;
    std::int32_t& sel = ui.ctx().data<std::int32_t>(sel_key);
    sel = std::clamp<std::int32_t>(sel, 0, std::max<std::int32_t>(0, std::int32_t(e->bands.size()) - 1));
    // the slot switches an EQ insert on and off: its own switch is held on
    // while the editor is open, so every edit made here is heard
    e->on = true;
    // headed by the insert's summary ("3 bands", "flat")
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "RESPONSE", EQ_ACCENT, 592, 200, [&](gui::Ui&, gui::Ui& b) { response(b, p, *e, sel, 576); });
            device::module(row, "OUTPUT", EQ_ACCENT, 208, 200, [&](gui::Ui&, gui::Ui& b) { output_box(b, p, *e); });
        });
        device::module(body, "BAND", EQ_ACCENT, 808, 178, [&](gui::Ui&, gui::Ui& b) { band_box(b, p, *e, sel, 792); });
    });
}

}  // namespace fxui
