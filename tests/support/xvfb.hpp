// An X server of a test's own (Xvfb on a free display number) for as long
// as it is kept; DISPLAY names it while it runs. `display` stays empty when
// Xvfb could not start. Made and used on the test's thread only.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <optional>
#include "support/env_var.hpp"

extern char** environ;

namespace testsupport {

struct XServer {
    pid_t pid = -1;
    std::string display;
    std::optional<testenv::Scoped> display_env;
    // `screen`: the screen's width, height and depth ("2560x1600x24").
    explicit XServer(const char* screen = "2560x1600x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        ::close(fds[1]);
        char buf[16] = {};
        const ssize_t n = pid > 0 ? ::read(fds[0], buf, sizeof buf - 1) : 0;
        ::close(fds[0]);
        if (n <= 0) return;
        display = ":" + std::to_string(std::atoi(buf));
        display_env.emplace("DISPLAY", display);
    }
    ~XServer() {
        display_env.reset();
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
};

// One server for the whole test program: the plug-in editors keep their
// connection to the display they first opened for as long as the process runs.
inline XServer& shared_xserver() {
    static XServer x;
    return x;
}

inline bool have_xvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

}  // namespace testsupport
