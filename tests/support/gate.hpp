// A reader held until the test lets it go, which says when the first read
// started: for tests that a frame returns while a worker reads.
//
// `wait_here` on the worker; the rest on the test's thread.
#pragma once

#include <atomic>
#include <future>
#include <latch>

namespace tf {

struct Gate {
    std::latch open{1};
    std::promise<void> entered;
    std::atomic<int> reads{0};
    void wait_here() {
        if (reads.fetch_add(1) == 0) entered.set_value();
        open.wait();
    }
};

}  // namespace tf
