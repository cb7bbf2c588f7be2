// One ESP chip: the execution state of its two cores, the shared memory and
// registers (Runtime), and the chip as the host CPU sees it (Base): program
// memory, decoded image, host registers and the callbacks to the board.
// Also the delay rings that move back one word at every frame end.
// Thread rule: a chip belongs to the board thread that runs it.
#pragma once

#include "esp/eram.h"
#include "esp/instr.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace esp {

inline constexpr uint32_t kSteps = 1024;     // program words per core
inline constexpr uint32_t kFrameSteps = 768;  // pc value of a core that ran to the end
inline constexpr uint32_t kExecSteps = 756;   // clocks that execute program steps

// Execution state of one core.
struct CoreState {
  int32_t iram[512] = {};
  uint32_t base = 0;
  int32_t accA = 0;
  int32_t historyA[3] = {};
  int32_t indexA = 0;
  uint8_t historyZeroA = 0;
  int32_t accB = 0;
  int32_t historyB[3] = {};
  int32_t indexB = 0;
  uint8_t historyZeroB = 0;
  uint32_t pc = 0;
  int32_t jumpAt = -1;
  uint32_t jumpTarget = uint32_t(-1);
  int32_t lastOperand = 0;
  uint8_t savedMode = 0;
  uint8_t lastWasRegisterMac = 0;
  uint16_t skipMaskPositive = 0;
  uint16_t skipMaskNegative = 0;
  uint8_t conditionDelay = 0;
  uint8_t signDelay = 0;
  uint8_t trigger = 0;
  uint8_t condition = 0;
  uint8_t flagDint = 0;
  uint8_t flagSync = 0;

  // The delayed accumulators (three clocks old), 0 while forced to zero.
  int32_t readA() const { return historyZeroA ? 0 : historyA[indexA]; }
  int32_t readB() const { return historyZeroB ? 0 : historyB[indexB]; }
  int32_t rawA() const { return historyA[indexA]; }
  int32_t rawB() const { return historyB[indexB]; }
  void pushHistory() {
    historyA[indexA] = accA;
    indexA = indexA == 2 ? 0 : indexA + 1;
    historyB[indexB] = accB;
    indexB = indexB == 2 ? 0 : indexB + 1;
  }
  // The conditional-skip pipeline of one clock, with trigger input t.
  void skipPipeline(uint8_t t) {
    skipMaskPositive >>= 1;
    skipMaskNegative >>= 1;
    if (conditionDelay & 1) condition = signDelay & 1;
    conditionDelay >>= 1;
    signDelay >>= 1;
    if (trigger) {
      conditionDelay |= 4;
      if (accA < 0) signDelay |= 4;
      skipMaskPositive |= 0x18;
      skipMaskNegative |= 0x1e0;
    }
    trigger = t;
  }
  void resetState();
};

// Re-lays a 256-word ring stored twice from base b to base nb.
void relayRing(int32_t* ring, uint32_t b, uint32_t nb);

template <int N>
struct Runtime {
  CoreState core[2];
  int32_t gram[512] = {};
  int32_t ports[8] = {};
  int32_t hostReadRegister = 0;
  EramRuntime<N> eram;
  uint8_t syncFlag = 0;
  uint8_t syncFlagChanged = 0;
  uint8_t dint = 2;
  uint32_t cycle = 0;
  uint8_t frameHold = 0;

  // Frame end: both pcs to 0; with advance, every ring moves back by one.
  void syncCores(bool advance);
  // Freeze edge: the bases step back by 16 unless their bit 3 is set.
  void freezeCores();
};

template <int N>
struct Base {
  struct CoefficientTable {
    int16_t scaledCoefficients[kSteps];
    uint8_t shifts[kSteps];
  };

  uint32_t programWords[2][kSteps] = {};
  Instr image[2][kSteps];
  uint8_t config[8] = {};
  uint8_t hostWordMode = 0;
  uint8_t latch[4] = {};
  int32_t lastWritten[2] = {-1, -1};
  uint8_t externalClockPresent = 0;
  uint8_t iramMode = 0;
  uint8_t jumpWide = 1;
  uint8_t dintFromCore1 = 0;
  uint8_t syncFromCore1 = 0;
  uint32_t dintFrameCycles = 768;
  std::function<int(uint8_t)> receiveInput;
  std::function<void(uint32_t, uint8_t, uint8_t)> dintCallback;
  uint64_t generation = 0;
  CoefficientTable coefficientTables[2];
  uint32_t eramWindows[kSteps] = {};
  uint64_t scheduleSignature = 0;
  uint32_t scheduleMode = 0;
  uint8_t scheduleValid = 0;
  uint8_t scheduleDirty = 0;
  std::unique_ptr<Runtime<N>> ownedRuntime;
  Runtime<N>* runtime = nullptr;

  explicit Base(Runtime<N>* rt = nullptr);
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;
  virtual ~Base() = default;

  void reset();
  void hostWrite(uint32_t address, uint8_t value);
  void commitHostWord(uint32_t address);
  void setWord(uint32_t wordAddress, uint32_t value);
  void flushSchedule();
  bool batchedFrameReady() const;

  bool clockRunning() const { return externalClockPresent || (config[2] & 0x80); }
  bool freezeSet() const { return (config[1] & 0x40) != 0; }

 private:
  void computeSchedule(bool raiseGeneration = true);
  void refreshEramWindow(uint32_t j);
};

}  // namespace esp
