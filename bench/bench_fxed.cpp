// The insert effects' editors on the CPU side, without a window: one frame
// of each built editor (the EQ's curve is designed afresh every frame).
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

}  // namespace
