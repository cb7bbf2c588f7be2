// Time-stretch renders, the per-frame listing of missing renders, warp
// analysis, and a warped clip's playback map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "arrange/stretch.hpp"
#include "arrange/warp.hpp"
#include "arrange/warp_analysis.hpp"
#include "model/model.hpp"

namespace {

constexpr std::uint32_t rate = 48000;

// Three minutes of a tone with noise bursts on every beat at 120 BPM.
std::vector<float> material(std::size_t frames, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double since = std::fmod(t, 0.5);
        x[i] = 0.3f * float(std::sin(2 * M_PI * 220 * t)) + 0.5f * float(std::exp(-since / 0.03)) * d(g);
    }
    return x;
}

model::Project song(std::size_t frames) {
    model::Project p = model::Project::empty(rate);
    p.bpm = 120;
    p.add_track();
    const auto src = p.add_source(
        "/loop.wav", std::make_shared<const model::Audio>(model::Audio::make("loop", {material(frames, 1), material(frames, 2)})));
    model::Clip c;
    c.id = p.take_id();
    c.source = src;
    c.len = static_cast<std::int64_t>(frames);
    c.stretch = 100.0;
    p.tracks[0].clips.push_back(c);
    return p;
}

void BM_StretchRender3MinStereo(benchmark::State& state) {
    const std::size_t frames = std::size_t(180) * rate;
    const model::Project p = song(frames);
    for (auto _ : state) {
        auto j = stretch::job(p, p.tracks[0].clips[0]);
        auto r = std::move(*j).run();
        benchmark::DoNotOptimize(r.second->channels.data());
    }
    // Seconds of audio rendered per second of work.
    state.counters["x_realtime"] =
        benchmark::Counter(180.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StretchRender3MinStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

// A large project: 64 tracks of 100 clips, half following the tempo under a
// tempo map, every render but one in the cache.
void BM_StaleLargeProject(benchmark::State& state) {
    model::Project p = model::Project::empty(rate);
    p.tempo_map.push_back({16.0, 140.0, true, 3});
    const auto src = p.add_source("/a.wav", std::make_shared<const model::Audio>(model::Audio::make("a", {{0.0f}})));
    for (int t = 0; t < 64; ++t) {
        p.add_track();
        for (int c = 0; c < 100; ++c) {
            model::Clip clip;
            clip.id = p.take_id();
            clip.source = src;
            clip.start = std::int64_t(c) * 96000;
            clip.len = 48000;
            if (c % 2 == 0) clip.stretch = 90.0 + t;
            p.tracks.back().clips.push_back(clip);
        }
    }
    auto shared = std::make_shared<const model::Audio>(model::Audio::make("s", {{0.0f}}));
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips)
            if (auto k = stretch::key(p, c)) p.stretched_audio[*k] = shared;
    p.stretched_audio.erase(*stretch::key(p, p.tracks.back().clips.front()));
    for (auto _ : state) {
        auto s = stretch::stale(p);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetLabel("6400 clips, 3200 following the tempo");
}
BENCHMARK(BM_StaleLargeProject)->Unit(benchmark::kMicrosecond);

// Material longer than 64 s gets no tempo, but its hits and cuts are still
// found for the audio editor.
void BM_WarpHitsAndCuts3Min(benchmark::State& state) {
    const std::vector<float> x = material(std::size_t(180) * rate, 3);
    for (auto _ : state) {
        auto a = warp::analyze(x.data(), x.size(), rate, "/loops/beat.wav", true);
        auto c = warp::cuts(warp::hits(x.data(), x.size(), rate), rate);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_WarpHitsAndCuts3Min)->Unit(benchmark::kMillisecond);

// The longest material analysed, with a tempo found by the fine search.
void BM_WarpAnalyze60s(benchmark::State& state) {
    std::vector<float> x = material(std::size_t(60) * rate + 12345, 4);
    for (auto _ : state) {
        auto a = warp::analyze(x.data(), x.size(), rate, "/loops/beat.wav", true);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_WarpAnalyze60s)->Unit(benchmark::kMillisecond);

// A second of a warped clip read frame by frame, as its render does: 64
// slices, every other one moved, the material at 120 BPM under a song at 97.
void BM_WarpReadOneSecond(benchmark::State& state) {
    std::vector<std::int64_t> cuts, places;
    for (std::int64_t i = 0; i < 64; ++i) {
        cuts.push_back(i * 6000);
        places.push_back(i * 6000 + (i % 2 ? 700 : 0));
    }
    warp::Warp w;
    w.bpm = 120;
    w.tempo = 97;
    w.slices = std::make_shared<const std::vector<std::int64_t>>(std::move(cuts));
    w.places = std::make_shared<const std::vector<std::int64_t>>(std::move(places));
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int64_t p = 0; p < rate; ++p)
            if (const auto r = w.read(p * 7, 64 * 6000, rate)) sum += r->first;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WarpReadOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
