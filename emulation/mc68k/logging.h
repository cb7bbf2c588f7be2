// Diagnostic lines of the 68k modules, each "function@line: message" written
// to standard error in one write, and the hex formatting they use.
// Thread rule: any thread.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

namespace mc68k {

void logToConsole(const std::string& line);

// Lower-case hexadecimal, zero padded to `width` digits.
std::string hex(uint32_t value, int width);

}  // namespace mc68k

#define MC68K_LOG(ss)                                          \
  do {                                                         \
    std::stringstream mc68kLogSs_;                             \
    mc68kLogSs_ << __func__ << "@" << __LINE__ << ": " << ss;  \
    ::mc68k::logToConsole(mc68kLogSs_.str());                  \
  } while (false)
