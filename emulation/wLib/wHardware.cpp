#include "wLib/wHardware.h"

#include <sched.h>

#include <chrono>

#include "hardwareLib/sciMidi.h"
#include "mc68k/mc68k.h"
#include "mc68k/sim.h"

namespace wLib {

Hardware::Hardware(const double& samplerate) : m_samplerateInv(1.0 / samplerate) {}

Hardware::~Hardware() = default;

void Hardware::receiveMidi(std::vector<uint8_t>& out) { getMidi().read(out); }

void Hardware::beginProcessAudio() {
  m_midiIn.refill();
  m_processAudio = true;
  {
    std::lock_guard lock(m_ucYieldMutex);
    ++m_ucYieldGeneration;
  }
  m_ucYieldCv.notify_all();
}

void Hardware::deliverDueMidi() {
  m_midiIn.deliverDue(m_midiOffsetCounter.load(std::memory_order_relaxed),
                      [this](const synthLib::SMidiEvent& e) { getMidi().write(e); });
}

void Hardware::processMidiInput() {
  ++m_midiOffsetCounter;
  deliverDueMidi();
}

bool Hardware::mustHold() const {
  if (m_ucTerminationRequested || m_dspsStopping) return false;
  if (m_haltDSP || m_dspCredits.load() <= 0) return true;
  return m_grantActive && !m_ucWaitsForDsp && (m_esaiFrameIndex - m_grantedFrame) >= kMaxAhead;
}

void Hardware::grantDspFrames(int64_t frames) {
  if (frames <= 0) return;
  {
    std::lock_guard lock(m_haltDSPmutex);
    m_dspCredits += frames;
  }
  m_haltDSPcv.notify_one();
}

void Hardware::onEsaiCallback(dsp56k::Audio& audio) {
  m_dspCredits.fetch_sub(1);
  const uint32_t frame = ++m_esaiFrameIndex;
  ++m_midiOffsetCounter;
  deliverDueMidi();
  if ((frame & 7) == 0) {
    { std::lock_guard lock(m_esaiFrameAddedMutex); }
    m_esaiFrameAddedCv.notify_one();
  }
  {
    std::lock_guard lock(m_ucYieldMutex);
    ++m_ucYieldGeneration;
  }
  m_ucYieldCv.notify_all();
  {
    std::unique_lock lock(m_requestedFramesAvailableMutex);
    if (m_requestedFrames && audio.txBacklog() >= m_requestedFrames) {
      lock.unlock();
      m_requestedFramesAvailableCv.notify_one();
    }
  }
  std::unique_lock lock(m_haltDSPmutex);
  if (!mustHold()) return;
  lock.unlock();
  { std::lock_guard l(m_esaiFrameAddedMutex); }
  m_esaiFrameAddedCv.notify_one();
  lock.lock();
  m_dspWaiting = true;
  m_haltDSPcv.wait(lock, [&] { return !mustHold(); });
  m_dspWaiting = false;
}

void Hardware::waitOutputFrames(dsp56k::Audio& audio, size_t frames) {
  if (frames == 0 || audio.txBacklog() >= frames) return;
  std::unique_lock lock(m_requestedFramesAvailableMutex);
  m_requestedFrames = frames;
  // A frame step that fell between the test and the wait is caught by the timeout.
  while (audio.txBacklog() < frames && !m_ucTerminationRequested)
    m_requestedFramesAvailableCv.wait_for(lock, std::chrono::milliseconds(2));
  m_requestedFrames = 0;
}

void Hardware::resetMidiCounter(dsp56k::Audio& audio) {
  while (audio.rxBacklog() > 2 && audio.txBacklog() < dsp56k::Audio::RingSize && !isDspWaiting() &&
         !isUcTerminationRequested())
    sched_yield();
  resetMidiOffsetCounter();
}

void Hardware::settleChainedDsp(dsp56k::Audio& audio, bool running) {
  // Only frames sent with no input left count toward the limit: a DSP that
  // lags behind the input it was given (a busy computer) may send many more
  // than that while it works through it, and taken as it is halfway it would
  // pass the rest on as silence ahead of the host's input, its frame clock
  // where it happened to stand.
  uint64_t idleSent = 0;
  dsp56k::TxFrame f;
  for (;;) {
    const bool inputLeft = audio.rxBacklog() != 0;
    while (audio.tryReadTxFrame(f))
      if (!inputLeft) ++idleSent;
    const bool waiting = audio.isReceiveStarved() && audio.rxBacklog() == 0 && !audio.hasTxFrame();
    if (waiting || !running || idleSent >= kSettleLimit || isUcTerminationRequested()) return;
    sched_yield();
  }
}

void Hardware::setUcFreeRunning(bool freeRunning) {
  if (m_ucFreeRunning && !freeRunning) {
    m_remainingUcCycles = 0;
    m_remainingUcCyclesD = 0.0;
    m_lastEsaiFrameIndex = m_esaiFrameIndex;
  }
  m_ucFreeRunning = freeRunning;
}

void Hardware::syncUcToDSP() {
  if (m_remainingUcCycles > 0 || m_ucFreeRunning) return;
  uint32_t f = m_esaiFrameIndex;
  if (f == 0) return;
  if (f == m_lastEsaiFrameIndex) {
    if (m_haltDSP) resumeDSP();
    std::unique_lock lock(m_esaiFrameAddedMutex);
    m_esaiFrameAddedCv.wait(lock, [&] {
      return m_esaiFrameIndex != m_lastEsaiFrameIndex || m_ucTerminationRequested.load();
    });
    f = m_esaiFrameIndex;
    if (f == m_lastEsaiFrameIndex) return;  // terminating
  }
  const double cyclesPerFrame = m_samplerateInv * double(getUc().getSim().getSystemClockHz());
  const uint32_t elapsed = f - m_lastEsaiFrameIndex;
  const double total = cyclesPerFrame * double(elapsed) + (double(m_remainingUcCycles) + m_remainingUcCyclesD);
  m_remainingUcCycles = int64_t(total);
  m_remainingUcCyclesD = total - double(m_remainingUcCycles);
  if (elapsed >= kMaxAhead) haltDSP();
  else if (m_haltDSP) resumeDSP();
  m_lastEsaiFrameIndex = f;
  grantFrame(f);
}

void Hardware::ucYieldLoop(const std::function<bool()>& condition) {
  const bool wasHalted = m_haltDSP;
  if (wasHalted) resumeDSP();
  if (condition() && !m_ucTerminationRequested) {
    setUcWaitsForDsp(true);
    // Once frames count the 68k's thread runs at real-time priority, and
    // yielding hands its core only to threads of that priority: the host's
    // audio thread, which reads the frames and grants the DSP more, would
    // not get it while the 68k waits on a busy computer. So it yields only
    // for a short while and then sleeps.
    const auto yieldUntil = std::chrono::steady_clock::now() + kUcYieldTime;
    for (;;) {
      if ((m_processAudio || m_esaiFrameIndex == 0) && std::chrono::steady_clock::now() < yieldUntil) {
        sched_yield();
      } else {
        std::unique_lock lock(m_ucYieldMutex);
        const uint64_t gen = m_ucYieldGeneration;
        m_ucSleeps.store(m_ucSleeps.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        // one wake ends the pause; the timeout keeps a missed one from stalling the 68k
        m_ucYieldCv.wait_for(lock, std::chrono::milliseconds(1), [&] { return m_ucYieldGeneration != gen; });
      }
      if (!condition() || m_ucTerminationRequested) break;
    }
    m_ucWaitsForDsp = false;
  }
  if (wasHalted && !m_haltDSP) haltDSP();
}

void Hardware::haltDSP() {
  if (m_haltDSP) return;
  std::lock_guard lock(m_haltDSPmutex);
  m_haltDSP = true;
}

void Hardware::resumeDSP() {
  if (!m_haltDSP) return;
  {
    std::lock_guard lock(m_haltDSPmutex);
    m_haltDSP = false;
  }
  m_haltDSPcv.notify_one();
}

void Hardware::setUcWaitsForDsp(bool waits) {
  m_ucWaitsForDsp = waits;
  if (waits) wakeDspIfWaiting();
}

void Hardware::grantFrame(uint32_t frame) {
  m_grantedFrame = frame;
  if (!m_grantActive) {
    std::lock_guard lock(m_haltDSPmutex);
    m_grantActive = !m_ucTerminationRequested;
  }
  wakeDspIfWaiting();
}

void Hardware::wakeDspIfWaiting() {
  if (!m_dspWaiting || m_haltDSP) return;
  { std::lock_guard lock(m_haltDSPmutex); }
  m_haltDSPcv.notify_one();
}

bool Hardware::dspHeldByGrant() const {
  return m_grantActive && !m_ucWaitsForDsp && (m_esaiFrameIndex - m_grantedFrame) > kMaxAhead - 1;
}

bool Hardware::dspMayRun() const {
  if (m_haltDSP) return false;
  if (!m_grantActive || m_ucWaitsForDsp) return true;
  return (m_esaiFrameIndex - m_grantedFrame) < kMaxAhead;
}

void Hardware::requestUcTermination() {
  m_ucTerminationRequested = true;
  {
    std::lock_guard lock(m_haltDSPmutex);
    m_grantActive = false;
  }
  m_haltDSPcv.notify_all();
  {
    std::lock_guard lock(m_ucYieldMutex);
    ++m_ucYieldGeneration;
  }
  m_ucYieldCv.notify_all();
  { std::lock_guard lock(m_esaiFrameAddedMutex); }
  m_esaiFrameAddedCv.notify_all();
  { std::lock_guard lock(m_requestedFramesAvailableMutex); }
  m_requestedFramesAvailableCv.notify_all();
}

void Hardware::setDspsStopping(bool stopping) {
  {
    std::lock_guard lock(m_haltDSPmutex);
    m_dspsStopping = stopping;
  }
  m_haltDSPcv.notify_all();
}

void Hardware::ucThreadTerminated() {
  {
    std::lock_guard lock(m_haltDSPmutex);
    m_haltDSP = false;
    m_grantActive = false;
  }
  m_haltDSPcv.notify_all();
}

}  // namespace wLib
