// The share of a machine's DSP56300 instructions that ran as generated code
// (against the interpreter), from the core's own batch counters, for the
// machine benchmarks: read before and after the measured runs.
// Thread rule: any thread.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>

#include "dsp56300/dsp.h"

namespace bench_dsp {

struct Share {
  dsp56k::BatchInstructionCounts start = dsp56k::batchInstructionCounts();
  // Generated over all instructions run since this was made.
  double compiled() const {
    const auto now = dsp56k::batchInstructionCounts();
    const double generated = double(now.generated - start.generated);
    const double interpreted = double(now.interpreted - start.interpreted);
    return generated / std::max(1.0, generated + interpreted);
  }
  // The compiled share and the cores kept busy (CPU seconds over wall
  // seconds of the measured runs) as the benchmark's counters.
  void report(benchmark::State& state, double cpu, double wall) const {
    state.counters["compiled_share"] = compiled();
    state.counters["cores"] = cpu / wall;
  }
};

}  // namespace bench_dsp
