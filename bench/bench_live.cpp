// The live screen on the CPU side, without a window: a frame of the demo
// show's current patch (top bar, setlist, library, key map and layer cards),
// and the same with the sound panel of its first layer open along the foot
// (the bass's instrument panel in it).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <utility>

#include "project_setup.hpp"
#include "app/app.hpp"
#include "app/demo.hpp"
#include "edit/live_cmd.hpp"
#include "gui_frame.hpp"
#include "quiet_app.hpp"
#include "ui/live_screen.hpp"

namespace {

void live_frame(benchmark::State& st, bool sound_panel) {
    app::App a(benchapp::quiet());
    a.session.replace_project(demo::project(48000));
    live::demo_set(a.session);
    live::set_on(a.session, true);
    benchgui::Frames f;
    f.time(
        st,
        [&](gui::Ui& ui) {
            if (sound_panel) live::ST.open_layer = std::pair{*setup::project(a).live.current, std::size_t(0)};
            live::screen(a, ui, f.theme, nullptr);
        },
        4);
    live::ST = {};
}

void live_screen_frame(benchmark::State& st) { live_frame(st, false); }
void live_screen_with_sound_panel_frame(benchmark::State& st) { live_frame(st, true); }
BENCHMARK(live_screen_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(live_screen_with_sound_panel_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
