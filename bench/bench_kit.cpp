// The device panel kit's costs on the CPU side, without a window: a frame
// of the gallery (every control in the plain look and five finishes), a
// frame of a skinned editor of sixty knobs, and the generated textures.
#include <benchmark/benchmark.h>

#include "gui_frame.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/gallery.hpp"
#include "ui/themes.hpp"

namespace {

template <class F>
void frames(benchmark::State& st, F&& draw) {
    benchgui::Frames f;
    kit::Gallery g;
    f.time(st, [&](gui::Ui& ui) { draw(ui, g, f.theme); }, 3);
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
