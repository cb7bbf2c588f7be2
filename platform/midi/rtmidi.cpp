/*
 * Connects to MIDI inputs and offers virtual ports of the program's own through RtMidi, on ALSA,
 * JACK or both. The functions that open or list ports start in `make`, which yields a working
 * RtMidi object for one service or null; `list` then turns its ports into `Port` entries named by
 * `display_name`. `connect` finds a port by that name and gives the RtMidi object to an `RtInput`,
 * which passes messages to the callback until it is destroyed. Failure is null or false, with a
 * text in `error` where RtMidi gave one.
 */
#include <RtMidi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "platform/midi/midi.hpp"
#include "platform/midi/rt_send.hpp"

namespace platform::midi {

namespace {

// RtMidi reports through exceptions and, for warnings, through this
// callback; a quiet one keeps its messages off the terminal.
void quiet(RtMidiError::Type, const std::string&, void*) {}

RtMidi::Api rt_api(Api a) { return a == Api::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA; }

// The error callback goes on only after construction, so a constructor that fails still throws and
// leaves its text in `error`.
template <class Rt>
std::unique_ptr<Rt> make(Api api, const std::string& name, std::string* error) {
    try {
        std::unique_ptr<Rt> r;
        if constexpr (std::is_same_v<Rt, RtMidiIn>) r = std::make_unique<Rt>(rt_api(api), name, 1024);
        else r = std::make_unique<Rt>(rt_api(api), name);
        r->setErrorCallback(quiet, nullptr);
        // RtMidi turns to another service when the one asked for is not compiled in; its ports
        // would then be listed under the wrong `Api`.
        if (r->getCurrentApi() != rt_api(api)) return nullptr;
        return r;
    } catch (const RtMidiError& e) {
        if (error) *error = e.getMessage();
        return nullptr;
    }
}

template <class Rt>
std::vector<Port> list(Rt& rt, Api api) {
    std::vector<Port> out;
    unsigned n = 0;
    try {
        n = rt.getPortCount();
    } catch (const RtMidiError&) {
        return out;
    }
    for (unsigned i = 0; i < n; ++i) {
        std::string raw;
        try {
            raw = rt.getPortName(i);
        } catch (const RtMidiError&) {
        }
        // A port whose name cannot be read is still listed, under a general name and with an empty
        // raw one.
        out.push_back({raw.empty() ? std::string("MIDI input") : display_name(raw), api, i, raw});
    }
    return out;
}

class RtInput final : public Input {
public:
    RtInput(std::unique_ptr<RtMidiIn> in, Port port, Callback cb) : in_(std::move(in)), port_(std::move(port)), cb_(std::move(cb)) {}
    ~RtInput() override {
        try {
            in_->cancelCallback();
            in_->closePort();
        } catch (const RtMidiError&) {
        }
    }
    const Port& port() const override { return port_; }
    static void on_message(double, std::vector<unsigned char>* msg, void* self) {
        if (!msg || msg->empty()) return;
        auto* me = static_cast<RtInput*>(self);
        me->cb_(msg->data(), msg->size());
    }
    bool open(const std::string& port_name, std::string* error, bool as_virtual = false) {
        try {
            in_->ignoreTypes(false, true, true);  // keep SysEx; drop timing and active sensing
            // RtMidi keeps `this` as the callback's argument, so the object must stay at one
            // address while the port is open; callers hold it by pointer. Setting the callback
            // before opening lets the first message reach it.
            in_->setCallback(&RtInput::on_message, this);
            if (as_virtual) in_->openVirtualPort(port_name);
            else in_->openPort(port_.index, port_name);
            return as_virtual || in_->isPortOpen();
        } catch (const RtMidiError& e) {
            if (error) *error = e.getMessage();
            return false;
        }
    }

private:
    std::unique_ptr<RtMidiIn> in_;
    Port port_;
    Callback cb_;
};

class RtClient final : public Client {
public:
    RtClient(std::string name, Api api) : name_(std::move(name)), api_(api) {}

    std::vector<Port> inputs() override { return ports<RtMidiIn>(); }
    std::vector<Port> outputs() override { return ports<RtMidiOut>(); }

    std::unique_ptr<Input> connect(const std::string& display, const std::string& port_name, Callback cb,
                                   std::string* error) override {
        // Under `Any`, ALSA is searched before JACK, and the first port with the name wins. Moving
        // `in` and `cb` inside the loops works only because both paths after the move return.
        for (Api a : apis()) {
            auto in = make<RtMidiIn>(a, name_, error);
            if (!in) continue;
            for (const Port& p : list(*in, a)) {
                if (p.name != display) continue;
                auto input = std::make_unique<RtInput>(std::move(in), p, std::move(cb));
                if (!input->open(port_name, error)) return nullptr;
                return input;
            }
        }
        // A text already there, such as why one service did not start, is kept.
        if (error && error->empty()) *error = "no MIDI input named " + display;
        return nullptr;
    }

private:
    std::vector<Api> apis() const {
        if (api_ == Api::Any) return {Api::Alsa, Api::Jack};
        return {api_};
    }
    template <class Rt>
    std::vector<Port> ports() {
        std::vector<Port> out;
        for (Api a : apis()) {
            auto rt = make<Rt>(a, name_, nullptr);
            if (!rt) continue;
            auto l = list(*rt, a);
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    }
    std::string name_;
    Api api_;
};

class RtSource final : public Source {
public:
    explicit RtSource(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
    bool send(const std::uint8_t* bytes, std::size_t n) override { return rt_send(*out_, bytes, n); }

private:
    std::unique_ptr<RtMidiOut> out_;
};

}  // namespace

// "Synth:Out 20:0" loses its address and becomes "Synth Out". "Synth:Synth Out 20:0" becomes
// "Synth Out" as well, because a port name that already begins with the client's name is used
// alone. A last word that is not digits, colon, digits stays, and a name without a colon is
// returned as it is.
std::string display_name(const std::string& raw) {
    std::string s = raw;
    // ALSA's "Client:Port 20:0": the address (a space, digits, a colon and
    // digits, at the end) goes.
    const std::size_t space = s.rfind(' ');
    if (space != std::string::npos) {
        const std::string_view tail = std::string_view(s).substr(space + 1);
        const std::size_t sep = tail.find(':');
        const auto digits = [](std::string_view d) {
            return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (sep != std::string_view::npos && digits(tail.substr(0, sep)) && digits(tail.substr(sep + 1))) s.erase(space);
    }
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) return s;
    const std::string client = s.substr(0, colon), port = s.substr(colon + 1);
    if (port.empty()) return client;
    if (port.compare(0, client.size(), client) == 0) return port;
    return client + " " + port;
}

// The object made to probe a service is dropped at once. The client keeps the `api` asked for, not
// the one that answered, so under `Any` each later call tries both services anew.
std::unique_ptr<Client> client(const std::string& name, Api api, std::string* error) {
    // A client is usable when at least one of its services answers.
    std::vector<Api> apis = api == Api::Any ? std::vector<Api>{Api::Alsa, Api::Jack} : std::vector<Api>{api};
    for (Api a : apis)
        if (make<RtMidiIn>(a, name, error)) return std::make_unique<RtClient>(name, api);
    return nullptr;
}

std::unique_ptr<Source> source(const std::string& name, Api api, std::string* error) {
    // A virtual port lives on one service, so `Any` has to be settled here; it means ALSA.
    if (api == Api::Any) api = Api::Alsa;
    auto out = make<RtMidiOut>(api, name, error);
    if (!out) return nullptr;
    try {
        out->openVirtualPort(name);
        if (!out->isPortOpen() && api == Api::Alsa) return nullptr;
    } catch (const RtMidiError& e) {
        if (error) *error = e.getMessage();
        return nullptr;
    }
    return std::make_unique<RtSource>(std::move(out));
}

std::unique_ptr<Input> virtual_input(const std::string& name, Api api, Callback cb, std::string* error) {
    if (api == Api::Any) api = Api::Alsa;
    auto in = make<RtMidiIn>(api, name, error);
    if (!in) return nullptr;
    // The port has no place in a service's list, so its index is 0 and its raw name is the given
    // one.
    auto out = std::make_unique<RtInput>(std::move(in), Port{name, api, 0, name}, std::move(cb));
    if (!out->open(name, error, true)) return nullptr;
    return out;
}

}  // namespace platform::midi
