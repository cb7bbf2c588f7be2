/*
 * Tests the autosave in two ways: its texts as plain functions, and its files inside the private
 * data folder that CareDir sets up. A State remembers which edits were saved and when the last
 * copy was made; tick and on_exit use it to decide whether a document needs a copy, which is a
 * project file plus a JSON meta, both named by process id. leftovers finds copies of other
 * processes, and decline, discard or restored then settles the one found. Some copies are written
 * in the background, so those tests call wait_idle before they look at the folder.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "care/autosave.hpp"
#include "care_fixture.hpp"
#include "model/model.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Checks the exact text, so the order of the keys is part of the form, and then reads it back to
// the same value. The quotes inside the path show that strings are escaped on the way out and
// unescaped on the way in.
TEST(AutosaveMeta, JsonFormAndItsReading) {
    autosave::Meta m{1234, std::string("/music/a \"b\".tdl"), "Song", 1700000000, true, false};
    const std::string text = autosave::meta_json(m);
    EXPECT_EQ(text, "{\"pid\":1234,\"original\":\"/music/a \\\"b\\\".tdl\",\"name\":\"Song\",\"time\":1700000000,\"clean_exit\":true,\"declined\":false}");
    EXPECT_EQ(autosave::parse_meta(text), m);

    // The first two rows show what may be left out or added: "original" and "declined" are
    // optional, null stands for no original, and an unknown key such as "extra" is skipped. The
    // others must fail: a missing "clean_exit", text after the closing brace, a negative pid, a
    // pid of 4294967296 (one more than 32 bits can hold) and empty input.
    struct Case {
        const char* text;
        bool reads;
    } cases[] = {
        {R"({"pid":1,"name":"","time":0,"clean_exit":false})", true},
        {R"({"pid":1,"original":null,"name":"","time":0,"clean_exit":false,"declined":true,"extra":[1]})", true},
        {R"({"pid":1,"name":"","time":0})", false},
        {R"({"pid":1,"name":"","time":0,"clean_exit":false} x)", false},
        {R"({"pid":-1,"name":"","time":0,"clean_exit":false})", false},
        {R"({"pid":4294967296,"name":"","time":0,"clean_exit":false})", false},
        {"", false},
    };
    for (auto c : cases) EXPECT_EQ(autosave::parse_meta(c.text).has_value(), c.reads) << c.text;
    std::string why;
    autosave::Meta bad = m;
    // The byte 0xff occurs nowhere in valid UTF-8, so this path cannot be put into JSON. meta_json
    // then returns an empty string and gives the reason through its second argument.
    bad.original = "/music/\xff.tdl";
    EXPECT_EQ(autosave::meta_json(bad, &why), "");
    EXPECT_EQ(why, "path contains invalid UTF-8 characters");
}

// Ages round down, and the unit changes only at two of the next one, so no singular form is
// needed: 7199 s / 60 gives 119 minutes, 7200 s gives 2 hours, and 172799 s / 3600 still gives 47
// hours.
TEST(AutosaveMeta, AgeTexts) {
    struct Case {
        std::uint64_t s;
        const char* text;
    } cases[] = {{0, "just now"},          {119, "just now"},        {120, "2 minutes ago"},
                 {7199, "119 minutes ago"}, {7200, "2 hours ago"},    {172799, "47 hours ago"},
                 {172800, "2 days ago"}};
    for (auto c : cases) EXPECT_EQ(autosave::age_text(c.s), c.text) << c.s;

    autosave::Found f{{7, std::nullopt, "", 1000, false, false}, "/x/7.tdl", "/x/7.json"};
    // The copy dates from 1000 and the clock reads 1300, so the age is 300 s, or 5 minutes. The
    // empty name shows as "Untitled", and the missing original as "Never saved to a file".
    auto t = autosave::dialog_text(f, 1000 + 300);
    EXPECT_EQ(t.title, "Restore unsaved work?");
    EXPECT_EQ(t.headline, "The app closed unexpectedly.");
    EXPECT_EQ(t.strong, "Untitled \xC2\xB7 autosaved 5 minutes ago");
    EXPECT_EQ(t.weak, "Never saved to a file");
    f.meta.clean_exit = true;
    f.meta.original = "/m/s.tdl";
    // Here the clock reads 500, earlier than the copy's time of 1000, as after a clock that was
    // set back. Only the two texts that do not depend on the age are checked.
    t = autosave::dialog_text(f, 500);
    EXPECT_EQ(t.headline, "The app was closed without saving these changes.");
    EXPECT_EQ(t.weak, "Project file: /m/s.tdl");
}

// Holds a document in parts that a test changes by hand: a change to the project goes with a
// raised `edits`, as the tests below do it. The base class points the data folder at a temporary
// one, so own() names files that no other test uses.
class Autosave : public CareDir {
protected:
    model::Project project = model::Project::make(48000);
    std::optional<std::string> file;
    std::uint64_t edits = 0;
    autosave::Doc doc() const { return {project, file, edits}; }
    autosave::State enabled() const {
        autosave::State s;
        s.enabled = true;
        return s;
    }
    std::pair<std::string, std::string> own() const { return autosave::files(static_cast<std::uint32_t>(::getpid())); }
};

// Steps through time by passing made-up clock values to tick, so a minute passes without waiting.
TEST_F(Autosave, TickCopiesUnsavedWorkOnceAMinute) {
    auto s = enabled();
    autosave::mark_saved(s, doc());
    const auto t0 = autosave::Clock::now();
    EXPECT_FALSE(autosave::tick(s, doc(), t0)) << "nothing edited";
    EXPECT_FALSE(s.last_write);

    ++edits;
    project.name = "Edited";
    EXPECT_FALSE(autosave::tick(s, doc(), t0)) << "the first unsaved frame starts the clock";
    EXPECT_FALSE(autosave::tick(s, doc(), t0 + 59s));
    // The clock started at t0, when the unsaved change was first seen, so 59 s is too early and
    // exactly 60 s is enough. The write happens in the background, hence wait_idle before the
    // files are read.
    EXPECT_TRUE(autosave::tick(s, doc(), t0 + 60s));
    autosave::wait_idle();
    const auto [tdl, meta] = own();
    ASSERT_TRUE(fs::exists(tdl));
    auto m = autosave::parse_meta(slurp(meta));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Edited");
    EXPECT_FALSE(m->clean_exit);
    EXPECT_FALSE(m->original);
    auto back = model::parse_project(slurp(tdl));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.project->name, "Edited");
    EXPECT_EQ(slurp(tdl).find('\n'), std::string::npos) << "compact text";

    // Undone back to the saved state: no copy, the clock restarts.
    project.name = "Untitled";
    // The counter rises although the content is back to what was saved, so a higher count alone
    // must not cause a copy; the content itself has to differ. Removing the old file first makes a
    // new write visible.
    ++edits;
    fs::remove(tdl);
    const auto t1 = *s.last_write + 60s;
    EXPECT_FALSE(autosave::tick(s, doc(), t1));
    // The time moves on to t1 even though nothing was written, so the next attempt is a full
    // minute away.
    EXPECT_EQ(*s.last_write, t1);
    autosave::wait_idle();
    EXPECT_FALSE(fs::exists(tdl));

    auto off = enabled();
    off.enabled = false;
    EXPECT_FALSE(autosave::tick(off, doc(), t0));
    // An hour after the first call a copy would be long due, so this false comes from `enabled`
    // and not from the clock.
    EXPECT_FALSE(autosave::tick(off, doc(), t0 + 3600s));
}

TEST_F(Autosave, ExitKeepsUnsavedWorkAndClearsSavedWork) {
    auto s = enabled();
    autosave::mark_saved(s, doc());
    ++edits;
    project.name = "Late";
    // The files are checked with no wait_idle in between, so on_exit has to finish its writing
    // before it returns. The meta says clean_exit, which later selects the other headline in the
    // dialog.
    autosave::on_exit(s, doc());
    const auto [tdl, meta] = own();
    ASSERT_TRUE(fs::exists(tdl));
    EXPECT_TRUE(autosave::parse_meta(slurp(meta))->clean_exit);
    EXPECT_FALSE(fs::exists(tdl + ".tmp"));

    // With the same document now marked as saved, the earlier copy has no more use, and leaving
    // takes away both of its files.
    autosave::mark_saved(s, doc());
    autosave::on_exit(s, doc());
    EXPECT_FALSE(fs::exists(tdl));
    EXPECT_FALSE(fs::exists(meta));

    // A scripted run neither writes nor deletes.
    std::ofstream(tdl) << "x";
    auto off = enabled();
    off.enabled = false;
    ++edits;
    autosave::on_exit(off, doc());
    EXPECT_EQ(slurp(tdl), "x");
}

// Each copy differs from the one to be offered in one respect, so a wrong choice points to the
// rule that failed. leftovers returns at most the best one here, and it also deletes copies that
// are of no use.
TEST_F(Autosave, LeftoversOfferTheNewestLiveableCopy) {
    const std::string dir = autosave::dir();
    fs::create_directories(dir);
    std::string with_tracks, no_tracks;
    model::write_project_json(model::Project::make(48000), with_tracks);
    model::write_project_json(model::Project::empty(48000), no_tracks);
    const std::uint64_t now = autosave::wall_seconds();
    const std::string saved_since = (root_ / "saved.tdl").string();
    std::ofstream(saved_since) << "{}";
    auto put = [&](std::uint32_t pid, std::uint64_t time, const std::string& project, bool declined = false,
                   std::optional<std::string> original = std::nullopt) {
        const auto [tdl, meta] = autosave::files(pid);
        std::ofstream(tdl) << project;
        std::ofstream(meta) << autosave::meta_json({pid, original, "P" + std::to_string(pid), time, false, declined});
        return tdl;
    };
    // pids far above any running process
    const auto newest = put(4000001, now - 100, with_tracks);
    const auto older = put(4000002, now - 200, with_tracks);
    const auto oldest = put(4000003, now - 300, "not a project");
    const auto empty = put(4000004, now - 50, no_tracks);
    // 1209601 s is 14 days and one second, so this copy is just past two weeks old.
    const auto stale = put(4000005, now - 1209601, with_tracks);
    const auto declined = put(4000006, now - 10, with_tracks, true);
    // The original was written a moment ago, while the copy is an hour old. The project file is
    // therefore newer than the copy, which is deleted.
    const auto saved = put(4000007, now - 3600, with_tracks, false, saved_since);
    const auto mine = put(static_cast<std::uint32_t>(::getpid()), now, with_tracks);
    std::ofstream(dir + "/4000008.json") << "{broken";
    std::ofstream(dir + "/4000009.json") << autosave::meta_json({4000009, {}, "no project", now, false, false});

    const auto found = autosave::leftovers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, newest);
    EXPECT_EQ(found[0].meta.name, "P4000001");
    for (const auto& p : {newest, older, oldest, declined, mine}) EXPECT_TRUE(fs::exists(p)) << p << " stays";
    for (const auto& p : {empty, stale, saved}) EXPECT_FALSE(fs::exists(p)) << p << " is deleted";
    EXPECT_TRUE(fs::exists(dir + "/4000008.json")) << "unreadable metas are skipped, not deleted";

    // Declining only marks the meta and keeps the files, so the next search passes over this copy
    // and offers the one from 200 s ago. Discarding deletes both files.
    autosave::decline(found[0]);
    EXPECT_TRUE(autosave::parse_meta(slurp(found[0].meta_path))->declined);
    const auto next = autosave::leftovers();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].path, older);
    autosave::discard(next[0]);
    EXPECT_FALSE(fs::exists(older));
    EXPECT_FALSE(fs::exists(next[0].meta_path));
}

TEST_F(Autosave, AKilledProcessLeavesItsWorkToBeRestored) {
    const pid_t child = ::fork();
    if (child == 0) {
        model::Project p = model::Project::make(48000);
        p.name = "Lost song";
        std::optional<std::string> f = std::string("/music/lost.tdl");
        auto s = autosave::State{};
        s.enabled = true;
        autosave::mark_saved(s, {p, f, 0});
        p.tracks.pop_back();
        autosave::write(s, {p, f, 1}, false);
        // The copy has to be on disk before SIGKILL, which cannot be caught and would end a
        // background write halfway.
        autosave::wait_idle();
        ::kill(::getpid(), SIGKILL);
        // Reached only if the signal did not end the child; the parent then sees a normal exit and
        // its WIFSIGNALED check fails.
        std::_Exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    // waitpid has already collected the child, so its pid belongs to no running process and its
    // copy counts as left over.
    const auto found = autosave::leftovers();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].meta.pid, static_cast<std::uint32_t>(child));
    EXPECT_EQ(found[0].meta.name, "Lost song");
    EXPECT_FALSE(found[0].meta.clean_exit);
    EXPECT_EQ(autosave::dialog_text(found[0], autosave::wall_seconds()).headline, "The app closed unexpectedly.");
    auto loaded = model::parse_project(slurp(found[0].path));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.project->tracks.size(), model::Project::make(48000).tracks.size() - 1);

    auto s = enabled();
    const auto r = autosave::restored(s, found[0].meta.original, found[0]);
    EXPECT_EQ(r.file, std::optional<std::string>("/music/lost.tdl"));
    EXPECT_EQ(r.status, "Restored from the autosave: save it to keep it");
    // These values match no saved state, so the restored project counts as unsaved until the user
    // saves it. That matters because restored also deletes the copy, as the checks below show.
    EXPECT_EQ(s.saved_edits, UINT64_MAX);
    EXPECT_EQ(s.saved_fingerprint, 0u);
    EXPECT_FALSE(fs::exists(found[0].path));
    EXPECT_FALSE(fs::exists(found[0].meta_path));
    EXPECT_TRUE(autosave::leftovers().empty());
}

TEST_F(Autosave, ACopyIsReplacedWholeOrNotAtAll) {
    auto s = enabled();
    autosave::mark_saved(s, doc());
    ++edits;
    project.name = "First";
    autosave::write(s, doc(), true);
    const auto [tdl, meta] = own();
    const std::string first = slurp(tdl);
    // The folder refuses new files: the next copy fails and the old one stays whole.
    if (::geteuid() != 0) {
        // Without write permission no file can be created in the folder, though an existing one
        // could still be overwritten in place. The unchanged text therefore shows that a copy goes
        // to a new file first. Root ignores these permissions, hence the check of the user id
        // above.
        fs::permissions(autosave::dir(), fs::perms::owner_read | fs::perms::owner_exec);
        project.name = "Second";
        autosave::write(s, doc(), true);
        // The permissions must come back before the test ends, or TearDown could not empty the
        // folder.
        fs::permissions(autosave::dir(), fs::perms::owner_all);
        EXPECT_EQ(slurp(tdl), first);
        EXPECT_EQ(autosave::parse_meta(slurp(meta))->name, "First");
    }
    // Overlapping background copies never mix: the file always parses.
    for (int i = 0; i < 8; ++i) {
        project.name = "Take " + std::to_string(i);
        autosave::write(s, doc(), false);
    }
    autosave::wait_idle();
    EXPECT_TRUE(model::parse_project(slurp(tdl)));
}
