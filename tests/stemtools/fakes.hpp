// Test doubles for the stem tools: a scratch folder, executable scripts that
// stand in for the outside tools, WAV files of known tones, zip archives
// written byte by byte (so that they may hold what a hostile archive holds),
// and a small HTTP server on 127.0.0.1 that serves files from memory.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "edit/session.hpp"

namespace fakes {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& tag = {}) {
        dir = fs::temp_directory_path() / ("tdl-stems-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
};

inline void script(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

inline void text(const fs::path& p, const std::string& t) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << t;
}

// A stereo tone of `seconds` at 48000 Hz.
inline void tone(const fs::path& p, double hz, double amp, double seconds = 1.0) {
    const auto n = static_cast<std::size_t>(48000 * seconds);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * i / 48000.0));
    fs::create_directories(p.parent_path());
    ASSERT_EQ(app::write_wav_float(p.string(), {x, x}, 48000), "");
}

inline std::uint32_t crc32(const std::string& d) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : d) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

struct Entry {
    std::string name;
    std::string data;  // the link's target for a link
    bool link = false;
};

// A zip archive of stored (uncompressed) entries; names ending in "/" are folders.
inline std::string zip(const std::vector<Entry>& entries) {
    std::string out, central;
    const auto u16 = [](std::string& s, std::uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const Entry& e : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(e.data);
        const bool dir = !e.name.empty() && e.name.back() == '/';
        const std::uint32_t mode = e.link ? 0120777 : dir ? 040755 : 0100644;
        u32(out, 0x04034b50);
        u16(out, 10);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, static_cast<std::uint32_t>(e.data.size()));
        u32(out, static_cast<std::uint32_t>(e.data.size()));
        u16(out, static_cast<std::uint32_t>(e.name.size()));
        u16(out, 0);
        out += e.name;
        out += e.data;
        u32(central, 0x02014b50);
        u16(central, (3u << 8) | 20u);
        u16(central, 10);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, static_cast<std::uint32_t>(e.data.size()));
        u32(central, static_cast<std::uint32_t>(e.data.size()));
        u16(central, static_cast<std::uint32_t>(e.name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, mode << 16);
        u32(central, offset);
        central += e.name;
    }
    const std::uint32_t cd_at = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size()));
    u32(out, cd_at);
    u16(out, 0);
    return out;
}

// Serves GET requests for the files it holds; 404 for anything else.
class Server {
public:
    Server() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Server() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void put(const std::string& path, std::string body) {
        std::lock_guard lock(lock_);
        files_[path] = std::move(body);
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string req;
            char buf[1024];
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            const auto sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
            const std::string path = sp1 == std::string::npos ? "" : req.substr(sp1 + 1, sp2 - sp1 - 1);
            std::string body, head;
            {
                std::lock_guard lock(lock_);
                auto it = files_.find(path);
                if (it != files_.end()) {
                    body = it->second;
                    head = "HTTP/1.1 200 OK\r\n";
                } else {
                    body = "not found";
                    head = "HTTP/1.1 404 Not Found\r\n";
                }
            }
            head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
            const std::string all = head + body;
            std::size_t sent = 0;
            while (sent < all.size()) {
                const ssize_t n = ::send(c, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::map<std::string, std::string> files_;
    std::thread thread_;
};

}  // namespace fakes
