/*
 * Tests the text work behind a report: tidying frame names, telling the program's own frames from
 * foreign ones, signing, redacting, and reading thread samples and the crash log. Most functions
 * are checked alone on small strings. The log test then joins them: entries are split at their
 * stamped headers, frames are cleaned and filtered, and a hang's sample file decides whether it
 * counts as an event. Sample files must therefore be on disk before the log is read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "care/report.hpp"
#include "care_fixture.hpp"

TEST(Report, CleanOwnSignature) {
    // Outer blanks go, and so does a trailing "::h" followed by exactly 16 hex digits. The near
    // misses below, with 15 or 17 digits or a g among them, must stay untouched.
    EXPECT_EQ(report::clean("  app::App::update::h0123456789abcdef "), "app::App::update");
    EXPECT_EQ(report::clean("a::h0123456789abcde"), "a::h0123456789abcde") << "15 digits";
    EXPECT_EQ(report::clean("a::h0123456789abcdef0"), "a::h0123456789abcdef0") << "17 digits";
    EXPECT_EQ(report::clean("a::h0123456789abcdeg"), "a::h0123456789abcdeg");
    EXPECT_EQ(report::clean("::h0123456789abcdef"), "");
    EXPECT_EQ(report::clean("x$LT$T$GT$"), "x<T>");

    EXPECT_TRUE(report::own("app::App::update()"));
    EXPECT_TRUE(report::own("<engine::Engine as Foo>::fill"));
    EXPECT_TRUE(report::own("void engine::Engine::fill<float>(float*)"));
    // The program's own diag code does not count, at the top level or nested: it appears in stacks
    // because it records trouble, not because it caused it.
    EXPECT_FALSE(report::own("diag::log(std::basic_string_view<char>)"));
    EXPECT_FALSE(report::own("app::diag::beat"));
    EXPECT_FALSE(report::own("std::thread::_State_impl<app::Job>::_M_run()"));
    EXPECT_FALSE(report::own("poll"));

    // every part of the program counts, its emulators included; other code does not
    const std::pair<const char*, bool> frames[] = {
        {"mixer::strip(app::App&, gui::Ui&)", true},
        {"briskbeat::Voice::render(float*, int)", true},
        {"remote::Server::pump()", true},
        {"wmc::Link::tick()", true},
        {"dsp56k::DSP::exec()", true},
        {"void kestrin::Machine::run<true>(int)", true},
        {"std::vector<int, std::allocator<int> > sfz::parse(std::basic_string_view<char>)", true},
        {"ui::(anonymous namespace)::draw_row(int)", true},
        {"app::App::update()::{lambda()#1}::operator()() const", true},
        {"ImGui::Begin(char const*, bool*, int)", false},
        {"RtApiAlsa::callbackEvent()", false},
        {"QWidget::show() (libQt5Widgets.so.5)", false},
        {"std::_Function_handler<void (), app::Job>::_M_invoke(std::_Any_data const&)", false},
        {"void std::__invoke_impl<void, app::App::Run>(app::App::Run&&)", false},
        {"(anonymous namespace)::helper(int)", false},
        {"mixer::diag::beat()", false},
    };
    // The function's own outermost namespace decides. A foreign return type does no harm, as with
    // sfz::parse returning a std::vector, while a program type among template arguments does not
    // help, as with std::__invoke_impl<void, app::App::Run>.
    for (const auto& [frame, mine] : frames) EXPECT_EQ(report::own(frame), mine) << frame;

    EXPECT_EQ(report::make_sig("panic", {}), report::make_sig("panic", {}));
    // "S-" and eight hex digits of a 32-bit hash.
    EXPECT_EQ(report::make_sig("panic", {}).size(), 10u);
    EXPECT_EQ(report::make_sig("hang", {"a", "b"}), report::make_sig("hang", {"a", "b"}));
    // The order of frames is part of the signature, so the same functions called the other way
    // round make a different one.
    EXPECT_NE(report::make_sig("hang", {"a", "b"}), report::make_sig("hang", {"b", "a"}));
    // With an empty kind and no frames only the separator is hashed. Pinning the value guards the
    // signatures of existing reports: a change to the hash or its input would stop new reports
    // from matching them.
    EXPECT_EQ(report::make_sig("", {}), "S-f90c4a3b");  // FNV-1a of "|"
}

TEST(Report, RedactFourccCmd) {
    EXPECT_EQ(report::redact("/home/ann/Music/a.wav and /home/ann", "/home/ann"), "~/Music/a.wav and ~");
    // Even without a known home folder, the user name after /Users/ is taken out; a slash, a blank
    // or a quote ends it.
    EXPECT_EQ(report::redact("/Users/ann/Music/x \"/Users/bob\"", ""), "~/Music/x \"~\"");
    // A home of "/" must be ignored, or each slash would turn into a tilde. The Shared folder
    // names nobody, and an empty name leaves nothing to hide.
    EXPECT_EQ(report::redact("/Users/Shared/x /Users/ y /Users//z", "/"), "/Users/Shared/x /Users/ y /Users//z");
    // The highest byte comes first: 61 75 66 78 reads a, u, f, x. Bytes that cannot be printed
    // become question marks, as 00, 0A and 7F do in the next check.
    EXPECT_EQ(report::fourcc(0x61756678), "aufx");
    EXPECT_EQ(report::fourcc(0x41000A7F), "A???");
    // Echo joins its arguments with a blank, giving " hello  world"; the outer blank and the
    // newline are trimmed while the two inner blanks stay, so each argument arrived whole.
    EXPECT_EQ(report::cmd("echo", {" hello ", "world"}), "hello  world");
    EXPECT_EQ(report::cmd("/no/such/program", {}), "");
}

namespace {

// Each line gives a sample count and a frame, and deeper calls are indented further. Heavier
// children stand first, 290 before 10 and 280 before 10, and the second thread must not mix into
// the first one's path.
const char* SAMPLE =
    "Call graph:\n"
    "    300 Thread_4242: tundrel\n"
    "    + 300 start  (in libc.so.6) + 10  [0x1]\n"
    "    +   300 main  (in tundrel) + 20  [0x2]\n"
    "    +     290 app::App::update()  (in tundrel) + 30  [0x3]\n"
    "    +     ! 280 app::mixer::draw()::h0123456789abcdef  (in tundrel) + 1  [0x4]\n"
    "    +     ! : 280 __lll_lock_wait  (in libc.so.6) + 5  [0x5]\n"
    "    +     ! 10 app::other()  (in tundrel) + 1  [0x6]\n"
    "    +     10 glfwWaitEvents  (in libglfw.so.3) + 1  [0x7]\n"
    "    20 Thread_4243: audio\n"
    "    + 20 engine::Engine::fill()  (in tundrel) + 1  [0x8]\n";

// The thread sits in the event wait for all 300 samples, with no program code below it: a window
// at rest.
const char* IDLE =
    "    300 Thread_1\n"
    "    + 300 main  (in tundrel) + 20  [0x2]\n"
    "    +   300 glfwWaitEvents  (in libglfw.so.3) + 1  [0x7]\n"
    "    +     300 __GI___poll  (in libc.so.6) + 1  [0x7]\n";

}  // namespace

TEST(Report, HeaviestPathFollowsTheFirstChild) {
    const auto p = report::heaviest_path(SAMPLE);
    const std::vector<std::string> want{"start (libc.so.6)", "main", "app::App::update()", "app::mixer::draw()",
                                        "__lll_lock_wait (libc.so.6)"};
    // "tundrel" is the program only when the tests run as it; compare the own frames by name
    ASSERT_EQ(p.size(), want.size());
    EXPECT_EQ(p[0], want[0]);
    EXPECT_EQ(p[4], want[4]);
    EXPECT_NE(p[2].find("app::App::update()"), std::string::npos);
    EXPECT_TRUE(report::heaviest_path("no threads here\n").empty());

    const auto f = report::sample_frames(SAMPLE);
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(f[0], "__lll_lock_wait (libc.so.6)") << "the leaf first";
    EXPECT_NE(f[1].find("app::mixer::draw()"), std::string::npos);
    EXPECT_NE(f[2].find("app::App::update()"), std::string::npos);

    // The lock wait lies below the program's own drawing code, so the path counts as a hang.
    EXPECT_FALSE(report::not_a_hang(p));
    EXPECT_TRUE(report::not_a_hang(report::heaviest_path(IDLE)));
    EXPECT_TRUE(report::not_a_hang({"x", "NSApp runModal", "y"}));
    EXPECT_TRUE(report::not_a_hang({"CFRunLoopRun", "mach_msg_trap"}));
    // Foreign frames between the event loop and the final wait change nothing, but an own frame
    // there, as in the next check, means the program was busy inside an event.
    EXPECT_TRUE(report::not_a_hang({"CFRunLoopRun", "NSApplication run", "other", "mach_msg_trap"}));
    EXPECT_FALSE(report::not_a_hang({"CFRunLoopRun", "NSApplication run", "app::App::update()", "mach_msg_trap"}));
    EXPECT_FALSE(report::not_a_hang({"glfwWaitEvents", "app::App::update()", "poll"}));
    // An empty path proves no idleness, so the hang is kept.
    EXPECT_FALSE(report::not_a_hang({}));
}

using ReportLog = CareDir;

TEST_F(ReportLog, EventsOfALog) {
    const std::string dir = (data() / "logs").string();
    std::filesystem::create_directories(dir);
    const std::string hang_file = dir + "/hang-1.txt", idle_file = dir + "/hang-2.txt";
    std::ofstream(hang_file) << SAMPLE;
    std::ofstream(idle_file) << IDLE;
    const std::string long_msg(500, 'x');
    const std::string log =
        "junk before the first entry\n"
        "[2025-03-14 09:26:53] v0.9.8 PANIC in thread 'main': panicked at src/app/app.cpp:10:5:\n"
        "index out of range\n"
        "   0: std::terminate()  [libstdc++.so.6 +0x10]\n"
        "   1: app::App::update()::h0123456789abcdef  [tundrel +0x20]\n"
        "   2: app::App::update()  [tundrel +0x20]\n"
        "   3: main  [tundrel +0x30]\n"
        "\n"
        "[2025-03-14 09:27:00] vv0.9.8 PANIC in thread 'x': panicked at src/x.cpp:1:1:\n"
        "\n"
        "[2025-03-14 09:28:00] v0.9.8 The window has not responded for 13 s; sampling the threads to " + hang_file + "\n"
        "[2025-03-14 09:29:00] v0.9.8 The window has not responded for 20 s; sampling the threads to " + idle_file + "\n"
        "[2025-03-14 09:30:00] v0.9.8 Frames are drawing slowly (worst 900 ms apart, 1 window(s) open); sampling the threads to relative/slow.txt\n"
        "[2025-03-14 09:31:00] v0.9.8 Could not build the reverb\n"
        "[short] v0.9.8 PANIC\n"
        "[2025-03-14 09:32:00]nospace\n"
        "[2025-03-14 09:33:00] v0.9.8 PANIC no location " + long_msg + "\n";
    // Five events remain. The idle hang, the ordinary reverb message, the short stamp and the
    // header without a blank after its bracket are dropped, as is the text before the first entry.
    // Events keep the log's order, oldest first.
    const auto ev = report::events(log, dir);
    ASSERT_EQ(ev.size(), 5u);

    EXPECT_EQ(ev[0].kind, "panic");
    EXPECT_EQ(ev[0].stamp, "2025-03-14 09:26:53");
    EXPECT_EQ(ev[0].message, "index out of range");
    EXPECT_EQ(ev[0].frames, (std::vector<std::string>{"app::App::update()"})) << "own frames, cleaned, once";
    // Signed from the cleaned frames, so a differing hash suffix does not split one crash into two
    // signatures.
    EXPECT_EQ(ev[0].sig, report::make_sig("panic", {"app::App::update()"}));

    EXPECT_EQ(ev[1].version, "0.9.8") << "both leading v go";
    EXPECT_EQ(ev[1].frames, (std::vector<std::string>{"src/x.cpp"})) << "no own frame: the source file";
    EXPECT_EQ(ev[1].message, "src/x.cpp:1:1:") << "a blank message line gives the location";

    EXPECT_EQ(ev[2].kind, "hang");
    // The message ends at the semicolon; the path after it goes into sample instead.
    EXPECT_EQ(ev[2].message, "The window has not responded for 13 s");
    EXPECT_EQ(ev[2].sample, hang_file);
    ASSERT_FALSE(ev[2].frames.empty());
    // Frames from a sample keep the foreign leaf, unlike a panic's, since the call being waited in
    // says what the hang is about.
    EXPECT_EQ(ev[2].frames[0], "__lll_lock_wait (libc.so.6)");

    EXPECT_EQ(ev[3].kind, "slow") << "the idle hang is no event; the slow one has no readable sample";
    EXPECT_FALSE(ev[3].sample.has_value());
    EXPECT_TRUE(ev[3].frames.empty());

    EXPECT_EQ(ev[4].message, "") << "no 'panicked at': no message";
    EXPECT_TRUE(ev[4].frames.empty());
}

TEST(Report, MessagesAreCutAtThreeHundredCharacters) {
    std::string msg;
    for (int i = 0; i < 250; ++i) msg += "\xC3\xA9";  // two bytes each
    // The text is 2 × 250 = 500 characters in 1000 bytes. A cut counted in bytes would leave 300
    // bytes, only 150 characters.
    const std::string log = "[2025-03-14 09:26:53] v0.9.8 PANIC in thread 'main': panicked at a.cpp:1:1:\n" + msg + msg + "\n";
    const auto ev = report::events(log, "/nowhere");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].message.size(), 600u) << "300 characters of two bytes";
}
