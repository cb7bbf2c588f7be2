// The undo history's commit (copy and fingerprint) of a 200-track project,
// and its two halves; opening a project of N audio files, and opening and
// bouncing it with its files decoded or read in place.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "big_project.hpp"
#include "edit/session.hpp"
#include "engine/offline.hpp"
#include "model/project_file.hpp"

namespace {

void commit(benchmark::State& state) {
    app::Session s(big_project());
    float h = 40;
    for (auto _ : state) {
        s.project.tracks[0].height = (h += 1);
        s.commit();
    }
    state.counters["states"] = double(s.history.undo_list().size());
}
BENCHMARK(commit)->Unit(benchmark::kMillisecond);

void copy_only(benchmark::State& state) {
    const auto& p = big_project();
    for (auto _ : state) {
        model::Project c = p;
        benchmark::DoNotOptimize(c.tracks.data());
    }
}
BENCHMARK(copy_only)->Unit(benchmark::kMillisecond);

void fingerprint_only(benchmark::State& state) {
    const auto& p = big_project();
    for (auto _ : state) benchmark::DoNotOptimize(app::fingerprint(p));
}
BENCHMARK(fingerprint_only)->Unit(benchmark::kMillisecond);

void undo_redo(benchmark::State& state) {
    app::Session s(big_project());
    s.project.tracks[0].height = 50;
    s.commit();
    for (auto _ : state) {
        s.undo();
        s.redo();
    }
}
BENCHMARK(undo_redo)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Memory of 300 states of the large project, as the allocator counts it.
void history_300(benchmark::State& state) {
    for (auto _ : state) {
        const auto before = mallinfo2().uordblks;
        {
            app::Session s(big_project());
            for (int i = 0; i < 300; ++i) {
                s.project.tracks[std::size_t(i % 200)].height = float(40 + i);
                s.commit();
            }
            const auto after = mallinfo2().uordblks;
            state.counters["MB_held"] = double(after - before) / double(1 << 20);
            state.counters["MB_counted"] = double(s.history.bytes()) / double(1 << 20);
            state.counters["states"] = double(s.history.undo_list().size());
        }
    }
}
BENCHMARK(history_300)->Unit(benchmark::kMillisecond)->Iterations(1);

// A project of `n` tracks, each playing its own ten-second 24-bit stereo WAV
// file, written once into a scratch folder; the project file's path.
std::string wav_project(int n) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tdl_bench_open_" + std::to_string(::getpid()));
    const fs::path song = dir / ("song" + std::to_string(n) + ".tdl");
    if (fs::exists(song)) return song.string();
    fs::create_directories(dir);
    constexpr int rate = 48000;
    constexpr std::int64_t frames = 10 * rate;
    model::Project p = model::Project::empty(rate);
    for (int t = 0; t < n; ++t) {
        const std::string name = "t" + std::to_string(t) + ".wav";
        if (!fs::exists(dir / name)) {
            SF_INFO info{};
            info.samplerate = rate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
            SNDFILE* f = sf_open((dir / name).string().c_str(), SFM_WRITE, &info);
            if (!f) return {};
            std::vector<float> inter(2 * frames);
            for (std::int64_t i = 0; i < frames; ++i)
                inter[2 * i] = inter[2 * i + 1] = 0.3f * std::sin(0.01f * float(t + 1) * float(i % 100000));
            sf_writef_float(f, inter.data(), frames);
            sf_close(f);
        }
        const std::uint64_t track = p.add_track();
        model::Clip c;
        c.id = p.take_id();
        c.source = p.add_source(name, nullptr);
        c.len = frames;
        p.track(track)->clips.push_back(std::move(c));
    }
    if (!project_file::save(p, song.string()).empty()) return {};
    return song.string();
}

// Opening a project whose audio files are read and decoded (already in the
// file cache after the first run): the float audio made per second.
void open_project(benchmark::State& state) {
    const std::string path = wav_project(int(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("could not write the project");
        return;
    }
    for (auto _ : state) {
        auto loaded = app::load_project(path);
        if (!loaded.project || !loaded.missing.empty()) {
            state.SkipWithError("the project did not open");
            return;
        }
        benchmark::DoNotOptimize(loaded);
    }
    const double bytes = double(state.range(0)) * 10.0 * 48000.0 * 2.0 * sizeof(float);
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(open_project)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a project of 32 ten-second files and bouncing the song to a file:
// the files decoded as the studio opens them (0) or read in place as a
// render opens them (1). Seconds of song bounced per second. Within one
// process the decoded lists reuse memory already touched by the iterations
// before; a bounce run as its own program (bench/peers/run) has no such
// memory, which is where reading in place gains.
void open_and_bounce(benchmark::State& state) {
    const std::string path = wav_project(32);
    if (path.empty()) {
        state.SkipWithError("could not write the project");
        return;
    }
    const std::string out = path + ".bounce.wav";
    double seconds = 0;
    for (auto _ : state) {
        auto loaded = state.range(0) ? app::load_project_to_render(path) : app::load_project(path);
        if (!loaded.project || !loaded.missing.empty()) {
            state.SkipWithError("the project did not open");
            return;
        }
        const auto r = engine::bounce(std::move(*loaded.project), out);
        if (!r.ok()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        seconds += r.seconds;
    }
    state.counters["song_x"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(open_and_bounce)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
