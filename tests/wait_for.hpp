// Waits, polling, until a condition holds or a time limit passes.
// Thread rule: polls on the thread that waits; the condition reads what
// other threads change only through their own locks or atomics.
#pragma once

#include <chrono>
#include <cstddef>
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

// Waits until the application's imports have put at least `clips` clips on
// the track at `track` (taking the finished jobs as they come), ten seconds
// at most.
template <class App>
bool wait_imported(App& a, std::size_t track, std::size_t clips) {
    return wait_for(
        [&] {
            a.take_jobs();
            return a.project.tracks.size() > track && a.project.tracks[track].clips.size() >= clips;
        },
        std::chrono::seconds(10));
}
