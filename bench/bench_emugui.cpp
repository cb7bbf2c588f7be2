// The emulator editors' costs on the CPU side, without a window: a frame of
// the Virus editor's Oscillators and Filters pages with the ROM and PATCHES
// boxes (the scripted "emu-editor" picture), and of a library emulator's
// Parameters page (the scripted "emu-sound" picture).
#include <benchmark/benchmark.h>

#include "gui_frame.hpp"
#include "ui/instruments/gear/editors.hpp"

namespace {

void emu_editor_boxes_frame(benchmark::State& st) {
    benchgui::Frames f;
    f.time(st, [&](gui::Ui& ui) { ui::emu::gallery(ui, f.theme); }, 3);
}
BENCHMARK(emu_editor_boxes_frame)->Unit(benchmark::kMicrosecond);

void emu_parameters_page_frame(benchmark::State& st) {
    benchgui::Frames f;
    f.time(st, [&](gui::Ui& ui) { ui::emu::sound_gallery(ui, f.theme); }, 3);
}
BENCHMARK(emu_parameters_page_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
