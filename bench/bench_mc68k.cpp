// The 68020 core's speed in instructions per second on a mixed program of
// memory moves, arithmetic, shifts, a multiply, bit tests and branches, one
// instruction per call as a board's CPU thread runs it.
#include "mc68k/m68k.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Flat {
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000);
};
Flat& of(m68k_cpu_core* c) { return *static_cast<Flat*>(c->owner); }
uint32_t r8(m68k_cpu_core* c, uint32_t a) { return of(c).mem[a & 0xFFFF]; }
uint32_t r16(m68k_cpu_core* c, uint32_t a) { return r8(c, a) << 8 | r8(c, a + 1); }
uint32_t r32(m68k_cpu_core* c, uint32_t a) { return r16(c, a) << 16 | r16(c, a + 2); }
void w8(m68k_cpu_core* c, uint32_t a, uint32_t v) { of(c).mem[a & 0xFFFF] = uint8_t(v); }
void w16(m68k_cpu_core* c, uint32_t a, uint32_t v) { w8(c, a, v >> 8); w8(c, a + 1, v); }
void w32(m68k_cpu_core* c, uint32_t a, uint32_t v) { w16(c, a, v >> 16); w16(c, a + 2, v); }
const m68k_memory_hooks kHooks{r8, r16, r32, w8, w16, w32, r16, r32};

void BM_Mc68kMixedProgram(benchmark::State& state) {
  Flat flat;
  m68k_cpu_core core{};
  core.owner = &flat;
  m68k_set_cpu_type(&core, M68K_CPU_TYPE_68020);
  m68k_init(&core);
  m68k_set_memory_hooks(&core, &kHooks);
  const uint16_t program[] = {
      0x41F9, 0x0000, 0x3000,  // lea $3000,a0
      0x2E3C, 0x0000, 0x03E8,  // move.l #1000,d7
      0x2018,                  // loop: move.l (a0)+,d0
      0xD280,                  // add.l d0,d1
      0xE789,                  // lsl.l #3,d1
      0xB382,                  // eor.l d1,d2
      0xC6C0,                  // mulu.w d0,d3
      0x2142, 0xFFFC,          // move.l d2,(-4,a0)
      0x0802, 0x0003,          // btst #3,d2
      0x6702,                  // beq.s +2
      0x5284,                  // addq.l #1,d4
      0x4842,                  // swap d2
      0x5387,                  // subq.l #1,d7
      0x66E4,                  // bne.s loop
      0x60D6,                  // bra.s start
  };
  uint32_t at = 0x1000;
  for (uint16_t w : program) { w16(&core, at, w); at += 2; }
  w32(&core, 0, 0x8000);
  w32(&core, 4, 0x1000);
  m68k_pulse_reset(&core);
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) m68k_execute(&core, 1);
  }
  benchmark::DoNotOptimize(core.dar[4]);
  state.SetItemsProcessed(state.iterations() * 10000);
  state.SetLabel("items = instructions");
}
BENCHMARK(BM_Mc68kMixedProgram);

}  // namespace
