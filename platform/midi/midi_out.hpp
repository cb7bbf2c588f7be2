// MIDI out to hardware: output connections to MIDI destinations (ALSA
// sequencer ports others read from) by name, and, for tests, a destination
// of our own that answers what it receives.
// Thread rule: any thread; one `Output` is sent through from one thread at a
// time. A `Sink`'s callback runs on the driver's MIDI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {

// An open connection to one destination.
class Output {
public:
    virtual ~Output() = default;
    // Sends one message at once; false when it could not be sent.
    virtual bool send(const std::uint8_t* bytes, std::size_t n) = 0;
};

// The display names of the destinations now present: ALSA's, then those of a
// running JACK server.
std::vector<std::string> output_names();

// Opens the destination whose display name, or else whose plain (driver)
// name, equals `name`; the first match wins (ALSA first, then JACK). Nothing
// when none matches or it cannot be opened. The client is named `client`,
// the port `port`.
std::unique_ptr<Output> open_output(const std::string& name, const std::string& client, const std::string& port);

// A destination of our own named `name`, calling `cb` on the driver's MIDI
// thread with every message it receives, until it is destroyed.
class Sink {
public:
    virtual ~Sink() = default;
};
// On JACK (`jack`) or the ALSA sequencer.
std::unique_ptr<Sink> sink(const std::string& name, std::function<void(const std::uint8_t*, std::size_t)> cb,
                           bool jack = false);

}  // namespace platform::midi
