#include "baseLib/logging.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace Logging {
namespace {

std::mutex& funcMutex() {
    static std::mutex m;
    return m;
}

LogFunc& currentFunc() {
    static LogFunc f;
    return f;
}

// The log file's name: the local time when the library was loaded.
std::string buildOutFileName() {
    char name[128];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(name, sizeof(name), "%Y-%m-%d-%H-%M-%S", &tm);
    return std::string(name) + ".log";
}
const std::string& outFileName() {
    static const std::string name = buildOutFileName();
    return name;
}
// Named when the library is loaded, whoever logs first.
[[maybe_unused]] const bool g_named = (outFileName(), true);

// Writer of the log file: entries are queued and written on a thread of its
// own so that no caller waits for the disk.
class FileLogger {
public:
    ~FileLogger() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void add(const std::string& line) {
        std::lock_guard lock(mutex_);
        pending_.push_back(line);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "thread constructor failed");
            }
        }
        cv_.notify_one();
    }

private:
    void run() {
        const std::string& fileName = outFileName();

        std::unique_lock lock(mutex_);
        while (true) {
            cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_ || !pending_.empty(); });
            std::deque<std::string> lines;
            lines.swap(pending_);
            const bool stopping = stop_;
            lock.unlock();
            if (!lines.empty()) {
                if (FILE* f = std::fopen(fileName.c_str(), "ab")) {
                    for (const auto& l : lines) {
                        std::fwrite(l.data(), 1, l.size(), f);
                        std::fputc('\n', f);
                    }
                    std::fclose(f);
                }
            }
            lock.lock();
            if (stopping && pending_.empty()) return;
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> pending_;
    std::thread thread_;
    bool stop_ = false;
};

}  // namespace

void g_defaultLogToConsole(const std::string& line) {
    // one write, so that lines of several threads never interleave
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
}

void g_logToConsole(const std::string& line) {
    LogFunc f;
    {
        std::lock_guard lock(funcMutex());
        f = currentFunc();
    }
    if (f)
        f(line);
    else
        g_defaultLogToConsole(line);
}

void setLogFunc(LogFunc func) {
    std::lock_guard lock(funcMutex());
    currentFunc() = std::move(func);
}

void g_logToFile(const std::string& line) {
    static FileLogger logger;
    logger.add(line);
}

}  // namespace Logging
