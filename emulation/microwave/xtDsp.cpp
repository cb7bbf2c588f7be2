#include "microwave/xtDsp.h"

#include "wLib/wHardware.h"

namespace xt {

DSP::DSP(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool voiceExpansion, bool valid)
    : m_board(board), m_hdiUC(hdiUC), m_index(index), m_name(1, char('A' + index)) {
  m_memory = std::make_unique<dsp56k::Memory>(0x20000, 0x800000, 0x20000);
  m_dsp = std::make_unique<dsp56k::DSP>(*m_memory, &m_periphX, &m_periphY);
  m_boot = std::make_unique<dsp56k::DspBoot>(*m_dsp);
  if (!valid) return;

  auto& clk = clock();
  clk.setExternalClockFrequency(10240000);
  if (voiceExpansion) {
    clk.setSamplerate(320000);
    clk.setEsaiDivider(&essi(0), 7, 7);
    clk.setEsaiDivider(&essi(1), 0, 0);
  } else {
    clk.setSamplerate(40000);
  }
  clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);

  // Until the boot program arrives every program word is a DEBUG instruction.
  for (uint32_t a = 0; a < 0x20000; ++a) m_memory->set(dsp56k::MemArea_P, a, 0x000200);
  m_dsp->clearOpcodeCache();
  for (int i = 0; i < 64; ++i) {
    essi(0).writeRxFrame(dsp56k::RxFrame{});
    essi(1).writeRxFrame(dsp56k::RxFrame{});
  }
  hdi08().setRxMinInterval(0);
  hdi08().setBufferedTransmit(false);

  m_triggerVector = m_dsp->registerInterruptFunc([this] { m_triggerCount.fetch_add(1); });
  m_hdiUC.setRxEmptyCallback([this](bool needMore) { onUCRxEmpty(needMore); });
  m_hdiUC.setWriteTxCallback([this](uint32_t word) {
    if (m_boot->hdiWriteTX(word)) onDspBooted();
  });
  m_hdiUC.setWriteIrqCallback([this](uint8_t vector) { hdiSendIrqToDSP(vector); });
  m_hdiUC.setReadIsrCallback([this](uint8_t isr) { return hdiUcReadIsr(isr); });
}

DSP::~DSP() {
  terminate();
  join();
}

void DSP::onDspBooted() {
  m_hdiUC.setWriteTxCallback([this](uint32_t word) { hdiTransferUCtoDSP(word); });
  m_thread = std::make_unique<dsp56k::DSPThread>(*m_dsp, m_name.c_str(), dsp56k::ThreadPriority::Highest);
  m_booted.store(true, std::memory_order_release);
}

void DSP::terminate() { m_dsp->terminate(); }

void DSP::join() {
  if (m_thread) m_thread->join();
}

bool DSP::dspBusy() const { return m_dsp->hasPendingInterrupts(); }

void DSP::waitDspRxEmpty() {
  m_board.ucYieldLoop([this] {
    if (m_dsp->isTerminated() || !isBooted()) return false;
    return (hdi08().hasRX() && (hdi08().readControlRegister() & 0x01)) || dspBusy();
  });
}

void DSP::transferHostFlagsUc2Dsp() {
  const uint32_t f = m_hdiUC.read8(mc68k::Hdi08::Icr) & 0x18;
  if (f == m_lastHostFlags) return;
  waitDspRxEmpty();
  m_lastHostFlags = f;
  hdi08().setHostFlags(f & 0x08, f & 0x10);
}

bool DSP::hdiTransferDSPtoUC() {
  if (!m_hdiUC.canReceiveData() || !hdi08().hasTX()) return false;
  m_hdiUC.writeRx(hdi08().readTX());
  return true;
}

void DSP::hdiTransferUCtoDSP(uint32_t word) {
  m_board.ucYieldLoop([this] { return hdi08().dataRXFull() && !m_dsp->isTerminated(); });
  hdi08().writeRX(&word, 1);
}

void DSP::hdiSendIrqToDSP(uint8_t vector) {
  if (!isBooted()) {
    // queued until the program runs
    hdi08().injectHostCommand(vector);
    return;
  }
  waitDspRxEmpty();
  const uint64_t target = m_triggerCount.load() + 1;
  m_dsp->injectExternalInterrupt(vector);
  m_dsp->injectExternalInterrupt(m_triggerVector);
  m_board.ucYieldLoop([&] { return m_triggerCount.load() < target && !m_dsp->isTerminated(); });
  hdiTransferDSPtoUC();
}

uint8_t DSP::hdiUcReadIsr(uint8_t isr) {
  hdiTransferDSPtoUC();
  const uint32_t hcr = hdi08().readControlRegister();
  return uint8_t((isr & ~0x18) | (hcr & 0x18));
}

void DSP::onUCRxEmpty(bool needMoreData) {
  if (needMoreData && isBooted()) {
    m_board.ucYieldLoop([this] {
      if (m_dsp->isTerminated()) return false;
      return dspBusy() || ((hdi08().readControlRegister() & 0x02) && !hdi08().hasTX());
    });
  }
  hdiTransferDSPtoUC();
}

}  // namespace xt
