// The passive EQ's editor (its two models and their response) and the
// resonance suppressor's (the running analysis, the sensitivity curve and
// the controls of its detector).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba PEQ_PASSIVE{0xE6, 0xC8, 0x78, 255};
constexpr gui::Rgba PEQ_PLUSHEN{0xC4, 0x8C, 0xFF, 255};
constexpr gui::Rgba PEQ_CYAN{0x46, 0xD2, 0xF0, 255};
constexpr gui::Rgba PEQ_VIOLET{0xAF, 0x78, 0xFF, 255};
constexpr gui::Rgba PEQ_ORANGE{0xFF, 0xAA, 0x46, 255};
constexpr gui::Rgba PEQ_TUBE{0xE6, 0xAF, 0x5F, 255};
constexpr gui::Rgba PEQ_ROSE{0xFF, 0x78, 0x96, 255};

std::string short_hz(float hz) { return hz < 1000 ? text_of("%.0f", hz) : text_of("%gk", std::round(hz / 100.0) / 10.0); }
std::string amount(float v) { return text_of("%.1f", v); }
std::string signed1(float v) { return text_of("%+.1f", v); }

// A stepped frequency chooser over a table of the Program model.
template <std::size_t N>
void stepped(gui::Ui& b, Panel& p, std::string_view id, std::uint32_t& index, const std::array<float, N>& table,
             float width) {
    std::int32_t i = std::int32_t(std::min<std::uint32_t>(index, N - 1));
    if (device::stepper(b, device::key(p.insert, id), i, 0, std::int32_t(N) - 1,
                        [&](std::int32_t n) { return short_hz(table[std::size_t(n)]) + " Hz"; }, width)) {
        index = std::uint32_t(i);
        clicked(p);
    }
}

}  // namespace

void passive_editor(gui::Ui& ui, Panel& p) {
    fx_master::PassiveEqParams* e = p.fx.get<fx_master::PassiveEqParams>();
    if (!e) return;
    static constexpr std::array<fx_master::PassiveModel, 2> MODELS{fx_master::PassiveModel::Program,
                                                                  fx_master::PassiveModel::Massive};
    const fx_master::PassiveModel model = e->model;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& r) {
            bool pick = false;
            fx_master::PassiveModel shown = e->model;
            device::segmented(r, device::key(p.insert, "model"), shown, std::span<const fx_master::PassiveModel>(MODELS),
                              [](fx_master::PassiveModel m) { return m == fx_master::PassiveModel::Program ? "Program EQ" : "Massive"; },
                              nullptr, PEQ_PASSIVE, 220, pick);
            if (pick) {
                e->model = shown;
                clicked(p);
            }
        });
        const float width = model == fx_master::PassiveModel::Program ? 832 : 880;
        response_screen(body, width, 72, PEQ_PASSIVE, [&](double hz) { return e->response_db(p.sample_rate, hz); });
        body.horizontal([&](gui::Ui& row) {
            if (model == fx_master::PassiveModel::Program) {
                device::module(row, "LOW FREQUENCY", PEQ_PASSIVE, 208, 110, [&](gui::Ui&, gui::Ui& b) {
                    stepped(b, p, "low-hz", e->low_hz, fx_master::passive_low_hz, 110);
                    knobs(b, p, "low", PEQ_PASSIVE, {{"Low boost", 0, amount, "Boost"}, {"Low atten", 0, amount, "Atten"}});
                });
                device::module(row, "MID", PEQ_CYAN, 112, 110, [&](gui::Ui&, gui::Ui& b) {
                    stepped(b, p, "mid-hz", e->mid_hz, fx_master::passive_mid_hz, 96);
                    knobs(b, p, "mid", PEQ_CYAN, {{"Peak/Dip", 0, signed1}});
                });
                device::module(row, "HIGH BOOST", PEQ_PASSIVE, 208, 110, [&](gui::Ui&, gui::Ui& b) {
                    stepped(b, p, "high-hz", e->high_hz, fx_master::passive_high_hz, 110);
                    knobs(b, p, "high", PEQ_PASSIVE,
                          {{"High boost", 0, amount, "Boost"},
                           {"Bandwidth", 0, [](float v) { return v < 0.33f ? std::string("sharp") : v > 0.66f ? "broad" : "medium"; }}});
                });
                device::module(row, "HIGH ATTEN", PEQ_VIOLET, 160, 110, [&](gui::Ui&, gui::Ui& b) {
                    stepped(b, p, "cut-hz", e->cut_hz, fx_master::passive_cut_hz, 110);
                    knobs(b, p, "cut", PEQ_VIOLET, {{"High atten", 0, amount, "Atten"}});
                });
                device::module(row, "TUBE", PEQ_TUBE, 112, 110, [&](gui::Ui&, gui::Ui& b) {
                    knobs(b, p, "tube", PEQ_TUBE, {{"Drive"}, {"Output", 0, device::fmt::signed_db}});
                });
            } else {
                static constexpr std::array<gui::Rgba, 4> PEQ_ACCENTS{PEQ_PASSIVE, PEQ_CYAN, PEQ_VIOLET, PEQ_ORANGE};
                static constexpr std::array<std::array<float, 2>, 4> RANGES{
                    {{20, 800}, {80, 4000}, {400, 16000}, {1500, 22000}}};
                for (std::uint32_t i = 0; i < 4; ++i) {
                    fx_master::MassiveBand& band = e->bands[i];
                    device::module(row, "BAND " + std::to_string(i + 1), PEQ_ACCENTS[i], 160, 110, [&](gui::Ui& head, gui::Ui& b) {
                        if (device::toggle(head, device::key(p.insert, "shelf", std::uint64_t(i)), band.shelf, "Shelf",
                                           PEQ_ACCENTS[i]))
                            clicked(p);
                        device::dials(b, device::key(p.insert, "mb", std::uint64_t(i)), PEQ_ACCENTS[i], p.changed, p.finished,
                                      {{"Freq", band.hz, [](float v) { return short_hz(v) + " Hz"; }, RANGES[i][0], RANGES[i][1],
                                        std::clamp(band.hz, RANGES[i][0], RANGES[i][1]), true},
                                       {"Gain", band.gain_db, signed1, -20, 20, 0, false},
                                       {"Width", band.width, device::fmt::percent, 0, 1, 0.5f, false}});
                    });
                }
                device::module(row, "FILTERS & TUBE", PEQ_TUBE, 208, 110, [&](gui::Ui&, gui::Ui& b) {
                    device::dials(b, device::key(p.insert, "filters"), PEQ_TUBE, p.changed, p.finished,
                                  {{"Low cut", e->hpf_hz, [](float v) { return v < 20 ? std::string("off") : text_of("%.0f Hz", v); },
                                    10, 300, 10, true},
                                   {"High cut", e->lpf_hz,
                                    [](float v) { return v > 25000 || v < 1000 ? std::string("off") : short_hz(v) + " Hz"; },
                                    1000, 26000, 26000, true}});
                    knobs(b, p, "tube", PEQ_TUBE, {{"Drive"}, {"Output", 0, device::fmt::signed_db}});
                });
            }
        });
    });
}

// ------------------------------------------------------------ Plushen

double analysis_hz(std::size_t point) { return 20.0 * std::exp2(double(point) / 48.0); }

namespace {

// The analysis over 20 Hz..20 kHz: the spectrum filled, the cut hanging
// from the top, and the sensitivity the bands make as a line about the middle.
void spectrum(gui::Ui& b, const plushen::PlushenParams& e, const std::optional<plushen::View>& v, float width,
              float height) {
    const device::Screen s = device::screen(b, width, height);
    const gui::Rect r = s.rect.shrink(3);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    const gui::Rgba colour = skin::ON ? skin::current().screen : PEQ_PLUSHEN;
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    auto y_of = [&](double db) { return r.min.y + float(std::clamp(-db / 90.0, 0.0, 1.0)) * r.height(); };
    if (v && v->points > 1) {
        std::vector<gui::Vec2> spec, cut;
        const std::uint32_t n = std::min<std::uint32_t>(v->points, plushen::POINTS);
        for (std::uint32_t i = 0; i < n; ++i) {
            const double hz = analysis_hz(i);
            if (hz > 20000) break;
            const float x = eq_x(r, hz);
            spec.push_back({x, y_of(v->spectrum_db[i])});
            cut.push_back({x, r.min.y + float(std::clamp(-double(v->cut_db[i]) / 30.0, 0.0, 1.0)) * r.height() * 0.5f});
        }
        gui::Rgba faint = colour;
        faint.a = 150;
        device::curve(pp, spec, faint, r.max.y);
        if (cut.size() > 1) pp.polyline(cut, {1.8f, PEQ_ROSE});
    } else {
        // above the sensitivity line, which runs through the middle
        studio::text(cv, {r.center().x, r.min.y + 14}, {studio::HAlign::Center, studio::VAlign::Center},
                     "The analysis shows while sound plays through", "proportional", 10, device::text());
    }
    std::vector<gui::Vec2> sens;
    const int cols = std::max(2, int(r.width() / 2));
    for (int i = 0; i <= cols; ++i) {
        const float x = r.min.x + r.width() * float(i) / float(cols);
        sens.push_back({x, eq_y(r, e.sensitivity(float(eq_hz(r, x))))});
    }
    pp.polyline(sens, {1.4f, PEQ_CYAN});
    for (double hz : {100.0, 1000.0, 10000.0})
        studio::text(cv, {eq_x(r, hz) + 3, r.max.y - 2}, {studio::HAlign::Left, studio::VAlign::Bottom},
                     hz < 1000 ? "100" : hz < 10000 ? "1k" : "10k", "proportional", 8.5f, device::dim_text());
}

}  // namespace

void plushen_editor(gui::Ui& ui, Panel& p) {
    plushen::PlushenParams* e = p.fx.get<plushen::PlushenParams>();
    if (!e) return;
    std::int32_t& sel = ui.ctx().data<std::int32_t>(device::key(p.insert, "plushen-band"));
    sel = std::clamp<std::int32_t>(sel, 0, 3);
    const std::optional<plushen::View> view = plushen::view(p.insert);
    if (view) ui.ctx().request_repaint_after(0.04);
    static constexpr std::array<plushen::PlushenMode, 2> MODES{plushen::PlushenMode::Soft, plushen::PlushenMode::Hard};
    static constexpr std::array<plushen::PlushenStereo, 2> STEREO{plushen::PlushenStereo::LeftRight,
                                                                 plushen::PlushenStereo::MidSide};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SPECTRUM", PEQ_PLUSHEN, 600, 120, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "delta"), e->delta, "Delta", PEQ_ROSE)) clicked(p);
                spectrum(b, *e, view, 584, 96);
            });
            device::module(row, "SUPPRESS", PEQ_PLUSHEN, 256, 120, [&](gui::Ui&, gui::Ui& b) {
                bool pick = false;
                device::segmented(b, device::key(p.insert, "mode"), e->mode, std::span<const plushen::PlushenMode>(MODES),
                                  [](plushen::PlushenMode m) { return plushen::mode_names[std::size_t(m)]; }, nullptr,
                                  PEQ_PLUSHEN, 240, pick);
                if (pick) clicked(p);
                knobs(b, p, "sup", PEQ_PLUSHEN, {{"Depth", 0, amount}, {"Sharpness", 0, amount}, {"Selectivity", 0, amount}});
            });
        });
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "SPEED & RANGE", PEQ_CYAN, 380, 110, [&](gui::Ui&, gui::Ui& b) {
                knobs(b, p, "spd", PEQ_CYAN,
                      {{"Attack", 0, device::fmt::ms1}, {"Release"}, {"Max cut", 0, fmt::db}, {"Tilt", 0, device::fmt::signed_db},
                       {"Low"}, {"High"}});
            });
            device::module(row, "BAND", PEQ_PLUSHEN, 212, 110, [&](gui::Ui& head, gui::Ui& b) {
                plushen::SensBand& band = e->bands[std::size_t(sel)];
                if (device::toggle(head, device::key(p.insert, "band-on"), band.on, "", PEQ_PLUSHEN)) clicked(p);
                std::int32_t shown = sel + 1;
                if (device::stepper(head, device::key(p.insert, "band-pick"), shown, 1, 4,
                                    [](std::int32_t n) { return "BAND " + std::to_string(n); }, 90))
                    sel = shown - 1;
                const std::uint32_t i = std::uint32_t(sel);
                knobs(b, p, "band", PEQ_PLUSHEN,
                      {{"Freq", i}, {"Sensitivity", i, device::fmt::signed_db}, {"Width", i, [](float v) { return text_of("Q %.1f", v); }}});
            });
            device::module(row, "STEREO & OUTPUT", PEQ_VIOLET, 264, 110, [&](gui::Ui& head, gui::Ui& b) {
                bool pick = false;
                device::segmented(head, device::key(p.insert, "stereo"), e->stereo, std::span<const plushen::PlushenStereo>(STEREO),
                                  [](plushen::PlushenStereo s) { return s == plushen::PlushenStereo::LeftRight ? "L/R" : "M/S"; },
                                  nullptr, PEQ_VIOLET, 90, pick);
                if (pick) clicked(p);
                knobs(b, p, "st", PEQ_VIOLET,
                      {{"Link"},
                       {"Balance", 0, [](float v) {
                            if (std::abs(v) < 0.01f) return std::string("centre");
                            return text_of("%.0f", std::abs(v) * 100.0) + (v < 0 ? "% L" : "% R");
                        }},
                       {"Mix"},
                       {"Trim", 0, device::fmt::signed_db}});
            });
            device::module(row, "RESOLUTION", device::shade(100), 96, 110, [&](gui::Ui&, gui::Ui& b) {
                std::int32_t r = std::int32_t(e->resolution);
                if (device::stepper(b, device::key(p.insert, "res"), r, 0, 2,
                                    [](std::int32_t n) { return std::string(plushen::resolution_names[std::size_t(n)]); }, 80)) {
                    e->resolution = plushen::PlushenResolution(r);
                    clicked(p);
                }
            });
        });
    });
}

}  // namespace fxui
