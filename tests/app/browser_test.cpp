/*
 * Checks the sample browser at two levels: the free functions of `browser`, on literal paths and
 * small folder trees, and the `app::App` members that hold the shown folder, its history, its
 * favourites' neighbours and the preview. Tests that need files build them below the `dir` of
 * their own `nullapp::Scope`. Walks and preview decodes report back as jobs, and their results
 * reach the App when a test calls `take_jobs`. Tests therefore poll inside `wait_for`, and use the
 * count `jobs->sent()` to know that a result they expect to be ignored has really arrived.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.hpp"
#include "app/browser.hpp"
#include "null_app.hpp"
#include "wait_for.hpp"

namespace fs = std::filesystem;
using browser::Entry;

namespace {

// The parent folders come first because an ofstream does not create them. The temporary stream
// closes at the end of its statement, so the file is complete on return. The default content is no
// audio at all, which does for listings and walks, where the name decides.
void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A short stereo WAV file the decoder takes.
void wav(const fs::path& p, std::size_t frames = 4800) {
    fs::create_directories(p.parent_path());
    std::vector<float> l(frames), r(frames);
    // A ramp that restarts every 100 frames: frame 0 is 0, frame 99 is 0.2475, frame 100 is 0
    // again. The default 4800 frames last a tenth of a second at 48 kHz.
    for (std::size_t i = 0; i < frames; ++i) l[i] = r[i] = 0.25f * float(i % 100) / 100.0f;
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_EQ(app::write_wav(p.string(), {l, r}, 2, 48000), "");
}

// The slash added to folders lets one comparison check order and kind together.
std::vector<std::string> names(const std::vector<Entry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(browser::entry_name(e.path) + (e.folder ? "/" : ""));
    return out;
}

// lexically_relative works on the text alone and resolves no links, so a file reached through a
// link keeps the link's name in the result.
std::vector<std::string> names(const std::vector<std::string>& v, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : v) out.push_back(fs::path(p).lexically_relative(base).string());
    return out;
}

// Waits until the walk of `dir` has been applied. It needs a folder with at least one sample below
// it: an empty result looks the same as a walk still under way, and would run into the timeout.
bool walked(app::App& a, const fs::path& dir) {
    return wait_for(
        [&] {
            a.take_jobs();
            return a.browser_dir == dir.string() && !a.browser_found.empty();
        },
        std::chrono::seconds(10));
}

}  // namespace

// Folders come before files, and each group is sorted without regard to case: alpha, Kick, snare,
// Zeta. Names that begin with a dot and the text file are left out, while an extension counts in
// either case.
TEST(Browser, ListingOrderAndWhatIsLeftOut) {
    nullapp::Scope s("browser-list");
    const fs::path d = s.dir / "Samples";
    fs::create_directories(d / "b");
    fs::create_directories(d / "A");
    fs::create_directories(d / ".cache");
    touch(d / "Kick.WAV");
    touch(d / "snare.wav");
    touch(d / "notes.txt");
    touch(d / ".hidden.wav");
    touch(d / "Zeta.flac");
    touch(d / "alpha.MP3");
    // The link is expected to act as a folder, both in the listing and in the walk, where in-a.wav
    // shows up once under A and once under link-to-A.
    fs::create_directory_symlink(d / "A", d / "link-to-A");
    EXPECT_EQ(names(browser::list_folder(d.string())),
              (std::vector<std::string>{"A/", "b/", "link-to-A/", "alpha.MP3", "Kick.WAV", "snare.wav", "Zeta.flac"}));
    EXPECT_TRUE(browser::list_folder((s.dir / "missing").string()).empty());

    // the walk takes names in byte order, depth first, upper case before lower
    std::vector<std::string> all;
    touch(d / "A" / "in-a.wav");
    browser::walk(d.string(), 0, all);
    EXPECT_EQ(names(all, d), (std::vector<std::string>{"A/in-a.wav", "Kick.WAV", "Zeta.flac", "alpha.MP3",
                                                       "link-to-A/in-a.wav", "snare.wav"}));
}

TEST(Browser, WalkStopsSixLevelsDown) {
    nullapp::Scope s("browser-deep");
    fs::path p = s.dir / "top";
    // `p` grows by one folder each turn, so at1.wav lies in l1 and at7.wav in l1/l2/.../l7, one
    // level too deep to be found.
    for (int level = 1; level <= 7; ++level) {
        p /= "l" + std::to_string(level);
        touch(p / ("at" + std::to_string(level) + ".wav"));
    }
    std::vector<std::string> all;
    browser::walk((s.dir / "top").string(), 0, all);
    ASSERT_EQ(all.size(), 6u);
    // In each folder the file sorts before the next folder ("at" before "l"), so the deepest file
    // found is the last one.
    EXPECT_NE(all.back().find("at6.wav"), std::string::npos);
    // a link that leads back up ends at the depth limit too
    fs::create_directory_symlink(s.dir / "top", s.dir / "top" / "l1" / "loop");
    all.clear();
    browser::walk((s.dir / "top").string(), 0, all);
    // Each trip round the loop uses up two levels, so following it to the limit gives 6 + 4 + 2 =
    // 12 files. The bound leaves room above that and still catches a walk that runs away.
    EXPECT_LT(all.size(), 40u);
}

TEST(Browser, NamesCrumbsAndFilter) {
    EXPECT_EQ(browser::folder_name("/"), "/");
    EXPECT_EQ(browser::folder_name("/a/Drums/"), "Drums");
    // A lone FF byte is not valid UTF-8; the name shows U+FFFD, three bytes long, in its place.
    EXPECT_EQ(browser::folder_name("/a/b\xFF"), "b\xEF\xBF\xBD");
    EXPECT_EQ(browser::shorten(std::string(26, 'a'), 26, 25), std::string(26, 'a'));
    // The second number is the longest text left alone, the third the characters kept when it is
    // cut: 27 becomes 25 and the ellipsis, 26 in all.
    EXPECT_EQ(browser::shorten(std::string(27, 'a'), 26, 25), std::string(25, 'a') + "\u2026");
    EXPECT_EQ(browser::shorten(std::string(20, 'a') + "   " + std::string(10, 'b'), 22, 21), std::string(20, 'a') + "\u2026")
        << "trailing white space goes before the ellipsis";
    EXPECT_EQ(browser::shorten(std::string(22, 'x'), 22, 21), std::string(22, 'x'));

    EXPECT_TRUE(browser::same_path("/a//b/", "/a/b"));
    // A shared prefix is not enough: the match must end where a path component ends.
    EXPECT_FALSE(browser::same_path("/a/b", "/a/bc"));
    EXPECT_TRUE(browser::under("/a/b/c", "/a/b"));
    EXPECT_FALSE(browser::under("/a/bc", "/a/b"));
    EXPECT_EQ(browser::crumbs("/m", "/m/a/b"), (std::vector<std::string>{"/m", "/m/a", "/m/a/b"}));
    EXPECT_EQ(browser::crumbs("/m", "/other"), (std::vector<std::string>{"/m"}));

    const std::vector<Entry> entries = {{"/m/Kicks", true}, {"/m/x.wav", false}};
    const std::vector<std::string> found = {"/m/Kicks/Kick 1.wav", "/m/Kicks/kick 2.aif", "/m/Snares/snare.wav",
                                            "/m/x.wav", "/elsewhere/KICK.wav"};
    // Without a filter the folder's own entries come back, folders included, and the walk's result
    // is not used.
    EXPECT_EQ(browser::shown(entries, found, "/m", ""), entries);
    auto paths = [](const std::vector<Entry>& v) {
        std::vector<std::string> out;
        for (const auto& e : v) {
            EXPECT_FALSE(e.folder);
            out.push_back(e.path);
        }
        return out;
    };
    EXPECT_EQ(paths(browser::shown(entries, found, "/m", "KICK")),
              (std::vector<std::string>{"/m/Kicks/Kick 1.wav", "/m/Kicks/kick 2.aif", "/elsewhere/KICK.wav"}))
        << "folder names match too; a path outside the folder is matched whole";
    // The blank in the filter counts: it drops /elsewhere/KICK.wav, where no blank follows the
    // word.
    EXPECT_EQ(paths(browser::shown(entries, found, "/m", "kick ")), (std::vector<std::string>{"/m/Kicks/Kick 1.wav", "/m/Kicks/kick 2.aif"}));
    EXPECT_EQ(paths(browser::shown(entries, found, "/m", "wav")).size(), 4u);
    EXPECT_EQ(paths(browser::shown(entries, found, "/m", "snares")), (std::vector<std::string>{"/m/Snares/snare.wav"}));
    EXPECT_TRUE(browser::shown(entries, found, "/m", "m/").empty()) << "only the part below the folder is matched";

    EXPECT_EQ(browser::empty_message(false, ""), "Choose a folder of samples with Root\u2026");
    EXPECT_EQ(browser::empty_message(true, ""), "This folder is empty.");
    EXPECT_EQ(browser::empty_message(true, "zz"), "Nothing matches.");
    EXPECT_EQ(browser::relative_name("/m/Kicks/Kick 1.wav", "/m"), "Kicks/Kick 1.wav");
    EXPECT_EQ(browser::relative_name("/m/x.wav", "/m"), "x.wav");
}

TEST(Browser, FavouritesToggleRemovesEveryCopy) {
    std::vector<std::string> favs = {"/a", "/b/", "/c", "/b"};
    EXPECT_TRUE(browser::is_favourite(favs, "/b"));
    // "/b/" and "/b" name the same folder, so both go; a copy left behind would keep the folder a
    // favourite after it was switched off.
    browser::toggle_favourite(favs, "/b");
    EXPECT_EQ(favs, (std::vector<std::string>{"/a", "/c"}));
    browser::toggle_favourite(favs, "/d");
    EXPECT_EQ(favs, (std::vector<std::string>{"/a", "/c", "/d"}));
}

TEST(Browser, HistoryRootAndParent) {
    nullapp::Scope s("browser-history");
    app::App a(s.quiet());
    const fs::path root = s.dir / "Samples";
    for (const char* d : {"Drums/Kicks", "Drums/Snares", "Bass"}) fs::create_directories(root / d);
    touch(root / "Drums" / "Kicks" / "k.wav");
    a.scan_folder(root.string());
    EXPECT_EQ(a.settings.browser_root, root.string());
    EXPECT_FALSE(a.browser_parent()) << "never above the root";
    EXPECT_EQ(names(a.browser_entries), (std::vector<std::string>{"Bass/", "Drums/"}));

    a.browser_go((root / "Drums").string(), true);
    a.browser_go((root / "Drums").string(), true);
    EXPECT_EQ(a.browser_back, (std::vector<std::string>{root.string()})) << "the same folder again changes nothing";
    // The way back now holds the root and Drums.
    a.browser_go((root / "Drums" / "Kicks").string(), true);
    EXPECT_EQ(a.browser_parent(), (root / "Drums").string());
    EXPECT_EQ(a.settings.browser_dir, (root / "Drums" / "Kicks").string());
    a.browser_go_back();
    EXPECT_EQ(a.browser_dir, (root / "Drums").string());
    EXPECT_EQ(a.browser_forward, (std::vector<std::string>{(root / "Drums" / "Kicks").string()}));
    a.browser_go_forward();
    EXPECT_EQ(a.browser_dir, (root / "Drums" / "Kicks").string());
    a.browser_go_back();
    a.browser_go((root / "Bass").string(), true);
    EXPECT_TRUE(a.browser_forward.empty()) << "a new folder after going back ends the way forward";
    // Root and Drums again: going back took Drums off the list, and leaving it for Bass put it
    // back.
    EXPECT_EQ(a.browser_back.size(), 2u);
    // With false the folder is read again without a step in the history.
    a.browser_go(a.browser_dir.value(), false);  // Rescan
    EXPECT_EQ(a.browser_back.size(), 2u);
    a.browser_go((s.dir / "elsewhere").string(), true);
    EXPECT_FALSE(a.browser_parent()) << "a folder outside the root";
    a.scan_folder(root.string());
    EXPECT_TRUE(a.browser_back.empty());
    EXPECT_TRUE(a.browser_forward.empty());
}

TEST(Browser, OnlyTheWalkOfTheShownFolderIsApplied) {
    nullapp::Scope s("browser-walk");
    app::App a(s.quiet());
    const fs::path root = s.dir / "Samples";
    for (const char* f : {"one/a.wav", "two/b.wav", "three/c.wav", "three/sub/d.wav"}) touch(root / f);
    // Read before the first walk is asked for, so that four more means the scan and the three
    // moves have all reported.
    const std::uint64_t before = a.jobs->sent();
    a.scan_folder(root.string());
    a.browser_go((root / "one").string(), true);
    a.browser_go((root / "two").string(), true);
    a.browser_go((root / "three").string(), true);
    EXPECT_TRUE(a.browser_found.empty()) << "emptied at once by every move";
    ASSERT_TRUE(walked(a, root / "three"));
    // the late walks of the earlier folders arrive and are dropped
    ASSERT_TRUE(wait_for([&] { return a.jobs->sent() >= before + 4; }, std::chrono::seconds(10)));
    // Takes in whatever walks came after the one waited for; without this call the check below
    // could pass before a late result had its chance to overwrite the list.
    a.take_jobs();
    EXPECT_EQ(names(a.browser_found, root), (std::vector<std::string>{"three/c.wav", "three/sub/d.wav"}));
}

TEST(Browser, PreviewOfGoodBrokenAndHugeFiles) {
    nullapp::Scope s("browser-preview");
    app::App a(s.options());
    const fs::path d = s.dir / "Samples";
    wav(d / "good.wav");
    touch(d / "broken.wav", "RIFF not really a wave file");
    // a sparse file far above the preview limit: refused without reading it
    {
        std::ofstream(d / "huge.wav").close();
        // One byte above the cap, the smallest size that must be refused.
        fs::resize_file(d / "huge.wav", browser::PREVIEW_CAP + 1);
    }
    a.preview((d / "broken.wav").string());
    EXPECT_EQ(a.preview_path, "broken.wav") << "the mark shows at once; the decode runs on a worker";
    ASSERT_TRUE(wait_for([&] { a.take_jobs(); return !a.preview_path; }, std::chrono::seconds(10)));
    EXPECT_NE(a.status.find("broken.wav"), std::string::npos) << a.status;

    a.preview((d / "huge.wav").string());
    ASSERT_TRUE(wait_for([&] { a.take_jobs(); return !a.preview_path; }, std::chrono::seconds(10)));
    EXPECT_EQ(a.status, "huge.wav is too large to preview (the limit is 256 MB).");

    // Clears the message of the huge file, so that the empty status checked below belongs to this
    // preview.
    a.status.clear();
    a.preview((d / "good.wav").string());
    ASSERT_TRUE(wait_for(
        [&] {
            a.take_jobs();
            // The preview only moves on when the stepped host asks for a buffer, so each poll also
            // steps it. Position 0 already counts as playing; -1 means no preview.
            s.host->step(1);
            return a.shared->preview_position.load() >= 0;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(a.preview_path, "good.wav");
    EXPECT_EQ(a.status, "");
    a.stop_preview();
    EXPECT_FALSE(a.preview_path);
    EXPECT_EQ(a.shared->preview_position.load(), -1);

    // a slow broken decode overtaken by a stop never touches the status line
    const std::uint64_t sent = a.jobs->sent();
    a.preview((d / "broken.wav").string());
    // Stopped before any take_jobs call, so the failed decode can only be taken in after the stop.
    a.stop_preview();
    ASSERT_TRUE(wait_for([&] { return a.jobs->sent() > sent; }, std::chrono::seconds(10)));
    a.take_jobs();
    EXPECT_EQ(a.status, "");
}

TEST(Browser, StartUpRootAndStoredFolder) {
    nullapp::Scope s("browser-start");
    const fs::path music = s.dir / "Music";
    {
        // Each block has an App of its own, gone before the next one starts, while the folders on
        // disk carry over.
        app::App a(s.quiet());
        a.browser_start();
        EXPECT_EQ(a.browser_top, music.string()) << "the home folder's Music folder is the root before it exists";
        EXPECT_TRUE(a.browser_entries.empty());
    }
    fs::create_directories(music / "Loops");
    {
        app::App a(s.quiet());
        a.browser_start();
        EXPECT_EQ(a.browser_top, music.string()) << "the Music folder in the home folder";
    }
    {
        app::App a(s.quiet());
        a.settings.browser_root = music.string();
        a.settings.browser_dir = (music / "Loops").string();
        a.browser_start();
        EXPECT_EQ(a.browser_dir, (music / "Loops").string());
        // Restoring the stored folder is no move: there is nothing to go back to.
        EXPECT_TRUE(a.browser_back.empty());
    }
    {
        app::App a(s.quiet());
        a.settings.browser_root = music.string();
        a.settings.browser_dir = (s.dir / "outside").string();
        // The folder is made so that it is refused for its place, not because it is missing.
        fs::create_directories(s.dir / "outside");
        a.browser_start();
        EXPECT_EQ(a.browser_dir, music.string()) << "a stored folder outside the root is not shown";
    }
    {
        app::App a(s.quiet());
        EXPECT_TRUE(a.show_browser);
        a.settings.hide_browser = true;
        a.browser_start();
        EXPECT_FALSE(a.show_browser) << "hidden at the last close, hidden at the start";
    }
}
