#include "n2xLib/n2xHardware.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <system_error>

#include "dsp56300/thread_tools.h"

namespace n2x {

namespace {
constexpr uint32_t kShiftStepFrames = 5898;
constexpr auto kBootLimit = std::chrono::seconds(10);  // a real boot takes milliseconds
constexpr auto kFirstFrameLimit = std::chrono::seconds(2);

int32_t sext24(uint32_t w) { return int32_t(w << 8) >> 8; }
}  // namespace

std::thread startThread(const std::function<std::thread()>& start) {
  try {
    return start();
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "thread constructor failed");
  }
}

Hardware::Hardware(const std::vector<uint8_t>& romData, const std::string& romName)
    : m_rom(initRom(romData, romName)),
      m_uc(this, m_rom),
      m_dspA(m_uc.getHdi08A(), 0, m_rom.isValid()),
      m_dspB(m_uc.getHdi08B(), 1, m_rom.isValid()) {
  if (!m_rom.isValid())
    throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing,
                                    "No firmware found, expected firmware .bin with a size of " +
                                        std::to_string(g_romSize) + " bytes");
  initMixer();
  m_dspA.setWaitCallback([this](bool waits) { onUCWaitsOnDsp(waits); });
  m_dspB.setWaitCallback([this](bool waits) { onUCWaitsOnDsp(waits); });
  m_dspA.setBoardHaltedCallback([this] { return m_halt.halted(); });
  m_dspB.setBoardHaltedCallback([this] { return m_halt.halted(); });
  m_dspB.setStalledCallback([this] { return m_creditsB.isWaiting(); });
  m_ucThread = startThread([this] { return std::thread([this] { ucThreadFunc(); }); });
  const auto until = std::chrono::steady_clock::now() + kBootLimit;
  while (!m_bootFinished.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() > until) {
      // never leave a machine half started: stop the 68k and let the destructors of the members run
      requestStop();
      releaseDSPs();
      m_ucThread.join();
      throw synthLib::DeviceException(synthLib::DeviceError::UnknownError,
                                      "The firmware did not finish booting");
    }
    processAudio(8, 8);
    if (!m_mixing) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // MIDI is counted from the device's first frame: the next the audio takes.
  // Until now both counts went together, so the frames DSP B made that the
  // audio has not taken (the latency granted for the boot) stay counted, and
  // DSP B's thread may count on meanwhile. (The boot's latency credit is
  // taken back by the device's first block, whose latency replaces it: DSP B
  // stays the host's latency ahead, not more, or MIDI would find it past the
  // frame the MIDI names.)
  m_midiFrameCounter.fetch_sub(m_framesTaken);
}

// Each DSP's transmitted frames go into the mixer, DSP A's behind four
// silent ones; DSP B then takes a credit for its next frame. The board has
// no audio input: each DSP's receivers are given a silent frame whenever
// they take one, so they never wait for input.
void Hardware::initMixer() {
  const uint32_t a = m_mixer.addProducer(), b = m_mixer.addProducer();
  for (uint32_t i = 0; i < kDelayA; ++i) m_mixer.addFrame(a, MixFrame{});
  m_dspA.esai().setTxHook([this, a](const dsp56k::TxFrame& f) { m_mixer.addFrame(a, mixInputA(f)); });
  m_dspB.esai().setTxHook([this, b](const dsp56k::TxFrame& f) {
    m_mixer.addFrame(b, mixInputB(f));
    onEsaiCallbackB();
  });
  m_dspA.esai().setRxHook([](dsp56k::RxFrame&) {});
  m_dspB.esai().setRxHook([](dsp56k::RxFrame&) {});
}

Hardware::MixFrame Hardware::mixInputA(const dsp56k::TxFrame& f) {
  auto slot = [&](uint32_t s) { return s < f.slotCount ? sext24(f.slots[s][0]) : 0; };
  return {slot(1), slot(0), slot(3), slot(2)};
}

Hardware::MixFrame Hardware::mixInputB(const dsp56k::TxFrame& f) {
  auto slot = [&](uint32_t s, uint32_t tx) { return s < f.slotCount ? sext24(f.slots[s][tx]) : 0; };
  return {slot(0, 0), slot(1, 0), slot(0, 1), slot(1, 1)};
}

Hardware::OutputFrame Hardware::mixedWords(const MixFrame& sum) {
  OutputFrame w{};
  for (size_t k = 0; k < w.size(); ++k) w[k] = uint32_t(std::clamp(sum[k], -8388608, 8388607)) & 0xFFFFFF;
  return w;
}

// On the DSP thread that completed the frame; waits while the audio has
// 32,768 frames untaken (the ring wakes an audio thread waiting for frames).
void Hardware::onMixedFrame(const MixFrame& sum) { m_output.push(mixedWords(sum)); }

// DSP B's thread, after each frame it gave the mixer: the frame is counted,
// the MIDI due by then goes to the firmware's serial port, the 68k is woken
// every 16 frames (and waited for while it is more than 32 behind), then the
// frame takes its credit. DSP B runs the latency ahead of the audio, so MIDI
// stamped with the latency reaches the firmware at the DSP frame it names.
void Hardware::onEsaiCallbackB() {
  const uint32_t n = m_dspFrameCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
  processMidiInput();
  if ((n & 15) == 0) {
    std::lock_guard lock(m_ucMutex);
    m_ucCv.notify_all();
  }
  waitForUC(n);
  m_creditsB.take();
}

// Lock-free while credits are left; the DSP thread counts itself as waiting
// before it tests the count, the audio thread adds before it reads whether
// anyone waits (one total order), so no grant is missed.
void FrameCredits::grant(int64_t frames) {
  m_count.fetch_add(frames, std::memory_order_seq_cst);
  if (!m_waiting.load(std::memory_order_seq_cst)) return;
  {
    std::lock_guard lock(m_mutex);
  }
  m_cv.notify_one();
}

bool FrameCredits::take() {
  if (m_count.load(std::memory_order_relaxed) <= 0 && !m_released.load(std::memory_order_relaxed)) {
    std::unique_lock lock(m_mutex);
    m_waiting.store(true, std::memory_order_seq_cst);
    m_cv.wait(lock, [&] { return m_count.load(std::memory_order_seq_cst) > 0 || m_released.load(); });
    m_waiting.store(false, std::memory_order_relaxed);
  }
  if (m_released.load(std::memory_order_acquire)) return false;
  m_count.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

void FrameCredits::release() {
  {
    std::lock_guard lock(m_mutex);
    m_released.store(true);
  }
  m_cv.notify_all();
}

// The stop request is raised under the locks the 68k and the audio wait on,
// so that a thread that has just found no reason to go on and is about to
// sleep cannot miss it (it would sleep for good, and the destructor with it).
void Hardware::requestStop() {
  {
    std::lock_guard lock(m_ucMutex);
    m_stopRequest = true;
  }
  m_ucCv.notify_all();
  {
    std::lock_guard lock(m_catchUpMutex);
  }
  m_catchUpCv.notify_all();
}

// Ends every wait of the DSP threads (credits, mixer, rings) and of the 68k on them.
void Hardware::releaseDSPs() {
  m_creditsB.release();
  m_mixer.terminate();
  m_output.release();
  m_dspA.terminate();
  m_dspB.terminate();
}

// The DSPs are terminated before the 68k thread is joined: that ends any wait
// of the 68k on them (a host command, a word into a full host port).
Hardware::~Hardware() {
  requestStop();
  releaseDSPs();
  if (m_ucThread.joinable()) m_ucThread.join();
  m_dspA.join();
  m_dspB.join();
}

bool LockStep::grant(uint32_t frames, uint32_t clockHz) {
  const uint32_t delta = frames - lastSeen;
  const double total = double(clockHz) * (1.0 / 98304.0) * double(delta) + double(budget) + remainder;
  budget = int64_t(total);
  remainder = total - double(budget);
  lastSeen = frames;
  return delta > kMaxLag;
}

// The DSPs are resumed when the 68k thread leaves, so that their threads can end.
void Hardware::ucThreadFunc() {
  pthread_setname_np(pthread_self(), "MC68331");
  // the audio priority of the DSP threads, kept across changes of the host's workgroup
  dsp56k::AudioWorkgroup workgroup(dsp56k::ThreadPriority::Highest);
  while (!m_stopRequest.load(std::memory_order_relaxed)) {
    workgroup.rejoinIfChanged();
    for (int i = 0; i < 8; ++i) processUC();
  }
  resumeDSPs();
}

void Hardware::processUC() {
  if (m_lockStep.budget <= 0) syncUCtoDSP();
  const uint32_t cycles = m_uc.exec();
  m_ucCycles.fetch_add(cycles, std::memory_order_relaxed);
  if (m_dspFrameCounter.load(std::memory_order_relaxed)) m_lockStep.budget -= cycles;
}

// Waits for DSP frames once the 68k has used all it was granted (the DSPs
// resumed first, should they be halted), and halts them when it is behind.
void Hardware::syncUCtoDSP() {
  uint32_t now = m_dspFrameCounter.load(std::memory_order_acquire);
  if (now == 0) return;
  if (now == m_lockStep.lastSeen) {
    resumeDSPs();
    std::unique_lock lock(m_ucMutex);
    m_ucCv.wait(lock, [&] {
      return m_stopRequest.load() || m_dspFrameCounter.load(std::memory_order_acquire) != m_lockStep.lastSeen;
    });
    now = m_dspFrameCounter.load(std::memory_order_acquire);
    if (now == m_lockStep.lastSeen) return;  // stopping
  }
  if (m_lockStep.grant(now, m_uc.getSim().getSystemClockHz())) haltDSPs();
  m_ucFramesSeen.store(now);
  if (m_dspWaitsOnUC.load()) {
    std::lock_guard lock(m_catchUpMutex);
    m_catchUpCv.notify_all();
  }
}

void Hardware::onUCWaitsOnDsp(bool waits) {
  if (waits) m_halt.waitBegins();
  else m_halt.waitEnds();
  m_ucWaitsOnDsp.store(waits);
  if (waits && m_dspWaitsOnUC.load()) {
    std::lock_guard lock(m_catchUpMutex);
    m_catchUpCv.notify_all();
  }
}

// (The flags and the frame count are sequentially consistent: DSP B
// raising its flag and the 68k publishing its frames always see one
// another.)
// DSP B's side of the lock-step: a 68k thread that the system did not run
// for a while (DSPs it could not halt meanwhile) is waited for before the
// next frame, unless it waits on a DSP itself.
void Hardware::waitForUC(uint32_t frame) {
  auto caughtUp = [&] {
    return frame - m_ucFramesSeen.load() <= LockStep::kMaxLag ||
           m_ucWaitsOnDsp.load() || m_stopRequest.load();
  };
  if (caughtUp()) return;
  std::unique_lock lock(m_catchUpMutex);
  m_dspWaitsOnUC.store(true);
  m_catchUpCv.wait(lock, caughtUp);
  m_dspWaitsOnUC.store(false);
}

void DspHalt::halt() {
  if (m_halted) return;
  m_halted = true;
  m_a.haltDSP(false);
  m_b.haltDSP(false);
}

void DspHalt::resume() {
  if (!m_halted) return;
  m_halted = false;
  m_a.resumeDSP();
  m_b.resumeDSP();
}

void DspHalt::waitBegins() {
  m_resumedForWait = m_halted;
  resume();
}

void DspHalt::waitEnds() {
  if (!std::exchange(m_resumedForWait, false)) return;
  halt();
}

// One more MIDI frame: the events due by it go to the firmware's serial port.
void Hardware::processMidiInput() {
  const uint32_t midiFrame = m_midiFrameCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  m_midiIn.deliverDue(midiFrame, [this](const synthLib::SMidiEvent& e) { m_uc.getMidi().write(e); });
}

bool Hardware::sendMidi(const synthLib::SMidiEvent& e) {
  m_midiIn.push_back(e);
  return true;
}

void Hardware::pressShiftCombination(ButtonType button) {
  if (m_shiftStep) return;
  setButtonState(ButtonShift, true);
  m_shiftButton = button;
  m_shiftStep = 1;
  m_shiftCountdown = kShiftStepFrames;
}

void Hardware::processShiftCombination(uint32_t frames) {
  if (!m_shiftStep) return;
  if (m_shiftCountdown > frames) {
    m_shiftCountdown -= frames;
    return;
  }
  const uint32_t finished = m_shiftStep;
  m_shiftStep = finished + 1;
  m_shiftCountdown = kShiftStepFrames;
  if (finished == 1) setButtonState(m_shiftButton, true);
  else if (finished == 2) setButtonState(m_shiftButton, false);
  else {
    setButtonState(ButtonShift, false);
    m_shiftStep = 0;
  }
}

// Once both DSPs are booted the first mixed frame is waited for (a DSP
// program that never starts its serial audio is given up on after a
// while); from then on the audio follows the mixed frames one by one.
bool Hardware::mixingStarted() {
  if (!m_output.empty()) return true;
  if (m_waitedForMix || !m_dspA.isBooted() || !m_dspB.isBooted()) return false;
  m_waitedForMix = true;
  const auto until = std::chrono::steady_clock::now() + kFirstFrameLimit;
  while (m_output.empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

int64_t LatencyCredits::grant(uint32_t frames, uint32_t latency) {
  const int64_t c = int64_t(frames) + (int64_t(latency) - int64_t(lastLatency)) + carry;
  lastLatency = latency;
  carry = c >= 1 ? 0 : c;
  return c >= 1 ? c : 0;
}

void Hardware::ensureBufferSize(uint32_t frames) {
  for (auto& c : m_channels)
    if (c.size() < frames) c.resize(frames, 0);
}

// DSP B's credits for frames the audio asks for, and for a raised latency.
void Hardware::advanceSamples(uint32_t frames, uint32_t latency) {
  if (const int64_t c = m_latencyCredits.grant(frames, latency)) m_creditsB.grant(c);
}

void Hardware::processAudio(uint32_t frames, uint32_t latency) {
  m_midiIn.refill();
  m_uc.getMidi().process(frames);
  ensureBufferSize(frames);
  uint32_t done = 0;
  while (done < frames) {
    const uint32_t n = std::min<uint32_t>(frames - done, 64);
    processShiftCombination(n);
    if (!m_mixing) m_mixing = mixingStarted();
    // Until mixed frames come only the latency is granted: no frame is
    // taken meanwhile.
    advanceSamples(m_mixing ? n : 0, latency);
    if (!m_mixing) {
      for (uint32_t i = 0; i < n; ++i)
        for (auto& ch : m_channels) ch[done + i] = 0;
      done += n;
      continue;
    }
    m_output.waitForSize(n >= 8 ? n - 8 : 0);
    for (uint32_t i = 0; i < n; ++i) {
      OutputFrame w{};
      m_output.popWith([&](const OutputFrame& f) { w = f; });
      for (size_t k = 0; k < 4; ++k) m_channels[k][done + i] = w[k];
    }
    m_framesTaken += n;
    done += n;
  }
}

void Hardware::processAudio(const synthLib::TAudioOutputs& outputs, uint32_t frames, uint32_t latency) {
  processAudio(frames, latency);
  for (size_t k = 0; k < 4; ++k) {
    float* out = outputs[k];
    if (!out) continue;
    for (uint32_t i = 0; i < frames; ++i) out[i] = float(sext24(m_channels[k][i])) * (1.0f / 8388608.0f);
  }
}

}  // namespace n2x
