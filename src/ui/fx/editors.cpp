#include "ui/fx/editors.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fx/eq/eq.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/registry.hpp"
#include "ui/fx/shared.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

Editor editor_for(std::string_view kind) {
    if (kind == "Eq") return eq_editor;
    if (kind == "Comp") return comp_editor;
    if (kind == "Limiter") return limiter_editor;
    if (kind == "Echo") return echo_editor;
    if (kind == "Space") return space_editor;
    if (kind == "Nebulo") return nebulo_editor;
    if (kind == "Tape") return tape_editor;
    if (kind == "Phaser") return phaser_editor;
    if (kind == "Flanger") return flanger_editor;
    if (kind == "Chorus") return chorus_editor;
    if (kind == "Ensemble") return ensemble_editor;
    if (kind == "Rotary") return rotary_editor;
    if (kind == "Crusher") return crusher_editor;
    if (kind == "Amp") return amp_editor;
    if (kind == "Pitch") return pitch_editor;
    if (kind == "Tune") return tune_editor;
    if (kind == "Multiband") return multiband_editor;
    if (kind == "Opto") return opto_editor;
    if (kind == "Passive") return passive_editor;
    if (kind == "Plushen") return plushen_editor;
    if (kind == "Gain") return gain_editor;
    if (kind == "Tuner") return tuner_editor;
    if (kind == "AudioUnit") return audio_unit_editor;
    // every other kind with a parameter table: its rows
    if (const insert::EffectKind* k = insert::effect_kind(kind); k && k->params && k->field) return rows_editor;
    return nullptr;
}

// ------------------------------------------------------------ value formats

namespace {
std::string printf1(const char* f, double v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
}  // namespace

namespace fmt {
std::string db(float v) { return printf1("%.1f dB", std::abs(v) < 0.05f ? 0.0 : double(v)); }
std::string gr(float v) { return printf1("%.1f dB", std::max(0.0, double(v))); }
std::string ratio(float v) { return v >= 30.0f ? std::string("\u221E:1") : printf1("%.1f:1", std::max(1.0f, v)); }
std::string lufs(float v) { return !(v > -70.0f) ? std::string("\u2013 LUFS") : printf1("%.1f LUFS", v); }
std::string dbtp(float v) { return !(v > -70.0f) ? std::string("\u2013 dBTP") : printf1("%.1f dBTP", v); }
std::string q(float v) { return printf1("%.2f", v); }
std::string ms(float v) {
    if (v >= 1000.0f) return printf1("%.2f s", v / 1000.0);
    if (v < 10.0f) return printf1("%.1f ms", v);
    return printf1("%.0f ms", v);
}
}  // namespace fmt

// ------------------------------------------------------------ frame

void frame(gui::Ui& ui, Panel& panel, std::string_view badge, std::string_view tagline, gui::Rgba accent,
           const std::function<void(gui::Ui&)>& body) {
    const device::Header h{badge, panel.fx.name(), tagline, accent, panel.fx.detail(), {}};
    device::device(ui, h, body);
}

// ------------------------------------------------------------ displays

float shown_reduction(std::uint64_t insert) { return std::max(0.0f, -insert::insert_gr(insert)); }

void gr_meter(gui::Ui& ui, float reduction, float width, float height) {
    ui.vertical([&](gui::Ui& col) {
        const device::Screen s = device::screen(col, width, height);
        const gui::Rect r = s.rect.shrink(3);
        const float f = std::clamp(reduction / 24.0f, 0.0f, 1.0f);
        const gui::Rgba bar = skin::ON ? skin::current().screen : gui::Rgba{0xFF, 0xB0, 0x40, 255};
        if (f > 0) col.painter().rect_filled({r.min, {r.max.x, r.min.y + r.height() * f}}, {}, bar);
        const studio::Canvas cv{col.painter(), col.ctx(), device::plain_theme()};
        const gui::Rect label = col.allocate_space({width, 16});
        studio::text(cv, label.center(), {studio::HAlign::Center, studio::VAlign::Center}, fmt::gr(reduction),
                     "proportional", 11, device::bright_text());
    });
}

namespace {
constexpr double LO = 20.0, HI = 20000.0, RANGE = 18.0;
}

float eq_x(const gui::Rect& r, double hz) {
    return r.min.x + r.width() * float(std::log(hz / LO) / std::log(HI / LO));
}
double eq_hz(const gui::Rect& r, float x) { return LO * std::pow(HI / LO, double(x - r.min.x) / r.width()); }
float eq_y(const gui::Rect& r, double db) { return r.center().y - float(db / RANGE) * r.height() * 0.5f; }
double eq_db(const gui::Rect& r, float y) { return double(r.center().y - y) / (r.height() * 0.5) * RANGE; }

std::vector<gui::Vec2> eq_curve(const eq::Eq& e, double sample_rate, const gui::Rect& r) {
    std::vector<gui::Vec2> pts;
    const int n = std::max(2, int(r.width()));
    pts.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float x = r.min.x + r.width() * float(i) / float(n);
        pts.push_back({x, eq_y(r, eq::response_db(e, sample_rate, eq_hz(r, x)))});
    }
    return pts;
}

}  // namespace fxui
