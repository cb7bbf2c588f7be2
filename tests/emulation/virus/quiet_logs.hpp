// Silences the emulation's two log channels (the framework's and the DSP
// core's) for as long as it lives, so tests that boot the machine print
// nothing; both go back to their default on the way out.
//
// Test thread only; one at a time (the log functions are process-wide).
#pragma once

#include <string>

#include "baseLib/logging.hpp"
#include "dsp56300/logging.h"

namespace virustest {

struct QuietLogs {
    QuietLogs() {
        Logging::setLogFunc([](const std::string&) {});
        dsp56k::setLogFunction([](const std::string&) {});
    }
    ~QuietLogs() {
        Logging::setLogFunc({});
        dsp56k::setLogFunction({});
    }
    QuietLogs(const QuietLogs&) = delete;
    QuietLogs& operator=(const QuietLogs&) = delete;
};

}  // namespace virustest
