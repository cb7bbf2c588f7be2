// One ESP chip as the board holds it: the owned execution state and the
// interpreter over it, the host's register, program-memory and shared-memory
// accesses, and one sample frame at a time: in the interpreter, or, once the
// program has stopped changing, in a compiled kernel made on a worker thread
// and adopted at a frame boundary (the interpreter stays the fallback).
// Thread rule: a dispatcher belongs to the board thread that runs it; only
// its compile worker's thread runs `compile`, on its own request copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "esp/compileWorker.h"
#include "esp/interpreter.h"
#include "esp/jitFrame.h"

namespace esp {

// How frames run.
enum class Engine : uint8_t { Interpreter = 0, Compiled = 1 };

// Each frame of the compiled engine goes through adoptCompile, which takes over a finished kernel,
// and runJit, which picks the interpreter or the kernel and asks for a compile when no kernel has
// the current key. requestCompile sends a filled request to the worker; compile turns it into a
// Compiled that waits in the worker's result until it is adopted. A dispatcher can be neither
// copied nor moved, as the worker's function holds its this pointer.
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

  // Frames of an unchanged program before compiled code may run.
  static constexpr uint32_t kSettleFrames = 64;
  static constexpr chips::JitCompile CompileMode = chips::JitCompile::Background;
  static constexpr uint32_t kMaxCompiledClocks = 768;

  // All three parts must match before a kernel is adopted or run, so one made for 768 clocks is
  // not used for a frame of 756.
  struct CompileKey {
    uint64_t generation = ~0ull;
    uint32_t clocks = 0;
    uint32_t configuration = 0;
    bool operator==(const CompileKey&) const = default;
  };
  struct CompileRequest {
    CompileKey key;
    ProgramSnapshot snapshot;
  };
  // The code generator a dispatcher uses (the build's own unless a caller gives another).
  struct KernelCompiler {
    KernelFunction (*compile)(const ProgramSnapshot&, uint32_t) = &compileKernel<N>;
    void (*release)(KernelFunction) = &releaseKernel<N>;
  };
  // A kernel made for a key; code is null when compiling failed.
  struct Compiled {
    CompileKey key;
    KernelFunction code = nullptr;
    void (*release)(KernelFunction) = nullptr;
    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() {
      if (code && release) release(code);
    }
  };
  using CompiledPtr = std::unique_ptr<Compiled>;
  using Worker = chips::JitCompileWorker<CompileMode, CompileRequest, CompiledPtr>;

  explicit Dispatcher(KernelCompiler compiler = {})
      : m_runtime(std::make_unique<Runtime<N>>()),
        m_interpreter(std::make_unique<Interpreter<N>>(m_runtime.get())),
        m_compiler(compiler),
        m_worker(std::make_unique<Worker>([this](const CompileRequest& r) { return compile(r); },
                                          [] { return chips::JitHostState{}; })) {}
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  ~Dispatcher() {
    // The worker goes first: its destructor joins the thread that may be using m_compiler and
    // frees the retired kernels. The interpreter was built on a pointer to the runtime and so goes
    // before it.
    m_worker.reset();
    m_kernel.reset();
    m_interpreter.reset();
    m_runtime.reset();
  }

  // The chip core's reset; the kernel stays, valid again if its generation comes back.
  void reset() {
    m_interpreter->reset();
    // The next frame then counts as one with a changed program, and settling begins anew.
    m_lastGeneration = ~0ull;
    m_settleCount = 0;
  }
  void setEngine(Engine e) { m_engine = e; }
  Engine engine() const { return m_engine; }
  void setBackgroundCompile(bool on) { m_worker->setSynchronous(!on); }
  const Statistics& statistics() const { return m_statistics; }
  Runtime<N>& runtime() { return *m_runtime; }
  Interpreter<N>& interpreter() { return *m_interpreter; }

  // Leaves clocks out of the comparison, so true does not promise that a frame of another length
  // runs compiled.
  bool kernelReady() const {
    return m_engine == Engine::Compiled && m_kernel && m_kernel->code &&
           m_kernel->key.generation == m_interpreter->generation &&
           m_kernel->key.configuration == compilationConfiguration();
  }
  // Covers the settings fillRequest copies beside the program words; one missing here would let a
  // kernel run under settings it was not built for. Mode 0x20 with compression, jumpWide and
  // accessLength 5 gives 0x50520.
  uint32_t compilationConfiguration() const {
    const auto& e = m_runtime->eram;
    return uint32_t(e.mode) | uint32_t(e.compression ? 1 : 0) << 8 | uint32_t(e.timingBit ? 1 : 0) << 9 |
           uint32_t(m_interpreter->jumpWide ? 1 : 0) << 10 | e.accessLength << 16;
  }
  CompileKey compileKey(uint32_t clocks) const {
    return CompileKey{m_interpreter->generation, clocks, compilationConfiguration()};
  }

  // Compressed external memory on or off; switching it on packs every word.
  void setEramCompression(bool on) {
    auto& e = m_runtime->eram;
    // Reads the old flag, so it has to precede the store below; words are packed only on the
    // change from off to on.
    if (on && !e.compression)
      for (uint32_t i = 0; i < EramRuntime<N>::kSize; ++i) e.packed[i] = uint16_t(packEram(e.data[i]));
    e.compression = on ? 1 : 0;
    e.uncompressed01 = !on && e.mode == 0x20;
    e.raw00 = !on && e.mode == 0;
    e.longAccess = e.timingBit || e.mode == 0x60;
    // Uses the flags just derived, so they come first. Mode 0x20 with timingBit gives 8
    // uncompressed and 5 compressed; mode 0 without timingBit gives 4 uncompressed.
    if (e.mode == 0x60 || (e.timingBit && e.uncompressed01))
      e.accessLength = 8;
    else if (e.raw00 && !e.timingBit)
      e.accessLength = 4;
    else
      e.accessLength = 5;
  }
  bool isEramCompression() const { return m_runtime->eram.compression != 0; }

  // Host windows.
  void hostWrite(uint32_t address, uint8_t value) { m_interpreter->hostWrite(address, value); }
  uint8_t hostRead(uint32_t address) const { return uint8_t(uint32_t(readHostReg()) >> (8 * (address & 3))); }
  int32_t readHostReg() const {
    const Base<N>& b = *m_interpreter;
    if ((b.config[4] & 0x30) && b.hostWordMode) {
      const CoreState& c = m_runtime->core[(b.config[4] & 0x20) ? 1 : 0];
      // The value is limited to signed 24 bits; word mode 1 then clears the low ten, so 0x12345
      // reads as 0x12000.
      int32_t v = c.historyZeroA ? 0 : std::clamp(c.rawA(), -8388608, 8388607);
      if (b.hostWordMode == 1) v &= ~0x3FF;
      return v;
    }
    return m_runtime->hostReadRegister;
  }
  void writePMem(uint16_t byteAddress, uint8_t value) {
    const uint32_t flat = (byteAddress / 4u) & 0x7FF;
    const uint32_t lane = byteAddress % 4u;
    // Below 0x1000 the top byte is stored as 0, from there on only its low four bits count: 0xF7
    // written to 0x1003 puts 7 in bits 24 to 27 of core 1's word 0.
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
    if (m_engine == Engine::Compiled) {
      // Adoption comes before the frame, so a kernel is never swapped while it runs.
      adoptCompile(clocks);
      runJit(clocks);
      return;
    }
    m_interpreter->runProgram(clocks);
    ++m_statistics.interpretedFrames;
  }

  // The compile pipeline.
  void fillRequest(CompileRequest& request, uint32_t clocks) const {
    // The key is taken together with the words and settings, so that key and snapshot describe the
    // same state even when a reissued request is filled late.
    request.key = compileKey(clocks);
    ProgramSnapshot& s = request.snapshot;
    std::copy(&m_interpreter->programWords[0][0], &m_interpreter->programWords[0][0] + 2 * kSteps,
              &s.programWords[0][0]);
    const auto& e = m_runtime->eram;
    s.mode = e.mode;
    s.compression = e.compression;
    s.timingBit = e.timingBit;
    s.jumpWide = m_interpreter->jumpWide;
    s.accessLength = e.accessLength;
    s.instructions.clear();
  }

  CompiledPtr compile(const CompileRequest& request) const {
    auto result = std::make_unique<Compiled>();
    result->key = request.key;
    result->release = m_compiler.release;
    try {
      result->code = m_compiler.compile(ProgramSnapshot(request.snapshot), request.key.clocks);
    } catch (...) {
      // A failure still returns a Compiled with its key and null code; once adopted, it keeps
      // runJit from asking for the same key again.
      result->code = nullptr;
    }
    return result;
  }

  void requestCompile(const CompileKey& key, uint32_t clocks) {
    Worker& w = *m_worker;
    if (w.pending && m_requestedKey == key) return;
    m_requestedKey = key;
    ++m_statistics.compileRequests;
    ++w.requestCounter;
    // One request is outstanding at a time. New keys that come meanwhile only set reissue, so
    // three of them cost one further compile, filled from the newest state.
    if (w.pending) {
      w.reissue = true;
    } else {
      w.pending = true;
      w.issue([&](CompileRequest& r) { fillRequest(r, clocks); });
    }
    // In synchronous mode issue() has already compiled, so the kernel can serve this very frame.
    if (w.synchronous) adoptCompile(clocks);
  }

  void adoptCompile(uint32_t clocks) {
    Worker& w = *m_worker;
    if (!w.pending) return;
    const uint64_t done = w.completed.load(std::memory_order_acquire);
    // Until the numbers match the worker may still write result; the acquire load pairs with the
    // release store in compileWork and makes result readable here.
    if (done != w.issued) return;
    if (w.reissue) {
      w.reissue = false;
      w.issue([&](CompileRequest& r) { fillRequest(r, clocks); });
      return;
    }
    if (done != w.requestCounter) return;
    w.pending = false;
    CompiledPtr result = std::move(w.result);
    // Empty when compile threw before it had an object to return; a Compiled without code then
    // marks the failure under the requested key.
    if (!result) {
      result = std::make_unique<Compiled>();
      result->key = m_requestedKey;
    }
    const CompileKey now = compileKey(clocks);
    // The program may have changed during the compile; a kernel for an old key is handed back to
    // be freed.
    if (result->key == now) {
      ++(result->code ? m_statistics.adoptedPrograms : m_statistics.failedCompiles);
      CompiledPtr old = std::exchange(m_kernel, std::move(result));
      if (old) w.retire(std::move(old));
    } else {
      w.retire(std::move(result));
    }
  }

  void runJit(uint32_t clocks) {
    Interpreter<N>& in = *m_interpreter;
    if (in.generation != m_lastGeneration) {
      m_lastGeneration = in.generation;
      m_settleCount = 0;
      in.runProgram(clocks);
      ++m_statistics.interpretedFrames;
      return;
    }
    // The frame that shows a new generation sets the count to 0. That frame and the next 63 are
    // interpreted; the 65th is the first that may run compiled.
    const bool settled = m_settleCount >= kSettleFrames - 1;
    if (m_settleCount < kSettleFrames) ++m_settleCount;
    const auto& e = m_runtime->eram;
    // CoreProgram's walk begins with an idle memory controller (no phase, no transfer, busy 0), so
    // a frame that begins inside an access has to be interpreted.
    const bool eramIdle = !e.transferActive && !e.addressActive && !e.pendingOp && e.busyUntil <= e.clock;
    if (!(settled && clocks <= kMaxCompiledClocks && eramIdle && in.batchedFrameReady())) {
      in.runProgram(clocks);
      ++m_statistics.interpretedFrames;
      return;
    }
    const CompileKey key = compileKey(clocks);
    if (!m_kernel || !(m_kernel->key == key)) requestCompile(key, clocks);
    // Looked at again because a synchronous request may just have replaced m_kernel.
    if (m_kernel && m_kernel->key == key && m_kernel->code) {
      JitFrame frame = makeJitFrame(in);
      m_kernel->code(&frame, clocks);
      in.finishBatchedFrame(clocks);
      ++m_statistics.compiledFrames;
      return;
    }
    in.runSequential(clocks);
    ++m_statistics.interpretedFrames;
  }

 private:
  int32_t& iram(int core, uint8_t offset) const { return m_runtime->core[core].iram[m_runtime->core[core].base + offset]; }

  std::unique_ptr<Runtime<N>> m_runtime;
  std::unique_ptr<Interpreter<N>> m_interpreter;
  Engine m_engine = Engine::Compiled;
  Statistics m_statistics;
  CompiledPtr m_kernel;
  CompileKey m_requestedKey;
  uint64_t m_lastGeneration = ~0ull;
  uint32_t m_settleCount = 0;
  KernelCompiler m_compiler;
  // Declared last, so that m_compiler exists before the worker thread starts.
  std::unique_ptr<Worker> m_worker;
};

}  // namespace esp
