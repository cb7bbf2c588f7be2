// The diagnostic log, the crash hook and the hang watchdog.
//
// One append-only file, "crash.log" in the log folder, collects what later
// explains a failure: crashes with their stack, hang and slow-frame notices
// with a sample of every thread's stack, and short notices of other parts.
// Every entry is written with one write() on a file opened for appending, so
// a crash loses at most the entry being written.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace diag {

inline constexpr const char* VERSION = "v0.9.8";

// The log folder: "logs" in the program's data folder. Not created here.
std::string log_dir();
// Appends "[YYYY-MM-DD HH:MM:SS] v0.9.8 " + message + "\n" to crash.log,
// creating the folder and the file when missing. Never fails loudly.
void log(std::string_view message);
// The entry text that log() writes for `message` at the current local time.
std::string entry(std::string_view message);

// Readable names of mangled nested symbols ("_ZN4diag3log4testE" gives
// "diag::log::test"); other texts come back unchanged.
std::string demangle(std::string_view symbol);
// Replaces the symbol escapes ("$LT$" "<", "$u20$" " ", ".." "::", …).
std::string unescape(std::string_view text);

// Installs the crash hook: uncaught exceptions and std::terminate, and the
// fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), write a "PANIC"
// entry with the thread's name and stack before the previous behaviour runs
// (the terminate message, the default action of the signal). Call once at
// start, before the window opens.
void install_panic_hook();
// A "PANIC" entry, as the crash hook writes, for a failure that ends one
// thread only (the thread caught it and stops; the studio runs on): the
// calling thread's name, "panicked at " + `location`, the message and the
// stack where it was caught. Any thread.
void log_panic(std::string_view location, std::string_view message);

// One stack line: index right-aligned in 4, ": ", symbol, "  [", image, " +0x", offset, "]".
std::string stack_line(int index, std::string_view symbol, std::string_view image, std::uintptr_t offset);
// The stack lines of the calling thread, innermost first, skipping `skip` frames.
std::string stack_text(int skip = 0);

// ------------------------------------------------------------ the watchdog

// What the watchdog needs of the window layer. Every call may come from the
// watchdog thread.
struct Window {
    virtual ~Window() = default;
    virtual bool minimized() const { return false; }
    virtual bool repaint_pending() const { return false; }
    virtual void request_repaint() {}
    virtual int window_count() const { return 1; }
};

struct Timing {
    std::uint64_t hang_ms = 12000;       // frames stopped this long: a hang
    std::uint64_t slow_min_ms = 401;     // a gap at least this long (and below hang_ms) is slow
    std::uint64_t slow_window_ms = 10000;
    std::size_t slow_count = 5;          // slow gaps within the window that make a notice
    std::uint64_t slow_quiet_ms = 60000; // at most one slow notice this often
    std::uint64_t poll_ms = 1000;        // the watchdog's pass
    double sample_seconds = 3.0;         // length of a thread sample
    std::uint64_t frame_ns = 8333000;    // shortest frame: at most 120 a second
};

// The heartbeat shared by the GUI thread and the watchdog.
class Heart {
public:
    explicit Heart(Timing t = {}) : t_(t) {}
    // Start of a frame at wall-clock `now_ms`.
    void beat(std::uint64_t now_ms, bool minimized);
    // End of a frame: whether the frame asked for another one.
    void frame_end(bool repaint_pending) { expect_.store(repaint_pending); }
    std::uint64_t take_worst_slow() { return worst_.exchange(0); }
    std::uint64_t last_beat() const { return clock_.load(); }
    void set_last_beat(std::uint64_t ms) { clock_.store(ms); }
    bool minimized() const { return minimized_.load(); }
    const Timing& timing() const { return t_; }

private:
    Timing t_;
    std::atomic<std::uint64_t> gap_clock_{0};
    std::atomic<std::uint64_t> clock_{0};
    std::atomic<bool> expect_{false};
    std::atomic<bool> minimized_{false};
    std::atomic<std::uint64_t> worst_{0};
    std::mutex slow_lock_;
    std::vector<std::uint64_t> slow_;
};

// Wall-clock milliseconds since the epoch (0 before it).
std::uint64_t wall_ms();

// The process's heart (built on first use with the standard timing, or
// with the timing given to start_watchdog).
Heart& heart();
// Called by the frame loop at the start and at the end of every frame; the
// end sleeps so that frames come at most 120 times a second.
void beat(const Window& w);
void frame_end(const Window& w);
// Starts the detached "watchdog" thread. Once per process; later calls do nothing.
void start_watchdog(std::shared_ptr<Window> w, Timing t = {});

// Samples every thread of this process for `seconds` (about 100 times a
// second) and returns the call trees, heaviest child first, the thread
// `first_tid` listed first:
//     "    <n> Thread_<tid>: <name>"
//     "    + <n> <function>  (in <image>) + <offset>  [0x<address>]"
// deeper calls indented by two more characters.
std::string sample_threads(double seconds, long first_tid);
// The thread id of the calling thread.
long thread_id();

}  // namespace diag
