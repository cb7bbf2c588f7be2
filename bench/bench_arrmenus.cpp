// The arrangement's menus, track icons and side inspector on the CPU side,
// without a window: building the clip menu with every clip of a 200-track
// project selected and a track header's menu, painting every track icon
// kind, and one frame of the side inspector with a clip and its track
// selected.
#include <benchmark/benchmark.h>

#include "project_setup.hpp"
#include "app/app.hpp"
#include "big_project.hpp"
#include "quiet_app.hpp"
#include "ui/arrange/icons.hpp"
#include "ui/arrange/inspector.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/imgui_glue.hpp"

namespace {

// Each call builds a separate App, so the selections one benchmark makes never reach another.
std::unique_ptr<app::App> quiet_app() {
    auto a = std::make_unique<app::App>(benchapp::quiet());
    setup::project(*a) = big_project();
    return a;
}

void clip_menu_2000_clips_selected(benchmark::State& st) {
    auto a = quiet_app();
    // The selection is filled before the loop, so the time covers building the menu and not
    // gathering the ids.
    for (const auto& t : a->project.tracks)
        for (const auto& c : t.clips) a->selected_clips.push_back(c.id);
    int interval = ui::arrange::TRANSPOSE_DEFAULT;
    for (auto _ : st) {
        auto m = ui::arrange::clip_menu(*a, interval);
        benchmark::DoNotOptimize(m.data());
    }
}
BENCHMARK(clip_menu_2000_clips_selected)->Unit(benchmark::kMicrosecond);

void track_menu_200_tracks(benchmark::State& st) {
    auto a = quiet_app();
    for (const auto& t : a->project.tracks) a->selected_tracks.push_back(t.id);
    // Needs at least 101 tracks. This track is also in the selection, since the loop above selects
    // them all.
    const std::uint64_t id = a->project.tracks[100].id;
    for (auto _ : st) {
        auto m = ui::arrange::track_menu(*a, id, nullptr);
        benchmark::DoNotOptimize(m.data());
    }
}
BENCHMARK(track_menu_200_tracks)->Unit(benchmark::kMicrosecond);

void track_icons_every_kind(benchmark::State& st) {
    gui::RecordingSink sink;
    for (auto _ : st) {
        sink.entries.clear();
        const gui::Painter p(sink);
        // Icons are 26 wide at a pitch of 30, which leaves gaps of 4: kind 2 spans x from 60 to
        // 86.
        for (std::size_t k = 0; k < trackicon::kind_count; ++k)
            ui::arrange::draw_icon(p, {{float(k) * 30, 0}, {float(k) * 30 + 26, 26}}, static_cast<trackicon::TrackIcon>(k),
                                   {60, 120, 200, 255});
        benchmark::DoNotOptimize(sink.entries.data());
    }
    // Entries are cleared at the start of a pass and not at its end, so the sink still holds the
    // last pass here: one drawing of each kind, however many iterations ran.
    st.counters["triangles"] = static_cast<double>(sink.triangles());
}
BENCHMARK(track_icons_every_kind)->Unit(benchmark::kMicrosecond);

void side_inspector_frame(benchmark::State& st) {
    auto a = quiet_app();
    a->selected_clips = {a->project.tracks[1].clips[0].id};
    a->selected_track = a->project.tracks[1].id;
    ui::Toolkit kit;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    // Fetched once ahead of the loop, which keeps its cost out of the frame time; the size and
    // pixels are not read afterwards.
    kit.font_atlas(w, h, px);
    gui::Context ctx;
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    gui::Input in;
    // Well to the right of the panel, which ends at x 250, so the pointer rests on none of it.
    in.pointer = gui::Vec2{700, 300};
    for (auto _ : st) {
        // The clock moves by the same sixtieth of a second that the toolkit is given, whatever the
        // real speed of the loop.
        in.time += 1.0 / 60;
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        ui::side_inspector::show(*a, ctx, kit, t, {{0, 50}, {250, 880}});
        benchmark::DoNotOptimize(kit.render());
        ctx.end_frame();
    }
}
BENCHMARK(side_inspector_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
