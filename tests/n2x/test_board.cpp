// The Nord Lead 2x's parts without its DSP threads: the ROM checks, the
// front panel chips, the 68k memory map, the test firmware booting on the
// 68k alone (its DSP words collect in the host interfaces' queues), and the
// mix of the two DSPs' frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "baseLib/logging.hpp"
#include "n2xLib/n2xDsp.h"
#include "n2xLib/n2xHardware.h"
#include "n2xLib/n2xMc.h"
#include "n2xLib/n2xRom.h"
#include "n2xLib/n2xState.h"
#include "n2x_firmware.hpp"
#include "n2x_quiet.hpp"

using namespace n2xtest;

namespace {

std::vector<uint8_t> withSignature(size_t size, size_t at) {
  std::vector<uint8_t> d(size, 0);
  const uint8_t sig[8] = {0x6E, 0x72, 0x32, 0x00, 0x6E, 0x4C, 0x32, 0x00};
  if (at + 8 <= size) std::copy(std::begin(sig), std::end(sig), d.begin() + std::ptrdiff_t(at));
  return d;
}

TEST(N2xRom, FirmwareNeedsItsSizeAndSignature) {
  QuietLogs quiet;
  Scratch dir("rom");
  struct Row { const char* what; std::vector<uint8_t> bytes; bool valid; };
  const Row rows[] = {
    {"signature near the start", withSignature(524288, 0x40), true},
    {"signature as the last 8 bytes", withSignature(524288, 524280), true},
    {"no signature", std::vector<uint8_t>(524288, 0), false},
    {"one byte too many", withSignature(524289, 0x40), false},
    {"a 64 KB image", withSignature(65536, 0x40), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto path = (dir.path / "image.bin").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
    EXPECT_EQ(n2x::Rom(path).isValid(), r.valid);
    EXPECT_EQ(n2x::Rom(r.bytes, "image.bin").isValid(), r.valid);
  }
  EXPECT_FALSE(n2x::Rom(std::string()).isValid());
  EXPECT_FALSE(n2x::Rom(withSignature(524288, 0), "").isValid()) << "no name, no image";
  EXPECT_TRUE(n2x::Rom::isValidRom(withSignature(8, 0))) << "any length holding the signature";
  EXPECT_FALSE(n2x::Rom::isValidRom(withSignature(7, 0)));
}

TEST(N2xFrontPanel, DisplayButtonsAndKnobs) {
  n2x::FrontPanel panel(nullptr);
  auto& cs6 = panel.cs6();
  auto& cs4 = panel.cs4();
  // digits 1 and 2 dark, then a "1" in digit 3
  cs6.write8(0x202008, 0xFE);
  cs6.write8(0x20200C, 0x40);
  EXPECT_FALSE(panel.bootPatternSeen());
  cs6.write8(0x202008, 0x9F);
  cs6.write8(0x20200A, 0x80);
  EXPECT_FALSE(panel.bootPatternSeen()) << "digit 1 shows its decimal point";
  cs6.write8(0x202008, 0xFF);
  cs6.write8(0x20200C, 0x40);
  EXPECT_FALSE(panel.bootPatternSeen()) << "digit 2 still unwritten";
  cs6.write8(0x20200C, 0x80);
  EXPECT_TRUE(panel.bootPatternSeen()) << "the check runs after the digit 1 and 2 writes too";

  EXPECT_EQ(cs6.read8(0x202006), 0xFF);
  cs6.setButtonState(n2x::ButtonShift, true);
  EXPECT_EQ(cs6.read8(0x202006), 0x7F);
  EXPECT_TRUE(cs6.getButtonState(n2x::ButtonShift));
  cs6.setButtonState(n2x::ButtonShift, false);
  EXPECT_EQ(cs6.read8(0x202006), 0xFF);
  cs6.setButtonState(n2x::ButtonType(0x900), true);  // no such register: ignored
  EXPECT_FALSE(cs6.getButtonState(n2x::ButtonType(0x900)));

  cs6.write8(0x20200A, 60);
  EXPECT_EQ(cs4.read8(0x202800), 255) << "knob 60 starts fully open";
  cs4.setKnobPosition(n2x::KnobType{60}, 17);
  EXPECT_EQ(cs4.read8(0x202FFF), 17);
  cs6.write8(0x20200A, 0);
  EXPECT_EQ(cs4.read8(0x202800), 0) << "no knob selected";
  cs4.setKnobPosition(n2x::KnobType{200}, 9);
  EXPECT_EQ(cs4.getKnobPosition(n2x::KnobType{200}), 0);
}

TEST(N2xFrontPanel, DisplayDrawingIsLoggedOnEvery256thCall) {
  std::vector<std::string> lines;
  Logging::setLogFunc([&](const std::string& l) { lines.push_back(l); });
  n2x::FrontPanel panel(nullptr);
  auto& cs6 = panel.cs6();
  cs6.write8(0x202008, 0xFE);  // digit 1 dark but its decimal point
  cs6.write8(0x20200C, 0x40);
  cs6.write8(0x202008, 0x00);  // digit 2 fully lit
  cs6.write8(0x20200C, 0x80);
  cs6.write8(0x202008, 0x9F);  // digit 3 a "1"
  cs6.write8(0x20200A, 0x80);
  for (int i = 1; i <= 255; ++i) cs6.printLCD();
  EXPECT_TRUE(lines.empty()) << "nothing before the 256th call";
  cs6.printLCD();
  for (int i = 1; i <= 255; ++i) cs6.printLCD();
  EXPECT_EQ(lines.size(), 1u);
  cs6.printLCD();
  Logging::setLogFunc({});
  ASSERT_EQ(lines.size(), 2u) << "again on the 512th";
  const std::string& l = lines[0];
  const auto at = l.find("LCD:\n");
  ASSERT_NE(at, std::string::npos) << l;
  std::vector<std::string> rows;
  std::stringstream ss(l.substr(at + 5));
  for (std::string r; std::getline(ss, r);) rows.push_back(r);
  ASSERT_EQ(rows.size(), 5u) << l;
  // digit 1: only the decimal point; digit 2: every segment; digit 3: both right-hand verticals
  EXPECT_EQ(rows[0].find("--"), rows[0].rfind("--")) << "one top segment: digit 2's\n" << l;
  EXPECT_EQ(std::count(rows[1].begin(), rows[1].end(), '|'), 3) << l;
  EXPECT_EQ(std::count(rows[3].begin(), rows[3].end(), '|'), 3) << l;
  EXPECT_EQ(std::count(rows[4].begin(), rows[4].end(), '*'), 1) << l;
  EXPECT_LT(rows[4].find('*'), rows[4].find("--")) << "the point follows digit 1\n" << l;
  EXPECT_EQ(rows[1].back(), '|') << "digit 3's upper right\n" << l;
}

TEST(N2xMicrocontroller, MemoryMapAndHostInterfaces) {
  QuietLogs quiet;
  std::vector<uint8_t> image = withSignature(524288, 0x40);
  image[0] = 0x00; image[1] = 0x1F; image[2] = 0xFF; image[3] = 0xF0;  // stack
  image[5] = 0x08;                                                    // reset to $8, not used
  for (size_t a = 0xC2; a < 0x200; a += 2) { image[a] = 0x4E; image[a + 1] = 0x71; }
  const n2x::Rom rom(image, "test.bin");
  n2x::Microcontroller uc(nullptr, rom);
  EXPECT_EQ(uc.getPC(), 0xC2u) << "whatever the reset vector says";
  EXPECT_EQ(uc.getAReg(7), 0x1FFFF0u);

  uc.write8(0x1000, 0x42);
  EXPECT_EQ(uc.read8(0x1000), 0x42) << "the firmware area is writable";
  EXPECT_EQ(uc.readImm16(0x1000), 0x4200);
  EXPECT_EQ(uc.readImm16(0x201000), 0x4200) << "fetches wrap into the 2 MB";
  uc.write16(0x1FFFFF, 0xABCD);
  EXPECT_EQ(uc.read8(0x1FFFFF), 0xAB) << "a word at the last byte keeps inside the memory";

  uc.write8(0x200003, 0x55);
  EXPECT_EQ(uc.getHdi08A().read8(3), 0x55);
  EXPECT_EQ(uc.getHdi08B().read8(3), 0x55) << "the window writes both";
  uc.getHdi08B().write8(3, 0x66);
  EXPECT_EQ(uc.read8(0x200003), 0x55) << "and reads A";
  EXPECT_EQ(uc.read8(0x200013), 0x66);
  uc.write8(0x20000B, 0x11);
  EXPECT_EQ(uc.getHdi08A().read8(3), 0x11);
  EXPECT_EQ(uc.getHdi08B().read8(3), 0x66);

  EXPECT_EQ(uc.read16(0xFFFA04), 0x3F08) << "the on-chip modules stay reachable";
  EXPECT_EQ(uc.read8(0x202006), 0xFF) << "the panel's buttons";
  EXPECT_EQ(uc.getSim().getPortF().getData(), 0xFF) << "port F inputs high";
}

// Each DSP's X and Y memories share the external memory from 0x8000 on
// (program memory too): one word at X, Y and P there, apart below it.
TEST(N2xDsp, MemoryLayout) {
  QuietLogs quiet;
  mc68k::Hdi08 hdi;
  n2x::DSP dsp(hdi, 1, true);
  auto& mem = dsp.dsp().memory();
  EXPECT_EQ(mem.getBridgeStart(), 0x8000u);
  mem.set(dsp56k::MemArea_X, 0x8123, 0x123456);
  EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x8123), 0x123456u) << "shared above the bridge";
  EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x8123), 0x123456u);
  mem.set(dsp56k::MemArea_X, 0x7123, 0x654321);
  EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x7123), 0u) << "apart below it";
  EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x3FFF), 0x000200u) << "DEBUG until the boot program comes";
  // host commands before the boot wait in the queue as far as it goes and
  // never hold the 68k that sends them
  for (int i = 0; i < 40; ++i) hdi.write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (0x82 >> 1)));
  EXPECT_EQ(dsp.dsp().externalInterruptsQueued(), 32u);
}

// DSP B booted with the test DSP program over its host port, running its
// main loop, with the board's halt and resume modelled as the board does:
// a 68k that is about to wait on a DSP has it resumed, and halted again
// after. The test's thread is the 68k's.
struct BootedDsp {
  mc68k::Hdi08 hdi;
  n2x::DSP dsp{hdi, 1, true};
  bool boardHalted = false;
  int resumeRequests = 0;
  bool resumedForIt = false;

  // False when the program did not assemble or never echoed.
  bool boot(const std::string& tag) {
    Scratch dir(tag);
    const std::vector<uint32_t> program =
        m68kfw::dspProgram(dir.path, std::string(TDL_N2X_FIRMWARE) + "/n2x_dsp.asm");
    if (program.empty()) return false;
    std::vector<uint32_t> words{uint32_t(program.size()), 0};  // length, load address, words
    words.insert(words.end(), program.begin(), program.end());
    dsp.esai().setTxHook([](const dsp56k::TxFrame&) {});  // no audio side: frames go nowhere
    dsp.setBoardHaltedCallback([this] { return boardHalted; });
    dsp.setWaitCallback([this](bool waits) {
      if (waits && boardHalted) {
        ++resumeRequests;
        resumedForIt = dsp.haltDSP().resumeDSP();
      } else if (!waits && resumedForIt) {
        dsp.haltDSP().haltDSP(false);
        resumedForIt = false;
      }
    });
    for (uint32_t w : words) {
      hdi.writeTX(mc68k::Hdi08::WordFlags::High, uint8_t(w >> 16));
      hdi.writeTX(mc68k::Hdi08::WordFlags::Mid, uint8_t(w >> 8));
      hdi.writeTX(mc68k::Hdi08::WordFlags::Low, uint8_t(w));
    }
    if (!dsp.isBooted()) return false;
    // running its main loop once it echoes a word
    dsp.hdiTransferUCtoDSP(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!dsp.hdiTransferDSPtoUC() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (hdi.canReceiveData()) return false;
    hdi.clearRx();
    return true;
  }
  // Halted by the board, the DSP standing in its halt routine.
  bool haltByBoard() {
    dsp.haltDSP().haltDSP(true);
    boardHalted = true;
    return dsp.haltDSP().isParked();
  }
  uint32_t presentedWord() {
    return uint32_t(hdi.read8(mc68k::Hdi08::TxH)) << 16 | uint32_t(hdi.read8(mc68k::Hdi08::TxM)) << 8 |
           hdi.read8(mc68k::Hdi08::TxL);
  }
  ~BootedDsp() {
    if (boardHalted) dsp.haltDSP().resumeDSP();
  }
};

// A host command while the board holds both DSPs halted: its service runs
// on the 68k's thread at once (the DSP program's answer to $72 is there when
// the command returns), the DSP is neither resumed nor moved on, and the
// board is never asked to resume it.
TEST(N2xDsp, HostCommandWhileBothAreHaltedRunsOnTheCallersThread) {
  if (!haveTools()) GTEST_SKIP() << "a56 is not installed";
  QuietLogs quiet;
  BootedDsp b;
  ASSERT_TRUE(b.boot("halted_hcmd")) << "the DSP program did not boot and echo";
  ASSERT_TRUE(b.haltByBoard());
  const uint32_t pc = b.dsp.dsp().regs().pc;
  const uint64_t instructions = b.dsp.dsp().regs().instructions;

  b.hdi.write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (0x72 >> 1)));
  EXPECT_EQ(b.resumeRequests, 0) << "the board was asked to resume the DSPs";
  ASSERT_FALSE(b.hdi.canReceiveData()) << "no answer when the command returned";
  EXPECT_EQ(b.presentedWord(), 0xC0FFEEu);
  EXPECT_TRUE(b.dsp.haltDSP().isParked());
  EXPECT_EQ(b.dsp.dsp().regs().pc, pc);
  EXPECT_EQ(b.dsp.dsp().regs().instructions, instructions);
}

// The firmware starts reading from a DSP that the board holds halted while
// a command waits in it: the DSP is resumed for the read and serves the
// command, so the answer comes to the firmware polling the status.
TEST(N2xDsp, AReadWithNoWordLetsAHaltedDspServeWhatItWasSent) {
  if (!haveTools()) GTEST_SKIP() << "a56 is not installed";
  QuietLogs quiet;
  BootedDsp b;
  ASSERT_TRUE(b.boot("halted_read")) << "the DSP program did not boot and echo";
  ASSERT_TRUE(b.haltByBoard());
  b.dsp.dsp().injectExternalInterrupt(0x72);  // sent before the board halted it

  b.dsp.onUCRxEmpty(true);
  EXPECT_EQ(b.resumeRequests, 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // a guard, not a pace
  while (b.hdi.canReceiveData() && std::chrono::steady_clock::now() < until) {
    b.dsp.hdiUcReadIsr(0);
    std::this_thread::yield();
  }
  ASSERT_FALSE(b.hdi.canReceiveData()) << "the command's answer never came";
  EXPECT_EQ(b.presentedWord(), 0xC0FFEEu);

}

// A DSP that stands waiting for what only the audio gives cannot serve
// until the audio runs: a read with no word does not wait for it, and takes
// what is there (nothing).
TEST(N2xDsp, AReadWithNoWordDoesNotWaitForADspStandingForTheAudio) {
  if (!haveTools()) GTEST_SKIP() << "a56 is not installed";
  QuietLogs quiet;
  BootedDsp b;
  ASSERT_TRUE(b.boot("halted_read")) << "the DSP program did not boot and echo";
  ASSERT_TRUE(b.haltByBoard());
  b.dsp.setStalledCallback([] { return true; });
  b.dsp.dsp().injectExternalInterrupt(0x72);

  b.dsp.onUCRxEmpty(true);
  EXPECT_EQ(b.resumeRequests, 0) << "the read waited for the DSP";
  EXPECT_TRUE(b.hdi.canReceiveData()) << "no answer can have come";
  EXPECT_TRUE(b.dsp.haltDSP().isParked());
  EXPECT_EQ(b.dsp.dsp().externalInterruptsQueued(), 1u) << "the command waits for the DSP";
}

TEST(N2xDsp, HostWordsAreOfferedAsFastAsTheDspReads) {
  QuietLogs quiet;
  mc68k::Hdi08 hdi;
  n2x::DSP dsp(hdi, 0, true);
  auto& port = dsp.hdi08();
  auto& core = dsp.dsp();
  core.regs().sr &= ~(3u << dsp56k::SR_I0);
  const uint32_t words[3] = {0x111111, 0x222222, 0x333333};
  port.writeRX(words, 3);
  port.writePortControlRegister(1u << dsp56k::HDI08::HPCR_HEN);
  port.writeControlRegister(1u << dsp56k::HDI08::HCR_HRIE);
  // Every word raises its receive event the moment the one before was read,
  // with no instruction run in between.
  for (const uint32_t w : words) {
    EXPECT_EQ(port.exec(), 0u) << std::hex << w;
    EXPECT_TRUE(core.hasPendingInterrupts());
    EXPECT_EQ(port.readRX(dsp56k::Movep_Spp), w);
  }
  EXPECT_EQ(port.exec(), 0x4000u) << "nothing left to offer";
}

// The test firmware on the 68k alone: the DSP program reaches both host
// interfaces, the EEPROM's first byte comes in over the I2C lines, the display
// shows the boot pattern, and a note-on from the SCI goes to DSP B.
TEST(N2xMicrocontroller, TestFirmwareBoots) {
  if (!haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  QuietLogs quiet;
  ASSERT_FALSE(firmware().empty()) << "the test firmware did not assemble";
  const n2x::Rom rom(firmware(), "n2x_test.bin");
  ASSERT_TRUE(rom.isValid());
  n2x::Microcontroller uc(nullptr, rom);
  std::vector<uint8_t> eeprom(65536, 0x00);
  eeprom[0] = 0x5A;
  ASSERT_TRUE(uc.getFlash().setData(eeprom));
  int steps = 0;
  while (!uc.getFrontPanel().bootPatternSeen() && steps < 2000000) { uc.exec(); ++steps; }
  ASSERT_TRUE(uc.getFrontPanel().bootPatternSeen());
  EXPECT_EQ(uc.getDReg(6) & 0xFF, 0x5Au) << "EEPROM byte 0 over I2C";
  auto& txA = uc.getHdi08A().txQueue();
  auto& txB = uc.getHdi08B().txQueue();
  ASSERT_GT(txA.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(txA.begin(), txA.end()), std::vector<uint32_t>(txB.begin(), txB.end()));
  EXPECT_EQ(txA[0], txA.size() - 2) << "the boot length";
  EXPECT_EQ(txA[1], 0u) << "loaded from p:0";
  EXPECT_GT(uc.getSim().getSystemClockHz(), 16000000u);

  txB.clear();
  for (uint16_t b : {0x90, 60, 100}) uc.getQSM().writeSciRX(b);
  for (int i = 0; i < 20000 && txB.empty(); ++i) uc.exec();
  ASSERT_EQ(txB.size(), 1u);
  EXPECT_EQ(txB[0], 60u << 12);
}

// The lock-step's halt of both DSPs around a wait of the 68k: DSPs it holds
// halted run for the wait and are halted again after it; running DSPs are
// left running.
TEST(N2xBoard, DspsResumedForAWaitAreHaltedAgainAfterIt) {
  QuietLogs quiet;
  mc68k::Hdi08 hdiA, hdiB;
  n2x::DSP a(hdiA, 0, true), b(hdiB, 1, true);
  n2x::DspHalt halt(a.haltDSP(), b.haltDSP());
  auto state = [&] { return std::vector<bool>{halt.halted(), a.haltDSP().isHalted(), b.haltDSP().isHalted()}; };
  const std::vector<bool> halted{true, true, true}, running{false, false, false};
  for (const bool heldBefore : {true, false}) {
    SCOPED_TRACE(heldBefore ? "halted before the wait" : "running before the wait");
    if (heldBefore) halt.halt();
    halt.waitBegins();
    EXPECT_EQ(state(), running) << "while the 68k waits";
    halt.waitEnds();
    EXPECT_EQ(state(), heldBefore ? halted : running) << "after the wait";
    // another wait finds them as the lock-step left them
    halt.waitBegins();
    halt.waitEnds();
    EXPECT_EQ(state(), heldBefore ? halted : running) << "after a second wait";
    halt.resume();
    EXPECT_EQ(state(), running);
  }
}

// A thread the system will not start leaves as a system error that says so
// and keeps the system's code; one it starts runs.
TEST(N2xBoard, AThreadTheSystemRefusesIsReportedAsSuch) {
  for (const std::errc code : {std::errc::resource_unavailable_try_again, std::errc::operation_not_permitted}) {
    try {
      n2x::startThread([code]() -> std::thread { throw std::system_error(std::make_error_code(code)); });
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("thread constructor failed", 0), 0u) << e.what();
      EXPECT_EQ(e.code(), std::make_error_code(code));
    }
  }
  std::atomic<bool> ran{false};
  std::thread t = n2x::startThread([&] { return std::thread([&] { ran = true; }); });
  ASSERT_TRUE(t.joinable());
  t.join();
  EXPECT_TRUE(ran);
}

// The 68k's budget per DSP B frame is its clock / 98,304 Hz, fractions
// carried; more than 32 new frames at once mean the 68k is behind.
TEST(N2xLockStep, GrantsTheClockPerFrameAndFlagsALag) {
  n2x::LockStep lock;
  const uint32_t clock = 16777216;  // 170 2/3 cycles a frame
  EXPECT_FALSE(lock.grant(3, clock));
  EXPECT_EQ(lock.budget, 512);
  lock.budget -= 600;  // the last instruction overran
  EXPECT_FALSE(lock.grant(4, clock));
  EXPECT_EQ(lock.budget, 82);
  EXPECT_FALSE(lock.grant(5, clock));
  EXPECT_EQ(lock.budget, 253) << "the carried thirds add up";
  EXPECT_FALSE(lock.grant(5 + 32, clock)) << "32 frames are not yet behind";
  EXPECT_TRUE(lock.grant(5 + 32 + 33, clock));
  EXPECT_EQ(lock.lastSeen, 70u);
  lock = {};
  lock.lastSeen = 0xFFFFFFF0u;
  EXPECT_FALSE(lock.grant(0x10, 8388608)) << "the frame counter wraps";
  EXPECT_EQ(lock.budget, 32 * 8388608 / 98304);
}

// The four outputs of the board's mix: DSP A gives TX0 of its slots 1, 0, 3
// and 2, DSP B TX0 and TX1 of its slots 0 and 1 (a slot a frame lacks gives
// 0), both sign-extended; the mixer adds them output by output, and each sum
// goes to the output ring held to the signed 24-bit range, never wrapped.
TEST(N2xMix, EachDspsSlotsReachTheirOutputsAndTheSumIsHeldTo24Bits) {
  using Frame = n2x::Hardware::MixFrame;
  auto txFrame = [](uint32_t slots, std::vector<std::array<uint32_t, 2>> words) {
    dsp56k::TxFrame f;
    f.slotCount = slots;
    for (size_t s = 0; s < words.size(); ++s) {
      f.slots[s][0] = words[s][0];
      f.slots[s][1] = words[s][1];
    }
    return f;
  };
  struct Case {
    const char* name;
    dsp56k::TxFrame a, b;
    n2x::Hardware::OutputFrame out;
  };
  const Case cases[] = {
      {"every slot",
       txFrame(4, {{0x10, 0x99}, {0x20, 0x99}, {0x30, 0x99}, {0xFFFFFF, 0x99}}),
       txFrame(2, {{0x1, 0x2}, {0x3, 0x4}}),
       {0x21, 0x13, 0x000001, 0x34}},  // -1 + 2 on the third
      {"slots missing", txFrame(2, {{0x10, 0}, {0x20, 0}, {0x30, 0}}), txFrame(1, {{0x1, 0x2}, {0x3, 0x4}}),
       {0x20 + 0x1, 0x10, 0x2, 0}},
      {"held at the top", txFrame(2, {{0x7FFFFF, 0}, {0x7FFFFF, 0}}), txFrame(2, {{0x7FFFFF, 0x7FFFFF}, {0x1, 0}}),
       {0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0}},
      {"held at the bottom", txFrame(2, {{0x800000, 0}, {0x800000, 0}}), txFrame(2, {{0x800000, 0xFFFFFF}, {0xFFFFFF, 0}}),
       {0x800000, 0x800000, 0xFFFFFF, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<n2x::Hardware::OutputFrame> mixed;
    dsp56k::SharedAudioReducer<Frame, 16, 2, n2x::Hardware::MixReduce> mixer(
        [&](uint64_t, const Frame& sum) { mixed.push_back(n2x::Hardware::mixedWords(sum)); });
    const uint32_t a = mixer.addProducer(), b = mixer.addProducer();
    mixer.addFrame(a, n2x::Hardware::mixInputA(c.a));
    EXPECT_TRUE(mixed.empty()) << "mixed only once both gave the frame";
    mixer.addFrame(b, n2x::Hardware::mixInputB(c.b));
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0], c.out);
  }
}

// The DSPs may run the host's latency ahead: each block grants its frames
// plus the latency's change; a fall is paid back by the following blocks.
TEST(N2xLockStep, CreditsFollowTheFramesAndTheLatency) {
  n2x::LatencyCredits credits;
  EXPECT_EQ(credits.grant(64, 0), 64);
  EXPECT_EQ(credits.grant(64, 512), 576) << "a latency raised to 512";
  EXPECT_EQ(credits.grant(5, 512), 5);
  EXPECT_EQ(credits.grant(64, 0), 0) << "a latency dropped by 512";
  for (int b = 0; b < 7; ++b) EXPECT_EQ(credits.grant(64, 0), 0);
  EXPECT_EQ(credits.grant(64, 0), 64) << "paid back over eight blocks";

  n2x::FrameCredits frames;
  frames.grant(2);
  EXPECT_TRUE(frames.take());
  EXPECT_TRUE(frames.take());
  frames.release();
  EXPECT_FALSE(frames.take()) << "a released count no longer waits";
}

TEST(N2xState, DumpsKnobsAndControllers) {
  n2x::State state(nullptr, nullptr);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(state.getState(saved));
  EXPECT_EQ(saved.size(), n2x::g_multiDumpSize) << "a fresh state is the default multi";
  EXPECT_EQ(saved[4], 30);
  EXPECT_EQ(saved.back(), 0xF7);
  EXPECT_EQ(state.getMultiParameter(n2x::partChannelParam(1)), 1) << "part 1 listens on channel 2";

  // controller 80 on parameter 52 sets the high nibble's low three bits
  ASSERT_TRUE(state.changeSingleParameter(0, n2x::SingleParam{52}, 0x03));
  synthLib::SMidiEvent cc(synthLib::MidiEventSource::Host, synthLib::M_CONTROLCHANGE, 80, 127);
  EXPECT_TRUE(state.receiveNonSysex(cc));
  EXPECT_EQ(state.getSingleParameter(0, n2x::SingleParam{52}), 0xF3);
  synthLib::SMidiEvent cc35(synthLib::MidiEventSource::Host, synthLib::M_CONTROLCHANGE, 35, 0x0E);
  EXPECT_TRUE(state.receiveNonSysex(cc35));
  EXPECT_EQ(state.getSingleParameter(0, n2x::SingleParam{52}), 0xF2);
  synthLib::SMidiEvent unmapped(synthLib::MidiEventSource::Host, synthLib::M_CONTROLCHANGE, 1, 5);
  EXPECT_FALSE(state.receiveNonSysex(unmapped));

  // knob messages are kept (an unknown knob too) and saved
  EXPECT_TRUE(state.receive(n2x::State::createKnobSysex(n2x::KnobType{200}, 0x45), synthLib::MidiEventSource::Host));
  EXPECT_EQ(state.getKnobState(n2x::KnobType{200}), std::optional<uint8_t>(0x45));
  saved.clear();
  state.getState(saved);
  EXPECT_EQ(saved.size(), n2x::g_multiDumpSize + 9);

  // a named single whose name holds a control byte loses the name
  n2x::SingleDump single;
  n2x::State::createDefaultSingle(single, 2);
  std::vector<uint8_t> named(single.begin(), single.end());
  const char name[] = "Bass\x01 Lead";
  std::copy(name, name + 10, named.begin() + 138);
  named[148] = 0xF7;
  EXPECT_EQ(n2x::State::validateDump(named).size(), n2x::g_singleDumpSize);
  named[142] = 'x';
  EXPECT_EQ(n2x::State::validateDump(named).size(), n2x::g_singleDumpWithNameSize);
  EXPECT_EQ(n2x::State::extractPatchName(named), "Bassx Lead");
  EXPECT_TRUE(state.receive(named, synthLib::MidiEventSource::Host));
  EXPECT_EQ(state.getSingle(2)[142], 'x');
  for (size_t at : {size_t(1), named.size() - 1}) {
    std::vector<uint8_t> broken = named;
    broken[at] = 0x00;
    EXPECT_FALSE(state.receive(broken, synthLib::MidiEventSource::Host)) << "another maker's header or no end byte";
  }
  std::vector<uint8_t> wrongPart = named;
  wrongPart[5] = 4;
  EXPECT_FALSE(state.receive(wrongPart, synthLib::MidiEventSource::Host));
  EXPECT_FALSE(state.receive(std::vector<uint8_t>{0xF0, 0x33, 0x0F, 0x04, 0x5A, 0xF7}, synthLib::MidiEventSource::Host))
      << "a knob message too short for its fields";
}

TEST(N2xState, MultiChannelsAreTranslatedForTheFirmware) {
  synthLib::MidiTranslator translator;
  n2x::State state(nullptr, &translator);
  n2x::MultiDump multi;
  n2x::State::createDefaultMulti(multi);
  for (uint8_t p = 0; p < 4; ++p) {
    multi[6 + 2 * (264 + p)] = uint8_t(4 + p);
    multi[7 + 2 * (264 + p)] = 0;
  }
  ASSERT_TRUE(state.receive(std::vector<uint8_t>(multi.begin(), multi.end()), synthLib::MidiEventSource::Host));
  EXPECT_EQ(state.getMultiParameter(n2x::partChannelParam(1)), 5) << "the stored multi keeps its channels";
  std::vector<synthLib::SMidiEvent> out;
  synthLib::SMidiEvent note(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 100);
  note.status = 0x95;
  translator.process(out, note);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].status, 0x91) << "channel 6 plays part 1 on channel 2";
}

}  // namespace
