// The floating editor windows and the I/O names page on the CPU side,
// without a window: a frame of the main window over the demo song with two
// editors in floating windows above it, and a frame of Preferences on the
// I/O names page with a template of 16 inputs and 16 outputs.
#include <benchmark/benchmark.h>

#include "project_setup.hpp"
#include "app/app.hpp"
#include "app/demo.hpp"
#include "gui_frame.hpp"
#include "quiet_app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/main_view.hpp"
#include "ui/prefs/floating.hpp"
#include "ui/prefs/prefs.hpp"
#include "ui/themes.hpp"

namespace {

void floating_editors_frame(benchmark::State& st) {
    app::App a(benchapp::quiet());
    setup::project(a) = demo::project(48000);
    a.settings.plugin_windows = app::PluginWindows::Floating;
    for (const auto& t : setup::project(a).tracks)
        if (t.instrument) {
            a.show_instrument(t.id);
            break;
        }
    for (const auto& t : setup::project(a).tracks)
        if (!t.ch.inserts.empty()) {
            a.show_insert(model::NodeTrack{t.id}, t.ch.inserts.front().id);
            break;
        }
    benchgui::Frames f;
    ui::prefs::Floating floats;
    f.ctx.blocked = [&](gui::Vec2 p) { return ui::prefs::blocks(floats, p); };
    f.time(
        st,
        [&](gui::Ui& ui) {
            ui::main_view(a, ui, f.theme);
            ui::prefs::floating(a, ui, f.theme, floats, nullptr);
        },
        4);
}
BENCHMARK(floating_editors_frame)->Unit(benchmark::kMicrosecond);

void io_names_page_frame(benchmark::State& st) {
    app::App a(benchapp::quiet());
    prefs::IoTemplate t;
    t.name = "Big desk";
    t.device = "Desk";
    t.inputs = prefs::Side::with(16);
    t.outputs = prefs::Side::with(16);
    for (std::size_t i = 0; i < 16; ++i) t.inputs.names[i] = "Mic " + std::to_string(i + 1);
    a.settings.io_templates.push_back(t);
    a.prefs_open = true;
    a.prefs_page = 3;
    ui::Toolkit kit;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    kit.font_atlas(w, h, px);
    const theme::Theme& th = theme::THEMES[*theme::find("slate")];
    ui::prefs::Ports ports;
    gui::Context ctx;  // the theme cards' text
    theme::install_fonts(ctx.fonts(), th);
    ports.io.use_portal = false;
    gui::Input in;
    in.screen = {1480, 920};
    in.pointer = gui::Vec2{700, 400};
    for (auto _ : st) {
        in.time += 1.0 / 60;
        kit.new_frame(in, 1.0 / 60);
        ui::prefs::window(a, ctx, kit, th, ports);
        benchmark::DoNotOptimize(kit.render());
    }
}
BENCHMARK(io_names_page_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
