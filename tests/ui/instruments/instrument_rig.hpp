// A Ferrovox track playing a MIDI clip, and the instrument panel drawn for
// it headless, shared by the panel's tests and the Ferrovox editor's.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "../engine/engine_fixture.hpp"
#include "../gui/harness.hpp"
#include "../zero_cross.hpp"
#include "engine/offline.hpp"
#include "engine/scope.hpp"
#include "instruments/ferrovox/osc.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/wavetable.hpp"
#include "null_app.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/audition.hpp"
#include "ui/instruments/ferrovox/editor.hpp"
#include "ui/instruments/ferrovox/modui.hpp"
#include "ui/instruments/ferrovox/pages.hpp"
#include "ui/instruments/ferrovox/scope.hpp"
#include "ui/instruments/ferrovox/views.hpp"
#include "ui/instruments/panel.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/ferrovox_rows.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/menu_rows.hpp"
#include "ui/studio.hpp"
#include "support/project_setup.hpp"

namespace {

using gui::Rect;
using gui::Vec2;

constexpr std::int64_t RATE = 48000, BEAT = 24000;  // 120 beats a minute

// A Ferrovox track playing a MIDI clip of four bars from frame 0 (a C major
// chord on the first beat, unless the case gives notes), the clip selected.
struct Song {
    nullapp::Scope s{"instrument-editors"};
    std::unique_ptr<app::App> a = std::make_unique<app::App>(s.quiet());
    harness::Harness h;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    std::uint64_t track = 0, clip = 0;
    explicit Song(std::vector<midi::Note> notes = {{60, 100, 0, BEAT}, {64, 100, 0, BEAT}, {67, 100, 0, BEAT}}) {
        setup::project(*a).sample_rate = RATE;
        setup::project(*a).bpm = 120;
        track = setup::project(*a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        model::Clip c;
        c.id = clip = setup::project(*a).next_id++;
        c.len = 16 * BEAT;
        c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
        setup::project(*a).track(track)->clips.push_back(c);
        a->selected_clips = {clip};
        a->selected_track = track;
        setup::commit(*a);
    }
    std::size_t steps() const { return a->session.history.undo_list().size(); }
    const std::vector<midi::Note>& notes() const { return *a->project.track(track)->clips[0].notes; }
    const synth::SynthParams& params() const { return *a->project.track(track)->instrument->record<synth::SynthParams>(); }
};

struct Panel : Song {
    Panel() { h.in.screen = {1400, 560}; }
    explicit Panel(std::vector<midi::Note> notes) : Song(std::move(notes)) { h.in.screen = {1400, 560}; }
    bool shown = false;
    void frame() {
        h.frame([&](gui::Ui& ui) { shown = instrument_ui::instrument_panel(*a, ui, track); });
    }
    // Where the wheel first moves the value, over the given rows of points.
    std::optional<Vec2> find(const std::function<float()>& value, float x0, float x1, float y0, float y1) {
        return harness::wheel_point(h, [&] { frame(); }, value, {{x0, y0}, {x1, y1}}, {14, 12});
    }
    // The track's output over the first beat, its RMS.
    double rms() const {
        const auto caps = engine::bounce_tracks(a->project, {track}, 0, BEAT, false);
        double sum = 0;
        for (const float v : caps.at(0).left) sum += double(v) * v;
        return std::sqrt(sum / double(caps.at(0).left.size()));
    }
};

}  // namespace
