// A sampler track in a headless app, shared by the sampler editors' tests
// and the MIDI effect strip's.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../gui/harness.hpp"
#include "engine/offline.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"
#include "midifx/midifx.hpp"
#include "null_app.hpp"
#include "ui/browser_view.hpp"
#include "ui/instruments/library.hpp"
#include "ui/instruments/midifx_strip.hpp"
#include "ui/instruments/padmora/editor.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/plyra/editor.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "support/project_setup.hpp"

namespace sampler_editors_tests {

using gui::Rect;
using gui::Vec2;
namespace fs = std::filesystem;

constexpr std::int64_t RATE = 48000, BEAT = 24000;

// A track of the given instrument playing a clip of one note on the first
// beat; the track selected.
struct Rig {
    nullapp::Scope s{"sampler-editors"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    std::uint64_t track = 0;
    explicit Rig(instrument::Instrument inst, std::uint8_t note = 60) {
        setup::project(*a).sample_rate = RATE;
        track = setup::project(*a).add_instrument_track(std::move(inst));
        model::Clip c;
        c.id = setup::project(*a).next_id++;
        c.len = 4 * BEAT;
        c.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{note, 100, 0, BEAT}});
        setup::project(*a).track(track)->clips.push_back(c);
        a->selected_track = track;
        setup::commit(*a);
        h.in.screen = {1400, 800};
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    void frame() {
        h.frame([&](gui::Ui& ui) { instrument_ui::instrument_panel(*a, ui, track); });
    }
    double rms() const {
        const auto caps = engine::bounce_tracks(a->project, {track}, 0, BEAT, false);
        double sum = 0;
        for (const float v : caps.at(0).left) sum += double(v) * v;
        return std::sqrt(sum / double(caps.at(0).left.size()));
    }
    void settle() {
        for (int i = 0; i < 2000 && a->loading > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            a->take_jobs();
        }
    }
    // The first point (scanned over the area) where the wheel moves the value.
    std::optional<Vec2> wheel_target(const std::function<float()>& value, Rect area) {
        const auto at = harness::wheel_point(h, [&] { frame(); }, value, area, {14, 12});
        if (at) a->session.undo();  // what the wheel moved goes back
        return at;
    }
};

// A sine of a second as a project source, decoded.
inline std::uint64_t tone_source(model::Project& p, const char* name) {
    std::vector<float> wave(static_cast<std::size_t>(RATE));
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = 0.5f * std::sin(float(i) * 0.05f);
    return p.add_source("", std::make_shared<const model::Audio>(model::Audio::make(name, {std::move(wave)})));
}

}  // namespace sampler_editors_tests
