// The SN_ switches of the Zorerodov II library, read from the process
// environment: presence, whole numbers and text.
// Thread rule: any thread; the environment is only changed by the emulator
// thread's start and the interface's create calls, before the readers run.
#pragma once

#include <cstdlib>
#include <string>

namespace zorerodov {

inline bool env_set(const char* name) { return std::getenv(name) != nullptr; }
inline int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}
inline std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace zorerodov
