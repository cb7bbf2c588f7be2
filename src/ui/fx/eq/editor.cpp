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
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba EQ_ACCENT{0x46, 0xD2, 0xF0, 255};

bool gain_kind(eq::Kind k) { return k == eq::Kind::LowShelf || k == eq::Kind::Bell || k == eq::Kind::HighShelf; }

constexpr std::array<eq::Kind, 5> EQ_KINDS{eq::Kind::HighPass, eq::Kind::LowShelf, eq::Kind::Bell, eq::Kind::HighShelf,
                                        eq::Kind::LowPass};
const char* kind_label(eq::Kind k) {
    static constexpr std::array<const char*, 5> names{"Low cut", "Low shelf", "Bell", "High shelf", "High cut"};
    return names[std::size_t(k) % names.size()];
}

void response(gui::Ui& b, Panel& p, eq::Eq& e, std::int32_t& sel) {
    const device::Screen s = device::screen(b, 544, 170);
    const gui::Rect r = s.rect.shrink(2);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    const gui::Rgba colour = skin::ON ? skin::current().screen : EQ_ACCENT;
    device::curve(pp, eq_curve(e, p.sample_rate, r), colour, r.max.y);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    for (double hz : {100.0, 1000.0, 10000.0})
        studio::text(cv, {eq_x(r, hz) + 3, r.min.y + 2}, {studio::HAlign::Left, studio::VAlign::Top},
                     hz < 1000 ? "100" : hz < 10000 ? "1k" : "10k", "proportional", 9, device::dim_text());
    for (std::size_t i = 0; i < e.bands.size(); ++i) {
        eq::Band& band = e.bands[i];
        // handles stay whole inside the screen
        const gui::Vec2 at{std::clamp(eq_x(r, std::clamp<double>(band.hz, 20.0, 20000.0)), r.min.x + 8, r.max.x - 8),
                           eq_y(r, gain_kind(band.kind) ? std::clamp(band.db, -18.0f, 18.0f) : 0.0f)};
        const gui::Response h =
            b.interact(device::key(p.insert, "eq-handle", std::uint64_t(i)),
                       gui::Rect::from_size(at - gui::Vec2{8, 8}, {16, 16}), gui::Sense::ClickAndDrag);
        if (h.pressed || h.clicked) sel = std::int32_t(i);
        if (h.dragged && (h.drag_delta.x != 0 || h.drag_delta.y != 0)) {
            band.hz = float(std::clamp(band.hz * std::pow(1000.0, double(h.drag_delta.x) / r.width()), 20.0, 20000.0));
            if (gain_kind(band.kind))
                band.db = std::clamp(band.db - float(h.drag_delta.y / (r.height() * 0.5f) * 18.0f), -18.0f, 18.0f);
            p.changed = true;
        }
        if (h.drag_stopped) p.finished = true;
        const bool on = e.on && band.on;
        const gui::Rgba dot = on ? colour : device::dim_text();
        if (std::int32_t(i) == sel) pp.circle_filled(at, 7, dot);
        else pp.circle_stroke(at, 6, {1.5f, dot});
        studio::text(cv, at, {studio::HAlign::Center, studio::VAlign::Center}, std::to_string(i + 1), "proportional", 9,
                     std::int32_t(i) == sel ? device::shade(20) : device::bright_text());
    }
}

void band_controls(gui::Ui& b, Panel& p, eq::Band& band) {
    bool pick = false;
    device::segmented(b, device::key(p.insert, "eq-kind"), band.kind, std::span<const eq::Kind>(EQ_KINDS), kind_label,
                      nullptr, EQ_ACCENT, 300, pick);
    if (pick) clicked(p);
    if (gain_kind(band.kind)) {
        device::dials(b, device::key(p.insert, "eq-band"), EQ_ACCENT, p.changed, p.finished,
                      {{"Freq", band.hz, device::fmt::hz, 20, 20000, 1000, true},
                       {"Gain", band.db, fmt::db, -18, 18, 0, false},
                       {"Q", band.q, fmt::q, 0.1f, 24, 0.9f, true}});
    } else {
        float slope = float(std::clamp<int>(band.slope, 1, 4));
        device::dials(b, device::key(p.insert, "eq-pass"), EQ_ACCENT, p.changed, p.finished,
                      {{"Freq", band.hz, device::fmt::hz, 20, 20000, band.kind == eq::Kind::HighPass ? 30.0f : 18000.0f,
                        true},
                       {"Slope", slope, [](float v) { return std::to_string(12 * int(std::lround(v))) + " dB/oct"; }, 1,
                        4, 1, false},
                       {"Q", band.q, fmt::q, 0.1f, 24, 0.9f, true}});
        band.slope = std::uint8_t(std::lround(slope));
    }
}

}  // namespace

void eq_editor(gui::Ui& ui, Panel& p) {
    eq::Eq* e = p.fx.get<eq::Eq>();
    if (!e) return;
    // an EQ opened for the first time shows its fifth band, the middle of the range
    const gui::Id sel_key = device::key(p.insert, "eq-selected");
    if (!ui.ctx().find<std::int32_t>(sel_key)) ui.ctx().data<std::int32_t>(sel_key) = 4;
    std::int32_t& sel = ui.ctx().data<std::int32_t>(sel_key);
    sel = std::clamp<std::int32_t>(sel, 0, std::max<std::int32_t>(0, std::int32_t(e->bands.size()) - 1));
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "RESPONSE", EQ_ACCENT, 560, 190, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "eq-hq"), e->hq, "HQ", EQ_ACCENT)) clicked(p);
                response(b, p, *e, sel);
            });
            if (e->bands.empty()) return;
            eq::Band& band = e->bands[std::size_t(sel)];
            device::module(row, "BAND " + std::to_string(sel + 1), EQ_ACCENT, 316, 190, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "eq-band-on"), band.on, "", EQ_ACCENT)) clicked(p);
                band_controls(b, p, band);
                b.horizontal([&](gui::Ui& r) {
                    std::int32_t shown = sel + 1;
                    if (device::stepper(r, device::key(p.insert, "eq-pick"), shown, 1, std::int32_t(e->bands.size()),
                                        [](std::int32_t n) { return "BAND " + std::to_string(n); }, 110))
                        sel = shown - 1;
                });
            });
            device::module(row, "OUTPUT", EQ_ACCENT, 110, 190, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "eq-on"), e->on, "", EQ_ACCENT)) clicked(p);
                device::dials(b, device::key(p.insert, "eq-out"), EQ_ACCENT, p.changed, p.finished,
                              {{"Output", e->out_db, fmt::db, -18, 18, 0, false}});
            });
        });
    });
}

}  // namespace fxui
