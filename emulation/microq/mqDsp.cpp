#include "microq/mqDsp.h"

namespace mqLib {

MqDsp::MqDsp(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool valid) : wLib::Dsp(board, hdiUC, index) {
  m_memory = std::make_unique<dsp56k::Memory>(0x2000, 0x800000, 0x80000);
  m_dsp = std::make_unique<dsp56k::DSP>(*m_memory, &m_periphX, &m_periphY);
  if (!valid) return;
  m_periphX.setTimersDisabled(true);
  setupAudio();
  attach(*m_dsp, hdi08(), 0x2000);
}

void MqDsp::setupAudio() {
  auto& clk = clock();
  clk.setExternalClockFrequency(33868800);
  clk.setSamplerate(44100);
  clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  for (int i = 0; i < 8; ++i) esai().writeRxFrame(dsp56k::RxFrame{});
}

void MqDsp::resetState() {
  wLib::Dsp::resetState();
  setupAudio();
}

MqDsp::~MqDsp() { stop(); }

}  // namespace mqLib
