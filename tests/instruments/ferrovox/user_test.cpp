// The user's Ferrovox patches and favourites in a preset folder under a
// temporary home folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <optional>

#include "support/env_var.hpp"
#include "files.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/ferrovox/preset_file.hpp"

namespace {

namespace fs = std::filesystem;
using synth::SynthParams;

using tf::read_file;
using tf::write_text;

class FvxUser : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fvx-home-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        home_env_.emplace("HOME", home_);
        fvx_patches::refresh();
    }
    void TearDown() override {
        home_env_.reset();
        fvx_patches::refresh();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    fs::path folder() const { return fs::path(home_) / "Music" / "Tundrel Studio Pro" / "Presets" / "Ferrovox"; }

    std::vector<fvx_patches::Patch> yours() {
        std::vector<fvx_patches::Patch> out;
        for (auto& p : fvx_patches::all())
            if (p.category == "Yours") out.push_back(p);
        return out;
    }

    std::string home_;
    std::optional<testenv::Scoped> home_env_;
};

// ------------------------------------------------------------- preset files

TEST_F(FvxUser, PresetFolderAndFileNames) {
    EXPECT_EQ(presets::dir("Ferrovox"), folder().string());
    EXPECT_EQ(presets::dir("Plyra"), (fs::path(home_) / "Music/Tundrel Studio Pro/Presets/Plyra").string());
    EXPECT_FALSE(fs::exists(folder()));  // asking does not create it

    struct Case {
        std::string name, stem;
    };
    const Case cases[] = {
        {"Warm Pad", "Warm Pad"},
        {"  \t Warm Pad \n", "Warm Pad"},
        {"a/b:c\\d", "a-b-c-d"},
        {std::string("nul\0in", 6), "nul-in"},
        {"", "Untitled"},
        {" \t\r\n ", "Untitled"},
        {"\xc2\xa0" "Bells\xe3\x80\x80", "Bells"},  // no-break space, ideographic space
        {"Ärger / Ünfug", "Ärger - Ünfug"},
        {"..", ".."},
    };
    for (const Case& c : cases) EXPECT_EQ(presets::file_name(c.name), c.stem) << c.name;
    EXPECT_EQ(presets::path_for("Ferrovox", " x/y "), (folder() / "x-y.json").string());
}

TEST_F(FvxUser, PresetFolderWithoutHome) {
    testenv::unset("HOME");
    const std::string d = presets::dir("Ferrovox");
    EXPECT_TRUE(fs::path(d).is_absolute()) << d;
    EXPECT_TRUE(d.ends_with("/Music/Tundrel Studio Pro/Presets/Ferrovox")) << d;
}

TEST_F(FvxUser, SaveLoadAndList) {
    EXPECT_TRUE(presets::list_in(folder().string()).empty());

    SynthParams a{};
    a.cutoff = 1234.5f;
    a.patch = "Yours/Zed";
    SynthParams b = fvx_patches::loaded(*fvx_patches::find("Showcase/Acid Pattern"));
    ASSERT_EQ(presets::save("Ferrovox", "Zed", a), std::nullopt);
    ASSERT_EQ(presets::save("Ferrovox", "alpha", b), std::nullopt);
    ASSERT_EQ(presets::save("Ferrovox", "Mid", a), std::nullopt);

    // Indented text, nothing left behind under a temporary name.
    EXPECT_EQ(read_file(folder() / "Zed.json"), synth::to_json(a, true));
    for (const auto& e : fs::directory_iterator(folder())) EXPECT_NE(e.path().extension(), ".tmp");

    const auto listed = presets::list_in(folder().string());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].first, "alpha");  // regardless of case
    EXPECT_EQ(listed[1].first, "Mid");
    EXPECT_EQ(listed[2].first, "Zed");
    EXPECT_EQ(listed[0].second, (folder() / "alpha.json").string());

    const presets::Loaded la = presets::load(listed[2].second);
    ASSERT_TRUE(la) << la.error;
    EXPECT_TRUE(*la.params == a);
    const presets::Loaded lb = presets::load(listed[0].second);
    ASSERT_TRUE(lb) << lb.error;
    EXPECT_TRUE(*lb.params == b);

    // Saving again replaces the file.
    a.cutoff = 99.0f;
    ASSERT_EQ(presets::save("Ferrovox", "Zed", a), std::nullopt);
    EXPECT_EQ(presets::load((folder() / "Zed.json").string()).params->cutoff, 99.0f);
}

TEST_F(FvxUser, LoadErrors) {
    const std::string missing = (folder() / "missing.json").string();
    EXPECT_EQ(presets::load(missing).error, std::error_code(ENOENT, std::generic_category()).message());
    fs::create_directories(folder() / "dir.json");
    EXPECT_EQ(presets::load((folder() / "dir.json").string()).error,
              std::error_code(EISDIR, std::generic_category()).message());

    const fs::path junk = folder() / "junk.json";
    write_text(junk, synth::to_json(SynthParams{}, true) + "\n  x");
    const presets::Loaded l = presets::load(junk.string());
    EXPECT_FALSE(l);
    EXPECT_TRUE(l.error.starts_with(junk.string() + ": trailing characters at line ")) << l.error;

    write_text(junk, "{}");
    EXPECT_TRUE(presets::load(junk.string()).error.starts_with(junk.string() + ": missing field `osc1` at line 1 "));

    write_text(junk, synth::to_json(SynthParams{}, false) + " \n\t");
    EXPECT_TRUE(presets::load(junk.string()));
}

// A save that cannot create the folder or replace the file says why and
// leaves no temporary file behind.
TEST_F(FvxUser, FailedSavesAreReported) {
    const SynthParams p{};
    write_text(fs::path(home_) / "Music", "not a folder");
    const auto no_folder = presets::save("Ferrovox", "Pad", p);
    ASSERT_TRUE(no_folder.has_value());
    EXPECT_FALSE(no_folder->empty());
    fs::remove(fs::path(home_) / "Music");

    fs::create_directories(folder() / "Pad.json");  // a folder where the file belongs
    const auto blocked = presets::save("Ferrovox", "Pad", p);
    ASSERT_TRUE(blocked.has_value());
    EXPECT_FALSE(blocked->empty());
    EXPECT_FALSE(fs::exists(folder() / "Pad.json.tmp"));
    EXPECT_TRUE(fs::is_directory(folder() / "Pad.json"));
}

// ------------------------------------------------------------- user patches in the library

TEST_F(FvxUser, UserPatchesJoinTheLibrary) {
    EXPECT_TRUE(yours().empty());
    SynthParams mine{};
    mine.mono = true;
    mine.patch = "Bass/Acid Line";
    ASSERT_EQ(presets::save("Ferrovox", "My Bass", mine), std::nullopt);
    ASSERT_EQ(presets::save("Ferrovox", "\xc3\x84rger Pad", SynthParams{}), std::nullopt);
    write_text(folder() / "Broken.json", "{\"osc1\": ");
    write_text(folder() / "favourites.txt", "Bass/Acid Line");
    fvx_patches::refresh();

    const auto list = yours();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key, "Yours/My Bass");
    EXPECT_EQ(list[0].name, "My Bass");
    EXPECT_EQ(list[0].file, (folder() / "My Bass.json").string());
    EXPECT_TRUE(*list[0].params == mine);  // no standard macros added to user patches
    EXPECT_NE(std::find_if(list[0].tags.begin(), list[0].tags.end(),
                           [](const char* t) { return std::string(t) == "mono"; }),
              list[0].tags.end());
    EXPECT_EQ(list[1].key, "Yours/\xc3\x84rger Pad");

    const auto all = fvx_patches::all();
    ASSERT_EQ(all.size(), fvx_patches::factory().size() + 2);
    EXPECT_EQ(all[fvx_patches::factory().size()].key, "Yours/My Bass");  // after the built-in ones

    const auto found = fvx_patches::find("Yours/My Bass");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, list[0].file);

    // Search lower-cases beyond ASCII.
    const auto hits = fvx_patches::filtered("Yours", "\xc3\xa4RGER", {});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].key, "Yours/\xc3\x84rger Pad");

    // A user patch loaded from the library is not edited until it changes.
    SynthParams loaded = fvx_patches::loaded(*found);
    EXPECT_EQ(loaded.patch, "Yours/My Bass");
    EXPECT_FALSE(fvx_patches::edited(loaded));
}

TEST_F(FvxUser, UserListIsCachedUntilRefreshed) {
    ASSERT_EQ(presets::save("Ferrovox", "One", SynthParams{}), std::nullopt);
    ASSERT_EQ(yours().size(), 1u);
    ASSERT_EQ(presets::save("Ferrovox", "Two", SynthParams{}), std::nullopt);
    EXPECT_EQ(yours().size(), 1u);  // read again at most every two seconds
    fvx_patches::refresh();
    EXPECT_EQ(yours().size(), 2u);
}

// ------------------------------------------------------------- favourites

TEST_F(FvxUser, FavouritesFileRoundTrip) {
    EXPECT_TRUE(fvx_patches::favourites().empty());
    const fs::path file = folder() / "favourites.txt";

    ASSERT_EQ(fvx_patches::toggle_favourite("Bass/Acid Line"), std::nullopt);  // creates the folder
    ASSERT_EQ(fvx_patches::toggle_favourite("Showcase/Belliverse"), std::nullopt);
    ASSERT_EQ(fvx_patches::toggle_favourite("Pad/Warm Pad"), std::nullopt);
    EXPECT_EQ(read_file(file), "Bass/Acid Line\nShowcase/Belliverse\nPad/Warm Pad");
    EXPECT_FALSE(fs::exists(folder() / "favourites.txt.tmp"));
    EXPECT_EQ(fvx_patches::favourites(),
              (std::vector<std::string>{"Bass/Acid Line", "Showcase/Belliverse", "Pad/Warm Pad"}));

    ASSERT_EQ(fvx_patches::toggle_favourite("Showcase/Belliverse"), std::nullopt);
    EXPECT_EQ(read_file(file), "Bass/Acid Line\nPad/Warm Pad");
    ASSERT_EQ(fvx_patches::toggle_favourite("Showcase/Belliverse"), std::nullopt);
    ASSERT_EQ(fvx_patches::toggle_favourite("Showcase/Belliverse"), std::nullopt);
    EXPECT_EQ(fvx_patches::favourites(), (std::vector<std::string>{"Bass/Acid Line", "Pad/Warm Pad"}));

    // Lines ending in CR LF, empty lines and surrounding blanks.
    write_text(file, "Bass/Acid Line\r\n\n   Lead/Saw Lead \t\r\n\r\n");
    EXPECT_EQ(fvx_patches::favourites(), (std::vector<std::string>{"Bass/Acid Line", "Lead/Saw Lead"}));

    // Only the first of repeated keys goes.
    write_text(file, "A/x\nB/y\nA/x");
    ASSERT_EQ(fvx_patches::toggle_favourite("A/x"), std::nullopt);
    EXPECT_EQ(read_file(file), "B/y\nA/x");

    // The favourites file is no user patch.
    fvx_patches::refresh();
    EXPECT_TRUE(yours().empty());
}

TEST_F(FvxUser, FailedFavouriteWritesAreReported) {
    write_text(fs::path(home_) / "Music", "not a folder");
    EXPECT_TRUE(fvx_patches::toggle_favourite("Bass/Reese").has_value());
    fs::remove(fs::path(home_) / "Music");

    fs::create_directories(folder() / "favourites.txt");  // a folder where the file belongs
    const auto err = fvx_patches::toggle_favourite("Bass/Reese");
    ASSERT_TRUE(err.has_value());
    EXPECT_FALSE(err->empty());
    EXPECT_FALSE(fs::exists(folder() / "favourites.txt.tmp"));
    EXPECT_TRUE(fvx_patches::favourites().empty());
}

// Only files whose extension is "json" exactly are presets, listed by name
// regardless of case; names alike after that keep the folder's order.
TEST_F(FvxUser, ListingTakesJsonFilesInOrderOfNameRegardlessOfCase) {
    for (const char* f : {"b.json", "A.json", "c.txt", ".json", "D.JSON", "Pad.tar.json", "\xc3\x89t\xc3\xa9.json", "Zo\xff.json"})
        write_text(folder() / f, "{}");
    std::vector<std::string> names, paths;
    for (const auto& [name, path] : presets::list_in(folder().string())) {
        names.push_back(name);
        paths.push_back(path);
    }
    // "Été" lower-cases to "été", after the ASCII letters; a byte that is no
    // UTF-8 shows as U+FFFD in the name, while the path keeps the file's own
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "Pad.tar", "Zo\xef\xbf\xbd", "\xc3\x89t\xc3\xa9"}));
    EXPECT_EQ(paths, (std::vector<std::string>{(folder() / "A.json").string(), (folder() / "b.json").string(),
                                               (folder() / "Pad.tar.json").string(), (folder() / "Zo\xff.json").string(),
                                               (folder() / "\xc3\x89t\xc3\xa9.json").string()}));
}

// Pipes and devices in the preset folder are passed over, never read: the
// scan neither blocks on a pipe nor reads /dev/zero without end. A temporary
// file left by a save is no patch either.
TEST_F(FvxUser, ScanSkipsWhatIsNotARegularFile) {
    ASSERT_EQ(presets::save("Ferrovox", "Real", SynthParams{}), std::nullopt);
    ASSERT_EQ(::mkfifo((folder() / "Pipe.json").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder() / "Zero.json");
    fs::create_symlink(folder() / "Real.json", folder() / "Alias.json");
    fs::create_directories(folder() / "Folder.json");
    write_text(folder() / ".Real.json.k3j9x0qa.tmp", "{}");  // left by a save cut short

    const auto listed = presets::list_in(folder().string());
    std::vector<std::string> names;
    for (const auto& [name, path] : listed) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alias", "Real"}));

    fvx_patches::refresh();
    std::vector<std::string> mine;
    for (const auto& p : yours()) mine.push_back(p.name);
    EXPECT_EQ(mine, (std::vector<std::string>{"Alias", "Real"}));

    for (const char* name : {"Pipe.json", "Zero.json"})
        EXPECT_EQ(presets::load((folder() / name).string()).error, "Not a regular file") << name;

    // A favourites file that is a pipe reads as no favourites.
    ASSERT_EQ(::mkfifo((folder() / "favourites.txt").c_str(), 0644), 0);
    EXPECT_TRUE(fvx_patches::favourites().empty());
}

}  // namespace

// The list is ordered by the full lower case: a capital sigma that ends a
// name sorts as the final sigma, so the name is a prefix of one that
// continues after a final sigma.
TEST_F(FvxUser, ListedByTheFullLowerCase) {
    ASSERT_EQ(presets::save("Ferrovox", "\u03B1\u03C21", SynthParams{}), std::nullopt);
    ASSERT_EQ(presets::save("Ferrovox", "\u0391\u03A3", SynthParams{}), std::nullopt);
    std::vector<std::string> names;
    for (const auto& [name, path] : presets::list_in(folder().string())) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"\u0391\u03A3", "\u03B1\u03C21"}));
}
