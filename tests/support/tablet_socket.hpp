// A tablet of the tests on the loopback address: a TCP connection to the
// remote's server, its WebSocket handshake with the example key of RFC 6455,
// masked text frames out and the studio's frames in.
//
// Test thread only; blocking reads bounded by a five-second receive timeout.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tablet/server.hpp"
#include "tablet/wire.hpp"

namespace tablet_socket {

// A TCP connection to the studio on the loopback network, from `from` (an
// address of the loopback network, bound first) when given.
inline int connect_to(std::uint16_t port, const char* from = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from != nullptr) {
        sockaddr_in src{};
        src.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &src.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src), 0) << from;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

inline void put(int fd, std::string_view s) { ASSERT_TRUE(remote::send_all(fd, s.data(), s.size())); }

inline std::string get(std::string_view target, std::string_view headers = "") {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" + std::string(headers) + "\r\n";
}

// A WebSocket client: frames of any shape, masked or not.
struct Client {
    int fd = -1;
    explicit Client(std::uint16_t port, const std::string& code = "4821") {
        fd = connect_to(port);
        put(fd, get("/ws?k=" + code, "Upgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"));
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n") && ::recv(fd, &c, 1, 0) == 1) head.push_back(c);
        EXPECT_EQ(head, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    }
    ~Client() { ::close(fd); }
    Client(const Client&) = delete;
    static std::string raw(std::uint8_t op, std::string_view payload, bool mask, bool fin = true) {
        std::string f = remote::frame_header(op, payload.size());
        if (!fin) f[0] = char(f[0] & 0x7F);
        const std::uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
        if (mask) {
            f[1] = char(f[1] | 0x80);
            f.append(reinterpret_cast<const char*>(key), 4);
        }
        for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(mask ? char(payload[i] ^ key[i % 4]) : payload[i]);
        return f;
    }
    void text(std::string_view s) { put(fd, raw(1, s, true)); }
    bool read_exact(std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t got = ::recv(fd, p, n, 0);
            if (got <= 0) return false;
            p += got, n -= std::size_t(got);
        }
        return true;
    }
    // The next frame from the studio, or none when the connection ended.
    std::optional<remote::Frame> next() {
        remote::Frame f;
        const remote::ReadExact r = [this](std::uint8_t* p, std::size_t n) { return read_exact(p, n); };
        if (remote::read_frame(r, f) != remote::FrameRead::Ok) return std::nullopt;
        return f;
    }
    // The same without the size cap of the studio's own reader (a browser
    // takes messages of any size), for the studio's larger binary messages.
    std::optional<remote::Frame> next_any() {
        std::uint8_t head[2];
        if (!read_exact(head, 2)) return std::nullopt;
        remote::Frame f;
        f.fin = (head[0] & 0x80) != 0;
        f.opcode = head[0] & 0x0F;
        std::uint64_t n = head[1] & 0x7F;
        if (n >= 126) {
            std::uint8_t ext[8];
            const std::size_t k = n == 126 ? 2 : 8;
            if (!read_exact(ext, k)) return std::nullopt;
            n = 0;
            for (std::size_t i = 0; i < k; ++i) n = n << 8 | ext[i];
        }
        f.payload.resize(n);
        if (!read_exact(reinterpret_cast<std::uint8_t*>(f.payload.data()), n)) return std::nullopt;
        return f;
    }
};

}  // namespace tablet_socket
