// The effect editors drawn straight from their kind on a record of their
// own, shared by the boxes' tests of every effect family.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../gui/harness.hpp"
#include "fx/amp/amp.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/insert.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/kit/device.hpp"

namespace fxboxes_test {

using gui::Vec2;
constexpr float RATE = 48000.0f;

// An editor drawn straight from its kind on a record of its own.
struct Editor {
    harness::Harness h;
    insert::Fx fx;
    std::uint64_t id = 77;
    bool changed = false, finished = false;
    const space::ImpulseCache* impulses = nullptr;
    explicit Editor(insert::Fx f) : fx(std::move(f)) { h.in.screen = {1400, 900}; }
    void draw() {
        changed = finished = false;
        h.frame([&](gui::Ui& ui) {
            fxui::Panel p{id, fx, RATE};
            p.impulses = impulses;
            fxui::editor_for(fx.kind())(ui, p);
            changed = p.changed;
            finished = p.finished;
        });
    }
    // Clicks at each control the editor lays out, then at each point of a
    // grid over it, the record put back after each, until a click makes
    // `hit` true; where it did.
    std::optional<Vec2> click_where(const std::function<bool(const insert::Fx&)>& hit, float step = 10) {
        const insert::Fx start = fx;
        auto probe = [&](Vec2 at) {
            click(at);  // (a second apart: no two probes make a double-click)
            const bool found = hit(fx);
            const bool flagged = finished;
            fx = start;
            if (found) {
                EXPECT_TRUE(flagged) << "a click is a whole gesture";
            }
            return found;
        };
        const gui::Rect area{{10, 40}, {1000, 700}};
        for (const Vec2 c : harness::control_points(h, [&] { draw(); }, area, false))
            if (probe(c)) return c;
        for (float y = area.min.y; y < area.max.y; y += step)
            for (float x = area.min.x; x < area.max.x; x += step)
                if (probe({x, y})) return Vec2{x, y};
        return std::nullopt;
    }
    void click(Vec2 at) {
        h.move(at);
        draw();
        h.press();
        draw();
        h.release();
        draw();
        h.in.time += 1.0;
    }
};

}  // namespace fxboxes_test
