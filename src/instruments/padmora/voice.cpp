/*
 * Plays a kit block by block: `process` first maps the pads' sends onto bus slots, then walks the
 * frames, firing the events due before it mixes every active voice. Sample lookups are kept in
 * `runs_` for one block and pad settings are turned into constants once per pad and block, so an
 * edited kit takes effect at the next block. `note_on` and the mixing loop share the voices and
 * those lookups, which is why `process` clears the lookups before the first event. A voice ends
 * itself when its level or its position runs out.
 */
#include "instruments/padmora/voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "instruments/plyra/inst.hpp"

namespace sampler {

namespace {

// A value that is not finite acts as the field's default.
double fin(float x, double d) { return std::isfinite(x) ? static_cast<double>(x) : d; }

// 10^(dB / 20); 0 at -96 dB and below (minus infinity included); not a
// number or plus infinity act as `d` dB.
double db_gain(float db, double d) {
    const double x = std::isnan(db) || db == std::numeric_limits<float>::infinity() ? d : static_cast<double>(db);
    // For example -6 dB gives 10^-0.3, about 0.501.
    return x <= -96.0 ? 0.0 : std::pow(10.0, x / 20.0);
}

// What a pad's settings come to for one block.
struct PadConst {
    double tune, sweep, sweep_time, decay_mult, attack, gain, pan_l, pan_r, vel;
    bool decays, reverse, to_main;
    std::uint8_t filter;
    // Filled in only when `filter` is not 0, the same condition under which `process` calls `svf`.
    double g, k, a1;
};

PadConst pad_const(const Pad& p, double rate) {
    PadConst c{};
    c.tune = fin(p.tune, 0.0);
    c.sweep = fin(p.sweep, 0.0);
    const double decay = fin(p.decay, 10.0);
    c.decays = decay < 10.0;
    // The sweep lasts as long as the decay, or one second for a pad that plays out; the floor
    // keeps `process` from dividing by zero.
    c.sweep_time = c.decays ? std::max(decay, 0.02) : 1.0;
    // Per-frame factor: after `decay` seconds the product is e^-6.9, about 0.001 or -60 dB. At
    // 48000 Hz a decay of 0.5 s spreads that over 24000 frames.
    c.decay_mult = c.decays ? std::exp(-6.9 / (rate * std::max(decay, 0.01))) : 1.0;
    c.attack = fin(p.attack, 0.0);
    c.gain = db_gain(p.gain_db, 0.0);
    const double pan = std::clamp(fin(p.pan, 0.0), -1.0, 1.0);
    // Panning only lowers the far side: pan 0.5 gives left 0.5 and right 1, and the centre leaves
    // both at 1.
    c.pan_l = std::min(1.0 - pan, 1.0);
    c.pan_r = std::min(1.0 + pan, 1.0);
    c.vel = std::clamp(fin(p.vel, 0.75), 0.0, 1.0);
    c.reverse = p.reverse;
    c.to_main = p.to_main;
    c.filter = p.filter;
    if (c.filter != 0) {
        const double limit = 0.45 * rate;
        // The upper limit is applied last and so wins at low rates; it keeps the tangent below its
        // pole at half the rate. At 48000 Hz it is 21600 Hz.
        const double cutoff = std::min(std::max(fin(p.cutoff, 1000.0), 20.0), limit);
        c.g = std::tan(std::numbers::pi * cutoff / rate);
        // Damping runs from 2 down to 0.05 at full resonance, never to 0, so the filter always
        // loses some energy.
        c.k = 2.0 - 1.95 * std::clamp(fin(p.reso, 0.0), 0.0, 1.0);
        c.a1 = 1.0 / (c.g * (c.g + c.k) + 1.0);
    }
    return c;
}

// One step of the trapezoidal state-variable filter: states s1, s2.
double svf(const PadConst& c, double x, double& s1, double& s2) {
    // `v1` is the band-pass and `v2` the low-pass output; the high-pass is what remains of the
    // input. Both states must be updated whichever output is returned.
    const double v1 = c.a1 * s1 + c.g * c.a1 * (x - s2);
    const double v2 = s2 + c.g * c.a1 * s1 + c.g * c.g * c.a1 * (x - s2);
    s1 = 2.0 * v1 - s1;
    s2 = 2.0 * v2 - s2;
    if (c.filter == 1) return v2;
    if (c.filter == 2) return x - c.k * v1 - v2;
    return v1;
}

}  // namespace

// Touching the kernel table here has it built before the audio thread first reads a sample.
KitState::KitState() {
    (void)sinc_table();
    for (auto& s : slots_) {
        s.left.assign(bus_frames, 0.0f);
        s.right.assign(bus_frames, 0.0f);
    }
    for (std::size_t k = 0; k < separate_count; ++k) {
        separate_left[k].assign(separate_frames, 0.0f);
        separate_right[k].assign(separate_frames, 0.0f);
    }
}

std::size_t KitState::active() const {
    return static_cast<std::size_t>(
        std::count_if(voices_.begin(), voices_.end(), [](const KitVoice& v) { return v.active; }));
}

void KitState::route(const KitParams& kit) {
    slots_used_ = 0;
    // Cleared routes hold slot 255, which `process` skips, so sends that are off or unserved need
    // no further mark.
    for (auto& entry : routes_) entry.fill(KitRoute{});
    const std::size_t pads = std::min(kit.pads.size(), kit_pad_count);
    for (std::size_t j = 0; j < pads; ++j) {
        auto& entry = routes_[j];
        const Pad& pad = kit.pads[j];
        if (!pad.source) continue;
        // A send that is off still uses up one of the four places, as `k` counts list positions.
        for (std::size_t k = 0; k < sends_used && k < pad.sends.size(); ++k) {
            const PadSend& send = pad.sends[k];
            if (!send.on) continue;
            std::size_t slot = 0;
            while (slot < slots_used_ && slots_[slot].bus != send.bus) ++slot;
            if (slot == slots_used_) {
                // The loop goes on because a later send may name a bus that already has a slot.
                if (slots_used_ == bus_slot_count) continue;  // a ninth bus in one block is not served
                slots_[slot].bus = send.bus;
                ++slots_used_;
            }
            entry[k] = {static_cast<std::uint8_t>(slot), static_cast<float>(db_gain(send.level_db, 0.0))};
        }
    }
}

const KitState::PadRun& KitState::pad_run(const KitParams& kit, const instrument::AudioTable& audio,
                                          std::size_t pad) {
    PadRun& r = runs_[pad];
    // A failed lookup is remembered too, so a pad without audio is searched for once per block,
    // not once per frame.
    if (!r.looked) {
        r.looked = true;
        const Pad& p = kit.pads[pad];
        r.found = p.source && find_sample(audio, *p.source, r.sample);
    }
    return r;
}

void KitState::note_on(const KitParams& kit, const instrument::AudioTable& audio, const midi::Ev& e) {
    const std::size_t note = e.d1;
    if (note >= kit.pads.size() || note >= kit_pad_count) return;
    const PadRun& run = pad_run(kit, audio, note);
    // Leaving here, before the choke loop, means a pad without a sample neither silences others
    // nor takes a voice.
    if (!run.found) return;
    const Pad& pad = kit.pads[note];
    ++counter_;
    // Voices of the same pad or choke group are faded, not cut, and keep their place in the pool
    // until the fade ends.
    for (auto& v : voices_) {
        if (!v.active) continue;
        if (v.pad == note || (pad.choke != 0 && v.pad < kit.pads.size() && kit.pads[v.pad].choke == pad.choke))
            v.choke = true;
    }
    KitVoice* voice = nullptr;
    for (auto& v : voices_)
        if (!v.active) {
            voice = &v;
            break;
        }
    if (!voice) {
        // With all 32 voices busy the one with the lowest note counter, the oldest, is replaced at
        // once.
        voice = &voices_[0];
        for (auto& v : voices_)
            if (v.age < voice->age) voice = &v;
    }
    const double n = static_cast<double>(run.sample.n);
    // The cap of 0.99 leaves something to play. With 1000 frames and a start of 0.25, play begins
    // at frame 250, or at 749 when reversed.
    const double skip = n * std::clamp(fin(pad.start, 0.0), 0.0, 0.99);
    *voice = KitVoice{};
    voice->pad = note;
    voice->position = pad.reverse ? (n - 1.0) - skip : skip;
    voice->velocity = static_cast<double>(e.d2) / 127.0;
    voice->level = 1.0;
    voice->age = counter_;
    voice->active = true;
}

void KitState::process(const KitParams& kit, const instrument::AudioTable& audio, std::span<const midi::Ev> events,
                       float* left, float* right, std::size_t n, float rate_f) {
    // Routing and clearing come before the early return, so the bus slots describe this block even
    // when nothing is rendered.
    route(kit);
    for (std::size_t s = 0; s < slots_used_; ++s) {
        auto& slot = slots_[s];
        if (slot.left.size() < n) slot.left.resize(n, 0.0f);
        if (slot.right.size() < n) slot.right.resize(n, 0.0f);
        std::fill_n(slot.left.begin(), n, 0.0f);
        std::fill_n(slot.right.begin(), n, 0.0f);
    }
    if (n == 0 || !left || !right) return;
    for (auto& r : runs_) r.looked = false;

    // A rate that is zero, negative or not a number falls back to 48000 Hz, which keeps the
    // divisions below valid.
    const double rate = rate_f > 0.0f ? static_cast<double>(rate_f) : 48000.0;
    const double kit_gain = db_gain(kit.volume_db, 0.0);
    // A choked voice falls from full level to 0 in 3 ms, 144 frames at 48000 Hz.
    const double choke_step = 1.0 / (0.003 * rate);
    const double edge_span = 0.002 * rate;
    const std::size_t pads = std::min(kit.pads.size(), kit_pad_count);
    const std::size_t outs = std::min(separate_assigned, separate_count);
    const bool empty_map = audio.empty();

    // Block constants of the pads the voices play, worked out when first met.
    std::array<PadConst, kit_pad_count> consts;
    // `consts` starts uninitialised; an entry may be read only once its flag here is set.
    std::array<bool, kit_pad_count> have{};

    std::size_t next = 0;
    for (std::size_t f = 0; f < n; ++f) {
        // Events due at this frame are handled before mixing, so a note sounds from its own
        // offset.
        while (next < events.size() && events[next].offset <= f) {
            const midi::Ev& e = events[next++];
            if (e.kind == midi::NOTE_ON) {
                note_on(kit, audio, e);
            } else if (e.kind == midi::ALL_NOTES_OFF) {
                for (auto& v : voices_)
                    if (v.active) v.choke = true;
            }
        }
        double sum_l = 0.0, sum_r = 0.0;
        for (auto& v : voices_) {
            if (!v.active) continue;
            // Must come before the next step, where `pads - 1` would wrap around for an empty kit.
            if (empty_map || pads == 0) {
                v.active = false;
                continue;
            }
            // If the kit has become shorter than the voice's pad number, the voice goes on with
            // the last pad.
            const std::size_t pi = std::min<std::size_t>(v.pad, pads - 1);
            const PadRun& run = pad_run(kit, audio, pi);
            if (!run.found) {
                v.active = false;
                continue;
            }
            if (!have[pi]) {
                consts[pi] = pad_const(kit.pads[pi], rate);
                have[pi] = true;
            }
            const PadConst& c = consts[pi];
            const Sample& s = run.sample;
            const double sn = static_cast<double>(s.n);
            // Pitch ratio with the sweep taken off in semitones: tune 0 and sweep 12 start at 1
            // and end at 0.5.
            const double r = std::exp2((c.tune - std::min(v.time / c.sweep_time, 1.0) * c.sweep) / 12.0);
            const Frame fr = read(s, v.position, r, kit.quality);
            double xl = fr.left, xr = fr.right;
            if (c.filter != 0) {
                xl = svf(c, xl, v.filter[0], v.filter[1]);
                xr = svf(c, xr, v.filter[2], v.filter[3]);
                if (!std::isfinite(xl) || !std::isfinite(xr)) {
                    // The states feed back into the next frame, so without this reset one bad
                    // value would spoil the rest of the voice.
                    v.filter = {};
                    xl = xr = 0.0;
                }
            }
            // Uses the time before it advances, so a pad with an attack starts at exactly 0.
            const double a = c.attack > 0.0 ? std::min(v.time / c.attack, 1.0) : 1.0;
            v.time += 1.0 / rate;
            if (v.choke)
                v.level -= choke_step;
            else if (c.decays)
                v.level *= c.decay_mult;
            // Fades the last 2 ms before the end the voice is heading for, which is frame 0 in
            // reverse. At 48000 Hz, 48 frames from the end give 0.5.
            const double edge = std::clamp((c.reverse ? v.position : sn - v.position) / edge_span, 0.0, 1.0);
            // Sensitivity blends between full level and velocity: 0.75 with velocity 0.5 gives
            // 0.25 + 0.375 = 0.625. The level is floored because a choke step can take it below 0.
            const double g = std::max(v.level, 0.0) * ((1.0 - c.vel) + c.vel * v.velocity) * c.gain * kit_gain *
                             edge * a;
            const double out_l = xl * g * c.pan_l;
            const double out_r = xr * g * c.pan_r;
            // Turning this off removes the pad from the track's mix only; separate outputs and
            // sends still receive it.
            if (c.to_main) {
                sum_l += out_l;
                sum_r += out_r;
            }
            const auto low = static_cast<std::uint8_t>(v.pad & 0xFF);
            for (std::size_t k = 0; k < outs; ++k) {
                if (separate_pads[k] != low || f >= separate_left[k].size() || f >= separate_right[k].size())
                    continue;
                separate_left[k][f] += static_cast<float>(out_l);
                separate_right[k][f] += static_cast<float>(out_r);
            }
            if (slots_used_ > 0) {
                for (const KitRoute& route : routes_[std::min<std::size_t>(v.pad, kit_pad_count - 1)]) {
                    // Also skips the unused value 255, as at most eight slots exist.
                    if (route.slot >= slots_used_) continue;
                    slots_[route.slot].left[f] += static_cast<float>(out_l * route.gain);
                    slots_[route.slot].right[f] += static_cast<float>(out_r * route.gain);
                }
            }
            v.position += c.reverse ? -r : r;
            // The finite check is needed because a position that is not a number passes both range
            // comparisons.
            if (v.level <= 1e-4 || v.position < 0.0 || v.position >= sn || !std::isfinite(v.position))
                v.active = false;
        }
        left[f] += static_cast<float>(sum_l);
        right[f] += static_cast<float>(sum_r);
    }
}

}  // namespace sampler
