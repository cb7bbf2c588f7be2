#include "wLib/wDsp.h"

#include <sstream>

#include "baseLib/logging.hpp"
#include "dsp56300/jit/jit.h"
#include "dsp56300/memory.h"
#include "wLib/wHardware.h"

namespace wLib {

Dsp::Dsp(Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index)
    : m_board(board), m_hdiUC(hdiUC), m_index(index), m_name(1, char('A' + index)) {}

Dsp::~Dsp() { stop(); }

void Dsp::attach(dsp56k::DSP& dsp, dsp56k::HDI08& hdi, uint32_t programSize) {
  m_dsp = &dsp;
  m_hdi = &hdi;
  m_programSize = programSize;
  m_boot = std::make_unique<dsp56k::DspBoot>(dsp);
  // until the boot program arrives every program word is a DEBUG instruction
  for (uint32_t a = 0; a < programSize; ++a) dsp.memory().set(dsp56k::MemArea_P, a, 0x000200);
  dsp.clearOpcodeCache();
  hdi.setRxMinInterval(0);
  hdi.setBufferedTransmit(false);
  m_triggerVector = dsp.registerInterruptFunc([this] { m_triggerCount.fetch_add(1); });
  m_hdiUC.setRxEmptyCallback([this](bool needMore) { onUCRxEmpty(needMore); });
  setBootCallback();
  m_hdiUC.setWriteIrqCallback([this](uint8_t vector) { hdiSendIrqToDSP(vector); });
  m_hdiUC.setReadIsrCallback([this](uint8_t isr) { return hdiUcReadIsr(isr); });
}

void Dsp::setBootCallback() {
  m_hdiUC.setWriteTxCallback([this](uint32_t word) {
    if (m_boot->hdiWriteTX(word)) onDspBooted();
  });
}

void Dsp::stopThread() {
  if (!m_dsp) return;
  terminate();
  join();
  m_thread.reset();
}

void Dsp::resetState() {
  if (!m_dsp) return;
  m_booted.store(false, std::memory_order_release);
  m_dsp->restart();
  for (uint32_t a = 0; a < m_programSize; ++a) m_dsp->memory().set(dsp56k::MemArea_P, a, 0x000200);
  m_dsp->clearOpcodeCache();
  m_boot = std::make_unique<dsp56k::DspBoot>(*m_dsp);
  m_wordsToUc.store(0);
  m_lastHostFlags = 0;
  m_rxStalled = false;
  m_rxDropped = 0;
  m_stoodStill = false;
  m_triggerCount.store(0);
  setBootCallback();
}

void Dsp::stop() {
  if (!m_dsp) return;
  stopThread();
  m_dsp = nullptr;  // the core goes with the derived wrapper
}

void Dsp::logBootLine(const std::string& line) { Logging::g_logToConsole(line); }

// A log line of the boot's end, "function@line: message", through logBootLine.
#define BOOT_LOG(ss)                                         \
  do {                                                       \
    std::stringstream bootLogSs_;                            \
    bootLogSs_ << __func__ << "@" << __LINE__ << ": " << ss; \
    logBootLine(bootLogSs_.str());                           \
  } while (false)

void Dsp::onDspBooted() {
  if (m_thread) {
    BOOT_LOG("CRITICAL: DSP " << m_index << " onDspBootFinished called with existing thread! Terminating old thread first.");
    stopThread();
    m_dsp->restart();
  }
  BOOT_LOG("DSP " << m_index << " boot finished, switching to runtime HDI08 callback");
  m_hdiUC.setWriteTxCallback([this](uint32_t word) { hdiTransferUCtoDSP(word); });
  // Booted before the thread starts: whoever sees a frame or a word the DSP
  // made (through the ring or port it came by) sees the DSP booted too. A
  // voice expansion's start-up reads this as soon as the main DSP sends, and
  // a DSP taken for not booted there would keep its start-up frames in the
  // ring for good.
  m_booted.store(true, std::memory_order_release);
  m_thread = std::make_unique<dsp56k::DSPThread>(*m_dsp, m_name.c_str(), dsp56k::ThreadPriority::Highest);
}

#undef BOOT_LOG

void Dsp::enableDynamicPeripheralAddressing(dsp56k::JitConfig& config, dsp56k::DSP& dsp, uint32_t word0,
                                            uint32_t word1, uint32_t length) {
  m_dynamicPeripheralPatterns.push_back({word0, word1, length});
  config.getBlockConfig = [this, &dsp](uint32_t pc) { return dynamicPeripheralConfig(dsp, pc); };
}

std::optional<dsp56k::JitConfig> Dsp::dynamicPeripheralConfig(dsp56k::DSP& dsp, uint32_t pc) {
  auto withCheck = [&dsp] {
    dsp56k::JitConfig c = dsp.jitConfig();
    c.runtimePeripheralCheck = true;
    return c;
  };
  // both ends belong to a stretch
  for (const auto& [start, length] : m_dynamicPeripheralRanges)
    if (pc >= start && pc - start <= length) return withCheck();
  uint32_t word0 = 0, word1 = 0;
  dsp.memory().getOpcode(pc, word0, word1);
  for (const DynamicPeripheralPattern& p : m_dynamicPeripheralPatterns) {
    if (p.word0 == word0 && p.word1 == word1) {
      m_dynamicPeripheralRanges[pc] = p.length;
      return withCheck();
    }
  }
  return std::nullopt;
}

bool Dsp::dumpPMem(const std::string& name) const {
  return m_dsp && m_dsp->memory().saveAssembly(name + ".asm", 0, m_programSize, true, false,
                                                m_dsp->getPeriph(dsp56k::MemArea_X), nullptr);
}

bool Dsp::dumpXYMem(const std::string& name) const {
  return m_dsp && m_dsp->memory().save(name + "_X.txt", dsp56k::MemArea_X) &&
         m_dsp->memory().save(name + "_Y.txt", dsp56k::MemArea_Y);
}

void Dsp::exec() {
  if (!m_dsp) return;
  stopThread();
  m_hdiUC.setRxEmptyCallback({});
  m_dsp->exec();
}

void Dsp::terminate() {
  if (m_dsp) m_dsp->terminate();
}

void Dsp::join() {
  if (m_thread) m_thread->join();
}

bool Dsp::dspBusyForHost() const { return m_dsp->externalInterruptsQueued() != 0 && !dspHoldsInterrupts(); }

bool Dsp::dspHasInterruptWork() const {
  // the queue first: a vector the core takes from it is published as
  // waiting before it goes
  const bool queued = m_dsp->externalInterruptsQueued() != 0;
  const dsp56k::DSP::PublishedState s = m_dsp->publishedState();
  return s.mode != dsp56k::ProcessingMode::Default || ((queued || s.pending) && !s.held);
}

bool Dsp::waitWhileDspRuns(const std::function<bool()>& busy, const char* what) {
  uint64_t seen = m_dsp->publishedInstructions();
  if (m_stoodStill && seen != m_stoodStillAt) {
    m_stoodStill = false;
    LOG("DSP " << m_index << " runs again: the 68k waits for it again");
  }
  auto heldForHostAudio = [this] { return m_board.dspHeldForHostAudio() && m_board.dspWaitsBehindMainDsp(m_index); };
  // Found standing still before, and it has run nothing since: not waited
  // for (the 68k may ask every instruction, as for new host flags).
  if (m_stoodStill && !heldForHostAudio()) return !busy();
  uint64_t seenAtSleep = m_board.ucSleeps();
  bool still = false;
  m_board.ucYieldLoop([&] {
    if (!busy()) return false;
    const uint64_t now = m_dsp->publishedInstructions();
    if (now != seen || heldForHostAudio()) {
      seen = now;
      seenAtSleep = m_board.ucSleeps();
    }
    if (!hasThread() || m_board.ucSleeps() - seenAtSleep >= StillSleeps) {
      still = true;
      return false;
    }
    return true;
  });
  if (!still) return true;
  if (!m_stoodStill && what)
    LOG("DSP " << m_index << ": the 68k waits no longer for " << what << ", the DSP ran nothing while it waited (its thread "
               << (hasThread() ? "stands still" : "is gone") << "); it goes on without the DSP until that runs again");
  m_stoodStill = true;
  m_stoodStillAt = seen;
  return false;
}

bool Dsp::waitDspRxEmpty() {
  return waitWhileDspRuns(
      [this] {
        if (m_dsp->isTerminated() || !isBooted()) return false;
        // (a DSP that holds its receive interrupt masked reads nothing)
        return (m_hdi->hasRX() && (m_hdi->readControlRegister() & 0x01) && !dspHoldsInterrupts()) || dspBusyForHost();
      },
      "its host data and host commands to be taken");
}

void Dsp::transferHostFlagsUc2Dsdp() {
  const uint32_t f = m_hdiUC.read8(mc68k::Hdi08::Icr) & 0x18;
  if (f == m_lastHostFlags) return;
  // A DSP standing still keeps the flags it has; it is given the new ones
  // as soon as it runs again and has taken what came before them.
  if (!waitDspRxEmpty()) return;
  m_lastHostFlags = f;
  m_hdi->setHostFlags(f & 0x08, f & 0x10);
}

bool Dsp::hdiTransferDSPtoUC() {
  if (!m_dsp || !m_hdiUC.canReceiveData() || !m_hdi->hasTX()) return false;
  const uint32_t word = wordToUc(m_hdi->readTX());
  m_wordsToUc.fetch_add(1);
  m_hdiUC.writeRx(word);
  return true;
}

void Dsp::hdiTransferUCtoDSP(uint32_t word) {
  // With the receive queue full the 68k waits for the DSP to take a word,
  // as long as the DSP runs on without taking any for less than
  // HeldInstructions instructions (far beyond what a program that reads
  // its host port leaves it): one that runs longer reads none, and the
  // 68k goes on, the word dropped, as are those after it until the DSP
  // takes one. So it does, too, at once for a DSP without a thread, and
  // for one whose thread has run nothing while the 68k slept
  // StillSleeps times in its wait (halted or blocked), or that an earlier
  // wait found so and that has run nothing since (waitWhileDspRuns): a
  // running DSP publishes its count every batch. While the lock-step holds
  // the main DSP for want of the host's audio, and this DSP is the main one
  // or waits on the chain's rings behind it, the word waits however long
  // that lasts (and the count starts again): the DSP runs on and takes it
  // once the audio comes back, and the 68k, whose clock follows the same
  // frames, would not run on meanwhile anyway. A DSP of the chain that
  // stands still for another reason is counted as any other, however often
  // the main DSP waits for its frames.
  bool still = false;
  if (m_hdi->dataRXFull() && !m_rxStalled) {
    uint64_t since = m_dsp->publishedInstructions();
    still = !waitWhileDspRuns(
        [&] {
          if (!m_hdi->dataRXFull() || m_dsp->isTerminated()) return false;
          const uint64_t now = m_dsp->publishedInstructions();
          if (now < since) since = now;  // (the DSP was reset meanwhile)
          return now - since < dsp56k::DSP::HeldInstructions;
        },
        nullptr);
  }
  if (m_hdi->dataRXFull()) {
    if (m_dsp->isTerminated()) return;
    if (!m_rxStalled) {
      if (still)
        LOG("DSP " << m_index << ": host word $" << std::hex << (word & 0xFFFFFF) << std::dec << " dropped, the DSP took none of the "
                   << dsp56k::HDI08::RingSize << " waiting and ran nothing while the 68k waited (its thread "
                   << (hasThread() ? "stands still" : "is gone") << "); those after it go too until it takes one");
      else
        LOG("DSP " << m_index << ": host word $" << std::hex << (word & 0xFFFFFF) << std::dec << " dropped, the DSP took none of the "
                   << dsp56k::HDI08::RingSize << " waiting while it ran " << dsp56k::DSP::HeldInstructions
                   << " instructions; those after it go too until it takes one");
    }
    m_rxStalled = true;
    ++m_rxDropped;
    return;
  }
  if (m_rxStalled) {
    LOG("DSP " << m_index << ": the DSP takes host words again, " << m_rxDropped << " dropped");
    m_rxStalled = false;
    m_rxDropped = 0;
  }
  m_hdi->writeRX(&word, 1);
}

void Dsp::hdiSendIrqToDSP(uint8_t vector) {
  if (!isBooted()) {
    // Queued until the program runs, as far as the queue goes: nothing
    // takes them before the boot, and the boot words come from the 68k
    // that would wait here.
    if (!m_dsp->tryInjectExternalInterrupt(vector))
      LOG("DSP " << m_index << ": host command $" << std::hex << unsigned(vector) << std::dec
                 << " before the boot dropped, 32 wait already");
    return;
  }
  // A DSP standing still takes the command, as those before it, once it
  // runs again: it waits in the queue meanwhile.
  waitDspRxEmpty();
  // Commands stay in the queue only while the DSP holds its interrupts
  // masked or stands still (the wait above ends for nothing else): there as
  // far as it goes.
  if (m_dsp->externalInterruptsQueued() + 2 > 32) {
    if (m_dsp->isTerminated()) return;
    LOG("DSP " << m_index << ": host command $" << std::hex << unsigned(vector) << std::dec
               << " dropped, the DSP has taken none of the 32 waiting (it holds its interrupts masked or stands still)");
    return;
  }
  const uint64_t target = m_triggerCount.load() + 1;
  m_dsp->injectExternalInterrupt(vector);
  m_dsp->injectExternalInterrupt(m_triggerVector);
  // a word the DSP sends meanwhile goes on to the 68k's empty receive
  // register, as the host interface moves it without the 68k: a command
  // whose handler first waits until its last word was taken runs to the end.
  // A DSP that holds its interrupts masked runs the command (queued behind
  // them) once it lowers the mask, one standing still once it runs again:
  // the 68k goes on meanwhile.
  waitWhileDspRuns(
      [&] {
        hdiTransferDSPtoUC();
        return m_triggerCount.load() < target && !m_dsp->isTerminated() && !dspHoldsInterrupts();
      },
      "a host command to be run");
  hdiTransferDSPtoUC();
}

uint8_t Dsp::hdiUcReadIsr(uint8_t isr) {
  hdiTransferDSPtoUC();
  const uint32_t hcr = m_hdi->readControlRegister();
  return uint8_t((isr & ~0x18) | (hcr & 0x18));
}

void Dsp::onUCRxEmpty(bool needMoreData) {
  // (from a DSP standing still the read gives nothing: 0)
  if (needMoreData && isBooted()) {
    waitWhileDspRuns(
        [this] {
          if (m_dsp->isTerminated()) return false;
          return dspHasInterruptWork() ||
                 ((m_hdi->readControlRegister() & 0x02) && !m_hdi->hasTX() && !dspHoldsInterrupts());
        },
        "a word to read");
  }
  hdiTransferDSPtoUC();
}

}  // namespace wLib
