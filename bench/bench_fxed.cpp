// The insert effects' editors on the CPU side, without a window: one frame
// of each built editor (the EQ's curve is designed afresh every frame).
#include <benchmark/benchmark.h>

#include "fx/insert.hpp"
#include "ui/fx/editors.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace {

void editor_frame(benchmark::State& st, const char* kind) {
    gui::Context ctx;
    ctx.fonts().add_defaults();
    gui::Input in;
    in.screen = {1480, 920};
    in.pointer = gui::Vec2{700, 300};
    gui::RecordingSink sink;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    insert::Fx fx = *insert::Fx::of_kind(kind);
    const fxui::Editor editor = fxui::editor_for(kind);
    auto one = [&] {
        sink.entries.clear();
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        gui::Ui ui(ctx, gui::Painter(sink, {{0, 0}, in.screen}), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
        fxui::Panel p{1, fx, 48000.0f};
        editor(ui, p);
        ctx.end_frame();
    };
    for (int i = 0; i < 3; ++i) one();
    for (auto _ : st) one();
    st.counters["triangles"] = static_cast<double>(sink.triangles());
}

void eq_editor_frame(benchmark::State& st) { editor_frame(st, "Eq"); }
void comp_editor_frame(benchmark::State& st) { editor_frame(st, "Comp"); }
void limiter_editor_frame(benchmark::State& st) { editor_frame(st, "Limiter"); }
BENCHMARK(eq_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(comp_editor_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(limiter_editor_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
