/*
 * Lists and opens MIDI outputs through RtMidi, ALSA before JACK, and creates virtual inputs on one
 * chosen driver. `output_names` and `open_output` both start from `rt_out`, which yields a client
 * for exactly the driver asked for or nothing, so a missing driver is skipped. An opened port is
 * wrapped in `RtOutput`, which turns driver errors into a failed `send`; `sink` goes the other way
 * and hands incoming messages to a callback.
 */
#include "platform/midi/midi_out.hpp"

#include <RtMidi.h>

#include "platform/midi/midi.hpp"
#include "platform/midi/rt_send.hpp"

namespace platform::midi {

namespace {

// With an error callback installed RtMidi calls it instead of throwing or printing, so probing a
// driver stays silent.
void quiet_out(RtMidiError::Type, const std::string&, void*) {}

class RtOutput final : public Output {
public:
    explicit RtOutput(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {
        out_->setErrorCallback(&RtOutput::on_error, this);
    }
    // A message the driver dropped (JACK's output buffer full) is reported
    // only through the error callback: it counts as not sent.
    bool send(const std::uint8_t* bytes, std::size_t n) override {
        dropped_ = false;
        return rt_send(*out_, bytes, n) && !dropped_;
    }

private:
    static void on_error(RtMidiError::Type type, const std::string&, void* self) {
        if (type != RtMidiError::DEBUG_WARNING) static_cast<RtOutput*>(self)->dropped_ = true;
    }
    std::unique_ptr<RtMidiOut> out_;
    bool dropped_ = false;
};

class RtSink final : public Sink {
public:
    RtSink(std::unique_ptr<RtMidiIn> in, std::function<void(const std::uint8_t*, std::size_t)> cb,
           const std::string& name)
        : in_(std::move(in)), cb_(std::move(cb)) {
        // The callback is in place before the port opens, so no message lands in RtMidi's own
        // queue instead.
        in_->setCallback(on_message, this);
        // Lets system exclusive, timing and active sensing messages through, which RtMidi drops by
        // default.
        in_->ignoreTypes(false, false, false);
        in_->openVirtualPort(name);
    }
    // Messages must stop here, because `cb_` is destroyed before `in_`. An exception leaving a
    // destructor would end the program, so none gets out.
    ~RtSink() override {
        try {
            in_->cancelCallback();
            in_->closePort();
        } catch (const RtMidiError&) {
        }
    }
    static void on_message(double, std::vector<unsigned char>* msg, void* self) {
        if (msg && !msg->empty()) static_cast<RtSink*>(self)->cb_(msg->data(), msg->size());
    }

private:
    std::unique_ptr<RtMidiIn> in_;
    std::function<void(const std::uint8_t*, std::size_t)> cb_;
};

std::unique_ptr<RtMidiOut> rt_out(RtMidi::Api api, const std::string& client) {
    try {
        auto out = std::make_unique<RtMidiOut>(api, client);
        out->setErrorCallback(quiet_out, nullptr);
        // RtMidi can fall back to another driver when the one asked for is not built in; that
        // driver's ports would then be listed twice.
        if (out->getCurrentApi() != api) return nullptr;
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

constexpr RtMidi::Api APIS[] = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};

}  // namespace

std::vector<std::string> output_names() {
    std::vector<std::string> names;
    for (RtMidi::Api api : APIS) {
        auto out = rt_out(api, "Tundrel Studio Pro");
        if (!out) continue;
        try {
            const unsigned n = out->getPortCount();
            for (unsigned i = 0; i < n; ++i) {
                const std::string raw = out->getPortName(i);
                if (!raw.empty()) names.push_back(display_name(raw));
            }
        } catch (const RtMidiError&) {
        }
    }
    return names;
}

namespace {

// The port index of the destination named `name` on one driver, or -1.
int find_port(RtMidiOut& out, const std::string& name) {
    const unsigned n = out.getPortCount();
    // All display names are tried first, so a looser match on an early port cannot win over an
    // exact one later.
    for (unsigned i = 0; i < n; ++i)
        if (display_name(out.getPortName(i)) == name) return static_cast<int>(i);
    for (unsigned i = 0; i < n; ++i) {
        // The plain name: the driver's name without its address.
        std::string raw = out.getPortName(i);
        // `Synth:Out 1 20:0` loses ` 20:0`, as the part after the last space holds a colon;
        // `Synth:Out 1` and `Out 1` then both match.
        const auto sp = raw.rfind(' ');
        if (sp != std::string::npos && raw.find(':', sp) != std::string::npos) raw.erase(sp);
        const auto colon = raw.find(':');
        const std::string plain = colon == std::string::npos ? raw : raw.substr(colon + 1);
        if (raw == name || plain == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

std::unique_ptr<Output> open_output(const std::string& name, const std::string& client, const std::string& port) {
    if (name.empty()) return nullptr;
    for (RtMidi::Api api : APIS) {
        auto out = rt_out(api, client);
        if (!out) continue;
        try {
            const int match = find_port(*out, name);
            if (match < 0) continue;
            out->openPort(static_cast<unsigned>(match), port);
            // Errors of `openPort` go to `quiet_out` and are not thrown, so success has to be
            // asked for; without it the next driver is tried.
            if (out->isPortOpen()) return std::make_unique<RtOutput>(std::move(out));
        } catch (const RtMidiError&) {
        }
    }
    return nullptr;
}

std::unique_ptr<Sink> sink(const std::string& name, std::function<void(const std::uint8_t*, std::size_t)> cb,
                           bool jack) {
    const RtMidi::Api api = jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    try {
        auto in = std::make_unique<RtMidiIn>(api, name, 1024);
        in->setErrorCallback(quiet_out, nullptr);
        if (in->getCurrentApi() != api) return nullptr;
        return std::make_unique<RtSink>(std::move(in), std::move(cb), name);
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

}  // namespace platform::midi
