#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>

#include "tablet/server.hpp"
#include "tablet/wire.hpp"

namespace remote {

double Conn::now_ms() const {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return ms < 0 ? 0 : ms;
}

void Conn::push(Out o) {
    {
        std::lock_guard l(queue_lock);
        queue.push_back(std::move(o));
    }
    wake.notify_one();
}

bool frame(int fd, std::uint8_t opcode, std::string_view payload) {
    const std::string h = frame_header(opcode, payload.size());
    return send_all(fd, h.data(), h.size()) && send_all(fd, payload.data(), payload.size());
}

namespace {

bool is_state(const Out& o) {
    const auto* t = std::get_if<Text>(&o);
    return t != nullptr && t->text.starts_with("{\"t\":\"state\"");
}

bool is_replaceable(const Out& o) {
    const auto* b = std::get_if<Binary>(&o);
    return b != nullptr && b->replace;
}

void write_loop(std::shared_ptr<Conn> c, int fd) {
    while (c->alive.load(std::memory_order_relaxed)) {
        std::optional<Out> o;
        {
            std::unique_lock l(c->queue_lock);
            while (c->queue.empty() && c->alive.load(std::memory_order_relaxed))
                c->wake.wait_for(l, std::chrono::milliseconds(500));
            if (!c->queue.empty()) {
                o = std::move(c->queue.front());
                c->queue.pop_front();
            }
        }
        if (!o) continue;
        bool ok = false;
        if (const auto* t = std::get_if<Text>(&*o)) ok = frame(fd, 1, t->text);
        else if (const auto* b = std::get_if<Binary>(&*o)) ok = frame(fd, 2, b->bytes);
        else if (const auto* p = std::get_if<Pong>(&*o)) ok = frame(fd, 10, p->bytes);
        if (!ok) c->alive.store(false, std::memory_order_relaxed);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace

void send(Hub& h, std::uint32_t id, Out o) {
    std::lock_guard l(h.conns_lock);
    for (const auto& c : h.conns) {
        if (c->id != id || !c->alive.load(std::memory_order_relaxed)) continue;
        {
            std::lock_guard q(c->queue_lock);
            if (is_state(o)) std::erase_if(c->queue, is_state);
            else if (is_replaceable(o)) std::erase_if(c->queue, is_replaceable);
            c->queue.push_back(std::move(o));
        }
        c->wake.notify_one();
        return;
    }
}

void websocket(Hub& h, int fd) {
    auto c = std::make_shared<Conn>();
    c->id = h.next_id.fetch_add(1, std::memory_order_relaxed);
    c->peer = peer_of(fd);
    c->queue.push_back(Text{"{\"t\":\"you\",\"id\":" + std::to_string(c->id) +
                            ",\"udp\":" + std::to_string(h.port.load(std::memory_order_relaxed)) + "}"});
    {
        std::lock_guard l(h.conns_lock);
        h.conns.push_back(c);
    }
    h.to_inbox(c->id, "{\"t\":\"hello\"}");
    const int wfd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool writer = wfd >= 0;
    if (writer) {
        try {
            std::thread([c, wfd] {
                name_thread("remote-write");
                write_loop(c, wfd);
            }).detach();
        } catch (...) {
            ::close(wfd);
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
            if (read_frame(read, f) != FrameRead::Ok) break;
            if (f.opcode == 8) break;
            if (f.opcode == 9) {
                c->push(Pong{std::move(f.payload)});
            } else if (f.opcode == 1) {
                const std::string text = lossy_utf8(f.payload);
                if (const auto s = numbered(text)) deliver(h, *c, *s, text);
                else if (!fast(h, *c, text)) h.to_inbox(c->id, text);
            }
        }
    }
    c->alive.store(false, std::memory_order_relaxed);
    c->wake.notify_all();
    std::vector<std::pair<std::uint64_t, std::uint8_t>> held;
    {
        std::lock_guard l(c->held_lock);
        held.swap(c->held);
    }
    for (const auto& [track, note] : held) {
        midi::Ev off;
        off.kind = midi::NOTE_OFF;
        off.d1 = note;
        to_engine_or_patch(h, *c, track, off);
    }
    h.to_inbox(c->id, "{\"t\":\"bye\"}");
}

}  // namespace remote
