// The emulator libraries' log, to the console (or a function the host
// installs) and to a file. Any thread: the console function is read under a
// lock and called outside it; file lines are queued for a writer thread of
// their own. Logging allocates.
#pragma once

#include <functional>
#include <sstream>
#include <string>

// Console and file log of the emulator libraries. Callers build each line as
// "function@line: message".
namespace Logging {

using LogFunc = std::function<void(const std::string&)>;

void g_defaultLogToConsole(const std::string& line);
void g_logToConsole(const std::string& line);
void g_logToFile(const std::string& line);

// Installs the console log function; an empty function restores the default.
void setLogFunc(LogFunc func);

// The log file's name from the current local time: "%Y-%m-%d-%H-%M-%S.log",
// relative to the working directory. The file log takes it once, when the
// library is loaded.
std::string buildOutfilename();

}  // namespace Logging

#define LOG(ss)                                                                                   \
    do {                                                                                          \
        std::stringstream _logss;                                                                 \
        _logss << __func__ << "@" << __LINE__ << ": " << ss;                                      \
        Logging::g_logToConsole(_logss.str());                                                    \
    } while (false)
