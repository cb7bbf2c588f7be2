/*
 * Turns raw MIDI messages into events, keeps those events in fixed-size lists sorted for a block,
 * and moves clip notes toward a beat grid. A message can go through `parse`, which depends on
 * nothing but its bytes, and through `MpeTracker::track`, which remembers one key per channel
 * between calls. In an `EvList`, `push` and `push_front` share one rule for a full list, and
 * `sort_block` orders the events by offset and `block_priority`. Clip notes take a separate path:
 * `quantize_all` copies them, lets `quantize_some` move the starts, then sorts.
 */
#include "base/midi.hpp"
#include "base/sat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "json/codec.hpp"
template <>
struct json::RecordName<midi::Note> {
    static constexpr const char* name = "Note";
};

namespace midi {

// Stripping const from S lets one field list accept both the const Note being written and the
// mutable Note being read. The strings are the keys of the file form, so renaming one changes the
// format.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Note>
void describe(V& v, S& s) {
    v.req("pitch", s.pitch);
    v.req("vel", s.vel);
    v.req("start", s.start);
    v.req("len", s.len);
}

void json_write(json::Out& o, const Note& v) { json::write_record(o, v); }
void json_read(json::In& in, Note& v) { json::read_record(in, v); }

namespace {

// Drops the top bit, so 0xC5 counts as 0x45 and a key or velocity cannot leave 0..127.
constexpr std::uint8_t low7(std::uint8_t x) { return static_cast<std::uint8_t>(x & 127); }

// 14-bit value of a pitch bend message, LSB first.
constexpr int bend14(const std::uint8_t* b) { return low7(b[1]) + 128 * low7(b[2]); }

Ev make(std::uint8_t kind, std::uint8_t d1 = 0, std::uint8_t d2 = 0, float value = 0.0f) {
    Ev e;
    e.kind = kind;
    e.d1 = d1;
    e.d2 = d2;
    e.value = value;
    return e;
}

}  // namespace

std::optional<Ev> parse(const std::uint8_t* b, std::size_t n) {
    if (n == 0 || b == nullptr) return std::nullopt;
    // The upper four bits are the message type; the lower four are the channel, which the event
    // does not carry.
    const unsigned s = b[0] >> 4;
    switch (s) {
    case 8:  // note off; release velocity is not kept
        if (n < 2) return std::nullopt;
        return make(NOTE_OFF, low7(b[1]));
    case 9:  // note on; velocity 0 (after masking) is a note off
        if (n < 3) return std::nullopt;
        if (low7(b[2]) == 0) return make(NOTE_OFF, low7(b[1]));
        return make(NOTE_ON, low7(b[1]), low7(b[2]));
    case 10:  // polyphonic key pressure
        if (n < 3) return std::nullopt;
        return make(EXPRESSION, low7(b[1]), DIM_POLY_PRESSURE,
                    static_cast<float>(low7(b[2])) / 127.0f);
    case 11:  // control change; controller 123 is all notes off
        if (n < 3) return std::nullopt;
        if (low7(b[1]) == 123) return make(ALL_NOTES_OFF);
        return make(CONTROLLER, low7(b[1]), low7(b[2]));
    case 13:  // channel pressure
        if (n < 2) return std::nullopt;
        return make(CHANNEL_PRESSURE, low7(b[1]));
    case 14:  // pitch bend, scaled to -2 .. just under +2 (exact in float)
        if (n < 3) return std::nullopt;
        // Raw 0 gives -2, the centre 8192 gives 0 and 16383 gives 8191/4096, about 1.9998.
        return make(PITCH_BEND, 0, 0, static_cast<float>(bend14(b) - 8192) / 4096.0f);
    default:  // data byte first, program change, system messages
        return std::nullopt;
    }
}

std::optional<Ev> MpeTracker::track(const std::uint8_t* b, std::size_t n) {
    if (n == 0 || b == nullptr) return std::nullopt;
    const unsigned s = b[0] >> 4;
    Slot& slot = slots[b[0] & 15];
    const bool note_on = s == 9 && n >= 3 && low7(b[2]) != 0;
    const bool note_off = (s == 8 && n >= 2) || (s == 9 && n >= 3 && low7(b[2]) == 0);
    // A newer key replaces the older one: after 60 and then 64, the channel's expression goes to
    // 64 alone.
    if (note_on) {
        slot.held = true;
        slot.key = low7(b[1]);
        return std::nullopt;
    }
    if (note_off) {
        // Only the release of the remembered key clears the slot. With 64 remembered, letting go
        // of 60 changes nothing; once 64 is released the channel has no key, even if 60 is still
        // down.
        if (slot.held && slot.key == low7(b[1])) slot.held = false;
        return std::nullopt;
    }
    // Channel-wide expression names no key, so without a held note there is nothing to attach it
    // to.
    if (!slot.held) return std::nullopt;
    if (s == 14 && n >= 3) {
        // The divisor is twice that of `parse`: raw 12288 gives 0.5 here and 1.0 there.
        float v = static_cast<float>(bend14(b) - 8192) / 8192.0f;
        return make(EXPRESSION, slot.key, DIM_BEND, std::clamp(v, -1.0f, 1.0f));
    }
    if (s == 11 && n >= 3 && low7(b[1]) == 74) {
        return make(EXPRESSION, slot.key, DIM_TIMBRE, static_cast<float>(low7(b[2])) / 127.0f);
    }
    if (s == 13 && n >= 2) {
        return make(EXPRESSION, slot.key, DIM_PRESSURE,
                    static_cast<float>(low7(b[1])) / 127.0f);
    }
    return std::nullopt;
}

std::string note_name(std::uint8_t key) {
    static constexpr const char* names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};
    // Keys below 24 get a negative octave: key 0 is "C-2" and key 23 is "B-1".
    return std::string(names[key % 12]) + std::to_string(static_cast<int>(key / 12) - 2);
}

std::uint16_t bend_to_raw(float value) {
    // `std::clamp` lets NaN through and converting NaN to an integer is undefined, so it is caught
    // first.
    if (std::isnan(value)) return 8192;
    // Undoes the scaling of `parse`: 1.0 gives 12288, while 2.0 would give 16384 and is held at
    // 16383.
    double raw = std::clamp(static_cast<double>(value) * 4096.0 + 8192.0, 0.0, 16383.0);
    return static_cast<std::uint16_t>(raw);
}

std::uint8_t unit_to_raw(float value) {
    if (std::isnan(value)) return 0;
    double raw = std::clamp(std::round(static_cast<double>(value) * 127.0), 0.0, 127.0);
    return static_cast<std::uint8_t>(raw);
}

void sort_notes(std::vector<Note>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.pitch < b.pitch;
    });
}

namespace detail {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

// Nearest integer, halves away from zero, saturated to the 64-bit range.
std::int64_t round_frame(double x) {
    const double r = std::round(x);
    // The largest 64-bit integer, 2^63 - 1, has no exact double, so the test is >= 2^63; casting
    // such a value would be undefined. -2^63 is exact and fits, hence the plain < below.
    if (r >= 9223372036854775808.0) return Limits::max();
    if (r < -9223372036854775808.0) return Limits::min();
    return static_cast<std::int64_t>(r);
}


}  // namespace

void quantize_some(std::vector<Note>& notes, std::span<const std::size_t> indices,
                   std::int64_t origin, const BeatClock& clock, double grid,
                   float strength, float swing) {
    // A grid that is not a finite step above zero has no grid points.
    if (!(grid > 0.0) || !std::isfinite(grid)) return;
    const double s = std::isnan(strength) ? 0.0 : std::clamp(double(strength), 0.0, 1.0);
    const double w = std::isnan(swing) ? 0.5 : std::clamp(double(swing), 0.5, 0.75);
    // Steps are handled in pairs: the first straight, the second swung.
    const double G = 2.0 * grid;
    // Doubling a huge but finite grid can overflow to infinity.
    if (!std::isfinite(G)) return;
    // Never before frame 0 of the timeline (nor before a negative origin).
    const std::int64_t lowest = origin > 0 ? -origin : 0;

    for (std::size_t idx : indices) {
        if (idx >= notes.size()) continue;
        Note& note = notes[idx];
        // Note starts count from the origin, while the tempo map works on timeline frames.
        const double t = static_cast<double>(origin) + static_cast<double>(note.start);
        const double b = clock.beat_at(clock.map, t);
        if (!std::isfinite(b)) continue;
        // The candidates are the pair's start, its swung step and the next pair's start; on a tie
        // the earlier one stays. With grid 1 and beat 2.6, swing 0.5 offers 2, 3 and 4 and picks
        // 3; swing 0.75 offers 2, 3.5 and 4 and picks 2.
        const double base = G * std::floor(b / G);
        const double swung = base + G * w;
        const double next = base + G;
        double best = base;
        if (std::abs(base - b) > std::abs(swung - b)) best = swung;
        if (std::abs(best - b) > std::abs(next - b)) best = next;
        const double target = clock.time_at(clock.map, best);
        if (!std::isfinite(target)) continue;
        // Strength is the share of the way covered: from frame 1000 toward 1200 at 0.5 the note
        // lands on 1100. An index listed twice is moved twice, the second time to 1150.
        const std::int64_t moved = round_frame(t + (target - t) * s);
        note.start = std::max(sat::sub(moved, origin), lowest);
    }
}

std::vector<Note> quantize_all(const std::vector<Note>& notes, std::int64_t origin,
                               const BeatClock& clock, double grid, float strength,
                               float swing) {
    std::vector<Note> out = notes;
    std::vector<std::size_t> all(out.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    quantize_some(out, all, origin, clock, grid, strength, swing);
    sort_notes(out);
    return out;
}

}  // namespace detail

// ------------------------------------------------------------ event lists

bool EvList::make_room_for(const Ev& e) {
    // Events that end no notes may not push others out of a full list.
    if (!ends_notes(e)) return false;
    // The newest note-on goes first: without it no note starts that would need the note-off.
    for (std::size_t i = items_.size(); i-- > 0;) {
        if (items_[i].kind == NOTE_ON) {
            erase(i);
            return true;
        }
    }
    // No note-on is left, so the newest bend, pressure or other controller goes. If everything in
    // the list ends notes, nothing is removed and the new event is refused.
    for (std::size_t i = items_.size(); i-- > 0;) {
        if (!ends_notes(items_[i])) {
            erase(i);
            return true;
        }
    }
    return false;
}

bool EvList::push(const Ev& e) {
    if (room_ == 0) return false;
    // One removal frees one place, so the size stays within the reserved room and the insertion
    // does not reallocate.
    if (full() && !make_room_for(e)) return false;
    items_.push_back(e);
    return true;
}

bool EvList::push_front(const Ev& e) {
    if (room_ == 0) return false;
    if (full() && !make_room_for(e)) return false;
    items_.insert(items_.begin(), e);
    return true;
}

void EvList::erase(std::size_t i) {
    if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
}

// At equal offsets a note-off must precede a note-on, or repeating a key would end the new note at
// once. Controllers, bends and expression come between them, so they are in effect when the note
// starts.
int block_priority(const Ev& e) {
    switch (e.kind) {
        case ALL_NOTES_OFF: return 0;
        case NOTE_OFF: return 1;
        case NOTE_ON: return 3;
        default: return 2;
    }
}

void sort_block(EvList& list, std::size_t from) {
    if (from >= list.size()) return;
    auto less = [](const Ev& a, const Ev& b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        return block_priority(a) < block_priority(b);
    };
    Ev* first = list.begin() + from;
    Ev* last = list.end();
    // Short runs use an insertion sort, in which equal events keep their order because `less` is
    // strict. The `std::sort` branch does not promise that, so callers cannot rely on it.
    if (last - first < 21) {
        for (Ev* i = first + 1; i < last; ++i) {
            Ev v = *i;
            Ev* j = i;
            while (j > first && less(v, *(j - 1))) {
                *j = *(j - 1);
                --j;
            }
            *j = v;
        }
    } else {
        std::sort(first, last, less);
    }
}

}  // namespace midi
