// KD-7521 firmware images made for the tests and benchmarks: tables at
// chosen offsets, every record byte a pattern of its table, record and
// position.
// Thread rule: plain functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kdLib/kdRom.h"

namespace kd_test {

using kdLib::Rom;

inline const char kPatchKey[] = "Spit'n Slide Bs ";
inline const char kPerfKey[] = "Chariots        ";

struct Image {
  std::vector<uint8_t> bytes;
  size_t patches = 0, performances = 0;
};

inline Image makeImage(size_t size, size_t patchAt, size_t perfAt = 0) {
  Image im;
  im.bytes.assign(size, 0xff);
  const bool rack = size == Rom::kSize8080;
  const size_t ps = rack ? 176 : 160, fs = rack ? 480 : 384;
  const size_t np = rack ? 512 : 128, nf = rack ? 256 : 64;
  if (!rack) perfAt = patchAt + np * ps;
  for (size_t i = 0; i < np * ps && patchAt + i < size; ++i) im.bytes[patchAt + i] = uint8_t(i * 7 + i / ps);
  for (size_t i = 0; i < nf * fs && perfAt + i < size; ++i) im.bytes[perfAt + i] = uint8_t(i * 5 + 3);
  std::memcpy(im.bytes.data() + patchAt, kPatchKey, 16);
  if (rack && perfAt) std::memcpy(im.bytes.data() + perfAt, kPerfKey, 16);
  im.patches = patchAt;
  im.performances = perfAt;
  return im;
}

}  // namespace kd_test
