// A bare board on the microcontroller model for the module tests: 64 KB of RAM
// from address 0 that is also the instruction memory, the on-chip modules
// through the base, and a capture of the modules' log lines.
// Thread rule: one rig per test thread.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mc68k/mc68k.h"

namespace mc68k_test {

class RamBoard : public mc68k::Mc68k {
 public:
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000);

  uint16_t readImm16(uint32_t a) override { return uint16_t(ram[a & 0xFFFF] << 8 | ram[(a + 1) & 0xFFFF]); }
  uint8_t read8(uint32_t a) override { return a < 0x10000 ? ram[a] : Mc68k::read8(a); }
  uint16_t read16(uint32_t a) override { return a < 0x10000 ? readImm16(a) : Mc68k::read16(a); }
  void write8(uint32_t a, uint8_t v) override {
    if (a < 0x10000) ram[a] = v;
    else Mc68k::write8(a, v);
  }
  void write16(uint32_t a, uint16_t v) override {
    if (a < 0x10000) { ram[a] = uint8_t(v >> 8); ram[(a + 1) & 0xFFFF] = uint8_t(v); }
    else Mc68k::write16(a, v);
  }
  void load(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) ram[(at + i) & 0xFFFF] = bytes[i];
  }
  void put32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) ram[(at + uint32_t(i)) & 0xFFFF] = uint8_t(v >> (24 - 8 * i));
  }
};

// Collects what the modules write to standard error while it lives.
class LogCapture {
 public:
  LogCapture() {
    std::fflush(stderr);
    m_file = std::tmpfile();
    m_saved = dup(2);
    if (m_file) dup2(fileno(m_file), 2);
  }
  ~LogCapture() { restore(); if (m_file) std::fclose(m_file); }
  // The text written so far; the capture goes on.
  std::string text() {
    std::string out;
    if (!m_file) return out;
    std::fflush(stderr);
    std::rewind(m_file);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0) out.append(buf, n);
    std::fseek(m_file, 0, SEEK_END);
    return out;
  }
  size_t count(const std::string& needle) {
    std::string t = text();
    size_t n = 0;
    for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) ++n;
    return n;
  }

 private:
  void restore() {
    if (m_saved >= 0) { std::fflush(stderr); dup2(m_saved, 2); close(m_saved); m_saved = -1; }
  }
  std::FILE* m_file = nullptr;
  int m_saved = -1;
};

}  // namespace mc68k_test
