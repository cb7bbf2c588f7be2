// The Waldorf lock-step on its own: a DSP thread that completes frames
// against a 68k that synchronises by hand, the 17-frame hold, the halt and
// its lifting while the 68k waits, the frame credits of the audio side,
// termination, the MIDI queue's frame timing, and the dump expectations of
// the device base. Waits are on conditions with generous limits, never on
// times.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hardwareLib/sciMidi.h"
#include "mc68k/mc68k.h"
#include "support/m68k_firmware.hpp"
#include "support/emu_quiet.hpp"
#include "wLib/wHardware.h"

namespace {

struct Uc : mc68k::Mc68k {
  uint16_t readImm16(uint32_t) override { return 0x4E71; }
};

struct Board : wLib::Hardware {
  Uc uc;
  struct Midi : hwLib::SciMidi {
    std::vector<uint8_t> notes;
    explicit Midi(mc68k::Qsm& q) : SciMidi(q, 40000.0f) {}
    void write(const synthLib::SMidiEvent& e) override { notes.push_back(e.data1); }
  } midi{uc.getQSM()};
  Board() : wLib::Hardware(40000.0) {}
  hwLib::SciMidi& getMidi() override { return midi; }
  mc68k::Mc68k& getUc() override { return uc; }
};

template <typename F>
bool eventually(F f) {
  for (int i = 0; i < 20000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The DSP side: completes frames until told to stop, counting them.
struct DspThread {
  Board& b;
  dsp56k::Audio audio;
  std::atomic<uint32_t> frames{0};
  std::atomic<bool> stop{false};
  std::thread t;
  explicit DspThread(Board& board) : b(board) {
    t = std::thread([this] {
      while (!stop) {
        b.onEsaiCallback(audio);
        ++frames;
      }
    });
  }
  ~DspThread() {
    stop = true;
    b.requestUcTermination();
    t.join();
  }
};

TEST(WaldorfLockStep, DspHoldsSeventeenFramesPastTheGrant) {
  m68kfw::QuietLogs quiet;
  Board b;
  b.grantDspFrames(1 << 20);
  b.getUc().write16(0xFFFA04, 0x7F00);  // a running clock
  DspThread dsp(b);
  // no grant yet: the DSP runs on
  ASSERT_TRUE(eventually([&] { return dsp.frames > 100; }));
  // the first synchronisation finds more than 17 new frames: it grants them and halts the DSP
  b.syncUcToDSP();
  EXPECT_GT(b.getRemainingUcCycles(), 0);
  EXPECT_TRUE(b.isDspHalted());
  ASSERT_TRUE(eventually([&] { return b.isDspWaiting(); }));
  EXPECT_FALSE(b.dspMayRun());
  // a condition that is false at once: no wait, the halt lifted and restored
  b.ucYieldLoop([] { return false; });
  EXPECT_TRUE(b.isDspHalted());
  // a wait of the 68k for the DSP lets it run, and the halt comes back after it
  const uint32_t before = b.getEsaiFrameIndex();
  b.ucYieldLoop([&] { return b.getEsaiFrameIndex() < before + 40; });
  EXPECT_GE(b.getEsaiFrameIndex(), before + 40);
  EXPECT_TRUE(b.isDspHalted());
  // (the grant did not hold it while the 68k waited: it ran far past)
  EXPECT_GT(b.getEsaiFrameIndex() - b.getGrantedFrame(), 17u);
  // granted where it stands and resumed, it runs 17 frames and holds there
  b.grantFrame(b.getEsaiFrameIndex());
  b.resumeDSP();
  ASSERT_TRUE(eventually([&] { return b.isDspWaiting() && b.dspHeldByGrant(); }));
  EXPECT_EQ(b.getEsaiFrameIndex() - b.getGrantedFrame(), 17u);
  // the next grant lets it go on
  const uint32_t held = b.getEsaiFrameIndex();
  b.grantFrame(held);
  ASSERT_TRUE(eventually([&] { return b.getEsaiFrameIndex() == held + 17 && b.isDspWaiting(); }));
  b.resumeDSP();
  b.ucThreadTerminated();
  EXPECT_TRUE(b.dspMayRun());
}

TEST(WaldorfLockStep, CreditsHoldTheDspUntilTheAudioAsks) {
  Board b;
  DspThread dsp(b);
  ASSERT_TRUE(eventually([&] { return b.isDspWaiting(); }));
  EXPECT_EQ(b.getEsaiFrameIndex(), uint32_t(wLib::Hardware::kStartCredits));
  b.grantDspFrames(10);
  ASSERT_TRUE(eventually([&] { return b.getEsaiFrameIndex() == wLib::Hardware::kStartCredits + 10 && b.isDspWaiting(); }));
  // termination releases every hold
  b.requestUcTermination();
  ASSERT_TRUE(eventually([&] { return dsp.frames > wLib::Hardware::kStartCredits + 100; }));
}

TEST(WaldorfLockStep, MidiLeavesInQueueOrderWhenDue) {
  Board b;
  auto ev = [](uint8_t key, uint32_t offset) {
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, key, 1);
    e.offset = offset;
    return e;
  };
  b.sendMidi(ev(1, 3));
  b.sendMidi(ev(2, 1000));
  b.sendMidi(ev(3, 10));  // held back behind the later one
  for (int i = 0; i < 999; ++i) b.processMidiInput();
  EXPECT_EQ(b.midi.notes, (std::vector<uint8_t>{1}));
  b.processMidiInput();
  EXPECT_EQ(b.midi.notes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(b.getMidiOffsetCounter(), 1000u);
}

}  // namespace
