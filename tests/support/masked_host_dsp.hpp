// A Waldorf DSP that keeps every interrupt masked, and what the 68k's link
// still does with it: a DSP program booted over the host port masks every
// interrupt, turns its host receive and transmit interrupts on and sends one
// word; once the host has taken the word the transmit interrupt waits,
// masked, for good, as do the receive interrupt of a word the host sends and
// every host command. The 68k's new host flags must still reach the DSP,
// whose main program notes HF0 in X:$15; a read of an empty receive register
// and host commands must return; no service ever runs (X:$14). Each step of
// the 68k runs on a thread of its own and is given up on after a while, so
// that a link that waits for the masked DSP fails the test instead of
// hanging it. And what the flag change still waits for: a word the DSP has
// not read while its receive interrupt is on and taken. And a host receive
// queue that a DSP which reads nothing has let fill: the 68k's next word
// waits only a while for it, and is dropped; so it is, too, when the DSP is
// halted; but while the lock-step holds the DSP for want of host audio the
// word waits, and the DSP reads it once the audio comes back; so it does,
// and a host command after it, for a DSP whose receivers wait for the
// host's input once the audio stops. And each of
// the link's other waits on a halted DSP: it ends, and the DSP takes what
// waited for it once resumed.
// Thread rule: test thread only (the 68k's steps run on threads it joins).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baseLib/logging.hpp"
#include "dsp56300/dsp.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/esai.h"
#include "dsp56300/hdi08.h"
#include "mc68k/hdi08.h"
#include "scratch_dir.hpp"
#include "support/m68k_firmware.hpp"
#include "wLib/wDsp.h"

namespace maskedhost {

constexpr const char* kProgram = R"(
	org	p:$0
	jmp	start
	org	p:$30
	jsr	never			; a host command
	org	p:$60
	jsr	never			; host receive
	org	p:$62
	jsr	never			; host transmit
	org	p:$82
	nop
	dc	$7E1200			; move n6,y:<$12: a microQ batch's vector

	org	p:$100
start	ori	#$03,mr			; every interrupt masked
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	clr	b
	move	b1,x:$14
	move	b1,x:$15
	move	#>$03,y0
	movep	y0,x:$ffc2		; host receive and transmit interrupts on
	move	#>$123456,y0
	movep	y0,x:$ffc7		; one word for the host
	move	#>1,b
	move	b1,x:$16
loop	jclr	#3,x:$ffc3,loop
	move	#>1,b
	move	b1,x:$15
	jmp	loop

never	move	#>1,b			; never taken
	move	b1,x:$14
	rti
)";

// A host-receive service that reads the word only once X:$20 is set from
// outside, noting in X:$11 whether it saw HF0 before (X:$12 is 1 while it
// waits); the main program notes HF0 in X:$15.
constexpr const char* kUnreadWordProgram = R"(
	org	p:$0
	jmp	start
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	clr	b
	move	b1,x:$11
	move	b1,x:$12
	move	b1,x:$15
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt on
	move	#>1,b
	move	b1,x:$16
	andi	#$fc,mr
loop	jclr	#3,x:$ffc3,loop
	move	#>1,b
	move	b1,x:$15
	jmp	loop

rxint	move	#>1,b
	move	b1,x:$12
spin	jclr	#3,x:$ffc3,nohf
	move	#>1,b
	move	b1,x:$11
nohf	move	x:$20,b
	tst	b
	jeq	spin
	movep	x:$ffc6,b
	clr	b
	move	b1,x:$12
	rti
)";

// Waits for a state of the DSP, giving up after a while (the DSP runs on its
// own thread).
template <typename Ok>
bool waitFor(Ok ok, int seconds = 30) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ok()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

inline void send(mc68k::Hdi08& host, uint32_t w) {
  host.write8(mc68k::Hdi08::TxH, uint8_t(w >> 16));
  host.write8(mc68k::Hdi08::TxM, uint8_t(w >> 8));
  host.write8(mc68k::Hdi08::TxL, uint8_t(w));
}

// Boots the source over the host port and waits until it has set X:$16.
inline void boot(const char* source, wLib::Dsp& link, dsp56k::DSP& core, mc68k::Hdi08& host) {
  testdir::Scratch dir("masked_host");
  const auto file = dir.path / "dsp.asm";
  std::ofstream(file) << source;
  const std::vector<uint32_t> program = m68kfw::dspProgram(dir.path, file.string());
  ASSERT_FALSE(program.empty()) << "a56 failed";
  send(host, uint32_t(program.size()));
  send(host, 0);
  for (const uint32_t w : program) send(host, w);
  ASSERT_TRUE(link.isBooted());
  ASSERT_TRUE(waitFor([&] { return core.memory().get(dsp56k::MemArea_X, 0x16) == 1; })) << "the program did not start";
}

// Runs one step of the 68k on a thread of its own; gives up on it after a
// while and then ends the DSP's waits (link.terminate), so that the thread
// can be joined. True when the step returned by itself.
template <typename Step>
bool returns(wLib::Dsp& link, Step step) {
  std::atomic<bool> passed{false};
  std::thread uc([&] {
    step();
    passed = true;
  });
  const bool ended = waitFor([&] { return passed.load(); });
  if (!ended) link.terminate();
  uc.join();
  return ended;
}

// Boots kProgram and lets the host take its word: the transmit interrupt
// then waits, masked.
inline void bootMasked(wLib::Dsp& link, dsp56k::DSP& core, mc68k::Hdi08& host) {
  boot(kProgram, link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return link.hdiTransferDSPtoUC(); }));
  ASSERT_TRUE(waitFor([&] { return core.hasPendingInterrupt(0x62, 0x62); }));
  // the 68k's side: the word read
  for (const auto r : {mc68k::Hdi08::TxH, mc68k::Hdi08::TxM, mc68k::Hdi08::TxL}) host.read8(r);
}

// link: the board's wrapper of the DSP; core: its DSP core; host: the 68k's
// side of its host port. The new flags pass the masked transmit interrupt
// and a word the DSP leaves unread with its receive interrupt masked.
inline void expectHostFlagsPassAMaskedInterrupt(wLib::Dsp& link, dsp56k::DSP& core, mc68k::Hdi08& host) {
  bootMasked(link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  send(host, 0x654321);  // never read: its receive interrupt waits, masked

  host.write8(mc68k::Hdi08::Icr, 0x08);  // HF0
  const bool ended = returns(link, [&] { link.transferHostFlagsUc2Dsdp(); });
  EXPECT_TRUE(ended) << "the 68k waits for an interrupt the DSP cannot take";
  if (ended) {
    EXPECT_TRUE(waitFor([&] { return x(0x15) == 1; })) << "HF0 did not reach the DSP";
  }
  EXPECT_EQ(x(0x14), 0u) << "the masked interrupt was taken";
}

// The 68k reading its empty receive register while the DSP's transmit
// interrupt is on but masked: the read returns, with nothing. beforeRead
// sets the board up for the wait it would make (the microQ waits only once
// audio frames count).
template <typename BeforeRead>
void expectAnEmptyReadPassesAMaskedDsp(wLib::Dsp& link, dsp56k::DSP& core, mc68k::Hdi08& host,
                                       BeforeRead beforeRead) {
  bootMasked(link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  beforeRead();
  uint8_t byte = 0xFF;
  EXPECT_TRUE(returns(link, [&] { byte = host.read8(mc68k::Hdi08::TxH); }))
      << "the read waits for a word the DSP cannot send";
  EXPECT_EQ(byte, 0) << "there is no word";
  EXPECT_EQ(core.memory().get(dsp56k::MemArea_X, 0x14), 0u) << "the masked interrupt was taken";
}

// Host commands to a DSP that keeps its interrupts masked: each returns,
// also past what the DSP's queues hold; with thenWord a word follows the
// last (on the microQ the one after a batch's command waits for the batch).
struct HostCommandCase {
  const char* what;
  uint8_t vector;
  uint32_t count;
  bool thenWord;
};
inline const HostCommandCase kHostCommandCases[] = {
    {"one command", 0x30, 1, false},
    {"more commands than the DSP's queues hold", 0x30, 40, false},
    {"a batch's command, then a word", 0x82, 1, true},
};
inline void expectHostCommandsPassAMaskedDsp(wLib::Dsp& link, dsp56k::DSP& core, mc68k::Hdi08& host,
                                             const HostCommandCase& c) {
  SCOPED_TRACE(c.what);
  bootMasked(link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  const bool ended = returns(link, [&] {
    for (uint32_t i = 0; i < c.count; ++i) host.write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (c.vector >> 1)));
    if (c.thenWord) send(host, 0x654321);
  });
  EXPECT_TRUE(ended) << "the 68k waits for a command the DSP holds masked";
  EXPECT_EQ(x(0x14), 0u) << "a masked command ran";
  // the link still passes host flags
  if (ended) {
    host.write8(mc68k::Hdi08::Icr, 0x08);  // HF0
    EXPECT_TRUE(returns(link, [&] { link.transferHostFlagsUc2Dsdp(); }));
    EXPECT_TRUE(waitFor([&] { return x(0x15) == 1; })) << "HF0 did not reach the DSP";
  }
}

// The flag change waits while the DSP has not read a word with its receive
// interrupt on; it reaches the DSP once the word is read.
template <typename Board>
void expectHostFlagsWaitForAnUnreadWord(Board& board, wLib::Dsp& link, dsp56k::DSP& core, mc68k::Hdi08& host) {
  boot(kUnreadWordProgram, link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  send(host, 0x123456);
  ASSERT_TRUE(waitFor([&] { return x(0x12) == 1; })) << "the service did not start";

  host.write8(mc68k::Hdi08::Icr, 0x08);  // HF0
  std::atomic<bool> passed{false};
  std::thread uc([&] {
    link.transferHostFlagsUc2Dsdp();
    passed = true;
  });
  EXPECT_TRUE(waitFor([&] { return passed.load() || board.ucWaitsForDsp(); }));
  EXPECT_FALSE(passed.load()) << "the flags went on with the word unread";
  core.memory().set(dsp56k::MemArea_X, 0x20, 1);  // the service reads the word
  const bool ended = waitFor([&] { return passed.load(); });
  if (!ended) link.terminate();
  uc.join();
  EXPECT_TRUE(ended) << "the flags still wait once the word is read";
  EXPECT_EQ(x(0x11), 0u) << "the service saw HF0 before it read the word";
  EXPECT_TRUE(waitFor([&] { return x(0x15) == 1; })) << "HF0 did not reach the DSP";
}

// A program that reads a host word (into X:$21, counting them in X:$22)
// only when X:$20 is set from outside, and clears it; its host interrupts
// stay off.
constexpr const char* kReadsOnRequestProgram = R"(
	org	p:$0
	jmp	start

	org	p:$100
start	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	clr	b
	move	b1,x:$20
	move	b1,x:$21
	move	b1,x:$22
	move	#>1,b
	move	b1,x:$16
loop	move	x:$20,b
	tst	b
	jeq	loop
hrdf	jclr	#0,x:$ffc3,hrdf		; a word there
	movep	x:$ffc6,b
	move	b1,x:$21
	move	x:$22,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$22
	clr	b
	move	b1,x:$20
	jmp	loop
)";

// The DSP's host receive queue full (hdi: the DSP's side of the port): a
// word the 68k sends goes in once the DSP takes one; while the DSP takes
// none the 68k's word is dropped after a while, and so at once are those
// after it, until the DSP takes one again. The queue keeps its words in
// order.
inline void expectAFullReceiveQueueHoldsThe68kOnlyAWhile(wLib::Dsp& link, dsp56k::DSP& core, dsp56k::HDI08& hdi,
                                                        mc68k::Hdi08& host) {
  boot(kReadsOnRequestProgram, link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  constexpr size_t full = dsp56k::HDI08::RingSize;
  for (uint32_t i = 1; i <= full; ++i) send(host, i);
  ASSERT_TRUE(hdi.dataRXFull());

  // the DSP reads one: the word goes in
  core.memory().set(dsp56k::MemArea_X, 0x20, 1);
  EXPECT_TRUE(returns(link, [&] { send(host, 0xA00001); })) << "the 68k waits although the DSP read a word";
  ASSERT_TRUE(waitFor([&] { return x(0x22) == 1; }));
  EXPECT_EQ(x(0x21), 1u);
  EXPECT_EQ(hdi.rxCount(), full) << "the word after the one the DSP read was dropped";

  // the DSP reads none: the 68k goes on, twice
  EXPECT_TRUE(returns(link, [&] { send(host, 0xA00002); })) << "the 68k waits for good for a DSP that reads nothing";
  EXPECT_TRUE(returns(link, [&] { send(host, 0xA00003); })) << "the 68k waits for good for a DSP that reads nothing";
  EXPECT_EQ(hdi.rxCount(), full);

  // once it reads one again, the next word goes in
  core.memory().set(dsp56k::MemArea_X, 0x20, 1);
  ASSERT_TRUE(waitFor([&] { return x(0x22) == 2; }));
  EXPECT_EQ(x(0x21), 2u) << "a dropped word went into the queue";
  EXPECT_TRUE(returns(link, [&] { send(host, 0xA00004); }));
  EXPECT_EQ(hdi.rxCount(), full) << "the word after the DSP read again was dropped";
}

// Programs that read nothing of the host port and send an audio frame after
// frame, so that once the start's credit of frames is spent, with no host
// audio granting more, the lock-step holds the DSP: its thread stands still
// and publishes nothing. The Microwave II/XT's sends on ESSI 0, the
// microQ's on ESAI; both set X:$16 once they run.
constexpr const char* kXtFramesProgram = R"(
	org	p:$0
	jmp	start
	org	p:$36
	jsr	txint

	org	p:$100
start	move	#>$000007,y0
	movep	y0,x:$fffd		; PLL: 8 x 10.24 MHz
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on, its interrupts off
	move	#>1,b
	move	b1,x:$16
	move	#>$001000,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (ESSI0 CRA: two slots a frame)
	move	#>$050000,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

txint	clr	a
	dc	$04CEDC			; movep a,x:<<$ffffbc (ESSI0 TX0)
	rti
)";
constexpr const char* kMqFramesProgram = R"(
	org	p:$0
	jmp	start
	org	p:$38
	jsr	txint

	org	p:$100
start	move	#>$000009,y0
	movep	y0,x:$fffd		; PLL
	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on, its interrupts off
	move	#>1,b
	move	b1,x:$16
	move	#>$000200,y0
	dc	$04C6D6			; movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
	move	#>$400001,y0
	dc	$04C6D5			; movep y0,x:<<$ffffb5 (TCR: TE0, transmit interrupt)
	andi	#$fc,mr
loop	wait
	jmp	loop

txint	clr	a
	dc	$04CEC0			; movep a,x:<<$ffffa0 (TX0)
	rti
)";

// Runs one step of the 68k on a thread of its own; a step still waiting
// after a minute ends the whole test program with a sentence saying so
// (the case under test: nothing then ends the wait).
template <typename Step, typename Meanwhile>
void withinAMinute(const char* what, Step step, Meanwhile meanwhile) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread uc([&] {
    step();
    std::lock_guard g(m);
    done = true;
    cv.notify_all();
  });
  meanwhile();
  {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
      // (on standard output: the emulators' quiet logs take standard error)
      std::printf("%s: the 68k still waits after a minute, the link holds it for good\n", what);
      std::fflush(stdout);
      std::_Exit(3);
    }
  }
  uc.join();
}
template <typename Step>
void withinAMinute(const char* what, Step step) {
  withinAMinute(what, step, [] {});
}

// The frames programs above, but each transmit interrupt also reads a
// host word when one is there (into X:$21, counting them in X:$22): a DSP
// the lock-step holds for want of host audio reads nothing until frames are
// granted again.
inline std::string framesReadingProgram(const char* frames) {
  std::string p = frames;
  const std::string marker = "\trti\n";
  const auto at = p.rfind(marker);
  p.replace(at, marker.size(), R"(	jclr	#0,x:$ffc3,txdone	; a host word there
	movep	x:$ffc6,b
	move	b1,x:$21
	move	x:$22,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$22
txdone	rti
)");
  return p;
}

// A frames program above with its receivers on as well (`receivers`: the
// lines that turn them on, put before the interrupts open): at the start of
// each frame the DSP waits for the host's next input frame, so that once
// the host's audio stops it stands still for want of input, with frames
// still granted.
inline std::string withReceiversOn(const std::string& frames, const char* receivers) {
  std::string p = frames;
  const std::string marker = "\tandi\t#$fc,mr\n";
  p.insert(p.find(marker), receivers);
  return p;
}
constexpr const char* kXtReceivers = "\tmove\t#>$070000,y0\n\tdc\t$04C6D6\t\t\t; ESSI0 CRB: TE0, RE, transmit interrupt\n";
constexpr const char* kMqReceivers =
    "\tmove\t#>$000200,y0\n\tdc\t$04C6D8\t\t\t; movep y0,x:<<$ffffb8 (RCCR: two slots a frame)\n"
    "\tmove\t#>$000001,y0\n\tdc\t$04C6D7\t\t\t; movep y0,x:<<$ffffb7 (RCR: RE0)\n";

// A program that runs on without frames and reads nothing of the host
// port, its interrupts open (so that a halt reaches it).
constexpr const char* kRunsOnProgram = R"(
	org	p:$0
	jmp	start

	org	p:$100
start	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on, its interrupts off
	move	#>1,b
	move	b1,x:$16
	andi	#$fc,mr
loop	nop
	jmp	loop
)";

// Counts the log lines saying the word was dropped, from its making to the
// end of its life.
class DropLog {
 public:
  DropLog() {
    Logging::setLogFunc([this](const std::string& line) {
      std::lock_guard g(m_lock);
      m_lines.push_back(line);
    });
  }
  ~DropLog() { Logging::setLogFunc([](const std::string&) {}); }
  DropLog(const DropLog&) = delete;
  DropLog& operator=(const DropLog&) = delete;
  // The lines naming that word as dropped, with the words `also` in them.
  long count(const char* word, const char* also = "") {
    std::lock_guard g(m_lock);
    return std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& l) {
      return l.find(std::string("host word $") + word + " dropped") != std::string::npos && l.find(also) != std::string::npos;
    });
  }
  // The lines with the words in them.
  long lines(const char* words) {
    std::lock_guard g(m_lock);
    return std::count_if(m_lines.begin(), m_lines.end(),
                         [&](const std::string& l) { return l.find(words) != std::string::npos; });
  }
  long drops() {
    std::lock_guard g(m_lock);
    return std::count_if(m_lines.begin(), m_lines.end(),
                         [](const std::string& l) { return l.find("dropped") != std::string::npos; });
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// The DSP's host receive queue full while the lock-step holds the DSP for
// want of host audio (board: the lock-step; program: a frames program that
// reads host words): the 68k's next word waits, however often the 68k
// sleeps in its wait, and nothing is dropped or logged; once the host's
// audio grants frames again the DSP reads the queue and the word after it.
template <typename Board>
void expectADspHeldForHostAudioKeepsThe68ksWord(Board& board, wLib::Dsp& link, dsp56k::DSP& core, dsp56k::HDI08& hdi,
                                               mc68k::Hdi08& host, const std::string& program) {
  boot(program.c_str(), link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return board.isDspWaiting(); })) << "the lock-step does not hold the DSP";
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  const uint32_t readBefore = x(0x22);
  constexpr size_t full = dsp56k::HDI08::RingSize;
  for (uint32_t i = 1; i <= full; ++i) send(host, i);
  ASSERT_TRUE(hdi.dataRXFull());
  ASSERT_TRUE(board.isDspWaiting()) << "the DSP ran meanwhile: this is not the case under test";
  DropLog log;
  std::atomic<bool> sent{false};
  withinAMinute(
      "a host word for the full receive queue of a DSP held for the host's audio",
      [&] {
        send(host, 0xA00001);
        sent = true;
      },
      [&] {
        // the 68k sleeps in its wait well beyond the count that gives up on a DSP standing still
        const uint64_t from = board.ucSleeps();
        EXPECT_TRUE(waitFor([&] { return sent.load() || board.ucSleeps() - from > 2 * wLib::Dsp::StillSleeps; }, 120))
            << "the 68k neither sleeps in its wait nor goes on";
        EXPECT_FALSE(sent.load()) << "the 68k went on while the DSP was held for the host's audio";
        EXPECT_EQ(hdi.rxCount(), full);
        EXPECT_TRUE(board.isDspWaiting()) << "the DSP ran meanwhile: this is not the case under test";
        // the host's audio comes back
        board.grantDspFrames(int64_t(full));
      });
  // (and keeps giving frames while the DSP waits for them)
  ASSERT_TRUE(waitFor([&] {
    if (board.isDspWaiting()) board.grantDspFrames(256);
    return x(0x22) - readBefore == full + 1;
  }))
      << "the DSP did not read the queue and the word after it: it read " << x(0x22) - readBefore << " of " << full + 1
      << ", the last " << std::hex << x(0x21) << std::dec << ", " << hdi.rxCount() << " left";
  EXPECT_EQ(x(0x21), 0xA00001u) << "the word the 68k waited with is not the last the DSP read";
  EXPECT_EQ(log.drops(), 0) << "a word was dropped";
}

// The DSP's host receive queue full while the DSP is halted (a DSP that
// cannot run on by itself; the lock-step does not hold it): the 68k's next
// word is dropped once the 68k has slept a while in its wait, and logged,
// once; the one after it goes at once; the queue keeps its words. Resumed,
// the DSP runs on.
inline void expectAHaltedDspHoldsThe68kOnlyAWhile(wLib::Dsp& link, dsp56k::DSP& core, dsp56k::HDI08& hdi, mc68k::Hdi08& host) {
  boot(kRunsOnProgram, link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  dsp56k::HaltDSP halt(core);
  withinAMinute("halting the DSP", [&] { halt.haltDSP(true); });
  ASSERT_TRUE(halt.isParked());
  constexpr size_t full = dsp56k::HDI08::RingSize;
  for (uint32_t i = 1; i <= full; ++i) send(host, i);
  ASSERT_TRUE(hdi.dataRXFull());
  const uint64_t ran = core.publishedInstructions();
  {
    DropLog log;
    withinAMinute("a host word for the full receive queue of a halted DSP", [&] {
      send(host, 0xA00001);
      send(host, 0xA00002);
    });
    EXPECT_EQ(log.count("a00001", "stands still"), 1) << "the first word dropped is logged, once";
    EXPECT_EQ(log.count("a00002"), 0) << "the word after it is logged too";
  }
  EXPECT_EQ(hdi.rxCount(), full);
  EXPECT_EQ(core.publishedInstructions(), ran) << "the DSP ran meanwhile: this is not the case under test";
  halt.resumeDSP();
  EXPECT_TRUE(waitFor([&] { return core.publishedInstructions() != ran; })) << "the DSP stays halted";
}


// A program that serves everything the 68k's link waits for, its interrupts
// open (so that a halt reaches it): host commands at $30 counted in X:$14,
// host words read by its receive service (into X:$21, counting them in
// X:$22), and, once its transmit interrupt is on, one word $ABCDEF sent by
// that service, which turns the interrupt off again. The main program keeps
// HF0 as it sees it in X:$15. At $82 a microQ batch's vector, which leaves
// the batch's flag (bit 0 of Y:$12) clear: the batch is never done.
constexpr const char* kServesTheLinkProgram = R"(
	org	p:$0
	jmp	start
	org	p:$30
	jsr	command			; a host command
	org	p:$60
	jsr	rxint			; host receive
	org	p:$62
	jsr	txint			; host transmit
	org	p:$82
	nop
	dc	$7E1200			; move n6,y:<$12: a microQ batch's vector

	org	p:$100
start	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	clr	b
	move	b1,n6
	move	b1,x:$14
	move	b1,x:$15
	move	b1,x:$21
	move	b1,x:$22
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt on
	move	#>1,b
	move	b1,x:$16
	andi	#$fc,mr
loop	clr	b
	jclr	#3,x:$ffc3,nohf
	move	#>1,b
nohf	move	b1,x:$15
	jmp	loop

command	move	x:$14,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$14
	rti

rxint	movep	x:$ffc6,x1
	move	x1,x:$21
	move	x:$22,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$22
	rti

txint	move	#>$abcdef,y1
	movep	y1,x:$ffc7		; the word
	move	#>$01,y0
	movep	y0,x:$ffc2		; the transmit interrupt off again
	rti
)";

// The link's waits on a DSP standing still (halted): each holds the 68k
// only until the 68k has slept StillSleeps times in it, is logged once, and
// the next one on the still DSP goes on at once; the 68k then sees what the
// DSP left (its flags unchanged, an empty read giving 0, a command not yet
// run). Resumed, the DSP takes what waited for it: the words, the commands
// and, at the 68k's next transfer, the host flags.
struct StillDspCase {
  const char* what;
  enum Kind { HostFlags, HostCommand, EmptyRead, BatchWord, WaitHf2 } kind;
};
inline const StillDspCase kStillDspCases[] = {
    {"new host flags with a word unread", StillDspCase::HostFlags},
    {"a host command", StillDspCase::HostCommand},
    {"an empty read with the transmit interrupt on", StillDspCase::EmptyRead},
};
// The microQ's own: a word after a batch's command, and host command $92.
inline const StillDspCase kMqStillDspCases[] = {
    {"a word after a batch's command", StillDspCase::BatchWord},
    {"host command $92 waiting for HF2", StillDspCase::WaitHf2},
};

// beforeSteps readies the board for the case (the microQ's empty read
// waits only once audio frames count).
template <typename Board, typename BeforeSteps>
void expectAWaitOnAHaltedDspEnds(Board& board, wLib::Dsp& link, dsp56k::DSP& core, dsp56k::HDI08& hdi,
                                 mc68k::Hdi08& host, const StillDspCase& c, BeforeSteps beforeSteps) {
  SCOPED_TRACE(c.what);
  boot(kServesTheLinkProgram, link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  auto command = [&](uint8_t vector) { host.write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (vector >> 1))); };
  auto readWord = [&] {
    uint32_t w = 0;
    for (const auto r : {mc68k::Hdi08::TxH, mc68k::Hdi08::TxM, mc68k::Hdi08::TxL}) w = w << 8 | host.read8(r);
    return w;
  };
  beforeSteps();
  if (c.kind == StillDspCase::BatchWord) {
    withinAMinute("a batch's command to a running DSP", [&] { command(0x82); });
    ASSERT_EQ(core.memory().get(dsp56k::MemArea_Y, 0x12) & 1, 0u);
  }
  dsp56k::HaltDSP halt(core);
  withinAMinute("halting the DSP", [&] { halt.haltDSP(true); });
  ASSERT_TRUE(halt.isParked());
  const uint64_t ran = core.publishedInstructions();
  // what the 68k waits for
  uint32_t words = 0;
  if (c.kind == StillDspCase::HostFlags) {
    send(host, 0x111111);  // unread, its receive interrupt on
    ++words;
    host.write8(mc68k::Hdi08::Icr, 0x08);  // HF0
  }
  if (c.kind == StillDspCase::EmptyRead) hdi.writeControlRegister(hdi.readControlRegister() | 0x02);
  uint32_t read = 0xFFFFFF;
  auto step = [&] {
    switch (c.kind) {
      case StillDspCase::HostFlags: link.transferHostFlagsUc2Dsdp(); break;
      case StillDspCase::HostCommand: command(0x30); break;
      case StillDspCase::EmptyRead: read = readWord(); break;
      case StillDspCase::BatchWord: send(host, 0x200000 + ++words); break;
      case StillDspCase::WaitHf2: command(0x92); break;
    }
  };
  {
    DropLog log;
    for (const bool first : {true, false}) {
      SCOPED_TRACE(first ? "the first wait" : "the next wait");
      const uint64_t from = board.ucSleeps();
      withinAMinute(c.what, step);
      const uint64_t slept = board.ucSleeps() - from;
      if (first) {
        EXPECT_GE(slept, wLib::Dsp::StillSleeps) << "the 68k did not wait for the DSP";
      } else {
        EXPECT_EQ(slept, 0u) << "the 68k waits again for a DSP found standing still";
      }
      if (c.kind == StillDspCase::EmptyRead) {
        EXPECT_EQ(read, 0u) << "an empty read gives 0";
      }
    }
    EXPECT_EQ(log.lines("waits no longer for"), 1) << "the wait given up is not logged once";
    EXPECT_EQ(log.drops(), 0) << "something was dropped";
  }
  EXPECT_EQ(core.publishedInstructions(), ran) << "the DSP ran meanwhile: this is not the case under test";
  EXPECT_EQ(x(0x15), 0u) << "HF0 reached the DSP while it stood still";
  EXPECT_EQ(x(0x14), 0u) << "a command ran while the DSP stood still";

  // resumed, the DSP takes what waited for it, and the link waits for it again
  halt.resumeDSP();
  EXPECT_TRUE(waitFor([&] { return core.publishedInstructions() != ran; })) << "the DSP stays halted";
  EXPECT_TRUE(waitFor([&] { return x(0x22) == words; })) << "the DSP read " << x(0x22) << " of " << words << " words";
  switch (c.kind) {
    case StillDspCase::HostFlags:
      withinAMinute("new host flags to a running DSP", [&] { link.transferHostFlagsUc2Dsdp(); });
      EXPECT_TRUE(waitFor([&] { return x(0x15) == 1; })) << "HF0 did not reach the DSP";
      EXPECT_EQ(x(0x21), 0x111111u);
      break;
    case StillDspCase::HostCommand:
      EXPECT_TRUE(waitFor([&] { return x(0x14) == 2; })) << "the DSP ran " << x(0x14) << " of the 2 commands";
      withinAMinute("a host command to a running DSP", [&] { command(0x30); });
      EXPECT_EQ(x(0x14), 3u) << "the 68k went on before the DSP ran the command";
      break;
    case StillDspCase::EmptyRead:
      withinAMinute("a read of a word from a running DSP", [&] { read = readWord(); });
      EXPECT_EQ(read, 0xABCDEFu) << "the read does not give the word the DSP sent";
      break;
    case StillDspCase::BatchWord:
      EXPECT_EQ(x(0x21), 0x200002u);
      break;
    case StillDspCase::WaitHf2:
      // the DSP raises HF2: a command $92 then goes on at once
      hdi.writeControlRegister(hdi.readControlRegister() | 0x08);
      withinAMinute("host command $92 with HF2 raised", [&] { command(0x92); });
      break;
  }
  EXPECT_EQ(c.kind == StillDspCase::HostCommand ? 3u : 0u, x(0x14)) << "a command the 68k gave did not run, or ran twice";
}


// A host command to a DSP the lock-step holds for want of host audio (board:
// the lock-step; program: a frames program): the 68k waits for it however
// often it sleeps in its wait, nothing given up or logged, and goes on once
// the host's audio grants frames again and the DSP has taken the command.
// output: the interface whose frames the host's audio reads.
template <typename Board>
void expectAHostCommandToADspHeldForHostAudioWaitsForTheAudio(Board& board, wLib::Dsp& link, dsp56k::DSP& core,
                                                              mc68k::Hdi08& host, dsp56k::Audio& output,
                                                              const char* program) {
  boot(program, link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return board.isDspWaiting(); })) << "the lock-step does not hold the DSP";
  DropLog log;
  std::atomic<bool> done{false};
  withinAMinute(
      "a host command to a DSP held for the host's audio",
      [&] {
        host.write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (0x30 >> 1)));
        done = true;
      },
      [&] {
        const uint64_t from = board.ucSleeps();
        EXPECT_TRUE(waitFor([&] { return done.load() || board.ucSleeps() - from > 2 * wLib::Dsp::StillSleeps; }, 120))
            << "the 68k neither sleeps in its wait nor goes on";
        EXPECT_FALSE(done.load()) << "the 68k went on while the DSP was held for the host's audio";
        EXPECT_TRUE(board.isDspWaiting()) << "the DSP ran meanwhile: this is not the case under test";
        // the host's audio comes back: it reads the frames, and keeps
        // giving more while the DSP waits for them (the DSP may be held in
        // its interrupt, which the 68k waits for too)
        dsp56k::TxFrame f;
        EXPECT_TRUE(waitFor([&] {
          while (output.tryReadTxFrame(f)) {
          }
          if (board.isDspWaiting()) board.grantDspFrames(256);
          return done.load();
        }, 60))
            << "the 68k still waits with the host's audio back";
      });
  EXPECT_EQ(log.lines("waits no longer"), 0) << "the 68k gave up on the DSP";
  EXPECT_EQ(log.drops(), 0) << "something was dropped";
}

// The host's audio stops while the DSP's receivers are on (board: the
// lock-step; program: a frames-reading program with its receivers on; input:
// the interface the host's audio input feeds; audio(): one block of the
// host's audio). The DSP runs out of input before it runs out of frames and
// waits for input: the 68k's next word for the full receive queue and the
// host command after it wait however often the 68k sleeps, nothing given up,
// dropped or logged; once the audio runs again the DSP reads the queue and
// the word and takes the command.
template <typename Board, typename Audio>
void expectADspStarvedOfHostInputWaitsForTheAudio(Board& board, wLib::Dsp& link, dsp56k::DSP& core, dsp56k::HDI08& hdi,
                                                  mc68k::Hdi08& host, dsp56k::Audio& input, const std::string& program,
                                                  Audio audio) {
  boot(program.c_str(), link, core, host);
  if (::testing::Test::HasFatalFailure()) return;
  // the first frames counted, on input of their own (the host's audio runs once they count)
  for (int i = 0; i < 8; ++i) input.tryWriteRxFrame(dsp56k::RxFrame{});
  ASSERT_TRUE(waitFor([&] { return board.getEsaiFrameIndex() != 0; })) << "the DSP sends no frames";
  for (int i = 0; i < 50; ++i) audio();
  // the audio stops (a DSP whose first frames went by before its receivers
  // took input has input left when its frames run out: frames enough for it)
  ASSERT_TRUE(waitFor([&] {
    if (board.isDspWaiting() && input.rxBacklog() != 0) board.grantDspFrames(int64_t(input.rxBacklog()) + 1);
    return input.isReceiveStarved() && input.rxBacklog() == 0;
  }))
      << "the DSP does not wait for input: starved " << input.isReceiveStarved() << ", " << input.rxBacklog()
      << " frames of input, held for frames " << board.isDspWaiting() << ", frame " << board.getEsaiFrameIndex();
  ASSERT_FALSE(board.isDspWaiting()) << "the lock-step holds the DSP for frames: this is not the case under test";
  auto x = [&](uint32_t a) { return core.memory().get(dsp56k::MemArea_X, a); };
  const uint32_t readBefore = x(0x22);
  constexpr size_t full = dsp56k::HDI08::RingSize;
  for (uint32_t i = 1; i <= full; ++i) send(host, i);
  ASSERT_TRUE(hdi.dataRXFull());
  DropLog log;
  std::atomic<bool> sent{false}, done{false};
  withinAMinute(
      "a host word and command to a DSP waiting for the host's input",
      [&] {
        send(host, 0xA00001);
        sent = true;
        host.write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (0x30 >> 1)));
        done = true;
      },
      [&] {
        const uint64_t from = board.ucSleeps();
        EXPECT_TRUE(waitFor([&] { return sent.load() || board.ucSleeps() - from > 2 * wLib::Dsp::StillSleeps; }, 120))
            << "the 68k neither sleeps in its wait nor goes on";
        EXPECT_FALSE(sent.load()) << "the 68k went on while the DSP waited for the host's input";
        EXPECT_EQ(hdi.rxCount(), full);
        EXPECT_TRUE(input.isReceiveStarved() && input.rxBacklog() == 0)
            << "the DSP ran meanwhile: this is not the case under test";
        // the host's audio comes back
        EXPECT_TRUE(waitFor([&] {
          audio();
          return done.load();
        }, 60))
            << "the 68k still waits with the host's audio back";
      });
  ASSERT_TRUE(waitFor([&] {
    audio();
    return x(0x22) - readBefore == full + 1;
  }))
      << "the DSP did not read the queue and the word after it: it read " << x(0x22) - readBefore << " of " << full + 1
      << ", " << hdi.rxCount() << " left";
  EXPECT_EQ(x(0x21), 0xA00001u) << "the word the 68k waited with is not the last the DSP read";
  EXPECT_EQ(log.lines("waits no longer"), 0) << "the 68k gave up on the DSP";
  EXPECT_EQ(log.drops(), 0) << "something was dropped";
}

}  // namespace maskedhost
