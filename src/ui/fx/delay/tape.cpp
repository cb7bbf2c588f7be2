// The tape machine's editor: the speed and saturation it records with, its
// movement (wow, flutter, hiss) and its playback tone.
#include <array>
#include <cmath>
#include <span>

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
                // the saturation's transfer: a sine driven into the tape
                const double k = std::pow(10.0, e->drive_db / 20.0) * (0.6 + 0.8 * e->bias);
                sweep(b, TAPE_ACCENT, 288, 46, 2.0, [&](double t) {
                    return 0.5 + 0.45 * std::tanh(k * std::sin(PI * t)) / std::tanh(k);
                });
                knobs(b, p, "sat", TAPE_ACCENT, {{"Drive", 0, signed_db_text}, {"Bias"}});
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
