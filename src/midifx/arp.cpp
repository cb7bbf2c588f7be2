/*
 * Turns held keys into a timed run of notes, block by block, and keeps note-ons and note-offs
 * paired even when the event list runs short of room. `arpeggiate` merges three streams in frame
 * order: endings that fall due, input events and grid steps. Each step picks its notes through
 * `arp_pattern` and sends them through `Out`, which counts how often a pitch is sounding. Ending
 * times are kept on `clock`, a running count of frames, so a note may end blocks after it began.
 * `Out::begin` must come before a block's events, because it sets the limits that `on` and `pass`
 * test.
 */
#include "midifx/arp.hpp"

#include "midifx/detail.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace midifx {

using namespace detail;

// ------------------------------------------------------------- output buffer

Out::Out() : events(room) {}

Out::Out(const Out& other) : events(room) { *this = other; }

Out& Out::operator=(const Out& other) {
    if (this == &other) return *this;
    // The full room is opened first so that the copy is not cut short by a smaller limit left by
    // an earlier `begin`; the other's own limit is taken over only once its events are in.
    events.reserve(room);
    events.clear();
    for (const midi::Ev& e : other.events) events.push(e);
    events.reserve(other.events.room());
    sounding = other.sounding;
    owed = other.owed;
    cap = other.cap;
    on_cap = other.on_cap;
    frames = other.frames;
    return *this;
}

void Out::begin(std::size_t caller_room, std::uint64_t block_frames) {
    events.clear();
    cap = std::min(room, caller_room);
    events.reserve(cap);  // within the reserved storage: only sets the limit
    // Note-ons stop long before the list is full, which keeps the rest for note-offs: a cap of
    // 1024 gives 256, and a cap below 256 gives 0, so that no note-on is accepted at all.
    on_cap = cap >= 256 ? (cap - 256) / 3 : 0;
    frames = block_frames ? block_frames : 1;
    for (std::size_t p = 0; p < 128; ++p) {
        // Note-offs that found no place in an earlier block go out first, at frame 0. Those that
        // do not fit now keep their flag for a later block.
        if (!owed[p]) continue;
        if (events.size() >= cap) break;
        events.push(note_event(midi::NOTE_OFF, static_cast<std::uint8_t>(p), 0, 0));
        owed[p] = 0;
    }
}

bool Out::on(std::uint64_t frame, std::uint8_t note, std::uint8_t velocity) {
    if (note >= 128) return false;
    // Room for two events is asked for, since a pitch that already sounds needs a note-off before
    // its new note-on. The caller must not schedule an ending when this returns false.
    if (events.size() + 2 > on_cap) return false;
    const std::uint64_t f = clamp(frame);
    if ((sounding[note] > 0 || owed[note]) && events.size() < cap) {
        events.push(note_event(midi::NOTE_OFF, note, 0, f));
        owed[note] = 0;
    }
    // A note-on of velocity 0 means a note-off in MIDI, so the velocity is raised to 1.
    const std::uint8_t v = velocity == 0 ? 1 : (velocity > 127 ? 127 : velocity);
    if (events.size() < cap) events.push(note_event(midi::NOTE_ON, note, v, f));
    if (sounding[note] < 0xFFFF) ++sounding[note];
    return true;
}

void Out::off(std::uint64_t frame, std::uint8_t note) {
    const std::uint8_t p = note & 127;
    if (sounding[p] == 0) return;
    // Only the last of several overlapping notes of one pitch sends a note-off. With two on pitch
    // 60, the first ending lowers the count from 2 to 1 and sends nothing, so the newer note is
    // not cut.
    if (--sounding[p] > 0) return;
    // Past `cap` the list's own rule makes room by dropping the newest
    // note-on; when even that fails, the note-off waits for the next block.
    const midi::Ev e = note_event(midi::NOTE_OFF, p, 0, clamp(frame));
    if (!events.push(e)) owed[p] = 1;
}

void Out::pass(const midi::Ev& e) {
    // What ends notes always goes through (the list makes room for it).
    if (events.size() >= on_cap && !midi::ends_notes(e)) return;
    midi::Ev c = e;
    c.offset = clamp(e.offset);
    events.push(c);
}

void Out::release_all(std::uint64_t frame) {
    for (std::size_t p = 0; p < 128; ++p) {
        if (sounding[p] == 0) continue;
        // The count is forced to 1 so that `off` sends the note-off at once, however many notes
        // overlap on the pitch.
        sounding[p] = 1;
        off(frame, static_cast<std::uint8_t>(p));
    }
}

void Out::all_notes_off(std::uint64_t frame) {
    if (events.size() + 1 < cap) events.push(note_event(midi::ALL_NOTES_OFF, 0, 0, clamp(frame)));
}

void Out::sort() {
    // Stable insertion sort: the events are produced almost in frame order.
    midi::Ev* a = events.begin();
    const std::size_t n = events.size();
    for (std::size_t i = 1; i < n; ++i) {
        if (a[i - 1].offset <= a[i].offset) continue;
        const midi::Ev e = a[i];
        // The search finds the place after events of the same offset, so a note-off pushed just
        // before a note-on at one frame stays before it.
        midi::Ev* pos = std::upper_bound(a, a + i, e.offset,
                                         [](std::uint64_t off, const midi::Ev& x) { return off < x.offset; });
        std::move_backward(pos, a + i, a + i + 1);
        *pos = e;
    }
}

// ------------------------------------------------------------- timing and patterns

ArpTiming arp_timing(const Arp& a, const BlockTime& t) {
    ArpTiming r;
    // Rates and tempos beyond any real use are limited too, so that grid
    // times stay inside the 64-bit range.
    const double rate = limit(static_cast<double>(t.rate), 1.0, 1.0e7);
    const double bpm = limit(t.bpm, 1.0, 1.0e5);
    // In frames: a rate of 48000 at 120 BPM gives 24000 a beat.
    r.samples_per_beat = rate * 60.0 / bpm;
    if (a.sync)
        r.step = r.samples_per_beat * beats_of(a.div) * factor_of(a.feel);
    else
        r.step = rate / limit(a.hz, 0.1, 50.0);
    // A step of at least one frame keeps `pair` at 2 or more, which the grid search divides by.
    r.step = std::max(r.step, 1.0);
    r.pair = 2.0 * r.step;
    // Steps are placed in pairs, and swing moves only the second one. With a step of 6000 the pair
    // is 12000, and the second step falls at 6000 for a swing of 0.5 and at 9000 for 0.75.
    r.odd = r.pair * limit(a.swing, 0.5, 0.75);
    // A gate may last up to two steps, so notes can overlap the ones that follow.
    r.gate = static_cast<std::uint64_t>(std::max<std::int64_t>(round_away(r.step * limit(a.gate, 0.01, 2.0)), 1));
    r.restart = r.samples_per_beat * static_cast<double>(std::clamp<int>(a.retrig_beats, 1, 16));
    r.passes = std::clamp<int>(a.steps, 1, 4);
    r.interval = std::clamp<int>(a.distance, -48, 48);
    r.fixed_vel = static_cast<std::uint8_t>(std::clamp<int>(a.vel, 1, 127));
    return r;
}

std::size_t arp_pattern(ArpStyle style, std::size_t n, std::array<std::uint8_t, 64>& out) {
    if (n == 0) return 0;
    // Going up and then down with both ends repeated writes two entries a note, so 32 notes just
    // fill the 64 places of `out`.
    n = std::min<std::size_t>(n, 32);
    std::size_t len = 0;
    auto put = [&](std::size_t i) { out[len++] = static_cast<std::uint8_t>(i); };
    switch (style) {
        case ArpStyle::Down:
            for (std::size_t i = n; i-- > 0;) put(i);
            break;
        case ArpStyle::UpDown:
            for (std::size_t i = 0; i < n; ++i) put(i);
            // The end notes are not repeated at the turn: four notes give 0 1 2 3 2 1. With one
            // note `n - 2` would wrap round to a huge index, hence the test.
            if (n >= 3)
                for (std::size_t i = n - 2; i >= 1; --i) put(i);
            break;
        case ArpStyle::DownUp:
            for (std::size_t i = n; i-- > 0;) put(i);
            if (n >= 3)
                for (std::size_t i = 1; i <= n - 2; ++i) put(i);
            break;
        case ArpStyle::UpAndDown:
            for (std::size_t i = 0; i < n; ++i) put(i);
            for (std::size_t i = n; i-- > 0;) put(i);
            break;
        case ArpStyle::Converge:
        case ArpStyle::Diverge: {
            // Takes the lowest and highest left in turn: four notes give 0 3 1 2, and Diverge
            // reverses that to 2 1 3 0. `hi` is lowered only while it is no less than `lo`, which
            // is then at least 1, so it cannot wrap.
            std::size_t lo = 0, hi = n - 1;
            while (lo <= hi) {
                put(lo++);
                if (lo <= hi) put(hi--);
            }
            if (style == ArpStyle::Diverge) std::reverse(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(len));
            break;
        }
        case ArpStyle::PinkyUp:
            if (n == 1) {
                put(0);
                break;
            }
            // The top note answers each of the others: three notes give 0 2 1 2.
            for (std::size_t i = 0; i + 1 < n; ++i) {
                put(i);
                put(n - 1);
            }
            break;
        case ArpStyle::ThumbUp:
            if (n == 1) {
                put(0);
                break;
            }
            // The bottom note comes before each of the others: three notes give 0 1 0 2.
            for (std::size_t i = 1; i < n; ++i) {
                put(0);
                put(i);
            }
            break;
        case ArpStyle::Random:
            // Nothing is written to `out`; the length only tells `step` how many draws make a
            // pass.
            return n;
        case ArpStyle::Chord:
            return 1;
        case ArpStyle::Up:
        case ArpStyle::Played:
        default:
            for (std::size_t i = 0; i < n; ++i) put(i);
            break;
    }
    return len;
}

// ------------------------------------------------------------- state

void MidiFxState::note_on(const Arp& a, std::uint64_t f, std::uint8_t n, std::uint8_t v) {
    if (passed[n]) {
        passed[n] = 0;
        out.off(f, n);
    }
    // A new chord played after every key was let go replaces the latched one.
    if (a.hold && arp_down_count == 0) arp_note_count = 0;
    // A repeated note-on for a key already down must not be counted twice, or the count would
    // never return to 0 and a latched chord could not be replaced.
    if (!arp_down[n]) {
        arp_down[n] = 1;
        ++arp_down_count;
    }
    const bool was_empty = arp_note_count == 0;
    bool found = false;
    for (std::size_t i = 0; i < arp_note_count; ++i)
        if (arp_notes[i].note == n) {
            // A note already in the list keeps its place in the played order and only takes the
            // new velocity.
            arp_notes[i].vel = v;
            found = true;
            break;
        }
    if (!found && arp_note_count < max_notes) arp_notes[arp_note_count++] = ArpNote{n, v};
    if (was_empty && arp_note_count > 0) {
        arp_step = 0;
        arp_cycles = 0;
        arp_done = false;
        // With no period known, the next step under Beat retrigger just records its own instead of
        // restarting.
        arp_period = no_period;
        // The free-running grid starts at this very note, so its first step falls on the same
        // frame.
        arp_anchor = clock + f;
    } else if (a.retrigger == Retrig::Note) {
        // Only the sequence starts again here; the grid keeps its place, so the next step still
        // comes at its usual time.
        arp_step = 0;
        arp_cycles = 0;
        arp_done = false;
    }
}

void MidiFxState::note_off(const Arp& a, std::uint64_t f, std::uint8_t n) {
    if (passed[n]) {
        passed[n] = 0;
        out.off(f, n);
    }
    if (arp_down[n]) {
        arp_down[n] = 0;
        --arp_down_count;
    }
    // With hold on, the key counts as up but its note stays in the list and goes on playing.
    if (a.hold) return;
    for (std::size_t i = 0; i < arp_note_count; ++i)
        if (arp_notes[i].note == n) {
            // The later notes move down one place, which keeps the played order that the Played
            // style reads.
            for (std::size_t j = i + 1; j < arp_note_count; ++j) arp_notes[j - 1] = arp_notes[j];
            --arp_note_count;
            break;
        }
    if (arp_note_count == 0) end_sounding(f);
}

void MidiFxState::step(const Arp& a, const ArpTiming& t, std::uint64_t f, std::int64_t g, std::int64_t origin) {
    if (a.retrigger == Retrig::Beat) {
        // Numbers the stretches of `restart` frames from the origin: with 96000, a step at 95999
        // is in stretch 0 and one at 96000 in stretch 1. This comes before the test of `arp_done`,
        // so a sequence that has used up its repeats plays again in the next stretch.
        const std::int64_t q = floor_div(static_cast<double>(g - origin), t.restart);
        if (q != arp_period) {
            if (arp_period != no_period) {
                arp_step = 0;
                arp_cycles = 0;
                arp_done = false;
            }
            arp_period = q;
        }
    }
    if (arp_note_count == 0 || arp_done) return;

    const std::size_t n = arp_note_count;
    // Sorts a copy by pitch, because `arp_notes` has to stay in played order.
    std::array<ArpNote, max_notes> sorted;
    for (std::size_t i = 0; i < n; ++i) {
        const ArpNote x = arp_notes[i];
        std::size_t j = i;
        for (; j > 0 && sorted[j - 1].note > x.note; --j) sorted[j] = sorted[j - 1];
        sorted[j] = x;
    }
    std::array<std::uint8_t, 64> pattern;
    const std::size_t len = arp_pattern(a.style, n, pattern);
    const std::uint64_t total = static_cast<std::uint64_t>(len) * static_cast<std::uint64_t>(t.passes);
    // The chord or style may have changed since the last step and left the position past the new
    // end.
    if (arp_step >= total) arp_step = 0;
    // Four notes over two passes make 8 steps: step 5 is pass 1, position 1, and with an interval
    // of 12 it sounds an octave up.
    const std::uint64_t pass = arp_step / len;
    const std::size_t position = static_cast<std::size_t>(arp_step % len);

    auto sound = [&](const ArpNote& x) {
        const int m = static_cast<int>(x.note) + static_cast<int>(pass) * t.interval;
        // A transposed note outside 0 to 127 is left out, but its step still passes in silence.
        if (m < 0 || m > 127 || arp_sounding_count >= max_sounding) return;
        const std::uint8_t vel = a.vel_fixed ? t.fixed_vel : x.vel;
        if (out.on(f, static_cast<std::uint8_t>(m), vel))
            arp_sounding[arp_sounding_count++] = ArpSounding{static_cast<std::uint8_t>(m), clock + f + t.gate};
    };
    switch (a.style) {
        case ArpStyle::Random:
            sound(sorted[next_random() % n]);
            break;
        case ArpStyle::Chord:
            for (std::size_t i = 0; i < n; ++i) sound(sorted[i]);
            break;
        case ArpStyle::Played:
            sound(arp_notes[pattern[position]]);
            break;
        default:
            sound(sorted[pattern[position]]);
            break;
    }

    if (++arp_step >= total) {
        arp_step = 0;
        ++arp_cycles;
        // Zero repeats means no limit.
        if (a.repeats > 0 && arp_cycles >= a.repeats) arp_done = true;
    }
}

bool MidiFxState::arp_idle() const {
    static_assert(std::is_same_v<std::variant_alternative_t<0, Effect>, Arp>);
    if (kind != 1 || arp_note_count != 0 || arp_sounding_count != 0) return false;
    // A note-off still owed needs `begin` to send it, which `arp_rest` does not call, so the
    // arpeggiator is not idle until then.
    return std::all_of(out.owed.begin(), out.owed.end(), [](std::uint8_t o) { return o == 0; });
}

void MidiFxState::arp_rest(const Arp& a, std::uint64_t frames) {
    // What `run` leaves of an empty block: the output emptied for the
    // block's length, the hold it saw and the clock.
    out.events.clear();
    out.frames = frames ? frames : 1;
    arp_was_hold = a.hold;
    clock += frames;
}

void MidiFxState::arpeggiate(const Arp& a, const BlockTime& time, const midi::EvList& in) {
    if (arp_was_hold && !a.hold) {
        std::size_t k = 0;
        // When hold is switched off, only notes whose keys are still down stay, in their played
        // order.
        for (std::size_t i = 0; i < arp_note_count; ++i)
            if (arp_down[arp_notes[i].note]) arp_notes[k++] = arp_notes[i];
        arp_note_count = k;
        if (arp_note_count == 0) end_sounding(0);
    }
    arp_was_hold = a.hold;

    const ArpTiming t = arp_timing(a, time);
    const bool song = a.sync && time.playing;
    // Steps follow the song position while it plays in sync and `clock` otherwise; endings are
    // measured on `clock` in both cases.
    const std::int64_t start = song ? time.pos : static_cast<std::int64_t>(clock);
    // Steps and endings belong to the frames of the block; a block of no
    // frames has none (its events still count, at frame 0).
    const std::uint64_t length = time.frames;

    std::uint64_t cursor = 0;
    std::size_t next_in = 0;
    for (;;) {
        constexpr std::uint64_t none = ~std::uint64_t{0};
        // An ending.
        std::uint64_t end_frame = none;
        std::size_t end_index = 0;
        for (std::size_t i = 0; i < arp_sounding_count; ++i) {
            const std::uint64_t off = arp_sounding[i].off;
            // An ending already overdue falls on frame 0.
            const std::uint64_t fr = off > clock ? off - clock : 0;
            if (fr < length && (end_frame == none || off < arp_sounding[end_index].off)) {
                end_frame = fr;
                end_index = i;
            }
        }
        // An input event.
        const std::uint64_t in_frame = next_in < in.size() ? out.clamp(in[next_in].offset) : none;
        // A step: the first grid time at or after the cursor.
        std::uint64_t step_frame = none;
        std::int64_t step_time = 0;
        // The grid origin moves when a note-on starts a phrase.
        const std::int64_t origin = song ? 0 : static_cast<std::int64_t>(arp_anchor);
        if (arp_note_count > 0 && cursor < length) {
            const std::int64_t target = start + static_cast<std::int64_t>(cursor);
            // The search begins one pair early, so that rounding cannot skip a step. Times are
            // worked out from the origin, not summed up, so fractions do not drift. With a pair of
            // 12000, `odd` 6000 and origin 0, a target of 6001 passes over 0 and 6000 and finds
            // 12000.
            for (std::int64_t j = floor_div(static_cast<double>(target - origin), t.pair) - 1;; ++j) {
                const double base = static_cast<double>(origin) + t.pair * static_cast<double>(j);
                const std::int64_t even = round_away(base);
                const std::int64_t odd = round_away(base + t.odd);
                std::int64_t g;
                if (even >= target)
                    g = even;
                else if (odd >= target)
                    g = odd;
                else
                    continue;
                const std::int64_t fr = g - start;
                if (fr >= 0 && static_cast<std::uint64_t>(fr) < length) {
                    step_frame = static_cast<std::uint64_t>(fr);
                    step_time = g;
                }
                break;
            }
        }

        if (end_frame == none && in_frame == none && step_frame == none) break;
        // At the same frame endings go first, then input, then steps: a repeated pitch is released
        // before it sounds again, and a key pressed right on a grid time is heard in that step.
        if (end_frame <= in_frame && end_frame <= step_frame) {
            const std::uint8_t note = arp_sounding[end_index].note;
            // The last entry fills the gap, as the order of this list does not matter.
            arp_sounding[end_index] = arp_sounding[--arp_sounding_count];
            out.off(end_frame, note);
        } else if (in_frame <= step_frame) {
            const midi::Ev& e = in[next_in++];
            cursor = std::max(cursor, in_frame);
            const std::uint8_t n = e.d1 & 127;
            switch (e.kind) {
                case midi::NOTE_ON:
                    note_on(a, in_frame, n, e.d2);
                    break;
                case midi::NOTE_OFF:
                    note_off(a, in_frame, n);
                    break;
                case midi::ALL_NOTES_OFF:
                    all_off(in_frame);
                    break;
                default:
                    out.pass(e);
                    break;
            }
        } else {
            // Moving past the step's frame keeps the search from finding the same step again.
            cursor = step_frame + 1;
            step(a, t, step_frame, step_time, origin);
        }
    }
}

}  // namespace midifx
