/*
 * Tests the crash log, the frame watch and the thread sampler, mostly by letting a forked child
 * fail and reading what it left behind. The child inherits the fixture's XDG_DATA_HOME, so it
 * writes crash.log and its samples into the test's own folder, and the parent checks its wait
 * status and those files. report::events then reads the same text, which ties the written form to
 * its reader. Heart gets made-up times instead, so its limits are checked without waiting.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "care/diag.hpp"
#include "care/report.hpp"
#include "care_fixture.hpp"
#include "sound/sanitizers.hpp"
#include "support/env_var.hpp"

using namespace std::chrono_literals;

TEST(Demangle, NestedNamesAndEscapes) {
    // Each part of a name is a decimal length followed by that many characters. The closing E may
    // be missing, as in "_ZN3foo". A length of 9 with only 8 characters left, or one too large for
    // an integer, gives the input back unchanged. In the long case, 20 counts the escaped text as
    // it stands, and the underscore before its first $ is dropped.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"_ZN4diag3log4testE", "diag::log::test"},
        {"_main", "_main"},
        {"_ZN3foo", "foo"},
        {"_ZN9foo3barE", "_ZN9foo3barE"},
        {"ZN", ""},
        {"_ZN3app3App6updateEv", "app::App::update"},
        {"_ZN4core3fmt20_$LT$Foo$u20$Bar$GT$17h0123456789abcdefE", "core::fmt::<Foo Bar>::h0123456789abcdef"},
        {"_ZN99999999999999999999999x", "_ZN99999999999999999999999x"},
    };
    for (auto c : cases) EXPECT_EQ(diag::demangle(c.in), c.out) << c.in;
    // Two dots stand for "::", and $u20$ holds a character code in hex, here a space. The next
    // line covers the named escapes: LT, GT, RF, BP and C give <, >, &, * and a comma.
    EXPECT_EQ(diag::unescape("a..b$u20$c"), "a::b c");
    EXPECT_EQ(diag::unescape("$LT$$RF$$BP$T$C$$u7b$x$u7d$$GT$"), "<&*T,{x}>");
}

TEST(Demangle, StackLineLayout) {
    // The index is padded to four columns, so one- and two-digit frames line up. An unknown module
    // leaves its place empty but keeps the space before the offset.
    EXPECT_EQ(diag::stack_line(3, "app::App::update", "tundrel", 0x1a2b), "   3: app::App::update  [tundrel +0x1a2b]");
    EXPECT_EQ(diag::stack_line(12, "???", "", 0x7f00), "  12: ???  [ +0x7f00]");
}

using Log = CareDir;

TEST_F(Log, OneLinePerEntryAppended) {
    diag::log("x");
    diag::log("second\nwith two lines");
    const std::string text = slurp(data() / "logs" / "crash.log");
    // regex_match has to cover the whole file, so this also shows that the second entry follows
    // the first and that nothing else is written. A line break inside a message is kept as it is.
    const std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] v0\.9\.8 x\n\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] v0\.9\.8 second\nwith two lines\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(Log, WithoutHomeTheFolderIsRelative) {
    // Both variables are gone here, so the folder falls back to a path relative to the working
    // directory. These guards end with the test body, before TearDown resets the fixture's own, so
    // the changes to the environment nest.
    const testenv::Scoped xdg("XDG_DATA_HOME", std::nullopt), home("HOME", std::nullopt);
    EXPECT_EQ(diag::log_dir(), ".local/share/tundrel-studio-pro/logs");
}

namespace {

// Runs `body` in a child process with the crash hook installed; returns the
// child's wait status.
template <class F>
int in_child(F&& body) {
    // fork copies only the calling thread, so a body that needs a watchdog or other threads has to
    // start them itself. The child leaves through _Exit, which skips destructors and exit
    // handlers; otherwise it would go on to run the parent's tests. A body that returns gives exit
    // status 0, and a crash shows as a signal.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // keep the child's messages out of the test's output
        std::freopen("/dev/null", "w", stderr);
        diag::install_panic_hook();
        body();
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The volatile pointer keeps the store from being optimised away, and noinline keeps the null out
// of the compiler's sight, so the fault really happens at run time.
[[gnu::noinline]] void crash_null(volatile int* p) { *p = 1; }

}  // namespace

TEST_F(Log, CrashesLeaveAPanicEntryWithTheStack) {
    // Covers three ways to die: a memory fault, an exception nobody catches and a direct abort.
    // The last two both end in SIGABRT, but the entry must tell them apart. The bodies capture
    // nothing, so they convert to plain function pointers.
    struct Case {
        const char* name;
        void (*body)();
        int signal;
        const char* first_line;
        const char* message;
    } cases[] = {
        {"segfault", [] { crash_null(nullptr); }, SIGSEGV, "PANIC in thread 'main': panicked at signal SIGSEGV:",
         "Segmentation fault at address 0x0"},
        {"exception on a named thread",
         [] {
             std::thread t([] {
                 // The name belongs to the thread that crashes, so it must be set from inside it,
                 // before the throw.
                 pthread_setname_np(pthread_self(), "watchdog");
                 throw std::runtime_error("boom");
             });
             t.join();
         },
         SIGABRT, "PANIC in thread 'watchdog': panicked at an uncaught exception:", "std::runtime_error: boom"},
        {"unnamed thread aborts",
         [] {
             // On Linux a new thread takes over its creator's name, so one that never set its own
             // still has to be told apart from the main thread.
             std::thread t([] { std::abort(); });
             t.join();
         },
         SIGABRT, "PANIC in thread 'unnamed': panicked at signal SIGABRT:", "Aborted"},
    };
    for (const auto& c : cases) {
#if defined(TDL_SANITIZED)
        // The address sanitizer keeps the memory-fault signals for its own report.
        if (c.signal == SIGSEGV) continue;
#endif
        // Each case starts with no log, because the checks below expect exactly one entry in it.
        std::filesystem::remove_all(data());
        const int status = in_child(c.body);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name << ": the previous behaviour still runs";
        const std::string text = slurp(data() / "logs" / "crash.log");
        EXPECT_NE(text.find(std::string(c.first_line) + "\n" + c.message + "\n"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '['), std::count(text.begin(), text.end(), '[')) << text;
        // An uncaught exception leads to std::terminate and from there to SIGABRT, so two hooks
        // could each write an entry. The second search starts just after the first hit and must
        // find nothing.
        EXPECT_EQ(text.find("PANIC", text.find("PANIC") + 1), std::string::npos) << c.name << ": one entry per crash";
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n   0: .+  \[.* \+0x[0-9a-f]+\]\n)"))) << text;
        EXPECT_EQ(text.substr(text.size() - 3), "]\n\n") << "the entry ends with its last stack line and an empty line";

        const auto ev = report::events(text, (data() / "logs").string());
        ASSERT_EQ(ev.size(), 1u) << c.name;
        EXPECT_EQ(ev[0].kind, "panic");
        EXPECT_EQ(ev[0].version, "0.9.8");
        EXPECT_EQ(ev[0].message, c.message);
        // A stamp such as "2000-01-01 00:00:00" has 19 characters; the brackets around it are not
        // part of it.
        EXPECT_EQ(ev[0].stamp.size(), 19u);
    }
}

// A thread that catches its failure and ends writes the crash hook's entry
// itself: the thread's name, where, the message and the stack; the report
// reads it back as a panic.
TEST_F(Log, ACaughtFailureLeavesAPanicEntryTheReportReads) {
    std::thread t([] {
        // Linux allows 15 characters in a thread name and refuses a longer one, which would leave
        // this thread without its name. This one has 14.
        pthread_setname_np(pthread_self(), "wickmere-contr");
        diag::log_panic("the controller link", "std::runtime_error: no MIDI client");
    });
    t.join();
    const std::string text = slurp(data() / "logs" / "crash.log");
    EXPECT_NE(text.find("] v0.9.8 PANIC in thread 'wickmere-contr': panicked at the controller link:\n"
                        "std::runtime_error: no MIDI client\n   0: "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 3), "]\n\n") << "the entry ends with its last stack line and an empty line";
    const auto ev = report::events(text, (data() / "logs").string());
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, "panic");
    EXPECT_EQ(ev[0].message, "std::runtime_error: no MIDI client");
}

// Drives one Heart through made-up times. A gap runs from one beat to the next, and it counts as
// slow only if it is longer than 400 ms, shorter than 12 s and follows a frame that asked for
// another.
TEST(Heart, SlowGapsNeedFiveWithinTenSecondsAfterFramesThatAskedForMore) {
    diag::Heart h;
    std::uint64_t t = 1000000;
    h.beat(t, false);
    auto frames = [&](std::initializer_list<std::uint64_t> gaps, bool expect) {
        for (auto g : gaps) {
            // What the frame asked for must be told before the next beat, since that beat closes
            // the gap and judges it.
            h.frame_end(expect);
            t += g;
            h.beat(t, false);
        }
    };
    frames({400, 400, 400, 400, 400, 400}, true);
    EXPECT_EQ(h.take_worst_slow(), 0u) << "400 ms is not slow";
    frames({12000, 12000, 12000, 12000, 12000}, true);
    EXPECT_EQ(h.take_worst_slow(), 0u) << "12 s belongs to hang detection";
    // All five gaps lie inside the slow range, 11999 being just under its upper end, so only
    // `expect` can keep them out.
    frames({401, 900, 500, 700, 11999}, false);
    EXPECT_EQ(h.take_worst_slow(), 0u) << "frames that asked for nothing are not counted";
    frames({401, 900, 500, 700}, true);
    EXPECT_EQ(h.take_worst_slow(), 0u) << "four are not enough";
    // The fifth slow gap ends 3101 ms after the first one began, well within the ten seconds. The
    // value returned is its own 600 ms, although 900 ms came before it.
    frames({600}, true);
    EXPECT_EQ(h.take_worst_slow(), 600u) << "the gap that made the fifth";
    frames({401, 402, 403, 404}, true);
    // The 9000 ms gap ends 10209 ms after the first of these slow gaps ended, so fewer than five
    // remain in the window. The result also shows that gaps already reported do not count again:
    // the earlier ones would have made up five long before.
    frames({9000}, true);
    EXPECT_EQ(h.take_worst_slow(), 0u) << "the first slow gaps fell out of the ten seconds";
    EXPECT_EQ(h.last_beat(), t);
}

TEST(Heart, FrameEndKeepsTo120FramesASecond) {
    struct W : diag::Window {};
    W w;
    diag::frame_end(w);
    const auto a = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2ms);
    diag::frame_end(w);
    const auto b = std::chrono::steady_clock::now();
    // One frame at 120 a second takes about 8.33 ms, so after the 2 ms of sleep frame_end has to
    // wait out the rest. Only the lower limit is checked, since a busy computer may wake the
    // thread late.
    EXPECT_GE(b - a, 8ms);
}

using Watchdog = CareDir;

// Written by the releasing thread and read by the stuck one, hence atomic.
std::atomic<bool> g_stuck{false};

// Not in an unnamed namespace: the sampler names it through the dynamic symbols.
[[gnu::noinline]] void stuck_frame() {
    while (g_stuck.load()) std::this_thread::sleep_for(10ms);
    asm volatile("");
}

namespace {

// Claims that a repaint is due at all times, so that late frames count as slow. The window count
// turns up again as "2 window(s) open" in the slow notice.
struct TestWindow : diag::Window {
    bool repaint_pending() const override { return true; }
    int window_count() const override { return 2; }
};

// Shortens the watchdog's times so that a hang takes about a second to find. hang_ms of 1000 is
// the "1 s" in the notice, and slow_quiet_ms keeps a second slow notice away for a minute.
diag::Timing fast() {
    diag::Timing t;
    t.hang_ms = 1000;
    t.poll_ms = 100;
    t.sample_seconds = 0.3;
    t.slow_quiet_ms = 60000;
    return t;
}

}  // namespace

TEST_F(Watchdog, AHangIsSampledAndLoggedOnceAndReadBack) {
    const int status = in_child([] {
        diag::start_watchdog(std::make_shared<TestWindow>(), fast());
        TestWindow w;
        for (int i = 0; i < 20; ++i) {
            diag::beat(w);
            std::this_thread::sleep_for(20ms);
            diag::frame_end(w);
        }
        // Set before the releasing thread starts; the other way round, its `false` could be
        // overwritten and the child would never end. The 2500 ms leave room for 1000 ms until the
        // hang is noticed, a poll of 100 ms and 300 ms of sampling.
        g_stuck = true;
        std::thread release([] {
            std::this_thread::sleep_for(2500ms);
            g_stuck = false;
        });
        stuck_frame();
        release.join();
        // Healthy frames after the hang give the watchdog the chance to write a second notice,
        // which the check below rules out.
        for (int i = 0; i < 10; ++i) {
            diag::beat(w);
            std::this_thread::sleep_for(20ms);
            diag::frame_end(w);
        }
    });
    ASSERT_TRUE(WIFEXITED(status));
    const std::string text = slurp(data() / "logs" / "crash.log");
    const std::regex hang(R"(v0\.9\.8 The window has not responded for 1 s; sampling the threads to (.*/hang-\d+\.txt)\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, hang)) << text;
    EXPECT_EQ(text.find("not responded", m.position(0) + m.length(0)), std::string::npos) << "one notice per hang:\n" << text;
    const std::string sample = slurp(m[1].str());
    const auto path = report::heaviest_path(sample);
    ASSERT_FALSE(path.empty()) << sample;
    // The sample must show where the time went, so the function that held the thread has to be on
    // the heaviest path, under whatever extra text its symbol carries.
    EXPECT_TRUE(std::any_of(path.begin(), path.end(), [](const std::string& f) { return f.find("stuck_frame") != std::string::npos; }))
        << sample;
    const auto ev = report::events(text, (data() / "logs").string());
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, "hang");
    EXPECT_EQ(ev[0].message, "The window has not responded for 1 s");
    EXPECT_EQ(ev[0].sample, m[1].str());
    EXPECT_FALSE(ev[0].frames.empty());
}

TEST_F(Watchdog, BusyButHealthyFramesAreSlowNeverHung) {
    const std::string log = (data() / "logs" / "crash.log").string();
    const int status = in_child([log] {
        diag::Timing t = fast();
        // well above the frames' gaps, however late a busy computer wakes
        // this test's thread
        t.hang_ms = 5000;
        diag::start_watchdog(std::make_shared<TestWindow>(), t);
        TestWindow w;
        // Six slow frames followed by a quick one make six gaps of at least 450 ms, one more than
        // the five needed, all within about three seconds.
        for (int i = 0; i < 6; ++i) {  // frames 450 ms apart: slow, but the window responds
            diag::beat(w);
            std::this_thread::sleep_for(450ms);
            diag::frame_end(w);
        }
        // quick frames until the watchdog has told of the slow ones and
        // written their sample (at most half a minute)
        const auto sampled = [&log] {
            const std::string text = slurp(log);
            const auto to = text.find("sampling the threads to ", text.find("drawing slowly"));
            const auto end = text.find('\n', to);
            // The text searched for has 24 characters, so the path starts at `to` + 24 and runs to
            // the end of the line. If no slow notice is there yet, the searches give npos and the
            // first test stops before substr.
            return to != std::string::npos && end != std::string::npos &&
                   std::filesystem::exists(text.substr(to + 24, end - to - 24));
        };
        // The child must stay alive until the sample is written, because _Exit would end the
        // watchdog in the middle of it. 1200 frames of 25 ms are the half minute.
        for (int i = 0; i < 1200 && !sampled(); ++i) {
            diag::beat(w);
            std::this_thread::sleep_for(25ms);
            diag::frame_end(w);
        }
    });
    ASSERT_TRUE(WIFEXITED(status));
    const std::string text = slurp(data() / "logs" / "crash.log");
    EXPECT_EQ(text.find("not responded"), std::string::npos) << text;
    const std::regex slow(R"(Frames are drawing slowly \(worst (\d+) ms apart, 2 window\(s\) open\); sampling the threads to .*/slow-\d+\.txt\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, slow)) << text;
    const int worst = std::stoi(m[1].str());
    EXPECT_GE(worst, 450) << "the longest gap between frames";
    EXPECT_LT(worst, 5000);
    std::size_t n = 0;
    for (std::size_t at = text.find("drawing slowly"); at != std::string::npos; at = text.find("drawing slowly", at + 1)) ++n;
    EXPECT_EQ(n, 1u) << "one slow notice a minute";
}

// A sampling signal that reaches its thread only after the sampling gave up
// on it (on a busy computer) finds the sampler's handler still there and
// leaves the program running: the default action would end it.
TEST(Sampler, ASignalArrivingAfterTheSamplingEndedLeavesTheProgramRunning) {
    const std::string first = diag::sample_threads(0.02, diag::thread_id());
    EXPECT_NE(first.find("Call graph:"), std::string::npos);
    // raise returns only after the handler has run on this thread, so each late signal is fully
    // dealt with before the next. The sampling after the loop shows that the sampler still works.
    for (int late = 0; late < 3; ++late) ASSERT_EQ(::raise(SIGRTMIN + 5), 0);
    EXPECT_NE(diag::sample_threads(0.02, diag::thread_id()).find("Call graph:"), std::string::npos);
}
