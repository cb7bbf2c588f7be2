// Log lines of the DSP core. A host program may route them; by default they
// go to standard error. Every line starts with the reporting function's name
// and source line, "function@line: message"; DSP56K_LOG builds that prefix.
// Any thread: a line is formatted (allocating) and handed to the sink under a
// lock, so the sink sees one line at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace dsp56k
{
    using LogFunction = std::function<void(const std::string&)>;

    // Replaces the log sink; an empty function restores the default.
    void setLogFunction(LogFunction f);
    // Hands "function@line: message" to the sink; callers write DSP56K_LOG.
    void logLine(const char* function, int line, const std::string& message);
    // The file log: traces and register dumps. By default it goes where logLine goes.
    void setFileLogFunction(LogFunction f);
    void logToFile(const std::string& text);

    // Six zero-filled lower-case hexadecimal digits.
    std::string hex6(uint32_t v);
}

// Logs a message with the name and source line of the function it is written in.
#define DSP56K_LOG(message) ::dsp56k::logLine(__func__, __LINE__, (message))
