#include "reference.hpp"

#include "mc68k/m68k.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace mc68k_test {
namespace {

constexpr uint32_t kLoad = 0x10000;
constexpr uint32_t kMemSize = 1u << 22;
constexpr uint32_t kTrapPc = 0x3FFF00;  // every exception vector of the test points here

std::string which(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    std::string p = dir + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Flat {
  std::vector<uint8_t> mem = std::vector<uint8_t>(kMemSize);
  uint32_t at(uint32_t a) const { return a & (kMemSize - 1); }
};

Flat* flat_of(m68k_cpu_core* c) { return static_cast<Flat*>(c->owner); }
uint32_t r8(m68k_cpu_core* c, uint32_t a) { Flat* f = flat_of(c); return f->mem[f->at(a)]; }
uint32_t r16(m68k_cpu_core* c, uint32_t a) { return r8(c, a) << 8 | r8(c, a + 1); }
uint32_t r32(m68k_cpu_core* c, uint32_t a) { return r16(c, a) << 16 | r16(c, a + 2); }
void w8(m68k_cpu_core* c, uint32_t a, uint32_t v) { Flat* f = flat_of(c); f->mem[f->at(a)] = uint8_t(v); }
void w16(m68k_cpu_core* c, uint32_t a, uint32_t v) { w8(c, a, v >> 8); w8(c, a + 1, v); }
void w32(m68k_cpu_core* c, uint32_t a, uint32_t v) { w16(c, a, v >> 16); w16(c, a + 2, v); }
const m68k_memory_hooks kFlatHooks{r8, r16, r32, w8, w16, w32, r16, r32};

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

std::string program(const std::vector<Case>& cases) {
  std::ostringstream s;
  s << "\t.text\n\t.globl _start\n_start:\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    s << "\tlea win_" << k << ",%a0\n\tlea win,%a1\n\tmove.w #" << (kWindow / 4 - 1) << ",%d0\n"
      << "8:\tmove.l (%a0)+,(%a1)+\n\tdbra %d0,8b\n"
      << "\tmovem.l regs_" << k << ",%d0-%d7/%a0-%a7\n\tmove.w ccr_" << k << ",%ccr\n"
      << cases[k].code << "\n"
      << "\tmovem.l %d0-%d7/%a0-%a7,out+" << k * kCaseOut << "\n\tmove.w %ccr,out+" << k * kCaseOut + 64 << "\n"
      << "\tlea win,%a0\n\tlea out+" << k * kCaseOut + 68 << ",%a1\n\tmove.w #" << (kWindow / 4 - 1) << ",%d0\n"
      << "8:\tmove.l (%a0)+,(%a1)+\n\tdbra %d0,8b\n";
  }
  s << "\tmove.l #4,%d0\n\tmove.l #1,%d1\n\tmove.l #out,%d2\n\tmove.l #" << cases.size() * kCaseOut
    << ",%d3\n\ttrap #0\n\tmove.l #1,%d0\n\tmoveq #0,%d1\n\ttrap #0\n";
  s << "\t.data\n\t.align 4\nwin:\t.space " << kWindow << "\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    s << "regs_" << k << ":";
    for (int i = 0; i < 16; ++i) {
      // address registers are offsets into the window
      if (i >= 8) s << (i == 8 ? "\n\t.long " : ",") << "win+" << c.regs[i];
      else s << (i == 0 ? "\t.long " : ",") << hex(c.regs[i]);
    }
    s << "\nccr_" << k << ":\t.word " << (c.ccr & 0x1F) << "\nwin_" << k << ":";
    for (unsigned i = 0; i < kWindow; ++i)
      s << (i % 32 == 0 ? "\n\t.byte " : ",") << unsigned(i < c.window.size() ? c.window[i] : 0);
    s << "\n";
  }
  s << "\t.align 4\nout:\t.space " << cases.size() * kCaseOut << "\n";
  return s.str();
}

// Runs the image on our core from its first byte in user mode; the trap #0
// system calls write (4) and exit (1) are served here.
std::string run_ours(const std::vector<uint8_t>& image, std::vector<uint8_t>& out) {
  Flat flat;
  if (image.size() + kLoad > kMemSize - 0x10000) return "program too large";
  std::memcpy(flat.mem.data() + kLoad, image.data(), image.size());
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t a = 0x3FF000 + v * 4;
    flat.mem[a] = 0x00; flat.mem[a + 1] = 0x3F; flat.mem[a + 2] = 0xFF; flat.mem[a + 3] = 0x00;
  }
  m68k_cpu_core core{};
  core.owner = &flat;
  m68k_set_cpu_type(&core, M68K_CPU_TYPE_68020);
  m68k_init(&core);
  m68k_set_memory_hooks(&core, &kFlatHooks);
  m68k_set_reg(&core, M68K_REG_VBR, 0x3FF000);
  m68k_set_reg(&core, M68K_REG_SR, 0x2700);
  m68k_set_reg(&core, M68K_REG_USP, 0x3F0000);
  m68k_set_reg(&core, M68K_REG_ISP, 0x3F8000);
  m68k_set_reg(&core, M68K_REG_SR, 0x0000);
  m68k_set_reg(&core, M68K_REG_PC, kLoad);
  for (long n = 0; n < 20000000; ++n) {
    uint32_t pc = m68k_get_reg(&core, M68K_REG_PC);
    if (pc == kTrapPc) {
      uint32_t vec = r16(&core, m68k_get_reg(&core, M68K_REG_SP) + 6) & 0xFFF;
      return "exception, vector " + std::to_string(vec / 4) + " after pc " + hex(m68k_get_reg(&core, M68K_REG_PPC));
    }
    if (r16(&core, pc) == 0x4E40) {
      uint32_t d0 = core.dar[0];
      if (d0 == 1) return {};
      if (d0 == 4) {
        for (uint32_t i = 0; i < core.dar[3]; ++i) out.push_back(uint8_t(r8(&core, core.dar[2] + i)));
        core.pc += 2;
        continue;
      }
      return "unknown system call " + std::to_string(d0);
    }
    m68k_execute(&core, 1);
  }
  return "program did not finish";
}

}  // namespace

Tools find_tools() {
  Tools t;
  t.as = which("m68k-linux-gnu-as");
  t.ld = which("m68k-linux-gnu-ld");
  t.objcopy = which("m68k-linux-gnu-objcopy");
  t.objdump = which("m68k-linux-gnu-objdump");
  t.qemu = which("qemu-m68k");
  if (t.as.empty() || t.ld.empty() || t.objcopy.empty() || t.objdump.empty()) t.missing = "binutils-m68k-linux-gnu is not installed";
  else if (t.qemu.empty()) t.missing = "qemu-m68k (qemu-user) is not installed";
  return t;
}

Outcome run_both(const Tools& tools, const std::vector<Case>& cases) {
  Outcome o;
  char tmpl[] = "/tmp/tdl-m68k-XXXXXX";
  if (!mkdtemp(tmpl)) { o.error = "no temporary folder"; return o; }
  std::filesystem::path dir = tmpl;
  {
    std::ofstream f(dir / "p.s");
    f << program(cases);
  }
  std::string d = dir.string();
  if (!run(tools.as + " -m68020 -o " + d + "/p.o " + d + "/p.s 2>" + d + "/as.log")) {
    o.error = "assembler failed:\n" + std::string(reinterpret_cast<const char*>(slurp(dir / "as.log").data()),
                                                  slurp(dir / "as.log").size());
  } else if (!run(tools.ld + " --no-warn-rwx-segments -Ttext=0x10000 -e _start -o " + d + "/p " + d + "/p.o") ||
             !run(tools.objcopy + " -O binary " + d + "/p " + d + "/p.bin")) {
    o.error = "linking failed";
  } else {
    run(tools.qemu + " -cpu m68020 " + d + "/p > " + d + "/ref.out 2>/dev/null");
    o.reference = slurp(dir / "ref.out");
    std::string err = run_ours(slurp(dir / "p.bin"), o.ours);
    if (!err.empty()) o.error = "our core: " + err;
  }
  if (std::getenv("TDL_M68K_KEEP")) return o;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return o;
}

std::string assemble(const Tools& tools, const std::string& source, uint32_t base, std::vector<uint8_t>& bytes,
                     std::string& listing) {
  char tmpl[] = "/tmp/tdl-m68k-XXXXXX";
  if (!mkdtemp(tmpl)) return "no temporary folder";
  std::filesystem::path dir = tmpl;
  std::string d = dir.string(), err;
  {
    std::ofstream f(dir / "f.s");
    f << "\t.text\n" << source << "\n";
  }
  if (!run(tools.as + " -m68020 -o " + d + "/f.o " + d + "/f.s 2>" + d + "/as.log")) {
    auto log = slurp(dir / "as.log");
    err = "assembler failed:\n" + std::string(log.begin(), log.end());
  } else if (!run(tools.ld + " -Ttext=" + hex(base) + " -e 0 -o " + d + "/f " + d + "/f.o") ||
             !run(tools.objcopy + " -O binary -j .text " + d + "/f " + d + "/f.bin") ||
             !run(tools.objdump + " -d --no-show-raw-insn " + d + "/f > " + d + "/f.lst")) {
    err = "linking failed";
  } else {
    bytes = slurp(dir / "f.bin");
    auto lst = slurp(dir / "f.lst");
    listing.assign(lst.begin(), lst.end());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return err;
}

std::string compare_case(const Case& c, size_t index, const uint8_t* ours, const uint8_t* ref) {
  auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
  std::ostringstream s;
  static const char* names[16] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                  "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  for (int i = 0; i < 16; ++i) {
    uint32_t a = be32(ours + 4 * i), b = be32(ref + 4 * i);
    if (a != b) s << " " << names[i] << " ours " << hex(a) << " ref " << hex(b) << ";";
  }
  uint32_t ca = (ours[64] << 8 | ours[65]) & c.ccr_mask, cb = (ref[64] << 8 | ref[65]) & c.ccr_mask;
  if (ca != cb) s << " ccr ours " << hex(ca) << " ref " << hex(cb) << ";";
  for (unsigned i = 0; i < kWindow; ++i)
    if (ours[68 + i] != ref[68 + i]) {
      s << " window+" << i << " ours " << hex(ours[68 + i]) << " ref " << hex(ref[68 + i]) << ";";
      break;
    }
  if (s.str().empty()) return {};
  return "case " + std::to_string(index) + " [" + c.code + "]:" + s.str();
}

}  // namespace mc68k_test
