#include "microwave/xtHardware.h"

#include <sched.h>

#include <algorithm>

#include "baseLib/logging.hpp"
#include "synthLib/device.hpp"

namespace xt {

Hardware::Hardware(const std::vector<uint8_t>& romData, const std::string& romName, bool voiceExpansion)
    : wLib::Hardware(g_samplerate),
      m_rom(initializeRom(romData, romName)),
      m_voiceExpansion(voiceExpansion),
      m_uc(m_rom, voiceExpansion),
      m_midi(m_uc) {
  if (!m_rom.isValid())
    throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing,
                                    "A Microwave II/XT ROM is required, but was not found: the full ROM as one "
                                    "256 KB .bin file, or its two halves as two 128 KB .bin files.");
  const uint32_t count = voiceExpansion ? 3 : 1;
  for (uint32_t i = 0; i < count; ++i)
    m_dsps.push_back(std::make_unique<DSP>(*this, m_uc.getHdi08(i, voiceExpansion), i, voiceExpansion, true));
  // installed before any DSP runs; the lock-step follows the main DSP's
  // frames once it listens, from the start without the voice expansion
  auto& main = getMainDsp().essi(0);
  main.setTxHook([this, &main](const dsp56k::TxFrame& f) {
    main.pushTx(f);
    if (!m_listening.load(std::memory_order_acquire)) return;
    setBootCompleted();
    onEsaiCallback(main);
  });
  if (!voiceExpansion) {
    setupEsaiListener();
    return;
  }
  // The ring on the second serial interfaces: each DSP is clocked by the
  // frames it is given. Until the ring is linked a DSP's frames stay in its
  // own output ring, from which the start-up carries them on.
  for (uint32_t i = 0; i < count; ++i) {
    auto& essi = m_dsps[i]->essi(1);
    auto& next = m_dsps[(i + 1) % count]->essi(1);
    essi.setTxHook([this, &essi, &next](const dsp56k::TxFrame& f) {
      if (m_ring.load(std::memory_order_acquire) == Ring::Own) return essi.pushTx(f);
      if (m_ring.load(std::memory_order_acquire) == Ring::Hold) {
        std::unique_lock lock(m_ringMutex);
        m_ringCv.wait(lock, [this] { return m_ring.load() != Ring::Hold; });
      }
      next.writeRxFrameFrom(f);
    });
  }
}

void Hardware::setRing(Ring r) {
  {
    std::lock_guard lock(m_ringMutex);
    m_ring.store(r, std::memory_order_release);
  }
  m_ringCv.notify_all();
}

Hardware::~Hardware() {
  terminateDsps();
  for (auto& d : m_dsps) d->join();
}

void Hardware::terminateDsps() {
  requestUcTermination();
  // a DSP held by the ring goes on into its neighbour's released ring
  if (m_ring.load() == Ring::Hold) setRing(Ring::Linked);
  for (auto& d : m_dsps) d->terminate();
}

bool Hardware::dspWaitsBehindMainDsp(uint32_t index) const {
  return waitsBehindMain(index, uint32_t(m_dsps.size()));
}

bool Hardware::waitsBehindMain(uint32_t index, uint32_t steps) const {
  const uint32_t count = uint32_t(m_dsps.size());
  if (index + 1 == count) return true;
  if (index >= count || steps == 0 || m_ring.load(std::memory_order_acquire) != Ring::Linked) return false;
  // DSP i's ring frames go to DSP i + 1 and come from DSP i - 1
  const uint32_t next = (index + 1) % count, previous = (index + count - 1) % count;
  if (m_dsps[index]->essi(1).isReceiveStarved() && waitsBehindMain(previous, steps - 1)) return true;
  return m_dsps[next]->essi(1).rxBacklog() >= dsp56k::Audio::RingSize / 2 && waitsBehindMain(next, steps - 1);
}

const dsp56k::Audio* Hardware::hostInput() const { return m_dsps.empty() ? nullptr : &m_dsps.back()->essi(0); }

void Hardware::setupEsaiListener() { m_listening.store(true, std::memory_order_release); }

void Hardware::initVoiceExpansion() {
  if (!m_voiceExpansion) {
    setupEsaiListener();
    return;
  }
  auto& main = getMainDsp().essi(0);
  while (!main.hasTxFrame() && !isUcTerminationRequested()) {
    uint64_t moved = 0;
    for (auto [from, to] : {std::pair{2, 0}, std::pair{0, 1}, std::pair{1, 2}})
      wLib::passFrames(m_dsps[from]->essi(1), m_dsps[to]->essi(1), moved);
    for (auto& d : m_dsps)
      if (d->essi(0).rxBacklog() == 0) d->essi(0).tryWriteRxFrame(dsp56k::RxFrame{});
    for (size_t i = 0; i < 2; ++i) {
      auto& e = m_dsps[i]->essi(0);
      while (e.txBacklog() > 32) e.dropTxFrame();
    }
    sched_yield();
  }
  LOG("Voice Expansion boot completed, main DSP index " << (m_dsps.size() - 1));
  // Nothing carries the ring's frames on any more: once each DSP has taken
  // all it was given, each starts from the same point of its frame clock.
  // The ring's 3 x 64 first frames go in while the DSPs hold what they send;
  // from then on no frame is lost or made up.
  for (auto& d : m_dsps) settleChainedDsp(d->essi(1), d->isBooted());
  for (auto& d : m_dsps) {
    dsp56k::TxFrame f;
    while (d->essi(0).tryReadTxFrame(f)) {
    }
  }
  setupEsaiListener();
  setRing(Ring::Hold);
  for (auto& d : m_dsps) {
    for (int i = 0; i < 8; ++i) d->essi(0).tryWriteRxFrame(dsp56k::RxFrame{});
    for (int i = 0; i < 64; ++i) d->essi(1).tryWriteRxFrame(dsp56k::RxFrame{});
  }
  setRing(Ring::Linked);
}

void Hardware::processUcCycle() {
  syncUcToDSP();
  afterUcStep(m_uc.exec(), m_dsps);
  m_uc.handshakeStep();
}

void Hardware::ensureBufferSize(uint32_t frames) { growBuffers(frames, m_audioInputs, m_audioOutputs); }

void Hardware::resetMidiCounter() { wLib::Hardware::resetMidiCounter(getMainDsp().essi(0)); }

void Hardware::processAudio(uint32_t frames, uint32_t latency) {
  ensureBufferSize(frames);
  if (getEsaiFrameIndex() == 0) return;
  m_midi.process(frames);
  auto& essi = getMainDsp().essi(0);
  auto input = [this](uint32_t i) { return inputFrame(m_audioInputs[0][i], m_audioInputs[1][i]); };
  // The voice DSPs' own audio is not used: what piles up of it is dropped
  // chunk by chunk, before it could fill their rings and hold them.
  auto drainVoices = [this] {
    for (size_t d = 0; d < 2; ++d) {
      auto& e = m_dsps[d]->essi(0);
      if (e.txBacklog() > 511)
        for (size_t n = e.txBacklog() / 2; n > 0; --n) e.dropTxFrame();
    }
  };
  auto voiceChunk = [&](uint32_t first, uint32_t n) {
    if (!m_voiceExpansion) return;
    drainVoices();
    // the first voice DSP hears the input too (passing unread while it does not listen)
    auto& voice = m_dsps[0]->essi(0);
    for (uint32_t i = first; i < first + n; ++i) voice.tryWriteRxFrame(input(i));
  };
  pumpAudio(essi, essi, frames, std::min(latency, kMaxLatency), kChunk, input,
            [this](const dsp56k::TxFrame& f, uint32_t i) {
              auto word = [&](uint32_t slot, uint32_t tx) {
                return slot < f.slotCount ? f.slots[slot][tx] & 0xFFFFFF : 0u;
              };
              m_audioOutputs[0][i] = word(0, 0);
              m_audioOutputs[1][i] = word(1, 0);
              m_audioOutputs[2][i] = word(0, 1);
              m_audioOutputs[3][i] = word(1, 1);
            },
            voiceChunk);
  if (m_voiceExpansion) drainVoices();
}

}  // namespace xt
