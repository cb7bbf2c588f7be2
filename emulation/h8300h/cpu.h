// The H8/300H processor: register file, the code cache of pre-decoded cells,
// slices of states, timing of every access by the bus timing classes, and
// interrupts, exceptions, sleep, software standby, reset and invalid code.
// Thread rule: the CPU belongs to the thread that runs its machine.
#pragma once

#include "h8300h/bus.h"
#include "h8300h/decoder.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace h8300h {

class Cpu;
struct Cell;
using Handler = const Cell* (*)(Cpu&, const Cell*);

struct Cell {
  Handler handler;
  uint32_t imm;
  uint8_t regs;
  uint8_t len;
  uint8_t states;
  uint8_t size;
};

namespace detail {
const Cell* cell_fill(Cpu& cpu, const Cell* cell);
const Cell* cell_cross(Cpu& cpu, const Cell* cell);
}  // namespace detail

}  // namespace h8300h

namespace emu {

// Cell arrays per page of the address space, with banked windows of code.
template <class CellT, unsigned PageBits, unsigned CellShift>
class CellPages {
 public:
  static constexpr uint32_t kPageSize = 1u << PageBits;
  static constexpr uint32_t kCells = kPageSize >> CellShift;
  static constexpr uint32_t kPagesTotal = (1u << 24) >> PageBits;

  struct Window {
    uint32_t base, size, bank;
    std::unordered_map<uint32_t, std::vector<std::unique_ptr<CellT[]>>> saved;
  };

  CellPages() : page_table(kPagesTotal) {}
  std::vector<std::unique_ptr<CellT[]>> page_table;
  std::deque<Window> windows;
  CellT fill_cell{};

  CellT* page(uint32_t address) const { return page_table[(address & 0xFFFFFF) >> PageBits].get(); }

  // Empties the cells of [a, a + n), reaching `back` cells before a.
  void invalidate_range(uint32_t a, uint32_t n, uint32_t back) {
    a &= 0xFFFFFF;
    const uint32_t first_index = (a & (kPageSize - 1)) >> CellShift;
    if (back > 0 && first_index < back && a >= 2 * back) invalidate_range(a - 2 * back, 2 * back, 0);
    uint64_t end = uint64_t(a) + n;
    if (end > (1u << 24)) end = 1u << 24;
    bool first = true;
    for (uint64_t p = a & ~uint64_t(kPageSize - 1); p < end; p += kPageSize) {
      CellT* cells = page_table[p >> PageBits].get();
      uint64_t from = first ? a : p;
      uint64_t to = std::min<uint64_t>(end, p + kPageSize);
      first = false;
      if (!cells) continue;
      uint32_t i = uint32_t((from - p) >> CellShift);
      uint32_t reach = std::min(i, back);
      uint32_t count = reach + uint32_t((to - from + 1) >> CellShift);
      uint32_t start = i - reach;
      for (uint32_t k = start; k < start + count && k < kCells; ++k) cells[k] = fill_cell;
    }
  }
  void invalidate_all() {
    for (auto& p : page_table)
      if (p) std::fill_n(p.get(), kCells, fill_cell);
  }
  template <class Pred>
  void invalidate_pages_if(Pred&& touches);

  bool select_bank(uint32_t base, uint32_t size, uint32_t bank);
};

}  // namespace emu

namespace h8300h {

// The CPU's view of an interrupt controller.
class IntcBlock {
 public:
  virtual ~IntcBlock() = default;
  virtual bool arbitrate(uint32_t& vector, uint8_t mask) const = 0;
  virtual void acknowledge(uint32_t vector) = 0;
  virtual bool standby_wake(uint8_t mask) const = 0;
  virtual uint8_t syscr() const = 0;
  virtual void enter_software_standby() = 0;
  virtual int control_mode() const { return 0; }
  virtual int level(uint32_t) const { return 0; }
};

enum Attention : uint32_t {
  irq_pending = 0x01,
  sleep_entered = 0x02,
  code_dirty = 0x04,
  stop_after_insn = 0x08,
  invalid_insn = 0x10,
  reset_requested = 0x20,
};

struct ExecImpl;

class Cpu : public emu::SliceCore {
 public:
  Cpu(emu::Bus24& bus, bool h8s_mode);
  ~Cpu() override;
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  emu::Bus24& bus;
  IntcBlock* intc = nullptr;
  bool h8s_mode;
  uint32_t er[8] = {};
  uint32_t pc = 0;
  uint8_t ccr = 0x80;
  uint8_t exr = 0x7F;
  int32_t mem_states = 0;
  bool irq_inhibit = false;
  bool sleeping = false;
  bool standby = false;
  bool halted = false;
  uint32_t halt_pc = 0;
  bool took_irq = false;
  bool timing_all = false;
  uint16_t timing_classes = 0;
  emu::CellPages<Cell, 12, 1> pages;
  Cell cross_cell{};
  uint32_t guard_cells = 5;
  Cell* page_cells = nullptr;
  uint32_t page_base = 0xFFFFFFFF;
  const Cell* cur_cell = nullptr;

  static constexpr uint32_t kNoPage = 0xFFFFFFFF;

  void reset();
  uint64_t run(uint64_t states);
  int64_t run_slice(int32_t states);
  uint64_t step();
  uint64_t poll();
  void reeval_irq();
  bool take_interrupt();
  int32_t enter_exception(uint32_t vector);

  DecodedInsn decode_at(uint32_t address) const;
  Cell* cells_for(uint32_t address);
  void invalidate_range(uint32_t address, uint32_t length) { pages.invalidate_range(address, length, 4); }
  void invalidate_all();
  bool select_code_bank(uint32_t base, uint32_t size, uint32_t bank);
  void code_line_written(uint32_t address) override;
  void code_timing_changed() override;
  void code_class_timing_changed(uint32_t timing_class) override;

  uint32_t access_states(uint32_t address, uint32_t bytes) const;
  uint32_t fetch_states(uint32_t address, uint32_t words) const;

  // Register views.
  uint8_t r8(unsigned r) const { return r < 8 ? uint8_t(er[r] >> 8) : uint8_t(er[r & 7]); }
  void set_r8(unsigned r, uint8_t v) {
    uint32_t& e = er[r & 7];
    e = r < 8 ? (e & 0xFFFF00FFu) | uint32_t(v) << 8 : (e & 0xFFFFFF00u) | v;
  }
  uint16_t r16(unsigned r) const { return r < 8 ? uint16_t(er[r]) : uint16_t(er[r & 7] >> 16); }
  void set_r16(unsigned r, uint16_t v) {
    uint32_t& e = er[r & 7];
    e = r < 8 ? (e & 0xFFFF0000u) | v : (e & 0xFFFFu) | uint32_t(v) << 16;
  }

  // Timed accesses of the handlers; each adds its states to mem_states.
  uint8_t rd8(uint32_t a) {
    a &= 0xFFFFFF;
    mem_states += int32_t(access_states(a, 1));
    return bus.read8(a);
  }
  uint16_t rd16(uint32_t a) {
    a &= 0xFFFFFF;
    mem_states += int32_t(access_states(a, 2));
    return bus.read16(a);
  }
  uint32_t rd32(uint32_t a) {
    a &= 0xFFFFFF;
    mem_states += int32_t(fetch_states(a, 1) + fetch_states((a + 2) & 0xFFFFFF, 1));
    return bus.read32(a);
  }
  void wr8(uint32_t a, uint8_t v) {
    a &= 0xFFFFFF;
    mem_states += int32_t(access_states(a, 1));
    bus.write8(a, v);
  }
  void wr16(uint32_t a, uint16_t v) {
    a &= 0xFFFFFF;
    mem_states += int32_t(fetch_states(a, 1));
    bus.write16(a, v);
  }
  void wr32(uint32_t a, uint32_t v) {
    a &= 0xFFFFFF;
    mem_states += int32_t(fetch_states(a, 1) + fetch_states((a + 2) & 0xFFFFFF, 1));
    bus.write32(a, v);
  }

  uint32_t cell_address(const Cell* c) const { return (page_base + 2 * uint32_t(c - page_cells)) & 0xFFFFFF; }
  uint8_t mask_byte() const;
  void apply_timing_invalidations();

 private:
  bool wake_test() const;
  void pass(int32_t n);
  friend struct ExecImpl;
};

struct ExecImpl {
  // The ALU operations of the register and immediate forms, in the order of
  // their operation codes.
  enum Alu : uint8_t { alu_add, alu_sub, alu_cmp, alu_and, alu_or, alu_xor };

  static Handler select(const DecodedInsn& d);
  static uint32_t internal_states(const DecodedInsn& d);
  static const Cell* fill(Cpu& cpu, const Cell* cell);

  // Byte, word and long moves between register rd and memory, with the flags.
  template <int S, bool Store>
  static void mov_mem(Cpu& cpu, const Cell& k, uint32_t address);
  // Applies a bit operation to a byte; true when the byte must be written back.
  static bool bit_apply(Cpu& cpu, const Cell& k, uint8_t& byte);
  // A bit operation on a memory byte: written back only when it changed.
  static void bit_mem(Cpu& cpu, const Cell& k, uint32_t address);
};

}  // namespace h8300h
