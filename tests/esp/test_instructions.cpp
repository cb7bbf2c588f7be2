// Each class of instruction against expected results worked out by hand from
// the chip's arithmetic: operand, coefficient, shift, 30-bit accumulate,
// saturated and delayed accumulator reads, the skip window, jumps and stalls.
#include "esp_test.hpp"

#include <functional>
#include <vector>

namespace {

using namespace esp;
using esp_test::control;
using esp_test::presetA;
using esp_test::presetB;
using esp_test::word;
using Chip = Interpreter<0>;

// One program word and the step it goes to, counted from the start of its own core's program.
struct Placed {
  uint32_t step;
  uint32_t word;
};

// One row: the programs of both cores, the state to prepare, the number of clocks to run and one
// value to read afterwards. A row checks a single observation, so an instruction that both stores
// and accumulates appears twice. The setup may be null when the reset state is enough.
struct Case {
  const char* name;
  std::vector<Placed> core0;
  std::vector<Placed> core1;
  std::function<void(Chip&)> setup;
  uint32_t clocks;
  std::function<int64_t(const Chip&)> observe;
  int64_t expected;
};

// Core 0 is the one nearly every row looks at; core 1 mostly serves to compete for GRAM.
CoreState& c0(Chip& c) { return c.runtime->core[0]; }
const CoreState& c0(const Chip& c) { return c.runtime->core[0]; }

// Step i of a tag run adds 1 << i to B: operand 1 << (i + 7) at address 32 + i, coefficient 1, shift 7.
uint32_t tag(uint32_t i) { return word(4, 32 + i, 0, 1); }
// With these operands B becomes a bit map of the steps that ran: bit i is set when step i executed
// with its real operand. A run of steps 1, 2 and 10 leaves 2 + 4 + 1024. A step that is skipped
// over, or whose operand is forced to zero, leaves its bit clear.
void tagOperands(Chip& c) {
  for (uint32_t i = 0; i < 16; ++i) c0(c).iram[32 + i] = 1 << (i + 7);
}
// Appends tag steps from..to, both ends included, after the words in first. The ranges must not
// overlap, since a tag placed on the same step would overwrite the instruction under test when the
// words are loaded in order.
std::vector<Placed> tags(uint32_t from, uint32_t to, std::vector<Placed> first = {}) {
  for (uint32_t i = from; i <= to; ++i) first.push_back({i, tag(i)});
  return first;
}

// These read the live accumulators, not the delayed value that a store instruction sees.
auto accA = [](const Chip& c) { return int64_t(c0(c).accA); };
auto accB = [](const Chip& c) { return int64_t(c0(c).accB); };
// Both factories index the arrays directly, without adding the core's base. That holds for the
// table because its short runs end before the first ring advance; tests that go past a frame end
// must add the base.
auto iram0 = [](uint32_t a) { return [a](const Chip& c) { return int64_t(c0(c).iram[a]); }; };
auto gramAt = [](uint32_t a) { return [a](const Chip& c) { return int64_t(c.runtime->gram[a]); }; };

// Stores see A or B as it was three clocks earlier, so rows prepare them with presetA or presetB.
// Setting accA afterwards separates the live value from the delayed one: with 200 delayed and 10
// live, opcode 22 stores 200 and adds 200 x 64 >> 7 = 100, giving 110. The lag row shows the same
// thing in time: step 0 loads 8, steps 1 and 2 still store 77, and step 3 is the first to store 8.
const std::vector<Case>& cases() {
  // Some expected values worked through. Wrap: 0x7fffff x 127 >> 3 is 133169136, added to
  // 0x1fffffff is 670040047, less 2^30 is -403701777. Magnitude of a negative A inverts its bits,
  // so -0x100 becomes 255 and 255 x 64 >> 3 is 2040. Port 0x123456 gives coefficient 0x12, and
  // 0x10000 x 18 >> 7 is 9216; subop 6 then adds the lower part, 512 x 26 >> 7 = 104.
  static const std::vector<Case> table = {
      // Multiply-accumulate: (operand x coefficient) >> shift added to the accumulator.
      {"mac adds 0x100000 x 64 >> 7", {{0, word(0, 5, 0, 0x40)}}, {},
       [](Chip& c) { c0(c).iram[5] = 0x100000; c0(c).accA = 1000; }, 1, accA, 1000 + 0x80000},
      {"mac with load starts from zero", {{0, word(1, 5, 0, 0x40)}}, {},
       [](Chip& c) { c0(c).iram[5] = 0x100000; c0(c).accA = 1000; }, 1, accA, 0x80000},
      {"coefficient 0x80 is -128, shift code 3 is 3", {{0, word(1, 5, 3, 0x80)}}, {},
       [](Chip& c) { c0(c).iram[5] = 0x1000; }, 1, accA, -65536},
      {"shift code 1 shifts by 6, rounding down", {{0, word(1, 5, 1, 3)}}, {},
       [](Chip& c) { c0(c).iram[5] = 100; }, 1, accA, 4},
      {"negative products round towards minus infinity", {{0, word(1, 5, 1, 3)}}, {},
       [](Chip& c) { c0(c).iram[5] = -100; }, 1, accA, -5},
      {"address 2 reads the constant 0x400, not memory", {{0, word(1, 2, 0, 1)}}, {},
       [](Chip& c) { c0(c).iram[2] = 999999; }, 1, accA, 8},
      {"address 4 reads 0x400000", {{0, word(1, 4, 0, 127)}}, {}, nullptr, 1, accA, 4161536},
      {"the accumulator wraps at 30 bits", {{0, word(0, 5, 3, 127)}}, {},
       [](Chip& c) { c0(c).iram[5] = 0x7fffff; c0(c).accA = 0x1fffffff; }, 1, accA, -403701777},
      {"B accumulates under opcode 4", {{0, word(4, 5, 0, 0x40)}}, {},
       [](Chip& c) { c0(c).iram[5] = 0x100; c0(c).accB = 3; }, 1, accB, 3 + 0x80},
      // Stores of the delayed accumulator.
      {"storeAcc saturates A to 0x7fffff in memory", {{0, word(2, 5, 0, 0x40)}}, {},
       [](Chip& c) { presetA(c0(c), 0x900000); }, 1, iram0(5), 0x7fffff},
      {"storeAcc accumulates the stored value", {{0, word(2, 5, 0, 0x40)}}, {},
       [](Chip& c) { presetA(c0(c), 0x900000); }, 1, accA, 4194303},
      {"storeAcc from B saturates to -0x800000", {{0, word(3, 5, 0, 0x40)}}, {},
       [](Chip& c) { presetB(c0(c), -0x1000000); }, 1, accA, -0x400000},
      {"opcode 6 stores A and loads B", {{0, word(6, 5, 0, 0x40)}}, {},
       [](Chip& c) { presetA(c0(c), 12345); }, 1, accB, 6172},
      {"opcode 22 accumulates the stored delayed A onto the live A", {{0, word(22, 5, 0, 0x40)}}, {},
       [](Chip& c) { presetA(c0(c), 200); c0(c).accA = 10; }, 1, accA, 110},
      {"a store to address 3 goes to memory", {{0, word(2, 3, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), 4321); }, 1, iram0(3), 4321},
      // GRAM.
      {"readGram into B with shift 7 whatever bit 9's code says", {{0, word(8, 7, 2, 16)}}, {},
       [](Chip& c) { c.runtime->gram[7] = 0x20000; c0(c).accB = 5; }, 1, accB, 16389},
      {"readGram with bit 8 shifts by 6", {{0, word(9, 7, 1, 2)}}, {},
       [](Chip& c) { c.runtime->gram[7] = -0x100; }, 1, accA, -8},
      {"writeGram writes the delayed A", {{0, word(10, 6, 0, 0x7f)}}, {},
       [](Chip& c) { presetA(c0(c), 0x123456); c0(c).iram[6] = 64; }, 1, gramAt(6), 0x123456},
      {"writeGram accumulates the memory operand", {{0, word(10, 6, 0, 0x7f)}}, {},
       [](Chip& c) { presetA(c0(c), 0x123456); c0(c).iram[6] = 64; }, 1, accA, 63},
      {"writeGram from B saturates", {{0, word(11, 6, 0, 1)}}, {},
       [](Chip& c) { presetB(c0(c), -0x900000); }, 1, gramAt(6), -0x800000},
      {"storeAccGram stores and accumulates", {{0, word(14, 6, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), 0x300); c0(c).accA = 0; }, 1, accA, 6},
      // Transforms of A.
      {"storeWrapped takes the low 24 bits as signed", {{0, word(16, 5, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), 0x1800000); c0(c).accA = 0; }, 1, iram0(5), -0x800000},
      {"storeWrapped accumulates it", {{0, word(16, 5, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), 0x1800000); c0(c).accA = 0; }, 1, accA, -65536},
      {"storeRectified clamps negative A to 0", {{0, word(19, 5, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), -5); c0(c).iram[5] = 77; }, 1, iram0(5), 0},
      {"storeRectified clamps large A to 0x7fffff", {{0, word(19, 5, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), 0x1000000); }, 1, iram0(5), 0x7fffff},
      {"complement inverts the operand in 23 bits", {{0, word(25, 5, 0, 1)}}, {},
       [](Chip& c) { c0(c).iram[5] = 0x10; }, 1, accA, 65535},
      {"complement of -1 is 0 (opcode 28)", {{0, word(28, 5, 0, 1)}}, {},
       [](Chip& c) { c0(c).iram[5] = -1; c0(c).accA = 9; }, 1, accA, 9},
      {"magnitudeInverse of negative A", {{0, word(27, 5, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), -0x100); }, 1, accA, 65534},
      {"magnitudeInverse of positive A", {{0, word(27, 5, 0, 1)}}, {},
       [](Chip& c) { presetA(c0(c), 0x100); }, 1, accA, 65533},
      {"magnitude of negative A", {{0, word(31, 5, 3, 0x40)}}, {},
       [](Chip& c) { presetA(c0(c), -0x100); }, 1, accA, 2040},
      {"magnitude stores sat24 of A", {{0, word(31, 5, 3, 0x40)}}, {},
       [](Chip& c) { presetA(c0(c), -0x100); }, 1, iram0(5), -0x100},
      // Register coefficients.
      {"macRegister takes bits 16-23 of port 2", {{0, word(12, 5, 0, 0x41)}}, {},
       [](Chip& c) { c.runtime->ports[2] = 0x123456; c0(c).iram[5] = 0x10000; }, 1, accA, 9216},
      {"macRegister mode 8 inverts the port", {{0, word(12, 5, 0, 0x29)}}, {},
       [](Chip& c) { c.runtime->ports[1] = 0x123456; c0(c).iram[5] = 0x10000; }, 1, accA, -19 * 512},
      {"macRegister mode 0x10 of a negative port", {{0, word(12, 5, 0, 0x31)}}, {},
       [](Chip& c) { c.runtime->ports[1] = -0x10000; c0(c).iram[5] = 0x10000; }, 1, accA, -128 * 512},
      {"macRegister mode 0x10 of a positive port", {{0, word(12, 5, 0, 0x31)}}, {},
       [](Chip& c) { c.runtime->ports[1] = 0x350000; c0(c).iram[5] = 0x10000; }, 1, accA, 74 * 512},
      {"selector 7 reads port 5", {{0, word(12, 5, 0, 0xe1)}}, {},
       [](Chip& c) { c.runtime->ports[5] = 0x030000; c0(c).iram[5] = 0x10000; }, 1, accA, 3 * 512},
      {"selector 6 reads the offset register's low 12 bits << 11", {{0, word(12, 5, 0, 0xc1)}}, {},
       [](Chip& c) { c.runtime->eram.offsetRegister = 0x7abc; c0(c).iram[5] = 0x10000; }, 1, accA, 85 * 512},
      {"macRegister bits 2-4 store full scale with the sign of A", {{0, word(12, 5, 0, 0x1d)}}, {},
       [](Chip& c) { presetA(c0(c), -3); c.runtime->ports[0] = 0x010000; }, 1, iram0(5), -0x800000},
      {"full-scale store is accumulated onto A", {{0, word(12, 5, 0, 0x1d)}}, {},
       [](Chip& c) { presetA(c0(c), -3); c.runtime->ports[0] = 0x010000; }, 1, accA, -3 - 65536},
      {"macRegister bit 2 stores sat24 of A", {{0, word(12, 5, 0, 0x05)}}, {},
       [](Chip& c) { presetA(c0(c), 0x900000); }, 1, iram0(5), 0x7fffff},
      {"subop 6 after macRegister: operand >> 7 by bits 9-15 of the register",
       {{0, word(12, 5, 0, 0x41)}, {1, control(0xc6, 0x40)}}, {},
       [](Chip& c) { c.runtime->ports[2] = 0x123456; c0(c).iram[5] = 0x10000; }, 2, accA, 9216 + 104},
      {"subop 6 otherwise uses its own coefficient", {{0, word(0, 5, 0, 1)}, {1, control(0xc6, 0x40)}}, {},
       [](Chip& c) { c0(c).iram[5] = 0x10000; c0(c).iram[0xc6] = 0; }, 2, accA, 512 + 256},
      // Control.
      {"subop 4 sets the DINT flag from a negative A", {{0, control(0xc4, 0)}}, {},
       [](Chip& c) { presetA(c0(c), -5); }, 1, [](const Chip& c) { return int64_t(c0(c).flagDint); }, 1},
      {"subop 5 in its short form, from B", {{0, control(0x65, 0)}}, {},
       [](Chip& c) { presetB(c0(c), -1); }, 1, [](const Chip& c) { return int64_t(c0(c).flagSync); }, 1},
      {"subop 10 saturates A into the host read register", {{0, control(0xca, 0)}}, {},
       [](Chip& c) { presetA(c0(c), 0x12345678); }, 1,
       [](const Chip& c) { return int64_t(c.runtime->hostReadRegister); }, 0x7fffff},
      {"subops 12-15 on core 0 store 0 at address | 0xf0", {{0, control(0xcc, 0)}}, {},
       [](Chip& c) { c0(c).iram[0xfc] = 55; }, 1, iram0(0xfc), 0},
      {"a control form that is not valid only accumulates", {{0, control(0x83, 10)}}, {},
       [](Chip& c) { c0(c).iram[0x83] = 0x80; }, 1, accA, 10},
      {"port store of A into port 4 by core 0", {{0, control(0xa8, 0)}}, {},
       [](Chip& c) { presetA(c0(c), 0x1234); }, 1, [](const Chip& c) { return int64_t(c.runtime->ports[4]); },
       0x1234},
      {"core 0 does not store into port 1", {{0, control(0xa2, 0)}}, {},
       [](Chip& c) { presetA(c0(c), 0x1234); c.runtime->ports[1] = 9; }, 1,
       [](const Chip& c) { return int64_t(c.runtime->ports[1]); }, 9},
      // Delays, skips, jumps and stalls over several clocks.
      {"accumulator reads lag three clocks",
       {{0, word(1, 2, 0, 1)}, {1, word(6, 20, 0, 0)}, {2, word(6, 21, 0, 0)}, {3, word(6, 22, 0, 0)}}, {},
       [](Chip& c) { presetA(c0(c), 77); }, 4,
       [](const Chip& c) { return int64_t(c0(c).iram[20]) * 1000000 + c0(c).iram[21] * 1000 + c0(c).iram[22]; },
       77 * 1000000 + 77 * 1000 + 8},
      {"trigger with A not negative zeroes the operands 5 and 6 clocks later",
       tags(2, 12, {{0, word(20, 5, 0, 0)}, {1, word(1, 2, 0, 1)}}), {}, tagOperands, 13, accB,
       (1 << 13) - 4 - (1 << 5) - (1 << 6)},
      {"trigger with A negative zeroes the operands 7 to 10 clocks later",
       tags(2, 12, {{0, word(20, 5, 0, 0)}, {1, word(1, 2, 0, 0x80)}}), {}, tagOperands, 13, accB,
       (1 << 13) - 4 - (0xf << 7)},
      {"a jump runs two more steps, then its target", tags(1, 12, {{0, control(0xc3, 10)}}), {}, tagOperands, 4,
       accB, 2 + 4 + 1024},
      {"the jump target counts on from there", tags(1, 12, {{0, control(0xc3, 10)}}), {}, tagOperands, 4,
       [](const Chip& c) { return int64_t(c0(c).pc); }, 11},
      {"subop 1 jumps on a negative A", tags(1, 12, {{0, control(0xc1, 10)}}), {},
       [](Chip& c) { tagOperands(c); presetA(c0(c), -1); }, 4, accB, 2 + 4 + 1024},
      {"subop 1 does not jump on a positive A", tags(1, 12, {{0, control(0xc1, 10)}}), {},
       [](Chip& c) { tagOperands(c); presetA(c0(c), 1); }, 4, accB, 2 + 4 + 8},
      {"subop 0 tests the raw A even while reads are forced to zero", tags(1, 12, {{0, control(0xc0, 10)}}), {},
       [](Chip& c) { tagOperands(c); presetA(c0(c), 5); c0(c).historyZeroA = 1; }, 4, accB, 2 + 4 + 8},
      {"narrow jumps are unconditional with 8-bit targets", tags(1, 12, {{0, control(0xc0, 0x30a)}}), {},
       [](Chip& c) { tagOperands(c); c.hostWrite(0x2003, 0x44); presetA(c0(c), 5); }, 4, accB, 2 + 4 + 1024},
      {"a stall in the clock after a jump drops the second step",
       tags(2, 12, {{0, control(0xc3, 10)}, {1, word(8, 40, 2, 1)}}), {{1, word(8, 41, 0, 1)}},
       [](Chip& c) { tagOperands(c); c.runtime->gram[40] = 1 << 8; }, 4, accB, 2 + 1024},
      {"a stall one clock later delays the target",
       tags(3, 12, {{0, control(0xc3, 10)}, {1, tag(1)}, {2, word(8, 40, 2, 1)}}), {{2, word(8, 41, 0, 1)}},
       [](Chip& c) { tagOperands(c); c.runtime->gram[40] = 1 << 9; }, 5, accB, 2 + 4 + 1024},
      {"two GRAM instructions stall only core 0", {{0, word(9, 40, 0, 1)}}, {{0, word(10, 40, 0, 0)}},
       [](Chip& c) { presetA(c.runtime->core[1], 0x4000); c.runtime->gram[40] = 0x80; }, 2, accA, 0x4000 >> 7},
  };
  // The last rows depend on arbitration. When both cores use GRAM in one clock, core 0 waits and
  // core 1 goes ahead, so core 0 reads the 0x4000 just written and not the old 0x80. A wait also
  // uses up a clock of the two-step window after a jump: a stall in its first clock leaves room
  // for the GRAM read alone, so step 2 never runs.
  return table;
}

// Every row runs on its own chip, so no accumulator history, skip window or pending jump leaks
// from one row into the next.
TEST(EspInstructions, TableOfExpectedResults) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto chip = esp_test::makeChip<0>();
    for (const Placed& p : c.core0) chip->setWord(p.step, p.word);
    // Core 1's program starts at flat step 0x400, so its step 1 is loaded at 0x401.
    for (const Placed& p : c.core1) chip->setWord(0x400 | p.step, p.word);
    // Calling an empty std::function would throw, and one row passes nullptr.
    if (c.setup) c.setup(*chip);
    chip->runProgram(c.clocks);
    EXPECT_EQ(c.observe(*chip), c.expected);
  }
}

// Steps 756 and 757 are special at the end of a 768-clock frame: the cell they read is fixed by
// the step and not by the address in the word. Both words therefore carry address 0, and the
// different coefficients show which cell each one used.
TEST(EspInstructions, TailClocksAccumulateTheFirstAndLastCells) {
  auto chip = esp_test::makeChip<0>();
  chip->setWord(756, word(0, 0, 0, 0x40));
  chip->setWord(757, word(0, 0, 0, 0x20));
  c0(*chip).iram[0] = 0x1000;
  // Only step 757 can bring this value in: 0x2000 x 0x20 >> 7 is 2048. Had it read offset 0 the
  // step would add just 1024.
  c0(*chip).iram[255] = 0x2000;
  chip->runProgram(768);
  // 0x1000 x 64 >> 7 + 0x2000 x 32 >> 7; steps 758-767 add nothing without a host word written.
  EXPECT_EQ(c0(*chip).accA, 2048 + 2048);
  EXPECT_EQ(c0(*chip).pc, 768u);
  // With the freeze bit the second tail clock reads offset 0 instead of 255.
  chip->sync();
  // The freeze bit is set after sync has closed the first frame, so the ring has already advanced
  // once and offset 0 has to be found through base below.
  chip->hostWrite(0x2001, 0x40);
  // Both tail words accumulate without a load, so the total of the first frame has to be cleared.
  presetA(c0(*chip), 0);
  const uint32_t b = c0(*chip).base;
  c0(*chip).iram[b] = 0x1000;
  chip->runProgram(768);
  // Step 756 adds 0x1000 x 0x40 >> 7 = 2048 as before, and step 757 now adds 0x1000 x 0x20 >> 7 =
  // 1024 from the same cell.
  EXPECT_EQ(c0(*chip).accA, 2048 + 1024);
}

// The chip is built directly and externalClockPresent is left alone, unlike in the DINT test,
// which sets it for each case.
TEST(EspInstructions, WithoutAClockNothingRuns) {
  auto chip = std::make_unique<Chip>();
  chip->hostWrite(0x2002, 0x10);  // no free-running clock either
  // Had this step run, A would hold 0x400 >> 7 = 8, so the zero below shows that it did not.
  chip->setWord(0, word(1, 2, 0, 1));
  int inputs = 0;
  chip->receiveInput = [&](uint8_t) { return ++inputs; };
  chip->runProgram(384);
  EXPECT_EQ(c0(*chip).accA, 0);
  EXPECT_EQ(c0(*chip).pc, 0u);
  EXPECT_EQ(inputs, 0);
  // Time still passes without a clock: the cycle counter moves on by the full request although no
  // step ran and no input was read.
  EXPECT_EQ(chip->runtime->cycle, 384u);
}

// Follows input samples from the callback into GRAM, first with the ring moving, then with even
// channels muted, then with the ring frozen. Each stage first leaves known values in the cells it
// checks, so a write that is missing or lands in the wrong place shows up.
TEST(EspInstructions, InputsLandInGramAtTheirClocks) {
  auto chip = esp_test::makeChip<0>();
  chip->hostWrite(0x2002, 0x80);  // the even channels are muted after reset
  // Adding one keeps channel 0 distinguishable from a cell that was never written.
  chip->receiveInput = [](uint8_t ch) { return 0x1000000 | (ch + 1); };  // bit 24 is dropped
  chip->runProgram(768);
  const auto& g = chip->runtime->gram;
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[94], 95);
  // Channel n lands at offset n, and the odd offset between two even channels stays untouched.
  EXPECT_EQ(g[1], 0);
  EXPECT_EQ(g[98], 99);
  EXPECT_EQ(g[110], 111);
  // Still zero because sync has not closed the frame yet; channel 96 arrives only there.
  EXPECT_EQ(g[96], 0);
  chip->sync();
  // Channel 96 is read at the frame end into offset 95, which is offset 96 after the ring advance.
  EXPECT_EQ(chip->runtime->gram[chip->runtime->core[0].base + 96], 97);
  // Muted even channels are not read.
  chip->hostWrite(0x2002, 0x90);
  // The callback returns only positive values, so -7 survives only if channel 2 was not written.
  chip->runtime->gram[chip->runtime->core[0].base + 2] = -7;
  chip->runProgram(768);
  EXPECT_EQ(chip->runtime->gram[chip->runtime->core[0].base + 2], -7);
  // With the freeze bit the rings stand still: channel 96 stays at offset 95.
  chip->hostWrite(0x2001, 0x40);
  const uint32_t frozen = chip->runtime->core[0].base;
  // Marking both cells tells the two outcomes apart: a ring that moved would show 97 at offset 96,
  // and a frozen one leaves it at offset 95 with the mark next to it.
  chip->runtime->gram[frozen + 95] = chip->runtime->gram[frozen + 96] = -3;
  chip->runProgram(768);
  chip->sync();
  EXPECT_EQ(chip->runtime->core[0].base, frozen);
  // The mute written above is still in force here, so this also shows that it does not stop
  // channel 96.
  EXPECT_EQ(chip->runtime->gram[frozen + 95], 97);
  EXPECT_EQ(chip->runtime->gram[frozen + 96], -3);
}

// A change of the sync flag at one frame end makes DINT pulse in the following frame, low at one
// cycle and high at a later one. The cases give those two cycles for both frame lengths with a
// clock, and for the longer frame without one.
TEST(EspInstructions, DintPulseTimesAndEdges) {
  struct Case {
    uint32_t frame;
    bool running;
    uint32_t low, high;
  };
  for (const Case& c : {Case{384, true, 19, 275}, Case{768, true, 38, 550}, Case{768, false, 221, 605}}) {
    // A new chip for each case starts with the sync flag clear, which the expected edge list
    // relies on.
    auto chip = std::make_unique<Chip>();
    chip->externalClockPresent = c.running;
    // Turns off the free-running clock, so that externalClockPresent alone decides whether the
    // program runs.
    chip->hostWrite(0x2002, 0x10);
    chip->dintFrameCycles = c.frame;
    std::vector<std::pair<uint32_t, uint8_t>> seen;
    chip->dintCallback = [&](uint32_t cycle, uint8_t, uint8_t v) { seen.emplace_back(cycle, v); };
    // Make the sync flag change at every frame end: a program that sets it from a negative or positive A.
    chip->setWord(0, control(0xc5, 0));
    for (int frame = 0; frame < 3; ++frame) {
      // The sign alternates -1, 1, -1, so the flag goes 1, 0, 1 and changes at each frame end. It
      // must be preset before the run, because step 0 tests the delayed accumulator.
      presetA(c0(*chip), frame % 2 ? 1 : -1);
      chip->runProgram(c.frame);
      chip->sync();
    }
    if (!c.running) {
      // Without a clock no program runs: the flag never changes and DINT stays high.
      EXPECT_TRUE(seen.empty());
      // The pulse times are worked out even though no edge is sent, so they can be checked without
      // a clock.
      EXPECT_EQ(chip->dintLow, c.low);
      EXPECT_EQ(chip->dintHigh, c.high);
      continue;
    }
    // Frame 0 sets the flag (a change), frame 1 pulses low then high and clears it, frame 2 pulses again.
    const std::vector<std::pair<uint32_t, uint8_t>> want = {{c.low, 0}, {c.high, 2}, {c.low, 0}, {c.high, 2}};
    EXPECT_EQ(seen, want) << c.frame;
  }
}

// Subop 4 drives the DINT flag itself, so each change is a single edge and not a low and high pair
// as with the sync flag.
TEST(EspInstructions, OnlyEightDintEdgesAreLoggedButAllAreCalledBack) {
  auto chip = esp_test::makeChip<0>();
  int calls = 0;
  chip->dintCallback = [&](uint32_t, uint8_t, uint8_t) { ++calls; };
  chip->setWord(0, control(0xc4, 0));
  for (int frame = 0; frame < 12; ++frame) {
    // The flag starts clear and the first A is negative, so it flips in each of the 12 frames and
    // none passes without an edge.
    presetA(c0(*chip), frame % 2 ? 1 : -1);
    chip->runProgram(384);
    chip->sync();
  }
  EXPECT_EQ(calls, 12);
  // The log stops at its limit of eight, and nothing in the loop empties it, so the last four
  // edges reach the callback only.
  EXPECT_EQ(chip->dintEdgeCount, 8u);
}

}  // namespace
