// The frame of a block: its prologue (seek, clock, play position), the
// input, the automation of instrument and effect parameters, the clearing of
// the sums, the captures, and its epilogue (states handed back, clamp,
// transport).
#include "engine/renderer.hpp"

// GCC 12 reports moved-from std::variant storage as maybe-uninitialized here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/stream.hpp"
#include "instruments/common/external_clock.hpp"

namespace engine {

namespace {

std::int64_t round_half_away(double x) { return static_cast<std::int64_t>(std::llround(x)); }

// Writes a plug-in parameter's new value, marking it changed when its bits
// differ. The mark stays until the value has been given to the plug-in, so a
// block whose renderer missed the holder's lock loses no change.
void set_plugin(std::vector<PluginParam>& list, std::uint32_t k, float v) {
    if (k >= list.size()) return;
    PluginParam& e = list[k];
    std::uint32_t a, c;
    std::memcpy(&a, &v, 4);
    std::memcpy(&c, &e.value, 4);
    if (a != c) e.changed = 1;
    e.value = v;
}

void write_binding(LiveInst& h, const Binding& b, float v) {
    if (b.apply == Apply::Field)
        b.inst.write(h.record, v);
    else if (b.apply == Apply::Plugin)
        set_plugin(h.plugin, b.plugin, v);
}

void write_binding(LiveFx& h, const Binding& b, float v) {
    switch (b.apply) {
        case Apply::Field: b.fx.write(h.record, v); break;
        case Apply::Bypass: h.on = v < 0.5f; break;
        case Apply::Plugin: set_plugin(h.plugin, b.plugin, v); break;
        case Apply::None: break;
    }
}

}  // namespace

void Renderer::prologue() {
    const std::int64_t seek = sh.seek.exchange(NO_POS);
    const bool seeked = seek != NO_POS;
    if (seeked) {
        sh.position.store(seek, std::memory_order_relaxed);
        s.click.silence();
    }
    b.F = sh.rendered.fetch_add(b.n);
    sh.master_latency.store(b.plan.master_latency, std::memory_order_relaxed);
    // The instant the block is heard, for MIDI sent out to hardware.
    external::TICKS_PER_FRAME = host_ticks_per_sec() / std::max(b.srd, 1.0);
    const std::uint64_t host = sh.host_time.load(std::memory_order_relaxed);
    external::BLOCK_HOST =
        offline || host == 0
            ? 0
            : host + static_cast<std::uint64_t>(static_cast<double>(s.fill_offset + b.plan.master_latency) *
                                                external::TICKS_PER_FRAME);
    s.fill_offset = 0;
    b.block_host = external::BLOCK_HOST;
    b.ticks_per_frame = external::TICKS_PER_FRAME;
    b.playing = sh.playing.load(std::memory_order_relaxed);
    b.pos = sh.position.load(std::memory_order_relaxed);
    b.mid = frames_after(b.pos, b.n / 2);
    b.tempo = b.has_map ? b.tmap.bpm_at(static_cast<double>(b.pos)) : b.p.bpm;
    b.tpos = b.has_map ? round_half_away(b.tmap.beat_at(static_cast<double>(b.pos)) * b.srd * 60.0 /
                                         std::max(b.tempo, 0.000001))
                       : b.pos;
    if (seeked)
        b.discontinuity = true;
    else if (b.playing)
        b.discontinuity = s.last_end != b.pos;
    else
        b.discontinuity = s.was_playing;
    hold_for_reader(seeked);
    b.observed = sh.observed_track.load(std::memory_order_relaxed);
    b.recording = sh.recording.load(std::memory_order_relaxed);
}

// A start or a jump of the transport (a seek, the loop start) holds the
// play position, playing nothing and missing nothing, until the reader has
// made ready the samples read in place that the block plays; after a second
// of held blocks the song plays on, counting what it misses.
void Renderer::hold_for_reader(bool seeked) {
    if (offline || !b.playing) return;
    const bool jump = seeked || !s.was_playing || s.last_end != b.pos;
    if (jump && s.held < static_cast<std::int64_t>(b.p.sample_rate) &&
        !spans_ready(b.p, b.pos, static_cast<std::int64_t>(b.n))) {
        s.held += static_cast<std::int64_t>(b.n);
        s.held_jump = s.held_jump || b.discontinuity;
        b.playing = false;
        b.discontinuity = seeked || s.was_playing;
        return;
    }
    if (s.held_jump) b.discontinuity = true;
    s.held = 0;
    s.held_jump = false;
}

void Renderer::input() {
    const std::size_t n = b.n;
    s.in_valid = false;
    s.in_block_pos = NO_POS;
    const std::uint64_t W = sh.input_written.load(std::memory_order_acquire);
    const std::uint32_t C = sh.input_channels.load(std::memory_order_relaxed);
    if (W < n || C == 0) {
        if (s.input_dirty) {
            for (auto& buf : s.input) std::fill(buf.begin(), buf.end(), 0.0f);
            s.input_dirty = false;
        }
        return;
    }
    std::uint64_t& R = s.in_read;
    if (R > W || W - R > 32768) R = W >= 2 * n ? W - 2 * n : 0;
    const std::uint64_t A = std::min<std::uint64_t>(W - R, n);
    const std::int64_t off = sh.input_offset.load(std::memory_order_relaxed);
    if (off != NO_POS) s.in_block_pos = frames_after(off, R);
    const std::size_t channels = std::min<std::size_t>(C, INPUT_SLOTS);
    for (std::size_t c = 0; c < INPUT_SLOTS; ++c) {
        float* dst = s.input[c].data();
        if (c >= channels) {
            std::fill_n(dst, n, 0.0f);
            continue;
        }
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = i < A ? sh.input_ring[((R + i) % RING_FRAMES) * INPUT_SLOTS + c] : 0.0f;
    }
    R += A;
    s.in_valid = true;
    s.input_dirty = true;
}

// Instrument and effect parameters, at the middle of the block.
void Renderer::automate() {
    const double spb_mid = b.spb(b.mid);
    for (const auto& h : b.snap.live.insts)
        if (h) apply_bindings(*h, spb_mid);
    for (const auto& [id, h] : b.snap.live.fx)
        if (h) apply_bindings(*h, spb_mid);
}

const automation::Lane* Renderer::lane_of(const Binding& bind) const {
    if (bind.track >= b.p.tracks.size()) return nullptr;
    const auto& lanes = b.p.tracks[bind.track].auto_;
    return bind.lane < lanes.size() ? &lanes[bind.lane] : nullptr;
}

// Writes each binding's value at the middle of the block into the holder.
template <class Holder>
void Renderer::apply_bindings(Holder& h, double spb_mid) {
    if (!h.lock.try_lock()) return;
    for (const Binding& bind : h.binds) {
        if (bind.apply == Apply::None) continue;
        const automation::Lane* lane = lane_of(bind);
        if (!lane) continue;
        const std::optional<float> nv = automation::lane_value(*lane, b.mid, spb_mid);
        write_binding(h, bind, nv ? lane->from_norm(*nv) : bind.default_value);
    }
    h.lock.unlock();
}

// The bus and master sums are marked empty (see `first_into` and `settle`);
// the hardware outputs and the pads' keys are cleared.
void Renderer::clear() {
    const std::size_t n = b.n;
    std::fill(s.sum_held.begin(), s.sum_held.end(), std::uint8_t{0});
    for (std::size_t c = 0; c < b.plan.hw_channels && c < HW_CHANNELS; ++c) zero(s.hw[c].data(), n);
    for (const auto& pads : b.plan.pad_keys)
        for (const auto& [pad, slot] : pads)
            if (slot < KEY_SLOTS) {
                zero(s.key_l[slot].data(), n);
                zero(s.key_r[slot].data(), n);
            }
}

// Captures are tapped only when their lock is free at once.
void Renderer::take_captures() {
    b.captures = false;
    if (b.playing && sh.captures_lock.try_lock()) {
        if (!sh.captures.empty())
            b.captures = true;
        else
            sh.captures_lock.unlock();
    }
}

void Renderer::release_captures() {
    if (b.captures) sh.captures_lock.unlock();
    b.captures = false;
}

Capture* Renderer::capture_of(std::uint64_t id) {
    if (!b.captures) return nullptr;
    for (auto& c : sh.captures)
        if (c.id == id) return &c;
    return nullptr;
}

// Effect states the block's inserts let go of, handed back.
void Renderer::hand_back() {
    for (auto& lane : s.lanes) {
        for (auto& done : lane->done) garbage.send(Garbage{std::move(done)});
        lane->done.clear();
    }
}

// Nothing non-finite leaves the block. Overs stay: a float render keeps
// them, and the device output and fixed-point files clamp for themselves.
void Renderer::sanitize() {
    for (std::size_t i = 0; i < b.n; ++i) {
        s.ml[i] = std::isfinite(s.ml[i]) ? s.ml[i] : 0.0f;
        s.mr[i] = std::isfinite(s.mr[i]) ? s.mr[i] : 0.0f;
    }
}

// The play position moves on by the block (back to the loop start at
// the loop end) and stops at the last position there is.
void Renderer::advance() {
    if (b.playing) {
        const std::int64_t end = frames_after(b.pos, b.n);
        std::int64_t q = end;
        const model::Project& p = b.p;
        if (!offline && p.loop_on && p.loop_end > p.loop_start && b.pos < p.loop_end && p.loop_end <= q)
            q = p.loop_start;
        if (sh.seek.load(std::memory_order_relaxed) == NO_POS) sh.position.store(q, std::memory_order_relaxed);
        s.last_end = end;
    }
    s.was_playing = b.playing;
}

}  // namespace engine
