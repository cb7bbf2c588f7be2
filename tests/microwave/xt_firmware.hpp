// Builds Microwave II/XT firmware images from the test firmware written here:
// the DSP program (firmware/xt_dsp.asm) assembled with a56, appended as boot
// words to the Waldorf 68k program (firmware/waldorf_fw.s, built for the
// Microwave II/XT) linked at the flash's address,
// and the whole padded with erased flash to the 256 KB image.
// Thread rule: test thread only.
#pragma once

#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "support/m68k_firmware.hpp"

namespace xttest {

struct Scratch : testdir::Scratch {
  explicit Scratch(const std::string& tag) : testdir::Scratch("xt_" + tag) {}
};

inline std::vector<uint8_t> buildFirmware() {
  Scratch dir("fw");
  const auto dsp = m68kfw::dspProgram(dir.path, std::string(TDL_XT_FIRMWARE) + "/xt_dsp.asm");
  if (dsp.empty()) return {};
  std::vector<uint8_t> image = m68kfw::assemble(dir.path, std::string(TDL_XT_FIRMWARE) + "/waldorf_fw.s", dsp, 0x100000,
                                                 "\t.equ\tMQ, 0\n");
  if (image.empty() || image.size() > 262144) return {};
  image.resize(262144, 0xFF);
  return image;
}

// Built once per test program.
inline const std::vector<uint8_t>& firmware() {
  static const std::vector<uint8_t> image = buildFirmware();
  return image;
}

}  // namespace xttest
