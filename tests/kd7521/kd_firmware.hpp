// KD-7521 firmware images built from the test firmware written here
// (firmware/kd_fw.s, assembled with binutils-h8300-hms) over an image whose
// preset tables make it an accepted firmware, and boards fast-forwarded past
// the firmware's boot without running the silent frames.
// Thread rule: test thread only.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../h8300h/assembler.hpp"
#include "image_maker.hpp"
#include "kdLib/kdBoard.h"

namespace kd_test {

// The firmware for a JP-8000 (512 KB) or JP-8080 (1 MB) image, with every
// chip running a full voice when busy; empty with the reason in error when
// the tools are missing or the source does not assemble.
inline std::vector<uint8_t> firmwareImage(bool rack, std::string& error, bool busy = false) {
  error = h8300h_test::tools_missing();
  if (!error.empty()) return {};
  std::ifstream f(std::string(TDL_KD_FIRMWARE) + "/kd_fw.s");
  std::stringstream source;
  // The GRAM words of the routes from a chip to the next: rack 90h to 10h,
  // keyboard 84h to 04h, read a frame later one word on.
  source << (rack ? "\t.equ LCD,0x41C004\n\t.equ ESP,0x410000\n\t.equ CHIPS,5\n\t.equ ROUTEOUT,0x90\n\t.equ ROUTEIN,0x11\n"
                  : "\t.equ LCD,0x600004\n\t.equ ESP,0x40C000\n\t.equ CHIPS,4\n\t.equ ROUTEOUT,0x84\n\t.equ ROUTEIN,0x05\n")
         << "\t.equ BUSY," << (busy ? 1 : 0) << "\n"
         << f.rdbuf();
  const h8300h_test::Assembled a = h8300h_test::assemble(source.str(), 0);
  if (!a.error.empty()) {
    error = a.error;
    return {};
  }
  Image im = makeImage(rack ? Rom::kSize8080 : Rom::kSize8000, 0x40000);
  std::copy(a.bytes.begin(), a.bytes.end(), im.bytes.begin());
  return im.bytes;
}

// Runs the H8 alone to the given cycle count and drops the ESP frames that
// fell due meanwhile, so that a test starts after the boot hold cheaply.
inline void fastForward(kdLib::Kd7521& board, uint64_t cycles) {
  board.machine().run(cycles - board.machine().now());
  const uint64_t clock = board.machine().now() * 1323 / 625;
  if (auto* chips = board.keyboardChips()) chips->framesDue(clock);
  if (auto* chips = board.rackChips()) chips->framesDue(clock);
}

}  // namespace kd_test
