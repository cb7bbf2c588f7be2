/*
 * Plays one sample through a fixed set of voices, driven by note and controller events and mixed
 * into the caller's buffers. A block first derives its constants from the settings, then for each
 * frame applies the events that are due, advances the shared LFO and runs the sounding voices
 * through pitch, envelopes, sample read, loop crossfade, drive, filter, gain and pan. A voice's
 * amplitude stage alone decides whether it is idle and may be taken by a new note. Bend, pedal and
 * LFO phase are shared by all voices and carry over between blocks.
 */
#include "instruments/plyra/voice.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "instruments/ferrovox/mod.hpp"

namespace sampler {

namespace {

constexpr double pi = std::numbers::pi;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// A fraction of the sample limited to 0..1; not a number reads as 0.
double frac(float x) { return std::isnan(x) ? 0.0 : clamp01(x); }

// Share of the remaining distance covered per frame for a time constant in seconds: 0.001 s at
// 48000 Hz gives about 0.021. The floor keeps a time of 0 from dividing by zero.
double coef(double tau, double rate) { return 1.0 - std::exp(-1.0 / (std::max(tau, 0.0005) * rate)); }

struct EnvCoefs {
    double attack, decay, release, sustain;
};

EnvCoefs env_coefs(const synth::Adsr& e, double rate) {
    // With the attack aimed at 1.25, a rise from 0 to 1 takes about 1.2 times the set time. Decay
    // and release cover about 98 % of their way in the set time.
    return {coef(0.75 * e.a, rate), coef(0.25 * e.d, rate), coef(0.25 * e.r, rate), e.s};
}

// One step of an envelope; true when a release has just fallen silent.
bool env_step(double& level, std::uint8_t& stage, const EnvCoefs& c) {
    switch (stage) {
        case STAGE_ATTACK:
            // Aiming above 1 makes the level cross 1 in finite time; an exponential aimed at 1
            // would only creep towards it.
            level += c.attack * (1.25 - level);
            if (level >= 1.0) {
                level = 1.0;
                stage = STAGE_DECAY;
            }
            return false;
        // There is no separate sustain stage: the level settles at the sustain value and stays in
        // this one until released.
        case STAGE_DECAY: level += c.decay * (c.sustain - level); return false;
        case STAGE_RELEASE: level -= c.release * level; return level < 1e-5;
        default: return false;
    }
}

void release(SVoice& v) {
    v.amp_stage = STAGE_RELEASE;
    // A filter envelope that has already run out stays idle. The levels are left alone, so a
    // release starts from wherever the envelope stands.
    if (v.filt_stage != STAGE_IDLE) v.filt_stage = STAGE_RELEASE;
}

}  // namespace

// Building the kernel table here keeps its first-use computation off the audio thread.
SamplerState::SamplerState() {
    (void)sinc_table();
    for (auto& v : voices_) {
        v.left_filter = synth::Fst::make(filter_line);
        v.right_filter = synth::Fst::make(filter_line);
    }
}

std::size_t SamplerState::active() const {
    return static_cast<std::size_t>(std::count_if(voices_.begin(), voices_.end(), [](const SVoice& v) { return !v.idle(); }));
}

Bounds SamplerState::bounds(const SamplerParams& p, std::size_t frames) {
    const double n = static_cast<double>(frames);
    Bounds b;
    b.end = std::max(n * frac(p.end), 1.0);
    b.start = std::min(n * frac(p.start), b.end - 1.0);
    // Markers closer than two frames (or crossed) still give a loop of at
    // least one frame inside the sample.
    b.loop_start = std::max(std::min(n * frac(p.loop_start), b.end - 2.0), b.start);
    // With 1000 frames and crossed markers at 0.9 and 0.4, the loop becomes 900 to 902. If start
    // and end leave only one frame, the loop is that frame, so its length never reaches 0.
    b.loop_end = std::min(std::max(n * frac(p.loop_end), b.loop_start + 2.0), b.end);
    return b;
}

void SamplerState::event(const SamplerParams& p, std::size_t n, const midi::Ev& e) {
    switch (e.kind) {
        case midi::NOTE_ON: {
            ++counter_;
            const Bounds b = bounds(p, n);
            SVoice* v = &voices_[0];
            if (!p.mono) {
                auto idle = std::find_if(voices_.begin(), voices_.end(), [](const SVoice& x) { return x.idle(); });
                if (idle != voices_.end()) {
                    v = &*idle;
                } else {
                    // With no voice idle, the one with the oldest note-on is taken over, even if
                    // its key is still held.
                    v = &*std::min_element(voices_.begin(), voices_.end(),
                                           [](const SVoice& a, const SVoice& c) { return a.age < c.age; });
                }
            }
            // Read before the voice is overwritten: a mono note glides from the pitch sounding
            // now, which may itself be partway through a glide.
            const double glide_from =
                (p.mono && p.glide > 0.0f && !v->idle()) ? v->glide_pitch : static_cast<double>(e.d1);
            const bool was_gated = v->gate;
            v->note = e.d1;
            v->velocity = e.d2 / 127.0;
            v->gate = true;
            v->note_pitch = 0.0;
            v->slide = 0.0;
            v->age = counter_;
            v->glide_pitch = glide_from;
            // Only pitch target and velocity change here; position, envelopes, filters and LFO
            // fade run on. A voice whose key was already up restarts the sample instead.
            if (p.mono && was_gated && !v->idle()) return;  // legato
            // Full velocity at full depth skips half of the range: 500 of 1000 frames. In reverse
            // the skip counts back from the last frame.
            const double offset = (b.end - b.start) * v->velocity * clamp01(p.vel_start) * 0.5;
            v->position = p.reverse ? (b.end - 1.0) - offset : b.start + offset;
            v->amp_level = 0.0;
            v->filt_level = 0.0;
            v->amp_stage = STAGE_ATTACK;
            v->filt_stage = STAGE_ATTACK;
            v->left_filter.reset();
            v->right_filter.reset();
            v->time = 0.0;
            return;
        }
        case midi::NOTE_OFF:
            for (auto& v : voices_)
                if (v.note == e.d1 && v.gate && !v.idle()) {
                    v.gate = false;
                    // With the pedal down the voice sounds on with its gate off, which is how the
                    // pedal's release finds it later.
                    if (!pedal_) release(v);
                }
            return;
        case midi::PITCH_BEND: bend_ = e.value; return;
        case midi::CONTROLLER:
            if (e.d1 != 64) return;
            pedal_ = e.d2 > 63;
            if (!pedal_)
                for (auto& v : voices_)
                    if (!v.idle() && !v.gate) release(v);
            return;
        case midi::ALL_NOTES_OFF:
            for (auto& v : voices_)
                if (!v.idle()) {
                    v.gate = false;
                    release(v);
                }
            return;
        case midi::EXPRESSION:
            for (auto& v : voices_) {
                if (v.note != e.d1 || !v.gate || v.idle()) continue;
                // A value of 1 gives 0 and leaves the cutoff alone; 0 gives -1, which lowers it by
                // four octaves.
                if (e.d2 == 3) v.slide = std::clamp(static_cast<double>(e.value), 0.0, 1.0) - 1.0;
                if (e.d2 == 4) v.note_pitch = e.value;
            }
            return;
        default: return;
    }
}

void SamplerState::process_at(const SamplerParams& p, const Sample* sample, std::span<const midi::Ev> events,
                              float* left, float* right, std::size_t frames, float rate_f, double tempo) {
    if (!sample) {
        // Nothing can be rendered for a release to fade, so the voices go idle at once.
        for (const auto& e : events)
            if (e.kind == midi::ALL_NOTES_OFF)
                for (auto& v : voices_) v.amp_stage = STAGE_IDLE;
        return;
    }
    const std::size_t n = sample->n;
    if (n < 4) return;
    std::size_t next = 0;
    if (frames == 0 || !left || !right) {
        for (const auto& e : events) event(p, n, e);
        return;
    }
    const double rate = rate_f;
    const Bounds b = bounds(p, n);
    const EnvCoefs ac = env_coefs(p.aenv, rate);
    const EnvCoefs fc = env_coefs(p.fenv, rate);
    // The glide setting is a time constant: after that many seconds about 63 % of the interval is
    // covered. At 0 the factor 1 jumps straight to the note.
    const double g = p.glide > 0.0f ? 1.0 - std::exp(-1.0 / (rate * p.glide)) : 1.0;
    const double vol = p.volume_db <= -96.0f ? 0.0 : std::pow(10.0, p.volume_db / 20.0);
    const SampLfo& lfo = p.lfo;
    // Beats per second over beats per cycle: 120 BPM with a one-beat division gives 2 cycles per
    // second.
    const double lfo_rate = lfo.sync ? std::max(tempo, 1.0) / 60.0 / synth::lfo_div(lfo.div).beats : lfo.rate;
    const double lfo_step = lfo_rate / rate;
    const bool lfo_on = lfo.on();
    const double loop_len = b.loop_end - b.loop_start;
    // At least one frame, because the crossfade position is divided by it.
    const double xfade = std::max(loop_len * std::clamp(static_cast<double>(p.xfade), 0.0, 0.5), 1.0);
    // Reverse playback ignores the loop and runs once down to the start.
    const bool xfade_on = p.loop_on && !p.reverse;
    const double drive = 1.0 + 6.0 * clamp01(p.drive);
    // Dividing by this keeps a full-scale input at 1 while quieter ones rise: at half drive 0.1
    // becomes about 0.38.
    const double drive_norm = std::tanh(drive);
    const bool bypass = (p.mode == synth::FilterMode::Lp24 || p.mode == synth::FilterMode::Lp12) && p.drive <= 0.0f &&
                        p.reso <= 0.0f && p.cutoff >= 19000.0f && p.env_amt <= 0.0f && lfo.cutoff == 0.0f;
    // Two milliseconds' worth of frames, 96 at 48000 Hz, over which a voice fades before the
    // marker where it stops.
    const double edge_span = 0.002 * rate;
    const double max_cut = 0.45 * rate;
    const double reso = clamp01(p.reso);
    const double lfo_amp = clamp01(lfo.amp);

    // Events due at this frame act before it is rendered. The order by offset matters, since a
    // later event in front would hold back those behind it.
    for (std::size_t f = 0; f < frames; ++f) {
        while (next < events.size() && events[next].offset <= f) event(p, n, events[next++]);
        const double before = lfo_phase_;
        lfo_phase_ += lfo_step;
        lfo_phase_ -= std::floor(lfo_phase_);
        if (!(lfo_phase_ >= 0.0 && lfo_phase_ < 1.0)) lfo_phase_ = 0.0;
        // A phase smaller than before means a cycle has ended, so the random shape draws its next
        // value and holds it for the coming cycle.
        if (lfo_phase_ < before) {
            const double x = std::sin(static_cast<double>(counter_ + f) * 12.9898) * 43758.5453;
            lfo_random_ = 2.0 * (x - std::floor(x)) - 1.0;
        }
        double w = 0.0;
        switch (lfo.shape) {
            case synth::LfoShape::Sine: w = std::sin(2.0 * pi * lfo_phase_); break;
            case synth::LfoShape::Triangle: w = 1.0 - 4.0 * std::abs(lfo_phase_ - 0.5); break;
            case synth::LfoShape::Saw: w = 2.0 * lfo_phase_ - 1.0; break;
            case synth::LfoShape::Square: w = lfo_phase_ < 0.5 ? 1.0 : -1.0; break;
            default: w = lfo_random_; break;
        }
        double lsum = 0.0, rsum = 0.0;
        for (auto& v : voices_) {
            if (v.idle()) continue;
            v.glide_pitch += g * (v.note - v.glide_pitch);
            v.time += 1.0 / rate;
            const double fade = lfo.fade > 0.0f ? std::min(v.time / lfo.fade, 1.0) : 1.0;
            const double o = lfo_on ? w * fade : 0.0;
            // Everything is summed in semitones before the conversion: note 72 with root 60 and no
            // other offset gives a ratio of 2.
            const double r =
                std::exp2((bend_ + v.glide_pitch + v.note_pitch - p.root + p.tune + o * lfo.pitch) / 12.0);
            if (env_step(v.amp_level, v.amp_stage, ac)) v.amp_stage = STAGE_IDLE;
            if (env_step(v.filt_level, v.filt_stage, fc)) v.filt_stage = STAGE_IDLE;
            Frame x = read(*sample, v.position, r, p.quality);
            // For a loop of 400 to 900 with a 50-frame fade, position 875 mixes frames 875 and 375
            // at 0.707 each. At 900 only frame 400 is heard, exactly where the wrap lands, so the
            // jump makes no step.
            if (xfade_on && v.position > b.loop_end - xfade) {
                const double t = clamp01((v.position - (b.loop_end - xfade)) / xfade);
                const Frame y = read(*sample, v.position - loop_len, r, p.quality);
                const double c = std::cos(t * pi / 2.0), s = std::sin(t * pi / 2.0);
                x.left = x.left * c + y.left * s;
                x.right = x.right * c + y.right * s;
            }
            const double edge = p.reverse   ? clamp01((v.position - b.start) / edge_span)
                                : p.loop_on ? 1.0
                                            : clamp01((b.end - v.position) / edge_span);
            // A slid voice needs its filter even when the settings alone would skip it, because
            // slide lowers the cutoff.
            if (!bypass || v.slide < 0.0) {
                if (drive > 1.0) {
                    x.left = std::tanh(drive * x.left) / drive_norm;
                    x.right = std::tanh(drive * x.right) / drive_norm;
                }
                // The terms are octaves: full key tracking doubles the cutoff for a note 12 above
                // the root. The velocity term is 0 at full velocity and falls to -3 at full depth.
                const double oct = std::max(v.filt_level, 0.0) * p.env_amt + 4.0 * v.slide +
                                   (v.glide_pitch - p.root) * p.key_track / 12.0 +
                                   (v.velocity - 1.0) * 3.0 * p.vel_filter + o * lfo.cutoff;
                double cut = p.cutoff * std::exp2(oct);
                // The test for not a number comes first because a clamp does not limit such a
                // value.
                cut = std::isnan(cut) ? 20.0 : std::clamp(cut, 20.0, max_cut);
                x.left = v.left_filter.run(p.mode, x.left, cut, reso, rate);
                x.right = v.right_filter.run(p.mode, x.right, cut, reso, rate);
                // Clearing both channels and muting this frame keeps a filter that has run away
                // from feeding bad values into the mix.
                if (!std::isfinite(x.left) || !std::isfinite(x.right) || !v.left_filter.ok() ||
                    !v.right_filter.ok()) {
                    v.left_filter.reset();
                    v.right_filter.reset();
                    x = {};
                }
            }
            // Tremolo only lowers the gain: LFO output 1 leaves it whole, 0 takes off half the
            // depth and -1 all of it.
            const double gain = std::max(v.amp_level, 0.0) * ((1.0 - p.vel_amp) + p.vel_amp * v.velocity) * vol *
                                (1.0 - lfo_amp * (0.5 - 0.5 * o)) * edge;
            const double pan = std::clamp(o * lfo.pan, -1.0, 1.0);
            // Pan turns down the opposite side and never boosts: 0.5 gives 0.5 left and 1 right.
            lsum += std::min(1.0 - pan, 1.0) * gain * x.left;
            rsum += std::min(1.0 + pan, 1.0) * gain * x.right;
            if (p.reverse) {
                v.position -= r;
                if (v.position <= b.start) v.amp_stage = STAGE_IDLE;
            } else {
                v.position += r;
                if (p.loop_on) {
                    // One step may span several short loops, so whole lengths are taken off
                    // together: in a loop of 400 to 900, position 1950 goes back three lengths to
                    // 450.
                    if (v.position >= b.loop_end)
                        v.position -= (std::floor((v.position - b.loop_end) / loop_len) + 1.0) * loop_len;
                } else if (v.position >= b.end) {
                    v.amp_stage = STAGE_IDLE;
                }
            }
            if (!std::isfinite(v.position)) v.amp_stage = STAGE_IDLE;
        }
        left[f] += static_cast<float>(lsum);
        right[f] += static_cast<float>(rsum);
    }
    while (next < events.size()) event(p, n, events[next++]);
}

}  // namespace sampler
