// The echo's editor: the delay time (a note value with its feel, or free
// milliseconds), the repeats, the character of the line and its movement.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "fx/delay/echo.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba ECHO_ACCENT{0x96, 0xE2, 0x8C, 255};

constexpr std::array<echo::Note, 6> ECHO_NOTES{echo::Note::Whole,  echo::Note::Half,      echo::Note::Quarter,
                                          echo::Note::Eighth, echo::Note::Sixteenth, echo::Note::ThirtySecond};
constexpr std::array<echo::Feel, 3> ECHO_FEELS{echo::Feel::Straight, echo::Feel::Dotted, echo::Feel::Triplet};
constexpr std::array<echo::EchoMode, 3> ECHO_MODES{echo::EchoMode::Tape, echo::EchoMode::Analog, echo::EchoMode::Digital};

const char* note_label(echo::Note n) {
    static constexpr std::array<const char*, 6> names{"1/1", "1/2", "1/4", "1/8", "1/16", "1/32"};
    return names[std::size_t(n) % names.size()];
}

constexpr std::array<double, 6> NOTE_BEATS{4, 2, 1, 0.5, 0.25, 0.125};
constexpr std::array<double, 3> FEEL_FACTOR{1.0, 1.5, 2.0 / 3.0};

// The repeats over time: the dry sound at the left edge, then a bar per
// repeat as loud as it is heard, fainter as the high cut darkens it, rising
// and hanging in turn when they bounce between the sides.
void taps_screen(gui::Ui& b, const echo::Echo& e, double tempo, gui::Rgba colour, float width, float height) {
    const device::Screen s = device::screen(b, width, height);
    const gui::Rect r = s.rect.shrink(6);
    const gui::Painter pp = b.painter().with_clip(s.rect);
    const studio::Canvas cv{pp, b.ctx(), device::plain_theme()};
    const gui::Rgba c = skin::ON ? skin::current().screen : colour;
    const float yc = r.center().y, h = r.height();
    const double t = echo_seconds(e, tempo);
    const double window = std::clamp(8.0 * t, 0.5, 8.0);
    pp.line({r.min.x, yc}, {r.max.x, yc}, {1.0f, gui::Rgba{255, 255, 255, 18}});
    pp.line({r.min.x, yc - 0.45f * h}, {r.min.x, yc + 0.45f * h}, {2.0f, gui::Rgba{255, 255, 255, 90}});
    const double bright = std::pow(std::clamp(e.high_cut_hz / 20000.0, 0.05, 1.0), 0.3);
    const float spread = std::clamp(e.width, 0.3f, 1.0f);
    const std::vector<Tap> taps = echo_taps(e, tempo, window);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const float x = r.min.x + r.width() * float(taps[i].t / window);
        const double shade = std::max(std::pow(bright, double(i + 1)), 0.25);
        const auto mixc = [&](std::uint8_t ch, int base) {
            return std::uint8_t(std::clamp<long>(std::lround((ch - base) * shade + base), 0, 255));
        };
        const gui::Rgba bar{mixc(c.r, 40), mixc(c.g, 40), mixc(c.b, 46), 230};
        const float p = std::max(h * float(std::min(taps[i].level, 1.0)) * 0.45f, 1.0f);
        float top = yc - spread * p, bottom = yc + spread * p, dot = top;
        if (e.ping_pong) {
            const bool rising = i % 2 == 0;
            top = rising ? yc - p : yc;
            bottom = rising ? yc : yc + p;
            dot = rising ? top : bottom;
        }
        pp.line({x, top}, {x, bottom}, {2.5f, bar});
        pp.circle_filled({x, dot}, 2, bar);
    }
    studio::text(cv, {r.min.x + 4, r.min.y}, {studio::HAlign::Left, studio::VAlign::Top}, "L", "proportional", 9,
                 device::dim_text());
    studio::text(cv, {r.min.x + 4, r.max.y}, {studio::HAlign::Left, studio::VAlign::Bottom}, "R", "proportional", 9,
                 device::dim_text());
    studio::text(cv, {r.max.x, r.min.y}, {studio::HAlign::Right, studio::VAlign::Top}, fmt::ms(float(t * 1000.0)),
                 "proportional", 9.5f, device::text());
}

}  // namespace

double echo_seconds(const echo::Echo& e, double tempo) {
    const double t = e.sync ? 60.0 / std::max(tempo, 1.0) * NOTE_BEATS[std::size_t(e.note) % NOTE_BEATS.size()] *
                                  FEEL_FACTOR[std::size_t(e.feel) % FEEL_FACTOR.size()]
                            : e.time_ms / 1000.0;
    return std::clamp(t, 0.001, 4.0);
}

std::vector<Tap> echo_taps(const echo::Echo& e, double tempo, double window) {
    std::vector<Tap> out;
    const double t = echo_seconds(e, tempo), fb = std::min<double>(e.feedback, 1.2);
    double level = 0.92;
    for (int i = 1; i < 64 && t * i <= window && level >= 0.004; ++i) {
        out.push_back({t * i, level});
        level *= fb;
    }
    return out;
}

void echo_editor(gui::Ui& ui, Panel& p) {
    echo::Echo* e = p.fx.get<echo::Echo>();
    if (!e) return;
    frame(ui, p, "E", "tape, analog and digital delay", ECHO_ACCENT, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "Time", ECHO_ACCENT, 300, 150, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "echo-sync"), e->sync, "SYNC", ECHO_ACCENT)) clicked(p);
                bool pick = false;
                if (e->sync) {
                    device::segmented(b, device::key(p.insert, "echo-note"), e->note, std::span<const echo::Note>(ECHO_NOTES),
                                      note_label, nullptr, ECHO_ACCENT, 284, pick);
                    device::segmented(b, device::key(p.insert, "echo-feel"), e->feel, std::span<const echo::Feel>(ECHO_FEELS),
                                      [](echo::Feel f) { return echo::feel_names[std::size_t(f)]; }, nullptr, ECHO_ACCENT, 284,
                                      pick);
                } else {
                    device::dials(b, device::key(p.insert, "echo-time"), ECHO_ACCENT, p.changed, p.finished,
                                  {{"Time", e->time_ms, fmt::ms, 1, 4000, 375, true}});
                }
                device::dials(b, device::key(p.insert, "echo-offset"), ECHO_ACCENT, p.changed, p.finished,
                              {{"Offset", e->offset_ms, fmt::ms, 0, 50, 0, false}});
                if (pick) clicked(p);
                taps_screen(b, *e, p.tempo, ECHO_ACCENT, 284, 46);
            });
            device::module(row, "Repeats", ECHO_ACCENT, 260, 150, [&](gui::Ui& head, gui::Ui& b) {
                if (device::toggle(head, device::key(p.insert, "echo-pp"), e->ping_pong, "PING-PONG", ECHO_ACCENT)) clicked(p);
                device::dials(b, device::key(p.insert, "echo-rep"), ECHO_ACCENT, p.changed, p.finished,
                              {{"Feedback", e->feedback, device::fmt::percent, 0, 1.2f, 0.35f, false},
                               {"Mix", e->mix, device::fmt::percent, 0, 1, 0.25f, false},
                               {"Width", e->width, device::fmt::percent, 0, 2, 1, false}});
                if (device::toggle(b, device::key(p.insert, "echo-freeze"), e->freeze, "Freeze", ECHO_ACCENT)) clicked(p);
            });
            device::module(row, "Character", ECHO_ACCENT, 260, 150, [&](gui::Ui&, gui::Ui& b) {
                bool pick = false;
                device::segmented(b, device::key(p.insert, "echo-mode"), e->mode, std::span<const echo::EchoMode>(ECHO_MODES),
                                  [](echo::EchoMode m) { return echo::mode_names[std::size_t(m)]; }, nullptr, ECHO_ACCENT, 244,
                                  pick);
                if (pick) clicked(p);
                band_curve(b, e->low_cut_hz, e->high_cut_hz, gui::Rgba{0x46, 0xD2, 0xF0, 255}, 244, 46);
                device::dials(b, device::key(p.insert, "echo-tone"), ECHO_ACCENT, p.changed, p.finished,
                              {{"Low cut", e->low_cut_hz, device::fmt::hz, 20, 2000, 120, true},
                               {"High cut", e->high_cut_hz, device::fmt::hz, 500, 20000, 6000, true},
                               {"Drive", e->drive, device::fmt::percent, 0, 1, 0.15f, false}});
            });
            device::module(row, "Movement", ECHO_ACCENT, 250, 150, [&](gui::Ui&, gui::Ui& b) {
                device::dials(b, device::key(p.insert, "echo-mod"), ECHO_ACCENT, p.changed, p.finished,
                              {{"Rate", e->mod_rate_hz, device::fmt::hz2, 0.05f, 10, 0.6f, true},
                               {"Depth", e->mod_depth, device::fmt::percent, 0, 1, 0.15f, false}});
                device::dials(b, device::key(p.insert, "echo-duck"), ECHO_ACCENT, p.changed, p.finished,
                              {{"Duck", e->duck, device::fmt::percent, 0, 1, 0, false},
                               {"Diffusion", e->diffusion, device::fmt::percent, 0, 1, 0, false}});
            });
        });
    });
}

}  // namespace fxui
