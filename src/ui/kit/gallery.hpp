// The kit's gallery: device frames showing every control of the panel kit
// in the plain look and in each panel finish, for scripted pictures
// (TDL_VIEW=kit, kit-2 and kit-rows) and for measuring frame times; and a test editor
// of sixty knobs.
//
// GUI thread only; the shown values live in the caller's `Gallery`.
#pragma once

#include <array>
#include <cstdint>

#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace kit {

// The values the gallery's controls are bound to.
struct Gallery {
    std::array<float, 3> osc{0.35f, 2000.0f, -12.0f};  // level, tone (log), offset (bipolar)
    std::uint8_t wave = 3;
    std::uint8_t filter = 0;
    std::uint8_t mode = 1;
    bool on = true;
    bool off = false;
    std::int32_t voices = 8;
    bool changed = false, finished = false;
};

// One device frame with every control, in the look and finish in force.
void gallery_device(gui::Ui& ui, Gallery& g, std::uint64_t key);
// Page 0: the plain look and finishes 0 to 4; page 1: finishes 5 to 7, the
// finish list open over the last one.
void gallery(gui::Ui& ui, Gallery& g, const theme::Theme& t, int page);
// The rows editors hand to the kit (amp and pedal rows, patch tools,
// wavetables, macro links, chord and pad columns) in a skinned editor, and
// two of the popup lists.
void gallery_rows(gui::Ui& ui, const theme::Theme& t);

}  // namespace kit
