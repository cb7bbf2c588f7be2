// Builds Nord Lead 2x firmware images from the test firmware written here:
// the DSP program (firmware/n2x_dsp_rx.asm, or the busy firmware/busy_dsp.asm)
// assembled with a56, appended as boot
// words to the 68k program (firmware/n2x_fw.s) assembled with binutils, and
// the whole padded to the 512 KB image.
// Thread rule: test thread only.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "support/busy_dsp_machines.hpp"
#include "support/m68k_firmware.hpp"


namespace n2xtest {

// The test's own scratch folder, named "tdl_n2x_<tag>_<process>".
struct Scratch : testdir::Scratch {
  explicit Scratch(const std::string& tag) : testdir::Scratch("n2x_" + tag) {}
};

using m68kfw::haveTools;
using m68kfw::run;
using m68kfw::slurp;

// The 512 KB image, or empty when a tool failed.
// dspSource and dspPrefix: the DSP program and the symbols ahead of it.
inline std::vector<uint8_t> buildFirmware(const std::string& tag = "fw", const std::string& dspSource = "n2x_dsp.asm",
                                          const std::string& dspPrefix = {}) {
  Scratch dir(tag);
  const std::vector<uint32_t> dsp =
      m68kfw::dspProgram(dir.path, std::string(TDL_N2X_FIRMWARE) + "/" + dspSource, dspPrefix);
  if (dsp.empty()) return {};
  std::vector<uint8_t> image = m68kfw::assemble(dir.path, std::string(TDL_N2X_FIRMWARE) + "/n2x_fw.s", dsp, 0);
  if (image.empty() || image.size() > 524288) return {};
  image.resize(524288, 0xFF);
  return image;
}

// Built once per test program.
inline const std::vector<uint8_t>& firmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw", "n2x_dsp_rx.asm");
  return image;
}

// The busy firmware (firmware/busy_dsp.asm built for this machine, see
// support/busy_dsp_machines.hpp) behind the same 68k program.
inline const std::vector<uint8_t>& busyFirmware() {
  static const std::vector<uint8_t> image =
      buildFirmware("fw_busy", "busy_dsp.asm", busydsp::prefix(busydsp::NordLead));
  return image;
}

}  // namespace n2xtest
