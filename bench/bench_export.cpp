// Encode and decode throughput per format: ten seconds of stereo at 48 kHz
// written as an export file and read back by the import decoder, and the
// rate converter on one channel.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "decode/compressed.hpp"
#include "export/resample.hpp"
#include "export/writer.hpp"
#include "signal.hpp"
#include "sound/import.hpp"

namespace {

constexpr std::size_t kFrames = 480000;

// The process id keeps two runs at the same time from sharing a file. BM_Encode and BM_Decode use
// the same name for a format, which works because each removes its file before it returns.
std::string path_for(exporter::Format f) {
    return (std::filesystem::temp_directory_path() /
            ("tdl_bench_export_" + std::to_string(::getpid()) + "." + exporter::extension(f)))
        .string();
}

exporter::Prefs prefs_for(exporter::Format f) {
    exporter::Prefs p;
    p.format = f;
    p.bits = f == exporter::Format::Wav ? 24 : 16;
    return p;
}

void BM_Encode(benchmark::State& state) {
    // The registered arguments 0 to 3 are cast straight to the enum, so the enumerators' values
    // decide which format each run measures.
    const auto f = exporter::Format(state.range(0));
    // One channel is a tone and the other noise, so a compressing format meets both easy and hard
    // material, and two channels that differ.
    const auto l = sig::sine(440, 48000, kFrames, 0.5), r = sig::noise(kFrames, 0.2);
    const auto path = path_for(f);
    // Each pass writes the same path again, so the time includes file output as well as encoding.
    for (auto _ : state) benchmark::DoNotOptimize(exporter::write_file(path, l, r, 48000, prefs_for(f)));
    std::filesystem::remove(path);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kFrames));
    state.SetLabel(std::string(exporter::extension(f)) + ", items = stereo frames");
}
BENCHMARK(BM_Encode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const auto f = exporter::Format(state.range(0));
    const auto l = sig::sine(440, 48000, kFrames, 0.5), r = sig::noise(kFrames, 0.2);
    const auto path = path_for(f);
    decode::install();  // MP3 goes through the compressed-audio decoders
    (void)exporter::write_file(path, l, r, 48000, prefs_for(f));
    for (auto _ : state) benchmark::DoNotOptimize(import::decode(path, 0, std::uintmax_t{1} << 30));
    // The file has to stay until the loop ends, because each pass decodes it from its path again.
    std::filesystem::remove(path);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kFrames));
    state.SetLabel(std::string(exporter::extension(f)) + ", items = stereo frames");
}
BENCHMARK(BM_Decode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Resample44To48(benchmark::State& state) {
    // 44100 and 48000 share the divisor 300, so the ratio is 147 to 160 and the output positions
    // between input samples repeat after 160 outputs.
    const auto x = sig::sine(440, 44100, 44100, 0.5);
    for (auto _ : state) benchmark::DoNotOptimize(exporter::resample(x, 44100, 48000));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 44100);
    state.SetLabel("items = input samples of one channel");
}
BENCHMARK(BM_Resample44To48)->Unit(benchmark::kMillisecond);

// A pair of rates with no small common divisor: taps interpolated from the fine table.
void BM_ResampleOddRates(benchmark::State& state) {
    // 44101 shares no factor with 48000, so the positions repeat only after 48000 outputs.
    const auto x = sig::sine(440, 44101, 44101, 0.5);
    for (auto _ : state) benchmark::DoNotOptimize(exporter::resample(x, 44101, 48000));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 44101);
    state.SetLabel("items = input samples of one channel");
}
BENCHMARK(BM_ResampleOddRates)->Unit(benchmark::kMillisecond);

}  // namespace
