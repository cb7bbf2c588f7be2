// Roland data-set messages built independently of the library for the
// KD-7521 tests: the checksum makes the sum of the address, data and
// checksum bytes a multiple of 128.
// Thread rule: plain functions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <numeric>
#include <vector>

namespace kd_test {

inline std::vector<uint8_t> rolandDataSet(std::initializer_list<uint8_t> address, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> m{0xF0, 0x41, 0x10, 0x00, 0x06, 0x12};
  m.insert(m.end(), address);
  m.insert(m.end(), data.begin(), data.end());
  const uint32_t sum = std::accumulate(m.begin() + 6, m.end(), 0u);
  m.push_back(uint8_t((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

}  // namespace kd_test
