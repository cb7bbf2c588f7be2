// The GUI layer's costs on the CPU side, without a window: a frame of the
// main window at 1480 x 920 (a small project, the demo song, 200 tracks),
// text layout with a warm and a cold cache, and the tessellation of 10,000
// shapes.
#include <benchmark/benchmark.h>

#include <string>

#include "app/app.hpp"
#include "app/demo.hpp"
#include "big_project.hpp"
#include "ui/gui/ui.hpp"
#include "ui/main_view.hpp"
#include "ui/themes.hpp"

namespace {

// One frame of the main window (top strip, status line, side strips, dock
// with its channel strips, track list) for a project, in a theme.
void window_frame(benchmark::State& st, model::Project project, const char* theme_key) {
    app::App::Options o;
    o.start_audio = false;
    o.connect_midi = false;
    o.start_screen = false;
    app::App a(std::move(o));
    a.project = std::move(project);
    a.shared->position.store(5 * 96000 + 32000);
    gui::Context ctx;
    ctx.fonts().add_defaults();
    const theme::Theme& t = theme::THEMES[*theme::find(theme_key)];
    gui::Input in;
    in.screen = {1480, 920};
    in.pointer = gui::Vec2{700, 300};
    gui::RecordingSink sink;
    std::size_t triangles = 0;
    for (auto _ : st) {
        sink.entries.clear();
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        gui::Ui ui(ctx, gui::Painter(sink, {{0, 0}, in.screen}), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
        ui::main_view(a, ui, t);
        ctx.end_frame();
        triangles = sink.triangles();
        benchmark::DoNotOptimize(triangles);
    }
    st.counters["triangles"] = static_cast<double>(triangles);
}

void main_view_frame(benchmark::State& st) {
    model::Project p = model::Project::make(48000);
    for (int i = 0; i < 12; ++i) p.add_track();  // sixteen tracks: more than fit
    window_frame(st, std::move(p), "slate");
}
BENCHMARK(main_view_frame)->Unit(benchmark::kMicrosecond);

void main_window_demo_song(benchmark::State& st) { window_frame(st, demo::project(48000), "slate"); }
BENCHMARK(main_window_demo_song)->Unit(benchmark::kMicrosecond);

void main_window_200_tracks(benchmark::State& st) { window_frame(st, big_project(), "slate"); }
BENCHMARK(main_window_200_tracks)->Unit(benchmark::kMicrosecond);

void main_window_200_tracks_flat(benchmark::State& st) { window_frame(st, big_project(), "graphite"); }
BENCHMARK(main_window_200_tracks_flat)->Unit(benchmark::kMicrosecond);

void text_layout_warm(benchmark::State& st) {
    gui::Textures tex;
    gui::Fonts f(tex);
    f.add_defaults();
    const std::string line = "Ferrovox \xC2\xB7 Pad \xC2\xB7 -12.0 dB \xC2\xB7 1.1.000";
    f.layout(line, "proportional", 13);
    for (auto _ : st) benchmark::DoNotOptimize(f.layout(line, "proportional", 13));
}
BENCHMARK(text_layout_warm);

void text_layout_cold(benchmark::State& st) {
    gui::Textures tex;
    gui::Fonts f(tex);
    f.add_defaults();
    const std::string line = "Ferrovox \xC2\xB7 Pad \xC2\xB7 -12.0 dB \xC2\xB7 1.1.000";
    f.layout(line, "proportional", 13);  // glyphs rasterised once; the layout itself is redone
    for (auto _ : st) {
        f.clear_cache();
        benchmark::DoNotOptimize(f.layout(line, "proportional", 13));
    }
}
BENCHMARK(text_layout_cold);

void tessellate_10000_shapes(benchmark::State& st) {
    gui::RecordingSink sink;
    gui::Painter p(sink, {{0, 0}, {1480, 920}});
    for (auto _ : st) {
        sink.entries.clear();
        for (int i = 0; i < 10000; ++i) {
            const float x = float(i % 100) * 14, y = float(i / 100) * 9;
            switch (i % 4) {
                case 0: p.rect_filled({{x, y}, {x + 12, y + 8}}, {3, 3, 0, 2}, {200, 80, 60, 255}); break;
                case 1: p.rect_stroke({{x, y}, {x + 12, y + 8}}, gui::Corners::same(2), {1.5f, {255, 255, 255, 200}}); break;
                case 2: p.circle_filled({x + 6, y + 4}, 4, {90, 150, 255, 255}); break;
                default: p.line({x, y}, {x + 12, y + 8}, {1.0f, {255, 255, 255, 255}}); break;
            }
        }
        benchmark::DoNotOptimize(sink.entries.data());
    }
    st.counters["triangles"] = static_cast<double>(sink.triangles());
}
BENCHMARK(tessellate_10000_shapes)->Unit(benchmark::kMillisecond);

}  // namespace
