// The undo history's commit (copy and fingerprint) of a 200-track project,
// and its two halves.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "big_project.hpp"
#include "edit/session.hpp"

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

}  // namespace
