// Headless frames of the GUI layer for the view benchmarks: a context with
// the default fonts, a theme, input held still (a screen size, the pointer
// at rest, the clock a sixtieth of a second on each frame) and a recording
// sink; frames are drawn by the benchmark's own closure and the triangles of
// the last one are reported.
//
// Benchmark thread only; one frame rig per benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace benchgui {

struct Frames {
    gui::Context ctx;
    gui::Input in;
    gui::RecordingSink sink;
    const theme::Theme& theme;

    explicit Frames(gui::Vec2 screen = {1480, 920}, gui::Vec2 pointer = {700, 300}, const char* theme_key = "slate")
        : theme(theme::THEMES[*theme::find(theme_key)]) {
        ctx.fonts().add_defaults();
        in.screen = screen;
        in.pointer = pointer;
    }
    // One frame over the whole screen, drawn by `draw(ui)`.
    template <class Draw>
    void one(Draw&& draw) {
        sink.entries.clear();
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        gui::Ui ui(ctx, gui::Painter(sink, {{0, 0}, in.screen}), {{0, 0}, in.screen}, gui::Id::root(), theme::style(theme));
        draw(ui);
        ctx.end_frame();
    }
    // A click where the pointer rests (a frame before, with and after the
    // press); true when a popup is open after it.
    template <class Draw>
    bool click_opens_popup(Draw&& draw) {
        one(draw);
        in.down[0] = true;
        one(draw);
        in.down[0] = false;
        one(draw);
        return ctx.any_popup();
    }
    // Times frames drawn by `draw(ui)` after `warm` untimed ones (textures
    // made, sizes settled) and reports the last frame's triangles.
    template <class Draw>
    void time(benchmark::State& st, Draw&& draw, int warm = 0) {
        for (int i = 0; i < warm; ++i) one(draw);
        for (auto _ : st) {
            one(draw);
            benchmark::DoNotOptimize(sink.entries.data());
        }
        st.counters["triangles"] = static_cast<double>(sink.triangles());
    }
};

}  // namespace benchgui
