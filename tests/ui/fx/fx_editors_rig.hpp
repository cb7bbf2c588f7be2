// The effect editors in a headless harness, shared by the editors' tests of
// every effect family: a sine's level measured through a running insert, and
// the rig that draws an editor and turns its knobs.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "../gui/harness.hpp"
#include "fx/delay/echo.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "fx/eq/eq.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "eq_scale.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/panels.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/rows.hpp"

namespace fxeditors_test {

using gui::Vec2;
constexpr float RATE = 48000.0f;
constexpr double PI = 3.14159265358979323846;

// The level in dB of the sine at `hz` after `fx`'s running state: the
// amplitude found by correlation over the last whole cycles of a second.
inline double gain_db(const insert::Fx& fx, double hz, double amp = 0.25, std::uint64_t id = 0) {
    auto st = insert::build_state(fx, std::uint32_t(RATE), nullptr);
    EXPECT_TRUE(st);
    if (!st) return 0;
    insert::FxSlot slot;
    slot.current = std::move(st);
    slot.wet = 1.0f;
    auto scratch = insert::FxScratch::make(512);
    const std::size_t total = std::size_t(RATE * 0.6);
    std::vector<float> l(total), r(total);
    for (std::size_t i = 0; i < total; ++i) l[i] = r[i] = float(amp * std::sin(2 * PI * hz * double(i) / RATE));
    for (std::size_t at = 0; at < total; at += 512) {
        const std::size_t n = std::min<std::size_t>(512, total - at);
        slot.process_fx(id, true, fx, l.data() + at, r.data() + at, n, scratch, nullptr, nullptr, RATE, 120.0);
    }
    const std::size_t cycles = std::size_t(0.25 * hz) + 1;
    const std::size_t len = std::size_t(std::lround(double(cycles) * RATE / hz));
    double si = 0, co = 0;
    for (std::size_t i = total - len; i < total; ++i) {
        const double ph = 2 * PI * hz * double(i) / RATE;
        si += l[i] * std::sin(ph);
        co += l[i] * std::cos(ph);
    }
    const double a = 2.0 * std::sqrt(si * si + co * co) / double(len);
    return 20.0 * std::log10(a / amp);
}

struct Rig : harness::Harness {
    std::uint64_t id = 77;
    insert::Fx fx;
    bool changed = false, finished = false;
    explicit Rig(insert::Fx f) : fx(std::move(f)) { in.screen = {1400, 700}; }
    void draw_once() {
        frame([&](gui::Ui& ui) {
            fxui::Panel p{id, fx, RATE};
            fxui::editor_for(fx.kind())(ui, p);
            changed |= p.changed;
            finished |= p.finished;
        });
    }
    // Looks for the control that moves `value` by hovering each control (then
    // each point of a grid) and turning the wheel there; where it first
    // moved, or none.
    std::optional<Vec2> find(const std::function<float()>& value) {
        return harness::wheel_point(*this, [&] { draw_once(); }, value, {{10, 40}, {1200, 420}}, {20, 16});
    }
    void drag(Vec2 from, Vec2 by) {
        move(from);
        draw_once();
        press();
        draw_once();
        for (int i = 1; i <= 8; ++i) {
            move(from + by * (float(i) / 8.0f));
            draw_once();
        }
        release();
        draw_once();
    }
};

}  // namespace fxeditors_test
