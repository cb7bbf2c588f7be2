// One of the board's two DSP56362 ("DSP A", "DSP B"): core, memory and
// peripherals, the boot over the host port from the 68k, the thread it runs
// on once booted, and the glue between its HDI08 and the 68k side of it.
// Thread rule: built and destroyed on the loading thread; the host-port glue
// runs on the 68k thread; the audio side (esai) is read by the audio thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <string>

#include "dsp56300/dsp.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "mc68k/hdi08.h"

namespace n2x {

class DSP {
 public:
  // valid: the firmware image is usable; without it nothing is set up.
  DSP(mc68k::Hdi08& hdiUC, uint32_t index, bool valid);
  ~DSP();
  DSP(const DSP&) = delete;
  DSP& operator=(const DSP&) = delete;

  void onDspBootFinished();
  // Ends every wait of the 68k thread on this DSP (before that thread is joined).
  void releaseWaits();
  void terminate();
  void join();

  // Called on the 68k thread with true before it may wait on this DSP (a
  // host command, a full host port, an answer to read) and with false after:
  // the board resumes halted DSPs and lets DSP B run on meanwhile, and
  // halts again after what it resumed for the wait.
  void setWaitCallback(std::function<void(bool)> f) { m_wait = f ? std::move(f) : [](bool) {}; }
  // Asked on the 68k thread: true while the board holds both DSPs halted.
  void setBoardHaltedCallback(std::function<bool()> f) { m_boardHalted = f ? std::move(f) : [] { return false; }; }
  // Asked on the 68k thread: true while this DSP stands waiting for what
  // only the audio gives, so that it serves nothing until the audio runs.
  void setStalledCallback(std::function<bool()> f) { m_stalled = f ? std::move(f) : [] { return false; }; }

  bool hdiTransferDSPtoUC();
  void hdiTransferUCtoDSP(uint32_t word);
  void hdiSendIrqToDSP(uint8_t vector);
  uint8_t hdiUcReadIsr(uint8_t isr);
  void onUCRxEmpty(bool needMoreData);

  // True once the boot program arrived and the DSP thread runs.
  bool isBooted() const { return m_booted.load(std::memory_order_acquire); }
  const std::string& getName() const { return m_name; }
  uint32_t getIndex() const { return m_index; }
  dsp56k::DSP& dsp() { return *m_dsp; }
  dsp56k::Esai& esai() { return m_periphX.getEsai(); }
  dsp56k::EsxiClock& clock() { return m_periphX.getEsaiClock(); }
  dsp56k::HDI08& hdi08() { return m_periphX.getHDI08(); }
  dsp56k::HaltDSP& haltDSP() { return *m_halt; }

 private:
  void onHdiInit();
  // Interrupts queued, or pending or being served at the DSP thread's last
  // batch (read from the 68k thread).
  bool busyWithInterrupts() const;

  mc68k::Hdi08& m_hdiUC;
  uint32_t m_index;
  std::string m_name;
  dsp56k::PeripheralsNop m_periphY;
  dsp56k::Peripherals56362 m_periphX;
  std::unique_ptr<dsp56k::Memory> m_memory;
  std::unique_ptr<dsp56k::DSP> m_dsp;
  std::unique_ptr<dsp56k::HaltDSP> m_halt;
  std::unique_ptr<dsp56k::DspBoot> m_boot;
  std::unique_ptr<dsp56k::DSPThread> m_thread;
  std::atomic<bool> m_booted{false};

  // Host commands are synchronous: a trigger interrupt queued behind each
  // counts when the DSP has taken it.
  uint32_t m_triggerVector = 0;
  std::mutex m_triggerMutex;
  std::condition_variable m_triggerCv;
  uint64_t m_triggerCount = 0;
  bool m_released = false;
  std::function<void(bool)> m_wait = [](bool) {};
  std::function<bool()> m_boardHalted = [] { return false; };
  std::function<bool()> m_stalled = [] { return false; };
  // Written by the DSP thread after each batch, read by the 68k's.
  std::atomic<bool> m_serving{false};
};

}  // namespace n2x
