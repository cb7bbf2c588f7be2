/*
 * Logs crashes, samples the stacks of the process's threads and watches for slow or stuck frames.
 * A fatal signal or std::terminate builds its text in fixed buffers, from panic_into through
 * entry_into to append, and g_crashed lets only the first of them log. beat and frame_end feed one
 * shared Heart, which the watchdog thread polls, calling sample_threads when the gaps grow too
 * long. install_panic_hook has to run before a crash can be logged, since it registers the
 * handlers and fixes the log path, time offset and process name they read.
 */
#include "care/diag.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <typeinfo>

#include "care/report.hpp"
#include "settings/settings.hpp"

namespace diag {

namespace {

// ------------------------------------------------------------ a fixed buffer
// The crash paths build their text here: no allocation after a crash.

struct Buf {
    char* p;
    std::size_t cap;
    std::size_t n = 0;
    void put(std::string_view s) {
        // Text that does not fit is cut without a sign, so n never passes cap and a full buffer
        // still gives a usable entry.
        const std::size_t k = std::min(s.size(), cap - n);
        std::memcpy(p + n, s.data(), k);
        n += k;
    }
    void put(char c) {
        if (n < cap) p[n++] = c;
    }
    // Digits come out lowest first and are then put in reverse; width pads but never cuts. num(7,
    // 2, '0') gives 07, and the do loop makes zero print as one digit. The 24 places hold the 20
    // decimal digits of the largest 64-bit value, but would not hold it in binary.
    void num(std::uint64_t v, int width = 0, char fill = ' ', int base = 10) {
        char t[24];
        int k = 0;
        do {
            t[k++] = "0123456789abcdef"[v % base];
            v /= base;
        } while (v);
        for (int i = k; i < width; ++i) put(fill);
        while (k) put(t[--k]);
    }
    std::string_view view() const { return {p, n}; }
};

// The nested-name reading of demangle(), into any sink; false when the
// symbol is not a nested name (the caller then keeps it as it is).
template <class Sink>
bool demangle_nested(std::string_view s, Sink&& put) {
    if (!s.empty() && s[0] == '_') s.remove_prefix(1);
    // _ZN3foo3barE reaches the sink as foo, :: and bar. _ZNK3foo3barEv is refused at the K, where
    // a length should stand, and stays as it is.
    if (s.size() < 2 || s.substr(0, 2) != "ZN") return false;
    s.remove_prefix(2);
    bool first = true;
    // Check the whole name first so that nothing is emitted for a bad one.
    std::string_view scan = s;
    while (!scan.empty() && scan[0] != 'E') {
        std::size_t d = 0, len = 0;
        while (d < scan.size() && scan[d] >= '0' && scan[d] <= '9') {
            len = len * 10 + static_cast<std::size_t>(scan[d] - '0');
            // Stops before a long run of digits can overflow len; the test below then refuses the
            // name.
            if (len > scan.size()) break;
            ++d;
        }
        if (d == 0 || len > scan.size() - d) return false;
        scan.remove_prefix(d + len);
    }
    // The pass above has proved that each length fits, so this loop has no checks of its own;
    // without that pass remove_prefix could run past the end.
    while (!s.empty() && s[0] != 'E') {
        std::size_t d = 0, len = 0;
        while (d < s.size() && s[d] >= '0' && s[d] <= '9') len = len * 10 + static_cast<std::size_t>(s[d++] - '0');
        std::string_view comp = s.substr(d, len);
        // A component that starts with an escape carries an extra underscore, as in _$LT$; cutting
        // it leaves the $ that unescape looks for at the front.
        if (comp.size() >= 2 && comp[0] == '_' && comp[1] == '$') comp.remove_prefix(1);
        if (!first) put(std::string_view("::"));
        first = false;
        put(comp);
        s.remove_prefix(d + len);
    }
    return true;
}

// ------------------------------------------------------------ time stamps

long g_gmtoff = 0;  // the local offset taken at install, for the crash paths

void stamp_into(Buf& b, bool local) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    if (local) {
        time_t t = ts.tv_sec;
        localtime_r(&t, &tm);
    } else {
        // civil date from days, without the time-zone machinery
        const long long secs = static_cast<long long>(ts.tv_sec) + g_gmtoff;
        long long days = secs / 86400, rem = secs % 86400;
        // Division rounds toward zero, so one second before the epoch gives day 0 and rem -1; this
        // turns it into day -1 and 86399.
        if (rem < 0) rem += 86400, --days;
        // Days are now counted from 1 March of year 0, which puts the leap day at the end of a
        // year, and are split into 400-year eras of 146097 days. Day 0 becomes 719468: era 4, doe
        // 135080, yoe 369, doy 306 and mp 10, which is 1 January, and the year is 369 + 1600 + 1 =
        // 1970.
        days += 719468;
        const long long era = (days >= 0 ? days : days - 146096) / 146097;
        const unsigned doe = static_cast<unsigned>(days - era * 146097);
        const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const unsigned mp = (5 * doy + 2) / 153;
        const unsigned d = doy - (153 * mp + 2) / 5 + 1;
        const unsigned m = mp < 10 ? mp + 3 : mp - 9;
        tm.tm_year = static_cast<int>(yoe + era * 400 + (m <= 2)) - 1900;
        tm.tm_mon = static_cast<int>(m) - 1;
        tm.tm_mday = static_cast<int>(d);
        tm.tm_hour = static_cast<int>(rem / 3600);
        tm.tm_min = static_cast<int>(rem / 60 % 60);
        tm.tm_sec = static_cast<int>(rem % 60);
    }
    b.num(static_cast<std::uint64_t>(tm.tm_year + 1900), 4, '0');
    b.put('-');
    b.num(static_cast<std::uint64_t>(tm.tm_mon + 1), 2, '0');
    b.put('-');
    b.num(static_cast<std::uint64_t>(tm.tm_mday), 2, '0');
    b.put(' ');
    b.num(static_cast<std::uint64_t>(tm.tm_hour), 2, '0');
    b.put(':');
    b.num(static_cast<std::uint64_t>(tm.tm_min), 2, '0');
    b.put(':');
    b.num(static_cast<std::uint64_t>(tm.tm_sec), 2, '0');
}

void entry_into(Buf& b, std::string_view message, bool local) {
    b.put('[');
    stamp_into(b, local);
    b.put("] ");
    b.put(VERSION);
    b.put(' ');
    b.put(message);
    b.put('\n');
}

// ------------------------------------------------------------ the file

char g_log_file[4096];  // the log's path, fixed at install for the crash paths
char g_log_dir[4096];

void make_dirs(const char* dir) {
    char t[4096];
    const std::size_t n = std::min(std::strlen(dir), sizeof t - 1);
    std::memcpy(t, dir, n);
    t[n] = 0;
    for (std::size_t i = 1; i <= n; ++i)
        if (i == n || t[i] == '/') {
            const char keep = t[i];
            t[i] = 0;
            ::mkdir(t, 0777);
            t[i] = keep;
        }
}

// One write() of the whole entry on a file opened for appending.
void append(const char* dir, const char* file, std::string_view text) {
    make_dirs(dir);
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t k = ::write(fd, text.data() + done, text.size() - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        done += static_cast<std::size_t>(k);
    }
    ::close(fd);
}

// ------------------------------------------------------------ thread names

pid_t g_main_tid = 0;
char g_process_name[16];

void thread_name_into(Buf& b) {
    const long tid = syscall(SYS_gettid);
    if (tid == ::getpid()) {
        b.put("main");
        return;
    }
    char name[16] = {};
    // A new thread inherits the name of the thread that made it, so a name equal to the process
    // name is taken to mean that none was set.
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !name[0] ||
        std::strcmp(name, g_process_name) == 0) {
        b.put("unnamed");
        return;
    }
    b.put(name);
}

// Stack lines of the current thread into the buffer; dladdr only.
void stack_into(Buf& b, int skip) {
    void* frames[96];
    const int n = ::backtrace(frames, 96);
    int index = 0;
    for (int i = skip; i < n; ++i, ++index) {
        Dl_info info{};
        const auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
        std::string_view image, symbol = "???";
        // An address that dladdr cannot place is printed whole. Otherwise the offset counts from
        // the image's load base, so it stays the same between runs even when the image is loaded
        // elsewhere.
        std::uintptr_t offset = addr;
        bool nested = false;
        if (::dladdr(frames[i], &info)) {
            if (info.dli_fname) {
                image = info.dli_fname;
                if (auto k = image.rfind('/'); k != std::string_view::npos) image.remove_prefix(k + 1);
            }
            offset = addr - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            if (info.dli_sname) symbol = info.dli_sname;
        }
        b.num(static_cast<std::uint64_t>(index), 4);
        b.put(": ");
        if (symbol != "???")
            nested = demangle_nested(symbol, [&](std::string_view s) { b.put(s); });
        if (!nested) b.put(symbol);
        b.put("  [");
        b.put(image);
        b.put(" +0x");
        b.num(offset, 0, ' ', 16);
        b.put("]\n");
    }
}

// ------------------------------------------------------------ the crash hook

std::atomic<bool> g_crashed{false};
std::terminate_handler g_prev_terminate = nullptr;
constexpr int FATAL[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Used in halves: write_panic builds the body in the upper 32768 bytes and copies it behind the
// stamp into the lower ones, so the source and target of the memcpy do not overlap.
char g_crash_buf[65536];

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "a fatal signal";
    }
}

// The panic entry's message: the thread, where, the text and the stack
// (`skip` frames of the caller's left out).
[[gnu::noinline]] void panic_into(Buf& body, std::string_view location, std::string_view message, int skip) {
    body.put("PANIC in thread '");
    thread_name_into(body);
    body.put("': panicked at ");
    body.put(location);
    if (!message.empty()) {
        body.put(":\n");
        body.put(message);
    }
    body.put('\n');
    // One more than the caller's skip, for this function's own frame. noinline keeps that frame on
    // the stack; inlined, it would be missing and a useful line would be cut in its place.
    stack_into(body, skip + 1);
}

void write_panic(std::string_view location, std::string_view message, int skip, bool local) {
    Buf body{g_crash_buf + 32768, 32768};
    panic_into(body, location, message, skip);
    Buf whole{g_crash_buf, 32768};
    entry_into(whole, body.view(), local);
    append(g_log_dir, g_log_file, whole.view());
}

void on_signal(int sig, siginfo_t* info, void*) {
    if (!g_crashed.exchange(true)) {
        char msg[128];
        Buf m{msg, sizeof msg};
        m.put(strsignal(sig) ? std::string_view(strsignal(sig)) : std::string_view("fatal signal"));
        if (info && (sig == SIGSEGV || sig == SIGBUS)) {
            m.put(" at address 0x");
            m.num(reinterpret_cast<std::uintptr_t>(info->si_addr), 0, ' ', 16);
        }
        char loc[32];
        Buf l{loc, sizeof loc};
        l.put("signal ");
        l.put(signal_name(sig));
        write_panic(l.view(), m.view(), 2, false);
    }
    // The previous behaviour: the signal's default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // The signal is blocked while its handler runs, so it stays pending and the default action
    // ends the process when the handler returns, with the status or core dump that the signal
    // normally gives.
    raise(sig);
}

void on_terminate() {
    if (!g_crashed.exchange(true)) {
        std::string message;
        // There is no current exception when terminate was called for another reason, such as the
        // destruction of a joinable thread.
        if (auto e = std::current_exception()) {
            std::string type = "unknown";
            if (auto* t = abi::__cxa_current_exception_type()) {
                int status = 0;
                char* d = abi::__cxa_demangle(t->name(), nullptr, nullptr, &status);
                type = status == 0 && d ? d : t->name();
                std::free(d);
            }
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                message = type + ": " + x.what();
            } catch (...) {
                message = type;
            }
            write_panic("an uncaught exception", message, 2, true);
        } else {
            write_panic("std::terminate", "", 2, true);
        }
    }
    // Handlers normally end the process; abort covers a previous one that is absent or returns,
    // since a terminate handler must not return.
    if (g_prev_terminate) g_prev_terminate();
    std::abort();
}

void copy_path(char* dst, std::size_t cap, const std::string& s) {
    const std::size_t n = std::min(s.size(), cap - 1);
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

void fix_paths() {
    copy_path(g_log_dir, sizeof g_log_dir, log_dir());
    copy_path(g_log_file, sizeof g_log_file, log_dir() + "/crash.log");
}

}  // namespace

// ------------------------------------------------------------ the log

std::string log_dir() { return app::data_dir() + "/logs"; }

std::string entry(std::string_view message) {
    // Stamp, brackets, spaces and line end take 24 of the 64 extra bytes, which leaves 40 for
    // VERSION; a longer one would cut the end of the message.
    std::string out(message.size() + 64, '\0');
    Buf b{out.data(), out.size()};
    entry_into(b, message, true);
    out.resize(b.n);
    return out;
}

void log(std::string_view message) {
    const std::string dir = log_dir();
    append(dir.c_str(), (dir + "/crash.log").c_str(), entry(message));
}

std::string demangle(std::string_view symbol) {
    std::string out;
    std::vector<std::string_view> parts;
    // A refused name comes back unchanged. Unescaping has to wait until the name is split, because
    // the lengths in the symbol count the escaped text.
    if (!demangle_nested(symbol, [&](std::string_view s) { parts.push_back(s); })) return std::string(symbol);
    for (auto p : parts) {
        if (p == "::") out.append("::");
        else out.append(unescape(p));
    }
    return out;
}

std::string unescape(std::string_view text) {
    static const std::pair<const char*, const char*> R[] = {
        {"$LT$", "<"},   {"$GT$", ">"},   {"$RF$", "&"},   {"$BP$", "*"},   {"$C$", ","},    {"$SP$", "@"},
        {"$u20$", " "},  {"$u27$", "'"},  {"$u5b$", "["},  {"$u5d$", "]"},  {"$u7b$", "{"},  {"$u7d$", "}"},
        {"$u7e$", "~"},  {"$u3b$", ";"},  {"$u2b$", "+"},  {"$u22$", "\""}, {"..", "::"}};
    std::string s(text);
    // The rules run in table order, each over the whole text, and the search goes on behind the
    // inserted text so that a rule does not work on its own result. $RF$a..b gives &a::b.
    for (auto [from, to] : R) {
        const std::size_t fl = std::strlen(from), tl = std::strlen(to);
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + tl)) s.replace(at, fl, to);
    }
    return s;
}

std::string stack_line(int index, std::string_view symbol, std::string_view image, std::uintptr_t offset) {
    char t[64];
    std::snprintf(t, sizeof t, "%4d: ", index);
    std::string out = t;
    out += symbol;
    out += "  [";
    out += image;
    std::snprintf(t, sizeof t, " +0x%lx]", static_cast<unsigned long>(offset));
    out += t;
    return out;
}

std::string stack_text(int skip) {
    std::string out(32768, '\0');
    Buf b{out.data(), out.size()};
    stack_into(b, skip + 1);
    out.resize(b.n);
    return out;
}

void log_panic(std::string_view location, std::string_view message) {
    std::string text(message.size() + location.size() + 32768, '\0');
    Buf body{text.data(), text.size()};
    // Unlike the crash paths this uses the heap, leaves g_crashed alone and returns, so a real
    // crash later still gets its entry. The extra 32768 bytes are for the thread name, the fixed
    // words and the stack.
    panic_into(body, location, message, 1);
    text.resize(body.n);
    log(text);
}

void install_panic_hook() {
    static std::once_flag once;
    std::call_once(once, [] {
        // What the handlers read is set up before they are registered, so a crash during the
        // installation does not find half of it.
        fix_paths();
        // warm up what the crash paths use: the unwinder is loaded on first use
        void* warm[4];
        ::backtrace(warm, 4);
        time_t now = time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        g_gmtoff = tm.tm_gmtoff;
        g_main_tid = ::getpid();
        std::FILE* f = std::fopen("/proc/self/comm", "r");
        if (f) {
            if (std::fgets(g_process_name, sizeof g_process_name, f)) g_process_name[std::strcspn(g_process_name, "\n")] = 0;
            std::fclose(f);
        }
        g_prev_terminate = std::set_terminate(on_terminate);
        // a stack of its own, so that a stack overflow can still be logged
        static char alt[1 << 16];
        stack_t ss{};
        ss.ss_sp = alt;
        ss.ss_size = sizeof alt;
        // The alternate stack belongs to the thread that runs this code; SA_ONSTACK below makes
        // the handlers use it there.
        sigaltstack(&ss, nullptr);
        for (int sig : FATAL) {
            struct sigaction sa {};
            sa.sa_sigaction = on_signal;
            sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&sa.sa_mask);
            sigaction(sig, &sa, nullptr);
        }
    });
}

// ------------------------------------------------------------ heartbeat

std::uint64_t wall_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

void Heart::beat(std::uint64_t now, bool minimized) {
    const std::uint64_t prev = gap_clock_.exchange(now);
    const std::uint64_t gap = now > prev ? now - prev : 0;
    // Gaps of hang_ms or more are left to the watchdog's hang check, so one long stall does not
    // count as slow drawing too.
    if (expect_.load() && gap >= t_.slow_min_ms && gap < t_.hang_ms) {
        std::lock_guard lock(slow_lock_);
        std::erase_if(slow_, [&](std::uint64_t t) { return (now > t ? now - t : 0) >= t_.slow_window_ms; });
        slow_.push_back(now);
        if (slow_.size() >= t_.slow_count) {
            slow_.clear();
            std::uint64_t w = worst_.load();
            // Raises worst_ and never lowers it: a failed compare_exchange_weak reloads w, so a
            // larger value stored meanwhile ends the loop.
            while (w < gap && !worst_.compare_exchange_weak(w, gap)) {
            }
        }
    }
    clock_.store(now);
    minimized_.store(minimized);
}

namespace {

std::unique_ptr<Heart>& heart_slot() {
    static std::unique_ptr<Heart> h;
    return h;
}
std::mutex g_heart_lock;

}  // namespace

Heart& heart() {
    std::lock_guard lock(g_heart_lock);
    auto& h = heart_slot();
    if (!h) h = std::make_unique<Heart>();
    return *h;
}

void beat(const Window& w) { heart().beat(wall_ms(), w.minimized()); }

void frame_end(const Window& w) {
    Heart& h = heart();
    h.frame_end(w.repaint_pending());
    thread_local std::optional<std::chrono::steady_clock::time_point> last;
    const auto now = std::chrono::steady_clock::now();
    // Sleeps off what is left of the frame time: with 16 ms per frame and 5 ms gone since the last
    // call it waits 11 ms. A thread's first call has nothing to measure and does not wait. last is
    // taken after the sleep, so the wait is not counted towards the next frame.
    if (last) {
        const auto since = now > *last ? now - *last : std::chrono::steady_clock::duration::zero();
        const auto frame = std::chrono::nanoseconds(h.timing().frame_ns);
        if (since < frame) std::this_thread::sleep_for(frame - since);
    }
    last = std::chrono::steady_clock::now();
}

// ------------------------------------------------------------ the sampler

long thread_id() { return syscall(SYS_gettid); }

namespace {

constexpr int SAMPLE_SIGNAL_OFFSET = 5;
constexpr int MAX_DEPTH = 64;

struct Slot {
    // One request and its answer: the sampler sets n to -1 and then tid, and the thread asked
    // fills frames and then stores n. The release store of n, read with acquire, is what makes the
    // frames visible to the sampler.
    void* frames[MAX_DEPTH];
    std::atomic<int> n{-1};
    // the thread asked for its frames; 0 while none is
    std::atomic<long> tid{0};
};
Slot g_slot;

// Stays installed once set: a signal that reaches its thread only after the
// sampling gave up on it (a busy computer) finds the handler, not the
// default action, which would end the program, and records nothing.
void on_sample(int) {
    // The handler can interrupt code that is just about to read errno.
    const int saved = errno;
    if (g_slot.tid.load(std::memory_order_acquire) == thread_id()) {
        const int n = ::backtrace(g_slot.frames, MAX_DEPTH);
        g_slot.n.store(n, std::memory_order_release);
    }
    errno = saved;
}

struct Node {
    std::string frame;
    std::uint64_t count = 0;
    std::vector<Node> children;
    // push_back can move the siblings, so a returned reference holds only until the next child
    // call on the same node. sample_threads walks downwards only and so keeps none past that.
    Node& child(const std::string& f) {
        for (auto& c : children)
            if (c.frame == f) return c;
        children.push_back(Node{f, 0, {}});
        return children.back();
    }
};

// The watchdog reads these lines back through report::heaviest_path, so a change of layout
// concerns that function too. The offset counts from the symbol's start when there is a name, else
// from the image base.
std::string frame_text(void* addr) {
    Dl_info info{};
    const auto a = reinterpret_cast<std::uintptr_t>(addr);
    char t[64];
    if (!::dladdr(addr, &info)) {
        std::snprintf(t, sizeof t, "???  (in ) + 0  [0x%lx]", static_cast<unsigned long>(a));
        return t;
    }
    std::string image = info.dli_fname ? info.dli_fname : "";
    if (auto k = image.rfind('/'); k != std::string::npos) image.erase(0, k + 1);
    std::string name = "???";
    std::uintptr_t off = a - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (info.dli_sname) {
        int status = 0;
        char* d = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        name = status == 0 && d ? d : info.dli_sname;
        std::free(d);
        off = a - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    }
    std::snprintf(t, sizeof t, " + %lu  [0x%lx]", static_cast<unsigned long>(off), static_cast<unsigned long>(a));
    return name + "  (in " + image + ")" + t;
}

void sort_tree(Node& n) {
    std::stable_sort(n.children.begin(), n.children.end(), [](const Node& a, const Node& b) { return a.count > b.count; });
    for (auto& c : n.children) sort_tree(c);
}

void print_tree(std::string& out, const Node& n, int depth) {
    for (const auto& c : n.children) {
        out.append(4, ' ');
        // Each level adds two columns, with the plus in the last of them: depth 1 puts it after
        // four spaces, depth 2 after six.
        for (int i = 0; i < depth; ++i) out.append(i + 1 == depth ? "+ " : "  ");
        out += std::to_string(c.count) + " " + c.frame + "\n";
        print_tree(out, c, depth + 1);
    }
}

std::mutex g_sample_lock;

}  // namespace

std::string sample_threads(double seconds, long first_tid) {
    // g_slot holds one request at a time, so two samplings must not overlap.
    std::lock_guard lock(g_sample_lock);
    const int sig = SIGRTMIN + SAMPLE_SIGNAL_OFFSET;
    struct sigaction sa {};
    sa.sa_handler = on_sample;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    // Loads the unwinder here: its first use allocates, which inside the handler could deadlock on
    // a heap lock held by the interrupted thread.
    void* warm[2];
    ::backtrace(warm, 2);

    const long self = thread_id();
    std::map<long, Node> roots;
    std::map<long, std::map<void*, std::string>> names;
    std::map<void*, std::string> texts;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        std::vector<long> tids;
        if (DIR* d = ::opendir("/proc/self/task")) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') tids.push_back(std::atol(e->d_name));
            ::closedir(d);
        }
        for (long tid : tids) {
            if (tid == self) continue;
            // n is reset before tid names the thread; the other way round, a quick answer could be
            // wiped by the reset.
            g_slot.n.store(-1);
            g_slot.tid.store(tid, std::memory_order_release);
            if (syscall(SYS_tgkill, ::getpid(), tid, sig) != 0) continue;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
            int n = -1;
            while ((n = g_slot.n.load(std::memory_order_acquire)) < 0 && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            // A thread that gave no answer within 5 ms, perhaps because it blocks the signal or
            // got no processor time, is left out of this round's counts.
            if (n < 0) continue;
            Node& root = roots[tid];
            ++root.count;
            // A node's count is the number of samples that passed through it: three samples of a
            // calling b and one of a calling c, from the same address in a, give a 4, b 3 and c 1.
            Node* at = &root;
            // innermost first; skip the handler and the signal trampoline
            for (int i = n - 1; i >= 2; --i) {
                void* a = g_slot.frames[i];
                auto it = texts.find(a);
                if (it == texts.end()) it = texts.emplace(a, frame_text(a)).first;
                // the address part differs per call site; the tree keys on it whole
                at = &at->child(it->second);
                ++at->count;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    // No thread has id 0, so a signal that arrives after this records nothing.
    g_slot.tid.store(0, std::memory_order_release);

    std::string out = "Call graph:\n";
    auto emit = [&](long tid, Node& root) {
        sort_tree(root);
        std::string name;
        std::ifstream("/proc/self/task/" + std::to_string(tid) + "/comm") >> name;
        out += "    " + std::to_string(root.count) + " Thread_" + std::to_string(tid) + ": " + name + "\n";
        print_tree(out, root, 1);
    };
    if (auto it = roots.find(first_tid); it != roots.end()) emit(first_tid, it->second);
    for (auto& [tid, root] : roots)
        if (tid != first_tid) emit(tid, root);
    return out;
}

// ------------------------------------------------------------ the watchdog

namespace {

void run_sampler(const std::string& path, double seconds, long gui_tid) {
    const std::string text = sample_threads(seconds, gui_tid);
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path, bool* ok) {
    std::ifstream f(path, std::ios::binary);
    *ok = static_cast<bool>(f);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

void start_watchdog(std::shared_ptr<Window> w, Timing t) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    {
        std::lock_guard lock(g_heart_lock);
        // This destroys the Heart that was there before, so it has to happen before another thread
        // holds a reference from heart().
        heart_slot() = std::make_unique<Heart>(t);
    }
    Heart& h = heart();
    h.set_last_beat(wall_ms());
    // The caller is taken for the GUI thread, so this has to be called from there; its stack is
    // printed first in the samples.
    const long gui_tid = thread_id();
    try {
        std::thread([w = std::move(w), &h, gui_tid] {
            pthread_setname_np(pthread_self(), "watchdog");
            const Timing& t = h.timing();
            bool hang_reported = false;
            std::optional<std::uint64_t> last_slow;
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(t.poll_ms));
                // Asks for a frame at every poll: a window that draws only on demand would stop
                // beating when idle and look stuck.
                w->request_repaint();
                const std::uint64_t worst = h.take_worst_slow();
                const std::uint64_t now = wall_ms();
                // While slow drawing goes on, at most one report is made per slow_quiet_ms; a
                // worst gap taken in between is dropped.
                if (worst != 0 && (!last_slow || now - *last_slow > t.slow_quiet_ms)) {
                    last_slow = now;
                    const std::string dir = log_dir();
                    make_dirs(dir.c_str());
                    const std::string path = dir + "/slow-" + std::to_string(now) + ".txt";
                    log("Frames are drawing slowly (worst " + std::to_string(worst) + " ms apart, " +
                        std::to_string(w->window_count()) + " window(s) open); sampling the threads to " + path);
                    run_sampler(path, t.sample_seconds, gui_tid);
                }
                const std::uint64_t now2 = wall_ms();
                const std::uint64_t last = h.last_beat();
                const std::uint64_t since = now2 > last ? now2 - last : 0;
                // A recent beat arms the hang report again, and so does a minimised window, which
                // may have no reason to draw.
                if (since < t.hang_ms || h.minimized()) {
                    hang_reported = false;
                    continue;
                }
                if (hang_reported) continue;
                const std::string dir = log_dir();
                make_dirs(dir.c_str());
                const std::string path = dir + "/hang-" + std::to_string(now2) + ".txt";
                run_sampler(path, t.sample_seconds, gui_tid);
                bool ok = false;
                const std::string text = read_file(path, &ok);
                const auto heavy = ok ? report::heaviest_path(text) : std::vector<std::string>{};
                // A sample that report::not_a_hang accepts is deleted without a log line; one that
                // cannot be read back or yields no path is still logged.
                if (ok && !heavy.empty() && report::not_a_hang(heavy)) {
                    std::remove(path.c_str());
                } else {
                    log("The window has not responded for " + std::to_string(since / 1000) +
                        " s; sampling the threads to " + path);
                }
                // Set in both cases, so one stall is sampled once and not again at every poll.
                hang_reported = true;
            }
        }).detach();
    } catch (const std::system_error&) {
        // no watchdog then
    }
}

}  // namespace diag
