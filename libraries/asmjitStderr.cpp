// The assembler library of the code generators (the ESP chips', the DSP56300
// compiler) is a static archive built for programs: its debug output names the C library's `stderr` directly, which a
// shared library cannot take from the C library. This library's own hidden
// `stderr` takes that reference and points at the C library's stream.
// Thread rule: set once while the library is loaded, read only after.
#include <dlfcn.h>

extern "C" {
__attribute__((visibility("hidden"))) void* stderr = nullptr;
}

namespace {

struct BindStderr {
  BindStderr() {
    if (void** s = static_cast<void**>(dlsym(RTLD_DEFAULT, "stderr"))) stderr = *s;
  }
} bindStderr;

}  // namespace
