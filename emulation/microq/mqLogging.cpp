#include "microq/mqLogging.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "baseLib/logging.hpp"

namespace baseLib::logging {

std::string buildOutfilename() { return Logging::buildOutfilename(); }

// Declared in the order they are needed; the stopper comes last, so that it
// is destroyed first and ends the writer while the rest still exists.
static std::mutex g_logMutex;
static LogFunc g_logFunc;  // empty: the default function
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
    while (true) {
        std::vector<std::string> lines;
        bool stopping = false;
        {
            std::lock_guard lock(g_logMutex);
            lines.swap(g_pendingLogs);
            stopping = g_loggerStop;
        }
        for (const auto& l : lines) {
            std::fwrite(l.data(), 1, l.size(), file);
            std::fputc('\n', file);
        }
        std::fflush(file);
        if (stopping) break;
        // this writer polls: with nothing written it looks again in 500 ms
        if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::fclose(file);
}

struct LoggerStopper {
    ~LoggerStopper() {
        {
            std::lock_guard lock(g_logMutex);
            g_loggerStop = true;
        }
        if (g_logger && g_logger->joinable()) g_logger->join();
    }
};

}  // namespace

static LoggerStopper g_loggerStopper;

void defaultLogToConsole(const std::string& line) {
    // one write, so that lines of several threads never interleave
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
}

void logToConsole(const std::string& line) {
    LogFunc f;
    {
        std::lock_guard lock(g_logMutex);
        f = g_logFunc;
    }
    if (f)
        f(line);
    else
        defaultLogToConsole(line);
}

void setLogFunc(LogFunc func) {
    std::lock_guard lock(g_logMutex);
    g_logFunc = std::move(func);
}

void logToFile(const std::string& line) {
    std::lock_guard lock(g_logMutex);
    // after the stop no writer is started again
    if (g_loggerFailed || g_loggerStop) return;
    g_pendingLogs.push_back(line);
    if (g_logger) return;
    try {
        g_logger = std::make_unique<std::thread>(writeLogFile);
    } catch (const std::system_error&) {
        // the line stays queued for the next call's try
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    }
}

}  // namespace baseLib::logging
