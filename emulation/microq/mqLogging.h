// The microQ library's second log, of the same design as the emulators'
// `Logging` but with its own sink and file: the microQ DSP wrapper reports
// its boot through it. Console lines go to the installed function or, by
// default, to standard output; file lines are queued and written by a writer
// thread that polls the queue.
// Thread rule: any thread; the sink is read under a lock and called outside
// it. Logging allocates.
#pragma once

#include <functional>
#include <string>

namespace baseLib::logging {

using LogFunc = std::function<void(const std::string&)>;

// Writes the line and one line end to standard output in one write.
void defaultLogToConsole(const std::string& line);
// Hands the line to the installed function (the default one until set).
void logToConsole(const std::string& line);
// Installs the console function; an empty function restores the default.
void setLogFunc(LogFunc func);
// Queues the line for the log file; the first call starts the writer.
void logToFile(const std::string& line);
// The log file's name from the current local time, "%Y-%m-%d-%H-%M-%S.log".
std::string buildOutfilename();

}  // namespace baseLib::logging
