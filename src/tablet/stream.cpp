#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <thread>

#include "tablet/server.hpp"

namespace remote::stream {

namespace {

void le(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (i * 8)) & 0xFF));
}

std::uint32_t next(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Whether the client closed its side or the connection broke. A listener
// sends nothing after its request; bytes it sends anyway are read and
// dropped, so that they do not wake every look again.
bool gone(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return true;
    char junk[512];
    const ssize_t r = ::recv(fd, junk, sizeof junk, MSG_DONTWAIT);
    return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

std::int16_t sample16(float v, std::uint32_t& rng) {
    const std::uint32_t r1 = next(rng), r2 = next(rng);
    const double d = double(r1 >> 8) / 16777216.0 - double(r2 >> 8) / 16777216.0;
    if (std::isnan(v)) return 0;
    const double y = std::round(double(std::clamp(v, -1.0f, 1.0f)) * 32767.0 + d);
    return std::int16_t(std::clamp(y, -32768.0, 32767.0));
}

void serve(int fd, std::shared_ptr<Tap> tap) {
    const int one = 1, buf = 24576;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    const std::uint32_t rate = tap->sample_rate.load(std::memory_order_relaxed);
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: no-cache, no-store\r\n"
        "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\nTDLA";
    le(head, 1, 4);
    le(head, rate, 4);
    le(head, 2, 2);
    le(head, 16, 2);
    // The stream counts as listening, and starts at the frame the studio
    // plays next, once its head is out.
    if (send_all(fd, head.data(), head.size())) {
        tap->listeners.fetch_add(1);
        const std::uint64_t start = tap->written.load(std::memory_order_acquire);
        std::uint64_t read = start;
        std::uint32_t rng = rate ^ 0x9E3779B9u;
        std::string packet;
        packet.reserve(10 + 4 * 128);
        const std::size_t mask = engine::RING_FRAMES - 1;
        for (bool ok = true; ok;) {
            const std::uint64_t pos = tap->written.load(std::memory_order_acquire);
            if (read > pos) read = pos;
            if (pos - read > 4800) read = pos - 128;
            if (read == pos) {
                // While the studio plays nothing no send would fail, so a
                // client that left is looked for on the socket itself.
                if (gone(fd)) break;
                std::this_thread::sleep_for(std::chrono::microseconds(700));
                continue;
            }
            while (ok && read < pos) {
                const std::uint64_t n = std::min<std::uint64_t>(pos - read, 128);
                packet.clear();
                le(packet, n, 2);
                le(packet, read - start, 8);
                for (std::uint64_t k = 0; k < n; ++k) {
                    const std::size_t at = std::size_t((read + k) & mask);
                    const float l = std::atomic_ref<float>(tap->left[at]).load(std::memory_order_relaxed);
                    const float r = std::atomic_ref<float>(tap->right[at]).load(std::memory_order_relaxed);
                    le(packet, std::uint16_t(sample16(l, rng)), 2);
                    le(packet, std::uint16_t(sample16(r, rng)), 2);
                }
                ok = send_all(fd, packet.data(), packet.size());
                read += n;
            }
        }
        tap->listeners.fetch_sub(1);
    }
    tap.reset();
    ::close(fd);
}

}  // namespace remote::stream
