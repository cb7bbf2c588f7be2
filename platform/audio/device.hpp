// The platform's audio devices, behind one narrow interface: list devices,
// open an output or input stream with a data callback and an error callback,
// start and pause it. Two back ends: RtAudio (ALSA, PulseAudio, JACK) and a
// null device of our own that runs the callback from a thread of its own,
// either paced in real time or stepped block by block by a test
// (platform/audio/null.hpp).
// Thread rule: a host and its streams are driven (listed, opened, played,
// paused) from one thread at a time; a stream's data and error callbacks run
// on a thread of the back end's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

struct Device {
    std::string name;
    double rate = 0.0;            // nominal sample rate, 0 when unknown
    std::uint32_t outputs = 0;    // output channels
    std::uint32_t inputs = 0;     // input channels
    std::uint32_t id = 0;         // id within the host; see Host::devices
    bool operator==(const Device&) const = default;
};

// Output: fill `frames` x `channels` interleaved samples. `now` is the host
// time (monotonic ns) of the call, `instant` the host time at which the first
// frame will be heard.
using OutputFn = std::function<void(float* out, std::size_t frames, std::size_t channels, std::uint64_t now,
                                    std::uint64_t instant)>;
// Input: `frames` x `channels` interleaved samples; `instant` is the host time
// at which the first frame was captured.
using InputFn = std::function<void(const float* in, std::size_t frames, std::size_t channels, std::uint64_t instant)>;
// A stream error. `stopped` is set when the stream has stopped for good (its
// device went away or failed); the stream is then paused and stays so. Called
// from a thread of the back end's choosing, never from inside play() or pause().
using ErrorFn = std::function<void(const std::string& what, bool stopped)>;

struct StreamConfig {
    std::uint32_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint32_t frames = 256;  // buffer size per callback; 0 = the device's default
};

// Why play() failed; empty on success.
struct PlayError {
    std::string text;
    bool device_gone = false;  // the device is no longer there
    explicit operator bool() const { return device_gone || !text.empty(); }
};

class Stream {
public:
    virtual ~Stream() = default;
    // Starts the callbacks.
    virtual PlayError play() = 0;
    // Stops the callbacks; returns once no callback runs any more.
    virtual void pause() = 0;
    // Between a successful play() and pause(), unless the stream stopped on
    // its own (device lost).
    virtual bool running() const = 0;
    // Frames per callback as the device granted them, which may differ
    // from those the stream was opened with.
    virtual std::uint32_t frames() const = 0;
};

class Host {
public:
    virtual ~Host() = default;
    virtual const char* name() const = 0;
    // Devices in a stable order (the back end's own), each with an id that
    // names it within this host until the device list changes. An error text
    // in `error` (and no devices) when listing fails.
    virtual std::vector<Device> devices(std::string* error = nullptr) = 0;
    // Ids of the system's default devices, none when there is none.
    virtual std::optional<std::uint32_t> default_output() = 0;
    virtual std::optional<std::uint32_t> default_input() = 0;
    // Builds a stream on the device; null with `error` set on failure. The
    // callbacks are destroyed with the stream (or here, on failure).
    virtual std::unique_ptr<Stream> open_output(const Device& d, const StreamConfig& c, OutputFn data,
                                                ErrorFn error_fn, std::string* error) = 0;
    virtual std::unique_ptr<Stream> open_input(const Device& d, const StreamConfig& c, InputFn data,
                                               ErrorFn error_fn, std::string* error) = 0;
};

// Which host to use. Auto lists RtAudio's devices (through the given API, or
// the one RtAudio finds working) followed by the null device, so that a caller that falls
// back from device to device ends on the null device when RtAudio has none
// or cannot open one.
enum class Kind { Auto, RtAudio, Null };
// RtAudio's back end; Any lets RtAudio choose the first one with devices.
enum class Api { Any, Alsa, Pulse, Jack };

// A new host of that kind (a null host in real-time mode for Kind::Null).
std::shared_ptr<Host> host(Kind kind, Api api = Api::Any);

// Monotonic host clock in nanoseconds.
std::uint64_t now_ns();

}  // namespace platform::audio
