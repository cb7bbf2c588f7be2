#include "microwave/xtDsp.h"

#include "dsp56300/jit/jit.h"

namespace xt {

DSP::DSP(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool voiceExpansion, bool valid)
    : wLib::Dsp(board, hdiUC, index) {
  m_memory = std::make_unique<dsp56k::Memory>(0x20000, 0x800000, 0x20000);
  m_dsp = std::make_unique<dsp56k::DSP>(*m_memory, &m_periphX, &m_periphY);
  // The ESSI's frame syncs are timed in cycles: served once per frame
  // sync rather than converging on it through estimates of the
  // instructions left.
  m_dsp->setServiceInCycles(true);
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
  for (int i = 0; i < 64; ++i) {
    essi(0).writeRxFrame(dsp56k::RxFrame{});
    essi(1).writeRxFrame(dsp56k::RxFrame{});
  }
  // The firmware's stretches that begin by pointing an address register at
  // the peripherals are compiled with the run-time peripheral check.
  dsp56k::JitConfig jit = m_dsp->jitConfig();
  jit.supportBitreverseAddressing = true;
  jit.linkBlocks = true;
  jit.runtimePeripheralCheck = false;
  enableDynamicPeripheralAddressing(jit, *m_dsp, 0x62F41B, 0xFFFFF6, 16);
  m_dsp->setJitConfig(jit);
  attach(*m_dsp, hdi08(), 0x20000);
}

DSP::~DSP() { stop(); }

bool DSP::dspBusyForHost() const { return dspHasInterruptWork(); }

}  // namespace xt
