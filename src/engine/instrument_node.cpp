// The instrument path of a track: the block's events, MIDI effects and the
// instrument itself.
#include "engine/renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/clips.hpp"

namespace engine {

// The instrument path of a track: gathers the block's events, runs the
// MIDI effects and the instrument into the track pair. True when the
// instrument was at rest and left the block out (the pair as it was).
bool Renderer::instrument(std::size_t ti, const model::Track& tr, instrument::InstState& inst,
                          const automation::Over& av, Lane& lane, float* left, float* right) {
    const Plan& pl = b.plan;
    midi::EvList& ev = lane.events;
    gather_events(tr, ev);
    run_midi_fx(tr, ev);
    if (b.observed == tr.id) observe_notes(ev);

    std::optional<instrument::Pair> key;
    if (pl.inst_key[ti] && *pl.inst_key[ti] < KEY_SLOTS)
        key = instrument::Pair{s.key_l[*pl.inst_key[ti]].data(), s.key_r[*pl.inst_key[ti]].data()};
    instrument::PadOutputs* pads = inst.pads();
    if (pads) open_pads(*pads, pl.pad_keys[ti]);

    std::array<instrument::AutoValue, automation::inst_fields> automated;
    instrument::Context ctx;
    ctx.automated = automation::instrument_values(av, automated);
    ctx.position = b.tpos;
    ctx.playing = b.playing;
    ctx.input = s.in_valid ? s.input.data() : nullptr;
    const bool rested = !pads && !key && ev.empty() && s.rest_on && inst.at_rest() && rest_playing(ti, tr, inst, ctx);
    if (rested)
        ++lane.rested;
    else
        play(ti, tr, inst, ev, key, ctx, left, right);
    if (b.observed == tr.id) sh.scope.append(left, right, b.n);

    if (pads) pads_into_keys(*pads, pl.pad_keys[ti]);
    return rested;
}

// An instrument at rest given a block without events in the place of
// processing it, with the record `play` would use.
bool Renderer::rest_playing(std::size_t ti, const model::Track& tr, instrument::InstState& inst,
                            const instrument::Context& ctx) {
    LiveInst* holder = ti < b.snap.live.insts.size() ? b.snap.live.insts[ti].get() : nullptr;
    if (holder && holder->lock.try_lock()) {
        // A plug-in parameter still to be given is given by processing.
        bool pending = false;
        for (const PluginParam& pp : holder->plugin) pending = pending || pp.changed;
        const bool rested = !pending && inst.rest_playing(holder->record, ctx, b.n, b.sr, b.tempo);
        holder->lock.unlock();
        return rested;
    }
    return inst.rest_playing(*tr.instrument, ctx, b.n, b.sr, b.tempo);
}

// The block's events for the track: a stop after a jump, the live events,
// its MIDI clips' events and a reset queued for it.
void Renderer::gather_events(const model::Track& tr, midi::EvList& ev) {
    ev.clear();
    if (b.discontinuity) ev.push(midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 0});

    // The live list is shorter than the event list: every live note fits
    // (a recording track's were kept before the jobs ran).
    for (const LiveEvent& le : s.live) {
        if (le.track != tr.id) continue;
        midi::Ev e = le.ev;
        e.offset = 0;
        ev.push(e);
    }

    if (b.playing) {
        std::size_t from = ev.size();
        midi_clip_events(tr.clips, b.pos, b.n, ev);
        midi::sort_block(ev, from);
    }

    // A reset queued for the track (taken off the queue after the tracks).
    const auto& rq = s.reset_queue;
    if (std::find(rq.begin(), rq.end(), tr.id) != rq.end())
        ev.push_front(midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 0});
}

void Renderer::run_midi_fx(const model::Track& tr, midi::EvList& ev) {
    if (tr.midi_fx.empty()) return;
    midifx::MidiFxStates* states = s.mfx.find(tr.id);
    if (!states || states->size() != tr.midi_fx.size()) return;
    midifx::BlockTime ctx{b.tpos, b.n, b.tempo, b.sr, b.playing};
    for (std::size_t i = 0; i < tr.midi_fx.size(); ++i)
        if ((*states)[i]) (*states)[i]->run(tr.midi_fx[i].second, ctx, ev, !tr.midi_fx[i].first);
}

// The notes held on the observed track, for the keyboard display.
void Renderer::observe_notes(const midi::EvList& ev) {
    for (const midi::Ev& e : ev) {
        if (e.kind == midi::NOTE_ON) {
            std::uint8_t k = e.d1 % 128;
            sh.held[k / 64].fetch_or(1ULL << (k % 64), std::memory_order_relaxed);
            sh.note_stamps[k].store(b.F + 1 + e.offset, std::memory_order_relaxed);
        } else if (e.kind == midi::NOTE_OFF) {
            std::uint8_t k = e.d1 % 128;
            sh.held[k / 64].fetch_and(~(1ULL << (k % 64)), std::memory_order_relaxed);
        } else if (e.kind == midi::ALL_NOTES_OFF) {
            sh.held[0].store(0, std::memory_order_relaxed);
            sh.held[1].store(0, std::memory_order_relaxed);
        }
    }
}

// The pads that play into key slots instead of the track, their outputs cleared.
void Renderer::open_pads(instrument::PadOutputs& pads, const PadKeys& pk) {
    pads.separate_count = std::min(pk.size(), instrument::PadOutputs::max_separate);
    for (std::size_t k = 0; k < pads.separate_count; ++k) {
        pads.separate[k] = pk[k].first;
        std::size_t m = std::min(b.n, pads.frames);
        if (pads.sep_left[k]) std::fill_n(pads.sep_left[k], m, 0.0f);
        if (pads.sep_right[k]) std::fill_n(pads.sep_right[k], m, 0.0f);
    }
}

// The instrument itself, with the record the GUI is editing when it can be
// had at once (its plug-in parameters first), else the plan's.
void Renderer::play(std::size_t ti, const model::Track& tr, instrument::InstState& inst, const midi::EvList& ev,
                    const std::optional<instrument::Pair>& key, const instrument::Context& ctx, float* left,
                    float* right) {
    const model::Project& p = b.p;
    LiveInst* holder = ti < b.snap.live.insts.size() ? b.snap.live.insts[ti].get() : nullptr;
    if (holder && holder->lock.try_lock()) {
        for (PluginParam& pp : holder->plugin) send_plugin_param(pp, inst);
        inst.process(holder->record, p.decoded_audio, ev, key, ctx, left, right, b.n, b.sr, b.tempo);
        holder->lock.unlock();
    } else {
        inst.process(*tr.instrument, p.decoded_audio, ev, key, ctx, left, right, b.n, b.sr, b.tempo);
    }
}

// The separate pads' outputs into their key slots.
void Renderer::pads_into_keys(const instrument::PadOutputs& pads, const PadKeys& pk) {
    std::size_t count = std::min(pk.size(), instrument::PadOutputs::max_separate);
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t slot = pk[k].second;
        if (slot >= KEY_SLOTS || !pads.sep_left[k] || !pads.sep_right[k]) continue;
        std::size_t m = std::min(b.n, pads.frames);
        std::copy_n(pads.sep_left[k], m, s.key_l[slot].data());
        std::copy_n(pads.sep_right[k], m, s.key_r[slot].data());
    }
}

}  // namespace engine
