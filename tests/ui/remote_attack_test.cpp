// The tablet remote under attack, on the loopback network only: a headless
// studio whose every frame runs the remote and draws the main window, one
// paired tablet, and the attacks one after another (extreme numbers in every
// message, codes guessed over UDP and from many addresses, slow and
// never-reading connections, unmasked frames, the public paths). After each
// the tablet must still work: its pings are answered, its seek shows in the
// next state, and the frames go on.
//
// Test thread: the studio's frames (its GUI thread). Attack threads send;
// the tablet's reader thread keeps what the studio sent.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../gui/harness.hpp"
#include "slate_theme.hpp"
#include "tablet/pump.hpp"
#include "tablet/server.hpp"
#include "tablet_socket.hpp"
#include "tablet_studio.hpp"
#include "ui/main_view.hpp"
#include "ui/remote_panel.hpp"
#include "support/project_setup.hpp"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A TCP connection to the studio from a source address of the loopback network.
int dial(const std::string& from, std::uint16_t port) { return tablet_socket::connect_to(port, from.c_str()); }

std::string ask_from(const std::string& from, std::uint16_t port, const std::string& request) {
    const int fd = dial(from, port);
    remote::send_all(fd, request.data(), request.size());
    std::string out;
    char buf[4096];
    for (ssize_t r; (r = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, std::size_t(r));
    ::close(fd);
    return out;
}

std::string status_of(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

// The i-th source address of the loopback network after 127.0.0.1.
std::string address(int i) { return "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250); }

// A tablet whose reader thread keeps every text the studio sends it.
struct Tablet {
    tablet_socket::Client ws;
    std::mutex lock;
    std::vector<std::string> texts;
    std::atomic<bool> ended{false};
    std::thread reader;
    explicit Tablet(std::uint16_t port) : ws(port) {
        reader = std::thread([this] {
            while (auto f = ws.next_any())
                if (f->opcode == 1) {
                    std::lock_guard l(lock);
                    texts.push_back(std::move(f->payload));
                }
            ended = true;
        });
    }
    ~Tablet() {
        ::shutdown(ws.fd, SHUT_RDWR);
        reader.join();
    }
    bool got(const std::string& part) {
        std::lock_guard l(lock);
        for (const auto& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    void forget() {
        std::lock_guard l(lock);
        texts.clear();
    }
};

// The headless studio: every frame runs the remote, then draws the main window.
struct AttackRig : tabletest::Studio {
    harness::Harness screen;
    double worst_ms = 0;
    std::uint64_t frames = 0;
    AttackRig() {
        remote_panel::install();
        screen.in.screen = {1400, 900};
        // The guard as the studio has it, but answers to wrong codes at once.
        h->global_tries = remote::Hub{}.global_tries;
        h->wrong_wait_ms = 1;
    }
    void gui_frame() {
        const auto t0 = SteadyClock::now();
        frame();
        screen.frame([&](gui::Ui& ui) { ui::main_view(a, ui, TH); });
        worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
        ++frames;
    }
    // Frames until `done` holds (bounded).
    bool frames_until(const std::function<bool()>& done, int limit = 4000) {
        for (int i = 0; i < limit; ++i) {
            gui_frame();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // Frames while the attack runs on a thread of its own.
    void during(const std::function<void()>& attack) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            attack();
            done = true;
        });
        for (int i = 0; i < 200000 && !done; ++i) {
            gui_frame();
            std::this_thread::sleep_for(1ms);
        }
        t.join();
    }
};

// The paired tablet still works: a ping is answered, a seek shows in the
// next state, and the studio's frames go on.
void still_works(AttackRig& r, Tablet& tab, int round) {
    const std::string c = std::to_string(7000 + round);
    const std::int64_t pos = 48000 * (round + 1);
    tab.forget();
    tab.ws.text(R"({"t":"stop"})");
    tab.ws.text(R"({"t":"ping","c":)" + c + "}");
    tab.ws.text(R"({"t":"seek","pos":)" + std::to_string(pos) + "}");
    const auto before = r.frames;
    EXPECT_TRUE(r.frames_until([&] {
        return tab.got(R"({"t":"pong","c":)" + c + "}") && tab.got(R"("pos":)" + std::to_string(pos) + ",");
    })) << "after attack " << round;
    EXPECT_GT(r.frames, before + 1);
    EXPECT_FALSE(tab.ended.load());
}

// Every message type a tablet sends, and the numbers and other values that
// its keys are tried with.
const char* const TYPES[] = {"hello", "bye",  "note",       "bend",    "cc",           "glide",   "slide",
                             "vol",   "pan",  "mute",       "solo",    "ins_on",       "arm",     "select",
                             "seek",  "play", "stop",       "rec",     "loop",         "metro",   "dc",
                             "bpm",   "panel", "size",      "ptr",     "live_mode",    "live_go", "live_step",
                             "live_setlist", "dice", "dice_genre", "dice_keep", "ping", "nonsense"};
const char* const KEYS[] = {"pos", "v",  "w",  "h",  "dpr", "x",  "y", "dx",  "dy", "id",   "track", "bus", "note",
                            "vel", "cc", "d",  "c",  "ct",  "s",  "on", "end", "kind", "e", "role", "g",   "master"};
const char* const VALUES[] = {"0",     "1",      "-1",     "9223372036854775808", "18446744073709551616",
                              "1e19",  "-1e19",  "1e308",  "-1e308",              "5e-324",
                              "\"x\"", "null",   "[1,2]"};

std::vector<std::string> fuzz(std::uint64_t track) {
    std::vector<std::string> out;
    for (const char* t : TYPES)
        for (const char* v : VALUES) {
            std::string all = std::string(R"({"t":")") + t + "\"";
            for (const char* k : KEYS) {
                out.push_back(std::string(R"({"t":")") + t + R"(",")" + k + "\":" + v + "}");
                all += std::string(",\"") + k + "\":" + v;
            }
            out.push_back(all + "}");
        }
    // A panel shown, then touched, wheeled and sized at the extremes.
    out.push_back(R"({"t":"panel","kind":"inst","track":)" + std::to_string(track) + "}");
    for (const char* v : VALUES)
        for (const char* e : {"down", "move", "up", "menu", "wheel"})
            out.push_back(std::string(R"({"t":"ptr","e":")") + e + R"(","x":)" + v + R"(,"y":)" + v + R"(,"dx":)" + v +
                          R"(,"dy":)" + v + "}");
    for (const char* v : VALUES)
        out.push_back(std::string(R"({"t":"size","w":)") + v + R"(,"h":)" + v + R"(,"dpr":)" + v + "}");
    out.push_back(R"({"t":"panel","kind":"none"})");
    return out;
}

TEST(RemoteAttack, APairedTabletKeepsWorkingThroughEveryAttack) {
    AttackRig r;
    const auto track = setup::project(r.a).add_track();
    setup::commit(r.a);
    r.gui_frame();
    ASSERT_TRUE(r.h->started.load());
    const std::uint16_t port = r.port();
    Tablet tab(port);
    ASSERT_TRUE(r.frames_until([&] { return tab.got(R"({"t":"state")"); }));
    int round = 0;
    const auto t_all = SteadyClock::now();
    // The figures of each attack: the longest frame and the memory the process holds after it.
    struct Figure {
        std::string name;
        double ms;
        long rss_mb;
    };
    std::vector<Figure> worst;
    const auto rss_mb = [] {
        std::ifstream f("/proc/self/status");
        for (std::string line; std::getline(f, line);)
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6)) / 1024;
        return 0L;
    };
    const auto measured = [&](const std::string& name) {
        worst.push_back({name, r.worst_ms, rss_mb()});
        r.worst_ms = 0;
    };
    still_works(r, tab, round++);
    measured("pairing");

    // 1. Every message type with extreme numbers, from a second paired
    // tablet, sent as fast as it can.
    {
        Tablet fuzzer(port);
        const auto all = fuzz(track);
        r.during([&] {
            for (const auto& m : all) fuzzer.ws.text(m);
            // numbered, as the playing handler and its reorder buffer take them
            for (const char* v : VALUES)
                for (const char* t : {"note", "bend", "cc", "glide", "slide"})
                    fuzzer.ws.text(std::string(R"({"t":")") + t + R"(","track":1,"note":)" + v + R"(,"v":)" + v +
                                R"(,"ct":)" + v + R"(,"s":)" + (std::string(v).find_first_of("\"[n") == 0 ? "1" : v) + "}");
        });
        still_works(r, tab, round++);
        EXPECT_LE(r.a.locator, std::int64_t(24 * 3600) * r.a.project.sample_rate);
        EXPECT_LE(remote::clients().size(), 3u) << "a tablet's own hello adds no client records";
        std::cout << "fuzz: " << all.size() << " messages\n";
    }
    measured("extreme numbers");

    // 2. All 9,000 codes guessed over UDP for the tablet's own connection,
    // from its own address.
    std::uint32_t tablet_id = 0;
    {
        std::lock_guard l(r.h->conns_lock);
        tablet_id = r.h->conns.front()->id;
    }
    r.during([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        for (int code = 1000; code <= 9999; ++code) {
            const std::string d = R"({"t":"note","track":1,"note":1,"on":true,"s":)" + std::to_string(code) + R"(,"conn":)" +
                                  std::to_string(tablet_id) + R"(,"k":")" + std::to_string(code) + "\"}";
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        ::close(fd);
    });
    // The guesses were counted: a stranger with the right code now waits.
    EXPECT_TRUE(r.frames_until([&] { return r.h->pairing_wait() > 0s; }));
    EXPECT_EQ(status_of(ask_from(address(0), port, tablet_socket::get("/check?k=4821"))), "HTTP/1.1 429 Too Many Requests");
    still_works(r, tab, round++);
    measured("UDP guesses");
    r.h->pass(16min);

    // 3. Codes guessed from a new address each time.
    int compared = 0;
    r.during([&] {
        for (int i = 0; i < 300; ++i) {
            const std::string code = std::to_string(1000 + i == 4821 ? 9999 : 1000 + i);
            const std::string s = status_of(ask_from(address(i + 1), port,
                                                     tablet_socket::get("/ws?k=" + code, "Sec-WebSocket-Key: abc\r\n")));
            compared += s == "HTTP/1.1 403 Forbidden" ? 1 : 0;
        }
    });
    EXPECT_LE(compared, r.h->global_tries) << "only the first few were compared at all";
    EXPECT_FALSE(remote::wait_text(*r.h).empty()) << "the window says pairing waits";
    still_works(r, tab, round++);
    measured("address rotation");
    r.h->pass(16min);

    // 4. More slow connections than there are places, each one byte into its head.
    std::vector<int> slow;
    r.during([&] {
        for (int i = 0; i < 100; ++i) {
            slow.push_back(dial(address(i), port));
            remote::send_all(slow.back(), "G", 1);
        }
    });
    {
        // A tablet pairs anew while they hold on.
        Tablet again(port);
        EXPECT_TRUE(r.frames_until([&] { return again.got(R"({"t":"state")"); }));
    }
    still_works(r, tab, round++);
    // Their heads' time runs out, counted from the byte each sent.
    EXPECT_TRUE(r.frames_until([&] { return r.h->begun_heads() == r.h->occupied().first; }));
    r.h->pass(11s);
    EXPECT_TRUE(r.frames_until([&] { return r.h->occupied().first == r.h->occupied().second; }));
    for (const int fd : slow) ::close(fd);
    measured("slow connections");

    // 5. A paired client that sends 1 MiB pings and never reads, and
    // requests for a 20 MiB app file that are never read.
    {
        tablet_socket::Client hog(port);
        const std::string ping = tablet_socket::Client::raw(9, std::string(1 << 20, 'p'), true);
        r.during([&] {
            for (int i = 0; i < 8; ++i)
                if (!remote::send_all(hog.fd, ping.data(), ping.size())) break;
        });
        EXPECT_TRUE(r.frames_until([&] { return remote::connected(*r.h) == 1; })) << "the hog is let go";
    }
    const auto dir = std::filesystem::temp_directory_path() / ("tdl-attack-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "TundrelRemote.apk", std::ios::binary);
        const std::string mib(1 << 20, 'k');
        for (int i = 0; i < 20; ++i) f << mib;
    }
    r.h->app_folder = dir.string();
    std::vector<int> unread;
    r.during([&] {
        for (int i = 0; i < 40; ++i) {
            unread.push_back(dial(address(i), port));
            const int small = 4096;
            ::setsockopt(unread.back(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            const std::string req = tablet_socket::get("/app/remote.apk");
            remote::send_all(unread.back(), req.data(), req.size());
        }
    });
    EXPECT_TRUE(r.frames_until([&] {
        r.h->pass(11s);
        return r.h->occupied().first == r.h->occupied().second;
    })) << "answers that are not read are closed";
    for (const int fd : unread) ::close(fd);
    std::filesystem::remove_all(dir);
    still_works(r, tab, round++);
    measured("never reading");
    r.h->pass(16min);

    // 6. Unmasked frames, and what the public paths tell a stranger.
    {
        tablet_socket::Client bare(port);
        remote::send_all(bare.fd, tablet_socket::Client::raw(1, R"({"t":"seek","pos":1})", false).data(),
                         tablet_socket::Client::raw(1, R"({"t":"seek","pos":1})", false).size());
        EXPECT_TRUE(r.frames_until([&] { return remote::connected(*r.h) == 1; })) << "an unmasked frame closes";
    }
    const std::string info = ask_from(address(500), port, tablet_socket::get("/info"));
    EXPECT_EQ(info.substr(info.find("\r\n\r\n") + 4),
              R"({"app":"Tundrel Studio Pro","port":)" + std::to_string(port) + R"(,"code":true})");
    still_works(r, tab, round++);
    measured("unmasked frames and info");

    const double seconds = std::chrono::duration<double>(SteadyClock::now() - t_all).count();
    std::printf("attack run: %.1f s, %llu frames\n", seconds, static_cast<unsigned long long>(r.frames));
    for (const auto& f : worst)
        std::printf("  longest frame during %s: %.1f ms; %ld MB held after it\n", f.name.c_str(), f.ms, f.rss_mb);
}

}  // namespace
