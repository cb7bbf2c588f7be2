// The emulator editors' costs on the CPU side, without a window: a frame of
// the Virus editor's Oscillators and Filters pages with the ROM and PATCHES
// boxes (the scripted "emu-editor" picture).
#include <benchmark/benchmark.h>

#include "ui/emu/editors.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace {

void emu_editor_boxes_frame(benchmark::State& st) {
    gui::Context ctx;
    ctx.fonts().add_defaults();
    gui::Input in;
    in.screen = {1480, 920};
    in.pointer = gui::Vec2{700, 300};
    gui::RecordingSink sink;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    auto one = [&] {
        sink.entries.clear();
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        gui::Ui ui(ctx, gui::Painter(sink, {{0, 0}, in.screen}), {{0, 0}, in.screen}, gui::Id::root(), theme::style(t));
        ui::emu::gallery(ui, t);
        ctx.end_frame();
    };
    for (int i = 0; i < 3; ++i) one();  // textures made, sizes settled
    for (auto _ : st) one();
    st.counters["triangles"] = static_cast<double>(sink.triangles());
}
BENCHMARK(emu_editor_boxes_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
