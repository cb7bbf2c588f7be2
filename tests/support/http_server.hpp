// A small HTTP server of a test's own on 127.0.0.1: takes requests one at a
// time, keeps each request's head and body, and answers with the status and
// body the test chose.
// Thread rule: it serves on a thread of its own; the test's thread starts
// and stops it, and reads what it kept under its lock.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback.hpp"

namespace testsupport {

// Records what an HTTP client sends so that a test can examine it afterwards. The constructor
// listens and starts the serving thread, which reads one request per connection, appends it to the
// shared list under the lock and only then answers and closes. The test points its client at
// url(), takes copies with requests() once the client has its answer, and splits form bodies with
// parts().
class HttpServer {
public:
    struct Request {
        std::string head, body;
    };

    HttpServer(int status, std::string answer) : status_(status), answer_(std::move(answer)) {
        fd_ = listen_loopback(port_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        // Set before the shutdown that wakes a blocked accept, so that a thread busy with a
        // request leaves at its loop test. The join waits for that request, so a client must
        // finish or close its connection first.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/report/"; }
    std::vector<Request> requests() {
        std::lock_guard l(lock_);
        return requests_;
    }

    // The parts of a multipart form body in order: (name, content).
    static std::vector<std::pair<std::string, std::string>> parts(const Request& r) {
        std::vector<std::pair<std::string, std::string>> out;
        const std::size_t b = r.head.find("boundary=");
        if (b == std::string::npos) return out;
        // The boundary is taken unquoted up to the end of its header line, or to the end of the
        // head if that line is the last: boundary=abc gives --abc.
        std::string boundary = "--" + r.head.substr(b + 9, r.head.find("\r\n", b) - b - 9);
        std::size_t at = r.body.find(boundary);
        while (at != std::string::npos) {
            const std::size_t start = at + boundary.size();
            if (r.body.compare(start, 2, "--") == 0) break;
            const std::size_t head_end = r.body.find("\r\n\r\n", start);
            // The line break before a delimiter belongs to the delimiter, not to the content. If
            // head_end is npos this finds nothing either.
            const std::size_t next = r.body.find("\r\n" + boundary, head_end);
            if (head_end == std::string::npos || next == std::string::npos) break;
            const std::string head = r.body.substr(start, head_end - start);
            // The first match counts, so name must stand before filename, which ends in the same
            // characters.
            const std::size_t nm = head.find("name=\"");
            const std::string name = head.substr(nm + 6, head.find('"', nm + 6) - nm - 6);
            out.emplace_back(name, r.body.substr(head_end + 4, next - head_end - 4));
            // Steps over the line break onto the dashes of the next delimiter.
            at = next + 2;
        }
        return out;
    }

private:
    void serve() {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            Request r;
            std::string data;
            char b[65536];
            std::size_t head_end = std::string::npos;
            while (head_end == std::string::npos) {
                const ssize_t n = ::read(c, b, sizeof b);
                if (n <= 0) break;
                data.append(b, static_cast<std::size_t>(n));
                head_end = data.find("\r\n\r\n");
            }
            if (head_end != std::string::npos) {
                r.head = data.substr(0, head_end);
                // Body bytes may arrive with the head; they count towards the length below.
                r.body = data.substr(head_end + 4);
                std::size_t length = 0;
                // Both spellings are 16 characters long, the offset of the digits. With neither,
                // length stays 0 and nothing more is read.
                for (const char* key : {"Content-Length: ", "content-length: "})
                    if (const std::size_t at = r.head.find(key); at != std::string::npos)
                        length = std::strtoull(r.head.c_str() + at + 16, nullptr, 10);
                // Such a client may hold its body back until it gets this interim reply.
                if (r.head.find("100-continue") != std::string::npos) {
                    const char go[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    (void)!::write(c, go, sizeof go - 1);
                }
                // A client that closes early leaves a short body, which is still kept.
                while (r.body.size() < length) {
                    const ssize_t n = ::read(c, b, sizeof b);
                    if (n <= 0) break;
                    r.body.append(b, static_cast<std::size_t>(n));
                }
                {
                    // Stored before the answer is written, so a client that has its answer finds
                    // its request here.
                    std::lock_guard l(lock_);
                    requests_.push_back(r);
                }
                const std::string reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: application/json\r\n" +
                                          "Content-Length: " + std::to_string(answer_.size()) +
                                          "\r\nConnection: close\r\n\r\n" + answer_;
                (void)!::write(c, reply.data(), reply.size());
            }
            ::close(c);
        }
    }
    // The status and answer are set before the thread starts and not changed after, so it reads
    // them without the lock.
    int status_;
    std::string answer_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace testsupport
