// A headless studio for the tablet remote's tests: the application on the
// stepped null device, a hub of its own bound to a loopback port, and a
// stand-in for the system's service announcement.
// Thread rule: the test's thread; the hub serves its clients on threads of
// its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "null_app.hpp"
#include "platform/dnssd/dnssd.hpp"
#include "tablet/pump.hpp"
#include "tablet/server.hpp"

namespace tabletest {

// A stand-in for the system's service announcement that counts what it is asked.
struct Announcements {
    int registered = 0, withdrawn = 0, updates = 0, fail = 0;
    std::uint16_t port = 0;
    std::string txt;
    struct Service final : platform::dnssd::Service {
        Announcements& a;
        explicit Service(Announcements& x) : a(x) {}
        ~Service() override { ++a.withdrawn; }
        void update_txt(const std::string& t) override {
            ++a.updates;
            a.txt = t;
        }
    };
    remote::bonjour::Reg reg{[this](std::uint16_t p, const std::string& t, int& error) -> std::unique_ptr<platform::dnssd::Service> {
        if (fail > 0) {
            --fail;
            error = -15;
            return nullptr;
        }
        ++registered;
        port = p;
        txt = t;
        return std::make_unique<Service>(*this);
    }};
};

// The frame's half over a headless studio on the stepped null device, with a
// hub of its own on a loopback port.
struct Studio {
    Announcements dns;
    nullapp::Scope scope{"remote"};
    app::App a{scope.options()};
    remote::Hub* h = new remote::Hub;  // its threads outlive the test: never freed
    double now = 1.0;
    double repaint = -1;
    Studio() {
        // The thread's client records belong to the hub of an earlier studio.
        remote::clients().clear();
        h->where = remote::Bind{"127.0.0.1", 0, 0};
        // One test's wrong codes do not close pairing for the next; the
        // limit over all addresses has tests of its own.
        h->global_tries = 1 << 20;
        a.settings.remote_on = true;
        a.settings.remote_address = "127.0.0.1";
        a.settings.remote_token = "4821";
    }
    // The studio's parts the hub was given are let go; a hub that never
    // started has no thread that could still use it.
    ~Studio() {
        if (!h->started.load()) {
            delete h;
            return;
        }
        std::scoped_lock l(h->engine_lock, h->routes_lock, h->tap_lock, h->repaint_lock);
        h->engine = nullptr;
        h->routes = nullptr;
        h->tap = nullptr;
        h->repaint = nullptr;
    }
    void frame() {
        now += 0.1;
        remote::pump(a, now, [this](double s) { repaint = s; }, *h, dns.reg);
    }
    std::uint16_t port() const { return h->port.load(); }
    // Frames until the message came through the inbox (bounded).
    bool frames_until(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

}  // namespace tabletest
