#include "microq/mqDsp.h"

namespace mqLib {

MqDsp::MqDsp(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool valid, bool voiceExpansion)
    : wLib::Dsp(board, hdiUC, index), m_voiceExpansion(voiceExpansion) {
  m_memory = std::make_unique<dsp56k::Memory>(0x2000, 0x800000, 0x80000);
  m_dsp = std::make_unique<dsp56k::DSP>(*m_memory, &m_periphX, &m_periphY);
  if (!valid) return;
  m_periphX.setTimersDisabled(true);
  setupAudio();
  setupPortC();
  attach(*m_dsp, hdi08(), 0x2000);
}

void MqDsp::setupPortC() {
  if (getIndex() == 0) return;
  portC().setControl(0x10);
  portC().setExternalInput(0x10);
}

uint32_t MqDsp::wordToUc(uint32_t word) {
  return getIndex() != 0 && word == 1 && wordsSentToUc() == 0 ? 0x10 : word;
}

void MqDsp::setupAudio() {
  auto& clk = clock();
  clk.setExternalClockFrequency(33868800);
  clk.setSamplerate(m_voiceExpansion ? 705600 : 44100);
  clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  for (int i = 0; i < 8; ++i) esai().writeRxFrame(dsp56k::RxFrame{});
}

void MqDsp::resetState() {
  wLib::Dsp::resetState();
  setupAudio();
  setupPortC();
}

MqDsp::~MqDsp() { stop(); }

}  // namespace mqLib
