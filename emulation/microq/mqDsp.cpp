#include "microq/mqDsp.h"

#include <sched.h>

#include "dsp56300/jit/jit.h"
#include "microq/mqLogging.h"
#include "wLib/wHardware.h"

namespace mqLib {

const dsp56k::DefaultMemoryValidator g_memoryValidator;

MqDsp::MqDsp(wLib::Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index, bool valid, bool voiceExpansion)
    : wLib::Dsp(board, hdiUC, index), m_voiceExpansion(voiceExpansion) {
  m_memory = std::make_unique<dsp56k::Memory>(g_memoryValidator, 0x2000, 0x800000, 0x80000);
  m_dsp = std::make_unique<dsp56k::DSP>(*m_memory, &m_periphX, &m_periphY);
  // The ESAI's frame syncs are timed in cycles: served once per frame
  // sync rather than converging on it through estimates of the
  // instructions left (the expansion's chain has 16 a sample).
  m_dsp->setServiceInCycles(true);
  if (!valid) return;
  m_periphX.setTimersDisabled(true);
  setupAudio();
  setupPortC();
  // The firmware's stretches that begin by pointing an address register at
  // the peripherals are compiled with the run-time peripheral check.
  dsp56k::JitConfig jit = m_dsp->jitConfig();
  jit.supportBitreverseAddressing = true;
  jit.linkBlocks = true;
  jit.runtimePeripheralCheck = false;
  // (the block limit stays: the units and interrupts are served between
  // blocks, and straight code without one would run as a single block)
  enableDynamicPeripheralAddressing(jit, *m_dsp, 0x62F41B, 0xFFFFF6, 16);
  m_dsp->setJitConfig(jit);
  attach(*m_dsp, hdi08(), 0x2000);
}

void MqDsp::setupPortC() {
  if (getIndex() == 0) return;
  portC().setControl(0x10);
  portC().setExternalInput(0x10);
}

uint32_t MqDsp::wordToUc(uint32_t word) {
  if (getIndex() != 0 && word == 1 && wordsSentToUc() == 0) return 0x10;
  if (word == kMarker) m_markerSeen.store(true);
  return word;
}

void MqDsp::waitBatchProcessed() {
  if (!m_batchPending) return;
  m_batchPending = false;
  auto& d = dsp();
  // the flag as the DSP thread publishes it after each batch from now on
  const uint64_t flag = d.watchWord(dsp56k::MemArea_Y, m_batchFlagAddress);
  // (a DSP standing still is not waited for: the word or command goes on)
  waitWhileDspRuns([&] {
    if (d.isTerminated() || !isBooted()) return false;
    // The core's state as its thread published it (the queue first: a
    // vector the core takes from it is published as waiting before it goes):
    // the batch's vector not yet run, or running as a fast interrupt. A DSP
    // that holds its interrupts masked runs the batch once it lowers the
    // mask: the 68k goes on meanwhile.
    const bool queued = d.externalInterruptsQueued() != 0;
    const dsp56k::DSP::PublishedState s = d.publishedState();
    if (s.held) return false;
    if (queued || s.pending || s.mode == dsp56k::ProcessingMode::FastInterrupt) return true;
    const std::optional<uint32_t> word = d.watchedWord(flag);
    return !word || !(*word & 1);
  }, "a batch to be done");
}

void MqDsp::hdiTransferUCtoDSP(uint32_t word) {
  waitBatchProcessed();
  wLib::Dsp::hdiTransferUCtoDSP(word);
}

void MqDsp::hdiSendIrqToDSP(uint8_t vector) {
  // Before the boot's end the DSP has no thread: a command is not passed on.
  if (!isBooted()) return;
  waitBatchProcessed();
  if (vector == kWaitHf2Vector) {
    // (one standing still raises none: the 68k goes on without)
    waitWhileDspRuns([this] { return !(hdi08().readControlRegister() & 0x08) && !dsp().isTerminated(); },
                     "HF2 after host command $92");
    hdiTransferDSPtoUC();
    return;
  }
  wLib::Dsp::hdiSendIrqToDSP(vector);
  if (vector == kBatchVector) {
    const uint32_t w = memory().get(dsp56k::MemArea_P, kBatchVector + 1);
    m_batchPending = (w & 0xFFC0FF) == 0x7E0000;
    m_batchFlagAddress = (w >> 8) & 0x3F;
  }
}

void MqDsp::onUCRxEmpty(bool needMoreData) {
  // A DSP that runs no program yet has nothing to send.
  if (!isBooted()) return;
  if (needMoreData) {
    if (m_board.getEsaiFrameIndex() != 0) {
      auto& d = dsp();
      // first until the DSP has no interrupt running or waiting, then while
      // it is expected to produce a word and has not yet (from a DSP
      // standing still the read gives nothing: 0)
      if (waitWhileDspRuns([&] { return !d.isTerminated() && dspHasInterruptWork(); }, "a word to read")) {
        // (a DSP that holds its interrupts masked takes no transmit interrupt)
        waitWhileDspRuns(
            [&] {
              if (d.isTerminated()) return false;
              return (hdi08().readControlRegister() & 0x02) && !hdi08().hasTX() && !dspHoldsInterrupts();
            },
            "a word to read");
      }
    } else if (getIndex() == 0 && m_voiceExpansion && !m_markerSeen.load()) {
      giveWay();
    }
  }
  hdiTransferDSPtoUC();
}

void MqDsp::giveWay() {
  m_gaveWay.fetch_add(1, std::memory_order_relaxed);
  sched_yield();
}

void MqDsp::setupAudio() {
  auto& clk = clock();
  clk.setExternalClockFrequency(33868800);
  clk.setSamplerate(m_voiceExpansion ? 705600 : 44100);
  clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  // Called on the 68k's thread in a reset, the DSP's thread stopped: the
  // host's audio pump may have filled the receive ring meanwhile, and a
  // waiting write would then wait for good (the DSP that would take the
  // frames starts only when the 68k goes on). The lead-in is only a start:
  // frames the host gave already serve as well.
  for (int i = 0; i < 8; ++i)
    if (!esai().tryWriteRxFrame(dsp56k::RxFrame{})) break;
}

void MqDsp::resetState() {
  wLib::Dsp::resetState();
  // words the old program sent and the firmware has not read go with it
  m_hdiUC.clearRx();
  m_markerSeen.store(false);
  m_batchPending = false;
  setupAudio();
  setupPortC();
}

MqDsp::~MqDsp() { stop(); }

void MqDsp::logBootLine(const std::string& line) { baseLib::logging::logToConsole(line); }

}  // namespace mqLib
