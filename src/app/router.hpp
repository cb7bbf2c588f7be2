// The MIDI router: which tracks receive a message from an input port, by
// port, channel, key zone and velocity zone, with the notes each track took
// remembered so that releases, per-note expression and the sustain pedal's
// release reach the same tracks after the routes change.
//
// `Latch::route` runs on the MIDI thread of its connection's callback and
// allocates (its held-note lists); the held counts are guarded by one lock
// taken there and by the GUI thread's readers; `PROGRAM` is an atomic.
// `routes` is built on the GUI thread and allocates. Nothing here runs on the
// audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/midi.hpp"

namespace model {
struct Project;
}

namespace live {

struct Route {
    std::optional<std::string> port;  // none: any input port
    std::uint8_t channel = 0;         // 0 every channel, 1..16 one channel
    std::uint64_t track = 0;
    std::uint8_t lo = 0, hi = 127;    // key zone, inclusive
    std::uint8_t vlo = 1, vhi = 127;  // velocity zone, inclusive (note-on only)
    std::int8_t transpose = 0;
    bool operator==(const Route&) const = default;
};

// Delivers one event head to one track.
using Deliver = std::function<void(std::uint64_t track, const midi::Ev& ev)>;

struct Held {
    std::uint64_t track = 0;
    std::uint8_t channel = 0;  // 0-15
    std::uint8_t key = 0;      // as played
    std::uint8_t note = 0;     // as sent, after transposition
    bool operator==(const Held&) const = default;
};

class Latch {
public:
    // Routes one message: `raw` its bytes (may be empty), `ev` the parsed
    // head, `mpe` the per-note expression head the tracker made of it (kind
    // NO_EVENT when none).
    void route(std::string_view port, const std::uint8_t* raw, std::size_t n, const midi::Ev& ev,
               const midi::Ev& mpe, const std::vector<Route>& routes, const Deliver& deliver);
    const std::vector<Held>& held() const { return held_; }
    const std::vector<std::uint64_t>& pedal() const { return pedal_; }

private:
    std::vector<Held> held_;
    std::vector<std::uint64_t> pedal_;
};

// How many notes each track holds, over every connection.
void held(std::uint64_t track, std::int32_t delta);
std::vector<std::pair<std::uint64_t, std::uint32_t>> held_counts();

// The last program change: bits 0-7 the program, bits 8-31 a count of changes.
inline std::atomic<std::uint32_t> PROGRAM{0};

// The route list of a project: in live mode from the current patch's
// layers, else from the armed or listening instrument tracks (and the
// members of armed or listening stack folders).
std::vector<Route> routes(const model::Project& p, bool live_mode);

}  // namespace live
