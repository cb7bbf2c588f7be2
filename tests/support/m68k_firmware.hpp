// Building the firmware images of the 68k emulator boards from the test
// firmware written here: a DSP program assembled with a56 into the words of
// the boot protocol, appended to a 68k program assembled and linked with
// binutils at a given address.
// Thread rule: test thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

// The assembler and its wrapper come from the test target's definitions; a
// target built without them has no DSP tools (haveTools is false).
#ifndef TDL_A56
#define TDL_A56 ""
#endif
#ifndef TDL_A56_WRAP
#define TDL_A56_WRAP ""
#endif

namespace m68kfw {

inline std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

inline bool haveTools() {
  return run("command -v m68k-linux-gnu-as") && run("command -v m68k-linux-gnu-ld") &&
         run("command -v m68k-linux-gnu-objcopy") && std::string(TDL_A56).size() > 0 &&
         std::string(TDL_A56_WRAP).size() > 0;
}

// The DSP program's words from p:0 to its last word (gaps hold 0, a NOP);
// prefix goes before the source (the symbols it is built with). The files it
// includes are looked up beside it.
inline std::vector<uint32_t> dspProgram(const std::filesystem::path& dir, const std::string& asmFile,
                                        const std::string& prefix = {}) {
  const auto lod = dir / "dsp.lod";
  std::string source = asmFile;
  const std::string includes = std::filesystem::absolute(asmFile).parent_path().string();
  if (!prefix.empty()) {
    std::ifstream in(asmFile);
    std::stringstream text;
    text << prefix << in.rdbuf();
    source = (dir / "dsp.asm").string();
    std::ofstream(source) << text.str();
  }
  if (!run(std::string("sh ") + TDL_A56_WRAP + " " + TDL_A56 + " " + source + " " + lod.string() + " " + includes))
    return {};
  std::map<uint32_t, uint32_t> words;
  std::ifstream f(lod);
  std::string kind, a, b;
  while (f >> kind >> a >> b)
    if (kind == "P") words[uint32_t(std::stoul(a, nullptr, 16))] = uint32_t(std::stoul(b, nullptr, 16));
  if (words.empty()) return {};
  std::vector<uint32_t> out(words.rbegin()->first + 1, 0);
  for (auto [addr, w] : words) out[addr] = w;
  return out;
}

// The 68k source with the DSP program appended as boot words (a count of
// longs, then: length, load address 0, the words), assembled and linked at
// textAddress (prefix goes before the source: the symbols it is built with);
// the raw bytes, or empty when a tool failed.
inline std::vector<uint8_t> assemble(const std::filesystem::path& dir, const std::string& source68k,
                                     const std::vector<uint32_t>& dsp, uint32_t textAddress,
                                     const std::string& prefix = {}) {
  std::ifstream in(source68k);
  std::stringstream src;
  src << prefix << in.rdbuf();
  std::vector<uint32_t> boot{uint32_t(dsp.size()), 0};
  boot.insert(boot.end(), dsp.begin(), dsp.end());
  src << "\t.long\t" << boot.size() << "\n";
  for (uint32_t w : boot) src << "\t.long\t" << w << "\n";
  const auto s = dir / "fw.s", o = dir / "fw.o", elf = dir / "fw", bin = dir / "fw.bin";
  std::ofstream(s) << src.str();
  std::ostringstream ld;
  ld << "m68k-linux-gnu-ld -Ttext=0x" << std::hex << textAddress << " -e 0x" << textAddress << " -o " << elf.string()
     << " " << o.string();
  if (!run("m68k-linux-gnu-as -m68020 -o " + o.string() + " " + s.string()) || !run(ld.str()) ||
      !run("m68k-linux-gnu-objcopy -O binary -j .text " + elf.string() + " " + bin.string()))
    return {};
  return slurp(bin);
}

}  // namespace m68kfw
