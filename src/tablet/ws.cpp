/*
 * Serves one WebSocket connection with two threads: the caller's thread reads frames in websocket,
 * while a detached one runs write_loop on a duplicate descriptor of the same socket. Messages from
 * elsewhere come in through send, which looks the connection up in the hub and pushes onto its
 * size-limited queue. The alive flag stops both loops, and Conn::end also shuts the socket down so
 * that a blocked read or write returns. Queue, descriptor and held notes have a lock each.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <type_traits>

#include "base/text.hpp"
#include "tablet/server.hpp"
#include "tablet/wire.hpp"

namespace remote {

double Conn::now_ms() const {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return ms < 0 ? 0 : ms;
}

namespace {

// Compares the opening bytes exactly, so a state message has to be built with "t" as its first key
// and without spaces to be recognised.
bool is_state(const Out& o) {
    const auto* t = std::get_if<Text>(&o);
    return t != nullptr && t->text.starts_with("{\"t\":\"state\"");
}

bool is_replaceable(const Out& o) {
    const auto* b = std::get_if<Binary>(&o);
    return b != nullptr && b->replace;
}

std::size_t size_of(const Out& o) {
    return std::visit([](const auto& m) {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, Text>) return m.text.size();
        else return m.bytes.size();
    }, o);
}

}  // namespace

// A new state or replaceable binary first removes queued ones of its kind, so a slow client gets
// the latest and old copies don't count towards the limit. With max_queued 100 and 60 queued, 50
// of them an old state, a new state of 70 leaves 10 + 70 = 80 and fits. A message that still
// doesn't fit ends the connection.
void Conn::push(Out o) {
    bool over = false;
    {
        std::lock_guard l(queue_lock);
        const auto drop = [&](bool (*same)(const Out&)) {
            std::erase_if(queue, [&](const Out& q) {
                if (!same(q)) return false;
                queued -= size_of(q);
                return true;
            });
        };
        if (is_state(o)) drop(is_state);
        else if (is_replaceable(o)) drop(is_replaceable);
        const std::size_t n = size_of(o);
        if (queued + n > max_queued) {
            over = true;
        } else {
            queued += n;
            queue.push_back(std::move(o));
        }
    }
    // Runs after queue_lock is released, so the woken writer can take it at once.
    if (over) end();
    else wake.notify_one();
}

void Conn::end() {
    alive.store(false, std::memory_order_relaxed);
    wake.notify_all();
    // The lock keeps the writer from closing the descriptor between the test and the shutdown,
    // when its number might already belong to another file.
    std::lock_guard l(socket_lock);
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

bool frame(int fd, std::uint8_t opcode, std::string_view payload) {
    const std::string h = frame_header(opcode, payload.size());
    return send_all(fd, h.data(), h.size()) && send_all(fd, payload.data(), payload.size());
}

namespace {

void write_loop(std::shared_ptr<Conn> c, int fd) {
    while (c->alive.load(std::memory_order_relaxed)) {
        std::optional<Out> o;
        {
            std::unique_lock l(c->queue_lock);
            // end() notifies without holding queue_lock, so its signal can fall between this test
            // and the wait; the 500 ms limit bounds that delay.
            while (c->queue.empty() && c->alive.load(std::memory_order_relaxed))
                c->wake.wait_for(l, std::chrono::milliseconds(500));
            if (!c->queue.empty()) {
                o = std::move(c->queue.front());
                c->queue.pop_front();
                c->queued -= size_of(*o);
            }
        }
        if (!o) continue;
        bool ok = false;
        // Sending happens outside queue_lock, so a slow socket doesn't hold up push.
        if (const auto* t = std::get_if<Text>(&*o)) ok = frame(fd, 1, t->text);
        else if (const auto* b = std::get_if<Binary>(&*o)) ok = frame(fd, 2, b->bytes);
        else if (const auto* p = std::get_if<Pong>(&*o)) ok = frame(fd, 10, p->bytes);
        if (!ok) c->alive.store(false, std::memory_order_relaxed);
    }
    std::lock_guard l(c->socket_lock);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    c->socket = -1;
}

}  // namespace

void send(Hub& h, std::uint32_t id, Out o) {
    std::lock_guard l(h.conns_lock);
    for (const auto& c : h.conns) {
        if (c->id != id || !c->alive.load(std::memory_order_relaxed)) continue;
        c->push(std::move(o));
        return;
    }
}

void websocket(Hub& h, int fd) {
    auto c = std::make_shared<Conn>();
    c->id = h.next_id.fetch_add(1, std::memory_order_relaxed);
    c->peer = peer_of(fd);
    c->max_queued = h.max_queued;
    // Queued before the connection is listed in the hub, so no message from send can come ahead of
    // it.
    c->push(Text{"{\"t\":\"you\",\"id\":" + std::to_string(c->id) +
                 ",\"udp\":" + std::to_string(h.port.load(std::memory_order_relaxed)) + "}"});
    {
        std::lock_guard l(h.conns_lock);
        h.conns.push_back(c);
    }
    h.to_inbox(c->id, "{\"t\":\"hello\"}", true);
    const int wfd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool writer = wfd >= 0;
    if (writer) {
        std::lock_guard l(c->socket_lock);
        c->socket = wfd;
    }
    if (writer) {
        try {
            // The thread holds its own shared_ptr, so the Conn lives until both sides are done
            // with it.
            std::thread([c, wfd] {
                name_thread("remote-write");
                write_loop(c, wfd);
            }).detach();
        } catch (...) {
            // No writer was started, so its descriptor has to be closed here.
            std::lock_guard l(c->socket_lock);
            ::close(wfd);
            c->socket = -1;
            writer = false;
        }
    }
    if (writer) {
        const ReadExact read = [fd](std::uint8_t* p, std::size_t n) {
            while (n > 0) {
                const ssize_t r = ::recv(fd, p, n, 0);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) return false;
                p += r;
                n -= std::size_t(r);
            }
            return true;
        };
        Frame f;
        while (c->alive.load(std::memory_order_relaxed)) {
            if (read_frame(read, f, true) != FrameRead::Ok) break;
            if (f.opcode == 8) break;
            if (f.opcode == 9) {
                c->push(Pong{std::move(f.payload)});
            } else if (f.opcode == 1) {
                const std::string text = text::lossy(f.payload);
                if (const auto s = numbered(text)) deliver(h, *c, *s, text);
                else if (!fast(h, *c, text)) h.to_inbox(c->id, text);
            }
        }
    }
    c->end();
    std::vector<std::pair<std::uint64_t, std::uint8_t>> held;
    {
        // The notes are taken out under the lock and released without it; a lost connection would
        // otherwise leave them sounding.
        std::lock_guard l(c->held_lock);
        held.swap(c->held);
    }
    for (const auto& [track, note] : held) {
        midi::Ev off;
        off.kind = midi::NOTE_OFF;
        off.d1 = note;
        to_engine_or_patch(h, *c, track, off);
    }
    h.to_inbox(c->id, "{\"t\":\"bye\"}", true);
}

}  // namespace remote
