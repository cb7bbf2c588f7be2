// The KD-7521 board's bus devices: key matrix port, analog inputs through the
// H8's A/D converter, page multiplexer, key scanner, LCD and the catch-all.
#include "kdLib/kdDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baseLib/logging.hpp"
#include "h8300h/machine.h"

namespace {

using kdLib::devices::CatchAllDevice;
using kdLib::devices::Faders;
using kdLib::devices::KeyScanner;
using kdLib::devices::LineMux;
using kdLib::devices::Port;

// Collects the console log while it lives.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    // The callback holds a pointer to this object, so it must be taken out again before the object
    // goes.
    Logging::setLogFunc([this](const std::string& l) { lines.push_back(l); });
  }
  ~LogCapture() { Logging::setLogFunc({}); }
};

// A device that remembers its accesses and answers with its tag.
struct Probe : emu::Device {
  uint8_t tag;
  std::vector<uint32_t> reads, writes;
  explicit Probe(uint8_t t) : tag(t) {}
  uint8_t read8(uint32_t a) override {
    reads.push_back(a);
    return tag;
  }
  // Only the address is kept, since the tests ask where an access went and not what it carried.
  void write8(uint32_t a, uint8_t) override { writes.push_back(a); }
};

TEST(KdPort, KeyMatrixRows) {
  struct Case {
    const char* name;
    uint32_t rows;
    uint32_t key;
    uint8_t select;
    uint8_t expected;  // the row read at 0xFFFFD6 after pressing the key
  };
  // Key k sits in row k / 8 at bit k % 8, and a pressed key reads as 0: key 67 is row 8 bit 3, so
  // 0xFF becomes 0xF7. The select wraps at the number of rows, but a key beyond them is dropped.
  // If key 64 wrapped onto key 0 of an 8-row matrix, row 0 would read 0xFE.
  const Case cases[] = {
      {"JP-8000 key 67 is row 8 bit 3", 32, 67, 8, 0xF7},
      {"JP-8000 key 255 is row 31 bit 7", 32, 255, 31, 0x7F},
      {"JP-8000 row select above 31 wraps", 32, 255, 63, 0x7F},
      {"JP-8080 key 64 is beyond its rows", 8, 64, 0, 0xFF},
      {"JP-8080 row select wraps at 8", 8, 5, 8 + 0, 0xDF},
      {"JP-8080 key 63 read through select 15", 8, 63, 15, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Port port(c.rows);
    port.press(c.key, true);
    port.write8(0xFFFFD3, c.select);
    // The select reads back as written, such as 63, though only its wrapped value picks the row.
    EXPECT_EQ(port.read8(0xFFFFD3), c.select);
    EXPECT_EQ(port.read8(0xFFFFD6), c.expected);
    port.press(c.key, false);
    EXPECT_EQ(port.read8(0xFFFFD6), 0xFF);
  }
  Port port(32);
  // Keys 3 and 9 lie in rows 0 and 1, so releaseAll has to clear more than the selected row.
  port.press(3, true);
  port.press(9, true);
  port.releaseAll();
  for (uint8_t r = 0; r < 32; ++r) {
    port.write8(0xFFFFD3, r);
    EXPECT_EQ(port.read8(0xFFFFD6), 0xFF) << int(r);
  }
  port.write8(0xFFFFD4, 0x5A);
  // Reading this address returns the key row and not the byte written, so the stored byte is
  // checked through the member.
  port.write8(0xFFFFD6, 0xA5);
  EXPECT_EQ(port.read8(0xFFFFD4), 0x5A);
  EXPECT_EQ(port.m_regD6, 0xA5);
  // Key 0 is held across the reset. The select returns to row 0, where a key still down would read
  // 0xFE.
  port.press(0, true);
  port.reset();
  EXPECT_EQ(port.m_regD3 | port.m_regD4 | port.m_regD6, 0);
  EXPECT_EQ(port.read8(0xFFFFD6), 0xFF);
}

TEST(KdPort, TimingPatternOutput) {
  struct Case {
    uint16_t value, mask;
    uint8_t d3, d6;  // starting from d3 = 0xC3 and d6 = 0x3C
  };
  // The low byte goes to D3 and the high byte to D6, and only bits set in the mask are replaced.
  // With mask 0x0F0F, D3 keeps its upper C and takes the 4 of 0x34, giving 0xC4; D6 keeps its 3
  // and takes the 2 of 0x12, giving 0x32.
  const Case cases[] = {
      {0x1234, 0x00FF, 0x34, 0x3C}, {0x1234, 0xFF00, 0xC3, 0x12},
      {0x1234, 0x0F0F, 0xC4, 0x32}, {0xFFFF, 0x0000, 0xC3, 0x3C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value << "/" << c.mask);
    Port port(32);
    port.m_regD3 = 0xC3;
    port.m_regD6 = 0x3C;
    port.setTpcOutput(c.value, c.mask);
    EXPECT_EQ(port.m_regD3, c.d3);
    EXPECT_EQ(port.m_regD6, c.d6);
  }
}

// The A/D result of a channel as the firmware reads it: the high byte holds
// bits 9-2, the low byte bits 1-0 in its top two bits.
int convert(Faders& f, unsigned channel) {
  // Channels 0-3 and 4-7 share four result register pairs, so the group has to be chosen before
  // the read. Channel 5 sets bit 2 here and is read at 0xFFFFE2.
  f.write8(0xFFFFE8, channel & 4 ? 0x04 : 0x00);
  const uint32_t reg = 0xFFFFE0 + 2 * (channel & 3);
  // For 777 the high byte is 0xC2 and the low byte 0x40: 776 | 1.
  return f.read8(reg) << 2 | f.read8(reg + 1) >> 6;
}

TEST(KdFaders, ChannelsThroughTheConverter) {
  struct Case {
    const char* name;
    bool rack;
    uint8_t select;
    unsigned channel;
    uint32_t input;
  };
  // The input comes from a table and cannot be computed as channel * 8 + select: channel 5 with
  // select 5 is input 44, not 45. The boards' tables differ too, as select 7 on channel 7 shows
  // with 63 and 62.
  const Case cases[] = {
      {"keyboard select 5 channel 5", false, 5, 5, 44}, {"rack select 5 channel 5", true, 5, 5, 44},
      {"keyboard select 7 channel 7", false, 7, 7, 63}, {"rack select 7 channel 7", true, 7, 7, 62},
      {"keyboard select 4 channel 1", false, 4, 1, 8},  {"rack select 3 channel 1", true, 3, 1, 8},
      {"keyboard select 2 channel 0", false, 2, 0, 0},  {"select bits above 2 ignored", false, 0xFA, 2, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h8300h::Machine machine(4);
    Faders f(machine, c.rack ? Faders::rackChannels() : Faders::keyboardChannels());
    // Inputs rest at mid-scale until they are set, here with the select not yet written.
    EXPECT_EQ(convert(f, c.channel), 512);
    f.write8(0xFFFFCB, c.select);
    EXPECT_EQ(f.read8(0xFFFFCB), c.select);
    f.setFader(c.input, 777);
    EXPECT_EQ(convert(f, c.channel), 777);
    f.setFader(c.input, 512);
    EXPECT_EQ(convert(f, c.channel), 512);
  }
}

TEST(KdFaders, ValuesAreClampedToTenBits) {
  struct Case {
    uint32_t input;
    int32_t value;
    int32_t stored;  // read back from input & 63
  };
  // Values are clamped to 0..1023, but an input number above 63 is ignored on writing. It must not
  // wrap: 64 would otherwise put 100 into input 0, which has to stay at 512.
  const Case cases[] = {{0, 2000, 1023}, {0, -5, 0}, {10, 1023, 1023}, {63, 1, 1}, {64, 100, 512}, {127, 0, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " <- " << c.value);
    h8300h::Machine machine(4);
    Faders f(machine, Faders::keyboardChannels());
    f.setFader(c.input, c.value);
    EXPECT_EQ(f.value(c.input), c.stored);
    for (uint32_t i = 0; i < 64; ++i)
      if (i != (c.input & 63)) {
        EXPECT_EQ(f.value(i), 512) << i;
      }
  }
  h8300h::Machine machine(4);
  Faders f(machine, Faders::keyboardChannels());
  f.write8(0xFFFFCB, 3);
  f.reset();
  EXPECT_EQ(f.read8(0xFFFFCB), 0);
}

TEST(KdLineMux, FirstEntryHoldingTheAddressTakesIt) {
  Probe scanner(0x11), lcd(0x22), overlap(0x33), fallback(0x44);
  LineMux mux(&fallback);
  mux.add(0x600000, 4, &scanner);
  mux.add(0x600004, 2, &lcd);
  mux.add(0x600000, 8, &overlap);
  struct Case {
    uint32_t address;
    uint8_t tag;
  };
  // The overlapping entry was added last, so it gets only 0x600006 and 0x600007, which the first
  // two leave free. An entry's end is exclusive: 0x600008 goes to the fallback.
  const Case cases[] = {{0x600000, 0x11}, {0x600003, 0x11}, {0x600004, 0x22}, {0x600005, 0x22},
                        {0x600006, 0x33}, {0x600007, 0x33}, {0x600008, 0x44}, {0x5FFFFF, 0x44}};
  for (const Case& c : cases) EXPECT_EQ(mux.read8(c.address), c.tag) << std::hex << c.address;
  // A 16-bit read splits into two bytes, each routed by itself.
  EXPECT_EQ(mux.read16(0x600003), 0x1122);
  // The lower address supplies the high byte, even where the word runs off the last entry into the
  // fallback.
  EXPECT_EQ(mux.read16(0x600007), 0x3344);
  mux.write8(0x600005, 1);
  mux.write8(0x600009, 1);
  // Devices receive the full bus address, not an offset into their entry.
  EXPECT_EQ(lcd.writes, std::vector<uint32_t>{0x600005});
  EXPECT_EQ(fallback.writes, std::vector<uint32_t>{0x600009});
}

TEST(KdCatchAll, LogsEachAddressOnce) {
  LogCapture log;
  CatchAllDevice all;
  all.write8(0x123456, 9);
  // This address was already logged by the write, and reads and writes share one memory of seen
  // addresses, so no line is added.
  EXPECT_EQ(all.read8(0x123456), 0);
  EXPECT_EQ(all.read8(0x800000), 0);
  all.write8(0x00ABCD, 1);
  all.write8(0x00ABCD, 2);
  // The scanner accepts writes and reads 0 without logging, so the count below stays at three.
  KeyScanner scanner;
  scanner.write8(0x600003, 0xFF);
  EXPECT_EQ(scanner.read8(0x600003), 0);
  // The loop indexes three lines, so a shorter log has to end the test here.
  ASSERT_EQ(log.lines.size(), 3u);
  const char* tails[] = {"Unmapped write at 123456", "Unmapped read at 800000", "Unmapped write at 00abcd"};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& l = log.lines[i];
    EXPECT_NE(l.find("@"), std::string::npos) << l;
    // A line shorter than its tail would make the subtraction below wrap around and substr throw.
    ASSERT_GE(l.size(), std::string(tails[i]).size());
    EXPECT_EQ(l.substr(l.size() - std::string(tails[i]).size()), tails[i]);
  }
}

TEST(KdLcd, AddressBitZeroSelectsTheDataRegister) {
  struct Case {
    const char* name;
    uint32_t base;  // the LCD's first address on the board
  };
  const Case cases[] = {{"JP-8000", 0x600004}, {"JP-8080", 0x41C004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kdLib::Lcd lcd;
    for (uint8_t ins : {0x38, 0x0C, 0x01, 0x80}) lcd.write8(c.base, ins);  // two lines, display on, clear, home
    for (char ch : std::string("JP")) lcd.write8(c.base + 1, uint8_t(ch));
    // The instruction 0x80 with address 0x40, where the controller's second line begins.
    lcd.write8(c.base, 0xC0);  // second line
    lcd.write8(c.base + 1, uint8_t('8'));
    // Bit 7 of this read is the controller's busy flag, so 0 tells the firmware it may go on.
    EXPECT_EQ(lcd.read8(c.base), 0);
    // Two lines of 20 characters with no terminator, hence the explicit lengths below. The blanks
    // after the text come from the clear instruction.
    char text[40];
    lcd.controller().copyVisibleDdRam(text);
    EXPECT_EQ(std::string(text, 20), "JP" + std::string(18, ' '));
    EXPECT_EQ(std::string(text + 20, 20), "8" + std::string(19, ' '));
    EXPECT_TRUE(lcd.controller().isDisplayOn());
  }
}

}  // namespace
