#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.hpp"
#include "home.hpp"
#include "soundfont/sf2_build.hpp"
#include "tutora/library.hpp"

namespace {

namespace fs = std::filesystem;
using tutora_test::Env;
using tutora_test::Home;

TEST(TutoraLibrary, RootFollowsTheUsersMusicFolder) {
    Home h;
    const fs::path home = h.dir.path;
    const fs::path dirs = home / ".config" / "user-dirs.dirs";
    struct Case {
        const char* file;  // user-dirs.dirs content; nullptr: no file
        fs::path music;
    };
    const std::vector<Case> cases{
        {nullptr, home / "Music"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n", home / "Tunes"},
        {"# a comment\n  XDG_MUSIC_DIR=\"/srv/my \\\"music\\\"\"\n", "/srv/my \"music\""},
        {"XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n", home / "B"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", home / "Music"},          // switched off
        {"XDG_MUSIC_DIR=\"Music\"\n", home / "Music"},           // neither absolute nor below $HOME
        {"XDG_MUSIC_DIR=\"$HOME/Unclosed\n", home / "Music"},    // broken line
        {"XDG_MUSIC_DIR=\"$HOMEWARD/x\"\n", home / "Music"},
    };
    for (const Case& c : cases) {
        fs::remove(dirs);
        if (c.file) tf::write_text(dirs, c.file);
        EXPECT_EQ(tutora_ui::music_dir(), c.music) << (c.file ? c.file : "(none)");
        EXPECT_EQ(tutora_ui::library_dir(), c.music / "Tundrel Studio Pro" / "Tutora");
    }
    // Without XDG_CONFIG_HOME the file is looked up in ~/.config.
    tf::write_text(dirs, "XDG_MUSIC_DIR=\"$HOME/Config Default\"\n");
    Env unset("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(tutora_ui::library_dir(), home / "Config Default" / "Tundrel Studio Pro" / "Tutora");
}

TEST(TutoraLibrary, WithoutHomeTheRootIsInTheAccountsHomeNotTheWorkingFolder) {
    Home h;
    Env unset("HOME", std::nullopt);
    Env no_config("XDG_CONFIG_HOME", (h.dir.path / "none").string());
    const fs::path root = tutora_ui::library_dir();
    EXPECT_TRUE(root.is_absolute()) << root;
    EXPECT_EQ(root.filename(), "Tutora");
    EXPECT_EQ(root.parent_path().parent_path().filename(), "Music");
}

void touch(const fs::path& p) { tf::write_text(p, "x"); }

TEST(TutoraLibrary, ScanFindsInstrumentsDepthFirstInPathOrderAndSkipsHiddenAndDeepFolders) {
    Home h;
    const fs::path r = h.root();
    sf2test::write(r / "Piano.SF2", sf2test::minimal({{"Zeta", 5, 0, 0}, {"Alpha", 1, 0, 1}, {"Bank", 0, 1, 2},
                                                     {"EOP", 0, 0, 3}}));
    touch(r / "notes.sfz.bak");
    touch(r / "readme.txt");
    touch(r / "x.sfzz");
    touch(r / ".hidden.sfz");
    touch(r / ".downloads" / "Cello.unpack" / "cello.sfz");
    touch(r / ".other" / "a.sfz");
    touch(r / "Strings" / "Violins" / "Solo" / "violin.sfz");
    touch(r / "Strings" / "Basses.sfz");
    touch(r / "strings" / "lower.Sfz");
    touch(r / "Broken" / "bad.sf2");
    fs::path deep = r;
    for (int i = 1; i <= 8; ++i) {
        deep /= "d" + std::to_string(i);
        touch(deep / ("at" + std::to_string(i) + ".sfz"));
    }
    // A linked folder is followed.
    touch(h.dir.path / "elsewhere" / "linked.sfz");
    fs::create_directory_symlink(h.dir.path / "elsewhere", r / "Link");

    const auto list = tutora_ui::library();
    ASSERT_TRUE(list);
    std::vector<std::string> got;
    for (const auto& e : *list) got.push_back(e.path.lexically_relative(r).string() + " | " + e.category + " | " + e.name);
    const std::vector<std::string> expect{
        "Broken/bad.sf2 | Broken | bad",
        "Link/linked.sfz | Link | linked",
        "Piano.SF2 | Loose files | Piano",
        "Strings/Basses.sfz | Strings | Basses",
        "Strings/Violins/Solo/violin.sfz | Strings | violin",
        "d1/at1.sfz | d1 | at1",
        "d1/d2/at2.sfz | d1 | at2",
        "d1/d2/d3/at3.sfz | d1 | at3",
        "d1/d2/d3/d4/at4.sfz | d1 | at4",
        "d1/d2/d3/d4/d5/at5.sfz | d1 | at5",
        "d1/d2/d3/d4/d5/d6/at6.sfz | d1 | at6",
        "d1/d2/d3/d4/d5/d6/d7/at7.sfz | d1 | at7",
        "strings/lower.Sfz | strings | lower",
    };
    EXPECT_EQ(got, expect);
    // The SoundFont's presets by bank, then program; the broken one has none.
    const auto& piano = (*list)[2];
    ASSERT_EQ(piano.presets.size(), 3u);
    EXPECT_EQ(piano.presets[0], (sf2::PresetInfo{"Alpha", 0, 1}));
    EXPECT_EQ(piano.presets[1], (sf2::PresetInfo{"Zeta", 0, 5}));
    EXPECT_EQ(piano.presets[2], (sf2::PresetInfo{"Bank", 1, 0}));
    EXPECT_TRUE((*list)[0].presets.empty());
}

// Links that lead back up the tree, or many links to one folder, would make
// the scan list the same files again and again (exponentially in the depth):
// every folder is read once, under the first path that reaches it.
TEST(TutoraLibrary, LinkedFoldersAreReadOnceSoLoopsAndFansEndQuickly) {
    Home h;
    const fs::path r = h.root();
    touch(r / "A" / "x.sfz");
    fs::create_directory_symlink(r, r / "A" / "Back");  // a loop through the root
    touch(h.dir.path / "shared" / "s.sfz");
    for (int i = 0; i < 3; ++i) {  // a fan of links to one folder, and loops inside it
        fs::create_directory_symlink(h.dir.path / "shared", r / ("L" + std::to_string(i)));
        fs::create_directory_symlink(h.dir.path / "shared", h.dir.path / "shared" / ("in" + std::to_string(i)));
    }
    const auto list = tutora_ui::library();
    ASSERT_TRUE(list);
    std::vector<std::string> got;
    for (const auto& e : *list) got.push_back(e.path.lexically_relative(r).string());
    EXPECT_EQ(got, (std::vector<std::string>{"A/x.sfz", "L0/s.sfz"}));

    std::vector<fs::path> found;
    tutora_ui::walk(r / "A", 0, found);  // a walk from inside does not come back to its start either
    EXPECT_EQ(found, (std::vector<fs::path>{r / "A" / "Back" / "L0" / "s.sfz", r / "A" / "x.sfz"}));
}

TEST(TutoraLibrary, TheListIsCachedUntilARescanAndOldListsStayWhole) {
    Home h;
    const fs::path r = h.root();
    tutora_ui::rescan();
    EXPECT_TRUE(tutora_ui::library()->empty());  // no root yet: an empty library
    tutora_ui::rescan();
    touch(r / "One.sfz");
    const auto first = tutora_ui::library();
    ASSERT_EQ(first->size(), 1u);
    touch(r / "Two.sfz");
    EXPECT_EQ(tutora_ui::library().get(), first.get());  // the same list, not scanned again
    EXPECT_EQ(tutora_ui::library()->size(), 1u);
    tutora_ui::rescan();
    const auto second = tutora_ui::library();
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->size(), 2u);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front().name, "One");
}

TEST(TutoraLibrary, WalkOfAMissingFolderOrAFileAddsNothing) {
    Home h;
    std::vector<fs::path> found;
    tutora_ui::walk(h.dir.path / "missing", 0, found);
    touch(h.dir.path / "plain.sfz");
    tutora_ui::walk(h.dir.path / "plain.sfz", 0, found);
    EXPECT_TRUE(found.empty());
    // A depth beyond the deepest level reads nothing.
    touch(h.dir.path / "f" / "a.sfz");
    tutora_ui::walk(h.dir.path / "f", tutora_ui::kDeepest + 1, found);
    EXPECT_TRUE(found.empty());
    tutora_ui::walk(h.dir.path / "f", tutora_ui::kDeepest, found);
    EXPECT_EQ(found.size(), 1u);
}

}  // namespace
