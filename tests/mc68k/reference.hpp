// Runs 68k test programs twice: assembled by binutils and executed under
// qemu-m68k (the independent reference), and on our core in flat memory.
// Thread rule: one Reference per test thread; it owns a temporary folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mc68k_test {

// One case: a snippet of assembly (GNU syntax, registers with %), the
// condition-code bits that are defined for it, and its start state.
struct Case {
  std::string code;
  uint32_t ccr_mask = 0x1F;
  uint32_t regs[16] = {};  // D0-D7, A0-A7
  uint32_t ccr = 0;
  std::vector<uint8_t> window;  // initial content of the shared memory window
};

constexpr unsigned kWindow = 512;
// Per case: D0-A7, the status word, the signal an exception raised (0 for
// none) and the program counter its handler was given, then the window.
constexpr unsigned kCaseSignal = 68, kCasePc = 72, kCaseWindow = 76;
constexpr unsigned kCaseOut = kCaseWindow + kWindow;

// The tools' paths, or a reason why the reference cannot run.
struct Tools {
  std::string as, ld, objcopy, objdump, qemu;
  std::string missing;
};
Tools find_tools();

struct Outcome {
  std::string error;            // assembler or run failure, empty when both ran
  std::vector<uint8_t> ours, reference;
};

// Assembles all cases into one program, runs it in both and returns the two outputs.
Outcome run_both(const Tools& tools, const std::vector<Case>& cases);

// Assembles a bare code fragment placed at `base`: its bytes and objdump's
// listing ("address<TAB>words<TAB>text" lines). Returns an error text or "".
std::string assemble(const Tools& tools, const std::string& source, uint32_t base, std::vector<uint8_t>& bytes,
                     std::string& listing);

// A readable list of the differences of one case (empty when they agree).
std::string compare_case(const Case& c, size_t index, const uint8_t* ours, const uint8_t* ref);

}  // namespace mc68k_test
