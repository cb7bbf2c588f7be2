// The ESP interpreter: runs one chip clock by clock (both cores in parallel,
// the tail clocks, inputs into GRAM, DINT pulses), with the batched paths
// that must give the results of single-stepping: no-operation runs skipped
// at once, whole frames run core by core, and frames of inhibited memories.
// Thread rule: a chip belongs to the board thread that runs it.
#pragma once

#include "esp/chip.h"

#include <cstdint>
#include <vector>

namespace esp {

template <int N>
class Interpreter : public Base<N> {
 public:
  struct DintEdge {
    uint16_t cycle;
    uint8_t oldValue;
    uint8_t newValue;
  };
  struct InhibitEvent {
    uint16_t clock;
    uint8_t type;  // 0 GRAM write, 1 port, 2 DINT flag, 3 sync flag, 4 offset, 5 host read, 6 write data
    uint8_t core;
    uint8_t index;
    uint8_t unused;
  };

  DintEdge dintEdges[8] = {};
  uint32_t dintEdgeCount = 0;
  uint16_t nopRuns[2][kSteps] = {};
  int32_t* iramWriteTarget[2] = {};
  int32_t scratch[2][512] = {};
  uint64_t nopRunsGeneration = ~0ull;
  uint8_t hasJumps[2] = {};
  uint8_t inhibitEnabled = 0;
  uint64_t inhibitedFrames = 0;
  std::vector<InhibitEvent> inhibitEvents;
  uint32_t inhibitedEndPc[2] = {};
  uint32_t inhibitedClocks = 0;
  uint64_t inhibitedGeneration = ~0ull;
  uint64_t dintKey = ~0ull;
  uint32_t dintLow = 0;
  uint32_t dintHigh = 0;

  explicit Interpreter(Runtime<N>* rt = nullptr);

  void runProgram(uint32_t clocks);
  void stepClock(bool core0, bool core1);
  void stepTail(uint32_t core, uint32_t tailClock, bool wrapOffset);
  void stallGram(uint32_t core);
  uint32_t coefficientValue(uint8_t selector, uint8_t mode) const;
  void receiveInputs(uint32_t cycle);
  void sync();
  void runSequential(uint32_t clocks);
  void buildInhibitedFrame(uint32_t clocks);
  void runInhibitedFrame(uint32_t clocks);
  void finishBatchedFrame(uint32_t clocks);

 private:
  void execute(uint32_t k, const Instr& ins);
  const Instr* fetch(uint32_t k) const;
  void portStore(uint32_t k, const Instr& ins);
  void idleClock(uint32_t k);
  void eramClock(bool core1Active);
  void refreshNopRuns();
  void refreshDintTimes(bool running);
  void updateDint();
  void setDint(uint8_t v);
  void routeStores();
  bool skipAhead(uint32_t end, bool a0, bool a1);
};

}  // namespace esp
