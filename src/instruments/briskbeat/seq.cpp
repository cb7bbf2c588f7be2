#include "instruments/briskbeat/seq.hpp"

#include <algorithm>
#include <cmath>

#include "base/tempo.hpp"

namespace briskbeat {

double step_beats(std::uint8_t rate) {
    switch (rate) {
        case 0: return 0.5;
        case 1: return 0.25;
        case 2: return 1.0 / 6.0;
        default: return 0.125;
    }
}

namespace {

// The chance roll 0..99 of lane j at grid step h: the same every pass.
std::uint32_t roll(std::uint64_t j, std::uint64_t h) {
    std::uint64_t x = (j * 0xc2b2ae3d27d4eb4fULL + 0xd07ebe20b700d62bULL) ^ (h * 0x9e3779b97f4a7c15ULL);
    x ^= x >> 31;
    x *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::uint32_t>((x >> 32) ^ (x >> 61)) % 100u;
}

}  // namespace

std::size_t hit_room(std::size_t frames) {
    // The hits of step h lie within [h, h + 1.125) steps (a swing of up to
    // 3/8 step, ratchets up to 3/4 step later), rounded to frames: at most
    // frames / step + 3 steps reach into a span, four hits each, per lane.
    constexpr double fastest = 0.125 * 60.0 / tempo::kMaxBpm * 8000.0;  // 200 frames
    constexpr auto shortest = static_cast<std::size_t>(fastest);
    static_assert(static_cast<double>(shortest) <= fastest);
    return lane_count * 4 * (frames / shortest + 3);
}

std::size_t steps_between(const BriskParams& params, std::int64_t from, std::int64_t to, std::vector<StepHit>& out,
                          double tempo, float sample_rate, std::size_t room) {
    const Seq& seq = params.seq;
    if (from >= to || !(tempo > 0.0) || !seq.on) return 0;
    const double step = step_beats(seq.rate) * 60.0 / tempo * static_cast<double>(sample_rate);
    if (!(step >= 2.0) || !std::isfinite(step)) return 0;
    const auto h0 = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(static_cast<double>(from) / step)) - 2, 0);
    const auto h1 = static_cast<std::int64_t>(std::ceil(static_cast<double>(to) / step));
    if (h0 > h1) return 0;
    // NaN settings play as their lowest value.
    const float swing = std::isnan(seq.swing) ? 0.0f : std::clamp(seq.swing, 0.0f, 0.75f);
    const float accent = std::isnan(seq.accent) ? 0.0f : std::clamp(seq.accent, 0.0f, 1.0f);
    const double sw = step * static_cast<double>(swing) * 0.5;
    const float soft = 1.0f - 0.5f * accent;
    const std::size_t first = out.size();
    std::size_t left_out = 0;
    auto put = [&](double at, std::size_t j, float velocity) {
        const std::int64_t frame = tempo::round_frame(at);
        if (frame < from || frame >= to) return;
        if (out.size() < room)
            out.push_back({frame, static_cast<std::uint8_t>(j), velocity});
        else
            ++left_out;
    };
    const std::size_t lanes = std::min(seq.lanes.size(), lane_count);
    for (std::int64_t h = h0; h <= h1; ++h) {
        const double start = step * static_cast<double>(h) + ((h & 1) ? sw : 0.0);
        for (std::size_t j = 0; j < lanes; ++j) {
            const Lane& lane = seq.lanes[j];
            const auto at = static_cast<std::size_t>(h % static_cast<std::int64_t>(lane.length()));
            if (at >= lane.steps.size()) continue;  // a lane not yet brought to full size
            const Step& s = lane.steps[at];
            if (!s.on || (j < params.pads.size() && params.pads[j].mute)) continue;
            if (s.prob < 100 && roll(j, static_cast<std::uint64_t>(h)) >= s.prob) continue;
            const unsigned c = std::clamp<unsigned>(s.ratchet, 1, 4);
            const float velocity = s.accent ? 1.0f : soft;
            put(start, j, velocity);
            for (unsigned k = 1; k < c; ++k) put(start + step * k / c, j, 0.8f * velocity);
        }
    }
    // Stable insertion sort of the new hits: they are nearly in order and
    // sorting in place needs no extra storage.
    for (std::size_t i = first + 1; i < out.size(); ++i) {
        const StepHit x = out[i];
        std::size_t k = i;
        while (k > first && out[k - 1].frame > x.frame) {
            out[k] = out[k - 1];
            --k;
        }
        out[k] = x;
    }
    return left_out;
}

}  // namespace briskbeat
