#include "n2xLib/n2xDsp.h"

#include <chrono>
#include <thread>

#include "dsp56300/esai.h"

namespace n2x {

DSP::DSP(mc68k::Hdi08& hdiUC, uint32_t index, bool valid)
    : m_hdiUC(hdiUC), m_index(index), m_name(index ? "DSP B" : "DSP A") {
  // P of 0x4000 words, X and Y of 0x10000 sharing external memory from 0x8000
  m_memory = std::make_unique<dsp56k::Memory>(0x4000, 0x10000, 0x8000);
  m_dsp = std::make_unique<dsp56k::DSP>(*m_memory, &m_periphX, &m_periphY);
  m_halt = std::make_unique<dsp56k::HaltDSP>(*m_dsp);
  m_boot = std::make_unique<dsp56k::DspBoot>(*m_dsp);
  // The firmware reads host words back to back: each one is offered as soon
  // as the DSP has taken the one before.
  hdi08().setRxMinInterval(0);
  if (!valid) return;

  auto& clk = clock();
  // Frame syncs at 196,608 Hz: DSP A's interface is served at every one,
  // DSP B's at every second (98,304 Hz, the board's rate).
  clk.setExternalClockFrequency(3145728);
  clk.setSamplerate(196608);
  clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  clk.setEsaiDivider(&esai(), index, index);

  // Until the boot program arrives, every program word is a DEBUG instruction.
  const uint32_t psize = m_memory->size(dsp56k::MemArea_P);
  for (uint32_t a = 0; a < psize; ++a) m_memory->set(dsp56k::MemArea_P, a, 0x000200);
  m_dsp->clearOpcodeCache();

  esai().writeRxFrame(dsp56k::RxFrame{});
  esai().writeRxFrame(dsp56k::RxFrame{});

  m_hdiUC.setRxEmptyCallback([this](bool needMore) { onUCRxEmpty(needMore); });
  m_hdiUC.setWriteTxCallback([this](uint32_t word) {
    if (m_boot->hdiWriteTX(word)) onDspBootFinished();
  });
  m_hdiUC.setWriteIrqCallback([this](uint8_t vector) { hdiSendIrqToDSP(vector); });
  m_hdiUC.setReadIsrCallback([this](uint8_t isr) { return hdiUcReadIsr(isr); });
  m_hdiUC.setInitHdi08Callback([this] { onHdiInit(); });
  m_triggerVector = m_dsp->registerInterruptFunc([this] {
    {
      std::lock_guard lock(m_triggerMutex);
      ++m_triggerCount;
    }
    m_triggerCv.notify_all();
  });
}

void DSP::releaseWaits() {
  {
    std::lock_guard lock(m_triggerMutex);
    m_released = true;
  }
  m_triggerCv.notify_all();
}

DSP::~DSP() {
  terminate();
  join();
}

void DSP::onHdiInit() {
  m_hdiUC.write8(mc68k::Hdi08::Icr, uint8_t(m_hdiUC.read8(mc68k::Hdi08::Icr) & 0x7F));
  const uint8_t isr = hdiUcReadIsr(uint8_t(m_hdiUC.read8(mc68k::Hdi08::Isr) | 0x02));
  m_hdiUC.write8(mc68k::Hdi08::Isr, uint8_t(isr | 0x06));
}

void DSP::onDspBootFinished() {
  m_hdiUC.setWriteTxCallback([this](uint32_t word) { hdiTransferUCtoDSP(word); });
  // Booted before the thread starts: whoever sees a word the DSP made sees
  // the DSP booted too, and a host command sent from here on waits for the
  // running DSP to take it instead of queueing behind the boot.
  m_booted.store(true, std::memory_order_release);
  // After each batch the DSP thread publishes whether it is still serving
  // interrupts: the core's own state is its thread's alone. The thread gets
  // this with its start: set afterwards, the 68k's thread would wait for the
  // running batch, which may itself wait for the 68k (DSP B's lock-step).
  m_thread = std::make_unique<dsp56k::DSPThread>(
      *m_dsp, m_name.c_str(), dsp56k::ThreadPriority::Highest, [this](uint32_t) {
        const auto mode = m_dsp->getProcessingMode();
        m_serving.store(m_dsp->hasPendingInterrupts() || mode == dsp56k::ProcessingMode::FastInterrupt ||
                            mode == dsp56k::ProcessingMode::LongInterrupt,
                        std::memory_order_release);
      });
}

// Callable from any thread while the 68k thread still runs: it touches only
// the core's own (thread-safe) termination, never the thread handle the 68k
// thread creates at the end of the boot.
void DSP::terminate() {
  releaseWaits();
  m_dsp->terminate();
}

void DSP::join() {
  if (m_thread) m_thread->join();
}

bool DSP::hdiTransferDSPtoUC() {
  if (!m_hdiUC.canReceiveData() || !hdi08().hasTX()) return false;
  m_hdiUC.writeRx(hdi08().readTX());
  return true;
}

void DSP::hdiTransferUCtoDSP(uint32_t word) {
  if (!hdi08().dataRXFull()) {
    hdi08().writeRX(&word, 1);
    return;
  }
  m_wait(true);
  hdi08().writeRX(&word, 1);
  m_wait(false);
}

// Before the DSP runs the command waits in its queue; once it runs, the 68k
// waits until the DSP has taken it (the trigger behind it has counted).
void DSP::hdiSendIrqToDSP(uint8_t vector) {
  if (!isBooted()) {
    // the 68k that gives it sends the boot words too: it never waits here
    m_dsp->tryInjectExternalInterrupt(vector);
  } else if (m_boardHalted() && m_halt->isParked()) {
    // Both DSPs held by the lock-step: the service runs here at once and
    // they stay where they are, neither resumed nor moved on in time.
    m_dsp->serviceInterruptNow(vector);
  } else {
    m_wait(true);
    {
      std::unique_lock lock(m_triggerMutex);
      const uint64_t target = m_triggerCount + 1;
      m_dsp->injectExternalInterrupt(vector);
      m_dsp->injectExternalInterrupt(m_triggerVector);
      m_triggerCv.wait(lock, [&] { return m_triggerCount >= target || m_released; });
    }
    m_wait(false);
  }
  hdiTransferDSPtoUC();
}

uint8_t DSP::hdiUcReadIsr(uint8_t isr) {
  hdiTransferDSPtoUC();
  const uint32_t hcr = hdi08().readControlRegister();
  return uint8_t((isr & 0xE7) | (hcr & 0x18) | 0x04);
}

// The firmware starts reading with no word presented: the DSP first
// finishes what it was asked (queued, pending and running interrupts, a
// host command's service routine among them), resumed for it should the
// board hold it halted, so that its answer is there for the read. The wait
// ends as soon as the DSP stands waiting for what only the audio gives (it
// cannot serve meanwhile), and a DSP that never gets there is given up on
// after a while.
void DSP::onUCRxEmpty(bool needMoreData) {
  if (needMoreData && isBooted() && busyWithInterrupts() && !m_stalled()) {
    m_wait(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (busyWithInterrupts() && !m_stalled() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    m_wait(false);
  }
  hdiTransferDSPtoUC();
}

bool DSP::busyWithInterrupts() const {
  return m_dsp->externalInterruptsQueued() || m_serving.load(std::memory_order_acquire);
}

}  // namespace n2x
