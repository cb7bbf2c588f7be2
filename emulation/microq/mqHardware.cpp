#include "microq/mqHardware.h"

#include "baseLib/logging.hpp"
#include "mc68k/port.h"
#include "mc68k/sim.h"
#include "synthLib/device.hpp"

namespace mqLib {

Hardware::Hardware(const ROM& rom)
    : wLib::Hardware(g_samplerate), m_rom(rom), m_uc(m_rom), m_midi(m_uc.getQSM(), float(g_samplerate)) {
  if (!m_rom.isValid()) throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing);
  m_dsp = std::make_unique<MqDsp>(*this, m_uc.getHdi08A(), 0, true);
  m_uc.getSim().getPortF().setDirectionChangeCallback([this](mc68k::Port& p) {
    if (p.getDirection() == 0xFF) setGlobalDefaultParameters();
  });
}

Hardware::~Hardware() {
  terminateDsps();
  m_dsp.reset();
}

void Hardware::terminateDsps() {
  requestUcTermination();
  if (m_dsp) m_dsp->terminate();
}

void Hardware::setGlobalDefaultParameters() {
  for (uint8_t b : {0xF0, 0x3E, 0x10, 0x7F, 0x24, 0x00, 0x07, 0x02, 0xF7, 0xF0, 0x3E, 0x10, 0x7F, 0x24, 0x00, 0x08, 0x01, 0xF7})
    m_midi.write(b);
  setBootCompleted();
  LOG("Boot completed (m_bootCompleted=true)");
}

void Hardware::setBootMode(uint32_t mode) {
  auto& b = m_uc.getButtons();
  auto press = [&](std::initializer_list<uint32_t> list, bool on) {
    for (uint32_t k : list) b.setButton(k, on);
  };
  switch (mode) {
    case 0: press({0, 2, 12, 8, 9, 15}, false); break;
    case 1: press({0, 8}, true); break;
    case 2: press({2, 8}, true); break;
    case 3: press({12, 8}, true); break;
    case 4: press({9}, true); break;
    case 5: press({8}, true); break;
    case 6: press({8, 15}, true); break;
    default: break;
  }
}

void Hardware::setupEsaiListener() {
  auto& esai = m_dsp->esai();
  esai.setTxHook([this, &esai](const dsp56k::TxFrame& f) {
    esai.pushTx(f);
    onEsaiCallback(esai);
  });
}

void Hardware::processUcCycle() {
  syncUcToDSP();
  const uint32_t cycles = m_uc.exec();
  m_ucCycles.fetch_add(cycles, std::memory_order_relaxed);
  chargeUcCycles(cycles);
  m_dsp->transferHostFlagsUc2Dsp();
  m_dsp->hdiTransferDSPtoUC();
  if (m_uc.isResetRequested() && !m_resetsDisabled) {
    if (!m_resetInProgress) {
      resetDsps();
      ++m_resets;
      m_resetInProgress = true;
    }
    m_uc.notifyDSPBooted();
  }
  if (m_resetInProgress && !m_uc.isResetRequested()) m_resetInProgress = false;
  if (isUcFreeRunning() && m_dsp->isBooted()) setUcFreeRunning(false);
}

void Hardware::resetDsps() {
  setDspsStopping(true);
  m_dsp->stopThread();
  setDspsStopping(false);
  std::lock_guard lock(m_dspLock);
  m_dsp->resetState();
  setUcFreeRunning(true);
  LOG("DSPs reset, waiting for their boot");
}

void Hardware::ensureBufferSize(uint32_t frames) { growBuffers(frames, m_audioInputs, m_audioOutputs); }

void Hardware::resetMidiCounter() { wLib::Hardware::resetMidiCounter(m_dsp->esai()); }

void Hardware::processAudio(uint32_t frames, uint32_t latency) {
  ensureBufferSize(frames);
  if (getEsaiFrameIndex() == 0) return;
  m_midi.process(frames);
  pumpAudio(
      m_dsp->esai(), frames, std::min(latency, kMaxLatency), kChunk,
      [this](uint32_t i) {
        dsp56k::RxFrame in;
        in.slotCount = 2;
        in.slots[0][0] = m_audioInputs[0][i];
        in.slots[1][0] = m_audioInputs[1][i];
        return in;
      },
      [this](const dsp56k::TxFrame& f, uint32_t i) {
        if (f.slotCount == 0) return;
        for (uint32_t t = 0; t < 3; ++t) {
          m_audioOutputs[2 * t + 1][i] = f.slots[0][t] & 0xFFFFFF;
          if (f.slotCount > 1) m_audioOutputs[2 * t][i] = f.slots[1][t] & 0xFFFFFF;
        }
      });
}

}  // namespace mqLib
