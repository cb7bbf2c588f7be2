// The one code runtime that holds every ESP kernel of the process.
// Thread rule: safe for concurrent use (compile workers add code, the board
// thread and the workers release it).
#pragma once

#include <asmjit/core.h>

namespace esp {

asmjit::JitRuntime& jitRuntime();

}  // namespace esp
