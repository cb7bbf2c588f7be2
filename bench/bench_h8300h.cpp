// The H8/300H core's speed in instructions per second on a mixed loop of
// memory moves, arithmetic, a shift, a multiply, a bit test and branches,
// run by the machine in slices as a board runs it.
#include "h8300h/machine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr uint8_t kProgram[] = {
    0x7A, 0x00, 0x00, 0x00, 0x20, 0x00,  // mov.l #0x2000,er0
    0x79, 0x03, 0x03, 0xE8,              // again: mov.w #1000,r3
    0x69, 0x01,                          // loop: mov.w @er0,r1
    0x09, 0x12,                          // add.w r1,r2
    0x10, 0x12,                          // shll.w r2
    0x65, 0x24,                          // xor.w r2,r4
    0x50, 0x15,                          // mulxu.b r1h,r5
    0x69, 0x82,                          // mov.w r2,@er0
    0x73, 0x3A,                          // btst #3,r2l
    0x47, 0x02,                          // beq skip
    0x0B, 0x56,                          // inc.w #1,r6
    0x1B, 0x53,                          // skip: dec.w #1,r3
    0x46, 0xEA,                          // bne loop
    0x40, 0xE4,                          // bra again
};

std::unique_ptr<h8300h::Machine> make_machine() {
  auto m = std::make_unique<h8300h::Machine>(4);
  m->bus.map(0, 0x80000, emu::kMemory, nullptr, 0, 0);
  std::copy(std::begin(kProgram), std::end(kProgram), m->bus.memory.get() + 0x1000);
  m->bus.memory[0] = m->bus.memory[1] = m->bus.memory[3] = 0;
  m->bus.memory[2] = 0x10;
  m->reset();
  return m;
}

void BM_H8300hMixedProgram(benchmark::State& state) {
  // Instructions per state of this loop, counted once by single steps.
  auto probe = make_machine();
  uint64_t states = 0;
  constexpr int kSteps = 20000;
  for (int i = 0; i < kSteps; ++i) states += probe->step();
  const double per_state = double(kSteps) / double(states);

  auto m = make_machine();
  constexpr uint64_t kRun = 1'000'000;
  for (auto _ : state) {
    m->run(kRun);
    benchmark::DoNotOptimize(m->cpu.er[4]);
  }
  state.SetItemsProcessed(int64_t(double(state.iterations()) * double(kRun) * per_state));
  state.SetLabel("items = instructions");
}
BENCHMARK(BM_H8300hMixedProgram);

}  // namespace
