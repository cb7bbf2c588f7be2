// The character LCD controller: instruction set, DD RAM layouts and address
// steps, CG RAM, the display window with its shift and following, the
// change notifications and the 20 x 2 panel's text copy.
#include <gtest/gtest.h>

#include <string>

#include "hardwareLib/hd44780.h"

namespace {

// Drives the controller through exec with raw instruction and data bytes, and reads the result
// back through its getters, change counter and callbacks. Counted supplies a 20 x 2 controller
// whose three callbacks each bump their own number, so a test can tell a visible change, a CG RAM
// change and an address move apart. The callbacks hold this object's address, so a Counted has to
// stay where it was built. The PanelLcd tests use hwLib::LCD instead and compare its text copy.
struct Counted {
  hwLib::Hd44780 lcd{20, 2};
  int display = 0, cg = 0, cursor = 0;
  Counted() {
    lcd.setOnDisplayChanged([this] { ++display; });
    lcd.setOnCgRamChanged([this] { ++cg; });
    lcd.setOnCursorChanged([this] { ++cursor; });
  }
  void cmd(uint8_t c) { lcd.exec(false, false, c); }
  void data(uint8_t d) { lcd.exec(true, false, d); }
};

// The copy is one run without a separator: 20 characters of the upper row, then the lower row from
// index 20.
std::string text(const hwLib::LCD& l) { return std::string(l.getText().begin(), l.getText().end()); }

TEST(Hd44780, AddressStepsOfBothLayouts) {
  struct Case {
    bool twoLines, up;
    uint8_t from, to;
  };
  // With two lines the addresses run 0x00 to 0x27, then 0x40 to 0x67; with one line they run 0x00
  // to 0x4F. The same step up from 0x27 therefore gives 0x40 in one layout and 0x28 in the other.
  const Case cases[] = {
      {true, true, 0x27, 0x40}, {true, true, 0x67, 0x00}, {true, false, 0x40, 0x27}, {true, false, 0x00, 0x67},
      {true, true, 0x10, 0x11}, {false, true, 0x4F, 0x00}, {false, false, 0x00, 0x4F}, {false, true, 0x27, 0x28},
  };
  for (const Case& k : cases) {
    Counted c;
    // The layout has to be set before the step, because it decides where a line ends. Bit 3
    // selects it: 0x38 is two lines, 0x30 is one.
    c.cmd(k.twoLines ? 0x38 : 0x30);
    c.cmd(uint8_t(0x80 | k.from));
    c.lcd.advanceDdAddr(k.up);
    EXPECT_EQ(c.lcd.ddAddress(), k.to) << int(k.from) << (k.up ? " up" : " down");
  }
}

TEST(Hd44780, WriteToAGapStoresNothingButAdvances) {
  Counted c;
  c.cmd(0x38);
  // 0x30 lies between the end of the first line, 0x27, and the start of the second, 0x40, so no
  // character cell belongs to it.
  c.cmd(0x80 | 0x30);
  const uint64_t before = c.lcd.changeCounter();
  c.data('X');
  EXPECT_EQ(c.lcd.ddAddress(), 0x31);
  EXPECT_EQ(c.lcd.changeCounter(), before);
  // All 40 columns of both lines are checked, not just the 20 in the window, so a stray write to a
  // hidden cell would show too.
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t col = 0; col < 40; ++col) EXPECT_EQ(c.lcd.getCharacter(r, col), ' ');
}

TEST(Hd44780, SameCharacterIsNoVisibleChange) {
  Counted c;
  c.cmd(0x38);
  c.cmd(0x80);
  c.data(' ');
  EXPECT_EQ(c.display, 0);
  EXPECT_EQ(c.cg, 0);
  EXPECT_EQ(c.cursor, 1);  // the write still moved the address
  // This total runs from construction, so it includes whatever the two set-up instructions
  // counted.
  EXPECT_EQ(c.lcd.changeCounter(), 1u);
}

TEST(Hd44780, SecondLineAndVisibleText) {
  Counted c;
  c.cmd(0x38);
  c.cmd(0x0C);
  // 0xC0 is the set-address bit 0x80 plus 0x40, the start of the second line; five characters
  // later the address is 0x45.
  c.cmd(0xC0);
  for (char ch : std::string("Hello")) c.data(uint8_t(ch));
  EXPECT_EQ(c.lcd.getCharacter(1, 0), 'H');
  EXPECT_EQ(c.lcd.getVisibleCharacter(1, 4), 'o');
  // Row 2 is past the last row, and the answer is a space.
  EXPECT_EQ(c.lcd.getVisibleCharacter(2, 0), ' ');
  EXPECT_EQ(c.lcd.ddAddress(), 0x45);
  EXPECT_TRUE(c.lcd.isDisplayOn());
}

TEST(Hd44780, DisplayShiftInstructions) {
  struct Case {
    uint8_t cmd;
    uint32_t shift;
  };
  // The window start is kept modulo 40: 0x18 takes it from 0 to 1, and 0x1C from 0 back to 39.
  for (const Case& k : {Case{0x18, 1}, Case{0x1C, 39}}) {
    Counted c;
    c.cmd(0x38);
    const int before = c.display;
    c.cmd(k.cmd);
    EXPECT_EQ(c.lcd.displayShift(), k.shift);
    EXPECT_EQ(c.display, before + 1);
  }
  // cursor shift moves the address only
  Counted c;
  c.cmd(0x38);
  c.cmd(0x14);
  EXPECT_EQ(c.lcd.ddAddress(), 1);
  // Two steps back from 1 pass 0 and wrap to 0x67, the end of the second line.
  c.cmd(0x10);
  c.cmd(0x10);
  EXPECT_EQ(c.lcd.ddAddress(), 0x67);
}

TEST(Hd44780, ClearAllSpacesNotifiesWithoutCounting) {
  Counted c;
  c.cmd(0x38);
  const uint64_t before = c.lcd.changeCounter();
  c.cmd(0x01);
  // Clearing a blank display still calls back. As the total is 1, the function set before it
  // called nothing.
  EXPECT_EQ(c.display, 1);
  EXPECT_EQ(c.lcd.changeCounter(), before);
  c.data('A');
  c.cmd(0x01);
  EXPECT_EQ(c.lcd.getCharacter(0, 0), ' ');
  // One count is for the 'A' and one for the clear that removed it; the first clear found only
  // spaces and added none.
  EXPECT_EQ(c.lcd.changeCounter(), before + 2);
}

TEST(Hd44780, CgRam) {
  Counted c;
  c.cmd(0x48);  // character 1, row 0
  // A status read answers 0x100 with the address in the low bits, here 8, which is character 1
  // times 8 rows plus row 0.
  EXPECT_EQ(c.lcd.exec(false, true, 0), 0x108u);
  c.data(0xFF);
  c.data(0x0A);
  EXPECT_EQ(c.cg, 2);
  // Only the low five bits of a row are kept, so 0xFF becomes 0x1F.
  EXPECT_EQ(c.lcd.cgRam()[8], 0x1F);
  // Rows are packed a byte each with row 0 lowest: 0x1F from row 0 and 0x0A from row 1 give
  // 0x0A1F.
  EXPECT_EQ(c.lcd.getCgCharacter(1), 0x0A1Fu);
  std::array<uint8_t, 8> rows{};
  EXPECT_TRUE(c.lcd.getCgData(rows, 1));
  EXPECT_EQ(rows[1], 0x0A);
  // Characters run from 0 to 7. For 8 this getter returns false and getCgCharacter returns 0.
  EXPECT_FALSE(c.lcd.getCgData(rows, 8));
  EXPECT_EQ(c.lcd.getCgCharacter(8), 0u);
  // reading back walks the address too
  c.cmd(0x48);
  EXPECT_EQ(c.lcd.exec(true, true, 0), 0x11Fu);
  EXPECT_EQ(c.lcd.exec(true, true, 0), 0x10Au);
}

TEST(Hd44780, DataReadGivesTheCharacterAndAdvances) {
  Counted c;
  c.cmd(0x38);
  c.data('Q');
  // Writing 'Q' moved the address to 1, so it is set back before the read.
  c.cmd(0x80);
  EXPECT_EQ(c.lcd.exec(true, true, 0), 0x100u | 'Q');
  EXPECT_EQ(c.lcd.ddAddress(), 1);
  c.cmd(0x80 | 0x30);
  EXPECT_EQ(c.lcd.exec(true, true, 0), 0x100u | ' ');
}

TEST(Hd44780, ShiftOnWriteMovesTheWindow) {
  Counted c;
  c.cmd(0x38);
  c.cmd(0x07);  // increment, shift
  c.data('a');
  c.data('b');
  // Each write moves the window along with the address, one step per character.
  EXPECT_EQ(c.lcd.displayShift(), 2u);
}

TEST(Hd44780, ResetKeepsGeometryAndCallbacks) {
  Counted c;
  c.cmd(0x38);
  c.cmd(0x0F);
  c.data('z');
  const uint64_t before = c.lcd.changeCounter();
  const int calls = c.display;
  c.lcd.reset();
  EXPECT_FALSE(c.lcd.isTwoLines());
  EXPECT_FALSE(c.lcd.isDisplayOn());
  EXPECT_EQ(c.lcd.getCharacter(0, 0), ' ');
  EXPECT_EQ(c.lcd.columns(), 20u);
  // Reset counts as a single change, though it alters text, layout and display state, and it calls
  // no display callback.
  EXPECT_EQ(c.lcd.changeCounter(), before + 1);
  EXPECT_EQ(c.display, calls);
  c.data('y');
  // The callback is still attached, and it runs even though reset left the display off.
  EXPECT_EQ(c.display, calls + 1);
}

TEST(Hd44780, NotificationsOfInstructionsAndReads) {
  // what each access calls and counts, from a two-line display that is on
  struct Case {
    const char* what;
    bool rs, read;
    uint8_t data;
    int display, cursor;
    uint64_t counted;
  };
  const Case cases[] = {
      {"nothing", false, false, 0x00, 0, 0, 0},
      {"display off", false, false, 0x08, 1, 1, 1},
      {"display control unchanged", false, false, 0x0C, 1, 0, 0},
      {"cursor on", false, false, 0x0E, 1, 1, 0},
      {"entry mode", false, false, 0x04, 0, 0, 0},
      {"cursor shift", false, false, 0x14, 0, 1, 0},
      {"display shift", false, false, 0x18, 1, 0, 1},
      {"status read", false, true, 0x00, 0, 0, 0},
      {"data read", true, true, 0x00, 0, 1, 0},
      {"new character", true, false, 'k', 1, 1, 1},
  };
  for (const Case& k : cases) {
    Counted c;
    c.cmd(0x38);
    c.cmd(0x0C);
    // Set-up calls are zeroed so the table holds only the access under test; the counter is
    // compared by difference.
    c.display = c.cursor = 0;
    const uint64_t before = c.lcd.changeCounter();
    c.lcd.exec(k.rs, k.read, k.data);
    EXPECT_EQ(c.display, k.display) << k.what;
    EXPECT_EQ(c.cursor, k.cursor) << k.what;
    EXPECT_EQ(c.lcd.changeCounter(), before + k.counted) << k.what;
  }

  // a read never moves the window, even with following on; a write outside it
  // does, by the shorter way round: position 34 lies 6 to the left of the
  // window at 0 and 15 to the right, so the window starts at 34
  Counted c;
  c.cmd(0x38);
  c.lcd.setFollowWindow(true);
  c.cmd(0x80 | 0x22);
  c.lcd.exec(true, true, 0);
  EXPECT_EQ(c.lcd.displayShift(), 0u);
  // The read advanced the address to 35, so it is set to 34 again for the write.
  c.cmd(0x80 | 0x22);
  c.data('z');
  EXPECT_EQ(c.lcd.displayShift(), 34u);
  EXPECT_EQ(c.lcd.getVisibleCharacter(0, 0), 'z');
  // writing backwards with the shift on moves the window down by one, modulo the line
  c.cmd(0x80);
  c.cmd(0x05);  // decrement, shift
  c.lcd.setFollowWindow(false);
  // Home comes after following is off and takes the window from 34 to 0; the write then steps it
  // to 39 and the address from 0 to 0x67.
  c.cmd(0x02);  // home: window 0
  c.data('y');
  EXPECT_EQ(c.lcd.displayShift(), 39u);
  EXPECT_EQ(c.lcd.ddAddress(), 0x67);
}

TEST(Hd44780, GeometryDefaultsAndLimits) {
  // Zero in either dimension gives 40 columns and 2 rows, and larger requests are cut to the same
  // size.
  hwLib::Hd44780 a(0, 0), b(99, 9);
  EXPECT_EQ(a.columns(), 40u);
  EXPECT_EQ(a.rows(), 2u);
  EXPECT_EQ(b.columns(), 40u);
  EXPECT_EQ(b.rows(), 2u);
}

TEST(PanelLcd, FollowsTheWindowAndKeepsTheText) {
  hwLib::LCD lcd;
  int changes = 0;
  lcd.setChangeCallback([&] { ++changes; });
  lcd.exec(false, false, 0x80);
  const std::string line = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  for (char ch : line) lcd.exec(true, false, uint8_t(ch));
  // The last character is at position 24, and a 20-wide window ending there starts at 5.
  EXPECT_EQ(lcd.displayShift(), 5u);
  EXPECT_EQ(text(lcd).substr(0, 20), line.substr(5, 20));
  // A blank lower row shows that the panel starts in the two-line layout, as one line would appear
  // on both rows.
  EXPECT_EQ(text(lcd).substr(20), std::string(20, ' '));
  EXPECT_GT(changes, 0);
  // writing far back to the left moves the window left
  lcd.exec(false, false, 0x80 | 0x01);
  lcd.exec(true, false, 'b');
  // Position 1 is 4 steps left of the window at 5 but 17 to the right going round, so the window
  // goes left.
  EXPECT_EQ(lcd.displayShift(), 1u);
  EXPECT_EQ(text(lcd)[0], 'b');
}

TEST(PanelLcd, OneLineLayoutShowsTheLineOnBothRows) {
  hwLib::LCD lcd;
  lcd.exec(false, false, 0x30);  // one line
  lcd.exec(false, false, 0x80);
  for (char ch : std::string("one line")) lcd.exec(true, false, uint8_t(ch));
  const std::string t = text(lcd);
  EXPECT_EQ(t.substr(0, 8), "one line");
  EXPECT_EQ(t.substr(20, 8), "one line");
}

}  // namespace
