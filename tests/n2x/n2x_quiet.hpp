// Silences the Nord Lead 2x's logs while it lives (the shared helper of the
// 68k boards' tests).
// Thread rule: test thread only; one at a time (the log functions are process-wide).
#pragma once

#include "support/emu_quiet.hpp"

namespace n2xtest {

using QuietLogs = m68kfw::QuietLogs;

}  // namespace n2xtest
