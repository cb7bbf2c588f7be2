// The microQ's DSP56362: core, memory and peripherals (the ESAI clocked for
// 44,100 Hz, or 16 times that in the voice expansion's chain, the timers
// off), linked to the 68k's host interface by the
// Waldorf host link.
// Thread rule: built and destroyed on the loading thread; the link runs on
// the 68k thread; the DSP on its own thread once booted.
#pragma once

#include <atomic>
#include <memory>

#include "dsp56300/dsp.h"
#include "dsp56300/esai.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "wLib/wDsp.h"

namespace mqLib {

// The validator of every microQ DSP's memory: it accepts every access.
extern const dsp56k::DefaultMemoryValidator g_memoryValidator;

class MqDsp : public wLib::Dsp {
 public:
  // Host command vectors the link treats itself, and the word that tells
  // the firmware's DSP program runs.
  static constexpr uint8_t kBatchVector = 0x82, kWaitHf2Vector = 0x92;
  static constexpr uint32_t kMarker = 0x654300;

  // With the voice expansion the audio clock runs at 16 times the rate, and
  // DSPs B and C (index 1, 2) have their port C set for the chain.
  MqDsp(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool valid, bool voiceExpansion = false);
  ~MqDsp() override;

  // Also the audio clock and the silent frames the DSP starts with.
  void resetState() override;
  // Ends and joins the DSP's thread, if it has one.
  void terminateThread() { stopThread(); }
  // The DSP as before its boot: its thread ended, then resetState.
  void reset() {
    terminateThread();
    resetState();
  }

  dsp56k::DSP& dsp() { return *m_dsp; }
  dsp56k::Memory& memory() { return *m_memory; }
  dsp56k::Esai& esai() { return m_periphX.getEsai(); }
  dsp56k::EsxiClock& clock() { return m_periphX.getEsaiClock(); }
  dsp56k::HDI08& hdi08() { return m_periphX.getHDI08(); }
  dsp56k::EsaiPortC& portC() { return m_periphX.getPortC(); }
  // The DSP has sent the word 0x654300 to the 68k since its last reset.
  bool hasSentMarker() const { return m_markerSeen.load(); }
  // How often the 68k gave way to DSP A before the first audio frame.
  uint32_t timesGivenWay() const { return m_gaveWay.load(std::memory_order_relaxed); }

 protected:
  // The first word DSP B or C sends after a reset, when it is 1, reaches the
  // firmware as 0x10; the word 0x654300 is noted.
  uint32_t wordToUc(uint32_t word) override;
  // After host command 0x82 announced a batch, the next word or command
  // waits until the DSP has done it (not for a DSP standing still).
  void hdiTransferUCtoDSP(uint32_t word) override;
  // Host command 0x92 is not given to the DSP: the firmware waits until the
  // DSP raises HF2 (or is found standing still). Host command 0x82 may
  // announce a batch (its vector's second word).
  void hdiSendIrqToDSP(uint8_t vector) override;
  // The 68k read an empty receive register: once audio frames count it
  // waits until the DSP is idle and, while the DSP's transmit interrupt is
  // on, until it has sent a word (neither for a DSP that holds its
  // interrupts masked nor for one standing still); before the first frame
  // it waits for nothing, only giving way once to DSP A of the voice
  // expansion until that has sent 0x654300. Nothing is done before the boot.
  void onUCRxEmpty(bool needMoreData) override;
  // The microQ reports its boot's end through its own log.
  void logBootLine(const std::string& line) override;


 private:
  void setupAudio();
  void setupPortC();
  void waitBatchProcessed();
  void giveWay();

  bool m_voiceExpansion;
  std::atomic<bool> m_markerSeen{false};
  std::atomic<uint32_t> m_gaveWay{0};
  bool m_batchPending = false;
  uint32_t m_batchFlagAddress = 0;

  dsp56k::PeripheralsNop m_periphY;
  dsp56k::Peripherals56362 m_periphX{nullptr};
  std::unique_ptr<dsp56k::Memory> m_memory;
  std::unique_ptr<dsp56k::DSP> m_dsp;
};

}  // namespace mqLib
