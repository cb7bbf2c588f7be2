// The tablet remote on the loopback address: the server's replies byte for
// byte, the pairing guard, WebSocket framing, playing messages and their
// order, the audio stream, and the frame's pump over a headless studio.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/dice.hpp"
#include "edit/live_cmd.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/kinds.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "live_state.hpp"
#include "loopback.hpp"
#include "null_app.hpp"
#include "tablet_studio.hpp"
#include "tablet/pump.hpp"
#include "tablet/server.hpp"
#include "tablet/wire.hpp"
#include "tablet_socket.hpp"
#include "support/project_setup.hpp"
#include "support/env_var.hpp"

namespace {

using namespace std::chrono_literals;

struct Played {
    std::uint64_t track;
    midi::Ev ev;
};

// A server of its own on an ephemeral loopback port, with an engine that records.
struct Server {
    remote::Hub* h = new remote::Hub;  // its threads outlive the test: never freed
    std::mutex lock;
    std::vector<Played> played;
    bool listening = false;
    // Without `listen` no thread runs: the test drives the hub alone.
    explicit Server(int tries = 5, bool listen = true) {
        h->tries = tries;
        // The wrong codes of other tests do not close pairing here; the
        // limit over all addresses has tests of its own.
        h->global_tries = 1 << 20;
        h->wrong_wait_ms = 1;
        h->code = "4821";
        h->engine = [this](std::uint64_t t, const midi::Ev& e) {
            std::lock_guard l(lock);
            played.push_back({t, e});
            return true;
        };
        listening = listen;
        if (!listen) return;
        const auto err = remote::start(*h, remote::Bind{"127.0.0.1", 0, 0});
        EXPECT_FALSE(err.has_value()) << *err;
    }
    // The hub outlives this recorder: its engine is let go first.
    ~Server() {
        if (!listening) {
            delete h;
            return;
        }
        std::lock_guard l(h->engine_lock);
        h->engine = nullptr;
    }
    Server(const Server&) = delete;
    std::vector<Played> events() {
        std::lock_guard l(lock);
        return played;
    }
    // Waits (bounded) until `n` events were played.
    std::vector<Played> wait_events(std::size_t n) {
        for (int i = 0; i < 2000 && events().size() < n; ++i) std::this_thread::sleep_for(1ms);
        return events();
    }
    std::vector<std::string> inbox() {
        std::lock_guard l(h->inbox_lock);
        std::vector<std::string> out;
        for (const auto& m : h->inbox) out.push_back(m.second);
        return out;
    }
    bool wait_inbox(const std::string& text) {
        for (int i = 0; i < 2000; ++i) {
            for (const auto& m : inbox())
                if (m == text) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

Server& shared_server() {
    static Server* s = new Server;
    return *s;
}

using tablet_socket::connect_to;
using tablet_socket::get;
using tablet_socket::put;

std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t r; (r = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, std::size_t(r));
    return out;
}

std::string ask(std::uint16_t port, std::string_view request) {
    const int fd = connect_to(port);
    put(fd, request);
    std::string out = read_all(fd);
    ::close(fd);
    return out;
}

std::string http(std::string_view status, std::string_view type, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n" + std::string(body);
}


TEST(RemoteServer, AnswersEachPathByteForByte) {
    Server& s = shared_server();
    const auto port = s.h->port.load();
    // Only what the pairing screen needs: no project nor computer name.
    const std::string info = R"({"app":"Tundrel Studio Pro","port":)" + std::to_string(port) + R"(,"code":true})";
    const std::string page(remote::page()), man(remote::manifest());
    struct Case {
        std::string request, reply;
    } cases[] = {
        {get("/"), http("200 OK", "text/html; charset=utf-8", page)},
        {get("/index.html?x=1"), http("200 OK", "text/html; charset=utf-8", page)},
        {"GET\r\n\r\n", http("200 OK", "text/html; charset=utf-8", page)},
        {get("/Index.html"), http("404 Not Found", "text/plain", "not found")},
        {get("/info"), http("200 OK", "application/json", info)},
        {"POST /info HTTP/1.0\r\n\r\n", http("200 OK", "application/json", info)},
        {get("/manifest.json"), http("200 OK", "application/manifest+json", man)},
        {get("/check?k=4821"), http("200 OK", "text/plain", "ok")},
        {get("/check?a=b&k=4821"), http("200 OK", "text/plain", "ok")},
        {get("/app/version"), http("404 Not Found", "text/plain", "no app")},
        {get("/app/remote.apk"), http("404 Not Found", "text/plain", "no app")},
        {get("/ws?k=4821"), http("400 Bad Request", "text/plain", "websocket only")},
        {get("/audio?x&k=4821"), http("503 Service Unavailable", "text/plain", "no audio")},
        {get("/nowhere"), http("404 Not Found", "text/plain", "not found")},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(port, c.request), c.reply) << c.request;
    EXPECT_NE(man.find(R"("sizes":"512x512")"), std::string::npos);
}

TEST(RemoteServer, TheIconIsA512SquarePng) {
    const std::string_view png = remote::icon();
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    const auto u32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint8_t(png[at + 3]);
    };
    EXPECT_EQ(u32(16), 512u);
    EXPECT_EQ(u32(20), 512u);
    EXPECT_EQ(png[25], 6) << "colour type RGBA";
}

TEST(RemoteServer, OversizedOrMalformedHeadsCloseWithoutAnswer) {
    Server& s = shared_server();
    const auto port = s.h->port.load();
    std::string many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 150; ++i) many += "X-A: b\r\n";
    many += "\r\n";
    const std::string cases[] = {std::string(20000, 'a'), many, "GET /info"};
    for (const auto& c : cases) {
        const int fd = connect_to(port);
        put(fd, c);
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(read_all(fd), "") << c.substr(0, 20);
        ::close(fd);
    }
    // The server goes on answering.
    EXPECT_EQ(ask(port, get("/check?k=4821")), http("200 OK", "text/plain", "ok"));
}

TEST(RemoteServer, PairingRefusesWrongCodesAndStopsGuessing) {
    Server s(3);
    const auto port = s.h->port.load();
    const std::string wrong = http("403 Forbidden", "text/plain", "wrong code");
    const std::string locked = http("429 Too Many Requests", "text/plain", "too many wrong codes; try again later");
    s.h->wrong_wait_ms = 30;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(port, get("/check?k=1111")), wrong);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms) << "a wrong code is answered late";
    s.h->wrong_wait_ms = 1;
    // No percent-decoding: the code with an encoded space is wrong, and a
    // wrong code on "/ws" is answered at once.
    EXPECT_EQ(ask(port, get("/ws?k=4821%20", "Sec-WebSocket-Key: abc\r\n")), wrong);
    EXPECT_EQ(ask(port, get("/audio?k=")), locked);
    // Three wrong codes lock the address out: even the right code is refused now.
    EXPECT_EQ(ask(port, get("/check?k=4821")), locked);
    EXPECT_EQ(ask(port, get("/audio?k=4821")), locked);
    // The public paths still answer.
    EXPECT_EQ(ask(port, get("/nowhere")), http("404 Not Found", "text/plain", "not found"));

    Server t(3);
    const auto p2 = t.h->port.load();
    EXPECT_EQ(ask(p2, get("/check?k=0000")), wrong);
    EXPECT_EQ(ask(p2, get("/check?k=4821")), http("200 OK", "text/plain", "ok"));
    // A right code clears the count of wrong ones.
    EXPECT_EQ(ask(p2, get("/check?k=0000")), wrong);
    EXPECT_EQ(ask(p2, get("/check?k=0000")), wrong);
    // Without a code asked, anything passes.
    t.h->open = true;
    EXPECT_EQ(ask(p2, get("/check")), http("200 OK", "text/plain", "ok"));
}

// A request from a source address of the loopback network other than 127.0.0.1.
std::string ask_from(const char* from, std::uint16_t port, std::string_view request) {
    const int fd = connect_to(port, from);
    put(fd, request);
    std::string out = read_all(fd);
    ::close(fd);
    return out;
}

TEST(RemoteServer, WrongCodesFromEveryAddressCountTogether) {
    Server s;
    s.h->global_tries = 3;
    const auto port = s.h->port.load();
    const std::string ok = http("200 OK", "text/plain", "ok"), wrong = http("403 Forbidden", "text/plain", "wrong code");
    const std::string locked = http("429 Too Many Requests", "text/plain", "too many wrong codes; try again later");
    tablet_socket::Client tablet(port);  // paired from 127.0.0.1 before the guessing starts
    ASSERT_TRUE(tablet.next());
    EXPECT_EQ(remote::wait_text(*s.h), "");
    // Three guesses, each from an address of its own: then every new pairing waits.
    EXPECT_EQ(ask_from("127.0.0.2", port, get("/check?k=1111")), wrong);
    EXPECT_EQ(ask_from("127.0.0.3", port, get("/ws?k=1112", "Sec-WebSocket-Key: abc\r\n")), wrong);
    EXPECT_EQ(ask_from("127.0.0.4", port, get("/audio?k=1113")), wrong);
    EXPECT_EQ(ask_from("127.0.0.5", port, get("/check?k=4821")), locked) << "even the right code waits";
    EXPECT_EQ(ask_from("127.0.0.6", port, get("/ws?k=4821", "Sec-WebSocket-Key: abc\r\n")), locked);
    EXPECT_EQ(remote::wait_text(*s.h), "Wrong codes were tried: new tablets can pair again in 15 minutes.");
    // The paired tablet's address still pairs (its page reconnects, it listens).
    EXPECT_EQ(ask(port, get("/check?k=4821")), ok);
    s.h->pass(std::chrono::minutes(14));
    EXPECT_EQ(remote::wait_text(*s.h), "Wrong codes were tried: new tablets can pair again in 1 minute.");
    EXPECT_EQ(ask_from("127.0.0.5", port, get("/check?k=4821")), locked);
    s.h->pass(std::chrono::minutes(1));
    EXPECT_EQ(ask_from("127.0.0.5", port, get("/check?k=4821")), ok);

    // Over UDP: datagrams for a connection from another address are not
    // compared at all; wrong codes from the tablet's own address count.
    const auto dgram = [](const char* code) {
        return R"({"t":"note","track":7,"note":60,"on":true,"s":1,"conn":1,"k":")" + std::string(code) + "\"}";
    };
    remote::Peer stranger, own;
    stranger.family = own.family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.9", stranger.bytes);
    ::inet_pton(AF_INET, "127.0.0.1", own.bytes);
    for (int i = 0; i < 10; ++i) remote::datagram(*s.h, dgram("2000"), stranger);
    EXPECT_EQ(ask_from("127.0.0.7", port, get("/check?k=4821")), ok) << "nothing was guessed";
    for (const char* c : {"2001", "2002", "2003"}) remote::datagram(*s.h, dgram(c), own);
    EXPECT_EQ(ask_from("127.0.0.8", port, get("/check?k=4821")), locked);
    EXPECT_TRUE(s.events().empty()) << "no datagram with a wrong code was played";
    remote::datagram(*s.h, dgram("4821"), own);
    EXPECT_EQ(s.wait_events(1).size(), 1u) << "the paired tablet's own datagrams still play";
    // The tablet's address guessing while pairing waits is locked out at once.
    remote::datagram(*s.h, dgram("2004"), own);
    EXPECT_EQ(ask(port, get("/check?k=4821")), locked);
}

// Waits (bounded) until the connections in their places are as many as `n`,
// moving the hub's clock on by `step` each time.
bool wait_places(remote::Hub& h, std::size_t n, remote::Clock::duration step = remote::Clock::duration::zero()) {
    for (int i = 0; i < 5000; ++i) {
        if (h.occupied().first == n) return true;
        h.pass(step);
        std::this_thread::sleep_for(1ms);
    }
    return h.occupied().first == n;
}

// Makes the listener look at its connections' deadlines once more at the
// hub's present time: it does so before it accepts a connection, and a probe
// answered was accepted. Returns when the probe left its place again.
void reap_now(remote::Hub& h, std::uint16_t port) {
    const std::size_t before = h.occupied().first;
    ASSERT_FALSE(ask(port, get("/info")).empty());
    for (int i = 0; i < 5000 && h.occupied().first > before; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_LE(h.occupied().first, before);
}

// Whether the server closed the connection without a word (a connection
// still open has nothing to read and times out instead).
bool closed_silently(int fd) {
    char c;
    return ::recv(fd, &c, 1, 0) == 0;
}

TEST(RemoteServer, AHeadHasTenSecondsFromItsFirstByteAndSilenceAMinute) {
    Server s;
    const auto port = s.h->port.load();
    const auto head = get("/check?k=4821");
    const auto ok = http("200 OK", "text/plain", "ok");
    struct Case {
        const char* what;
        std::chrono::seconds silent;  // after the connection, before its first byte
        std::chrono::seconds trickle; // over the head's bytes after the first
        bool answered;
    };
    const Case cases[] = {
        {"asked at once", 0s, 0s, true},
        {"a connection opened early, asked after 30 s", 30s, 0s, true},
        {"opened early for 55 s, its head trickling for 9 s", 55s, 9s, true},
        {"opened early, its head trickling for 11 s", 30s, 11s, false},
        {"a head trickling for 11 s", 0s, 11s, false},
        {"silent for a minute", 60s, 0s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = connect_to(port);
        ASSERT_TRUE(wait_places(*s.h, 1));
        s.h->pass(c.silent);
        reap_now(*s.h, port);
        if (c.silent >= s.h->idle_time) {
            EXPECT_TRUE(closed_silently(fd));
            ::close(fd);
            ASSERT_TRUE(wait_places(*s.h, 0));
            continue;
        }
        put(fd, head.substr(0, 1));
        for (int i = 0; i < 2000 && s.h->begun_heads() == 0; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_EQ(s.h->begun_heads(), 1u);
        // The rest but its last byte, spread over the trickle's time.
        const std::size_t steps = head.size() - 2;
        const remote::Clock::duration trickle = c.trickle, step = trickle / steps;
        for (std::size_t i = 0; i < steps; ++i) {
            put(fd, head.substr(1 + i, 1));
            s.h->pass(step);
        }
        s.h->pass(trickle - step * std::int64_t(steps));
        reap_now(*s.h, port);
        if (c.answered) {
            put(fd, head.substr(head.size() - 1));
            EXPECT_EQ(read_all(fd), ok);
        } else {
            EXPECT_TRUE(closed_silently(fd));
        }
        ::close(fd);
        ASSERT_TRUE(wait_places(*s.h, 0));
    }
    EXPECT_EQ(ask(port, head), ok);
}

TEST(RemoteServer, FullPlacesCloseTheOldestUnpairedAndKeepRoomForTablets) {
    Server s;
    s.h->max_conns = 8;
    s.h->reserved = 2;
    const auto port = s.h->port.load();
    // Six connections that never finish their heads fill the unpaired places.
    std::vector<int> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(connect_to(port));
        put(slow.back(), "GET /");
        ASSERT_TRUE(wait_places(*s.h, slow.size()));
    }
    // A seventh closes the oldest.
    slow.push_back(connect_to(port));
    char c;
    EXPECT_EQ(::recv(slow[0], &c, 1, 0), 0);
    // Tablets still pair (the first closing the oldest unpaired head, the
    // second finding the place that one left), and stay.
    tablet_socket::Client one(port);
    ASSERT_TRUE(one.next());
    EXPECT_EQ(::recv(slow[1], &c, 1, 0), 0);
    tablet_socket::Client two(port);
    ASSERT_TRUE(two.next());
    for (int i = 0; i < 12; ++i) slow.push_back(connect_to(port));
    EXPECT_TRUE(wait_places(*s.h, 8));
    EXPECT_EQ(s.h->occupied().second, 2u) << "the paired ones keep their places";
    for (auto* t : {&one, &two}) {
        put(t->fd, tablet_socket::Client::raw(9, "hi", true));
        const auto p = t->next();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->payload, "hi");
    }
    for (const int fd : slow) ::close(fd);
}

TEST(RemoteServer, AnAppFileAnswerThatIsNotReadIsClosed) {
    Server s;
    const auto dir = std::filesystem::temp_directory_path() / ("tdl-remote-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "TundrelRemote.apk", std::ios::binary);
        const std::string mib(1 << 20, 'k');
        for (int i = 0; i < 20; ++i) f << mib;
    }
    s.h->app_folder = dir.string();
    const auto port = s.h->port.load();
    // A whole answer read as it comes is the file.
    const std::string whole = ask(port, get("/app/remote.apk"));
    EXPECT_EQ(whole.size(), whole.find("\r\n\r\n") + 4 + (std::size_t(20) << 20));
    EXPECT_NE(whole.find("Content-Length: 20971520\r\n"), std::string::npos);
    // Requests that never read their answers hold pieces of it, and are
    // closed once their answers stop moving for ten seconds.
    std::vector<int> stuck;
    for (int i = 0; i < 4; ++i) {
        stuck.push_back(connect_to(port));
        const int small = 4096;
        ::setsockopt(stuck.back(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        put(stuck.back(), get("/app/remote.apk"));
    }
    EXPECT_TRUE(wait_places(*s.h, 0, std::chrono::seconds(11)));
    for (const int fd : stuck) ::close(fd);
    std::filesystem::remove_all(dir);
}

TEST(RemoteServer, GuessingEveryCodeTakesDays) {
    // Guessers that try one code every so often, each guess from an address
    // of its own, until each of the 8,999 wrong codes has been compared once.
    for (const int every : {10, 29, 30, 61}) {
        Server s(5, false);
        s.h->global_tries = 3;
        const auto start = s.h->now();
        int code = 1000, address = 0;
        for (std::uint64_t guard = 0; code <= 9999 && guard < 10000000; ++guard) {
            if (code == 4821) {
                ++code;
                continue;
            }
            const std::string from = "10." + std::to_string(address / 65536 % 256) + "." + std::to_string(address / 256 % 256) +
                                     "." + std::to_string(address % 256);
            ++address;
            if (remote::check_code(*s.h, from, std::to_string(code)) == remote::Pairing::Wrong) ++code;
            s.h->pass(std::chrono::seconds(every));
        }
        EXPECT_GT(code, 9999) << every;
        EXPECT_GE(s.h->now() - start, std::chrono::hours(72)) << "one guess every " << every << " s";
    }
}

TEST(RemoteServer, BindsTheFirstFreePortOfItsRange) {
    // Two listeners take the first two ports of a range; the server takes the third.
    int port = 0;
    int taken[2] = {-1, -1};
    for (int attempt = 0; attempt < 20 && taken[1] < 0; ++attempt) {
        const int fd = testsupport::listen_loopback(port, 1);
        const int fd2 = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(port + 1));
        if (port < 65000 && ::bind(fd2, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd2, 1) == 0) {
            taken[0] = fd, taken[1] = fd2;
        } else {
            ::close(fd);
            ::close(fd2);
        }
    }
    ASSERT_GE(taken[1], 0);
    auto* h = new remote::Hub;
    const auto first = std::uint16_t(port);
    ASSERT_FALSE(remote::start(*h, remote::Bind{"127.0.0.1", first, std::uint16_t(first + 9)}).has_value());
    // The next free one: normally the third, unless another program took it meanwhile.
    const int got = h->port.load();
    EXPECT_GE(got, first + 2);
    EXPECT_LE(got, first + 9);
    EXPECT_NE(ask(std::uint16_t(got), get("/info")).find(",\"port\":" + std::to_string(got) + ","), std::string::npos);

    remote::Hub none;  // no thread is started for it
    const auto err = remote::start(none, remote::Bind{"127.0.0.1", first, std::uint16_t(first + 1)});
    ASSERT_TRUE(err.has_value());
    EXPECT_TRUE(err->starts_with("the tablet remote could not listen on ports " + std::to_string(first) + "-" +
                                 std::to_string(first + 1) + ": "))
        << *err;
    EXPECT_FALSE(none.started.load());
    EXPECT_TRUE(remote::start(none, remote::Bind{"not an address", 1, 1}).has_value());
    ::close(taken[0]);
    ::close(taken[1]);
}

TEST(RemoteWire, DigestsAndCodesFollowTheirStandards) {
    const auto hex = [](const std::array<std::uint8_t, 20>& d) {
        std::string s;
        char b[3];
        for (auto x : d) std::snprintf(b, sizeof b, "%02x", x), s += b;
        return s;
    };
    // Test vectors of FIPS 180 and RFC 4648.
    EXPECT_EQ(hex(remote::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(remote::sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hex(remote::sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    const struct {
        const char* in;
        const char* out;
    } b64[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : b64)
        EXPECT_EQ(remote::base64(reinterpret_cast<const std::uint8_t*>(c.in), std::strlen(c.in)), c.out);
    // The handshake example of RFC 6455.
    EXPECT_EQ(remote::accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    const struct {
        const char *a, *b;
        bool same;
    } codes[] = {{"4821", "4821", true}, {"4821", "4822", false}, {"482", "4821", false},
                 {"48210", "4821", false}, {"", "", true}, {"", "4821", false}};
    for (const auto& c : codes) EXPECT_EQ(remote::same_code(c.a, c.b), c.same) << c.a << " " << c.b;

    const struct {
        double v;
        const char* text;
    } nums[] = {{1234.5, "1234.5"}, {7, "7"}, {0.1, "0.1"}, {-3.25, "-3.25"}, {1e21, "1000000000000000000000"}};
    for (const auto& n : nums) EXPECT_EQ(remote::plain_number(n.v), n.text);
}

using Client = tablet_socket::Client;

TEST(RemoteSocket, GreetsAnswersPingsAndReadsEveryFrameShape) {
    Server s;
    const auto port = s.h->port.load();
    Client a(port);
    auto you = a.next();
    ASSERT_TRUE(you);
    EXPECT_EQ(you->opcode, 1);
    EXPECT_EQ(you->payload, R"({"t":"you","id":1,"udp":)" + std::to_string(port) + "}");
    EXPECT_TRUE(s.wait_inbox(R"({"t":"hello"})"));

    put(a.fd, Client::raw(9, "abc", true));
    auto pong = a.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, 10);
    EXPECT_EQ(pong->payload, "abc");

    // Masked texts of 60,000 bytes (16-bit length form) and 70,000 bytes
    // (64-bit form), sent a few bytes at a time.
    std::vector<std::string> bigs;
    for (const std::size_t n : {60000u, 70000u}) {
        std::string big = R"({"t":"big","pad":")" + std::string(n - 20, 'x') + "\"}";
        ASSERT_EQ(big.size(), n);
        const std::string f = Client::raw(1, big, true);
        ASSERT_EQ(std::uint8_t(f[1]), 0x80 | (n < 65536 ? 126 : 127));
        for (std::size_t at = 0; at < f.size(); at += 4093) put(a.fd, f.substr(at, 4093));
        bigs.push_back(std::move(big));
    }
    // A fragment and its continuation, which are dropped; a binary frame,
    // dropped; then a ping answered in order.
    put(a.fd, Client::raw(1, R"({"t":"part)", true, false) + Client::raw(0, R"("})", true));
    put(a.fd, Client::raw(2, "bin", true));
    put(a.fd, Client::raw(1, R"({"t":"ping","c":1234.5})", true));
    put(a.fd, Client::raw(1, R"({"t":"ping","c":7})", true));
    for (const char* c : {R"({"t":"pong","c":1234.5})", R"({"t":"pong","c":7})"}) {
        auto p = a.next();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->payload, c);
    }
    for (const auto& big : bigs) EXPECT_TRUE(s.wait_inbox(big));
    EXPECT_TRUE(s.wait_inbox(R"({"t":"part)")) << "each frame is read on its own";
    for (const auto& m : s.inbox()) EXPECT_NE(m, R"("})");
}

TEST(RemoteSocket, OversizedOrTruncatedFramesEndOnlyTheirConnection) {
    Server s;
    const auto port = s.h->port.load();
    Client keep(port);
    ASSERT_TRUE(keep.next());
    const std::string huge = [] {
        std::string f = "\x81\xFF";
        const std::uint64_t n = 2000000;
        for (int i = 7; i >= 0; --i) f.push_back(char((n >> (i * 8)) & 0xFF));
        return f + "abcd";
    }();
    // Too long, cut short, an unmasked text (a client must mask), a ping or a
    // close longer than a control frame may be.
    const std::string cases[] = {huge,
                                 Client::raw(1, std::string(100, 'a'), true).substr(0, 50),
                                 "\x81",
                                 Client::raw(1, R"({"t":"plain"})", false),
                                 Client::raw(9, std::string(126, 'p'), true),
                                 Client::raw(8, std::string(200, 'c'), true)};
    std::uint32_t id = 2;
    for (const auto& c : cases) {
        Client a(port);
        ASSERT_TRUE(a.next());
        put(a.fd, c);
        ::shutdown(a.fd, SHUT_WR);
        EXPECT_FALSE(a.next()) << "the studio ends the connection";
        const auto said_bye = [&] {
            std::lock_guard l(s.h->inbox_lock);
            return std::any_of(s.h->inbox.begin(), s.h->inbox.end(),
                               [&](const auto& m) { return m.first == id && m.second == R"({"t":"bye"})"; });
        };
        for (int i = 0; i < 2000 && !said_bye(); ++i) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(said_bye()) << "connection " << id;
        ++id;
    }
    // The first connection still answers.
    put(keep.fd, Client::raw(9, "ok", true));
    auto p = keep.next();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->payload, "ok");
    for (const auto& m : s.inbox()) EXPECT_NE(m, R"({"t":"plain"})") << "an unmasked text is never taken";
}

TEST(RemoteSocket, AFullInboxStillTakesEachConnectionsGreetingAndFarewell) {
    // While the frame does not take the inbox (the remote switched off), a
    // tablet's messages fill it up to its caps of messages and of bytes; the
    // rest are dropped, but the connection's "hello" and "bye" still get in,
    // so its record and its notes never outlive it.
    const struct {
        std::size_t messages, bytes;  // the inbox's caps
        std::size_t count, size;      // texts the tablet sends, and their length
    } cases[] = {{4, std::size_t(16) << 20, 20, 40}, {4096, 10000, 6, 3000}};
    for (const auto& c : cases) {
        Server s;
        s.h->max_inbox = c.messages;
        s.h->max_inbox_bytes = c.bytes;
        Client a(s.h->port.load());
        ASSERT_TRUE(a.next());
        for (std::size_t i = 0; i < c.count; ++i) {
            std::string t = R"({"t":"x","n":)" + std::to_string(i) + R"(,"pad":")";
            t += std::string(c.size - t.size() - 2, 'p') + "\"}";
            ASSERT_EQ(t.size(), c.size);
            a.text(t);
        }
        // Frames are read in order: once the ping is answered every text before it was taken.
        a.text(R"({"t":"ping","c":1})");
        auto pong = a.next();
        ASSERT_TRUE(pong);
        EXPECT_EQ(pong->payload, R"({"t":"pong","c":1})");
        const auto kept = s.inbox();
        std::size_t bytes = 0;
        for (const auto& m : kept) bytes += m.size();
        EXPECT_LE(kept.size(), c.messages) << c.messages << " messages";
        EXPECT_LE(bytes, c.bytes) << c.bytes << " bytes";
        EXPECT_GT(kept.size(), 1u) << "messages within the caps are kept";
        EXPECT_EQ(kept.front(), R"({"t":"hello"})");
        ::shutdown(a.fd, SHUT_WR);
        EXPECT_TRUE(s.wait_inbox(R"({"t":"bye"})")) << "the farewell gets in though the inbox is full";
    }
}

TEST(RemoteSocket, OnlyTheNewestStateAndReplaceableBinaryWait) {
    // A slow tablet: a newer state message takes the place of the one
    // waiting, and so does a flagged binary message; the others keep their
    // order and are never taken away.
    remote::Conn c;
    const std::string state1 = R"({"t":"state","pos":1})", state2 = R"({"t":"state","pos":2})";
    c.push(remote::Text{R"({"t":"song"})"});
    c.push(remote::Text{state1});
    c.push(remote::Binary{"mesh1", true});
    c.push(remote::Text{R"({"t":"pong","c":0})"});
    c.push(remote::Binary{"texture", false});
    c.push(remote::Text{state2});
    c.push(remote::Binary{"mesh2", true});
    c.push(remote::Pong{"p"});
    std::vector<std::string> got;
    for (const auto& o : c.queue)
        got.push_back(std::visit([](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, remote::Text>) return "text " + m.text;
            else if constexpr (std::is_same_v<T, remote::Binary>) return (m.replace ? "flagged " : "binary ") + m.bytes;
            else return "pong " + m.bytes;
        }, o));
    EXPECT_EQ(got, (std::vector<std::string>{"text {\"t\":\"song\"}", "text {\"t\":\"pong\",\"c\":0}", "binary texture",
                                             "text " + state2, "flagged mesh2", "pong p"}));
}

TEST(RemoteSocket, AConnectionThatWillNotReadIsClosed) {
    Server s;
    s.h->max_queued = std::size_t(4) << 20;
    Client slow(s.h->port.load());
    // The tablet reads its greeting, then nothing more; its receive buffer is small.
    ASSERT_TRUE(slow.next());
    const int small = 4096;
    ::setsockopt(slow.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::uint32_t id = 0;
    for (int i = 0; i < 2000 && id == 0; ++i) {
        {
            std::lock_guard l(s.h->conns_lock);
            if (!s.h->conns.empty()) id = s.h->conns.back()->id;
        }
        if (id == 0) std::this_thread::sleep_for(1ms);
    }
    ASSERT_NE(id, 0u);
    const auto conn = s.h->find(id);
    ASSERT_TRUE(conn);
    // Mesh messages of 1 MiB each, never read: the queue reaches its cap
    // and the studio lets the connection go instead of holding more.
    for (int i = 0; i < 64 && conn->alive.load(); ++i) remote::send(*s.h, id, remote::Binary{std::string(1 << 20, 'm'), false});
    EXPECT_FALSE(conn->alive.load());
    {
        std::lock_guard l(conn->queue_lock);
        EXPECT_LE(conn->queued, std::size_t(4) << 20);
    }
    EXPECT_TRUE(s.wait_inbox(R"({"t":"bye"})")) << "the reader ends too, though the writer's send was stuck";
    // A state message that supersedes the one waiting counts only once.
    remote::Conn c;
    c.max_queued = 1000;
    for (int i = 0; i < 50; ++i) c.push(remote::Text{R"({"t":"state","pad":")" + std::string(600, 'x') + "\"}"});
    EXPECT_TRUE(c.alive.load());
    EXPECT_EQ(c.queue.size(), 1u);
    EXPECT_EQ(c.queued, std::get<remote::Text>(c.queue.front()).text.size());
}

TEST(RemotePlaying, NotesReachTheSelectedTrackAndAreReleasedAtTheEnd) {
    Server s;
    const auto port = s.h->port.load();
    {
        Client a(port);
        ASSERT_TRUE(a.next());
        a.text(R"({"t":"note","track":5,"note":60,"on":true,"vel":0})");
        a.text(R"({"t":"note","track":5,"note":200.7,"on":true,"vel":300})");
        a.text(R"({"t":"note","track":5,"note":-3,"on":1})");
        a.text(R"({"t":"bend","track":9,"note":61,"v":5})");
        a.text(R"({"t":"cc","track":9,"cc":74.9,"v":64.8})");
        a.text(R"({"t":"glide","track":9,"note":62,"v":0.25})");
        a.text(R"({"t":"slide","track":9,"note":63,"v":-1})");
        a.text(R"({"t":"note","track":5.0,"note":60,"on":true})");
        a.text(R"({"t":"note","track":-1,"note":60,"on":true})");
        a.text(R"({"t":"note","track":0,"note":60,"on":true})");
        EXPECT_TRUE(s.wait_inbox(R"({"t":"note","track":0,"note":60,"on":true})")) << "no live routes";
        EXPECT_TRUE(s.wait_inbox(R"({"t":"note","track":5.0,"note":60,"on":true})"));
        EXPECT_TRUE(s.wait_inbox(R"({"t":"note","track":-1,"note":60,"on":true})"));
        ASSERT_EQ(s.wait_events(7).size(), 7u);
    }
    // Closing the page lets go of the two notes still held, before the pump hears "bye".
    EXPECT_TRUE(s.wait_inbox(R"({"t":"bye"})"));
    const auto ev = s.wait_events(9);
    ASSERT_EQ(ev.size(), 9u);
    const struct {
        std::uint64_t track;
        std::uint8_t kind, d1, d2;
        float value;
    } want[] = {{5, midi::NOTE_ON, 60, 1, 0},       {5, midi::NOTE_ON, 127, 127, 0}, {5, midi::NOTE_OFF, 0, 0, 0},
                {9, midi::PITCH_BEND, 61, 0, 2.0f}, {9, midi::CONTROLLER, 74, 64, 0}, {9, midi::EXPRESSION, 62, 4, 0.25f},
                {9, midi::EXPRESSION, 63, 3, -1.0f}};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(ev[i].track, want[i].track) << i;
        EXPECT_EQ(ev[i].ev.kind, want[i].kind) << i;
        EXPECT_EQ(ev[i].ev.d1, want[i].d1) << i;
        EXPECT_EQ(ev[i].ev.d2, want[i].d2) << i;
        EXPECT_EQ(ev[i].ev.value, want[i].value) << i;
    }
    std::vector<int> offs;
    for (std::size_t i = 7; i < 9; ++i) {
        EXPECT_EQ(ev[i].track, 5u);
        EXPECT_EQ(ev[i].ev.kind, midi::NOTE_OFF);
        offs.push_back(ev[i].ev.d1);
    }
    std::sort(offs.begin(), offs.end());
    EXPECT_EQ(offs, (std::vector<int>{60, 127}));
}

TEST(RemotePlaying, NotesToTheLivePatchFollowItsLayers) {
    Server s(5, false);
    auto routes = std::make_shared<std::vector<live::Route>>();
    *routes = {live::Route{std::string("keyboard"), 3, 11, 0, 59, 1, 127, 12},
               live::Route{std::nullopt, 0, 12, 60, 127, 1, 127, 0}};
    s.h->routes = [routes] { return *routes; };
    remote::Conn c;
    EXPECT_TRUE(remote::fast(*s.h, c, R"({"t":"note","track":0,"note":40,"on":true,"vel":90})"));
    // The patch changes while the note is held: its release still reaches track 11.
    *routes = {live::Route{std::nullopt, 0, 12, 0, 127, 1, 127, 0}};
    EXPECT_TRUE(remote::fast(*s.h, c, R"({"t":"note","track":0,"note":40})"));
    const auto ev = s.events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].track, 11u);
    EXPECT_EQ(ev[0].ev.d1, 52);
    EXPECT_EQ(ev[1].track, 11u);
    EXPECT_EQ(ev[1].ev.kind, midi::NOTE_OFF);
    EXPECT_EQ(ev[1].ev.d1, 52);
}

std::vector<int> notes_of(const std::vector<Played>& ev) {
    std::vector<int> n;
    for (const auto& e : ev) n.push_back(e.ev.d1);
    return n;
}

std::string numbered(int s) { return R"({"t":"cc","track":3,"cc":)" + std::to_string(s % 128) + R"(,"s":)" + std::to_string(s) + "}"; }

TEST(RemotePlaying, NumberedCopiesPlayInOrderOnce) {
    struct Case {
        std::vector<int> arrive;
        std::vector<int> played;
    } cases[] = {
        {{1, 3, 2, 2}, {1, 2, 3}},
        {{2, 1, 1, 3, 3, 4}, {1, 2, 3, 4}},
        {{1, 3}, {1}},
    };
    for (const auto& c : cases) {
        Server s(5, false);
        remote::Conn conn;
        for (int n : c.arrive) remote::deliver(*s.h, conn, std::uint64_t(n), numbered(n));
        EXPECT_EQ(notes_of(s.events()), c.played);
    }
    // A gap is given up 25 ms after the message behind it arrived.
    Server s(5, false);
    auto conn = std::make_shared<remote::Conn>();
    s.h->conns.push_back(conn);
    remote::deliver(*s.h, *conn, 1, numbered(1));
    remote::deliver(*s.h, *conn, 3, numbered(3));
    remote::sweep(*s.h);
    EXPECT_EQ(notes_of(s.events()), (std::vector<int>{1})) << "held back inside its 25 ms";
    conn->seq.waiting.begin()->second.first -= 30;
    remote::sweep(*s.h);
    EXPECT_EQ(notes_of(s.events()), (std::vector<int>{1, 3}));
    EXPECT_EQ(conn->seq.next, 4u);

    // A connection that ended has let go of its notes: a note-on still
    // waiting behind a gap is never played, so no note is left sounding.
    Server e(5, false);
    auto ended = std::make_shared<remote::Conn>();
    e.h->conns.push_back(ended);
    remote::deliver(*e.h, *ended, 1, numbered(1));
    remote::deliver(*e.h, *ended, 3, R"({"t":"note","track":3,"note":64,"on":true,"s":3})");
    ended->end();
    ended->seq.waiting.begin()->second.first -= 30;
    remote::sweep(*e.h);
    // Nor is a copy that comes in after the end.
    remote::deliver(*e.h, *ended, 2, R"({"t":"note","track":3,"note":65,"on":true,"s":2})");
    EXPECT_EQ(notes_of(e.events()), (std::vector<int>{1}));
    EXPECT_TRUE(ended->held.empty());

    // With more than 256 waiting behind a missing first, the buffer jumps to the oldest.
    Server t(5, false);
    remote::Conn many;
    for (int n = 2; n <= 301; ++n) remote::deliver(*t.h, many, std::uint64_t(n), numbered(n));
    std::vector<int> want;
    for (int n = 2; n <= 301; ++n) want.push_back(n % 128);
    EXPECT_EQ(notes_of(t.events()), want);
}

TEST(RemotePlaying, FarOutNumbersAndValuesAreHeldBack) {
    // A number far ahead of the next one expected is dropped, so a gap given
    // up later cannot jump the buffer past every later message.
    Server s(5, false);
    auto conn = std::make_shared<remote::Conn>();
    s.h->conns.push_back(conn);
    remote::deliver(*s.h, *conn, 1, numbered(1));
    for (const std::uint64_t far : {std::uint64_t(1) << 63, ~std::uint64_t(0), std::uint64_t(70000)})
        remote::deliver(*s.h, *conn, far, numbered(5));
    for (auto& w : conn->seq.waiting) w.second.first -= 30;
    remote::sweep(*s.h);
    remote::deliver(*s.h, *conn, 2, numbered(2));
    EXPECT_EQ(notes_of(s.events()), (std::vector<int>{1, 2}));
    // Per-note expressions are carried within their range, never as infinities.
    for (const char* v : {"1e308", "-1e308", "1e39"})
        remote::fast(*s.h, *conn, std::string(R"({"t":"glide","track":7,"note":60,"v":)") + v + "}");
    const auto ev = s.events();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[2].ev.value, 128.0f);
    EXPECT_EQ(ev[3].ev.value, -128.0f);
    EXPECT_EQ(ev[4].ev.value, 128.0f);
}

TEST(RemotePlaying, AFloodOfNoteOnsHoldsABoundedListOfNotes) {
    // Note-ons that never get their offs, to one note and to ever new
    // tracks, on a connection and through a tablet's record alike: the lists
    // of held and recent notes keep the newest, up to their cap, and a
    // note-off still lets go of every copy of its note.
    Server s(5, false);
    remote::Conn conn;
    Studio st;
    auto& list = remote::clients();
    remote::handle(st.a, *st.h, list, 5, R"({"t":"hello"})", st.now);
    ASSERT_EQ(list.size(), 1u);
    const std::size_t n = remote::MAX_HELD + 500;
    const auto on = [](std::size_t i, bool same) {
        return R"({"t":"note","on":true,"track":)" + std::to_string(same ? 3 : 1000 + i) + R"(,"note":60})";
    };
    for (const bool same : {true, false}) {
        for (std::size_t i = 0; i < n; ++i) {
            remote::fast(*s.h, conn, on(i, same));
            remote::handle(st.a, *st.h, list, 5, on(i, same), st.now);
        }
        EXPECT_EQ(conn.held.size(), remote::MAX_HELD) << same;
        EXPECT_LE(conn.recent.size(), remote::MAX_HELD) << same;
        EXPECT_EQ(list[0].held.size(), remote::MAX_HELD) << same;
        const std::uint64_t newest = same ? 3 : 1000 + n - 1;
        EXPECT_EQ(conn.held.back().first, newest);
        EXPECT_EQ(list[0].held.back().first, newest);
        const std::string off = R"({"t":"note","track":)" + std::to_string(newest) + R"(,"note":60})";
        remote::fast(*s.h, conn, off);
        remote::handle(st.a, *st.h, list, 5, off, st.now);
        EXPECT_EQ(conn.held.size(), same ? 0 : remote::MAX_HELD - 1);
        EXPECT_EQ(list[0].held.size(), same ? 0 : remote::MAX_HELD - 1);
        conn.held.clear();
        list[0].held.clear();
    }
    list.clear();
}

TEST(RemotePlaying, PlayoutRestoresTheTabletsSpacing) {
    // A settled estimator: offset 90 ms, an allowance of 20 ms.
    const auto settled = [] {
        remote::Playout p;
        p.anchored = true;
        p.offset = 90;
        p.last = 1100;
        p.jitter.assign(160, 20.0);
        p.delay = 20;
        p.count = 161;
        return p;
    };
    const struct {
        double ct, wait;
    } bunched[] = {
        {1000, 10},   // made 10 ms before the next, both arriving at 1100
        {1010, 20},
        {900, -90},   // arrived after its moment: played at once
    };
    for (const auto& b : bunched) {
        remote::Playout p = settled();
        EXPECT_NEAR(remote::playout_wait(p, 1100, b.ct), b.wait, 1e-9) << b.ct;
        EXPECT_EQ(p.delay, 20);
    }
    // The first message anchors the offset and waits nothing.
    remote::Playout first;
    EXPECT_EQ(remote::playout_wait(first, 50, 10), 0);
    EXPECT_TRUE(first.anchored);
    EXPECT_EQ(first.offset, 40);
    // The allowance is the 90th percentile of the lateness, at most 30 ms.
    // Ten messages taken at once, the k-th made k steps earlier: lateness 0 .. 9 steps.
    const struct {
        double step, delay;
    } spreads[] = {{1, 8}, {2.5, 20}, {10, 30}};
    for (const auto& c : spreads) {
        remote::Playout p;
        for (int k = 0; k < 10; ++k) remote::playout_wait(p, 1000, 1000 - c.step * k);
        EXPECT_NEAR(p.delay, c.delay, 1e-9) << c.step;
    }
    // Nine messages in a row more than a second late: the tablet's clock jumped.
    remote::Playout p = settled();
    for (int i = 0; i < 8; ++i) remote::playout_wait(p, 5000 + i, 0);
    EXPECT_EQ(p.outliers, 8u);
    remote::playout_wait(p, 5010, 0);
    EXPECT_EQ(p.outliers, 0u);
    EXPECT_EQ(p.offset, 5010) << "measured anew";
    EXPECT_EQ(p.jitter.size(), 1u);
}

TEST(RemotePlaying, ANoteSoundsAtLeastTwelveMilliseconds) {
    Server s(5, false);
    std::vector<std::chrono::steady_clock::time_point> at;
    s.h->engine = [&](std::uint64_t, const midi::Ev&) {
        at.push_back(std::chrono::steady_clock::now());
        return true;
    };
    remote::Conn c;
    ASSERT_TRUE(remote::fast(*s.h, c, R"({"t":"note","track":2,"note":64,"on":true})"));
    ASSERT_TRUE(remote::fast(*s.h, c, R"({"t":"note","track":2,"note":64})"));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], 12ms);
    EXPECT_TRUE(c.held.empty());
    EXPECT_TRUE(c.recent.empty());
    // Another note's release is not held back by it.
    ASSERT_TRUE(remote::fast(*s.h, c, R"({"t":"note","track":2,"note":64,"on":true})"));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(remote::fast(*s.h, c, R"({"t":"note","track":3,"note":64})"));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 12ms);
    EXPECT_EQ(c.held.size(), 1u);
}

TEST(RemotePlaying, UdpCopiesAreCheckedAndDeduplicated) {
    Server s;
    const auto port = s.h->port.load();
    Client a(port);
    ASSERT_TRUE(a.next());
    ASSERT_TRUE(s.wait_inbox(R"({"t":"hello"})"));
    const auto udp = [&](const char* from, const std::string& text) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &src.sin_addr);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ASSERT_EQ(::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(text.size()));
        ::close(fd);
    };
    const auto dgram = [](int s, const char* code, int conn = 1) {
        return R"({"t":"note","track":7,"note":)" + std::to_string(60 + s) + R"(,"on":true,"s":)" + std::to_string(s) +
               R"(,"conn":)" + std::to_string(conn) + R"(,"k":")" + code + "\"}";
    };
    udp("127.0.0.2", dgram(1, "4821"));  // another address
    udp("127.0.0.1", dgram(1, "0000"));  // wrong code
    udp("127.0.0.1", dgram(1, "4821", 9));  // no such connection
    udp("127.0.0.1", "not json");
    udp("127.0.0.1", dgram(1, "4821"));
    // The WebSocket copy of the same number comes second and is dropped.
    a.text(R"({"t":"note","track":7,"note":61,"on":true,"s":1})");
    udp("127.0.0.1", dgram(2, "4821"));
    const auto ev = s.wait_events(2);
    ASSERT_EQ(notes_of(ev), (std::vector<int>{61, 62}));
    EXPECT_EQ(ev[0].track, 7u);
}

}  // namespace

namespace {

// A listener of "/audio": the response head, then the body as it arrives.
struct Listener {
    int fd;
    std::string body;
    Listener(std::uint16_t port, const char* code = "4821") : fd(connect_to(port)) {
        put(fd, get(std::string("/audio?k=") + code));
    }
    ~Listener() { ::close(fd); }
    bool need(std::size_t n) {
        char buf[8192];
        while (body.size() < n) {
            const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
            if (r <= 0) return false;
            body.append(buf, std::size_t(r));
        }
        return true;
    }
    std::uint64_t le(std::size_t at, int bytes) const {
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(body[at + std::size_t(i)]);
        return v;
    }
    // The head and the stream header, checked; the body keeps only the packets.
    void open(std::uint32_t rate) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: no-cache, no-store\r\n"
            "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(head.size(), 145u);
        ASSERT_TRUE(need(head.size() + 16));
        EXPECT_EQ(body.substr(0, head.size()), head);
        body.erase(0, head.size());
        EXPECT_EQ(body.substr(0, 4), "TDLA");
        EXPECT_EQ(le(4, 4), 1u);
        EXPECT_EQ(le(8, 4), rate);
        EXPECT_EQ(le(12, 2), 2u);
        EXPECT_EQ(le(14, 2), 16u);
        body.erase(0, 16);
    }
    // The next packet: its position and frames (left, right).
    bool packet(std::uint64_t& pos, std::vector<std::pair<int, int>>& frames) {
        if (!need(10)) return false;
        const auto n = std::size_t(le(0, 2));
        EXPECT_GE(n, 1u);
        EXPECT_LE(n, 128u);
        if (!need(10 + 4 * n)) return false;
        pos = le(2, 8);
        frames.clear();
        for (std::size_t k = 0; k < n; ++k)
            frames.emplace_back(std::int16_t(le(10 + 4 * k, 2)), std::int16_t(le(12 + 4 * k, 2)));
        body.erase(0, 10 + 4 * n);
        return true;
    }
};

std::shared_ptr<remote::Tap> make_tap(std::uint32_t rate) {
    auto t = std::make_shared<remote::Tap>();
    t->left.assign(engine::RING_FRAMES, 0.0f);
    t->right.assign(engine::RING_FRAMES, 0.0f);
    t->sample_rate = rate;
    return t;
}

bool wait_listeners(const remote::Tap& t, std::uint32_t n) {
    for (int i = 0; i < 2000 && t.listeners.load() != n; ++i) std::this_thread::sleep_for(1ms);
    return t.listeners.load() == n;
}

TEST(RemoteAudio, TheStreamCarriesTheMasterOutput) {
    Server s;
    const auto port = s.h->port.load();
    const auto tap = make_tap(44100);
    s.h->tap = tap;
    Listener a(port);
    a.open(44100);
    ASSERT_TRUE(wait_listeners(*tap, 1));
    // A 1 kHz sine at half scale on the left, its negation on the right, in blocks as the engine writes them.
    const int frames = 4096;
    std::vector<float> l(frames), r(frames);
    for (int i = 0; i < frames; ++i) {
        l[std::size_t(i)] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / 44100.0));
        r[std::size_t(i)] = -l[std::size_t(i)];
    }
    for (int at = 0; at < frames; at += 256) tap->write(l.data() + at, r.data() + at, 256);
    std::vector<std::pair<int, int>> got, part;
    std::uint64_t pos = 0;
    while (got.size() < std::size_t(frames)) {
        ASSERT_TRUE(a.packet(pos, part));
        ASSERT_EQ(pos, got.size()) << "positions follow on";
        got.insert(got.end(), part.begin(), part.end());
    }
    double sig = 0, err = 0, maxerr = 0;
    for (int i = 0; i < frames; ++i) {
        const double want = l[std::size_t(i)] * 32767.0;
        const double e = got[std::size_t(i)].first - want;
        sig += want * want;
        err += e * e;
        maxerr = std::max({maxerr, std::abs(e), std::abs(got[std::size_t(i)].second + want)});
    }
    EXPECT_LT(maxerr, 1.5) << "within the dither of the written samples";
    EXPECT_NEAR(10 * std::log10(sig / frames / (32767.0 * 32767.0)), -9.03, 0.05) << "half-scale sine level";
    EXPECT_GT(10 * std::log10(sig / err), 80) << "signal to dither noise";

    // A second listener: both count, and both leave.
    {
        Listener b(port);
        b.open(44100);
        EXPECT_TRUE(wait_listeners(*tap, 2));
    }
    // One that leaves while the studio plays nothing is let go without a send.
    EXPECT_TRUE(wait_listeners(*tap, 1)) << "the stream of a closed client still counts";
    ::shutdown(a.fd, SHUT_RDWR);
    // Streams notice a departed client at their next send.
    for (int i = 0; i < 2000 && tap->listeners.load() != 0; ++i) {
        tap->write(l.data(), r.data(), 256);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(tap->listeners.load(), 0u);
}

TEST(RemoteAudio, ASlowListenerSkipsToNearTheLivePosition) {
    Server s;
    const auto tap = make_tap(48000);
    s.h->tap = tap;
    Listener a(s.h->port.load());
    a.open(48000);
    ASSERT_TRUE(wait_listeners(*tap, 1));
    std::vector<float> block(10000, 0.25f);
    tap->write(block.data(), block.data(), block.size());
    std::uint64_t pos = 0;
    std::vector<std::pair<int, int>> part;
    ASSERT_TRUE(a.packet(pos, part));
    EXPECT_EQ(pos, 10000u - 128u);
    EXPECT_EQ(part.size(), 128u);
}

TEST(RemoteAudio, SamplesAreDitheredToSixteenBits) {
    const struct {
        float in;
        std::vector<int> allowed;
    } cases[] = {
        {1.0f, {32766, 32767}}, {2.0f, {32766, 32767}}, {-1.0f, {-32768, -32767, -32766}},
        {-7.0f, {-32768, -32767, -32766}}, {0.0f, {-1, 0, 1}}, {NAN, {0}},
    };
    for (const auto& c : cases) {
        std::uint32_t rng = 48000u ^ 0x9E3779B9u;
        std::vector<bool> seen(c.allowed.size());
        for (int i = 0; i < 2000; ++i) {
            const int v = remote::stream::sample16(c.in, rng);
            const auto it = std::find(c.allowed.begin(), c.allowed.end(), v);
            ASSERT_NE(it, c.allowed.end()) << c.in << " gave " << v;
            seen[std::size_t(it - c.allowed.begin())] = true;
        }
        if (!std::isnan(c.in)) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), true), std::ptrdiff_t(seen.size())) << c.in;
        }
    }
    // The dither adds no offset: a quarter-step input averages to itself.
    std::uint32_t rng = 1;
    double sum = 0;
    for (int i = 0; i < 20000; ++i) sum += remote::stream::sample16(float(100.25 / 32767.0), rng);
    EXPECT_NEAR(sum / 20000, 100.25, 0.03);
}

TEST(RemoteAudio, AskedWithAWrongCodeOrNoTap) {
    Server s;
    const auto port = s.h->port.load();
    EXPECT_EQ(ask(port, get("/audio?k=4821")), http("503 Service Unavailable", "text/plain", "no audio"));
    s.h->tap = make_tap(48000);
    EXPECT_EQ(ask(port, get("/audio?k=1")), http("403 Forbidden", "text/plain", "wrong code"));
}

}  // namespace

namespace {

using tabletest::Announcements;
using tabletest::Studio;

// The next text message of a type on a tablet's connection, as JSON.
std::optional<json::Value> next_of(Client& c, const std::string& type) {
    for (int i = 0; i < 50; ++i) {
        auto f = c.next();
        if (!f) return std::nullopt;
        auto v = remote::parse_json(f->payload);
        if (v && v->find("t") && v->find("t")->text == type) return v;
    }
    return std::nullopt;
}

std::string text_of(const json::Value& v, const char* key) {
    const json::Value* x = v.find(key);
    if (x == nullptr) return "(none)";
    switch (x->kind) {
    case json::Value::Kind::True: return "true";
    case json::Value::Kind::False: return "false";
    case json::Value::Kind::Null: return "null";
    default: return x->text;
    }
}

TEST(RemotePump, StateFollowsTheTransport) {
    Studio st;
    st.frame();
    ASSERT_TRUE(st.h->started.load());
    Client tab(st.port());
    ASSERT_TRUE(next_of(tab, "you"));
    // Its first frame after "hello" sends the song and the state.
    ASSERT_TRUE(st.frames_until([&] { return !remote::clients().empty(); }));
    ASSERT_TRUE(next_of(tab, "song"));
    auto state = next_of(tab, "state");
    ASSERT_TRUE(state);
    EXPECT_EQ(text_of(*state, "playing"), "false");
    EXPECT_GT(st.repaint, 0.0) << "a connected tablet keeps the frames coming";

    const struct {
        std::string message, key, want;
    } steps[] = {
        {R"({"t":"seek","pos":96000.7})", "pos", "96000"},
        {R"({"t":"play"})", "playing", "true"},
        {R"({"t":"stop"})", "playing", "false"},
        {R"({"t":"metro"})", "metro", "true"},
        {R"({"t":"loop"})", "loop", "true"},
        {R"({"t":"dc"})", "dc", "false"},
        {R"({"t":"bpm","v":97.123,"end":true})", "bpm", "97.12"},
        {R"({"t":"bpm"})", "bpm", "20.00"},
    };
    for (const auto& s : steps) {
        tab.text(s.message);
        std::optional<json::Value> got;
        // A state after the message has been carried out shows it: the
        // reader thread hands it to the frame when it gets to run.
        for (int i = 0; i < 4000 && (!got || text_of(*got, s.key.c_str()) != s.want); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            st.frame();
            got = next_of(tab, "state");
            ASSERT_TRUE(got);
        }
        EXPECT_EQ(text_of(*got, s.key.c_str()), s.want) << s.message;
        if (s.key == "pos") {
            EXPECT_EQ(st.a.locator, 96000) << "the locator moves with the play position";
        }
    }
}

TEST(RemotePump, ANoteFromATabletSoundsOnTheSelectedTrack) {
    Studio st;
    ASSERT_TRUE(st.a.audio);
    const auto t = setup::project(st.a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::commit(st.a);
    st.a.update();
    st.a.selected_track = t;
    st.frame();
    Client tab(st.port());
    ASSERT_TRUE(next_of(tab, "you"));
    auto& host = *st.scope.host;
    host.step(4);
    EXPECT_LT(nullapp::rms(host.take_output()), 1e-6) << "silence before the note";
    tab.text(R"({"t":"note","track":)" + std::to_string(t) + R"(,"note":60,"on":true,"vel":100})");
    // The reader thread hands the note to the engine; no frame is needed.
    double level = 0;
    for (int i = 0; i < 200 && level < 0.01; ++i) {
        host.step(4);
        level = nullapp::rms(host.take_output());
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(level, 0.01) << "the note sounds";
    // Closing the page lets the note go.
    ::shutdown(tab.fd, SHUT_RDWR);
    ASSERT_TRUE(st.frames_until([&] {
        std::lock_guard l(st.h->conns_lock);
        return st.h->conns.empty();
    })) << "the pump drops the closed connection";
    host.step(400);
    host.take_output();
    host.step(8);
    EXPECT_LT(nullapp::rms(host.take_output()), 1e-4) << "released";
}

TEST(RemotePump, CommandsChangeTheProject) {
    Studio st;
    auto& a = st.a;
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    setup::project(a).live.setlists.push_back(live::Setlist{77, "Friday", {}});
    setup::project(a).live.setlist = 77;
    setup::commit(a);
    auto& list = remote::clients();
    list.clear();
    remote::handle(a, *st.h, list, 5, R"({"t":"vol","track":1,"v":3})", st.now);
    EXPECT_TRUE(list.empty()) << "no client before hello";
    remote::handle(a, *st.h, list, 5, R"({"t":"hello"})", st.now);
    ASSERT_EQ(list.size(), 1u);
    const std::string track = std::to_string(t);
    const auto rev = a.revision;
    const struct {
        std::string message;
        std::function<bool()> holds;
        bool commits;
    } cases[] = {
        {R"({"t":"vol","track":)" + track + R"(,"v":20})", [&] { return a.project.track(t)->ch.volume_db == 12.0f; }, false},
        {R"({"t":"vol","track":)" + track + R"(,"v":-500,"end":true})", [&] { return a.project.track(t)->ch.volume_db == -120.0f; }, true},
        {R"({"t":"pan","master":true,"v":-3})", [&] { return a.project.master.pan == -1.0f; }, false},
        {R"({"t":"mute","track":)" + track + R"(,"on":true,"end":true})", [&] { return a.project.track(t)->ch.mute; }, true},
        {R"({"t":"solo","track":)" + track + R"(,"on":1})", [&] { return !a.project.track(t)->ch.solo; }, false},
        {R"({"t":"arm","track":)" + track + R"(,"on":true})", [&] { return a.project.track(t)->arm; }, true},
        {R"({"t":"select","track":)" + track + R"(})", [&] { return a.selected_track == t; }, false},
        {R"({"t":"size","w":50,"h":700,"dpr":6})", [&] { return list[0].w == 100 && list[0].h == 700 && list[0].dpr == 4; }, false},
        {R"({"t":"size","w":900,"dpr":0.5})", [&] { return list[0].w == 900 && list[0].h == 100 && list[0].dpr == 1; }, false},
        {R"({"t":"live_setlist","id":12345})", [&] { return !a.project.live.setlist; }, false},
        {R"({"t":"live_setlist","id":77})", [&] { return a.project.live.setlist == 77u; }, false},
        {R"({"t":"dice_genre","g":"Jazz"})", [&] { return a.project.live.genre == "Jazz"; }, false},
        {R"({"t":"dice_genre","g":"Everything"})", [&] { return a.project.live.genre.empty(); }, false},
        {R"({"t":"dice_genre","g":"Polka"})", [&] { return a.project.live.genre.empty(); }, false},
        {"not json", [] { return true; }, false},
        {R"({"t":"vol","track":1.5,"v":3,"end":true})", [] { return true; }, true},
    };
    for (const auto& c : cases) {
        const auto before = a.revision;
        a.replan = false;
        remote::handle(a, *st.h, list, 5, c.message, st.now);
        EXPECT_TRUE(c.holds()) << c.message;
        EXPECT_EQ(a.revision != before, c.commits) << c.message;
    }
    EXPECT_GT(a.revision, rev);

    // An insert switched off, then on again by a message without "on".
    setup::project(a).track(t)->ch.inserts.push_back(insert::Insert{41, true, *insert::Fx::of_kind("Gain"), ""});
    remote::handle(a, *st.h, list, 5, R"({"t":"ins_on","track":)" + track + R"(,"id":41,"on":false})", st.now);
    EXPECT_FALSE(a.project.track(t)->ch.inserts[0].on);
    remote::handle(a, *st.h, list, 5, R"({"t":"ins_on","track":)" + track + R"(,"id":41})", st.now);
    EXPECT_TRUE(a.project.track(t)->ch.inserts[0].on);

    // The same panel twice keeps the zoom; another resets it.
    remote::handle(a, *st.h, list, 5, R"({"t":"panel","kind":"inst","track":)" + track + "}", st.now);
    list[0].zoom = 1.5f;
    remote::handle(a, *st.h, list, 5, R"({"t":"panel","kind":"inst","track":)" + track + "}", st.now);
    EXPECT_EQ(list[0].zoom, 1.5f);
    remote::handle(a, *st.h, list, 5, R"({"t":"panel","kind":"insert","master":true,"id":3})", st.now);
    EXPECT_EQ(list[0].zoom, 1.0f);
    EXPECT_TRUE((list[0].show == remote::Show{remote::ShowInsert{model::NodeMaster{}, 3}}));

    // Live Mode: on, a patch chosen, a step along the play order, off again.
    setup::project(a).live.patches.resize(2);
    setup::project(a).live.patches[0].id = 90;
    setup::project(a).live.patches[1].id = 91;
    setup::project(a).live.setlist.reset();
    remote::handle(a, *st.h, list, 5, R"({"t":"live_mode","on":true})", st.now);
    EXPECT_TRUE(live::on());
    EXPECT_NE(remote::state_json(a).find(R"("live":{"on":true,)"), std::string::npos);
    remote::handle(a, *st.h, list, 5, R"({"t":"live_go","id":90})", st.now);
    EXPECT_EQ(a.project.live.current, 90u);
    remote::handle(a, *st.h, list, 5, R"({"t":"live_step","d":1.9})", st.now);
    EXPECT_EQ(a.project.live.current, 91u) << "one step: the count is truncated";
    remote::handle(a, *st.h, list, 5, R"({"t":"live_mode"})", st.now);
    EXPECT_FALSE(live::on());

    // Held notes are counted per (track, note); "bye" lets them go and drops the client.
    remote::handle(a, *st.h, list, 5, R"({"t":"note","track":)" + track + R"(,"note":200,"on":true,"vel":0})", st.now);
    remote::handle(a, *st.h, list, 5, R"({"t":"note","track":)" + track + R"(,"note":61,"on":true})", st.now);
    remote::handle(a, *st.h, list, 5, R"({"t":"note","track":)" + track + R"(,"note":61,"on":true})", st.now);
    EXPECT_EQ(list[0].held.size(), 3u);
    EXPECT_EQ(list[0].held[0].second, 127);
    remote::handle(a, *st.h, list, 5, R"({"t":"note","track":)" + track + R"(,"note":61})", st.now);
    EXPECT_EQ(list[0].held.size(), 1u);
    remote::handle(a, *st.h, list, 5, R"({"t":"bye"})", st.now);
    EXPECT_TRUE(list.empty());
}

// The numbers a tablet sends are held to what the song and the panel can
// hold, at both ends and beyond what a 64-bit integer or a float can carry.
TEST(RemotePump, ExtremeNumbersAreHeldToTheSong) {
    Studio st;
    auto& a = st.a;
    const std::int64_t day = std::int64_t(24 * 3600) * a.project.sample_rate;
    auto& list = remote::clients();
    list.clear();
    remote::handle(a, *st.h, list, 5, R"({"t":"hello"})", st.now);
    ASSERT_EQ(list.size(), 1u);
    remote::Client& c = list[0];
    const struct {
        std::string message;
        std::function<bool()> holds;
    } cases[] = {
        {R"({"t":"seek","pos":1e14})", [&] { return a.locator == day && a.shared->seek.load() == day; }},
        {R"({"t":"seek","pos":1e19})", [&] { return a.locator == day && a.play_start == day; }},
        {R"({"t":"seek","pos":18446744073709551616})", [&] { return a.locator == day; }},
        {R"({"t":"seek","pos":1e308})", [&] { return a.locator == day; }},
        {R"({"t":"seek","pos":-1e308})", [&] { return a.locator == 0; }},
        {R"({"t":"seek","pos":5e-324})", [&] { return a.locator == 0; }},
        {R"({"t":"seek","pos":96000.7})", [&] { return a.locator == 96000; }},
        {R"({"t":"size","w":1e308,"h":1e19,"dpr":1e308})", [&] { return c.w == 8192 && c.h == 8192 && c.dpr == 4; }},
        {R"({"t":"size","w":-1e308,"h":5e-324,"dpr":-1})", [&] { return c.w == 100 && c.h == 100 && c.dpr == 1; }},
        {R"({"t":"bpm","v":1e308,"end":true})", [&] { return a.project.bpm == 300; }},
        {R"({"t":"bpm","v":-1e19})", [&] { return a.project.bpm == 20; }},
    };
    for (const auto& k : cases) {
        remote::handle(a, *st.h, list, 5, k.message, st.now);
        EXPECT_TRUE(k.holds()) << k.message;
    }
    // A song longer than a day may be sought to its end.
    const auto t = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    model::Clip clip;
    clip.id = setup::project(a).take_id();
    clip.start = 2 * day;
    clip.len = 48000;
    setup::project(a).track(t)->insert(std::move(clip), setup::project(a).next_id);
    remote::handle(a, *st.h, list, 5, R"({"t":"seek","pos":1e300})", st.now);
    EXPECT_EQ(a.locator, 2 * day + 48000);

    // Touches land on the canvas or beside it, never at an infinite point.
    remote::handle(a, *st.h, list, 5, R"({"t":"size","w":800,"h":600,"dpr":2})", st.now);
    remote::handle(a, *st.h, list, 5, R"({"t":"panel","kind":"inst","track":)" + std::to_string(t) + "}", st.now);
    c.events.clear();
    remote::handle(a, *st.h, list, 5, R"({"t":"ptr","e":"down","x":1e308,"y":-1e308})", st.now);
    remote::handle(a, *st.h, list, 5, R"({"t":"ptr","e":"wheel","x":0,"y":0,"dx":-1e308,"dy":1e19})", st.now);
    ASSERT_EQ(c.events.size(), 4u);
    EXPECT_EQ(c.events[0].at.x, 1600.0f);
    EXPECT_EQ(c.events[0].at.y, -600.0f);
    EXPECT_EQ(c.events[3].at.x, -800.0f) << "the wheel's step";
    EXPECT_EQ(c.events[3].at.y, 600.0f);
    list.clear();
}

// A tablet chooses a genre, rolls quick sounds and keeps one; the state it
// is sent follows the current patch's role, name and note.
TEST(RemotePump, ATabletRollsAndKeepsQuickSounds) {
    livefix::Fresh fresh;
    Studio st;
    auto& a = st.a;
    remote::clients().clear();
    st.frame();
    Client tab(st.port());
    ASSERT_TRUE(next_of(tab, "you"));
    ASSERT_TRUE(st.frames_until([&] { return !remote::clients().empty(); }));
    const auto live_of = [&](const json::Value& state, const char* key) {
        const json::Value* l = state.find("live");
        return l != nullptr ? text_of(*l, key) : std::string("(no live)");
    };
    // The first state sent once the condition holds on the studio's side
    // (a frame sends one state; those sent before are read past).
    const auto state_when = [&](const std::function<bool()>& done) -> std::optional<json::Value> {
        if (!st.frames_until(done)) return std::nullopt;
        const auto rev = a.revision;
        const std::string cur = a.project.live.current ? std::to_string(*a.project.live.current) : "null";
        const std::string genre = live::shown_genre(a.project.live.genre);
        for (int i = 0; i < 60; ++i) {
            st.frame();
            auto v = next_of(tab, "state");
            if (!v) return std::nullopt;
            if (live_of(*v, "cur") == cur && live_of(*v, "genre") == genre && a.revision == rev) return v;
        }
        return std::nullopt;
    };

    // poly in Jazz: the one sound there, whatever the random state
    const auto edits = a.revision;
    tab.text(R"({"t":"dice_genre","g":"Jazz"})");
    tab.text(R"({"t":"dice","role":"Poly"})");
    tab.text(R"({"t":"dice","role":"poly"})");
    auto state = state_when([&] { return !a.project.live.patches.empty(); });
    ASSERT_TRUE(state);
    ASSERT_EQ(a.project.live.patches.size(), 1u) << "a key with a capital is no role";
    const live::LivePatch rolled = a.project.live.patches[0];
    EXPECT_TRUE(rolled.name.starts_with("Poly \u00B7 ")) << rolled.name;
    EXPECT_EQ(a.status, rolled.name + " (Ferrovox)");
    EXPECT_EQ(a.revision, edits + 1);
    EXPECT_EQ(live_of(*state, "genre"), "Jazz");
    EXPECT_EQ(live_of(*state, "dice"), "poly");
    EXPECT_EQ(live_of(*state, "curname"), rolled.name);
    EXPECT_EQ(live_of(*state, "curnote"), "Ferrovox \u00B7 Jazz");

    // a roll that finds nothing leaves its reason; keep makes the sound a patch of its own
    tab.text(R"({"t":"dice","role":"briskbeat"})");
    ASSERT_TRUE(st.frames_until([&] { return a.status == "No briskbeat sounds for Jazz"; }));
    EXPECT_EQ(a.project.live.patches.size(), 1u);
    tab.text(R"({"t":"dice_keep"})");
    state = state_when([&] { return a.project.live.patches.size() == 2; });
    ASSERT_TRUE(state);
    const std::string sound = rolled.name.substr(std::string("Poly \u00B7 ").size());
    EXPECT_EQ(live_of(*state, "dice"), "null") << "the kept patch was rolled for no role";
    EXPECT_EQ(live_of(*state, "curname"), sound);
    EXPECT_EQ(live_of(*state, "cur"), std::to_string(a.project.live.patches[1].id));
    const auto kept_edits = a.revision;
    tab.text(R"({"t":"dice_keep"})");
    tab.text(R"({"t":"dice_genre","g":"Polka"})");
    state = state_when([&] { return a.project.live.genre.empty(); });
    ASSERT_TRUE(state);
    EXPECT_EQ(a.project.live.patches.size(), 2u) << "keep needs a rolled current patch";
    EXPECT_EQ(a.revision, kept_edits);
    EXPECT_EQ(live_of(*state, "genre"), "Everything");
}

TEST(RemotePump, TheCodeAndTheSwitchFollowTheSettingsAndTheEnvironment) {
    Studio st;
    st.a.settings.remote_on = false;
    st.frame();
    EXPECT_FALSE(st.h->started.load()) << "off: nothing listens";
    for (const char* bad : {"12345", ""}) {
        st.a.settings.remote_on = true;
        st.a.settings.remote_token = bad;
        st.frame();
        const std::string code = st.a.settings.remote_token;
        ASSERT_EQ(code.size(), 4u);
        EXPECT_GE(std::stoi(code), 1000);
        EXPECT_LE(std::stoi(code), 9999);
        std::lock_guard l(st.h->code_lock);
        EXPECT_EQ(st.h->code, code);
    }
    {
        const testenv::Scoped code("TDL_REMOTE", "2468");
        st.a.settings.remote_on = false;
        st.frame();
        EXPECT_TRUE(st.a.settings.remote_on);
        EXPECT_EQ(st.a.settings.remote_token, "2468");
        testenv::set("TDL_REMOTE", "1");
        st.frame();
        EXPECT_EQ(st.a.settings.remote_token, "2468") << "another length keeps the code";
    }
    EXPECT_EQ(ask(st.port(), get("/check?k=2468")), http("200 OK", "text/plain", "ok"));
    st.a.settings.remote_no_code = true;
    st.frame();
    EXPECT_TRUE(st.h->open.load());
    EXPECT_NE(ask(st.port(), get("/info")).find(R"("code":false})"), std::string::npos);

    // The announcement follows: registered while on, its TXT record updated in
    // place for a new name, withdrawn when off, registered anew when on again.
    EXPECT_EQ(st.dns.registered, 1);
    EXPECT_EQ(st.dns.port, st.port());
    EXPECT_NE(st.dns.txt.find("code=0"), std::string::npos);
    setup::project(st.a).name = "Gig";
    st.frame();
    EXPECT_EQ(st.dns.registered, 1);
    EXPECT_EQ(st.dns.updates, 2) << "open without a code, then the name";
    EXPECT_EQ(st.dns.txt, remote::txt_record("Gig", remote::computer_name(), false));
    st.frame();
    EXPECT_EQ(st.dns.updates, 2) << "nothing changed, nothing sent";
    st.a.settings.remote_on = false;
    st.frame();
    EXPECT_EQ(st.dns.withdrawn, 1);
    st.a.settings.remote_on = true;
    st.frame();
    EXPECT_EQ(st.dns.registered, 2);

    // No free port: the status says so and the remote switches off.
    Studio none;
    int held = 0;
    const int fd = testsupport::listen_loopback(held, 1);
    const auto taken = std::uint16_t(held);
    none.h->where = remote::Bind{"127.0.0.1", taken, taken};
    none.frame();
    EXPECT_TRUE(none.a.status.starts_with("the tablet remote could not listen on ports " + std::to_string(taken) + "-" +
                                          std::to_string(taken) + ": "))
        << none.a.status;
    EXPECT_FALSE(none.a.settings.remote_on);
    ::close(fd);
}

// The local addresses the system lists for a port in one of its socket
// tables (/proc/net/tcp or udp), as "AABBCCDD" hexadecimal words.
std::vector<std::string> bound_on(const char* table, std::uint16_t port) {
    std::ifstream f(table);
    std::vector<std::string> out;
    char want[8];
    std::snprintf(want, sizeof want, ":%04X", port);
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::string slot, local;
        in >> slot >> local;
        if (local.size() == 13 && local.substr(8) == want) out.push_back(local.substr(0, 8));
    }
    return out;
}

TEST(RemotePump, TheSettingsChooseTheNetworkToListenOn) {
    EXPECT_EQ(remote::listen_address(app::Settings{}.remote_address), "0.0.0.0") << "every network unless one is chosen";
    Studio st;
    st.h->where.address = "0.0.0.0";
    st.a.settings.remote_address = "127.0.0.1";
    st.frame();
    ASSERT_TRUE(st.h->started.load());
    // Both the TCP listener and the UDP socket are on the loopback network alone.
    EXPECT_EQ(bound_on("/proc/net/tcp", st.port()), std::vector<std::string>{"0100007F"});
    EXPECT_EQ(bound_on("/proc/net/udp", st.port()), std::vector<std::string>{"0100007F"});
    EXPECT_EQ(remote::url(*st.h, "4821"), "http://127.0.0.1:" + std::to_string(st.port()) + "/?k=4821");
    // A network that is not this computer's: the remote says why and turns off.
    Studio gone;
    gone.a.settings.remote_address = "192.0.2.1";
    gone.frame();
    EXPECT_FALSE(gone.h->started.load());
    EXPECT_FALSE(gone.a.settings.remote_on);
    EXPECT_TRUE(gone.a.status.starts_with("the tablet remote could not listen on ports ")) << gone.a.status;
}

// The host of the address on every network: the route's address, else the
// first interface address, passing over none, 0.0.0.0 and the loopback
// ones, else the placeholder.
TEST(RemotePump, TheAddressOnEveryNetworkIsTheRoutesElseAnInterfacesHost) {
    using V = std::vector<std::string>;
    const struct {
        std::optional<std::string> routed;
        V interfaces;
        const char* host;
    } cases[] = {
        {"192.168.1.20", {"10.0.0.5"}, "192.168.1.20"},
        {std::nullopt, {"10.0.0.5", "192.168.1.20"}, "10.0.0.5"},
        {"0.0.0.0", {"127.0.0.1", "172.16.0.9"}, "172.16.0.9"},
        {"127.0.0.1", {}, "studio.local"},
        {std::nullopt, {}, "studio.local"},
        {std::string(), {"", "10.1.2.3"}, "10.1.2.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(remote::lan_host(c.routed, c.interfaces), c.host) << c.routed.value_or("none");
}

TEST(RemotePump, ANewCodeLetsEveryTabletGo) {
    Studio st;
    st.frame();
    Client one(st.port()), two(st.port());
    ASSERT_TRUE(next_of(one, "you"));
    ASSERT_TRUE(next_of(two, "you"));
    EXPECT_EQ(remote::connected(*st.h), 2u);
    const std::string address = remote::url(*st.h, "4821");
    EXPECT_TRUE(address.starts_with("http://")) << address;
    EXPECT_TRUE(address.ends_with(":" + std::to_string(st.port()) + "/?k=4821")) << address;
    remote::let_go(*st.h);
    EXPECT_EQ(remote::connected(*st.h), 0u);
    // Both connections end: their writers shut them down.
    for (Client* c : {&one, &two}) {
        std::optional<remote::Frame> f;
        while ((f = c->next())) {
        }
    }
    EXPECT_TRUE(st.frames_until([&] {
        std::lock_guard l(st.h->conns_lock);
        return st.h->conns.empty();
    }));
}

TEST(RemoteAnnouncement, RegistersUpdatesAndRetries) {
    Announcements d;
    const remote::bonjour::Wanted a{8737, remote::txt_record("Song", "box", true)};
    d.reg.set(a, 0);
    EXPECT_EQ(d.registered, 1);
    d.reg.set(a, 0.1);
    EXPECT_EQ(d.registered, 1);
    EXPECT_EQ(d.updates, 0);
    d.reg.set(remote::bonjour::Wanted{8738, a.txt}, 0.2);
    EXPECT_EQ(d.registered, 2) << "a new port is a new registration";
    EXPECT_EQ(d.withdrawn, 1);
    EXPECT_EQ(d.port, 8738);
    d.reg.set(std::nullopt, 0.3);
    EXPECT_EQ(d.withdrawn, 2);
    EXPECT_FALSE(d.reg.registered());

    // A failure is said once and tried again ten seconds later, not every frame.
    d.fail = 1;
    testing::internal::CaptureStderr();
    d.reg.set(a, 1.0);
    d.reg.set(a, 1.1);
    d.reg.set(a, 5.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Bonjour: could not announce the tablet remote (-15)\n");
    EXPECT_FALSE(d.reg.registered());
    d.reg.set(a, 11.5);
    EXPECT_TRUE(d.reg.registered());
    EXPECT_EQ(d.registered, 3);
}

TEST(RemoteMessages, TextsAreWrittenAsTheTabletReadsThem) {
    const struct {
        std::string in, out;
    } strings[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const auto& s : strings) EXPECT_EQ(remote::jstr(s.in), s.out);

    model::Channel c = model::Channel::defaults();
    c.volume_db = -3.456f;
    c.pan = 0.25f;
    c.mute = true;
    c.inserts.push_back(insert::Insert{9, false, *insert::Fx::of_kind("Gain"), ""});
    const std::string ch = remote::ch_json(c, {0.5f, 0.123456f});
    EXPECT_TRUE(ch.starts_with(R"("vol":-3.46,"pan":0.250,"mute":true,"solo":false,"meter":[0.5000,0.1235],"ins":[{"id":9,"name":"Gain","on":false,"detail":)"))
        << ch;

    // TXT entries: length-prefixed, cut at a character boundary.
    std::string name(240, 'a');
    for (int i = 0; i < 10; ++i) name += "\xF0\x9F\x8E\xB9";  // piano emoji, 4 bytes each
    const std::string txt = remote::txt_record(name, "studio", false);
    std::vector<std::string> entries;
    for (std::size_t at = 0; at < txt.size();) {
        const auto n = std::size_t(std::uint8_t(txt[at]));
        entries.push_back(txt.substr(at + 1, n));
        at += 1 + n;
    }
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "v=1");
    EXPECT_EQ(entries[1].size(), 8u + 240u + 4u) << "248 bytes of name fit whole: 240 letters and one emoji";
    EXPECT_TRUE(json::valid_utf8(entries[1]));
    EXPECT_EQ(entries[2], "host=studio");
    EXPECT_EQ(entries[3], "code=0");
    EXPECT_EQ(remote::txt_record("x", "y", true).substr(remote::txt_record("x", "y", true).size() - 6), "code=1");
}

TEST(RemotePump, TracksTellTheTabletWhatTheirInstrumentCanDo) {
    // Every kind of instrument on a track of its own: the drum pads go to the
    // kits, the glide surface to the kinds that glide, and a hosted plug-in
    // is named as the lists name it.
    struct Case {
        const char* kind;
        bool drums, glide;
        const char* inst;  // null: not checked here (a machine shows its model)
    };
    const Case cases[] = {
        {"Ferrovox", false, true, "Ferrovox"},       {"Plyra", false, true, "Plyra"},
        {"Padmora", true, false, "Padmora"},         {"Kestrin", false, false, "Kestrin"},
        {"Gear", false, false, nullptr},             {"External", false, false, "External"},
        {"Tutora", false, false, "Tutora"},          {"AudioUnit", false, false, "Audio Unit"},
        {"Briskbeat", true, false, "Briskbeat"},     {"BriskBass", false, true, "BriskBass"},
        {"BriskKeys", false, false, "BriskKeys"},    {"BriskGuitar", false, false, "BriskGuitar"},
        {"BriskAir", false, false, "BriskAir"},      {"Skyrell", false, false, "Skyrell"},
        {"Ringmoss", false, false, "Ringmoss"},
    };
    ASSERT_EQ(std::size(cases), instrument::kinds.size()) << "a case for every kind";
    Studio st;
    std::vector<std::uint64_t> ids;
    for (const Case& c : cases) {
        instrument::Instrument inst;
        inst.data.kind = c.kind;  // kept as read: its reader fills the defaults
        ids.push_back(st.a.session.project.add_instrument_track(std::move(inst)));
    }
    const auto state = remote::parse_json(remote::state_json(st.a));
    ASSERT_TRUE(state);
    const json::Value* tracks = state->find("tracks");
    ASSERT_TRUE(tracks && tracks->kind == json::Value::Kind::Array);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto row = std::find_if(tracks->items.begin(), tracks->items.end(),
                                      [&](const json::Value& t) { return text_of(t, "id") == std::to_string(ids[i]); });
        ASSERT_NE(row, tracks->items.end()) << c.kind;
        EXPECT_EQ(text_of(*row, "drums"), c.drums ? "true" : "false") << c.kind;
        EXPECT_EQ(text_of(*row, "glide"), c.glide ? "true" : "false") << c.kind;
        if (c.inst) {
            EXPECT_EQ(text_of(*row, "inst"), c.inst) << c.kind;
        }
    }
}

// The keys of a JSON object, in their order.
std::vector<std::string> keys_of(const json::Value* v) {
    std::vector<std::string> out;
    if (v != nullptr)
        for (const auto& m : v->members) out.push_back(m.first);
    return out;
}

TEST(RemoteMessages, StateAndSongCarryTheirKeysInOrder) {
    // The tablet reads the messages by their keys; each object holds those
    // it is known by, in their order, and nothing else.
    Studio st;
    instrument::Instrument inst;
    inst.data.kind = "Ferrovox";
    st.a.session.project.add_instrument_track(std::move(inst));
    st.a.session.project.add_bus();
    const auto state = remote::parse_json(remote::state_json(st.a));
    const auto song = remote::parse_json(remote::song_json(st.a));
    ASSERT_TRUE(state && song);
    const json::Value* tracks = state->find("tracks");
    const json::Value* buses = state->find("buses");
    ASSERT_TRUE(tracks && !tracks->items.empty() && buses && !buses->items.empty());
    const json::Value* song_tracks = song->find("tracks");
    ASSERT_TRUE(song_tracks && !song_tracks->items.empty());
    using K = std::vector<std::string>;
    const K channel = {"vol", "pan", "mute", "solo", "meter", "ins"};
    const auto with_channel = [&](K k) {
        k.insert(k.end(), channel.begin(), channel.end());
        return k;
    };
    const struct {
        const char* what;
        const json::Value* v;
        K keys;
    } cases[] = {
        {"state", &*state,
         K{"t", "live", "pos", "playing", "rec", "loop", "ls", "le", "metro", "dc", "bpm", "bpb", "sr", "sel", "tracks",
           "buses", "master"}},
        {"live", state->find("live"),
         K{"on", "cur", "setlist", "list", "lists", "genre", "genres", "roles", "dice", "curname", "curnote"}},
        {"track", &tracks->items.back(), with_channel({"id", "name", "color", "inst", "drums", "glide", "arm"})},
        {"bus", &buses->items.back(), with_channel({"id", "name", "color"})},
        {"master", state->find("master"), channel},
        {"song", &*song, K{"t", "end", "bar", "tracks"}},
        {"song track", &song_tracks->items.back(), K{"id", "clips"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys_of(c.v), c.keys) << c.what;
}

TEST(RemoteMessages, MissingThingsAndAutomationReadAsNothing) {
    Studio st;
    model::Project& p = st.a.session.project;
    const auto ids_of = [](const json::Value* list) {
        std::vector<std::string> out;
        if (list != nullptr)
            for (const auto& item : list->items) out.push_back(text_of(item, "id"));
        return out;
    };
    const auto messages = [&] {
        auto state = remote::parse_json(remote::state_json(st.a));
        auto song = remote::parse_json(remote::song_json(st.a));
        EXPECT_TRUE(state && song);
        return std::pair{state.value_or(json::Value{}), song.value_or(json::Value{})};
    };
    using V = std::vector<std::string>;

    // No tracks: empty lists and a song that ends at 0.
    p.tracks.clear();
    {
        const auto [state, song] = messages();
        EXPECT_EQ(ids_of(state.find("tracks")), V{});
        EXPECT_EQ(ids_of(song.find("tracks")), V{});
        EXPECT_EQ(text_of(song, "end"), "0");
    }

    // A track that automates another is in neither list, though its clips still make the song longer.
    const std::uint64_t played = p.add_track();
    const std::uint64_t lane = p.add_track();
    for (auto& t : p.tracks) {
        model::Clip c;
        c.name = "c";
        c.start = t.id == played ? 100 : 1000;
        c.len = t.id == played ? 50 : 1000;
        t.clips.push_back(c);
        if (t.id == lane) t.automates = model::Node{model::NodeTrack{played}};
    }
    {
        const auto [state, song] = messages();
        EXPECT_EQ(ids_of(state.find("tracks")), V{std::to_string(played)});
        EXPECT_EQ(ids_of(song.find("tracks")), V{std::to_string(played)});
        EXPECT_EQ(text_of(song, "end"), "2000");
    }

    // The live set: no setlist, no genre, a current patch that is gone; then
    // a setlist naming a patch twice and one that is gone.
    p.live.patches.push_back(live::LivePatch{.id = 40, .name = "Verse", .note = "soft", .dice = std::uint8_t(0)});
    p.live.current = 999;
    p.live.genre.clear();
    {
        const auto got = messages();
        const json::Value* l = got.first.find("live");
        ASSERT_TRUE(l);
        const struct {
            const char* key;
            const char* want;
        } rows[] = {{"setlist", "null"}, {"genre", "Everything"}, {"cur", "999"},
                    {"dice", "null"},    {"curname", ""},         {"curnote", ""}};
        for (const auto& r : rows) EXPECT_EQ(text_of(*l, r.key), r.want) << r.key;
        EXPECT_EQ(ids_of(l->find("list")), V{"40"});
    }
    p.live.setlists.push_back(live::Setlist{.id = 50, .name = "Gig", .patches = {40, 777, 40}});
    p.live.setlist = 50;
    p.live.current = 40;
    {
        const auto got = messages();
        const json::Value* l = got.first.find("live");
        ASSERT_TRUE(l);
        EXPECT_EQ(ids_of(l->find("list")), (V{"40", "40"}));
        EXPECT_EQ(ids_of(l->find("lists")), V{"50"});
        EXPECT_EQ(text_of(*l, "setlist"), "50");
        EXPECT_EQ(text_of(*l, "dice"), "bass");
        EXPECT_EQ(text_of(*l, "curname"), "Verse");
        EXPECT_EQ(text_of(*l, "curnote"), "soft");
    }
}

TEST(RemotePump, AVirusTrackIsNamedByItsRomsFamily) {
    // The TI family's ROMs make the track a KesTIrin, the others a Kestrin.
    instrument::set_kestrin_ti_test([](const std::string& rom) { return rom == "ti.bin"; });
    Studio st;
    const struct {
        const char* settings;
        const char* inst;
    } cases[] = {{R"({"rom":"ti.bin"})", "KesTIrin"}, {R"({"rom":"c.bin"})", "Kestrin"}, {"{}", "Kestrin"}};
    std::vector<std::uint64_t> ids;
    for (const auto& c : cases) {
        instrument::Instrument inst;
        inst.data.kind = "Kestrin";
        inst.data.settings = *remote::parse_json(c.settings);
        ids.push_back(st.a.session.project.add_instrument_track(std::move(inst)));
    }
    const auto state = remote::parse_json(remote::state_json(st.a));
    instrument::set_kestrin_ti_test(nullptr);
    ASSERT_TRUE(state);
    const json::Value* tracks = state->find("tracks");
    ASSERT_TRUE(tracks && tracks->kind == json::Value::Kind::Array);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto row = std::find_if(tracks->items.begin(), tracks->items.end(),
                                      [&](const json::Value& t) { return text_of(t, "id") == std::to_string(ids[i]); });
        ASSERT_NE(row, tracks->items.end()) << cases[i].settings;
        EXPECT_EQ(text_of(*row, "inst"), cases[i].inst) << cases[i].settings;
    }
}

}  // namespace
