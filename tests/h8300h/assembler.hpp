// Assembles H8/300H test programs with binutils-h8300-hms (the independent
// reference for encodings) and loads them into a machine.
// Thread rule: one Assembled per test; each call works in its own temporary folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace h8300h_test {

struct Assembled {
  std::string error;  // empty when the tools ran
  uint32_t base = 0;
  std::vector<uint8_t> bytes;
  std::map<std::string, uint32_t> symbols;
  std::string listing;  // objdump -d of the linked program
  uint32_t at(const std::string& symbol) const;
};

// Empty when binutils-h8300-hms is installed, else the reason.
std::string tools_missing();

// Assembles `source` (GNU syntax, .h8300h) linked at `base`; with `listing`
// objdump's disassembly comes back too.
Assembled assemble(const std::string& source, uint32_t base = 0x1000, bool listing = false);
// The same for the H8S additions (.h8300s).
Assembled assemble_h8s(const std::string& source, uint32_t base = 0x1000);

}  // namespace h8300h_test
