// Log lines of the DSP core. A host program may route them; by default they
// go to standard error.
// Any thread: a line is formatted (allocating) and handed to the sink under a
// lock, so the sink sees one line at a time.
#pragma once
#include <functional>
#include <string>

namespace dsp56k
{
    using LogFunction = std::function<void(const std::string&)>;

    // Replaces the log sink; an empty function restores the default.
    void setLogFunction(LogFunction f);
    void logLine(const std::string& line);
    // The file log: traces and register dumps. By default it goes where logLine goes.
    void setFileLogFunction(LogFunction f);
    void logToFile(const std::string& text);

    // Six zero-filled lower-case hexadecimal digits.
    std::string hex6(uint32_t v);
}
