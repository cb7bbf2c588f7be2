// The device panel kit's costs on the CPU side, without a window: a frame
// of the gallery (every control in the plain look and five finishes), a
// frame of a skinned editor of sixty knobs, and the generated textures.
#include <benchmark/benchmark.h>

#include "ui/gui/ui.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/gallery.hpp"
#include "ui/themes.hpp"

namespace {

template <class F>
void frames(benchmark::State& st, F&& draw) {
    gui::Context ctx;
    ctx.fonts().add_defaults();
    gui::Input in;
    in.screen = {1480, 920};
    in.pointer = gui::Vec2{700, 300};
    gui::RecordingSink sink;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    kit::Gallery g;
    auto one = [&] {
        sink.entries.clear();
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        gui::Ui ui(ctx, gui::Painter(sink, {{0, 0}, in.screen}), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
        draw(ui, g, t);
        ctx.end_frame();
    };
    for (int i = 0; i < 3; ++i) one();  // textures made, sizes settled
    for (auto _ : st) one();
    st.counters["triangles"] = static_cast<double>(sink.triangles());
}

void kit_gallery_frame(benchmark::State& st) {
    frames(st, [](gui::Ui& ui, kit::Gallery& g, const theme::Theme& t) { kit::gallery(ui, g, t, 0); });
}
BENCHMARK(kit_gallery_frame)->Unit(benchmark::kMicrosecond);

void kit_sixty_knob_editor_frame(benchmark::State& st) {
    frames(st, [](gui::Ui& ui, kit::Gallery& g, const theme::Theme&) { kit::sixty_knobs(ui, g); });
}
BENCHMARK(kit_sixty_knob_editor_frame)->Unit(benchmark::kMicrosecond);

void kit_grain_texture(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(skin::grain_pixels());
}
BENCHMARK(kit_grain_texture)->Unit(benchmark::kMillisecond);

void kit_wood_texture(benchmark::State& st) {
    const int k = static_cast<int>(st.range(0));
    for (auto _ : st) benchmark::DoNotOptimize(skin::wood_pixels(k));
}
BENCHMARK(kit_wood_texture)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
