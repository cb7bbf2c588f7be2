// The utility editors: gain (level, balance, width and the channel switches)
// and the tuner (the pitch the running tuner hears, as a needle or a strobe,
// against the strings of the chosen tuning).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba UTL_GAIN{0x46, 0xD2, 0xF0, 255};
constexpr gui::Rgba UTL_TUNER{0x78, 0xE6, 0x96, 255};
constexpr gui::Rgba UTL_STEREO{0xAF, 0x78, 0xFF, 255};


}  // namespace

std::optional<TunerReading> tuner_reading(std::uint64_t insert, float ref_hz) {
    std::vector<float> x(2048);
    const auto rate = tuner::snapshot(insert, x);
    if (!rate) return std::nullopt;
    // the ring holds every fourth sample of the writer's rate
    const auto pitch = tuner::detect(x, double(*rate) / 4.0, 30.0, 1500.0);
    if (!pitch || pitch->confidence < 0.5) return std::nullopt;
    const double ref = std::clamp(double(ref_hz), 400.0, 480.0);
    const double midi = 69.0 + 12.0 * std::log2(pitch->hz / ref);
    const int note = int(std::lround(midi));
    return TunerReading{pitch->hz, note, float((midi - note) * 100.0)};
}

std::string pan_text(float v) {
    if (std::abs(v) < 0.005f) return "C";
    return (v < 0 ? "L" : "R") + text_of("%.0f", double(std::abs(v)) * 100.0);
}
std::string width_text(float v) { return v < 0.005f ? std::string("Mono") : text_of("%.0f%%", double(v * 100.0f)); }

void gain_editor(gui::Ui& ui, Panel& p) {
    gain::GainParams* e = p.fx.get<gain::GainParams>();
    if (!e) return;
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "LEVEL", UTL_GAIN, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                stereo_field(b, UTL_GAIN, b.available().x, 46, e->width);
                device::dials(b, device::key(p.insert, "g"), UTL_GAIN, p.changed, p.finished,
                              {{"Gain", e->gain_db, device::fmt::signed_db, -48, 24, 0, false},
                               {"Pan", e->pan, pan_text, -1, 1, 0, false},
                               {"Width", e->width, width_text, 0, 2, 1, false}});
            });
            device::module(row, "POLARITY", UTL_STEREO, 160, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Flip a side's phase, or swap the sides");
                b.add_space(14);
                if (device::toggle(b, device::key(p.insert, "il"), e->invert_l, "\u00D8 Left", UTL_STEREO)) clicked(p);
                if (device::toggle(b, device::key(p.insert, "ir"), e->invert_r, "\u00D8 Right", UTL_STEREO)) clicked(p);
                if (device::toggle(b, device::key(p.insert, "sw"), e->swap, "Swap L/R", UTL_STEREO)) clicked(p);
                bool mono = e->width < 0.005f;
                if (device::toggle(b, device::key(p.insert, "mo"), mono, "Mono", UTL_STEREO)) {
                    e->width = mono ? 0.0f : 1.0f;
                    clicked(p);
                }
            });
        });
    });
}

void tuner_editor(gui::Ui& ui, Panel& p) {
    tuner::TunerParams* e = p.fx.get<tuner::TunerParams>();
    if (!e) return;
    ui.ctx().request_repaint_after(0.04);
    const std::optional<TunerReading> reading = tuner_reading(p.insert, e->ref_hz);
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "PITCH", UTL_TUNER, 460, 150, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "strobe"), e->strobe, "Strobe", UTL_TUNER)) clicked(p);
                const device::Screen s = device::screen(b, 444, 120);
                const gui::Rect r = s.rect.shrink(8);
                const gui::Painter pp = b.painter().with_clip(s.rect);
                const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
                const gui::Rgba c = skin::ON ? skin::current().screen : UTL_TUNER;
                const float cents = reading ? std::clamp(reading->cents, -50.0f, 50.0f) : 0.0f;
                const bool in_tune = reading && std::abs(reading->cents) < 3.0f;
                if (e->strobe) {
                    // bands that drift by the error: still when in tune
                    const float shift = float(std::fmod(double(b.ctx().input().time) * cents * 0.8, 24.0));
                    for (int i = -1; i < int(r.width() / 12) + 1; ++i) {
                        const float x = r.min.x + float(i) * 24.0f + shift;
                        pp.rect_filled({{std::max(r.min.x, x), r.min.y + 30}, {std::min(r.max.x, x + 12), r.min.y + 60}}, {},
                                       reading ? c : device::shade(60));
                    }
                } else {
                    // the needle swings ±50 cents over ±60 degrees from the bottom centre
                    const gui::Vec2 pivot{r.center().x, r.max.y - 4};
                    for (int m = -50; m <= 50; m += 10) {
                        const double a = (double(m) / 50.0 * 60.0 - 90.0) * PI / 180.0;
                        const gui::Vec2 dir{float(std::cos(a)), float(std::sin(a))};
                        pp.line(pivot + dir * 92.0f, pivot + dir * (m == 0 ? 80.0f : 86.0f), {1.5f, device::shade(m == 0 ? 180 : 90)});
                    }
                    const double a = (double(cents) / 50.0 * 60.0 - 90.0) * PI / 180.0;
                    const gui::Vec2 tip = pivot + gui::Vec2{float(std::cos(a)), float(std::sin(a))} * 90.0f;
                    pp.line(pivot, tip, {2.0f, reading ? (in_tune ? c : gui::Rgba{0xFF, 0x8C, 0x5A, 255}) : device::shade(70)});
                }
                const std::string name =
                    reading ? note_name(reading->note) : std::string("\u2013");
                studio::text(cv, {r.min.x + 6, r.min.y + 2}, {studio::HAlign::Left, studio::VAlign::Top}, name,
                             "proportional", 26, reading ? c : device::dim_text());
                studio::text(cv, {r.max.x - 4, r.min.y + 4}, {studio::HAlign::Right, studio::VAlign::Top},
                             reading ? text_of("%.1f Hz", reading->hz) : std::string("no pitch"), "proportional", 11,
                             device::bright_text());
                studio::text(cv, {r.max.x - 4, r.min.y + 20}, {studio::HAlign::Right, studio::VAlign::Top},
                             reading ? text_of("%+.0f ct", reading->cents) : std::string(), "proportional", 11, device::text());
            });
            device::module(row, "TUNING", UTL_TUNER, 300, 150, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "mute"), e->mute, "Mute", UTL_TUNER)) clicked(p);
                std::int32_t t = std::int32_t(std::min<std::size_t>(e->tuning, tuner::tuning_count - 1));
                if (device::stepper(b, device::key(p.insert, "tuning"), t, 0, std::int32_t(tuner::tuning_count) - 1,
                                    [](std::int32_t n) { return std::string(tuner::tunings[std::size_t(n)].name); }, 200)) {
                    e->tuning = std::uint8_t(t);
                    clicked(p);
                }
                // the strings, the one nearest the heard pitch lit
                const tuner::Tuning& tu = tuner::tuning_of(e->tuning);
                std::string strings;
                for (std::size_t i = 0; i < tu.count; ++i) {
                    const int n = tu.strings[i];
                    const bool lit = reading && reading->note == n;
                    strings += (i ? "  " : "") + std::string(lit ? "[" : "") + note_name(n) + (lit ? "]" : "");
                }
                note(b, tu.count ? strings : std::string("every note"), 284, 11, true);
                knobs(b, p, "ref", UTL_TUNER, {{"Reference", 0, [](float v) { return text_of("A4 %.1f Hz", v); }}});
            });
        });
    });
}

std::string note_name(int midi) {
    const int pc = ((midi % 12) + 12) % 12;
    const int octave = (midi - pc) / 12 - 1;  // rounded down: 69 is A4, 40 is E2
    return std::string(tuner::note_names[std::size_t(pc)]) + std::to_string(octave);
}

}  // namespace fxui
