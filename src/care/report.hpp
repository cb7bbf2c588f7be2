// What a problem report says about the program's trouble: the crash log read
// back into events, thread samples condensed to their heaviest call path,
// stable signatures, and texts with the user's name taken out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct Event {
    std::string stamp;    // "YYYY-MM-DD HH:MM:SS" or empty
    std::string version;  // without its leading "v"
    std::string sig;      // "S-" and eight hexadecimal digits
    std::vector<std::string> frames;
    std::string message;  // at most 300 characters
    std::optional<std::string> sample;
    std::string kind;     // "panic", "hang" or "slow"
    bool operator==(const Event&) const = default;
};

// crash.log in the log folder; empty when it cannot be read.
std::string read_log();
// The panics, hangs and slow-frame notices of a log, oldest first. Reads the
// sample files the hang and slow entries name (under `log_dir` or absolute).
std::vector<Event> events(std::string_view log_text, std::string_view log_dir);

// The frames of the heaviest call path of the first thread of a sample, root first.
std::vector<std::string> heaviest_path(std::string_view sample_text);
// The leaf of the heaviest path, then the program's own frames towards the root (at most 6).
std::vector<std::string> sample_frames(std::string_view sample_text);
// True when the path shows the GUI thread only waiting (in a modal loop, or
// idle in the window system's event wait with none of our code below it).
bool not_a_hang(const std::vector<std::string>& path);

// Trims, drops a trailing "::h" + 16 hexadecimal digits, unescapes symbol escapes.
std::string clean(std::string_view frame);
// A frame of the program's own code (its namespaces), the diagnostics excepted.
bool own(std::string_view frame);
// "S-" + FNV-1a (32 bits) of kind + "|" + frames joined by "|".
std::string make_sig(std::string_view kind, const std::vector<std::string>& frames);
// Replaces the home folder by "~", and "/home/<name>" or "/Users/<name>" by "~".
std::string redact(std::string_view text, std::string_view home);
// Runs a program with arguments (no shell), returns its trimmed standard output;
// empty when it cannot run.
std::string cmd(const std::string& program, const std::vector<std::string>& args);
// The four bytes of a code as printable characters, "?" for the others.
std::string fourcc(std::uint32_t code);
// The file name of the running program ("tundrel").
std::string exe_name();

}  // namespace report
