/*
 * Turns MIDI events into voices that play mapped sample regions, and adds their sound to the
 * caller's two buffers. Rendering cuts each block into sub-blocks at event offsets, handles the
 * events due, fills bv_ with values common to the voices, lets each live voice add itself to the
 * scratch buffers, then applies tone and width. A voice's stage carries the control: 0 is free, 1
 * to 5 are delay, attack, hold, decay and sustain, 6 is a release and 7 a quick fade. Voices refer
 * to their region by index, so they only make sense with the program they were started from. The
 * slot shared with other threads is only try-locked, so a block does not wait for those locks.
 */
#include "instruments/tutora/voice.hpp"

#include <algorithm>
#include <numbers>

#include "instruments/plyra/read.hpp"
#include "instruments/brisk_strings/math.hpp"
#include "instruments/tutora/sinc.hpp"

namespace tutora {

namespace {

using tutora_map::LoopMode;
using tutora_map::PedalRule;
using tutora_map::Program;
using tutora_map::Region;
using tutora_map::stored;
using tutora_map::Trigger;

constexpr float pi = std::numbers::pi_v<float>;

// Beats of one LFO cycle for each tempo division.
constexpr std::array<double, 15> division_beats{16.0, 8.0, 4.0, 2.0, 4.0 / 3.0, 1.5,   1.0,   2.0 / 3.0,
                                                 0.75, 0.5, 1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.125};

// Factor to multiply a level by once per frame so that it falls to about a thousandth (-60 dB)
// after the given seconds. For 0.006 s at 48000 Hz that is 288 frames and a factor near 0.976. The
// seconds must be above zero, which the callers see to with a floor, a constant or a test.
float fall_coef(float seconds, float rate) { return std::exp(-6.9f / (seconds * rate)); }

float clampf(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

// A stable sort that needs no buffer (std::stable_sort may allocate one):
// insertion, for the few entries of a note-on.
template <class It, class Less>
void insertion_sort(It first, It last, Less less) {
    // An entry moves down only past entries it is strictly less than, so equal ones keep their
    // order. The work grows with the square of the count.
    for (It i = first; i != last; ++i)
        for (It j = i; j != first && less(*j, *(j - 1)); --j) std::iter_swap(j, j - 1);
}

// A region may name a sample that is absent: start then makes no voice, and render_voice frees one
// that is already there.
bool valid_sample(const Program& p, const Region& r) { return r.sample < p.samples.size() && p.samples[r.sample]; }

// One state-variable section: memories u1, u2; returns (low, band).
struct Svf {
    float a1, a2, a3;
    // u1 and u2 are the two integrator memories and must belong to one signal path only. The high
    // output is not returned; main_filter derives it as x - k * band - low.
    void run(float x, float& u1, float& u2, float& low, float& band) const {
        const float d = x - u2;
        band = a1 * u1 + a2 * d;
        low = u2 + a2 * u1 + a3 * d;
        u1 = 2.0f * band - u1;
        u2 = 2.0f * low - u2;
    }
    // g is tan(pi * cutoff / rate) and k the damping: the smaller k is, the stronger the resonance
    // at the cutoff. With g = 1 and k = 1 all three coefficients are 1/3.
    static Svf make(float g, float k) {
        const float a1 = 1.0f / (1.0f + g * (g + k));
        return {a1, g * a1, g * g * a1};
    }
};

// Reads one region's sample frames, wrapping into the loop while it plays.
struct Reader {
    // For a mono sample both pointers are equal, and the read functions test for that to skip the
    // second channel.
    const std::int16_t* ch[2] = {nullptr, nullptr};
    // One past the last frame that may be read.
    std::int64_t end = 0;
    // The loop covers frames ls up to but not including le.
    std::int64_t ls = 0, le = 0;
    bool loop = false;    // looping now with a loop of at least one frame
    bool looped = false;  // the position has jumped back at least once

    // Before the first jump, frames below ls are the real lead-in and are left alone; after it
    // they stand for the loop's tail. With ls = 100 and le = 200, frame 205 reads 105, and once
    // looped frame 98 reads 198, so interpolation across the seam sees the frames that are heard
    // there.
    std::int64_t wrap(std::int64_t j) const {
        if (loop) {
            const std::int64_t len = le - ls;
            if (j >= le)
                j = ls + (j - ls) % len;
            else if (j < ls && looped)
                j = le - 1 - (ls - 1 - j) % len;
        }
        return j;
    }
    // The frame at j of channel c, 0 outside the region's part of the sample.
    float at(int c, std::int64_t j) const {
        j = wrap(j);
        return j >= 0 && j < end ? static_cast<float>(ch[c][j]) : 0.0f;
    }
    // Whether frames lo..hi all read straight from memory.
    bool plain(std::int64_t lo, std::int64_t hi) const {
        if (lo < 0 || hi >= end) return false;
        if (!loop) return true;
        // A window that touches either edge of the loop needs wrap for each frame, but the lower
        // edge matters only after the first jump.
        return hi < le && (lo >= ls || !looped);
    }
};

// Brings 16-bit frames into -1 up to just below 1.
constexpr float scale16 = 1.0f / 32768.0f;

// Interpolates with a Catmull-Rom curve through four frames, i - 1 to i + 2; it meets frame i at f
// = 0 and frame i + 1 at f = 1. Frames 0, 100, 0, 0 give 56.25 halfway. It takes no step, so
// unlike read_sinc it does not narrow the band when a sample is played faster.
void read_cubic(const Reader& rd, double pos, float& l, float& r) {
    const double fl = std::floor(pos);
    const auto i = static_cast<std::int64_t>(fl);
    const float f = static_cast<float>(pos - fl);
    auto spline = [f](float sm, float s0, float s1, float s2) {
        return s0 + ((s1 - sm) * 0.5f +
                     (sm - 2.5f * s0 + 2.0f * s1 - 0.5f * s2 + (1.5f * (s0 - s1) + 0.5f * (s2 - sm)) * f) * f) *
                        f;
    };
    float v[2][4];
    if (rd.plain(i - 1, i + 2)) {
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < 4; ++t) v[c][t] = rd.ch[c][i - 1 + t];
    } else {
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < 4; ++t) v[c][t] = rd.at(c, i - 1 + t);
    }
    l = spline(v[0][0], v[0][1], v[0][2], v[0][3]) * scale16;
    // A mono sample is computed once and copied to the right.
    r = rd.ch[1] == rd.ch[0] ? l : spline(v[1][0], v[1][1], v[1][2], v[1][3]) * scale16;
}

// Above a step of 1 the kernel is stretched by the step, which lowers its cutoff and so holds back
// aliasing; the stretch stops at 4 to bound the work. A step of 0.5 uses 8 frames on each side, a
// step of 2 uses 16.
void read_sinc(const Reader& rd, double pos, double step, const sampler::SincTable& h, float& l, float& r) {
    const double s = std::clamp(step, 1.0, 4.0);
    const auto taps = static_cast<std::int64_t>(std::ceil(8.0 * s));
    const double fl = std::floor(pos);
    const auto i = static_cast<std::int64_t>(fl);
    const bool plain = rd.plain(i - taps + 1, i + taps);
    if (plain) {
        // Frames straight from memory: the vector readers.
        if (s == 1.0)
            sinc::read_unit(rd.ch[0], rd.ch[1], i, pos - fl, l, r);
        else
            sinc::read_wide(rd.ch[0], rd.ch[1], i, pos - fl, s, l, r);
        return;
    }
    // Table entries per frame of distance; dividing by s is what stretches the kernel.
    const double scale = static_cast<double>(sampler::sinc_steps) / s;
    const bool mono = rd.ch[1] == rd.ch[0];
    float wsum = 0.0f, lsum = 0.0f, rsum = 0.0f;
    for (std::int64_t j = i - taps + 1; j <= i + taps; ++j) {
        const double d = std::abs(pos - static_cast<double>(j)) * scale;
        // Keeps q + 1 at 2048 or less for the table read below. The negated form skips a NaN
        // distance as well.
        if (!(d <= 2047.0)) continue;
        const auto q = static_cast<std::size_t>(d);
        // Interpolates linearly between neighbouring table entries.
        const float w = h[q] + static_cast<float>(d - static_cast<double>(q)) * (h[q + 1] - h[q]);
        // The weight counts even where the frame lies outside the region and reads as 0.
        wsum += w;
        lsum += w * rd.at(0, j);
        if (!mono) rsum += w * rd.at(1, j);
    }
    sinc::finish(wsum, lsum, rsum, mono, l, r);
}

}  // namespace

// Both tables are asked for here and the results dropped, so this has happened before the first
// block is rendered. The slot from request is where process_at later finds the program.
TutoraState::TutoraState(const TutoraParams& settings) {
    (void)sampler::sinc_table();
    (void)sinc::phases();
    slot = request(settings);
}

// Note-ons and the LFO's held random value draw from this one sequence, so a change in how often
// either draws also changes what the other gets.
std::uint32_t TutoraState::next_random() {
    rng = string_math::xorshift(rng);
    return rng;
}

// Position on the 0 to 127 velocity scale that picks and weighs the layers. Until the chosen
// controller has sent a value it stands at 0.78 of the range, about 99. Without controller
// dynamics the result is 0 and has no meaning.
float TutoraState::controller_position(const TutoraParams& s) const {
    if (s.dynamics == 1) return 127.0f * (cc1_seen ? cc1 : 0.78f);
    if (s.dynamics == 2) return 127.0f * (cc11_seen ? cc11 : 0.78f);
    return 0.0f;
}

std::size_t TutoraState::sounding() const {
    return static_cast<std::size_t>(std::count_if(voices.begin(), voices.end(), [](const Voice& v) { return v.sounding(); }));
}

// The envelope keeps its present value and falls from there, so there is no jump. Stage 7 also
// marks the voice as the first choice when start has to take over a busy slot.
void TutoraState::fade(Voice& v, float seconds, float rate) {
    v.stage = 7;
    v.release_coef = fall_coef(seconds, rate);
}

// The release time is the settings' own in envelope mode 1, else the settings' factor times the
// region's time, with a floor of 3 ms against clicks and division by zero. Setting released also
// ends a LoopSustain loop, because region_reader tests it.
void TutoraState::release_voice(const TutoraParams& s, const Program& p, Voice& v, float rate) {
    const float t = s.env_mode == 1 ? s.aenv.r : s.release * p.regions[v.region].release;
    v.release_coef = fall_coef(std::max(t, 0.003f), rate);
    v.stage = 6;
    v.fenv_stage = 2;
    v.released = true;
}

// ------------------------------------------------------------- events

void TutoraState::event(const TutoraParams& s, const Program& p, const midi::Ev& e, float rate) {
    switch (e.kind) {
        case midi::NOTE_ON:
            // A note-on with velocity 0 is a note-off in MIDI. Masking the key with 127 keeps it
            // inside the per-key arrays.
            if (e.d2 == 0)
                note_off(s, p, e.d1 & 127, rate);
            else
                note_on(s, p, e.d1 & 127, std::min<std::uint8_t>(e.d2, 127), rate);
            return;
        case midi::NOTE_OFF: note_off(s, p, e.d1 & 127, rate); return;
        // bend is in semitones: an event value of 2 gives the whole bend_range, 1 gives half. A
        // value that is not finite counts as no bend.
        case midi::PITCH_BEND: bend = (std::isfinite(e.value) ? e.value : 0.0f) * 0.5f * s.bend_range; return;
        case midi::CONTROLLER: {
            const float value = static_cast<float>(std::min<std::uint8_t>(e.d2, 127)) / 127.0f;
            if (e.d1 == 1) {
                cc1_target = value;
                // The first value seen is taken at once; later ones are approached gradually in
                // process_at. Otherwise the first would glide up from a position the player never
                // set.
                if (!cc1_seen) cc1 = value;
                cc1_seen = true;
            } else if (e.d1 == 11) {
                cc11_target = value;
                if (!cc11_seen) cc11 = value;
                cc11_seen = true;
            } else if (e.d1 == 64) {
                const bool d = e.d2 > 63;
                if (!d && pedal_down) {
                    // Voices whose key went up while the pedal was down were only marked by
                    // note_off and get their release now. One-shot regions play on to their end.
                    for (Voice& v : voices) {
                        if (!v.pedal_held) continue;
                        v.pedal_held = false;
                        if (v.sounding() && p.regions[v.region].loop_mode != stored(LoopMode::OneShot))
                            release_voice(s, p, v, rate);
                    }
                    // One flag for each key, so a key struck and let go several times under the
                    // pedal gives its release samples once.
                    for (std::uint8_t k = 0; k < 128; ++k) {
                        if (!pending_release[k]) continue;
                        pending_release[k] = false;
                        release_samples(s, p, k, rate);
                    }
                }
                // Only a change of state makes noise: pedal values 70 and then 90 sound once. With
                // the pedal setting off, the state is still tracked below.
                if (d != pedal_down && s.pedal) {
                    pedal_down = d;
                    pedal_noise(s, p, d, rate);
                }
                pedal_down = d;
            }
            return;
        }
        // Fades the voices over 20 ms and forgets held keys, pedal and waiting releases, so no
        // release samples follow and the next note counts as the first.
        case midi::ALL_NOTES_OFF:
            for (Voice& v : voices) {
                if (v.stage == 0) continue;
                fade(v, 0.02f, rate);
                v.pedal_held = false;
            }
            pedal_down = false;
            held = 0;
            pending_release.fill(false);
            return;
        default: return;
    }
}

// Works in stages: key switches, bookkeeping for the key, gathering matching regions in
// candidates_, thinning them by controller layer if dynamics ask for it, then choking and
// starting. The order matters because the trigger and round-robin tests use counts taken on the
// way.
void TutoraState::note_on(const TutoraParams& s, const Program& p, std::uint8_t k, std::uint8_t v, float rate) {
    // A key that selects a key switch does not sound.
    bool in_switch_range = false, names_switch = false;
    for (const Region& r : p.regions) {
        if (r.sw_last && k >= r.sw_lokey && k <= r.sw_hikey) in_switch_range = true;
        if (r.sw_last && *r.sw_last == k) names_switch = true;
    }
    // A key inside a switch range that no region names as its switch still plays as a note.
    if (in_switch_range && names_switch) {
        ks_active = true;
        ks_key = k;
        return;
    }

    // The top 24 bits fit a float exactly and give 0 up to but not including 1. Ranges such as 0
    // to 0.5 and 0.5 to 1 therefore match exactly one region for each strike.
    const float rnd = static_cast<float>(next_random() >> 8) / 16777216.0f;
    note_count[k] += 1;
    // Taken before this key is counted: 0 means no other key is held, which First needs, and above
    // 0 is what Legato needs.
    const std::uint32_t h = held;
    held += 1;
    key_velocity[k] = v;
    note_on_time[k] = clock;
    pending_release[k] = false;

    // Only voices already in release are cut when the key is struck again; those still held by the
    // pedal ring on under the new note.
    for (Voice& voice : voices)
        if (voice.note == k && voice.stage != 0 && voice.released) fade(voice, 0.006f, rate);

    const bool down = pedal_counts_down(s);
    const bool by_controller = s.dynamics != 0;
    std::size_t count = 0;
    // candidates_ has a fixed size, so matching regions past max_candidates are not started.
    for (std::size_t i = 0; i < p.regions.size() && count < max_candidates; ++i) {
        const Region& r = p.regions[i];
        const bool trig = r.trigger == stored(Trigger::Attack) || (r.trigger == stored(Trigger::First) && h == 0) ||
                          (r.trigger == stored(Trigger::Legato) && h > 0);
        if (!trig || k < r.lokey || k > r.hikey) continue;
        if ((r.pedal == stored(PedalRule::Down) && !down) || (r.pedal == stored(PedalRule::Up) && down)) continue;
        // With controller dynamics the struck velocity does not choose the layer, so every
        // velocity range stays in for the step below.
        if (!by_controller && (v < r.lovel || v > r.hivel)) continue;
        if (!keyswitch_ok(r)) continue;
        if (s.round_robin) {
            if (!(r.lorand <= rnd && rnd < r.hirand)) continue;
            // With seq_length 3, strikes 1, 2, 3, 4 of a key ask for positions 1, 2, 3, 1. The
            // count belongs to the key, not to the region.
            if (r.seq_length >= 2 && (note_count[k] - 1) % r.seq_length + 1 != r.seq_position) continue;
        } else {
            // With round robin off, only the first take of each set is used, so every strike picks
            // the same samples.
            if (!(r.lorand <= 0.0f) || !(r.seq_length <= 1 || r.seq_position == 1)) continue;
        }
        candidates_[count++] = static_cast<std::uint32_t>(i);
    }

    if (by_controller && count > 0) {
        // The distinct velocity ranges of the candidates, by their centres.
        std::size_t nl = 0;
        for (std::size_t c = 0; c < count; ++c) {
            const Region& r = p.regions[candidates_[c]];
            bool known = false;
            for (std::size_t j = 0; j < nl && !known; ++j) known = layers_[j].lo == r.lovel && layers_[j].hi == r.hivel;
            if (!known) layers_[nl++] = Layer{r.lovel, r.hivel};
        }
        // Sorting by lo + hi gives the order of the centres without halving.
        insertion_sort(layers_.begin(), layers_.begin() + static_cast<std::ptrdiff_t>(nl),
                         [](const Layer& a, const Layer& b) { return a.lo + a.hi < b.lo + b.hi; });
        const float pos = controller_position(s);
        // Only the eight layers nearest the controller start.
        for (std::size_t j = 0; j < nl; ++j) nearest_[j] = static_cast<std::uint16_t>(j);
        // Sorts indices and leaves layers_ in order of centre, because the neighbours are looked
        // up below at own - 1 and own + 1.
        if (nl > 8)
            insertion_sort(nearest_.begin(), nearest_.begin() + static_cast<std::ptrdiff_t>(nl),
                             [&](std::uint16_t a, std::uint16_t b) {
                                 return std::abs(layers_[a].centre() - pos) < std::abs(layers_[b].centre() - pos);
                             });
        const std::size_t kept_layers = std::min<std::size_t>(nl, 8);
        std::size_t kept = 0;
        // Packs the survivors to the front of the same array. kept does not run ahead of c, so no
        // candidate is overwritten before it is read.
        for (std::size_t c = 0; c < count; ++c) {
            const Region& r = p.regions[candidates_[c]];
            std::size_t own = 0;
            while (own < nl && !(layers_[own].lo == r.lovel && layers_[own].hi == r.hivel)) ++own;
            bool near = false;
            for (std::size_t j = 0; j < kept_layers && !near; ++j) near = nearest_[j] == own;
            if (!near) continue;
            Layers info;
            info.mid = layers_[own].centre();
            // The crossfade runs to the neighbouring centres, also when the neighbour is not among
            // the layers kept. An outermost layer has no neighbour on one side, which start and
            // layer_gain recognise by a NaN.
            if (own > 0) info.lo = layers_[own - 1].centre();
            if (own + 1 < nl) info.hi = layers_[own + 1].centre();
            candidates_[kept] = candidates_[c];
            cand_layers_[kept] = info;
            ++kept;
        }
        count = kept;
    }

    for (std::size_t c = 0; c < count; ++c) {
        const Region& r = p.regions[candidates_[c]];
        // A new region silences voices whose off_by names its group, including one started by an
        // earlier candidate of this same note. Group 0 silences nothing.
        if (r.group != 0)
            for (Voice& voice : voices)
                if (voice.stage != 0 && p.regions[voice.region].off_by == r.group) fade(voice, 0.006f, rate);
        start(s, p, candidates_[c], k, v, by_controller ? &cand_layers_[c] : nullptr, rate, 0.0f);
    }
}

void TutoraState::note_off(const TutoraParams& s, const Program& p, std::uint8_t k, float rate) {
    if (held > 0) held -= 1;
    if (pedal_counts_down(s)) {
        // Under the pedal the voices go on in their present stage; the pedal-up branch in event
        // releases them and plays the release samples.
        for (Voice& v : voices)
            if (v.note == k && v.stage != 0 && !v.released) v.pedal_held = true;
        pending_release[k] = true;
        return;
    }
    for (Voice& v : voices)
        if (v.note == k && !v.released && v.sounding() && p.regions[v.region].loop_mode != stored(LoopMode::OneShot))
            release_voice(s, p, v, rate);
    release_samples(s, p, k, rate);
}

// Starts the regions triggered by letting go, chosen by the velocity of the strike. No layers are
// passed, so their level follows that velocity even with controller dynamics.
void TutoraState::release_samples(const TutoraParams& s, const Program& p, std::uint8_t k, float rate) {
    if (!s.release_samples) return;
    const std::uint8_t v = std::max<std::uint8_t>(key_velocity[k], 1);
    // Seconds since the strike. The region's rt_decay is in dB per second: with 6, a key held for
    // 1.5 s gives a release sample 9 dB quieter.
    const float t = std::max(static_cast<float>(static_cast<double>(clock) / rate - static_cast<double>(note_on_time[k]) / rate), 0.0f);
    const bool down = pedal_counts_down(s);
    for (std::size_t i = 0; i < p.regions.size(); ++i) {
        const Region& r = p.regions[i];
        if (r.trigger != stored(Trigger::Release) || k < r.lokey || k > r.hikey || v < r.lovel || v > r.hivel) continue;
        if (!keyswitch_ok(r)) continue;
        if ((r.pedal == stored(PedalRule::Down) && !down) || (r.pedal == stored(PedalRule::Up) && down)) continue;
        start(s, p, i, k, v, nullptr, rate, -r.rt_decay * t);
    }
}

void TutoraState::pedal_noise(const TutoraParams& s, const Program& p, bool down, float rate) {
    if (!s.pedal_noise) return;
    const std::uint32_t n = pedal_count++;
    const std::uint8_t want = stored(down ? Trigger::PedalDown : Trigger::PedalUp);
    for (std::size_t i = 0; i < p.regions.size(); ++i) {
        const Region& r = p.regions[i];
        if (r.trigger != want || !keyswitch_ok(r)) continue;
        // Playing at the region's root cancels key tracking; the velocity is fixed at 100.
        if (r.seq_length < 2 || n % r.seq_length + 1 == r.seq_position) start(s, p, i, r.root, 100, nullptr, rate, 0.0f);
    }
}

// Finds a slot and works out all that stays fixed for the voice's life: pitch step, gains, region
// filter and starting frame. With layers the dynamics go into mod_gain, which render_voice keeps
// updating; without them they are part of the fixed gains. extra_db is added to the region's
// level.
void TutoraState::start(const TutoraParams& s, const Program& p, std::size_t i, std::uint8_t k, std::uint8_t v,
                        const Layers* layers, float rate, float extra_db) {
    if (i >= p.regions.size()) return;
    const Region& r = p.regions[i];
    if (!valid_sample(p, r)) return;
    const tutora_map::SampleData& sample = *p.samples[r.sample];

    // Polyphony: the earliest released voice goes first, else the earliest held one.
    const std::size_t limit = std::clamp<std::size_t>(s.polyphony, 8, 192);
    // The victim fades over 6 ms and keeps its slot meanwhile, so a slot for the new voice is
    // looked for separately.
    if (sounding() >= limit) {
        Voice* victim = nullptr;
        for (Voice& cand : voices) {
            if (!cand.sounding()) continue;
            if (!victim || (cand.released && !victim->released) ||
                (cand.released == victim->released && cand.serial < victim->serial))
                victim = &cand;
        }
        if (victim) fade(*victim, 0.006f, rate);
    }

    Voice* rec = nullptr;
    for (Voice& cand : voices)
        if (cand.stage == 0) {
            rec = &cand;
            break;
        }
    if (!rec) {
        // With no free slot a fading voice is taken before any other, and the quietest among
        // equals. It is cut off at once, so the choice keeps the click small.
        for (Voice& cand : voices) {
            if (!rec || (cand.stage == 7 && rec->stage != 7) || ((cand.stage == 7) == (rec->stage == 7) && cand.env < rec->env))
                rec = &cand;
        }
    }
    Voice& vo = *rec;

    // Regions without an edit use a default one, so the sums below need no test.
    const ZoneEdit none{};
    const ZoneEdit* zone = s.zone(static_cast<std::uint32_t>(i));
    if (!zone) zone = &none;

    // Adds up in semitones; keytrack is in cents per key and the tunings in cents. With keytrack
    // 100, root 60 and key 64, the first term is 4.
    const float semis = r.keytrack * (static_cast<float>(k) - static_cast<float>(r.root)) / 100.0f +
                        static_cast<float>(r.transpose) + static_cast<float>(s.transpose) +
                        (zone->tune + r.tune + s.tune_cents) / 100.0f;
    // Sample frames per output frame: a 44100 Hz sample at a 48000 Hz output, raised by 12
    // semitones, moves 1.8375 frames at a time.
    const double step = static_cast<double>(sample.rate) / rate * std::exp2(static_cast<double>(semis) / 12.0);

    // Maps the setting -1 to 1 onto an exponent from 0.5 to 2, with 1 in the middle.
    const float curve = std::exp2(clampf(s.curve, -1.0f, 1.0f));
    const float depth = clampf(s.velocity * r.veltrack, 0.0f, 1.5f);
    const float fv = static_cast<float>(v);
    float g = 1.0f;
    if (!layers) {
        const float q = std::pow(std::min(fv / 127.0f, 1.0f), curve);
        // Sine-shaped velocity fades: where one region fades in over the range in which another
        // fades out, the squares of the two gains add up to 1. Halfway, each is about 0.707. An
        // empty range leaves its factor at 1.
        float fin = 1.0f, fout = 1.0f;
        if (r.xfin_hivel > r.xfin_lovel)
            fin = std::sin(clampf((fv - r.xfin_lovel) / static_cast<float>(r.xfin_hivel - r.xfin_lovel), 0, 1) * pi / 2);
        if (r.xfout_hivel > r.xfout_lovel)
            fout = std::sin(
                (1.0f - clampf((fv - r.xfout_lovel) / static_cast<float>(r.xfout_hivel - r.xfout_lovel), 0, 1)) * pi / 2);
        g = std::max(1.0f - depth * (1.0f - q * q), 0.0f) * fin * fout;
    }
    const float level = r.volume + s.gain_db + extra_db + zone->gain_db;
    // At -96 dB and below the voice is fully silent, though it still runs.
    const float amp = level <= -96.0f ? 0.0f : std::pow(10.0f, level / 20.0f);
    const float pan = clampf(zone->pan + r.pan, -1.0f, 1.0f);

    float rf_g = 0.0f, rf_k = 0.0f;
    if (r.cutoff > 0.0f) {
        // fil_veltrack is in cents at full velocity: 2400 lifts 500 Hz to 2000 Hz at velocity 127.
        // The limit of 0.45 of the rate keeps the tangent below well away from its pole at half
        // the rate.
        const float fc = clampf(r.cutoff * std::exp2((fv / 127.0f) * r.fil_veltrack / 1200.0f), 20.0f, 0.45f * rate);
        rf_g = std::tan(pi * fc / rate);
        rf_k = 2.0f - 1.9f * clampf(r.resonance / 24.0f, 0.0f, 1.0f);
    }

    // render_voice ramps from this value, so a layered voice is given its present weight here and
    // does not sweep down from full level in its first sub-block.
    float mod_gain = 1.0f;
    Layers info;
    if (layers) {
        info = *layers;
        const float pos = controller_position(s);
        float w;
        if (info.mid >= pos)
            w = std::isnan(info.lo) ? 1.0f : clampf((pos - info.lo) / std::max(info.mid - info.lo, 0.001f), 0, 1);
        else
            w = std::isnan(info.hi) ? 1.0f : 1.0f - clampf((pos - info.mid) / std::max(info.hi - info.mid, 0.001f), 0, 1);
        const float qc = std::pow(clampf(pos / 127.0f, 0.0f, 1.0f), curve);
        mod_gain = std::sin(w * pi / 2) * std::max(1.0f - depth * (1.0f - qc * qc), 0.0f);
    }

    const double start_frame = std::max(zone->start_ms, 0.0f) * 0.001 * sample.rate + static_cast<double>(r.offset);
    // The start is held two frames short of the region's end, leaving a frame to move to: with end
    // 1000 it is at most 998. The test keeps a tiny region from going below zero.
    const double last = r.end >= 2 ? static_cast<double>(r.end - 2) : 0.0;

    voice_counter += 1;
    // Clears everything the slot's last voice left behind, such as envelope, filter memories and
    // loop flags.
    vo = Voice{};
    vo.region = i;
    vo.pos = std::min(start_frame, last);
    vo.step = step;
    vo.serial = voice_counter;
    vo.vel = fv / 127.0f;
    // Panning only lowers the far side: pan 0.5 gives 0.5 on the left and 1 on the right, and the
    // centre leaves both at full level.
    vo.gain_l = std::min(1.0f - pan, 1.0f) * g * amp;
    vo.gain_r = std::min(1.0f + pan, 1.0f) * g * amp;
    vo.mod_gain = mod_gain;
    vo.layer_lo = info.lo;
    vo.layer_mid = info.mid;
    vo.layer_hi = info.hi;
    vo.rf_g = rf_g;
    vo.rf_k = rf_k;
    vo.note = k;
    vo.stage = 1;
}

// ------------------------------------------------------------- rendering

void TutoraState::process_at(const TutoraParams& s, std::span<const midi::Ev> events, float* left, float* right,
                             std::size_t n, float rate, double tempo) {
    // Taken once and then kept. If the lock is busy the attempt is made again in the next block.
    if (!program && slot) {
        std::unique_lock lock(slot->program_lock, std::try_to_lock);
        if (lock.owns_lock() && slot->program) program = slot->program;
    }
    // Nothing sounds and the block's events are not handled, but the clock moves on. The negated
    // test also catches a NaN rate.
    if (!program || !(rate > 0.0f)) {
        clock += n;
        return;
    }
    const Program& p = *program;

    // Done once per state: the first region with a default switch decides, else the first that
    // names a switch at all.
    if (!ks_ready) {
        ks_ready = true;
        ks_active = false;
        for (const Region& r : p.regions)
            if (r.sw_default) {
                ks_active = true;
                ks_key = *r.sw_default;
                break;
            }
        if (!ks_active)
            for (const Region& r : p.regions)
                if (r.sw_last) {
                    ks_active = true;
                    ks_key = *r.sw_last;
                    break;
                }
    }
    // A pick from the settings acts once for each change of ks_seq, so it does not undo a switch
    // key played later. A pick that no region names changes nothing.
    if (s.ks_seq != last_ks_seq) {
        last_ks_seq = s.ks_seq;
        if (s.ks_pick >= 0)
            for (const Region& r : p.regions)
                if (r.sw_last && *r.sw_last == s.ks_pick) {
                    ks_active = true;
                    ks_key = *r.sw_last;
                    break;
                }
    }

    // Block values.
    const float tone = clampf(s.tone, -1.0f, 1.0f);
    const bool tone_on = std::abs(s.tone) > 0.001f;
    // Tone weighs the parts below and above about 900 Hz: at 1 the gains are 0.4 and 1.8, at -1
    // they are 1 and 0.15, at 0 both are 1.
    const float low_gain = 1.0f - 0.6f * std::max(tone, 0.0f);
    const float high_gain = 1.0f + 0.8f * std::max(tone, 0.0f) + 0.85f * std::min(tone, 0.0f);
    const float tone_c = 1.0f - std::exp(-2.0f * pi * 900.0f / rate);
    const float width = clampf(s.width, 0.0f, 1.5f);
    const bool width_on = std::abs(width - 1.0f) > 0.001f;

    bv_.k = 2.0f - 1.95f * clampf(s.reso, 0.0f, 1.0f);
    const auto fm = static_cast<std::uint8_t>(s.fmode);
    bv_.mode = fm <= 4 ? fm : 1;
    const bool filter_active = s.reso > 0.001f || s.env_amt > 0.0f || s.cutoff < 19500.0f || s.vel_filter > 0.0f ||
                               s.lfo.cutoff != 0.0f;
    // Modes 0 and 1 can be left out while nothing moves the cutoff from wide open. The others
    // shape the sound even then, so they run regardless.
    bv_.filter_runs = bv_.mode >= 2 || filter_active || s.key_track > 0.0f;
    // Time constants for exponential steps. The decay and release constants are a quarter of the
    // set time, so after that time about 2 percent of the distance is left.
    bv_.fa = std::max(0.75f * s.fenv.a, 0.0005f);
    bv_.fd = std::max(0.25f * s.fenv.d, 0.0005f);
    bv_.fr = std::max(0.25f * s.fenv.r, 0.0005f);
    bv_.custom_env = s.env_mode == 1;
    bv_.attack_mult = bv_.custom_env ? 1.0f : s.attack;
    bv_.lfo_pitch = s.lfo.pitch;
    bv_.lfo_cutoff = s.lfo.cutoff;
    bv_.lfo_amp = clampf(s.lfo.amp, 0.0f, 1.0f);
    bv_.lfo_pan = s.lfo.pan;
    bv_.lfo_on = s.lfo.pitch != 0.0f || s.lfo.cutoff != 0.0f || s.lfo.amp != 0.0f || s.lfo.pan != 0.0f;
    bv_.curve_exp = std::exp2(clampf(s.curve, -1.0f, 1.0f));
    // In cycles per second. With sync, 120 beats per minute and division 2, which is 4 beats, give
    // 0.5. The tempo has a floor of 1, and a division past the table uses its last entry.
    const double lfo_rate =
        s.lfo.sync ? (std::max(tempo, 1.0) / 60.0) / division_beats[std::min<std::size_t>(s.lfo.div, 14)] : s.lfo.rate;

    std::size_t next = 0;
    std::size_t pos = 0;
    // Events must come in order of offset, as only the next one is looked at. A sub-block ends at
    // that offset at the latest, so an event at 40 takes effect exactly at frame 40. Events past
    // the block's end are handled after the loop.
    while (pos < n) {
        while (next < events.size() && events[next].offset <= pos) event(s, p, events[next++], rate);
        std::size_t end = std::min(pos + sub_block, n);
        if (next < events.size()) end = static_cast<std::size_t>(std::min<std::uint64_t>(end, events[next].offset));
        end = std::max(end, pos + 1);
        const std::size_t len = end - pos;
        const float fl = static_cast<float>(len);

        // Scaled by the sub-block's length, so the controllers glide with a 20 ms time constant
        // however the events cut the block.
        const float c = 1.0f - std::exp(-fl / (0.02f * rate));
        cc1 += (cc1_target - cc1) * c;
        cc11 += (cc11_target - cc11) * c;

        const double old_phase = lfo_phase;
        lfo_phase += lfo_rate * static_cast<double>(len) / rate;
        lfo_phase -= std::floor(lfo_phase);
        // Catches rounding up to 1 and values that are not finite.
        if (!(lfo_phase >= 0.0 && lfo_phase < 1.0)) lfo_phase = 0.0;
        // A smaller phase means a new cycle has begun, which draws a new held value from -1 up to
        // just below 1.
        if (lfo_phase < old_phase) lfo_hold = static_cast<float>(next_random() >> 8) / 8388608.0f - 1.0f;
        const float f = static_cast<float>(lfo_phase);
        switch (static_cast<std::uint8_t>(s.lfo.shape)) {
            case 0: bv_.lfo_value = std::sin(2.0f * pi * f); break;
            case 1: bv_.lfo_value = 1.0f - 4.0f * std::abs(f - 0.5f); break;
            case 2: bv_.lfo_value = 2.0f * f - 1.0f; break;
            case 3: bv_.lfo_value = f < 0.5f ? 1.0f : -1.0f; break;
            default: bv_.lfo_value = lfo_hold; break;
        }
        bv_.wheel = s.lfo_wheel ? cc1 : 1.0f;
        bv_.bend_ratio = std::exp2(bend / 12.0f);
        const float expr = cc11_seen ? cc11 : 1.0f;
        // Squared, so controller 11 at half gives a quarter of the level. It is left out when that
        // controller already drives the layers, or it would act twice.
        bv_.expression = s.expression && s.dynamics != 2 ? expr * expr : 1.0f;
        bv_.position = controller_position(s);
        bv_.ca = 1.0f - std::exp(-fl / (bv_.fa * rate));
        bv_.cd = 1.0f - std::exp(-fl / (bv_.fd * rate));
        bv_.cr = 1.0f - std::exp(-fl / (bv_.fr * rate));

        std::fill_n(scratch_l.begin(), len, 0.0f);
        std::fill_n(scratch_r.begin(), len, 0.0f);
        for (Voice& v : voices)
            if (v.stage != 0) render_voice(s, p, v, len, rate);

        for (std::size_t j = 0; j < len; ++j) {
            float a = scratch_l[j], b = scratch_r[j];
            if (tone_on) {
                // A one-pole low-pass for each side; what it leaves over is the high part.
                tone_state[0] += (a - tone_state[0]) * tone_c;
                tone_state[1] += (b - tone_state[1]) * tone_c;
                a = low_gain * tone_state[0] + high_gain * (a - tone_state[0]);
                b = low_gain * tone_state[1] + high_gain * (b - tone_state[1]);
            }
            if (width_on) {
                // Width 0 makes both sides equal, 1 changes nothing, and 1.5 raises the difference
                // by half.
                const float mid = (a + b) * 0.5f, side = (a - b) * 0.5f * width;
                a = mid + side;
                b = mid - side;
            }
            // Added to what the caller's buffers already hold.
            left[pos + j] += a;
            right[pos + j] += b;
        }
        clock += len;
        pos = end;
    }
    while (next < events.size()) event(s, p, events[next++], rate);

    if (slot) {
        std::unique_lock lock(slot->playing_lock, std::try_to_lock);
        // If the other side holds the lock, the list from an earlier block stays. A region with
        // several voices appears once for each, up to the capacity.
        if (lock.owns_lock()) {
            slot->playing.clear();
            for (std::size_t i = 0; i < voices.size() && slot->playing.size() < Slot::playing_capacity; ++i)
                if (voices[i].sounding()) slot->playing.push_back(static_cast<std::uint32_t>(voices[i].region));
        }
        slot->keyswitch.store(ks_active ? static_cast<std::int32_t>(ks_key) : -1, std::memory_order_relaxed);
    }
}

namespace {

// The factor on a layered voice's level at the layers' position: its weight
// between the neighbouring layers, on the velocity curve.
[[gnu::always_inline]] inline float layer_gain(const TutoraParams& s, const Region& r, const Voice& v, float pos,
                                               float curve_exp) {
    // With centres 40 and 80 and position 50 the weights are 0.75 and 0.25; their sines, 0.924 and
    // 0.383, have squares adding up to 1, so the loudness holds through the crossfade. A missing
    // neighbour gives full weight on that side, and the 0.001 floor avoids dividing by zero when
    // centres coincide. start uses the same sums for the first value, so the two must change
    // together.
    float w;
    if (v.layer_mid >= pos)
        w = std::isnan(v.layer_lo) ? 1.0f
                                   : clampf((pos - v.layer_lo) / std::max(v.layer_mid - v.layer_lo, 0.001f), 0, 1);
    else
        w = std::isnan(v.layer_hi) ? 1.0f
                                   : 1.0f - clampf((pos - v.layer_mid) / std::max(v.layer_hi - v.layer_mid, 0.001f), 0, 1);
    const float depth = clampf(s.velocity * r.veltrack, 0.0f, 1.5f);
    const float qc = std::pow(clampf(pos / 127.0f, 0.0f, 1.0f), curve_exp);
    return std::sin(w * pi / 2) * std::max(1.0f - depth * (1.0f - qc * qc), 0.0f);
}

// The filter envelope's step for one sub-block, with the stage coefficients
// ca (attack), cd (decay) and cr (release).
[[gnu::always_inline]] inline void filter_env_step(Voice& v, float sustain, float ca, float cd, float cr) {
    if (v.fenv_stage == 0) {
        // Aims above 1 so that the curve really reaches 1 and the stage can end; aiming at 1 it
        // would only creep closer.
        v.fenv += (1.25f - v.fenv) * ca;
        if (v.fenv >= 1.0f) {
            v.fenv = 1.0f;
            v.fenv_stage = 1;
        }
    } else if (v.fenv_stage == 1) {
        v.fenv += (sustain - v.fenv) * cd;
    } else {
        v.fenv -= v.fenv * cr;
    }
}

// The amplifier envelope of a voice: the region's own, or the settings'
// `aenv` in its place.
struct AmpShape {
    float delay, hold, decay, sustain;
    float attack_inc, decay_coef, frame_time;
};

[[gnu::always_inline]] inline AmpShape amp_shape(const TutoraParams& s, const Region& r, bool custom,
                                                 float attack_mult, float rate) {
    AmpShape e;
    e.delay = custom ? 0.0f : r.delay;
    // The floor of half a millisecond keeps attack_inc finite. The settings' envelope also drops
    // the region's delay and hold.
    const float attack = std::max(attack_mult * (custom ? s.aenv.a : r.attack), 0.0005f);
    e.hold = custom ? 0.0f : r.hold;
    e.decay = custom ? s.aenv.d : r.decay;
    e.sustain = custom ? s.aenv.s : r.sustain;
    e.attack_inc = 1.0f / (attack * rate);
    e.decay_coef = e.decay > 0.0f ? fall_coef(e.decay, rate) : 0.0f;
    e.frame_time = 1.0f / rate;
    return e;
}

enum class AmpStep { Sound, Wait, End };

// One frame's step of the amplifier envelope: the frame sounds, waits out
// the delay, or the voice has faded out.
[[gnu::always_inline]] inline AmpStep amp_step(Voice& v, const AmpShape& e) {
    switch (v.stage) {
        // The frame that ends the delay is silent too, so even a delay of 0 costs one frame.
        // Waiting frames do not move the sample position.
        case 1:
            v.env_time += e.frame_time;
            if (v.env_time >= e.delay) {
                v.env_time = 0.0f;
                v.stage = 2;
            }
            return AmpStep::Wait;
        case 2:
            v.env += e.attack_inc;
            if (v.env >= 1.0f) {
                v.env = 1.0f;
                v.env_time = 0.0f;
                v.stage = e.hold > 0.0f ? 3 : 4;
            }
            break;
        case 3:
            v.env_time += e.frame_time;
            if (v.env_time >= e.hold) v.stage = 4;
            break;
        case 4:
            if (e.decay <= 0.0f) {
                v.env = e.sustain;
                v.stage = 5;
            } else {
                v.env = e.sustain + (v.env - e.sustain) * e.decay_coef;
                // Close enough to count as arrived; stage 5 then holds the level until a release
                // or fade.
                if (std::abs(v.env - e.sustain) < 0.0001f) v.stage = 5;
            }
            break;
        case 5: break;
        default:
            // Stages 6 and 7 differ only in their coefficient. From full level the voice is freed
            // after about 1.67 times the set time, so a 6 ms fade takes about 10 ms.
            v.env *= v.release_coef;
            if (v.env < 0.00001f) {
                v.stage = 0;
                return AmpStep::End;
            }
            break;
    }
    return AmpStep::Sound;
}

// The reader of a voice's region, looping where the region loops now.
[[gnu::always_inline]] inline Reader region_reader(const tutora_map::SampleData& sample, const Region& r,
                                                   const Voice& v) {
    Reader rd;
    rd.ch[0] = sample.channels[0].data();
    rd.ch[1] = sample.channels.size() > 1 ? sample.channels[1].data() : rd.ch[0];
    // Limited by the sample's real length, so a region that claims more frames cannot read past
    // its memory.
    rd.end = static_cast<std::int64_t>(std::min<std::uint64_t>(r.end, sample.frames()));
    rd.ls = static_cast<std::int64_t>(r.loop_start);
    rd.le = static_cast<std::int64_t>(r.loop_end);
    // A sustain loop ends with the release, and the voice plays on through the frames after the
    // loop.
    const bool loop_mode = r.loop_mode == stored(LoopMode::LoopContinuous) ||
                           (r.loop_mode == stored(LoopMode::LoopSustain) && !v.released);
    rd.loop = loop_mode && rd.le > rd.ls;
    rd.looped = v.looped;
    return rd;
}

// One frame of one side through the main filter (memories m[0..3]) in
// `mode` (0 Lp24, 1 Lp12, 2 Bp, 3 Hp, 4 Notch) with damping k.
[[gnu::always_inline]] inline float main_filter(const Svf& main, const Svf& second, std::uint8_t mode, float k,
                                                float x, float* m) {
    float low, band;
    main.run(x, m[0], m[1], low, band);
    switch (mode) {
        case 0: {
            float low2, band2;
            // The second section filters the first one's low output and needs its own memories,
            // m[2] and m[3].
            second.run(low, m[2], m[3], low2, band2);
            return low2;
        }
        case 1: return low;
        // Multiplying by k holds the peak of the band at 1. The floor of 0.3 lets strong resonance
        // rise above that.
        case 2: return band * std::max(k, 0.3f);
        case 3: return x - k * band - low;
        default: return x - k * band;
    }
}

// Moves the voice's position on by `step`, back into the loop where it
// passes the loop's end. Returns whether the voice has played to the end of
// its region: a looping voice stays inside its loop, which may run to the
// very last frame; only a voice that plays on ends at the region's end.
[[gnu::always_inline]] inline bool advance(Voice& v, const Reader& rd, double step, double end_pos) {
    v.pos += step;
    if (rd.loop && v.pos >= static_cast<double>(rd.le)) {
        // Subtracts the loop's length and does not reset to its start, so the fraction survives:
        // in a loop from 100 to 200, 200.4 becomes 100.4 and the pitch stays true.
        v.pos -= static_cast<double>(rd.le - rd.ls);
        v.looped = true;
    }
    if (!rd.loop && v.pos >= end_pos) {
        v.stage = 0;
        return true;
    }
    return false;
}

}  // namespace

void TutoraState::render_voice(const TutoraParams& s, const Program& p, Voice& v, std::size_t n, float rate) {
    const Region& r = p.regions[v.region];
    if (!valid_sample(p, r)) {
        v.stage = 0;
        return;
    }
    const tutora_map::SampleData& sample = *p.samples[r.sample];
    const float fn = static_cast<float>(n);
    const BlockValues& b = bv_;

    // The sub-block's level, pan and pitch.
    v.age += fn / rate;
    // The LFO's depth grows over the voice's own age, so each note has its own fade-in while the
    // phase is shared.
    const float fade_in = s.lfo.fade > 0.005f ? std::min(v.age / s.lfo.fade, 1.0f) : 1.0f;
    const float l = b.lfo_on ? b.lfo_value * fade_in * b.wheel : 0.0f;

    // The LFO only takes level away: at l = 1 the gain is untouched, at l = -1 it is lowered by
    // the whole lfo_amp.
    float gain = b.expression * (1.0f - b.lfo_amp * (0.5f - 0.5f * l));
    if (!std::isnan(v.layer_mid)) gain *= layer_gain(s, r, v, b.position, b.curve_exp);
    // The gain moves in a straight line from the last sub-block's value to the new one, because a
    // step at every sub-block would be heard as noise.
    const float g0 = v.mod_gain;
    v.mod_gain = gain;
    const float dg = (gain - g0) / fn;

    const float q = clampf(b.lfo_pan * l, -1.0f, 1.0f);
    const float lf = std::min(1.0f - q, 1.0f) * v.gain_l, rf = std::min(1.0f + q, 1.0f) * v.gain_r;

    double step = b.bend_ratio * v.step;
    if (b.lfo_pitch != 0.0f) step *= std::exp2(b.lfo_pitch * l / 12.0f);

    // The filters.
    filter_env_step(v, s.fenv.s, b.ca, b.cd, b.cr);
    Svf main{}, second{};
    if (b.filter_runs) {
        // In octaves around the cutoff, so 1 doubles it. Key tracking is neutral at key 60, and
        // the velocity part lowers soft notes by up to 3 octaves times its setting.
        const float x = s.env_amt * v.fenv + s.key_track * (static_cast<float>(v.note) - 60.0f) / 12.0f +
                        3.0f * s.vel_filter * (v.vel - 1.0f) + b.lfo_cutoff * l;
        const float fc = clampf(s.cutoff * std::exp2(x), 20.0f, 0.45f * rate);
        const float g = std::tan(pi * fc / rate);
        main = Svf::make(g, b.k);
        // Fixed damping without a resonant peak, so only the first section follows the resonance
        // setting.
        second = Svf::make(g, 1.414f);
    }
    const bool region_filter = v.rf_g > 0.0f;
    const Svf rfil = region_filter ? Svf::make(v.rf_g, v.rf_k) : Svf{};

    const AmpShape e = amp_shape(s, r, b.custom_env, b.attack_mult, rate);
    Reader rd = region_reader(sample, r, v);
    const double end_pos = static_cast<double>(r.end) - 1.0;
    const sampler::SincTable& table = sampler::sinc_table();
    const bool cubic = s.quality == 0;
    float* fs = v.filter_state.data();

    for (std::size_t j = 0; j < n; ++j) {
        const AmpStep at = amp_step(v, e);
        if (at == AmpStep::Wait) continue;
        if (at == AmpStep::End) break;

        float a, c;
        // advance may set the flag in the middle of a sub-block, and the reader must know of the
        // jump for the very next frame.
        rd.looped = v.looped;
        if (cubic)
            read_cubic(rd, v.pos, a, c);
        else
            read_sinc(rd, v.pos, step, table, a, c);

        if (region_filter) {
            float low, band;
            // Entries 8 to 11 of the filter memories belong to the region's filter; the main
            // filter uses 0 to 3 for the left and 4 to 7 for the right.
            rfil.run(a, fs[8], fs[9], low, band);
            a = low;
            rfil.run(c, fs[10], fs[11], low, band);
            c = low;
        }
        if (b.filter_runs) {
            a = main_filter(main, second, b.mode, b.k, a, fs);
            c = main_filter(main, second, b.mode, b.k, c, fs + 4);
        }

        const float gj = (g0 + dg * static_cast<float>(j)) * v.env;
        scratch_l[j] += lf * a * gj;
        scratch_r[j] += rf * c * gj;

        if (advance(v, rd, step, end_pos)) break;
    }
    // An infinity or NaN would circulate in the recursive filters for good, so one bad entry
    // clears them all and the next sub-block starts from rest.
    for (float m : v.filter_state)
        if (!std::isfinite(m)) {
            v.filter_state.fill(0.0f);
            break;
        }
}

}  // namespace tutora
