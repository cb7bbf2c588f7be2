// The GUI layer's costs on the CPU side, without a window: a frame of the
// main window at 1480 x 920 (a small project, the demo song, 200 tracks),
// text layout with a warm and a cold cache, the tessellation of 10,000
// shapes, the main window with a drop-down of 2,000 entries open over it, a
// tablet's pass of the Ferrovox MOD page with a target list open, and frames
// of the file chooser, the export window and Preferences.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "project_setup.hpp"
#include "app/app.hpp"
#include "app/demo.hpp"
#include "big_project.hpp"
#include "gui_frame.hpp"
#include "quiet_app.hpp"
#include "instruments/ferrovox/params.hpp"
#include "tablet/frames.hpp"
#include "tablet/pump.hpp"
#include "ui/dialogs/files.hpp"
#include "ui/gui/chooser.hpp"
#include "ui/gui/ui.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/main_view.hpp"
#include "ui/prefs/prefs.hpp"
#include "ui/remote_panel.hpp"
#include "ui/themes.hpp"

namespace {

// One frame of the main window (top strip, status line, side strips, dock
// with its channel strips, track list) for a project, in a theme.
void window_frame(benchmark::State& st, model::Project project, const char* theme_key) {
    app::App a(benchapp::quiet());
    setup::project(a) = std::move(project);
    a.shared->position.store(5 * 96000 + 32000);
    benchgui::Frames f({1480, 920}, {700, 300}, theme_key);
    f.time(st, [&](gui::Ui& ui) { ui::main_view(a, ui, f.theme); });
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

// The main window of the demo song with a drop-down of 2,000 entries open
// over it: opened by a click at the 1,000th entry (twelve rows shown, the
// rest scrolled to), the pointer resting on its list. The goal is 4 ms.
void main_window_long_drop_down_open(benchmark::State& st) {
    app::App a(benchapp::quiet());
    setup::project(a) = demo::project(48000);
    a.shared->position.store(5 * 96000 + 32000);
    benchgui::Frames f({1480, 920}, {700, 300}, "slate");
    std::vector<std::string> items;
    for (int i = 0; i < 2000; ++i) items.push_back("Hall " + std::to_string(i + 1) + " \xC2\xB7 " + std::to_string(40 + i % 37) + " m");
    const gui::Rect face{{600, 200}, {800, 220}};
    gui::ChooserLook look;
    look.width = face.width();
    const auto draw = [&](gui::Ui& ui) {
        // first, so that its face takes the click before the views under it
        ui.child(face, "bench-drop-down", [&](gui::Ui& u) { gui::chooser(u, gui::Id::root().with("bench-drop-down"), items, 999, look); });
        ui::main_view(a, ui, f.theme);
    };
    f.in.pointer = face.center();
    if (!f.click_opens_popup(draw)) {
        st.SkipWithError("the drop-down did not open");
        return;
    }
    f.in.pointer = gui::Vec2{700, 330};
    f.time(st, draw, 4);
    if (!f.ctx.any_popup()) st.SkipWithError("the drop-down closed while timed");
}
BENCHMARK(main_window_long_drop_down_open)->Unit(benchmark::kMicrosecond);

// A tablet's pass of its panel (1280 x 800 at two pixels a point) showing
// the Ferrovox MOD page, with (1) or without (0) the first matrix row's
// target list open: the panel laid out in the tablet's own context, its
// meshes written and compressed as they are sent, as each wake brings.
void tablet_pass_mod_page(benchmark::State& st) {
    app::App a(benchapp::quiet());
    const std::uint64_t track = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    const remote::PanelHost keep = remote::panel_host();
    remote_panel::install();
    remote::Hub h;  // no tablet connected: what a pass sends is dropped
    remote::Client c;
    c.id = 1;
    c.show = remote::ShowInstrument{track};
    c.w = 1280;
    c.h = 800;
    c.dpr = 2;
    c.ctx = std::make_shared<gui::Context>();
    c.ctx->data<std::uint8_t>(gui::Id::root().with("ferrovox-page").with(track)) = 6;
    double now = 1;
    const auto pass = [&] {
        now += 1.0 / 60;
        c.wake = now;
        remote::panel_pass(a, h, c, now);
    };
    for (int i = 0; i < 12; ++i) pass();  // the zoom fitted to the width
    // the target chooser is the first control 118 x 18 points; a tap opens its list
    std::vector<gui::Context::Interaction> seen;
    c.ctx->interactions = &seen;
    pass();
    c.ctx->interactions = nullptr;
    const auto face = std::find_if(seen.begin(), seen.end(), [](const auto& i) {
        return std::abs(i.rect.width() - 118) < 0.5f && std::abs(i.rect.height() - 18) < 0.5f;
    });
    if (face == seen.end()) {
        st.SkipWithError("no target chooser on the tablet's MOD page");
        remote::panel_host() = keep;
        return;
    }
    const bool open = st.range(0) != 0;
    if (open) {
        const gui::Vec2 at = face->rect.center() * c.zoom;
        for (const char* e : {"down", "up"}) {
            const auto more = remote::ptr_events(e, at.x, at.y, 0, 0, true, c.zoom);
            c.events.insert(c.events.end(), more.begin(), more.end());
        }
    }
    for (int i = 0; i < 5; ++i) pass();
    if (c.ctx->any_popup() != open) {
        st.SkipWithError(open ? "the target list did not open" : "a popup opened untouched");
        remote::panel_host() = keep;
        return;
    }
    for (auto _ : st) pass();
    if (c.ctx->any_popup() != open) st.SkipWithError("the popup changed while timed");
    remote::panel_host() = keep;
}
BENCHMARK(tablet_pass_mod_page)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// The toolkit windows of the File menu and Preferences, headless: a frame
// of our own file chooser on a folder of 2,000 audio files, of the export
// window over the demo song, and of the General page of Preferences.
namespace {

enum class Toolkit_window { Chooser, Export, Prefs };

void toolkit_window(benchmark::State& st, Toolkit_window which) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tdl-bench-chooser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 2000; ++i) std::ofstream(dir / ("take " + std::to_string(i) + ".wav")) << "";
    app::App a(benchapp::quiet());
    setup::project(a) = demo::project(48000);
    a.browser_dir = dir.string();
    ui::Toolkit kit;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    kit.font_atlas(w, h, px);
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    auto windows = std::make_shared<ui::files::Windows>();
    windows->use_portal = false;
    ui::files::install(a, windows);
    ui::prefs::Ports ports;
    gui::Context ctx;  // the theme cards' text
    theme::install_fonts(ctx.fonts(), t);
    if (which == Toolkit_window::Chooser) a.edit(app::Edit::ImportAudio);
    if (which == Toolkit_window::Export) a.edit(app::Edit::Export);
    a.prefs_open = which == Toolkit_window::Prefs;
    gui::Input in;
    in.pointer = gui::Vec2{700, 400};
    for (auto _ : st) {
        in.time += 1.0 / 60;
        kit.new_frame(in, 1.0 / 60);
        ui::files::draw(a, *windows, kit, t);
        ui::prefs::window(a, ctx, kit, t, ports);
        benchmark::DoNotOptimize(kit.render());
    }
    std::filesystem::remove_all(dir);
}

void file_chooser_2000_files(benchmark::State& st) { toolkit_window(st, Toolkit_window::Chooser); }
BENCHMARK(file_chooser_2000_files)->Unit(benchmark::kMicrosecond);

void export_window_frame(benchmark::State& st) { toolkit_window(st, Toolkit_window::Export); }
BENCHMARK(export_window_frame)->Unit(benchmark::kMicrosecond);

void preferences_general_frame(benchmark::State& st) { toolkit_window(st, Toolkit_window::Prefs); }
BENCHMARK(preferences_general_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
