// One DSP56303 of the Microwave II/XT: core, memory and peripherals, its boot
// over the host port by the 68k firmware, the thread it runs on once booted,
// and the link between its HDI08 and the 68k's host interface. Every word and
// flag that crosses is moved on the 68k thread, which waits through the
// lock-step's yield loop whenever the DSP must first take data, finish an
// interrupt or produce a word.
// Thread rule: built and destroyed on the loading thread; the link runs on
// the 68k thread; the DSP on its own thread once booted.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "dsp56300/dsp.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/essi.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "mc68k/hdi08.h"

namespace wLib {
class Hardware;
}

namespace xt {

class DSP {
 public:
  // valid: the board has a ROM; without it nothing is set up.
  DSP(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool voiceExpansion, bool valid);
  ~DSP();
  DSP(const DSP&) = delete;
  DSP& operator=(const DSP&) = delete;

  void transferHostFlagsUc2Dsp();
  bool hdiTransferDSPtoUC();
  void hdiTransferUCtoDSP(uint32_t word);
  void hdiSendIrqToDSP(uint8_t vector);
  uint8_t hdiUcReadIsr(uint8_t isr);
  void onUCRxEmpty(bool needMoreData);
  void waitDspRxEmpty();
  void onDspBooted();
  // Ends the DSP's thread (and every wait on it); join follows.
  void terminate();
  void join();

  bool isBooted() const { return m_booted.load(std::memory_order_acquire); }
  const std::string& getName() const { return m_name; }
  dsp56k::DSP& dsp() { return *m_dsp; }
  dsp56k::Memory& memory() { return *m_memory; }
  dsp56k::Essi& essi(uint32_t i) { return m_periphX.getEssi(i); }
  dsp56k::EsxiClock& clock() { return m_periphX.getEssiClock(); }
  dsp56k::HDI08& hdi08() { return m_periphX.getHDI08(); }

 private:
  bool dspBusy() const;

  wLib::Hardware& m_board;
  mc68k::Hdi08& m_hdiUC;
  uint32_t m_index;
  std::string m_name;
  dsp56k::PeripheralsNop m_periphY;
  dsp56k::Peripherals56303 m_periphX;
  std::unique_ptr<dsp56k::Memory> m_memory;
  std::unique_ptr<dsp56k::DSP> m_dsp;
  std::unique_ptr<dsp56k::DspBoot> m_boot;
  std::unique_ptr<dsp56k::DSPThread> m_thread;
  std::atomic<bool> m_booted{false};
  uint32_t m_lastHostFlags = 0;
  // A host command counts as run once the trigger queued behind it has run.
  uint32_t m_triggerVector = 0;
  std::atomic<uint64_t> m_triggerCount{0};
};

}  // namespace xt
