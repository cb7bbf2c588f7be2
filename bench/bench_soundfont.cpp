// Sample-library loading: SoundFont 2 presets of FluidR3_GM (the preset
// list, the grand piano, and every preset one after another, read from the
// page cache), and the parallel decoding of an SFZ instrument's WAV files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "sf2_build.hpp"
#include "soundfont/sf2.hpp"
#include "soundfont/sfz.hpp"
#include "wav_build.hpp"

namespace {

const std::filesystem::path kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Callers must return at once on false: SkipWithError marks the run as failed but does not leave
// the benchmark function. Only the file's existence is checked, not its content.
bool have_fluid(benchmark::State& state) {
  if (std::filesystem::exists(kFluid)) return true;
  state.SkipWithError("FluidR3_GM.sf2 is not installed (scripts/setup installs it)");
  return false;
}

void BM_Sf2PresetList(benchmark::State& state) {
  if (!have_fluid(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(sf2::presets(kFluid));
}
BENCHMARK(BM_Sf2PresetList)->Unit(benchmark::kMillisecond);

void BM_Sf2LoadPiano(benchmark::State& state) {
  if (!have_fluid(state)) return;
  // Nothing sets this flag, so each load runs to its end.
  std::atomic<bool> cancel{false};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto p = sf2::load(kFluid, 0, 0, {}, cancel);
    // Reset on each pass, so the total covers one load. Without it, three passes of N bytes would
    // add up to 3N and then be multiplied by the iterations to 9N.
    bytes = 0;
    // SoundFont 2 samples are 16-bit, hence two bytes a frame: 1000 frames count as 2000 bytes.
    for (const auto& s : p->samples) bytes += s->frames() * 2;
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_Sf2LoadPiano)->Unit(benchmark::kMillisecond);

void BM_Sf2LoadEveryPreset(benchmark::State& state) {
  if (!have_fluid(state)) return;
  std::atomic<bool> cancel{false};
  // Listed once outside the loop, so only the loads are timed.
  const auto list = sf2::presets(kFluid);
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& pi : *list) {
      auto p = sf2::load(kFluid, pi.bank, pi.preset, {}, cancel);
      // Summed preset by preset, so a sample that two presets list counts twice.
      for (const auto& s : p->samples) bytes += s->frames() * 2;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
  state.SetLabel(std::to_string(list->size()) + " presets");
}
BENCHMARK(BM_Sf2LoadEveryPreset)->Unit(benchmark::kMillisecond);

void BM_SfzDecodeAll(benchmark::State& state) {
  // The process id keeps the folders of two runs at the same time apart.
  const auto dir = std::filesystem::temp_directory_path() / ("tdl_bench_sfz_" + std::to_string(::getpid()));
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 32; ++i) {
    files.push_back(dir / ("n" + std::to_string(i) + ".wav"));
    // 2 * 48000 * 5 = 480000 values over two channels make 240000 frames, or 5 s. The pitch rises
    // from 110 to 141 Hz, so no two files are alike.
    sf2test::write(files.back(), wavtest::wav16(wavtest::sine(110.0 + i, 48000, 2 * 48000 * 5, 0.5), 2, 48000));
  }
  std::atomic<bool> cancel{false};
  for (auto _ : state) benchmark::DoNotOptimize(sfz::decode_all(files, cancel, {}));
  std::filesystem::remove_all(dir);
  // Four bytes a frame (two channels of 16 bits) give 30720000 bytes of audio a pass, file headers
  // left out.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 32 * 5 * 48000 * 4);
  state.SetLabel("32 stereo 16-bit WAV files of 5 s");
}
// Wall-clock time is used because the decoding is parallel, and the main thread's CPU time would
// miss the work of other threads.
BENCHMARK(BM_SfzDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
