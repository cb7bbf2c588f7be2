// The echo's editor: the delay time (a note value with its feel, or free
// milliseconds), the repeats, the character of the line and its movement.
#include <array>
#include <string>

#include "fx/delay/echo.hpp"
#include "fx/insert.hpp"
#include "ui/fx/panels.hpp"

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

}  // namespace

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
