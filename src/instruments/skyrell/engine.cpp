/*
 * Synthesizes layered pad voices, sparkling stars and filtered wind, and runs them through
 * saturation, tuned combs, an echo and a reverb. `process` cuts a block into short pieces at event
 * offsets; `render` mixes one piece into two scratch buffers, applies the effects there and adds
 * the result to the caller's buffers. Slow values are worked out once per piece, and partial and
 * wind levels are ramped across it. One random generator feeds notes, stars, movement and wind, so
 * the order of draws shapes the sound. After enough silence the state sleeps until a note-on, and
 * a display snapshot is published on every call.
 */
#include "instruments/skyrell/engine.hpp"

#include <algorithm>
#include <cmath>

namespace skyrell {

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TINY = 1e-20f;

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
// Decaying feedback would otherwise sink into denormal floats, which many processors handle
// slowly.
float flush(float x) { return std::abs(x) < TINY ? 0.0f : x; }
// The share a one-pole filter at `hz` moves per sample.
float pole(float hz, float rate) { return 1.0f - std::exp(-2.0f * PI * hz / rate); }
// Fractional notes work, so octave shifts and bends can simply be added in semitones. Note 69
// gives 440 Hz and 81 gives 880 Hz.
float note_hz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

constexpr std::array<float, 4> shimmer_ratio{1.5f, 2.0f, 3.0f, 4.0f};
constexpr std::array<float, 4> shimmer_weight{0.45f, 0.6f, 0.38f, 0.3f};
// Semitones above the base note: a major triad two octaves up (24, 28, 31) and the same triad one
// octave higher.
constexpr std::array<int, 6> star_intervals{24, 28, 31, 36, 40, 43};
// Samples at 48 kHz, scaled to the real rate by the constructor. They are primes, so the four
// loops share no common period there.
constexpr std::array<float, 4> sky_lengths{1531, 1873, 2203, 2647};

}  // namespace

std::vector<float> sine_table() {
    // One entry more than the 4096 steps: the last repeats the start of the cycle, so
    // interpolation in the final step can read its right neighbour without wrapping.
    std::vector<float> t(4097);
    const float pi = 3.1415927f;
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = std::sin(static_cast<float>(i) / 4096.0f * 2.0f * pi);
    return t;
}

namespace {

// The one table every state reads, made at start-up.
const std::vector<float>& shared_sine() {
    static const std::vector<float> t = sine_table();
    return t;
}
// Forces the table to be built during start-up, so the first state doesn't have to compute it.
[[maybe_unused]] const std::vector<float>& sine_made_at_start = shared_sine();

}  // namespace

// ------------------------------------------------------------- lines

float Dl::read(float d) const {
    // Reads `d` samples behind the newest one, blending the two neighbours. With 8 slots, `pos` 2
    // and `d` 3.25, `a` is 7 and `b` is 6, giving three quarters of slot 7 and one quarter of slot
    // 6. `d` must be at least 0 and below the length; the callers clamp it to the length minus 2.
    const std::size_t len = buf.size();
    const auto i = static_cast<std::size_t>(d);
    const float frac = d - static_cast<float>(i);
    const std::size_t a = pos >= i ? pos - i : pos + len - i;
    const std::size_t b = a == 0 ? len - 1 : a - 1;
    return buf[a] + frac * (buf[b] - buf[a]);
}

void Dl::write(float x) {
    // Moves before storing, so `pos` stays on the newest sample. A read made before the write of
    // the same step therefore lies one sample further back than `d` says.
    if (++pos == buf.size()) pos = 0;
    buf[pos] = x;
}

void Dl::clear() { std::fill(buf.begin(), buf.end(), 0.0f); }

// An all-pass filter: it smears a sound in time while leaving the level of its frequencies alone.
// Here `pos` marks the oldest sample, which is read and then overwritten, so the delay is exactly
// the buffer's length. `gain` has to stay below 1 in size for the loop to die away.
float Ap::run(float x) {
    float& slot = line.buf[line.pos];
    const float read = slot;
    const float v = flush(x + gain * read);
    slot = v;
    if (++line.pos == line.buf.size()) line.pos = 0;
    return read - gain * v;
}

// ------------------------------------------------------------- voice lists

IndexList live_voices(const std::array<Voice, voice_count>& voices, std::size_t start, std::size_t end) {
    // Voices in their fast fade are left out, so a voice already given up neither counts towards
    // the limit nor gets picked again. Ordinary released voices still count.
    IndexList out;
    for (std::size_t i = start; i < end && i < voices.size(); ++i)
        if (voices[i].active && !voices[i].fast) out.push(static_cast<std::uint8_t>(i));
    return out;
}

// The list must not be empty, as its first item is read unchecked; the caller here passes at least
// 20. A lower serial means an earlier note-on.
Oldest oldest_voice(const std::array<Voice, voice_count>& voices, const IndexList& list) {
    Oldest best{voices[list.items[0]].serial, list.items[0]};
    for (std::size_t k = 1; k < list.size; ++k) {
        const std::uint8_t i = list.items[k];
        if (voices[i].serial < best.serial) best = {voices[i].serial, i};
    }
    return best;
}

// Voices kept by the pedal count as held too, because they are not marked released until it lifts.
NoteList held_notes(const std::array<Voice, voice_count>& voices) {
    NoteList out;
    for (const Voice& v : voices)
        if (v.active && !v.released) out.items[out.size++] = v.note;
    return out;
}

// Values that are not finite become the parameter's default here, once, because the clamps further
// down would let a NaN through into phases and gains.
Numbers::Numbers(const SkyrellParams& p) : octave(p.octave) {
    for (std::size_t r = 0; r < v.size(); ++r) {
        const float x = p.number(r);
        v[r] = std::isfinite(x) ? x : PARAMS[r].def;
    }
}

// ------------------------------------------------------------- the state

SkyrellState::SkyrellState(std::uint32_t sample_rate)
    : rate_(static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000))),
      table_(shared_sine().data()),
      stars_(star_count),
      combs_{Dl(4096), Dl(4096), Dl(4096), Dl(4096), Dl(4096), Dl(4096)},
      echo_{Dl(std::max<std::size_t>(static_cast<std::size_t>(2.75f * rate_), 4)),
            Dl(std::max<std::size_t>(static_cast<std::size_t>(2.75f * rate_), 4))},
      echo_ap_{Ap(std::max<std::size_t>(static_cast<std::size_t>(613.0f * rate_ / 48000.0f), 2), 0.6f),
               Ap(std::max<std::size_t>(static_cast<std::size_t>(1399.0f * rate_ / 48000.0f), 2), 0.55f),
               Ap(std::max<std::size_t>(static_cast<std::size_t>(701.0f * rate_ / 48000.0f), 2), 0.6f),
               Ap(std::max<std::size_t>(static_cast<std::size_t>(1511.0f * rate_ / 48000.0f), 2), 0.55f)},
      diffusers_{Ap(std::max<std::size_t>(static_cast<std::size_t>(142.0f * rate_ / 48000.0f), 2), 0.65f),
                 Ap(std::max<std::size_t>(static_cast<std::size_t>(379.0f * rate_ / 48000.0f), 2), 0.6f)},
      scratch_l_(sub_block),
      scratch_r_(sub_block) {
    // The fixed lengths are meant for 48 kHz: at 96 kHz, 1531 becomes 3062 samples and lasts as
    // long.
    const float u = rate_ / 48000.0f;
    for (std::size_t i = 0; i < sky_.size(); ++i) {
        const float d = std::floor(u * sky_lengths[i]);
        // The 8 spare samples keep the delay below the read limit of length minus 2, so the clamp
        // in the reverb never shortens it.
        sky_[i] = Dl(static_cast<std::size_t>(d) + 8);
        sky_delay_[i] = d;
    }
    wind_move_[0] = {0.033874f, -0.483173f, 0.468375f, 1.143777f};
    wind_move_[1] = {0.66828f, 0.884612f, 0.333078f, 0.700899f};
    comb_period_.fill(200.0f);
    echo_delay_ = 0.55f * rate_;
    // A 30 ms time constant: an amount covers about 63% of the way to its target in that time.
    smooth_ = 1.0f - std::exp(-1.0f / (0.03f * rate_));
    cabin_coef_ = pole(320.0f, rate_);
    comb_coef_ = pole(5200.0f, rate_);
    echo_hi_ = pole(2300.0f, rate_);
    echo_lo_ = pole(140.0f, rate_);
    sky_coef_ = pole(4200.0f, rate_);
}

// A xorshift generator. A state of zero would stay zero for good, so `rng_` must never be set to
// it.
std::uint32_t SkyrellState::next() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return rng_;
}

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and always below
// 1.
float SkyrellState::draw() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

// Past the end of a segment the old target becomes the new start, so the value stays continuous
// while a fresh target is drawn. The loop handles steps longer than one segment; `amount` must be
// finite and not negative.
void SkyrellState::advance(Mover& m, float amount) {
    m.phase += amount;
    while (m.phase >= 1.0f) {
        m.phase -= 1.0f;
        m.from = m.to;
        m.to = signed_draw();
    }
}

float SkyrellState::sine(float phase) const {
    const float x = phase * 4096.0f;
    // The limit matters for a phase of exactly 1: it reads step 4095 with a fraction of 1, which
    // lands on the table's last entry.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(x), 4095);
    return table_[i] + (x - static_cast<float>(i)) * (table_[i + 1] - table_[i]);
}

// The half-cosine ease, cos(pi * phase) read from the sine table.
float SkyrellState::value(const Mover& m) const {
    // Phase 0 gives `from` and 0.5 the midpoint. The slope is zero at both ends, so successive
    // segments join without a kink.
    return m.from + (m.to - m.from) * (0.5f - 0.5f * sine(0.5f * m.phase + 0.25f));
}

SkyrellState::Block SkyrellState::block_values(const Numbers& n) const {
    const auto& v = n.v;
    Block b{};
    // At 0.5 the night control leaves the others as set. At 1 it adds 0.3 to shimmer, so 0.3
    // becomes 0.6, and takes 0.225 from glow.
    const float k = clamp01(v[NIGHT]) - 0.5f;
    b.glow = clamp01(v[GLOW] - 0.45f * k);
    b.ripple = clamp01(v[RIPPLE] + 0.35f * k);
    b.shimmer = clamp01(v[SHIMMER] + 0.6f * k);
    b.drift = clamp01(v[DRIFT] + 0.3f * k);
    b.stars = clamp01(v[SPARKLE] + 0.8f * k);
    b.wind = clamp01(v[WIND] + 0.25f * k);
    b.sky = clamp01(v[SKY] + 0.5f * k);
    b.echo = clamp01(v[ECHO] + 0.5f * k);
    b.bells = clamp01(v[BELLS]);
    b.ice = clamp01(v[ICE]);
    b.cabin = clamp01(v[CABIN]);
    b.width = clamp01(v[WIDTH]);
    b.touch = clamp01(v[TOUCH]);
    b.depth = clamp01(v[ECHO_DEPTH]);
    b.star_rate = 7.0f * std::pow(b.stars, 1.5f);
    // Times are in milliseconds and the envelope needs seconds. Dividing by 3000 makes the time
    // constant a third of the attack: 300 gives 0.1 s, and the level is at 95% after 300 ms. The
    // release is five time constants, which leaves under 1%.
    const float attack = std::clamp(v[ATTACK], 2.0f, 8000.0f);
    b.attack_tc = attack / 3000.0f;
    b.release_tc = std::clamp(v[RELEASE], 20.0f, 12000.0f) / 5000.0f;
    b.bloom_tc = 0.6f + 0.0005f * attack;
    b.fade = 3.0f * clamp01(v[FADE]) * clamp01(v[FADE]);
    b.octave = 12.0f * static_cast<float>(std::clamp(n.octave, -3, 3));
    b.stretch = 0.006f * b.bells * b.bells;
    b.pulse = std::clamp(v[PULSE], 0.03f, 3.0f);
    b.drift_cents = 14.0f * b.drift;
    // Runs from 0.25 to 0.88, below 1 so that repeats die out. The comb feedback below stops at
    // 0.985 for the same reason.
    b.echo_fb = 0.25f + 0.63f * b.depth;
    b.echo_target = std::clamp(v[ECHO_TIME], 0.12f, 1.6f) * rate_;
    b.ice_fb = 0.86f + 0.125f * b.ice;
    b.sky_time = 1.4f + 7.0f * b.sky;
    b.out_gain = std::pow(10.0f, std::clamp(v[VOLUME], -60.0f, 24.0f) / 20.0f);
    // The order is a contract with `effects`, which reads the smoothed amounts by position: echo,
    // reverb, ice, cabin.
    b.targets = {b.echo, b.sky, b.ice, b.cabin};
    // The gain per pass that makes a loop fall by 60 dB in `sky_time` whatever its length. For
    // 1531 samples at 48 kHz and 1.4 s it is about 0.854.
    for (std::size_t i = 0; i < 4; ++i)
        b.sky_gain[i] = std::pow(10.0f, -3.0f * sky_delay_[i] / (b.sky_time * rate_));
    return b;
}

// ------------------------------------------------------------- events

void SkyrellState::event(const midi::Ev& e, const SkyrellParams& params) { apply(e, Numbers(params)); }

void SkyrellState::spawn_star(const SkyrellParams& params, bool at_note, std::uint8_t note) {
    star(Numbers(params), at_note, note);
}

// Leaves the level alone, so the fade starts from wherever the envelope stands.
void SkyrellState::release(Voice& v) {
    v.released = true;
    v.held = false;
    v.sustained = false;
}

void SkyrellState::apply(const midi::Ev& e, const Numbers& k) {
    switch (e.kind) {
        case midi::NOTE_ON:
            // A note-on with velocity 0 is a note-off in MIDI, hence the fall through.
            if (e.d2 > 0) {
                note_on(e.d1, e.d2, k);
                break;
            }
            [[fallthrough]];
        case midi::NOTE_OFF:
            for (Voice& v : voices_) {
                if (!v.active || v.note != e.d1 || !v.held || v.released) continue;
                // With the pedal down the key's release is only remembered: the voice sounds on as
                // sustained until the pedal lifts.
                if (pedal_) {
                    v.sustained = true;
                    v.held = false;
                } else {
                    release(v);
                }
            }
            break;
        case midi::CONTROLLER:
            if (e.d1 == 1) {
                mod_ = static_cast<float>(e.d2) / 127.0f;
            } else if (e.d1 == 64) {
                // Positions 64 and up count as down. Lifting the pedal ends the voices whose keys
                // are already up and leaves those still held.
                pedal_ = e.d2 > 63;
                if (!pedal_)
                    for (Voice& v : voices_)
                        if (v.active && v.sustained) release(v);
            }
            break;
        // In semitones, as it is added to the note number. It reaches voices that are already
        // sounding with the next piece.
        case midi::PITCH_BEND: bend_ = std::isfinite(e.value) ? std::clamp(e.value, -48.0f, 48.0f) : 0.0f; break;
        case midi::ALL_NOTES_OFF:
            // The pedal is lifted as well, or the next note-off would be caught by it and the
            // voice would hang.
            pedal_ = false;
            for (Voice& v : voices_)
                if (v.active) release(v);
            break;
        default: break;
    }
}

void SkyrellState::note_on(std::uint8_t note, std::uint8_t velocity, const Numbers& k) {
    silence_ = 0;
    if (asleep_) {
        // The first piece after sleep jumps to the current echo time and effect amounts, since
        // gliding there from old values would be heard.
        snap_ = true;
        asleep_ = false;
    }
    // A repeated note gets a new voice, while the earlier one fades with its normal release.
    for (Voice& v : voices_)
        if (v.active && v.note == note && !v.released) release(v);

    // Past 20 sounding voices, the quietest released one (or else the
    // oldest) fades out fast.
    const IndexList live = live_voices(voices_, 0, voice_count);
    if (live.size >= 20) {
        int pick = -1;
        for (std::size_t j = 0; j < live.size; ++j) {
            const Voice& v = voices_[live.items[j]];
            if (v.released && (pick < 0 || v.level < voices_[static_cast<std::size_t>(pick)].level))
                pick = live.items[j];
        }
        // With no released voice to give up, the oldest held one goes. Its fade has a 4 ms time
        // constant, so it ends within about 40 ms.
        if (pick < 0) pick = oldest_voice(voices_, live).index;
        release(voices_[static_cast<std::size_t>(pick)]);
        voices_[static_cast<std::size_t>(pick)].fast = true;
    }

    std::size_t slot = voice_count;
    for (std::size_t i = 0; i < voice_count && slot == voice_count; ++i)
        if (!voices_[i].active) slot = i;
    // When no slot is free, the quietest voice is taken over at once.
    if (slot == voice_count) {
        slot = 0;
        for (std::size_t i = 1; i < voice_count; ++i)
            if (voices_[i].level < voices_[slot].level) slot = i;
    }
    Voice& v = voices_[slot];
    // A voice taken over keeps its level, phases and partial amplitudes, so the new note carries
    // on from the running waveform without a click. Only an idle slot starts from zero with random
    // phases.
    const bool was_inactive = !v.active;
    v.serial = ++serial_;
    v.note = note;
    v.velocity = static_cast<float>(velocity) / 127.0f;
    v.active = v.held = true;
    v.sustained = v.released = v.fast = false;
    v.bloom = 0;
    v.age = 0;
    if (was_inactive) v.level = 0;
    for (std::size_t i = 0; i < partial_count; ++i) {
        Partial& p = v.partials[i];
        if (was_inactive) {
            p.phase = draw();
            p.amp = 0;
        }
        p.step = 0;
        // The fundamental stays near the centre, at 0.15 of the spread, while the other partials
        // use the full width.
        p.pan = signed_draw() * (i == 0 ? 0.15f : 1.0f);
        p.ripple.from = signed_draw();
        p.ripple.to = signed_draw();
        p.ripple.phase = draw();
        // Rates differ between partials, from 0.6 to just under 1.4, so their movements drift
        // apart.
        p.ripple.rate = 0.6f + 0.8f * draw();
        p.drift.from = signed_draw();
        p.drift.to = signed_draw();
        p.drift.phase = draw();
        p.drift.rate = 0.6f + 0.8f * draw();
    }
    // The shifted note tunes the ice combs in `effects`, which follow the latest note, not the
    // chord.
    const int shifted = static_cast<int>(note) + 12 * std::clamp(k.octave, -3, 3);
    last_note_ = static_cast<float>(std::clamp(shifted, 0, 127));

    const float s = clamp01(k.v[SPARKLE]);
    // Sparkle 0.5 gives a 65% chance of a star, and from about 0.77 it is certain. Above 0.6 a
    // second one follows.
    if (s > 0.03f && draw() < 1.3f * s) {
        star(k, true, note);
        if (s > 0.6f) star(k, true, note);
    }
}

// Takes a free slot, or else the quietest star's. Without a note of its own it picks a random held
// one, and with none held it returns before touching the slot.
void SkyrellState::star(const Numbers& k, bool at_note, std::uint8_t note) {
    std::size_t slot = star_count;
    for (std::size_t i = 0; i < star_count && slot == star_count; ++i)
        if (!stars_[i].active) slot = i;
    if (slot == star_count) {
        slot = 0;
        for (std::size_t i = 1; i < star_count; ++i)
            if (stars_[i].level < stars_[slot].level) slot = i;
    }
    int base = note;
    if (!at_note) {
        const NoteList held = held_notes(voices_);
        if (held.size == 0) return;
        base = held.items[next() % held.size];
    }
    int p = base + 12 * std::clamp(k.octave, -3, 3) + star_intervals[next() % star_intervals.size()];
    float f = note_hz(static_cast<float>(p));
    // Drops by octaves until the pitch is at most 0.36 of the rate, leaving room below the
    // aliasing limit. At 48 kHz note 139, about 25.1 kHz, becomes 127, about 12.5 kHz. The bound
    // on `p` ends the loop.
    while (p > 12 && f > 0.36f * rate_) {
        p -= 12;
        f = note_hz(static_cast<float>(p));
    }
    const float a = draw(), b = draw(), c = draw();
    const float sparkle = clamp01(k.v[SPARKLE]);
    Star& s = stars_[slot];
    s.level = 0.045f * (0.35f + 0.65f * c) * (0.4f + 0.6f * sparkle);
    const float decay_time = 0.25f + 1.6f * b * (sparkle + 0.5f);
    const float pan = (2.0f * a - 1.0f) * (0.3f + 0.7f * clamp01(k.v[WIDTH]));
    s.inc1 = f / rate_;
    // The second tone has an inharmonic, bell-like ratio. Where it would come too near half the
    // rate its step is 0, so its phase stays at 0 and it is silent.
    s.inc2 = 2.756f * f < 0.45f * rate_ ? 2.756f * f / rate_ : 0.0f;
    // e^-6.9 is about 0.001, so a star falls by 60 dB within `decay_time`.
    s.decay = std::exp(-6.9f / (rate_ * decay_time));
    // Equal-power panning: the squares of both gains add up to 1, and the centre gets 0.707 a
    // side.
    const float angle = (pan + 1.0f) * PI / 4.0f;
    s.left = std::cos(angle);
    s.right = std::sin(angle);
    s.x = (pan + 1.0f) / 2.0f;
    // Display height: note 60 sits at 0 and note 120 at 1.
    s.y = clamp01(static_cast<float>(p - 60) / 60.0f);
    s.phase1 = s.phase2 = 0;
    s.level2 = 0.3f;
    s.start = s.level;
    s.active = true;
}

// ------------------------------------------------------------- blocks

void SkyrellState::process(const SkyrellParams& params, const midi::Ev* events, std::size_t count, float* left,
                           std::size_t nl, float* right, std::size_t nr) {
    // Events must be sorted by offset. Without both buffers nothing is rendered, but the events
    // are still applied, so no note-off is lost.
    const Numbers k(params);
    const std::size_t n = left && right ? std::min(nl, nr) : 0;
    std::size_t ei = 0;
    if (n > 0) {
        const Block b = block_values(k);
        std::size_t pos = 0;
        while (pos < n) {
            while (ei < count && events[ei].offset <= pos) apply(events[ei++], k);
            // A piece never exceeds `sub_block`, the size of the scratch buffers, and stops early
            // at the next event. With an event at offset 10, samples before 10 are rendered first
            // and the event then takes effect at sample 10.
            std::size_t end = std::min(pos + sub_block, n);
            if (ei < count && events[ei].offset < end) end = static_cast<std::size_t>(events[ei].offset);
            // Guarantees progress of at least one sample.
            end = std::max(end, pos + 1);
            // Tested after the events, so a note-on that wakes the state is heard in this very
            // piece.
            if (!asleep_) render(b, k, left + pos, right + pos, end - pos);
            pos = end;
        }
    }
    while (ei < count) apply(events[ei++], k);
    publish();
}

void SkyrellState::render(const Block& b, const Numbers& k, float* left, float* right, std::size_t len) {
    const float dt = static_cast<float>(len) / rate_;
    if (snap_) {
        echo_delay_ = b.echo_target;
        amounts_ = b.targets;
        snap_ = false;
    }
    auto holding = [&] {
        for (const Voice& v : voices_)
            if (v.active && !v.released) return true;
        return false;
    };
    // The chance is scaled by the piece's length, so the average number of stars per second
    // doesn't depend on how the block is cut. At 2 per second, 48 samples at 48 kHz give 0.002.
    if (holding() && b.stars > 0.02f && draw() < b.star_rate * static_cast<float>(len) / rate_) star(k, false, 0);
    std::fill_n(scratch_l_.data(), len, 0.0f);
    std::fill_n(scratch_r_.data(), len, 0.0f);

    float gain_sum = 0;
    bool any_voice = false;
    for (Voice& v : voices_) {
        if (!v.active) continue;
        render_voice(v, b, len, dt);
        // Checked again because `render_voice` may just have ended the voice.
        if (v.active) {
            gain_sum += v.gain;
            any_voice = true;
        }
    }
    render_stars(len);
    render_wind(b, len, dt, gain_sum);
    float echo_in = 0, ice_in = 0;
    effects(b, len, echo_in, ice_in);

    // The meters rise at once and fall to 0.8 per piece, which keeps short peaks visible.
    meters_[0] = std::max(0.8f * meters_[0], 4.0f * echo_in);
    meters_[1] = std::max(0.8f * meters_[1], 12.0f * wind_level_);
    meters_[2] = std::max(0.8f * meters_[2], 6.0f * ice_in);

    float peak = 0;
    for (std::size_t j = 0; j < len; ++j) {
        // Adds to the caller's buffers. The peak is taken before the output gain, so a low volume
        // can't put a sounding state to sleep.
        left[j] += b.out_gain * scratch_l_[j];
        right[j] += b.out_gain * scratch_r_[j];
        peak = std::max(peak, std::max(std::abs(scratch_l_[j]), std::abs(scratch_r_[j])));
    }

    bool any_star = false;
    for (const Star& s : stars_) any_star |= s.active;
    // Sleep needs no voices, no stars and a peak under about -94 dB for more than 1.5 s in a row.
    // A single louder piece starts the count again, which protects sparse echoes.
    if (!any_voice && !any_star && peak <= 0.00002f) {
        silence_ += dt;
        if (silence_ > 1.5f) fall_asleep();
    } else {
        silence_ = 0;
    }
}

void SkyrellState::render_voice(Voice& v, const Block& b, std::size_t len, float dt) {
    v.age += dt;
    const float target = v.released ? 0.0f : 1.0f;
    const float tc = v.released ? (v.fast ? 0.004f : b.release_tc) : b.attack_tc;
    // An exact exponential step for any `dt`, so pieces of uneven length follow the same curve.
    v.level = target + (v.level - target) * std::exp(-dt / std::max(tc, 0.0001f));
    // The voice ends at -80 dB, about 9.2 time constants after release from full level: 1.8 s for
    // a release of 1000.
    if (v.released && v.level < 0.0001f) {
        v.active = false;
        v.level = 0;
        for (Partial& p : v.partials) p.amp = p.step = 0;
        return;
    }
    v.bloom += (1.0f - v.bloom) * (1.0f - std::exp(-dt / b.bloom_tc));
    // Touch 0 ignores velocity and 1 follows it fully. Fade lowers the voice with age even while
    // the key is held.
    v.gain = v.level * ((1.0f - b.touch) + b.touch * std::pow(v.velocity, 1.4f)) * std::exp(-0.6f * b.fade * v.age);
    const float f0 = note_hz(static_cast<float>(v.note) + b.octave + bend_);
    const float tilt = std::clamp(2.3f - 1.7f * b.glow - 0.5f * v.velocity * b.touch, 0.45f, 2.8f);
    std::array<float, 16> w;
    float sum = 0;
    for (std::size_t h = 0; h < 16; ++h) {
        w[h] = std::pow(static_cast<float>(h + 1), -tilt);
        sum += w[h] * w[h];
    }
    // Divides by the root of the summed squares, so the harmonics keep the same total power
    // however steep the tilt is.
    const float norm = 0.13f / std::sqrt(sum);
    const float depth = 0.85f * clamp01(b.ripple + 0.4f * mod_);
    const float flen = static_cast<float>(len);
    const float shimmer_fade = b.shimmer * norm * 0.7f * v.bloom * std::exp(-0.5f * b.fade * v.age);
    for (std::size_t i = 0; i < partial_count; ++i) {
        Partial& p = v.partials[i];
        advance(p.ripple, b.pulse * p.ripple.rate * dt);
        advance(p.drift, 0.18f * p.drift.rate * dt);
        float ratio, weight;
        if (i < 16) {
            const float h = static_cast<float>(i + 1);
            // Stretches the upper harmonics like those of a stiff string. With bells at 1,
            // harmonic 16 sounds at about 25.5 times the fundamental; at 0 the ratios are whole
            // numbers.
            ratio = h * std::sqrt(1.0f + b.stretch * h * h);
            weight = norm * w[i] * std::exp(-v.age * (0.22f * b.bells * h + b.fade * (0.4f + 0.12f * h)));
        } else {
            ratio = shimmer_ratio[i - 16];
            weight = shimmer_weight[i - 16] * shimmer_fade;
        }
        // The fundamental drifts by only 0.4 of the range, so the note's pitch stays clear.
        const float cents = b.drift_cents * value(p.drift) * (i == 0 ? 0.4f : 1.0f);
        const float freq = f0 * ratio * std::exp2(cents / 1200.0f);
        // The last clamp fades a partial out between 0.41 and 0.45 of the rate, 19.7 to 21.6 kHz
        // at 48 kHz, so rising pitches vanish softly and don't alias.
        const float amp_target = weight * (1.0f - depth * (0.5f * value(p.ripple) + 0.5f)) *
                                 clamp01((0.45f * rate_ - freq) / (0.04f * rate_)) * v.gain;
        // The amplitude reaches its target at the end of the piece, without audible steps.
        p.step = (amp_target - p.amp) / flen;
        // Under half a cycle per sample, so one subtraction is enough to wrap the phase.
        p.inc = std::clamp(freq / rate_, 0.0f, 0.49f);
        const float angle = (1.0f + b.width * p.pan) * PI / 4.0f;
        p.left = std::cos(angle);
        p.right = std::sin(angle);
    }
    for (Partial& p : v.partials) {
        const float start = p.amp;
        const float end = start + p.step * flen;
        // Inaudible partials skip the sample loop, but their phase still moves on as if they had
        // sounded.
        if (start < 1e-7f && end < 1e-7f) {
            const float ph = p.phase + p.inc * flen;
            p.phase = ph - std::floor(ph);
        } else {
            float amp = start, phase = p.phase;
            for (std::size_t j = 0; j < len; ++j) {
                const float s = amp * sine(phase);
                scratch_l_[j] += p.left * s;
                scratch_r_[j] += p.right * s;
                amp += p.step;
                phase += p.inc;
                if (phase >= 1.0f) phase -= 1.0f;
            }
            p.phase = phase;
        }
        // Takes the computed end value, so rounding in the running sum can't build up from piece
        // to piece.
        p.amp = std::max(end, 0.0f);
    }
}

void SkyrellState::render_stars(std::size_t len) {
    for (Star& s : stars_) {
        if (!s.active) continue;
        if (s.level < 2e-6f) {
            s.active = false;
            continue;
        }
        float level = s.level, level2 = s.level2, p1 = s.phase1, p2 = s.phase2;
        for (std::size_t j = 0; j < len; ++j) {
            const float x = level * (sine(p1) + level2 * sine(p2));
            scratch_l_[j] += s.left * x;
            scratch_r_[j] += s.right * x;
            p1 += s.inc1;
            if (p1 >= 1.0f) p1 -= 1.0f;
            p2 += s.inc2;
            if (p2 >= 1.0f) p2 -= 1.0f;
            level *= s.decay;
            // The second tone dies sooner than the first, with an extra time constant of about
            // 3333 samples.
            level2 *= 0.9997f;
        }
        s.level = level;
        s.level2 = level2;
        s.phase1 = p1;
        s.phase2 = p2;
        if (s.level < 2e-6f) s.active = false;
    }
}

void SkyrellState::render_wind(const Block& b, std::size_t len, float dt, float gain_sum) {
    bool holding = false;
    for (const Voice& v : voices_) holding |= v.active && !v.released;
    // The wind follows the voices' summed gain, full from 0.13 up, and sinks to 0.6 of that once
    // no note is held.
    const float target = std::min(gain_sum / 0.13f, 1.0f) * (holding ? 1.0f : 0.6f);
    wind_env_ += (target - wind_env_) * (1.0f - std::exp(-static_cast<float>(len) / (0.25f * rate_)));
    const float level = clamp01(wind_env_) * b.wind * (0.3f + 0.7f * mod_) * 0.09f;
    // Skipped only when both ends of the ramp are silent, so a fade to zero is still rendered.
    if (level <= 1e-6f && wind_level_ <= 1e-6f) return;
    const float from = wind_level_;
    const float slope = (level - from) / static_cast<float>(len);
    for (std::size_t side = 0; side < 2; ++side) {
        Mover& m = wind_move_[side];
        advance(m, 0.12f * m.rate * dt);
        // A mover at 1 puts the band's centre near 2216 Hz, and at -1 near 366 Hz.
        const float centre = 900.0f * std::exp2(1.3f * value(m));
        // The cap at 0.45 of the rate keeps the tangent finite, as it grows without limit towards
        // half the rate.
        const float g = std::tan(PI * std::min(centre / rate_, 0.45f));
        const float a = 1.0f / (1.0f + g * (g + 0.9f));
        float p = wind_p_[side], q = wind_q_[side];
        float* out = side == 0 ? scratch_l_.data() : scratch_r_.data();
        for (std::size_t j = 0; j < len; ++j) {
            // Drawn separately for the two sides, which makes the wind wide.
            const float noise = signed_draw();
            const float band = a * (p + g * (noise - q));
            const float low = q + g * band;
            p = flush(2.0f * band - p);
            q = flush(2.0f * low - q);
            out[j] += (from + slope * static_cast<float>(j + 1)) * 0.9f * band;
        }
        wind_p_[side] = p;
        wind_q_[side] = q;
    }
    // Where the next piece's ramp begins, and the source of the wind meter.
    wind_level_ = level;
}

void SkyrellState::effects(const Block& b, std::size_t len, float& echo_in, float& ice_in) {
    const float f = std::max(note_hz(last_note_), 20.0f);
    // Comb periods in samples for multiples of the last note's pitch: 2, 3 and 4 on the left, 3, 4
    // and 6 on the right. Note 69 at 48 kHz makes the first about 54.5.
    const std::array<float, 6> comb_target{
        std::clamp(rate_ / (2.0f * f), 8.0f, 4000.0f), std::clamp(rate_ / (3.0f * f), 8.0f, 4000.0f),
        std::clamp(rate_ / (4.0f * f), 8.0f, 4000.0f), std::clamp(rate_ / (3.0f * f), 8.0f, 4000.0f),
        std::clamp(rate_ / (4.0f * f), 8.0f, 4000.0f), std::clamp(rate_ / (6.0f * f), 8.0f, 4000.0f)};
    const float echo_max_l = static_cast<float>(echo_[0].buf.size() - 2);
    const float echo_max_r = static_cast<float>(echo_[1].buf.size() - 2);
    bool sky_live = false;
    // Lets the reverb ring on after its amount has gone to zero, until its damped signal has
    // faded.
    for (float d : sky_damp_) sky_live |= std::abs(d) > 1e-9f;
    for (std::size_t j = 0; j < len; ++j) {
        float x[2] = {scratch_l_[j], scratch_r_[j]};
        for (std::size_t i = 0; i < 4; ++i) amounts_[i] += (b.targets[i] - amounts_[i]) * smooth_;
        const float e = amounts_[0], s = amounts_[1], ice = amounts_[2], c = amounts_[3];

        if (c > 0.0001f) {
            const float d = 1.0f + 2.5f * c;
            // Blends the saturation in over the first 0.05 of the amount, so crossing the
            // threshold makes no jump.
            const float mix = std::min(20.0f * c, 1.0f);
            for (std::size_t side = 0; side < 2; ++side) {
                float& lp = cabin_lp_[side];
                lp = flush(lp + (x[side] - lp) * cabin_coef_);
                const float x1 = x[side] + 0.9f * c * lp;
                x[side] = x1 + mix * (std::tanh(d * x1) / d - x1);
            }
        }

        if (ice > 0.0001f) {
            for (std::size_t side = 0; side < 2; ++side) {
                float sum = 0;
                for (std::size_t k = 3 * side; k < 3 * side + 3; ++k) {
                    comb_period_[k] += (comb_target[k] - comb_period_[k]) * smooth_;
                    const float r = combs_[k].read(std::clamp(comb_period_[k], 1.0f, 4094.0f));
                    comb_damp_[k] = flush(comb_damp_[k] + (r - comb_damp_[k]) * comb_coef_);
                    combs_[k].write(std::clamp(0.5f * x[side] + b.ice_fb * comb_damp_[k], -4.0f, 4.0f));
                    sum += r;
                }
                // Long feedback builds up more level, so the sum is scaled down with it: by 0.224
                // at feedback 0.86 and 0.024 at 0.985.
                sum *= 1.6f * (1.0f - b.ice_fb);
                x[side] += ice * sum;
                if (side == 0) ice_in = std::max(ice_in, ice * std::abs(sum));
            }
        }

        // Echo: a ping-pong pair through a band-pass in the feedback, with
        // cross taps diffused by two all-passes a side.
        echo_delay_ += (b.echo_target - echo_delay_) * 0.00004f;
        const float rl = echo_[0].read(std::clamp(echo_delay_, 1.0f, echo_max_l));
        const float rr = echo_[1].read(std::clamp(1.07f * echo_delay_, 1.0f, echo_max_r));
        // The band-pass is the 2300 Hz low-pass minus a 140 Hz low-pass of it, so repeats lose
        // highs and rumble.
        echo_lp_[0] = flush(echo_lp_[0] + (rl - echo_lp_[0]) * echo_hi_);
        echo_lp_[1] = flush(echo_lp_[1] + (echo_lp_[0] - echo_lp_[1]) * echo_lo_);
        echo_lp_[2] = flush(echo_lp_[2] + (rr - echo_lp_[2]) * echo_hi_);
        echo_lp_[3] = flush(echo_lp_[3] + (echo_lp_[2] - echo_lp_[3]) * echo_lo_);
        const float bl = echo_lp_[0] - echo_lp_[1];
        const float br = echo_lp_[2] - echo_lp_[3];
        const float send = std::min(e, 1.0f);
        // The sides feed each other, which makes the repeats alternate. The tanh holds the
        // feedback within 1 however loud the lines get.
        echo_[0].write(std::tanh(b.echo_fb * br) + send * x[0]);
        echo_[1].write(std::tanh(b.echo_fb * bl) + send * x[1]);
        // At the longest time, 1.6 s, the farthest tap lies at 1.66 * 1.6 = 2.66 s, inside the
        // 2.75 s lines.
        const float tap_l = rl + 0.35f * echo_[1].read(std::clamp(1.61f * echo_delay_, 1.0f, echo_max_r));
        const float tap_r = rr + 0.35f * echo_[0].read(std::clamp(1.66f * echo_delay_, 1.0f, echo_max_l));
        const float out_l = echo_ap_[1].run(echo_ap_[0].run(tap_l));
        const float out_r = echo_ap_[3].run(echo_ap_[2].run(tap_r));
        x[0] += 0.9f * out_l;
        x[1] += 0.9f * out_r;
        echo_in = std::max(echo_in, std::abs(out_l));

        if (s > 0.0001f || sky_live) {
            const float in = diffusers_[1].run(diffusers_[0].run(s * 0.25f * (x[0] + x[1])));
            std::array<float, 4> y, a;
            float m = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                y[i] = sky_[i].read(std::clamp(sky_delay_[i], 1.0f, static_cast<float>(sky_[i].buf.size() - 2)));
                sky_damp_[i] = flush(sky_damp_[i] + (y[i] - sky_damp_[i]) * sky_coef_);
                a[i] = b.sky_gain[i] * sky_damp_[i];
                m += a[i];
            }
            // Subtracting half the sum from each of four signals mixes them without changing their
            // total energy, so the decay is set by `sky_gain` and the damping alone.
            m *= 0.5f;
            sky_[0].write(a[0] - m + in);
            sky_[1].write(a[1] - m - in);
            sky_[2].write(a[2] - m + in);
            sky_[3].write(a[3] - m - in);
            const float wet = std::sqrt(s) * 0.6f;
            x[0] += wet * (y[0] + 0.7f * y[2] - 0.3f * y[1]);
            x[1] += wet * (y[1] + 0.7f * y[3] - 0.3f * y[2]);
            sky_live = false;
            for (float d : sky_damp_) sky_live |= std::abs(d) > 1e-9f;
        }

        // A value that is not finite goes out as silence and never reaches the caller's buffers.
        scratch_l_[j] = std::isfinite(x[0]) ? x[0] : 0.0f;
        scratch_r_[j] = std::isfinite(x[1]) ? x[1] : 0.0f;
    }
}

void SkyrellState::fall_asleep() {
    // Set here and cleared only by a note-on. The lines are emptied so that old tails don't return
    // on waking, and the meters are zeroed because `render` no longer runs to lower them.
    asleep_ = true;
    for (Dl& d : combs_) d.clear();
    for (Dl& d : echo_) d.clear();
    for (Ap& a : echo_ap_) a.line.clear();
    for (Dl& d : sky_) d.clear();
    for (Ap& a : diffusers_) a.line.clear();
    comb_damp_.fill(0);
    cabin_lp_.fill(0);
    wind_p_.fill(0);
    wind_q_.fill(0);
    echo_lp_.fill(0);
    sky_damp_.fill(0);
    meters_.fill(0);
}

// ------------------------------------------------------------- display snapshot

std::array<std::atomic<float>, shown_size> SHOWN{};

// The write order is the layout `shown()` reads: note and level per voice, x, y and brightness per
// star, then echo, wind and ice. Change both together.
void SkyrellState::publish() const {
    std::size_t at = 0;
    auto put = [&](float x) { SHOWN[at++].store(x, std::memory_order_relaxed); };
    for (const Voice& v : voices_) {
        put(v.active ? static_cast<float>(v.note) : -1.0f);
        put(v.active ? std::min(v.gain / 0.13f, 1.5f) : 0.0f);
    }
    for (std::size_t i = 0; i < shown_stars; ++i) {
        const Star& s = stars_[i];
        put(s.x);
        put(s.y);
        // Brightness is the share of the star's starting level that remains, so quiet stars begin
        // as bright as loud ones.
        put(s.active ? std::min(s.level / std::max(s.start, 1e-9f), 1.0f) : 0.0f);
    }
    for (float m : meters_) put(std::min(m, 1.0f));
}

Shown shown() {
    auto clean = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    auto at = [](std::size_t i) { return SHOWN[i].load(std::memory_order_relaxed); };
    Shown out;
    std::size_t i = 0;
    for (auto& v : out.voices) {
        const float note = at(i++);
        // Negative or non-finite notes read as -1, an idle voice. The test comes before the cast,
        // which is undefined for NaN.
        v.note = std::isfinite(note) && note >= 0.0f ? static_cast<std::int32_t>(note) : -1;
        v.level = clean(at(i++));
    }
    for (auto& s : out.stars) {
        s.x = clean(at(i++));
        s.y = clean(at(i++));
        s.brightness = clean(at(i++));
    }
    out.echo = clean(at(i++));
    out.wind = clean(at(i++));
    out.ice = clean(at(i++));
    return out;
}

}  // namespace skyrell

namespace skyrell_ui {

Curtains curtains_or_fresh(const Curtains* stored) {
    // Stored curtains are kept only with exactly one slot per voice, so indexing them by voice
    // stays in range. A null pointer or another size gives default slots.
    if (stored && stored->slots.size() == skyrell::voice_count) return *stored;
    Curtains fresh;
    fresh.slots.assign(skyrell::voice_count, Curtains::Slot{});
    return fresh;
}

}  // namespace skyrell_ui
