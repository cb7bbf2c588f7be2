/*
 * Plays a bass as plucked strings, each a delay line whose output is filtered and fed back, with
 * the pluck added from a prepared excitation buffer. `process` cuts the block at the event
 * offsets, applies the events and lets the strings add into the mono `mix_`. `chain` then shapes
 * that mix with body, tone, squeak and compressor, and `amp_out` adds it to the caller's channels,
 * direct or through the amp. Events mostly set targets that the sample loop approaches, which
 * keeps releases and glides free of clicks. The random generator is shared by plucks and squeaks,
 * so the order of draws affects the sound.
 */
#include "instruments/brisk_strings/bass_state.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "instruments/brisk_strings/math.hpp"

namespace briskbass {

namespace {

using string_math::clamp01;
using string_math::clampn;
using string_math::finite_or;

using mathconst::TWO_PI;
constexpr std::size_t line_len = 8192;
constexpr std::size_t line_mask = line_len - 1;
constexpr std::size_t exc_room = 2048;

double note_hz(double n) { return 440.0 * std::pow(2.0, (n - 69.0) / 12.0); }

// Per string set: decay scale, damping base, dispersion scale.
struct SetRow {
    double decay, damping, dispersion;
};
constexpr std::array<SetRow, 3> sets{{{1.0, 0.05, 1.0}, {0.55, 0.32, 0.75}, {0.75, 0.12, 1.1}}};
const SetRow& set_row(Strings s) { return sets[std::min<std::size_t>(static_cast<std::size_t>(s), 2)]; }

// Used both to tune the loop in `note_on` and to run it in `render_strings`; the two must agree or
// notes go out of tune. Note 40 on round strings gives -(0.5 * 0.06 + 0.22) = -0.25. The size
// stays below 0.31, and it must stay below 1 for the all-pass to be stable.
double allpass_coef(double k, Strings s) {
    return -(clampn((k - 28.0) / 24.0, 0.0, 1.0) * 0.06 + 0.22) * set_row(s).dispersion;
}

}  // namespace

StringV::StringV(std::uint8_t open) : line(line_len), exc(exc_room), open_note(open) {}

// The open notes are B E A D G from low to high; index 0 is the low B, skipped unless `five` is
// set.
BriskBassState::BriskBassState(std::uint32_t sample_rate)
    : strings_{StringV(23), StringV(28), StringV(33), StringV(38), StringV(43)},
      mix_(max_block),
      amp_left_(max_block),
      amp_right_(max_block),
      amp_(std::make_unique<fx_amp::AmpState>(sample_rate)),
      sr_(static_cast<double>(sample_rate)) {}

std::uint32_t BriskBassState::step() {
    rng_ = string_math::xorshift(rng_);
    return rng_;
}

// Uniform from 0 to 1 with both ends included, as the divisor is the largest 32-bit value.
double BriskBassState::draw() { return step() / 4294967295.0; }

// ------------------------------------------------------------- events

void BriskBassState::note_off(std::uint8_t n, const BriskBassParams& p) {
    // With the pedal down or let-ring on, the string is marked as released but keeps its slow
    // decay; lifting the pedal completes the release later.
    const bool keep = p.let_ring || pedal_;
    // The release time to -60 dB, from 0.1 s unmuted to 0.06 s fully muted.
    const double t = (1.0 - clamp01(p.mute)) * 0.04 + 0.06;
    for (StringV& s : strings_) {
        if (s.note != n || !s.held) continue;
        s.held = false;
        if (keep) continue;
        // The gain applies once per trip round the loop, so the 60 dB are shared among t * sr /
        // len trips. A loop of 1200 samples at 48000 Hz and t = 0.1 gives 10^-0.75 = 0.18 per
        // trip.
        s.gain_target = std::pow(10.0, -3.0 * s.len_now / (t * sr_));
        s.damp_target = 0.6;
    }
}

void BriskBassState::note_on(std::uint8_t n, double v, const BriskBassParams& p) {
    const std::size_t first = p.five ? 0 : 1;
    std::optional<std::size_t> best;
    double best_cost = 0.0;
    int best_fret = 0;
    // Picks the string that costs the hand least. With the hand at fret 5 and no string held, note
    // 45 costs 14 on E (fret 17), 7 on A, 2 on D and 3 on G, so D wins. The 9 added for a held
    // string makes the search prefer a free one nearby, and on a tie the lower string stays.
    for (std::size_t j = first; j < 5; ++j) {
        const int f = static_cast<int>(n) - strings_[j].open_note;
        if (f < 0 || f > 21) continue;
        double cost = std::fabs(f - hand_);
        if (f == 0) cost = std::min(cost, 2.5);
        if (strings_[j].held) cost += 9.0;
        if (f > 12) cost += (f - 12) * 0.4;
        if (!best || cost < best_cost) best = j, best_cost = cost, best_fret = f;
    }
    // A note that fits no string, below the lowest open one or above 64, is dropped.
    if (!best) return;
    StringV& s = strings_[*best];
    const SetRow& set = set_row(p.strings);
    const double sus = clamp01(p.sustain), mute = clamp01(p.mute);
    // Time to -60 dB in seconds. Sustain 0.55 on round strings at note 28 gives 2.5 + 13 * 0.3025
    // = 6.4 s; higher notes lose up to 60 %, reached at note 52.
    const double t60 = set.decay * (2.5 + 13.0 * sus * sus) * (1.0 - clampn((n - 28.0) / 40.0, 0.0, 0.6)) *
                       (1.0 - 0.93 * mute);
    // Feedback of the loop's low-pass: higher is duller. The cap keeps it well below 1, where
    // nothing would pass.
    const double a = std::min(set.damping + (1.0 - clamp01(p.bright)) * 0.28 + mute * 0.35, 0.85);
    const double f_hz = note_hz(n);
    const double period = sr_ / f_hz, w = TWO_PI * f_hz / sr_;
    const double c = allpass_coef(n, p.strings);
    // `dl` and `da` are the delays in samples that the low-pass and one all-pass stage add at the
    // note's own frequency. They are taken off the period so the whole loop, not just the line, is
    // one period long. With c = -0.25 a stage delays low notes by about 1.67 samples, so four take
    // off 6.7.
    const double dl = std::atan2(a * std::sin(w), 1.0 - a * std::cos(w)) / w;
    const double da = (std::atan2(std::sin(w), std::cos(w) + c) - std::atan2(c * std::sin(w), 1.0 + c * std::cos(w))) / w;
    const double len = std::max(period - dl - 4.0 * da, 4.0);
    const double g = std::pow(10.0, -3.0 * len / (std::max(t60, 0.005) * sr_));
    const int f = best_fret;
    if (f > 0) {
        if (std::fabs(f - hand_) > 4.0 && p.strings != Strings::Flat) {
            // A squeak still sounding keeps its start; moving it later in the block would silence
            // the noise until that sample.
            if (squeak_level_ <= 0.0001) squeak_at_ = pos_;
            squeak_level_ = clamp01(p.noise) * 0.6 * (v + 0.4);
            squeak_hz_ = 1500.0 + 1500.0 * draw();
        }
        // Open strings skip this, so the hand stays where it last fretted.
        hand_ = f;
    }
    // Legato only retargets length, gain and damping; the line keeps its vibration and no new
    // pluck is made.
    if (p.legato && s.held && s.note && s.ringing) {
        const int m = *s.note;
        s.note = n;
        s.fret = f;
        s.len_target = len;
        s.gain_target = g;
        s.damp_target = a;
        const double span = std::max(sr_ * clampn(p.slide_ms, 0.0, 1000.0) / 1000.0, 1.0);
        s.glide_count = 0.0;
        s.semitone_glide = p.strings != Strings::Fretless;
        if (!s.semitone_glide) {
            // `glide_step` depends on the mode: here it is the change of length per sample, below
            // it is samples per semitone. A 60 ms slide over 4 semitones at 48000 Hz takes 2880 /
            // 4 = 720 samples for each.
            s.glide_step = (len - s.len_now) / span;
        } else {
            const int jump = std::abs(static_cast<int>(n) - m);
            s.glide_step = span / std::max(jump, 1);
            // For a step of one or two semitones, whatever is left of the old pluck is blanked.
            if (jump <= 2) std::fill_n(s.exc.begin(), std::min(s.exc_len, exc_room), 0.0f);
        }
        return;
    }
    // A string struck while ringing keeps 15 % of its motion, so the old note is choked by the new
    // one rather than cut to zero.
    if (s.ringing)
        for (float& x : s.line) x *= 0.15f;
    s.note = n;
    s.held = true;
    s.ringing = true;
    s.fret = f;
    // Current value and target are set together so that a fresh pluck starts in tune, without
    // gliding from the last note.
    s.len_now = s.len_target = len;
    s.glide_step = 0.0;
    s.note_bend = 0.0;
    s.glide_count = 0.0;
    s.gain_now = s.gain_target = g;
    s.damp_now = s.damp_target = a;
    s.env = 0.0;

    // The pluck.
    const double h = clamp01(p.humanize);
    const double r1 = 2.0 * draw() - 1.0;
    const double r2 = 2.0 * draw() - 1.0;
    const std::uint32_t z = step();
    // The pluck point is measured on the open string, so it stays at the same distance from the
    // string's end whichever fret is pressed.
    const double po = sr_ / note_hz(s.open_note);
    const double k = clampn(clamp01(p.attack) * 0.6 + v * 0.6, 0.0, 1.0);
    const double rr = 1.0 + 0.12 * h * r1;
    double width = 0.0, gain = 0.0;
    const std::size_t idx = static_cast<std::size_t>(&s - strings_.data());
    // Pulse widths are in milliseconds, and a harder stroke is narrower and brighter: finger runs
    // from 4.5 down to 1.5, pick from 0.9 to 0.4. Slap chooses by string and force instead: the
    // three lowest strings up to velocity 116 get the wider pulse, the rest the sharper, louder
    // one.
    switch (p.technique) {
        case Technique::Pick: width = rr * (0.9 - 0.5 * k), gain = 0.8; break;
        case Technique::Slap:
            if (idx <= 2 && v <= 0.92)
                width = rr * 0.7, gain = 1.35;
            else
                width = rr * 0.35, gain = 1.6;
            break;
        default: width = rr * (4.5 - 3.0 * k), gain = 0.9; break;
    }
    const double wn = std::max(width * 0.001 * sr_, 2.0);
    const double d = std::max(po * (clamp01(p.pluck_pos) * 0.32 + 0.06) * (1.0 + 0.08 * h * r2), 1.0);
    // Leaves room for the pulse and its delayed copy, capped at the buffer's size.
    const std::size_t m = std::min(static_cast<std::size_t>(2.0 * wn + d) + 8, exc_room);
    float* e = s.exc.data();
    std::fill_n(e, m, 0.0f);
    double amp = (0.75 * v + 0.25) * gain;
    if (p.technique != Technique::Slap) {
        // A harder stroke narrows the pulse, which on its own would take
        // more body out of the note than the added strength puts in: the
        // pulse is raised so that its area (the note's low-frequency
        // strength) never falls as the velocity rises. A note of velocity 0
        // keeps its plain strength.
        const double k0 = clamp01(p.attack) * 0.6;
        const double w0 = p.technique == Technique::Pick ? 0.9 - 0.5 * k0 : 4.5 - 3.0 * k0;
        const double wk = p.technique == Technique::Pick ? 0.9 - 0.5 * k : 4.5 - 3.0 * k;
        // Finger at attack 0.5 narrows from 3.6 ms at velocity 0 to 1.8 ms at full velocity, so
        // the factor is 2^(2/3) = 1.59. With the strength going from 0.25 to 1, the area grows 4 *
        // 1.59 / 2 = 3.2 times. The random width is left out of the ratio.
        amp *= std::pow(w0 / wk, 2.0 / 3.0);
    }
    const std::size_t wcount = std::min(static_cast<std::size_t>(wn), m);
    for (std::size_t i = 0; i < wcount; ++i)
        e[i] = static_cast<float>(e[i] + amp * (0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) / wn)));
    if (p.technique == Technique::Pick) {
        const double span = 0.003 * sr_;
        const auto nn = static_cast<std::size_t>(span);
        // The click runs its own generator seeded from `z`, so its length, which depends on the
        // sample rate, does not advance the shared one.
        std::uint32_t x = static_cast<std::uint32_t>(z / 4294967295.0 * 1000000.0) ^ 0x1234u;
        const double click = 2.0 * 0.12 * amp * clamp01(p.noise);
        for (std::size_t j = 0; j < nn && j < m; ++j) {
            x = string_math::xorshift(x);
            e[j] = static_cast<float>(e[j] + click * (1.0 - static_cast<double>(j) / span) * (x / 4294967295.0 - 0.5));
        }
    }
    const auto di = static_cast<std::size_t>(std::floor(d));
    const double frac = d - static_cast<double>(di);
    // Subtracts a copy of the pulse delayed by the pluck distance, which thins the harmonics that
    // have a node at that point. It must run from the end: going forward, e[i - di] would already
    // be changed and the copy would echo on itself. A delay of 219.3 takes 0.7 of the sample 219
    // back and 0.3 of the one before it.
    for (std::size_t i = m; i-- > 0;) {
        double sub = 0.0;
        if (i >= di) sub += (1.0 - frac) * e[i - di];
        if (i > di) sub += frac * e[i - di - 1];
        e[i] = static_cast<float>(e[i] - sub);
    }
    s.exc_pos = 0;
    s.exc_len = m;
    // Level at which the string starts to hit the frets: 1.55 with buzz 0, 0.25 with buzz 1, and
    // 0.6 of that for slap.
    s.buzz_at = (p.technique == Technique::Slap ? 0.6 : 1.0) * ((1.0 - clamp01(p.buzz)) * 1.3 + 0.25);
}

void BriskBassState::event(const midi::Ev& e, const BriskBassParams& p) {
    switch (e.kind) {
        case midi::NOTE_ON:
            // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
            if (e.d2 > 0)
                note_on(e.d1, std::min(e.d2 / 127.0, 1.0), p);
            else
                note_off(e.d1, p);
            break;
        case midi::NOTE_OFF: note_off(e.d1, p); break;
        case midi::PITCH_BEND: bend_ = finite_or(e.value, 0.0); break;
        case midi::CONTROLLER:
            if (e.d1 == 1) {
                wheel_ = e.d2 / 127.0;
            } else if (e.d1 == 64) {
                pedal_ = e.d2 > 63;
                if (!pedal_) {
                    for (StringV& s : strings_) {
                        if (s.held || !s.note) continue;
                        // `note_off` passes over strings that are not held, so the mark is set
                        // again just to let it through. `pedal_` must already be false here, or
                        // the release would be put off once more; let-ring still keeps the string
                        // sounding.
                        s.held = true;
                        note_off(*s.note, p);
                    }
                }
            }
            break;
        case midi::ALL_NOTES_OFF:
            // Damps the strings whatever the pedal or let-ring say.
            for (StringV& s : strings_) {
                s.held = false;
                s.gain_target = 0.9;
                s.damp_target = 0.6;
            }
            break;
        case midi::EXPRESSION:
            if ((e.d2 == 1 || e.d2 == 4) && std::isfinite(e.value)) {
                // Kind 1 is scaled by 48, so 0.25 bends by 12 semitones; kind 4 is taken as
                // semitones directly.
                const double b = e.d2 == 1 ? e.value * 48.0 : e.value;
                for (StringV& s : strings_)
                    if (s.note == e.d1) s.note_bend = b;
            }
            break;
        default: break;
    }
}

// ------------------------------------------------------------- render

void BriskBassState::render_strings(const BriskBassParams& p, std::size_t pos, std::size_t len, std::size_t first,
                                    double q, double r, double pick) {
    for (std::size_t si = first; si < 5; ++si) {
        StringV& s = strings_[si];
        if (!s.ringing) continue;
        const double c = allpass_coef(s.note.value_or(s.open_note), p.strings);
        const double po = sr_ / note_hz(s.open_note);
        // Pickup positions as delays on the open string, about 198 and 64 samples for the E string
        // at 48000 Hz.
        const double dn = 0.17 * po, db = 0.055 * po;
        const bool fretless = p.strings == Strings::Fretless;
        const double u = s.buzz_at;
        double peak = 0.0;
        const float* line = s.line.data();
        for (std::size_t j = 0; j < len; ++j) {
            string_math::glide(s.len_now, s.len_target, s.glide_step, s.glide_count, s.semitone_glide);
            // Gain and damping close 0.4 % of the gap per sample, a time constant of 250 samples.
            s.gain_now += (s.gain_target - s.gain_now) * 0.004;
            s.damp_now += (s.damp_target - s.damp_now) * 0.004;
            // Adds vibrato (0.35 semitone at full wheel), the bends and the tension term, which
            // sharpens a loud string and lets it settle as `env` falls.
            const double semis = wheel_ * 0.35 * std::sin(TWO_PI * (lfo_phase_ + r * static_cast<double>(j))) + bend_ +
                                 s.note_bend + q * std::min(s.env, 3.0);
            const double d = s.len_now * std::exp2(-semis / 12.0);
            const double v = string_math::read_cubic(line, line_mask, static_cast<double>(s.write) - d);
            const double y = (1.0 - s.damp_now) * v + s.damp_now * s.lp_state;
            s.lp_state = y;
            double o = s.gain_now * y;
            // The all-pass stages delay high partials differently from low ones, which gives the
            // slight stretch of a stiff string.
            for (double& m : s.ap) {
                const double out = m + c * o;
                m = o - c * out;
                o = out;
            }
            // Only the negative side is limited, like a string meeting the fretboard. With u = 1 a
            // fretted string at -2 becomes -1.25; a fretless one gives way later, at -1.6, and
            // more softly. Being inside the loop, the change stays in the vibration.
            if (fretless) {
                if (o < -1.6 * u) o = (o + 1.6 * u) * 0.55 - 1.6 * u;
            } else if (o < -u) {
                o = (o + u) * 0.25 - u;
            }
            if (s.exc_pos < s.exc_len) o += s.exc[s.exc_pos++];
            s.line[s.write] = static_cast<float>(o);
            s.write = (s.write + 1) & line_mask;
            // Index of the sample just written, so the taps count back from `o`.
            const double w = static_cast<double>(s.write) - 1.0;
            auto tap = [&](double back) { return string_math::read_linear(line, line_mask, w - back); };
            const double hn = o - tap(dn), hb = o - tap(db);
            // The bridge difference is weaker on low notes, hence its larger weight: an open
            // string's fundamental comes out at 1.02 * 0.6 = 0.61 from the neck and 0.34 * 1.6 =
            // 0.55 from the bridge.
            mix_[pos + j] = static_cast<float>(mix_[pos + j] + (1.0 - pick) * 0.6 * hn + pick * 1.6 * hb);
            const double mag = std::fabs(o);
            peak = std::max(peak, mag);
            s.env += (mag - s.env) * 0.002;
        }
        // Quiet for the whole segment and by its level follower too: a short
        // segment can fall where a loud string's period passes near zero.
        if (!(peak >= 0.00001) && s.env < 0.00001 && s.exc_pos >= s.exc_len && !s.held) {
            // Stopping empties the line and filters, so the next pluck starts from silence, and
            // drops the note, so later releases and bends no longer match. A held string is never
            // stopped, however quiet.
            s.ringing = false;
            std::fill(s.line.begin(), s.line.end(), 0.0f);
            s.lp_state = 0.0;
            s.ap = {};
            s.note.reset();
        }
        view_[si] = {s.ringing ? s.fret : -1, static_cast<float>(std::min(peak, 1.0))};
    }
}

void BriskBassState::chain(const BriskBassParams& p, std::size_t n) {
    // Body resonance: a second-order low-pass at 2600 Hz with Q 1.4.
    const double w0 = TWO_PI * 2600.0 / sr_;
    const double alpha = std::sin(w0) / 2.8, cw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - cw) / 2.0 / a0, b1 = (1.0 - cw) / a0, b2 = b0, a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    // Tone sweeps the cutoff exponentially: 250 Hz at 0, about 2236 Hz at 0.5, 20000 Hz at 1.
    const double e = std::exp(-TWO_PI * 250.0 * std::pow(80.0, clamp01(p.tone)) / sr_);
    const double kappa = clamp01(p.comp);
    // One knob moves threshold, ratio and make-up together: at 0.5 they are -17 dB, 4.5 to 1 and
    // 4.5 dB.
    const double theta = std::pow(10.0, (-22.0 * kappa - 6.0) / 20.0);
    const double ratio = 1.0 + 7.0 * kappa;
    const double att = std::exp(-1.0 / (0.004 * sr_)), rel = std::exp(-1.0 / (0.12 * sr_));
    const double makeup = std::pow(10.0, 9.0 * kappa / 20.0);
    const double g_out = std::pow(10.0, clampn(p.volume_db, -36.0, 12.0) / 20.0);
    for (std::size_t j = 0; j < n; ++j) {
        const double x = mix_[j] * 0.35;
        const double y = b0 * x + b1 * body_x1_ + b2 * body_x2_ - a1 * body_y1_ - a2 * body_y2_;
        body_x2_ = body_x1_;
        body_x1_ = x;
        body_y2_ = body_y1_;
        body_y1_ = y;
        tone_state_ += (1.0 - e) * (y - tone_state_);
        // Removes the constant offset that the one-sided buzz can leave; the corner is near 4 Hz
        // at 48000 Hz.
        double out = tone_state_ - tone_prev_ + 0.9995 * dc_state_;
        tone_prev_ = tone_state_;
        dc_state_ = out;
        // The squeak joins after body and tone, so the tone knob does not dull it, but the
        // compressor still acts on it.
        if (squeak_level_ > 0.0001 && j >= squeak_at_) {
            const double z = 2.0 * draw() - 1.0;
            const double g = std::tan(std::numbers::pi * squeak_hz_ / sr_), k = 0.25;
            const double hp = (z - (g + k) * squeak_s1_ - squeak_s2_) / (1.0 + g * (g + k));
            const double bp = squeak_s1_ + g * hp;
            const double lp = squeak_s2_ + g * bp;
            squeak_s1_ = g * hp + bp;
            squeak_s2_ = g * bp + lp;
            out += bp * squeak_level_ * 0.08;
            // Level falls with a time constant of 25 ms, the pitch with one of 250 ms.
            squeak_level_ *= 1.0 - 40.0 / sr_;
            squeak_hz_ *= 1.0 - 4.0 / sr_;
        }
        if (kappa > 0.0) {
            const double a = std::fabs(out);
            comp_env_ = a + (comp_env_ - a) * (a > comp_env_ ? att : rel);
            const double gain = comp_env_ > theta ? std::pow(comp_env_ / theta, 1.0 / ratio - 1.0) : 1.0;
            out *= makeup * gain;
        }
        mix_[j] = static_cast<float>(g_out * out);
    }
}

void BriskBassState::amp_out(const BriskBassParams& p, float* left, float* right, std::size_t n) {
    const double b = clamp01(p.blend);
    // Adds to what the channel holds and turns a value that is not finite into 0, so it cannot
    // spoil the other sounds in the mix.
    auto put = [](float* to, double v) {
        const float f = static_cast<float>(v);
        *to += std::isfinite(f) ? f : 0.0f;
    };
    if (p.amp == AmpKind::Di || b == 0.0) {
        for (std::size_t j = 0; j < n; ++j) {
            put(left + j, mix_[j]);
            put(right + j, mix_[j]);
        }
        return;
    }
    // The amp works in place, so it gets copies; `mix_` is still needed for the direct share.
    std::copy_n(mix_.begin(), n, amp_left_.begin());
    std::copy_n(mix_.begin(), n, amp_right_.begin());
    fx_amp::AmpParams ap;
    double l = 0.55, m = 0.35;
    switch (p.amp) {
        case AmpKind::Vintage: ap.model = fx_amp::AmpModel::Clean, ap.level_db = -3.0f; break;
        case AmpKind::Grind: ap.model = fx_amp::AmpModel::Lead, ap.level_db = -9.0f; break;
        default: ap.model = fx_amp::AmpModel::Bass, ap.level_db = -1.0f, l = 0.6, m = 0.15; break;
    }
    // Drive 0 to 1 maps to gain 0.15 to 0.75 on the default model and 0.35 to 0.9 on the other
    // two.
    ap.gain = static_cast<float>(clampn(m + l * finite_or(p.drive, 0.0), 0.0, 1.0));
    ap.bass = static_cast<float>(finite_or(p.bass, 0.55));
    ap.mid = static_cast<float>(finite_or(p.mid, 0.5));
    ap.treble = static_cast<float>(finite_or(p.treble, 0.5));
    ap.mic = static_cast<float>(finite_or(p.mic, 0.3));
    ap.presence = 0.4f;
    ap.master = 0.5f;
    ap.gate_db = -100.0f;
    ap.stereo = fx_amp::AmpStereo::Mono;
    ap.bright = false;
    switch (p.cab) {
        case BassCab::OneFifteen: ap.cab = fx_amp::Cab::Bass1x15; break;
        case BassCab::Line: ap.cab = fx_amp::Cab::Off; break;
        default: ap.cab = fx_amp::Cab::Bass4x10; break;
    }
    amp_->process(ap, amp_left_.data(), amp_right_.data(), n);
    for (std::size_t j = 0; j < n; ++j) {
        put(left + j, (1.0 - b) * mix_[j] + b * amp_left_[j]);
        put(right + j, (1.0 - b) * mix_[j] + b * amp_right_[j]);
    }
}

void BriskBassState::process(const BriskBassParams& p, const midi::Ev* events, std::size_t count, float* left,
                             float* right, std::size_t n) {
    // The work buffers hold `max_block` samples. A longer block returns at once, with no sound and
    // its events not applied, so the caller must split it.
    if (n > max_block) return;
    std::fill_n(mix_.begin(), n, 0.0f);
    const double pick = clamp01(p.pickup);
    const double q = (p.technique == Technique::Slap ? 1.6 : 1.0) * clamp01(p.tension) * 0.35;
    const double r = 5.2 / sr_;
    const std::size_t first = p.five ? 0 : 1;
    std::size_t ei = 0, pos = 0;
    // Each turn applies the events due and renders up to the next one; offsets must be in
    // ascending order. With 256 frames and events at 0 and 100 the segments are 0 to 100 and 100
    // to 256. An end of at least pos + 1 guarantees progress.
    while (pos < n) {
        pos_ = pos;
        while (ei < count && events[ei].offset <= pos) event(events[ei++], p);
        std::size_t end = n;
        if (ei < count) end = static_cast<std::size_t>(std::min<std::uint64_t>(end, std::max<std::uint64_t>(events[ei].offset, pos + 1)));
        render_strings(p, pos, end - pos, first, q, r, pick);
        // Advanced here, after the strings, because they all read the same starting phase for the
        // segment.
        lfo_phase_ += r * static_cast<double>(end - pos);
        lfo_phase_ -= std::floor(lfo_phase_);
        pos = end;
    }
    pos_ = n;  // what comes after the block sounds from the next one
    for (; ei < count; ++ei) event(events[ei], p);
    for (std::size_t i = 0; i < 5; ++i)
        SHOWN[i].store(pack_shown(view_[i].fret, view_[i].level), std::memory_order_relaxed);
    bool any = false;
    for (std::size_t i = first; i < 5; ++i) any = any || strings_[i].ringing;
    // The chain is skipped only once strings, squeak and compressor follower have all died away.
    if (!any && squeak_level_ < 0.0001 && comp_env_ < 0.000001)
        std::fill_n(mix_.begin(), n, 0.0f);
    else
        chain(p, n);
    // A squeak from an event after the block was set to start at `n`, so `chain` left it silent;
    // zero lets it begin with the next block.
    squeak_at_ = 0;
    // Runs even for a silent mix, so that the amp can ring out.
    amp_out(p, left, right, n);
}

}  // namespace briskbass
