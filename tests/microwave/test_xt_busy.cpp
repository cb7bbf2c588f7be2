// The Microwave II/XT with the busy DSP firmware: its DSP 80-90 % busy at
// the machine's clock with every slot as the model gives it, and the whole
// machine playing a key of it at the saw's pitch and the averaged level.
#include <gtest/gtest.h>

#include "support/busy_dsp_check.hpp"
#include "support/emu_quiet.hpp"
#include "support/waldorf_busy_check.hpp"
#include "microwave/xtDevice.h"
#include "xt_firmware.hpp"

namespace {

TEST(XtBusyFirmware, KeepsTheDspBusyAndSendsItsWork) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  xttest::Scratch dir("busy_dsp");
  busydsp::expectBusyAndExact(busydsp::Microwave, dir.path);
}

TEST(XtBusyFirmware, TheMachinePlaysTheAveragedSaw) {
  if (!m68kfw::haveTools() || xttest::busyFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  waldorftest::expectPlaysTheAveragedSaw<xt::Device>(xttest::busyFirmware(), 0, 40000.0);
}

}  // namespace
