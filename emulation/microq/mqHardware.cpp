#include "microq/mqHardware.h"

#include <sched.h>

#include "baseLib/logging.hpp"
#include "mc68k/port.h"
#include "mc68k/sim.h"
#include "synthLib/device.hpp"

namespace mqLib {

Hardware::Hardware(const ROM& rom, bool voiceExpansion)
    : wLib::Hardware(g_samplerate),
      m_rom(rom),
      m_voiceExpansion(voiceExpansion),
      m_uc(m_rom, voiceExpansion),
      m_midi(m_uc.getQSM(), float(g_samplerate)) {
  if (!m_rom.isValid()) throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing);
  m_dsps.push_back(std::make_unique<MqDsp>(*this, m_uc.getHdi08A(), 0, true, voiceExpansion));
  if (voiceExpansion) {
    m_dsps.push_back(std::make_unique<MqDsp>(*this, m_uc.getHdi08B(), 1, true, true));
    m_dsps.push_back(std::make_unique<MqDsp>(*this, m_uc.getHdi08C(), 2, true, true));
    // each DSP of the chain is clocked by the frames it is given: B by the
    // host's, C by B's, A by C's
    m_dsps[2]->esai().setInputFedByDsp();
    m_dsps[0]->esai().setInputFedByDsp();
    setupEsaiClockDividers();
  }
  // installed before any DSP runs; what a frame does changes with m_links
  for (size_t i = 0; i < m_dsps.size(); ++i)
    m_dsps[i]->esai().setTxHook([this, i](const dsp56k::TxFrame& f) { onTxFrame(i, f); });
  // Without the expansion DSP A drives the lock-step from its first frame:
  // were the listener set only once the 68k runs, a DSP booted before it
  // could fill its output ring uncounted and wait there for good, with the
  // host's audio, which waits for a counted frame, never draining it.
  if (!voiceExpansion) setupEsaiListener();
  m_uc.getSim().getPortF().setDirectionChangeCallback([this](mc68k::Port& p) {
    if (p.getDirection() == 0xFF) setGlobalDefaultParameters();
  });
}

Hardware::~Hardware() {
  terminateDsps();
  while (!m_dsps.empty()) m_dsps.pop_back();
}

void Hardware::terminateDsps() {
  requestUcTermination();
  for (auto& d : m_dsps) d->terminate();
}

void Hardware::setGlobalDefaultParameters() {
  for (uint8_t b : {0xF0, 0x3E, 0x10, 0x7F, 0x24, 0x00, 0x07, 0x02, 0xF7, 0xF0, 0x3E, 0x10, 0x7F, 0x24, 0x00, 0x08, 0x01, 0xF7})
    m_midi.write(b);
  setBootCompleted();
  LOG("Boot completed (m_bootCompleted=true)");
}

void Hardware::setBootMode(BootMode mode) {
  auto& b = m_uc.getButtons();
  auto press = [&](std::initializer_list<uint32_t> list, bool on) {
    for (uint32_t k : list) b.setButton(k, on);
  };
  switch (mode) {
    case BootMode::Default: press({0, 2, 12, 8, 9, 15}, false); break;
    case BootMode::Buttons0And8: press({0, 8}, true); break;
    case BootMode::Buttons2And8: press({2, 8}, true); break;
    case BootMode::Buttons12And8: press({12, 8}, true); break;
    case BootMode::Button9: press({9}, true); break;
    case BootMode::Button8: press({8}, true); break;
    case BootMode::Buttons8And15: press({8, 15}, true); break;
    default: break;
  }
}

void Hardware::onTxFrame(size_t i, const dsp56k::TxFrame& f) {
  auto& esai = m_dsps[i]->esai();
  switch (m_links[i].load(std::memory_order_acquire)) {
    case Link::Own: esai.pushTx(f); return;
    case Link::Listener:
      esai.pushTx(f);
      onEsaiCallback(esai);
      return;
    case Link::Chained:
      // B feeds C, C feeds A; waits while the next DSP's input is full
      m_dsps[i == 1 ? 2 : 0]->esai().writeRxFrameFrom(f);
      return;
  }
}

bool Hardware::dspWaitsBehindMainDsp(uint32_t index) const {
  // B feeds C, C feeds A: a feeding DSP that found the next one's input
  // full waits until half of it is taken
  for (uint32_t i = index; i != 0; i = i == 1 ? 2 : 0) {
    if (i >= m_dsps.size() || m_links[i].load(std::memory_order_acquire) != Link::Chained) return false;
    if (m_dsps[i == 1 ? 2 : 0]->esai().rxBacklog() < dsp56k::Audio::RingSize / 2) return false;
  }
  return true;
}

const dsp56k::Audio* Hardware::hostInput() const {
  // (B's with the voice expansion: A's input then comes from C, and A
  // starved because C stands still for another reason is not the host's)
  const size_t fed = m_voiceExpansion ? 1 : 0;
  return fed < m_dsps.size() ? &m_dsps[fed]->esai() : nullptr;
}

void Hardware::setupEsaiListener() { m_links[0].store(Link::Listener, std::memory_order_release); }

void Hardware::setupEsaiClockDividers() {
  if (!m_voiceExpansion) return;
  const std::array<std::array<uint32_t, 2>, 3> dividers{{{15, 0}, {0, 15}, {0, 0}}};
  for (size_t i = 0; i < 3; ++i)
    m_dsps[i]->clock().setEsaiDivider(&m_dsps[i]->esai(), dividers[i][0], dividers[i][1]);
}

void Hardware::initVoiceExpansion() {
  if (!m_voiceExpansion) return;  // its listener was set when the board was made
  auto& a = m_dsps[0]->esai();
  auto& b = m_dsps[1]->esai();
  auto& c = m_dsps[2]->esai();
  uint64_t bc = 0, ca = 0, passes = 0;
  for (;;) {
    {
      std::lock_guard lock(m_dspLock);
      if (b.rxBacklog() == 0) b.tryWriteRxFrame(dsp56k::RxFrame{});
      wLib::passFrames(b, c, bc);
      wLib::passFrames(c, a, ca);
      dsp56k::TxFrame f;
      while (a.tryReadTxFrame(f)) {
      }
    }
    ++passes;
    if (passes % 5000000 == 0)
      LOG("Boot pump status: loop=" << passes << " BC=" << bc << " CA=" << ca << " resets=" << m_resets
                                    << " bootCompleted=" << int(isBootCompleted()) << " threads="
                                    << int(m_dsps[0]->hasThread()) << int(m_dsps[1]->hasThread())
                                    << int(m_dsps[2]->hasThread()));
    if ((isBootCompleted() && ca != 0) || isUcTerminationRequested()) break;
    sched_yield();
  }
  LOG("Voice Expansion initialization completed after " << m_resets << " resets");
  {
    // a reset the 68k has begun ends first
    std::lock_guard lock(m_dspLock);
    m_resetsDisabled = true;
  }
  // Along the chain, B first: once a DSP has taken all it was given and
  // waits for its next frame, what it sent before is dropped and what it
  // sends from then on goes to the next DSP; A's frames then drive the
  // lock-step. No DSP takes an empty frame it was not given, so each runs
  // exactly as far as the frames that reach it, and the host's input comes
  // out of A behind the 64 silent frames that lead B's input.
  for (size_t i : {1, 2, 0}) {
    auto& esai = m_dsps[i]->esai();
    settleChainedDsp(esai, m_dsps[i]->isBooted());
    // A sends and B receives on every 16th frame sync only, and where that
    // sync and the transmit slot stood against the frames received depended
    // on how long the DSP ran before its program turned the interface on;
    // from the sync it waits at, the delay and the pairing of a frame's two
    // slots are the same on every run
    if (esai.isReceiveStarved() && esai.rxBacklog() == 0) esai.alignTransmitToReceive();
    if (i == 0)
      setupEsaiListener();
    else
      m_links[i].store(Link::Chained, std::memory_order_release);
  }
  for (int i = 0; i < 64; ++i) b.writeRxFrame(dsp56k::RxFrame{});
}

void Hardware::processUcCycle() {
  syncUcToDSP();
  afterUcStep(m_uc.exec(), m_dsps);
  if (m_uc.isResetRequested() && !m_resetsDisabled.load()) {
    if (!m_resetInProgress && resetDsps()) {
      ++m_resets;
      m_resetInProgress = true;
    }
    if (m_resetInProgress) m_uc.notifyDSPBooted();
  }
  if (m_resetInProgress && !m_uc.isResetRequested()) m_resetInProgress = false;
  if (isUcFreeRunning() && m_dsps[0]->isBooted()) setUcFreeRunning(false);
}

bool Hardware::resetDsps() {
  // held throughout, so that no pass of the start-up pump meets a DSP
  // half reset and no reset follows the end of the start-up
  std::lock_guard lock(m_dspLock);
  if (m_resetsDisabled.load()) return false;
  setDspsStopping(true);
  for (auto& d : m_dsps) d->terminateThread();
  setDspsStopping(false);
  // The main DSP's counted frames that the host has not read go with the
  // reset, those it made while its thread ended among them; it may make as
  // many again, or the host would wait for frames the lock-step no longer
  // lets it make while the 68k waits for the new boot's answer.
  const bool counted = m_links[0].load(std::memory_order_acquire) == Link::Listener;
  const size_t unread = counted ? m_dsps[0]->esai().txBacklog() : 0;
  for (auto& d : m_dsps) d->resetState();
  grantDspFrames(int64_t(unread));
  setupEsaiClockDividers();
  setUcFreeRunning(true);
  LOG("DSPs reset, waiting for their boot");
  return true;
}

void Hardware::ensureBufferSize(uint32_t frames) { growBuffers(frames, m_audioInputs, m_audioOutputs); }

void Hardware::resetMidiCounter() { wLib::Hardware::resetMidiCounter(m_dsps[0]->esai()); }

void Hardware::processAudio(uint32_t frames, uint32_t latency) {
  ensureBufferSize(frames);
  if (getEsaiFrameIndex() == 0) return;
  m_midi.process(frames);
  pumpAudio(
      m_dsps[m_voiceExpansion ? 1 : 0]->esai(), m_dsps[0]->esai(), frames, std::min(latency, kMaxLatency), kChunk,
      [this](uint32_t i) { return inputFrame(m_audioInputs[0][i], m_audioInputs[1][i]); },
      [this](const dsp56k::TxFrame& f, uint32_t i) {
        if (f.slotCount == 0) return;
        for (uint32_t t = 0; t < 3; ++t) {
          m_audioOutputs[2 * t + 1][i] = f.slots[0][t] & 0xFFFFFF;
          if (f.slotCount > 1) m_audioOutputs[2 * t][i] = f.slots[1][t] & 0xFFFFFF;
        }
      });
}

}  // namespace mqLib
