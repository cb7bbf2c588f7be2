// The crash prompt's answers and the test start-up of the problem-report
// dialog, without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <imgui.h>
#include <imgui_internal.h>

#include "au/au.hpp"
#include "care/report_send.hpp"
#include "null_app.hpp"
#include "ui/main_view.hpp"
#include "ui/report_view.hpp"
#include "slate_theme.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

namespace fs = std::filesystem;

namespace {

// A scratch data folder with a crash log already in it. Build it before calling `report_start`,
// which looks for the crash there.
struct Logged {
    nullapp::Scope s{"report-view"};
    // Uses `s.dir`, so it must stay declared after `s`: members are initialized in the order of
    // declaration.
    fs::path logs = s.dir / "data" / "tundrel-studio-pro" / "logs";
    explicit Logged(const std::string& kind_line) {
        fs::create_directories(logs);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before anything reads it.
        std::ofstream(logs / "crash.log") << kind_line;
    }
    // The stamp up to which crashes count as seen, taken from the marker's first line. Without a
    // marker file the read fails and the result is empty.
    std::string seen() {
        std::ifstream f(logs / "reported-until.txt");
        std::string s;
        std::getline(f, s);
        return s;
    }
};

// One log entry: the stamp in brackets, the version, the kind, then the message and a backtrace.
// The tests expect the stamp back as "2026-12-16 10:00:00" and the kind as "panic".
const char* PANIC = "[2026-12-16 10:00:00] v0.9.8 PANIC in thread 'main': panicked at src/app/app.cpp:10:5:\n"
                    "index out of range\n   0: app::App::update()  [tundrel +0x20]\n\n";

// The slots and flags are globals that outlive a test, so tests using them start here. The
// prompt's lock is taken before the dialog's, and callers have let go of both before calling.
void clear_slots() {
    std::lock_guard a(report::PROMPT.lock), b(report::DIALOG.lock);
    report::PROMPT.value.reset();
    report::DIALOG.value.reset();
    report::AUTO_SEND = false;
    report::DONT_ASK_AGAIN = false;
}


// The toolkit drawing the report windows a frame at a time, with the
// pointer, the primary button and typed text.
struct Windows {
    ui::Toolkit kit;
    gui::Vec2 pointer{5, 5};
    bool down = false;
    Windows() {
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        kit.font_atlas(w, h, px);
    }
    void frame(app::App& a, const std::string& typed = {}) {
        // Typed text is queued before `new_frame`, so the windows drawn below receive it in this
        // same frame.
        for (char ch : typed) kit.text(static_cast<unsigned char>(ch));
        gui::Input in;
        in.pointer = pointer;
        in.down[0] = down;
        kit.new_frame(in, 1.0 / 60);
        ui::report_windows(a, kit, TH);
        kit.render();
    }
    // Takes three frames: one for the toolkit to notice what is under the pointer, one with the
    // button down and one with it up. A press in the very frame the pointer arrives could miss the
    // widget.
    void click(app::App& a, gui::Vec2 at) {
        pointer = at;
        frame(a);
        down = true;
        frame(a);
        down = false;
        frame(a);
    }
    // A window's rectangle as the toolkit placed it.
    gui::Rect window(const char* name) {
        // The lookup goes by the window's ID. For a name with "###" only that part counts, so
        // "###report" finds the dialog whatever title it shows.
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        // An unknown window gives an empty rectangle, which the callers' checks on the width turn
        // into a failure.
        if (!w) return {};
        return {{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
    }
};

}  // namespace

TEST(CrashPrompt, HeadlinesByKind) {
    EXPECT_EQ(ui::crash_headline("panic"), "Tundrel Studio Pro closed unexpectedly the last time it ran.");
    EXPECT_EQ(ui::crash_headline("hang"), "Tundrel Studio Pro stopped responding the last time it ran.");
    EXPECT_EQ(ui::event_line("panic"), "The app crashed last time.");
    EXPECT_EQ(ui::event_line("hang"), "The app stopped responding last time.");
    EXPECT_EQ(ui::event_line("slow"), "The app was running slowly last time.");
}

TEST(CrashPrompt, EveryAnswerMarksTheCrashSeen) {
    // Answer 0 opens the dialog, 2 sets `DONT_ASK_AGAIN`, and 1 does neither. All three must move
    // the marker.
    for (int answer : {0, 1, 2}) {
        clear_slots();
        Logged l(PANIC);
        app::App a(l.s.quiet());
        ui::report_start(a);
        std::optional<report::Event> offered;
        {
            std::lock_guard g(report::PROMPT.lock);
            // Copied out so that the lock is released before `crash_answer` runs, as that call
            // works on the shared slots itself.
            offered = report::PROMPT.value;
        }
        ASSERT_TRUE(offered) << answer;
        ui::crash_answer(answer, *offered);
        EXPECT_EQ(l.seen(), "2026-12-16 10:00:00") << answer;
        {
            std::lock_guard g(report::DIALOG.lock);
            EXPECT_EQ(report::DIALOG.value.has_value(), answer == 0) << "only \"Send a report…\" opens the dialog";
            if (answer == 0) { EXPECT_EQ(report::DIALOG.value->event->stamp, "2026-12-16 10:00:00"); }
        }
        EXPECT_EQ(report::DONT_ASK_AGAIN.load(), answer == 2);
        // the same crash is not offered at the next start
        clear_slots();
        // A second app over the same folder stands for the next start. The slots and
        // `DONT_ASK_AGAIN` were just reset, so only the marker on disk can keep the prompt away.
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
    // The setting suppresses the question, not the bookkeeping: `report_start` still moves the
    // marker past this crash.
    a.settings.no_crash_prompt = true;
    ui::report_start(a);
    {
        std::lock_guard g(report::PROMPT.lock);
        EXPECT_FALSE(report::PROMPT.value);
    }
    EXPECT_EQ(l.seen(), "2026-12-16 10:00:00") << "marked seen without asking";
}

TEST(ReportStartUp, SendsByItselfOnlyToThisMachineAndStillOffersTheCrash) {
    struct Case {
        const char* url;
        bool auto_send;
    } cases[] = {{"https://reports.example.org/report/", false}, {"http://127.0.0.1:9/report/", true}};
    for (const auto& c : cases) {
        clear_slots();
        Logged l(PANIC);
        app::App a(l.s.quiet());
        // Both variables must be set before `report_start` and are removed right after it, so
        // later tests in this process do not see them. The text after "send:" becomes the dialog's
        // description.
        testenv::set("TDL_REPORT", "send:It froze", 1);
        testenv::set("TDL_REPORT_URL", c.url, 1);
        ui::report_start(a);
        testenv::unset("TDL_REPORT");
        testenv::unset("TDL_REPORT_URL");
        // Only the loopback address turns on sending by itself. The other address still gets a
        // filled-in dialog, as the checks below require in both cases.
        EXPECT_EQ(report::AUTO_SEND.load(), c.auto_send) << c.url;
        {
            // the unreported crash is offered all the same
            std::lock_guard g(report::PROMPT.lock);
            ASSERT_TRUE(report::PROMPT.value) << c.url;
            EXPECT_EQ(report::PROMPT.value->kind, "panic");
        }
        std::lock_guard g(report::DIALOG.lock);
        ASSERT_TRUE(report::DIALOG.value);
        EXPECT_EQ(report::DIALOG.value->what, "It froze");
        EXPECT_EQ(report::DIALOG.value->event->kind, "panic");
        EXPECT_FALSE(report::DIALOG.value->include_project);
    }
    // The last case leaves `AUTO_SEND` on and a dialog open, which would otherwise carry over into
    // the next test.
    clear_slots();
}

TEST(ReportFacts, TheProjectWithoutTheHomeFolder) {
    nullapp::Scope s("report-facts");
    app::App a(s.quiet());
    setup::project(a).add_track();
    // Puts the home folder into a field that is written to the project's JSON. With HOME as
    // /home/me, the name must come out as ~/Music/My song. HOME has to be set for this test.
    setup::project(a).name = std::string(std::getenv("HOME")) + "/Music/My song";
    const report::Facts f = ui::report_facts(a);
    EXPECT_EQ(f.tracks, a.project.tracks.size());
    ASSERT_TRUE(f.project_json);
    EXPECT_EQ(f.project_json->find(std::getenv("HOME")), std::string::npos);
    EXPECT_NE(f.project_json->find("~/Music/My song"), std::string::npos);
}

// A hosted plug-in in a report carries the version installed here, or "not
// installed" when this computer does not have it.
TEST(ReportFacts, HostedPluginsWithTheirInstalledVersions) {
    std::optional<au::Found> amp;
    for (const auto& f : au::installed(false))
        if (f.uri == "http://plugin.org.uk/swh-plugins/amp") amp = f;
    // What is installed differs between computers, so a missing plug-in skips the test instead of
    // failing it.
    if (!amp) GTEST_SKIP() << "the SWH amplifier plug-in is not installed";
    ASSERT_TRUE(au::listed());
    EXPECT_EQ(ui::plugin_version({{amp->type, amp->subtype, amp->manufacturer}, amp->uri}), amp->version);
    // A version such as 0.4.17 matches; 1.0.0 or 0.4 would not.
    EXPECT_TRUE(std::regex_match(amp->version, std::regex("0\\.[0-9]+\\.[0-9]+"))) << amp->version;
    // Flipping the lowest bit gives a manufacturer that surely differs from the real one, and the
    // URI is changed too, so neither can lead to the installed plug-in. The answer is then empty.
    EXPECT_FALSE(ui::plugin_version({{amp->type, amp->subtype, amp->manufacturer ^ 1u}, "urn:gone"}));

    nullapp::Scope s("report-plugins");
    app::App a(s.quiet());
    setup::project(a).add_track();
    // The added track has no effects, so this insert on the master is the only plug-in the facts
    // may list, and its place reads "effect on master".
    setup::project(a).master.inserts.push_back(insert::Insert{9, true, *insert::Fx::kept("AudioUnit", au::to_value(au::params_for(*amp))), ""});
    const report::Facts f = ui::report_facts(a);
    ASSERT_EQ(f.plugins.size(), 1u);
    EXPECT_EQ(f.plugins[0].name, amp->name);
    EXPECT_EQ(f.plugins[0].version, amp->version);
    EXPECT_EQ(f.plugins[0].place, "effect on master");
}

// The crash prompt's buttons answer it: "Not now" closes it, marks the
// crash seen and opens no dialog.
TEST(CrashPrompt, NotNowClosesThePromptThroughItsButton) {
    clear_slots();
    Logged l(PANIC);
    app::App a(l.s.quiet());
    ui::report_start(a);
    Windows w;
    // Two frames, because a new window needs one to measure its content before its size can be
    // relied on.
    w.frame(a);
    w.frame(a);
    const gui::Rect r = w.window("Something went wrong last time");
    ASSERT_GT(r.width(), 380.0f);
    const float first = w.kit.buttons_width({"Send a report\xE2\x80\xA6"});
    const float pad = ImGui::GetStyle().WindowPadding.x, gap = ImGui::GetStyle().ItemSpacing.x;
    // Aims at the second button from the left. With the window at x 100, padding 8, a first button
    // 120 wide and a gap of 8, that button starts at 236 and the click lands at 248. Vertically it
    // is 6 above the bottom padding, inside the button row.
    w.click(a, {r.min.x + pad + first + gap + 12, r.max.y - pad - 6});
    // Same lock order as in `clear_slots`.
    std::lock_guard g(report::PROMPT.lock), d(report::DIALOG.lock);
    EXPECT_FALSE(report::PROMPT.value);
    EXPECT_FALSE(report::DIALOG.value);
    EXPECT_EQ(l.seen(), "2026-12-16 10:00:00");
}

// The dialog's description box takes typed text, Send stays off while it
// is empty, and Cancel closes the dialog.
TEST(ReportDialog, TypedDescriptionAndCancelThroughItsWidgets) {
    clear_slots();
    nullapp::Scope s("report-dialog");
    app::App a(s.quiet());
    {
        std::lock_guard g(report::DIALOG.lock);
        // Put into the slot directly, without an event, as no crash is involved here.
        report::DIALOG.value = report::Dialog::make(std::nullopt);
    }
    // a send, were it to start, stays on this machine
    const testenv::Scoped url("TDL_REPORT_URL", "http://127.0.0.1:9/report/");
    Windows w;
    w.frame(a);
    w.frame(a);
    const gui::Rect r = w.window("###report");
    ASSERT_FLOAT_EQ(r.width(), 520);
    const float pad = ImGui::GetStyle().WindowPadding.x;
    // The buttons end at the right padding, so subtracting the whole row's width gives the left
    // edge of Send. With a right edge of 860, padding 8 and a row of 300, that is 552, and the
    // click goes to 562. The labels must match the dialog's for the widths to agree.
    const float send_at = r.max.x - pad - w.kit.buttons_width({"Send report", "Save report\xE2\x80\xA6", "Cancel"}) + 10;
    w.click(a, {send_at, r.max.y - pad - 6});
    {
        // Held only for these checks: the next click draws frames that work on the same slot.
        std::lock_guard g(report::DIALOG.lock);
        ASSERT_TRUE(report::DIALOG.value);
        EXPECT_FALSE(report::DIALOG.value->can_send());
        EXPECT_FALSE(report::DIALOG.value->sending) << "Send is off with nothing described";
    }
    // the box lies below the title, the rule and the two-line question
    w.click(a, {r.min.x + 40, r.min.y + 100});
    // Shows that the click reached the box and gave it the keyboard; otherwise the typed text
    // would go nowhere.
    ASSERT_TRUE(w.kit.wants_text());
    w.frame(a, "It froze when I pressed play");
    {
        std::lock_guard g(report::DIALOG.lock);
        ASSERT_TRUE(report::DIALOG.value);
        EXPECT_EQ(report::DIALOG.value->what, "It froze when I pressed play");
    }
    // Ten pixels in from the right padding lies on the last button of the row, Cancel.
    w.click(a, {r.max.x - pad - 10, r.max.y - pad - 6});
    std::lock_guard g(report::DIALOG.lock);
    EXPECT_FALSE(report::DIALOG.value) << "Cancel closed the dialog";
}

// Help > "Report a problem…" clicked in the open Help menu opens the dialog
// with no event, and the frame's report pass shows it in its window.
TEST(ReportDialog, TheHelpMenuOpensOneWithoutAnEvent) {
    clear_slots();
    // A crash is on disk, but `report_start` is never called, so the dialog opened from the menu
    // must not pick it up by itself.
    Logged l(PANIC);
    app::App a(l.s.quiet());
    Windows w;
    gui::Context ctx;
    // Used in place of `Windows::frame` because the menu and the report windows must share one
    // frame. The popups come first, so a dialog opened by the menu is there for the report pass
    // that follows.
    auto frame = [&] {
        gui::Input in;
        in.screen = {1200, 800};
        in.pointer = w.pointer;
        in.down[0] = w.down;
        ctx.begin_frame(in);
        w.kit.new_frame(in, 1.0 / 60);
        ui::draw_popups(a, ctx, w.kit, TH);
        ui::report_windows(a, w.kit, TH);
        w.kit.render();
        ctx.end_frame();
    };
    ui::Popups& pop = ctx.data<ui::Popups>(ui::popups_id(), true);
    // Opens the menu through its stored state, as no menu bar is drawn here to click on.
    pop.open = ui::Popups::Help;
    pop.fresh = true;
    pop.at = {300, 30};
    frame();
    frame();
    std::optional<gui::Vec2> entry;
    // The entry is found by its label among the widgets the toolkit placed, so the test does not
    // depend on the menu's layout.
    for (const auto& p : w.kit.placed())
        if (p.label == "Report a problem\u2026") entry = p.rect.center();
    ASSERT_TRUE(entry) << "the Help menu shows the entry";
    w.pointer = *entry;
    // Hover, press and release each get their own frame, as in `Windows::click`.
    frame();
    w.down = true;
    frame();
    w.down = false;
    frame();
    EXPECT_EQ(ctx.data<ui::Popups>(ui::popups_id(), true).open, ui::Popups::None) << "the menu closed";
    EXPECT_EQ(a.status.find("not part of this build"), std::string::npos) << a.status;
    {
        std::lock_guard g(report::DIALOG.lock);
        ASSERT_TRUE(report::DIALOG.value) << "a dialog is open";
        EXPECT_FALSE(report::DIALOG.value->event) << "opened by hand: no event";
        EXPECT_TRUE(report::DIALOG.value->what.empty());
    }
    // The dialog's window is new, so it gets two frames to lay itself out before its Send button
    // is looked for.
    frame();
    frame();
    bool form = false;
    for (const auto& p : w.kit.placed()) form = form || p.label == "Send report";
    EXPECT_TRUE(form) << "the form is drawn";
    clear_slots();
}
