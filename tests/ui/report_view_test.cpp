// The crash prompt's answers and the test start-up of the problem-report
// dialog, without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "care/report_send.hpp"
#include "null_app.hpp"
#include "ui/report_view.hpp"

namespace fs = std::filesystem;

namespace {

struct Logged {
    nullapp::Scope s{"report-view"};
    fs::path logs = s.dir / "data" / "tundrel-studio-pro" / "logs";
    explicit Logged(const std::string& kind_line) {
        fs::create_directories(logs);
        std::ofstream(logs / "crash.log") << kind_line;
    }
    std::string seen() {
        std::ifstream f(logs / "reported-until.txt");
        std::string s;
        std::getline(f, s);
        return s;
    }
};

const char* PANIC = "[2026-12-16 10:00:00] v0.9.8 PANIC in thread 'main': panicked at src/app/app.cpp:10:5:\n"
                    "index out of range\n   0: app::App::update()  [tundrel +0x20]\n\n";

void clear_slots() {
    std::lock_guard a(report::PROMPT.lock), b(report::DIALOG.lock);
    report::PROMPT.value.reset();
    report::DIALOG.value.reset();
    report::AUTO_SEND = false;
    report::DONT_ASK_AGAIN = false;
}

}  // namespace

TEST(CrashPrompt, HeadlinesByKind) {
    EXPECT_EQ(ui::crash_headline("panic"), "Tundrel Studio Pro closed unexpectedly the last time it ran.");
    EXPECT_EQ(ui::crash_headline("hang"), "Tundrel Studio Pro stopped responding the last time it ran.");
    EXPECT_EQ(ui::event_line("panic"), "The app crashed last time.");
    EXPECT_EQ(ui::event_line("hang"), "The app stopped responding last time.");
    EXPECT_EQ(ui::event_line("slow"), "The app was running slowly last time.");
}

TEST(CrashPrompt, EveryAnswerMarksTheCrashSeen) {
    for (int answer : {0, 1, 2}) {
        clear_slots();
        Logged l(PANIC);
        app::App a(l.s.quiet());
        ui::report_start(a);
        std::optional<report::Event> offered;
        {
            std::lock_guard g(report::PROMPT.lock);
            offered = report::PROMPT.value;
        }
        ASSERT_TRUE(offered) << answer;
        ui::crash_answer(answer, *offered);
        EXPECT_EQ(l.seen(), "2026-12-16 10:00:00") << answer;
        {
            std::lock_guard g(report::DIALOG.lock);
            EXPECT_EQ(report::DIALOG.value.has_value(), answer == 0) << "only \"Send a report…\" opens the dialog";
            if (answer == 0) EXPECT_EQ(report::DIALOG.value->event->stamp, "2026-12-16 10:00:00");
        }
        EXPECT_EQ(report::DONT_ASK_AGAIN.load(), answer == 2);
        // the same crash is not offered at the next start
        clear_slots();
        app::App b(l.s.quiet());
        ui::report_start(b);
        std::lock_guard g(report::PROMPT.lock);
        EXPECT_FALSE(report::PROMPT.value);
    }
}

TEST(CrashPrompt, NoPromptForADemoOrAfterDontAskAgain) {
    clear_slots();
    Logged l(PANIC);
    app::App a(l.s.quiet());
    a.settings.no_crash_prompt = true;
    ui::report_start(a);
    {
        std::lock_guard g(report::PROMPT.lock);
        EXPECT_FALSE(report::PROMPT.value);
    }
    EXPECT_EQ(l.seen(), "2026-12-16 10:00:00") << "marked seen without asking";
}

TEST(ReportStartUp, SendsByItselfOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool auto_send;
    } cases[] = {{"https://reports.example.org/report/", false}, {"http://127.0.0.1:9/report/", true}};
    for (const auto& c : cases) {
        clear_slots();
        Logged l(PANIC);
        app::App a(l.s.quiet());
        ::setenv("TDL_REPORT", "send:It froze", 1);
        ::setenv("TDL_REPORT_URL", c.url, 1);
        ui::report_start(a);
        ::unsetenv("TDL_REPORT");
        ::unsetenv("TDL_REPORT_URL");
        EXPECT_EQ(report::AUTO_SEND.load(), c.auto_send) << c.url;
        std::lock_guard g(report::DIALOG.lock);
        ASSERT_TRUE(report::DIALOG.value);
        EXPECT_EQ(report::DIALOG.value->what, "It froze");
        EXPECT_EQ(report::DIALOG.value->event->kind, "panic");
        EXPECT_FALSE(report::DIALOG.value->include_project);
    }
    clear_slots();
}

TEST(ReportFacts, TheProjectWithoutTheHomeFolder) {
    nullapp::Scope s("report-facts");
    app::App a(s.quiet());
    a.project.add_track();
    a.project.name = std::string(std::getenv("HOME")) + "/Music/My song";
    const report::Facts f = ui::report_facts(a);
    EXPECT_EQ(f.tracks, a.project.tracks.size());
    ASSERT_TRUE(f.project_json);
    EXPECT_EQ(f.project_json->find(std::getenv("HOME")), std::string::npos);
    EXPECT_NE(f.project_json->find("~/Music/My song"), std::string::npos);
}
