// The tape machine's editor: the speed and saturation it records with, its
// movement (wow, flutter, hiss) and its playback tone.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "fx/delay/tape.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/finish.hpp"
#include "ui/studio.hpp"

namespace fxui {

namespace {

constexpr gui::Rgba TAPE_ACCENT{0xE6, 0xAF, 0x5F, 255};
constexpr gui::Rgba TAPE_TONE{0x46, 0xD2, 0xF0, 255};
constexpr gui::Rgba TAPE_MOTION{0xAF, 0x78, 0xFF, 255};

}  // namespace

std::string drive_db_text(float v) { return text_of("%+.0f dB", double(v)); }

namespace tape {

// Samples the transfer at 61 inputs from -1 to 1. Subtracting tanh(b) brings the curve back
// through zero at zero input, and dividing by k, the slope there, gives quiet signals a gain of 1,
// so what is left to see is the bending. k must not be 0.
std::vector<gui::Vec2> curve_points(double g, double b, double k, const gui::Rect& r) {
    std::vector<gui::Vec2> pts;
    pts.reserve(61);
    const double mid = (r.min.y + r.max.y) / 2.0, h = r.max.y - r.min.y;
    for (int j = 0; j <= 60; ++j) {
        const double a = j / 30.0 - 1.0;
        // An output of 1.5 reaches the top edge of r and -1.5 the bottom one. With g = 1, k = 1
        // and no bias, full input gives tanh(1) = 0.76, which lies 0.25 of the height above the
        // middle.
        const double v = std::clamp((std::tanh(b + g * a) - std::tanh(b)) / k, -1.5, 1.5);
        pts.push_back({float(r.min.x + (a + 1.0) / 2.0 * (r.max.x - r.min.x)), float(mid + h * (v / -1.5) * 0.5)});
    }
    return pts;
}

}  // namespace tape

void tape_editor(gui::Ui& ui, Panel& p) {
    fx_master::TapeParams* e = p.fx.get<fx_master::TapeParams>();
    if (!e) return;
    static constexpr std::array<fx_master::TapeSpeed, 3> SPEEDS{fx_master::TapeSpeed::Slow, fx_master::TapeSpeed::Medium,
                                                               fx_master::TapeSpeed::Fast};
    frame(ui, p, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            device::module(row, "RECORD", TAPE_ACCENT, 304, 178, [&](gui::Ui&, gui::Ui& b) {
                bool pick = false;
                device::segmented(b, device::key(p.insert, "speed"), e->speed, std::span<const fx_master::TapeSpeed>(SPEEDS),
                                  [](fx_master::TapeSpeed s) { return fx_master::tape_speed_labels[std::size_t(s)]; }, nullptr,
                                  TAPE_ACCENT, 288, pick);
                if (pick) clicked(p);
                // the saturation's transfer, input across and output up, against the straight line
                // of no saturation; the curve keeps the editor's colour on a panel too
                const device::Screen s = device::screen(b, b.available().x, 46);
                const gui::Rect& r = s.rect;
                const gui::Painter pp = b.painter().with_clip(r);
                const float cy = r.center().y, h = r.height();
                // On the curve's scale an output of 1 lies h / 1.5 * 0.5 = h / 3 from the middle,
                // which is where this line ends. If the 1.5 in curve_points changes, these ends
                // must change too.
                studio::pm_line(pp, {r.min.x, cy + h / 3}, {r.max.x, cy - h / 3}, 1.0f, studio::pm(96, 96, 96, 30));
                // Decibels to a linear gain: 6 dB is about 2, 20 dB is 10.
                const double g = std::pow(10.0, double(e->drive_db) / 20.0);
                // The whole travel of the knob moves the working point by no more than 0.35,
                // enough to make the two halves of the curve visibly unequal.
                const double bias = std::clamp(double(e->bias), 0.0, 1.0) * 0.35;
                // The derivative of tanh(bias + g * a) at a = 0. Full bias gives about 0.89 * g,
                // no bias exactly g. Without it the curve would not run along the straight line
                // near the middle.
                const double slope = g * (1.0 - std::tanh(bias) * std::tanh(bias));
                pp.polyline(tape::curve_points(g, bias, slope, r), {1.5f, TAPE_ACCENT});
                knobs(b, p, "r", TAPE_ACCENT, {{"Drive", 0, drive_db_text}, {"Bias"}});
            });
            device::module(row, "TRANSPORT", TAPE_MOTION, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Wow: slow pitch drift. Flutter: fast shimmer");
                b.add_space(50);
                knobs(b, p, "w", TAPE_MOTION, {{"Wow"}, {"Flutter"}, {"Hiss"}});
            });
            device::module(row, "PLAYBACK", TAPE_TONE, 256, 178, [&](gui::Ui&, gui::Ui& b) {
                device::caption(b, "Head bump, then the tape's high roll-off");
                b.add_space(50);
                knobs(b, p, "p", TAPE_TONE, {{"Bump", 0, percent_text}, {"Output", 0, signed_db_text}, {"Mix"}});
            });
        });
    });
}

}  // namespace fxui
