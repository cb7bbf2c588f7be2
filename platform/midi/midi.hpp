// MIDI on Linux: input ports of the ALSA sequencer and of a running JACK
// server, through RtMidi, behind one small interface.
//
// Ports are named by a display name built from the driver's name: ALSA's
// "Client:Port 20:0" loses its address, and "Client:Port" becomes "Port"
// when the port's name starts with the client's name, else "Client Port".
// The port list is read afresh on every call, so a rescan finds ports that
// came and misses ports that went (hot-plug).
//
// Thread rule: a `Client`, its listings and connections, sources and virtual
// inputs are used from one thread at a time; each `Callback` runs on the
// driver's MIDI thread until its `Input` is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::midi {

enum class Api : std::uint8_t { Any, Alsa, Jack };

struct Port {
    std::string name;  // display name
    Api api = Api::Alsa;
    unsigned index = 0;   // the driver's port number when listed
    std::string raw;      // the driver's own name
    bool operator==(const Port&) const = default;
};

// The display name of a driver's port name.
std::string display_name(const std::string& raw);

// One MIDI message of `n` bytes, on the driver's MIDI thread.
using Callback = std::function<void(const std::uint8_t* bytes, std::size_t n)>;

// An open input connection; closing it (destroying) stops its callback.
class Input {
public:
    virtual ~Input() = default;
    virtual const Port& port() const = 0;
};

// A MIDI client of the studio ("Tundrel Studio Pro").
class Client {
public:
    virtual ~Client() = default;
    // The input ports (sources) now present, ALSA first, then JACK.
    virtual std::vector<Port> inputs() = 0;
    // The output ports (destinations).
    virtual std::vector<Port> outputs() = 0;
    // Connects to the input port with this display name under the given
    // input-port name; nothing when the port is gone or cannot be opened.
    virtual std::unique_ptr<Input> connect(const std::string& display, const std::string& port_name, Callback cb,
                                           std::string* error = nullptr) = 0;
};

// Nothing when no MIDI service can be reached.
std::unique_ptr<Client> client(const std::string& name, Api api = Api::Any, std::string* error = nullptr);

// A port of our own that others read from: tests play into the studio's
// inputs through it (the loopback). On JACK its display name is `name`.
class Source {
public:
    virtual ~Source() = default;
    virtual bool send(const std::uint8_t* bytes, std::size_t n) = 0;
};
std::unique_ptr<Source> source(const std::string& name, Api api, std::string* error = nullptr);

// A port of our own that others write to (a virtual destination named
// `name`); its messages arrive at `cb` until it is destroyed.
std::unique_ptr<Input> virtual_input(const std::string& name, Api api, Callback cb, std::string* error = nullptr);

}  // namespace platform::midi
