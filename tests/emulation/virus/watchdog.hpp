// A test's guard against a device that stops moving audio: the work runs
// on a thread of its own while the test's thread waits for it, a bounded
// while. Used from one test thread at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace virustest {

// Runs `play` on a thread of its own; a device that stops moving audio ends
// the whole program with a message instead of holding the test for good.
inline void withWatchdog(const std::string& what, const std::function<void()>& play) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread t([&] {
        play();
        std::lock_guard g(m);
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "%s: no audio for a minute, the device hangs\n", what.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
    t.join();
}

}  // namespace virustest
