// Helpers of the instruments' scripted scenes and benchmarks: a chord struck
// at once and played through an engine on silent blocks, and a scene's frame
// drawn at a fixed clock time so that its picture is the same in every run.
//
// GUI thread only (`scene`); `play_struck` touches nothing shared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/midi.hpp"
#include "ui/gui/ui.hpp"
#include "ui/instruments/skin_look.hpp"

namespace instrument_ui {

// Runs `block(events, count, index, left, right, frames)` on silent
// 256-frame buffers for `seconds` at 48 kHz, with `keys` struck (velocity
// 110) at the start of the first block and no events after it.
template <class F>
void play_struck(const std::vector<int>& keys, double seconds, F&& block) {
    std::vector<midi::Ev> on;
    for (int k : keys) on.push_back({midi::NOTE_ON, std::uint8_t(k), 110, 0, 0.0f, 0});
    constexpr std::size_t FRAMES = 256;
    std::vector<float> left(FRAMES), right(FRAMES);
    const auto blocks = std::size_t(seconds * 48000 / FRAMES);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        block(b == 0 ? on.data() : nullptr, b == 0 ? on.size() : 0, b, left.data(), right.data(), FRAMES);
    }
}

// One frame of an editor's scripted scene: the record kept in the context's
// memory under `id`, made by `make()` on the first frame, and `draw(record)`
// run as the panel runs it, as at the clock time 20 s: skinned, with the
// skinned look on and the editors' widget style inside the call only, or
// (an editor of its own look) as it is.
template <class P, class Make, class Draw>
void scene(gui::Ui& ui, std::string_view id, Make&& make, Draw&& draw, bool skinned = true) {
    gui::Context& ctx = ui.ctx();
    std::optional<P>& p = ctx.data<std::optional<P>>(gui::Id::root().with(id));
    if (!p) p = make();
    const double real = ctx.input().time;
    ctx.input_to_take().time = 20.0;
    if (skinned)
        ui.scope([&](gui::Ui& e) { skin::with(e, [&] { draw(*p); }); });
    else
        draw(*p);
    ctx.input_to_take().time = real;
}

}  // namespace instrument_ui
