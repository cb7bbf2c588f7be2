// Starting the application's detached workers (project loads, imports,
// hosted plug-ins and reverb kernels that build off the frame), and reading
// which hosted plug-in a saved record names. Called on the GUI/frame-loop
// thread; both allocate; neither locks. The workers hand their results back
// through the job channel only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "au/au.hpp"

namespace app {

// Starts a detached worker; a platform that cannot start one ends the program.
template <class F>
void spawn(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

// The uid of a hosted plug-in's saved record (0 when it has none).
inline std::uint64_t hosted_uid(const json::Value& settings) {
    auto rec = au::from_value(settings);
    return rec ? rec->uid : 0;
}

}  // namespace app
