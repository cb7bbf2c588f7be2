// MIDI events, the MPE expression tracker, note names, clip notes and
// note quantizing.
//
// Events, `parse`, `block_priority` and `sort_block` run on any thread, the
// audio thread included, without allocating or locking; `EvList` allocates
// only in `reserve` (off the audio thread) and after that never grows. The
// MPE tracker belongs to the MIDI input thread that owns it. Note names, clip
// notes, their file form and quantizing run on the GUI thread or a worker and
// allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace midi {

// Event kinds (Ev::kind).
inline constexpr std::uint8_t NOTE_ON = 0;           // d1 key, d2 velocity 1..127
inline constexpr std::uint8_t NOTE_OFF = 1;          // d1 key, d2 0
inline constexpr std::uint8_t PITCH_BEND = 2;        // value -2.0 .. just under +2.0
inline constexpr std::uint8_t CONTROLLER = 3;        // d1 controller number, d2 value
inline constexpr std::uint8_t ALL_NOTES_OFF = 4;     // no data
inline constexpr std::uint8_t CHANNEL_PRESSURE = 5;  // d1 pressure
inline constexpr std::uint8_t EXPRESSION = 6;        // d1 key, d2 dimension, value
// Marks "no event" where an empty result has to be stored as an event; never
// put into an event list.
inline constexpr std::uint8_t NO_EVENT = 7;

// Dimensions of per-note expression events (Ev::d2 of kind EXPRESSION).
inline constexpr std::uint8_t DIM_POLY_PRESSURE = 0;  // 0..1
inline constexpr std::uint8_t DIM_BEND = 1;           // -1 .. 8191/8192
inline constexpr std::uint8_t DIM_PRESSURE = 2;       // 0..1
inline constexpr std::uint8_t DIM_TIMBRE = 3;         // 0..1

// One event on its way to an instrument. The first eight bytes (kind, d1, d2,
// a zero byte, value) are the event itself as live MIDI carries it; `offset`
// is the frame offset inside the audio block when the event sits in an
// engine event list. Fields a kind does not use are 0.
struct Ev {
    std::uint8_t kind = NO_EVENT;
    std::uint8_t d1 = 0;
    std::uint8_t d2 = 0;
    std::uint8_t pad = 0;
    float value = 0.0f;
    std::uint64_t offset = 0;

    // The stored form of "no event".
    static constexpr Ev none() { return Ev{}; }
    // An optional result stored in the place of an event (NO_EVENT when empty).
    static constexpr Ev or_none(const std::optional<Ev>& e) { return e ? *e : Ev{}; }

    friend bool operator==(const Ev&, const Ev&) = default;
};
static_assert(sizeof(Ev) == 16, "midi::Ev must stay a 16-byte plain value");
static_assert(offsetof(Ev, value) == 4 && offsetof(Ev, offset) == 8,
              "live MIDI carries the first eight bytes of midi::Ev");

// Turns one complete MIDI message (starting with its status byte) into an
// event. Returns nothing for messages that carry no event, are too short or
// start with a data byte. No running status. Bytes beyond the message are
// ignored. Pure.
std::optional<Ev> parse(const std::uint8_t* bytes, std::size_t length);

// Tracks the most recent held note of each of the 16 MIDI channels and turns
// channel-wide expression messages (pitch bend, channel pressure,
// controller 74) into per-note expression events for that note.
struct MpeTracker {
    struct Slot {
        bool held = false;
        std::uint8_t key = 0;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    Slot slots[16] = {};

    // Updates the tracker from one raw message; returns an EXPRESSION event
    // (dimension DIM_BEND, DIM_PRESSURE or DIM_TIMBRE) when the message is an
    // expression message on a channel that holds a note.
    std::optional<Ev> track(const std::uint8_t* bytes, std::size_t length);
};

// "C3" for key 60: sharps-only note name followed by (key / 12) - 2.
std::string note_name(std::uint8_t key);

// Converts a PITCH_BEND value (-2 .. just under 2) back to the 14-bit MIDI
// number: value * 4096 + 8192, limited to 0..16383, truncated. A value that is
// not a number gives the centre, 8192.
std::uint16_t bend_to_raw(float value);

// Converts a 0..1 value (pressure, expression) to a 7-bit MIDI data byte:
// value * 127 rounded half away from zero, limited to 0..127. A value that is
// not a number gives 0.
std::uint8_t unit_to_raw(float value);

// A list of timed events with a fixed room, reserved once and never grown:
// the engine's per-block event lists. Appending to a full list never loses a
// note-off: a note-off or all-notes-off makes room by dropping the newest
// note-on (or, with no note-on left, the newest event that is no note-off);
// every other event is dropped when the list is full.
class EvList {
public:
    EvList() = default;
    explicit EvList(std::size_t room) { reserve(room); }
    // Sets the room; allocates. Call before the list is used on the audio thread.
    void reserve(std::size_t room) {
        items_.reserve(room);
        room_ = room;
    }
    std::size_t room() const { return room_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool full() const { return items_.size() >= room_; }
    void clear() { items_.clear(); }
    Ev& operator[](std::size_t i) { return items_[i]; }
    const Ev& operator[](std::size_t i) const { return items_[i]; }
    Ev* begin() { return items_.data(); }
    Ev* end() { return items_.data() + items_.size(); }
    const Ev* begin() const { return items_.data(); }
    const Ev* end() const { return items_.data() + items_.size(); }
    // Appends; false when the event was dropped.
    bool push(const Ev& e);
    // Puts the event in front of all others; false when it was dropped.
    bool push_front(const Ev& e);
    // Removes the event at i, keeping the order of the rest.
    void erase(std::size_t i);

private:
    // Frees one place for a note-off; false when nothing may go.
    bool make_room_for(const Ev& e);
    std::vector<Ev> items_;
    std::size_t room_ = 0;
};

// Whether an event ends notes: a note-off, an all-notes-off, the sustain
// pedal let go, or the controllers that silence everything (120, 123).
constexpr bool ends_notes(const Ev& e) {
    return e.kind == NOTE_OFF || e.kind == ALL_NOTES_OFF ||
           (e.kind == CONTROLLER && ((e.d1 == 64 && e.d2 < 64) || e.d1 == 120 || e.d1 == 123));
}

// Order of events inside a block: by offset, then all-notes-off, note-off,
// the other kinds, note-on.
int block_priority(const Ev& e);
// Sorts events [from, size) of the list in block order (not stable).
void sort_block(EvList& list, std::size_t from);

// A note of a MIDI clip; start and len in frames from the clip's content
// origin (clip start - clip offset).
struct Note {
    std::uint8_t pitch = 0;
    std::uint8_t vel = 0;
    std::int64_t start = 0;
    std::int64_t len = 0;

    friend bool operator==(const Note&, const Note&) = default;
};
// The file form of a note.
void json_write(json::Out& o, const Note& v);
void json_read(json::In& in, Note& v);

// Stable sort by (start, pitch), ascending.
void sort_notes(std::vector<Note>& notes);

namespace detail {
// Frame <-> beat conversion of a tempo map, as used by quantizing.
struct BeatClock {
    const void* map;
    double (*beat_at)(const void* map, double frame);
    double (*time_at)(const void* map, double beat);
};

template <class Map>
BeatClock clock_of(const Map& map) {
    return BeatClock{
        &map,
        [](const void* m, double frame) -> double {
            return static_cast<const Map*>(m)->beat_at(frame);
        },
        [](const void* m, double beat) -> double {
            return static_cast<const Map*>(m)->time_at(beat);
        },
    };
}

void quantize_some(std::vector<Note>& notes, std::span<const std::size_t> indices,
                   std::int64_t origin, const BeatClock& clock, double grid,
                   float strength, float swing);
std::vector<Note> quantize_all(const std::vector<Note>& notes, std::int64_t origin,
                               const BeatClock& clock, double grid, float strength,
                               float swing);
}  // namespace detail

// Moves the starts of the notes at the given list positions (in the order
// given) toward the beat grid. `grid` is the step in beats (nothing changes
// unless it is a finite number above 0), `strength` is limited to 0..1,
// `swing` (where the second step of each pair lies, as a fraction of the
// pair) to 0.5..0.75. No note moves before frame 0 of the timeline (or before
// its origin when the origin is negative). Lengths, pitches and velocities
// stay. Positions past the end of the list are skipped. The list is not
// re-sorted. `map` is the project's tempo map (anything with
// beat_at(frame) -> beat and time_at(beat) -> frame).
template <class Map>
void quantize_some_in(std::vector<Note>& notes, std::span<const std::size_t> indices,
                      std::int64_t origin, const Map& map, double grid, float strength,
                      float swing) {
    detail::quantize_some(notes, indices, origin, detail::clock_of(map), grid, strength,
                          swing);
}

// Returns a copy of the notes with every start quantized as above, sorted by
// (start, pitch), stably.
template <class Map>
std::vector<Note> quantize_in(const std::vector<Note>& notes, std::int64_t origin,
                              const Map& map, double grid, float strength, float swing) {
    return detail::quantize_all(notes, origin, detail::clock_of(map), grid, strength, swing);
}

}  // namespace midi
