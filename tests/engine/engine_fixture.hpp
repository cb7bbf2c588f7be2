// A small studio for engine tests: a project with tone clips, an engine on
// a command channel, and helpers that render and measure what comes out.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.hpp"

namespace rig {

constexpr double kPi = 3.14159265358979323846;

// A mono sine of `frames` frames.
inline std::vector<float> sine(std::size_t frames, double hz, float amp, std::uint32_t rate = 48000) {
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = amp * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
    return v;
}

// Registers audio as a source; its id.
inline std::uint64_t source(model::Project& p, std::vector<std::vector<float>> channels) {
    return p.add_source("", std::make_shared<const model::Audio>(model::Audio::make("t", std::move(channels))));
}

// Puts a clip of the whole source at `start` on the track.
inline model::Clip& clip(model::Project& p, std::uint64_t track, std::uint64_t src, std::int64_t start) {
    model::Track* t = p.track(track);
    model::Clip c;
    c.source = src;
    c.start = start;
    c.len = static_cast<std::int64_t>(p.decoded_audio.at(src)->frames());
    c.id = p.take_id();
    t->insert(c, p.next_id);
    for (auto& x : t->clips)
        if (x.start == start) return x;
    return t->clips.back();
}

// RMS over [from, to) of one channel of an interleaved buffer.
inline double rms(const std::vector<float>& v, std::size_t ch, std::size_t channels, std::size_t from,
                  std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(v[i * channels + ch]) * v[i * channels + ch];
    return std::sqrt(s / double(to - from));
}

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
