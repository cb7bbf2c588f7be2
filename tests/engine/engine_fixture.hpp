// A small studio for engine tests: a project with tone clips, an engine on
// a command channel, and helpers that render and measure what comes out.
// Thread rule: test thread only.
#pragma once

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "engine/offline.hpp"
#include "fx/insert_state.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "sound/import.hpp"
#include "projects.hpp"
#include "scratch_dir.hpp"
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

// An instrument that plays one steady value into each side (the right's
// the left's unless given).
struct Steady final : instrument::InstState {
    float left, right;
    explicit Steady(float v) : left(v), right(v) {}
    Steady(float l, float r) : left(l), right(r) {}
    void process(const instrument::Instrument&, const instrument::AudioTable&, const midi::EvList&,
                 std::optional<instrument::Pair>, const instrument::Context&, float* l, float* r, std::size_t n,
                 float, double) override {
        for (std::size_t i = 0; i < n; ++i) {
            l[i] += left;
            r[i] += right;
        }
    }
    Kind kind() const override { return Kind::Other; }
};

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

// The project played by the real-time engine for `frames` frames, with the
// running state of `track`'s instrument built for it: left and right.
inline std::pair<std::vector<float>, std::vector<float>> live_instrument(const model::Project& p, std::uint64_t track,
                                                                         std::size_t frames) {
    Studio studio(p);
    studio.tx.send(engine::cmd::Inst{track, instrument::InstState::make(*p.track(track)->instrument, 48000)});
    const auto live = studio.run(frames);
    std::vector<float> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = live[2 * i];
        r[i] = live[2 * i + 1];
    }
    return {std::move(l), std::move(r)};
}

// The first `frames` frames of the project's offline bounce and of the
// real-time engine playing it (see live_instrument), left and right each.
struct BounceAndLive {
    std::pair<std::vector<float>, std::vector<float>> bounced, live;
};
inline BounceAndLive bounce_and_live(const model::Project& p, std::uint64_t track, std::size_t frames) {
    auto bounced = engine::render_song(p);
    bounced.first.resize(frames);
    bounced.second.resize(frames);
    return {std::move(bounced), live_instrument(p, track, frames)};
}

// Renders the project offline for `blocks` blocks: each block's BLOCK
// left samples, then its BLOCK right samples.
inline std::vector<float> render_offline(model::Project p, std::size_t blocks) {
    engine::Offline off = engine::offline_engine(std::move(p));
    std::vector<float> out;
    for (std::size_t b = 0; b < blocks; ++b) {
        off.engine->render(engine::BLOCK);
        out.insert(out.end(), off.engine->master_left(), off.engine->master_left() + engine::BLOCK);
        out.insert(out.end(), off.engine->master_right(), off.engine->master_right() + engine::BLOCK);
    }
    return out;
}

// The frame at which channel `ch` (0 left, 1 right) of such a render peaks.
inline std::size_t peak_frame(const std::vector<float>& out, std::size_t ch) {
    std::size_t best = 0;
    float level = 0.0f;
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const std::size_t at = (i / engine::BLOCK) * 2 * engine::BLOCK + ch * engine::BLOCK + i % engine::BLOCK;
        if (std::abs(out[at]) > level) level = std::abs(out[at]), best = i;
    }
    return best;
}

// Two tracks play a click at frame 1000, panned apart; the left one carries
// the insert. The frames at which the left and right outputs peak with
// delay compensation on.
inline std::pair<std::size_t, std::size_t> click_peaks(model::Project p, const insert::Insert& ins,
                                                       std::size_t blocks) {
    std::vector<float> click(8000, 0.0f);
    click[1000] = 0.25f;
    const std::uint64_t src = source(p, {click});
    const std::uint64_t a = p.add_track(), b = p.add_track();
    clip(p, a, src, 0);
    clip(p, b, src, 0);
    p.track(a)->ch.pan = -1.0f;
    p.track(b)->ch.pan = 1.0f;
    p.track(a)->ch.inserts.push_back(ins);
    p.delay_comp = true;
    const auto out = render_offline(std::move(p), blocks);
    return {peak_frame(out, 0), peak_frame(out, 1)};
}

// An insert holding `fx`, with a fresh id of the project.
inline insert::Insert insert_of(model::Project& p, insert::Fx fx) {
    insert::Insert ins;
    ins.id = p.take_id();
    ins.fx = std::move(fx);
    return ins;
}

// The master mix of `dry` with `ins` added to its master inserts, as the
// offline engine renders it for `blocks` blocks, against the same mix run
// through a state of that insert's own, block by block: the largest
// difference between the two, and the largest change the insert made.
inline std::pair<double, double> insert_against_state(const model::Project& dry, const insert::Insert& ins,
                                                      std::size_t blocks) {
    const auto reference = render_offline(dry, blocks);
    model::Project p = dry;
    p.master.inserts.push_back(ins);
    const auto wet = render_offline(p, blocks);
    auto st = insert::build_state(ins.fx, 48000, nullptr);
    if (!st) return {1.0, 0.0};
    std::vector<float> want = reference;
    for (std::size_t b = 0; b < blocks; ++b)
        st->process(ins.fx, want.data() + 2 * b * engine::BLOCK, want.data() + (2 * b + 1) * engine::BLOCK,
                    engine::BLOCK, 48000.0f, 120.0);
    double diff = 0.0, level = 0.0;
    for (std::size_t i = 0; i < wet.size(); ++i) {
        diff = std::max(diff, static_cast<double>(std::abs(wet[i] - want[i])));
        level = std::max(level, static_cast<double>(std::abs(wet[i] - reference[i])));
    }
    return {diff, level};
}

// Bounces the song to a WAV file in a scratch folder named `folder` and
// compares its left channel with `left` (the song as render_song gives it),
// every 101st frame: empty when they agree, else what differs.
inline std::string bounce_differs(const model::Project& p, const std::vector<float>& left, const char* folder) {
    // A folder of this process's own: copies of a test program run at once.
    const testdir::Scratch dir(folder);
    const std::string path = (dir.path / "song.wav").string();
    std::string error;
    if (!engine::bounce(p, path).ok()) error = "the bounce failed";
    const auto file = import::decode(path, 0, std::uintmax_t{1} << 30);
    if (error.empty() && !file.ok()) error = file.error;
    if (error.empty() && (file.channels.size() != 2 || file.channels[0].size() != left.size()))
        error = "the file has another shape";
    for (std::size_t i = 0; error.empty() && i < left.size(); i += 101)
        if (file.channels[0][i] != left[i]) error = "frame " + std::to_string(i) + " differs";
    return error;
}

// Frames where the signal rises over `threshold` after at least `quiet`
// frames below it.
inline std::vector<std::size_t> onsets(const std::vector<float>& x, float threshold = 1e-3f, std::size_t quiet = 2000) {
    std::vector<std::size_t> out;
    std::size_t last_loud = 0;
    bool any = false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) <= threshold) continue;
        if (!any || i - last_loud > quiet) out.push_back(i);
        any = true;
        last_loud = i;
    }
    return out;
}

// The onsets a new track hears when its compressor, keyed by pad `pad` of
// the drum kit on track `drums`, plays its key (left and right summed).
inline std::vector<std::size_t> keyed_onsets(model::Project p, std::uint64_t drums, std::uint8_t pad,
                                             std::int64_t frames) {
    const std::uint64_t listen = p.add_track();
    auto& comp = p.track(listen)->ch.comp;
    comp.on = true;
    comp.sidechain = drums;
    comp.sc_pad = pad;
    comp.sc_listen = true;
    const auto caps = engine::bounce_tracks(p, {listen}, 0, frames, false);
    if (caps.size() != 1) return {};
    std::vector<float> mono(caps[0].left.size());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = caps[0].left[i] + caps[0].right[i];
    return onsets(mono);
}

}  // namespace rig
