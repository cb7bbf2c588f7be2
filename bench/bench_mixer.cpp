// The mixer window's frame on the CPU side, without a window: every strip of
// the demo song and of a 200-track project drawn at 1920 x 1080 with lit
// meters, as the frame loop draws it 60 times a second while playing.
#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "app/demo.hpp"
#include "big_project.hpp"
#include "gui_frame.hpp"
#include "quiet_app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/themes.hpp"

namespace {

void mixer_frame(benchmark::State& st, model::Project project) {
    app::App a(benchapp::quiet());
    a.project = std::move(project);
    benchgui::Frames f({1920, 1080}, {700, 600});
    const std::size_t channels = a.project.tracks.size() + a.project.buses.size() + 1;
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

}  // namespace
