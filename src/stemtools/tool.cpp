/*
 * Runs one tool and watches it from two threads. A reader thread drains the child's standard error
 * into a shared tail of text, while the calling thread polls for cancel and exit and turns the
 * newest percentage in that tail into progress. Once the child has exited, the same tail supplies
 * the failure message.
 */
#include "stemtools/tool.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "stemtools/process.hpp"

namespace stems {

float last_percent(std::string_view t) {
    std::size_t at = t.size();
    while (at > 0) {
        // Searches backwards so that the newest figure wins: "10% 42%" gives 0.42. A sign without
        // a number, or one after something like "1.2.3", is passed over for the one before it.
        const std::size_t p = t.rfind('%', at - 1);
        if (p == std::string_view::npos) break;
        std::size_t b = p;
        while (b > 0 && ((t[b - 1] >= '0' && t[b - 1] <= '9') || t[b - 1] == '.')) --b;
        const std::string_view run = t.substr(b, p - b);
        const bool digits = std::any_of(run.begin(), run.end(), [](char c) { return c != '.'; });
        if (digits && std::count(run.begin(), run.end(), '.') <= 1) {
            const double v = std::strtod(std::string(run).c_str(), nullptr);
            // Keeps the result in range: "150%" gives 1.
            return static_cast<float>(std::clamp(v / 100.0, 0.0, 1.0));
        }
        // The next search starts before this sign. At position 0 the loop ends, so `at - 1` never
        // wraps.
        at = p;
    }
    return 0.0f;
}

namespace {

// The tail of everything the tool wrote to its standard error.
struct Tail {
    std::mutex lock;
    std::string text;
};

}  // namespace

std::optional<std::string> run_tool(const std::vector<std::string>& command, const fs::path& cwd,
                                    Progress& progress, const std::atomic<bool>& cancel, const std::string& label,
                                    float from, float to, const fs::path& root) {
    // The two cache folders are the ones the install script fills under the same root. The hub
    // library is told to stay offline, and Python to ignore the user's own site packages.
    const std::vector<std::pair<std::string, std::string>> env{{"HF_HOME", (root / "hf").string()},
                                                                {"HF_HUB_OFFLINE", "1"},
                                                                {"TORCH_HOME", (root / "torch").string()},
                                                                {"PYTHONNOUSERSITE", "1"}};
    auto started = spawn(command, cwd.string(), env);
    if (auto* e = std::get_if<std::string>(&started)) return "Could not start Python: " + *e;
    const Child child = std::get<Child>(started);

    // Shared ownership, because a detached reader may still write here after `run_tool` has
    // returned.
    auto tail = std::make_shared<Tail>();
    std::thread reader([fd = child.err, tail] {
        std::string mine;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            append_text(mine, std::string_view(buf, static_cast<std::size_t>(n)));
            // Cutting from over 8000 bytes down to 4000 bounds the memory without trimming on
            // every read.
            if (mine.size() > 8000) keep_tail(mine, 4000);
            std::lock_guard lock(tail->lock);
            tail->text = mine;
        }
        ::close(fd);
    });

    // The progress as the tool last printed it.
    const auto show = [&] {
        // The tool's fraction is mapped into this pass's share of the bar: 50% between 0.03 and
        // 0.72 shows as 0.375.
        float f = 0.0f;
        {
            std::lock_guard lock(tail->lock);
            f = last_percent(tail->text);
        }
        set(progress, label + "\u2026 " + std::to_string(static_cast<int>(std::lround(f * 100.0f))) + "%",
            from + (to - from) * f);
    };
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            // The kill comes first, so the wait that reaps the child is short.
            kill_group(child.pid);
            std::string ignored;
            wait_child(child.pid, ignored);
            reader.detach();  // ends when the killed child's pipe closes
            return std::string("Stopped");
        }
        int status = 0;
        // Returns 0 at once while the child runs, which leads to the display and the sleep below.
        const pid_t r = ::waitpid(child.pid, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            const std::string e = std::strerror(errno);
            reader.detach();
            return e;
        }
        if (r == child.pid) {
            // Waits for the end of the pipe, so the tail holds the tool's last words before they
            // are read.
            reader.join();
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                // what it printed after the last look counts too
                show();
                return std::nullopt;
            }
            std::string text;
            {
                std::lock_guard lock(tail->lock);
                text = tail->text;
            }
            const std::vector<std::string> lines = lines_of(text);
            // The last line without a percent sign is taken as the reason. If "ValueError: bad
            // shape" is followed by " 42%|###", the message ends with the ValueError line.
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                const std::string t = trim(*it);
                if (!t.empty() && t.find('%') == std::string::npos) return label + " failed: " + t;
            }
            return label + " failed";
        }
        show();
        // Sets the pace for the bar and for cancel, which is noticed after about one such pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

}  // namespace stems
