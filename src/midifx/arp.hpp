// The arpeggiator: collects the held notes and plays them one at a time, or
// all together, on a grid of steps (synced to the song's beats or running
// free), with swing, gate, several passes shifted by an interval, twelve
// pattern styles, hold, restarts and a limit of cycles.
//
// `ArpState` is the running state of one arpeggiator: a track's chain entry,
// the Ferrovox synthesizer's own arpeggiator or the editor's preview. It is
// made off the audio thread (the constructor reserves the output storage);
// `run` allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/midi.hpp"
#include "midifx/midifx.hpp"
#include "midifx/midifx_state.hpp"

namespace midifx {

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

// Per-block timing derived from the settings and the block time.
struct ArpTiming {
    double samples_per_beat = 0;  // B
    double step = 0;              // S
    double pair = 0;              // Q = 2 S
    double odd = 0;               // W = Q * swing
    std::uint64_t gate = 1;       // G in samples, at least 1
    double restart = 0;           // R, the "Beat" restart period in samples
    int passes = 1;
    int interval = 12;
    std::uint8_t fixed_vel = 100;
};
ArpTiming arp_timing(const Arp& a, const BlockCtx& t);

struct ArpState final : MidiFxState {
    static constexpr std::size_t max_notes = 32;
    static constexpr std::size_t max_sounding = 128;
    static constexpr std::int64_t no_period = -0x7FFFFFFFFFFFFFFFll - 1;
    static constexpr std::uint64_t rng_seed = 0x9E3779B97F4A7C15ull;

    Out out;
    std::uint64_t clock = 0;                  // samples processed since creation
    std::array<std::uint8_t, 128> passed{};   // note-ons passed through while bypassed, still sounding
    std::uint64_t rng = rng_seed;
    bool other_kind = false;                  // last given a settings record of another kind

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

    ArpState() = default;  // `out` reserves its storage: call off the audio thread

    // Runs the block for any settings record: an arpeggiator arpeggiates;
    // a record of another kind ends this state's notes and passes the events on.
    void run(const MidiFx& settings, const BlockCtx& time, midi::EvList& events, bool bypassed) override;
    // Runs the block for an arpeggiator record.
    void run(const Arp& settings, const BlockCtx& time, midi::EvList& events, bool bypassed);

    // Ends every sounding note, passes one all-notes-off event on and forgets
    // the held notes, the step, cycle and restart state (the grid anchor stays).
    void all_off(std::uint64_t frame);

    // The raw output of the random generator (one step).
    std::uint64_t next_random();

private:
    void forget_notes();
    void end_sounding(std::uint64_t frame);
    void arpeggiate(const Arp& a, const BlockCtx& time, const midi::EvList& in);
    void bypass(const midi::EvList& in);
    void note_on(const Arp& a, std::uint64_t frame, std::uint8_t note, std::uint8_t vel);
    void note_off(const Arp& a, std::uint64_t frame, std::uint8_t note);
    void step(const Arp& a, const ArpTiming& t, std::uint64_t frame, std::int64_t grid_time, std::int64_t origin);
    void finish(const BlockCtx& time, midi::EvList& events);
};

// The pattern of a style for n held notes (n at most 32): indices into the
// held notes sorted by pitch (into the notes in arrival order for Played).
// Returns the pattern length (at most 64); Random and Chord give their length
// (n and 1) and leave `out` alone, as their steps pick notes otherwise.
std::size_t arp_pattern(ArpStyle style, std::size_t n, std::array<std::uint8_t, 64>& out);

}  // namespace midifx
