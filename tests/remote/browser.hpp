// Chromium without a window for the tablet page's tests, driven over its
// debugging pipe (the DevTools protocol: JSON texts ended by a NUL byte on
// file descriptors 3 and 4 of the browser). One page at a time is open and
// attached; calls wait for their answer with a deadline.
//
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/value.hpp"
#include "tablet/pump.hpp"
#include "tablet/server.hpp"
#include "tablet/wire.hpp"

extern char** environ;

namespace tabletest {

class Browser {
public:
    // The browser's program on the search path, or none.
    static std::optional<std::string> find() {
        const char* path = std::getenv("PATH");
        std::string all = path ? path : "/usr/bin";
        for (std::size_t at = 0; at <= all.size();) {
            const std::size_t end = std::min(all.find(':', at), all.size());
            for (const char* name : {"chromium", "chromium-browser"}) {
                const std::filesystem::path p = std::filesystem::path(all.substr(at, end - at)) / name;
                if (::access(p.c_str(), X_OK) == 0) return p.string();
            }
            at = end + 1;
        }
        return std::nullopt;
    }

    // Starts the browser with its profile in `dir`; false when it could not be started.
    bool start(const std::string& exe, const std::filesystem::path& dir, int width, int height) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
        // Above the browser's own numbers, so that moving them to 3 and 4 never meets itself.
        for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) {
            const int high = ::fcntl(*fd, F_DUPFD_CLOEXEC, 10);
            ::close(*fd);
            *fd = high;
        }
        const std::string profile = "--user-data-dir=" + (dir / "chromium").string();
        const std::string size = "--window-size=" + std::to_string(width) + "," + std::to_string(height);
        std::vector<std::string> args = {exe, "--headless", "--remote-debugging-pipe", "--no-sandbox", "--no-first-run",
                                         "--no-default-browser-check", "--disable-extensions", "--mute-audio",
                                         "--disable-background-networking", "--disable-component-update",
                                         "--disable-dev-shm-usage", "--hide-scrollbars", profile, size, "about:blank"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 3);
        posix_spawn_file_actions_adddup2(&fa, out[1], 4);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t at;
        posix_spawnattr_init(&at);
        posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&at, 0);
        const int err = ::posix_spawn(&pid_, exe.c_str(), &fa, &at, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&at);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
        if (err != 0) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    ~Browser() {
        if (to_ >= 0) ::close(to_);
        if (pid_ > 0) {
            // The browser and the processes it started are one group, ended together.
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (from_ >= 0) ::close(from_);
    }

    bool running() const { return pid_ > 0; }

    // Opens a page at `url` in a browser context of its own (nothing stored
    // yet), closing the page opened before; false when the browser does not answer.
    bool open(const std::string& url) {
        if (!context_.empty()) call("Target.disposeBrowserContext", "{\"browserContextId\":" + remote::jstr(context_) + "}", false);
        session_.clear();
        context_.clear();
        const auto c = call("Target.createBrowserContext", "{}", false);
        const json::Value* cid = c ? c->find("browserContextId") : nullptr;
        if (cid == nullptr) return false;
        context_ = cid->text;
        const auto t = call("Target.createTarget",
                            "{\"url\":" + remote::jstr(url) + ",\"browserContextId\":" + remote::jstr(context_) + "}", false);
        const json::Value* id = t ? t->find("targetId") : nullptr;
        if (id == nullptr) return false;
        const auto s = call("Target.attachToTarget", "{\"targetId\":" + remote::jstr(id->text) + ",\"flatten\":true}", false);
        const json::Value* sid = s ? s->find("sessionId") : nullptr;
        if (sid == nullptr) return false;
        session_ = sid->text;
        errors_.clear();
        return call("Runtime.enable", "{}").has_value();
    }

    // The script errors and console errors of the open page so far.
    const std::vector<std::string>& errors() const { return errors_; }

    // The result of a command, none on an error or after the deadline.
    std::optional<json::Value> call(const std::string& method, const std::string& params, bool in_page = true) {
        const int id = post(method, params, in_page);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const auto m = read_message(until);
            if (!m) return std::nullopt;
            const json::Value* mid = m->find("id");
            if (mid == nullptr) {
                note_error(*m);
                continue;
            }
            if (mid->text != std::to_string(id)) continue;
            if (const json::Value* r = m->find("result")) return *r;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // A script's value in the page, as JSON text ("undefined" when it has none or failed).
    std::string eval(const std::string& script) {
        const auto r = call("Runtime.evaluate", "{\"expression\":" + remote::jstr("JSON.stringify(" + script + ")") +
                                                    ",\"returnByValue\":true}");
        const json::Value* res = r ? r->find("result") : nullptr;
        const json::Value* v = res ? res->find("value") : nullptr;
        return v != nullptr && v->kind == json::Value::Kind::String ? v->text : "undefined";
    }

    // A mouse event at a point of the page: "mousePressed", "mouseMoved" or
    // "mouseReleased"; `clicks` 2 makes a press and release a double click.
    void mouse(const char* type, double x, double y, int clicks = 1) {
        call("Input.dispatchMouseEvent", std::string("{\"type\":\"") + type + "\",\"x\":" + remote::plain_number(x) +
                                             ",\"y\":" + remote::plain_number(y) +
                                             ",\"button\":\"left\",\"buttons\":" + (type[5] == 'R' ? "0" : "1") +
                                             ",\"clickCount\":" + std::to_string(clicks) + "}");
    }
    void tap(double x, double y) {
        mouse("mousePressed", x, y);
        mouse("mouseReleased", x, y);
    }

private:
    int post(const std::string& method, const std::string& params, bool in_page) {
        const int id = next_++;
        std::string m = "{\"id\":" + std::to_string(id) + ",\"method\":" + remote::jstr(method) + ",\"params\":" + params;
        if (in_page && !session_.empty()) m += ",\"sessionId\":" + remote::jstr(session_);
        m += "}";
        m.push_back('\0');
        for (std::size_t at = 0; at < m.size();) {
            const ssize_t w = ::write(to_, m.data() + at, m.size() - at);
            if (w <= 0) break;
            at += std::size_t(w);
        }
        return id;
    }
    void note_error(const json::Value& m) {
        const json::Value* method = m.find("method");
        const json::Value* params = m.find("params");
        if (method == nullptr || params == nullptr) return;
        if (method->text == "Runtime.exceptionThrown") {
            const json::Value* d = params->find("exceptionDetails");
            const json::Value* e = d ? d->find("exception") : nullptr;
            const json::Value* text = e ? e->find("description") : d ? d->find("text") : nullptr;
            errors_.push_back(text ? text->text : "an exception");
        } else if (method->text == "Runtime.consoleAPICalled") {
            const json::Value* type = params->find("type");
            if (type == nullptr || type->text != "error") return;
            std::string text = "console.error:";
            if (const json::Value* args = params->find("args"))
                for (const auto& a : args->items)
                    if (const json::Value* d = a.find("description") ? a.find("description") : a.find("value")) text += " " + d->text;
            errors_.push_back(text);
        }
    }
    std::optional<json::Value> read_message(std::chrono::steady_clock::time_point until) {
        for (;;) {
            if (const auto z = buf_.find('\0'); z != std::string::npos) {
                const std::string text = buf_.substr(0, z);
                buf_.erase(0, z + 1);
                if (auto v = remote::parse_json(text)) return v;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, std::size_t(n));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int next_ = 1;
    std::string buf_, session_, context_;
    std::vector<std::string> errors_;
};

// Runs the studio's `frame` until the page's script gives `want`, 2 ms
// apart, at most 15,000 times; a failure names the script and its last value.
inline bool until(Browser& b, const std::function<void()>& frame, const std::string& script, const std::string& want = "true") {
    // the bound only keeps a hang from running forever: a loaded machine's
    // browser may take seconds to answer
    for (int i = 0; i < 15000; ++i) {
        frame();
        if (b.eval(script) == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << script << " never gave " << want << " (last " << b.eval(script) << ")";
    return false;
}

}  // namespace tabletest
