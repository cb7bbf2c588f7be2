// Running MIDI effects: the state of one effect of a track's chain, which
// rewrites the block's event list in place.
//
// A state is made off the audio thread (`make`, or the constructor, reserves
// the output storage) and then runs block by block without allocating,
// freeing or waiting. It is a value of fixed size: every table is inline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/midi.hpp"
#include "midifx/midifx.hpp"

namespace midifx {

struct MidiFx;
struct Arp;
struct ArpTiming;

// The timing of one block.
struct BlockTime {
    std::int64_t pos = 0;      // song position of the block start, in samples at the block's tempo
    std::uint64_t frames = 0;  // block length in frames
    double bpm = 120.0;        // tempo at the block start
    float rate = 48000.0f;     // sample rate in Hz
    bool playing = false;      // the transport runs
};

// ------------------------------------------------------------- output buffer

// The output of one block, with the count of note-ons sent and not yet
// released per pitch. Note-ons (with their retrigger note-offs) and passed-on
// events stop at `on_cap`; note-offs may use the room up to `cap`. A note-off
// that still finds no room is owed and sent at frame 0 of the next block, so
// no note is left hanging.
struct Out {
    static constexpr std::size_t room = 8704;

    midi::EvList events;                      // room `room`, reserved by the constructor
    std::array<std::uint16_t, 128> sounding{};
    std::array<std::uint8_t, 128> owed{};     // pitches whose final note-off found no room
    std::size_t cap = room;                   // min(room, the caller's list room)
    std::size_t on_cap = (room - 256) / 3;    // (cap - 256) / 3, 0 below 256
    std::uint64_t frames = 1;                 // block length, at least 1

    Out();
    // Copies keep the full reserved storage, so a copied state never
    // allocates while it runs.
    Out(const Out& other);
    Out& operator=(const Out& other);
    Out(Out&&) noexcept = default;
    Out& operator=(Out&&) noexcept = default;

    // Starts a block: empties the output, sets the limits from the caller's
    // room and sends the owed note-offs first.
    void begin(std::size_t caller_room, std::uint64_t block_frames);
    // The frame limited to the block.
    std::uint64_t clamp(std::uint64_t frame) const { return frame < frames ? frame : frames - 1; }
    // Starts a note (retriggering a sounding pitch); false when refused.
    bool on(std::uint64_t frame, std::uint8_t note, std::uint8_t velocity);
    // Releases one sounding reference of a pitch; the note-off goes out when
    // the last one ends.
    void off(std::uint64_t frame, std::uint8_t note);
    // Passes on an event of another kind while there is room below `on_cap`.
    void pass(const midi::Ev& e);
    // Ends every sounding pitch at once (counts to zero).
    void release_all(std::uint64_t frame);
    // Appends an all-notes-off event while there is room.
    void all_notes_off(std::uint64_t frame);
    // Sorts the events by frame, keeping the order of equal frames.
    void sort();
};

// ------------------------------------------------------------- state

struct ArpNote {
    std::uint8_t note = 0;
    std::uint8_t vel = 0;
};

struct ArpSounding {
    std::uint8_t note = 0;
    std::uint64_t off = 0;  // clock time of its end
};

// What one played pitch produced (the note-mapping kinds): at most 7 notes.
struct Mapped {
    std::array<std::uint8_t, 7> notes{};
    std::uint8_t count = 0;
};

// A note whose length follows the played length (Note Length "From played").
struct LenHold {
    bool active = false;
    std::uint64_t start = 0;  // clock time of the key down
};

// A note that starts when its key is let go (Note Length "On key up").
struct ReleaseWait {
    bool active = false;
    std::uint8_t vel = 0;
    std::uint64_t start = 0;
};

// A scheduled note-off.
struct Pending {
    std::uint64_t due = 0;  // clock time
    std::uint8_t note = 0;
};

class MidiFxState {
public:
    static constexpr std::size_t max_notes = 32;
    static constexpr std::size_t max_sounding = 128;
    static constexpr std::size_t max_pend = 256;
    static constexpr std::int64_t no_period = -0x7FFFFFFFFFFFFFFFll - 1;
    static constexpr std::uint64_t rng_seed = 0x9E3779B97F4A7C15ull;

    // A fresh state for an arpeggiator; reserves the output storage, so call
    // it off the audio thread.
    MidiFxState() = default;
    virtual ~MidiFxState() = default;
    MidiFxState(const MidiFxState&) = default;
    MidiFxState& operator=(const MidiFxState&) = default;
    MidiFxState(MidiFxState&&) noexcept = default;
    MidiFxState& operator=(MidiFxState&&) noexcept = default;

    // A fresh state for a chain entry of the effect's kind. Allocates.
    static std::unique_ptr<MidiFxState> make(const MidiFx& effect);

    // Rewrites one block of events with the effect (the settings of this
    // chain entry); bypassed when the entry is switched off. The list keeps
    // its room and receives at most that many events, in frame order.
    virtual void run(const MidiFx& settings, const BlockTime& time, midi::EvList& events, bool bypassed);
    // The same for an arpeggiator record.
    void run(const Arp& settings, const BlockTime& time, midi::EvList& events, bool bypassed);

    // Whether the arpeggiator holds no notes, sounds none and owes no
    // note-off: a block without events then sends nothing and changes
    // nothing but the clock and the hold it last saw.
    bool arp_idle() const;
    // Takes the place of `run` (not bypassed) on a block of `frames` frames
    // without events while `arp_idle`: the clock and the hold move on as
    // running the block would move them.
    void arp_rest(const Arp& settings, std::uint64_t frames);

    // Ends every sounding note, passes one all-notes-off event on and forgets
    // every note list, the held notes and the step, cycle and restart state
    // (the grid anchor stays).
    void all_off(std::uint64_t frame);
    // Ends everything one played note caused.
    void release_input(std::uint64_t frame, std::uint8_t note);
    // Removes scheduled note-off `index` and releases its pitch.
    void fire_pend(std::size_t index, std::uint64_t frame);

    // The raw output of the random generator (one step).
    std::uint64_t next_random();
    // A uniform draw in [0, 1).
    float uniform();

    std::uint8_t kind = 1;  // the effect kind's index + 1
    Out out;
    std::uint64_t clock = 0;                  // samples processed since creation
    std::array<std::uint8_t, 128> passed{};   // note-ons passed through while bypassed, still sounding
    std::array<Mapped, 128> mapped{};
    std::array<LenHold, 128> len_hold{};
    std::array<ReleaseWait, 128> release_wait{};
    std::array<Pending, max_pend> pend{};
    std::size_t pend_count = 0;
    std::uint64_t rng = rng_seed;
    std::uint32_t alt_counter = 0;

    std::array<std::uint8_t, 128> arp_down{};
    std::uint64_t arp_down_count = 0;
    std::array<ArpNote, max_notes> arp_notes{};
    std::size_t arp_note_count = 0;
    std::array<ArpSounding, max_sounding> arp_sounding{};
    std::size_t arp_sounding_count = 0;
    std::uint64_t arp_step = 0;
    std::uint64_t arp_anchor = 0;
    std::int64_t arp_period = no_period;
    std::uint32_t arp_cycles = 0;
    bool arp_done = false;
    bool arp_was_hold = false;

private:
    void change_kind(std::uint8_t k);
    void forget_notes();
    void end_sounding(std::uint64_t frame);
    void arpeggiate(const Arp& a, const BlockTime& time, const midi::EvList& in);
    void bypass(const midi::EvList& in);
    void map_notes(const MidiFx& fx, const midi::EvList& in);
    void note_length(const MidiFx& fx, const BlockTime& time, const midi::EvList& in);
    // Fires the scheduled note-offs due at or before `frame` (or, when
    // `below` is set, before the block's end), earliest first.
    void fire_due(std::uint64_t frame, bool below);
    void note_on(const Arp& a, std::uint64_t frame, std::uint8_t note, std::uint8_t vel);
    void note_off(const Arp& a, std::uint64_t frame, std::uint8_t note);
    void step(const Arp& a, const ArpTiming& t, std::uint64_t frame, std::int64_t grid_time, std::int64_t origin);
    void finish(const BlockTime& time, midi::EvList& events);
};

// The states of one track's chain, in chain order.
using MidiFxStates = std::vector<std::unique_ptr<MidiFxState>>;

// The display names of a chain's kinds joined by "|": when it changes, the
// chain needs new states (field edits and on flags keep the old ones).
template <class Chain>
std::string chain_kinds(const Chain& chain) {
    std::string s;
    for (const auto& entry : chain) {
        if (!s.empty()) s += '|';
        s += entry.second.display_name();
    }
    return s;
}

// One state per entry of a chain, in chain order. Allocates; off the audio thread.
template <class Chain>
MidiFxStates make_states(const Chain& chain) {
    MidiFxStates s;
    s.reserve(chain.size());
    for (const auto& entry : chain) s.push_back(MidiFxState::make(entry.second));
    return s;
}

}  // namespace midifx
