// The mixer window's frame on the CPU side, without a window: every strip of
// the demo song and of a 200-track project drawn at 1920 x 1080 with lit
// meters, as the frame loop draws it 60 times a second while playing; and a
// tablet's pass of an insert's editor (layout, messages, compression), as
// the remote runs it up to 30 times a second while the editor animates.
#include <benchmark/benchmark.h>

#include "project_setup.hpp"
#include "app/app.hpp"
#include "app/demo.hpp"
#include "big_project.hpp"
#include "fx/insert.hpp"
#include "gui_frame.hpp"
#include "quiet_app.hpp"
#include "tablet/pump.hpp"
#include "ui/gui/ui.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/remote_panel.hpp"
#include "ui/themes.hpp"

namespace {

void mixer_frame(benchmark::State& st, model::Project project) {
    app::App a(benchapp::quiet());
    setup::project(a) = std::move(project);
    benchgui::Frames f({1920, 1080}, {700, 600});
    const std::size_t channels = setup::project(a).tracks.size() + setup::project(a).buses.size() + 1;
    f.time(st, [&](gui::Ui& ui) {
        // the levels the frame loop takes from the engine
        a.node_peaks.assign(channels, {0.5f, 0.4f});
        mixer::mixer(a, ui, {{0, 0}, f.in.screen}, f.theme, nullptr);
    });
}

void mixer_demo_song(benchmark::State& st) { mixer_frame(st, demo::project(48000)); }
BENCHMARK(mixer_demo_song)->Unit(benchmark::kMicrosecond);

void mixer_200_tracks(benchmark::State& st) { mixer_frame(st, big_project()); }
BENCHMARK(mixer_200_tracks)->Unit(benchmark::kMicrosecond);

// Every pass a drawn one: the clock moves on past the wake each time. The
// tablet is 1280 CSS pixels wide at two device pixels a point.
void tablet_pass(benchmark::State& st, const char* kind) {
    app::App a(benchapp::quiet());
    remote_panel::install();
    const auto track = setup::project(a).add_track();
    a.add_insert(model::NodeTrack{track}, *insert::Fx::of_kind(kind));
    remote::Hub h;  // no tablet connected: what is sent is dropped after it is built
    remote::Client c;
    c.show = remote::ShowInsert{model::NodeTrack{track}, setup::project(a).track(track)->ch.inserts.back().id};
    c.w = 1280;
    c.h = 800;
    double now = 1.0;
    for (int i = 0; i < 12; ++i, now += 0.04) {
        c.wake = now;
        remote::panel_pass(a, h, c, now);  // the zoom fitted and the glyphs drawn
    }
    for (auto _ : st) {
        c.wake = now;
        remote::panel_pass(a, h, c, now);
        now += 0.04;
    }
    st.counters["zoom"] = c.zoom;
}

void tablet_pass_gain(benchmark::State& st) { tablet_pass(st, "Gain"); }
void tablet_pass_glimmerloom(benchmark::State& st) { tablet_pass(st, "Glimmerloom"); }
BENCHMARK(tablet_pass_gain)->Unit(benchmark::kMicrosecond);
BENCHMARK(tablet_pass_glimmerloom)->Unit(benchmark::kMicrosecond);

}  // namespace
