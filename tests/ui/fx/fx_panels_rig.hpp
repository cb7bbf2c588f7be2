// The effect editors in their insert's window, shared by the panels' tests
// of every effect family: signals rendered through a running insert and
// measured, the window driven headless, and the faces that open a list.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../au/au_support.hpp"
#include "../gui/harness.hpp"
#include "app/app.hpp"
#include "edit/session.hpp"
#include "fx/amp/amp.hpp"
#include "fx/delay/echo.hpp"
#include "fx/delay/tape.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/pitch/pitch.hpp"
#include "fx/registry.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"
#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"
#include "null_app.hpp"
#include "ui/fx/editors.hpp"
#include "ui/fx/host.hpp"
#include "ui/fx/panels.hpp"
#include "ui/fx/shared.hpp"
#include "ui/instruments/gear/hw_layouts.hpp"
#include "ui/kit/rows.hpp"
#include "support/project_setup.hpp"

namespace fxpanels_test {

using gui::Vec2;
constexpr std::uint32_t RATE = 48000;
constexpr double PI = 3.14159265358979323846;

using Signal = std::function<float(std::size_t)>;

// A chord of four sines across the spectrum, each at -22 dBFS.
inline float chord(std::size_t i) {
    const double t = double(i) / RATE;
    double v = 0;
    for (double hz : {110.0, 440.0, 1760.0, 5000.0}) v += 0.08 * std::sin(2 * PI * hz * t);
    return float(v);
}

// The left channel of `seconds` of the signal through the running effect.
inline std::vector<float> render(const insert::Fx& fx, const Signal& in, double seconds = 0.6, std::uint64_t id = 0) {
    const insert::ImpulseLoader loader = [](const insert::ImpulseSource& s) { return space::load_impulse(s, RATE); };
    auto st = insert::build_state(fx, RATE, loader);
    EXPECT_TRUE(st) << fx.kind();
    if (!st) return {};
    insert::FxSlot slot;
    slot.current = std::move(st);
    slot.wet = 1.0f;
    auto scratch = insert::FxScratch::make(512);
    const std::size_t total = std::size_t(RATE * seconds);
    std::vector<float> l(total), r(total);
    for (std::size_t i = 0; i < total; ++i) l[i] = r[i] = in(i);
    for (std::size_t at = 0; at < total; at += 512) {
        const std::size_t n = std::min<std::size_t>(512, total - at);
        slot.process_fx(id, true, fx, l.data() + at, r.data() + at, n, scratch, nullptr, nullptr, float(RATE), 120.0);
    }
    return l;
}

// How far apart two renders are over their second half: the energy of the
// difference against the energy of the first, in dB.
inline double difference_db(const std::vector<float>& a, const std::vector<float>& b) {
    double diff = 0, base = 0;
    for (std::size_t i = a.size() / 2; i < std::min(a.size(), b.size()); ++i) {
        diff += double(a[i] - b[i]) * double(a[i] - b[i]);
        base += double(a[i]) * double(a[i]);
    }
    return 10.0 * std::log10((diff + 1e-20) / (base + 1e-20));
}

// The level in dB of the sine at `hz` in the last quarter second of a render.
inline double level_db(const std::vector<float>& x, double hz) {
    const std::size_t len = std::size_t(std::lround(std::floor(0.25 * hz) * RATE / hz));
    double si = 0, co = 0;
    for (std::size_t i = x.size() - len; i < x.size(); ++i) {
        const double ph = 2 * PI * hz * double(i) / RATE;
        si += x[i] * std::sin(ph);
        co += x[i] * std::cos(ph);
    }
    return 20.0 * std::log10(2.0 * std::hypot(si, co) / double(len));
}

// An application with one audio track holding the insert, its editor drawn
// through the windows' own path each frame.
struct Window {
    nullapp::Scope scope{"fxpanels"};
    app::App a{scope.quiet()};
    harness::Harness h;
    std::uint64_t track = 0, id = 0;
    explicit Window(insert::Fx fx) {
        h.in.screen = {1400, 760};
        track = setup::project(a).add_track();
        a.add_insert(model::NodeTrack{track}, std::move(fx));
        id = a.project.track(track)->ch.inserts.back().id;
    }
    insert::Fx& fx() { return setup::project(a).track(track)->ch.inserts.back().fx; }
    std::size_t steps() const { return a.session.history.undo_list().size(); }
    bool draw() {
        bool shown = false;
        h.frame([&](gui::Ui& ui) { shown = fxui::show_insert(a, ui, id); });
        return shown;
    }
    // Where turning the wheel first moves the value, scanning the editor;
    // what the wheel changed on the way is undone.
    std::optional<Vec2> find(const std::function<float()>& value) {
        const std::size_t start = steps();
        for (float y = 60; y < 620; y += 22)
            for (float x = 12; x < 1000; x += 28) {
                const float before = value();
                h.move({x, y});
                draw();
                // up, and down for a value already at its top
                for (float turn : {1.0f, -1.0f}) {
                    h.in.wheel = {0, turn};
                    draw();
                    const bool hit = value() != before;
                    while (steps() > start) a.session.undo();
                    if (hit) return Vec2{x, y};
                }
            }
        return std::nullopt;
    }
    void drag(Vec2 from, Vec2 by) {
        h.move(from);
        draw();
        h.press();
        draw();
        for (int i = 1; i <= 8; ++i) {
            h.move(from + by * (float(i) / 8.0f));
            draw();
        }
        h.release();
        draw();
    }
};

template <class R>
R& rec(insert::Fx& fx) {
    return *fx.get<R>();
}

// The faces in `area` that open a list: each list closed with Escape, which
// leaves the effect as it was; any other change is undone.
template <class Draw>
std::vector<Vec2> list_faces(Window& w, const Draw& draw, gui::Rect area) {
    std::vector<Vec2> faces;
    const auto start = w.fx();
    const std::size_t steps = w.steps();
    for (const Vec2 p : harness::control_points(w.h, draw, area, false)) {
        w.h.click(p, draw);
        if (!w.h.ctx.any_popup()) {
            while (w.steps() > steps) w.a.session.undo();
            continue;
        }
        faces.push_back(p);
        w.h.key(gui::Key::Escape);
        w.h.frame(draw);
        EXPECT_FALSE(w.h.ctx.any_popup()) << "Escape closes the list";
        EXPECT_EQ(w.fx(), start) << "and changes nothing";
    }
    return faces;
}

}  // namespace fxpanels_test
