/*
 * Renders a two-oscillator synth with an arpeggiator and an effects bus, mixing its stereo sound
 * into the caller's buffers. process cuts each call into short runs that end at events,
 * arpeggiator steps and note releases. For each run it smooths the parameters, lets prepare work
 * out what the voices share, has render_voice add the active voices into the scratch buffers, and
 * passes that sum through bus. Times are counted in frames, and fpb_, the frames per beat, must be
 * set before any of these run. After a long silence the state sleeps until a note wakes it.
 */
#include "instruments/ringmoss/engine.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ringmoss {

namespace {

using mathconst::TWO_PI;
constexpr float two_pi_f = static_cast<float>(TWO_PI);

// Beat lengths of the arpeggiator, LFO and gate steps, and of the delay times.
constexpr std::array<double, 7> divisions{2.0, 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
constexpr std::array<double, 5> delay_divisions{1.0, 0.5, 0.75, 0.25, 0.375};

// The gate patterns, step 0 in the top bit.
constexpr std::array<std::uint16_t, 8> gate_masks{0xFFFF, 0x3333, 0xB6B6, 0xDDDD, 0xFFAA, 0xCCCC, 0x88AF, 0xBBBB};

// Unison layout: detune factor, pan of oscillator 1 (oscillator 2 mirrors it), weight.
constexpr std::array<float, max_unison> uni_detune{0.0f, -0.22f, 0.22f, -0.48f, 0.48f, -1.0f, 1.0f};
constexpr std::array<float, max_unison> uni_pan{0.0f, -0.42f, 0.42f, -0.75f, 0.75f, -1.0f, 1.0f};
constexpr std::array<float, max_unison> uni_weight{1.0f, 0.84f, 0.84f, 0.68f, 0.68f, 0.52f, 0.52f};

// Gains for every unison slot, built once from uni_pan. Left is the cosine and right the sine of
// the same angle, so the power stays equal across the field: pan 0 gives 0.707 on both sides, pan
// -1 gives 1 and 0.
struct PanGains {
    std::array<float, max_unison> left1{}, right1{}, left2{}, right2{};
};
const PanGains& pan_gains() {
    static const PanGains g = [] {
        PanGains p;
        for (std::size_t k = 0; k < max_unison; ++k) {
            const double a = (1.0 + uni_pan[k]) * std::numbers::pi / 4.0;
            p.left1[k] = static_cast<float>(std::cos(a));
            p.right1[k] = static_cast<float>(std::sin(a));
            // Oscillator 2's pans are mirrored: its left is oscillator 1's right.
            p.left2[k] = p.right1[k];
            p.right2[k] = p.left1[k];
        }
        return p;
    }();
    return g;
}
// Builds the table during static initialisation, so the sines and cosines are not first computed
// inside a render call.
[[maybe_unused]] const PanGains& pans_made_at_start = pan_gains();

// Tells which parameters jump to their new value instead of being smoothed. A smoothed choice
// would pass through the unrelated choices between the old and the new one, and a smoothed coarse
// tune would step through semitones.
bool is_instant(std::size_t i) {
    return PARAMS[i].texts != nullptr || i == ix::osc1_tune || i == ix::osc2_tune;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The soft shaper of the drive, Acid and Grit stages.
inline float shape(float x) {
    // The curve reaches 1 at x = 3 and about 1.016 at the clamp of 4.5. Without the clamp it would
    // go on rising like x / 9 instead of limiting.
    x = std::clamp(x, -4.5f, 4.5f);
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// Filter and feedback states decay towards zero without reaching it. Cutting them off at 1e-20
// keeps them out of the denormal range, where arithmetic can become very slow.
inline float flush(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

// The band-limiting correction of a step at phase 0.
inline double blep(double t, double dt) {
    // t is the phase and dt its advance per sample; only the sample on either side of the wrap is
    // changed. The result runs from -1 just after the step to +1 just before it, so a saw, which
    // subtracts it, passes through 0 at the jump.
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        const double x = t / dt;
        return 2.0 * x - x * x - 1.0;
    }
    if (t > 1.0 - dt) {
        const double x = (t - 1.0) / dt;
        return x * x + 2.0 * x + 1.0;
    }
    return 0.0;
}

// One sample of a wave (0 Saw, 1 Super, 2 Square, 3 Pulse, 4 Triangle, 5 Sine).
inline double wave_at(int wave, double ph, double dt, double pw) {
    switch (wave) {
        case 0:
        case 1: return 2.0 * ph - 1.0 - blep(ph, dt);
        case 2:
        case 3: {
            // p2 is the phase measured from the falling edge at pw, so the same correction serves
            // both edges, with opposite signs.
            double p2 = ph - pw;
            if (p2 < 0.0) p2 += 1.0;
            return ((ph < pw ? 1.0 : -1.0) + blep(ph, dt) - blep(p2, dt)) * 0.7;
        }
        // The triangle has no jump in level, only corners, so it takes no step correction.
        case 4: return ph < 0.5 ? 4.0 * ph - 1.0 : 3.0 - 4.0 * ph;
        default: return std::sin(TWO_PI * ph);
    }
}

// One sample of an oscillator's unison voices in use, added into the two
// sums with their weights and pans; the phases advance.
inline void unison(int wave, std::size_t count, double level, double pw, std::array<double, max_unison>& phase,
                   const std::array<double, max_unison>& inc, const std::array<float, max_unison>& left,
                   const std::array<float, max_unison>& right, double& sum_l, double& sum_r) {
    for (std::size_t u = 0; u < count; ++u) {
        const double x = wave_at(wave, phase[u], inc[u], pw) * uni_weight[u] * level;
        phase[u] += inc[u];
        // One subtraction is enough because render_voice caps the increments at 0.45.
        if (phase[u] >= 1.0) phase[u] -= 1.0;
        sum_l += x * left[u];
        sum_r += x * right[u];
    }
}

// Advances one envelope by one sample. Attack is a straight line, while Decay and Release cover a
// fixed fraction of the remaining distance. Such a curve never arrives by itself, so small
// thresholds end both stages.
inline void step_env(float& v, Stage& stage, float att, float dec, float sus, float rel) {
    switch (stage) {
        case Attack:
            v += att;
            if (v >= 1.0f) {
                v = 1.0f;
                stage = Decay;
            }
            break;
        case Decay:
            v += dec * (sus - v);
            if (std::fabs(v - sus) <= 0.0015f) {
                v = sus;
                stage = Sustain;
            }
            break;
        // Sustain keeps following sus, so a level changed during a held note glides to its new
        // value instead of clicking.
        case Sustain: v += 0.01f * (sus - v); break;
        case Release:
            v -= rel * v;
            if (v < 0.0008f) {
                v = 0.0f;
                stage = Idle;
            }
            break;
        case Idle: break;
    }
}

// One state-variable stage; returns low, band and high outputs.
struct SvfOut {
    float lp, bp, hp;
};
// s1 and s2 are the two integrator states of one channel and carry over from sample to sample. The
// coefficients must come from the same g and k: a1 = 1 / (1 + g(g + k)), a2 = g·a1, a3 = g·a2.
inline SvfOut svf(float x, float& s1, float& s2, float a1, float a2, float a3, float k) {
    const float d = x - s2;
    const float bp = a1 * s1 + a2 * d;
    const float lp = s2 + a2 * s1 + a3 * d;
    s1 = flush(2.0f * bp - s1);
    s2 = flush(2.0f * lp - s2);
    return {lp, bp, x - k * bp - lp};
}

// Line lengths are given in samples at 48 kHz and scaled so that their duration stays the same:
// 2900 becomes 5800 at 96 kHz. The floor of 8 keeps a line from being empty.
std::size_t scaled_len(double t, double sr) {
    return std::max<std::size_t>(8, static_cast<std::size_t>(std::llround(t * sr / 48000.0)));
}

// The chord's intervals above the key, clamped as the keyboard allows.
std::size_t chord_notes(int key, std::size_t chord, std::array<int, 3>& out) {
    // Fills out and returns how many entries are valid. Key 60 with chord 4 gives 60, 64, 67. Near
    // the top the notes are held at 127, so two entries can be equal: key 127 with chord 1 gives
    // 127 twice.
    out[0] = key;
    switch (chord) {
        case 1: out[1] = std::min(key + 7, 127); return 2;
        case 2: out[1] = std::min(key + 12, 127); return 2;
        case 3:
            out[1] = std::min(key, 124) + 3;
            out[2] = std::min(key + 7, 127);
            return 3;
        case 4:
            out[1] = std::min(key, 123) + 4;
            out[2] = std::min(key + 7, 127);
            return 3;
        case 5:
            out[1] = std::min(key, 122) + 5;
            out[2] = std::min(key + 7, 127);
            return 3;
        default: return 1;
    }
}

}  // namespace

RingmossState::RingmossState(std::uint32_t sample_rate) {
    // Rates below 8000 are raised to 8000, so the divisions by the rate never meet zero.
    sample_rate_ = static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000));
    const double sr = sample_rate_;
    // Each voice starts its noise from its own seed, so that voices sounding together do not add
    // up the same noise.
    for (std::size_t i = 0; i < voice_count; ++i)
        voices_[i].seed = static_cast<std::uint32_t>((i + 1) * 2654435769u) | 1u;
    for (std::size_t i = 0; i < param_count; ++i) params_[i] = PARAMS[i].def;
    chorus_l_.assign(scaled_len(2900, sr), 0.0f);
    chorus_r_.assign(chorus_l_.size(), 0.0f);
    // The delay lines hold two seconds. bus_values limits the delay time to this length, which
    // matters at slow tempos.
    delay_l_.assign(std::max<std::size_t>(8, static_cast<std::size_t>(2.0 * sr)), 0.0f);
    delay_r_.assign(delay_l_.size(), 0.0f);
    pre_l_.assign(scaled_len(1400, sr), 0.0f);
    pre_r_.assign(pre_l_.size(), 0.0f);
    constexpr std::array<double, 8> comb_t{2411, 2689, 2953, 3301, 2477, 2791, 3109, 3433};
    for (std::size_t i = 0; i < combs_.size(); ++i) combs_[i].line.assign(scaled_len(comb_t[i], sr), 0.0f);
    constexpr std::array<double, 4> ap_t{347, 113, 389, 173};
    for (std::size_t i = 0; i < allpasses_.size(); ++i) allpasses_[i].line.assign(scaled_len(ap_t[i], sr), 0.0f);
}

// Steps the shared generator and keeps the top 24 bits, which a float holds exactly. The result is
// at least 0 and always below 1.
float RingmossState::uniform() {
    rng_ = rng_ * 1664525u + 1013904223u;
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

// Random start phases keep the unison voices from starting in step, which would give every note
// the same loud, hollow onset.
void RingmossState::randomize(Voice& v) {
    for (std::size_t k = 0; k < max_unison; ++k) {
        v.phase1[k] = uniform();
        v.phase2[k] = uniform();
    }
    v.sub_phase = uniform();
}

// Only starts the release. The voice stays active and audible until its amplitude envelope reaches
// Idle in render_voice, or until a running fade ends.
void RingmossState::release(Voice& v) {
    v.gate = false;
    v.sustained = false;
    v.amp_stage = Release;
    v.fenv_stage = Release;
}

// Puts a voice at the start of its attack with empty filters. The cutoff of -1 is a marker: the
// next render_voice call jumps straight to the target cutoff instead of gliding there from the
// previous note's value.
void RingmossState::reset(Voice& v) {
    v.fade = false;
    v.amp = 0.0f;
    v.fenv = 0.0f;
    v.amp_stage = Attack;
    v.fenv_stage = Attack;
    v.svf = {};
    v.ladder = {};
    v.cutoff = -1.0f;
}

// Keeps the list of held keys sorted upwards and free of duplicates. The arpeggiator relies on
// that order, as it turns list positions into its up and down patterns.
void RingmossState::hold(int key, std::uint8_t velocity, bool down) {
    if (down) {
        for (std::size_t i = 0; i < held_len_; ++i)
            if (held_[i] == key) {
                // A key that is already held only takes the new velocity.
                held_vel_[i] = velocity;
                return;
            }
        if (held_len_ >= max_held) return;
        std::size_t at = held_len_;
        // Moves the higher keys up one place to open a gap. With 60 and 67 held, a new 64 lands
        // between them.
        while (at > 0 && held_[at - 1] > key) {
            held_[at] = held_[at - 1];
            held_vel_[at] = held_vel_[at - 1];
            --at;
        }
        held_[at] = key;
        held_vel_[at] = velocity;
        ++held_len_;
        return;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < held_len_; ++i)
        if (held_[i] != key) {
            held_[out] = held_[i];
            held_vel_[out] = held_vel_[i];
            ++out;
        }
    held_len_ = out;
}

void RingmossState::event(const midi::Ev& e, const Values& caller, bool playing, std::size_t offset) {
    const bool arp_on = caller[ix::arp] > 0.5f;
    switch (e.kind) {
        case midi::NOTE_ON: {
            const bool was_empty = held_len_ == 0;
            hold(e.d1, e.d2, true);
            if (!arp_on) {
                note_on(e.d1, false, e.d2 / 127.0f, caller[ix::play_mode], caller[ix::chord]);
            } else {
                asleep_ = false;
                if (was_empty && e.d2 != 0 && !playing) {
                    // With the transport stopped, the first key starts the pattern. The clock is
                    // free_clock_ plus the frame position, so setting it to minus the offset makes
                    // this very frame time 0. Clearing the last step makes step 0 fire even if it
                    // was also the last one played.
                    free_clock_ = -static_cast<double>(offset);
                    arp_last_step_.reset();
                    arp_counter_ = 0;
                }
            }
            break;
        }
        case midi::NOTE_OFF:
            hold(e.d1, 0, false);
            if (!arp_on)
                for (Voice& v : voices_)
                    if (v.active && v.gate && !v.arp && v.key == e.d1) {
                        if (sustain_)
                            v.sustained = true;
                        else
                            release(v);
                    }
            break;
        // The value is added to the pitch in semitones, so the limit is four octaves either way.
        case midi::PITCH_BEND: bend_ = std::isfinite(e.value) ? std::clamp(e.value, -48.0f, 48.0f) : 0.0f; break;
        case midi::CONTROLLER:
            if (e.d1 == 1) {
                mod_wheel_ = e.d2 / 127.0f;
            } else if (e.d1 == 64) {
                // Only voices whose key was let go under the pedal are released; those with keys
                // still down play on.
                if (e.d2 <= 63 && sustain_)
                    for (Voice& v : voices_)
                        if (v.sustained && v.gate) release(v);
                sustain_ = e.d2 > 63;
            } else if (e.d1 == 120 || e.d1 == 123) {
                for (Voice& v : voices_)
                    if (v.active) release(v);
            }
            break;
        case midi::ALL_NOTES_OFF:
            for (Voice& v : voices_)
                if (v.active) release(v);
            held_len_ = 0;
            arp_len_ = 0;
            arp_pending_ = false;
            sustain_ = false;
            break;
        default: break;
    }
}

void RingmossState::note_on(int key, bool from_arp, float velocity, float play_mode, float chord) {
    // Written as a negation so that a NaN velocity also counts as a note-off. Arpeggiator calls
    // are matched by the sounding note, keyboard calls by the key, since a chord gives one key
    // several notes.
    if (!(velocity > 0.001f)) {
        for (Voice& v : voices_) {
            if (!v.active || !v.gate) continue;
            if (from_arp) {
                if (v.arp && v.note == key) release(v);
            } else if (!v.arp && v.key == key) {
                if (sustain_)
                    v.sustained = true;
                else
                    release(v);
            }
        }
        return;
    }
    asleep_ = false;
    key = std::clamp(key, 0, 127);
    const std::size_t mode = choice(play_mode, 2);
    // The arpeggiator always plays polyphonically, whatever the play mode.
    const bool mono = mode >= 1 && !from_arp;
    const bool legato = mono && mode != 1;
    std::array<int, 3> notes{};
    std::size_t count = 1;
    notes[0] = key;
    // Notes from the arpeggiator arrive with their chord already spread by arp_step, so spreading
    // them here would apply the chord twice.
    if (mode == 0 && !from_arp && std::isfinite(chord)) count = chord_notes(key, choice(chord, 5), notes);
    // Softens the velocity curve: 64 of 127 gives about 0.56 instead of 0.50.
    const float vel = std::pow(std::min(velocity, 1.0f), 0.85f);

    Voice* placed = nullptr;
    for (std::size_t n = 0; n < count; ++n) {
        Voice* pick = nullptr;
        // Voices are tried in order of least harm: in mono modes the one already playing from the
        // keys, then a free one, then the quietest in release, and last the one with the oldest
        // stamp.
        if (mono)
            for (Voice& v : voices_)
                if (v.active && !v.arp) {
                    pick = &v;
                    break;
                }
        if (!pick)
            for (Voice& v : voices_)
                if (!v.active) {
                    pick = &v;
                    break;
                }
        if (!pick)
            for (Voice& v : voices_)
                if (v.amp_stage == Release && (!pick || v.amp < pick->amp)) pick = &v;
        if (!pick)
            for (Voice& v : voices_)
                if (!pick || v.stamp < pick->stamp) pick = &v;
        Voice& v = *pick;
        // The rising stamp records age. Notes of the same chord get the newest stamps, so the
        // search for the oldest voice reaches them last.
        v.stamp = stamp_++;
        const bool was_active = v.active;
        const bool had_gate = v.gate;
        v.note = notes[n];
        v.key = key;
        v.target = static_cast<float>(notes[n]);
        v.velocity = vel;
        v.arp = from_arp;
        v.sustained = false;
        v.active = true;
        v.gate = true;
        if (was_active) {
            // Legato takes over the sounding voice without a new attack: only the target pitch
            // changes, and the envelopes carry on. A pending fade is cancelled, since it would end
            // in a restart.
            if (legato && had_gate) {
                v.fade = false;
                if (v.amp_stage == Release || v.amp_stage == Idle) {
                    v.amp_stage = Decay;
                    v.fenv_stage = Decay;
                }
            } else if (v.amp > 0.004f) {
                v.fade = true;
            } else if (!v.fade) {
                reset(v);
                if (!had_gate) randomize(v);
            }
        } else {
            // A voice that was free starts right on its note. One that was already active keeps
            // its old pitch, which is where a glide begins.
            v.pitch = static_cast<float>(notes[n]);
            if (!v.fade) {
                reset(v);
                randomize(v);
            }
        }
        placed = &v;
    }
    // Mono modes leave one keyboard voice sounding. Others, such as notes left over from a chord,
    // are released.
    if (mono)
        for (Voice& v : voices_)
            if (&v != placed && v.active && !v.arp) release(v);
}

// Releases the voices that play the notes noted at the last step, then empties that list. Keyboard
// voices are not touched, even on the same note.
void RingmossState::release_arp_notes() {
    for (Voice& v : voices_)
        if (v.active && v.gate && v.arp)
            for (std::size_t i = 0; i < arp_len_; ++i)
                if (v.note == arp_notes_[i]) {
                    release(v);
                    break;
                }
    arp_len_ = 0;
}

// Plays the step due at this clock and returns an earlier end for the run if the next step or
// release falls inside it. Both then land on the first frame of a run, exact to the sample.
std::size_t RingmossState::arp_step(const Values& caller, double clock, std::size_t w, std::size_t end) {
    const double S = arp_step_len_;
    // The release comes before the step so that a note at full gate length ends before its
    // successor starts. The half frame absorbs rounding in the clock.
    if (arp_pending_ && arp_release_at_ <= clock + 0.5) {
        release_arp_notes();
        arp_pending_ = false;
    }
    const auto s = static_cast<std::int64_t>(std::floor(clock / S));
    // Any change of step counts, not just a higher one, so the pattern also plays on after the
    // transport jumps back.
    if (!arp_last_step_ || *arp_last_step_ != s) {
        arp_last_step_ = s;
        if (held_len_ > 0) {
            release_arp_notes();
            const std::size_t N = held_len_;
            const std::size_t O = arp_oct_;
            const std::uint64_t c = arp_counter_;
            std::size_t index = 0, octave = 0;
            switch (arp_mode_) {
                case 0: {
                    // Runs through all held keys, then repeats them an octave higher. With 3 keys
                    // and 2 octaves, counter 4 gives octave 1 and index 1. N is at least 1 here
                    // and process keeps O at 1 or more, so the remainder is defined.
                    const std::size_t i = c % (N * O);
                    octave = i / N;
                    index = i % N;
                    ++arp_counter_;
                    break;
                }
                case 1: {
                    const std::size_t t = N * O;
                    // The upward order read from its end: with 3 keys and 2 octaves, counter 0
                    // gives i = 5, the top key in the upper octave.
                    const std::size_t i = t - 1 - c % t;
                    octave = i / N;
                    index = i % N;
                    ++arp_counter_;
                    break;
                }
                case 2: {
                    // Goes up and down without repeating the end keys. Four keys make a cycle of 6
                    // with indexes 0, 1, 2, 3, 2, 1, and each octave plays a whole cycle.
                    const std::size_t a = N == 1 ? 1 : 2 * N - 2;
                    const std::size_t j = c % std::max<std::size_t>(a * O, 1);
                    octave = j / a;
                    const std::size_t p = j % a;
                    index = p < N ? p : a - p;
                    ++arp_counter_;
                    break;
                }
                default: {
                    const float u1 = uniform();
                    const float u2 = uniform();
                    // The product can round up to N in float although u1 is below 1, so the index
                    // is limited to N - 1.
                    index = std::min(static_cast<std::size_t>(u1 * static_cast<float>(N)), N - 1);
                    octave = std::min(static_cast<std::size_t>(u2 * static_cast<float>(O)), O - 1);
                    break;
                }
            }
            const int note = std::clamp(held_[index] + 12 * static_cast<int>(octave), 0, 127);
            std::array<int, 3> notes{};
            std::size_t count = 1;
            notes[0] = note;
            const float chord = caller[ix::chord];
            if (std::isfinite(chord)) count = chord_notes(note, choice(chord, 5), notes);
            // The lower limit of 0.08 keeps a very soft key from falling under the threshold where
            // note_on reads a note-off.
            const float vel = std::clamp(held_vel_[index] / 127.0f, 0.08f, 1.0f);
            for (std::size_t n = 0; n < count && arp_len_ < max_arp_notes; ++n) {
                note_on(notes[n], true, vel, caller[ix::play_mode], chord);
                arp_notes_[arp_len_++] = notes[n];
            }
            arp_pending_ = true;
            arp_release_at_ = clock + arp_gate_len_;
        }
    }
    // Frames to the next step, at least 1 so that the loop in process always moves on. With S =
    // 6000 and clock 5950 this is 50.
    const double next = std::max(std::ceil(S * static_cast<double>(s + 1) - clock), 1.0);
    end = std::min(end, w + static_cast<std::size_t>(next));
    if (arp_pending_) {
        const double rel = std::max(std::ceil(arp_release_at_ - clock), 1.0);
        end = std::min(end, w + static_cast<std::size_t>(rel));
    }
    return end;
}

void RingmossState::prepare(Block& b, std::size_t len, double clock) {
    const Values& p = params_;
    const float sr = sample_rate_;
    const float L = static_cast<float>(len);
    const float h = clamp01(p[ix::hype]);

    // The LFO and the vibrato.
    if (p[ix::lfo_sync] > 0.5f) {
        // When synced, the phase is taken from the clock, so it follows the song position. A phase
        // lower than the last one means a new cycle, and a new random value for the hold shape.
        const double span = fpb_ * divisions[choice(p[ix::lfo_div], 6)];
        double q = clock / span;
        const float ph = static_cast<float>(q - std::floor(q));
        if (ph < lfo_phase_) lfo_hold_ = 2.0f * uniform() - 1.0f;
        lfo_phase_ = ph;
    } else {
        // The free rate runs from 0.05 Hz at 0 over 1 Hz at 0.5 to 20 Hz at 1, so equal knob
        // travel gives equal ratios.
        lfo_phase_ += (L / sr) * 0.05f * std::pow(400.0f, clamp01(p[ix::lfo_rate]));
        if (lfo_phase_ >= 1.0f) {
            lfo_phase_ -= std::floor(lfo_phase_);
            lfo_hold_ = 2.0f * uniform() - 1.0f;
        }
    }
    const float ph = lfo_phase_;
    switch (choice(p[ix::lfo_shape], 4)) {
        case 1: b.lfo = ph < 0.5f ? 4.0f * ph - 1.0f : 3.0f - 4.0f * ph; break;
        case 2: b.lfo = 2.0f * ph - 1.0f; break;
        case 3: b.lfo = ph < 0.5f ? 1.0f : -1.0f; break;
        case 4: b.lfo = lfo_hold_; break;
        default: b.lfo = std::sin(two_pi_f * ph); break;
    }
    vib_phase_ += 5.5f * L / sr;
    vib_phase_ -= std::floor(vib_phase_);
    b.vibrato = p[ix::vibrato] * std::sin(two_pi_f * vib_phase_) * 0.85f;
    // The limits keep the pulse from closing entirely, which would leave silence or a constant
    // level.
    b.pw = std::clamp(p[ix::osc1_pw] + p[ix::pwm] * b.lfo * 0.35f, 0.05f, 0.95f);

    // The unison voices in use, their detune ratios and normalisers.
    const float det1 = clamp01(p[ix::osc1_detune] + 0.18f * h);
    const float det2 = clamp01(p[ix::osc2_detune] + 0.18f * h);
    // Oscillator 2 has one more choice in front: 0 becomes wave -1, which means off and gets no
    // unison voices.
    b.wave1 = static_cast<int>(choice(p[ix::osc1_wave], 5));
    b.wave2 = static_cast<int>(choice(p[ix::osc2_wave], 6)) - 1;
    auto count_of = [](int wave, float det) -> std::size_t {
        if (wave < 0) return 0;
        if (wave == 5 || det < 0.04f) return 1;
        return wave == 1 ? 7 : 3;
    };
    // The divisors are the sums of the uni_weight entries in use: 1 + 2·0.84 = 2.68 for three
    // voices and 5.08 for seven. The level thus stays alike when the count changes.
    auto norm_of = [](std::size_t n) { return n == 7 ? 5.08f : n == 3 ? 2.68f : 1.0f; };
    b.count1 = count_of(b.wave1, det1);
    b.count2 = count_of(b.wave2, det2);
    b.norm1 = norm_of(b.count1);
    b.norm2 = norm_of(b.count2);
    // Widest detune in cents, squared for fine control at the low end: 0.5 gives 10.5 cents for
    // oscillator 1, so its outermost voices sit 10.5 cents below and above.
    const double c1 = 42.0 * det1 * det1, c2 = 28.0 * det2 * det2;
    for (std::size_t k = 0; k < max_unison; ++k) {
        b.ratio1[k] = std::exp2(uni_detune[k] * c1 / 1200.0);
        b.ratio2[k] = std::exp2(uni_detune[k] * c2 / 1200.0);
    }
    const float glide = p[ix::glide];
    // Semitones the pitch may move in this run. An octave takes 0.9·glide² + 0.025 seconds, so
    // 0.25 s at glide 0.5.
    b.glide_step = 12.0f * L / (sr * (0.9f * glide * glide + 0.025f));

    // attack gives the straight step per sample for a rise of t seconds, fall the fraction for a
    // decay with time constant t. Both treat times under one sample as one sample, so a time of 0
    // does not divide by zero.
    auto attack = [&](float t) { return 1.0f / std::max(sr * t, 1.0f); };
    auto fall = [&](float t) { return 1.0f - std::exp(-1.0f / std::max(sr * t, 1.0f)); };
    b.amp_att = attack(p[ix::amp_a]);
    b.amp_dec = fall(p[ix::amp_d]);
    b.amp_rel = fall(p[ix::amp_r]);
    b.flt_att = attack(p[ix::flt_a]);
    b.flt_dec = fall(p[ix::flt_d]);
    b.flt_rel = fall(p[ix::flt_r]);

    // The cutoff is summed in octaves above 20 Hz, so every source shifts it by a musical interval
    // wherever the knob stands. render_voice adds the parts that differ by voice.
    b.cutoff_base = std::log2(std::max(p[ix::cutoff], 20.0f) / 20.0f) + 1.7f * h + mod_wheel_ * 1.3f +
                    b.lfo * p[ix::lfo_filter] * 2.1f;
    b.cutoff_follow = 1.0f - std::exp(-L / (0.0025f * sr));
    b.resonance = clamp01(p[ix::resonance]);
    b.q = 11.0f * b.resonance * b.resonance + 0.55f;
    b.k = 1.0f / b.q;
    b.filter = static_cast<int>(choice(p[ix::filter_type], 4));
    b.drive = clamp01(p[ix::drive] + 0.3f * h);
    b.drive_in = 1.0f + 6.0f * b.drive;
    // Takes back part of the gain the drive adds: at full drive the input is multiplied by 7 and
    // the output by about 0.53.
    b.drive_out = (0.4f * b.drive + 1.0f) / std::sqrt(1.0f + 6.0f * b.drive);
    b.grit = clamp01(p[ix::grit] + 0.12f * h);
    b.sub_gain = p[ix::sub] * 0.85f * 0.707f;
    b.noise_gain = p[ix::noise] * 0.33f;
}

// Adds one voice to the scratch buffers, which process clears beforehand. Pitch, cutoff and
// coefficients are set once per run, while envelopes, oscillators and filters move with every
// sample. The voice frees itself when its sound has ended.
void RingmossState::render_voice(Voice& v, const Block& b, std::size_t len) {
    const Values& p = params_;
    const float sr = sample_rate_;
    // Pitch, glide and the increments.
    if (p[ix::glide] < 0.001f) {
        v.pitch = v.target;
    } else {
        v.pitch += std::clamp(v.target - v.pitch, -b.glide_step, b.glide_step);
    }
    const float P = v.pitch + bend_ + b.vibrato + v.fenv * p[ix::pitch_env];
    const auto tune = [](float t) { return std::round(t); };
    const double f1 = 440.0 * std::exp2((tune(p[ix::osc1_tune]) + P + p[ix::osc1_fine] * 0.01 - 69.0) / 12.0);
    const double f2 = 440.0 * std::exp2((tune(p[ix::osc2_tune]) + P + p[ix::osc2_fine] * 0.01 - 69.0) / 12.0);
    // The sub lies one octave below the played pitch and ignores the tuning of both oscillators.
    const double fs = 440.0 * std::exp2((P - 12.0 - 69.0) / 12.0);
    // The cap of 0.45 cycles per sample keeps each fundamental below half the sample rate.
    for (std::size_t k = 0; k < b.count1; ++k) v.inc1[k] = std::min(f1 * b.ratio1[k] / sr, 0.45);
    for (std::size_t k = 0; k < b.count2; ++k) v.inc2[k] = std::min(f2 * b.ratio2[k] / sr, 0.45);
    v.sub_inc = std::min(fs / sr, 0.45);

    // The cutoff and the filter's coefficients.
    const float octaves = b.cutoff_base + (v.velocity - 1.0f) * 0.45f + v.fenv * p[ix::filter_env] * 4.2f +
                          p[ix::key_track] * static_cast<float>(v.note - 60) / 12.0f;
    // The tangent below grows without bound as the cutoff nears half the sample rate, so the
    // target stops at 0.43 of the rate.
    const float target = std::clamp(20.0f * std::exp2(octaves), 20.0f, 0.43f * sr);
    if (v.cutoff < 0.0f)
        v.cutoff = target;
    else
        v.cutoff += b.cutoff_follow * (target - v.cutoff);
    const float fc = v.cutoff;
    const float g = std::tan(static_cast<float>(std::numbers::pi) * fc / sr);
    const float k = b.k;
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    constexpr float k2 = 1.0f / 0.707f;
    const float b1 = 1.0f / (1.0f + g * (g + k2));
    const float b2 = g * b1;
    const float b3 = g * b2;
    const float ga = std::tan(static_cast<float>(std::numbers::pi) * std::min(fc, 0.42f * sr) / sr);
    const float G = ga / (1.0f + ga);
    // Lowers the output as resonance rises, from a factor of about 1.12 at none to 0.42 at full,
    // to offset the growing peak.
    const float norm = 1.0f / std::sqrt(0.45f * b.q + 0.55f);
    const float bp_gain = 1.05f * b.resonance + 1.15f;
    const float acid_fb = 3.6f * b.resonance;
    const float acid_drive = 1.5f * b.drive + 1.0f;
    const float acid_gain = 0.9f + 1.782f * b.resonance;
    // Time constant of 2.2 ms: from full level a fade gets below 0.004 after about 12 ms.
    const float fade_step = 1.0f - std::exp(-1.0f / (0.0022f * sr));
    const float amp_s = p[ix::amp_s], flt_s = p[ix::flt_s];
    const float lvl1 = p[ix::osc1_level] / b.norm1;
    const float lvl2 = b.count2 ? p[ix::osc2_level] / b.norm2 : 0.0f;
    const PanGains& pans = pan_gains();
    const double pw = b.pw;
    const float grit_pre = 10.0f * b.grit + 1.0f;
    const float grit_post = 0.62f / (0.6f * b.grit + 1.0f);

    for (std::size_t i = 0; i < len; ++i) {
        if (v.fade) {
            v.amp -= fade_step * v.amp;
            v.fenv -= fade_step * v.fenv;
            // Both envelopes have to be near zero, since the restart also sets the filter envelope
            // back to 0 and a jump there would be heard as a jump in cutoff.
            if (v.amp < 0.004f && std::fabs(v.fenv) < 0.004f) {
                v.fade = false;
                v.amp = 0.0f;
                v.fenv = 0.0f;
                v.pitch = v.target;
                v.svf = {};
                v.ladder = {};
                v.cutoff = -1.0f;
                // A gate still on means a new note is waiting, so its attack starts here. If its
                // key was released during the fade, the voice is freed without playing it.
                if (v.gate) {
                    v.amp_stage = Attack;
                    v.fenv_stage = Attack;
                } else {
                    v.active = false;
                    v.amp_stage = Idle;
                    v.fenv_stage = Idle;
                }
                randomize(v);
                if (!v.active) return;
            }
        }
        if (!v.fade) {
            step_env(v.amp, v.amp_stage, b.amp_att, b.amp_dec, amp_s, b.amp_rel);
            step_env(v.fenv, v.fenv_stage, b.flt_att, b.flt_dec, flt_s, b.flt_rel);
        }
        // Only the amplitude envelope decides when a voice ends; the filter envelope may go idle
        // earlier or still be running.
        if (v.amp_stage == Idle) {
            v.active = false;
            return;
        }
        double sl = 0.0, sr2 = 0.0;
        unison(b.wave1, b.count1, lvl1, pw, v.phase1, v.inc1, pans.left1, pans.right1, sl, sr2);
        unison(b.wave2, b.count2, lvl2, pw, v.phase2, v.inc2, pans.left2, pans.right2, sl, sr2);
        if (b.sub_gain > 0.0005f) {
            const double s = std::sin(TWO_PI * v.sub_phase) * b.sub_gain;
            sl += s;
            sr2 += s;
            v.sub_phase += v.sub_inc;
            if (v.sub_phase >= 1.0) v.sub_phase -= 1.0;
        }
        if (b.noise_gain > 0.0003f) {
            v.seed = v.seed * 1664525u + 1013904223u;
            // The same noise goes to both sides, so it sits in the centre. The value runs from -1
            // to just under 1 before the gain.
            const float n = (2.0f * (static_cast<float>(v.seed >> 8) * (1.0f / 16777216.0f)) - 1.0f) * b.noise_gain;
            sl += n;
            sr2 += n;
        }
        std::array<float, 2> ch{static_cast<float>(sl), static_cast<float>(sr2)};
        for (std::size_t c = 0; c < 2; ++c) {
            const float x = shape(ch[c] * b.drive_in) * b.drive_out;
            auto& s = v.svf[c];
            float y;
            switch (b.filter) {
                case 1: y = svf(x, s[0], s[1], a1, a2, a3, k).lp * norm; break;
                // The 24 dB types chain two stages, the first with the set resonance and the
                // second with a fixed Q of 0.707. Each stage needs its own pair of states, s[0]
                // and s[1], then s[2] and s[3].
                case 2: {
                    const float h1 = svf(x, s[0], s[1], a1, a2, a3, k).hp;
                    y = svf(h1, s[2], s[3], b1, b2, b3, k2).hp * norm;
                    break;
                }
                case 3: y = svf(x, s[0], s[1], a1, a2, a3, k).bp * bp_gain; break;
                case 4: {
                    auto& l = v.ladder[c];
                    // l[4] is the ladder's output from the sample before, fed back with reversed
                    // sign. The shaper limits the signal entering the four poles, so high
                    // resonance cannot grow without bound.
                    float in = shape((x - acid_fb * l[4]) * acid_drive);
                    for (std::size_t st = 0; st < 4; ++st) {
                        const float d = G * (in - l[st]);
                        const float out = l[st] + d;
                        l[st] = flush(out + d);
                        in = out;
                    }
                    l[4] = flush(in);
                    y = in * acid_gain;
                    break;
                }
                default: {
                    const float l1 = svf(x, s[0], s[1], a1, a2, a3, k).lp;
                    y = svf(l1, s[2], s[3], b1, b2, b3, k2).lp * norm;
                    break;
                }
            }
            // Blends from the plain to the shaped signal by the grit amount; at 1 only the shaped
            // one remains.
            if (b.grit > 0.001f) y += b.grit * (shape(grit_pre * y) * grit_post - y);
            ch[c] = y;
        }
        const float gain = v.amp * v.velocity * 0.55f;
        scratch_l_[i] += ch[0] * gain;
        scratch_r_[i] += ch[1] * gain;
    }
}

namespace {

// A line's value at a fractional place, wrapping.
[[gnu::always_inline]] inline float read_line(const std::vector<float>& line, double at) {
    // The place must not be negative, because it is cast to an unsigned index; callers add the
    // line length first. Between the last and the first sample the remainder wraps the second
    // read.
    const std::size_t n = line.size();
    const std::size_t i0 = static_cast<std::size_t>(at);
    const float f = static_cast<float>(at - static_cast<double>(i0));
    const float a = line[i0 % n];
    const float b2 = line[(i0 + 1) % n];
    return a + (b2 - a) * f;
}

// The wrap must be a whole number of cycles for both chorus sines. 200π is 100 cycles at rate 1
// and 81 cycles at rate 0.81, so neither jumps.
constexpr float chorus_wrap = 200.0f * static_cast<float>(std::numbers::pi);

}  // namespace

// What the bus runs with, worked out once per sub-block.
struct RingmossState::BusValues {
    float sr, chorus, delay, reverb, width, bass_a;
    bool gate_on;
    float gate_step;
    double gate_span;
    std::uint16_t mask;
    float gate_low;
    std::size_t clen, dlen;
    double D;
    float F, R, damp, pump_amt, out_gain, pump_rise, pump_fall, chorus_step;
};

RingmossState::BusValues RingmossState::bus_values() const {
    const Values& p = params_;
    BusValues v;
    const float sr = sample_rate_;
    v.sr = sr;
    const float h = clamp01(p[ix::hype]);
    v.chorus = clamp01(p[ix::chorus] + 0.3f * h);
    v.delay = clamp01(p[ix::delay_mix] + 0.08f * h);
    v.reverb = clamp01(p[ix::reverb] + 0.22f * h);
    v.width = clamp01(p[ix::width] + 0.35f * h);
    v.bass_a = 1.0f - std::exp(-two_pi_f * 130.0f / sr);
    const float gate_depth = p[ix::gate];
    v.gate_on = gate_depth > 0.002f;
    v.gate_step = 1.0f - std::exp(-1.0f / (0.0018f * sr));
    v.gate_span = fpb_ * divisions[choice(p[ix::gate_rate], 6)];
    v.mask = gate_masks[choice(p[ix::gate_pattern], 7)];
    v.gate_low = 1.0f - std::min(gate_depth, 1.0f);
    v.clen = chorus_l_.size();
    v.dlen = delay_l_.size();
    // The upper limit keeps the read place inside the line. At 48 kHz, 20 BPM and one beat, 144000
    // frames are wanted, but the line has 96000, so 95996 are used.
    v.D = std::clamp(fpb_ * delay_divisions[choice(p[ix::delay_div], 4)], 1.0, static_cast<double>(v.dlen) - 4.0);
    // Feedback stays below 1 here and in R, so echoes and reverb tail always die away.
    v.F = std::clamp(0.9f * p[ix::delay_fb], 0.0f, 0.86f);
    v.R = std::clamp(0.42f * p[ix::reverb_size] + 0.48f, 0.45f, 0.9f);
    // This is the fraction by which the low-pass in the comb loop follows its input, so a smaller
    // value gives a darker tail. Size 0 gives 0.57 and size 1 gives 0.22.
    v.damp = (1.0f - p[ix::reverb_size]) * 0.35f + 0.22f;
    v.pump_amt = p[ix::pump];
    v.out_gain = p[ix::master] * p[ix::master] * 1.25f;
    v.pump_rise = 1.0f / std::max(0.0035f * sr, 1.0f);
    v.pump_fall = std::exp(-1.0f / (0.15f * sr));
    v.chorus_step = two_pi_f * 0.62f / sr;
    return v;
}

// Splits off the lows at about 130 Hz on each side and puts their average back in both. Bass
// becomes mono while everything above keeps its stereo place.
void RingmossState::bass_sum(float& l, float& r, const BusValues& b) {
    bass_lp_[0] += b.bass_a * (l - bass_lp_[0]);
    bass_lp_[1] += b.bass_a * (r - bass_lp_[1]);
    const float low = 0.5f * (bass_lp_[0] + bass_lp_[1]);
    l = l - bass_lp_[0] + low;
    r = r - bass_lp_[1] + low;
}

void RingmossState::trance_gate(float& l, float& r, double t, const BusValues& b) {
    float gate_target = 1.0f;
    if (b.gate_on) {
        const double q = t / b.gate_span;
        const double whole = std::floor(q);
        // Sixteen steps repeat. The mask with 15 also gives a step from 0 to 15 when the clock is
        // negative. Pattern 0x3333 starts with bits 0011, so steps 0 and 1 are closed and 2 and 3
        // open.
        const auto step = static_cast<std::uint64_t>(static_cast<std::int64_t>(whole) & 15);
        const bool open = ((b.mask >> (15 - step)) & 1u) != 0 && q - whole < 0.62;
        gate_target = open ? 1.0f : b.gate_low;
    }
    // The gain follows its target with a 1.8 ms time constant to avoid clicks. It also runs with
    // the gate off, returning to 1 so that switching the gate on starts from full level.
    gate_gain_ += b.gate_step * (gate_target - gate_gain_);
    if (b.gate_on) {
        l *= gate_gain_;
        r *= gate_gain_;
    }
}

void RingmossState::chorus(float& l, float& r, const BusValues& b) {
    chorus_l_[chorus_pos_] = l;
    chorus_r_[chorus_pos_] = r;
    const float phi = chorus_phase_;
    // The left delay swings between 6.2 and 9.6 ms and the right between 8.4 and 12.2 ms, at
    // different speeds, which widens the sound. The lines hold about 60 ms, so the reads stay well
    // inside them.
    const double dl = b.sr * (0.0062 + 0.0034 * (0.5 + 0.5 * std::sin(phi)));
    const double dr = b.sr * (0.0084 + 0.0038 * (0.5 + 0.5 * std::sin(0.81f * phi + 1.7f)));
    double al = static_cast<double>(chorus_pos_) - dl;
    double ar = static_cast<double>(chorus_pos_) - dr;
    while (al < 0.0) al += static_cast<double>(b.clen);
    while (ar < 0.0) ar += static_cast<double>(b.clen);
    const float tl = read_line(chorus_l_, al), tr = read_line(chorus_r_, ar);
    chorus_phase_ += b.chorus_step;
    if (chorus_phase_ > chorus_wrap) chorus_phase_ -= chorus_wrap;
    l = l * (1.0f - 0.22f * b.chorus) + tl * b.chorus * 0.75f;
    r = r * (1.0f - 0.22f * b.chorus) + tr * b.chorus * 0.75f;
    if (++chorus_pos_ >= b.clen) chorus_pos_ = 0;
}

void RingmossState::ping_pong(float& l, float& r, const BusValues& b) {
    if (b.delay > 0.001f) {
        double at = static_cast<double>(delay_pos_) - b.D;
        if (at < 0.0) at += static_cast<double>(b.dlen);
        const float rl = read_line(delay_l_, at), rr = read_line(delay_r_, at);
        delay_damp_[0] = flush(delay_damp_[0] + 0.32f * (rl - delay_damp_[0]));
        delay_damp_[1] = flush(delay_damp_[1] + 0.32f * (rr - delay_damp_[1]));
        // Each line receives its own side's input plus the other side's damped echo, so repeats
        // change sides. The reads come first because this write replaces the oldest sample.
        delay_l_[delay_pos_] = l + b.F * delay_damp_[1];
        delay_r_[delay_pos_] = r + b.F * delay_damp_[0];
        l += b.delay * rl;
        r += b.delay * rr;
    } else {
        // While the delay is off, silence is written over the line, so that old echoes are wiped
        // as the position moves on.
        delay_l_[delay_pos_] = 0.0f;
        delay_r_[delay_pos_] = 0.0f;
    }
    if (++delay_pos_ >= b.dlen) delay_pos_ = 0;
}

void RingmossState::reverb(float& l, float& r, const BusValues& b) {
    // Reading before writing at the same place delays the signal by the full line, about 29 ms.
    const float xl = pre_l_[pre_pos_], xr = pre_r_[pre_pos_];
    pre_l_[pre_pos_] = l;
    pre_r_[pre_pos_] = r;
    if (++pre_pos_ >= pre_l_.size()) pre_pos_ = 0;
    float sum[2] = {0.0f, 0.0f};
    // Combs 0 to 3 make the left side and the rest the right, each in parallel. Their lengths
    // differ, so the repeats do not pile up on one pitch and the two sides do not match.
    for (std::size_t c = 0; c < combs_.size(); ++c) {
        Comb& cb = combs_[c];
        const float y = cb.line[cb.pos];
        cb.store = flush(cb.store + b.damp * (y - cb.store));
        cb.line[cb.pos] = flush((c < 4 ? xl : xr) + b.R * cb.store);
        if (++cb.pos >= cb.line.size()) cb.pos = 0;
        sum[c < 4 ? 0 : 1] += y;
    }
    for (std::size_t a = 0; a < allpasses_.size(); ++a) {
        Ap& ap = allpasses_[a];
        // x refers to the running sum of its side, so the two allpasses of a side work one after
        // the other.
        float& x = sum[a < 2 ? 0 : 1];
        const float bq = ap.line[ap.pos];
        ap.line[ap.pos] = flush(x + 0.5f * bq);
        if (++ap.pos >= ap.line.size()) ap.pos = 0;
        x = bq - 0.5f * x;
    }
    l += b.reverb * sum[0] * 0.16f;
    r += b.reverb * sum[1] * 0.16f;
}

// Ducks the sound at each beat and applies the master gain. The beat phase advances here by
// itself, which keeps the pump going while the transport stands; when it plays, process sets the
// phase from the clock for every run.
void RingmossState::pump(float& l, float& r, const BusValues& b) {
    beat_phase_ += 1.0 / fpb_;
    if (beat_phase_ >= 1.0) {
        beat_phase_ -= std::floor(beat_phase_);
        beat_count_ += 1.0;
        pump_attack_ = true;
    }
    if (pump_attack_) {
        pump_env_ += b.pump_rise;
        if (pump_env_ >= 1.0f) {
            pump_env_ = 1.0f;
            pump_attack_ = false;
        }
    } else {
        pump_env_ *= b.pump_fall;
    }
    const float gain = (1.0f - b.pump_amt * pump_env_) * b.out_gain;
    l *= gain;
    r *= gain;
}

void RingmossState::dc_clip(float& l, float& r, float& block_peak) {
    float out[2] = {l, r};
    for (std::size_t c = 0; c < 2; ++c) {
        // dc_ holds the previous input and output of each channel. The difference removes constant
        // offset, and the factor 0.995 lets all but the lowest frequencies through.
        const float y = out[c] - dc_[2 * c] + 0.995f * dc_[2 * c + 1];
        dc_[2 * c] = out[c];
        dc_[2 * c + 1] = flush(y);
        float a = std::fabs(y);
        // Below 0.86 the signal is unchanged. Above it tanh bends the rest towards 1 without a
        // corner: 1.0 comes out as about 0.97.
        out[c] = a > 0.86f ? std::copysign(0.86f + 0.14f * std::tanh((a - 0.86f) / 0.14f), y) : y;
        a = std::fabs(out[c]);
        meter_[c] = std::max(meter_[c], a);
        block_peak = std::max(block_peak, a);
    }
    l = out[0];
    r = out[1];
}

// Runs the effects over the scratch buffers in place. The order matters: echoes and reverb are
// made from the gated sound, the pump ducks their tails too, and the clip comes last to limit the
// final level.
void RingmossState::bus(std::size_t len, double clock) {
    const BusValues b = bus_values();
    float block_peak = 0.0f;
    for (std::size_t i = 0; i < len; ++i) {
        float l = scratch_l_[i], r = scratch_r_[i];
        // Bass summing.
        bass_sum(l, r, b);
        // Trance gate.
        trance_gate(l, r, clock + static_cast<double>(i), b);
        // Chorus.
        chorus(l, r, b);
        // Ping-pong delay.
        ping_pong(l, r, b);
        // Reverb.
        if (b.reverb > 0.001f) reverb(l, r, b);
        // Pump and master.
        pump(l, r, b);
        // Width.
        const float mid = 0.5f * (l + r);
        // A width of 0.5 leaves the stereo image as it is, 0 makes it mono and 1 doubles the side
        // signal.
        const float side = 0.5f * (l - r) * 2.0f * b.width;
        l = mid + side;
        r = mid - side;
        // DC blocker and soft clip.
        dc_clip(l, r, block_peak);
        scratch_l_[i] = l;
        scratch_r_[i] = r;
    }
    const float e = std::exp(-static_cast<float>(len) / (0.25f * b.sr));
    meter_[0] *= e;
    meter_[1] *= e;
    peak_ = std::max(peak_, block_peak) * e;
}

// Clears the effect memories so that the next note does not bring back remains of old sound. Until
// note_on or an arpeggiator key wakes the state, process renders nothing.
void RingmossState::fall_asleep() {
    asleep_ = true;
    for (auto* line : {&chorus_l_, &chorus_r_, &delay_l_, &delay_r_, &pre_l_, &pre_r_})
        std::fill(line->begin(), line->end(), 0.0f);
    for (Comb& c : combs_) {
        std::fill(c.line.begin(), c.line.end(), 0.0f);
        c.store = 0.0f;
    }
    for (Ap& a : allpasses_) std::fill(a.line.begin(), a.line.end(), 0.0f);
    delay_damp_ = {};
    bass_lp_ = {};
    dc_ = {};
    meter_ = {};
    peak_ = 0.0f;
}

// Writes the display values into shared atomics. Each slot is stored on its own with relaxed
// order, so a reader may see values from two different calls side by side. The voice pairs must
// end before slot 48, where the common values begin.
void RingmossState::publish() {
    for (std::size_t i = 0; i < voice_count; ++i) {
        const Voice& v = voices_[i];
        SHOWN[2 * i].store(v.active ? static_cast<float>(v.note) : -1.0f, std::memory_order_relaxed);
        SHOWN[2 * i + 1].store(v.active ? std::min(v.amp * v.velocity, 1.2f) : 0.0f, std::memory_order_relaxed);
    }
    SHOWN[48].store(pump_env_ * params_[ix::pump], std::memory_order_relaxed);
    SHOWN[49].store(gate_gain_, std::memory_order_relaxed);
    SHOWN[50].store(std::min(meter_[0], 1.5f), std::memory_order_relaxed);
    SHOWN[51].store(std::min(meter_[1], 1.5f), std::memory_order_relaxed);
    SHOWN[52].store(std::sin(two_pi_f * lfo_phase_), std::memory_order_relaxed);
    SHOWN[53].store(static_cast<float>(beat_phase_), std::memory_order_relaxed);
    SHOWN[54].store(static_cast<float>(beat_count_), std::memory_order_relaxed);
    SHOWN[55].store(static_cast<float>(arp_counter_), std::memory_order_relaxed);
    SHOWN[56].store(std::min(peak_, 1.5f), std::memory_order_relaxed);
}

// Adds its sound to left and right without clearing them. Events must be sorted by offset, since
// only the next one is looked at. With a null buffer no frames are rendered, but the events still
// take effect.
void RingmossState::process(std::int64_t position, bool playing, const RingmossParams& rec,
                            const midi::Ev* events, std::size_t event_count, float* left, std::size_t left_len,
                            float* right, std::size_t right_len, double tempo) {
    // The caller's numbers, those that are not finite at their defaults.
    Values caller;
    for (std::size_t i = 0; i < param_count; ++i) {
        const float v = rec.*members[i];
        caller[i] = std::isfinite(v) ? v : PARAMS[i].def;
    }
    const double bpm = std::isfinite(tempo) && tempo >= 20.0 && tempo <= 400.0 ? tempo : 150.0;
    const double sr = sample_rate_;
    // At 48 kHz and 120 BPM this is 24000 frames.
    fpb_ = sr * 60.0 / bpm;
    const std::size_t n = (left && right) ? std::min(left_len, right_len) : 0;

    const std::size_t mode = choice(caller[ix::play_mode], 2);
    if (mode != play_mode_) {
        for (Voice& v : voices_)
            if (v.active) release(v);
        play_mode_ = mode;
    }
    // The first call takes the parameters as they are, instead of gliding to them from the
    // defaults.
    if (!primed_) {
        params_ = caller;
        primed_ = true;
    }
    const bool arp_on = caller[ix::arp] > 0.5f;
    if (!arp_on && arp_len_ != 0) {
        for (Voice& v : voices_)
            if (v.active && v.arp && v.gate) release(v);
        arp_len_ = 0;
        arp_pending_ = false;
    }
    // At least 16 frames per step, which also keeps the upper gate limit below, step minus 1,
    // above its lower limit of 1.
    arp_step_len_ = std::max(fpb_ * divisions[choice(caller[ix::arp_rate], 6)], 16.0);
    arp_oct_ = std::clamp<std::size_t>(choice(caller[ix::arp_oct], 3), 1, 3);
    arp_mode_ = choice(caller[ix::arp_mode], 3);
    arp_gate_len_ = std::clamp(arp_step_len_ * std::clamp(static_cast<double>(caller[ix::arp_gate]), 0.05, 1.0), 1.0,
                               arp_step_len_ - 1.0);

    std::size_t next_ev = 0;
    std::size_t w = 0;
    while (w < n) {
        while (next_ev < event_count && events[next_ev].offset <= w) event(events[next_ev++], caller, playing, w);
        const double clock = (playing ? static_cast<double>(position) : free_clock_) + static_cast<double>(w);
        std::size_t end = std::min(n, w + sub_block);
        if (arp_on) end = arp_step(caller, clock, w, end);
        if (next_ev < event_count)
            end = std::min(end, std::max(static_cast<std::size_t>(events[next_ev].offset), w + 1));
        const std::size_t len = end - w;
        if (!asleep_) {
            // Smooths with a 12 ms time constant. The factor depends on len, so the speed is the
            // same however the runs are cut.
            const float c = 1.0f - std::exp(-static_cast<float>(len) / (0.012f * sample_rate_));
            for (std::size_t i = 0; i < param_count; ++i)
                params_[i] = is_instant(i) ? caller[i] : params_[i] + c * (caller[i] - params_[i]);
            std::fill_n(scratch_l_.begin(), len, 0.0f);
            std::fill_n(scratch_r_.begin(), len, 0.0f);
            Block b;
            prepare(b, len, clock);
            for (Voice& v : voices_)
                if (v.active) render_voice(v, b, len);
            if (playing) {
                const double beat = clock / fpb_;
                const double whole = std::floor(beat);
                // Starts the pump when a run begins on a beat. If pump has already counted that
                // beat, beat_count_ equals whole and the attack is not triggered twice.
                if (beat - whole < 1e-6 && whole != beat_count_) pump_attack_ = true;
                beat_count_ = whole;
                beat_phase_ = beat - whole;
            }
            bus(len, clock);
            float loud = 0.0f;
            for (std::size_t i = 0; i < len; ++i) {
                left[w + i] += scratch_l_[i];
                right[w + i] += scratch_r_[i];
                loud = std::max({loud, std::fabs(scratch_l_[i]), std::fabs(scratch_r_[i])});
            }
            bool busy = arp_on && held_len_ > 0;
            for (const Voice& v : voices_) busy = busy || v.active;
            if (!busy && loud <= 2e-5f) {
                silence_ += static_cast<float>(len) / sample_rate_;
                // Two seconds is also the length of the delay lines, so an echo still on its way
                // is heard before they are cleared.
                if (silence_ > 2.0f) {
                    silence_ = 0.0f;
                    fall_asleep();
                }
            } else {
                silence_ = 0.0f;
            }
        }
        w = end;
    }
    while (next_ev < event_count) event(events[next_ev++], caller, playing, n);
    // Advances the free clock only with the transport stopped. A first arpeggiator key set it to
    // minus its offset, so after this it holds the frames since that key.
    if (!playing) free_clock_ += static_cast<double>(n);
    publish();
}

}  // namespace ringmoss
