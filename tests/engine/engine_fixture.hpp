// A small studio for engine tests: a project with tone clips, an engine on
// a command channel, and helpers that render and measure what comes out.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.hpp"
#include "projects.hpp"
#include "signal.hpp"

namespace rig {

constexpr double kPi = 3.14159265358979323846;

// A mono sine of `frames` frames.
// Rounded to a float before scaling: the pinned renders were taken with it.
inline std::vector<float> sine(std::size_t frames, double hz, float amp, std::uint32_t rate = 48000) {
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = amp * static_cast<float>(std::sin(2.0 * sig::PI * hz * static_cast<double>(i) / rate));
    return v;
}

using projects::clip;
using projects::source;

using sig::rms;

struct Studio {
    std::shared_ptr<engine::Shared> shared = engine::Shared::make();
    engine::CmdSender tx;
    engine::GarbageReceiver garbage;
    engine::Provider provider;
    std::unique_ptr<engine::Engine> eng;

    explicit Studio(model::Project p, bool playing = true) {
        auto [t, r] = engine::channel<engine::Cmd>();
        auto [go, gi] = engine::garbage_channel<engine::Garbage>();
        tx = std::move(t);
        garbage = std::move(gi);
        eng = std::make_unique<engine::Engine>(engine::Snapshot::make(std::move(p)), std::move(r), std::move(go),
                                               shared, &provider);
        shared->playing.store(playing);
    }
    void plan(model::Project p) {
        auto s = engine::Snapshot::make(std::move(p));
        auto prov = provider.for_plan(*s);
        tx.send(engine::cmd::Plan{s, std::move(prov)});
    }
    // Renders `frames` frames of `channels` interleaved channels.
    std::vector<float> run(std::size_t frames, std::size_t channels = 2) {
        std::vector<float> out(frames * channels);
        eng->fill(out.data(), out.size(), channels);
        return out;
    }
};

}  // namespace rig
