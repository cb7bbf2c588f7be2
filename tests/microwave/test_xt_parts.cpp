// The Microwave II/XT's parts on their own, against the documented layouts:
// the panel controller's SPI words, the 68k's address map and flash sectors,
// the host flags crossing to a DSP that serves an interrupt, the ROM checks
// and folder search, the operating-system update blocks, the wave and
// wavetable data, and the SysEx state model without a machine.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

#include <unistd.h>

#include "microwave/xtHardware.h"
#include "microwave/xtState.h"
#include "microwave/xtUc.h"
#include "support/m68k_firmware.hpp"
#include "support/masked_host_dsp.hpp"
#include "support/midi_file.hpp"
#include "support/peripheral_stretch_check.hpp"
#include "support/emu_quiet.hpp"
#include "synthLib/romLoader.hpp"
#include "wLib/wMachine.h"
#include "wLib/wRom.h"
#include "xt_firmware.hpp"

namespace {

using xt::SysEx;

std::vector<uint8_t> image(const char* version = "2.35") {
  std::vector<uint8_t> d(xt::Rom::kSize, 0xFF);
  d[0] = 0xC0;
  d[1] = 0xDE;
  std::copy(version, version + 4, d.begin() + 47);
  return d;
}

void write(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// ---- panel controller ----

struct PanelRig {
  m68kfw::QuietLogs quiet;
  xt::XtUc uc{xt::Rom::invalid(), false};
  int lcd = 0, leds = 0;
  PanelRig() {
    uc.setLcdDirtyCallback([this] { ++lcd; });
    uc.setLedsDirtyCallback([this] { ++leds; });
  }
  void transfer(std::vector<uint16_t> words) {
    for (size_t i = 0; i < words.size(); ++i) uc.getPic().onSpiWord(words[i], uint8_t(i));
  }
  uint16_t reply(uint32_t k) { return uc.read16(0xFFFD00 + 2 * k); }
};

TEST(XtPic, ReplyCarriesTheButtons) {
  struct Case {
    int press;  // -1: none
    uint16_t w12, w13;
  };
  for (const Case& c : {Case{-1, 0x3F, 0x20}, Case{0, 0x3E, 0x20}, Case{5, 0x1F, 0x20}, Case{6, 0x3F, 0x00},
                        Case{7, 0x3F, 0x20}}) {
    PanelRig r;
    if (c.press >= 0) r.uc.setButton(uint32_t(c.press), true);
    r.transfer({0x00});
    EXPECT_EQ(r.reply(0), 0x4D);
    EXPECT_EQ(r.reply(15), 0x78);
    EXPECT_EQ(r.reply(12), c.w12) << c.press;
    EXPECT_EQ(r.reply(13), c.w13) << c.press;
  }
}

TEST(XtPic, LedTransferAndLcdCharacters) {
  PanelRig r;
  const std::vector<uint16_t> led{0x18, 0, 0, 0, 0, 0, 0, 0x14, 0x01, 0x00, 0x00, 0x00};
  r.transfer(led);
  EXPECT_TRUE(r.uc.getLedState(0));
  EXPECT_FALSE(r.uc.getLedState(1));
  EXPECT_EQ(r.leds, 1);
  r.transfer(led);
  EXPECT_EQ(r.leds, 1);  // nothing changed
  EXPECT_EQ(r.lcd, 0);
  r.transfer({0x10, 0x80, 'A', 0, 'B'});  // a zero byte neither writes nor advances
  EXPECT_EQ(r.uc.getLcd().toString().substr(0, 2), "AB");
  EXPECT_EQ(r.lcd, 2);
  r.transfer({0x10, 0x80, 'A'});
  EXPECT_EQ(r.lcd, 2);  // the same character again
  // the 81st character after a reset lands in position 0
  std::vector<uint16_t> many{0x10, 0x80};
  for (int i = 0; i < 81; ++i) many.push_back(uint16_t(i == 80 ? 'Z' : 'x'));
  r.transfer(many);
  EXPECT_EQ(r.uc.getLcd().chars()[0], 'Z');
  EXPECT_EQ(r.uc.getLcd().chars()[1], 'x');
  // a 0x18 transfer out of LED mode: word 7 and on are characters, the LEDs stay
  r.transfer({0x10, 0x80});
  r.transfer({0x18, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  EXPECT_EQ(r.uc.getLcd().toString().substr(0, 8), "abcdefgh");
  EXPECT_TRUE(r.uc.getLedState(0));
  EXPECT_EQ(r.leds, 1);
  EXPECT_FALSE(r.uc.getLedState(32)) << "no such LED";
  EXPECT_FALSE(r.uc.getLedState(1000));
}

// A changed LCD character is logged on the 68k system's log as "LCD:", a
// line feed and both rows; one equal to the character shown is not.
TEST(XtPic, OnlyAChangedCharacterIsLogged) {
  PanelRig r;
  r.transfer({0x10, 0x80, 'A'});
  xttest::Scratch dir("lcdlog");
  const auto path = dir.path / "stderr.txt";
  std::string logged;
  {
    // the 68k system's log goes to standard error: into the file meanwhile
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    dup2(fileno(f), 2);
    std::fclose(f);
    r.transfer({0x10, 0x80, 'A'});  // the same character
    r.transfer({0x10, 0x80, 'A', 'B'});
    dup2(saved, 2);
    close(saved);
    std::ifstream in(path);
    logged.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(r.lcd, 2);
  const std::string screen = r.uc.getLcd().toString();
  ASSERT_EQ(screen.size(), 81u);
  const size_t at = logged.find("LCD:\n" + screen + "\n");
  EXPECT_NE(at, std::string::npos) << logged;
  EXPECT_EQ(logged.find("LCD:"), at) << "logged more than the one change: " << logged;
  EXPECT_EQ(logged.find("LCD:", at + 1), std::string::npos) << logged;
}

// ---- 68k address map and flash ----

TEST(XtUc, AddressMapAndFlash) {
  m68kfw::QuietLogs quiet;
  std::vector<uint8_t> d = image();
  d[0x100] = 0x12;
  const xt::Rom rom("x.bin", d);
  xt::XtUc uc(rom, false);
  EXPECT_EQ(uc.read16(0x100000), 0xC0DE);
  EXPECT_EQ(uc.read16(0x300000), 0xC0DE);  // the flash repeats every 2 MB
  uc.write8(0x1234, 0x5A);
  EXPECT_EQ(uc.read8(0x201234), 0x5A);  // and the RAM too
  EXPECT_EQ(uc.read8(0x0FD000), 0);     // no voice expansion: nothing there
  EXPECT_EQ(uc.readImm16(0xFFE000), 0);
  uc.write16(0x100100, 0x0000);  // a command, not a store
  EXPECT_EQ(uc.read8(0x100100), 0x12);
  // the SIM through its mirror
  EXPECT_EQ(uc.read16(0xFFFA04), uc.read16(0x0FFA04));

  struct Case {
    uint32_t addr;
    bool erased;
  };
  for (const Case c : {Case{0x38000, true}, Case{0x00000, true}, Case{0x40000, false}, Case{0x1000, false}}) {
    std::vector<uint8_t> mem(xt::Rom::kSize, 0);
    xt::Flash f(mem.data(), mem.size());
    EXPECT_EQ(f.eraseSector(c.addr), c.erased) << std::hex << c.addr;
    EXPECT_EQ(std::count(mem.begin(), mem.end(), 0xFF), c.erased ? 0x8000 : 0);
  }
}

// Host commands the firmware gives before the DSP has its program wait for
// it in the DSP's queue, as far as the queue goes: the 68k that gives them
// also sends the boot words, so it must never wait for the DSP here.
TEST(XtUc, HostCommandsBeforeTheBootAreQueuedAndNeverHoldThe68k) {
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  auto& host = hw.getXtUc().getHdi08(0, false);
  for (int i = 0; i < 40; ++i) host.write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (0x82 >> 1)));
  EXPECT_EQ(hw.getDsp().dsp().externalInterruptsQueued(), 32u);
}

// ---- host link ----

// A DSP program booted over the host port whose host-receive service runs
// until X:$20 is set from outside, noting in X:$11 whether it ever saw HF0
// (X:$12 is 1 while it runs, X:$13 counts its passes); outside the service
// the main program notes HF0 in X:$15.
constexpr const char* kServiceWatchesHf0 = R"(
	org	p:$0
	jmp	start
	org	p:$60
	jsr	rxint

	org	p:$100
start	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$01,y0
	movep	y0,x:$ffc2		; host receive interrupt
	clr	b
	move	b1,x:$11
	move	b1,x:$12
	move	b1,x:$13
	move	b1,x:$15
	andi	#$fc,mr
loop	jclr	#3,x:$ffc3,loop
	move	#>1,b
	move	b1,x:$15
	jmp	loop

rxint	movep	x:$ffc6,b
	move	#>1,b
	move	b1,x:$12
spin	jclr	#3,x:$ffc3,nohf
	move	#>1,b
	move	b1,x:$11
nohf	move	x:$13,a
	move	#>1,x0
	add	x0,a
	move	a1,x:$13
	move	x:$20,b
	tst	b
	jeq	spin
	clr	b
	move	b1,x:$12
	rti
)";

// Waits for a state of the DSP's X memory (the DSP runs on its own thread).
bool waitForX(xt::DSP& dsp, uint32_t addr, const std::function<bool(uint32_t)>& ok) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ok(dsp.memory().get(dsp56k::MemArea_X, addr))) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// A change of the 68k's host flags waits while the DSP serves an interrupt,
// so that the service sees the flags it started with; the DSP sees the new
// ones once it is back in its program.
TEST(XtHostLink, HostFlagsWaitUntilTheDspLeavesItsInterrupt) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xttest::Scratch dir("hostflags");
  const auto source = dir.path / "dsp.asm";
  std::ofstream(source) << kServiceWatchesHf0;
  const std::vector<uint32_t> program = m68kfw::dspProgram(dir.path, source.string());
  ASSERT_FALSE(program.empty()) << "a56 failed";

  xt::Hardware hw(image(), "x.bin");
  auto& host = hw.getXtUc().getHdi08(0, false);
  xt::DSP& dsp = hw.getDsp();
  auto send = [&](uint32_t w) {
    host.write8(mc68k::Hdi08::TxH, uint8_t(w >> 16));
    host.write8(mc68k::Hdi08::TxM, uint8_t(w >> 8));
    host.write8(mc68k::Hdi08::TxL, uint8_t(w));
  };
  // The main program is running once it has cleared the marks: the mark
  // is set while the DSP has no thread yet (its last boot word starts it,
  // and it may clear the mark at once).
  dsp.memory().set(dsp56k::MemArea_X, 0x13, 0xFFFFFF);
  send(uint32_t(program.size()));
  send(0);
  for (const uint32_t w : program) send(w);
  ASSERT_TRUE(dsp.isBooted());
  ASSERT_TRUE(waitForX(dsp, 0x13, [](uint32_t v) { return v == 0; }));

  send(0x123456);  // into the service
  ASSERT_TRUE(waitForX(dsp, 0x12, [](uint32_t v) { return v == 1; }));

  host.write8(mc68k::Hdi08::Icr, 0x08);  // HF0
  std::atomic<bool> passed{false};
  std::thread uc([&] {
    dsp.transferHostFlagsUc2Dsdp();
    passed = true;
  });
  // Either the 68k waits for the DSP, or it went on at once: then the
  // service gets two more passes in which to find HF0.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!passed && !hw.ucWaitsForDsp() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  if (passed) {
    const uint32_t passes = dsp.memory().get(dsp56k::MemArea_X, 0x13);
    EXPECT_TRUE(waitForX(dsp, 0x13, [&](uint32_t v) { return v >= passes + 2; }));
  }
  dsp.memory().set(dsp56k::MemArea_X, 0x20, 1);  // the service ends
  uc.join();
  ASSERT_TRUE(waitForX(dsp, 0x12, [](uint32_t v) { return v == 0; }));
  EXPECT_EQ(dsp.memory().get(dsp56k::MemArea_X, 0x11), 0u) << "the service saw the host flags change under it";
  EXPECT_TRUE(waitForX(dsp, 0x15, [](uint32_t v) { return v == 1; })) << "HF0 reaches the DSP after the service";
}


// A host transmit interrupt the DSP holds masked is no work it will do: a
// change of the host flags goes through.
TEST(XtHostLink, HostFlagsPassAnInterruptTheDspHoldsMasked) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  maskedhost::expectHostFlagsPassAMaskedInterrupt(hw.getDsp(), hw.getDsp().dsp(), hw.getXtUc().getHdi08(0, false));
}

// The 68k reading its empty receive register waits for no word from a DSP
// that holds its transmit interrupt masked.
TEST(XtHostLink, AnEmptyReadPassesATransmitInterruptTheDspHoldsMasked) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  maskedhost::expectAnEmptyReadPassesAMaskedDsp(hw.getDsp(), hw.getDsp().dsp(), hw.getXtUc().getHdi08(0, false),
                                                [] {});
}

// Host commands to a DSP that holds its interrupts masked return, however
// many; they wait in the DSP for its mask.
TEST(XtHostLink, HostCommandsPassADspThatHoldsItsInterruptsMasked) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  for (const maskedhost::HostCommandCase& c : maskedhost::kHostCommandCases) {
    xt::Hardware hw(image(), "x.bin");
    maskedhost::expectHostCommandsPassAMaskedDsp(hw.getDsp(), hw.getDsp().dsp(), hw.getXtUc().getHdi08(0, false), c);
  }
}

// A change of the host flags waits while the DSP has a word unread with its
// receive interrupt on.
TEST(XtHostLink, HostFlagsWaitForAWordTheDspHasNotRead) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  maskedhost::expectHostFlagsWaitForAnUnreadWord(hw, hw.getDsp(), hw.getDsp().dsp(), hw.getXtUc().getHdi08(0, false));
}

// A DSP that reads nothing of its full host receive queue holds the 68k's
// next word only a while: the word is dropped and the 68k goes on.
TEST(XtHostLink, AFullReceiveQueueHoldsThe68kOnlyAWhile) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  maskedhost::expectAFullReceiveQueueHoldsThe68kOnlyAWhile(hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                                          hw.getXtUc().getHdi08(0, false));
}

// A halted DSP holds the 68k's word for its full receive queue only a
// while, too, and the word dropped is logged.
TEST(XtHostLink, AFullReceiveQueueOfAHaltedDspHoldsThe68kOnlyAWhile) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  maskedhost::expectAHaltedDspHoldsThe68kOnlyAWhile(hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                                   hw.getXtUc().getHdi08(0, false));
}

// A DSP the lock-step holds because the host's audio stands still keeps the
// 68k's word for its full receive queue waiting, and reads it once the
// audio comes back: nothing is dropped.
TEST(XtHostLink, AFullReceiveQueueOfADspHeldForHostAudioKeepsThe68ksWord) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  maskedhost::expectADspHeldForHostAudioKeepsThe68ksWord(hw, hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                                        hw.getXtUc().getHdi08(0, false),
                                                        maskedhost::framesReadingProgram(maskedhost::kXtFramesProgram));
}

// Each wait of the 68k on a halted DSP ends once the 68k has slept a while
// in it, and the next at once; resumed, the DSP takes what waited.
TEST(XtHostLink, EachWaitOnAHaltedDspEnds) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  for (const maskedhost::StillDspCase& c : maskedhost::kStillDspCases) {
    xt::Hardware hw(image(), "x.bin");
    maskedhost::expectAWaitOnAHaltedDspEnds(hw, hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                            hw.getXtUc().getHdi08(0, false), c, [] {});
  }
}

// A DSP the lock-step holds because the host's audio stands still holds a
// host command's 68k until the audio comes back and it has run it.
TEST(XtHostLink, AHostCommandToADspHeldForHostAudioWaitsForTheAudio) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  maskedhost::expectAHostCommandToADspHeldForHostAudioWaitsForTheAudio(hw, hw.getDsp(), hw.getDsp().dsp(),
                                                                      hw.getXtUc().getHdi08(0, false), hw.getDsp().essi(0),
                                                                      maskedhost::kXtFramesProgram);
}

// A DSP whose receivers are on runs out of the host's input before it runs
// out of frames: once the host's audio stops, the 68k's word for its full
// receive queue and a host command wait for the audio, nothing given up.
TEST(XtHostLink, AWordAndACommandToADspWaitingForHostInputWaitForTheAudio) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  hw.setupEsaiListener();
  maskedhost::expectADspStarvedOfHostInputWaitsForTheAudio(
      hw, hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(), hw.getXtUc().getHdi08(0, false), hw.getDsp().essi(0),
      maskedhost::withReceiversOn(maskedhost::framesReadingProgram(maskedhost::kXtFramesProgram),
                                  maskedhost::kXtReceivers),
      [&] { hw.processAudio(64, 0); });
}

// With the voice expansion, which DSPs stand still only because of the
// lock-step's hold on the main DSP (2): before the ring is linked the main
// DSP alone. Linked, with the host's audio standing still, the main DSP is
// held and the voice DSPs wait on the ring behind it, for frames that come
// from it; but a voice DSP that waits for frames from one that never sends
// (not booted) does not wait behind the main DSP, nor does the one that
// never runs. The DSPs run the voice expansion's test program
// (firmware/xt_vx_dsp.asm), booted over their host ports.
TEST(XtHostLink, VoiceDspsWaitBehindTheMainDspOnTheLinkedRing) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  xttest::Scratch dir("vx_behind");
  const std::vector<uint32_t> program =
      m68kfw::dspProgram(dir.path, std::string(TDL_XT_FIRMWARE) + "/xt_vx_dsp.asm");
  ASSERT_FALSE(program.empty()) << "a56 failed";
  struct Case {
    const char* what;
    bool firstBooted;
    std::array<bool, 3> behind;
  };
  for (const Case& c : {Case{"all three booted", true, {true, true, true}},
                        Case{"the first voice DSP not booted", false, {false, false, true}}}) {
    SCOPED_TRACE(c.what);
    xt::Hardware hw(image(), "x.bin", true);
    ASSERT_EQ(hw.getDspCount(), 3u);
    for (uint32_t i = c.firstBooted ? 0 : 1; i < 3; ++i) {
      auto& host = hw.getXtUc().getHdi08(i, true);
      maskedhost::send(host, uint32_t(program.size()));
      maskedhost::send(host, 0);
      for (const uint32_t w : program) maskedhost::send(host, w);
      ASSERT_TRUE(hw.getDsp(i).isBooted()) << i;
    }
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_EQ(hw.dspWaitsBehindMainDsp(i), i == 2) << i << ": the ring is not linked yet";
    hw.initVoiceExpansion();
    // nothing grants frames: the main DSP holds once it has used the start's credit
    auto& e1 = hw.getDsp(1).essi(1);
    auto& e2 = hw.getDsp(2).essi(1);
    auto& e0 = hw.getDsp(0).essi(1);
    const bool settled = maskedhost::waitFor([&] {
      return e1.isReceiveStarved() && e1.rxBacklog() == 0 &&
             (c.firstBooted ? hw.dspHeldForHostAudio() && e0.isReceiveStarved() && e0.rxBacklog() == 0
                            : e2.isReceiveStarved() && e2.rxBacklog() == 0);
    });
    ASSERT_TRUE(settled) << "the ring did not come to rest";
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(hw.dspWaitsBehindMainDsp(i), c.behind[i]) << i;
  }
}

// Host flags both ways, reached through the 68k's bus at the mirror of the
// main host interface: before the boot a change of HF0/HF1 reaches the DSP
// at once (there is nothing for it to wait for), and the status register the
// 68k reads carries HF2/HF3 as the DSP set them, whatever its own copy holds.
TEST(XtHostLink, HostFlagsBothWaysBeforeTheBoot) {
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  xt::XtUc& uc = hw.getXtUc();
  xt::DSP& dsp = hw.getDsp();
  constexpr uint32_t kHost = 0xFFE000;
  ASSERT_FALSE(dsp.isBooted());
  for (const uint8_t icr : {uint8_t(0x08), uint8_t(0x18), uint8_t(0x10), uint8_t(0x00)}) {
    uc.write8(kHost + mc68k::Hdi08::Icr, icr);
    dsp.transferHostFlagsUc2Dsdp();
    EXPECT_EQ(dsp.hdi08().readStatusRegister() & 0x18, icr & 0x18u) << std::hex << int(icr);
  }
  for (const uint32_t hcr : {0x08u, 0x10u, 0x18u, 0x00u}) {
    dsp.hdi08().writeControlRegister(hcr);
    EXPECT_EQ(uc.read8(kHost + mc68k::Hdi08::Isr) & 0x18, int(hcr)) << std::hex << hcr;
  }
}
// The firmware's stretches that reach the peripherals through R2 are
// compiled with the run-time peripheral check, the rest without.
TEST(XtHostLink, PeripheralStretchesCompiledWithTheRunTimeCheck) {
  m68kfw::QuietLogs quiet;
  xt::Hardware hw(image(), "x.bin");
  stretchcheck::expectPeripheralStretches(hw.getDsp().dsp());
}

// ---- ROM checks ----

TEST(XtRom, VersionTypeAndBootloader) {
  struct Case {
    const char* text;
    uint32_t version;
    bool usable;
  };
  for (const Case c : {Case{"2.35", 235, true}, Case{"1.99", 199, false}, Case{"2.00", 200, false}}) {
    xt::RomLoader::File f;
    f.data = image(c.text);
    EXPECT_EQ(xt::RomLoader::detectVersion(f), c.usable) << c.text;
    EXPECT_EQ(f.version, c.version);
    EXPECT_TRUE(xt::RomLoader::detectFileType(f));
    EXPECT_EQ(f.type, xt::RomLoader::FileType::FullRom);
  }
  xt::RomLoader::File up;
  up.data = {0xC0, 0xDE, 1, 2};
  EXPECT_TRUE(xt::RomLoader::detectFileType(up));
  EXPECT_EQ(up.type, xt::RomLoader::FileType::Upgrade);
  std::vector<uint8_t> b{1, 2, 3, 0xC0, 0xDE, 0, 0, 9};
  EXPECT_TRUE(xt::RomLoader::removeBootloader(b));
  EXPECT_EQ(b, (std::vector<uint8_t>{0xC0, 0xDE, 0, 0, 9}));
  EXPECT_TRUE(xt::RomLoader::removeBootloader(b));
  EXPECT_EQ(b.size(), 5u);
  std::vector<uint8_t> none{0xC0, 0xDE, 0};
  EXPECT_FALSE(xt::RomLoader::removeBootloader(none));
}

TEST(XtRom, ChosenFileAndHalvesInItsFolder) {
  xttest::Scratch dir("rom");
  const std::vector<uint8_t> full = image();
  std::vector<uint8_t> even(full.size() / 2), odd(full.size() / 2);
  for (size_t k = 0; k < even.size(); ++k) {
    even[k] = full[2 * k];
    odd[k] = full[2 * k + 1];
  }
  even[1] = 0x00;  // a half starts C0 00 (or DE 00)
  odd[1] = 0x00;
  std::vector<uint8_t> joined = xt::RomLoader::interleave(even, odd);
  write(dir.path / "full.bin", full);
  std::vector<uint8_t> noDot = full;
  noDot[48] = ',';
  write(dir.path / "nodot.bin", noDot);
  write(dir.path / "short.bin", std::vector<uint8_t>(full.begin(), full.begin() + 1000));
  std::filesystem::create_directories(dir.path / "pair");
  write(dir.path / "pair" / "a.bin", even);
  write(dir.path / "pair" / "b.bin", odd);
  std::filesystem::create_directories(dir.path / "alone");
  write(dir.path / "alone" / "a.bin", even);

  std::vector<uint8_t> img;
  std::string name, error;
  EXPECT_TRUE(xt::loadRomFile((dir.path / "full.bin").string(), img, name, error));
  EXPECT_EQ(name, "full.bin");
  EXPECT_EQ(img, full);
  for (const char* bad : {"nodot.bin", "short.bin", "missing.bin", "alone/a.bin"}) {
    error.clear();
    EXPECT_FALSE(xt::loadRomFile((dir.path / bad).string(), img, name, error)) << bad;
    EXPECT_EQ(error, "Not a Microwave II/XT ROM (one 256 KB file, or both 128 KB halves in one folder)");
  }
  // either half finds its partner; the name starts with the one given
  for (const auto& [given, other] : {std::pair{"a.bin", "b.bin"}, std::pair{"b.bin", "a.bin"}}) {
    ASSERT_TRUE(xt::loadRomFile((dir.path / "pair" / given).string(), img, name, error)) << given;
    EXPECT_EQ(name, std::string(given) + "+" + other);
    EXPECT_EQ(img, joined);
  }
  // bytes of the wrong size are no image: the file of the name is read instead
  const xt::Rom named = xt::initializeRom(std::vector<uint8_t>(full.begin(), full.end() - 1), (dir.path / "full.bin").string());
  ASSERT_TRUE(named.isValid());
  EXPECT_EQ(named.getData(), full);
  EXPECT_FALSE(xt::initializeRom(std::vector<uint8_t>(full.begin(), full.end() - 1), (dir.path / "none.bin").string()).isValid());
  // and without a name they are no image either, too long or too short
  for (const size_t size : {xt::Rom::kSize + 4096, xt::Rom::kSize - 1}) {
    std::vector<uint8_t> bytes(size, 0xFF);
    std::copy(full.begin(), full.begin() + 64, bytes.begin());
    EXPECT_FALSE(xt::initializeRom(bytes, "").isValid()) << size;
  }
}

TEST(XtRom, FolderSearchPairsHalvesAfterDuplicates) {
  xttest::Scratch dir("search");
  std::vector<uint8_t> even(xt::Rom::kSize / 2, 0x11), odd(xt::Rom::kSize / 2, 0x22);
  even[0] = 0xC0; even[1] = 0x00; odd[0] = 0xDE; odd[1] = 0x00;
  // the version digits at 47, 49, 50 and the '.' at 48 of the joined image
  odd[23] = '2'; even[24] = '.'; odd[24] = '4'; even[25] = '1';
  write(dir.path / "a.bin", even);
  write(dir.path / "a_copy.bin", even);
  write(dir.path / "b.bin", odd);
  synthLib::RomLoader::setSearchPath(dir.path.string());
  const xt::Rom rom = xt::RomLoader::findROM();
  synthLib::RomLoader::setSearchPath("");
  ASSERT_TRUE(rom.isValid());
  EXPECT_EQ(rom.getData()[0], 0xC0);
  EXPECT_EQ(rom.getData()[1], 0xDE);
  EXPECT_EQ(rom.getData()[48], '.');
  EXPECT_NE(rom.getFilename().find("_b.bin"), std::string::npos) << rom.getFilename();
}

TEST(XtRom, NewestFullImageWithOnlyANewerUpdateLaidOverIt) {
  using FileType = xt::RomLoader::FileType;
  const auto file = [](FileType type, const char* name, const char* version, size_t size, uint8_t fill) {
    xt::RomLoader::File f;
    f.type = type;
    f.name = name;
    f.data.assign(size, fill);
    f.data[0] = 0xC0;
    f.data[1] = 0xDE;
    std::copy(version, version + 4, f.data.begin() + 47);
    EXPECT_TRUE(xt::RomLoader::detectVersion(f)) << name;
    return f;
  };
  struct Case {
    const char* what;
    std::vector<xt::RomLoader::File> files;
    std::string name;
    uint8_t first;  // the byte just after the version digits
  };
  const size_t kUp = 4000;
  const Case cases[] = {
      {"the newest full image, the first of equals",
       {file(FileType::FullRom, "old.bin", "2.30", xt::Rom::kSize, 1), file(FileType::FullRom, "new.bin", "2.40", xt::Rom::kSize, 2),
        file(FileType::FullRom, "same.bin", "2.40", xt::Rom::kSize, 3)},
       "new.bin", 2},
      {"an update as old as the image is ignored",
       {file(FileType::FullRom, "full.bin", "2.40", xt::Rom::kSize, 2), file(FileType::Upgrade, "up.mid", "2.40", kUp, 9)},
       "full.bin", 2},
      {"the newest update over it, the first of equals",
       {file(FileType::Upgrade, "a.mid", "2.50", kUp, 7), file(FileType::FullRom, "full.bin", "2.40", xt::Rom::kSize, 2),
        file(FileType::Upgrade, "b.mid", "2.60", kUp, 8), file(FileType::Upgrade, "c.mid", "2.60", kUp, 9)},
       "full.bin_upgraded_b.mid", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const xt::Rom rom = xt::RomLoader::pick(c.files);
    ASSERT_TRUE(rom.isValid());
    EXPECT_EQ(rom.getFilename(), c.name);
    ASSERT_EQ(rom.getData().size(), xt::Rom::kSize);
    EXPECT_EQ(rom.getData()[51], c.first);
    EXPECT_EQ(rom.getData()[kUp - 1], c.first) << "the update's last byte";
    EXPECT_EQ(rom.getData()[kUp], 2) << "past the update the full image's bytes";
  }
  EXPECT_FALSE(xt::RomLoader::pick({file(FileType::Upgrade, "up.mid", "2.60", kUp, 9)}).isValid()) << "no full image";
}

// ---- operating-system update blocks ----

SysEx block(uint32_t number, const std::vector<uint8_t>& groups, uint8_t cmd = 0x71, uint8_t dev = 0x7F, size_t len = 256) {
  SysEx m(len, 0);
  m[0] = 0xF0;
  m[1] = 0x3E;
  m[3] = dev;
  m[4] = cmd;
  m[6] = uint8_t(number >> 7);
  m[7] = uint8_t(number & 0x7F);
  std::copy(groups.begin(), groups.end(), m.begin() + 10);
  m.back() = 0xF7;
  return m;
}

std::vector<uint8_t> concat(std::initializer_list<SysEx> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(WaldorfRom, UpdateBlocks) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(wLib::ROM::loadFromSysExBuffer(out, block(1, {0x0F, 0x7F, 0x00, 0x40, 0x01}), false));
  ASSERT_EQ(out.size(), 196u);  // 49 groups
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0xFF, 0x01, 0x81, 0x03}));
  struct Case {
    std::vector<uint32_t> numbers;
    bool ok;
    size_t bytes;
  };
  for (const Case& c : {Case{{1, 2, 3}, true, 3 * 196}, Case{{1, 2, 4}, false, 2 * 196}, Case{{1, 2, 1, 2}, true, 4 * 196},
                        Case{{2}, false, 0}}) {
    std::vector<uint8_t> in;
    for (uint32_t n : c.numbers) {
      const SysEx b = block(n, {});
      in.insert(in.end(), b.begin(), b.end());
    }
    out.clear();
    EXPECT_EQ(wLib::ROM::loadFromSysExBuffer(out, in, false), c.ok);
    EXPECT_EQ(out.size(), c.bytes);
  }
  // not blocks: too short, wrong device byte, commands 0x70 and 0x74
  out.clear();
  EXPECT_TRUE(wLib::ROM::loadFromSysExBuffer(
      out, concat({block(1, {}, 0x71, 0x7F, 251), block(1, {}, 0x71, 0x00), block(1, {}, 0x70), block(1, {}, 0x74)}),
      false));
  EXPECT_TRUE(out.empty());
  // the track-data form (F0, the length as a variable-length number, the rest) appends
  const SysEx b = block(1, {});
  std::vector<uint8_t> track{0xF0, uint8_t(0x80 | ((b.size() - 1) >> 7)), uint8_t((b.size() - 1) & 0x7F)};
  track.insert(track.end(), b.begin() + 1, b.end());
  out.assign(3, 7);
  wLib::ROM::loadFromMidiData(out, track);
  EXPECT_EQ(out.size(), 3u + 196u);
}

using testsupport::midiFile;

TEST(WaldorfRom, ImageFromABinaryOrAnUpdateFile) {
  struct SmallRom : wLib::ROM {
    explicit SmallRom(const std::string& name) : ROM(name, 400) {}
    uint32_t getSize() const override { return 400; }
  };
  xttest::Scratch dir("romfile");
  std::vector<uint8_t> binary(400);
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = uint8_t(i * 7);
  write(dir.path / "exact.bin", binary);
  write(dir.path / "other.bin", std::vector<uint8_t>(binary.begin(), binary.begin() + 300));
  write(dir.path / "short.mid", midiFile({block(1, {0x0F, 0x7F, 0x00, 0x40, 0x01})}));
  write(dir.path / "long.mid", midiFile({block(1, {}), block(2, {}), block(3, {})}));
  const SmallRom exact((dir.path / "exact.bin").string());
  EXPECT_EQ(exact.getData(), binary) << "a binary of the expected size whatever it holds";
  EXPECT_FALSE(SmallRom((dir.path / "other.bin").string()).isValid()) << "another size and no MIDI file";
  const SmallRom padded((dir.path / "short.mid").string());
  ASSERT_EQ(padded.getData().size(), 400u);
  EXPECT_EQ(std::vector<uint8_t>(padded.getData().begin(), padded.getData().begin() + 4),
            (std::vector<uint8_t>{0xFF, 0x01, 0x81, 0x03}));
  EXPECT_EQ(padded.getData()[4], 0x00) << "the block's own bytes";
  EXPECT_EQ(std::count(padded.getData().begin() + 196, padded.getData().end(), 0xFF), 400 - 196) << "erased flash after it";
  EXPECT_FALSE(SmallRom((dir.path / "long.mid").string()).isValid()) << "three blocks are more than the image holds";
  EXPECT_FALSE(SmallRom("").isValid());
}

TEST(WaldorfAudio, FloatsAndTheDspWords) {
  struct In {
    float x;
    uint32_t word;
  };
  for (const In c : {In{1.0f, 0x7FFFFF}, In{-1.0f, 0x800000}, In{4.0f, 0x7FFFFF}, In{-4.0f, 0x800000}, In{0.5f, 0x400000},
                     In{-0.5f, 0xC00000}, In{0.0f, 0}, In{-1e-9f, 0}, In{1.5f / 8388608.0f, 1}, In{-1.5f / 8388608.0f, 0xFFFFFF},
                     In{std::numeric_limits<float>::quiet_NaN(), 0}})
    EXPECT_EQ(wLib::floatToWord(c.x), c.word) << c.x;
  struct Out {
    uint32_t word;
    float x;
  };
  for (const Out c : {Out{0x800000, -1.0f}, Out{0x7FFFFF, 1.0f - 1.0f / 8388608.0f}, Out{0xFFFFFF, -1.0f / 8388608.0f},
                      Out{0x400000, 0.5f}, Out{0xFF000001, 1.0f / 8388608.0f}})
    EXPECT_EQ(wLib::wordToFloat(c.word), c.x) << std::hex << c.word;
}

// ---- waves and wavetables ----

TEST(XtWaves, SamplesAndTables) {
  SysEx msg = xt::waves::createWaveData(xt::Wave{}, xt::WaveId(1000), false);
  msg[7] = 0x0;
  msg[8] = 0x0;
  msg[9] = 0x8;
  msg[10] = 0x0;
  xt::Wave w{};
  ASSERT_TRUE(xt::waves::parseWaveData(w, msg));
  EXPECT_EQ(w[0], -128);
  EXPECT_EQ(w[127], -128);
  EXPECT_EQ(w[1], 0);
  xt::Wave a{};
  for (int i = 0; i < 128; ++i) a[size_t(i)] = int8_t(i * 3 - 100);
  xt::Wave back{};
  ASSERT_TRUE(xt::waves::parseWaveData(back, xt::waves::createWaveData(a, xt::WaveId(1005), true)));
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(back[size_t(i)], a[size_t(i)]);
    EXPECT_EQ(back[size_t(127 - i)], int8_t(uint8_t(-a[size_t(i)])));
  }
  EXPECT_EQ(xt::waves::getWaveId(xt::waves::createWaveData(a, xt::WaveId(1005), false)).rawId(), 1005);

  xt::Table t{};
  for (int i = 0; i < 64; ++i) t[size_t(i)] = uint16_t(1000 + i);
  xt::Table tb{};
  ASSERT_TRUE(xt::waves::parseTableData(tb, xt::waves::createTableData(t, xt::TableId(100), false)));
  EXPECT_EQ(tb, t);
  // the Microwave I form: numbers + 754, with the speech markers entry 2 only
  SysEx mw1(264, 0);
  mw1[0] = 0xF0;
  mw1[1] = 0x3E;
  mw1.back() = 0xF7;
  for (int i = 0; i < 64; ++i) mw1[size_t(9 + 4 * i)] = uint8_t(i + 1);
  ASSERT_TRUE(xt::waves::parseTableData(tb, mw1));
  EXPECT_EQ(tb[0], 755);
  EXPECT_EQ(tb[63], 754 + 64);
  const uint16_t speech[3] = {0xDEAD, 0xBEEF, 3};
  for (int e = 0; e < 3; ++e)
    for (int k = 0; k < 4; ++k) mw1[size_t(6 + 4 * e + k)] = uint8_t((speech[e] >> (12 - 4 * k)) & 15);
  ASSERT_TRUE(xt::waves::parseTableData(tb, mw1));
  EXPECT_TRUE(xt::waves::isSpeech(tb));
  EXPECT_EQ(tb[2], 757);
  EXPECT_EQ(tb[3], 4);
  tb[2] = 1000;
  std::vector<xt::WaveId> speechWaves;
  for (uint16_t w = 1000; w <= 1007; ++w) speechWaves.emplace_back(w);
  EXPECT_EQ(xt::waves::getWavesForTable(tb), speechWaves);
  xt::Table upaw{};
  upaw[0] = 0x12DE;
  upaw[1] = 0xC0DE;
  EXPECT_TRUE(xt::waves::getWavesForTable(upaw).empty());
  EXPECT_EQ(xt::waves::getWavesForTable(t).size(), 64u);
}

TEST(XtWaves, InterpolationAndCombinedPatches) {
  xt::Wave a{}, b{};
  a.fill(10);
  b.fill(-50);
  EXPECT_EQ(xt::waves::createinterpolatedTable(a, b, 4, 8, 4), a);
  EXPECT_EQ(xt::waves::createinterpolatedTable(a, b, 4, 8, 8), b);
  EXPECT_EQ(xt::waves::createinterpolatedTable(a, b, 4, 4, 9), a);
  EXPECT_EQ(xt::waves::createinterpolatedTable(a, b, 0, 4, 1)[0], 10 - 15);

  SysEx single(265, 0x01);
  single[0] = 0xF0; single[1] = 0x3E; single[2] = 0x0E; single[4] = 0x10; single.back() = 0xF7;
  const SysEx table = xt::waves::createTableData(xt::Table{}, xt::TableId(100), false);
  const SysEx w1 = xt::waves::createWaveData(a, xt::WaveId(1000), false), w2 = xt::waves::createWaveData(b, xt::WaveId(1001), false);
  const SysEx patch = xt::waves::createCombinedPatch({single, table, w1, w2});
  EXPECT_EQ(patch.size(), 798u);
  std::vector<SysEx> parts;
  ASSERT_TRUE(xt::waves::splitCombinedPatch(parts, patch));
  EXPECT_EQ(parts, (std::vector<SysEx>{single, table, w1, w2}));
  EXPECT_TRUE(xt::waves::createCombinedPatch({single, table, table}).empty());
  EXPECT_EQ(xt::waves::createCombinedPatch({single}), single);
  struct Case {
    size_t length;
    bool ok;
    size_t parts;
  };
  for (const Case c : {Case{527, false, 0}, Case{528, true, 2}, Case{663, true, 3}}) {
    SysEx p(patch.begin(), patch.begin() + long(c.length - 1));
    p.push_back(0xF7);
    parts.clear();
    EXPECT_EQ(xt::waves::splitCombinedPatch(parts, p), c.ok) << c.length;
    EXPECT_EQ(parts.size(), c.parts) << c.length;
  }
}

// ---- the state model ----

// What the model handed the wave preview, one list per kind of message;
// `takes` is the preview's answer.
struct PreviewRecorder final : xt::WavePreviewReceiver {
  std::vector<SysEx> waves, controlTables, modes;
  bool takes = true;
  bool receiveWave(const SysEx& m) override { return record(waves, m); }
  bool receiveWaveControlTable(const SysEx& m) override { return record(controlTables, m); }
  bool receiveWavePreviewMode(const SysEx& m) override { return record(modes, m); }
  bool record(std::vector<SysEx>& to, const SysEx& m) {
    to.push_back(m);
    return takes;
  }
};

struct Model {
  std::vector<SysEx> sent;
  PreviewRecorder preview;
  std::unique_ptr<xt::State> state =
      std::make_unique<xt::State>([this](const SysEx& m) { sent.push_back(m); }, &preview);
  xt::State::Replies replies;
  bool in(const SysEx& m, xt::State::Origin o = xt::State::Origin::External) {
    replies.clear();
    return state->receive(replies, m, o);
  }
};

SysEx dump(uint8_t cmd, uint8_t loc, uint8_t num, uint8_t table = 0) {
  SysEx m(265, 0x05);
  m[0] = 0xF0; m[1] = 0x3E; m[2] = 0x0E; m[3] = 0x00; m[4] = cmd; m[5] = loc; m[6] = num;
  m[32] = table;
  m[263] = 0x11;  // a checksum the model must not check
  m.back() = 0xF7;
  return m;
}
const SysEx kModeMulti{0xF0, 0x3E, 0x0E, 0x00, 0x17, 0x01, 0xF7};
const SysEx kModeSingle{0xF0, 0x3E, 0x0E, 0x00, 0x17, 0x00, 0xF7};

TEST(XtState, RequestsAnsweredFromCopiesOrForwarded) {
  Model m;
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x20, 0x00, 0xF7}));
  EXPECT_TRUE(m.replies.empty());
  ASSERT_EQ(m.sent.size(), 1u);  // forwarded to the firmware
  // from the firmware's side an empty slot is neither answered nor forwarded
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x20, 0x00, 0xF7}, xt::State::Origin::Device));
  EXPECT_EQ(m.sent.size(), 1u);
  SysEx s = dump(0x10, 0x20, 0);
  EXPECT_TRUE(m.in(s));
  m.sent.clear();
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x20, 0x00, 0xF7}));
  ASSERT_EQ(m.replies.size(), 1u);
  EXPECT_EQ(m.replies[0], s);
  EXPECT_TRUE(m.sent.empty());
  // a parameter change: the answer carries the new value and the old checksum
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x0E, 0x00, 0x20, 0x00, 0x00, 0x03, 0x42, 0xF7}));
  m.in({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x20, 0x00, 0xF7});
  ASSERT_EQ(m.replies.size(), 1u);
  EXPECT_EQ(m.replies[0][10], 0x42);
  EXPECT_EQ(m.replies[0][263], 0x11);
  // a request that ends right after the location: the edit buffers need no number
  m.sent.clear();
  m.in(dump(0x11, 0x20, 0));
  m.sent.clear();
  for (const uint8_t cmd : {0x00, 0x01}) {
    EXPECT_TRUE(m.in({0xF0, 0x3E, 0x0E, 0x00, cmd, 0x20, 0xF7})) << int(cmd);
    ASSERT_EQ(m.replies.size(), 1u) << int(cmd);
    EXPECT_EQ(m.replies[0][4], 0x10 + cmd);
  }
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x00, 0xF7}));  // a bank needs one
  EXPECT_TRUE(m.replies.empty());
  EXPECT_EQ(m.sent.size(), 1u);
  // first bank 100 and second bank 0 are separate slots
  m.in(dump(0x10, 0x00, 100));
  m.in(dump(0x10, 0x01, 0));
  EXPECT_EQ(m.state->getSingle(0x00, 100)->at(6), 100);
  EXPECT_EQ(m.state->getSingle(0x01, 0)->at(5), 0x01);
  EXPECT_EQ(m.state->getSingle(0x01, 100)->at(0), 0);  // the second bank's 100 is not the first bank's
}

TEST(XtState, ParameterChangesByPlayMode) {
  struct Case {
    bool multi;
    SysEx msg;
    bool ok;
    int instrument;  // -1: the single-mode edit buffer, -2: the multi edit buffer
    size_t at;
  };
  const std::vector<Case> cases{
      {false, {0xF0, 0x3E, 0x0E, 0, 0x20, 0x05, 0x00, 0x02, 0x33, 0xF7}, true, -1, 9},
      {true, {0xF0, 0x3E, 0x0E, 0, 0x20, 0x05, 0x00, 0x02, 0x33, 0xF7}, true, 5, 9},
      {true, {0xF0, 0x3E, 0x0E, 0, 0x20, 0x08, 0x00, 0x02, 0x33, 0xF7}, false, 0, 0},
      {false, {0xF0, 0x3E, 0x0E, 0, 0x20, 0x00, 0x02, 0x00, 0xF7}, false, 0, 0},  // one byte short
      {false, {0xF0, 0x3E, 0x0E, 0, 0x21, 0x07, 27, 0x44, 0xF7}, true, -2, 39 + 7 * 28 + 27},
      {false, {0xF0, 0x3E, 0x0E, 0, 0x21, 0x07, 28, 0x44, 0xF7}, false, 0, 0},
      {false, {0xF0, 0x3E, 0x0E, 0, 0x21, 0x20, 31, 0x44, 0xF7}, true, -2, 7 + 31},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Model m;
    m.in(c.multi ? kModeMulti : kModeSingle);
    m.in(dump(0x10, 0x20, 0));
    m.in(dump(0x11, 0x20, 0));
    for (uint8_t n = 0; n < 8; ++n) m.in(dump(0x10, 0x30, n));
    m.sent.clear();
    EXPECT_EQ(m.in(c.msg), c.ok) << i;
    EXPECT_EQ(m.sent.size(), c.ok ? 1u : 0u) << i;
    if (!c.ok) continue;
    const auto* slot = c.instrument == -1 ? m.state->getSingle(0x20, 0)
                       : c.instrument == -2 ? m.state->getMulti(0x20, 0)
                                            : m.state->getSingle(0x30, uint8_t(c.instrument));
    EXPECT_EQ(slot->at(c.at), c.msg[c.msg.size() - 2]) << i;
  }
}

TEST(XtState, MessagesTheModelSendsAndParameterLookups) {
  Model m;
  m.in(kModeSingle);
  m.sent.clear();
  m.state->requestSingle(0x20, 0x00);
  m.state->requestMulti(0x00, 0x05);
  m.state->requestGlobal();
  m.state->requestMode();
  m.state->sendGlobalParameter(xt::GlobalParameter{28}, 3);
  const std::vector<SysEx> want{
      {0xF0, 0x3E, 0x0E, 0x7F, 0x00, 0x20, 0x00, 0xF7},
      {0xF0, 0x3E, 0x0E, 0x7F, 0x01, 0x00, 0x05, 0xF7},
      {0xF0, 0x3E, 0x0E, 0x7F, 0x04, 0xF7},
      {0xF0, 0x3E, 0x0E, 0x7F, 0x07, 0xF7},
      {0xF0, 0x3E, 0x0E, 0x7F, 0x24, 0x00, 28, 0x03, 0xF7},
  };
  EXPECT_EQ(m.sent, want);
  EXPECT_EQ(m.state->getGlobalParameter(xt::GlobalParameter{28}), 3);
  // an incoming change of the same form reads back the stored byte, with or without its value
  EXPECT_EQ(m.state->getGlobalParameter(SysEx{0xF0, 0x3E, 0x0E, 0x7F, 0x24, 0x00, 28, 0xF7}), 3);
  EXPECT_EQ(m.state->getGlobalParameter(SysEx{0xF0, 0x3E, 0x0E, 0x7F, 0x24, 0x00, 32, 0xF7}), std::nullopt);
  m.state->setGlobalParameter(xt::GlobalParameter{5}, 9);
  EXPECT_EQ(m.state->getGlobalParameter(xt::GlobalParameter{5}), 9);
  // a silent model sends nothing
  m.sent.clear();
  m.state->setSilent(true);
  m.state->requestGlobal();
  m.state->sendGlobalParameter(xt::GlobalParameter{2}, 1);
  EXPECT_TRUE(m.sent.empty());
  m.state->setSilent(false);

  // a multi parameter (numbered from 32) goes through the model as from outside: stored and forwarded
  m.in(dump(0x11, 0x20, 0));
  m.sent.clear();
  m.state->sendMultiParameter(2, xt::MultiParameter{32 + 5}, 0x44);
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0], (SysEx{0xF0, 0x3E, 0x0E, 0x7F, 0x21, 2, 5, 0x44, 0xF7}));
  EXPECT_EQ(m.state->getMulti(0x20, 0)->at(39 + 2 * 28 + 5), 0x44);
  EXPECT_EQ(m.state->getMultiParameter(SysEx{0xF0, 0x3E, 0x0E, 0, 0x21, 2, 5, 0xF7}), 0x44);
  EXPECT_EQ(m.state->getMultiParameter(SysEx{0xF0, 0x3E, 0x0E, 0, 0x21, 7, 28, 0xF7}), std::nullopt);

  // single parameters address the play mode's buffer, up to index 255
  SysEx single = dump(0x10, 0x20, 0);
  single[7 + 130] = 0x21;
  m.in(single);
  EXPECT_EQ(m.state->getSingleParameter(SysEx{0xF0, 0x3E, 0x0E, 0, 0x20, 0, 0x01, 0x02, 0xF7}), 0x21);
  EXPECT_EQ(m.state->getSingleParameter(SysEx{0xF0, 0x3E, 0x0E, 0, 0x20, 0, 0x02, 0x00, 0xF7}), std::nullopt);

  // a multi dump for the first multi of the first bank: checksummed, sent, not stored
  std::vector<uint8_t> data(256);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 & 0x7F);
  m.sent.clear();
  m.state->sendMulti(data);
  ASSERT_EQ(m.sent.size(), 1u);
  const SysEx& sent = m.sent[0];
  ASSERT_EQ(sent.size(), 265u);
  EXPECT_EQ(SysEx(sent.begin(), sent.begin() + 7), (SysEx{0xF0, 0x3E, 0x0E, 0x7F, 0x11, 0x00, 0x00}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), sent.begin() + 7));
  unsigned sum = 0;
  for (uint8_t b : data) sum += b;
  EXPECT_EQ(sent[263], sum & 0x7F);
  EXPECT_EQ(sent.back(), 0xF7);
  EXPECT_EQ(m.state->getMulti(0x00, 0)->at(0), 0);
}

TEST(XtState, PerKindStepsStoreWithoutForwarding) {
  // each step alone: what it returns, whether it reached the firmware, and the byte it left
  struct Case {
    const char* what;
    std::function<bool(xt::State&)> step;
    bool ok;
    size_t sent;
    std::function<int(const xt::State&)> stored;  // -1: nothing to look at
    int want;
  };
  xt::Wave w{};
  w[0] = 9;
  const SysEx wave = xt::waves::createWaveData(w, xt::WaveId(1000), false);
  const std::vector<Case> cases{
      {"single", [](xt::State& s) { return s.parseSingleDump(dump(0x10, 0x01, 5)); }, true, 0,
       [](const xt::State& s) { return s.getSingle(0x01, 5)->at(0); }, 0xF0},
      {"single out of range", [](xt::State& s) { return s.parseSingleDump(dump(0x10, 0x30, 8)); }, false, 0, nullptr, 0},
      {"multi", [](xt::State& s) { return s.parseMultiDump(dump(0x11, 0x00, 127)); }, true, 0,
       [](const xt::State& s) { return s.getMulti(0x00, 127)->at(0); }, 0xF0},
      {"multi of the second bank", [](xt::State& s) { return s.parseMultiDump(dump(0x11, 0x01, 0)); }, false, 0, nullptr, 0},
      {"global", [](xt::State& s) {
         SysEx g(39, 0x02);
         g[0] = 0xF0; g[1] = 0x3E; g[2] = 0x0E; g[4] = 0x14; g.back() = 0xF7;
         return s.parseGlobalDump(g);
       }, true, 0, [](const xt::State& s) { return s.getGlobal() ? s.getGlobalParameter(xt::GlobalParameter{3}) : -1; }, 0x02},
      {"mode", [](xt::State& s) { return s.parseModeDump(kModeMulti); }, true, 0,
       [](const xt::State& s) { return int(s.isMultiMode()); }, 1},
      {"wave, new bytes: sent on", [&](xt::State& s) { return s.parseWaveDump(wave); }, true, 1,
       [](const xt::State& s) { return s.getWave(xt::WaveId(1000))->at(0); }, 0xF0},
      {"single parameter", [](xt::State& s) {
         return s.modifySingle({0xF0, 0x3E, 0x0E, 0, 0x20, 0x00, 0x00, 0x04, 0x55, 0xF7});
       }, true, 0, [](const xt::State& s) { return s.getSingle(0x20, 0)->at(11); }, 0x55},
      {"multi parameter", [](xt::State& s) { return s.modifyMulti({0xF0, 0x3E, 0x0E, 0, 0x21, 0x20, 3, 0x56, 0xF7}); },
       true, 0, [](const xt::State& s) { return s.getMulti(0x20, 0)->at(10); }, 0x56},
      {"global parameter", [](xt::State& s) { return s.modifyGlobal({0xF0, 0x3E, 0x0E, 0, 0x24, 0, 6, 0x57, 0xF7}); },
       true, 0, [](const xt::State& s) { return s.getGlobalParameter(xt::GlobalParameter{6}); }, 0x57},
      {"parameter without its value", [](xt::State& s) { return s.modifyMulti({0xF0, 0x3E, 0x0E, 0, 0x21, 0x20, 3, 0xF7}); },
       false, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    Model m;
    EXPECT_EQ(c.step(*m.state), c.ok) << c.what;
    EXPECT_EQ(m.sent.size(), c.sent) << c.what;
    if (c.stored) {
      EXPECT_EQ(c.stored(*m.state), c.want) << c.what;
    }
  }

  // answers from the slots, and false for an empty one
  Model m;
  m.state->parseSingleDump(dump(0x10, 0x00, 7));
  xt::State::Replies replies;
  EXPECT_TRUE(m.state->getSingle(replies, {0xF0, 0x3E, 0x0E, 0, 0x00, 0x00, 7, 0xF7}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], dump(0x10, 0x00, 7));
  EXPECT_FALSE(m.state->getSingle(replies, {0xF0, 0x3E, 0x0E, 0, 0x00, 0x00, 8, 0xF7}));
  EXPECT_FALSE(m.state->getMode(replies));
  EXPECT_EQ(replies.size(), 1u);
  EXPECT_TRUE(m.sent.empty());
  // the mode dump alone empties the buffers the play mode plays from
  m.state->parseSingleDump(dump(0x10, 0x20, 0));
  m.state->parseModeDump(kModeSingle);
  EXPECT_FALSE(m.state->getSingle(replies, {0xF0, 0x3E, 0x0E, 0, 0x00, 0x20, 0, 0xF7}));
  EXPECT_TRUE(m.sent.empty());
}

TEST(XtState, ModeDumpEmptiesEditBuffersAndSavesInPlayOrder) {
  Model m;
  std::vector<uint8_t> blob;
  EXPECT_FALSE(m.state->getState(blob, synthLib::StateType::Current));
  m.in(kModeSingle);
  EXPECT_TRUE(m.state->getState(blob, synthLib::StateType::Current));
  EXPECT_EQ(blob.size(), 7u);
  m.in(dump(0x10, 0x20, 0));
  m.in(kModeSingle);
  m.sent.clear();
  m.in({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x20, 0x00, 0xF7});
  EXPECT_TRUE(m.replies.empty());  // emptied: the request goes to the firmware
  EXPECT_EQ(m.sent.size(), 1u);
  m.in(dump(0x10, 0x20, 0));
  m.in(dump(0x11, 0x20, 0));
  blob.clear();
  m.state->getState(blob, synthLib::StateType::Current);
  ASSERT_EQ(blob.size(), 7u + 265u * 2);
  EXPECT_EQ(blob[7 + 265 + 4], 0x10);  // the single-mode edit buffer last
  EXPECT_EQ(blob.back(), 0xF7);
  // checksums are made when saved
  EXPECT_EQ(blob[7 + 265 + 263], wLib::State::checksum(&blob[7 + 265 + 7], &blob[7 + 265 + 263]));
  // a fresh model takes the blob and sends every message on
  Model other;
  ASSERT_TRUE(other.state->setState(blob, synthLib::StateType::Current));
  EXPECT_EQ(other.sent.size(), 3u);
  std::vector<uint8_t> again;
  other.state->getState(again, synthLib::StateType::Current);
  EXPECT_EQ(again, blob);
  // a 187-byte message empties the buffer the play mode plays from
  SysEx odd(187, 0x01);
  odd[0] = 0xF0;
  odd.back() = 0xF7;
  EXPECT_TRUE(other.in(odd));
  EXPECT_EQ(other.state->getSingle(0x20, 0)->at(0), 0);
}

TEST(XtState, WavesRefreshTheTablesThatUseThem) {
  Model m;
  m.in(kModeSingle);
  xt::Table t{};
  for (int i = 0; i < 64; ++i) t[size_t(i)] = uint16_t(i < 2 ? 1000 : 500);
  m.in(xt::waves::createTableData(t, xt::TableId(100), false));
  m.in(dump(0x10, 0x20, 0, 100));
  xt::Wave w{};
  w[0] = 42;
  const SysEx wave = xt::waves::createWaveData(w, xt::WaveId(1000), false);
  m.sent.clear();
  EXPECT_TRUE(m.in(wave));
  ASSERT_EQ(m.sent.size(), 2u);  // the wave, then the altered table
  xt::Table altered{};
  ASSERT_TRUE(xt::waves::parseTableData(altered, m.sent[1]));
  EXPECT_EQ(altered[0], 1001);
  EXPECT_EQ(altered[2], 500);
  m.state->process(31000);
  EXPECT_EQ(m.sent.size(), 2u);
  m.state->process(1000);
  ASSERT_EQ(m.sent.size(), 3u);  // the stored table again, 32000 samples later
  EXPECT_EQ(m.sent[2], xt::waves::createTableData(t, xt::TableId(100), false));
  // the same wave again is not forwarded
  EXPECT_TRUE(m.in(wave));
  EXPECT_EQ(m.sent.size(), 3u);
  // a saved state carries the wave and the table
  std::vector<uint8_t> blob;
  m.state->getState(blob, synthLib::StateType::Current);
  EXPECT_EQ(blob.size(), 7u + 137u + 265u + 265u);

  // a table is saved only for a sound the state saves: an edit that names
  // the table in a buffer never loaded brings none, and so the saved state
  // reads back into a fresh model as the same state
  Model edited;
  edited.in(kModeSingle);
  edited.in(xt::waves::createTableData(t, xt::TableId(100), false));
  EXPECT_TRUE(edited.in({0xF0, 0x3E, 0x0E, 0x00, 0x20, 0x00, 0x00, 25, 100, 0xF7}));  // byte 32: the table
  blob.clear();
  edited.state->getState(blob, synthLib::StateType::Current);
  EXPECT_EQ(blob.size(), 7u);
  Model fresh;
  ASSERT_TRUE(fresh.state->setState(blob, synthLib::StateType::Current));
  std::vector<uint8_t> again;
  fresh.state->getState(again, synthLib::StateType::Current);
  EXPECT_EQ(again, blob);
}

// A wave to audition, a wave control table and the preview mode each reach
// their own call of the wave preview, are neither stored nor sent to the
// firmware, and take the preview's answer; a silent model or one without a
// preview refuses them, so that they go to the firmware instead.
TEST(XtState, WavePreviewMessagesReachTheirOwnCall) {
  xt::Table entries{};
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = uint16_t(1000 + i);
  const SysEx controlTable = xt::waves::createTableData(entries, xt::TableId(100), true);
  struct Case {
    const char* what;
    SysEx message;
    std::vector<SysEx> PreviewRecorder::*list;
  };
  const Case cases[] = {
      {"wave", xt::waves::createWaveData(xt::Wave{}, xt::WaveId(uint16_t((10u << 7) | 3u)), true), &PreviewRecorder::waves},
      {"control table", controlTable, &PreviewRecorder::controlTables},
      {"preview mode", {0xF0, 0x3E, 0x0E, 0x7F, 0x39, 0x01, 0xF7}, &PreviewRecorder::modes},
  };
  for (const Case& c : cases) {
    Model m;
    EXPECT_TRUE(m.in(c.message)) << c.what;
    const size_t reached = m.preview.waves.size() + m.preview.controlTables.size() + m.preview.modes.size();
    EXPECT_EQ(reached, 1u) << c.what;
    ASSERT_EQ((m.preview.*c.list).size(), 1u) << c.what;
    EXPECT_EQ((m.preview.*c.list)[0], c.message) << c.what;
    EXPECT_TRUE(m.sent.empty()) << c.what;
    EXPECT_TRUE(m.replies.empty()) << c.what;

    m.preview.takes = false;
    EXPECT_FALSE(m.in(c.message)) << c.what << ": the preview's refusal";
    m.preview.takes = true;

    m.state->setSilent(true);
    EXPECT_FALSE(m.in(c.message)) << c.what << " while silent";
    EXPECT_EQ((m.preview.*c.list).size(), 2u) << c.what << " while silent";
    m.state->setSilent(false);

    const auto alone = std::make_unique<xt::State>(nullptr, nullptr);
    xt::State::Replies replies;
    EXPECT_FALSE(alone->receive(replies, c.message, xt::State::Origin::External)) << c.what << " without a preview";
  }
  // a control table is not kept as the table its id names
  Model m;
  ASSERT_TRUE(m.in(controlTable));
  EXPECT_EQ(m.state->getTable(xt::TableId(100))->at(0), 0);
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x0E, 0x00, 0x03, 0x00, 0x64, 0xF7}));  // table 100 requested
  EXPECT_TRUE(m.replies.empty());
  EXPECT_EQ(m.sent.size(), 1u) << "asked of the firmware";
}

TEST(XtState, RefusedMessagesAndPendingMidi) {
  Model m;
  // bytes at or above 0x80 inside the frame: never stored, so that states read back
  SysEx s = dump(0x10, 0x20, 0);
  s[100] = 0x90;
  EXPECT_FALSE(m.in(s));
  EXPECT_EQ(m.state->getSingle(0x20, 0)->at(0), 0);
  // the Microwave I forms and wrong lengths are refused
  SysEx mw1Wave(139, 0);
  mw1Wave[0] = 0xF0;
  mw1Wave[1] = 0x3E;
  mw1Wave[2] = 0x0E;
  mw1Wave[4] = 0x12;
  mw1Wave.back() = 0xF7;
  EXPECT_FALSE(m.in(mw1Wave));
  EXPECT_FALSE(m.in({0xF0, 0x3E, 0x0E, 0x00, 0x10, 0x20, 0x00, 0xF7}));
  EXPECT_FALSE(m.in({0xF0, 0x3E, 0x0F, 0x00, 0x00, 0x20, 0x00, 0xF7}));
  // wave previews go to the preview, and not while silent
  EXPECT_TRUE(m.in(xt::waves::createWaveData(xt::Wave{}, xt::WaveId(3), true)));
  EXPECT_EQ(m.preview.waves.size(), 1u);
  // pending SysEx is in the state of a silent copy only
  synthLib::SMidiEvent pending(synthLib::MidiEventSource::Host);
  pending.sysex = dump(0x10, 0x20, 0);
  std::vector<uint8_t> withPending, plain;
  m.sent.clear();
  EXPECT_TRUE(m.state->getStateWithPendingMidi(withPending, synthLib::StateType::Current, {pending}));
  EXPECT_EQ(withPending.size(), 265u);
  EXPECT_FALSE(m.state->getState(plain, synthLib::StateType::Current));
  EXPECT_TRUE(m.sent.empty());
  // a name goes into a single dump only
  SysEx named = dump(0x10, 0x20, 0);
  EXPECT_TRUE(xt::State::setSingleName(named, "Pad"));
  EXPECT_EQ(std::string(named.begin() + 247, named.begin() + 263), "Pad             ");
  SysEx multi = dump(0x11, 0x20, 0);
  EXPECT_FALSE(xt::State::setSingleName(multi, "Pad"));
}

}  // namespace
