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

}  // namespace Logging

#define LOG(ss)                                                                                   \
    do {                                                                                          \
        std::stringstream _logss;                                                                 \
        _logss << __func__ << "@" << __LINE__ << ": " << ss;                                      \
        Logging::g_logToConsole(_logss.str());                                                    \
    } while (false)
