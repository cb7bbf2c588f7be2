// Silences the emulated machines' logs while it lives: the framework's and
// the DSP core's log functions, and standard error (the 68k modules' lines).
// Thread rule: test thread only; one at a time (the log functions are
// process-wide).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "baseLib/logging.hpp"
#include "dsp56300/logging.h"

namespace m68kfw {

struct QuietLogs {
  int saved = dup(2);
  QuietLogs() {
    Logging::setLogFunc([](const std::string&) {});
    dsp56k::setLogFunction([](const std::string&) {});
    std::fflush(stderr);
    if (FILE* n = std::fopen("/dev/null", "w")) {
      dup2(fileno(n), 2);
      std::fclose(n);
    }
  }
  ~QuietLogs() {
    Logging::setLogFunc({});
    dsp56k::setLogFunction({});
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
  }
};

}  // namespace m68kfw
