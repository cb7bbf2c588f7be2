// The block procedure every MIDI effect shares (limits, retriggering, note
// release, scheduled note-offs, bypass, a change of kind, the final order)
// and the note-mapping kinds: chord, pitch, random, scale and velocity, and
// the note length effect. The arpeggiator's own steps are in arp.cpp.
#include "midifx/midifx_state.hpp"

#include <algorithm>
#include <cmath>

#include "midifx/arp.hpp"
#include "midifx/detail.hpp"
#include "midifx/midifx.hpp"

namespace midifx {

using namespace detail;

namespace {

// The lower bound is 1 because a MIDI note-on with velocity 0 means a note-off.
constexpr std::uint8_t vel_limit(int v) { return static_cast<std::uint8_t>(v < 1 ? 1 : (v > 127 ? 127 : v)); }

// The notes one played note becomes (at most 7).
struct NoteList {
    // Seven places hold the played note and the six a chord can add.
    std::array<ArpNote, 7> n{};
    std::size_t count = 0;
    bool has(int pitch) const {
        for (std::size_t i = 0; i < count; ++i)
            if (n[i].note == pitch) return true;
        return false;
    }
    // The pitch is narrowed without a check, so callers pass 0..127 only. Notes beyond the seventh
    // are dropped.
    void add(int pitch, int vel) {
        if (count < n.size()) n[count++] = ArpNote{static_cast<std::uint8_t>(pitch), vel_limit(vel)};
    }
};

// One row per `ScaleKind`, in its order: semitones above the tonic, rising, filled up with -1,
// which ends the search in `Scale::table`.
constexpr std::array<std::array<std::int8_t, 12>, 13> scale_notes{{
    {0, 2, 4, 5, 7, 9, 11, -1, -1, -1, -1, -1},    // Major
    {0, 2, 3, 5, 7, 8, 10, -1, -1, -1, -1, -1},    // Minor
    {0, 2, 3, 5, 7, 9, 10, -1, -1, -1, -1, -1},    // Dorian
    {0, 1, 3, 5, 7, 8, 10, -1, -1, -1, -1, -1},    // Phrygian
    {0, 2, 4, 6, 7, 9, 11, -1, -1, -1, -1, -1},    // Lydian
    {0, 2, 4, 5, 7, 9, 10, -1, -1, -1, -1, -1},    // Mixolydian
    {0, 1, 3, 5, 6, 8, 10, -1, -1, -1, -1, -1},    // Locrian
    {0, 2, 3, 5, 7, 8, 11, -1, -1, -1, -1, -1},    // Harmonic minor
    {0, 2, 3, 5, 7, 9, 11, -1, -1, -1, -1, -1},    // Melodic minor
    {0, 2, 4, 7, 9, -1, -1, -1, -1, -1, -1, -1},   // Pentatonic major
    {0, 3, 5, 7, 10, -1, -1, -1, -1, -1, -1, -1},  // Pentatonic minor
    {0, 3, 5, 6, 7, 10, -1, -1, -1, -1, -1, -1},   // Blues
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},        // Chromatic
}};

}  // namespace

// ------------------------------------------------------------- record helpers

std::array<std::int8_t, 12> Scale::table() const {
    // An unknown scale value falls back to the first row, Major.
    const auto k = static_cast<std::size_t>(scale);
    const auto& notes = scale_notes[k < scale_notes.size() ? k : 0];
    std::array<std::int8_t, 12> t{};
    for (int i = 0; i < 12; ++i) {
        int best = 99;
        for (std::int8_t d : notes) {
            if (d < 0) break;
            // Each scale note is also tried an octave lower and higher, so a pitch class can move
            // across the tonic. In the major pentatonic, class 11 goes up 1 to the next tonic and
            // not down 2 to the 9. In Major, class 1 is 1 away from both 0 and 2, and the tie
            // gives -1.
            for (int o : {d - i - 12, d - i, d - i + 12}) {
                if (std::abs(o) < std::abs(best) || (std::abs(o) == std::abs(best) && o < best)) best = o;
            }
        }
        t[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(best);
    }
    return t;
}

std::optional<float> Velocity::curve(std::uint8_t x) const {
    // With this setting note-ons keep their velocity, and `map_notes` adds no random part either.
    if (op == VelOp::NoteOff) return static_cast<float>(x);
    const int lo = std::min<int>(lowest, 127);
    const int hi = std::min<int>(lowest + range, 127);
    int in = x;
    switch (mode) {
        case VelMode::Gate:
            if (in < lo || in > hi) return std::nullopt;
            break;
        case VelMode::Fixed:
            return static_cast<float>(out_hi);
        case VelMode::Clip:
        default:
            in = std::clamp(in, lo, hi);
            break;
    }
    // A range of a single value has no slope; taking 1 avoids dividing by zero.
    float t = hi > lo ? static_cast<float>(in - lo) / static_cast<float>(hi - lo) : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float d = static_cast<float>(limit(drive / 64.0f, -1.0, 1.0));
    // Drive bends the curve with an exponent from 1/4 to 4, and 0 leaves it straight. At 64 the
    // exponent is 0.25 and an input of 0.5 becomes about 0.84; at -64 it is 4 and gives about
    // 0.06.
    const float y = std::pow(t, std::exp2(-2.0f * d));
    const float c = static_cast<float>(limit(compand / 64.0f, -1.0, 1.0));
    // Compand bends both halves around the middle, as z runs from -1 to 1. At 64, y = 0.75 gives z
    // = 0.5, raised to about 0.84, so w is about 0.92; negative values pull towards 0.5. The sign
    // is kept apart because `pow` of a negative base with a fractional exponent is not a number.
    const float z = 2.0f * y - 1.0f;
    const float sign = z > 0.0f ? 1.0f : (z < 0.0f ? -1.0f : 0.0f);
    const float w = 0.5f + 0.5f * sign * std::pow(std::fabs(z), std::exp2(-2.0f * c));
    // With `out_lo` above `out_hi` the difference is negative and the curve runs downwards.
    return static_cast<float>(out_lo) + static_cast<float>(static_cast<int>(out_hi) - static_cast<int>(out_lo)) * w;
}

// ------------------------------------------------------------- state

std::unique_ptr<MidiFxState> MidiFxState::make(const MidiFx& effect) {
    auto s = std::make_unique<MidiFxState>();
    // Stored as index + 1, the form `run` compares with, so a first block with the same kind does
    // not go through `change_kind`. Nothing else is taken from the effect, as `run` is handed the
    // settings with every block.
    s->kind = static_cast<std::uint8_t>(effect.index() + 1);
    return s;
}

// A xorshift step with a multiplied output. `rng` must not be 0, as the shifts would then leave it
// at 0 for good.
std::uint64_t MidiFxState::next_random() {
    std::uint64_t x = rng;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    rng = x;
    return x * 0x2545F4914F6CDD1Dull;
}

// The top 24 bits over 2^24 fit a float exactly, so the result is in 0..1 and never reaches 1. A
// chance of 1 in `map_notes` therefore always hits.
float MidiFxState::uniform() { return static_cast<float>(next_random() >> 40) / 16777216.0f; }

// Clears the records without sending any note-off, so callers release what sounds first. `clock`,
// `rng` and `alt_counter` run on.
void MidiFxState::forget_notes() {
    passed.fill(0);
    for (Mapped& m : mapped) m.count = 0;
    len_hold.fill(LenHold{});
    release_wait.fill(ReleaseWait{});
    pend_count = 0;
    arp_down.fill(0);
    arp_down_count = 0;
    arp_note_count = 0;
    arp_sounding_count = 0;
    arp_step = 0;
    arp_cycles = 0;
    arp_done = false;
    arp_period = no_period;
}

void MidiFxState::end_sounding(std::uint64_t frame) {
    for (std::size_t i = 0; i < arp_sounding_count; ++i) out.off(frame, arp_sounding[i].note);
    arp_sounding_count = 0;
}

void MidiFxState::change_kind(std::uint8_t k) {
    out.release_all(0);
    forget_notes();
    kind = k;
}

void MidiFxState::all_off(std::uint64_t frame) {
    out.release_all(frame);
    out.all_notes_off(frame);
    forget_notes();
}

// Ends whatever a key started, by what was recorded at its note-on and not by the present
// settings: changing a chord's shift, or switching bypass, while the key is down still releases
// the right pitches. Scheduled note-offs in `pend` are left to their time.
void MidiFxState::release_input(std::uint64_t frame, std::uint8_t note) {
    const std::uint8_t p = note & 127;
    if (passed[p]) {
        passed[p] = 0;
        out.off(frame, p);
    }
    Mapped& m = mapped[p];
    for (std::size_t i = 0; i < m.count; ++i) out.off(frame, m.notes[i]);
    m.count = 0;
    if (len_hold[p].active) {
        len_hold[p].active = false;
        out.off(frame, p);
    }
}

void MidiFxState::fire_pend(std::size_t index, std::uint64_t frame) {
    if (index >= pend_count) return;
    const std::uint8_t note = pend[index].note;
    // The last entry fills the gap, so `pend` has no order; the note is copied first because this
    // overwrites its slot.
    pend[index] = pend[--pend_count];
    out.off(frame, note);
}

// Sends due note-offs, earliest first. With `below` false it takes those up to and including
// `frame`, which callers do before handling an event there; with `below` true it ignores `frame`
// and takes all that fall inside the block.
void MidiFxState::fire_due(std::uint64_t frame, bool below) {
    for (;;) {
        std::size_t best = pend_count;
        for (std::size_t i = 0; i < pend_count; ++i)
            if (best == pend_count || pend[i].due < pend[best].due) best = i;
        if (best == pend_count) return;
        const std::uint64_t due = pend[best].due;
        // `due` counts on the running `clock`: with the clock at 1000, a due time of 1100 is frame
        // 100. An overdue entry goes to frame 0, as the unsigned subtraction would wrap.
        const std::uint64_t fr = due > clock ? due - clock : 0;
        if (below ? fr >= out.frames : fr > frame) return;
        fire_pend(best, out.clamp(fr));
    }
}

void MidiFxState::run(const Arp& settings, const BlockTime& time, midi::EvList& events, bool bypassed) {
    run(MidiFx{settings}, time, events, bypassed);
}

void MidiFxState::run(const MidiFx& fx, const BlockTime& time, midi::EvList& events, bool bypassed) {
    // Output gathers in `out` while `events` is still being read; `finish` replaces the list at
    // the end.
    out.begin(events.room(), time.frames);
    const auto k = static_cast<std::uint8_t>(fx.index() + 1);
    // Comes before any event is handled, so that the new kind never works on records left by the
    // old one.
    if (kind != k) change_kind(k);
    if (bypassed) {
        bypass(events);
    } else if (const Arp* a = fx.get<Arp>()) {
        arpeggiate(*a, time, events);
    } else if (fx.get<NoteLength>()) {
        note_length(fx, time, events);
    } else {
        map_notes(fx, events);
    }
    finish(time, events);
}

void MidiFxState::finish(const BlockTime& time, midi::EvList& events) {
    out.sort();
    events.clear();
    for (const midi::Ev& e : out.events) events.push(e);  // never more than the list's room
    // Advanced last, since every start and due time in the block was computed from the clock at
    // its beginning.
    clock += time.frames;
}

void MidiFxState::bypass(const midi::EvList& in) {
    // The arpeggiator's notes belong to no single key, so no coming note-off would end them.
    // Mapped and held notes keep sounding until their key is released.
    end_sounding(0);
    arp_down.fill(0);
    arp_down_count = 0;
    arp_note_count = 0;
    release_wait.fill(ReleaseWait{});
    for (const midi::Ev& e : in) {
        const std::uint64_t f = out.clamp(e.offset);
        fire_due(f, false);
        const std::uint8_t n = e.d1 & 127;
        switch (e.kind) {
            case midi::NOTE_ON:
                release_input(f, n);
                // Marked only if the note really went out, so that its release sends a matching
                // note-off.
                if (out.on(f, n, e.d2)) passed[n] = 1;
                break;
            case midi::NOTE_OFF:
                release_input(f, n);
                break;
            case midi::ALL_NOTES_OFF:
                all_off(f);
                break;
            default:
                out.pass(e);
                break;
        }
    }
    fire_due(0, true);
}

void MidiFxState::map_notes(const MidiFx& fx, const midi::EvList& in) {
    for (const midi::Ev& e : in) {
        const std::uint64_t f = out.clamp(e.offset);
        const std::uint8_t n = e.d1 & 127;
        if (e.kind == midi::NOTE_OFF) {
            release_input(f, n);
            continue;
        }
        if (e.kind == midi::ALL_NOTES_OFF) {
            all_off(f);
            continue;
        }
        if (e.kind != midi::NOTE_ON) {
            out.pass(e);
            continue;
        }
        // A key struck again first ends the notes of its previous stroke, whose record is about to
        // be reused.
        release_input(f, n);
        const int v = e.d2;
        NoteList list;
        if (const Chord* c = fx.get<Chord>()) {
            if (v > 0) list.add(n, v);
            for (const ChordNote& cn : c->notes) {
                if (!cn.on || !(cn.vel > 0.0f)) continue;
                const int pitch = n + std::clamp<int>(cn.shift, -36, 36);
                if (pitch < 0 || pitch > 127) continue;
                const float product = static_cast<float>(v) * std::min(cn.vel, 2.0f);
                // Would round to 0, which `vel_limit` would lift to an audible 1, so the note is
                // left out.
                if (product < 0.5f) continue;
                // The first note on a pitch wins; a shift of 0 only repeats the played note and is
                // dropped here.
                if (list.has(pitch)) continue;
                list.add(pitch, static_cast<int>(std::min<std::int64_t>(round_away(product), 127)));
            }
        } else if (const Pitch* p = fx.get<Pitch>()) {
            int m = n + std::clamp<int>(p->transpose, -128, 128);
            const int lo = std::min<int>(p->lowest, 127);
            const int hi = std::min<int>(p->lowest + p->range, 127);
            if (p->mode == RangeMode::Fold) {
                // Moves by as many octaves as needed, rounded up: with hi = 60, m = 75 goes down
                // (15 + 11) / 12 = 2 octaves to 51. In a range narrower than an octave the second
                // step can overshoot: with lo = 55 that 51 rises to 63, and the range test below
                // drops it.
                if (m > hi) m -= 12 * ((m - hi + 11) / 12);
                if (m < lo) m += 12 * ((lo - m + 11) / 12);
            }
            if (v > 0 && m >= lo && m <= hi) list.add(m, v);
        } else if (const Random* r = fx.get<Random>()) {
            int m = n;
            const float u = uniform();
            if (u < static_cast<float>(limit(r->chance, 0.0, 1.0))) {
                const std::uint32_t c = std::clamp<std::uint32_t>(r->choices, 1, 24);
                std::uint32_t k = 0;
                bool down = r->sign == RandSign::Sub;
                if (r->mode == RandMode::Alternate) {
                    // Steps through the choices in turn; in both directions, first all upwards and
                    // then all downwards. Two choices with a scale of 12 give +12, +24, -12, -24.
                    // The counter moves only on notes that pass the chance.
                    const std::uint32_t period = r->sign == RandSign::Bi ? 2 * c : c;
                    const std::uint32_t s = alt_counter % period;
                    ++alt_counter;
                    k = s % c;
                    if (r->sign == RandSign::Bi) down = s >= c;
                } else {
                    k = static_cast<std::uint32_t>(next_random() % c);
                    if (r->sign == RandSign::Bi) {
                        // A second draw decides the direction; it is read from the state, not from
                        // the returned value.
                        next_random();
                        down = (rng & 1) != 0;
                    }
                }
                const int offset = std::clamp<int>(r->scale, 1, 24) * static_cast<int>(k + 1);
                const int to = down ? n - offset : n + offset;
                // A jump that leaves 0..127 is not made, and the note keeps its own pitch.
                if (to >= 0 && to <= 127) m = to;
            }
            if (v > 0) list.add(m, v);
        } else if (const Scale* s = fx.get<Scale>()) {
            const auto t = s->table();
            const int key = std::min<int>(s->key, 11);
            // The remainder is negative for notes below the key, hence the added 12: n = 0 with
            // key 11 gives -11, then 1.
            const int pc = ((n - key) % 12 + 12) % 12;
            // The offset is looked up for the played pitch and the transposition added on top, so
            // the result can leave the scale: in C major, note 60 with a transpose of 1 gives 61.
            const int m = n + std::clamp<int>(s->transpose, -36, 36) + t[static_cast<std::size_t>(pc)];
            if (v > 0 && m >= 0 && m <= 127) list.add(m, v);
        } else if (const Velocity* vel = fx.get<Velocity>()) {
            if (const auto w = vel->curve(static_cast<std::uint8_t>(v))) {
                float x = *w;
                if (vel->op != VelOp::NoteOff && vel->random != 0)
                    x += (2.0f * uniform() - 1.0f) * static_cast<float>(std::min<int>(vel->random, 64));
                x = std::clamp(x, 1.0f, 127.0f);
                list.add(n, static_cast<int>(round_away(x)));
            }
        }
        Mapped& mp = mapped[n];
        for (std::size_t i = 0; i < list.count; ++i) {
            const ArpNote& x = list.n[i];
            if (x.note >= 128) continue;
            if (out.events.size() + 2 > out.on_cap) continue;
            // Only notes that went out are recorded, because `release_input` sends a note-off for
            // each one listed.
            if (out.on(f, x.note, x.vel) && mp.count < mp.notes.size()) mp.notes[mp.count++] = x.note;
        }
    }
}

// Must be called with a `NoteLength` effect, as the pointer is used unchecked. The length in
// samples is beats times samples per beat: at 48000 Hz and 120 bpm a straight sixteenth is 24000 *
// 0.25 = 6000, and a gate of 0.5 makes it 3000.
void MidiFxState::note_length(const MidiFx& fx, const BlockTime& time, const midi::EvList& in) {
    const NoteLength& nl = *fx.get<NoteLength>();
    const double rate = std::max(static_cast<double>(time.rate), 1.0);
    double len = 0.0;
    if (nl.sync)
        len = rate * 60.0 / std::max(time.bpm, 1.0) * beats_of(nl.div) * factor_of(nl.feel);
    else
        len = limit(nl.ms, 1.0, 10000.0) * 0.001 * rate;
    const double gate = limit(nl.gate, 0.01, 4.0);
    // Up to 2^52 a double holds every whole number exactly, and the limit leaves ample room when
    // the length is added to the clock.
    const auto big = static_cast<double>(std::uint64_t{1} << 52);
    const auto L = static_cast<std::uint64_t>(std::max<std::int64_t>(round_away(limit(len * gate, 1.0, big)), 1));
    // Keys noted while the trigger was the release must not play once it is the note-on.
    if (nl.trigger == Trigger::NoteOn) release_wait.fill(ReleaseWait{});

    for (const midi::Ev& e : in) {
        const std::uint64_t f = out.clamp(e.offset);
        fire_due(f, false);
        const std::uint8_t n = e.d1 & 127;
        const std::uint64_t T = clock + f;
        switch (e.kind) {
            case midi::NOTE_ON: {
                if (passed[n]) {
                    passed[n] = 0;
                    out.off(f, n);
                }
                if (len_hold[n].active) {
                    len_hold[n].active = false;
                    out.off(f, n);
                }
                if (nl.trigger == Trigger::NoteOff) {
                    release_wait[n] = ReleaseWait{true, e.d2, T};
                } else if (nl.mode == LenMode::FromInput) {
                    if (out.on(f, n, e.d2)) len_hold[n] = LenHold{true, T};
                } else if (pend_count < max_pend) {
                    // Without a free place for its note-off the note is not started at all, as
                    // nothing would end it.
                    if (out.on(f, n, e.d2)) pend[pend_count++] = Pending{T + L, n};
                }
                break;
            }
            case midi::NOTE_OFF: {
                if (passed[n]) {
                    passed[n] = 0;
                    out.off(f, n);
                }
                if (len_hold[n].active) {
                    len_hold[n].active = false;
                    bool later = false;
                    // The key is already up, so only a gate above 1 can change the length: held
                    // for 1000 samples with a gate of 1.5, the note sounds 500 more. If the extra
                    // rounds to 0 or `pend` is full, it ends now.
                    if (nl.mode == LenMode::FromInput && gate > 1.0) {
                        const double held = static_cast<double>(T - len_hold[n].start);
                        const std::int64_t extra = round_away(limit(held * (gate - 1.0), 0.0, big));
                        if (extra > 0 && pend_count < max_pend) {
                            pend[pend_count++] = Pending{T + static_cast<std::uint64_t>(extra), n};
                            later = true;
                        }
                    }
                    if (!later) out.off(f, n);
                }
                if (release_wait[n].active) {
                    const ReleaseWait w = release_wait[n];
                    release_wait[n].active = false;
                    const double held = static_cast<double>(T - w.start);
                    std::uint64_t len2 = L;
                    if (nl.mode == LenMode::FromInput)
                        len2 = static_cast<std::uint64_t>(
                            std::max<std::int64_t>(round_away(limit(gate * held, 1.0, big)), 1));
                    double r = w.vel;
                    if (nl.release_vel) {
                        const double k = limit(nl.key_scale, -1.0, 1.0);
                        // The time in which the velocity fades to nothing, scaled around note 60:
                        // with a key scale of 1 it halves for every octave up and doubles for
                        // every octave down. At note 60 and 1000 ms, a key held for 500 ms plays
                        // at half its velocity.
                        const double D = limit(nl.decay_ms, 1.0, 60000.0) * 0.001 *
                                         static_cast<double>(time.rate) *
                                         std::exp2(-(static_cast<double>(n) - 60.0) * k / 12.0);
                        r = r * std::max(0.0, 1.0 - held / D);
                    }
                    // Held until it has faded below 1, the key plays nothing on release.
                    if (r >= 1.0 && pend_count < max_pend) {
                        const auto vel = static_cast<std::uint8_t>(std::min<std::int64_t>(round_away(r), 255));
                        if (out.on(f, n, vel)) pend[pend_count++] = Pending{T + len2, n};
                    }
                }
                break;
            }
            case midi::ALL_NOTES_OFF:
                all_off(f);
                break;
            default:
                out.pass(e);
                break;
        }
    }
    // Catches note-offs after the last event, including those of notes started in this same block:
    // a length of 100 from frame 50 ends at frame 150.
    fire_due(0, true);
}

}  // namespace midifx
