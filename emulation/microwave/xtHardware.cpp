#include "microwave/xtHardware.h"

#include <algorithm>

#include "synthLib/device.hpp"

namespace xt {

Hardware::Hardware(const std::vector<uint8_t>& romData, const std::string& romName)
    : wLib::Hardware(g_samplerate),
      m_rom(initializeRom(romData, romName)),
      m_uc(m_rom, false),
      m_midi(m_uc) {
  if (!m_rom.isValid())
    throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing,
                                    "A Microwave II/XT ROM is required, but was not found: the full ROM as one "
                                    "256 KB .bin file, or its two halves as two 128 KB .bin files.");
  m_dsps.push_back(std::make_unique<DSP>(*this, m_uc.getHdi08Main(), 0, false, true));
}

Hardware::~Hardware() {
  terminateDsps();
  for (auto& d : m_dsps) d->join();
}

void Hardware::terminateDsps() {
  requestUcTermination();
  for (auto& d : m_dsps) d->terminate();
}

void Hardware::setupEsaiListener() {
  auto& essi = m_dsps.front()->essi(0);
  essi.setTxHook([this, &essi](const dsp56k::TxFrame& f) {
    essi.pushTx(f);
    setBootCompleted();
    onEsaiCallback(essi);
  });
}

void Hardware::processUcCycle() {
  syncUcToDSP();
  const uint32_t cycles = m_uc.exec();
  m_ucCycles.fetch_add(cycles, std::memory_order_relaxed);
  chargeUcCycles(cycles);
  for (auto& d : m_dsps) d->transferHostFlagsUc2Dsp();
  for (auto& d : m_dsps) d->hdiTransferDSPtoUC();
  m_uc.handshakeStep();
}

void Hardware::ensureBufferSize(uint32_t frames) { growBuffers(frames, m_audioInputs, m_audioOutputs); }

void Hardware::resetMidiCounter() { wLib::Hardware::resetMidiCounter(m_dsps.front()->essi(0)); }

void Hardware::processAudio(uint32_t frames, uint32_t latency) {
  ensureBufferSize(frames);
  if (getEsaiFrameIndex() == 0) return;
  m_midi.process(frames);
  auto& essi = m_dsps.front()->essi(0);
  pumpAudio(
      essi, frames, std::min(latency, kMaxLatency), kChunk,
      [this](uint32_t i) {
        dsp56k::RxFrame in;
        in.slotCount = 2;
        in.slots[0][0] = m_audioInputs[0][i];
        in.slots[1][0] = m_audioInputs[1][i];
        return in;
      },
      [this](const dsp56k::TxFrame& f, uint32_t i) {
        auto word = [&](uint32_t slot, uint32_t tx) { return slot < f.slotCount ? f.slots[slot][tx] & 0xFFFFFF : 0u; };
        m_audioOutputs[0][i] = word(0, 0);
        m_audioOutputs[1][i] = word(1, 0);
        m_audioOutputs[2][i] = word(0, 1);
        m_audioOutputs[3][i] = word(1, 1);
      });
}

}  // namespace xt
