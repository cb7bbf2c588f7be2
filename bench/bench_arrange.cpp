// The arrangement view's frame time on the CPU side, without a window, at
// 1920 x 1080: the demo song (also with the locator hours past its end), 200
// tracks of 50 clips each, and the peaks of a one-hour clip drawn zoomed out
// as far as the view goes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "project_setup.hpp"
#include "app/app.hpp"
#include "app/demo.hpp"
#include "gui_frame.hpp"
#include "quiet_app.hpp"
#include "ui/arrange/view.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace {

// A second of a decaying tone, repeated into `seconds` of mono audio.
std::shared_ptr<const model::Audio> tone(double seconds) {
    std::vector<float> s(static_cast<std::size_t>(seconds * 48000));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i % 48000) / 48000.0;
        s[i] = float(std::exp(-4 * t) * std::sin(2 * M_PI * 110 * t));
    }
    return std::make_shared<const model::Audio>(model::Audio::make("tone", {std::move(s)}));
}

// 200 tracks, each with 50 two-second clips a bar apart; every fourth track
// holds MIDI clips of 16 notes, the others play one 2-second recording.
model::Project many_clips() {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t src = p.add_source("", tone(2.0));
    for (int t = 0; t < 200; ++t) {
        p.add_track();
        auto& tr = p.tracks.back();
        tr.height = 60;
        for (int c = 0; c < 50; ++c) {
            model::Clip clip;
            clip.id = p.take_id();
            clip.name = "Clip " + std::to_string(c);
            clip.start = 96000LL * c;
            clip.len = 90000;
            clip.fade_in = 2000;
            clip.fade_out = 4000;
            if (t % 4 == 0) {
                auto notes = std::make_shared<std::vector<midi::Note>>();
                for (int n = 0; n < 16; ++n)
                    notes->push_back({static_cast<std::uint8_t>(48 + n % 12), 100, 5000LL * n, 4000});
                clip.notes = std::move(notes);
            } else {
                clip.source = src;
            }
            tr.clips.push_back(std::move(clip));
        }
    }
    return p;
}

void frame(benchmark::State& st, model::Project project, double zoom) {
    app::App a(benchapp::quiet());
    setup::project(a) = std::move(project);
    a.zoom = zoom;
    a.shared->position.store(5 * 96000);
    benchgui::Frames f({1920, 1080}, {900, 400});
    f.time(st, [&](gui::Ui& ui) { ui::arrange::show(a, ui, f.theme, {{0, 0}, f.in.screen}); });
}

void arrange_demo_song(benchmark::State& st) { frame(st, demo::project(48000), 52); }
BENCHMARK(arrange_demo_song)->Unit(benchmark::kMicrosecond);

void arrange_200_tracks_50_clips(benchmark::State& st) { frame(st, many_clips(), 52); }
BENCHMARK(arrange_200_tracks_50_clips)->Unit(benchmark::kMicrosecond);

// The demo song with the locator far past its end (where a tablet's seek
// may put it: a day on), so that the overview's span reaches out there.
void arrange_locator_a_day_out(benchmark::State& st) {
    app::App a(benchapp::quiet());
    setup::project(a) = demo::project(48000);
    a.zoom = 52;
    a.locator = std::int64_t(st.range(0)) * 3600 * 48000;
    benchgui::Frames f({1920, 1080}, {900, 400});
    f.time(st, [&](gui::Ui& ui) { ui::arrange::show(a, ui, f.theme, {{0, 0}, f.in.screen}); });
}
BENCHMARK(arrange_locator_a_day_out)->Arg(0)->Arg(24)->Arg(24 * 1000)->Unit(benchmark::kMicrosecond);

// One clip of an hour's audio at 2 points a second (the view's lowest
// zoom): every column reads about 190 overview peaks.
void clip_peaks_one_hour(benchmark::State& st) {
    app::App a(benchapp::quiet());
    const std::uint64_t src = setup::project(a).add_source("", tone(3600.0));
    model::Clip c;
    c.id = 1;
    c.source = src;
    c.len = 3600LL * 48000;
    gui::Context ctx;
    ctx.fonts().add_defaults();
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    const ui::Lanes g{{{0, 0}, {1920, 1080}}, 2.0, 0.0, 48000};
    gui::RecordingSink sink;
    gui::Input in;
    in.screen = {1920, 1080};
    ctx.begin_frame(in);
    for (auto _ : st) {
        sink.entries.clear();
        ui::arrange::draw_clip(a, g, gui::Painter(sink), ctx, t, {{0, 100}, {7200, 220}}, c, {200, 100, 50}, {});
        benchmark::DoNotOptimize(sink.entries.data());
    }
    ctx.end_frame();
}
BENCHMARK(clip_peaks_one_hour)->Unit(benchmark::kMicrosecond);

}  // namespace
