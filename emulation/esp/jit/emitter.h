// The ESP code generator: turns the two core programs of one chip into one
// native function, the kernel, that runs a whole frame (or its first
// `clocks` clocks) of both cores, core 1 first, and leaves the chip state as
// the interpreter would. Instantiated with a back end's primitive set
// (esp::Arm64Isa<N> on AArch64, esp::X64Isa<N> on x86-64); HostIsa<N> is the
// one of the machine the program runs on.
// Thread rule: compile runs on a compile worker's thread and reads only its
// own snapshot; a kernel runs on the board thread in place of the interpreter.
#pragma once

#include <asmjit/core.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "esp/coreProgram.h"
#include "esp/jitFrame.h"
#include "esp/programSnapshot.h"

#if defined(__aarch64__)
#include "esp/jit/a64_isa.h"
#else
#include "esp/jit/x64_isa.h"
#endif

namespace esp {

#if defined(__aarch64__)
template <int N>
using HostIsa = Arm64Isa<N>;
#else
template <int N>
using HostIsa = X64Isa<N>;
#endif

// A compiled frame: kernel(frame record, clocks); the clock count is compiled in.
using Kernel = KernelFunction;

// Offsets of the frame record's fields in the emitted loads and stores.
struct JitFrameLayout {
  static constexpr int32_t runtime = offsetof(JitFrame, runtime);
  static constexpr int32_t ring(uint32_t core) {
    return int32_t(core ? offsetof(JitFrame, core1Ring) : offsetof(JitFrame, core0Ring));
  }
  static constexpr int32_t externalData = offsetof(JitFrame, externalData);
  static constexpr int32_t externalPacked = offsetof(JitFrame, externalPacked);
  static constexpr int32_t coefficients(uint32_t core) {
    return int32_t(core ? offsetof(JitFrame, core1Coefficients) : offsetof(JitFrame, core0Coefficients));
  }
  static constexpr int32_t externalWindows = offsetof(JitFrame, externalWindows);
  static constexpr int32_t words(uint32_t core) {
    return int32_t(core ? offsetof(JitFrame, core1Words) : offsetof(JitFrame, core0Words));
  }
  static constexpr int32_t lastWritten(uint32_t core) { return int32_t(offsetof(JitFrame, lastWritten) + 4 * core); }
  static constexpr int32_t freezeClear = offsetof(JitFrame, freezeClear);
  // The coefficient sources of the register selectors 0-7: ports 0-5, the offset field, port 5.
  static constexpr int32_t sources = offsetof(JitFrame, portsAtEntry);
  static constexpr int32_t gramClocks = offsetof(JitFrame, gramClocks);
};
static_assert(offsetof(JitFrame, offsetField) == offsetof(JitFrame, portsAtEntry) + 24);
static_assert(offsetof(JitFrame, port5AtEntry) == offsetof(JitFrame, portsAtEntry) + 28);

// Records that the assembler failed; the compile then gives no kernel.
class EmitErrors : public asmjit::ErrorHandler {
 public:
  void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
  bool failed = false;
};

template <class Isa>
class JitEmitter {
 public:
  static constexpr int N = Isa::kN;

  // The kernel's entry point in the runtime, or null (more than 768 clocks,
  // a program the generator cannot take, an assembler error or a failed code check).
  static Kernel compile(asmjit::JitRuntime& runtime, ProgramSnapshot snapshot, unsigned clocks);

  struct Facts {
    std::bitset<256> cleanIram;
    std::bitset<256> cleanGram;
    uint8_t cleanOperand = 0;
    void apply(const Instr& ins, const CoreProgram::Operation& op, bool clean);
    bool operator==(const Facts& o) const {
      return cleanIram == o.cleanIram && cleanGram == o.cleanGram && cleanOperand == o.cleanOperand;
    }
  };

  JitEmitter(asmjit::CodeHolder& code, const ProgramSnapshot& snapshot, unsigned clocks);
  ~JitEmitter();
  // Builds both core programs and emits the kernel.
  void emit();
  // After emit: whether a core's code loads the pointer to its program words
  // (frames with a tail, external-memory accesses of core 1, a subop 6 whose product counts).
  bool loadsProgramWords(uint32_t core) const;
  // After emit: how many external-memory latch and read-register updates
  // the kernel leaves out because nothing reads their values.
  uint32_t eramUpdatesLeftOut() const { return m_eramUpdatesLeftOut; }

 private:
  void emitCore(uint32_t core);
  void computeBlockFacts(uint32_t core);
  void emitBlock(uint32_t core, uint32_t block);
  void branchTo(uint32_t target, uint32_t current, bool codeFollows);
  void emitExit(uint32_t core, uint32_t node);
  void saveCore(const CoreProgram::State& state);
  void savePredicate(uint32_t core, const CoreProgram::Predicate& predicate);
  void emitTail(uint32_t core, const CoreProgram::Node& node);
  void liveWord(uint32_t step, int reg);
  void emitArithmetic(uint32_t core, uint32_t step);
  // Parts of a step's arithmetic: a MAC with a register coefficient, a control instruction, the zero
  // operand of a skipped clock.
  void emitMacRegister(const Instr& ins, int& operand, CoefficientFrom& from);
  void emitControl(uint32_t core, uint32_t step, const Instr& ins, int operandReg, bool needsOperand, int& operand,
                   CoefficientFrom& from);
  void emitSkippedOperand(const CoreProgram::Predicate& predicate);
  void publishCoefficient(uint32_t core, const Instr& ins);
  void loadPipe(bool accB, int dst, bool saturate);
  void emitPredicateSample(int reg);
  bool operandClean(uint32_t core, const Instr& ins) const;
  void eramClockAdvance(uint32_t clocks);
  // Core 1's external-memory unit, one clock of it at a time.
  void emitEram(const CoreProgram::EramStep& step, uint32_t pc, uint32_t index, bool end);
  void eramImmediate(const CoreProgram::Controller& c);
  void eramVariable(uint32_t mask);
  void extendedTransfer(uint32_t mask, bool write);
  void emitEramLow(const CoreProgram::EramStep& step);
  void emitEramCommit(const CoreProgram::EramStep& step);
  void emitEramAddress(const CoreProgram::EramStep& step);
  // The phases of the clock that ends an address phase, in order.
  void eramIntoTransfer(const CoreProgram::EramStep& step, bool gapAtRunTime);
  void eramAddress(const CoreProgram::EramStep& step);
  void eramWordAtAddress(const CoreProgram::EramStep& step, bool gapAtRunTime);
  void eramChainedStart(const CoreProgram::EramStep& step);
  void writePhaseNative(bool high, bool writeData = false);
  void packWriteData();
  void packEramNative();
  void unpackEramNative();
  void storeReadData();
  void storeUnpacked();
  void mergeWritePackedNext();
  void eramByte(int32_t field, uint32_t value);

  const CoreProgram& program(uint32_t core) const { return core ? *m_core1 : *m_core0; }
  const Instr& instruction(uint32_t core, uint32_t step) const { return m_snapshot.instructions[core * 1024 + (step & 1023)]; }

  Isa m_isa;
  const ProgramSnapshot& m_snapshot;
  unsigned m_clocks;
  std::unique_ptr<CoreProgram> m_core0;
  std::unique_ptr<CoreProgram> m_core1;
  bool m_gramStall = false;
  bool m_counting = false;
  uint32_t m_frameSize = 0;
  const CoreProgram::Operation* m_op = nullptr;
  const CoreProgram::Node* m_node = nullptr;
  Facts m_facts;
  std::vector<Facts> m_blockFacts;
  uint32_t m_dirty = 0;
  std::vector<asmjit::Label> m_blockLabels;
  std::vector<asmjit::Label> m_exitLabels;
  asmjit::Label m_end;
  // A raw read whose address phase ended without a strobe ends its transfer a clock later.
  bool m_rawReadEnds = false;
  // The packed form of writeData is held (packWriteData).
  bool m_packCached = false;
  // The core being emitted has its program words' pointer loaded.
  bool m_wordsLoaded = false;
  uint32_t m_eramUpdatesLeftOut = 0;
  // Whether the step writes the read-data register at the end of its
  // address phase (bit 0), its low half (1) or its commit (2); false counts
  // the left-out update.
  bool updatesReadData(const CoreProgram::EramStep& S, uint32_t bit);
};

}  // namespace esp
