/*
 * Keeps at most one service registration in step with the latest wanted state: new text goes into
 * the live registration, while a new port drops the old one before another is announced, all under
 * one mutex.
 */
#include "tablet/bonjour.hpp"

#include <iostream>

namespace remote::bonjour {

void Reg::set(const std::optional<Wanted>& wanted, double now) {
    std::lock_guard l(lock_);
    if (service_ && wanted && wanted->port == current_.port) {
        if (wanted->txt != current_.txt) {
            service_->update_txt(wanted->txt);
            current_.txt = wanted->txt;
        }
        return;
    }
    service_.reset();
    if (!wanted) {
        retry_at_.reset();
        return;
    }
    // A failure at 100.0 makes calls before 110.0 return here unregistered, even if the wanted
    // port has changed since.
    if (retry_at_ && now < *retry_at_) return;
    int error = 0;
    service_ = announce_(wanted->port, wanted->txt, error);
    if (!service_) {
        // Said once for a run of failures; tried again every ten seconds.
        if (!retry_at_) std::cerr << "Bonjour: could not announce the tablet remote (" << error << ")\n";
        retry_at_ = now + 10.0;
        return;
    }
    retry_at_.reset();
    current_ = *wanted;
}

bool Reg::registered() const {
    std::lock_guard l(lock_);
    return service_ != nullptr;
}

Reg& process() {
    static Reg* r = new Reg([](std::uint16_t port, const std::string& txt, int& error) {
        return platform::dnssd::announce("_tundrel._tcp", port, txt, error);
    });
    return *r;
}

}  // namespace remote::bonjour
