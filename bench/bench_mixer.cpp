// The mixer window's frame on the CPU side, without a window: every strip of
// the demo song and of a 200-track project drawn at 1920 x 1080 with lit
// meters, as the frame loop draws it 60 times a second while playing.
#include <benchmark/benchmark.h>

#include "app/app.hpp"
#include "app/demo.hpp"
#include "big_project.hpp"
#include "ui/gui/ui.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/themes.hpp"

namespace {

void mixer_frame(benchmark::State& st, model::Project project) {
    app::App::Options o;
    o.start_audio = false;
    o.connect_midi = false;
    o.start_screen = false;
    app::App a(std::move(o));
    a.project = std::move(project);
    gui::Context ctx;
    ctx.fonts().add_defaults();
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    gui::Input in;
    in.screen = {1920, 1080};
    in.pointer = gui::Vec2{700, 600};
    gui::RecordingSink sink;
    std::size_t triangles = 0;
    const std::size_t channels = a.project.tracks.size() + a.project.buses.size() + 1;
    for (auto _ : st) {
        // the levels the frame loop takes from the engine
        a.node_peaks.assign(channels, {0.5f, 0.4f});
        sink.entries.clear();
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        gui::Ui ui(ctx, gui::Painter(sink, {{0, 0}, in.screen}), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
        mixer::mixer(a, ui, {{0, 0}, in.screen}, t, nullptr);
        ctx.end_frame();
        triangles = sink.triangles();
        benchmark::DoNotOptimize(triangles);
    }
    st.counters["triangles"] = static_cast<double>(triangles);
}

void mixer_demo_song(benchmark::State& st) { mixer_frame(st, demo::project(48000)); }
BENCHMARK(mixer_demo_song)->Unit(benchmark::kMicrosecond);

void mixer_200_tracks(benchmark::State& st) { mixer_frame(st, big_project()); }
BENCHMARK(mixer_200_tracks)->Unit(benchmark::kMicrosecond);

}  // namespace
