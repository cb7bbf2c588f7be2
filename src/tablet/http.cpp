/*
 * Listens for tablets and answers their HTTP requests on one thread per connection. A connection
 * is accepted, admitted to a place in the hub, has its head read, and is then routed by path to a
 * reply, a file, the websocket or the audio stream. The list of places bounds how many connections
 * exist, and the listener ends those that dawdle by shutting their sockets, which wakes the thread
 * blocked on them. Pairing codes go through one check that counts wrong ones per address and over
 * all addresses. Each group of shared hub state has its own lock.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/text.hpp"
#include "json/json.hpp"
#include "tablet/server.hpp"
#include "tablet/wire.hpp"

namespace remote {

std::string Peer::text() const {
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family, bytes, buf, sizeof buf);
    return buf;
}

bool Peer::operator==(const Peer& o) const {
    // Only the bytes the family uses are compared: 4 for IPv4, 16 otherwise.
    const std::size_t n = family == AF_INET ? 4 : 16;
    return family == o.family && std::memcmp(bytes, o.bytes, n) == 0;
}

// Gives none when the socket is no longer connected or belongs to another address family, so
// callers must cope without an address.
std::optional<Peer> peer_of(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return std::nullopt;
    Peer p;
    p.family = a.ss_family;
    if (a.ss_family == AF_INET) std::memcpy(p.bytes, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, 4);
    else if (a.ss_family == AF_INET6) std::memcpy(p.bytes, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, 16);
    else return std::nullopt;
    return p;
}

// Linux takes at most 15 characters here; a longer name is refused and the thread keeps its old
// one.
void name_thread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

void Hub::ask_repaint() {
    std::lock_guard l(repaint_lock);
    // Called with the lock held, so the callback cannot be replaced under the same lock while it
    // runs. It must not call back into ask_repaint.
    if (repaint) repaint();
}

void Hub::to_inbox(std::uint32_t id, std::string text, bool always) {
    {
        std::lock_guard l(inbox_lock);
        // Whoever took the messages took their bytes with them.
        if (inbox.empty()) inbox_bytes = 0;
        // A message over either limit is dropped without notice and without a repaint; `always`
        // bypasses both limits.
        if (!always && (inbox.size() >= max_inbox || inbox_bytes + text.size() > max_inbox_bytes)) return;
        inbox_bytes += text.size();
        inbox.emplace_back(id, std::move(text));
    }
    // Asked for after the inbox lock is released, so a repaint that reads the inbox does not block
    // on it.
    ask_repaint();
}

// The shared pointer keeps the connection object valid after the lock is gone, though it may stop
// being alive at any moment.
std::shared_ptr<Conn> Hub::find(std::uint32_t id) {
    std::lock_guard l(conns_lock);
    for (const auto& c : conns)
        if (c->id == id && c->alive.load(std::memory_order_relaxed)) return c;
    return nullptr;
}

namespace hub {
Hub& H() {
    // Never deleted, so detached threads holding a reference have a valid hub until the process
    // ends.
    static Hub* h = new Hub;
    return *h;
}
}  // namespace hub

bool send_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        // A send may take just part of the data, hence the loop. The flag turns a closed peer into
        // an error return instead of a signal that would end the process.
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

bool reply(int fd, std::string_view status, std::string_view type, std::string_view body) {
    std::string head = "HTTP/1.1 ";
    head += status;
    head += "\r\nContent-Type: ";
    head += type;
    head += "\r\nContent-Length: ";
    // The length counts bytes, not characters, and must match the body exactly for the client to
    // know where it ends.
    head += std::to_string(body.size());
    head += "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    return send_all(fd, head.data(), head.size()) && send_all(fd, body.data(), body.size());
}

bool holds_connection(Hub& h, const std::string& peer) {
    std::lock_guard l(h.conns_lock);
    for (const auto& c : h.conns)
        if (c->alive.load(std::memory_order_relaxed) && c->peer && c->peer->text() == peer) return true;
    return false;
}

Clock::duration Hub::pairing_wait() {
    const auto at = now();
    std::lock_guard l(guard_lock);
    return closed_until > at ? closed_until - at : Clock::duration::zero();
}

// Decides one pairing attempt. The address's own lock-out comes first, then the open setting, then
// the wait over all addresses, and last the code itself. During a lock-out even the right code is
// refused.
Pairing check_code(Hub& h, const std::string& peer, std::string_view code) {
    const auto now = h.now();
    // Looked up before guard_lock is taken, so that the connection lock and the guard lock are not
    // held together.
    const bool holder = holds_connection(h, peer);
    {
        std::lock_guard l(h.guard_lock);
        const auto it = h.wrong.find(peer);
        if (it != h.wrong.end() && it->second.count >= h.tries) {
            if (now < it->second.until) return Pairing::LockedOut;
            // A lock-out that has run out is forgotten whole, so the address starts again from
            // zero.
            h.wrong.erase(it);
        }
        if (h.open.load(std::memory_order_relaxed)) return Pairing::Pass;
        // An address with a live connection may still try while pairing is closed to the rest, so
        // a tablet already in use can reconnect or open its audio.
        if (now < h.closed_until && !holder) return Pairing::LockedOut;
    }
    bool ok;
    {
        std::lock_guard l(h.code_lock);
        // An empty code matches nothing, not even an empty attempt.
        ok = !h.code.empty() && same_code(code, h.code);
    }
    std::lock_guard l(h.guard_lock);
    if (ok) {
        h.wrong.erase(peer);
        return Pairing::Pass;
    }
    // Every wrong code counts towards the limit over all addresses.
    while (!h.recent_wrong.empty() && now - h.recent_wrong.front() >= h.global_window) h.recent_wrong.pop_front();
    h.recent_wrong.push_back(now);
    const bool closed = now < h.closed_until;
    // If global_tries were 20, the twentieth wrong code inside the window would close pairing for
    // global_wait. The list is then emptied, so those codes do not count towards the next closing.
    if (!closed && int(h.recent_wrong.size()) >= h.global_tries) {
        h.closed_until = now + h.global_wait;
        h.recent_wrong.clear();
    }
    // Forget addresses whose lock-out ran out before a new one is counted, so
    // the list stays as small as the guessers of the last minute.
    if (h.wrong.size() >= 1024)
        for (auto it = h.wrong.begin(); it != h.wrong.end();)
            it = it->second.until < now ? h.wrong.erase(it) : std::next(it);
    // If the clean-up leaves the table this full, the attempt is refused unrecorded, which puts a
    // ceiling on the memory it can take.
    if (h.wrong.size() >= 4096) return Pairing::LockedOut;
    Hub::Wrong& w = h.wrong[peer];
    w.count += 1;
    // Each wrong code moves the end of the lock-out on, but the time matters only once the count
    // has reached the limit.
    w.until = now + h.lock_out;
    // A holder's wrong code while pairing waits locks that address out for the wait.
    if (closed) {
        // Raising the count to the limit is what makes the check at the top treat the address as
        // locked out.
        w.count = std::max(w.count, h.tries);
        w.until = std::max(w.until, h.closed_until);
    }
    // The attempt that reaches the limit is itself answered as locked out: with tries at 5, the
    // fifth wrong code.
    return w.count >= h.tries ? Pairing::LockedOut : Pairing::Wrong;
}

std::optional<std::string> remote_apk_path(const std::string& name, const std::string& folder) {
    const auto readable = [](const std::filesystem::path& p) {
        std::error_code ec;
        // Opening the file as well shows that this process may read it, which the file type alone
        // does not tell.
        return std::filesystem::is_regular_file(p, ec) && std::ifstream(p, std::ios::binary).good();
    };
    // A given folder is the only place looked in; there is no falling back to the others.
    if (!folder.empty()) {
        const auto p = std::filesystem::path(folder) / name;
        return readable(p) ? std::optional<std::string>(p.string()) : std::nullopt;
    }
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // Goes up two levels from the program: /opt/x/bin/app looks in /opt/x/Resources.
    if (const auto p = exe.parent_path().parent_path() / "Resources" / name; readable(p)) return p.string();
    if (const auto p = std::filesystem::current_path(ec) / "dist" / name; !ec && readable(p)) return p.string();
    return std::nullopt;
}

std::optional<std::string> remote_apk(const std::string& name) {
    const auto path = remote_apk_path(name);
    if (!path) return std::nullopt;
    std::ifstream f(*path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set this flag, so just a real read error discards the
    // content.
    if (f.bad()) return std::nullopt;
    return s;
}

std::string computer_name() {
    // Asked once per process; a later change of the host name is not noticed.
    static const std::string name = [] {
        char buf[256] = {};
        // One byte less than the zeroed buffer is offered, so the name is terminated even if it
        // had to be cut.
        if (::gethostname(buf, sizeof buf - 1) != 0) return std::string("Linux");
        std::string s = text::lossy(buf);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
        return s.empty() ? std::string("Linux") : s;
    }();
    return name;
}

namespace {

// What the pairing screen needs, and nothing a stranger could learn the
// studio by: not the project's nor the computer's name.
std::string info(Hub& h) {
    std::string s = "{\"app\":\"Tundrel Studio Pro\"";
    s += ",\"port\":" + std::to_string(h.port.load(std::memory_order_relaxed));
    s += ",\"code\":";
    // Says whether a code is needed, so it is the reverse of `open`.
    s += h.open.load(std::memory_order_relaxed) ? "false" : "true";
    s += "}";
    return s;
}

// Gives back the connection's place, then closes its socket (unless the
// audio stream, which closes it itself, took it over).
struct Slot {
    Hub& h;
    int fd;
    std::uint64_t place;
    bool keep = false;
    ~Slot() {
        // The place goes before the socket closes. The other way round, a new connection could get
        // the same descriptor number while the old place still named it, and be shut down in its
        // stead.
        h.leave(place);
        if (!keep) ::close(fd);
    }
};

// An answer of a file from disk, in pieces, so that a client that reads
// slowly holds one piece of it and not the whole file.
bool reply_file(Hub& h, int fd, std::uint64_t place, std::string_view type, const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!f || ec) return reply(fd, "404 Not Found", "text/plain", "no app");
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: ";
    head += type;
    head += "\r\nContent-Length: " + std::to_string(size) + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
    if (!send_all(fd, head.data(), head.size())) return false;
    std::string piece(64 * 1024, '\0');
    for (std::uintmax_t left = size; left > 0;) {
        const auto n = std::streamsize(std::min<std::uintmax_t>(left, piece.size()));
        // The length has already been promised, so a file that shrank meanwhile can only end the
        // connection short.
        if (!f.read(piece.data(), n)) return false;
        if (!send_all(fd, piece.data(), std::size_t(n))) return false;
        // Restarts the reaping clock after each piece: a slow download that keeps moving survives,
        // a stalled one is ended.
        h.progress(place);
        left -= std::uintmax_t(n);
    }
    return true;
}

[[noreturn]] void listen_loop(Hub& h, int lfd) {
    for (;;) {
        // Heads that take too long are closed while no one connects, too.
        pollfd p{lfd, POLLIN, 0};
        // Wakes at least four times a second even when idle, which is how closely the time limits
        // are kept.
        const int ready = ::poll(&p, 1, 250);
        h.reap();
        if (ready <= 0) continue;
        const int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const std::uint64_t place = h.admit(fd);
        if (place == 0) {
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        try {
            std::thread([&h, fd, place] {
                name_thread("remote-conn");
                serve(h, fd, place);
            }).detach();
        } catch (...) {
            // No thread exists to own the connection, so its place and socket are given back here,
            // in the same order as Slot does it.
            h.leave(place);
            ::close(fd);
        }
    }
}

}  // namespace

// Reserves a place and returns its serial, or 0 when there is no room, so serials must start above
// 0.
std::uint64_t Hub::admit(int fd) {
    const auto at = now();
    std::lock_guard l(places_lock);
    const auto live = [](const Place& p) { return !p.ended; };
    const auto count = [&](bool paired_only) {
        return std::size_t(std::count_if(places.begin(), places.end(),
                                         [&](const Place& p) { return live(p) && (!paired_only || p.paired); }));
    };
    // Ended ones whose threads have not yet given their places back still
    // count, up to a bound, so that a flood cannot outrun them.
    if (places.size() >= std::size_t(max_conns) * 2) return 0;
    const std::size_t all = count(false), paired_now = count(true);
    // Keeps `reserved` places out of reach of unpaired connections. With 32 and 8 in these fields,
    // at most 24 unpaired ones are live, and never fewer than one is allowed.
    const auto unpaired_room = std::size_t(std::max(max_conns - reserved, 1));
    if (all >= std::size_t(max_conns) || all - paired_now >= unpaired_room) {
        // The oldest unpaired connection makes room.
        auto oldest = places.end();
        for (auto it = places.begin(); it != places.end(); ++it)
            if (live(*it) && !it->paired && (oldest == places.end() || it->serial < oldest->serial)) oldest = it;
        // No unpaired connection is left to push out, so the new one is refused; paired ones are
        // not sacrificed.
        if (oldest == places.end()) return 0;
        ::shutdown(oldest->fd, SHUT_RDWR);
        // Stops counting as live at once. The entry itself stays until its thread wakes from the
        // shut socket and calls leave.
        oldest->ended = true;
    }
    places.push_back({next_place, fd, at, false, false});
    return next_place++;
}

void Hub::reap() {
    const auto at = now();
    std::lock_guard l(places_lock);
    // Paired connections are exempt. The others are measured against head_time once a byte has
    // come, and against idle_time before that.
    for (Place& p : places)
        if (!p.ended && !p.paired && at - p.since >= (p.begun ? head_time : idle_time)) {
            ::shutdown(p.fd, SHUT_RDWR);
            p.ended = true;
        }
}

void Hub::begun(std::uint64_t place) {
    const auto at = now();
    std::lock_guard l(places_lock);
    // The clock restarts at the first byte, so a connection that waited idle for a while still
    // gets the full time for its head.
    for (Place& p : places)
        if (p.serial == place) p.since = at, p.begun = true;
}

void Hub::progress(std::uint64_t place) {
    const auto at = now();
    std::lock_guard l(places_lock);
    for (Place& p : places)
        if (p.serial == place) p.since = at;
}

// From here on the connection is neither reaped nor pushed out by admit.
void Hub::paired(std::uint64_t place) {
    std::lock_guard l(places_lock);
    for (Place& p : places)
        if (p.serial == place) p.paired = true;
}

void Hub::leave(std::uint64_t place) {
    std::lock_guard l(places_lock);
    std::erase_if(places, [&](const Place& p) { return p.serial == place; });
}

std::size_t Hub::begun_heads() {
    std::lock_guard l(places_lock);
    // The mark is not cleared once a head is complete, so connections being answered count as
    // well.
    return std::size_t(std::count_if(places.begin(), places.end(), [](const Place& p) { return !p.ended && p.begun; }));
}

std::pair<std::size_t, std::size_t> Hub::occupied() {
    std::lock_guard l(places_lock);
    std::size_t all = 0, paired_now = 0;
    for (const Place& p : places)
        if (!p.ended) ++all, paired_now += p.paired ? 1 : 0;
    return {all, paired_now};
}

void serve(Hub& h, int fd, std::uint64_t place) {
    // Made first, so that each return below gives the place and the socket back.
    Slot slot{h, fd, place};
    // The whole head has one deadline from its first byte (`head_time`), a
    // connection that sends nothing a longer one from its acceptance
    // (`idle_time`), both kept by the listener's reaping.
    HeadReader reader;
    for (bool first = true;; first = false) {
        char c;
        ssize_t r;
        // Reads a byte at a time so that nothing after the head is consumed; what follows stays in
        // the socket for whoever takes it over.
        while ((r = ::recv(fd, &c, 1, 0)) < 0 && errno == EINTR) {}
        // Also the way out after reap or admit has shut the socket: the read then returns 0.
        if (r <= 0) return;
        if (first) h.begun(place);
        const auto step = reader.add(c);
        if (step == HeadReader::Step::TooLong) return;
        if (step == HeadReader::Step::Done) break;
    }
    const auto head = parse_head(reader.bytes());
    if (!head) return;
    // The head is complete, so the answer gets a fresh allowance of time.
    h.progress(place);
    const std::string& path = head->path;
    const auto peer = peer_of(fd);
    // Peers without a known address share the empty name, and with it one count of wrong codes.
    const std::string who = peer ? peer->text() : std::string();
    const auto wrong = [&](Pairing p) {
        if (p == Pairing::LockedOut)
            return reply(fd, "429 Too Many Requests", "text/plain", "too many wrong codes; try again later");
        return reply(fd, "403 Forbidden", "text/plain", "wrong code");
    };
    if (path == "/" || path == "/index.html") {
        reply(fd, "200 OK", "text/html; charset=utf-8", page());
    } else if (path == "/info") {
        reply(fd, "200 OK", "application/json", info(h));
    } else if (path == "/check") {
        const Pairing p = check_code(h, who, head->code);
        if (p == Pairing::Pass) {
            reply(fd, "200 OK", "text/plain", "ok");
        } else {
            // Holds up this connection's thread alone; no lock is held during the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(h.wrong_wait_ms.load(std::memory_order_relaxed)));
            wrong(p);
        }
    } else if (path == "/app/version" || path == "/app/remote.apk") {
        const bool apk = path == "/app/remote.apk";
        if (const auto f = remote_apk_path(apk ? "TundrelRemote.apk" : "TundrelRemote.json", h.app_folder))
            reply_file(h, fd, place, apk ? "application/vnd.android.package-archive" : "application/json", *f);
        else
            reply(fd, "404 Not Found", "text/plain", "no app");
    } else if (path == "/icon.png") {
        reply(fd, "200 OK", "image/png", icon());
    } else if (path == "/manifest.json") {
        reply(fd, "200 OK", "application/manifest+json", manifest());
    } else if (path == "/ws") {
        const Pairing p = check_code(h, who, head->code);
        if (p != Pairing::Pass) {
            wrong(p);
        } else if (!head->ws_key) {
            reply(fd, "400 Bad Request", "text/plain", "websocket only");
        } else {
            const std::string ok = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Accept: " + accept_key(*head->ws_key) + "\r\n\r\n";
            // Marked before the answer is sent, so that the connection cannot be reaped or pushed
            // out halfway through the handshake.
            h.paired(place);
            if (!send_all(fd, ok.data(), ok.size())) return;
            // The socket is closed as soon as this returns, so nothing may go on using the
            // descriptor afterwards.
            websocket(h, fd);
        }
    } else if (path == "/audio") {
        const Pairing p = check_code(h, who, head->code);
        if (p != Pairing::Pass) {
            wrong(p);
        } else {
            std::shared_ptr<Tap> tap;
            {
                std::lock_guard l(h.tap_lock);
                // Taking a shared copy keeps the tap alive for this stream even if the hub's own
                // pointer is replaced.
                tap = h.tap;
            }
            if (!tap) {
                reply(fd, "503 Service Unavailable", "text/plain", "no audio");
            } else {
                h.paired(place);
                // Set before the call because ownership of the socket passes with it; otherwise
                // Slot would close it a second time.
                slot.keep = true;
                stream::serve(fd, std::move(tap));
            }
        }
    } else {
        reply(fd, "404 Not Found", "text/plain", "not found");
    }
}

std::optional<std::string> start(Hub& h, const Bind& where) {
    in_addr addr{};
    if (::inet_pton(AF_INET, where.address.c_str(), &addr) != 1)
        return "the tablet remote cannot listen on \"" + where.address + "\": not an IPv4 address";
    // Stays as the reason when the range is empty, that is when `first` is greater than `last`.
    std::string last = "no port to try";
    int lfd = -1;
    std::uint16_t port = where.first;
    // The counter is wider than a port number, so a range ending at 65535 terminates instead of
    // wrapping to 0.
    for (unsigned p = where.first; p <= where.last; ++p) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last = std::strerror(errno);
            continue;
        }
        // A port whose last connections are still closing can be listened on again.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr = addr;
        a.sin_port = htons(std::uint16_t(p));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 32) == 0) {
            lfd = fd;
            port = std::uint16_t(p);
            break;
        }
        // Read before the close, which may overwrite errno.
        last = std::strerror(errno);
        ::close(fd);
    }
    if (lfd < 0)
        return "the tablet remote could not listen on ports " + std::to_string(where.first) + "-" +
               std::to_string(where.last) + ": " + last;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // With port 0 the system picks a free one, so the real number is asked back before it is
    // published and reused for UDP.
    if (::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &n) == 0) port = ntohs(a.sin_port);
    h.port.store(port, std::memory_order_relaxed);
    h.started.store(true, std::memory_order_relaxed);

    // The datagram socket shares the TCP port number. Failing to get it is not an error: the
    // remote then starts without it.
    const int ufd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (ufd >= 0) {
        sockaddr_in u{};
        u.sin_family = AF_INET;
        u.sin_addr = addr;
        u.sin_port = htons(port);
        bool ok = ::bind(ufd, reinterpret_cast<sockaddr*>(&u), sizeof u) == 0;
        if (ok) {
            // That is 4 milliseconds, after which a blocked receive returns empty-handed and its
            // loop gets a turn.
            timeval tv{0, 4000};
            ::setsockopt(ufd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            try {
                std::thread([&h, ufd] {
                    name_thread("remote-udp");
                    udp_loop(h, ufd);
                }).detach();
            } catch (...) {
                ok = false;
            }
        }
        // Closed here only if no thread took it over; once the thread has started, the descriptor
        // belongs to udp_loop.
        if (!ok) ::close(ufd);
    }
    try {
        std::thread([&h, lfd] {
            name_thread("remote-listen");
            listen_loop(h, lfd);
        }).detach();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace remote
