// A track's job: its sound (instrument, clips, print or input) and its strip.
#include "engine/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/clips.hpp"

namespace engine {

namespace {

const automation::Over no_values{};

}  // namespace

// Live notes played into a recording instrument track are kept for the take.
void Renderer::record_live(std::uint32_t ti, const model::Track& tr) {
    const Plan& pl = b.plan;
    bool recording = false;
    if (b.playing && !tr.is_folder() && b.recording) {
        if (tr.arm) {
            recording = true;
        } else if (pl.parent_index[ti]) {
            const model::Track& parent = b.p.tracks[*pl.parent_index[ti]];
            recording = parent.folder && parent.folder->stack && parent.arm;
        }
    }
    if (!recording) return;
    for (const LiveEvent& le : s.live) {
        if (le.track != tr.id) continue;
        midi::Ev e = le.ev;
        e.offset = 0;
        if (sh.notes_lock.try_lock()) {
            if (sh.recorded_notes.size() < sh.recorded_notes.capacity())
                sh.recorded_notes.push_back(RecordedNote{tr.id, frames_before(b.pos, pl.master_latency), e});
            sh.notes_lock.unlock();
        }
    }
}

void Renderer::track_job(NodeRun& nr, Lane& lane) {
    const std::uint32_t ti = nr.node;
    const model::Track& tr = b.p.tracks[ti];
    float* l = nr.st->out_l.data();
    float* r = nr.st->out_r.data();
    nr.silent = false;

    const bool frozen = tr.freeze.has_value();
    const bool clips = !frozen && !nr.inst && b.playing;
    const bool listening = tr.listen && !tr.instrument && !tr.is_folder() && !frozen && s.in_valid;
    const std::span<const ClipPrep> prep =
        ti < b.plan.clips.size() ? std::span<const ClipPrep>(b.plan.clips[ti]) : std::span<const ClipPrep>();
    // The clips write the whole pair where any sounds: it needs no clearing
    // first. A block one clip plays at its level throughout is left to be
    // read in place (see `leaves_pair`).
    nr.st->played = {};
    std::optional<PlainBlock> plain;
    if (clips && !listening && b.n % 8 == 0) plain = plain_block(b.p, tr.clips, b.pos, b.n, prep);
    if (plain) nr.st->played = dsp::StripState::Played{plain->l, plain->r, plain->level};
    const bool written = plain || (clips && render_clips(b.p, tr.clips, b.pos, b.n, l, r, prep, true, true,
                                                         offline ? nullptr : &sh.stream_misses));
    // A track with no clip sounding in the block, nothing else to play and
    // a strip with nothing ringing owes nothing this block.
    if (!written && !frozen && !nr.inst && !listening && rests_silent(ti, tr, *nr.st) &&
        silent_strip(ti, tr, *nr.st)) {
        nr.silent = true;
        return;
    }
    std::optional<automation::Over> lanes;
    if (!tr.auto_.empty()) lanes = automation::over_at(tr, b.mid, b.spb(b.pos));
    const automation::Over& av = lanes ? *lanes : no_values;

    if (!written) {
        zero(l, b.n);
        zero(r, b.n);
    }
    if (frozen) {
        if (b.playing) play_print(*tr.freeze, l, r);
    } else if (nr.inst) {
        // An instrument at rest leaves its pair silent; a strip with nothing
        // ringing then owes nothing either.
        if (instrument(ti, tr, *nr.inst, av, lane, l, r) && !listening && rests_silent(ti, tr, *nr.st) &&
            silent_strip(ti, tr, *nr.st)) {
            nr.silent = true;
            return;
        }
    }
    if (listening) monitor_input(tr, l, r);

    StripArgs a = node_args(ti, av, lane, nr.st);
    a.frozen = frozen;
    a.sums_follow = true;
    strip(a);
    nr.pads = a.audible && !frozen && nr.inst;
}

// A frozen track plays its print.
void Renderer::play_print(const model::Freeze& freeze, float* l, float* r) {
    auto it = b.p.decoded_audio.find(freeze.source);
    if (it == b.p.decoded_audio.end() || !it->second || it->second->empty()) return;
    const model::Audio& a = *it->second;
    const auto len = static_cast<std::int64_t>(a.frames());
    // A print that a reader streams plays only once the block's part is ready.
    if (const model::Resident* res = !offline && a.pcm ? a.pcm->streamed() : nullptr) {
        const std::int64_t lo = std::clamp<std::int64_t>(b.pos, 0, len);
        const std::int64_t hi = std::clamp<std::int64_t>(frames_after(b.pos, b.n), 0, len);
        if (!res->ready(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi))) {
            sh.stream_misses.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    for (std::size_t i = 0; i < b.n; ++i) {
        const std::int64_t f = frames_after(b.pos, i);
        if (f < 0 || f >= len) continue;
        std::tie(l[i], r[i]) = a.frame(static_cast<std::size_t>(f));
    }
}

void Renderer::monitor_input(const model::Track& tr, float* tl, float* tr_) {
    const float* l = s.input[std::min<std::size_t>(tr.input, 63)].data();
    const float* r = tr.stereo_in ? s.input[std::min<std::size_t>(tr.input, 62) + 1].data() : l;
    for (std::size_t i = 0; i < b.n; ++i) {
        tl[i] += l[i];
        tr_[i] += r[i];
    }
}

}  // namespace engine
