// Builds microQ operating-system images from the test firmware written here:
// the Waldorf 68k program (microwave/firmware/waldorf_fw.s, built for the
// microQ) linked at the flash's address, with a 56362 DSP program as its
// boot words (the 68k board tests' n2x/firmware/n2x_dsp.asm or the busy
// n2x/firmware/busy_dsp.asm, or for the voice expansion
// microq/firmware/mq_vx_dsp.asm or the busy mq_vx_busy_dsp.asm), padded
// with erased flash to the 512 KB image.
// Thread rule: test thread only.
#pragma once

#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "support/busy_dsp_machines.hpp"
#include "support/m68k_firmware.hpp"

namespace mqtest {

struct Scratch : testdir::Scratch {
  explicit Scratch(const std::string& tag) : testdir::Scratch("mq_" + tag) {}
};

// defines: assembler lines ahead of the program (RESET: the firmware resets
// its DSPs after the first boot and boots them again; VX: three DSPs).
// dspPrefix: symbols ahead of the DSP program.
inline std::vector<uint8_t> buildFirmware(const std::string& tag, const std::string& defines,
                                          const std::string& dspSource, const std::string& dspPrefix = {}) {
  Scratch dir(tag);
  const auto dsp = m68kfw::dspProgram(dir.path, dspSource, dspPrefix);
  if (dsp.empty()) return {};
  std::vector<uint8_t> image = m68kfw::assemble(dir.path, std::string(TDL_XT_FIRMWARE) + "/waldorf_fw.s", dsp, 0x80000,
                                                 "\t.equ\tMQ, 1\n" + defines);
  if (image.empty() || image.size() > 524288) return {};
  image.resize(524288, 0xFF);
  return image;
}

inline const std::vector<uint8_t>& firmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw", "", std::string(TDL_N2X_FIRMWARE) + "/n2x_dsp.asm");
  return image;
}

inline const std::vector<uint8_t>& resetFirmware() {
  static const std::vector<uint8_t> image =
      buildFirmware("fw_reset", "\t.equ\tRESET, 1\n", std::string(TDL_N2X_FIRMWARE) + "/n2x_dsp.asm");
  return image;
}

// The voice expansion's firmware, which also resets its DSPs once while it boots.
inline const std::vector<uint8_t>& expansionFirmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw_vx", "\t.equ\tRESET, 1\n\t.equ\tVX, 1\n",
                                                          std::string(TDL_MQ_FIRMWARE) + "/mq_vx_dsp.asm");
  return image;
}

// The voice expansion's busy firmware (microq/firmware/mq_vx_busy_dsp.asm)
// behind the expansion's 68k program.
inline const std::vector<uint8_t>& expansionBusyFirmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw_vx_busy", "\t.equ\tRESET, 1\n\t.equ\tVX, 1\n",
                                                          std::string(TDL_MQ_FIRMWARE) + "/mq_vx_busy_dsp.asm");
  return image;
}

// The busy firmware (n2x/firmware/busy_dsp.asm built for this machine, see
// support/busy_dsp_machines.hpp) behind the same 68k program.
inline const std::vector<uint8_t>& busyFirmware() {
  static const std::vector<uint8_t> image = buildFirmware(
      "fw_busy", "", std::string(TDL_N2X_FIRMWARE) + "/busy_dsp.asm", busydsp::prefix(busydsp::MicroQ));
  return image;
}

}  // namespace mqtest
