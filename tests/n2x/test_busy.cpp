// The Nord Lead 2x with the busy DSP firmware: its DSPs 80-90 % busy at the
// machine's clock with every slot as the model gives it, and the whole
// machine playing a key of it at the saw's pitch and the averaged level.
#include <gtest/gtest.h>

#include <cmath>

#include "n2xLib/n2xDevice.h"
#include "n2x_firmware.hpp"
#include "n2x_quiet.hpp"
#include "support/busy_dsp_check.hpp"
#include "support/signal.hpp"

using namespace n2xtest;

namespace {

TEST(N2xBusyFirmware, KeepsTheDspBusyAndSendsItsWork) {
  if (!haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  QuietLogs quiet;
  Scratch dir("busy_dsp");
  busydsp::expectBusyAndExact(busydsp::NordLead, dir.path);
}

TEST(N2xBusyFirmware, TheMachinePlaysTheAveragedSaw) {
  if (!haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  QuietLogs quiet;
  ASSERT_FALSE(busyFirmware().empty());
  synthLib::DeviceCreateParams params;
  params.romData = busyFirmware();
  params.romName = "n2x_busy.bin";
  n2x::Device dev(params);
  std::array<std::vector<float>, 4> bufs;
  synthLib::TAudioOutputs outs{};
  for (size_t k = 0; k < 4; ++k) {
    bufs[k].resize(512);
    outs[k] = bufs[k].data();
  }
  const synthLib::TAudioInputs ins{};
  constexpr int Key = 60;
  std::vector<synthLib::SMidiEvent> in{synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, Key, 100)}, out;
  std::vector<float> left;
  for (int b = 0; b < 60; ++b) {
    dev.process(ins, outs, 512, in, out);
    in.clear();
    if (b >= 20) left.insert(left.end(), bufs[0].begin(), bufs[0].end());
  }
  size_t crossings = 0, first = 0, last = 0;
  for (size_t i = 1; i < left.size(); ++i) {
    if (left[i - 1] < 0 && left[i] >= 0) {
      if (!crossings) first = i;
      last = i;
      ++crossings;
    }
  }
  ASSERT_GT(crossings, 1u) << "a tone";
  const double hz = double(crossings - 1) * 98304.0 / double(last - first);
  EXPECT_NEAR(hz, 98304.0 * 2 * (Key << 12) / 16777216.0, 30.0);
  EXPECT_NEAR(sig::rms(left), busydsp::expectedRms(Key), 0.01);
}

}  // namespace
