// The CPU time the whole process has used, for benchmarks that report an
// emulated machine's share of a core (its threads included).
// Thread rule: any thread.
#pragma once

#include <ctime>

namespace bench_clock {

inline double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace bench_clock
