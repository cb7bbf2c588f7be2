// Helpers of the instruments' scripted scenes and benchmarks: notes struck
// at once, silent blocks run through an engine, and a frame drawn at a fixed
// clock time so that a scene's picture is the same in every run.
//
// GUI thread only (`at_moment`); the others touch nothing shared.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/midi.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// For the scripted scenes and benchmarks: notes struck at once, as an
// engine's event list holds them.
inline std::vector<midi::Ev> struck(const std::vector<int>& keys) {
    std::vector<midi::Ev> on;
    for (int k : keys) on.push_back({midi::NOTE_ON, std::uint8_t(k), 110, 0, 0.0f, 0});
    return on;
}
// Runs `block(index, left, right, frames)` on silent 256-frame buffers for
// `seconds` at 48 kHz.
template <class F>
void run_blocks(double seconds, F&& block) {
    constexpr std::size_t FRAMES = 256;
    std::vector<float> left(FRAMES), right(FRAMES);
    const auto blocks = std::size_t(seconds * 48000 / FRAMES);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        block(b, left.data(), right.data(), FRAMES);
    }
}
// Draws `draw()` as at the clock time `at`: a scripted picture's fixed moment.
template <class F>
void at_moment(gui::Context& ctx, double at, F&& draw) {
    const double real = ctx.input().time;
    ctx.input_to_take().time = at;
    draw();
    ctx.input_to_take().time = real;
}

}  // namespace instrument_ui
