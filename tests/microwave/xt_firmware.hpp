// Builds Microwave II/XT firmware images from the test firmware written here:
// a DSP program (firmware/xt_dsp.asm or, listening to its input,
// firmware/xt_dsp_listen.asm, or turning it on late, firmware/xt_dsp_late.asm; for the voice expansion
// firmware/xt_vx_dsp.asm, turning the first voice DSP's input on late
// firmware/xt_vx_late.asm, or the busy firmware/xt_vx_busy_dsp.asm, or the
// busy n2x/firmware/busy_dsp.asm) assembled with a56, appended as boot
// words to the Waldorf 68k program (firmware/waldorf_fw.s, built for the
// Microwave II/XT) linked at the flash's address,
// and the whole padded with erased flash to the 256 KB image.
// Thread rule: test thread only.
#pragma once

#include <string>
#include <vector>

#include "scratch_dir.hpp"
#include "support/busy_dsp_machines.hpp"
#include "support/m68k_firmware.hpp"

namespace xttest {

struct Scratch : testdir::Scratch {
  explicit Scratch(const std::string& tag) : testdir::Scratch("xt_" + tag) {}
};

// defines: assembler lines ahead of the program (VX: three DSPs).
// dspPrefix: symbols ahead of the DSP program.
inline std::vector<uint8_t> buildFirmware(const std::string& tag, const std::string& defines,
                                          const std::string& dspSource, const std::string& dspPrefix = {}) {
  Scratch dir(tag);
  const auto dsp = m68kfw::dspProgram(dir.path, dspSource.find('/') == std::string::npos
                                                    ? std::string(TDL_XT_FIRMWARE) + "/" + dspSource
                                                    : dspSource,
                                      dspPrefix);
  if (dsp.empty()) return {};
  std::vector<uint8_t> image = m68kfw::assemble(dir.path, std::string(TDL_XT_FIRMWARE) + "/waldorf_fw.s", dsp, 0x100000,
                                                 "\t.equ\tMQ, 0\n" + defines);
  if (image.empty() || image.size() > 262144) return {};
  image.resize(262144, 0xFF);
  return image;
}

// Built once per test program.
inline const std::vector<uint8_t>& firmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw", "", "xt_dsp.asm");
  return image;
}

// The same with the DSP's receiver on, its input passed through to its
// output (firmware/xt_dsp_listen.asm).
inline const std::vector<uint8_t>& listeningFirmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw_listen", "", "xt_dsp_listen.asm");
  return image;
}

// The same with the receiver turned on only once the DSP has sent as many
// frames as a test writes to X:$15 (firmware/xt_dsp_late.asm).
inline const std::vector<uint8_t>& lateListeningFirmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw_late", "", "xt_dsp_late.asm");
  return image;
}

// The voice expansion's: the same program boots all three DSPs, which pass
// a word round their ring (firmware/xt_vx_dsp.asm).
inline const std::vector<uint8_t>& expansionFirmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw_vx", "\t.equ\tVX, 1\n", "xt_vx_dsp.asm");
  return image;
}

// The voice expansion's with the first voice DSP's ESSI 0 receiver turned
// on only once it has sent as many frames as a test writes to its X:$15,
// the word it hears then sent round the ring in place of the ring's own
// (firmware/xt_vx_late.asm).
inline const std::vector<uint8_t>& expansionLateListeningFirmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw_vx_late", "\t.equ\tVX, 1\n", "xt_vx_late.asm");
  return image;
}

// The voice expansion's busy firmware (firmware/xt_vx_busy_dsp.asm): all
// three DSPs keep the ring going and run the busy voices.
inline const std::vector<uint8_t>& expansionBusyFirmware() {
  static const std::vector<uint8_t> image = buildFirmware("fw_vx_busy", "\t.equ\tVX, 1\n", "xt_vx_busy_dsp.asm");
  return image;
}

// The busy firmware (n2x/firmware/busy_dsp.asm built for this machine, see
// support/busy_dsp_machines.hpp) behind the same 68k program.
inline const std::vector<uint8_t>& busyFirmware() {
  static const std::vector<uint8_t> image = buildFirmware(
      "fw_busy", "", std::string(TDL_N2X_FIRMWARE) + "/busy_dsp.asm", busydsp::prefix(busydsp::Microwave));
  return image;
}

}  // namespace xttest
