/*
 * Adapts the platform's MIDI layer to the `Ports` interface that the link thread works with.
 * Listing inputs and connecting to one share a single client, made on first need and then kept;
 * listing outputs and opening one call the platform directly and do not touch it. Both name lists
 * go through `others`, so the link does not find its own ports. A failed connect or open comes
 * back as null, a successful one as a handle that owns the platform object.
 */
#include "platform/midi/midi.hpp"
#include "platform/midi/midi_out.hpp"
#include "wmc/link.hpp"

namespace wmc {

namespace {

constexpr const char* CLIENT = "Tundrel Studio Pro controller";

class SystemPorts final : public Ports {
public:
    std::vector<std::string> inputs() override {
        if (!client_) client_ = platform::midi::client(CLIENT);
        std::vector<std::string> out;
        if (!client_) return out;
        for (const auto& p : client_->inputs()) out.push_back(p.name);
        return others(std::move(out));
    }
    std::vector<std::string> outputs() override { return others(platform::midi::output_names()); }
    std::unique_ptr<In> connect(const std::string& name, Callback cb) override {
        if (!client_) client_ = platform::midi::client(CLIENT);
        if (!client_) return nullptr;
        auto input = client_->connect(name, "wickmere", std::move(cb));
        if (!input) return nullptr;
        return std::make_unique<InConn>(std::move(input));
    }
    std::unique_ptr<Out> open(const std::string& name) override {
        auto out = platform::midi::open_output(name, CLIENT, "wickmere");
        if (!out) return nullptr;
        return std::make_unique<OutConn>(std::move(out));
    }

private:
    // Owns the platform input, so dropping the handle destroys the input with it.
    struct InConn final : In {
        explicit InConn(std::unique_ptr<platform::midi::Input> i) : input(std::move(i)) {}
        std::unique_ptr<platform::midi::Input> input;
    };
    struct OutConn final : Out {
        explicit OutConn(std::unique_ptr<platform::midi::Output> o) : output(std::move(o)) {}
        bool send(const std::uint8_t* b, std::size_t n) override { return output->send(b, n); }
        std::unique_ptr<platform::midi::Output> output;
    };
    // Null until `inputs` or `connect` first needs it; while creation fails it stays null and the
    // next such call tries again.
    std::unique_ptr<platform::midi::Client> client_;
};

}  // namespace

std::vector<std::string> others(std::vector<std::string> names) {
    // The link's own ports are named "wickmere" too: its input is a destination
    // and its output a source others see, and never the controller.
    std::erase_if(names, [](const std::string& n) { return n.rfind(CLIENT, 0) == 0; });
    return names;
}

std::unique_ptr<Ports> system_ports() { return std::make_unique<SystemPorts>(); }

}  // namespace wmc
