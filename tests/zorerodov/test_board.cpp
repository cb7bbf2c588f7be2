// The Zorerodov II machine in this process: the host port bridges by their
// registers, the TDM bus's routing by frames handed to the DSPs' rings, the
// DSPs' clocks and output stage, the pool's waiting by its switches, and the
// whole board booting the test firmware and playing a note into the output
// ring.
#include "zor_firmware.hpp"
#include "zor_ring.hpp"

#include "zorerodov/board.h"
#include "zorerodov/env.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"

#include "wait_for.hpp"

#include "zor_fresh.hpp"
#include "support/env_var.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace zorerodov;

// Sets switches for one test and takes them away again.
// (A name given no value is unset; each is put back as it was.)
struct Env {
  std::vector<std::unique_ptr<testenv::Scoped>> vars;
  Env(std::initializer_list<std::pair<const char*, const char*>> list) {
    for (auto [k, v] : list)
      vars.push_back(std::make_unique<testenv::Scoped>(k, v ? std::optional<std::string>(v) : std::nullopt));
  }
  ~Env() {
    // put back in the reverse order, for a name given twice
    while (!vars.empty()) vars.pop_back();
  }
};

// -------------------------------------------------------------- host ports

struct Ports : ::testing::Test {
  Dsp voice{true};
  Dsp master{false};
  Hi08 v{&voice, nullptr, 1};
  Hi08 m{&master, nullptr, 0};
  HostPorts ports;
  Ports() {
    ports.slot[1] = &v;
    ports.slot[0] = &m;
  }
  static uint32_t reg(uint32_t r, uint32_t p) { return 0x800000 + r * 0x10000 + p; }
  void word(uint32_t p, uint32_t w) {
    ports.write8(reg(5, p), uint8_t(w >> 16));
    ports.write8(reg(6, p), uint8_t(w >> 8));
    ports.write8(reg(7, p), uint8_t(w));
  }
};

TEST_F(Ports, BeforeBootTheStatusIsReadyToTakeWordsWhateverTheDsp) {
  EXPECT_EQ(ports.read8(reg(2, 1)), 0x06);
  EXPECT_EQ(ports.read8(reg(2, 0)), 0x06);
  EXPECT_EQ(ports.read8(reg(3, 1)), 0x0F) << "the vector register starts at 0x0F";
}

TEST_F(Ports, ABootCountOfZeroStartsTheDspAtTheAddressAfterTwoWords) {
  word(1, 0);
  EXPECT_FALSE(v.booted);
  word(1, 0x000123);
  EXPECT_TRUE(v.booted);
  EXPECT_TRUE(voice.started);
  EXPECT_EQ(voice.core().regs().pc, 0x123u);
}

TEST_F(Ports, BootWordsLandInProgramMemoryFromTheLoadAddress) {
  word(1, 3);
  word(1, 0x40);
  word(1, 0x111111);
  word(1, 0x222222);
  EXPECT_FALSE(v.booted) << "N + 2 words are needed";
  word(1, 0x333333);
  ASSERT_TRUE(v.booted);
  EXPECT_EQ(voice.program_word(0x40), 0x111111u);
  EXPECT_EQ(voice.program_word(0x42), 0x333333u);
}

TEST_F(Ports, WordsWaitInTheBridgeUntilTheVoiceTookTheOneBefore) {
  word(1, 0);
  word(1, 0);
  word(1, 0xABCDEF);
  word(1, 0x000042);
  EXPECT_EQ(v.queue.size(), 1u) << "one word in the DSP's receive register, the next queued";
  EXPECT_EQ(ports.read8(reg(2, 1)) & 0x06, 0) << "not ready while words wait";
  EXPECT_EQ(voice.hdi08().readRX(dsp56k::Instruction(0)) & 0xFFFFFF, 0xABCDEFu);
  v.pumpFifo();
  EXPECT_TRUE(v.queue.empty());
  EXPECT_EQ(ports.read8(reg(2, 1)) & 0x06, 0x06);
}

TEST_F(Ports, HighAndMiddleBytesAloneSendNothing) {
  word(1, 0);
  word(1, 0);
  ports.write8(reg(5, 1), 0x12);
  ports.write8(reg(6, 1), 0x34);
  EXPECT_FALSE(voice.hdi08().hasRX());
  ports.write8(reg(7, 1), 0x56);
  ASSERT_TRUE(voice.hdi08().hasRX());
  EXPECT_EQ(voice.hdi08().readRX(dsp56k::Instruction(0)) & 0xFFFFFF, 0x123456u);
}

TEST_F(Ports, EmptySlotsReadFFAndTheWindowMirrors) {
  for (uint32_t p : {7u, 10u, 15u}) {
    EXPECT_EQ(ports.read8(reg(0, p)), 0xFF) << p;
    ports.write8(reg(0, p), 0x12);
  }
  EXPECT_EQ(ports.read8(0x800000 + 0x10000 * 3 + 0x100 + 1), 0x0F) << "bits 4-15 are ignored";
  EXPECT_EQ(ports.read16(reg(3, 0)), 0x0F0F) << "a 16-bit read spans two ports";
}

TEST_F(Ports, ACommandVectorWithBit7GivesAHostCommand) {
  word(1, 0);
  word(1, 0);
  ports.write8(reg(1, 1), 0x05);
  EXPECT_EQ(v.last_command, 0u);
  EXPECT_EQ(ports.read8(reg(1, 1)), 0x05);
  ports.write8(reg(1, 1), 0x85);
  EXPECT_EQ(v.last_command, 0x0Au);
}

// The DSP's words reach the H8 high byte first, the status shows a waiting
// word and the flags the DSP program sets, and the control register hands
// the H8's flags to the DSP.
TEST_F(Ports, DspWordsAndFlagsReachTheHostRegisters) {
  word(1, 0);
  word(1, 0);
  ASSERT_TRUE(v.booted);
  EXPECT_EQ(ports.read8(reg(2, 1)), 0x06) << "nothing from the DSP, ready to take";
  EXPECT_EQ(ports.read8(reg(5, 1)), 0x00) << "nothing received yet";
  voice.hdi08().writeTX(0xA1B2C3);
  EXPECT_EQ(ports.read8(reg(2, 1)), 0x07) << "a word waits";
  EXPECT_EQ(ports.read8(reg(5, 1)), 0xA1);
  EXPECT_EQ(ports.read8(reg(6, 1)), 0xB2);
  EXPECT_EQ(ports.read8(reg(7, 1)), 0xC3);
  EXPECT_EQ(ports.read8(reg(2, 1)), 0x06) << "the word was taken";
  EXPECT_EQ(ports.read8(reg(5, 1)), 0xA1) << "with nothing new the last word's high byte again";
  voice.hdi08().writeControlRegister(1u << dsp56k::HDI08::HCR_HF2);
  EXPECT_EQ(ports.read8(reg(2, 1)), 0x0E) << "HF2";
  voice.hdi08().writeControlRegister(1u << dsp56k::HDI08::HCR_HF3);
  EXPECT_EQ(ports.read8(reg(2, 1)), 0x16) << "HF3";
  ports.write8(reg(2, 1), 0xFF);
  ports.write8(reg(4, 1), 0xFF);
  EXPECT_EQ(ports.read8(reg(4, 1)), 0x00) << "register 4 reads 0 and ignores writes";
  EXPECT_EQ(ports.read8(reg(2, 1)), 0x16) << "the status ignores writes";
  struct Flags {
    uint8_t icr;
    bool hf0, hf1;
  };
  for (const Flags& f : {Flags{0x08, true, false}, Flags{0x10, false, true}, Flags{0x18, true, true},
                         Flags{0xE7, false, false}}) {
    ports.write8(reg(0, 1), f.icr);
    EXPECT_EQ(ports.read8(reg(0, 1)), f.icr) << "the control register reads back";
    const uint32_t hsr = voice.hdi08().readStatusRegister();
    EXPECT_EQ(bool((hsr >> dsp56k::HDI08::HSR_HF0) & 1), f.hf0) << std::hex << int(f.icr);
    EXPECT_EQ(bool((hsr >> dsp56k::HDI08::HSR_HF1) & 1), f.hf1) << std::hex << int(f.icr);
  }
}

TEST_F(Ports, WordsForABusyMasterWaitInOrderAndNoneIsLost) {
  word(0, 0);
  word(0, 0);
  ASSERT_TRUE(m.booted);
  const uint32_t n = uint32_t(dsp56k::HDI08::RingSize) + 500;
  for (uint32_t i = 1; i <= n; ++i) word(0, i);
  EXPECT_FALSE(m.queue.empty()) << "more words than the receive ring holds";
  EXPECT_EQ(ports.read8(reg(2, 0)) & 0x06, 0) << "not ready while words wait";
  uint32_t expected = 1;
  for (int guard = 0; guard < 100 && expected <= n; ++guard) {
    while (master.hdi08().hasRX()) {
      ASSERT_EQ(master.hdi08().readRX(dsp56k::Instruction(0)) & 0xFFFFFF, expected);
      ++expected;
    }
    ports.read8(reg(2, 0));  // the H8 polls: the waiting words move on
  }
  EXPECT_EQ(expected, n + 1);
  EXPECT_EQ(ports.read8(reg(2, 0)) & 0x06, 0x06);
}

// ---------------------------------------------------------------- TDM bus

TEST(ZorRingOrder, FromHostPortNumbers) {
  const std::vector<uint32_t> ports{1, 2, 3, 4, 5, 6, 8, 9};
  struct Case {
    const char* list;
    std::vector<uint32_t> order;
  };
  const Case cases[] = {
      {"1,2,3,4,5,6,8,9", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"9,1", {7, 0}},
      {"7", {0, 1, 2, 3, 4, 5, 6, 7}},
      {"1,1", {0, 0}},
      {"", {0, 1, 2, 3, 4, 5, 6, 7}},
      {nullptr, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"8,x,3", {6, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(ring_order(c.list, ports), c.order) << (c.list ? c.list : "(unset)");
}

// The bus-facing ports of a master and eight voices, without DSPs: the test
// plays their transmit sides and reads what the bus hands their receivers.
struct Port : dsp56k::Audio {
  void send(uint32_t n, uint32_t base, uint32_t w1 = 0) {
    dsp56k::TxFrame f;
    f.slotCount = n;
    for (uint32_t k = 0; k < n; ++k) f.slots[k] = {base ? base + k : 0, w1 ? w1 + k : 0, 0x77, 0, 0, 0};
    publishTx(f);
  }
  void send(const dsp56k::TxFrame& f) { publishTx(f); }
  // The newest frame handed to the receiver (all are taken).
  dsp56k::RxFrame received() {
    dsp56k::RxFrame last{};
    while (rxBacklog() > 0) last = fetchRx();
    return last;
  }
};

struct Bus : ::testing::Test {
  std::vector<std::unique_ptr<Port>> ports;
  dsp56k::RxFrame master_input{};
  TdmBus bus;
  Bus() {
    for (int i = 0; i < 9; ++i) ports.push_back(std::make_unique<Port>());
    bus.master = ports[0].get();
    bus.master_input = &master_input;
    const uint32_t numbers[8] = {1, 2, 3, 4, 5, 6, 8, 9};
    for (int i = 1; i < 9; ++i) {
      bus.voices.push_back(ports[size_t(i)].get());
      bus.voice_ports.push_back(numbers[i - 1]);
    }
    bus.qcap = 32;
  }
  Port& master() { return *ports[0]; }
  Port& voice(size_t i) { return *ports[i + 1]; }
  dsp56k::RxFrame received(size_t dsp) { return ports[dsp]->received(); }
  void voices_send(uint32_t n) {
    for (size_t i = 0; i < 8; ++i) voice(i).send(n, 0x1000 * uint32_t(i + 1));
  }
};

TEST_F(Bus, EachVoiceHearsTheOneBeforeAndTheMasterTheLast) {
  voices_send(4);
  master().send(4, 0x500, 0x900);
  bus.route(true);
  const auto first = received(1);
  ASSERT_EQ(first.slotCount, 4u);
  EXPECT_EQ(first.slots[2][0], 0x502u) << "not open: the master's word 0";
  EXPECT_EQ(first.slots[2][1], 0x902u);
  EXPECT_EQ(first.slots[2][2], 0x77u);
  const auto third = received(3);
  EXPECT_EQ(third.slots[1][0], 0x2001u) << "voice 3 hears voice 2";
  const auto m = received(0);
  ASSERT_EQ(m.slotCount, 4u);
  EXPECT_EQ(m.slots[1][0], 0x8001u) << "the master hears the last voice of the ring";
  EXPECT_EQ(m.slots[1][1], 0u);
}

TEST_F(Bus, MasterSlotsRotateAndIsolatedSlotsAreDuplicated) {
  struct Case {
    uint32_t shift;
    bool dup;
    std::vector<uint32_t> voiceOut;  // word 0 of the last voice's slots
    std::vector<uint32_t> master;    // word 0 of the master's slots
  };
  const Case cases[] = {
      {0, false, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {1, false, {1, 2, 3, 4}, {4, 1, 2, 3}},
      {5, false, {1, 2, 3, 4}, {4, 1, 2, 3}},
      {0, true, {7, 0, 0, 9}, {7, 7, 0, 9}},
      {0, true, {0, 0, 0, 9}, {9, 0, 0, 9}},
      {0, true, {5, 6, 0, 0}, {5, 6, 6, 0}},
  };
  for (const Case& c : cases) {
    bus.mshift = c.shift;
    bus.mdup = c.dup;
    for (size_t i = 0; i < 7; ++i) voice(i).send(4, 0);
    dsp56k::TxFrame f;
    f.slotCount = 4;
    for (uint32_t k = 0; k < 4; ++k) f.slots[k][0] = c.voiceOut[k];
    voice(7).send(f);
    master().send(4, 0);
    bus.route(true);
    const auto m = received(0);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(m.slots[k][0], c.master[k]) << "shift " << c.shift << " slot " << k;
  }
}

TEST_F(Bus, OpenFlagAndInjectFeedTheFirstVoice) {
  // The impulse's slot; one that no slot has leaves every slot silent.
  const std::pair<const char*, int> cases[] = {{"3", 3}, {"-1", -1}, {"9", -1}};
  for (const auto& [value, slot] : cases) {
    Env env{{"SN_INJECT", value}};
    bus.read_switches();
    bus.qcap = 32;
    bus.open = slot >= 0;
    voices_send(6);
    master().send(6, 0x500);
    bus.route(true);
    const auto first = received(1);
    for (uint32_t k = 0; k < 6; ++k)
      EXPECT_EQ(first.slots[k][0], int(k) == slot ? 0x200000u : 0u) << "SN_INJECT " << value << " slot " << k;
  }
}

TEST_F(Bus, VoicesOutsideTheRingGetTheMastersWordsAndListedTwiceTwoFrames) {
  bus.ring = {0, 0};
  voices_send(2);
  master().send(2, 0x500, 0x900);
  bus.route(true);
  EXPECT_EQ(ports[1]->rxBacklog(), 2u) << "one frame per position";
  const auto other = received(4);
  EXPECT_EQ(other.slots[1][0], 0u);
  EXPECT_EQ(other.slots[1][1], 0x901u);
}

TEST_F(Bus, FxVoicesHearThePort6VoiceInWord2) {
  bus.fx_source = 6;
  voices_send(2);
  master().send(2, 0x500);
  bus.route(true);
  EXPECT_EQ(received(7).slots[1][2], 0x6001u) << "port 8 hears port 6 (voice position 5)";
  EXPECT_EQ(received(8).slots[1][2], 0x6001u);
  EXPECT_EQ(received(5).slots[1][2], 0x77u);
}

TEST_F(Bus, ASilentVoiceHoldsTheMasterBackUntil64FramesWait) {
  for (int i = 0; i < 63; ++i) master().send(2, 0x500);
  bus.route(true);
  EXPECT_EQ(master().txBacklog(), 63u);
  master().send(2, 0x500);
  bus.route(true);
  EXPECT_EQ(master().txBacklog(), 63u) << "one frame routed with the held frames";
  EXPECT_EQ(received(1).slotCount, 2u);
}

TEST_F(Bus, BeforeAllUpOnlyTheRingsAreTrimmed) {
  for (size_t i = 0; i < kTxBound + 20; ++i) master().send(2, 0x500);
  bus.route(false);
  EXPECT_EQ(master().txBacklog(), kTxBound);
  EXPECT_EQ(ports[1]->rxBacklog(), 0u);
}

// ------------------------------------------------------------------- DSPs

TEST(ZorDsp, ClocksFollowTheirSwitches) {
  {
    Env env{{"SN_V362SPEED", "50"}};
    EXPECT_DOUBLE_EQ(Dsp(true).hz(), 60'000'000.0);
    EXPECT_DOUBLE_EQ(Dsp(false).hz(), 87'500'000.0);
  }
  Env env{{"SN_EXTAL", "10000000"}};
  EXPECT_DOUBLE_EQ(Dsp(false).hz(), 70'000'000.0);
  EXPECT_DOUBLE_EQ(Dsp(true).hz(), 120'000'000.0);
}

// A batch of the core runs up to 8 passes of 8 compiled blocks of up to 64
// instructions (NOPs here, a cycle each): a run overshoots its goal by less.
constexpr double kBatchCycles = 8 * 8 * 64;

TEST(ZorDsp, AnUnloadedDspStaysAndALoadedOneStartsFromItsOwnCount) {
  Dsp d(true);
  d.runTo(16'000'000);
  EXPECT_EQ(d.cycles(), 0u);
  d.started = true;  // p:0 holds NOPs
  d.runTo(16'000'000);
  const uint64_t c0 = d.cycles();
  EXPECT_LT(c0, uint64_t(kBatchCycles)) << "the first run fixes the base, not H8 time 0";
  d.runTo(16'000'000 + 16'000);  // 1 ms at 120 MHz
  EXPECT_GE(double(d.cycles() - c0), 120'000.0);
  EXPECT_LT(double(d.cycles() - c0), 120'000.0 + kBatchCycles);
  const uint64_t c1 = d.cycles();
  d.runTo(16'000'000 + 16'000);
  EXPECT_EQ(d.cycles(), c1) << "no new cycles, nothing run";
}

TEST(ZorDsp, MarginPrimesWith16FramesThenKeeps6) {
  Dsp d(true);
  d.margin();
  EXPECT_EQ(d.busPort().rxBacklog(), 16u);
  EXPECT_EQ(d.pads, 16u);
  for (int i = 0; i < 12; ++i) d.busPort().dropRxFrame();
  d.margin();
  EXPECT_EQ(d.busPort().rxBacklog(), 6u);
  EXPECT_EQ(d.padsPrimed, 2u);
}

TEST(ZorDspPool, LanesTakeTheDspsInTurn) {
  struct Case {
    size_t workers;
    bool caller;
    std::vector<size_t> lanes;  // of DSPs 0-8; `workers` is the caller's lane
  };
  const Case cases[] = {
      {3, true, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
      {3, false, {0, 1, 2, 0, 1, 2, 0, 1, 2}},
      {1, true, {0, 1, 0, 1, 0, 1, 0, 1, 0}},
      {0, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {9, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(pool_lanes(9, c.workers, c.caller), c.lanes) << c.workers << " " << c.caller;
}

// About half the hardware threads with the caller's, from three workers (the
// count before it followed the computer) to eight (a lane for every DSP).
TEST(ZorDspPool, TheDefaultWorkersAreAboutHalfTheHardwareThreads) {
  struct Case {
    unsigned hardware;
    int workers;
  };
  const Case cases[] = {{0, 3}, {1, 3}, {4, 3}, {8, 3}, {10, 4}, {15, 6}, {16, 7}, {18, 8}, {64, 8}};
  for (const Case& c : cases) EXPECT_EQ(default_workers(c.hardware), c.workers) << c.hardware << " hardware threads";
}

TEST(ZorDspPool, ARunBringsEveryLaneToTheTarget) {
  Dsp a(true), b(true), c(false);
  for (Dsp* d : {&a, &b, &c}) d->started = true;  // p:0 holds NOPs
  DspPool pool;
  pool.start({&a, &b, &c}, 1);
  ASSERT_EQ(pool.caller.size(), 1u);
  pool.run(16'000);
  pool.run(32'000);  // 1 ms after the first run fixed the bases
  for (Dsp* d : {&a, &b}) {
    EXPECT_GE(double(d->cycles()), 120'000.0);
    EXPECT_LT(double(d->cycles()), 120'000.0 + kBatchCycles);
  }
  EXPECT_GE(double(c.cycles()), 87'500.0);
  EXPECT_LT(double(c.cycles()), 87'500.0 + kBatchCycles);
}

TEST(ZorSwitches, ReadFromTheEnvironment) {
  struct Case {
    const char *spin, *workerSleep, *rxLate;
    int wantSpin;
    bool wantSleep, wantLate;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, kDefaultSpin, false, false},
      {"500", nullptr, "", 500, false, true},
      {"-3", "0", nullptr, -3, true, false},
      {"many", "", "0", 0, true, true},
  };
  for (const Case& c : cases) {
    Env env{{"SN_SPIN", c.spin}, {"SN_WORKERSLEEP", c.workerSleep}, {"SN_RXENDOFSLOT", c.rxLate}};
    const PoolSwitches s = read_pool_switches();
    EXPECT_EQ(s.spin, c.wantSpin) << (c.spin ? c.spin : "unset");
    EXPECT_EQ(s.worker_sleep, c.wantSleep);
    EXPECT_EQ(read_rx_end_of_slot(), c.wantLate);
  }
  // The DSPs and pools of a process keep what was read first.
  Dsp before(true);
  const PoolSwitches first = pool_switches();
  Env env{{"SN_RXENDOFSLOT", "1"}, {"SN_SPIN", "9"}};
  EXPECT_EQ(Dsp(false).busPort().receivesOneSlotLate(), before.busPort().receivesOneSlotLate());
  EXPECT_EQ(pool_switches().spin, first.spin);
}


TEST(ZorSwitches, AProcessStartedWithThemHasLateReceiversAndBlockingThreads) {
  EXPECT_TRUE(zortest::passes_in_a_fresh_process("ZorSwitchesFresh.*", {"ZOR_FRESH_PROCESS=1", "SN_RXENDOFSLOT=", "SN_SPIN=7", "SN_WORKERSLEEP="}));
}

// Run by the test above in a process of its own.
TEST(ZorSwitchesFresh, TheDspsAndThePoolsTakeThem) {
  if (!env_set("ZOR_FRESH_PROCESS")) GTEST_SKIP() << "run in a fresh process by ZorSwitches";
  Dsp voice(true), master(false);
  EXPECT_TRUE(voice.busPort().receivesOneSlotLate());
  EXPECT_TRUE(master.busPort().receivesOneSlotLate());
  const PoolSwitches s = pool_switches();
  EXPECT_EQ(s.spin, 7);
  EXPECT_TRUE(s.worker_sleep);
}

// An idle worker (its lane empty, no batch given) sleeps only as its
// switches allow: while the machine loop marks the pool idle after 200
// loops with SN_WORKERSLEEP or 400,000 in a host, or after SN_SPIN loops
// whatever the machine does. One that never sleeps is watched past 500,000
// loops.
TEST(ZorDspPool, IdleWorkersSleepOnlyAsTheirSwitchesAllow) {
  enum Sleep { Never, WhileIdle, AfterSpins };
  struct Case {
    const char* what;
    PoolSwitches switches;
    bool idle;
    Sleep sleeps;
    uint64_t after;
  };
  const Case cases[] = {
      {"with no spin count", {0, false, false}, true, Never, 0},
      {"with the default spin count", {kDefaultSpin, false, false}, false, AfterSpins, kDefaultSpin},
      {"with a negative spin count", {-5, false, false}, true, Never, 0},
      {"with worker sleep, idle", {0, true, false}, true, WhileIdle, 200},
      {"with worker sleep, busy", {0, true, false}, false, Never, 0},
      {"in a host, idle", {0, false, true}, true, WhileIdle, 400'000},
      {"in a host, busy", {0, false, true}, false, Never, 0},
      {"with a spin count", {5000, false, false}, false, AfterSpins, 5000},
      {"with a spin count and worker sleep, idle", {5000, true, false}, true, WhileIdle, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DspPool pool;
    pool.idle.store(c.idle);
    pool.start({}, 1, c.switches);
    const WorkerWaits& w = pool.waits(0);
    const auto slept = [&] { return w.idle_sleeps.load() + w.spin_sleeps.load() > 0; };
    if (c.sleeps == Never) {
      ASSERT_TRUE(wait_for([&] { return w.loops.load() >= 500'000 || slept(); }, std::chrono::seconds(120),
                           std::chrono::milliseconds(1)));
      EXPECT_FALSE(slept()) << "after " << w.slept_after.load() << " loops";
    } else {
      ASSERT_TRUE(wait_for(slept, std::chrono::seconds(120), std::chrono::milliseconds(1)));
      EXPECT_GE(w.slept_after.load(), c.after);
      EXPECT_EQ(w.idle_sleeps.load() > 0, c.sleeps == WhileIdle);
      EXPECT_EQ(w.spin_sleeps.load() > 0, c.sleeps == AfterSpins);
    }
    pool.run(0);  // a batch still reaches it
  }
}

// The caller waits for the workers by spinning, and with a spin count
// blocks on their count after that many loops. The worker's DSP (d) is held
// until the caller has slept, and the caller's own (e) until the worker has
// taken d, so that the caller cannot take d over; without a spin count
// nothing is held.
TEST(ZorDspPool, TheCallerBlocksOnTheWorkersOnlyWithASpinCount) {
  Dsp d(true), e(true);
  uint64_t t = 16'000;
  for (Dsp* x : {&d, &e}) {
    x->started = true;  // p:0 holds NOPs
    x->runTo(t);        // fixes the DSP's base
  }
  for (const int spin : {0, -1, 5000}) {
    SCOPED_TRACE(spin);
    DspPool pool;
    std::atomic<bool> dTaken{false};
    if (spin > 0) {
      d.host_transfer = [&] {
        dTaken.store(true);
        while (pool.caller_sleeps() == 0) std::this_thread::yield();
      };
      e.host_transfer = [&] {
        while (!dTaken.load()) std::this_thread::yield();
      };
    } else {
      d.host_transfer = e.host_transfer = nullptr;
    }
    pool.start({&d, &e}, 1, {spin, false, false});
    ASSERT_EQ(pool.lanes[0], std::vector<Dsp*>{&d});
    const uint64_t t0 = t, c0 = d.cycles();
    for (int i = 0; i < 20; ++i) pool.run(t += 16'000);
    EXPECT_EQ(pool.caller_sleeps() > 0, spin > 0);
    // Every run done, to within a batch.
    EXPECT_NEAR(double(d.cycles() - c0), double(t - t0) / 16'000 * 120'000, kBatchCycles);
  }
  d.host_transfer = e.host_transfer = nullptr;
}

// A worker held inside its first DSP's run keeps its second DSP from it; the
// caller takes that one over, which lets the first finish: with fixed lanes
// the run would never end.
TEST(ZorDspPool, AFreeThreadTakesOverTheLaneOfAHeldWorker) {
  Dsp a(true), b(true), c(true);
  for (Dsp* d : {&a, &b, &c}) d->started = true;  // p:0 holds NOPs
  std::atomic<bool> cRan{false};
  std::atomic<int> heldInA{0};
  a.host_transfer = [&] {
    heldInA.fetch_add(1);
    while (!cRan.load()) std::this_thread::yield();
  };
  c.host_transfer = [&] { cRan.store(true); };
  DspPool pool;
  pool.start({&a, &b, &c}, 1, {kDefaultSpin, false, false});
  ASSERT_EQ(pool.lanes.at(0), (std::vector<Dsp*>{&a, &c}));
  ASSERT_EQ(pool.caller, std::vector<Dsp*>{&b});
  pool.run(16'000);
  pool.run(32'000);
  EXPECT_GT(heldInA.load(), 0);
  for (Dsp* d : {&a, &b, &c}) EXPECT_GE(double(d->cycles()), 120'000.0);
  EXPECT_EQ(pool.caller_runs() + pool.waits(0).ran.load(), 6u);
}

// The pool keeps the worker count whose runs were shortest: windows slower
// with the worker than without it leave the worker out, a later try of it
// that is no faster puts it out again, and the caller runs the DSPs of a
// worker left out, every DSP still reaching every run's target. The windows'
// times are given here, so that a busy computer decides nothing. Without a
// spin count nobody could take a lane over, so every worker stays.
TEST(ZorDspPool, APoolLeavesOutAWorkerWhoseRunsTakeLonger) {
  for (const int spin : {kDefaultSpin, 0}) {
    SCOPED_TRACE(spin);
    Dsp a(true), b(true);
    uint64_t t = 16'000;
    for (Dsp* d : {&a, &b}) {
      d->started = true;  // p:0 holds NOPs
      d->runTo(t);        // fixes the DSP's base
    }
    DspPool pool;
    pool.tune_window = 16;
    pool.start({&a, &b}, 1, {spin, false, false});
    ASSERT_EQ(pool.lanes.at(0), std::vector<Dsp*>{&a});
    if (spin > 0) {
      // a run takes 20 ms with the worker and 1 ms without it
      const auto windows = [&](uint32_t count) {
        for (uint32_t w = 0; w < count; ++w)
          for (uint32_t i = 0; i < pool.tune_window; ++i) pool.tune(pool.active_workers() == 0 ? 0.001 : 0.020);
      };
      windows(DspPool::kSteadyWindows + 1);
      EXPECT_EQ(pool.settled_workers(), 0u) << "the try without the worker was faster";
      EXPECT_EQ(pool.active_workers(), 0u);
      windows(2 * (DspPool::kSteadyWindows + 1));
      EXPECT_EQ(pool.settled_workers(), 0u) << "the tries with the worker again were slower";
    }
    // real runs, fewer than a window: their own times decide nothing
    const uint64_t t0 = t, a0 = a.cycles(), b0 = b.cycles();
    const uint64_t done0 = pool.caller_runs() + pool.waits(0).ran.load();
    const uint32_t runs = spin > 0 ? pool.tune_window / 2 : pool.tune_window * (DspPool::kSteadyWindows + 2);
    for (uint32_t i = 0; i < runs; ++i) pool.run(t += 400);
    EXPECT_EQ(pool.settled_workers(), spin > 0 ? 0u : 1u);
    EXPECT_EQ(pool.caller_runs() + pool.waits(0).ran.load() - done0, 2u * runs) << "every DSP ran in every run";
    EXPECT_NEAR(double(a.cycles() - a0), double(t - t0) / 16'000 * 120'000, kBatchCycles);
    EXPECT_NEAR(double(b.cycles() - b0), double(t - t0) / 16'000 * 120'000, kBatchCycles);
  }
}

// ------------------------------------------------------ the whole machine

// Runs the board's slices on this thread from H8 time t for `states`.
uint64_t run_board(Board& b, uint64_t t, uint64_t states) {
  for (const uint64_t end = t + states; t < end; t += b.slice_len) {
    // The test is the output ring's consumer: it keeps the ring from filling.
    live::g_ring.read.store(live::g_ring.write.load());
    EXPECT_TRUE(b.slice(t));
  }
  return t;
}

using zortest::Heard;
using zortest::listen;

TEST(ZorMachine, BootsTheTestFirmwareAndPlaysANoteIntoTheOutputRing) {
  ZOR_SKIP_WITHOUT_TOOLS();
  Env env{{"SN_LIVE", "1"}, {"SN_FLASHFILE", nullptr}};
  Board::live_defaults();
  Board b(zortest::rom());
  EXPECT_NE(g_lowMem.load(), nullptr);
  // Unclaimed pages and the external window of the register page reach the high memory.
  b.logger->high[0xFFFF12] = 0x5C;
  b.logger->high[0x700000] = 0xA7;
  EXPECT_EQ(b.machine->bus.read8(0xFFFF12), 0x5C);
  EXPECT_EQ(b.machine->bus.read8(0x700000), 0xA7);
  uint64_t t = 0;
  while (!b.all_booted() && t < 1'000'000) t = run_board(b, t, 10'000);
  ASSERT_TRUE(b.all_booted()) << "the firmware boots all nine DSPs in its first 60 ms";
  EXPECT_TRUE(g_allUp.load());
  {
    std::lock_guard<std::mutex> lock(g_screenLock);
    EXPECT_EQ(std::string(g_screen, 12), "ZORERODOV II");
    EXPECT_EQ(std::string(g_screen + 40, 16), "nine DSPs booted");
  }
  // A note played at once: the output stays muted until 0.1 s after
  // all-up, then fades in linearly over 1,953 frames.
  const uint8_t on[3] = {0x90, 69, 100};
  live::pushMidi(on, 3);
  const uint64_t up = g_upT.load();
  t = run_board(b, t, up + 1'500'000 - t);
  EXPECT_EQ(listen(3000).rms, 0.0) << "muted";
  const uint32_t w0 = live::g_ring.write.load();
  t = run_board(b, t, 1'600'000);
  auto at = [&](uint32_t i) { return live::g_ring.left[(w0 + i) & (live::kRingFrames - 1)]; };
  uint32_t open = 0;
  while (open < 3000 && at(open) == 0) ++open;
  EXPECT_NEAR(double(open), 0.1e6 / 409.6, 16.0) << "opens 1,600,000 states after all-up";
  // The saw's peak in windows of 195 frames (3.3 of its periods) follows the gain.
  auto peak = [&](uint32_t k) {
    float m = 0;
    for (uint32_t i = open + 195 * k; i < open + 195 * (k + 1); ++i) m = std::max(m, std::fabs(at(i)));
    return double(m);
  };
  EXPECT_NEAR(peak(9) / peak(4), 2.0, 0.2) << "a linear fade";
  EXPECT_NEAR(peak(9), 0.125, 0.015) << "full level after 1,953 frames";
  EXPECT_NEAR(peak(12), 0.125, 0.005);
  t = run_board(b, t, 1'600'000);
  const Heard note = listen(3906);
  EXPECT_GT(note.rms, 0.05) << "the saw is heard through the ring of voices and the master";
  // Note 69: an increment of 69 x 0x1000 each bus frame (39,062.5 a
  // second), 2^24 a cycle: 658 Hz, two crossings a cycle.
  const double hz = note.crossings / 2.0 / 0.1;
  EXPECT_NEAR(hz, 39'062.5 * 69 * 0x1000 / 16777216.0, 20.0);
  // The knobs reach the A/D converter through the multiplexer select.
  for (unsigned k = 0; k < 56; ++k) g_knob[k].store(uint16_t(k * 10));
  struct Knob {
    uint8_t select;
    unsigned channel;
    int value;
  };
  for (const Knob& k : {Knob{0, 0, 0}, Knob{3, 2, 140}, Knob{13, 0, 520}, Knob{13, 3, 550}, Knob{14, 1, 512},
                        Knob{15, 3, 512}, Knob{7, 4, 520}, Knob{0, 7, 550}}) {
    b.mux_port.value = k.select;
    EXPECT_EQ(b.analog(k.channel), k.value) << "select " << int(k.select) << " channel " << k.channel;
  }
  const uint8_t off[3] = {0x80, 69, 0};
  live::pushMidi(off, 3);
  run_board(b, t, 800'000);
  EXPECT_LT(listen(1000).rms, 1e-6) << "a note off silences the voice";
}

// The assembled board answers the H8 with its devices at their addresses:
// the panel ports in the register page (with the port logger, when asked
// for, only behind the addresses they leave), the keybed window, the flash
// chips and the logger behind everything else.
TEST(ZorMachine, TheBoardsDevicesAnswerAtTheirAddresses) {
  for (const bool port_log : {false, true}) {
    SCOPED_TRACE(port_log ? "with SN_PORTLOG" : "without SN_PORTLOG");
    Env env{{"SN_PORTLOG", port_log ? "1" : nullptr}, {"SN_FLASHFILE", nullptr}};
    for (auto& v : g_btn) v = 0;
    for (auto& v : g_led) v = 0;
    for (auto& v : g_encPending) v = 0;
    Board b(std::vector<uint8_t>{});
    emu::Bus24& bus = b.machine->bus;

    set_panel_bit(g_btn, 5 * 8 + 2, true);
    bus.write8(0xFFFFD6, 0x05);
    EXPECT_EQ(bus.read8(0xFFFFD6), 0x05) << "the select reads back";
    EXPECT_EQ(bus.read8(0xFFFFD3), uint8_t(~0x04)) << "row 5's pressed button reads 0";
    bus.write8(0xFFFFD3, 0xA5);
    bus.write8(0xFFFFD6, 0x85);
    EXPECT_EQ(g_led[5].load(), 0xA5) << "latched on the rising edge of bit 7";
    bus.write8(0xFFFFD7, 0xFF);
    EXPECT_EQ(bus.read8(0xFFFFD7), 0x84 | 3 | 3 << 3 | 3 << 5) << "the encoders at rest";
    bus.write8(0xFFFFCB, 0x0D);
    EXPECT_EQ(b.mux_port.value, 0x0D) << "the analogue multiplexer select";
    bus.write8(0xFFFFC4, 0x3C);
    EXPECT_EQ(bus.read8(0xFFFFC4), 0x3C);
    if (port_log) EXPECT_EQ(b.port_log->bytes[0x04], 0x3C) << "the port logger keeps the port byte";
    else EXPECT_EQ(b.port_log, nullptr);

    b.logger->high[0x300010] = 0x77;
    EXPECT_EQ(bus.read8(0x300010), 0) << "the keybed window";
    bus.write8(0x305555, 0xAA);
    bus.write8(0x302AAA, 0x55);
    bus.write8(0x305555, 0x90);
    EXPECT_EQ(bus.read8(0x300000), 0) << "commands do not reach the flash through the keybed";
    bus.write8(0x485555, 0xAA);
    bus.write8(0x482AAA, 0x55);
    bus.write8(0x485555, 0x90);
    EXPECT_EQ(bus.read16(0x500000), 0x1FA4) << "the flash chips' maker and device";
    bus.write8(0x400000, 0xF0);
    const uint64_t w0 = g_flashWrites.load();
    bus.write8(0x57FFFF, 0x42);
    EXPECT_EQ(b.logger->high[0x57FFFF], 0x42) << "the last flash byte, stored as written";
    EXPECT_EQ(g_flashWrites.load() - w0, 1u);

    b.logger->high[0x580010] = 0x12;
    b.logger->high[0x580011] = 0x34;
    EXPECT_EQ(bus.read16(0x580010), 0x1234) << "past the flash: the logger";
    EXPECT_EQ(b.logger->counts[0x580010], (std::pair<uint64_t, uint64_t>{2, 0}));
    EXPECT_EQ(b.logger->counts.count(0x300010), 0u) << "the keybed counts nothing";
  }
}

// The switches read at assembly: where the ROM's upper half goes in the
// flash window, the slice length with its number base from the prefix, and
// the converter port's counter (kept only when not negative).
TEST(ZorMachine, AssemblyTakesTheFlashCopyAndTheSliceFromTheSwitches) {
  std::vector<uint8_t> rom(0x100000);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + (i >> 12));
  struct Case {
    const char *dflash, *slice, *live;
    uint32_t copied_to;  // 0: no copy
    uint64_t slice_len;
    const char* essi1 = nullptr;
    std::optional<int> counter = std::nullopt;
  };
  const Case cases[] = {
      {"1", nullptr, "1", 0x480000, 1000, "5", 5},     {"2", "0x3E8", nullptr, 0x500000, 1000, "0", 0},
      {"21", "010", nullptr, 0x500000, 8, "-3"},       {"3", nullptr, nullptr, 0, 500},
      {"", "300", "1", 0, 300, "-1"},                  {nullptr, "1024", nullptr, 0, 1024, "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SN_DFLASH ") + (c.dflash ? c.dflash : "unset") + ", SN_SLICE " +
                 (c.slice ? c.slice : "unset"));
    Env env{{"SN_DFLASH", c.dflash},
            {"SN_SLICE", c.slice},
            {"SN_LIVE", c.live},
            {"SN_FLASHFILE", nullptr},
            {"SN_ESSI1CTR", c.essi1}};
    Board b(rom);
    EXPECT_EQ(b.slice_len, c.slice_len);
    EXPECT_EQ(b.essi1_counter, c.counter) << "SN_ESSI1CTR " << (c.essi1 ? c.essi1 : "unset");
    const uint8_t* high = b.logger->high.get();
    for (const uint32_t at : {0x480000u, 0x500000u}) {
      const bool copy = at == c.copied_to;
      EXPECT_EQ(std::memcmp(high + at, rom.data() + 0x80000, 0x80000) == 0, copy) << std::hex << at;
      if (!copy) EXPECT_EQ(high[at + 0x1234], 0) << std::hex << at;
    }
    EXPECT_EQ(b.machine->bus.memory[0x1234], rom[0x1234]) << "the ROM at 0";
  }
}

// The LCD text is taken from the firmware's buffer at slices that start on
// a multiple of 100,000 states, whatever the slice length.
TEST(ZorMachine, TheScreenIsTakenAtSlicesStartingOnWholeSteps) {
  Env env{{"SN_SLICE", "300"}, {"SN_FLASHFILE", nullptr}};
  Board b(std::vector<uint8_t>{});
  uint8_t* high = b.logger->high.get();
  auto lcd = [&](char c) {
    std::memset(high + 0x27F000, c, 40);
    std::memset(high + 0x27F040, c + 1, 40);
  };
  auto screen = [] {
    std::lock_guard<std::mutex> lock(g_screenLock);
    return std::string(g_screen, 80);
  };
  const std::string a = std::string(40, 'a') + std::string(40, 'b');
  lcd('a');
  live::g_ring.read.store(live::g_ring.write.load());
  ASSERT_TRUE(b.slice(0));
  EXPECT_EQ(screen(), a) << "line 1 from 0x27F000, line 2 from 0x27F040";
  lcd('x');
  for (uint64_t t = 300; t < 300'000; t += 300) {
    live::g_ring.read.store(live::g_ring.write.load());
    ASSERT_TRUE(b.slice(t));
    if (t == 100'200) EXPECT_EQ(screen(), a) << "a slice across 100,000 takes nothing";
  }
  EXPECT_EQ(screen(), a);
  ASSERT_TRUE(b.slice(300'000));
  EXPECT_EQ(screen(), std::string(40, 'x') + std::string(40, 'y'));
}

// A run with a length ends by itself and leaves its files in the current
// folder: the DSPs' program memories and the master's output as a WAVE file.
TEST(ZorMachine, ARunOfGivenLengthWritesItsFiles) {
  ZOR_SKIP_WITHOUT_TOOLS();
  zortest::Scratch dir("run");
  zortest::write_file(dir.path / "os.bin", zortest::rom());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(2);
    setenv("SN_LIVE", "1", 1);
    setenv("SN_LIVESECS", "0.2", 1);
    setenv("SN_THREADS", "0", 1);
    live::g_lib = true;            // no audio device: nothing consumes the ring,
    live::g_target = live::kRingFrames;  // and the machine never waits for room
    char name[] = "starwell", rom[] = "os.bin";
    char* argv[] = {name, rom, nullptr};
    _exit(sn_main(2, argv) == 1 ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (unsigned p : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u}) {
    char name[32];
    std::snprintf(name, sizeof name, "pmem_%02u.bin", p);
    EXPECT_EQ(std::filesystem::file_size(dir.path / name), 8192u * 3) << name;
  }
  std::ifstream f(dir.path / "pmem_01.bin", std::ios::binary);
  uint8_t w[3];
  f.read(reinterpret_cast<char*>(w), 3);
  EXPECT_EQ(uint32_t(w[0]) << 16 | w[1] << 8 | w[2], 0x0AF080u) << "the voice program's first word, JMP";
  EXPECT_EQ(std::filesystem::file_size(dir.path / "master16.raw"), 0u);
  std::ifstream wav(dir.path / "out.wav", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(wav)), {});
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  const uint32_t data = uint32_t(bytes[40]) | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24;
  EXPECT_EQ(bytes.size(), 44u + data);
  // 0.2 s of two words (left, right) of three bytes at 39,062.5 frames a second.
  EXPECT_NEAR(double(data), 0.2 * 39062.5 * 6, 6 * 64.0);
}

}  // namespace

