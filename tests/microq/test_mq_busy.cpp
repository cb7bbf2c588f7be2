// The microQ with the busy DSP firmware: its DSP A 80-90 % busy at
// the machine's clock with every slot as the model gives it, and the whole
// machine playing a key of it at the saw's pitch and the averaged level.
#include <gtest/gtest.h>

#include "support/busy_dsp_check.hpp"
#include "support/emu_quiet.hpp"
#include "support/waldorf_busy_check.hpp"
#include "microq/mqDevice.h"
#include "mq_firmware.hpp"

namespace {

TEST(MqBusyFirmware, KeepsTheDspBusyAndSendsItsWork) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  mqtest::Scratch dir("busy_dsp");
  busydsp::expectBusyAndExact(busydsp::MicroQ, dir.path);
}

TEST(MqBusyFirmware, TheMachinePlaysTheAveragedSaw) {
  if (!m68kfw::haveTools() || mqtest::busyFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  waldorftest::expectPlaysTheAveragedSaw<mqLib::Device>(mqtest::busyFirmware(), 1, 44100.0);
}

}  // namespace
