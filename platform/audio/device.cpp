/*
 * Serves audio through RtAudio, through a null device, or through a host that merges the two. The
 * merged host lists RtAudio's devices first and asks RtAudio first for a default, turning to the
 * null device when there is none. Opening a stream goes by the device's id alone, so a device from
 * the merged list reaches the back end that owns it.
 */
#include "platform/audio/device.hpp"

#include <time.h>

#include "platform/audio/backends.hpp"
#include "platform/audio/null.hpp"

namespace platform::audio {

std::uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

namespace {

// RtAudio's devices followed by the null device.
class AutoHost final : public Host {
public:
    explicit AutoHost(Api api) : rt_(detail::rtaudio_host(api)), null_(std::make_shared<NullHost>(NullHost::Mode::Paced)) {}

    const char* name() const override { return "Auto"; }

    std::vector<Device> devices(std::string* error) override {
        // Cleared and never filled, since a failed RtAudio listing still leaves a usable list.
        if (error) error->clear();
        std::string ignored;  // an RtAudio that cannot list leaves the null device
        std::vector<Device> list = rt_->devices(&ignored);
        for (auto& d : null_->devices()) list.push_back(d);
        return list;
    }

    std::optional<std::uint32_t> default_output() override {
        // Tests that an id is present, not its value, so an id of 0 counts.
        if (auto id = rt_->default_output()) return id;
        return null_->default_output();
    }
    std::optional<std::uint32_t> default_input() override {
        if (auto id = rt_->default_input()) return id;
        return null_->default_input();
    }

    std::unique_ptr<Stream> open_output(const Device& d, const StreamConfig& c, OutputFn data, ErrorFn error_fn,
                                        std::string* error) override {
        return of(d).open_output(d, c, std::move(data), std::move(error_fn), error);
    }
    std::unique_ptr<Stream> open_input(const Device& d, const StreamConfig& c, InputFn data, ErrorFn error_fn,
                                       std::string* error) override {
        return of(d).open_input(d, c, std::move(data), std::move(error_fn), error);
    }

private:
    // Any id but NULL_ID goes to RtAudio, even one it never listed.
    Host& of(const Device& d) { return d.id == NullHost::NULL_ID ? static_cast<Host&>(*null_) : *rt_; }

    std::shared_ptr<Host> rt_;
    std::shared_ptr<NullHost> null_;
};

}  // namespace

std::shared_ptr<Host> host(Kind kind, Api api) {
    switch (kind) {
        case Kind::RtAudio: return detail::rtaudio_host(api);
        case Kind::Null: return std::make_shared<NullHost>(NullHost::Mode::Paced);
        // Leaves the switch for the merged host below.
        case Kind::Auto: break;
    }
    return std::make_shared<AutoHost>(api);
}

}  // namespace platform::audio
