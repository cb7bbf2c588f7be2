// The Zorerodov II master DSP's output stage and the bounds of its ports'
// rings: frames handed to the converter port, gated until the output opens
// and then faded in frame by frame, short frames dropped, the converter
// port's receive side kept full and an overlong transmit ring trimmed.
#include "zorerodov/dsp.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"

#include "zorerodov/env.h"

#include "zor_fresh.hpp"
#include "support/env_var.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// Named apart: the test files share one unity batch.
namespace dsp_output {

using zorerodov::Dsp;

dsp56k::TxFrame frame(uint32_t slots, uint32_t left, uint32_t right) {
  dsp56k::TxFrame f;
  f.slotCount = slots;
  f.slots[0][0] = left;
  f.slots[1][0] = right;
  return f;
}

// The output gate's times as the test found them, put back when it ends
// (a board started later in the process would otherwise find its output open).
struct GateTimesKept {
  const uint64_t open = g_outOpenT.load(), now = g_tNow;
  ~GateTimesKept() {
    g_outOpenT.store(open);
    g_tNow = now;
  }
};

TEST(ZorDspOutput, TheMastersOutputIsGatedThenFadesInAndShortFramesAreDropped) {
  const GateTimesKept kept;
  Dsp master(false);
  std::vector<int32_t> captured;
  master.output_capture = &captured;
  dsp56k::Audio& out = master.outputPort();
  live::g_ring.read.store(live::g_ring.write.load());  // room for what follows

  // Not open yet: zeros, whatever the DSP sends; frames of fewer than two
  // slots are dropped whole.
  g_outOpenT.store(0);
  g_tNow = 0;
  out.pushTx(frame(2, 0x400000, 0xC00000));
  out.pushTx(frame(1, 0x123456, 0));
  out.pushTx(frame(0, 0x123456, 0x123456));
  master.drain();
  EXPECT_EQ(captured, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(out.rxBacklog(), zorerodov::kRxBacklog) << "the converter port's receive side is kept topped up";
  EXPECT_EQ(out.txBacklog(), 0u);

  // Open: each frame raises the gain by 0.000512 until it reaches 1; words
  // are scaled (truncated toward zero) while it is below 1.
  g_outOpenT.store(5);
  g_tNow = 5;
  captured.clear();
  const int frames = 2000;
  for (int k = 0; k < frames; ++k) {
    out.pushTx(frame(2, 0x400000, 0xC00000));  // +0.5 and -0.5
    if (k % 500 == 499) master.drain();
  }
  master.drain();
  ASSERT_EQ(captured.size(), size_t(2 * frames));
  double g = 0;
  for (int k = 0; k < frames; ++k) {
    g = std::min(g + 0.000512, 1.0);
    const int32_t l = g < 1 ? int32_t(std::trunc(0x400000 * g)) : 0x400000;
    ASSERT_EQ(captured[2 * k], l) << "frame " << k;
    ASSERT_EQ(captured[2 * k + 1], -l) << "frame " << k;
  }
  EXPECT_LT(captured[2 * 1952], 0x400000) << "the 1953rd frame is still faded";
  EXPECT_EQ(captured[2 * 1953], 0x400000) << "the 1954th is whole";
  const uint32_t w = live::g_ring.write.load();
  EXPECT_EQ(live::g_ring.left[(w - 1) & (live::kRingFrames - 1)], 0.5f) << "the live ring has the same words";
  EXPECT_EQ(live::g_ring.right[(w - 1) & (live::kRingFrames - 1)], -0.5f);
  live::g_ring.read.store(w);
}

TEST(ZorDspOutput, AnOverlongTransmitRingIsTrimmedToHalfARing) {
  Dsp voice(true);
  dsp56k::Audio& port = voice.busPort();
  for (size_t k = 0; k < zorerodov::kTxBound + 100; ++k) port.pushTx(frame(2, uint32_t(k), 0));
  voice.margin();
  EXPECT_EQ(port.txBacklog(), zorerodov::kTxBound);
  dsp56k::TxFrame first;
  ASSERT_TRUE(port.tryReadTxFrame(first));
  EXPECT_EQ(first.slots[0][0], 100u) << "the oldest frames went";
}

// The converter port's counter set from the board (SN_ESSI1CTR) becomes the
// clock's running counter: the port, divider 7, is served at the sync that
// finds the counter at 7, so a counter at or beyond it is served at once.
TEST(ZorDspOutput, TheOutputCounterIsTheClocksRunningCounterOfTheConverterPort) {
  struct Case {
    uint32_t counter, servedAtSync;
  };
  for (const Case c : {Case{0, 8}, Case{3, 5}, Case{6, 2}, Case{7, 1}, Case{12, 1}}) {
    SCOPED_TRACE(c.counter);
    Dsp master(false);
    auto& block = static_cast<dsp56k::Peripherals56303&>(*master.core().getPeriph(dsp56k::MemArea_X));
    const dsp56k::Essi& port = block.getEssi(1);
    block.write(0xFFFFA5, 0);                                // CRA: one slot a frame
    block.write(0xFFFFA6, 1u << dsp56k::Essi::CRB_TE0);      // CRB: transmitter 0 on
    master.set_output_counter(c.counter);
    const uint32_t before = port.transmitFrameCounter();
    auto& clock = block.getEssiClock();
    uint32_t sync = 0;
    while (port.transmitFrameCounter() == before && sync < 20) {
      ++sync;
      master.core().regs().cycles += clock.getCyclesPerSample();
      clock.exec();
    }
    EXPECT_EQ(sync, c.servedAtSync);
  }
}

TEST(ZorDspOutput, SwitchesReadOncePerProcessTakeEffect) {
  EXPECT_TRUE(zortest::passes_in_a_fresh_process("ZorDspOutputFresh.*", {"ZOR_FRESH_OUTPUT=1", "SN_NOGATE=", "SN_QPRIME=4", "SN_QFLOOR=2", "SN_MAINCHIP=0"}));
}

TEST(ZorDspOutput, TheCallersLaneIsSettledByTheFirstStart) {
  ASSERT_FALSE(zorerodov::env_set("SN_MAINCHIP")) << "this process runs without the switch";
  Dsp a(true), b(true);
  {
    zorerodov::DspPool pool;
    pool.start({&a, &b}, 1);
    EXPECT_EQ(pool.caller.size(), 1u);
  }
  zorerodov::DspPool later;
  {
    const testenv::Scoped main_chip("SN_MAINCHIP", "0");
    later.start({&a, &b}, 1);
  }
  EXPECT_EQ(later.caller.size(), 1u) << "set after the first start, the switch changes nothing";
}

// Run by the test above in a process of its own.
TEST(ZorDspOutputFresh, NoGateQueueLevelsAndNoCallerLane) {
  if (!zorerodov::env_set("ZOR_FRESH_OUTPUT")) GTEST_SKIP() << "run in a fresh process by ZorDspOutput";
  // SN_QPRIME and SN_QFLOOR: the receive levels before and after priming.
  Dsp voice(true);
  voice.margin();
  EXPECT_EQ(voice.busPort().rxBacklog(), 4u);
  for (int i = 0; i < 3; ++i) voice.busPort().dropRxFrame();
  voice.margin();
  EXPECT_EQ(voice.busPort().rxBacklog(), 2u);
  // SN_NOGATE: the master's words pass unscaled even before the output opens.
  Dsp master(false);
  std::vector<int32_t> captured;
  master.output_capture = &captured;
  g_outOpenT.store(0);
  g_tNow = 0;
  master.outputPort().pushTx(frame(2, 0x400000, 0xC00000));
  master.drain();
  EXPECT_EQ(captured, (std::vector<int32_t>{0x400000, -0x400000}));
  // SN_MAINCHIP=0: the caller takes no lane; the workers run every DSP.
  Dsp a(true), b(true);
  for (Dsp* d : {&a, &b, &master}) d->started = true;  // p:0 holds NOPs
  zorerodov::DspPool pool;
  pool.start({&a, &b, &master}, 1);
  EXPECT_TRUE(pool.caller.empty());
  ASSERT_EQ(pool.lanes.size(), 1u);
  EXPECT_EQ(pool.lanes[0].size(), 3u);
  pool.run(16'000);
  const uint64_t before[3] = {a.cycles(), b.cycles(), master.cycles()};
  pool.run(32'000);  // 1 ms on
  EXPECT_GE(a.cycles() - before[0], 120'000u);
  EXPECT_GE(b.cycles() - before[1], 120'000u);
  EXPECT_GE(master.cycles() - before[2], 87'500u);
}

}  // namespace dsp_output
}  // namespace
