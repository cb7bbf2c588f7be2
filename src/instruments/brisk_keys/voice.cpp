/*
 * Turns MIDI events into the sound of the keyboard. `process` cuts a block at the event offsets,
 * lets `event` start, damp or steal voices, and has `render` add each stretch to the outputs. A
 * started voice is one of three engines: a bank of decaying oscillators for the pianos, a
 * delay-line string for the Clav, or a few resonators for the rest. Their sum runs through one
 * shared chain of sympathetic strings, noise, body, tone and effects. Buffers are sized in the
 * constructor and merely refilled later. When the voices and the tail have died away, the state is
 * cleared and rendering is skipped until a note arrives.
 */
#include "instruments/brisk_keys/voice.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "instruments/brisk_keys/kernels.hpp"

namespace briskkeys {

// Each entry holds a key's brightness in the low byte and its flags above. `process` stores them
// with relaxed order at the end of each call, so a reader gets whole entries but no promise that
// neighbouring ones come from the same block.
std::array<std::atomic<std::uint16_t>, 128> SHOWN{};
std::atomic<std::uint8_t> PEDAL{0};

namespace {

using mathconst::PI;
using mathconst::TWO_PI;

// Limits to 0..1; a value that is not a number counts as 0.
using mathconst::clamp01;
// Written with `x > lo` first so that a NaN fails the test and comes out as `lo`; a NaN volume,
// for instance, becomes -36 dB.
double clampd(double x, double lo, double hi) { return x > lo ? (x < hi ? x : hi) : lo; }

// Delay lines read through a bit mask need such lengths. 3708 gives 4096; 0 and 1 both give 1.
std::size_t pow2_at_least(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The limit lies far above the denormal range of a double, so a decaying state is cut off long
// before arithmetic on it could slow down. A NaN compares false and passes through.
double flush(double x) { return std::fabs(x) < 1e-25 ? 0.0 : x; }

// Six resonances of the body per model (Hz, Q, gain); Tine and Reed share one row.
struct BodyRes {
    double f, q, g;
};
// Rows follow the order of Model, since `follow_body_model` indexes the table by the enumerator's
// value. Tine and Reed repeat their row to keep that direct lookup.
constexpr BodyRes BODY_TABLE[7][6] = {
    {{92, 2.5, 0.55}, {180, 2.5, 0.45}, {330, 2.2, 0.38}, {640, 2, 0.3}, {1250, 1.8, 0.22}, {2700, 1.6, 0.14}},
    {{135, 2.6, 0.45}, {260, 2.6, 0.5}, {480, 2.4, 0.4}, {900, 2, 0.3}, {1800, 1.8, 0.2}, {3200, 1.6, 0.1}},
    {{115, 1.2, 0.55}, {230, 1.4, 0.35}, {420, 1.2, 0.25}, {1100, 1.4, 0.18}, {2400, 1.6, 0.25}, {4200, 1.4, 0.1}},
    {{115, 1.2, 0.55}, {230, 1.4, 0.35}, {420, 1.2, 0.25}, {1100, 1.4, 0.18}, {2400, 1.6, 0.25}, {4200, 1.4, 0.1}},
    {{240, 1.6, 0.4}, {520, 1.6, 0.3}, {1450, 1.6, 0.3}, {2600, 1.8, 0.28}, {3600, 2, 0.22}, {5200, 2, 0.1}},
    {{380, 2.2, 0.5}, {760, 2.2, 0.35}, {1500, 2, 0.22}, {2900, 2, 0.12}, {5000, 2, 0.06}, {8000, 2, 0.03}},
    {{620, 3, 0.6}, {1150, 3, 0.5}, {1900, 3, 0.4}, {3100, 3, 0.3}, {4600, 3, 0.2}, {7000, 3, 0.1}},
};

constexpr double ROOM_MS[8] = {29.7, 37.1, 41.1, 43.7, 53.3, 59.9, 67.7, 73.1};

// The state-variable band-pass; returns bp.
inline double svf_bp(double x, double g, double k, double& s1, double& s2) {
    // Solves the filter's delay-free loop in one step: hp = x - k*bp - lp, with bp = s1 + g*hp and
    // lp = s2 + g*bp, gives this quotient. At resonance the band-pass gain is 1/k, which is why
    // the callers multiply the result by k to bring the peak back to one.
    const double hp = (x - (k + g) * s1 - s2) / (1 + g * (k + g));
    const double bp = s1 + g * hp;
    s1 = bp + g * hp;
    const double lp = s2 + g * bp;
    s2 = lp + g * bp;
    return bp;
}

inline float line_at(const std::vector<float>& line, std::size_t mask, double pos) {
    // pos may be negative by less than the line's length.
    const double fl = std::floor(pos);
    const double f = pos - fl;
    // Masking the signed floor wraps negative positions too, which needs a power-of-two length.
    // With 1024 samples, pos = -1.25 has floor -2 and fraction 0.75, so it blends samples 1022 and
    // 1023, a quarter and three quarters.
    const auto i = static_cast<std::size_t>(static_cast<std::int64_t>(fl) & static_cast<std::int64_t>(mask));
    const float a = line[i], b = line[(i + 1) & mask];
    return static_cast<float>(a + f * (b - a));
}

// Phase of the four-point cubic read at fraction x, at angular frequency w.
double cubic_phase(double x, double w) {
    // The weights of the samples at -1, 0, 1 and 2, the same polynomials that `render_clav` reads
    // its line with; change one and the other must follow, or the Clav goes out of tune. An ideal
    // read would have phase zero here, so the angle returned is the cubic's own phase error. At x
    // = 0 the weights are 0, 1, 0, 0 and the error vanishes.
    const double c[4] = {-0.5 * x + x * x - 0.5 * x * x * x, 1 - 2.5 * x * x + 1.5 * x * x * x,
                         0.5 * x + 2 * x * x - 1.5 * x * x * x, -0.5 * x * x + 0.5 * x * x * x};
    std::complex<double> sum = 0;
    for (int j = -1; j <= 2; ++j) sum += c[j + 1] * std::polar(1.0, w * (j - x));
    return std::arg(sum);
}

// Also right below zero: -0.25 gives 0.75. It serves both for wrapping phases and for finding read
// fractions.
double frac(double x) { return x - std::floor(x); }

}  // namespace

// ------------------------------------------------------------- phasor banks

template <std::size_t Cap>
void Bank<Cap>::clear() {
    // Zeroes the seven arrays that the kernel reads. The rotation angles, decays and ids are used
    // only below `count`, so their old contents do no harm.
    count = 0;
    std::fill(std::begin(re), std::end(re), 0.0);
    std::fill(std::begin(im), std::end(im), 0.0);
    std::fill(std::begin(c), std::end(c), 0.0);
    std::fill(std::begin(s), std::end(s), 0.0);
    std::fill(std::begin(gl), std::end(gl), 0.0);
    std::fill(std::begin(grc), std::end(grc), 0.0);
    std::fill(std::begin(grs), std::end(grs), 0.0);
}

template <std::size_t Cap>
void Bank<Cap>::pad() {
    // The kernel is called with the count rounded up to a multiple of four, so the unused places
    // of the last group must be silent. With five oscillators, places 5 to 7 are zeroed. Every
    // change of `count` has to be followed by this call before the bank is rendered.
    const std::size_t end = std::min((count + 3) & ~std::size_t{3}, cap);
    for (std::size_t i = count; i < end; ++i) re[i] = im[i] = c[i] = s[i] = gl[i] = grc[i] = grs[i] = 0;
}

template <std::size_t Cap>
void Bank<Cap>::prune() {
    std::size_t i = 0;
    while (i < count) {
        // The limit is on the squared amplitude, so oscillators below roughly 3e-7 go. The last
        // one takes the freed place and `i` stays put, because the newcomer has not been tested
        // yet. This changes the order, which is why a restrike matches oscillators by `id` and not
        // by position.
        if (re[i] * re[i] + im[i] * im[i] < 1e-13) {
            const std::size_t last = --count;
            re[i] = re[last];
            im[i] = im[last];
            c[i] = c[last];
            s[i] = s[last];
            gl[i] = gl[last];
            grc[i] = grc[last];
            grs[i] = grs[last];
            w[i] = w[last];
            decay_open[i] = decay_open[last];
            decay_damped[i] = decay_damped[last];
            id[i] = id[last];
        } else {
            ++i;
        }
    }
    // Clears the places just vacated, which the rounded-up count may still cover.
    pad();
}

// The member bodies stand in this source file, so both bank sizes in use are instantiated here for
// the linker.
template struct Bank<osc_max>;
template struct Bank<12>;

// ------------------------------------------------------------- creation

BriskKeysState::BriskKeysState(std::uint32_t rate) : sample_rate(rate) {
    const double sr = rate;
    // Cleared before it is copied into each voice, so that the banks start as silence.
    Voice tmpl;
    tmpl.osc.clear();
    tmpl.knock.clear();
    voices.resize(voice_count, tmpl);
    // Long enough for a string of 13 Hz plus some margin: at 48 kHz, 3692 + 16 = 3708 samples,
    // rounded up to 4096 for the mask.
    const std::size_t wg_len = pow2_at_least(static_cast<std::size_t>(std::floor(sr / 13)) + 16);
    // Thirty milliseconds and a margin, 1504 samples at 48 kHz. `start_excitation` cuts its pulse
    // to this size instead of growing the buffer while audio runs.
    const std::size_t exc_len = static_cast<std::size_t>(std::floor(0.03 * sr)) + 64;
    for (Voice& v : voices) {
        v.wg.line.assign(wg_len, 0.0f);
        v.exc.assign(exc_len, 0.0f);
    }
    for (std::size_t i = 0; i < symp_count; ++i) {
        // One octave of strings from key 36, the first twelve 0.8 cents flat and the later ones as
        // much sharp. `sympathetic` feeds the first twelve from the left and the others from the
        // right, so the detuning also spreads the two sides. At 48 kHz the lowest has a period of
        // about 734 samples and a line of 1024.
        const double key = 36 + static_cast<double>(i % 12) + (i < 12 ? -0.008 : 0.008);
        Symp& s = symp_[i];
        s.period = sr / (440.0 * std::exp2((key - 69) / 12));
        s.line.assign(pow2_at_least(static_cast<std::size_t>(std::floor(s.period)) + 8), 0.0f);
    }
    const auto cn = static_cast<std::size_t>(std::floor(0.03 * sr));
    for (auto& c : chorus_) c.assign(cn <= 1 ? 1 : pow2_at_least(cn), 0.0f);
    for (std::size_t i = 0; i < 8; ++i)
        room_[i].assign(static_cast<std::size_t>(std::floor(ROOM_MS[i] * 0.001 * sr * 1.6)) + 8, 0.0f);
}

// ------------------------------------------------------------- events

void BriskKeysState::event(const midi::Ev& e, const BriskKeysParams& p) {
    switch (e.kind) {
        case midi::NOTE_ON: {
            // MIDI lets a note-on of velocity zero stand for a note-off, so it must not reach the
            // voice search.
            if (e.d2 == 0) {
                note_off(e.d1, p.mechanics);
                return;
            }
            // `process` skips rendering while idle, so a note has to wake the instrument before
            // its voice can sound.
            idle = false;
            ++serial;
            for (std::size_t i = 0; i < voices.size(); ++i) {
                const Voice& v = voices[i];
                // A key struck again while its voice still rings reuses that voice, so the string
                // keeps part of its motion. This needs the same model, since each engine keeps its
                // state elsewhere, and a voice that is not fading out for a steal or waiting to
                // start another note.
                if (v.active && v.note == e.d1 && v.start_state == 2 && v.gain_step >= 0 && v.model == p.model) {
                    start(i, e.d1, e.d2, p, true);
                    return;
                }
            }
            for (std::size_t i = 0; i < voices.size(); ++i) {
                if (!voices[i].active) {
                    start(i, e.d1, e.d2, p, false);
                    return;
                }
            }
            // Steal: quiet released voices first, the oldest among equals.
            std::size_t best = 0;
            double best_score = 0;
            for (std::size_t i = 0; i < voices.size(); ++i) {
                const Voice& v = voices[i];
                // The lowest score is taken. Fading voices rank last, then held ones, then louder
                // ones, with the serial breaking ties towards the oldest. A released voice at
                // level 0.1 scores about 100, while a silent held one scores a million, so the
                // released one goes.
                const double score = (v.gain_step < 0 ? 1e9 : 0) + (v.held ? 1e6 : 0) + 1000.0 * v.level +
                                     1e-6 * static_cast<double>(v.serial);
                if (i == 0 || score < best_score) {
                    best = i;
                    best_score = score;
                }
            }
            Voice& v = voices[best];
            // The old note fades over 3 ms, 144 samples at 48 kHz, to avoid a click. Meanwhile the
            // new note waits in the pending fields. `start_state` is 1 while it waits, 0 if it was
            // released before it began, and 2 when nothing is waiting; `run_voices` starts it once
            // the gain reaches zero.
            v.gain_step = -1.0 / (0.003 * sample_rate);
            v.pending_note = e.d1;
            v.pending_vel = e.d2;
            v.start_state = 1;
            return;
        }
        case midi::NOTE_OFF: note_off(e.d1, p.mechanics); return;
        case midi::PITCH_BEND:
            // Semitones as the event carries them: -2 .. just under +2 from the wheel.
            bend = std::isfinite(e.value) ? e.value : 0.0;
            return;
        case midi::CONTROLLER: {
            // Controller 1 is the modulation wheel, 64 the sustain pedal and 67 the soft pedal.
            // For both pedals, values from 64 up count as down. The soft pedal has no effect on
            // ringing notes, as it is read when a note starts.
            if (e.d1 == 1) {
                mod_wheel = e.d2 / 127.0;
            } else if (e.d1 == 67) {
                soft = e.d2 > 63;
            } else if (e.d1 == 64) {
                const bool down = e.d2 > 63;
                // Pedals may resend their position; without this test each repeat would add
                // another puff of mechanical noise.
                if (down == sustain) return;
                sustain = down;
                noise_target += 0.008 * clamp01(p.mechanics);
                noise_g = std::tan(PI * std::min(1300.0 / sample_rate, 0.49));
                noise_k = 1.25;
                for (Voice& v : voices) {
                    if (!v.active || v.start_state != 2) continue;
                    // Lifting the pedal drops the dampers on the notes whose keys are already up.
                    // Held keys keep ringing, and so do notes without a damper.
                    if (!down && !v.held && !v.no_damper) damp(v);
                    // Pressing it again catches notes that are still dying away: string gain, loss
                    // and mode damping head back to their undamped targets. The piano bank needs
                    // no target, as it follows the `damped` flag.
                    if (down && v.damped) {
                        v.damped = false;
                        if (v.wg_count) {
                            v.wg.loop_gain_target = v.wg.loop_gain_open;
                            v.wg.loss_target = v.wg.loss_open;
                        }
                        v.mode_damp_target = 1;
                    }
                }
            }
            return;
        }
        case midi::ALL_NOTES_OFF:
            sustain = false;
            for (Voice& v : voices) {
                if (!v.active) continue;
                // The release ignores the pedal and even `no_damper`, so the Toy's rods and the
                // top piano strings are damped as well. A note still waiting behind a steal is
                // marked 0, so it starts already released.
                v.held = false;
                if (v.start_state != 2) v.start_state = 0;
                damp(v);
            }
            return;
        default: return;
    }
}

void BriskKeysState::damp(Voice& v) {
    v.damped = true;
    // The damper time in samples for a fall of 60 dB. `start_voice` sets a time of at least 0.03
    // s, so the divisions below are sound.
    const double T = sample_rate * v.damper_time;
    if (v.wg_count) {
        // The string loses level once per trip round the loop, so its gain covers `delay` samples
        // at a time: a delay of 100 and T of 4800 give 10^-0.0625, about 0.87. The higher loss
        // also darkens the tone. Both are targets that the renderer glides to, which avoids a
        // click.
        v.wg.loop_gain_target = std::pow(10.0, -3 * v.wg.delay / T);
        v.wg.loss_target = std::min(v.wg.loss_open + 0.35, 0.9);
    }
    // The modes decay on every sample, so their factor covers a single one and is multiplied onto
    // each mode's own decay.
    v.mode_damp_target = std::pow(10.0, -3 / T);
}

void BriskKeysState::note_off(std::uint8_t key, float mechanics) {
    bool damped_any = false;
    for (Voice& v : voices) {
        // The key came up before its stolen voice was free. The note still sounds, but
        // `run_voices` will release it as soon as it starts.
        if (v.start_state != 2 && v.pending_note == key) v.start_state = 0;
        if (!v.active || v.note != key || v.start_state != 2 || !v.held) continue;
        // With the pedal down the voice merely stops being held; the pedal's release damps it
        // later. The noise below is added once per key, however many voices it damped.
        v.held = false;
        if (!sustain && !v.no_damper) {
            damp(v);
            damped_any = true;
        }
    }
    if (damped_any) {
        const double m = clamp01(mechanics);
        noise_target += 0.012 * m;
        noise_g = std::tan(PI * std::min(700.0 / sample_rate, 0.49));
        noise_k = 0.8333333333333334;
        // The key's return thumps from zero (sine phase): set on the heard
        // part, it would step the output by its whole size at once.
        thump_re += 0.01 * m;
    }
}

// ------------------------------------------------------------- note start

namespace {

// An oscillator's rotation per sample, open, at the bend factor Bn.
template <class B>
[[gnu::always_inline]] inline void set_rotation(B& bank, std::size_t i, double Bn) {
    // A complex factor whose angle is the bent frequency and whose length is the per-sample decay.
    // One multiplication per sample then both turns and shrinks the oscillator.
    bank.c[i] = bank.decay_open[i] * std::cos(Bn * bank.w[i]);
    bank.s[i] = bank.decay_open[i] * std::sin(Bn * bank.w[i]);
}

}  // namespace

void BriskKeysState::start_reset(Voice& v, bool retrigger) {
    if (retrigger) {
        // A restrike keeps 55 percent of the motion in the line and modes, and the new blow adds
        // to it. The piano's oscillators get the same share in `piano_oscillators`, as their bank
        // is rebuilt. A fresh note must start from zeros, or it would sound remnants of whatever
        // the voice played before.
        if (v.wg_count)
            for (float& x : v.wg.line) x *= 0.55f;
        for (std::size_t i = 0; i < v.mode_count; ++i) {
            v.modes[i].re *= 0.55;
            v.modes[i].im *= 0.55;
        }
    } else {
        std::fill(v.wg.line.begin(), v.wg.line.end(), 0.0f);
        v.wg.ap.fill(0);
        v.wg.lp = 0;
        v.modes.fill(Resonator{});
        v.dc_x1 = v.dc_y1 = 0;
    }
}

void BriskKeysState::start_voice(Voice& v, std::uint8_t key, const BriskKeysParams& p, Model model, bool piano) {
    const double k = key;
    v.active = v.held = true;
    v.damped = false;
    v.note = key;
    v.serial = serial;
    v.model = model;
    v.gain = 1;
    v.gain_step = 0;
    v.mode_damp = v.mode_damp_target = 1;
    v.start_state = 2;
    v.quiet_blocks = 0;
    v.flash = 1;
    v.exc_pos = 0;
    // Such notes ring on after the key is up; both `note_off` and the pedal check this flag.
    v.no_damper = (piano && k > 88) || model == Model::Toy;
    const double q = clamp01(p.damper);
    // From key 64 up, the default damper of 0.25 gives 0.9 * 0.0625 + 0.05, about 0.106 s. Lower
    // keys take longer, up to double at key 24 and below, and the Clav needs 0.6 of the time.
    v.damper_time = (1 + clamp01((64 - k) / 40)) * (0.9 * q * q + 0.05) * (model == Model::Clav ? 0.6 : 1.0);
    const double width = clamp01(p.width);
    // An equal-power pan by key. Key 64, or a width of zero, gives PI/4 and the same gain of 0.707
    // on both sides; at full width, key 104 and above reach 1.75 * PI/4, about 0.19 left and 0.98
    // right.
    const double angle = (1 + clampd((k - 64) / 40, -1, 1) * width * 0.75) * PI / 4;
    v.pan_l = static_cast<float>(std::cos(angle));
    v.pan_r = static_cast<float>(std::sin(angle));

}

void BriskKeysState::start_excitation(Voice& v, const BriskKeysParams& p, const HammerShape& h, Model model,
                                      bool piano, double f0, double m, double pfrac) {
    const double sr = sample_rate;
    const bool struck_string = piano || model == Model::Clav;
    // At least two samples of contact, so that a very short one still leaves a time scale to
    // divide by.
    const double nc = std::max(sr * h.contact_ms / 1000, 2.0);
    const double tau = nc / 3.5;
    const double qd = m * pfrac;
    // The pulse x * exp(1 - x) peaks at 1 when x = 1, that is after tau samples. Cutting at 2.5
    // contacts, or 8.75 tau, leaves a step of about 0.004. A 2 ms contact at 48 kHz gives nc = 96,
    // tau of about 27 and a length of 240.
    const auto pulse_len = static_cast<std::size_t>(std::floor(2.5 * nc));
    // A string needs room for the delayed copy subtracted below, and the few extra samples cover
    // its rounding. The total is then cut to the buffer, which bounds every loop that follows.
    std::size_t n = pulse_len + (struck_string ? static_cast<std::size_t>(std::floor(qd)) : 0) + 6;
    n = std::min(n, v.exc.size());
    float* exc = v.exc.data();
    std::fill(exc, exc + n, 0.0f);
    for (std::size_t i = 0; i < std::min(pulse_len + 2, n); ++i) {
        const double x = static_cast<double>(i) / tau;
        exc[i] += static_cast<float>(x * std::exp(1 - x));
    }
    if (h.knock > 0) {
        // The knock is a pulse five times shorter that begins at 0.6 tau, before the main one
        // peaks. The floor of 0.6 samples keeps it from collapsing at low rates or short contacts.
        const double a = std::max(0.2 * tau, 0.6);
        const auto from = static_cast<std::size_t>(std::floor(0.6 * tau));
        for (std::size_t i = 0; i <= static_cast<std::size_t>(std::floor(9 * a)); ++i) {
            const std::size_t j = from + i;
            if (j >= n) break;
            const double x = static_cast<double>(i) / a;
            exc[j] += static_cast<float>(1.8 * h.knock * x * std::exp(1 - x));
        }
    }
    if (struck_string) {
        const auto Q = static_cast<std::size_t>(std::floor(qd));
        const double ph = qd - std::floor(qd);
        // Subtracts a copy delayed by `qd` samples, which weakens the harmonics with a node at the
        // strike point. The loop runs from the end so that the earlier samples it reads are still
        // unaltered; forwards, it would feed back on itself. For qd = 10.25 it subtracts 0.75 of
        // the sample 10 back and 0.25 of the one 11 back.
        for (std::size_t i = n; i-- > 0;) {
            const double a = i >= Q ? exc[i - Q] : 0.0;
            const double b = i >= Q + 1 ? exc[i - Q - 1] : 0.0;
            exc[i] -= static_cast<float>((1 - ph) * a + ph * b);
        }
    }
    {
        double g = h.loudness * 0.22 * (model == Model::Clav ? 0.62 : 1.0);
        if (struck_string) {
            double e2 = 0;
            for (std::size_t i = 0; i < n; ++i) e2 += static_cast<double>(exc[i]) * exc[i];
            // Levels by the pulse's energy per period, so that hardness and strike point change
            // the colour more than the loudness. The tiny floor covers a pulse that has cancelled
            // to nothing.
            g *= 0.7071067811865476 * std::sqrt(m / std::max(e2, 1e-12));
        } else {
            // A resonator answers mainly to the pulse's content at its own pitch, so the level is
            // divided by the magnitude of that one Fourier term. A longer, duller pulse therefore
            // does not make the fundamental quieter.
            const double w = TWO_PI * f0 / sr;
            double cr = 0, ci = 0;
            for (std::size_t i = 0; i < n; ++i) {
                cr += exc[i] * std::cos(w * i);
                ci -= exc[i] * std::sin(w * i);
            }
            g /= std::max(std::hypot(cr, ci), 1e-9);
        }
        for (std::size_t i = 0; i < n; ++i) exc[i] = static_cast<float>(exc[i] * g);
        v.exc_len = n;
    }
}

void BriskKeysState::start_noise(const BriskKeysParams& p, const HammerShape& h, Model model, bool piano, double r4) {
    const double sr = sample_rate;
    const double F = clamp01(p.mechanics);
    double fn = 1800, an = 0.012;
    if (piano) {
        fn = 2400;
    } else if (model == Model::Clav) {
        fn = 3200;
        an = 0.05;
    } else if (model == Model::Toy) {
        fn = 3800;
        an = 0.06;
    }
    // Added to whatever noise is still sounding, so the notes of a chord build up. The other
    // models keep a share of 0.3 that does not depend on loudness, so their action is heard on
    // soft notes too. The filter is shared, and its pitch follows the latest note.
    noise_target += (piano ? h.loudness : 0.7 * h.loudness + 0.3) * F * an;
    noise_g = std::tan(PI * std::min((1 + 0.1 * r4) * fn / sr, 0.49));
    noise_k = 1;
    thump_im += h.loudness * F * (piano ? 0.05 : 0.02);
}

void BriskKeysState::piano_oscillators(Voice& v, const BriskKeysParams& p, Model model, int strings,
                                       std::uint32_t& g, double k, double f0, double sv, const HammerShape& h,
                                       double pfrac, double Bn, bool retrigger) {
    const double sr = sample_rate;
    const double width = clamp01(p.width);
    PartialList list;
    // Draws from `g` before the loop below does, so the order of these calls decides every random
    // value that follows.
    piano_partials(p, model, strings, g, k, f0, sr, sv, h.hardness, pfrac, list);
    double e2 = 0;
    for (std::size_t i = 0; i < list.count; ++i) e2 += 0.5 * list.items[i].level * list.items[i].level;
    // Scales the whole set to a fixed power, whatever its spectrum. A single partial of level 1
    // has e2 = 0.5, so A is 0.11 * loudness / 0.707 and its effective value comes to 0.11 *
    // loudness.
    const double A = 0.11 * h.loudness / std::sqrt(std::max(e2, 1e-12));
    std::size_t kept = 0;
    // The new note is written into the same bank, so what still rings is copied aside first. The
    // ids go along because pruning may have reordered or dropped oscillators.
    if (retrigger) {
        kept = v.osc.count;
        std::copy_n(v.osc.id, kept, keep_id_.begin());
        std::copy_n(v.osc.re, kept, keep_re_.begin());
        std::copy_n(v.osc.im, kept, keep_im_.begin());
    }
    Bank<osc_max>& b = v.osc;
    b.count = 0;
    // Each partial takes two places, prompt sound and aftersound, so the loop stops while both
    // still fit.
    for (std::size_t pi = 0; pi < list.count && b.count + 2 <= osc_max; ++pi) {
        const PianoPartial& pp = list.items[pi];
        const double r1 = unit(g), r2 = unit(g), r3 = unit(g), r4b = unit(g);
        const double theta = TWO_PI * r1;
        // A phase offset for the right side that grows with frequency, next to small random gains
        // for each side. With a width of zero, phi is 0 and both gains are 1, so the bank is mono.
        const double phi = TWO_PI * pp.freq * 0.21 * width * (2 * r2 - 1) / 343;
        const double gl = 1 + 0.22 * width * (2 * r3 - 1), gr = 1 + 0.22 * width * (2 * r4b - 1);
        for (int part = 0; part < 2; ++part) {
            const std::size_t i = b.count++;
            const bool after = part == 1;
            const double freq = after ? pp.freq * std::exp2(pp.detune_cents / 1200) : pp.freq;
            const double t_open = after ? pp.slow : pp.fast;
            const double t_damped = after ? pp.damped_slow : pp.damped_fast;
            // The factor per sample that falls by 60 dB over the given time: for one second at 48
            // kHz, 48000 steps of it multiply to 0.001. The floors keep a zero time from dividing
            // by zero.
            b.decay_open[i] = std::pow(10.0, -3 / (sr * std::max(t_open, 0.01)));
            b.decay_damped[i] = std::pow(10.0, -3 / (sr * std::max(t_damped, 0.005)));
            // The two parts share the amplitude and start at the same phase, so together they
            // begin at the partial's full level. Their slight detuning then makes them beat while
            // the prompt one dies away.
            const double amp = A * pp.level * (after ? pp.mix : 1 - pp.mix);
            b.re[i] = amp * std::cos(theta);
            b.im[i] = amp * std::sin(theta);
            b.w[i] = TWO_PI * freq / sr;
            set_rotation(b, i, Bn);
            b.gl[i] = gl;
            b.grc[i] = gr * std::cos(phi);
            b.grs[i] = gr * std::sin(phi);
            // Even for the prompt sound, odd for the aftersound of partial `pi`. A later restrike
            // finds its counterpart by this number.
            b.id[i] = static_cast<std::uint16_t>(2 * pi + (after ? 1 : 0));
        }
    }
    b.pad();
    if (retrigger) {
        // Adds 55 percent of the old motion to the oscillator with the same id. Ids are unique
        // within a bank, so the inner search stops at the first match; oscillators that have
        // already faded out have none and start from the new blow alone.
        for (std::size_t i = 0; i < b.count; ++i)
            for (std::size_t j = 0; j < kept; ++j)
                if (keep_id_[j] == b.id[i]) {
                    b.re[i] += 0.55 * keep_re_[j];
                    b.im[i] += 0.55 * keep_im_[j];
                    break;
                }
    }
}

void BriskKeysState::knock_modes(Voice& v, std::uint8_t key, const BriskKeysParams& p, const HammerShape& h,
                                 double o, std::uint32_t& g, double Bn) {
    const double k = key;
    const double sr = sample_rate;
    const double width = clamp01(p.width);
    // The key bed and the action: a few short knock modes.
    Bank<12>& kb = v.knock;
    kb.count = 0;
    if (p.mechanics > 0) {
        // One at key 32 and below, zero from key 52 up: it blends in the heavier knock of the
        // bass.
        const double Hb = clamp01((52 - k) / 20);
        double lo = clampd(220 * std::exp2((k - 60) / 24), 150, 1500);
        lo = std::max(lo, 700 * Hb);
        double hi = clampd(1400 * std::exp2((k - 60) / 24), 2500, 5000);
        hi = std::max(hi, 2500 + 14000 * Hb * std::max(o - 0.62, 0.0));
        // Seeded by the key alone, so each key has its own knock that is the same on every strike.
        // The draws from `g` further down vary only its place in the stereo image.
        std::uint32_t kg = (static_cast<std::uint32_t>(key) << 12) ^ 0x51ED270Bu;
        double f[knock_max], t60[knock_max], weight[knock_max];
        double E = 0;
        for (std::size_t i = 0; i < knock_max; ++i) {
            const double s1 = unit(kg), s2 = unit(kg), s3 = unit(kg);
            // Even spread in pitch, not in hertz. At key 60 the range is 220 to 2500 Hz, and a
            // draw of 0.5 lands on their geometric mean, about 742 Hz.
            f[i] = lo * std::pow(hi / lo, s1);
            t60[i] = std::min(std::sqrt(400 / f[i]), 1.5) * 0.05 * (0.7 + 0.6 * s2) + 0.025;
            weight[i] = s3 + 0.5;
            // The energy of a decaying mode over its first 25 ms. 6.91 is the natural logarithm of
            // 1000, which turns a 60 dB time into a time constant; squaring the envelope doubles
            // the rate, hence 0.05.
            E += weight[i] * weight[i] * 0.5 * (t60[i] / 6.91) * 0.5 * (1 - std::exp(-0.05 * 6.91 / t60[i]));
        }
        // The knock's level against the tone, summed in decibels and turned into a power ratio. At
        // key 60 with o = 0.6 it is 8.46 - 21 - 0.16, about -12.7 dB, or 0.054.
        const double Lp = std::pow(10.0, (11 * clamp01((k - 40) / 26) - 21 - 3 * clamp01((k - 96) / 12) +
                                          8 * (o - 0.62) +
                                          Hb * (20 * std::max(o - 0.62, 0.0) - 90 * std::max(0.62 - o, 0.0))) /
                                             10);
        const double L0 = 0.11 * h.loudness;
        // Solves for the amplitude that gives the modes this power over the same 25 ms as in E. A
        // mechanics of 0.35 leaves it unchanged, and the power grows in proportion from there, up
        // to a factor of three.
        const double Ak =
            std::sqrt(L0 * L0 * 0.025 * Lp * std::min(static_cast<double>(p.mechanics) / 0.35, 3.0) /
                      std::max(E, 1e-12));
        for (std::size_t i = 0; i < knock_max; ++i) {
            if (f[i] > 0.45 * sr) break;
            const std::size_t j = kb.count++;
            kb.w[j] = TWO_PI * f[i] / sr;
            kb.decay_open[j] = kb.decay_damped[j] = std::pow(10.0, -3 / (sr * t60[i]));
            set_rotation(kb, j, Bn);
            kb.id[j] = static_cast<std::uint16_t>(1000 + i);
            const double r1 = unit(g), r2 = unit(g), r3 = unit(g);
            const double phi = TWO_PI * f[i] * 0.21 * width * (2 * r1 - 1) / 343;
            const double gr = 1 + 0.22 * width * (2 * r3 - 1);
            kb.gl[j] = 1 + 0.22 * width * (2 * r2 - 1);
            kb.grc[j] = gr * std::cos(phi);
            kb.grs[j] = gr * std::sin(phi);
            kb.re[j] = Ak * weight[i];
            kb.im[j] = 0;
        }
    }
    kb.pad();
}

void BriskKeysState::start_piano(Voice& v, std::uint8_t key, const BriskKeysParams& p, const HammerShape& h,
                                 Model model, double vel, double f0, double pfrac, double Bn, bool retrigger) {
    const double k = key;
    const double sr = sample_rate;
    // One string below key 29, two from 29 to 46, three above.
    const int strings = k < 29 ? 1 : (k > 46 ? 3 : 2);
    const double dyn = clamp01(p.dynamics);
    // Blends the velocity with a fixed 0.6: at dynamics 0 every strike counts as 0.6, at 1 the
    // velocity counts fully. A velocity of 0.5 at dynamics 0.6 gives 0.3 + 0.24 = 0.54.
    const double o = clamp01(vel * dyn + (1 - dyn) * 0.6);
    const double sv = o * (soft ? 0.75 : 1.0);
    // Mixes the note counter and the key, so repeated strikes differ while the same sequence of
    // notes draws the same values again.
    std::uint32_t g = static_cast<std::uint32_t>(serial * 0x9E3779B1ull) ^ (static_cast<std::uint32_t>(key) << 8) ^
                      0x9E3779B9u;
    piano_oscillators(v, p, model, strings, g, k, f0, sv, h, pfrac, Bn, retrigger);
    knock_modes(v, key, p, h, o, g, Bn);
    // Matches the rotations just set, which are undamped and at the current bend. `render_piano`
    // compares against these two values and would otherwise recompute the bank at once.
    v.damp_blend = 0;
    v.bend_factor = Bn;
    // The counts tell `render_voice` which engine to run. With the lengths of the excitation at
    // zero as well, a bank that has been pruned empty counts as finished and the voice can be
    // freed.
    v.wg_count = 0;
    v.mode_count = 0;
    v.exc_len = v.exc_pos = 0;
    // The onset: faster in the treble, for harder hammers and louder notes.
    const double K = clamp01((k - 21) / 87);
    const double Kp = 2.3 + 0.7 * K;
    const double z = std::pow((5.7 * std::pow(o, 1.2) + 0.3) * 0.5, -(Kp - 1) / (Kp + 1));
    // A fresh note fades in from silence. A restrike starts at 0.6, where the fade curve is
    // already at about 0.65, so the ringing string does not drop out.
    v.fade = v.attack = retrigger ? 0.6 : 0.0;
    v.fade_step = 1 / std::max(sr * 0.004 * std::pow(0.1125, K) * (1.35 - 0.7 * h.hardness) * z * 0.6, 4.0);
    // The slower swell lasts two and a half periods, held between 3 and 45 ms: 5.7 ms at 440 Hz,
    // while the lowest notes meet the upper limit.
    v.attack_step = 1 / (sr * clampd(2.5 / f0, 0.003, 0.045));
}

void BriskKeysState::start_clav(Voice& v, const BriskKeysParams& p, double k, double f0, double m, double rb,
                                bool retrigger) {
    const double sr = sample_rate;
    const double w = TWO_PI * f0 / sr;
    const double D = (0.4 * 0.42 * clamp01(p.stiffness) + 0.06) * (1 + 0.4 * clamp01((48 - k) / 27));
    v.dispersion = -D;
    const double a = v.dispersion;
    // Phase delay of one allpass section at the fundamental.
    const double d_ap =
        (std::atan2(std::sin(w), std::cos(w) + a) - std::atan2(a * std::sin(w), 1 + a * std::cos(w))) / w;
    // As many sections as fit into 35 percent of the period, six at most, so that high notes keep
    // enough of the loop for the delay line itself.
    v.allpass_count =
        std::fabs(D) < 1e-4 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(std::floor(0.35 * m / std::max(d_ap, 0.001))), 6);
    // Between 5 percent of the period with the pickup control at 1 and 18 percent at 0.
    // `render_clav` subtracts the string read at this distance, which hollows out the harmonics
    // accordingly.
    v.pickup_delay = m * (0.05 + 0.13 * (1 - clamp01(p.pickup)));
    v.period = m;
    const double lam = 0.035 * m / (m + 50);
    const double d_lp = std::atan2(lam * std::sin(w), 1 - lam * std::cos(w)) / w;
    // What the line has to supply once the loss filter and the allpasses have taken their share of
    // the period; leaving these out would make the note flat.
    const double G = m - d_lp - static_cast<double>(v.allpass_count) * d_ap;
    double x = frac(-G);
    // The cubic read adds a delay that depends on its fraction, and the fraction depends on the
    // delay. The few rounds settle the two against each other. The minus sign is there because the
    // renderer reads at write - delay.
    for (int i = 0; i < 3; ++i) x = frac(-(G + cubic_phase(x, w) / w));
    const double L = static_cast<double>(v.wg.line.size());
    // The cubic reaches two samples past its base. At a delay of 2.5 the base is write - 3, so the
    // newest sample touched is write - 1, which is already written. The upper limit keeps the read
    // clear of the write position from the other side.
    v.wg.delay = clampd(G + cubic_phase(x, w) / w, 2.5, L - 8);
    const double T = std::max(2.2 * (0.3 + 1.4 * clamp01(p.decay)) * std::exp(-0.02 * (k - 36)), 0.01);
    // The gain for one trip round the loop that gives a fall of 60 dB in T seconds. The cap just
    // below one ensures that the string always decays.
    const double g = std::min(std::pow(10.0, -3 * v.wg.delay / (sr * T)), 0.99995);
    v.wg.loop_gain_open = v.wg.loop_gain_target = g;
    v.wg.loss_open = v.wg.loss_target = lam;
    // A fresh note takes its gain and loss at once; a restrike glides to them from where the
    // ringing string is.
    if (!retrigger) {
        v.wg.loop_gain = g;
        v.wg.loss = lam;
    }
    v.wg.exc_gain = 1 + 0.06 * rb;
    v.wg_count = 1;
    v.mode_count = 0;
}

void BriskKeysState::start_modes(Voice& v, const BriskKeysParams& p, Model model, double k, double f0, double ra,
                                 double rb, double rc) {
    const double sr = sample_rate;
    const ModeList modes = mode_list(model, p, {ra, rb, rc}, k);
    v.mode_count = 0;
    for (std::size_t i = 0; i < modes.count; ++i) {
        const Mode& md = modes.items[i];
        // Modes close to half the sample rate are dropped, and those kept are packed together, so
        // high notes may have fewer. The motion in `re` and `im` is not touched here:
        // `start_reset` has already cleared it or kept a share.
        if (f0 * md.ratio > 0.45 * sr) continue;
        Resonator& r = v.modes[v.mode_count++];
        r.w = TWO_PI * f0 * md.ratio / sr;
        r.decay = std::pow(10.0, -3 / (sr * std::max(md.decay, 0.005)));
        r.amp = md.level;
        r.c = r.decay * std::cos(r.w);
        r.s = r.decay * std::sin(r.w);
    }
    // `norm` is the slope of the pickup curve at rest, so quiet notes pass at unit gain and more
    // bark adds distortion first of all. For the Tine, bark 0.3 and pickup 0.5 give a drive of
    // 4.2, a bias of 1 and a norm of 4.2 * 2 / 4 = 2.1. The Reed's curve has the drive itself as
    // its slope.
    const double b = clamp01(p.bark), qq = 1 - clamp01(p.pickup);
    if (model == Model::Reed) {
        v.drive = 9 * b + 1.4;
        v.bias = 0.9 * qq + 0.25;
        v.norm = v.drive;
    } else if (model == Model::Tine) {
        v.drive = 9 * b + 1.5;
        v.bias = 1.3 * qq + 0.35;
        v.norm = v.drive * 2 * v.bias / std::pow(1 + v.bias * v.bias, 2);
    } else {
        v.drive = 1;
        v.bias = 0;
        v.norm = 1;
    }
    v.wg_count = 0;
}

void BriskKeysState::start(std::size_t vi, std::uint8_t key, std::uint8_t velocity, const BriskKeysParams& p,
                           bool retrigger) {
    Voice& v = voices[vi];
    const double k = key;
    const double vel = std::min(velocity / 127.0, 1.0);
    const Model model = p.model;
    const bool piano = is_piano(model);
    const double sr = sample_rate;
    // Drawn for every model, used or not, so the shared generator advances by the same four steps
    // on each start.
    const double ra = bipolar(rng), rb = bipolar(rng), rc = bipolar(rng), r4 = unit(rng);
    const HammerShape h = hammer(p, soft, k, vel);
    double f0 = 440.0 * std::exp2((k - 69) / 12);
    if (piano) {
        // Stretches the piano's tuning away from key 64, flat below and sharp above, growing with
        // the square of the distance. With stretch 0.5, key 108 has R = 1 and is 9 cents sharp.
        const double R = (k - 64) / 44;
        const double cents = 18 * clamp01(p.stretch) * clampd(R, -1.2, 1.2) * std::min(std::fabs(R), 1.2);
        f0 *= std::exp2(cents / 1200);
    }
    // What rings on from the note before, or a clean start.
    start_reset(v, retrigger);
    // Comes after the reset, which still needs the counts of the previous note to know what to
    // keep.
    start_voice(v, key, p, model, piano);

    // The excitation: the hammer's pulse, its knock and the strike-point comb.
    const double m = sr / f0;
    // The strike point as a fraction of the string, 0.06 to 0.18 on a piano and 0.02 more on the
    // Clav, shifted by up to 3 percent at random so that repeated notes are not identical.
    const double pfrac = (1 + 0.03 * ra) * ((model == Model::Clav ? 0.08 : 0.06) + 0.12 * clamp01(p.strike));
    start_excitation(v, p, h, model, piano, f0, m, pfrac);

    // Action noise and the key bed's thump.
    start_noise(p, h, model, piano, r4);

    const double Bn = std::exp2(bend / 12);
    if (piano) {
        start_piano(v, key, p, h, model, vel, f0, pfrac, Bn, retrigger);
        return;
    }

    // `render_voice` looks at the oscillator count first, so oscillators left from a piano note
    // would hide the engine started here.
    v.osc.count = 0;
    v.osc.pad();
    v.knock.count = 0;
    v.knock.pad();
    if (model == Model::Clav) {
        start_clav(v, p, k, f0, m, rb, retrigger);
        return;
    }

    // Tine, reed, bar and rod.
    start_modes(v, p, model, k, f0, ra, rb, rc);
}

// ------------------------------------------------------------- rendering

struct BriskKeysState::Setup {
    double out_gain, fc, lo, hi, T, z, rho, thump_hz, trem_rate, room, chorus, phaser, lid, body, trem;
    std::uint64_t tail_frames;
};

void BriskKeysState::process(const BriskKeysParams& p, const midi::Ev* events, std::size_t event_count, float* left,
                             std::size_t nl, float* right, std::size_t nr) {
    // A null output or uneven lengths shrink the block, down to nothing if need be. The events are
    // still applied after the loop, so no note-off gets lost.
    const std::size_t frames = (left && right) ? std::min(nl, nr) : 0;
    const double sr = sample_rate;
    Setup set{};
    set.trem_rate = clampd(p.trem_rate, 0.1, 15);
    set.out_gain = 1.6 * std::pow(10.0, clampd(p.volume_db, -36, 12) / 20);
    set.lid = clamp01(p.lid);
    // From 1800 Hz with the lid closed to 20 kHz when open, in even steps of pitch.
    set.fc = 1800 * std::pow(100.0 / 9.0, set.lid);
    const double tone = clamp01(p.tone);
    // A tilt: at 0.5 both gains are one, and at tone 1 the lows are halved and the highs doubled,
    // about 6 dB each way.
    set.lo = std::pow(10.0, -0.6 * (tone - 0.5));
    set.hi = std::pow(10.0, 0.6 * (tone - 0.5));
    const double size = clamp01(p.size);
    set.T = 0.5 + 0.6 * size + 3.2 * size * size;
    set.z = size + 0.5;
    set.rho = is_piano(p.model) ? clamp01(p.resonance) : 0.0;
    set.room = clamp01(p.room);
    set.chorus = clamp01(p.chorus);
    set.phaser = clamp01(p.phaser);
    set.body = clamp01(p.body);
    set.trem = clamp01(p.trem);
    // How long the effects may ring after the last voice. With the default piano, T = 0.5 + 0.3 +
    // 0.8 = 1.6, so the tail is 4 + 1.9 = 5.9 seconds.
    const double tail = (set.rho > 0 ? 4.0 : 0.0) + (set.room > 0 ? set.T + 0.3 : 0.3);
    set.tail_frames = static_cast<std::uint64_t>(std::floor(tail * sr));
    set.thump_hz = is_piano(p.model) ? 70 : 110;
    bark_ = clamp01(p.bark);

    std::size_t ei = 0;
    std::size_t pos = 0;
    while (pos < frames) {
        while (ei < event_count && events[ei].offset <= pos) event(events[ei++], p);
        std::size_t end = std::min(pos + sub_block, frames);
        // Stops the stretch at the next event so that it acts on its exact sample. The lower bound
        // of pos + 1 guarantees progress. The events have to come in order of offset, since the
        // loop looks only at the next one.
        if (ei < event_count) end = std::min<std::uint64_t>(end, std::max<std::uint64_t>(events[ei].offset, pos + 1));
        if (!idle) render(p, set, left + pos, right + pos, end - pos);
        pos = end;
    }
    while (ei < event_count) event(events[ei++], p);
    build_lights();
    for (std::size_t i = 0; i < 128; ++i) SHOWN[i].store(lights[i], std::memory_order_relaxed);
    PEDAL.store(sustain ? 1 : 0, std::memory_order_relaxed);
}

void BriskKeysState::build_lights() {
    lights.fill(0);
    for (const Voice& v : voices) {
        if (!v.active) continue;
        std::uint16_t& e = lights[v.note & 127];
        const auto bright = static_cast<std::uint16_t>(std::floor(std::min(5.0f * v.level, 1.0f) * 255));
        // Two voices can share a key, for instance after a model change; the brighter one sets the
        // low byte, while the flags of both are combined. A level of 0.1 gives a brightness of
        // 127, and 0.2 or more gives 255.
        e = static_cast<std::uint16_t>((e & 0xFF00) | std::max<std::uint16_t>(e & 0xFF, bright));
        if (v.held) e |= light_held;
        if (v.damped) e |= light_damped;
        // `flash` begins at 1 and shrinks by a fifth per sub-block, so the mark stays for seven of
        // them.
        if (v.flash > 0.2f) e |= light_struck;
    }
}

void BriskKeysState::free_voice(Voice& v) {
    v.active = false;
    std::fill(v.wg.line.begin(), v.wg.line.end(), 0.0f);
    v.wg.ap.fill(0);
    v.wg.lp = 0;
    v.wg_count = 0;
    v.osc.count = 0;
    v.osc.pad();
    v.knock.count = 0;
    v.knock.pad();
    v.modes.fill(Resonator{});
    v.mode_count = 0;
}

void BriskKeysState::go_idle() {
    // Everything that could still sound is zeroed, so the next note starts from silence although
    // rendering was skipped in between.
    idle = true;
    for (auto& c : chorus_) std::fill(c.begin(), c.end(), 0.0f);
    for (auto& r : room_) std::fill(r.begin(), r.end(), 0.0f);
    room_z_.fill(0);
    for (Symp& s : symp_) {
        std::fill(s.line.begin(), s.line.end(), 0.0f);
        s.y = 0;
    }
    symp_ul = symp_ur = 0;
    for (auto& ch : body_)
        for (Stage& s : ch) s.s1 = s.s2 = 0;
    lid_.fill(0);
    tone_lo_.fill(0);
    dc_x1_.fill(0);
    dc_y1_.fill(0);
    ph_fb_.fill(0);
    for (auto& a : ph_) a.fill(0);
    noise_target = noise_level = noise_s1 = noise_s2 = 0;
    thump_re = thump_im = 0;
    // One past the last model, so `follow_body_model` finds a mismatch and loads its filters
    // afresh on the next render.
    body_model = 7;
}

// What the sub-block's effects run with, worked out once per sub-block.
struct BriskKeysState::Coefs {
    double a_lid, a_tone, a_noise, a_ph;
    std::array<std::size_t, 8> rd;
    std::array<double, 8> rg;
    double symp_a, depth, motion_step, room_damp;
    std::size_t chorus_mask;
};

bool BriskKeysState::run_voices(const BriskKeysParams& p, std::size_t n, double B) {
    bool any_active = false;
    for (std::size_t vi = 0; vi < voices.size(); ++vi) {
        Voice& v = voices[vi];
        if (!v.active) continue;
        render_voice(v, n, B);
        // After the sub-block: the voice's level, its steal fade, its end.
        v.flash *= 0.8f;
        if (v.gain_step < 0 && v.gain <= 0) {
            // The fade has ended. If a note is waiting, it is queued and started after the loop;
            // otherwise the voice is freed. The state is set back to 2 first, so the voice no
            // longer counts as waiting.
            const std::uint8_t was = v.start_state;
            v.start_state = 2;
            if (was == 2) {
                free_voice(v);
            } else if (queued_count_ < queued_.size()) {
                queued_[queued_count_++] = {static_cast<std::uint8_t>(vi), v.pending_note, v.pending_vel, was};
            }
        } else if (!v.held && v.exc_pos >= v.exc_len && v.level < 2e-5f) {
            // A released voice has to stay below the level for four sub-blocks in a row, as a slow
            // wave can be near zero in a short one. Any louder stretch resets the count.
            if (++v.quiet_blocks > 3) free_voice(v);
        } else {
            v.quiet_blocks = 0;
        }
    }
    for (std::size_t q = 0; q < queued_count_; ++q) {
        const Queued& qn = queued_[q];
        start(qn.voice, qn.note, qn.vel, p, false);
        // `start` marks the voice as held, so a key that came up during the wait is released here,
        // after it. With the pedal down the note rings on.
        if (qn.state == 0) {
            Voice& v = voices[qn.voice];
            v.held = false;
            if (!sustain && !v.no_damper) damp(v);
        }
    }
    // Counted after the queue has run, so a note that has just started keeps the instrument awake.
    for (const Voice& v : voices) any_active |= v.active;
    return any_active;
}

void BriskKeysState::follow_body_model(const BriskKeysParams& p) {
    const double sr = sample_rate;
    const auto model_index = static_cast<std::uint8_t>(std::min<std::size_t>(static_cast<std::size_t>(p.model), 6));
    // The tangents are worked out only when the model changes. The filter states are left alone,
    // so a change while notes ring does not cut the sound.
    if (body_model != model_index) {
        for (auto& ch : body_)
            for (std::size_t j = 0; j < 6; ++j) {
                const BodyRes& r = BODY_TABLE[model_index][j];
                ch[j].g = std::tan(PI * std::min(r.f / sr, 0.49));
                ch[j].k = 1 / std::max(r.q, 0.1);
            }
        for (std::size_t j = 0; j < 6; ++j) body_gain_[j] = BODY_TABLE[model_index][j].g;
        body_model = model_index;
    }
}

BriskKeysState::Coefs BriskKeysState::coefs(const Setup& set) {
    const double sr = sample_rate;
    Coefs k;
    k.a_lid = std::exp(-TWO_PI * std::min(set.fc, 0.45 * sr) / sr);
    k.a_tone = std::exp(-TWO_PI * 700 / sr);
    // With the pedal down the strings ring for 40 seconds, otherwise they are nearly mute. The
    // feedback is per trip round each line, so it depends on the string's period.
    const double symp_t60 = sustain ? 40 : 0.25;
    for (Symp& s : symp_) s.feedback = std::pow(10.0, -3 * s.period / (sr * symp_t60));
    k.a_noise = std::exp(-1 / (0.025 * sr));
    {
        const double r = std::exp(-1 / (0.03 * sr));
        thump_c = r * std::cos(TWO_PI * set.thump_hz / sr);
        thump_s = r * std::sin(TWO_PI * set.thump_hz / sr);
    }
    // The phaser's corner sweeps from 250 to 2250 Hz, evenly in pitch, and is then turned into the
    // allpass coefficient.
    const double pt = std::tan(PI * 250 * std::pow(9.0, 0.5 + 0.5 * std::sin(TWO_PI * phaser_phase)) / sr);
    k.a_ph = (pt - 1) / (pt + 1);
    for (std::size_t i = 0; i < 8; ++i) {
        const double L = ROOM_MS[i] / 1000;
        // At 48 kHz and medium size, z is 1 and the first line reads 1425 samples back. The gain
        // below gives each line the same fall over T seconds although their lengths differ: 10^(-3
        // * 0.0297 / 1.6), about 0.88, for this one.
        const auto d = static_cast<std::size_t>(std::floor(sr * set.z * L));
        const std::size_t len = room_[i].size();
        k.rd[i] = std::min(d, len - 2);
        k.rg[i] = std::pow(10.0, -3 * set.z * L / set.T);
    }
    k.symp_a = 1 - std::exp(-TWO_PI * 500 / sr);
    k.depth = std::min(0.6 * mod_wheel + set.trem, 1.0);
    k.motion_step = set.trem_rate / sr;
    k.room_damp = 0.65 + 0.2 * set.lid;
    k.chorus_mask = chorus_[0].size() - 1;
    return k;
}

void BriskKeysState::sympathetic(double& L, double& R, const Setup& set, double symp_a) {
    // The drive to the strings is low-passed and mostly from its own side, with a fifth from the
    // other.
    symp_ul += symp_a * (0.8 * L + 0.2 * R - symp_ul);
    symp_ur += symp_a * (0.2 * L + 0.8 * R - symp_ur);
    const double el = 0.045 * set.rho * symp_ul, er = 0.045 * set.rho * symp_ur;
    double tl = 0, tr = 0;
    for (std::size_t si = 0; si < symp_count; ++si) {
        Symp& s = symp_[si];
        const std::size_t mask = s.line.size() - 1;
        // Read before the write, one period back; `line_at` wraps the position when it is below
        // zero. The tap is smoothed, fed back into the line with the drive, and added to the
        // output unsmoothed.
        const double tap = line_at(s.line, mask, static_cast<double>(s.write) - s.period);
        s.y = 0.06 * s.y + 0.94 * tap;
        s.line[s.write] = static_cast<float>(s.y * s.feedback + (si < 12 ? el : er));
        s.write = (s.write + 1) & mask;
        (si < 12 ? tl : tr) += tap;
    }
    L += set.rho * tl;
    R += set.rho * tr;
}

double BriskKeysState::noise_thump(double a_noise) {
    double W = 0;
    if (noise_target > 1e-6 || noise_level > 1e-6) {
        // The level chases a target that itself decays with a time constant of 25 ms. Events only
        // raise the target, so the noise swells within a few samples and never starts with a step.
        noise_level += 0.15 * (noise_target - noise_level);
        noise_target *= a_noise;
        const double nz = bipolar(rng);
        W = noise_level * noise_k * svf_bp(nz, noise_g, noise_k, noise_s1, noise_s2);
    }
    // Needs the old real part for the line after it, so the new one waits in a temporary.
    const double tre = thump_re * thump_c - thump_im * thump_s;
    thump_im = thump_im * thump_c + thump_re * thump_s;
    thump_re = tre;
    return W + thump_im;
}

double BriskKeysState::body_tone(int c, double x, const Setup& set, const Coefs& k) {
    const double a_lid = k.a_lid, a_tone = k.a_tone, a_ph = k.a_ph;
    double bsum = 0;
    for (std::size_t j = 0; j < 6; ++j) {
        Stage& st = body_[c][j];
        bsum += body_gain_[j] * st.k * svf_bp(x, st.g, st.k, st.s1, st.s2);
    }
    // The lid is a one-pole low-pass over the dry sound plus the body's resonances, so closing it
    // dulls both.
    lid_[c] += (1 - a_lid) * (x + 1.4 * set.body * bsum - lid_[c]);
    tone_lo_[c] += (1 - a_tone) * (lid_[c] - tone_lo_[c]);
    // Splits the sound at 700 Hz into a low part and the rest, and weights each. With both gains
    // at one the two parts add up to the input again.
    const double xt = set.lo * tone_lo_[c] + set.hi * (lid_[c] - tone_lo_[c]);
    // Removes any constant offset, keeping nearly all else.
    double y = xt - dc_x1_[c] + 0.9995 * dc_y1_[c];
    dc_x1_[c] = xt;
    dc_y1_[c] = y;
    if (set.phaser > 0) {
        // Four allpass stages in a row, with the last output of the chain fed back on the next
        // sample. Mixing this with the direct sound makes the notches, deepest at full setting,
        // where both have equal weight.
        double in = y + 0.45 * ph_fb_[c];
        for (std::size_t j = 0; j < 4; ++j) {
            const double out = a_ph * in + ph_[c][j];
            ph_[c][j] = in - a_ph * out;
            in = out;
        }
        ph_fb_[c] = in;
        y = (1 - 0.5 * set.phaser) * y + 0.5 * set.phaser * in;
    }
    return y;
}

void BriskKeysState::motion(double& L, double& R, double depth, double motion_step, bool autopan) {
    if (depth > 0) {
        const double mo = std::sin(TWO_PI * motion_phase);
        if (autopan) {
            // Moves only the middle signal between the sides and keeps the difference. At rest the
            // angle is PI/4 and 1.414 * 0.707 is about one, so nothing changes; at full depth the
            // middle swings entirely to one side.
            const double th = (1 + depth * mo) * PI / 4;
            const double M = (L + R) / 2, S = (L - R) / 2;
            L = 1.414 * std::cos(th) * M + S;
            R = 1.414 * std::sin(th) * M - S;
        } else {
            // Plain tremolo: the gain moves between 1 and 1 - depth, so it never raises the level.
            const double f = 1 - 0.5 * depth * (mo + 1);
            L *= f;
            R *= f;
        }
    }
    motion_phase = frac(motion_phase + motion_step);
}

void BriskKeysState::chorus(double& L, double& R, const Setup& set, std::size_t chorus_mask) {
    const double sr = sample_rate;
    double io[2] = {L, R};
    for (int c = 0; c < 2; ++c) {
        auto& line = chorus_[c];
        line[chorus_write & chorus_mask] = static_cast<float>(io[c]);
        // A delay of 7 ms swinging by up to 2.5 ms. The right side runs a quarter of a cycle
        // ahead, which widens the sound.
        const double d = sr * (0.0025 * set.chorus * std::sin(TWO_PI * (chorus_phase + (c ? 0.25 : 0.0))) + 0.007);
        const double tap = line_at(line, chorus_mask, static_cast<double>(chorus_write & chorus_mask) - d);
        io[c] = (1 - 0.3 * set.chorus) * io[c] + 0.6 * set.chorus * tap;
    }
    L = io[0];
    R = io[1];
    chorus_write = (chorus_write + 1) & chorus_mask;
    chorus_phase = frac(chorus_phase + 0.6 / sr);
}

void BriskKeysState::room(double& L, double& R, const Setup& set, const Coefs& k) {
    const double S = (L + R) / 2;
    double y[8];
    for (std::size_t li = 0; li < 8; ++li) {
        const std::size_t len = room_[li].size();
        // Adding the length first keeps the unsigned difference from wrapping below zero. All
        // eight taps are read before any line is written, since each input needs all of them.
        const double tap = room_[li][(len + room_w_[li] - k.rd[li]) % len];
        room_z_[li] += k.room_damp * (tap - room_z_[li]);
        y[li] = k.rg[li] * room_z_[li];
    }
    // One over the square root of eight. With the sign pattern below it forms an orthogonal
    // matrix, which mixes the lines without adding or losing energy, so the decay is set by the
    // line gains and the damping alone.
    constexpr double hh = 0.3535534;
    const double in[8] = {
        S + hh * (y[0] + y[1] + y[2] + y[3] + y[4] + y[5] + y[6] + y[7]),
        hh * (y[0] - y[1] + y[2] - y[3] + y[4] - y[5] + y[6] - y[7]) - S,
        S + hh * (y[0] + y[1] - y[2] - y[3] + y[4] + y[5] - y[6] - y[7]),
        hh * (y[0] - y[1] - y[2] + y[3] + y[4] - y[5] - y[6] + y[7]) - S,
        S + hh * (y[0] + y[1] + y[2] + y[3] - y[4] - y[5] - y[6] - y[7]),
        hh * (y[0] - y[1] + y[2] - y[3] - y[4] + y[5] - y[6] + y[7]) - S,
        S + hh * (y[0] + y[1] - y[2] - y[3] - y[4] - y[5] + y[6] + y[7]),
        hh * (y[0] - y[1] - y[2] + y[3] - y[4] + y[5] + y[6] - y[7]) - S,
    };
    for (std::size_t li = 0; li < 8; ++li) {
        room_[li][room_w_[li]] = static_cast<float>(in[li]);
        room_w_[li] = (room_w_[li] + 1) % room_[li].size();
    }
    L += 0.55 * set.room * (y[0] + y[2] + y[4] + y[6]);
    R += 0.55 * set.room * (y[1] + y[3] + y[5] + y[7]);
}

void BriskKeysState::flush_states() {
    for (auto& chs : body_)
        for (Stage& s : chs) {
            s.s1 = flush(s.s1);
            s.s2 = flush(s.s2);
        }
    for (int c = 0; c < 2; ++c) {
        lid_[c] = flush(lid_[c]);
        tone_lo_[c] = flush(tone_lo_[c]);
        dc_x1_[c] = flush(dc_x1_[c]);
        dc_y1_[c] = flush(dc_y1_[c]);
        ph_fb_[c] = flush(ph_fb_[c]);
        for (double& s : ph_[c]) s = flush(s);
    }
    for (double& z : room_z_) z = flush(z);
    noise_s1 = flush(noise_s1);
    noise_s2 = flush(noise_s2);
    noise_level = flush(noise_level);
    if (std::fabs(thump_re) + std::fabs(thump_im) < 1e-20) thump_re = thump_im = 0;

}

void BriskKeysState::render(const BriskKeysParams& p, const Setup& set, float* left, float* right, std::size_t n) {
    const double B = std::exp2(bend / 12);
    std::fill_n(sum_l_.begin(), n, 0.0);
    std::fill_n(sum_r_.begin(), n, 0.0);
    queued_count_ = 0;
    // The voices, and the ends and steals after them.
    const bool any_active = run_voices(p, n, B);
    follow_body_model(p);

    // Coefficients of the sub-block, then the phaser's sweep steps on by it.
    const Coefs k = coefs(set);
    phaser_phase = frac(phaser_phase + static_cast<double>(n) * 0.32 / static_cast<double>(sample_rate));

    // Per sample: the sympathetic strings, noise and thump, body, lid, tone
    // and phaser, the motion, chorus and room.
    double peak = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double L = sum_l_[i], R = sum_r_[i];
        if (set.rho > 0) sympathetic(L, R, set, k.symp_a);
        const double added = noise_thump(k.a_noise);
        L += added;
        R += added;
        const double bl = body_tone(0, L, set, k);
        R = body_tone(1, R, set, k);
        L = bl;
        motion(L, R, k.depth, k.motion_step, p.autopan);
        if (set.chorus > 0) chorus(L, R, set, k.chorus_mask);
        if (set.room > 0) room(L, R, set, k);
        const double ol = set.out_gain * L, orr = set.out_gain * R;
        left[i] += static_cast<float>(ol);
        right[i] += static_cast<float>(orr);
        peak = std::max({peak, std::fabs(ol), std::fabs(orr)});
    }

    // Tiny states go to zero, so that they never turn denormal.
    flush_states();

    // Sleep after the tail.
    if (any_active || peak > 1e-6 || !(peak == peak)) {
        quiet_frames = 0;
    } else {
        quiet_frames += n;
        // Counts the frames in a row with no active voice and an output under the limit; a new
        // note or any louder output starts the count again.
        if (quiet_frames > set.tail_frames) go_idle();
    }
}

void BriskKeysState::render_voice(Voice& v, std::size_t n, double B) {
    // The counts choose the engine. If none has anything to play, the silent voice still steps its
    // gain, as a steal fade must reach zero before the waiting note can start. The peak taken
    // afterwards is what stealing, freeing and the key lights go by.
    std::fill_n(vl_.begin(), n, 0.0);
    std::fill_n(vr_.begin(), n, 0.0);
    if (v.osc.count > 0)
        render_piano(v, n, B);
    else if (v.wg_count > 0)
        render_clav(v, n, B);
    else if (v.mode_count > 0 || v.exc_pos < v.exc_len)
        render_modes(v, n, B);
    else
        for (std::size_t i = 0; i < n; ++i) v.gain = clampd(v.gain + v.gain_step, 0, 1);
    double peak = 0;
    for (std::size_t i = 0; i < n; ++i) {
        peak = std::max({peak, std::fabs(vl_[i]), std::fabs(vr_[i])});
        sum_l_[i] += v.pan_l * vl_[i];
        sum_r_[i] += v.pan_r * vr_[i];
    }
    v.level = static_cast<float>(peak);
}

void BriskKeysState::render_piano(Voice& v, std::size_t n, double B) {
    const double d = v.damped ? 1.0 : 0.0;
    // The sines and cosines are renewed only while the damper is moving or the bend has changed.
    // The damper closes 30 percent of the remaining way per sub-block (0.3, 0.51, 0.657), then
    // snaps to its end so that the work stops.
    if (std::fabs(v.damp_blend - d) > 1e-5 || std::fabs(B - v.bend_factor) > 1e-9) {
        v.damp_blend += 0.3 * (d - v.damp_blend);
        if (std::fabs(d - v.damp_blend) < 0.001) v.damp_blend = d;
        v.bend_factor = B;
        Bank<osc_max>& b = v.osc;
        for (std::size_t i = 0; i < b.count; ++i) {
            const double dec = b.decay_open[i] + v.damp_blend * (b.decay_damped[i] - b.decay_open[i]);
            b.c[i] = dec * std::cos(B * b.w[i]);
            b.s[i] = dec * std::sin(B * b.w[i]);
        }
    }
    const kern::Kernels& k = kern::kernels();
    k.run({v.osc.re, v.osc.im, v.osc.c, v.osc.s, v.osc.gl, v.osc.grc, v.osc.grs, (v.osc.count + 3) & ~std::size_t{3}},
          n, vl_.data(), vr_.data());
    const bool knocks = v.knock.count > 0;
    if (knocks) {
        // The knocks get buffers of their own because the slow attack below shapes only the
        // strings; the short fade-in and the voice's gain apply to both.
        std::fill_n(kl_.begin(), n, 0.0);
        std::fill_n(kr_.begin(), n, 0.0);
        k.run({v.knock.re, v.knock.im, v.knock.c, v.knock.s, v.knock.gl, v.knock.grc, v.knock.grs,
               (v.knock.count + 3) & ~std::size_t{3}},
              n, kl_.data(), kr_.data());
    }
    for (std::size_t i = 0; i < n; ++i) {
        double yl = vl_[i], yr = vr_[i];
        if (v.attack < 1) {
            v.attack = std::min(v.attack + v.attack_step, 1.0);
            const double a = v.attack;
            // A smooth rise from 0.3 to 1, at half way 0.65.
            const double shape = 0.3 + 0.7 * a * a * (3 - 2 * a);
            yl *= shape;
            yr *= shape;
        }
        if (knocks) {
            yl += kl_[i];
            yr += kr_[i];
        }
        const double old = v.gain;
        v.gain = clampd(v.gain + v.gain_step, 0, 1);
        double f = old;
        if (v.fade < 1) {
            v.fade = std::min(v.fade + v.fade_step, 1.0);
            f = old * (1 - std::cos(PI * v.fade)) / 2;
        }
        vl_[i] = f * yl;
        vr_[i] = f * yr;
    }
    // After the samples, so that silent oscillators cost nothing in the next sub-block. An empty
    // bank sends the voice to the silent branch.
    v.osc.prune();
    v.knock.prune();
}

void BriskKeysState::render_clav(Voice& v, std::size_t n, double B) {
    Wg& g = v.wg;
    const std::size_t L = g.line.size(), mask = L - 1;
    // Bent, the whole loop takes period / B samples: only the line's share
    // of it can change, the filters' delays stay.
    const double dist = std::min(static_cast<double>(L) - 8, std::max(g.delay - v.period * (1 - 1 / B), 2.5));
    const double a = v.dispersion;
    float* line = g.line.data();
    for (std::size_t i = 0; i < n; ++i) {
        const double e = v.exc_pos < v.exc_len ? v.exc[v.exc_pos++] : 0.0;
        // Glides by 0.2 percent of the distance per sample, a time constant of about 500 samples,
        // so damping and restrikes do not click.
        g.loop_gain += 0.002 * (g.loop_gain_target - g.loop_gain);
        g.loss += 0.002 * (g.loss_target - g.loss);
        const double r = static_cast<double>(g.write) - dist;
        const double fl = std::floor(r);
        const double x = r - fl;
        const auto base = static_cast<std::int64_t>(fl);
        auto at = [&](std::int64_t j) { return static_cast<double>(line[static_cast<std::size_t>(j) & mask]); };
        const double xm = at(base - 1), x0 = at(base), x1 = at(base + 1), x2 = at(base + 2);
        const double x2p = x * x, x3 = x2p * x;
        // The weights must equal those in `cubic_phase`, which the tuning of the loop was
        // corrected for.
        const double s = (-0.5 * x + x2p - 0.5 * x3) * xm + (1 - 2.5 * x2p + 1.5 * x3) * x0 +
                         (0.5 * x + 2 * x2p - 1.5 * x3) * x1 + (-0.5 * x2p + 0.5 * x3) * x2;
        g.lp = g.loss * g.lp + (1 - g.loss) * s;
        double y = g.loop_gain * g.lp;
        // The allpasses delay high harmonics by a different amount than low ones, which gives the
        // string its stiffness. Their level is unchanged.
        for (std::size_t k = 0; k < v.allpass_count; ++k) {
            const double out = a * y + g.ap[k];
            g.ap[k] = y - a * out;
            y = out;
        }
        line[g.write] = static_cast<float>(y + e * g.exc_gain);
        g.write = (g.write + 1) & mask;
        // `write` has already moved on, so write - 1 is the sample just stored and the pickup
        // distance counts from there.
        const double pick = line_at(g.line, mask, static_cast<double>(g.write) - 1 - v.pickup_delay);
        y = 1.4 * (y - pick);
        const double old = v.gain;
        v.gain = clampd(v.gain + v.gain_step, 0, 1);
        vl_[i] = vr_[i] = y * old;
    }
    g.lp = flush(g.lp);
    for (double& s : g.ap) s = flush(s);
}

void BriskKeysState::render_modes(Voice& v, std::size_t n, double B) {
    // A quarter of the way per sub-block, so the damper lands softly. The rotations below are
    // renewed each time, which also carries the bend.
    v.mode_damp += 0.25 * (v.mode_damp_target - v.mode_damp);
    for (std::size_t j = 0; j < v.mode_count; ++j) {
        Resonator& r = v.modes[j];
        r.c = v.mode_damp * r.decay * std::cos(B * r.w);
        r.s = v.mode_damp * r.decay * std::sin(B * r.w);
    }
    // The pickup's drive: the electric pianos grow louder as they bark.
    const double bark_gain = v.model == Model::Tine  ? 0.6 * bark_ * bark_ + 1
                             : v.model == Model::Reed ? 1.6 * bark_ * bark_ + 1
                                                      : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = v.exc_pos < v.exc_len ? v.exc[v.exc_pos++] : 0.0;
        double sum = 0;
        for (std::size_t j = 0; j < v.mode_count; ++j) {
            Resonator& r = v.modes[j];
            // The blow enters the real part while the imaginary part is heard, so each mode swells
            // from zero like a sine. The new real part waits in a temporary because the next line
            // still needs the old one.
            const double re = r.re * r.c - r.im * r.s + e * r.amp;
            r.im = r.im * r.c + r.re * r.s;
            r.re = re;
            sum += r.im;
        }
        double x = sum;
        const double u = v.drive * sum;
        if (v.model == Model::Reed)
            x = std::tanh(u + v.bias * u * u) / v.norm;
        else if (v.model == Model::Tine)
            x = (1 / ((u - v.bias) * (u - v.bias) + 1) - 1 / (v.bias * v.bias + 1)) / v.norm;
        x *= bark_gain;
        // The pickup curves are lopsided and shift the average of the signal; this filter takes
        // the offset out before the gain is applied.
        const double y = x - v.dc_x1 + 0.9993 * v.dc_y1;
        v.dc_x1 = x;
        v.dc_y1 = y;
        const double old = v.gain;
        v.gain = clampd(v.gain + v.gain_step, 0, 1);
        vl_[i] = vr_[i] = y * old;
    }
    for (std::size_t j = 0; j < v.mode_count; ++j) {
        v.modes[j].re = flush(v.modes[j].re);
        v.modes[j].im = flush(v.modes[j].im);
    }
    v.dc_x1 = flush(v.dc_x1);
    v.dc_y1 = flush(v.dc_y1);
}

}  // namespace briskkeys
