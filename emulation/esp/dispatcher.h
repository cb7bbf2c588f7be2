// One ESP chip as the board holds it: the owned execution state and the
// interpreter over it, the host's register, program-memory and shared-memory
// accesses, and one sample frame at a time.
// Thread rule: a dispatcher belongs to the board thread that runs it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "esp/interpreter.h"

namespace esp {

// How frames run.
enum class Engine : uint8_t { Interpreter = 0, Compiled = 1 };

template <int N>
class Dispatcher {
 public:
  struct Statistics {
    uint64_t interpretedFrames = 0;
    uint64_t compiledFrames = 0;
    uint64_t compileRequests = 0;
    uint64_t adoptedPrograms = 0;
    uint64_t failedCompiles = 0;
  };

  Dispatcher() : m_runtime(std::make_unique<Runtime<N>>()), m_interpreter(std::make_unique<Interpreter<N>>(m_runtime.get())) {}
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void reset() { m_interpreter->reset(); }
  void setEngine(Engine e) { m_engine = e; }
  Engine engine() const { return m_engine; }
  const Statistics& statistics() const { return m_statistics; }
  Runtime<N>& runtime() { return *m_runtime; }
  Interpreter<N>& interpreter() { return *m_interpreter; }

  // Host windows.
  void hostWrite(uint32_t address, uint8_t value) { m_interpreter->hostWrite(address, value); }
  uint8_t hostRead(uint32_t address) const { return uint8_t(uint32_t(readHostReg()) >> (8 * (address & 3))); }
  int32_t readHostReg() const {
    const Base<N>& b = *m_interpreter;
    if ((b.config[4] & 0x30) && b.hostWordMode) {
      const CoreState& c = m_runtime->core[(b.config[4] & 0x20) ? 1 : 0];
      int32_t v = c.historyZeroA ? 0 : std::clamp(c.rawA(), -8388608, 8388607);
      if (b.hostWordMode == 1) v &= ~0x3FF;
      return v;
    }
    return m_runtime->hostReadRegister;
  }
  void writePMem(uint16_t byteAddress, uint8_t value) {
    const uint32_t flat = (byteAddress / 4u) & 0x7FF;
    const uint32_t lane = byteAddress % 4u;
    if (lane == 3) value = byteAddress < 0x1000 ? 0 : uint8_t(value & 0x0F);
    uint32_t w = m_interpreter->programWords[flat >> 10][flat & 0x3FF];
    w = (w & ~(0xFFu << (8 * lane))) | uint32_t(value) << (8 * lane);
    writePMem32(uint16_t(flat), w);
  }
  void writePMem32(uint16_t wordIndex, uint32_t value) {
    m_interpreter->setWord(wordIndex & 0x7FF, value);
    m_interpreter->flushSchedule();
  }
  uint8_t readPRAM(uint32_t byteAddress) const {
    const uint32_t flat = (byteAddress & 0x1FFC) / 4;
    return uint8_t(m_interpreter->programWords[flat >> 10][flat & 0x3FF] >> (8 * (byteAddress & 3)));
  }
  uint8_t config(uint32_t index) const { return m_interpreter->config[index & 7]; }

  int32_t readGRAM(uint8_t offset) const { return m_runtime->gram[m_runtime->core[0].base + offset]; }
  void writeGRAM(int32_t value, uint8_t offset) { m_runtime->gram[m_runtime->core[0].base + offset] = value; }
  int32_t readIRAM0(uint8_t offset) const { return iram(0, offset); }
  void writeIRAM0(int32_t value, uint8_t offset) { iram(0, offset) = value; }
  int32_t readIRAM1(uint8_t offset) const { return iram(1, offset); }
  void writeIRAM1(int32_t value, uint8_t offset) { iram(1, offset) = value; }

  uint8_t readDint() const { return m_runtime->dint; }
  uint32_t dintEdgeCount() const { return m_interpreter->dintEdgeCount; }
  const typename Interpreter<N>::DintEdge& dintEdge(uint32_t i) const { return m_interpreter->dintEdges[i]; }
  void drainDintEdges() { m_interpreter->dintEdgeCount = 0; }
  void setDintCallback(std::function<void(uint32_t, uint8_t, uint8_t)> f) { m_interpreter->dintCallback = std::move(f); }
  void setReceiveInput(std::function<int(uint8_t)> f) { m_interpreter->receiveInput = std::move(f); }
  void setDintFrameCycles(uint32_t cycles) { m_interpreter->dintFrameCycles = cycles; }
  void setExternalClockPresent(bool on) { m_interpreter->externalClockPresent = on ? 1 : 0; }

  void sync() { m_interpreter->sync(); }
  // One frame of the given clocks.
  void runProgram(uint32_t clocks) {
    m_interpreter->runProgram(clocks);
    ++m_statistics.interpretedFrames;
  }

 private:
  int32_t& iram(int core, uint8_t offset) const { return m_runtime->core[core].iram[m_runtime->core[core].base + offset]; }

  std::unique_ptr<Runtime<N>> m_runtime;
  std::unique_ptr<Interpreter<N>> m_interpreter;
  Engine m_engine = Engine::Compiled;
  Statistics m_statistics;
};

}  // namespace esp
