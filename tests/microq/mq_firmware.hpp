// Builds microQ operating-system images from the test firmware written here:
// the Waldorf 68k program (microwave/firmware/waldorf_fw.s, built for the
// microQ) linked at the flash's address, with the 56362 DSP program of the
// 68k board tests (n2x/firmware/n2x_dsp.asm) as its boot words, padded with
// erased flash to the 512 KB image.
// Thread rule: test thread only.
#pragma once

#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "support/m68k_firmware.hpp"

namespace mqtest {

struct Scratch : testdir::Scratch {
  explicit Scratch(const std::string& tag) : testdir::Scratch("mq_" + tag) {}
};

// With reset, the firmware resets its DSP after the first boot and boots it again.
inline std::vector<uint8_t> buildFirmware(bool reset = false) {
  Scratch dir(reset ? "fw_reset" : "fw");
  const auto dsp = m68kfw::dspProgram(dir.path, std::string(TDL_N2X_FIRMWARE) + "/n2x_dsp.asm");
  if (dsp.empty()) return {};
  std::vector<uint8_t> image = m68kfw::assemble(dir.path, std::string(TDL_XT_FIRMWARE) + "/waldorf_fw.s", dsp, 0x80000,
                                                 reset ? "\t.equ\tMQ, 1\n\t.equ\tRESET, 1\n" : "\t.equ\tMQ, 1\n");
  if (image.empty() || image.size() > 524288) return {};
  image.resize(524288, 0xFF);
  return image;
}

inline const std::vector<uint8_t>& firmware() {
  static const std::vector<uint8_t> image = buildFirmware();
  return image;
}

inline const std::vector<uint8_t>& resetFirmware() {
  static const std::vector<uint8_t> image = buildFirmware(true);
  return image;
}

}  // namespace mqtest
