/*
 * Turns a list of cases into one 68020 assembly program, runs that same program on our core and
 * under qemu-m68k, and reports where the two disagree. The program leaves one fixed-size record
 * per case and writes them all to standard output at its end, so both runs give byte strings of
 * one layout that can be compared record by record. Our core has no kernel under it, so the run
 * loop plays the part of Linux: it serves the few system calls and turns exceptions into signals.
 * The tools have to be found first, since their paths go straight into shell commands.
 */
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

// Must equal the -Ttext address given to the linker in run_both: the flat image holds absolute
// addresses and is copied here without relocation.
constexpr uint32_t kLoad = 0x10000;
// Has to stay a power of two, because Flat::at wraps addresses with kMemSize - 1.
constexpr uint32_t kMemSize = 1u << 22;
constexpr uint32_t kTrapPc = 0x3FFF00;  // every exception vector of the test points here

// Takes the first executable match in PATH order; an empty string means the tool was not found.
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

// True only for exit status 0. The command goes through the shell, which the redirections in the
// callers need.
bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The core's whole address space, zeroed at the start. Addresses beyond 4 MiB wrap: 0x400010 reads
// the byte at 0x10.
struct Flat {
  std::vector<uint8_t> mem = std::vector<uint8_t>(kMemSize);
  uint32_t at(uint32_t a) const { return a & (kMemSize - 1); }
};

// Valid only once run_ours has put its Flat in core.owner, which it does before any hook can run.
Flat* flat_of(m68k_cpu_core* c) { return static_cast<Flat*>(c->owner); }
uint32_t r8(m68k_cpu_core* c, uint32_t a) { Flat* f = flat_of(c); return f->mem[f->at(a)]; }
// Wider accesses are built from single bytes, high byte first, so they are big-endian on any host,
// work at odd addresses and wrap at the end of memory.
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

// Exceptions reach the program as Linux signals: every signal an exception
// can raise has one handler (on its own stack, so that no frame lands in the
// window), which stores the registers, status word, signal and program
// counter the kernel hands it as the case's result and resumes after it.
constexpr uint32_t kSignals[] = {4, 5, 7, 8};  // SIGILL, SIGTRAP, SIGBUS, SIGFPE
// Offsets in the frame a handler sees: the signal number, the user context,
// and in the context the saved registers (D0-D7, A0-A7, PC, SR).
constexpr uint32_t kFrameSig = 4, kFrameContext = 12, kContextRegs = 24;
// Linux/m68k numbers for rt_sigaction and sigaltstack. The generated program calls them and
// run_ours answers them, so both sides share these constants.
constexpr uint32_t kSysSigaction = 174, kSysSigaltstack = 186;

// Builds the source in order: signal setup, the code of each case, one write and exit, the
// handler, then the data. The cases share one window, `win`, which is refilled before each of
// them.
std::string program(const std::vector<Case>& cases) {
  std::ostringstream s;
  s << "\t.text\n\t.globl _start\n_start:\n"
    << "\tmove.l #" << kSysSigaltstack << ",%d0\n\tmove.l #tdl_ss,%d1\n\tmoveq #0,%d2\n\ttrap #0\n";
  for (uint32_t sig : kSignals)
    s << "\tmove.l #" << kSysSigaction << ",%d0\n\tmoveq #" << sig
      << ",%d1\n\tmove.l #tdl_act,%d2\n\tmoveq #0,%d3\n\tmoveq #8,%d4\n\ttrap #0\n";
  // The window is copied first because the copy uses d0, a0 and a1; then come the registers, and
  // the flags last, as movem leaves them alone. For the same reason the registers are saved before
  // the flags afterwards. Label 7 is reached by falling through or from the handler, so the window
  // is saved either way. The copy loops move longs, so kWindow must be a multiple of 4.
  for (size_t k = 0; k < cases.size(); ++k) {
    s << "\tmove.l #out+" << k * kCaseOut << ",tdl_slot\n\tmove.l #7f,tdl_resume\n"
      << "\tlea win_" << k << ",%a0\n\tlea win,%a1\n\tmove.w #" << (kWindow / 4 - 1) << ",%d0\n"
      << "8:\tmove.l (%a0)+,(%a1)+\n\tdbra %d0,8b\n"
      << "\tmovem.l regs_" << k << ",%d0-%d7/%a0-%a7\n\tmove.w ccr_" << k << ",%ccr\n"
      << cases[k].code << "\n"
      << "\tmovem.l %d0-%d7/%a0-%a7,out+" << k * kCaseOut << "\n\tmove.w %ccr,out+" << k * kCaseOut + 64 << "\n"
      << "7:\tlea win,%a0\n\tlea out+" << k * kCaseOut + kCaseWindow << ",%a1\n\tmove.w #" << (kWindow / 4 - 1)
      << ",%d0\n"
      << "8:\tmove.l (%a0)+,(%a1)+\n\tdbra %d0,8b\n";
  }
  // The records go out in a single write after the last case, so a run that dies early leaves no
  // output at all.
  s << "\tmove.l #4,%d0\n\tmove.l #1,%d1\n\tmove.l #out,%d2\n\tmove.l #" << cases.size() * kCaseOut
    << ",%d3\n\ttrap #0\n\tmove.l #1,%d0\n\tmoveq #0,%d1\n\ttrap #0\n";
  // Sixteen longs leave a1 at offset 64 of the record: the status word goes there, the signal to
  // 68 and the program counter to 72. Without an exception the last two keep the zeros of `out`.
  // The handler jumps to tdl_resume with the stack pointer still on the signal stack; the next
  // case loads its own.
  s << "tdl_handler:\n\tmove.l tdl_slot,%a1\n\tmove.l (" << kFrameContext << ",%sp),%a0\n\tlea ("
    << kContextRegs << ",%a0),%a0\n\tmoveq #15,%d0\n"
    << "6:\tmove.l (%a0)+,(%a1)+\n\tdbra %d0,6b\n"
    << "\tmove.l (%a0)+,%d1\n\tmove.l (%a0),%d2\n\tmove.w %d2,(%a1)\n\tmove.l (" << kFrameSig
    << ",%sp),(4,%a1)\n\tmove.l %d1,(8,%a1)\n\tmove.l tdl_resume,%a0\n\tjmp (%a0)\n";
  // SA_SIGINFO | SA_ONSTACK | SA_NODEFER: the handler may run again before it returns (it never does)
  s << "\t.data\n\t.align 4\ntdl_act:\t.long tdl_handler,0x48000004,0,0,0\n"
    << "tdl_ss:\t.long tdl_stack,0,8192\ntdl_slot:\t.long 0\ntdl_resume:\t.long 0\n"
    << "win:\t.space " << kWindow << "\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    s << "regs_" << k << ":";
    for (int i = 0; i < 16; ++i) {
      // address registers are offsets into the window
      if (i >= 8) s << (i == 8 ? "\n\t.long " : ",") << "win+" << c.regs[i];
      else s << (i == 0 ? "\t.long " : ",") << hex(c.regs[i]);
    }
    // Only the five flags X, N, Z, V and C are taken from the case. A window shorter than kWindow
    // is filled up with zeros.
    s << "\nccr_" << k << ":\t.word " << (c.ccr & 0x1F) << "\nwin_" << k << ":";
    for (unsigned i = 0; i < kWindow; ++i)
      s << (i % 32 == 0 ? "\n\t.byte " : ",") << unsigned(i < c.window.size() ? c.window[i] : 0);
    s << "\n";
  }
  s << "\t.align 4\nout:\t.space " << cases.size() * kCaseOut << "\n\t.space 64\ntdl_stack:\t.space 8192\n";
  return s.str();
}

// The signal Linux raises for an exception vector (as qemu-m68k's user mode does); 0: none.
uint32_t signal_of(uint32_t vector) {
  switch (vector) {
    case 3: return 7;                    // address error: SIGBUS
    case 4: case 8: case 10: case 11: return 4;  // illegal, privilege, line A, line F: SIGILL
    case 5: case 6: case 7: return 8;    // divide by zero, CHK, TRAPcc: SIGFPE
    case 9: case 47: return 5;           // trace, TRAP #15: SIGTRAP
    default: return vector >= 33 && vector <= 46 ? 4 : 0;  // TRAP #1-#14: SIGILL
  }
}

// Runs the image on our core from its first byte in user mode; the trap #0
// system calls write (4) and exit (1) are served here.
std::string run_ours(const std::vector<uint8_t>& image, std::vector<uint8_t>& out) {
  Flat flat;
  // The image must end at or below 0x3F0000, where the user stack starts; the supervisor stack,
  // the vector table and kTrapPc lie above it.
  if (image.size() + kLoad > kMemSize - 0x10000) return "program too large";
  std::memcpy(flat.mem.data() + kLoad, image.data(), image.size());
  // Each of the 256 vectors holds 0x003FFF00, which is kTrapPc, so any exception shows up in the
  // loop below as that program counter.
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
  // Supervisor mode while both stack pointers are set; clearing the status register afterwards
  // drops to user mode on the user stack.
  m68k_set_reg(&core, M68K_REG_SR, 0x2700);
  m68k_set_reg(&core, M68K_REG_USP, 0x3F0000);
  m68k_set_reg(&core, M68K_REG_ISP, 0x3F8000);
  m68k_set_reg(&core, M68K_REG_SR, 0x0000);
  m68k_set_reg(&core, M68K_REG_PC, kLoad);
  uint32_t handlers[32] = {};
  uint32_t altStack = 0, altSize = 0;
  // The limit ends a program that loops forever. Both checks on the program counter come before
  // the core executes anything there.
  for (long n = 0; n < 20000000; ++n) {
    uint32_t pc = m68k_get_reg(&core, M68K_REG_PC);
    if (pc == kTrapPc) {
      // the exception's frame: status, program counter, format and vector
      const uint32_t ssp = m68k_get_reg(&core, M68K_REG_SP);
      // The low 12 bits of the format word are the vector's offset: 0x2014 gives 0x14 / 4 = 5,
      // divide by zero, which signal_of maps to 8.
      const uint32_t sr = r16(&core, ssp), at = r32(&core, ssp + 2), vec = (r16(&core, ssp + 6) & 0xFFF) / 4;
      const uint32_t sig = signal_of(vec);
      if (!sig || !handlers[sig] || !altSize)
        return "exception, vector " + std::to_string(vec) + " after pc " + hex(m68k_get_reg(&core, M68K_REG_PPC));
      m68k_set_reg(&core, M68K_REG_ISP, 0x3F8000);
      // Back to user mode before the registers are copied, so that dar[15] is the case's own stack
      // pointer and not the supervisor's.
      m68k_set_reg(&core, M68K_REG_SR, sr);
      // Lays out just what the handler reads. The registers start at frame + 88 and the status
      // long ends at frame + 160, well inside the 512 bytes reserved at the top of the signal
      // stack.
      const uint32_t frame = (altStack + altSize - 512) & ~3u, context = frame + 64, regs = context + kContextRegs;
      w32(&core, frame + kFrameSig, sig);
      w32(&core, frame + kFrameContext, context);
      for (int i = 0; i < 16; ++i) w32(&core, regs + 4 * i, core.dar[i]);
      w32(&core, regs + 64, at);
      w32(&core, regs + 68, sr);
      core.dar[15] = frame;
      core.pc = handlers[sig];
      continue;
    }
    // 0x4E40 is trap #0. It is caught before it executes, so it never reaches the vector table.
    if (r16(&core, pc) == 0x4E40) {
      uint32_t d0 = core.dar[0];
      if (d0 == 1) return {};
      if (d0 == 4) {
        // The file descriptor in d1 is ignored: whatever is written counts as the result.
        for (uint32_t i = 0; i < core.dar[3]; ++i) out.push_back(uint8_t(r8(&core, core.dar[2] + i)));
      } else if (d0 == kSysSigaltstack) {
        altStack = r32(&core, core.dar[1]);
        altSize = r32(&core, core.dar[1] + 8);
        core.dar[0] = 0;
      } else if (d0 == kSysSigaction && core.dar[1] < 32) {
        handlers[core.dar[1]] = r32(&core, core.dar[2]);
        core.dar[0] = 0;
      } else {
        return "unknown system call " + std::to_string(d0);
      }
      // The trap was not executed, so the program counter has to be moved past its two bytes here.
      core.pc += 2;
      continue;
    }
    m68k_execute(&core, 1);
  }
  return "program did not finish";
}

}  // namespace

// `missing` stays empty when all five tools are found; absent binutils are named before an absent
// qemu.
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

// Assembles and links once, then feeds the linked file to qemu and its flat copy to our core, so
// both execute identical code.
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
    // The exit status is not looked at; a failed run shows as a reference without the expected
    // records.
    run(tools.qemu + " -cpu m68020 " + d + "/p > " + d + "/ref.out 2>/dev/null");
    o.reference = slurp(dir / "ref.out");
    std::string err = run_ours(slurp(dir / "p.bin"), o.ours);
    if (!err.empty()) o.error = "our core: " + err;
  }
  // With this variable set, the folder with the source, binaries and reference output stays for
  // inspection.
  if (std::getenv("TDL_M68K_KEEP")) return o;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return o;
}

// Returns an empty string on success, otherwise the error, with `bytes` and `listing` left as they
// were. Only .text is extracted, linked at `base` so that absolute references and the listing's
// addresses fit that place.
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

// Both pointers must lead to a complete record, up to kCaseWindow + kWindow bytes. An empty answer
// means no difference.
std::string compare_case(const Case& c, size_t index, const uint8_t* ours, const uint8_t* ref) {
  auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
  std::ostringstream s;
  static const char* names[16] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                  "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  for (int i = 0; i < 16; ++i) {
    uint32_t a = be32(ours + 4 * i), b = be32(ref + 4 * i);
    if (a != b) s << " " << names[i] << " ours " << hex(a) << " ref " << hex(b) << ";";
  }
  // Flags outside ccr_mask do not count: with mask 0x1E, 0x11 and 0x10 both become 0x10 and match.
  uint32_t ca = (ours[64] << 8 | ours[65]) & c.ccr_mask, cb = (ref[64] << 8 | ref[65]) & c.ccr_mask;
  if (ca != cb) s << " ccr ours " << hex(ca) << " ref " << hex(cb) << ";";
  if (be32(ours + kCaseSignal) != be32(ref + kCaseSignal))
    s << " signal ours " << be32(ours + kCaseSignal) << " ref " << be32(ref + kCaseSignal) << ";";
  if (be32(ours + kCasePc) != be32(ref + kCasePc))
    s << " signal pc ours " << hex(be32(ours + kCasePc)) << " ref " << hex(be32(ref + kCasePc)) << ";";
  // Only the first differing byte is reported, which keeps the message short when a whole block is
  // off.
  for (unsigned i = 0; i < kWindow; ++i)
    if (ours[kCaseWindow + i] != ref[kCaseWindow + i]) {
      s << " window+" << i << " ours " << hex(ours[kCaseWindow + i]) << " ref " << hex(ref[kCaseWindow + i]) << ";";
      break;
    }
  if (s.str().empty()) return {};
  return "case " + std::to_string(index) + " [" + c.code + "]:" + s.str();
}

}  // namespace mc68k_test
