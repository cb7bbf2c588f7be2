// The link between one DSP of a Waldorf board and the 68k's side of its host
// port, which both machines' DSP wrappers share: the boot over the host port,
// the DSP's thread once booted, and every word, host flag and host command
// that crosses, moved on the 68k thread, which waits through the lock-step's
// yield loop whenever the DSP must first take data, finish an interrupt or
// produce a word (not while the DSP holds its interrupts masked: what waits
// behind the mask goes on once the program lowers it; nor for a full receive
// queue the DSP has long read nothing of: the word is dropped and logged;
// nor for a DSP standing still, no wait of the link included: the 68k goes
// on, a word for a full queue dropped and logged, new host flags kept back
// until the DSP runs again, a host command left in its queue, an empty read
// giving 0; a DSP the lock-step only holds for want of the host's audio is
// waited for).
// Thread rule: built and destroyed on the loading thread; the link runs on
// the 68k thread; the DSP on its own thread once booted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/hdi08.h"
#include "mc68k/hdi08.h"

namespace wLib {

class Hardware;

class Dsp {
 public:
  Dsp(Hardware& board, mc68k::Hdi08& hdiUC, uint32_t index);
  virtual ~Dsp();
  Dsp(const Dsp&) = delete;
  Dsp& operator=(const Dsp&) = delete;

  void transferHostFlagsUc2Dsdp();
  bool hdiTransferDSPtoUC();
  // The three steps a machine's wrapper may add its firmware's rules to.
  virtual void hdiTransferUCtoDSP(uint32_t word);
  virtual void hdiSendIrqToDSP(uint8_t vector);
  virtual void onUCRxEmpty(bool needMoreData);
  uint8_t hdiUcReadIsr(uint8_t isr);
  // Waits until the DSP has taken its host data and has no host work left;
  // false when it gave up on a DSP standing still (waitWhileDspRuns).
  bool waitDspRxEmpty();
  void onDspBooted();
  // Ends the DSP's thread and every wait on it; join follows.
  void terminate();
  void join();
  // Ends the DSP's thread (the board releases its hold on it first).
  void stopThread();
  // With the thread stopped: the DSP as before its boot, waiting for the
  // boot words on the host port again (its memory keeps its contents).
  virtual void resetState();
  bool hasThread() const { return m_thread != nullptr; }
  // The 68k waits no longer on a DSP that has run nothing while it slept
  // this often in its wait (each sleep ends at the next frame or audio
  // block, or after a millisecond), the sleeps while the lock-step holds the
  // main DSP for the host's audio not counted (waitWhileDspRuns).
  static constexpr uint64_t StillSleeps = 2048;

  // Debugging aids, not used by the machines; on the 68k thread or with the
  // DSP stopped. Program memory as a listing in `name` + ".asm" (with the
  // peripherals' register names); X and Y memory in `name` + "_X.txt" and
  // `name` + "_Y.txt", three bytes a word, the most significant first.
  // False when a file could not be written.
  bool dumpPMem(const std::string& name) const;
  bool dumpXYMem(const std::string& name) const;
  // Single stepping: ends the DSP's thread, takes the 68k's receive-empty
  // callback away and runs one DSP step on the calling thread.
  void exec();


  // A stretch of DSP code the compiler builds with run-time peripheral
  // checks: it begins with the two instruction words and spans the given
  // number of P words.
  struct DynamicPeripheralPattern {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t length = 0;
  };
  // Adds the pattern and gives the configuration a per-block hook that
  // answers, for a block starting inside a stretch found so far or at a
  // new place where a pattern's two words lie, the DSP's current
  // configuration with the run-time peripheral check on (none elsewhere).
  // The caller stores the configuration into the DSP afterwards. The hook
  // runs on the DSP thread, which alone touches the stretches it found.
  void enableDynamicPeripheralAddressing(dsp56k::JitConfig& config, dsp56k::DSP& dsp, uint32_t word0, uint32_t word1,
                                         uint32_t length);

  bool isBooted() const { return m_booted.load(std::memory_order_acquire); }
  const std::string& getName() const { return m_name; }
  uint32_t getIndex() const { return m_index; }
  uint32_t wordsSentToUc() const { return m_wordsToUc.load(); }

 protected:
  // The derived wrapper calls this once its core exists: the DSP is then
  // filled with DEBUG instructions and the host port's callbacks installed.
  void attach(dsp56k::DSP& dsp, dsp56k::HDI08& hdi, uint32_t programSize);
  // Stops the thread (the derived destructor calls it before its core goes).
  void stop();
  // A word on its way to the 68k, for the wrappers that change some.
  virtual uint32_t wordToUc(uint32_t word) { return word; }
  // Where the lines of the boot's end go: the emulators' console log, unless
  // a machine's wrapper reports its boot elsewhere.
  virtual void logBootLine(const std::string& line);
  // Whether the DSP has interrupt work the 68k lets it finish before it
  // passes host flags or gives a host command: host commands the core has
  // not taken in yet, and for the wrappers whose firmware needs it more.
  // Never what the DSP holds masked (dspHoldsInterrupts): a program that
  // keeps its interrupts masked would hold the 68k for good.
  virtual bool dspBusyForHost() const;
  // As the DSP thread last published it (read from the 68k thread while the
  // DSP runs): the DSP serves an interrupt, has one waiting that it will
  // take, or host commands it has not taken in; not while it holds its
  // waiting interrupts masked, which holds those behind them too.
  bool dspHasInterruptWork() const;
  // The DSP has held its first waiting interrupt masked for a while
  // (dsp56k::DSP::PublishedState::held): it takes no interrupt, the transmit
  // interrupt that would send the 68k a word included, until its program
  // lowers the mask.
  bool dspHoldsInterrupts() const { return m_dsp->publishedInterruptsHeld(); }
  // 68k thread: waits through the lock-step's yield loop while `busy`
  // holds, as long as the DSP runs. True when `busy` ended (or the 68k is
  // asked to stop); false when the wait gave up on a DSP standing still:
  // one without a thread, or whose thread has run nothing while the 68k
  // slept StillSleeps times in the wait (halted, or blocked on its rings).
  // A DSP found so is not waited for at all until it runs again, so that
  // the 68k's firmware goes on meanwhile as the real machine's does (its
  // words and flags as the DSP left them). While the lock-step holds the
  // main DSP for want of the host's audio, and this DSP is the main one or
  // waits on the chain's rings behind it, the wait goes on however long
  // that lasts: the DSP runs on by itself once the audio comes back. `what`
  // names the wait in the line logged when it gives up (none when null).
  bool waitWhileDspRuns(const std::function<bool()>& busy, const char* what);

  Hardware& m_board;
  mc68k::Hdi08& m_hdiUC;

 private:
  void setBootCallback();
  std::optional<dsp56k::JitConfig> dynamicPeripheralConfig(dsp56k::DSP& dsp, uint32_t pc);

  std::vector<DynamicPeripheralPattern> m_dynamicPeripheralPatterns;
  // start of a stretch found -> its length in P words
  std::unordered_map<uint32_t, uint32_t> m_dynamicPeripheralRanges;

  uint32_t m_index;
  std::string m_name;
  dsp56k::DSP* m_dsp = nullptr;
  dsp56k::HDI08* m_hdi = nullptr;
  std::unique_ptr<dsp56k::DspBoot> m_boot;
  std::unique_ptr<dsp56k::DSPThread> m_thread;
  std::atomic<bool> m_booted{false};
  std::atomic<uint32_t> m_wordsToUc{0};
  uint32_t m_lastHostFlags = 0;
  // 68k thread: the DSP read none of a full receive queue for long, and the
  // host words dropped since.
  bool m_rxStalled = false;
  uint64_t m_rxDropped = 0;
  // 68k thread: a wait gave up on the DSP standing still, its instruction
  // count then.
  bool m_stoodStill = false;
  uint64_t m_stoodStillAt = 0;
  uint32_t m_programSize = 0;
  // A host command counts as run once the trigger queued behind it has run.
  uint32_t m_triggerVector = 0;
  std::atomic<uint64_t> m_triggerCount{0};
};

}  // namespace wLib
