/*
 * Turns MIDI events into the sound of a plucked six-string guitar, added to the caller's buffers.
 * The block is cut into chunks, and those into segments that end where an event, a strum window or
 * a queued pluck falls due, so changes land on their frame. Notes are given strings, queued, and
 * started by a short burst fed into a string's delay loop; the strings' mix then passes the tone
 * chain, amp and effects. clock_ counts frames for the queue, the window and the feedback ring,
 * and blk_ must be filled before anything renders.
 */
#include "instruments/brisk_strings/guitar_state.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "instruments/brisk_strings/math.hpp"

namespace briskguitar {

namespace {

using mathconst::TWO_PI;
// A power of two, so that & line_mask wraps an index.
constexpr std::size_t line_len = 8192;
constexpr std::size_t line_mask = line_len - 1;
constexpr std::size_t exc_room = 4096;

using string_math::clamp01;
using string_math::clampn;
using string_math::finite_or;
using string_math::xorshift;
double note_hz(double n) { return 440.0 * std::pow(2.0, (n - 69.0) / 12.0); }
using string_math::flush;

// Per body: damping base, sustain factor, feedback factor, neck / middle /
// bridge pickup positions (fraction of the open string's period), two taps.
struct BodyRow {
    double damping, sustain, feedback;
    std::array<double, 3> pos;
    bool two_taps;
};
// Rows stand in the order of Body's enumerators, because body_row indexes by the enumerator's
// value. The last two lose treble faster, ring shorter and take more feedback.
constexpr std::array<BodyRow, 4> bodies{{
    {0.03, 1.0, 1.0, {0.247, 0.153, 0.066}, false},
    {0.03, 1.1, 1.0, {0.226, 0.15, 0.075}, true},
    {0.07, 0.85, 1.6, {0.228, 0.15, 0.077}, true},
    {0.13, 0.6, 2.3, {0.235, 0.155, 0.09}, true},
}};
const BodyRow& body_row(Body b) { return bodies[std::min<std::size_t>(static_cast<std::size_t>(b), 3)]; }

// The pickups a selector position sounds: neck, middle, bridge.
std::array<bool, 3> selected(Pickup p) {
    switch (p) {
        case Pickup::Neck: return {true, false, false};
        case Pickup::NeckMid: return {true, true, false};
        case Pickup::Middle: return {false, true, false};
        case Pickup::MidBridge: return {false, true, true};
        case Pickup::Bridge: return {false, false, true};
        case Pickup::NeckBridge: return {true, false, true};
    }
    // Reached by a value outside the enumeration: it sounds as MidBridge, the record's default.
    return {false, true, true};
}

// Rises from 0.1 at note 40 to 0.18 at note 80 and above. tune subtracts the delay this
// coefficient gives the loop's two allpasses and render_string runs them, so both must take it
// from here or notes go out of tune.
double allpass_coef(double n) { return 0.1 + 0.08 * clamp01((n - 40.0) / 40.0); }

}  // namespace

// Moves a note by octaves into 40..86, from the open low E to fret 22 of the high E: 30 becomes
// 42, 90 becomes 78. The queue and the strings hold folded notes, so a key has to be folded before
// it is compared with them.
std::uint8_t fold(std::uint8_t n) {
    int x = n;
    while (x < 40) x += 12;
    while (x > 86) x -= 12;
    return static_cast<std::uint8_t>(x);
}

// Finds the loop settings for a folded note. The loop's lowpass and two allpasses delay the wave
// as well, so the line supplies what remains of the period. The low E at 48 kHz with the default
// sound has a period of 582.5 samples and a line of just under 580.
Tuning tune(std::uint8_t note, bool harmonic, const BriskGuitarParams& p, double sr) {
    const double n = note;
    const double f = note_hz(n);
    const double w = TWO_PI * f / sr;
    const BodyRow& body = body_row(p.body);
    // A higher value makes a duller string: low bright and palm muting add to the body's own
    // damping, a harmonic takes a little off. At 1 the lowpass would pass nothing, hence the cap.
    const double damp = std::clamp(body.damping + (harmonic ? -0.05 : 0.0) + 0.3 * (1.0 - clamp01(p.bright)) +
                                       0.5 * clamp01(p.palm_mute),
                                   0.0, 0.88);
    const double a = allpass_coef(n);
    // Phase lags in radians at the note's own frequency; divided by w they become samples.
    const double phi_lp = std::atan2(damp * std::sin(w), 1.0 - damp * std::cos(w));
    const double phi_ap = std::atan2(std::sin(w), std::cos(w) - a) - std::atan2(-a * std::sin(w), 1.0 - a * std::cos(w));
    const double len = std::max(sr / f - phi_lp / w - 2.0 * phi_ap / w, 4.0);
    const double sus = clamp01(p.sustain);
    // Seconds for a 60 dB fall. The default sustain gives 3 + 22 * 0.3025 = 9.66 s for note 40 on
    // a single coil; the pitch factor leaves note 60 with 0.6 of that, and full palm mute leaves a
    // twentieth.
    const double t60 = std::max((1.0 - 0.95 * clamp01(p.palm_mute)) *
                                    (1.0 - std::min(std::max((n - 40.0) / 50.0, 0.0), 0.65)) * (harmonic ? 1.4 : 1.0) *
                                    (3.0 + 22.0 * sus * sus) * body.sustain,
                                0.005);
    // The loss of one trip round the loop, chosen so that the trips made in t60 seconds add up to
    // -60 dB: about 0.991 for the default low E.
    return {len, damp, std::pow(10.0, -3.0 * len / (sr * t60))};
}

// Fills buf with the burst that starts a note and returns its length, at most cap. Kind 0 is the
// pick, 1 the fingers, 2 a harmonic and 3 a legato note, the one kind that uses legato_gain. r0
// and r1 lie in -1..1 and r2 in 0..1; h scales how far r0 and r1 vary the stroke.
std::size_t build_exc(float* buf, std::size_t cap, bool down, int kind, const BriskGuitarParams& p, double r0,
                      double r1, double r2, double sr, double p0, double period, double v, double legato_gain,
                      double h) {
    const double hd = clamp01(0.6 * v + 0.6 * clamp01(p.attack));
    const double pm = clamp01(p.palm_mute);
    double sign = down ? 1.0 : -1.0, u = 0.6, g = legato_gain;
    switch (kind) {
        case 0:
            u = (1.0 - hd) * 0.7 + 0.18;
            g = 0.85;
            // An up stroke is 18% wider and a tenth weaker than a down stroke, besides its
            // opposite sign.
            if (!down) u *= 1.18, g = 0.765;
            break;
        case 1: u = (1.0 - hd) * 2.6 + 1.0, g = 0.95; break;
        case 2: g = 0.7; break;
        default: break;
    }
    const double b = 1.0 + 0.08 * h * r1;
    double c = (1.0 - 0.3 * pm) * (0.78 * v + 0.22) * g * b;
    if (kind == 0 || kind == 1) {
        // A harder stroke narrows the pulse, which on its own would take
        // more body out of the note than the added strength puts in: the
        // pulse is raised so that its area (the note's low-frequency
        // strength) never falls as the velocity rises. A note of velocity 0
        // keeps its plain strength.
        const double hd0 = clamp01(0.6 * clamp01(p.attack));
        // Pulse widths in ms at velocity 0 and at v, leaving out the up stroke's factor. At attack
        // 0.5 and v = 1 a pick narrows from 0.67 to 0.25 ms, so the pulse is raised 2.68^(2/3),
        // about 1.93 times.
        const double u0 = kind == 0 ? (1.0 - hd0) * 0.7 + 0.18 : (1.0 - hd0) * 2.6 + 1.0;
        const double un = kind == 0 ? (1.0 - hd) * 0.7 + 0.18 : (1.0 - hd) * 2.6 + 1.0;
        c *= std::pow(u0 / un, 2.0 / 3.0);
    }
    if (kind == 2) {
        // A harmonic gets four cycles of a sine at the sounding length under a raised-cosine
        // window, so the loop starts close to a pure tone. It returns before the pick position's
        // comb and ignores the stroke direction.
        const double d = std::max(period, 2.0);
        const std::size_t n = std::min(static_cast<std::size_t>(std::floor(4.0 * d)), cap);
        for (std::size_t i = 0; i < n; ++i)
            buf[i] = static_cast<float>(c * 0.45 * std::sin(TWO_PI * static_cast<double>(i) / d) *
                                        (0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) / static_cast<double>(n))));
        return n;
    }
    // Distance in samples from the pulse to its inverted copy. It follows the open string's
    // period, so fretting does not move the pick: pick_pos 0.35 on the low E at 48 kHz gives about
    // 77 samples. On short notes the cap holds it under half the sounding period.
    const double e = std::max(std::min(b * (0.045 + 0.25 * clamp01(p.pick_pos)) * p0, 0.45 * period), 1.0);
    const double w = std::max(u * (1.0 + 0.12 * h * r0) * (1.0 + 2.0 * pm) * 0.001 * sr, 2.0);
    // Room for a pulse of w samples and its copy e samples later, with some to spare, within the
    // buffer.
    const std::size_t len = std::min(static_cast<std::size_t>(std::floor(2.0 * w + e)) + 8, cap);
    std::fill(buf, buf + len, 0.0f);
    const std::size_t wn = std::min(static_cast<std::size_t>(std::floor(w)), len);
    for (std::size_t i = 0; i < wn; ++i)
        buf[i] = static_cast<float>(buf[i] + sign * c * (0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) / w)));
    if (kind == 0) {
        const double nn = std::floor(0.0015 * sr);
        const auto ncount = static_cast<std::size_t>(nn);
        // Clearing the low bit and then XORing an odd number makes the seed odd, hence not zero; a
        // xorshift started at zero stays there and would give a constant instead of noise.
        std::uint32_t x = (static_cast<std::uint32_t>(r2 * 1000000.0) & ~1u) ^ 0x9E37u;
        const double amp = 0.25 * c * (hd + 0.3) * (clamp01(p.noise) + 0.3);
        for (std::size_t i = 0; i < std::min(ncount, len); ++i) {
            x = xorshift(x);
            buf[i] = static_cast<float>(buf[i] + (x / 4294967295.0 - 0.5) * (1.0 - static_cast<double>(i) / nn) * amp);
        }
    }
    // The pick position's comb, downward so every term reads an unchanged sample.
    const auto ii = static_cast<std::size_t>(std::floor(e));
    // The copy is split between two neighbours: a distance of 77.2 takes 0.8 of the sample 77 back
    // and 0.2 of the one 78 back. e is at least 1, so no sample subtracts itself.
    const float fr = static_cast<float>(e - static_cast<double>(ii));
    for (std::size_t n = len; n-- > 0;) {
        const float a = n >= ii ? buf[n - ii] : 0.0f;
        const float b2 = n >= ii + 1 ? buf[n - ii - 1] : 0.0f;
        buf[n] -= (1.0f - fr) * a + fr * b2;
    }
    return len;
}

StringV::StringV(std::uint8_t open) : line(line_len), exc(exc_room), open_note(open) {}

// Open notes are E A D G B E from low to high. The work buffers hold one chunk, which is why
// process cuts up longer blocks; fb_ring_ has 1024 samples to suit the & 1023 that indexes it.
BriskGuitarState::BriskGuitarState(std::uint32_t sample_rate)
    : strings_{StringV(40), StringV(45), StringV(50), StringV(55), StringV(59), StringV(64)},
      pickup_buf_(chunk),
      raw_buf_(chunk),
      left_buf_(chunk),
      right_buf_(chunk),
      bend_buf_(chunk),
      vib_buf_(chunk),
      fb_ring_(1024),
      amp_(std::make_unique<fx_amp::AmpState>(sample_rate)),
      post_(static_cast<double>(sample_rate)),
      sr_(static_cast<double>(sample_rate)) {}

double BriskGuitarState::draw() {
    rng_ = xorshift(rng_);
    return rng_ / 4294967295.0;
}

// ------------------------------------------------------------- note handling

void BriskGuitarState::release(StringV& s, const BriskGuitarParams& p) {
    // The string keeps sounding: its loop gain heads for a 60 dB fall in 90 ms, or 50 ms at full
    // palm mute, while its damping rises. held is left to the callers.
    if (!s.ringing) return;
    const double r = 0.05 + 0.04 * (1.0 - clamp01(p.palm_mute));
    s.gain_target = std::pow(10.0, -3.0 * s.len_now / (sr_ * r));
    s.damp_target = 0.55;
    // A fretted string adds the noise of the lifting finger. The start is set just when no such
    // noise is running, so a second release does not hold back the first.
    if (s.fret >= 1 && lift_level_ <= 1e-5) lift_from_ = at_;
    if (s.fret >= 1) lift_level_ += 0.04 * clamp01(p.noise) * std::min(std::max(s.env, 0.2), 1.0);
}

// Takes the key out of wherever it may wait: the strum window, the pluck queue and the strings'
// lists of held notes. A key let go before its pluck is due therefore makes no sound.
void BriskGuitarState::note_off(std::uint8_t k, const BriskGuitarParams& p) {
    for (std::size_t i = 0; i < gathered_.count;) {
        if (gathered_.items[i].note == k)
            gathered_.erase_keep_order(i);
        else
            ++i;
    }
    // The strum window holds raw key numbers, the queue and the strings folded ones, so the fold
    // comes between the two loops.
    const std::uint8_t n = fold(k);
    for (std::size_t i = 0; i < queue_.count;) {
        if (queue_.items[i].note == n) {
            strings_[queue_.items[i].string].queued = false;
            queue_.swap_remove(i);
        } else {
            ++i;
        }
    }
    for (std::size_t si = 0; si < 6; ++si) {
        StringV& s = strings_[si];
        for (std::size_t i = 0; i < s.held_notes.count;) {
            if (s.held_notes.items[i] == n)
                s.held_notes.erase_keep_order(i);
            else
                ++i;
        }
        if (s.note != n || !s.held) continue;
        // A released legato note falls back to the key held before it: with 60 held and 62
        // hammered on, letting go of 62 returns the string to 60. Taking it off the list keeps the
        // sounding note from waiting there too.
        if (p.legato && s.ringing && !s.held_notes.empty()) {
            const std::uint8_t back = s.held_notes.back();
            --s.held_notes.count;
            legato_to(si, back, p, 0.6);
        } else {
            s.held = false;
            // Under let_ring or the pedal the key counts as up but the string decays at its own
            // rate.
            if (!p.let_ring && !pedal_) release(s, p);
        }
    }
}

// Handles events that share one frame. Note-ons are collected and placed after the loop, so a
// chord that arrives together is spread over the strings as a whole; other events act at once, in
// order.
void BriskGuitarState::events_at(const midi::Ev* ev, std::size_t count, const BriskGuitarParams& p) {
    NoteList local;
    for (std::size_t i = 0; i < count; ++i) {
        const midi::Ev& e = ev[i];
        switch (e.kind) {
            case midi::NOTE_ON:
                if (e.d2 > 0) {
                    local.push({e.d1, e.d2 / 127.0});
                    break;
                }
                note_off(e.d1, p);
                break;
            case midi::NOTE_OFF: note_off(e.d1, p); break;
            case midi::PITCH_BEND: bend_target_ = std::isfinite(e.value) ? e.value : 0.0; break;
            case midi::CONTROLLER:
                if (e.d1 == 1) {
                    wheel_ = e.d2 / 127.0;
                } else if (e.d1 == 64) {
                    pedal_ = e.d2 > 63;
                    if (!pedal_ && !p.let_ring)
                        for (StringV& s : strings_)
                            if (s.ringing && !s.held) release(s, p);
                }
                break;
            case midi::ALL_NOTES_OFF:
                // Drops what is pending, including note-ons earlier in this group, and releases
                // the strings even under the pedal or let_ring.
                queue_.clear();
                gathered_.clear();
                local.clear();
                gather_open_ = false;
                for (StringV& s : strings_) {
                    s.held = false;
                    s.queued = false;
                    s.held_notes.clear();
                    release(s, p);
                }
                break;
            case midi::EXPRESSION: {
                if (e.d2 != 1 && e.d2 != 4) break;
                if (!std::isfinite(e.value)) break;
                // With d2 = 1 a value of 1.0 means 48 semitones; with d2 = 4 the value already
                // counts semitones.
                const double b = e.d2 == 1 ? e.value * 48.0 : e.value;
                const std::uint8_t n = fold(e.d1);
                for (StringV& s : strings_)
                    if (s.note == n) s.note_bend = b;
                break;
            }
            default: break;
        }
    }
    if (local.empty()) return;
    if (p.strum) {
        // The first note opens the window and later ones do not extend it, so the strum's wait is
        // counted from its first key.
        if (!gather_open_) {
            gather_open_ = true;
            gather_start_ = clock_;
        }
        for (const Gathered& g : local) gathered_.push(g);
    } else {
        notes_on(local, p, false);
    }
}

// Lets pitch bend act on the strings in follow. The others stay at the bend reached by now, and a
// string frozen earlier keeps its older value.
void BriskGuitarState::freeze_others(const std::array<bool, 6>& follow) {
    for (std::size_t i = 0; i < 6; ++i) {
        StringV& s = strings_[i];
        if (follow[i]) {
            s.follows_bend = true;
        } else if (s.follows_bend) {
            s.follows_bend = false;
            s.frozen_bend = bend_;
        }
    }
}

// Places the notes on strings and queues their plucks, leaving the list empty. from_window marks a
// list gathered for a strum; any other is played without spread.
void BriskGuitarState::notes_on(NoteList& notes, const BriskGuitarParams& p, bool from_window) {
    const std::size_t count = notes.count;
    if (count == 0) return;
    // Legato: one new note while exactly one string sounds under a held key.
    if (count == 1 && p.legato && !p.harmonics) {
        std::size_t held = 0, s = 0;
        for (std::size_t i = 0; i < 6; ++i)
            if (strings_[i].held && strings_[i].ringing && strings_[i].note) ++held, s = i;
        if (held == 1) {
            StringV& st = strings_[s];
            const std::uint8_t n = fold(notes.items[0].note);
            const int f = n - st.open_note;
            const int c = *st.note - st.open_note;
            // The new note must fit the same string within 12 frets of the present one. Legato
            // reaches the open string from below fret 5: from fret 4 it is a pull-off, from fret 5
            // the note is plucked afresh.
            if (f >= 0 && f <= 22 && n != *st.note && std::abs(f - c) <= 12 && (f != 0 || c < 5)) {
                const std::uint8_t old = *st.note;
                // Removing the old note before pushing it leaves it in the list once and as the
                // newest, the one note_off returns to.
                for (std::size_t i = 0; i < st.held_notes.count;) {
                    if (st.held_notes.items[i] == old)
                        st.held_notes.erase_keep_order(i);
                    else
                        ++i;
                }
                st.held_notes.push_drop_oldest(old);
                legato_to(s, n, p, notes.items[0].velocity);
                std::array<bool, 6> follow{};
                follow[s] = true;
                freeze_others(follow);
                notes.clear();
                return;
            }
        }
    }
    // Ascending by note, arrival order kept among equal notes.
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && notes.items[j - 1].note > notes.items[j].note; --j)
            std::swap(notes.items[j - 1], notes.items[j]);

    struct Assignment {
        std::size_t string;
        std::int32_t fret;
        std::uint8_t note;
        double velocity;
    };
    std::array<Assignment, 6> assigned{};
    std::size_t na = 0;
    std::array<bool, 6> taken{};
    std::size_t z = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t n = fold(notes.items[k].note);
        auto usable = [&](std::size_t j, std::int32_t& fret, double& cost) {
            const int d = n - strings_[j].open_note;
            if (!p.harmonics) {
                if (d < 0 || d > 22) return false;
                fret = d;
                // The cost is the distance from the hand, capped at 2 for an open string and
                // raised above fret 12. With the hand at fret 5, note 64 costs 0 at fret 5 of
                // string 4, 2 on open string 5 and 4 at fret 9 of string 3, so string 4 wins.
                cost = std::fabs(d - hand_);
                if (d == 0) cost = std::min(cost, 2.0);
                if (d > 12) cost += 0.35 * (d - 12);
            } else {
                // Maps semitones above the open string to the fret where that natural harmonic is
                // touched. Other intervals that fit stop the string at d - 12 instead and cost 3
                // more.
                switch (d) {
                    case 12: fret = 12, cost = 0; break;
                    case 19: fret = 7, cost = 0; break;
                    case 24: fret = 5, cost = 0; break;
                    case 28: fret = 4, cost = 0; break;
                    case 31: fret = 3, cost = 0; break;
                    default:
                        if ((d >= 13 && d <= 18) || (d >= 20 && d <= 22)) {
                            fret = d - 12;
                            cost = std::fabs(fret - hand_) + 3.0;
                        } else {
                            return false;
                        }
                }
            }
            const StringV& s = strings_[j];
            // A busy string is dearer, not ruled out, so a note can still be placed when the whole
            // guitar is sounding.
            if ((s.held && s.ringing) || s.queued) cost += 9.0;
            return true;
        };
        std::optional<std::size_t> best;
        std::int32_t best_fret = 0;
        double best_cost = 0.0;
        auto scan = [&](std::size_t from) {
            for (std::size_t j = from; j < 6; ++j) {
                std::int32_t fret = 0;
                double cost = 0.0;
                if (!usable(j, fret, cost)) continue;
                if (!best || cost < best_cost) best = j, best_fret = fret, best_cost = cost;
            }
        };
        // Looks first above the last string used, so rising notes go to rising strings, and over
        // the whole neck if nothing fits there. At equal cost the lower string stays, as the
        // comparison is strict.
        if (z <= 5) scan(z);
        if (!best) scan(0);
        // A note that no string can play, or whose cheapest string this chord already took, is
        // dropped.
        if (!best || taken[*best]) continue;
        taken[*best] = true;
        strings_[*best].queued = true;
        assigned[na++] = {*best, best_fret, n, notes.items[k].velocity};
        z = *best + 1;
    }
    notes.clear();

    const double elapsed = clock_ >= last_notes_at_ ? static_cast<double>(clock_ - last_notes_at_) / sr_ : 0.0;
    const bool strum = from_window && p.strum && na >= 2;
    bool down = true;
    if (strum) {
        switch (p.strum_dir) {
            case StrumDir::Down: down = true; break;
            case StrumDir::Up: down = false; break;
            default:
                // strum_down_ holds the direction due next, but after a pause of more than 0.6 s
                // the hand starts downward again. Single notes below do the same with 0.3 s.
                down = elapsed > 0.6 || strum_down_;
                strum_down_ = !down;
                break;
        }
    } else if (na >= 2) {
        down = true;
    } else {
        down = elapsed > 0.3 || pick_down_;
        pick_down_ = !down;
    }
    if (strum && !down) std::reverse(assigned.begin(), assigned.begin() + static_cast<std::ptrdiff_t>(na));
    // strum_ms is the time across six strings, thus five gaps: 40 ms at 48 kHz is 384 samples a
    // gap, so three strings are spread over 768 before jitter.
    const double step = strum ? clampn(p.strum_ms, 1.0, 200.0) * 0.001 * sr_ / 5.0 : 0.0;
    for (std::size_t k = 0; k < na; ++k) {
        const Assignment& a = assigned[k];
        double jitter = 1.0, vel = a.velocity;
        if (strum) {
            jitter = 1.0 + 0.3 * clamp01(p.humanize) * (2.0 * draw() - 1.0);
            vel = a.velocity * (1.0 - 0.06 * static_cast<double>(k));
        }
        const auto delay = static_cast<std::uint64_t>(std::floor(std::max(step * static_cast<double>(k) * jitter, 0.0)));
        // When the queue takes no more the note is lost, and the flag is cleared here because no
        // pluck will come to clear it.
        if (!queue_.push({clock_ + delay, a.string, vel, a.fret, a.note, p.harmonics, down}))
            strings_[a.string].queued = false;
    }
    last_notes_at_ = clock_;
    std::array<bool, 6> follow{};
    for (std::size_t k = 0; k < na; ++k) follow[assigned[k].string] = true;
    freeze_others(follow);
    // Plucks with no delay, such as a plain chord or a strum's first string, start on this very
    // frame.
    fire_due(p);
}

void BriskGuitarState::fire_due(const BriskGuitarParams& p) {
    for (std::size_t qi = 0; qi < queue_.count;) {
        // A copy, because swap_remove puts another entry in this slot; that is also why qi does
        // not advance after it.
        const Queued e = queue_.items[qi];
        if (e.due > clock_) {
            ++qi;
            continue;
        }
        queue_.swap_remove(qi);
        StringV& s = strings_[e.string];
        const Tuning t = tune(e.note, e.harmonic, p, sr_);
        int kind = 0;
        if (e.harmonic)
            kind = 2;
        else if (p.hand == Hand::Fingers)
            kind = 1;
        else if (p.hand == Hand::Hybrid)
            kind = e.string >= 3 ? 1 : 0;
        if (e.fret > 0 && !e.harmonic) {
            // A squeak needs one of strings 0 to 3, a shift of more than 3 frets and some string
            // held and ringing. hand_ must still be the old position here, so it is updated
            // afterwards.
            if (e.string <= 3 && std::fabs(e.fret - hand_) > 3.0) {
                bool any = false;
                for (const StringV& o : strings_) any = any || (o.held && o.ringing);
                if (any) {
                    if (squeak_level_ <= 1e-4) squeak_from_ = at_;
                    squeak_level_ = 0.5 * clamp01(p.noise) * (e.velocity + 0.4);
                    squeak_hz_ = 1400.0 + 1800.0 * draw();
                }
            }
            hand_ = e.fret;
        }
        // Fades the old vibration for one trip of the old loop, while the new burst enters behind
        // the fade at full strength. It reads len_now and env, so it has to come before both are
        // reset below.
        if (s.ringing && s.env > 1e-4) s.mute_count = static_cast<std::uint64_t>(std::floor(std::max(s.len_now, 8.0)));
        s.note = e.note;
        s.held = true;
        s.fret = e.fret;
        s.harmonic = e.harmonic;
        s.queued = false;
        s.held_notes.clear();
        s.len_now = s.len_target = t.len;
        s.glide_step = s.glide_count = 0.0;
        s.gain_now = s.gain_target = t.gain;
        s.damp_now = s.damp_target = t.damp;
        s.env = 0.0;
        s.note_bend = 0.0;
        s.age = 0;
        s.follows_bend = true;
        s.ringing = true;
        s.frozen_bend = bend_target_;
        // Drawn one by one into named values, because the order in which call arguments are
        // evaluated is not fixed and would change which number lands where.
        const double r0 = 2.0 * draw() - 1.0;
        const double r1 = 2.0 * draw() - 1.0;
        const double r2 = draw();
        const double p0 = sr_ / note_hz(s.open_note);
        s.exc_len = build_exc(s.exc.data(), s.exc.size(), e.down, kind, p, r0, r1, r2, sr_, p0, t.len, e.velocity, 0.0,
                              clamp01(p.humanize));
        s.exc_pos = 0;
    }
}

// Moves a sounding string to note n without a fresh pluck: its vibration, env and age carry on. v
// sets the strength of the small burst that shorter moves add.
void BriskGuitarState::legato_to(std::size_t si, std::uint8_t n, const BriskGuitarParams& p, double v) {
    StringV& s = strings_[si];
    const Tuning t = tune(n, false, p, sr_);
    const std::uint8_t prev = s.note.value_or(n);
    s.note = n;
    s.fret = static_cast<std::int32_t>(n) - s.open_note;
    s.len_target = t.len;
    s.held = true;
    s.gain_target = t.gain;
    s.damp_target = t.damp;
    const int jump = std::abs(static_cast<int>(n) - prev);
    if (jump >= 5) {
        s.semitone_glide = true;
        s.glide_count = 0.0;
        // A slide of 5 semitones or more spends equal time on each: 70 ms at 48 kHz over 7
        // semitones is 480 samples apiece. It adds no burst.
        s.glide_step = std::max(sr_ * clampn(p.slide_ms, 0.0, 1000.0) * 0.001, 1.0) / jump;
    } else {
        s.semitone_glide = false;
        // A shorter move has its step sized to cover the length change in 1.2 ms, and adds a weak
        // burst: positive for a hammer-on, negative and stronger for a pull-off.
        s.glide_step = (t.len - s.len_now) / (0.0012 * sr_);
        s.exc_len = build_exc(s.exc.data(), s.exc.size(), prev < n, 3, p, 0.0, 0.0, 0.5, sr_,
                              sr_ / note_hz(s.open_note), t.len, v, n > prev ? 0.18 : 0.32, 0.0);
        s.exc_pos = 0;
    }
    if (n > s.open_note) hand_ = s.fret;
}

void BriskGuitarState::close_window(const BriskGuitarParams& p) {
    // 8 ms is 384 samples at 48 kHz. process ends a segment on this same frame, so both places
    // must use the same length.
    if (!gather_open_ || clock_ < gather_start_ + static_cast<std::uint64_t>(std::floor(0.008 * sr_))) return;
    gather_open_ = false;
    NoteList notes = gathered_;
    gathered_.clear();
    notes_on(notes, p, true);
}

// ------------------------------------------------------------- strings

void BriskGuitarState::render_string(StringV& s, const BriskGuitarParams& p, std::size_t at, std::size_t len,
                                     double& peak) {
    // Runs one string for len samples, adds its pickup signal and its raw vibration to the shared
    // buffers, and reports the largest sample in peak. Gain and damping approach their targets
    // with a 4 ms time constant, the mute with 0.4 ms.
    const double c4 = 1.0 - std::exp(-1.0 / (0.004 * sr_));
    const double c04 = 1.0 - std::exp(-1.0 / (0.0004 * sr_));
    // A loud string sounds slightly sharp: by up to 0.1 semitone at full attack, sinking back as
    // env decays. The value holds for the segment.
    const double tension = 0.05 * clamp01(p.attack) * std::min(s.env, 2.0);
    const double a = allpass_coef(s.note.value_or(s.open_note));
    // Pickup taps at fixed places along the open string.
    const BodyRow& body = body_row(p.body);
    const auto sel = selected(p.pickup);
    const int picked = sel[0] + sel[1] + sel[2];
    static constexpr std::array<double, 3> pickup_gain{0.7, 1.0, 1.45};
    std::array<double, 6> tap_d{}, tap_g{};
    std::size_t taps = 0;
    const double p0 = sr_ / note_hz(s.open_note);
    for (std::size_t k = 0; k < 3; ++k) {
        if (!sel[k]) continue;
        const double g = pickup_gain[k] * (picked == 2 ? 0.75 : 1.0);
        if (!body.two_taps) {
            tap_d[taps] = body.pos[k] * p0, tap_g[taps++] = g;
        } else {
            // Two coils, 1.4% of the open period to either side of the pickup's place, share its
            // gain. Distances count in the open string's period, so fretting does not move them.
            tap_d[taps] = (body.pos[k] - 0.014) * p0, tap_g[taps++] = 0.5 * g;
            tap_d[taps] = (body.pos[k] + 0.014) * p0, tap_g[taps++] = 0.5 * g;
        }
    }
    // A string whose key is up takes no amp feedback unless let_ring or the pedal sustains it;
    // otherwise the feedback would work against its release.
    const double fb = (p.let_ring || pedal_ || s.held) ? blk_.feedback_base : 0.0;
    const float* line = s.line.data();
    // NaN differs from any number, so the first sample computes k; after that the exponential runs
    // again just when the bend changes.
    double last_s = std::nan(""), k = 1.0;
    for (std::size_t l = 0; l < len; ++l) {
        string_math::glide(s.len_now, s.len_target, s.glide_step, s.glide_count, s.semitone_glide);
        s.gain_now += c4 * (s.gain_target - s.gain_now);
        s.damp_now += c4 * (s.damp_target - s.damp_now);
        if (s.mute_count > 0) {
            --s.mute_count;
            s.mute_gain += c04 * (0.0 - s.mute_gain);
        } else if (s.mute_gain < 1.0) {
            s.mute_gain += c04 * (1.0 - s.mute_gain);
            if (s.mute_gain > 0.99999) s.mute_gain = 1.0;
        }
        double st = s.note_bend + tension;
        if (s.follows_bend)
            st += bend_buf_[l] + (s.held ? vib_buf_[l] : 0.0);
        else
            st += s.frozen_bend;
        if (st != last_s) {
            last_s = st;
            // The factor is ln 2 / 12, so st semitones scale the loop length by 2^(-st/12): 12
            // semitones halve it.
            k = std::exp(-0.057762265046662105 * st);
        }
        const double out = string_math::read_cubic(line, line_mask, static_cast<double>(s.write) - k * s.len_now);
        // One trip round the loop: lowpass, loss and mute, then the two allpasses. The burst and
        // the feedback join after these, so the mute acts on the old vibration and not on the new
        // pluck.
        s.lp_state = s.damp_now * s.lp_state + (1.0 - s.damp_now) * out;
        const double u = s.gain_now * s.mute_gain * s.lp_state;
        const double a1 = s.ap[0] - a * u;
        s.ap[0] = u + a * a1;
        double y = s.ap[1] - a * a1;
        s.ap[1] = a1 + a * y;
        if (s.exc_pos < s.exc_len) y += s.exc[s.exc_pos++];
        if (fb > 0.0) {
            // Modulo 1024, adding 640 means going back 384 samples, 8 ms at 48 kHz. clock_ still
            // stands at the segment's first frame, as process advances it after the strings.
            const double ring = fb_ring_[(clock_ + l + 640) & 1023];
            // The feedback fades out as env nears 0.12, so it lifts a dying string and leaves a
            // loud one alone.
            y += fb * std::max(1.0 - s.env / 0.12, 0.0) * std::tanh(3.0 * ring);
        }
        const float w = static_cast<float>(std::clamp(y, -8.0, 8.0));
        s.line[s.write] = w;
        s.write = (s.write + 1) & line_mask;
        double pick = 0.0;
        // The sample just written, as write has already moved on. A tap subtracts the string's
        // earlier motion from it, which cancels harmonics that fit whole cycles into that
        // distance, as a pickup at that place does.
        const double back = static_cast<double>(s.write) - 1.0;
        for (std::size_t q = 0; q < taps; ++q)
            pick += tap_g[q] * (w - string_math::read_linear(line, line_mask, back - tap_d[q]));
        pickup_buf_[at + l] = static_cast<float>(pickup_buf_[at + l] + pick);
        raw_buf_[at + l] += w;
        const double m = std::min(std::fabs(y), 8.0);
        s.env += (m - s.env) * 0.002;
        peak = std::max(peak, m);
    }
}

// ------------------------------------------------------------- render

void BriskGuitarState::publish() {
    // Relaxed order is enough, because a reader needs each word whole but no order between them.
    for (std::size_t i = 0; i < 6; ++i)
        SHOWN[i].store(pack_shown(view_[i].fret, view_[i].harmonic, view_[i].level), std::memory_order_relaxed);
}

// Turns the mixed pickup signal into the amp's input, in place: tone circuit, DC blocker, body
// resonance, hand noises, volume pot, compressor, drive. The pot comes before the last two, so
// turning it down also eases compression and distortion.
void BriskGuitarState::chain(const BriskGuitarParams& p, std::size_t len) {
    const double pu = clamp01(p.pu_volume);
    const double noise = clamp01(p.noise);
    const double lift_c = 1.0 - std::exp(-TWO_PI * 700.0 / sr_);
    const double comp_att = std::exp(-1.0 / (0.003 * sr_)), comp_rel = std::exp(-1.0 / (0.18 * sr_));
    const double drive_lp_c = 1.0 - std::exp(-TWO_PI * 650.0 / sr_);
    const double t015 = std::tanh(0.15);
    // The integral of tanh(v + 0.15), which is ln cosh, in a form that does not overflow for large
    // v. Dividing its change by the change of input averages the curve between two samples, which
    // lowers aliasing.
    auto big_f = [](double v) {
        const double a = std::fabs(v + 0.15);
        return a + std::log1p(std::exp(-2.0 * a)) - std::numbers::ln2;
    };
    for (std::size_t i = 0; i < len; ++i) {
        const double x = pickup_buf_[i] * 0.28 * blk_.body_gain;
        double y = blk_.tb0 * x + blk_.tb1 * tone_x1_ + blk_.tb2 * tone_x2_ - blk_.ta1 * tone_y1_ - blk_.ta2 * tone_y2_;
        tone_x2_ = tone_x1_;
        tone_x1_ = x;
        tone_y2_ = tone_y1_;
        tone_y1_ = std::fabs(y) < 1e-18 ? 0.0 : y;
        double out = 0.9995 * dc_y1_ + (y - dc_x1_);
        dc_x1_ = y;
        out = flush(out);
        dc_y1_ = out;
        if (blk_.modes) {
            // The resonances are driven by the strings' full vibration, not by what the pickups
            // hear. k * bp makes each a bandpass with gain 1 at its centre.
            const double in = raw_buf_[i];
            double sum = 0.0;
            for (int m = 0; m < 3; ++m) {
                const double g = blk_.mode_g[m], k = blk_.mode_k[m];
                double& s1 = body_s_[m][0];
                double& s2 = body_s_[m][1];
                const double hp = (in - (g + k) * s1 - s2) / (1.0 + g * (g + k));
                const double t1 = g * hp;
                const double bp = s1 + t1;
                const double t2 = g * bp;
                const double lp = s2 + t2;
                s1 = flush(t1 + bp);
                s2 = flush(t2 + lp);
                sum += k * bp;
            }
            out += blk_.mode_mix * sum;
        }
        // Noise through a narrow bandpass, silent until its frame in the chunk. The level fades
        // with a time constant of about 29 ms, while the pitch sinks more slowly.
        if (squeak_level_ > 1e-4 && i >= squeak_from_) {
            const double z = 2.0 * draw() - 1.0;
            const double g = std::tan(std::numbers::pi * squeak_hz_ / sr_), k = 0.2;
            const double hp = (z - (g + k) * squeak_s1_ - squeak_s2_) / (1.0 + g * (g + k));
            const double t1 = g * hp;
            const double bp = squeak_s1_ + t1;
            const double t2 = g * bp;
            const double lp = squeak_s2_ + t2;
            squeak_s1_ = t1 + bp;
            squeak_s2_ = t2 + lp;
            out += squeak_level_ * bp * 0.05;
            squeak_level_ *= 1.0 - 35.0 / sr_;
            squeak_hz_ *= 1.0 - 3.0 / sr_;
        }
        if (lift_level_ > 1e-5 && i >= lift_from_) {
            const double r = draw();
            lift_lp_ += lift_c * ((2.0 * r - 1.0) - lift_lp_);
            out += noise * lift_level_ * lift_lp_;
            lift_level_ *= 1.0 - 120.0 / sr_;
        }
        out *= pu;
        if (blk_.cs > 0.0) {
            const double a = std::fabs(out);
            comp_env_ = a + (comp_env_ - a) * (a > comp_env_ ? comp_att : comp_rel);
            out *= blk_.makeup * (comp_env_ > blk_.threshold ? std::pow(comp_env_ / blk_.threshold, blk_.exponent) : 1.0);
        }
        if (blk_.drive) {
            // What lies below about 650 Hz goes round the clipper and is mixed back in afterwards,
            // so low notes do not muddy the distortion.
            drive_lp_ += drive_lp_c * (out - drive_lp_);
            const double u = blk_.pre * (out - drive_lp_);
            double s = 0.0;
            if (std::fabs(u - drive_u1_) > 1e-6)
                s = (big_f(u) - big_f(drive_u1_)) / (u - drive_u1_);
            else
                s = std::tanh((u + drive_u1_) * 0.5 + 0.15);
            drive_u1_ = u;
            // Takes off the curve's value at rest, so silence stays at zero.
            s -= t015;
            drive_tone_ += blk_.drive_c * (0.8 * drive_lp_ + 0.55 * s - drive_tone_);
            out = blk_.post * drive_tone_ * 1.6;
        }
        pickup_buf_[i] = static_cast<float>(out);
    }
}

namespace {

// The amp's settings for the guitar's.
fx_amp::AmpParams amp_params(const BriskGuitarParams& p) {
    fx_amp::AmpParams ap;
    ap.gain = static_cast<float>(clamp01(p.gain));
    // Passed on as they are, but never a value that is not finite.
    ap.bass = static_cast<float>(finite_or(p.bass, 0.5));
    ap.mid = static_cast<float>(finite_or(p.mid, 0.5));
    ap.treble = static_cast<float>(finite_or(p.treble, 0.55));
    ap.presence = static_cast<float>(finite_or(p.presence, 0.5));
    ap.master = static_cast<float>(finite_or(p.master, 0.5));
    ap.mic = static_cast<float>(finite_or(p.mic, 0.3));
    ap.gate_db = -100.0f;
    // Both sides have to leave the amp alike, because the doubler after it reads the left one
    // alone.
    ap.stereo = fx_amp::AmpStereo::Mono;
    ap.bright = p.amp_bright;
    switch (p.amp) {
        case AmpKind::Crunch: ap.model = fx_amp::AmpModel::Crunch, ap.level_db = -6.0f; break;
        case AmpKind::Lead: ap.model = fx_amp::AmpModel::Lead, ap.level_db = -10.0f; break;
        case AmpKind::HighGain: ap.model = fx_amp::AmpModel::Modern, ap.level_db = -11.0f; break;
        // Direct lands here too, but sound does not run the amp for it.
        default: ap.model = fx_amp::AmpModel::Clean, ap.level_db = -2.0f; break;
    }
    switch (p.cab) {
        case GuitarCab::Open1x12: ap.cab = fx_amp::Cab::Open1x12; break;
        case GuitarCab::Open2x12: ap.cab = fx_amp::Cab::Open2x12; break;
        case GuitarCab::Closed4x12: ap.cab = fx_amp::Cab::Closed4x12; break;
        default: ap.cab = fx_amp::Cab::Off; break;
    }
    return ap;
}

}  // namespace

void BriskGuitarState::block_values(const BriskGuitarParams& p) {
    // Seconds of quiet before process stops running the chain. A 380 ms delay gives 1.37 s, longer
    // than one repeat, so the gap between echoes is not taken for the end.
    blk_.tail = p.delay_on ? 1.5 * clampn(p.delay_ms, 20.0, 2000.0) / 1000.0 + 0.8 : 0.8;
    blk_.body_gain = p.body == Body::SingleCoil ? 1.0 : 1.5;
    {
        const auto sel = selected(p.pickup);
        const bool two = sel[0] + sel[1] + sel[2] == 2;
        // b is the ratio between the tone filter's open and closed cutoff, counted from 900 Hz:
        // 2900 Hz at full tone and volume here, 4700 for one single coil, 5600 for two. k sets how
        // much the resonance grows with tone.
        double b = 3.2222222222222223, k = 1.3;
        if (p.body == Body::SingleCoil) {
            b = two ? 6.2222222222222223 : 5.2222222222222223;
            k = two ? 1.0 : 1.8;
        }
        const double tone = clamp01(p.tone), pu = clamp01(p.pu_volume);
        // Turning pu_volume down darkens the sound as well, by up to 10% of the cutoff and 35% of
        // q. The cap keeps the cutoff under half the sample rate.
        const double fc = std::min(900.0 * std::pow(b, std::pow(tone, 0.7)) * (0.9 + 0.1 * pu), 0.45 * sr_);
        const double q = (0.65 + 0.35 * pu) * (k * tone + 0.6);
        const double w = TWO_PI * fc / sr_;
        const double alpha = std::sin(w) / (2.0 * q), cw = std::cos(w);
        const double a0 = 1.0 + alpha;
        blk_.tb0 = blk_.tb2 = (1.0 - cw) / 2.0 / a0;
        blk_.tb1 = (1.0 - cw) / a0;
        blk_.ta1 = -2.0 * cw / a0;
        blk_.ta2 = (1.0 - alpha) / a0;
    }
    blk_.modes = 0;
    if (p.body == Body::SemiHollow || p.body == Body::JazzBox) {
        const bool semi = p.body == Body::SemiHollow;
        const std::array<double, 3> hz = semi ? std::array<double, 3>{190, 380, 720} : std::array<double, 3>{105, 230, 480};
        const std::array<double, 3> q = semi ? std::array<double, 3>{6, 7, 8} : std::array<double, 3>{5, 6, 7};
        for (std::size_t m = 0; m < 3; ++m) {
            blk_.mode_g[m] = std::tan(std::numbers::pi * hz[m] / sr_);
            blk_.mode_k[m] = 1.0 / q[m];
        }
        blk_.mode_mix = semi ? 0.05 : 0.12;
        blk_.modes = 3;
    }
    blk_.cs = p.comp_on ? clamp01(p.comp) : 0.0;
    // comp 0.4 gives a threshold of -22.8 dB, 4.4 dB of makeup and a ratio of 5.2. The exponent 1
    // / 5.2 - 1 is negative, so 10 dB over the threshold comes out as about 1.9 dB.
    blk_.threshold = std::pow(10.0, (-22.0 * blk_.cs - 14.0) / 20.0);
    blk_.makeup = std::pow(10.0, 11.0 * blk_.cs / 20.0);
    blk_.exponent = 1.0 / (8.0 * blk_.cs + 2.0) - 1.0;
    blk_.drive = p.od_on;
    if (blk_.drive) {
        const double ds = clamp01(p.drive);
        blk_.pre = 140.0 * ds * ds + 2.0;
        blk_.post = 1.0 / (0.6 * ds + 1.0);
        // od_tone moves this lowpass from 700 to 6300 Hz, with 2100 Hz at the middle.
        blk_.drive_c = 1.0 - std::exp(-TWO_PI * 700.0 * std::pow(9.0, clamp01(p.od_tone)) / sr_);
    }
    blk_.out_gain = static_cast<float>(std::pow(10.0, clampn(p.volume_db, -36.0, 12.0) / 20.0));
    {
        double a = 0.3;
        const double g = finite_or(p.gain, 0.0);
        switch (p.amp) {
            case AmpKind::Direct: a = 0.3; break;
            case AmpKind::Clean: a = g + 0.5; break;
            case AmpKind::Crunch: a = 1.5 * g + 0.8; break;
            default: a = 2.0 * g + 1.2; break;
        }
        const double f = clamp01(p.feedback);
        blk_.feedback_base = 0.0012 * a * f * f * body_row(p.body).feedback * (finite_or(p.master, 0.5) + 0.5);
        // The negated test also catches a NaN, which a plain <= 0 would let through.
        if (!(blk_.feedback_base > 0.0)) blk_.feedback_base = 0.0;
    }
}

// Fills one segment of bend and vibrato, in semitones, that the six strings share, so it runs once
// per segment and before them. With the wheel fully up and vibrato 0.35 the swing is 0.35 semitone
// either way.
void BriskGuitarState::bend_vibrato(std::size_t seg, double cb, double vib) {
    for (std::size_t l = 0; l < seg; ++l) {
        bend_ += cb * (bend_target_ - bend_);
        bend_buf_[l] = bend_;
        vib_buf_[l] = wheel_ * vib * std::sin(TWO_PI * lfo_phase_);
        lfo_phase_ += (5.4 / sr_) * (1.0 + 0.04 * std::sin(0.13 * TWO_PI * lfo_phase_));
        lfo_phase_ -= std::floor(lfo_phase_);
    }
}

void BriskGuitarState::run_string(std::size_t si, const BriskGuitarParams& p, std::size_t at, std::size_t seg) {
    StringV& s = strings_[si];
    double peak = 0.0;
    render_string(s, p, at, seg, peak);
    s.age = s.age + seg < s.age ? ~std::uint64_t{0} : s.age + seg;
    // Quiet alone does not end a string: after the burst its loop may read near silence until the
    // wave comes round, so 2.5 trips must have passed as well. A held string has to sink to 2e-7
    // instead of 1e-5.
    if (s.exc_pos >= s.exc_len && s.mute_count == 0 && 2.5 * s.len_now + 64.0 < static_cast<double>(s.age) &&
        ((peak < 1e-5 && s.env < 1e-5 && !s.held) || (peak < 2e-7 && s.env < 2e-7))) {
        s.ringing = false;
        // A stopped string is not rendered, so anything left in its loop would sound under the
        // next pluck.
        std::fill(s.line.begin(), s.line.end(), 0.0f);
        s.lp_state = 0.0;
        s.ap = {};
        s.env = 0.0;
        // A string still held keeps its note, so that the key's release can find it.
        if (!s.held) {
            s.note.reset();
            s.held_notes.clear();
        }
    }
    StringView& v = view_[si];
    v.harmonic = s.harmonic;
    v.level = static_cast<float>(std::min(peak, 1.0));
    if (!s.ringing) {
        v.fret = -1;
    } else if (s.harmonic && s.note) {
        // Shows the touched fret rather than the stopped one: an interval of 15 was stored as fret
        // 3 and appears as 15.
        switch (static_cast<int>(*s.note) - s.open_note) {
            case 12: v.fret = 12; break;
            case 19: v.fret = 7; break;
            case 24: v.fret = 5; break;
            case 28: v.fret = 4; break;
            case 31: v.fret = 3; break;
            default: v.fret = s.fret + 12; break;
        }
    } else {
        v.fret = s.fret;
    }
}

void BriskGuitarState::sound(const BriskGuitarParams& p, const fx_amp::AmpParams& ap, std::uint64_t c0, bool idle,
                             float* left, float* right, std::size_t len) {
    chain(p, len);
    // The start offsets counted within this chunk; a noise still running goes on from sample 0 of
    // the next.
    squeak_from_ = lift_from_ = 0;
    std::copy_n(pickup_buf_.begin(), len, left_buf_.begin());
    std::copy_n(pickup_buf_.begin(), len, right_buf_.begin());
    if (p.amp != AmpKind::Direct) amp_->process(ap, left_buf_.data(), right_buf_.data(), len);
    // Taken after the amp but before the effects, so the strings hear its distortion and not the
    // echo or reverb.
    for (std::size_t i = 0; i < len; ++i) fb_ring_[(c0 + i) & 1023] = (left_buf_[i] + right_buf_[i]) * 0.5f;
    post_.process(p, left_buf_.data(), right_buf_.data(), len);
    float loudest = 0.0f;
    for (std::size_t i = 0; i < len; ++i) {
        float a = blk_.out_gain * left_buf_[i];
        float b = blk_.out_gain * right_buf_[i];
        if (!std::isfinite(a)) a = 0.0f;
        if (!std::isfinite(b)) b = 0.0f;
        left[i] += a;
        right[i] += b;
        loudest = std::max(loudest, std::max(std::fabs(a), std::fabs(b)));
    }
    // Counts frames below 1e-5 while nothing plays, for process to compare with the tail; the
    // count stops at its maximum instead of wrapping.
    if (!idle || loudest >= 1e-5f)
        silent_for_ = 0;
    else
        silent_for_ = silent_for_ + len < silent_for_ ? ~std::uint64_t{0} : silent_for_ + len;
}

void BriskGuitarState::process(const BriskGuitarParams& p, const midi::Ev* events, std::size_t count, float* left,
                               float* right, std::size_t n) {
    if (n == 0) {
        at_ = 0;
        for (std::size_t i = 0; i < count; ++i) events_at(events + i, 1, p);
        publish();
        return;
    }
    // Values for the whole block.
    block_values(p);
    const fx_amp::AmpParams ap = amp_params(p);
    const auto window = static_cast<std::uint64_t>(std::floor(0.008 * sr_));
    const double cb = 1.0 - std::exp(-1.0 / (0.006 * sr_));
    const double vib = clamp01(p.vibrato);
    std::size_t ei = 0;
    for (std::size_t start = 0; start < n; start += chunk) {
        const std::size_t len = std::min(chunk, n - start);
        const std::size_t end = start + len;
        std::fill_n(pickup_buf_.begin(), len, 0.0f);
        std::fill_n(raw_buf_.begin(), len, 0.0f);
        const std::uint64_t c0 = clock_;
        std::size_t pos = start;
        while (pos < end) {
            at_ = pos - start;
            while (ei < count && events[ei].offset <= pos) {
                std::size_t j = ei + 1;
                while (j < count && events[j].offset == events[ei].offset) ++j;
                events_at(events + ei, j - ei, p);
                ei = j;
            }
            close_window(p);
            fire_due(p);
            // Up to the next event, window close or queued pluck.
            std::size_t seg_end = end;
            auto limit = [&](std::uint64_t frame) {
                // At least one sample is rendered even for a frame already past, or the loop would
                // not advance.
                seg_end = static_cast<std::size_t>(std::min<std::uint64_t>(seg_end, std::max<std::uint64_t>(frame, pos + 1)));
            };
            if (ei < count) limit(events[ei].offset);
            if (gather_open_) {
                // Clock frames become block positions: with start 256, c0 1000 and a window ending
                // at 1484 the limit is 740.
                const std::uint64_t at = gather_start_ + window;
                limit(at >= c0 ? at - c0 + start : pos + 1);
            }
            for (const Queued& q : queue_) limit(q.due >= c0 ? q.due - c0 + start : pos + 1);
            const std::size_t seg = seg_end - pos;
            bend_vibrato(seg, cb, vib);
            for (std::size_t si = 0; si < 6; ++si)
                if (strings_[si].ringing) run_string(si, p, pos - start, seg);
            clock_ += seg;
            pos = seg_end;
        }
        bool any = false;
        for (const StringV& s : strings_) any = any || s.ringing;
        const bool idle = !any && queue_.empty() && !gather_open_ && squeak_level_ <= 1e-4 && lift_level_ <= 1e-4;
        // Leaves the caller's buffers and the effects' lines as they are. The ring is still
        // zeroed, so the next note does not meet old feedback.
        if (idle && blk_.tail * sr_ < static_cast<double>(silent_for_)) {
            for (std::size_t i = 0; i < len; ++i) fb_ring_[(c0 + i) & 1023] = 0.0f;
            squeak_from_ = lift_from_ = 0;
            continue;
        }
        sound(p, ap, c0, idle, left + start, right + start, len);
    }
    at_ = 0;  // what comes after the block sounds from the next one
    // Events dated at or past the block's end are applied one at a time, not grouped by frame.
    for (; ei < count; ++ei) events_at(events + ei, 1, p);
    publish();
}

}  // namespace briskguitar
