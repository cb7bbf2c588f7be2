// The tablet remote's announcement on the local network: one registration
// of "_tundrel._tcp" kept in step with what the pump asks for each frame
// (registered, its TXT record updated in place, registered anew when the port
// changes, withdrawn when nothing is wanted).
//
// Called from the GUI thread; a mutex still guards the registration.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dnssd/dnssd.hpp"

namespace remote::bonjour {

struct Wanted {
    std::uint16_t port = 0;
    std::string txt;  // length-prefixed entries
};

// Registers the service: the registration, or none with the error number.
using Announce =
    std::function<std::unique_ptr<platform::dnssd::Service>(std::uint16_t port, const std::string& txt, int& error)>;

class Reg {
public:
    explicit Reg(Announce announce) : announce_(std::move(announce)) {}
    // `now` in seconds: after a failed registration the next try waits ten
    // seconds, so a machine without the service is not asked every frame.
    void set(const std::optional<Wanted>& wanted, double now);
    bool registered() const;

private:
    Announce announce_;
    mutable std::mutex lock_;
    std::unique_ptr<platform::dnssd::Service> service_;
    Wanted current_;
    std::optional<double> retry_at_;
};

// The process's registration, through the system's service.
Reg& process();

}  // namespace remote::bonjour
