/*
 * Formats log lines and passes them to one of two replaceable sinks, each behind its own mutex;
 * file text with no sink set falls through to the line log.
 */
#include "dsp56300/logging.h"

#include <cstdio>
#include <mutex>

namespace dsp56k
{
    namespace
    {
        std::mutex g_logMutex;
        LogFunction g_log;
        std::mutex g_fileLogMutex;
        LogFunction g_fileLog;

        // Hands one finished line to the sink as it is.
        void writeLine(const std::string& line)
        {
            // Held while the sink runs and not recursive, so a sink must not log a line or replace
            // itself.
            std::lock_guard lock(g_logMutex);
            if (g_log)
                g_log(line);
            else
                std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    void setFileLogFunction(LogFunction f)
    {
        std::lock_guard lock(g_fileLogMutex);
        g_fileLog = std::move(f);
    }

    void logToFile(const std::string& text)
    {
        {
            std::lock_guard lock(g_fileLogMutex);
            if (g_fileLog)
            {
                g_fileLog(text);
                return;
            }
        }
        writeLine(text);
    }

    void setLogFunction(LogFunction f)
    {
        // Waits out a running sink call, so the old sink is not called after this returns.
        std::lock_guard lock(g_logMutex);
        g_log = std::move(f);
    }

    void logLine(const char* function, int line, const std::string& message)
    {
        writeLine(std::string(function) + "@" + std::to_string(line) + ": " + message);
    }

    std::string hex6(uint32_t v)
    {
        char buf[16];
        // The mask keeps 24 bits: 0x1234567 gives 234567, where the width alone would let seven
        // digits through.
        std::snprintf(buf, sizeof(buf), "%06x", v & 0xFFFFFF);
        return buf;
    }
}
