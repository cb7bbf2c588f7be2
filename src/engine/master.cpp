// The master strip, the metronome and the browser preview.
#include "engine/renderer.hpp"

// GCC 12 reports moved-from std::variant storage as maybe-uninitialized here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace engine {

namespace {

// A beat number as a whole number of beats; 0 where it is no number or out of range.
std::int64_t whole_beat(double beat) {
    // 2^63 is exact as a double while INT64_MAX is not, so the half-open test keeps the cast
    // defined at both ends.
    constexpr double lim = 9223372036854775808.0;  // 2^63
    return std::isfinite(beat) && beat >= -lim && beat < lim ? static_cast<std::int64_t>(beat) : 0;
}

}  // namespace

// Runs the summed master through its own strip, inserts before fader; its strip state sits under
// key 0, where tracks and buses use their ids.
void Renderer::master() {
    settle(Engine::Storage::MASTER_SUM, whole_block());
    automation::Over av;
    if (b.plan.master_automator) av = automation::over_at(b.p.tracks[*b.plan.master_automator], b.mid, b.spb(b.pos));
    StripArgs a = node_args(b.plan.master_node(), av, *s.lanes[0], &strip_state(0));
    pre_inserts(a);
    const Peaks pk = apply_fader(a, fader(a));
    meter(a.node, pk, a.st->gain_reduction);
}

// Works in two passes: queues the beats that fall in this block, then starts the queued clicks
// that are due, rendering the stretches between them.
void Renderer::metronome() {
    Click& ck = s.click;
    const auto& click = b.p.click;
    const std::size_t n = b.n;
    if (!b.playing || !b.p.metronome || (click.record_only && !b.recording)) {
        // Clicks still waiting are dropped when the metronome goes quiet, yet the click voice is
        // rendered over the block all the same.
        ck.count = 0;
        ck.render(click, s.ml.data(), s.mr.data(), 0, n, b.sr);
        return;
    }
    const std::uint64_t F = b.F;
    const std::int64_t end = frames_after(b.pos, n);
    std::int64_t beat = whole_beat(std::ceil(b.tmap.beat_at(static_cast<double>(b.pos))));
    const std::int64_t bpb = static_cast<std::int64_t>(b.p.beats_per_bar);
    // Bounds the work of one block even if the tempo map yields beats that barely advance in time.
    for (int guard = 0; guard < 4096; ++guard) {
        const std::int64_t t = tempo::round_frame(b.tmap.time_at(static_cast<double>(beat)));
        if (t >= end) break;
        if (t >= b.pos && ck.count < MAX_CLICKS) {
            // A bar of no beats has no first beat: nothing is accented.
            const bool accent =
                click.accent && bpb > 0 &&
                (beat - bpb * static_cast<std::int64_t>(std::floor(static_cast<double>(beat) / bpb))) == 0;
            // Clicks are held back by the master latency. With F = 1000, an offset of 100 and a
            // latency of 256, the entry is due at 1356: frame 356 of a 512-frame block, but left
            // queued by a 256-frame one.
            ck.queue[ck.count++] =
                Click::Entry{static_cast<std::uint64_t>(t - b.pos) + b.plan.master_latency + F, accent, beat};
        }
        // Incrementing past INT64_MAX would be signed overflow.
        if (beat == INT64_MAX) break;
        ++beat;
    }
    std::size_t done = 0;
    while (true) {
        std::size_t best = MAX_CLICKS;
        for (std::size_t q = 0; q < ck.count; ++q)
            if (ck.queue[q].frame < F + n && (best == MAX_CLICKS || ck.queue[q].frame < ck.queue[best].frame))
                best = q;
        if (best == MAX_CLICKS) break;
        const Click::Entry e = ck.queue[best];
        // Removal moves the last entry into the gap, so the queue is unordered and each pass
        // searches for the earliest frame again.
        ck.queue[best] = ck.queue[ck.count - 1];
        --ck.count;
        const std::size_t k = e.frame > F ? static_cast<std::size_t>(e.frame - F) : 0;
        // The stretch before the new click is rendered first, with the click voice as it stood.
        if (k > done) ck.render(click, s.ml.data(), s.mr.data(), done, k, b.sr);
        ck.start(click, e, b.sr);
        done = std::max(done, k);
    }
    ck.render(click, s.ml.data(), s.mr.data(), done, n, b.sr);
}

// The browser preview, after the master fader.
void Renderer::preview() {
    if (!s.preview || s.preview->empty()) return;
    const auto& chs = *s.preview;
    const auto& c0 = chs[0];
    const auto& c1 = chs.size() > 1 ? chs[1] : chs[0];
    // The first channel sets the length; a shorter second one is padded with silence.
    for (std::size_t i = 0; i < b.n && s.preview_pos < c0.size(); ++i, ++s.preview_pos) {
        s.ml[i] += 0.5f * c0[s.preview_pos];
        s.mr[i] += 0.5f * (s.preview_pos < c1.size() ? c1[s.preview_pos] : 0.0f);
    }
    sh.preview_position.store(static_cast<std::int64_t>(s.preview_pos), std::memory_order_relaxed);
    if (s.preview_pos >= c0.size()) {
        // The samples go out through the garbage channel rather than being freed here.
        garbage.send(Garbage{std::move(s.preview)});
        s.preview = nullptr;
        sh.preview_position.store(-1, std::memory_order_relaxed);
    }
}

}  // namespace engine
