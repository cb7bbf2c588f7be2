#include "baseLib/logging.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Logging {

// The console sink. It may be replaced while other threads log, so it is read
// and written under a lock of its own.
static std::mutex g_logFuncMutex;
static LogFunc g_logFunc = g_defaultLogToConsole;

std::string buildOutfilename() {
    char name[128];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    if (std::strftime(name, sizeof(name), "%Y-%m-%d-%H-%M-%S", &tm) == 0) name[0] = 0;
    return std::string(name) + ".log";
}

// The file log: lines are queued under g_logMutex and written by a thread of
// their own, so that no caller waits for the disk. The globals are declared in
// the order they are needed; g_loggerStopper comes last, so that it is
// destroyed first and stops the writer while the rest still exists.
static std::mutex g_logMutex;
static std::condition_variable g_logCv;
static const std::string g_outfilename = buildOutfilename();  // named when the library is loaded
static std::unique_ptr<std::thread> g_logger;
static std::vector<std::string> g_pendingLogs;
static bool g_loggerStop = false;
// The file could not be opened: lines are dropped
// instead of piling up unwritten.
static bool g_loggerFailed = false;

namespace {

void writeLogFile() {
    FILE* file = std::fopen(g_outfilename.c_str(), "ab");
    if (!file) {
        std::lock_guard lock(g_logMutex);
        g_loggerFailed = true;
        g_pendingLogs.clear();
        return;
    }
    std::unique_lock lock(g_logMutex);
    while (true) {
        g_logCv.wait_for(lock, std::chrono::milliseconds(500),
                         [] { return g_loggerStop || !g_pendingLogs.empty(); });
        std::vector<std::string> lines;
        lines.swap(g_pendingLogs);
        const bool stopping = g_loggerStop;
        lock.unlock();
        for (const auto& l : lines) {
            std::fwrite(l.data(), 1, l.size(), file);
            std::fputc('\n', file);
        }
        std::fflush(file);
        if (stopping) break;
        lock.lock();
    }
    std::fclose(file);
}

}  // namespace

class LoggerStopper {
public:
    ~LoggerStopper() {
        {
            std::lock_guard lock(g_logMutex);
            g_loggerStop = true;
        }
        g_logCv.notify_all();
        if (g_logger && g_logger->joinable()) g_logger->join();
    }
};
static LoggerStopper g_loggerStopper;

void g_defaultLogToConsole(const std::string& line) {
    // one write, so that lines of several threads never interleave
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
}

void g_logToConsole(const std::string& line) {
    LogFunc f;
    {
        std::lock_guard lock(g_logFuncMutex);
        f = g_logFunc;
    }
    // empty only while the library's statics are not yet made
    if (f)
        f(line);
    else
        g_defaultLogToConsole(line);
}

void setLogFunc(LogFunc func) {
    std::lock_guard lock(g_logFuncMutex);
    g_logFunc = func ? std::move(func) : LogFunc(g_defaultLogToConsole);
}

void g_logToFile(const std::string& line) {
    std::lock_guard lock(g_logMutex);
    // after the stop no writer is started again
    if (g_loggerFailed || g_loggerStop) return;
    g_pendingLogs.push_back(line);
    if (!g_logger) {
        try {
            g_logger = std::make_unique<std::thread>(writeLogFile);
        } catch (const std::system_error&) {
            // the line stays queued for the next call's try
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread constructor failed");
        }
    }
    g_logCv.notify_one();
}

}  // namespace Logging
