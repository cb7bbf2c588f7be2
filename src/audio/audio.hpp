// The machine's audio devices, the output stream that runs the engine and the
// input stream that feeds the recorder and the engine's input ring.
//
// Everything goes through one platform host (platform/audio): by default the
// Auto host (RtAudio's devices, then the null device); tests and command-line
// switches may put another in place with `set_host`.
//
// GUI thread: listing, opening and releasing devices allocate and block
// (`start` waits for the device's outcome, releasing waits for the stream's
// thread to end). The output runs the engine in the data callback of the
// "audio-device" thread and the input feeds the recorder from the
// "audio-input" thread; the flags the callbacks read are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/device.hpp"

namespace engine {
class Engine;
struct Shared;
}  // namespace engine

namespace record {
struct Recorder;
}

namespace audio {

// One audio device as listed.
struct DevInfo {
    std::string name;
    double rate = 0.0;  // nominal sample rate in Hz; 0 when unknown
    std::uint32_t outputs = 0;
    std::uint32_t inputs = 0;
    std::uint32_t id = 0;  // the host's id of the device
    bool operator==(const DevInfo&) const = default;
};

// A value or the plain-sentence reason there is none.
template <class T>
struct Result {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
    static Result ok(T v) {
        Result r;
        r.value.emplace(std::move(v));
        return r;
    }
    static Result fail(std::string e) {
        Result r;
        r.error = std::move(e);
        return r;
    }
};

// The platform host in use.
std::shared_ptr<platform::audio::Host> host();
void set_host(std::shared_ptr<platform::audio::Host> h);

// The device list of the host, read afresh on every call.
namespace ca {
enum class Scope { Output, Input };
// Ids of the listed devices in the host's order; empty when listing fails.
std::vector<std::uint32_t> device_ids();
// The listed devices in the host's order; empty when listing fails.
std::vector<DevInfo> devices();
// The device with that id, when listed.
std::optional<DevInfo> info(std::uint32_t id);
// Its channels in that direction; 0 when it is not listed.
std::uint32_t channels(std::uint32_t id, Scope scope);
// The system's default devices, when there are.
std::optional<DevInfo> default_output();
std::optional<DevInfo> default_input();
}  // namespace ca

// The host's device for a listed entry, guarding against a device list that
// changed since the entry was read: "{name} is no longer connected", or
// "{name}: the device list changed, try again".
Result<platform::audio::Device> layer_device(const DevInfo& d);

// A one-time wake-up: raised by the owner of a stream's thread to end it.
struct Signal {
    std::mutex lock;
    std::condition_variable cv;
    bool raised = false;
    void raise();
    void wait();
};

// The running output stream. Releasing it stops the stream and waits for
// the "audio-device" thread to end (the engine is destroyed there).
class Output {
public:
    Output() = default;
    Output(Output&&) noexcept = default;
    Output& operator=(Output&& o) noexcept;
    ~Output();

    // The line shown to the user: "{name} · {rate} Hz" (with " (project
    // {rate} Hz, converted)" when the engine's rate differs), or, once the
    // device is lost, "{name} stopped: the device is no longer available".
    std::string status() const;
    const std::string& name() const { return name_; }
    // True while the stream runs; false once released or once it stopped
    // on its own (device lost or failed).
    bool running() const;
    bool lost() const { return lost_ && lost_->load(); }
    // True while the stream may render (the data callback reads it).
    const std::shared_ptr<std::atomic<bool>>& alive() const { return alive_; }

private:
    friend Result<Output> start(DevInfo dev, engine::Engine&& engine);
    void release();
    std::thread thread_;
    std::shared_ptr<Signal> stop_;
    std::string status_;
    std::string name_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::shared_ptr<std::atomic<bool>> lost_;
};

// Opens the device's output on a thread named "audio-device" and waits for
// the outcome. The engine is always taken over: it ends up in the stream's
// data callback, or is destroyed when the device cannot be started.
Result<Output> start(DevInfo dev, engine::Engine&& engine);

// The running input stream. Releasing it stops the stream and waits for the
// "audio-input" thread to end.
class Input {
public:
    Input() = default;
    Input(Input&&) noexcept = default;
    Input& operator=(Input&& o) noexcept;
    ~Input();

    // "{name} · {channels} in · {rate} Hz", or, once the device is lost,
    // "{name} stopped: the device is no longer available".
    std::string status() const;
    const std::string& name() const { return name_; }
    std::uint32_t channels() const { return channels_; }
    bool running() const;
    bool lost() const { return lost_ && lost_->load(); }

private:
    friend struct InputThread;
    friend class InputReceiver;
    void release();
    std::thread thread_;
    std::shared_ptr<Signal> stop_;
    std::string status_;
    std::string name_;
    std::uint32_t channels_ = 0;
    std::shared_ptr<std::atomic<bool>> lost_;
};

// The receiving end of `start_input`: one Input or failure text, later.
class InputReceiver {
public:
    struct Slot;
    InputReceiver() = default;
    InputReceiver(InputReceiver&&) noexcept = default;
    InputReceiver& operator=(InputReceiver&&) noexcept;
    ~InputReceiver();

    // The outcome once the thread has reported it (taken once); none while
    // the device is still being opened.
    std::optional<Result<Input>> try_take();
    // Waits for the outcome.
    Result<Input> wait();

private:
    friend InputReceiver start_input(DevInfo, std::shared_ptr<engine::Shared>, std::shared_ptr<record::Recorder>);
    Result<Input> finish(Result<Input> r);
    void abandon();
    std::shared_ptr<Slot> slot_;
    std::thread thread_;
};

// Opens the device's input on a thread named "audio-input" and returns at
// once; the outcome arrives on the receiver.
InputReceiver start_input(DevInfo dev, std::shared_ptr<engine::Shared> shared,
                          std::shared_ptr<record::Recorder> recorder);

// What the input stream does with every buffer: feeds the recorder, keeps the
// input offset (song position minus frames written) and copies the samples
// into the shared input ring. `channels` is the stream's channel count
// (0 to 64); `rate` the device's nominal rate.
struct InputCallback {
    std::shared_ptr<record::Recorder> recorder;
    std::shared_ptr<engine::Shared> shared;
    double rate = 48000.0;
    std::uint32_t channels = 2;
    // `n` interleaved samples, the first frame captured at host time `instant`.
    void operator()(const float* samples, std::size_t n, std::uint64_t instant);
};

}  // namespace audio
