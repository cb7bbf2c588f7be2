/*
 * Executes code through arrays of cells, one for each even address, whose handlers return the next
 * cell to run. A fresh cell holds the fill handler, which decodes the instruction, stores the
 * result in the cell, watches the memory behind it and runs it. Writes to watched memory, timing
 * changes and bank switches empty or exchange cells, so they are filled again when next reached.
 * run_slice drives the handlers until the budget is used up, and attention bits force it out early
 * for interrupts and stale code. page_base and page_cells must match the cell being run, because
 * its address is computed from them.
 */
#include "h8300h/cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace emu {

template <class CellT, unsigned PageBits, unsigned CellShift>
template <class Pred>
void CellPages<CellT, PageBits, CellShift>::invalidate_pages_if(Pred&& touches) {
  for (uint32_t i = 0; i < kPagesTotal; ++i) {
    CellT* cells = page_table[i].get();
    if (!cells) continue;
    const uint32_t p = i << PageBits;
    // The bound includes the first 128 bytes of the following page, since an instruction at the
    // end of this one can reach into it. With 4096-byte pages that makes 33 probes.
    for (uint32_t a = p; a <= p + kPageSize && a < (1u << 24); a += 128) {
      if (touches(a)) {
        std::fill_n(cells, kCells, fill_cell);
        break;
      }
    }
  }
}

template <class CellT, unsigned PageBits, unsigned CellShift>
bool CellPages<CellT, PageBits, CellShift>::select_bank(uint32_t base, uint32_t size, uint32_t bank) {
  if (!((base & (kPageSize - 1)) == 0 && (size & (kPageSize - 1)) == 0 && size != 0)) {
    std::fprintf(stderr, "check failed: (base & (kPageSize - 1)) == 0 && (size & (kPageSize - 1)) == 0 && size != 0\n");
    std::abort();
  }
  Window* found = nullptr;
  for (Window& w : windows)
    if (w.base == base && w.size == size) found = &w;
  if (!found) {
    // The first call for a window only records which bank is current. The cells already in the
    // page table are taken to belong to it, so nothing moves.
    windows.push_back(Window{base, size, bank, {}});
    return false;
  }
  if (found->bank == bank) return false;
  const uint32_t n = size / kPageSize;
  auto& cur = found->saved[found->bank];
  // This second lookup may insert into the map, but references to unordered_map elements survive a
  // rehash, so cur stays valid. A bank seen for the first time gets null entries, and cells_for
  // allocates its arrays on demand.
  auto& next = found->saved[bank];
  cur.resize(n);
  next.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    auto& slot = page_table[(base >> PageBits) + i];
    cur[i] = std::move(slot);
    slot = std::move(next[i]);
  }
  found->bank = bank;
  return true;
}

}  // namespace emu

namespace h8300h {

namespace {
// States charged on waking from standby, indexed by bits 4 to 6 of syscr().
constexpr uint32_t waits[8] = {8192, 16384, 32768, 65536, 131072, 131072, 0, 0};

bool word_port(uint32_t low) {
  return (low >= 0x20 && low <= 0x5F) || (low >= 0x68 && low <= 0x9E) || (low >= 0xE0 && low <= 0xE6);
}
}  // namespace

Cpu::Cpu(emu::Bus24& bus_, bool h8s) : bus(bus_), h8s_mode(h8s) {
  pages.fill_cell = Cell{detail::cell_fill, 0, 0, 2, 0, 0};
  cross_cell = Cell{detail::cell_cross, 0, 0, 2, 0, 0};
  bus.code_sink = this;
}

Cpu::~Cpu() {
  if (bus.code_sink == this) bus.code_sink = nullptr;
}

uint8_t Cpu::mask_byte() const {
  return (h8s_mode && intc && intc->control_mode() == 2) ? exr : ccr;
}

uint32_t Cpu::access_states(uint32_t a, uint32_t n) const {
  const uint32_t c = bus.attrs[emu::Bus24::page_of(a)] & 15;
  // Class 9 pages are timed by the low address byte instead of the timing table.
  if (c != 9) {
    const emu::AccessTiming& t = bus.timing[c];
    if (!t.width) return 0;
    // Bytes are rounded up to whole bus accesses: 4 bytes at width 2 with 2 states and 1 wait cost
    // 3 * 2 = 6.
    return (t.states + t.waits) * ((n + t.width - 1) / t.width);
  }
  const uint32_t low = a & 0xFF;
  if (low < 0x10) return (n + 1) & ~1u;
  if (n == 1 || (a & 1)) return 3 * n;
  if (word_port(low)) return 3 * ((n + 1) / 2);
  return 3 * n;
}

uint32_t Cpu::fetch_states(uint32_t a, uint32_t words) const {
  uint32_t sum = 0;
  const bool even = !(a & 1);
  for (uint32_t k = 0; k < words; ++k) {
    const uint32_t w = (a + 2 * k) & 0xFFFFFF;
    const uint32_t c = bus.attrs[emu::Bus24::page_of(w)] & 15;
    if (c != 9) {
      const emu::AccessTiming& t = bus.timing[c];
      // The factor is the number of accesses for one word: 2 at width 1, and 1 at width 2.
      if (t.width) sum += ((t.width + 1u) / t.width) * (t.states + t.waits);
      continue;
    }
    const uint32_t low = w & 0xFF;
    sum += low < 0x10 ? 2 : (word_port(low) && even) ? 3 : 6;
  }
  return sum;
}

DecodedInsn Cpu::decode_at(uint32_t address) const {
  // Reads the memory array directly, so decoding never triggers a device read.
  const uint8_t* m = bus.memory.get();
  return decode([m, address](unsigned k) { return m[(address + k) & 0xFFFFFF]; }, h8s_mode);
}

Cell* Cpu::cells_for(uint32_t address) {
  const uint32_t a = address & 0xFFFFFE;
  auto& slot = pages.page_table[a >> 12];
  if (!slot) {
    // The guard cells catch a cell pointer that steps past the page end. From cell 2047, a
    // ten-byte instruction steps five cells to index 2052, the last guard.
    slot.reset(new Cell[2048 + guard_cells]);
    std::fill_n(slot.get(), 2048, pages.fill_cell);
    std::fill_n(slot.get() + 2048, guard_cells, cross_cell);
  }
  // Makes this the current page for cell_address. Address 0x1234 gives slot 1, base 0x1000 and
  // cell 0x11A.
  page_cells = slot.get();
  page_base = a & 0xFFF000;
  return page_cells + ((a >> 1) & 0x7FF);
}

void Cpu::invalidate_all() {
  pages.invalidate_all();
  page_base = kNoPage;
}

bool Cpu::select_code_bank(uint32_t base, uint32_t size, uint32_t bank) {
  const bool changed = pages.select_bank(base, size, bank);
  if (changed) {
    // A running slice still needs page_base to turn its cell into an address, so the reset waits
    // for the next run_slice. The outgoing cells stay alive in the saved bank.
    if (running) raise(code_dirty);
    else page_base = kNoPage;
  }
  return changed;
}

void Cpu::code_line_written(uint32_t address) {
  // Also empties the four cells before the line, as an instruction starting up to 8 bytes earlier
  // may extend into it. A write to 0x1050 clears from 0x0FF8.
  pages.invalidate_range(address & 0xFFFF80, 128, 4);
  const uint32_t p = emu::Bus24::page_of(address);
  if (bus.pages[p].kind == emu::kMemory) bus.attrs[p] &= uint8_t(~(emu::kWatched | emu::kSlowWrite));
}

void Cpu::code_timing_changed() {
  // Each cell caches its fetch states, so a timing change makes the cells stale although the code
  // is the same.
  timing_all = true;
  raise(code_dirty);
}

void Cpu::code_class_timing_changed(uint32_t c) {
  // The mask has a bit for each of the 16 classes: numbers 16 to 31 name
  // none, larger ones wrap (the bus controller passes 0 to 15 only).
  timing_classes = uint16_t(timing_classes | (1u << (c & 31)));
  raise(code_dirty);
}

void Cpu::apply_timing_invalidations() {
  if (timing_all) {
    timing_all = false;
    timing_classes = 0;
    pages.invalidate_all();
  } else if (timing_classes) {
    const uint16_t mask = timing_classes;
    timing_classes = 0;
    pages.invalidate_pages_if(
        [&](uint32_t a) { return (mask >> (bus.attrs[emu::Bus24::page_of(a)] & 15)) & 1; });
  }
  page_base = kNoPage;
}

void Cpu::reset() {
  for (uint32_t& r : er) r = 0;
  ccr = 0x80;
  exr = 0x7F;
  // Budget and attention are cleared together, otherwise a bias would be left without its bits.
  // reeval_irq below raises irq_pending again if it still applies.
  budget = 0;
  attention = 0;
  mem_states = 0;
  irq_inhibit = sleeping = standby = halted = took_irq = timing_all = false;
  halt_pc = 0;
  timing_classes = 0;
  invalidate_all();
  const auto& pg = bus.pages[0];
  uint32_t v;
  if ((bus.attrs[0] & emu::kSlowRead) && (pg.kind == emu::kDeviceOrNone || pg.kind == emu::kDevice))
    v = pg.target ? pg.target->read32(0) : 0xFFFFFFFFu;
  else
    v = uint32_t(bus.memory[1]) << 16 | uint32_t(bus.memory[2]) << 8 | bus.memory[3];
  pc = v & 0xFFFFFF;
  reeval_irq();
}

void Cpu::reeval_irq() {
  uint32_t v;
  if (intc && intc->arbitrate(v, mask_byte())) raise(irq_pending);
  else lower(irq_pending);
}

bool Cpu::take_interrupt() {
  uint32_t v;
  if (!intc || !intc->arbitrate(v, mask_byte())) return false;
  took_irq = true;
  intc->acknowledge(v);
  const bool mode2 = h8s_mode && intc->control_mode() == 2;
  budget -= enter_exception(v);
  // Set only after enter_exception has stacked the old exr; the low three bits become the level of
  // the accepted interrupt.
  if (mode2) exr = uint8_t((exr & 0xF8) | (intc->level(v) & 7));
  reeval_irq();
  return true;
}

int32_t Cpu::enter_exception(uint32_t vector) {
  // mem_states is set aside so that only the accesses of this entry are counted. With 2-state
  // words and no exr pushed, the result is 4 + 4 + 4 = 12.
  const int32_t kept = mem_states;
  mem_states = 0;
  wr32(er[7] - 4, uint32_t(ccr) << 24 | (pc & 0xFFFFFF));
  er[7] -= 4;
  if (h8s_mode && intc && intc->control_mode() == 2) {
    wr16(er[7] - 2, uint16_t(exr << 8));
    er[7] -= 2;
    exr &= 0x7F;
  }
  ccr |= 0x80;
  if (!h8s_mode && intc && !(intc->syscr() & 0x08)) ccr |= 0x40;
  pc = rd32(vector * 4) & 0xFFFFFF;
  sleeping = standby = false;
  lower(sleep_entered);
  const int32_t s = mem_states + 4;
  mem_states = kept;
  return s;
}

bool Cpu::wake_test() const {
  if (!intc || irq_inhibit) return false;
  if (standby) return intc->standby_wake(mask_byte());
  uint32_t v;
  return intc->arbitrate(v, mask_byte());
}

// Charges at least one state, so time advances even for a slice of 0.
void Cpu::pass(int32_t n) { budget -= std::max(n, 1); }

int64_t Cpu::run_slice(int32_t n) {
  if (attention & code_dirty) {
    lower(code_dirty);
    apply_timing_invalidations();
  }
  // Overwriting the budget loses the bias, so it is applied again if bits are already set.
  budget = n - (attention ? attention_bias : 0);
  slice_len = n;
  running = true;
  if (halted || (attention & reset_requested)) {
    pass(n);
  } else {
    bool run_code = true;
    bool woke = false;
    if (sleeping || standby) {
      if (!wake_test()) {
        irq_inhibit = false;
        pass(n);
        run_code = false;
      } else {
        if (standby) {
          budget -= int32_t(waits[(intc->syscr() >> 4) & 7]);
          standby = false;
        }
        sleeping = false;
        lower(sleep_entered);
        take_interrupt();
        woke = true;
      }
    }
    if (run_code) {
      if (!woke && !irq_inhibit && (attention & irq_pending)) take_interrupt();
      if (irq_inhibit) {
        irq_inhibit = false;
        // One instruction must run before interrupts are considered again; the bias ends the loop
        // below after it.
        raise(stop_after_insn);
      }
      const uint32_t a = pc & 0xFFFFFE;
      const Cell* cell = (page_base != kNoPage && (a & 0xFFF000) == page_base) ? page_cells + ((pc >> 1) & 0x7FF)
                                                                               : cells_for(a);
      do {
        // The body runs at least once, which is how step() executes one instruction with a budget
        // of 0. Fill and cross cells call the real handler themselves and don't use up a turn.
        cell = cell->handler(*this, cell);
      } while (budget > 0);
      pc = cell_address(cell);
      lower(stop_after_insn);
    }
  }
  // The last instruction may overshoot: a slice of 100 that ends with budget -3 ran 103 states.
  const int64_t ran = int64_t(slice_len) - (int64_t(budget) + (attention ? attention_bias : 0));
  running = false;
  elapsed += uint64_t(ran);
  return ran;
}

uint64_t Cpu::run(uint64_t n) {
  took_irq = false;
  uint64_t total = 0;
  while (total < n) {
    const int64_t r = run_slice(int32_t(std::min<uint64_t>(n - total, 1u << 24)));
    const bool was_cut = cut;
    cut = false;
    total += uint64_t(r);
    if (was_cut) break;
  }
  return total;
}

uint64_t Cpu::step() {
  took_irq = false;
  if (!sleeping && !standby && !halted) return uint64_t(run_slice(0));
  if (!halted && wake_test()) return uint64_t(run_slice(0));
  elapsed += 1;
  return 1;
}

uint64_t Cpu::poll() {
  // A reset asked for and not yet carried out comes first: an interrupt
  // raised beside it is not taken (nothing is stacked into memory the reset
  // leaves as it was).
  if (irq_inhibit || sleeping || standby || halted || !(attention & irq_pending) || (attention & reset_requested)) return 0;
  // This is a budget of 0 in biased form, as irq_pending is known to be set.
  budget = -attention_bias;
  slice_len = 0;
  running = true;
  take_interrupt();
  const int64_t ran = int64_t(slice_len) - (int64_t(budget) + (attention ? attention_bias : 0));
  running = false;
  elapsed += uint64_t(ran);
  return uint64_t(ran);
}

uint32_t ExecImpl::internal_states(const DecodedInsn& d) {
  switch (d.op) {
    case op_bcc16: case op_jmp_abs: case op_jmp_ind8: case op_jsr_abs: case op_bsr16: case op_rts: case op_rte:
    case op_ldc_post: case op_stc_pre: case op_mov_incdec:
      return 2;
    case op_mulxu: case op_mulxs: case op_divxu: case op_divxs: return d.size == 2 ? 12 : 20;
    case op_ldm: case op_stm: return 1;
    default: return 0;
  }
}

const Cell* ExecImpl::fill(Cpu& cpu, const Cell* cell) {
  const uint32_t a = cpu.cell_address(cell);
  const DecodedInsn d = cpu.decode_at(a);
  Cell c;
  c.handler = select(d);
  c.imm = d.imm;
  c.regs = uint8_t(d.rs << 4 | (d.rd & 0x0F));
  c.len = d.len;
  // The field is one byte, so larger sums are capped at 255.
  c.states = uint8_t(std::min<uint32_t>(255, cpu.fetch_states(a, d.len / 2) + internal_states(d)));
  c.size = d.size;
  // The first and last byte may lie in different bus pages, and both must be watched. kSlowWrite
  // is needed too, because fast writes skip the watch test.
  for (uint32_t at : {a, (a + d.len - 1) & 0xFFFFFFu}) {
    const uint32_t p = emu::Bus24::page_of(at);
    if (cpu.bus.pages[p].kind == emu::kMemory) cpu.bus.attrs[p] |= emu::kWatched | emu::kSlowWrite;
  }
  *const_cast<Cell*>(cell) = c;
  return c.handler(cpu, cell);
}

namespace detail {
const Cell* cell_fill(Cpu& cpu, const Cell* cell) { return ExecImpl::fill(cpu, cell); }

const Cell* cell_cross(Cpu& cpu, const Cell* cell) {
  // The address is taken before cells_for changes page_base: guard cell 2049 of page 0x1000 stands
  // for 0x2002.
  const Cell* next = cpu.cells_for(cpu.cell_address(cell));
  return next->handler(cpu, next);
}
}  // namespace detail

}  // namespace h8300h
