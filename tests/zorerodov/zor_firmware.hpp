// Builds a Zorerodov II OS ROM from the test firmware written here: the
// master and voice DSP programs (firmware/zor_master.asm, zor_voice.asm or
// the busy zor_voice_busy.asm)
// assembled with a56 and appended as boot images to the H8/300H program
// (firmware/zor_fw.s) assembled with binutils-h8300-hms, the whole padded to
// the 1 MB image.
// Thread rule: test thread only.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace zortest {

// The test's own scratch folder, named "tdl_zor_<tag>_<process>".
struct Scratch : testdir::Scratch {
  explicit Scratch(const std::string& tag) : testdir::Scratch("zor_" + tag) {}
};

inline bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

inline bool have_tools() {
  return std::string(TDL_A56).size() > 0 && run("command -v h8300-hms-as") && run("command -v h8300-hms-ld") &&
         run("command -v h8300-hms-objcopy");
}

// A DSP program's boot image: the word count, the load address 0, the words from p:0.
inline std::vector<uint32_t> dsp_image(const Scratch& dir, const std::string& name) {
  const auto lod = dir.path / (name + ".lod");
  if (!run(std::string("sh ") + TDL_A56_WRAP + " " + TDL_A56 + " " + TDL_ZOR_FIRMWARE + "/" + name + ".asm " +
           lod.string()))
    return {};
  std::map<uint32_t, uint32_t> words;
  std::ifstream f(lod);
  std::string kind, a, b;
  while (f >> kind >> a >> b)
    if (kind == "P") words[uint32_t(std::stoul(a, nullptr, 16))] = uint32_t(std::stoul(b, nullptr, 16));
  if (words.empty()) return {};
  std::vector<uint32_t> out{words.rbegin()->first + 1, 0};
  out.resize(out[0] + 2, 0);
  for (auto [addr, w] : words) out[2 + addr] = w;
  return out;
}

inline void append_image(std::stringstream& src, const char* label, const std::vector<uint32_t>& image) {
  src << label << ":\n\t.long\t" << image.size() << "\n";
  for (uint32_t w : image) src << "\t.long\t" << w << "\n";
}

// The 1 MB image, or empty when a tool failed.
// voiceProgram: the voices' DSP program (firmware/<name>.asm).
inline std::vector<uint8_t> build_rom(const std::string& tag = "fw", const std::string& voiceProgram = "zor_voice") {
  Scratch dir(tag);
  const auto master = dsp_image(dir, "zor_master"), voice = dsp_image(dir, voiceProgram);
  if (master.empty() || voice.empty()) return {};
  std::ifstream in(std::string(TDL_ZOR_FIRMWARE) + "/zor_fw.s");
  std::stringstream src;
  src << in.rdbuf();
  append_image(src, "master", master);
  append_image(src, "voice", voice);
  const auto s = dir.path / "fw.s", o = dir.path / "fw.o", elf = dir.path / "fw", bin = dir.path / "fw.bin";
  std::ofstream(s) << src.str();
  if (!run("h8300-hms-as -o " + o.string() + " " + s.string()) ||
      !run("h8300-hms-ld -mh8300h -e _start -Ttext=0 -o " + elf.string() + " " + o.string()) ||
      !run("h8300-hms-objcopy -O binary -j .text " + elf.string() + " " + bin.string()))
    return {};
  std::ifstream b(bin, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(b)), {});
  if (image.empty() || image.size() > 0x100000) return {};
  image.resize(0x100000, 0xFF);
  return image;
}

// Built once per test program.
inline const std::vector<uint8_t>& rom() {
  static const std::vector<uint8_t> image = build_rom();
  return image;
}

// The ROM with the busy voice program (firmware/zor_voice_busy.asm).
inline const std::vector<uint8_t>& busy_rom() {
  static const std::vector<uint8_t> image = build_rom("fw_busy", "zor_voice_busy");
  return image;
}

inline void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace zortest

#define ZOR_SKIP_WITHOUT_TOOLS()                                                   \
  do {                                                                             \
    if (!zortest::have_tools()) GTEST_SKIP() << "binutils-h8300-hms or a56 is not installed"; \
    ASSERT_FALSE(zortest::rom().empty()) << "the test firmware did not build";     \
  } while (0)
