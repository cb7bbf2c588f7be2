/*
 * Generates drum patterns and pad sounds from a seed, and renders the step sequence as MIDI notes.
 * The random operations each start their own number stream and consume it in code order, so
 * adding, removing or reordering a draw changes the result for every existing seed. Rendering
 * works on a corrected copy of the kit and takes its hits from the sequencer's own step function,
 * so the caller's kit is untouched.
 */
#include "instruments/briskbeat/groove.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "instruments/briskbeat/seq.hpp"

namespace briskbeat {

namespace {

// The 32-bit xorshift stream of these operations: draws in 0 .. 1 with 24 bits.
struct Draws {
    std::uint32_t s;
    // The low bit is forced on because xorshift never leaves zero. Seeds 6 and 7 therefore give
    // the same stream.
    explicit Draws(std::uint32_t seed) : s(seed | 1u) {}
    float operator()() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // 24 bits fit a float exactly, so the result stays below 1 and a product such as u() * 2
        // truncates to 0 or 1, never 2.
        return static_cast<float>(s >> 8) / 16777216.0f;
    }
};

enum class Role { Hats, Shaker, Kick, Backbeat, OpenHat, Percussion };

// The lane number counts as well as the model: a kick outside lane 0, or a snare or clap beyond
// lane 2, plays as percussion.
Role role_of(const BriskParams& p, std::size_t lane) {
    if (lane >= p.pads.size()) return Role::Percussion;  // a lane without its pad plays as percussion
    const Model m = p.pads[lane].model;
    if (m == Model::ClosedHat) return Role::Hats;
    if (m == Model::Shaker) return Role::Shaker;
    if ((m == Model::Kick || m == Model::FmKick) && lane == 0) return Role::Kick;
    if ((m == Model::Snare || m == Model::Clap) && lane <= 2) return Role::Backbeat;
    if (m == Model::OpenHat) return Role::OpenHat;
    return Role::Percussion;
}

}  // namespace

void new_groove(BriskParams& p, std::uint32_t seed) {
    if (p.seq.lanes.empty()) return;
    Draws u(seed);
    // One draw sets the feel for all lanes: 0.8 gives sixteenth hats over a four-on-the-floor
    // kick, 0.5 only the steady kick, 0.3 neither.
    const float u0 = u();
    const bool fast_hats = u0 > 0.7f;
    const bool four_floor = u0 > 0.4f;
    for (std::size_t i = 0; i < p.seq.lanes.size(); ++i) {
        Lane& lane = p.seq.lanes[i];
        // Clears steps beyond the length too, so nothing old returns if the lane is lengthened
        // later. Roles that break early leave the lane silent.
        lane.steps.assign(step_count, Step{});
        lane.len = 16;
        auto& st = lane.steps;
        auto on = [&](std::size_t j, bool accent = false) {
            st[j].on = true;
            st[j].accent = accent;
        };
        switch (role_of(p, i)) {
            case Role::Hats:
                for (std::size_t j = 0; j < 16; j += fast_hats ? 1 : 2) {
                    on(j, j % 4 == 2);
                    if (u() < 0.12f) st[j].ratchet = static_cast<std::uint8_t>(2 + static_cast<int>(u() * 2));
                    if (u() < 0.15f) st[j].prob = 70;
                }
                break;
            case Role::Shaker:
                if (u() >= 0.5f) break;
                for (std::size_t j = 0; j < 16; ++j) {
                    on(j, j % 4 == 0);
                    if (j % 2 == 1) st[j].prob = 80;
                }
                break;
            case Role::Kick:
                on(0);
                // With four_floor set, the short circuit takes no draws, which shifts the numbers
                // every later lane receives.
                for (std::size_t j : {4, 8, 12})
                    if (four_floor || u() < 0.6f) on(j);
                for (std::size_t j : {3, 6, 7, 10, 11, 14, 15})
                    if (u() < 0.18f) on(j);
                st[0].accent = true;
                break;
            case Role::Backbeat:
                // Lane 1 always gets the backbeat, lane 2 in about 60% of cases, and lane 0 only
                // the sparse extra hits below.
                if (i == 1 || (i == 2 && u() < 0.6f)) {
                    on(4, true);
                    on(12, true);
                }
                for (std::size_t j : {7, 9, 14, 15})
                    if (u() < 0.15f) st[j] = Step{true, false, 60, 1};
                break;
            case Role::OpenHat:
                for (std::size_t j : {2, 6, 10, 14})
                    if (u() < 0.35f) on(j);
                break;
            case Role::Percussion: {
                if (u() >= 0.45f) break;
                // Lengths other than 16 make the lane drift against the rest; 16 is listed twice,
                // so it comes up twice as often.
                static constexpr std::array<std::uint8_t, 5> lengths{12, 16, 16, 10, 14};
                const std::uint8_t n = lengths[static_cast<std::size_t>(static_cast<int>(u() * 5)) % 5];
                const unsigned k = static_cast<unsigned>(u() * 5) + 2;
                const unsigned r = static_cast<unsigned>(u() * 4);
                lane.len = n;
                // Spreads k hits evenly over n steps, rotated by r. With n = 16, k = 4 and r = 1,
                // steps 1, 5, 9 and 13 sound.
                for (unsigned j = 0; j < n; ++j)
                    if ((((j + n - (r % n)) % n) * std::min<unsigned>(k, n)) % n < k) st[j].on = true;
                break;
            }
        }
    }
}

void randomize_pad(Pad& pad, std::uint32_t seed) {
    struct Range {
        float tlo, thi, dlo, dhi;
    };
    Range r{-12, 12, 0.15f, 0.7f};
    switch (pad.model) {
        case Model::Kick:
        case Model::FmKick: r = {-7, 5, 0.2f, 0.85f}; break;
        case Model::Snare:
        case Model::Clap: r = {-5, 5, 0.2f, 0.7f}; break;
        case Model::ClosedHat: r = {-6, 6, 0.1f, 0.5f}; break;
        case Model::OpenHat: r = {-6, 6, 0.25f, 0.7f}; break;
        case Model::Cymbal: r = {-7, 5, 0.35f, 0.9f}; break;
        case Model::Tom: r = {-12, 9, 0.25f, 0.75f}; break;
        case Model::Zap: r = {-12, 12, 0.15f, 0.6f}; break;
        default: break;  // cowbell, rim, clave, noise, FM perc, modal, shaker
    }
    Draws u(seed);
    const float w = 0.9f - 0.1f;
    pad.tune = std::round(r.tlo + u() * (r.thi - r.tlo));
    pad.decay = r.dlo + u() * (r.dhi - r.dlo);
    pad.tone = 0.1f + u() * w;
    pad.snap = 0.1f + u() * w;
    pad.color = u();
    pad.sweep = 0.1f + u() * 0.7f;
    // The first draw decides whether the effect is used, and the second, taken only then, sets its
    // depth from 0.1 to 0.6.
    pad.drive = u() < 0.35f ? 0.1f + u() * 0.5f : 0.0f;
    pad.crush = u() < 0.15f ? 0.1f + u() * 0.35f : 0.0f;
    const float f = 0.3f - (-0.4f);
    pad.filter = u() < 0.25f ? -0.4f + u() * f : 0.0f;
    pad.reso = u() * 0.5f;
}

void mutate_pad(Pad& pad, std::uint32_t seed, float amount) {
    // clamp would pass NaN through and spoil every field, so NaN counts as no change.
    const float a = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
    Draws u(seed);
    auto d = [&] {
        const float x = u();
        return (x + x) - 1.0f;
    };
    // At full amount a field moves by at most half its range: tune by 24, the others by 0.5. Tune
    // is not rounded here.
    pad.tune = std::clamp(pad.tune + ((a * d()) * 48.0f) * 0.5f, -24.0f, 24.0f);
    for (float* x : {&pad.decay, &pad.tone, &pad.snap, &pad.color, &pad.sweep, &pad.drive})
        *x = std::clamp(*x + (a * d()) * 0.5f, 0.0f, 1.0f);
}

Pattern pattern(const BriskParams& params, double tempo, float sample_rate) {
    BriskParams copy = params;
    copy.seq.on = true;
    copy.sane();
    std::uint32_t m = 1;
    for (std::size_t i = 0; i < lane_count; ++i) {
        const Lane& lane = copy.seq.lanes[i];
        const std::size_t L = lane.len;
        if (L == 0 || copy.pads[i].mute) continue;
        if (!std::any_of(lane.steps.begin(), lane.steps.begin() + static_cast<std::ptrdiff_t>(std::min(L, lane.steps.size())),
                         [](const Step& s) { return s.on; }))
            continue;
        // The loop lasts until all sounding lanes line up again: lengths 16 and 12 give 48 steps.
        // The cap of 256 cuts longer cycles short.
        m = std::min<std::uint32_t>(std::lcm(m, static_cast<std::uint32_t>(std::min<std::size_t>(L, step_count))), 256);
    }
    const std::uint32_t steps = m < 2 ? 16 : m;
    // Frames per step, kept unrounded so that errors don't add up. A quarter-beat step at 120 BPM
    // and 48000 Hz is 6000 frames, so 16 steps last 96000.
    const double t = step_beats(copy.seq.rate) * 60.0 / std::max(tempo, 20.0) * static_cast<double>(sample_rate);
    Pattern out;
    out.length = static_cast<std::int64_t>(std::round(t * steps));
    std::vector<StepHit> hits;
    steps_between(copy, 0, out.length, hits, tempo, sample_rate);
    const auto gate = std::max<std::int64_t>(static_cast<std::int64_t>(std::round(t * 0.5)), 1);
    out.notes.reserve(hits.size());
    for (const StepHit& h : hits) {
        const float e = std::round(h.velocity * 127.0f);
        // The negated test also catches NaN. The minimum is 1 because a MIDI note-on with velocity
        // 0 means note off.
        const std::uint8_t vel = !(e > 0.0f) ? 1 : e > 127.0f ? 127 : static_cast<std::uint8_t>(e);
        const unsigned pitch = std::min<unsigned>(copy.base_note + h.pad, 127);
        out.notes.push_back({static_cast<std::uint8_t>(pitch), vel, h.frame, gate});
    }
    return out;
}

}  // namespace briskbeat
