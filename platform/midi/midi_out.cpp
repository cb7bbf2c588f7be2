#include "platform/midi/midi_out.hpp"

#include <RtMidi.h>

#include "platform/midi/midi.hpp"

namespace platform::midi {

namespace {

void quiet_out(RtMidiError::Type, const std::string&, void*) {}

class RtOutput final : public Output {
public:
    explicit RtOutput(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    bool send(const std::uint8_t* bytes, std::size_t n) override {
        try {
            out_->sendMessage(bytes, n);
            return true;
        } catch (const RtMidiError&) {
            return false;
        }
    }

private:
    std::unique_ptr<RtMidiOut> out_;
};

class RtSink final : public Sink {
public:
    RtSink(std::unique_ptr<RtMidiIn> in, std::function<void(const std::uint8_t*, std::size_t)> cb,
           const std::string& name)
        : in_(std::move(in)), cb_(std::move(cb)) {
        in_->setCallback(on_message, this);
        in_->ignoreTypes(false, false, false);
        in_->openVirtualPort(name);
    }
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

std::unique_ptr<RtMidiOut> alsa_out(const std::string& client) {
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, client);
        out->setErrorCallback(quiet_out, nullptr);
        if (out->getCurrentApi() != RtMidi::LINUX_ALSA) return nullptr;
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

}  // namespace

std::vector<std::string> output_names() {
    std::vector<std::string> names;
    auto out = alsa_out("Tundrel Studio Pro");
    if (!out) return names;
    try {
        const unsigned n = out->getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            const std::string raw = out->getPortName(i);
            if (!raw.empty()) names.push_back(display_name(raw));
        }
    } catch (const RtMidiError&) {
    }
    return names;
}

std::unique_ptr<Output> open_output(const std::string& name, const std::string& client, const std::string& port) {
    if (name.empty()) return nullptr;
    auto out = alsa_out(client);
    if (!out) return nullptr;
    try {
        const unsigned n = out->getPortCount();
        int match = -1;
        for (unsigned i = 0; i < n && match < 0; ++i) {
            const std::string raw = out->getPortName(i);
            if (display_name(raw) == name) match = static_cast<int>(i);
        }
        for (unsigned i = 0; i < n && match < 0; ++i) {
            // The plain name: the driver's name without its address.
            std::string raw = out->getPortName(i);
            const auto sp = raw.rfind(' ');
            if (sp != std::string::npos && raw.find(':', sp) != std::string::npos) raw.erase(sp);
            const auto colon = raw.find(':');
            const std::string plain = colon == std::string::npos ? raw : raw.substr(colon + 1);
            if (raw == name || plain == name) match = static_cast<int>(i);
        }
        if (match < 0) return nullptr;
        out->openPort(static_cast<unsigned>(match), port);
        if (!out->isPortOpen()) return nullptr;
    } catch (const RtMidiError&) {
        return nullptr;
    }
    return std::make_unique<RtOutput>(std::move(out));
}

std::unique_ptr<Sink> sink(const std::string& name, std::function<void(const std::uint8_t*, std::size_t)> cb) {
    try {
        auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, name, 1024);
        in->setErrorCallback(quiet_out, nullptr);
        if (in->getCurrentApi() != RtMidi::LINUX_ALSA) return nullptr;
        return std::make_unique<RtSink>(std::move(in), std::move(cb), name);
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

}  // namespace platform::midi
