// The null audio device: a device that hears nothing and captures silence
// (or what a test feeds it), for machines without sound hardware and for
// tests. Each playing stream runs its callbacks on a thread of its own:
// paced by the steady clock in real time, or, in stepped mode, exactly as
// many buffers as a test asks for, with the output kept for the test to read.
// Thread rule: as the hosts of platform/audio/device.hpp; `step`,
// `take_output`, `set_devices` and `unplug` from the test's thread.
#pragma once

#include <memory>

#include "platform/audio/device.hpp"

namespace platform::audio {

class NullHost final : public Host {
public:
    enum class Mode { Paced, Stepped };
    static constexpr std::uint32_t NULL_ID = 0x4E554C4C;
    // The one device listed by default: "Null", 2 outputs, 2 inputs, 48000 Hz.
    static Device null_device();

    explicit NullHost(Mode mode = Mode::Paced);
    ~NullHost() override;
    NullHost(const NullHost&) = delete;
    NullHost& operator=(const NullHost&) = delete;

    const char* name() const override { return "Null"; }
    std::vector<Device> devices(std::string* error = nullptr) override;
    std::optional<std::uint32_t> default_output() override;
    std::optional<std::uint32_t> default_input() override;
    std::unique_ptr<Stream> open_output(const Device& d, const StreamConfig& c, OutputFn data, ErrorFn error_fn,
                                        std::string* error) override;
    std::unique_ptr<Stream> open_input(const Device& d, const StreamConfig& c, InputFn data, ErrorFn error_fn,
                                       std::string* error) override;

    Mode mode() const;

    // Replaces the listed devices (to act out devices coming and going, being
    // reordered, or having other channel counts and rates). Any rate above 0
    // can be opened on a null device.
    void set_devices(std::vector<Device> list);

    // Acts out a device that runs its callbacks with `frames` frames
    // whatever the stream asked for (0: as asked, the default), for the
    // streams opened from now on.
    void grant_frames(std::uint32_t frames);

    // What null inputs capture: called on the stream's thread before each
    // input callback with the buffer, its shape and the index of its first
    // frame since play(). Silence when unset. Set it before opening.
    using Source = std::function<void(float* buffer, std::size_t frames, std::size_t channels, std::uint64_t frame)>;
    void set_source(Source source);

    // Stepped mode: every playing stream runs `buffers` callbacks on its
    // thread; returns once all have run them. The number of streams stepped.
    std::size_t step(std::size_t buffers);
    // Stepped mode: the samples that the playing output streams produced
    // since the last call (interleaved in each stream's channel count, one
    // stream after the other in the order they were opened).
    std::vector<float> take_output();

    // Acts out unplugging a device: it leaves the list, and every open stream
    // on it stops and reports through its error callback.
    void unplug(std::uint32_t id);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace platform::audio
