/*
 * Checks the start screen from its lists to the project it opens: age texts, the recent list,
 * which songs and templates appear in which order, the built-in project kinds, the autosave offers
 * and opening at start-up. Files with set modification times stand in for real songs, and
 * environment variables steer which page opens. The tests call the functions behind the screen
 * directly and read the result from the application's chooser, settings and project. Variables set
 * along the way are removed again, because they would change how later tests start. A last test
 * covers the favourite added for the drum sample folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "app/app.hpp"
#include "app/start.hpp"
#include "null_app.hpp"
#include "support/env.hpp"

namespace fs = std::filesystem;
using start::Pick;
using Clock = std::chrono::system_clock;

namespace {

// Makes a small file with a chosen modification time in seconds, creating its folder when needed.
void touch(const fs::path& p, std::int64_t mtime) {
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement. The time has to be set after that,
    // since writing would move it to the present.
    std::ofstream(p) << "{}";
    const utimbuf t{mtime, mtime};
    ::utime(p.c_str(), &t);
}

std::vector<std::string> names(const std::vector<start::Entry>& e) {
    std::vector<std::string> out;
    for (const auto& x : e) out.push_back(x.name);
    return out;
}

}  // namespace

TEST(StartScreen, AgeTexts) {
    const auto now = Clock::now();
    // Takes the age in seconds; a negative age is a time still to come.
    auto at = [&](std::int64_t secs) { return start::ago(now - std::chrono::seconds(secs), now); };
    // Each unit starts at two and is cut to whole numbers: minutes from 120 seconds, hours from
    // 7200, days from 172800. So 7199 seconds are 119 minutes and 172799 are 47 hours.
    EXPECT_EQ(at(119), "just now");
    EXPECT_EQ(at(120), "2 minutes ago");
    EXPECT_EQ(at(7199), "119 minutes ago");
    EXPECT_EQ(at(7200), "2 hours ago");
    EXPECT_EQ(at(172799), "47 hours ago");
    EXPECT_EQ(at(172800), "2 days ago");
    EXPECT_EQ(at(-3600), "just now") << "a time in the future";
    EXPECT_EQ(start::ago(std::nullopt, now), "");
}

TEST(StartScreen, RecentListKeepsFortyNewestFirstWithoutTemplates) {
    nullapp::Scope scope("recent");
    app::Settings s;
    // Fills the list to its limit of forty with song 39 in front and song 0 last, so the next new
    // song pushes out song 0.
    for (int i = 0; i < 40; ++i) start::note_recent(s, "/songs/" + std::to_string(i) + ".tdl");
    EXPECT_EQ(s.recent.front(), "/songs/39.tdl");
    start::note_recent(s, "/songs/new.tdl");
    ASSERT_EQ(s.recent.size(), 40u);
    EXPECT_EQ(s.recent.front(), "/songs/new.tdl");
    EXPECT_EQ(s.recent.back(), "/songs/1.tdl") << "the oldest went";
    // The doubled slash names the same path as an entry already present. That entry moves to the
    // front and takes on the new spelling.
    start::note_recent(s, "/songs//5.tdl");
    EXPECT_EQ(s.recent.size(), 40u) << "the same song by components only moves";
    EXPECT_EQ(s.recent.front(), "/songs//5.tdl");
    start::note_recent(s, "/songs/5.TDL");
    EXPECT_EQ(s.recent.size(), 40u);
    EXPECT_EQ(s.recent[1], "/songs//5.tdl") << "letter case makes another path";
    const auto front = s.recent.front();
    start::note_recent(s, start::templates_dir() + "/Band.tdl");
    EXPECT_EQ(s.recent.front(), front) << "templates are never recent songs";
    // A folder that merely has the name Templates is not the templates folder, so its song counts
    // as recent.
    start::note_recent(s, (scope.dir / "Other/Templates/Band.tdl").string());
    EXPECT_EQ(s.recent.front(), (scope.dir / "Other/Templates/Band.tdl").string());
    // The folder name with an X added shares the leading text but is another folder, so comparing
    // plain text prefixes would give the wrong answer.
    EXPECT_FALSE(start::inside(start::templates_dir() + "X/a.tdl", start::templates_dir()));
}

// Which songs the screen lists and in which order.
TEST(StartScreen, OpeningListsSongsOnceNewestFirst) {
    nullapp::Scope scope("chooser");
    const fs::path songs = start::songs_dir(), elsewhere = scope.dir / "elsewhere";
    touch(songs / "Old.tdl", 1000);
    touch(songs / "a.b.tdl", 3000);
    // Neither this file nor the next may be listed, although both are newer than the other song
    // files: the extension must be in lower case, and a name that is only the extension is no
    // song.
    touch(songs / "x.TDL", 5000);
    touch(songs / ".tdl", 5000);
    fs::create_directories(songs / "folder.tdl");
    touch(elsewhere / "Recent.tdl", 2000);
    touch(elsewhere / "Same time.tdl", 1000);
    touch(fs::path(start::templates_dir()) / "zeta.tdl", 1000);
    touch(fs::path(start::templates_dir()) / "Alpha.tdl", 1000);
    app::App a(scope.quiet());
    // Old.tdl is also in the songs folder and may appear only once, Gone.tdl does not exist, and
    // the template must stay out of the songs. Same time.tdl and Old.tdl share the time 1000, so
    // their order here decides.
    a.settings.recent = {(elsewhere / "Same time.tdl").string(), (elsewhere / "Recent.tdl").string(),
                         (songs / "Old.tdl").string(), (elsewhere / "Gone.tdl").string(),
                         start::templates_dir() + "/zeta.tdl"};
    start::open(a, true);
    ASSERT_TRUE(a.chooser);
    const auto& c = *a.chooser;
    // "folder.tdl" has its own time (now): first; equal times keep the recent-list order
    EXPECT_EQ(names(c.songs), (std::vector<std::string>{"folder", "a.b", "Recent", "Same time", "Old"}));
    EXPECT_EQ(names(c.templates), (std::vector<std::string>{"Alpha", "zeta"}));
    // every letter is lower-cased for the order, not only the ASCII ones
    touch(fs::path(start::templates_dir()) / "\u00C9lan.tdl", 1000);
    // With both first letters lower-cased, c sorts before l and this name comes first.
    // Lower-casing only ASCII would put the capital letter first instead.
    touch(fs::path(start::templates_dir()) / "\u00E9clair.tdl", 1000);
    EXPECT_EQ(names(start::list_templates()),
              (std::vector<std::string>{"Alpha", "zeta", "\u00E9clair", "\u00C9lan"}));
    // The two extra templates go again, so the steps below work with Alpha and zeta only.
    fs::remove(fs::path(start::templates_dir()) / "\u00C9lan.tdl");
    fs::remove(fs::path(start::templates_dir()) / "\u00E9clair.tdl");
    EXPECT_TRUE(c.pick.same(Pick::of_kind(0)));
    EXPECT_EQ(c.page, 0);
    EXPECT_TRUE(c.at_start);
    EXPECT_EQ(c.bpm, 120.0);

    // TDL_CHOOSER opens a page; other spellings do nothing
    testenv::set("TDL_CHOOSER", "Recent", 1);
    start::open(a, false);
    EXPECT_EQ(a.chooser->page, 0);
    testenv::set("TDL_CHOOSER", "templates", 1);
    start::open(a, false);
    EXPECT_EQ(a.chooser->page, 2);
    // Opening on the templates page selects the first template, and opening on the songs page
    // below selects the first song.
    EXPECT_TRUE(a.chooser->pick.same(Pick::template_at(start::templates_dir() + "/Alpha.tdl")));
    testenv::unset("TDL_CHOOSER");
    start::open_on(a, true);
    EXPECT_EQ(a.chooser->page, 1);
    EXPECT_TRUE(a.chooser->pick.same(Pick::song(a.chooser->songs.front().path)));

    // a default template that exists is selected
    a.settings.default_template = start::templates_dir() + "/zeta.tdl";
    start::open(a, false);
    // The doubled slash shows that picks compare paths by their components, not by their text.
    EXPECT_TRUE(a.chooser->pick.same(Pick::template_at(start::templates_dir() + "//zeta.tdl")));
}

// A new project of a built-in kind: tempo, metre, loop, tracks, arming, no undo.
TEST(StartScreen, NewProjectOfAKind) {
    nullapp::Scope scope("kinds");
    app::App a(scope.quiet());
    struct Case {
        std::size_t kind;
        double bpm;
        std::uint32_t beats;
        std::vector<std::string> tracks;
        bool dock;
    };
    const Case cases[] = {
        {0, 120, 4, {}, false},
        {1, 90, 3, {"Audio 1", "Audio 2", "Audio 3", "Audio 4"}, false},
        {2, 120, 4, {"Drums", "Bass", "Keys", "Guitar", "Lead vocal", "Backing vocals"}, true},
        {3, 128, 0, {"Drums", "Ringmoss", "Pad", "Synth"}, true},
    };
    for (const auto& k : cases) {
        // The path and the opposite dock state are set first, so the checks below can pass only if
        // the call itself changes them.
        a.project_path = "/somewhere/song.tdl";
        a.dock_open = !k.dock;
        start::new_from_kind(a, k.kind, k.bpm, k.beats);
        const model::Project& p = a.project;
        std::vector<std::string> got;
        for (const auto& t : p.tracks) got.push_back(t.name);
        EXPECT_EQ(got, k.tracks) << k.kind;
        EXPECT_EQ(p.bpm, k.bpm);
        // A kind may ask for 0 beats, which the project stores as a bar of one beat.
        const std::uint32_t beats = k.beats == 0 ? 1 : k.beats;
        EXPECT_EQ(p.beats_per_bar, beats);
        // The loop covers four bars, with the bar length rounded before it is multiplied. At 48000
        // samples a second, 90 BPM and 3 beats, a bar is 96000 samples and the loop ends at
        // 384000.
        EXPECT_EQ(p.loop_end, std::llround(double(p.sample_rate) * 60.0 / k.bpm * beats) * 4) << k.kind;
        EXPECT_FALSE(a.project_path);
        EXPECT_EQ(a.status, std::string("New project: ") + start::KINDS[k.kind].name);
        EXPECT_EQ(a.dock_open, k.dock) << k.kind;
        // the history holds the new project alone, armed as it is
        ASSERT_EQ(a.session.history.undo_list().size(), 1u) << "the new tracks leave no undo step";
        // Arming has to happen before the history takes its snapshot, or the first undo entry
        // would differ from the open project.
        EXPECT_TRUE(a.session.history.undo_list().front().project->same_document(p));
        // The first kind has no tracks, so there is no front track to look at.
        if (!p.tracks.empty()) {
            EXPECT_EQ(a.selected_track, p.tracks.front().id);
            EXPECT_TRUE(p.tracks.front().arm);
            for (std::size_t i = 1; i < p.tracks.size(); ++i) EXPECT_FALSE(p.tracks[i].arm);
        }
    }
    // After the loop the application still holds the last kind, so these are its Synth and Drums
    // tracks.
    EXPECT_EQ(a.project.tracks.back().instrument->kind(), "Ferrovox");
    EXPECT_EQ(a.project.tracks.front().instrument->kind(), "Briskbeat");
}

// One frame's requests: the autosave offers, a choice, dismissing.
TEST(StartScreen, FinishingAFrame) {
    nullapp::Scope scope("finish");
    app::App a(scope.quiet());
    // Builds an autosave offer with both of its files on disk, so that deleting and keeping them
    // can be told apart.
    auto offer = [&](const std::string& name, bool clean) {
        autosave::Found f;
        f.meta.name = name;
        f.meta.clean_exit = clean;
        // Dated 300 seconds back, which reads as 5 minutes. The text stays the same until 360
        // seconds, so a slow run does not change it.
        f.meta.time = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                     Clock::now().time_since_epoch()).count()) - 300;
        f.path = (scope.dir / (name + ".tdl")).string();
        f.meta_path = (scope.dir / (name + ".json")).string();
        std::ofstream(f.path) << "{}";
        std::ofstream(f.meta_path) << "{}";
        return f;
    };
    const auto first = offer("One", false), second = offer("", true);
    EXPECT_EQ(start::offer_text(first), "Unsaved work: One, autosaved 5 minutes ago (closed unexpectedly)");
    EXPECT_EQ(start::offer_text(second), "Unsaved work: Untitled, autosaved 5 minutes ago (closed without saving)");
    a.leftovers = {first, second};

    // nothing asked: the screen stays
    start::Chooser c;
    // True means that the screen stays open for the next frame, false that it is done.
    EXPECT_TRUE(start::finish(a, c, {}));
    ASSERT_TRUE(a.chooser);
    // Discard: the first offer's files go, the screen stays with the second
    start::Requests discard;
    discard.discard = true;
    EXPECT_TRUE(start::finish(a, c, discard));
    EXPECT_FALSE(fs::exists(first.path));
    ASSERT_EQ(a.leftovers.size(), 1u);
    EXPECT_EQ(a.leftovers.front(), second);
    // a choice declines what is left and starts the project
    start::Requests choose;
    // Kind 1 brings four audio tracks. The tempo comes from the chooser, so the 100 set there
    // replaces the kind's usual 90.
    choose.choice = Pick::of_kind(1);
    c.bpm = 100;
    // Emptied first, so the check after the call shows that finishing does not put the screen
    // back.
    a.chooser.reset();
    EXPECT_FALSE(start::finish(a, c, choose));
    EXPECT_FALSE(a.chooser);
    EXPECT_TRUE(a.leftovers.empty());
    EXPECT_EQ(a.project.tracks.size(), 4u);
    EXPECT_EQ(a.project.bpm, 100);
    EXPECT_TRUE(fs::exists(second.path)) << "declined, not deleted";
    // Cancel changes nothing
    const auto before = a.project.tracks.size();
    start::Requests cancel;
    cancel.close = true;
    EXPECT_FALSE(start::finish(a, c, cancel));
    EXPECT_EQ(a.project.tracks.size(), before);
}

// Start-up opens the screen unless a scripted run or the settings say no.
TEST(StartScreen, OpensAtStartUp) {
    nullapp::Scope scope("startup");
    {
        auto o = scope.options();
        o.start_audio = false;
        // The variable counts although its value is empty; being set is enough. The same holds for
        // TDL_CHOOSER below.
        testenv::set("TDL_SOMETHING", "", 1);
        app::App a(o);
        EXPECT_FALSE(a.chooser) << "a scripted run";
        testenv::set("TDL_CHOOSER", "", 1);
        app::App b(o);
        EXPECT_TRUE(b.chooser) << "unless TDL_CHOOSER asks for it";
        // Both variables must go, or applications built later in this process would also start as
        // scripted runs.
        testenv::unset("TDL_CHOOSER");
        testenv::unset("TDL_SOMETHING");
    }
}

// The drum sample folder joins the favourites on the first start only, and
// never twice under another spelling of the same folder.
TEST(StartScreen, TheDrumSampleFolderBecomesAFavouriteOnce) {
    const std::string folder = "/home/u/Music/Tundrel Studio Pro/Padmora Drum Samples";
    struct Case {
        std::vector<std::string> favourites;
        bool seen;
        std::vector<std::string> after;
    };
    // The third case already has the folder with a trailing slash, which counts as the same folder
    // and keeps its spelling. The last one has the flag set, so a removed favourite does not
    // return.
    const std::vector<Case> cases{
        {{}, false, {folder}},
        {{"/home/u/Loops"}, false, {"/home/u/Loops", folder}},
        {{folder + "/"}, false, {folder + "/"}},
        {{"/home/u/Loops"}, true, {"/home/u/Loops"}},  // removed by the user after the first start
    };
    for (const Case& c : cases) {
        app::Settings st;
        st.favorites = c.favourites;
        st.kit_samples_fav = c.seen;
        app::favour_drum_library(st, folder);
        EXPECT_EQ(st.favorites, c.after);
        // The flag is set even when nothing was added, and from then on it alone keeps the folder
        // from being added again.
        EXPECT_TRUE(st.kit_samples_fav);
        app::favour_drum_library(st, folder);
        EXPECT_EQ(st.favorites, c.after) << "a second start adds nothing";
    }
}
