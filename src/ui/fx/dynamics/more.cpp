// The multiband compressor's editor (its crossovers, a column per band and
// each band's reduction as the running effect meters it) and the Doriv
// leveling amplifier's front panel (its controls through the host that maps
// them onto the record).
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba DYN_MULTI{0xFF, 0x78, 0x96, 255};
constexpr gui::Rgba DYN_DORIV{0x96, 0xC8, 0xF0, 255};
constexpr std::array<gui::Rgba, 4> DYN_BAND_COLOURS{gui::Rgba{0xFF, 0x8C, 0x5A, 255}, gui::Rgba{0xFF, 0xC8, 0x50, 255},
                                                gui::Rgba{0x78, 0xDC, 0x8C, 255}, gui::Rgba{0x64, 0xB4, 0xFF, 255}};


}  // namespace

std::array<float, 4> band_reductions(std::uint64_t insert) {
    const auto& m = insert::INSERT_BANDS[insert % insert::INSERT_BANDS.size()];
    std::array<float, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) out[i] = std::max(0.0f, -m[i].load(std::memory_order_relaxed));
    return out;
}

void multiband_editor(gui::Ui& ui, Panel& p) {
    fx_master::MultibandParams* e = p.fx.get<fx_master::MultibandParams>();
    if (!e) return;
    static constexpr std::array<const char*, 4> NAMES{"Low", "Low mid", "High mid", "High"};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "CROSSOVERS", DYN_MULTI, 420, 110, [&](gui::Ui&, gui::Ui& b) {
                // the four bands across the spectrum, each in its colour at its level
                const device::Screen s = device::screen(b, 404, 34);
                const gui::Rect r = s.rect.shrink(2);
                const gui::Painter pp = b.painter().with_clip(s.rect);
                for (std::size_t k = 0; k < 4; ++k) {
                    const float x0 = k == 0 ? r.min.x : eq_x(r, e->split_hz[k - 1]);
                    const float x1 = k == 3 ? r.max.x : eq_x(r, e->split_hz[k]);
                    const float y = std::clamp(eq_y(r, e->bands[k].gain_db), r.min.y + 1, r.max.y - 1);
                    gui::Rgba fill = DYN_BAND_COLOURS[k];
                    fill.a = e->bands[k].mute ? 20 : 70;
                    pp.rect_filled({{x0, r.min.y}, {x1, r.max.y}}, {}, fill);
                    pp.line({x0, y}, {x1, y}, {2.0f, DYN_BAND_COLOURS[k]});
                    if (k) pp.line({x0, r.min.y}, {x0, r.max.y}, {1.0f, device::shade(200)});
                }
                device::dials(b, device::key(p.insert, "splits"), DYN_MULTI, p.changed, p.finished,
                              {{"Low / mid", e->split_hz[0], device::fmt::hz, 40, 500, 120, true},
                               {"Mid", e->split_hz[1], device::fmt::hz, 300, 4000, 1000, true},
                               {"Mid / high", e->split_hz[2], device::fmt::hz, 2000, 16000, 6000, true}});
                // the splits stay in order
                e->split_hz[1] = std::max(e->split_hz[1], e->split_hz[0] * 1.25f);
                e->split_hz[2] = std::max(e->split_hz[2], e->split_hz[1] * 1.25f);
            });
            device::module(row, "REDUCTION", DYN_MULTI, 250, 110, [&](gui::Ui&, gui::Ui& b) {
                const std::array<float, 4> gr = band_reductions(p.insert);
                const std::array<std::string, 4> labels{NAMES[0], NAMES[1], NAMES[2], NAMES[3]};
                reduction_bars(b, DYN_MULTI, 234, 96, gr, labels);
            });
            device::module(row, "TIMING & OUTPUT", DYN_MULTI, 220, 110, [&](gui::Ui&, gui::Ui& b) {
                knobs(b, p, "out", DYN_MULTI, {{"Attack", 0, fmt::ms}, {"Release", 0, fmt::ms}, {"Output", 0, device::fmt::signed_db}});
            });
        });
        body.horizontal([&](gui::Ui& row) {
            for (std::uint32_t i = 0; i < 4; ++i) {
                fx_master::MbBand& band = e->bands[i];
                static constexpr std::array<const char*, 4> TITLES{"LOW", "LOW MID", "HIGH MID", "HIGH"};
                device::module(row, TITLES[i], DYN_BAND_COLOURS[i], 222, 80, [&](gui::Ui& head, gui::Ui& b) {
                    if (device::toggle(head, device::key(p.insert, "mute", std::uint64_t(i)), band.mute, "M", DYN_BAND_COLOURS[i]))
                        clicked(p);
                    if (device::toggle(head, device::key(p.insert, "solo", std::uint64_t(i)), band.solo, "S", DYN_BAND_COLOURS[i]))
                        clicked(p);
                    static constexpr std::array<const char*, 4> IDS{"band0", "band1", "band2", "band3"};
                    knobs(b, p, IDS[i], DYN_BAND_COLOURS[i],
                          {{"Threshold", i, fmt::db}, {"Ratio", i, fmt::ratio}, {"Level", i, device::fmt::signed_db}});
                });
            }
        });
    });
}

// ------------------------------------------------------------ Doriv

namespace doriv {

namespace {

struct Control {
    std::string_view id, label;
    int lo, hi, reset;
    bool centred;
};
constexpr std::array<Control, 7> CONTROLS{{{"limit", "Limit", 0, 1, 0, false},
                                           {"analog", "Analog", 0, 2, 0, false},
                                           {"peak", "Peak Reduction", 0, 1000, 550, false},
                                           {"gain", "Gain", 0, 1000, 271, false},
                                           {"hf", "HF", 0, 100, 50, false},
                                           {"mix", "Mix", 0, 100, 100, false},
                                           {"trim", "Trim", -180, 180, 0, true}}};

const Control* control(std::string_view id) {
    for (const Control& c : CONTROLS)
        if (c.id == id) return &c;
    return nullptr;
}

// The output knob's marks in dB, knob position (0..100) first.
constexpr std::array<std::array<double, 2>, 12> GAIN_DB{{{0, -50.67},
                                                         {10, -20.35},
                                                         {20, -5.03},
                                                         {27.07, 0.0},
                                                         {30, 1.29},
                                                         {40, 4.02},
                                                         {50, 7.06},
                                                         {60, 10.97},
                                                         {70, 16.5},
                                                         {80, 24.52},
                                                         {90, 31.98},
                                                         {100, 38.8}}};

}  // namespace

std::optional<Value> Host::param(std::string_view id) const {
    const Control* c = control(id);
    if (!c) return std::nullopt;
    int v = 0;
    if (id == "limit") v = r.limit ? 1 : 0;
    else if (id == "analog") v = int(r.analog);
    else if (id == "peak") v = int(std::lround(r.peak * 10.0f));
    else if (id == "gain") v = int(std::lround(r.gain * 10.0f));
    else if (id == "hf") v = int(std::lround(r.hf));
    else if (id == "mix") v = int(std::lround(r.mix * 100.0f));
    else if (id == "trim") v = int(std::lround(r.trim_db * 10.0f));
    return Value{c->lo, c->hi, v, std::uint16_t(c->reset), c->centred};
}

void Host::set(std::string_view id, int v) {
    const int pos = std::max(v, 0);
    if (id == "hf") r.hf = float(std::min(pos, 100));
    else if (id == "mix") r.mix = float(std::min(pos, 100)) / 100.0f;
    else if (id == "peak") r.peak = float(std::min(pos, 1000)) / 10.0f;
    else if (id == "gain") r.gain = float(std::min(pos, 1000)) / 10.0f;
    else if (id == "trim") r.trim_db = float(std::clamp(v, -180, 180)) / 10.0f;
    else if (id == "limit") r.limit = v != 0;
    else if (id == "analog") r.analog = opto::Analog(std::min(pos, 2));
}

std::string Host::text(std::string_view id, int v) const {
    if (id == "hf") return std::to_string(v);
    if (id == "mix") return std::to_string(v) + "%";
    if (id == "peak") return text_of("%.1f", v / 10.0);
    if (id == "gain") {
        const double d = std::clamp(v / 10.0, 0.0, 100.0);
        std::size_t k = 0;
        while (k + 2 < GAIN_DB.size() && GAIN_DB[k + 1][0] <= d) ++k;
        const auto& a = GAIN_DB[k];
        const auto& b = GAIN_DB[k + 1];
        const double db = a[1] + (b[1] - a[1]) * (d - a[0]) / (b[0] - a[0]);
        return text_of("%+.1f dB", db);
    }
    if (id == "trim") return text_of("%+.1f dB", v / 10.0);
    if (id == "limit") return v != 0 ? "Limit" : "Compress";
    if (id == "analog") {
        static constexpr std::array<const char*, 3> A{"Off", "50 Hz", "60 Hz"};
        return A[std::size_t(std::clamp(v, 0, 2))];
    }
    return {};
}

std::string Host::name(std::string_view id) const {
    const Control* c = control(id);
    return c ? std::string(c->label) : std::string();
}

std::string title(std::string_view name) {
    if (name.empty()) return "DORIV";
    const std::size_t slash = name.rfind('/');
    std::string t(slash == std::string_view::npos ? name : name.substr(slash + 1));
    for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return t;
}

std::string readout(float gr_db) { return gr_db > -0.05f ? std::string("GR  0.0 dB") : text_of("GR %.1f dB", gr_db); }

}  // namespace doriv

void opto_editor(gui::Ui& ui, Panel& p) {
    opto::OptoParams* e = p.fx.get<opto::OptoParams>();
    if (!e) return;
    doriv::Host host{*e};
    const float gr = insert::insert_gr(p.insert);
    ui.ctx().request_repaint_after(0.04);
    // knobs over the controls' whole integer ranges, their texts from the host
    auto controls = [&](gui::Ui& b, std::string_view section, std::initializer_list<std::string_view> ids) {
        std::vector<std::string> keys, names;
        std::vector<float> values;
        std::vector<doriv::Value> was;
        for (std::string_view id : ids)
            if (const auto v = host.param(id)) {
                keys.emplace_back(id);
                names.push_back(host.name(id));
                values.push_back(float(v->value));
                was.push_back(*v);
            }
        std::vector<device::Dial> dials;
        for (std::size_t i = 0; i < keys.size(); ++i)
            dials.push_back({names[i], values[i],
                             [&host, key = keys[i]](float x) { return host.text(key, int(std::lround(x))); },
                             float(was[i].min), float(was[i].max), float(was[i].reset), false});
        device::dials(b, device::key(p.insert, section), DYN_DORIV, p.changed, p.finished, std::span<device::Dial>(dials));
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (int(std::lround(values[i])) != was[i].value) host.set(keys[i], int(std::lround(values[i])));
    };
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "DORIV", DYN_DORIV, 300, 178, [&](gui::Ui& head, gui::Ui& b) {
                bool limit = e->limit;
                if (device::toggle(head, device::key(p.insert, "limit"), limit, "Limit", DYN_DORIV)) {
                    host.set("limit", limit ? 1 : 0);
                    clicked(p);
                }
                note(b, doriv::readout(-std::max(0.0f, -gr)), 284, 14, true);
                // the reduction as a bar growing leftwards over 20 dB
                const device::Screen s = device::screen(b, 284, 22);
                const gui::Rect r = s.rect.shrink(3);
                const float f = std::clamp(-gr / 20.0f, 0.0f, 1.0f);
                if (f > 0)
                    b.painter().rect_filled({{r.max.x - r.width() * f, r.min.y}, r.max}, {},
                                            skin::ON ? skin::current().screen : DYN_DORIV);
                b.horizontal([&](gui::Ui& r) {
                    std::int32_t analog = std::int32_t(e->analog);
                    if (device::stepper(r, device::key(p.insert, "analog"), analog, 0, 2,
                                        [&](std::int32_t n) { return "Analog " + host.text("analog", n); }, 140)) {
                        host.set("analog", analog);
                        clicked(p);
                    }
                });
            });
            device::module(row, "LEVELING", DYN_DORIV, 340, 178, [&](gui::Ui&, gui::Ui& b) {
                controls(b, "doriv-level", {"peak", "gain"});
            });
            device::module(row, "DETECTOR & OUTPUT", DYN_DORIV, 340, 178, [&](gui::Ui&, gui::Ui& b) {
                controls(b, "doriv-out", {"hf", "mix", "trim"});
            });
        });
    });
}

}  // namespace fxui
