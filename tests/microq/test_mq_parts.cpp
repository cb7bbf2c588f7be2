// The microQ's parts on their own: the front panel on the 68k's ports
// (button matrix, encoders, LED latch, display bus), the operating-system
// check, the SysEx state model without a machine, and the frame one DSP of
// the voice expansion's chain hands to the next, and the 68k's memory map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <atomic>

#include "mc68k/gpt.h"
#include "mc68k/port.h"
#include "mc68k/sim.h"
#include "microq/mqDevice.h"
#include "microq/mqHardware.h"
#include "microq/mqMc.h"
#include "microq/mqRom.h"
#include "microq/mqState.h"
#include "mq_firmware.hpp"
#include "wait_for.hpp"
#include "synthLib/midiToSysex.hpp"
#include "synthLib/romLoader.hpp"
#include "wLib/wHardware.h"
#include "support/m68k_firmware.hpp"
#include "support/masked_host_dsp.hpp"
#include "support/midi_file.hpp"
#include "support/peripheral_stretch_check.hpp"
#include "support/emu_quiet.hpp"
#include "support/qx_library.hpp"

namespace {

// A ROM image of zeros but for the version the boards look for.
std::vector<uint8_t> blankImage() {
  std::vector<uint8_t> img(mqLib::ROM::kSize, 0x00);
  std::copy_n("2.23", 4, img.begin());
  return img;
}

// A microQ board on that ROM.
struct BlankBoard {
  mqLib::ROM rom{"x.bin", blankImage()};
  mqLib::Hardware hw{rom, false};
};

struct Ports {
  mc68k::Port gp, e, f;
};

// A transmitted frame keeps its slot count; each slot keeps the words of
// transmitters 0 to 3 and loses those of 4 and 5.
TEST(MqChain, TransmittedFrameAsTheNextDspReceivesIt) {
  for (uint32_t slots : {0u, 1u, 2u, 32u}) {
    dsp56k::TxFrame tx;
    tx.slotCount = slots;
    for (uint32_t s = 0; s < 32; ++s)
      for (uint32_t w = 0; w < 6; ++w) tx.slots[s][w] = (s << 8) | (w + 1);
    const dsp56k::RxFrame rx = wLib::toRxFrame(tx);
    EXPECT_EQ(rx.slotCount, slots);
    for (uint32_t s = 0; s < 32; ++s)
      for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(rx.slots[s][w], s < slots ? tx.slots[s][w] : 0u) << slots << " " << s;
  }
}

// The chain hands a transmit frame straight into the next DSP's input ring,
// and its receivers copy only the slots in use: on time and one slot late,
// they see what they saw of the whole frame's copy, also where a frame with
// fewer slots follows one with more (the rest of its place in the ring and of
// the receive frame still holds older words), over more frames than the ring
// holds.
struct ChainInput : dsp56k::Audio {
  using dsp56k::Audio::receiveSlot;
};

TEST(MqChain, FrameHandedStraightOnReachesTheReceiversAsItsCopyDid) {
  const uint32_t counts[] = {3, 1, 0, 2, 32, 1, 5, 4};
  constexpr uint32_t last = 5;  // the receivers' last slot: beyond most frames' slots
  for (const bool late : {false, true}) {
    ChainInput straight, copied;
    straight.setReceiveOneSlotLate(late);
    copied.setReceiveOneSlotLate(late);
    dsp56k::RxFrame straightFrame, copiedFrame;
    std::array<uint32_t, 4> straightRx{}, copiedRx{};
    uint32_t frame = 0, differ = 0;
    for (uint32_t batch = 0; batch < 12; ++batch) {
      const uint32_t n = 100 + batch * 37;  // ring places reused at shifting frames
      for (uint32_t k = 0; k < n; ++k) {
        dsp56k::TxFrame tx;
        tx.slotCount = counts[(frame + k) % std::size(counts)];
        for (uint32_t s = 0; s < 32; ++s)
          for (uint32_t w = 0; w < 6; ++w) tx.slots[s][w] = ((frame + k) << 12) | (s << 4) | w;
        straight.writeRxFrameFrom(tx);
        copied.writeRxFrame(wLib::toRxFrame(tx));
      }
      for (uint32_t k = 0; k < n; ++k, ++frame)
        for (uint32_t s = 0; s <= last; ++s) {
          straight.receiveSlot(s, last, straightFrame, straightRx);
          copied.receiveSlot(s, last, copiedFrame, copiedRx);
          if (straightRx != copiedRx) ++differ;
        }
    }
    EXPECT_EQ(differ, 0u) << (late ? "one slot late" : "on time");
    EXPECT_EQ(straight.rxBacklog(), 0u);
  }
}

TEST(MqPanel, ButtonMatrixAndEncoders) {
  mqLib::Buttons b;
  Ports p;
  p.e.setDirection(0x0F);
  b.setButton(3, true);
  b.setButton(9, true);
  struct Case {
    uint8_t select;
    uint8_t expected;
  };
  for (const Case c : {Case{0x00, 0x08}, Case{0x04, 0x02}, Case{0x0D, 0x00}}) {
    p.e.writeTX(c.select);
    ASSERT_TRUE(b.processButtons(p.gp, p.e));
    EXPECT_EQ(p.gp.read(), c.expected) << int(c.select);
  }
  p.e.writeTX(0x0F);
  EXPECT_FALSE(b.processButtons(p.gp, p.e));  // nothing selected
  // encoder 2: one step per new port E write, toward the pending rotation
  b.rotate(2, 3);
  std::vector<uint8_t> phases;
  for (int i = 0; i < 5; ++i) {
    p.e.writeTX(0x0E);  // encoders 0-3
    b.processButtons(p.gp, p.e);
    phases.push_back(uint8_t((p.gp.read() >> 4) & 3));
  }
  EXPECT_EQ(phases, (std::vector<uint8_t>{1, 3, 2, 2, 2}));
  b.processButtons(p.gp, p.e);  // no new write: no step
  EXPECT_EQ((p.gp.read() >> 4) & 3, 2);
  // the bus driven by the firmware: no scan
  p.gp.setDirection(0xFF);
  EXPECT_FALSE(b.processButtons(p.gp, p.e));
}

// Button 16 is port E pin 5, high while pressed; a bus driven by the
// firmware (port GP all outputs) keeps the scan, and so the button, away.
TEST(MqPanel, Button16IsPortEPin5OnceTheBusIsFree) {
  mqLib::Buttons b;
  Ports p;
  p.e.setDirection(0x0F);
  p.e.writeTX(0x0F);
  p.gp.setDirection(0xFF);
  b.setButton(16, true);
  EXPECT_FALSE(b.processButtons(p.gp, p.e));
  EXPECT_EQ(p.e.read() & 0x20, 0) << "reached port E while the bus was driven";
  p.gp.setDirection(0x00);
  b.processButtons(p.gp, p.e);
  EXPECT_EQ(p.e.read() & 0x20, 0x20);
  EXPECT_EQ(p.e.read() & 0x0F, 0x0F) << "the firmware's select pins stay";
  b.setButton(16, false);
  b.processButtons(p.gp, p.e);
  EXPECT_EQ(p.e.read() & 0x20, 0);
}

// LED 25 is port E pin 6 while the firmware drives it, whether or not the
// latch is in use.
TEST(MqPanel, Led25FollowsPortEPin6) {
  mqLib::Leds leds;
  int changes = 0;
  leds.setChangeCallback([&] { ++changes; });
  Ports p;
  EXPECT_FALSE(leds.exec(p.f, p.gp, p.e));  // pin 6 an input: nothing
  p.e.setDirection(0x40);
  p.e.writeTX(0x40);
  EXPECT_TRUE(leds.exec(p.f, p.gp, p.e));
  EXPECT_TRUE(leds.getLed(25));
  EXPECT_FALSE(leds.exec(p.f, p.gp, p.e)) << "no change the second time";
  p.gp.setDirection(0xFF);
  p.f.setDirection(0x80);
  p.e.writeTX(0x00);
  EXPECT_TRUE(leds.exec(p.f, p.gp, p.e));
  EXPECT_FALSE(leds.getLed(25));
  EXPECT_EQ(changes, 2);
}

TEST(MqPanel, LedLatch) {
  mqLib::Leds leds;
  int changes = 0;
  leds.setChangeCallback([&] { ++changes; });
  Ports p;
  p.gp.setDirection(0xFF);
  p.f.setDirection(0x80);
  auto strobe = [&](uint8_t b) {
    p.gp.writeTX(b);
    p.f.writeTX(0x80);
    const bool r = leds.exec(p.f, p.gp, p.e);
    p.f.writeTX(0x00);
    leds.exec(p.f, p.gp, p.e);
    return r;
  };
  EXPECT_TRUE(strobe(0x3F));
  for (uint32_t led : {0u, 5u, 10u, 15u, 20u}) EXPECT_TRUE(leds.getLed(led)) << led;
  EXPECT_FALSE(leds.getLed(1));
  EXPECT_FALSE(strobe(0x3F));  // the same again: no change
  EXPECT_FALSE(strobe(0xE1));  // 0xC0 and above change nothing
  EXPECT_TRUE(strobe(0xA2));   // row 5, bit 1: LED 9
  EXPECT_TRUE(leds.getLed(9));
  EXPECT_EQ(changes, 2);
}

TEST(MqPanel, DisplayOnTheFallingEdge) {
  mqLib::LCD lcd;
  Ports p;
  p.gp.setDirection(0xFF);
  p.f.setDirection(0x0E);
  auto cycle = [&](bool rs, uint8_t data) {
    p.gp.writeTX(data);
    p.f.writeTX(uint8_t((rs ? 2 : 0) | 8));
    EXPECT_FALSE(lcd.exec(p.gp, p.f));  // E rising: nothing
    p.f.writeTX(uint8_t(rs ? 2 : 0));
    EXPECT_TRUE(lcd.exec(p.gp, p.f));
  };
  cycle(false, 0x80);
  cycle(true, 'Q');
  EXPECT_EQ(lcd.getText()[0], 'Q');
  EXPECT_FALSE(lcd.exec(p.gp, p.f));  // no new port F write
}

TEST(MqRom, VersionCheck) {
  std::vector<uint8_t> img(mqLib::ROM::kSize, 0xFF);
  for (const char* v : {"2.23", "2.22", "2.24"}) {
    std::copy(v, v + 4, img.begin());
    EXPECT_EQ(mqLib::ROM("x.bin", img).isValid(), std::string(v) == "2.23") << v;
  }
  EXPECT_FALSE(mqLib::ROM("", std::vector<uint8_t>(1000, '2')).isValid());
  // bytes of the wrong size give way to the file of the name
  std::copy_n("2.23", 4, img.begin());
  img[100] = 0x5A;
  const auto file = std::filesystem::temp_directory_path() / ("mq-rom-" + std::to_string(::getpid()) + ".bin");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
  const mqLib::ROM named = mqLib::initRom(std::vector<uint8_t>(1000, '2'), file.string());
  std::filesystem::remove(file);
  ASSERT_TRUE(named.isValid());
  EXPECT_EQ(named.getData(), img);
}

// An operating-system update as a standard MIDI file: one track of update
// blocks of 196 image bytes each, seven bits at a time.
std::vector<uint8_t> updateFile(const std::vector<uint8_t>& image) {
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = 0, number = 1; at < image.size(); at += 196, ++number) {
    std::vector<uint8_t> m(256, 0);
    m[0] = 0xF0;
    m[1] = 0x3E;
    m[2] = 0x10;
    m[3] = 0x7F;
    m[4] = 0x71;
    m[6] = uint8_t(number >> 7);
    m[7] = uint8_t(number & 0x7F);
    for (size_t g = 0; g < 49; ++g)
      for (size_t k = 0; k < 4; ++k) {
        const uint8_t b = at + g * 4 + k < image.size() ? image[at + g * 4 + k] : 0xFF;
        m[10 + g * 5] |= uint8_t((b & 1) << k);
        m[11 + g * 5 + k] = uint8_t(b >> 1);
      }
    m.back() = 0xF7;
    blocks.push_back(std::move(m));
  }
  return testsupport::midiFile(blocks);
}

// An image of the given size that begins with the version and a mark.
std::vector<uint8_t> versionedImage(const char* version, char mark, size_t size) {
  std::vector<uint8_t> img(size, 0x00);
  std::copy_n(version, 4, img.begin());
  img[4] = uint8_t(mark);
  return img;
}

// The folder search: an update of 300 to 400 KB that carries "2.23" before
// any flash dump of exactly 512 KB; updates of other sizes and images of
// other versions are passed over; nothing found is the empty image, and a
// device made without bytes then fails for want of an operating system.
TEST(MqRom, FolderSearchPrefersAnUpdateOfItsSizeThenADump) {
  m68kfw::QuietLogs quiet;
  const auto update = [](const char* version, char mark, size_t blocks) {
    return updateFile(versionedImage(version, mark, blocks * 196));
  };
  struct File {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    const char* found;  // the file chosen, or none
    char mark;
  };
  const std::vector<uint8_t> dump = versionedImage("2.23", 'D', mqLib::ROM::kSize);
  const std::vector<Case> cases{
      {"an update in range before a dump", {{"a.bin", dump}, {"z.mid", update("2.23", 'U', 1300)}}, "z.mid", 'U'},
      {"updates too small or too large",
       {{"a.bin", dump}, {"small.mid", update("2.23", 'S', 1)}, {"large.mid", update("2.23", 'L', 1700)}},
       "a.bin", 'D'},
      {"an update of another version", {{"a.bin", dump}, {"old.mid", update("2.22", 'O', 1300)}}, "a.bin", 'D'},
      {"a dump of another version, another size",
       {{"new.bin", versionedImage("2.24", 'N', mqLib::ROM::kSize)},
        {"cut.bin", versionedImage("2.23", 'C', mqLib::ROM::kSize - 1)}},
       nullptr, 0},
  };
  for (const Case& c : cases) {
    mqtest::Scratch dir("search");
    for (const File& f : c.files)
      std::ofstream(dir.path / f.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
    synthLib::RomLoader::setSearchPath(dir.path.string());
    const mqLib::ROM found = mqLib::RomLoader::findROM();
    // no bytes, and bytes of the wrong length for a missing file, search the folders alike
    const mqLib::ROM fromNothing = mqLib::initRom({}, (dir.path / "a.bin").string());
    const mqLib::ROM fromWrongBytes = mqLib::initRom(std::vector<uint8_t>(1000, '2'), (dir.path / "none.bin").string());
    if (!c.found) {
      // and a device made without bytes finds no operating system to boot
      std::string error;
      synthLib::DeviceError code{};
      try {
        mqLib::Device device(synthLib::DeviceCreateParams{});
      } catch (const synthLib::DeviceException& e) {
        error = e.what();
        code = e.code();
      }
      synthLib::RomLoader::setSearchPath("");
      EXPECT_FALSE(found.isValid()) << c.what;
      EXPECT_TRUE(found.getFilename().empty()) << c.what;
      EXPECT_FALSE(fromNothing.isValid()) << c.what;
      EXPECT_FALSE(fromWrongBytes.isValid()) << c.what;
      EXPECT_EQ(error, "Failed to find device operating system file mq_2_23.mid.") << c.what;
      EXPECT_EQ(code, synthLib::DeviceError::FirmwareMissing) << c.what;
      continue;
    }
    synthLib::RomLoader::setSearchPath("");
    ASSERT_TRUE(found.isValid()) << c.what;
    EXPECT_EQ(std::filesystem::path(found.getFilename()).filename(), c.found) << c.what;
    ASSERT_EQ(found.getData().size(), mqLib::ROM::kSize) << c.what;
    EXPECT_EQ(found.getData()[4], uint8_t(c.mark)) << c.what;
    EXPECT_EQ(found.getData().back(), c.mark == 'D' ? 0x00 : 0xFF) << c.what << ": an update's image is filled with erased flash";
    EXPECT_EQ(fromNothing.getFilename(), found.getFilename()) << c.what;
    EXPECT_EQ(fromWrongBytes.getFilename(), found.getFilename()) << c.what;
  }
}

// The library's check of the file the host chose: a dump of 512 KB or an
// update (whatever its size) whose image begins with "2.23"; anything else,
// a missing file or a folder among it, is refused with the one sentence.
TEST(MqRom, TheLibraryAcceptsADumpOrAnUpdateOfTheOneVersion) {
  m68kfw::QuietLogs quiet;
  mqtest::Scratch dir("libcheck");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // none: nothing is written
    bool accepted;
  };
  const std::vector<Case> cases{
      {"dump.bin", versionedImage("2.23", 'D', mqLib::ROM::kSize), true},
      {"update.mid", updateFile(versionedImage("2.23", 'U', 1300 * 196)), true},
      {"small-update.mid", updateFile(versionedImage("2.23", 'S', 196)), true},
      {"old-update.mid", updateFile(versionedImage("2.22", 'O', 1300 * 196)), false},
      {"newer.bin", versionedImage("2.24", 'N', mqLib::ROM::kSize), false},
      {"cut.bin", versionedImage("2.23", 'C', mqLib::ROM::kSize - 1), false},
      {"missing.bin", {}, false},
  };
  for (const Case& c : cases)
    if (!c.bytes.empty())
      std::ofstream(dir.path / c.name, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
  qxtest::Library lib(TDL_QX_QUILLON);
  ASSERT_TRUE(lib.ok()) << dlerror();
  for (const Case& c : cases)
    EXPECT_EQ(lib.romValid((dir.path / c.name).string().c_str()), c.accepted) << c.name;
  EXPECT_FALSE(lib.romValid(dir.path.string().c_str())) << "a folder";
  for (const char* refused : {"old-update.mid", "missing.bin"}) {
    char err[256] = {};
    EXPECT_EQ(lib.create((dir.path / refused).string().c_str(), err, sizeof err, 44100.0f), nullptr) << refused;
    EXPECT_STREQ(err, "Not a Waldorf microQ operating system") << refused;
  }
}

// The 68k's memory map, decoded in order: RAM below $40000, nothing up to
// the flash at $80000, the flash up to $FFFFF; the peripheral windows
// compare the low 20 bits, so the host ports and the SIM are reached at
// $FFxxxx. Without the voice expansion the host ports of DSPs B and C are
// not there.
TEST(MqMc, MemoryMap) {
  m68kfw::QuietLogs quiet;
  std::vector<uint8_t> img = blankImage();
  img[0x7FFFE] = 0xAB;
  img[0x7FFFF] = 0xCD;
  img[0x7B000] = 0x5A;
  const mqLib::ROM rom("x.bin", img);
  for (const bool expansion : {false, true}) {
    mqLib::MqMc mc(rom, expansion);
    mc.write8(0x3FFFF, 0x77);
    mc.write16(0x1000, 0xBEEF);
    mc.write8(0x40000, 0x77);
    mc.write8(0x7FFFF, 0x77);
    for (const auto& [addr, value] : {std::pair{0x3FFFFu, 0x77}, {0x1000u, 0xBE}, {0x1001u, 0xEF}, {0x40000u, 0},
                                      {0x7FFFFu, 0}, {0x80000u, '2'}, {0xFFFFFu, 0xCD}, {0xFB000u, 0x5A}})
      EXPECT_EQ(mc.read8(addr), value) << std::hex << addr << " expansion " << expansion;
    EXPECT_EQ(mc.read16(0xFFFFE), 0xABCD);
    EXPECT_EQ(mc.read16(0x1000), 0xBEEF);
    mc.write8(0xFFFA1D, 0xF0);  // the SIM's port F direction
    EXPECT_EQ(mc.getSim().getPortF().getDirection(), 0xF0);
    // the host ports' interface control registers: HF0 written reads back
    // only where a port is mapped
    for (const auto& [addr, mapped] :
         {std::pair{0xFFD000u, true}, {0xFFB000u, expansion}, {0xFFC000u, expansion}}) {
      mc.write8(addr, 0x08);
      EXPECT_EQ(mc.read8(addr) & 0x08, mapped ? 0x08 : 0) << std::hex << addr << " expansion " << expansion;
    }
    EXPECT_EQ(mc.getHdi08B().read8(mc68k::Hdi08::Icr) & 0x08, expansion ? 0x08 : 0);
    EXPECT_EQ(mc.getHdi08C().read8(mc68k::Hdi08::Icr) & 0x08, expansion ? 0x08 : 0);
  }
}

// The firmware's host commands reach a DSP only once it runs its program:
// one given during the boot is not passed on.
TEST(MqDsp, AHostCommandBeforeTheBootIsNotPassedOn) {
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  for (const uint8_t vector : {0x82, 0x92, 0x24})
    hw.getMqMc().getHdi08A().write8(mc68k::Hdi08::Cvr, uint8_t(0x80 | (vector >> 1)));
  EXPECT_FALSE(hw.getDsp().isBooted());
  EXPECT_EQ(hw.getDsp().dsp().externalInterruptsQueued(), 0u);
}

// A change of the host flags waits for the host data and host commands the
// DSP has not taken, not for an interrupt it holds masked.
TEST(MqDsp, HostFlagsPassAnInterruptTheDspHoldsMasked) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  maskedhost::expectHostFlagsPassAMaskedInterrupt(hw.getDsp(), hw.getDsp().dsp(), hw.getMqMc().getHdi08A());
}

// Once audio frames count, the 68k reading its empty receive register waits
// for no word from a DSP that holds its transmit interrupt masked.
TEST(MqDsp, AnEmptyReadPassesATransmitInterruptTheDspHoldsMasked) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  maskedhost::expectAnEmptyReadPassesAMaskedDsp(hw.getDsp(), hw.getDsp().dsp(), hw.getMqMc().getHdi08A(), [&] {
    hw.onEsaiCallback(hw.getDsp().esai());  // the first audio frame
    ASSERT_NE(hw.getEsaiFrameIndex(), 0u);
  });
}

// Host commands to a DSP that holds its interrupts masked return, however
// many, and a word after a batch's command does not wait for the batch.
TEST(MqDsp, HostCommandsPassADspThatHoldsItsInterruptsMasked) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  const mqLib::ROM rom("x.bin", blankImage());
  for (const maskedhost::HostCommandCase& c : maskedhost::kHostCommandCases) {
    mqLib::Hardware hw(rom, false);
    maskedhost::expectHostCommandsPassAMaskedDsp(hw.getDsp(), hw.getDsp().dsp(), hw.getMqMc().getHdi08A(), c);
  }
}

TEST(MqDsp, HostFlagsWaitForAWordTheDspHasNotRead) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  maskedhost::expectHostFlagsWaitForAnUnreadWord(hw, hw.getDsp(), hw.getDsp().dsp(), hw.getMqMc().getHdi08A());
}

// A DSP that reads nothing of its full host receive queue holds the 68k's
// next word only a while: the word is dropped and the 68k goes on.
TEST(MqDsp, AFullReceiveQueueHoldsThe68kOnlyAWhile) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  maskedhost::expectAFullReceiveQueueHoldsThe68kOnlyAWhile(hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                                          hw.getMqMc().getHdi08A());
}

// A halted DSP holds the 68k's word for its full receive queue only a
// while, too, and the word dropped is logged.
TEST(MqDsp, AFullReceiveQueueOfAHaltedDspHoldsThe68kOnlyAWhile) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  maskedhost::expectAHaltedDspHoldsThe68kOnlyAWhile(hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                                   hw.getMqMc().getHdi08A());
}

// A DSP the lock-step holds because the host's audio stands still keeps the
// 68k's word for its full receive queue waiting, and reads it once the
// audio comes back: nothing is dropped.
TEST(MqDsp, AFullReceiveQueueOfADspHeldForHostAudioKeepsThe68ksWord) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  maskedhost::expectADspHeldForHostAudioKeepsThe68ksWord(hw, hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                                        hw.getMqMc().getHdi08A(),
                                                        maskedhost::framesReadingProgram(maskedhost::kMqFramesProgram));
}

// A DSP the lock-step holds because the host's audio stands still holds a
// host command's 68k until the audio comes back and it has run it.
TEST(MqDsp, AHostCommandToADspHeldForHostAudioWaitsForTheAudio) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  maskedhost::expectAHostCommandToADspHeldForHostAudioWaitsForTheAudio(hw, hw.getDsp(), hw.getDsp().dsp(),
                                                                      hw.getMqMc().getHdi08A(), hw.getDsp().esai(),
                                                                      maskedhost::kMqFramesProgram);
}

// A DSP whose receivers are on runs out of the host's input before it runs
// out of frames: once the host's audio stops, the 68k's word for its full
// receive queue and a host command wait for the audio, nothing given up.
TEST(MqDsp, AWordAndACommandToADspWaitingForHostInputWaitForTheAudio) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  hw.setupEsaiListener();
  maskedhost::expectADspStarvedOfHostInputWaitsForTheAudio(
      hw, hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(), hw.getMqMc().getHdi08A(), hw.getDsp().esai(),
      maskedhost::withReceiversOn(maskedhost::framesReadingProgram(maskedhost::kMqFramesProgram),
                                  maskedhost::kMqReceivers),
      [&] { hw.processAudio(64, 0); });
}

// With the voice expansion, a voice DSP halted with its host receive queue
// full holds the 68k only a while, though the lock-step holds the main DSP
// for the host's audio all along: the voice DSP does not wait behind it.
TEST(MqDsp, AFullReceiveQueueOfAHaltedVoiceDspHoldsThe68kOnlyAWhileTheMainDspIsHeld) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  mqLib::ROM rom{"x.bin", blankImage()};
  mqLib::Hardware hw{rom, true};
  hw.setupEsaiListener();
  maskedhost::boot(maskedhost::kMqFramesProgram, hw.getDsp(0), hw.getDsp(0).dsp(), hw.getMqMc().getHdi08A());
  if (HasFatalFailure()) return;
  ASSERT_TRUE(maskedhost::waitFor([&] { return hw.isDspWaiting(); })) << "the lock-step does not hold the main DSP";
  auto& voice = hw.getDsp(1);
  maskedhost::expectAHaltedDspHoldsThe68kOnlyAWhile(voice, voice.dsp(), voice.hdi08(), hw.getMqMc().getHdi08B());
  EXPECT_TRUE(hw.dspHeldForHostAudio()) << "the main DSP ran meanwhile: this is not the case under test";
}

// Each wait of the 68k on a halted DSP ends once the 68k has slept a while
// in it, and the next at once; resumed, the DSP takes what waited. The
// empty read is made once audio frames count (before, it waits for nothing).
TEST(MqDsp, EachWaitOnAHaltedDspEnds) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "a56 is not installed";
  m68kfw::QuietLogs quiet;
  const mqLib::ROM rom("x.bin", blankImage());
  std::vector<maskedhost::StillDspCase> cases(std::begin(maskedhost::kStillDspCases),
                                              std::end(maskedhost::kStillDspCases));
  cases.insert(cases.end(), std::begin(maskedhost::kMqStillDspCases), std::end(maskedhost::kMqStillDspCases));
  for (const maskedhost::StillDspCase& c : cases) {
    mqLib::Hardware hw(rom, false);
    maskedhost::expectAWaitOnAHaltedDspEnds(hw, hw.getDsp(), hw.getDsp().dsp(), hw.getDsp().hdi08(),
                                            hw.getMqMc().getHdi08A(), c, [&] {
                                              hw.onEsaiCallback(hw.getDsp().esai());  // the first audio frame
                                              ASSERT_NE(hw.getEsaiFrameIndex(), 0u);
                                            });
  }
}

// The firmware's stretches that reach the peripherals through R2 are
// compiled with the run-time peripheral check, the rest without.
TEST(MqDsp, PeripheralStretchesCompiledWithTheRunTimeCheck) {
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  stretchcheck::expectPeripheralStretches(hw.getDsp().dsp());
}

// A DSP reset starts the host link over in both directions: a word the
// old program sent that the firmware has not read yet is gone, and the
// firmware's next words go to the boot receiver.
TEST(MqDsp, AResetEmptiesTheHostPortOfTheWordsTheOldProgramSent) {
  m68kfw::QuietLogs quiet;
  BlankBoard board;
  mqLib::Hardware& hw = board.hw;
  auto& port = hw.getMqMc().getHdi08A();
  for (const uint32_t word : {0x123456u, 0x654321u}) port.writeRx(word);
  port.exec(1000);
  ASSERT_FALSE(port.canReceiveData());
  hw.getDsp().resetState();
  EXPECT_TRUE(port.canReceiveData());
  EXPECT_EQ(port.rxQueueSize(), 0u);
  EXPECT_FALSE(hw.getDsp().isBooted());
}

// A DSP program whose host transmit interrupt is on and which sends one
// word to the 68k only once x:$11 is set; x:$10 tells that it runs.
constexpr const char* kSendsWhenTold = R"(
	org	p:$0
	jmp	start
	org	p:$100
start	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	move	#>$02,y0
	movep	y0,x:$ffc2		; host transmit interrupt on
	move	#>1,b
	move	b1,x:$10
idle	move	x:$11,b
	tst	b
	jeq	idle
	move	#>$123456,b
	movep	b1,x:$ffc7		; one word to the 68k
loop	jmp	loop
)";

// A microQ board with a blank ROM whose DSP is booted over the host port
// with a program that sets X:$10 to 1 once it runs.
struct HostBootedBoard {
  explicit HostBootedBoard(const char* name) : dir(name), rom("x.bin", blankImage()), hw(rom, false) {}
  void boot(const char* program) {
    const auto source = dir.path / "dsp.asm";
    std::ofstream(source) << program;
    const std::vector<uint32_t> words = m68kfw::dspProgram(dir.path, source.string());
    ASSERT_FALSE(words.empty()) << "a56 failed";
    auto& host = hw.getMqMc().getHdi08A();
    auto send = [&](uint32_t w) {
      host.write8(mc68k::Hdi08::TxH, uint8_t(w >> 16));
      host.write8(mc68k::Hdi08::TxM, uint8_t(w >> 8));
      host.write8(mc68k::Hdi08::TxL, uint8_t(w));
    };
    send(uint32_t(words.size()));
    send(0);
    for (const uint32_t w : words) send(w);
    ASSERT_TRUE(hw.getDsp().isBooted());
    ASSERT_TRUE(wait_for([&] { return hw.getDsp().memory().get(dsp56k::MemArea_X, 0x10) == 1; }, std::chrono::seconds(30)));
  }
  m68kfw::QuietLogs quiet;
  mqtest::Scratch dir;
  const mqLib::ROM rom;
  mqLib::Hardware hw;
};

// Before the first audio frame the 68k reading an empty receive register
// does not wait for the DSP: the read gives nothing at once, even though
// the DSP's transmit interrupt is on and it has sent nothing yet.
TEST(MqDsp, AnEmptyReadBeforeTheFirstFrameDoesNotWait) {
  if (std::string(TDL_A56).empty()) GTEST_SKIP() << "a56 is not installed";
  HostBootedBoard board("emptyread");
  board.boot(kSendsWhenTold);
  if (HasFatalFailure()) return;
  mqLib::Hardware& hw = board.hw;
  auto& host = hw.getMqMc().getHdi08A();
  mqLib::MqDsp& dsp = hw.getDsp();

  // the 68k's read on a thread of its own: a wait for the DSP would block it
  ASSERT_EQ(hw.getEsaiFrameIndex(), 0u);
  std::atomic<bool> done{false};
  uint8_t byte = 0xFF;
  std::thread uc([&] {
    byte = host.read8(mc68k::Hdi08::TxH);
    done = true;
  });
  const bool returned = wait_for([&] { return done.load(); }, std::chrono::seconds(30));
  if (!returned) hw.requestUcTermination();  // lets the waiting read go
  uc.join();
  ASSERT_TRUE(returned) << "before the first frame the read waited for the DSP";
  EXPECT_EQ(byte, 0);
  // the word the DSP sends later still reaches the 68k
  dsp.memory().set(dsp56k::MemArea_X, 0x11, 1);
  ASSERT_TRUE(wait_for([&] { return dsp.hdi08().hasTX(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(dsp.hdiTransferDSPtoUC());
  EXPECT_EQ(host.read8(mc68k::Hdi08::TxH), 0x12);
  EXPECT_EQ(host.read8(mc68k::Hdi08::TxM), 0x34);
  EXPECT_EQ(host.read8(mc68k::Hdi08::TxL), 0x56);
}

// A DSP program that serves vector $30 as a long interrupt: it marks
// x:$10 with 2, waits there until x:$11 is set, then sends one word to the
// 68k and returns. x:$10 is 1 once it runs.
constexpr const char* kSendsFromAnInterrupt = R"(
	org	p:$0
	jmp	start
	org	p:$30
	jsr	handler
	nop
	org	p:$100
start	move	#>$40,y0
	movep	y0,x:$ffc4		; host port on
	andi	#$fc,mr			; interrupts on
	move	#>1,b
	move	b1,x:$10
idle	jmp	idle
handler	move	#>2,b
	move	b1,x:$10
hold	move	x:$11,b
	tst	b
	jeq	hold
	move	#>$123456,b
	movep	b1,x:$ffc7		; one word to the 68k
	rti
)";

// Once audio frames count, the 68k reading an empty receive register waits
// while the DSP sits in an interrupt, and reads the word the interrupt sends
// before it returns.
TEST(MqDsp, AnEmptyReadAfterTheFirstFrameWaitsForTheDspsInterrupt) {
  if (std::string(TDL_A56).empty()) GTEST_SKIP() << "a56 is not installed";
  HostBootedBoard board("emptyreadirq");
  board.boot(kSendsFromAnInterrupt);
  if (HasFatalFailure()) return;
  mqLib::Hardware& hw = board.hw;
  auto& host = hw.getMqMc().getHdi08A();
  mqLib::MqDsp& dsp = hw.getDsp();

  // the first audio frame, then the DSP in its interrupt
  hw.onEsaiCallback(dsp.esai());
  ASSERT_NE(hw.getEsaiFrameIndex(), 0u);
  dsp.dsp().injectExternalInterrupt(0x30);
  ASSERT_TRUE(wait_for([&] { return dsp.memory().get(dsp56k::MemArea_X, 0x10) == 2; }, std::chrono::seconds(30)));

  std::atomic<bool> done{false};
  uint8_t byte = 0xFF;
  std::thread uc([&] {
    byte = host.read8(mc68k::Hdi08::TxH);
    done = true;
  });
  const bool waits = wait_for([&] { return done.load() || hw.ucWaitsForDsp(); }, std::chrono::seconds(30));
  const bool returnedEarly = done.load();
  // the interrupt goes on: it sends its word and returns
  dsp.memory().set(dsp56k::MemArea_X, 0x11, 1);
  const bool returned = wait_for([&] { return done.load(); }, std::chrono::seconds(30));
  if (!returned) hw.requestUcTermination();  // lets the waiting read go
  uc.join();
  ASSERT_TRUE(waits);
  EXPECT_FALSE(returnedEarly) << "the read did not wait for the interrupt";
  ASSERT_TRUE(returned) << "the read still waits after the interrupt returned";
  EXPECT_EQ(byte, 0x12) << "the read gives the word the interrupt sent";
  EXPECT_EQ(host.read8(mc68k::Hdi08::TxM), 0x34);
  EXPECT_EQ(host.read8(mc68k::Hdi08::TxL), 0x56);
}

struct Model {
  std::vector<mqLib::State::SysEx> sent;
  mqLib::State state{[this](const mqLib::State::SysEx& m) { sent.push_back(m); }};
  mqLib::State::Replies replies;
  bool in(const mqLib::State::SysEx& m) {
    replies.clear();
    return state.receive(replies, m, wLib::State::Origin::External);
  }
};

mqLib::State::SysEx global(uint8_t playMode) {
  mqLib::State::SysEx g{0xF0, 0x3E, 0x10, 0x00, 0x14, 0x31};
  g.resize(205, 0);
  g[5 + 21] = playMode;
  g.push_back(0);
  g.push_back(0xF7);
  return g;
}

mqLib::State::SysEx single(uint8_t buffer, uint8_t number) {
  mqLib::State::SysEx s{0xF0, 0x3E, 0x10, 0x00, 0x10, buffer, number, 0x01};
  s.resize(390, 0x22);
  s.push_back(0);
  s.push_back(0xF7);
  return s;
}

TEST(MqState, ParametersRequestsAndPlayMode) {
  Model m;
  m.in(global(0));
  EXPECT_TRUE(m.in(single(0x20, 0)));
  // a parameter request answered with the stored value, one byte longer
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x10, 0x00, 0x30, 0x00, 0x00, 0x05, 0xF7}));
  ASSERT_EQ(m.replies.size(), 1u);
  EXPECT_EQ(m.replies[0], (mqLib::State::SysEx{0xF0, 0x3E, 0x10, 0x00, 0x30, 0x00, 0x00, 0x05, 0x22, 0xF7}));
  EXPECT_FALSE(m.in({0xF0, 0x3E, 0x10, 0x00, 0x30, 0x00, 0x03, 0x00, 0xF7}));  // index 384: beyond
  // the play mode changed by a global parameter: the model asks for the sound now playing
  m.sent.clear();
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x10, 0x00, 0x24, 0x00, 21, 0x01, 0xF7}));
  ASSERT_EQ(m.sent.size(), 2u);
  EXPECT_EQ(m.sent[0], (mqLib::State::SysEx{0xF0, 0x3E, 0x10, 0x7F, 0x00, 0x30, 0x00, 0xF7}));
  EXPECT_EQ(m.state.takeOwnRequests().size(), 1u);
  EXPECT_TRUE(m.state.takeOwnRequests().empty());
  EXPECT_TRUE(m.state.isMultiMode());
  // a program change after bank 96 asks for the multi in multi mode
  synthLib::SMidiEvent cc(synthLib::MidiEventSource::Host, synthLib::M_CONTROLCHANGE, 32, 96);
  synthLib::SMidiEvent pc(synthLib::MidiEventSource::Host, synthLib::M_PROGRAMCHANGE, 3, 0);
  m.sent.clear();
  EXPECT_FALSE(m.state.receive(m.replies, cc, wLib::State::Origin::External));
  EXPECT_FALSE(m.state.receive(m.replies, pc, wLib::State::Origin::External));
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0][4], 0x01);
}

// What the model holds but does not count: a single whose first data byte
// is not 1 and a global dump whose parameter 0 is not 0x31 are requested
// from the firmware and left out of the saved state.
TEST(MqState, StoredButAbsentDumpsAreAskedForAndNotSaved) {
  Model m;
  auto unset = single(0x20, 0);
  unset[7] = 0x00;
  EXPECT_TRUE(m.in(unset));
  auto foreign = global(0);
  foreign[5] = 0x30;
  EXPECT_TRUE(m.in(foreign));
  m.sent.clear();
  for (const mqLib::State::SysEx& request :
       {mqLib::State::SysEx{0xF0, 0x3E, 0x10, 0x00, 0x00, 0x20, 0x00, 0xF7}, mqLib::State::SysEx{0xF0, 0x3E, 0x10, 0x00, 0x04, 0xF7}}) {
    EXPECT_TRUE(m.in(request));
    EXPECT_TRUE(m.replies.empty()) << int(request[4]);
    ASSERT_FALSE(m.sent.empty()) << int(request[4]);
    EXPECT_EQ(m.sent.back(), request) << int(request[4]);
  }
  std::vector<uint8_t> blob;
  EXPECT_FALSE(m.state.getState(blob, synthLib::StateType::Current));
  EXPECT_TRUE(blob.empty());
  // a parameter of a sound that never passed is the firmware's to answer
  Model fresh;
  EXPECT_FALSE(fresh.in({0xF0, 0x3E, 0x10, 0x00, 0x30, 0x00, 0x00, 0x05, 0xF7}));
  EXPECT_TRUE(fresh.replies.empty());
}

// The play mode decides where a single parameter change goes and what the
// saved state holds; program changes after a bank select ask the firmware
// for the sound now playing only where that bank plays.
TEST(MqState, PlayModeTargetsProgramChangesAndSavedSingles) {
  using SysEx = mqLib::State::SysEx;
  const auto change = [](uint8_t instrument, uint8_t index, uint8_t value) {
    return SysEx{0xF0, 0x3E, 0x10, 0x00, 0x20, instrument, 0x00, index, value, 0xF7};
  };
  // multi mode: instruments 0-15, then the 32 further singles, beyond them nothing
  {
    Model m;
    m.in(global(1));
    m.in(single(0x30, 20));
    m.in(single(0x30, 0));
    EXPECT_TRUE(m.in(change(20, 3, 0x55)));
    EXPECT_EQ((*m.state.getSingle(0x30, 20))[7 + 3], 0x55);
    EXPECT_FALSE(m.in(change(50, 3, 0x66)));
    EXPECT_TRUE(m.in(change(0, 4, 0x44)));
    EXPECT_EQ((*m.state.getSingle(0x30, 0))[7 + 4], 0x44);
    // one byte short, the F7 where the value belongs: refused; the request of that length is answered
    const SysEx shortChange{0xF0, 0x3E, 0x10, 0x00, 0x20, 0x00, 0x00, 0x04, 0xF7};
    EXPECT_FALSE(m.in(shortChange));
    EXPECT_EQ((*m.state.getSingle(0x30, 0))[7 + 4], 0x44);
    SysEx request = shortChange;
    request[4] = 0x30;
    EXPECT_TRUE(m.in(request));
    ASSERT_EQ(m.replies.size(), 1u);
    EXPECT_EQ(m.replies[0], (SysEx{0xF0, 0x3E, 0x10, 0x00, 0x30, 0x00, 0x00, 0x04, 0x44, 0xF7}));
  }
  // single mode: whatever the instrument byte, the edit buffer
  {
    Model m;
    m.in(global(0));
    m.in(single(0x20, 0));
    EXPECT_TRUE(m.in(change(50, 2, 0x33)));
    EXPECT_EQ((*m.state.getSingle(0x20, 0))[7 + 2], 0x33);
  }
  // the saved singles: single mode the edit buffer and instruments 1-15, multi mode instruments 0-15
  for (const uint8_t playMode : {0, 1}) {
    Model m;
    m.in(global(playMode));
    m.in(single(0x20, 0));
    // in single mode number 0 of the instrument buffers is the edit buffer itself
    for (uint8_t i = playMode == 0 ? 1 : 0; i < 16; ++i) {
      SysEx s = single(0x30, i);
      s[8] = uint8_t(0x40 + i);  // tells the instruments apart
      m.in(s);
    }
    std::vector<uint8_t> blob;
    ASSERT_TRUE(m.state.getState(blob, synthLib::StateType::Current));
    std::vector<std::vector<uint8_t>> messages;
    synthLib::MidiToSysex::splitMultipleSysex(messages, blob, false);
    std::vector<int> singles;  // -1 the edit buffer, else the instrument
    for (const auto& msg : messages)
      if (msg[4] == 0x10) singles.push_back(msg[8] == 0x22 ? -1 : msg[8] - 0x40);
    std::vector<int> expected;
    if (playMode == 0) expected.push_back(-1);
    for (int i = playMode == 0 ? 1 : 0; i < 16; ++i) expected.push_back(i);
    EXPECT_EQ(singles, expected) << "play mode " << int(playMode);
  }
  struct Case {
    uint8_t playMode, bank;
    int requested;  // the command asked for, or -1
  };
  for (const Case c : {Case{0, 1, 0x00}, Case{1, 1, -1}, Case{1, 96, 0x01}, Case{0, 96, -1}, Case{0, 3, -1}, Case{0, 66, 0x00}}) {
    Model m;
    m.in(global(c.playMode));
    m.sent.clear();
    const synthLib::SMidiEvent cc(synthLib::MidiEventSource::Host, synthLib::M_CONTROLCHANGE, 32, c.bank);
    const synthLib::SMidiEvent pc(synthLib::MidiEventSource::Host, synthLib::M_PROGRAMCHANGE, 5, 0);
    EXPECT_FALSE(m.state.receive(m.replies, cc, wLib::State::Origin::External));
    EXPECT_FALSE(m.state.receive(m.replies, pc, wLib::State::Origin::External));
    const auto own = m.state.takeOwnRequests();
    if (c.requested < 0) {
      EXPECT_TRUE(m.sent.empty()) << "mode " << int(c.playMode) << " bank " << int(c.bank);
      EXPECT_TRUE(own.empty());
      continue;
    }
    ASSERT_EQ(m.sent.size(), 1u) << "mode " << int(c.playMode) << " bank " << int(c.bank);
    EXPECT_EQ(m.sent[0], (SysEx{0xF0, 0x3E, 0x10, 0x7F, uint8_t(c.requested), 0x20, 0x00, 0xF7}));
    EXPECT_EQ(own, m.sent);
  }
  // a play-mode change to the value already stored asks for nothing
  Model m;
  m.in(global(1));
  m.sent.clear();
  EXPECT_TRUE(m.in({0xF0, 0x3E, 0x10, 0x00, 0x24, 0x00, 21, 0x01, 0xF7}));
  EXPECT_EQ(m.sent.size(), 1u) << "only the change itself, forwarded";
  EXPECT_TRUE(m.state.takeOwnRequests().empty());
}

// The per-kind steps alone: the stores and changes send nothing, the dump
// and change steps forward what came from outside, the request step answers
// from the copy or forwards.
TEST(MqState, PerKindStepsStoreForwardAndAnswerAsReceiveDoes) {
  using SysEx = mqLib::State::SysEx;
  using Type = mqLib::State::DumpType;
  Model m;
  const SysEx g = global(0);
  EXPECT_FALSE(m.state.parseGlobalDump(SysEx(g.begin(), g.end() - 2)));
  EXPECT_TRUE(m.state.parseGlobalDump(g));
  EXPECT_TRUE(m.state.parseSingleDump(single(0x20, 0)));
  EXPECT_FALSE(m.state.parseSingleDump(single(0x03, 0))) << "no such buffer";
  const SysEx change{0xF0, 0x3E, 0x10, 0x00, 0x20, 0x00, 0x00, 0x02, 0x11, 0xF7};
  EXPECT_TRUE(m.state.modifySingle(change));
  const SysEx request{0xF0, 0x3E, 0x10, 0x00, 0x30, 0x00, 0x00, 0x02, 0xF7};
  EXPECT_EQ(m.state.getSingleParameter(request), std::optional<uint8_t>(0x11));
  EXPECT_EQ(m.state.getMultiParameter({0xF0, 0x3E, 0x10, 0x00, 0x31, 0x00, 0x02, 0xF7}), std::nullopt) << "no multi";
  EXPECT_TRUE(m.sent.empty());
  // the play mode changed alone still asks for the sound now playing
  EXPECT_TRUE(m.state.modifyGlobal({0xF0, 0x3E, 0x10, 0x00, 0x24, 0x00, 21, 0x01, 0xF7}));
  ASSERT_EQ(m.sent.size(), 1u);
  EXPECT_EQ(m.sent[0], (SysEx{0xF0, 0x3E, 0x10, 0x7F, 0x00, 0x30, 0x00, 0xF7}));
  m.sent.clear();
  // the steps that forward: a message from outside, and one from the firmware, which is not sent back
  SysEx multiEdit{0xF0, 0x3E, 0x10, 0x00, 0x11, 0x20, 0x00};
  multiEdit.resize(391, 0x05);
  multiEdit.push_back(0);
  multiEdit.push_back(0xF7);
  for (const auto origin : {wLib::State::Origin::External, wLib::State::Origin::Device}) {
    const bool outside = origin == wLib::State::Origin::External;
    m.sent.clear();
    m.replies.clear();
    ASSERT_FALSE(m.state.receive(m.replies, SysEx{0xF0, 0x3E, 0x10, 0x00, 0x03, 0xF7}, origin)) << "records the origin";
    EXPECT_TRUE(m.state.parseDump(Type::Multi, multiEdit));
    EXPECT_TRUE(m.state.modifyDump(Type::Multi, {0xF0, 0x3E, 0x10, 0x00, 0x21, 0x00, 0x03, 0x09, 0xF7}));
    EXPECT_TRUE(m.state.getDump(Type::Drum, m.replies, {0xF0, 0x3E, 0x10, 0x00, 0x02, 0x20, 0x00, 0xF7}));
    EXPECT_TRUE(m.replies.empty());
    EXPECT_EQ(m.sent.size(), outside ? 3u : 0u);
    EXPECT_TRUE(m.state.getDump(Type::Multi, m.replies, {0xF0, 0x3E, 0x10, 0x00, 0x01, 0x20, 0x00, 0xF7}));
    ASSERT_EQ(m.replies.size(), 1u);
    EXPECT_EQ(m.replies[0][7 + 3], 0x09);
    EXPECT_TRUE(m.state.requestDumpParameter(Type::Multi, m.replies, {0xF0, 0x3E, 0x10, 0x00, 0x31, 0x00, 0x03, 0xF7}));
    ASSERT_EQ(m.replies.size(), 2u);
    EXPECT_EQ(m.replies[1], (SysEx{0xF0, 0x3E, 0x10, 0x00, 0x31, 0x00, 0x03, 0x09, 0xF7}));
    EXPECT_EQ(m.sent.size(), outside ? 3u : 0u) << "answers are not forwarded";
  }
}

TEST(MqState, SavedStateReadsBackAndRefusesHighBytes) {
  Model m;
  m.in(global(0));
  m.in(single(0x20, 0));
  auto bad = single(0x20, 0);
  bad[200] = 0xA0;
  EXPECT_FALSE(m.in(bad));
  std::vector<uint8_t> blob;
  ASSERT_TRUE(m.state.getState(blob, synthLib::StateType::Current));
  EXPECT_EQ(blob.size(), 207u + 392u);
  Model other;
  ASSERT_TRUE(other.state.setState(blob, synthLib::StateType::Current));
  ASSERT_FALSE(other.sent.empty());
  EXPECT_EQ(other.sent.back(), (mqLib::State::SysEx{0xF0, 0x3E, 0x10, 0x7F, 0x24, 0x00, 0x15, 0x00, 0xF7}));
  std::vector<uint8_t> again;
  other.state.getState(again, synthLib::StateType::Current);
  EXPECT_EQ(again, blob);
  // a state without its global dump leaves the play mode single as well
  Model bare;
  const auto edit = single(0x20, 0);
  ASSERT_TRUE(bare.state.setState(std::vector<uint8_t>(edit.begin(), edit.end()), synthLib::StateType::Current));
  ASSERT_FALSE(bare.sent.empty());
  EXPECT_EQ(bare.sent.back(), (mqLib::State::SysEx{0xF0, 0x3E, 0x10, 0x7F, 0x24, 0x00, 0x15, 0x00, 0xF7}));
  std::vector<uint8_t> data;
  mqLib::State::createSequencerMultiData(data);
  ASSERT_EQ(data.size(), 384u);
  EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 32), "From ZQV with <3");
  EXPECT_EQ(data[32 + 22 * 15 + 2], 17);
  auto named = single(0x20, 0);
  EXPECT_TRUE(mqLib::State::setSingleName(named, "Bass"));
  EXPECT_TRUE(mqLib::State::setCategory(named, "Ld"));
  EXPECT_EQ(std::string(named.begin() + 370, named.begin() + 390), "Bass            Ld  ");
}

}  // namespace
