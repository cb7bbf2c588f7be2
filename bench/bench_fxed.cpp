// The insert effects' editors on the CPU side, without a window: one frame
// of an editor of each family (the EQ's and the passive EQ's curves are
// designed afresh every frame; the tuner looks for a pitch in its ring; the
// guitar multi-effect's night sky, loom and cards animate every frame).
#include <benchmark/benchmark.h>

#include "fx/insert.hpp"
#include "gui_frame.hpp"
#include "ui/fx/editors.hpp"

namespace {

void editor_frame(benchmark::State& st, const char* kind) {
    benchgui::Frames f;
    insert::Fx fx = *insert::Fx::of_kind(kind);
    const fxui::Editor editor = fxui::editor_for(kind);
    f.time(
        st,
        [&](gui::Ui& ui) {
            fxui::Panel p{1, fx, 48000.0f};
            editor(ui, p);
        },
        3);
}

void eq_editor_frame(benchmark::State& st) { editor_frame(st, "Eq"); }
void comp_editor_frame(benchmark::State& st) { editor_frame(st, "Comp"); }
void limiter_editor_frame(benchmark::State& st) { editor_frame(st, "Limiter"); }
BENCHMARK(eq_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(comp_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(limiter_editor_frame)->Unit(benchmark::kMicrosecond);

void phaser_editor_frame(benchmark::State& st) { editor_frame(st, "Phaser"); }
void space_editor_frame(benchmark::State& st) { editor_frame(st, "Space"); }
void multiband_editor_frame(benchmark::State& st) { editor_frame(st, "Multiband"); }
void passive_editor_frame(benchmark::State& st) { editor_frame(st, "Passive"); }
void plushen_editor_frame(benchmark::State& st) { editor_frame(st, "Plushen"); }
void tuner_editor_frame(benchmark::State& st) { editor_frame(st, "Tuner"); }
void glimmerloom_editor_frame(benchmark::State& st) { editor_frame(st, "Glimmerloom"); }
BENCHMARK(phaser_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(space_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(multiband_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(passive_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(plushen_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(tuner_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(glimmerloom_editor_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
