/*
 * Turns assembly source into a loaded image by running the binutils tools as shell commands. Both
 * public assemble calls go through assemble_for, which writes the source to a temporary folder,
 * then assembles, links, extracts the raw bytes and reads the symbols back. A failed step returns
 * early with only base and error filled in, so callers check error first.
 */
#include "assembler.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace h8300h_test {
namespace {

const char* const kPrefix = "h8300-hms-";

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An unset PATH falls back to /usr/bin; empty PATH entries are skipped.
bool found(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + kPrefix + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Owns the folder for one call and deletes it on every return path. An empty path means mkdtemp
// failed, and nothing is removed.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/h8300h_test_XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    path = d ? d : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

// An unknown symbol gives 0xFFFFFFFF, not an error.
uint32_t Assembled::at(const std::string& symbol) const {
  auto it = symbols.find(symbol);
  return it == symbols.end() ? 0xFFFFFFFFu : it->second;
}

std::string tools_missing() {
  for (const char* t : {"as", "ld", "objcopy", "objdump", "nm"})
    if (!found(t)) return "binutils-h8300-hms is not installed";
  return "";
}

namespace {
Assembled assemble_for(const char* cpu, const std::string& source, uint32_t base, bool listing) {
  Assembled out;
  out.base = base;
  TempDir dir;
  if (dir.path.empty()) {
    out.error = "no temporary folder";
    return out;
  }
  const std::string d = dir.path.string();
  {
    std::ofstream s(dir.path / "p.s");
    s << "\t." << cpu << "\n\t.section .text\n\t.global _start\n_start:\n" << source << "\n";
  }
  auto run = [&](const std::string& cmd) { return std::system(cmd.c_str()) == 0; };
  const std::string p = kPrefix;
  if (!run(p + "as " + d + "/p.s -o " + d + "/p.o 2>" + d + "/log")) {
    out.error = "assembler failed:\n" + slurp(dir.path / "log");
    return out;
  }
  char ttext[32];
  std::snprintf(ttext, sizeof ttext, "0x%X", base);
  // The chain stops at the first failure, and each command overwrites log, so log holds the
  // failing tool's messages. Only .text is extracted, so bytes[0] belongs to address base.
  if (!run(p + "ld -m" + cpu + " -e _start -Ttext=" + ttext + " -o " + d + "/p " + d + "/p.o 2>" + d + "/log") ||
      !run(p + "objcopy -O binary -j .text " + d + "/p " + d + "/p.bin 2>" + d + "/log") ||
      !run(p + "nm " + d + "/p > " + d + "/p.sym 2>" + d + "/log") ||
      (listing && !run(p + "objdump -d " + d + "/p > " + d + "/p.lst 2>" + d + "/log"))) {
    out.error = "link failed:\n" + slurp(dir.path / "log");
    return out;
  }
  const std::string bin = slurp(dir.path / "p.bin");
  out.bytes.assign(bin.begin(), bin.end());
  if (listing) out.listing = slurp(dir.path / "p.lst");
  std::istringstream syms(slurp(dir.path / "p.sym"));
  std::string line;
  while (std::getline(syms, line)) {
    std::istringstream f(line);
    std::string addr, kind, name;
    // A line such as "00001000 T _start" stores 0x1000; undefined symbols have no address, leaving
    // two fields, and are skipped.
    if (f >> addr >> kind >> name) out.symbols[name] = uint32_t(std::stoull(addr, nullptr, 16));
  }
  return out;
}
}  // namespace

Assembled assemble(const std::string& source, uint32_t base, bool listing) {
  return assemble_for("h8300h", source, base, listing);
}

Assembled assemble_h8s(const std::string& source, uint32_t base) { return assemble_for("h8300s", source, base, false); }

}  // namespace h8300h_test
