// The device panel kit's costs on the CPU side, without a window: a frame
// of the gallery (every control in the plain look and five finishes), a
// frame of a skinned editor of sixty knobs, and the generated textures.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "gui_frame.hpp"
#include "ui/gui/ui.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/gallery.hpp"
#include "ui/themes.hpp"

namespace {

// A skinned editor of six module boxes with ten knobs each.
struct Sixty {
    // Ten values to a module, in module order: knob k of box b sits at b * 10 + k, so knob 3 of
    // box 4 is values[43] and the last, box 5 knob 9, is values[59].
    std::array<float, 60> values{};
    // One pair of flags serves all six modules, so neither tells which box set it.
    bool changed = false, finished = false;
};
void sixty_knobs(gui::Ui& ui, Sixty& g) {
    constexpr gui::Rgba ACCENT{0xFF, 0x5C, 0xAA, 255};
    skin::with([&] {
        device::Header h{"F", "Ferrovox", "polyphonic synthesizer", ACCENT, "", {}};
        device::device(ui, h, [&](gui::Ui& body) {
            static const char* const names[10] = {"Attack", "Decay", "Sustain", "Release", "Cutoff",
                                                  "Reso",   "Drive", "Mix",     "Rate",    "Depth"};
            for (int r = 0; r < 2; ++r)
                body.horizontal([&](gui::Ui& row) {
                    for (int b = 0; b < 3; ++b) {
                        // Row-major number from 0 to 5: row 1, column 2 gives 5, whose title reads
                        // "Module 6".
                        const int box = r * 3 + b;
                        device::module(row, "Module " + std::to_string(box + 1), ACCENT, 496, 120, [&](gui::Ui&, gui::Ui& inner) {
                            std::vector<device::Dial> d;
                            // The list is built anew for each module on each frame, so its
                            // allocation is part of the measured time.
                            d.reserve(10);
                            for (int k = 0; k < 10; ++k)
                                d.push_back({names[k], g.values[std::size_t(box * 10 + k)], device::fmt::percent, 0, 1, 0.5f, false});
                            // The box number is the only part of the key that differs between the
                            // modules; without it all six would pass the same key.
                            device::dials(inner, device::key(7, "sixty", std::uint8_t(box)), ACCENT, g.changed, g.finished, d);
                        });
                    }
                });
        });
    });
}

template <class F>
void frames(benchmark::State& st, F&& draw) {
    // Frames and gallery are made once, outside the timed callback, so their construction is not
    // timed and the gallery's state carries over from frame to frame.
    benchgui::Frames f;
    kit::Gallery g;
    f.time(st, [&](gui::Ui& ui) { draw(ui, g, f.theme); }, 3);
}

void kit_gallery_frame(benchmark::State& st) {
    frames(st, [](gui::Ui& ui, kit::Gallery& g, const theme::Theme& t) { kit::gallery(ui, g, t, 0); });
}
BENCHMARK(kit_gallery_frame)->Unit(benchmark::kMicrosecond);

void kit_sixty_knob_editor_frame(benchmark::State& st) {
    benchgui::Frames f;
    // Starts with every knob at 0 and is kept across frames.
    Sixty g;
    f.time(st, [&](gui::Ui& ui) { sixty_knobs(ui, g); }, 3);
}
BENCHMARK(kit_sixty_knob_editor_frame)->Unit(benchmark::kMicrosecond);

void kit_grain_texture(benchmark::State& st) {
    // Handing the result to DoNotOptimize keeps the compiler from dropping the otherwise unused
    // pixels.
    for (auto _ : st) benchmark::DoNotOptimize(skin::grain_pixels());
}
BENCHMARK(kit_grain_texture)->Unit(benchmark::kMillisecond);

void kit_wood_texture(benchmark::State& st) {
    // Comes from the Arg list below, so 1, 2 and 4 are each timed as a separate benchmark.
    const int k = static_cast<int>(st.range(0));
    for (auto _ : st) benchmark::DoNotOptimize(skin::wood_pixels(k));
}
BENCHMARK(kit_wood_texture)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
