// One DSP56303 of the Microwave II/XT: core, memory and peripherals (ESSI 0
// and 1 clocked for 40,000 Hz), linked to the 68k's host interface by the
// Waldorf host link.
// Thread rule: built and destroyed on the loading thread; the link runs on
// the 68k thread; the DSP on its own thread once booted.
#pragma once

#include <memory>

#include "dsp56300/dsp.h"
#include "dsp56300/essi.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "wLib/wDsp.h"

namespace xt {

class DSP : public wLib::Dsp {
 public:
  // valid: the board has a ROM; without it nothing is set up.
  DSP(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool voiceExpansion, bool valid);
  ~DSP() override;

  dsp56k::DSP& dsp() { return *m_dsp; }
  dsp56k::Memory& memory() { return *m_memory; }
  dsp56k::Essi& essi(uint32_t i) { return m_periphX.getEssi(i); }
  dsp56k::EsxiClock& clock() { return m_periphX.getEssiClock(); }
  dsp56k::HDI08& hdi08() { return m_periphX.getHDI08(); }

 protected:
  // Also while the DSP serves an interrupt or has one waiting that it will
  // take (dspHasInterruptWork): host flags and host commands then hold until
  // it has done so.
  bool dspBusyForHost() const override;

 private:
  dsp56k::PeripheralsNop m_periphY;
  dsp56k::Peripherals56303 m_periphX;
  std::unique_ptr<dsp56k::Memory> m_memory;
  std::unique_ptr<dsp56k::DSP> m_dsp;
};

}  // namespace xt
