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

bool gain_kind(eq::Kind k) { return k == eq::Kind::LowShelf || k == eq::Kind::Bell || k == eq::Kind::HighShelf; }

// The response on the shared EQ graph, inside the box's screen: a click or
// drag on a handle selects its band, a drag puts it under the pointer (a
// shelf's or bell's gain too) and switches it on, the wheel sets its Q, a
// double-click switches it.
void response(gui::Ui& b, Panel& p, eq::Eq& e, std::int32_t& sel, float width) {
    const gui::Rect r = b.allocate_space({width, 150});
    b.ctx().data<gui::Rect>(eq_plot_key(p.insert)) = r;
    mixer::EqGraphLook look;
    // on a panel the graph lies in the finish's own well
    if (skin::ON) skin::well({b.painter(), b.ctx(), device::plain_theme()}, r, 3);
    look.ground = !skin::ON;
    // the handles keep the EQ's colour in either look; the whole response
    // takes the screen's own colour on a panel
    look.handle = EQ_ACCENT;
    look.handles_inside = true;
    look.total = [](const gui::Painter& pp, const std::vector<gui::Vec2>& pts, const gui::Rect& plot) {
        device::curve(pp, pts, EQ_ACCENT, plot.max.y);
    };
    std::size_t band = std::size_t(std::max(sel, 0));
    const mixer::EqGraphResult g =
        mixer::eq_graph_sized(b, device::plain_theme(), e, device::key(p.insert, "ins-eq"), band, p.sample_rate, r, look);
    sel = std::int32_t(band);
    p.changed |= g.changed;
    p.finished |= g.finished;
    // what the handles do
    const gui::Rect cap = b.allocate_space({width, 12});
    studio::text({b.painter(), b.ctx(), device::plain_theme()}, {cap.min.x, cap.center().y},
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
