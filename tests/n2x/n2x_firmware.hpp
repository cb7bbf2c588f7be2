// Builds Nord Lead 2x firmware images from the test firmware written here:
// the DSP program (firmware/n2x_dsp.asm) assembled with a56, appended as boot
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


namespace n2xtest {

// The test's own scratch folder, named "tdl_n2x_<tag>_<process>".
struct Scratch : testdir::Scratch {
  explicit Scratch(const std::string& tag) : testdir::Scratch("n2x_" + tag) {}
};

inline std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

inline bool haveTools() {
  return run("command -v m68k-linux-gnu-as") && run("command -v m68k-linux-gnu-ld") &&
         run("command -v m68k-linux-gnu-objcopy") && std::string(TDL_A56).size() > 0;
}

// The DSP program's words from p:0 to its last word (gaps hold 0, a NOP).
inline std::vector<uint32_t> dspProgram(const Scratch& dir) {
  const auto lod = dir.path / "dsp.lod";
  if (!run(std::string("sh ") + TDL_A56_WRAP + " " + TDL_A56 + " " + TDL_N2X_FIRMWARE + "/n2x_dsp.asm " + lod.string()))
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

// The 512 KB image, or empty when a tool failed.
inline std::vector<uint8_t> buildFirmware() {
  Scratch dir("fw");
  const std::vector<uint32_t> dsp = dspProgram(dir);
  if (dsp.empty()) return {};
  std::ifstream in(std::string(TDL_N2X_FIRMWARE) + "/n2x_fw.s");
  std::stringstream src;
  src << in.rdbuf();
  // the boot protocol: length, start address, the words
  std::vector<uint32_t> boot{uint32_t(dsp.size()), 0};
  boot.insert(boot.end(), dsp.begin(), dsp.end());
  src << "\t.long\t" << boot.size() << "\n";
  for (uint32_t w : boot) src << "\t.long\t" << w << "\n";
  const auto s = dir.path / "fw.s", o = dir.path / "fw.o", elf = dir.path / "fw", bin = dir.path / "fw.bin";
  std::ofstream(s) << src.str();
  if (!run("m68k-linux-gnu-as -m68020 -o " + o.string() + " " + s.string()) ||
      !run("m68k-linux-gnu-ld -Ttext=0 -e 0 -o " + elf.string() + " " + o.string()) ||
      !run("m68k-linux-gnu-objcopy -O binary -j .text " + elf.string() + " " + bin.string()))
    return {};
  std::vector<uint8_t> image = slurp(bin);
  if (image.empty() || image.size() > 524288) return {};
  image.resize(524288, 0xFF);
  return image;
}

// Built once per test program.
inline const std::vector<uint8_t>& firmware() {
  static const std::vector<uint8_t> image = buildFirmware();
  return image;
}

}  // namespace n2xtest
