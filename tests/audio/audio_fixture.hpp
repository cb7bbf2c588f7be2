// Helpers for the device tests: a null host put in place for one test, a
// project holding a known sine, an engine over it, and signal measurements.
// Thread rule: test thread only; `Busy` holds its lock on a thread of its own.
#pragma once

#include <dirent.h>

#include <cmath>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio.hpp"
#include "engine/engine.hpp"
#include "platform/audio/null.hpp"
#include "projects.hpp"
#include "signal.hpp"

namespace rig {

constexpr double kPi = 3.14159265358979323846;

// Puts a null host in place for the life of the object, then the default.
struct NullScope {
    std::shared_ptr<platform::audio::NullHost> host;
    explicit NullScope(platform::audio::NullHost::Mode mode = platform::audio::NullHost::Mode::Stepped)
        : host(std::make_shared<platform::audio::NullHost>(mode)) {
        audio::set_host(host);
    }
    ~NullScope() { audio::set_host(nullptr); }
};

inline audio::DevInfo info(const platform::audio::Device& d) {
    return audio::DevInfo{d.name, d.rate, d.outputs, d.inputs, d.id};
}

// A project at `rate` with one audio track holding `seconds` of a sine of
// `hz` at amplitude `amp` (both channels) from frame 0.
inline model::Project sine_project(std::uint32_t rate, double hz, float amp, double seconds) {
    return projects::tone(rate, hz, amp, std::size_t(seconds * rate), 0, 2);
}

// An engine over the project with its channel ends and shared state.
struct Studio {
    std::shared_ptr<engine::Shared> shared = engine::Shared::make();
    engine::CmdSender tx;
    engine::GarbageReceiver garbage;
    std::optional<engine::Engine> engine;

    explicit Studio(model::Project p, bool playing = true) {
        auto [t, r] = engine::channel<engine::Cmd>();
        auto [go, gi] = engine::garbage_channel<engine::Garbage>();
        tx = std::move(t);
        garbage = std::move(gi);
        engine.emplace(engine::Snapshot::make(std::move(p)), std::move(r), std::move(go), shared);
        shared->playing.store(playing);
    }
};

using sig::rms;

// Sign changes of one channel over frames [from, to).
inline int crossings(const std::vector<float>& v, std::size_t ch, std::size_t channels, std::size_t from,
                     std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) n += (v[i * channels + ch] >= 0) != (v[(i - 1) * channels + ch] >= 0);
    return n;
}

// Holds a lock on another thread for its own life (a lock held elsewhere).
struct Busy {
    std::mutex& m;
    std::promise<void> held, done;
    std::thread t;
    explicit Busy(std::mutex& lock) : m(lock) {
        auto release = done.get_future();
        t = std::thread([this, release = std::move(release)]() mutable {
            std::lock_guard<std::mutex> g(m);
            held.set_value();
            release.wait();
        });
        held.get_future().wait();
    }
    ~Busy() {
        done.set_value();
        t.join();
    }
};

// How many threads of this process carry the name.
inline int threads_named(const std::string& name) {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string comm;
            std::getline(f, comm);
            n += comm == name;
        }
        closedir(d);
    }
    return n;
}

}  // namespace rig
