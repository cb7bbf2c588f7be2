// The Zorerodov II with the busy voice firmware (zor_voice_busy.asm): a
// voice DSP 80-90 % busy at its clock on the live bus with every frame's word
// as an integer model of its work gives it, on the interpreter's count and
// the machine's batch path; and the whole board playing a note of it through
// the ring of voices and the master at the saw's pitch and the averaged level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp56300/jit/jit.h"
#include "support/busy_dsp.hpp"
#include "support/dsp_core_differences.hpp"
#include "zor_firmware.hpp"
#include "zor_ring.hpp"
#include "zorerodov/board.h"
#include "zorerodov/dsp.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"

namespace zorbusy {
namespace {

using namespace zorerodov;

constexpr int Voices = 100;  // the busy voice program's loop

struct LiveBus {
  LiveBus() {
    setenv("SN_LIVE", "1", 1);
    unsetenv("SN_FLASHFILE");
    Board::live_defaults();
  }
  ~LiveBus() {
    unsetenv("SN_LIVE");
  }
};

TEST(ZorBusyFirmware, KeepsAVoiceBusyAndSendsItsWork) {
  ZOR_SKIP_WITHOUT_TOOLS();
  LiveBus live;
  zortest::Scratch dir("busy_voice");
  const auto image = zortest::dsp_image(dir, "zor_voice_busy");
  ASSERT_GT(image.size(), 2u);
  Dsp v(true);
  for (size_t a = 2; a < image.size(); ++a) v.core().memory().set(dsp56k::MemArea_P, uint32_t(a - 2), image[a]);
  v.core().clearOpcodeCache();
  v.hdi08().writePortControlRegister(1u << dsp56k::HDI08::HPCR_HEN);  // as the boot program leaves it
  constexpr uint32_t Note = 64;  // a period of exactly 64 frames
  v.hdi08().writeRX(&Note, 1);
  std::vector<int32_t> got;
  auto frames = [&](size_t n, bool keep) {
    size_t made = 0;
    while (made < n) {
      v.batch();
      dsp56k::TxFrame f;
      while (v.busPort().tryReadTxFrame(f)) {
        if (keep) got.push_back(busydsp::signed24(f.slots[0][0]));
        ++made;
      }
    }
  };
  frames(200, false);
  const uint64_t c0 = v.core().regs().cycles, w0 = v.core().waitedInstructions();
  frames(4000, true);
  const uint64_t ran = v.core().regs().cycles - c0, waited = v.core().waitedInstructions() - w0;
  ASSERT_GT(ran, 0u);
  const double busy = double(ran - waited) / double(ran);
  EXPECT_GE(busy, 0.80);
  EXPECT_LE(busy, 0.90);
  // One word a frame: the averaged saw at an eighth, plus the ring's silence.
  EXPECT_TRUE(busydsp::matchesModel(got, Note << 12, Voices, 3))
      << "the frames are the averaged saw: first " << got[0] << ", " << got[1];
}

// A voice's loop that meets a serial-port service steps the units from
// inside its block and goes round, where it returned to the run before: the
// busy voice on its ESAI and host port, its frames and every register the
// same to the bit after every batch as on a compiler whose blocks return at
// each such service, with most services taken in place. Neither links its
// blocks, so that every block of the returning one is a step of the run
// loop: it runs as many steps more than the other as the other's services in
// place stood for blocks; where the other's last block stepped the units in
// place and returned for the rest of that service, both run a step more.
TEST(ZorBusyFirmware, ServicesTakenInsideTheVoiceLoopChangeNothing) {
  ZOR_SKIP_WITHOUT_TOOLS();
  LiveBus live;
  zortest::Scratch dir("busy_in_place");
  const auto image = zortest::dsp_image(dir, "zor_voice_busy");
  ASSERT_GT(image.size(), 2u);
  Dsp inPlace(true), returning(true);
  for (Dsp* v : {&inPlace, &returning}) {
    for (size_t a = 2; a < image.size(); ++a) v->core().memory().set(dsp56k::MemArea_P, uint32_t(a - 2), image[a]);
    v->core().clearOpcodeCache();
    v->hdi08().writePortControlRegister(1u << dsp56k::HDI08::HPCR_HEN);
  }
  dsp56k::JitConfig returns;
  dsp56k::JitConfig unlinked;
  unlinked.linkBlocks = returns.linkBlocks = false;
  returns.serviceLoopsInPlace = false;
  dsp56k::Jit a(inPlace.core(), unlinked), b(returning.core(), returns);
  std::vector<uint32_t> framesA, framesB;
  auto take = [](Dsp& v, std::vector<uint32_t>& out) {
    dsp56k::TxFrame f;
    while (v.busPort().tryReadTxFrame(f)) out.push_back(f.slots[0][0]);
  };
  for (int batch = 0; batch < 3000; ++batch) {
    if (batch == 100 || batch == 1700) {
      // a note, then another, through the host port
      const uint32_t note = batch == 100 ? 64 : 40;
      for (Dsp* v : {&inPlace, &returning}) v->hdi08().writeRX(&note, 1);
    }
    for (uint64_t steps = 64; steps; steps = a.serviceUnfinished() ? 1 : 0) {
      const uint64_t onTop = a.stats().blocksOnTop;
      inPlace.drain();
      a.run(steps);
      take(inPlace, framesA);
      returning.drain();
      b.run(steps + a.stats().blocksOnTop - onTop);
      take(returning, framesB);
    }
    ASSERT_EQ(dsptest::coreDifferences(inPlace.core(), returning.core(), "in place", "returning"), "") << "batch " << batch;
    ASSERT_EQ(framesA, framesB) << "batch " << batch;
  }
  for (uint32_t addr = 0; addr < 0x400; ++addr)
    ASSERT_EQ(inPlace.x_word(addr), returning.x_word(addr)) << "x:" << std::hex << addr;
  EXPECT_GT(framesA.size(), 1000u);
  EXPECT_GT(std::count_if(framesA.begin(), framesA.end(), [](uint32_t w) { return w != 0; }), 500)
      << "the notes are heard";
  EXPECT_EQ(b.stats().servicesInPlace, 0u);
  // the units' services of a frame fall mostly inside the voice loop
  EXPECT_GT(a.stats().servicesInPlace, 10 * framesA.size());
}

using zortest::Heard;
using zortest::listen;

TEST(ZorBusyFirmware, TheBoardPlaysTheAveragedSaw) {
  ZOR_SKIP_WITHOUT_TOOLS();
  ASSERT_FALSE(zortest::busy_rom().empty());
  LiveBus live;
  Board b(zortest::busy_rom());
  uint64_t t = 0;
  auto run = [&](uint64_t states) {
    for (const uint64_t end = t + states; t < end; t += b.slice_len) {
      live::g_ring.read.store(live::g_ring.write.load());
      EXPECT_TRUE(b.slice(t));
    }
  };
  while (!b.all_booted() && t < 1'000'000) run(10'000);
  ASSERT_TRUE(b.all_booted());
  const uint8_t on[3] = {0x90, 69, 100};
  live::pushMidi(on, 3);
  run(g_upT.load() + 4'700'000 - t);  // past the output's fade-in
  const Heard note = listen(3906);
  const double hz = note.crossings / 2.0 / 0.1;
  EXPECT_NEAR(hz, 39'062.5 * 69 * 0x1000 / 16777216.0, 20.0);
  // The quarter-scale level of the averaged saw, halved.
  EXPECT_NEAR(note.rms, busydsp::expectedRms(69) / 2.0, 0.01);
  const uint8_t off[3] = {0x80, 69, 0};
  live::pushMidi(off, 3);
  run(800'000);
  EXPECT_LT(listen(1000).rms, 1e-6) << "a note off silences the voice";
}

// The DSPs of a pool run share nothing until the run ends, so the pool's
// threads, however they split the DSPs among them, leave the same output to
// the bit as the machine's own thread running them all: from the boot through
// the fade-in to the held note.
TEST(ZorBusyFirmware, TheOutputIsTheSameToTheBitOnAnyNumberOfWorkers) {
  ZOR_SKIP_WITHOUT_TOOLS();
  ASSERT_FALSE(zortest::busy_rom().empty());
  LiveBus live;
  const auto play = [](int workers) {
    Board b(zortest::busy_rom());
    b.dsps[0]->output_capture = &b.output_capture;
    b.start_pool(workers);
    uint64_t t = 0;
    auto run = [&](uint64_t states) {
      for (const uint64_t end = t + states; t < end; t += b.slice_len) {
        live::g_ring.read.store(live::g_ring.write.load());
        EXPECT_TRUE(b.slice(t));
      }
    };
    while (!b.all_booted() && t < 1'000'000) run(10'000);
    EXPECT_TRUE(b.all_booted()) << workers << " workers";
    const uint8_t on[3] = {0x90, 64, 100};
    live::pushMidi(on, 3);
    run(g_upT.load() + 2'400'000 - t);  // 50 ms past the output's opening
    return b.output_capture;
  };
  const std::vector<int32_t> alone = play(0);
  ASSERT_GT(alone.size(), 2u * 5000);
  const size_t heard = size_t(std::count_if(alone.end() - 2 * 1000, alone.end(), [](int32_t w) { return w != 0; }));
  EXPECT_GT(heard, 1000u) << "the note is heard at the end";
  for (const int workers : {1, 3, 8}) {
    const std::vector<int32_t> pooled = play(workers);
    ASSERT_EQ(pooled.size(), alone.size()) << workers << " workers";
    const auto first = std::mismatch(alone.begin(), alone.end(), pooled.begin());
    EXPECT_TRUE(first.first == alone.end())
        << workers << " workers: word " << (first.first - alone.begin()) << " of " << alone.size() << " differs";
  }
}

}  // namespace
}  // namespace zorbusy
