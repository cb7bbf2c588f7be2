// Helpers for the device tests: a null host put in place for one test, a
// project holding a known sine, an engine over it, and signal measurements.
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
    model::Project p = model::Project::empty(rate);
    const auto frames = std::size_t(seconds * rate);
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) s[i] = amp * float(std::sin(2.0 * kPi * hz * double(i) / rate));
    const std::uint64_t src =
        p.add_source("sine.wav", std::make_shared<const model::Audio>(model::Audio::make("sine", {s, s})));
    const std::uint64_t track = p.add_track();
    model::Clip c;
    c.id = p.take_id();
    c.source = src;
    c.name = "sine";
    c.start = 0;
    c.len = std::int64_t(frames);
    p.track(track)->insert(c, p.next_id);
    return p;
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

// RMS of one channel over frames [from, to) of an interleaved buffer.
inline double rms(const std::vector<float>& v, std::size_t ch, std::size_t channels, std::size_t from,
                  std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(v[i * channels + ch]) * v[i * channels + ch];
    return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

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
