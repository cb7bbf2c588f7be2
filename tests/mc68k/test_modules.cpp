// The on-chip modules, the ports and the HDI08 host side by their registers.
#include <gtest/gtest.h>

#include "mc68k/hdi08.h"
#include "uc_rig.hpp"

using namespace mc68k_test;
using mc68k::Gpt;
using mc68k::Qsm;
using mc68k::Sim;

namespace {

// Drains every vector queued at a level; returns them oldest first.
std::vector<uint32_t> drain(mc68k::Mc68k& uc, uint8_t level) {
  std::vector<uint32_t> out;
  // An empty level answers with the autovector constant, which ends the loop. Reading a vector
  // also acknowledges it, so a drain lets a module queue that vector again, and tests rely on this
  // between steps.
  for (uint32_t v; (v = uc.readIrqUserVector(level)) != M68K_INT_ACK_AUTOVECTOR;) out.push_back(v);
  return out;
}

// A board whose firmware idles on NOPs with the interrupt mask closed.
struct IdleBoard : RamBoard {
  IdleBoard() {
    // Reset loads the stack pointer from address 0 and the PC from address 4, so both must be in
    // memory before reset() runs. The stack top lies inside the NOP field, so firmware that pushed
    // anything would overwrite instructions.
    put32(0, 0x8000);
    put32(4, 0x400);
    // 0x400 up to 0xF000 holds 30,208 two-byte NOPs. At one instruction per exec, that is how long
    // a test can run before the PC leaves the field.
    for (uint32_t a = 0x400; a < 0xF000; a += 2) { ram[a] = 0x4E; ram[a + 1] = 0x71; }
    // Reset leaves the mask at 7, so vectors of levels 1 to 6 stay queued for a test to inspect
    // instead of being taken by the CPU.
    reset();
  }
};

TEST(Mc68kPort, PinsFollowDirectionAndAssignment) {
  // A pin shows the TX latch where both dir and mask are set, and the RX level where only mask is
  // set. In the third row outputs are 0xF0 & 0x3C = 0x30 and inputs 0x0C: TX 0xFF gives 0x30, RX
  // 0xFF adds the inputs for 0x3C, and TX 0x00 leaves 0x0C.
  struct Row { uint8_t dir, mask, tx1, rx, tx2; uint8_t after1, afterRx, after2; };
  const Row rows[] = {
    {0x0F, 0xFF, 0xFF, 0xFF, 0x00, 0x0F, 0xFF, 0xF0},
    {0x0F, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},  // no port pins: nothing changes
    {0xF0, 0x3C, 0xFF, 0xFF, 0x00, 0x30, 0x3C, 0x0C},
  };
  for (const Row& r : rows) {
    mc68k::Port p;
    int writes = 0, dirChanges = 0;
    p.setWriteTXCallback([&](mc68k::Port& q) { EXPECT_EQ(&q, &p); ++writes; });
    p.setDirectionChangeCallback([&](mc68k::Port&) { ++dirChanges; });
    p.setGpioMask(r.mask);
    p.setDirection(r.dir);
    p.setDirection(r.dir);
    EXPECT_EQ(dirChanges, 1) << "an unchanged direction calls nothing";
    p.writeTX(r.tx1);
    EXPECT_EQ(p.getData(), r.after1);
    p.writeRX(r.rx);
    EXPECT_EQ(p.getData(), r.afterRx);
    p.writeTX(r.tx2);
    EXPECT_EQ(p.getData(), r.after2);
    // The two writeTX calls count and writeRX does not. This holds for the row with an empty mask
    // too, so the callback and the counter report writes, not pin changes.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(p.getWriteCounter(), 2u);
  }
  mc68k::Port p;
  p.writeRX(0x5A);
  EXPECT_EQ(p.read(), 0x5A) << "the default read gives the pins";
  // The hook receives the pin value and its result is what the reader gets: 0x5A ^ 0xFF = 0xA5.
  p.setReadRXCallback([](mc68k::Port&, uint8_t v) { return uint8_t(v ^ 0xFF); });
  EXPECT_EQ(p.read(), 0xA5);
  p.setReadRXCallback({});
  EXPECT_EQ(p.read(), 0x5A) << "an empty function restores the default";
}

TEST(Mc68kSim, ClockAndPeriodicTimer) {
  LogCapture log;
  IdleBoard uc;
  Sim& sim = uc.getSim();
  EXPECT_EQ(sim.read16(Sim::Syncr), 0x3F08);
  // The clock is the external frequency times 4 * (Y + 1): 32768 * 4 * 64 = 8388608 with Y = 0x3F.
  // Bit 14, X, doubles it, as the 0x7F00 row below shows.
  EXPECT_EQ(sim.getSystemClockHz(), 8388608u);
  EXPECT_EQ(sim.read16(Sim::Picr), 0x000F);
  EXPECT_EQ(sim.getPitPeriod(), 0u);
  EXPECT_EQ(log.count("Fsys=8388608Hz / 8.38861MHz, Fext=32768Hz, SYNCR=$3f00, W=0, X=0, Y=3f"), 1u) << log.text();

  struct Row { uint16_t syncr, pitr; uint32_t clock, period; };
  // The period in CPU cycles is the count in PITR's low byte times four external clocks, times 512
  // when bit 8 is set. At 8388608 Hz one external clock is 256 cycles, so 0x0001 gives 1024 and
  // 0x0101 gives 524288; doubling the system clock doubles the cycles per period.
  const Row rows[] = {
    {0x3F00, 0x0001, 8388608, 1024},
    {0x3F00, 0x0101, 8388608, 524288},
    {0x7F00, 0x0001, 16777216, 2048},
    {0x3F00, 0x0000, 8388608, 0},
  };
  for (const Row& r : rows) {
    sim.write16(Sim::Syncr, r.syncr);
    // Level 6 with vector 0x40. The level must be non-zero here, or the period would read 0
    // whatever PITR holds.
    sim.write16(Sim::Picr, 0x0640);
    sim.write16(Sim::Pitr, r.pitr);
    EXPECT_EQ(sim.getSystemClockHz(), r.clock);
    EXPECT_EQ(sim.getPitPeriod(), r.period);
  }
  sim.write16(Sim::Picr, 0x0040);
  EXPECT_EQ(sim.getPitPeriod(), 0u) << "level 0 switches the timer off";

  const size_t before = log.text().size();
  sim.setExternalClockHz(32768);
  EXPECT_EQ(log.text().size(), before) << "the same external clock does nothing";
  // SYNCR still holds 0x3F00 from the last row, so the factor of 256 applies to the new input:
  // 65536 * 256 = 16777216.
  sim.setExternalClockHz(65536);
  EXPECT_EQ(sim.getSystemClockHz(), 16777216u);
}

TEST(Mc68kSim, PeriodicTimerQueuesOneVectorAtATime) {
  LogCapture quiet;
  IdleBoard uc;
  Sim& sim = uc.getSim();
  sim.write16(Sim::Picr, 0x0640);
  sim.write16(Sim::Pitr, 0x0001);
  uc.exec();
  EXPECT_TRUE(uc.hasPendingInterrupt(0x40, 6)) << "the first tick comes with the first instruction";
  while (uc.getCycles() < 5000) uc.exec();
  // By cycle 5000 several 1024-cycle periods have passed, but the first vector was still pending
  // each time, so the queue holds one entry.
  EXPECT_EQ(drain(uc, 6), std::vector<uint32_t>{0x40}) << "unacknowledged ticks are dropped";
  // acknowledged in time, one tick per period
  uint32_t ticks = 0;
  const uint64_t start = uc.getCycles();
  while (uc.getCycles() - start < 1024 * 20) {
    uc.exec();
    ticks += uint32_t(drain(uc, 6).size());
  }
  // The window is 20 periods long but does not start on a tick, and it ends on an instruction
  // boundary, hence one tick of slack either way.
  EXPECT_GE(ticks, 19u);
  EXPECT_LE(ticks, 21u);
}

TEST(Mc68kSim, PortsAndPinAssignment) {
  LogCapture log;
  IdleBoard uc;
  Sim& sim = uc.getSim();
  int dirCalls = 0;
  sim.getPortE().setDirectionChangeCallback([&](mc68k::Port&) { ++dirCalls; });
  uc.write8(0xFFFA15, 0x0F);
  uc.write8(0xFFFA15, 0x0F);
  EXPECT_EQ(dirCalls, 1);
  // The register write logs both times, while the callback above ran only for the write that
  // changed the direction.
  EXPECT_EQ(log.count("Port E direction set to 0f"), 2u);
  uc.write8(0xFFFA11, 0xFF);
  EXPECT_EQ(sim.getPortE().getData(), 0x0F);
  sim.getPortE().writeRX(0xA0);
  // The low four pins are outputs holding 0x0F and the high four are inputs at 0xA0, so the read
  // combines them to 0xAF.
  EXPECT_EQ(uc.read8(0xFFFA13), 0xAF) << "both data addresses reach port E";
  // A set bit in the pin assignment register gives the pin to its bus function, so the port's GPIO
  // mask is the complement: 0xFF leaves 0x00.
  uc.write8(0xFFFA17, 0xFF);
  EXPECT_EQ(sim.getPortE().getGpioMask(), 0x00);
  uc.write8(0xFFFA11, 0x00);
  sim.getPortE().writeRX(0x00);
  EXPECT_EQ(sim.getPortE().getData(), 0xAF) << "no port pins left";
  uc.write8(0xFFFA1D, 0x01);
  uc.write8(0xFFFA19, 0x01);
  EXPECT_EQ(uc.read8(0xFFFA1B), 0x01);

  uc.write16(0xFFFA44, 0x0006);  // CSBOOT discrete... field 0 = 2, field 1 = 1
  EXPECT_EQ(log.count("CSPAR0: CSBOOT = CSBOOT"), 1u);
  EXPECT_EQ(log.count("CSPAR0: CSPA0[1] = BR"), 1u);
  uc.write16(0xFFFA48, 0x0003);
  EXPECT_EQ(log.count("CSBARBT, baseAddr=$0, blockSize=$10000"), 1u) << log.text();
  // 0x7BF0 from the top: mode 0, byte 11, R/W 11, strobe 0, DSACK 1111, space 11, IPL 000, AVEC 0,
  // which is the order of the log line reversed.
  uc.write16(0xFFFA4E, 0x7BF0);
  EXPECT_EQ(log.count("CSOR0: AVEC=Off, IPL=All, SPACE=S/U SP, DSACK=External, STRB=AS, R/W=R&W, BYTE=Both, MODE=Async"), 1u)
      << log.text();
}

TEST(Mc68kSim, ChipSelectAndRegisterLogLines) {
  LogCapture log;
  IdleBoard uc;
  struct Row { uint32_t addr; uint16_t value; std::vector<std::string> lines; };
  // 0x00E4 splits from bit 0 upward into the two-bit fields 0, 1, 2, 3, 0, so one write covers all
  // four pin functions. In a base register the low three bits select the block size and the rest
  // is the address shifted right by 8: 0xFFFA is base 0xFFF800 with size code 2, $4000.
  const Row rows[] = {
    {0xFFFA46, 0x00E4,
     {"CSPAR1: CSPA1[0] = PC3", "CSPAR1: CSPA1[1] = ADDR20", "CSPAR1: CSPA1[2] = CS8", "CSPAR1: CSPA1[3] = CS9",
      "CSPAR1: CSPA1[4] = ECLK"}},
    {0xFFFA4C, 0x0FF7, {"CSBAR0, baseAddr=$ff000, blockSize=$100000"}},
    {0xFFFA74, 0xFFFA, {"CSBAR10, baseAddr=$fff800, blockSize=$4000"}},
    {0xFFFA4A, 0x0001,
     {"CSORBT: AVEC=On, IPL=All, SPACE=CPU SP, DSACK=0 Wait, STRB=AS, R/W=Reserved, BYTE=Disable, MODE=Async"}},
    {0xFFFA52, 0x1234,
     {"CSOR1: AVEC=Off, IPL=Priority 2, SPACE=S/U SP, DSACK=8 Wait, STRB=AS, R/W=Write, BYTE=Disable, MODE=Async"}},
    {0xFFFA76, 0x8B86,
     {"CSOR10: AVEC=Off, IPL=Priority 3, SPACE=CPU SP, DSACK=F term, STRB=AS, R/W=Read, BYTE=Disable, MODE=Sync"}},
    {0xFFFA4E, 0xFFFF,
     {"CSOR0: AVEC=On, IPL=Priority 7, SPACE=S/U SP, DSACK=External, STRB=DS, R/W=R&W, BYTE=Both, MODE=Sync"}},
  };
  for (const Row& r : rows) {
    uc.write16(r.addr, r.value);
    // The log is not cleared between rows, so a count of one also shows that neither start-up nor
    // an earlier row printed the line.
    for (const std::string& line : r.lines) EXPECT_EQ(log.count(line), 1u) << line << "\n" << log.text();
    EXPECT_EQ(uc.read16(r.addr), r.value) << "chip-select registers are plain storage";
  }
  uc.write8(0xFFFA31, 0x5A);
  EXPECT_EQ(log.count("write8 addr=000ffa31, val=5a"), 1u) << log.text();
  EXPECT_EQ(uc.read8(0xFFFA31), 0x5A);
  EXPECT_EQ(log.count("read16 addr=000ffa31"), 1u) << "byte reads log as word reads";
  uc.write16(0xFFFA04, 0x3F00);
  const size_t syncrReads = log.count("read16 addr=000ffa04");
  EXPECT_EQ(uc.read16(0xFFFA04), 0x3F08);
  // The lock bit is merged in by the word read, not kept in the register, so the byte read returns
  // the stored 0x00 where the word read ended in 0x08.
  EXPECT_EQ(uc.read8(0xFFFA05), 0x00) << "a byte read shows SLOCK as stored";
  EXPECT_EQ(log.count("read16 addr=000ffa04"), syncrReads) << "word reads of SYNCR are not logged";
}

TEST(Mc68kGpt, CounterCompareAndInterrupt) {
  LogCapture quiet;
  IdleBoard uc;
  Gpt& gpt = uc.getGPT();
  for (uint32_t a : {Gpt::Toc1, Gpt::Toc2, Gpt::Toc3, Gpt::Toc4}) EXPECT_EQ(gpt.read16(a), 0xFFFF);
  EXPECT_EQ(gpt.read16(Gpt::Tflg), 0);
  EXPECT_EQ(gpt.read16(Gpt::Tcnt), 0);
  while (uc.getCycles() < 1000) uc.exec();
  // The counter advances once per four CPU cycles and keeps 16 bits, so about 1000 cycles read as
  // about 250.
  const uint16_t tcnt = uint16_t(uc.getCycles() / 4);
  EXPECT_EQ(gpt.read16(Gpt::Tcnt), tcnt);
  EXPECT_EQ(gpt.read8(Gpt::Tcnt), tcnt >> 8);
  EXPECT_EQ(gpt.read8(Gpt::Tcnt + 1), tcnt & 0xFF);

  IdleBoard b;
  Gpt& g = b.getGPT();
  // Level 6 with vector base 0x50; output compare 1 adds 4, giving 0x54. TOC1 = 0x100 matches
  // after 256 counts, which is 1024 cycles, the bound of the loop below.
  g.write16(Gpt::Icr, 0x0650);
  g.write16(Gpt::Toc1, 0x0100);
  g.write16(Gpt::Tmsk, 0x0800);
  while (b.getCycles() < 1024) {
    EXPECT_EQ(g.read16(Gpt::Tflg) & 0x0800, 0);
    EXPECT_FALSE(b.hasPendingInterrupt(0x54, 6));
    b.exec();
  }
  EXPECT_EQ(g.read16(Gpt::Tflg) & 0x0800, 0x0800);
  EXPECT_EQ(g.read16(Gpt::Tflg) & 0x1000, 0) << "OC2 waits for its own compare";
  while (b.getCycles() < 4096) b.exec();
  EXPECT_EQ(drain(b, 6), std::vector<uint32_t>{0x54}) << "once while OC1F stays set";

  // the next compare a fixed interval on, re-armed by a word write of the flags
  g.write16(Gpt::Toc1, uint16_t(g.read16(Gpt::Tcnt) + 100));
  // TOC1 already holds the new compare value when this clears OC1F, so the wait below ends on the
  // new match and not on the old flag.
  g.write16(Gpt::Tflg, 0);
  const uint64_t armed = b.getCycles();
  while (!(g.read16(Gpt::Tflg) & 0x0800)) b.exec();
  // 100 counts at four cycles each make 400. The tolerance absorbs the part-count at the start and
  // the length of the last instruction.
  EXPECT_NEAR(double(b.getCycles() - armed), 400.0, 40.0);
}

TEST(Mc68kGpt, PortGPAndPulseAccumulator) {
  LogCapture quiet;
  IdleBoard uc;
  Gpt& gpt = uc.getGPT();
  mc68k::Port& gp = gpt.getPortGP();
  int dirCalls = 0;
  gp.setDirectionChangeCallback([&](mc68k::Port&) { ++dirCalls; });
  // The word holds direction in the high byte and data in the low byte, so one write reaches both.
  // Repeating it leaves the direction callback silent but still counts as a data write.
  gpt.write16(Gpt::Ddrgp, 0x0A05);
  EXPECT_EQ(gp.getDirection(), 0x0A);
  EXPECT_EQ(dirCalls, 1);
  EXPECT_EQ(gp.getWriteCounter(), 1u);
  gpt.write16(Gpt::Ddrgp, 0x0A05);
  EXPECT_EQ(dirCalls, 1);
  EXPECT_EQ(gp.getWriteCounter(), 2u);
  gpt.write16(Gpt::Ddrgp, 0x0A0F);
  EXPECT_EQ(gp.getData(), 0x0A);
  gp.writeRX(0x50);
  // Outputs 0x0A come from the data 0x0F masked by the direction, inputs 0x50 from the pins;
  // together they read 0x5A below the direction byte.
  EXPECT_EQ(gpt.read16(Gpt::Ddrgp), 0x0A5A);

  gpt.write16(Gpt::Icr, 0x0310);
  gpt.write16(Gpt::Tmsk, 0x0030);
  gpt.pulseAccumulatorInput();
  EXPECT_EQ(gpt.read8(Gpt::Pacnt), 0);
  EXPECT_EQ(gpt.read16(Gpt::Tflg) & 0x30, 0) << "PAEN clear";
  gpt.write8(Gpt::Pactl, 0x40);
  // Starting at 0xFF makes a single pulse wrap the count to 0, raising the overflow and input
  // flags together. With base 0x10 their vectors are 0x1A and 0x1B.
  gpt.write8(Gpt::Pacnt, 0xFF);
  gpt.pulseAccumulatorInput();
  EXPECT_EQ(gpt.read8(Gpt::Pacnt), 0);
  EXPECT_EQ(gpt.read16(Gpt::Tflg) & 0x30, 0x30);
  EXPECT_EQ(drain(uc, 3), (std::vector<uint32_t>{0x1A, 0x1B})) << "overflow, then input";
}

TEST(Mc68kQsm, SerialReceiveTransmitAndTheirInterrupts) {
  LogCapture log;
  IdleBoard uc;
  Qsm& qsm = uc.getQSM();
  EXPECT_EQ(qsm.read16(Qsm::Scsr), 0x0180);
  EXPECT_EQ(qsm.read8(Qsm::Spsr), 0x80);
  EXPECT_EQ(qsm.read8(Qsm::Qivr), 0x0F);
  EXPECT_EQ(log.count("Set SCSR to 0180"), 1u);

  qsm.write16(Qsm::Qilr, 0x0540);  // SCI level 5, vector $40
  qsm.write16(Qsm::Sccr1, 0x0024);  // RE, RIE
  // All three words go in before any instruction runs, so the receiver has to pace them itself:
  // the next one is presented only some time after the last was read.
  for (uint16_t w : {0x90, 0x3C, 0x7F}) qsm.writeSciRX(w);
  uc.exec();
  EXPECT_TRUE(qsm.read16(Qsm::Scsr) & 0x40) << "the first word at once";
  EXPECT_EQ(drain(uc, 5), std::vector<uint32_t>{0x40});
  EXPECT_EQ(qsm.read16(Qsm::Scdr), 0x90);
  EXPECT_EQ(qsm.read16(Qsm::Scdr), 0x90) << "read again before RDRF: the previous word";
  for (int i = 0; i < 50; ++i) {
    uc.exec();
    EXPECT_FALSE(qsm.read16(Qsm::Scsr) & 0x40) << i;
  }
  uc.exec();
  EXPECT_TRUE(qsm.read16(Qsm::Scsr) & 0x40) << "the second word 51 instructions after the read";
  EXPECT_EQ(drain(uc, 5), std::vector<uint32_t>{0x40});

  // transmitting leaves the waiting word alone
  qsm.write16(Qsm::Sccr1, 0x00EC);  // TIE, TCIE, RIE, TE, RE
  // TDRE is already set after reset, so enabling its interrupt queues a vector without any word
  // being sent.
  EXPECT_EQ(drain(uc, 5), std::vector<uint32_t>{0x40}) << "TIE rising";
  qsm.write16(Qsm::Scdr, 0x1F0);
  EXPECT_TRUE(qsm.read16(Qsm::Scsr) & 0x40);
  uc.exec();
  EXPECT_EQ(drain(uc, 5), std::vector<uint32_t>{0x40}) << "TDRE";
  uc.exec();
  EXPECT_EQ(drain(uc, 5), std::vector<uint32_t>{0x40}) << "TC";
  uc.exec();
  EXPECT_TRUE(drain(uc, 5).empty());
  // The stale entry shows that readSciTX replaces the caller's queue instead of appending to it.
  std::deque<uint16_t> sent{0xDEAD};
  qsm.readSciTX(sent);
  EXPECT_EQ(sent, std::deque<uint16_t>{0x1F0});
  qsm.readSciTX(sent);
  EXPECT_TRUE(sent.empty());
  // 0x3C, the second received word, has been waiting since before the transmission; the receive
  // and transmit sides share the address but not the data.
  EXPECT_EQ(qsm.read8(Qsm::Scdr + 1), 0x3C);

  qsm.write16(Qsm::Sccr1, 0x0000);
  qsm.write8(Qsm::Scdr + 1, 0x55);
  qsm.readSciTX(sent);
  EXPECT_TRUE(sent.empty()) << "TE clear drops the word";
}

TEST(Mc68kQsm, QspiWalksItsQueue) {
  LogCapture quiet;
  for (bool wrap : {false, true}) {
    SCOPED_TRACE(wrap ? "wrap to NEWQP" : "stop at the end");
    IdleBoard uc;
    Qsm& qsm = uc.getQSM();
    std::vector<std::pair<uint16_t, uint8_t>> sent;
    std::vector<uint8_t> finished;
    qsm.setSpiWriteCallback([&](uint16_t d, uint8_t i) { sent.emplace_back(d, i); });
    qsm.setSpiWriteFinishCallback([&](uint8_t qp) { finished.push_back(qp); });
    // Each entry's data carries its own index, so the pairs collected by the callback show both
    // the order and the slot they came from.
    for (uint8_t i = 0; i < 16; ++i) qsm.write16(Qsm::transmitRamAddr(i), uint16_t(0x100 + i));
    qsm.write16(Qsm::Spcr0, 0x8000 | (8 << 10) | 4);
    // 0x6201 sets wrap and wrap-to-NEWQP with ENDQP 2 and NEWQP 1; 0x0200 has ENDQP 2, NEWQP 0 and
    // no wrap.
    qsm.write16(Qsm::Spcr2, wrap ? 0x6201 : 0x0200);
    // SPCR1 comes last because its top bit, SPE, starts the transfer with whatever the other
    // registers hold.
    qsm.write16(Qsm::Spcr1, 0x8404);
    while (uc.getCycles() < 2000) uc.exec();
    // the queue starts at NEWQP (1 when it wraps) and ends after ENDQP 2
    const uint8_t first = wrap ? 1 : 0;
    ASSERT_GE(sent.size(), 3u - first);
    for (uint8_t i = first; i < 3; ++i) EXPECT_EQ(sent[i - first], std::make_pair(uint16_t(0x100 + i), i));
    ASSERT_FALSE(finished.empty());
    // The finish callback gets the pointer after its last step, one past ENDQP 2, while CPTQP in
    // the status register still names entry 2.
    EXPECT_EQ(finished[0], 3);
    if (wrap) {
      ASSERT_GE(sent.size(), 3u);
      EXPECT_EQ(sent[2].second, 1) << "on with NEWQP";
      EXPECT_TRUE(qsm.read16(Qsm::Spcr1) & 0x8000);
    } else {
      EXPECT_EQ(sent.size(), 3u);
      EXPECT_EQ(finished.size(), 1u);
      EXPECT_FALSE(qsm.read16(Qsm::Spcr1) & 0x8000) << "SPE cleared";
      EXPECT_EQ(qsm.read8(Qsm::Spsr), 0x82) << "SPIF with CPTQP 2";
    }
  }
  IdleBoard uc;
  Qsm& qsm = uc.getQSM();
  qsm.write16(Qsm::Spcr0, 0x8000 | (8 << 10) | 4);
  EXPECT_EQ(qsm.qspiWordDelayCycles(0), 85u);
  qsm.write16(Qsm::Spcr0, 0x8000 | (8 << 10) | 1);
  EXPECT_EQ(qsm.qspiWordDelayCycles(0), 64u);
  // Eight bits at two clocks each take 16 cycles, DTL adds 32 * 4 = 128 and DSCKL adds 4: 148 in
  // all.
  qsm.write8(Qsm::commandRamAddr(3), 0x30);  // DT and DSCK, DTL 4, DSCKL 4 from SPCR1 $0404
  EXPECT_EQ(qsm.qspiWordDelayCycles(3), 2u * 8 * 1 + 32 * 4 + 4);
}

TEST(Mc68kQsm, QspiEndInterruptAndHalt) {
  LogCapture quiet;
  IdleBoard uc;
  Qsm& qsm = uc.getQSM();
  uint32_t sent = 0, finished = 0;
  qsm.setSpiWriteCallback([&](uint16_t, uint8_t) { ++sent; });
  qsm.setSpiWriteFinishCallback([&](uint8_t) { ++finished; });
  auto runUntil = [&](auto done) {
    // The bound turns a queue that never finishes into a failed expectation instead of an endless
    // loop.
    for (int i = 0; i < 100000 && !done(); ++i) uc.exec();
    return done();
  };
  // reset vectors: QIVR $0F gives the SCI $0E and the QSPI $0F
  uc.write8(0xFFFC04, 0x1A);  // ILQSPI 3, ILSCI 2
  // TIE rises while TDRE is set, so the SCI vector is queued at once. It is QIVR with the lowest
  // bit clear, 0x0E; the QSPI takes the same base with that bit set.
  qsm.write16(Qsm::Sccr1, 0x0080);
  EXPECT_EQ(drain(uc, 2), std::vector<uint32_t>{0x0E});

  qsm.write16(Qsm::Spcr0, 0x8000 | (8 << 10) | 4);
  qsm.write16(Qsm::Spcr2, 0xC100);  // SPIFIE, WREN, ENDQP 1: wraps to 0 again and again
  qsm.write16(Qsm::Spcr1, 0x8404);
  ASSERT_TRUE(runUntil([&] { return finished >= 3; }));
  EXPECT_EQ(drain(uc, 3), std::vector<uint32_t>{0x0F}) << "one vector while it waits unacknowledged";
  EXPECT_TRUE(qsm.read16(Qsm::Spcr1) & 0x8000) << "WREN keeps SPE";

  uc.write8(0xFFFC1E, 0x01);  // HALT
  EXPECT_EQ(qsm.read8(Qsm::Spsr) & 0xA0, 0xA0) << "HALTA and SPIF";
  const uint32_t sentAtHalt = sent;
  for (int i = 0; i < 2000; ++i) uc.exec();
  EXPECT_EQ(sent, sentAtHalt) << "a halted queue sends nothing";
  // Writing NEWQP normally starts the queue again while SPE is set; under HALT the same write must
  // neither send nor touch the flags.
  uc.write8(0xFFFC1D, 0x00);
  for (int i = 0; i < 2000; ++i) uc.exec();
  EXPECT_EQ(sent, sentAtHalt) << "no start while halted";
  EXPECT_EQ(qsm.read8(Qsm::Spsr) & 0xA0, 0xA0) << "a refused start leaves SPIF";

  uc.write8(0xFFFC1E, 0x00);
  EXPECT_EQ(qsm.read8(Qsm::Spsr) & 0x80, 0x80);
  uc.write8(0xFFFC1D, 0x00);  // NEWQP 0 with SPE set
  EXPECT_TRUE(runUntil([&] { return sent > sentAtHalt; })) << "the queue starts again";
}

TEST(Mc68kHdi08, WordsHostCommandsAndStatus) {
  LogCapture log;
  mc68k::Hdi08 h;
  EXPECT_EQ(log.count("write8 addr=00000003, val=0f"), 1u);
  std::vector<uint32_t> tx;
  std::vector<uint8_t> cmds;
  std::vector<bool> empties;
  int inits = 0;
  h.setWriteTxCallback([&](uint32_t w) { tx.push_back(w); });
  h.setWriteIrqCallback([&](uint8_t v) { cmds.push_back(v); });
  h.setRxEmptyCallback([&](bool b) { empties.push_back(b); });
  h.setInitHdi08Callback([&] { ++inits; });

  // Writing byte 7 is what sends the word. The latches then clear, so the lone 0x77 that follows
  // goes out as 0x000077, not with 0x1234 above it.
  h.write8(5, 0x12); h.write8(6, 0x34); h.write8(7, 0x56);
  h.write8(7, 0x77);
  h.write8(5, 0x12); h.write16(6, 0x3456);
  // With HLEND set the byte order flips: address 5 now supplies the low byte, so the same three
  // writes produce 0x563412.
  h.write8(0, 0x20);  // HLEND
  h.write8(5, 0x12); h.write8(6, 0x34); h.write8(7, 0x56);
  EXPECT_EQ(tx, (std::vector<uint32_t>{0x123456, 0x000077, 0x123456, 0x563412}));
  h.write8(0, 0x00);

  // Bit 7 issues the command and clears itself, leaving 0x05 to read back. The callback receives
  // the vector's address, twice its number: 5 * 2 = 0x0A.
  h.write8(1, 0x85);
  EXPECT_EQ(cmds, std::vector<uint8_t>{0x0A});
  EXPECT_EQ(h.read8(1), 0x05);
  h.write16(0, 0x8000);
  EXPECT_EQ(inits, 0) << "a word write of ICR only logs";
  h.write8(0, 0x83);
  EXPECT_EQ(inits, 1);
  // TREQ is logged as its masked bit, so a set flag prints as 2.
  EXPECT_EQ(log.count("HDI08 Initialization, HREQ=1, TREQ=2"), 1u);
  h.write8(0, 0x00);

  EXPECT_EQ(h.read8(2) & 0x03, 0x02) << "TXDE, nothing received";
  h.writeRx(0xABCDEF);
  EXPECT_EQ(h.read8(2) & 0x01, 0x01);
  EXPECT_EQ(h.read8(5), 0xAB);
  EXPECT_EQ(h.read8(6), 0xCD);
  EXPECT_TRUE(empties.empty());
  // Reading byte 7 consumes the word, which is why the empty callback fires here and not for bytes
  // 5 and 6.
  EXPECT_EQ(h.read8(7), 0xEF);
  EXPECT_EQ(h.read8(2) & 0x01, 0);
  EXPECT_EQ(empties, std::vector<bool>{false});
  EXPECT_EQ(h.read8(5), 0) << "nothing to present";
  EXPECT_EQ(empties, (std::vector<bool>{false, true}));

  // two words waiting: the second replaces the first after 50 cycles unread
  h.writeRx(0x111111);
  h.writeRx(0x222222);
  h.exec(49);
  EXPECT_EQ(h.read8(5), 0x11);
  h.exec(1);
  EXPECT_EQ(h.read8(5), 0x22);
  EXPECT_EQ(h.read16(6), 0x2222);
  EXPECT_TRUE(h.canReceiveData());
}

// The ISR callback may hand words over itself: they queue behind the presented
// one, and each comes up when the firmware looks again after reading a word.
TEST(Mc68kHdi08, StatusCallbackHandsOverWordsBehindThePresentedOne) {
  LogCapture quiet;
  mc68k::Hdi08 h;
  std::deque<uint32_t> dsp{0x000002, 0x000003};
  h.setReadIsrCallback([&](uint8_t isr) {
    // The canReceiveData check hands over a word only when there is room, and the empty check
    // stops once the source has run out.
    if (h.canReceiveData() && !dsp.empty()) {
      uint32_t w = dsp.front();
      dsp.pop_front();
      h.writeRx(w);
    }
    return isr;
  });
  h.writeRx(0x000001);
  std::vector<uint32_t> got;
  // The loop never reads the status register itself. Words 2 and 3 can reach the port only through
  // the callback, so the data reads must run it too.
  for (int i = 0; i < 3; ++i) {
    uint32_t w = uint32_t(h.read8(5)) << 16;
    w |= uint32_t(h.read8(6)) << 8;
    got.push_back(w | h.read8(7));
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3}));
}

}  // namespace
