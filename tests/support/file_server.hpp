// A small HTTP server of a test's own on 127.0.0.1 that serves files from
// memory, one request at a time: each path answers with its status and body
// (404 for paths it does not hold), and may promise more bytes than it
// sends, to cut a transfer short, or send no length and go on for as long
// as the client reads.
// Thread rule: it serves on a thread of its own, which the test's thread
// starts and stops.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "loopback.hpp"

namespace testsupport {

class FileServer {
public:
    struct File {
        int status = 200;
        std::string body;
        std::size_t promised = 0;  // Content-Length sent; 0: the body's size
        std::size_t piece = 0;     // > 0: the body goes out in pieces of this size ...
        int pause_ms = 0;          // ... with this pause before each
        bool no_length = false;    // no Content-Length: the body ends when the connection closes
        std::size_t repeat = 1;    // the body sent this many times over (until the client goes)
    };

    FileServer() {
        fd_ = listen_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~FileServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    void put(const std::string& path, File f) {
        std::lock_guard l(lock_);
        files_[path] = std::move(f);
    }
    void put(const std::string& path, std::string body) { put(path, File{200, std::move(body), 0}); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

private:
    void serve() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;  // shut down
            std::string req;
            char b[4096];
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, b, sizeof b, 0);
                if (n <= 0) break;
                req.append(b, static_cast<std::size_t>(n));
            }
            const std::size_t sp = req.find(' '), sp2 = req.find(' ', sp + 1);
            const std::string path = sp == std::string::npos ? "" : req.substr(sp + 1, sp2 - sp - 1);
            File f{404, "not found", 0};
            {
                std::lock_guard l(lock_);
                if (auto it = files_.find(path); it != files_.end()) f = it->second;
            }
            const std::size_t length = f.promised ? f.promised : f.body.size();
            const std::string head = "HTTP/1.1 " + std::to_string(f.status) + (f.status == 200 ? " OK" : " Error") +
                                     (f.no_length ? std::string() : "\r\nContent-Length: " + std::to_string(length)) +
                                     "\r\nConnection: close\r\n\r\n";
            bool open = send_all(c, head);
            const std::size_t piece = f.piece ? f.piece : f.body.size();
            for (std::size_t round = 0; open && round < f.repeat; ++round)
                for (std::size_t at = 0; open && at < f.body.size(); at += piece) {
                    if (f.pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.pause_ms));
                    open = send_all(c, std::string_view(f.body).substr(at, piece));
                }
            ::close(c);
        }
    }
    static bool send_all(int c, std::string_view data) {
        for (std::size_t done = 0; done < data.size();) {
            const ssize_t n = ::send(c, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    int fd_ = -1;
    int port_ = 0;
    std::mutex lock_;
    std::map<std::string, File> files_;
    std::thread thread_;
};

}  // namespace testsupport
