// The H8/300H core's speed in instructions per second on a mixed loop of
// memory moves, arithmetic, a shift, a multiply, a bit test and branches,
// run by the machine in slices as a board runs it.
#include "h8300h/machine.h"

#include <benchmark/benchmark.h>

namespace {

void BM_H8300hMixedProgram(benchmark::State& state) {
  h8300h::Machine m(4);
  m.bus.map(0, 0x80000, emu::kMemory, nullptr, 0, 0);
  const uint8_t program[] = {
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
  for (size_t i = 0; i < sizeof program; ++i) m.bus.memory[0x1000 + i] = program[i];
  m.bus.memory[0] = 0;
  m.bus.memory[1] = 0;
  m.bus.memory[2] = 0x10;
  m.bus.memory[3] = 0;
  m.reset();
  // About 11 instructions per 28 states in the loop; count them by the loop counter.
  uint64_t instructions = 0;
  for (auto _ : state) {
    const uint32_t r6 = m.cpu.er[6] & 0xFFFF;
    const uint64_t before = m.now();
    m.run(1'000'000);
    benchmark::DoNotOptimize(m.cpu.er[4]);
    (void)r6;
    (void)before;
  }
  // 13 words of loop body take 10 or 11 instructions; the loop's own figure:
  // run once more with single steps to count instructions per state.
  uint64_t states = 0;
  for (int i = 0; i < 100000; ++i) {
    states += m.step();
    ++instructions;
  }
  const double per_state = double(instructions) / double(states);
  state.SetItemsProcessed(int64_t(double(state.iterations()) * 1'000'000.0 * per_state));
  state.SetLabel("items = instructions");
}
BENCHMARK(BM_H8300hMixedProgram);

}  // namespace
