// Waits, polling, until a condition holds or a time limit passes.
#pragma once

#include <chrono>
#include <thread>

template <class F>
bool wait_for(F done, std::chrono::milliseconds limit, std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}
