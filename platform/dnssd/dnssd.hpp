// Announcing a service on the local network by DNS service discovery
// (multicast DNS through the system's Avahi daemon).
//
// Thread rule: a `Service` is made, updated and dropped on one thread (the
// GUI thread); the daemon's replies are taken on a thread of the client
// library, which touches only the service's own registration under the
// library's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::dnssd {

// One announced service; dropping it withdraws the announcement.
class Service {
public:
    virtual ~Service() = default;
    // Puts new TXT bytes (length-prefixed strings) in place of the old.
    virtual void update_txt(const std::string& txt) = 0;
};

// Announces `type` ("_name._tcp") on every interface at `port` under the
// computer's name, with TXT bytes in their length-prefixed form. None when
// the system's service is not reachable; `error` then holds its error number.
std::unique_ptr<Service> announce(const std::string& type, std::uint16_t port, const std::string& txt, int& error);

}  // namespace platform::dnssd
