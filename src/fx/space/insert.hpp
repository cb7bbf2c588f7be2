// The convolution reverb as an insert: its running state built from a
// response, and the responses themselves (built-in rooms generated, files
// decoded at the engine's rate), kept per source and rate.
//
// Off the audio thread: `load_impulse` reads or generates a response on the
// thread that loads it, and `ImpulseCache` locks its own mutex, so it may be
// shared between those threads. All allocate.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "fx/insert_state.hpp"
#include "fx/space/space.hpp"

namespace space {

// The source a record names, as the insert framework asks for it.
insert::ImpulseSource impulse_source(const Space& s);

// The response of a source at the rate: generated for a room, decoded for a
// file (regular files up to import::kImpulseCap only). None when a file does
// not read; `error` then holds the reason in a plain sentence.
insert::Impulse load_impulse(const insert::ImpulseSource& source, std::uint32_t rate, std::string* error = nullptr);

// Responses already made, by source and rate. Safe to share between threads.
class ImpulseCache {
public:
    insert::Impulse get(const insert::ImpulseSource& source, std::uint32_t rate, std::string* error = nullptr);
    // Whether the response of the source at the rate has been made.
    bool has(const insert::ImpulseSource& source, std::uint32_t rate) const;
    // The response already made, or none; never makes one.
    insert::Impulse find(const insert::ImpulseSource& source, std::uint32_t rate) const;
    // Whether the last try to make it failed (the file did not read).
    bool failed(const insert::ImpulseSource& source, std::uint32_t rate) const;

private:
    mutable std::mutex lock_;
    std::map<std::string, insert::Impulse> made_;
    std::set<std::string> failed_;
};

// The reverb's insert state: the kernel built from the response at the
// rate, then the running reverb. Off the audio thread only.
std::unique_ptr<insert::FxState> build_insert_state(const Space& s, const insert::Impulse& response,
                                                    std::uint32_t sample_rate);

}  // namespace space
