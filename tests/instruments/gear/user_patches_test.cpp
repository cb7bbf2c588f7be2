// The emulators' user patch store: files per patch in category folders, the
// cached list and its version, save, rename or move, and delete.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "instruments/common/patch_lists.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/gear/user_patches.hpp"
#include "user_home.hpp"

namespace fs = std::filesystem;

namespace user_patches_test {


TEST(EmuUserPatches, SaveListRenameAndDelete) {
    const std::string kind = "Pelloria";
    const gear_test::UserHome home("tdl-emulib", kind);
    const auto [empty, v1] = emu_lib::list(kind);
    EXPECT_TRUE(empty->empty());
    emu_lib::refresh(kind);
    EXPECT_EQ(emu_lib::list(kind).second, v1) << "nothing changed";

    emu_lib::UserPatch p;
    p.name = "A/B: C";
    p.cat = "  ";
    p.from = "f/Bank 1/3";
    p.bank = 1;
    p.program = 3;
    p.sysex = {{0xF0, 0x3E, 0xF7}};
    p.edits = {{70, 12}};
    const auto key = emu_lib::save(kind, p);
    ASSERT_EQ(key.index(), 0u) << std::get<1>(key);
    EXPECT_EQ(std::get<0>(key), "u/Other/A-B- C");
    const auto [one, v2] = emu_lib::list(kind);
    EXPECT_EQ(v2, v1 + 1);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].patch.sysex, p.sysex);
    EXPECT_EQ((*one)[0].patch.edits, p.edits);
    EXPECT_EQ(emu_lib::list(kind).first, one) << "within two seconds: the same list";

    // A file's own name and folder win over what it says; an empty object is a patch.
    const fs::path dir = presets::dir(kind);
    fs::create_directories(dir / "Lead");
    std::ofstream(dir / "Lead" / "Foo.json") << R"({"name":"Bar","cat":"Pad","bank":2})";
    std::ofstream(dir / "Lead" / "alpha.json") << "{}";
    std::ofstream(dir / "Lead" / "broken.json") << R"({"sysex":[[300]]})";
    std::ofstream(dir / "loose.json") << "{}";
    emu_lib::refresh(kind);
    const auto [all, v3] = emu_lib::list(kind);
    EXPECT_EQ(v3, v1 + 2);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].key, "u/Other/A-B- C");
    EXPECT_EQ((*all)[1].key, "u/Lead/alpha");
    EXPECT_EQ((*all)[2].key, "u/Lead/Foo");
    EXPECT_EQ((*all)[2].patch.name, "Foo");
    EXPECT_EQ((*all)[2].patch.cat, "Lead");
    EXPECT_EQ((*all)[2].patch.bank, 2u);

    // Moving the only patch of a category removes the folder; its favourite follows.
    patchlib::toggle_favourite(kind, "u/Other/A-B- C");
    const auto moved = emu_lib::rename(kind, "u/Other/A-B- C", "Keys", "Lead");
    ASSERT_EQ(moved.index(), 0u) << std::get<1>(moved);
    EXPECT_EQ(std::get<0>(moved), "u/Lead/Keys");
    EXPECT_FALSE(fs::exists(dir / "Other"));
    EXPECT_EQ(patchlib::favourites(kind), (std::vector<std::string>{"u/Lead/Keys"}));
    const auto clash = emu_lib::rename(kind, "u/Lead/Keys", "Foo", "Lead");
    ASSERT_EQ(clash.index(), 1u);
    EXPECT_EQ(std::get<1>(clash), "Lead already has a patch called Foo");
    EXPECT_EQ(std::get<1>(emu_lib::rename(kind, "u/Lead/None", "x", "y")), "patch not found");
    ASSERT_TRUE(emu_lib::find(kind, "u/Lead/Keys"));
    EXPECT_EQ(emu_lib::find(kind, "u/Lead/Keys")->patch.sysex, p.sysex);

    const emu_lib::List saved = emu_lib::list(kind).first;
    for (const auto& s : *saved) emu_lib::remove(kind, s.path);
    std::error_code ec;
    fs::remove(dir / "Lead" / "broken.json", ec);
    emu_lib::remove(kind, (dir / "Lead" / "none.json").string());
    EXPECT_FALSE(fs::exists(dir / "Lead")) << "the emptied folder goes";
    EXPECT_TRUE(emu_lib::list(kind).first->empty());
}

// A category folder whose name is not valid UTF-8 lists under a valid text;
// a temporary file that cannot be written gives the system's own reason.
TEST(EmuUserPatches, OddFolderNamesAndWriteFailures) {
    const std::string kind = "Quillon";
    const gear_test::UserHome home("tdl-emulib-odd", kind);
    const fs::path dir = presets::dir(kind);
    fs::create_directories(dir / "Pad\xFF");
    std::ofstream(dir / "Pad\xFF" / "Warm.json") << "{}";
    emu_lib::refresh(kind);
    const auto [l, v] = emu_lib::list(kind);
    ASSERT_EQ(l->size(), 1u);
    EXPECT_EQ((*l)[0].patch.cat, "Pad\xEF\xBF\xBD");
    EXPECT_EQ((*l)[0].key, "u/Pad\xEF\xBF\xBD/Warm");
    EXPECT_TRUE(emu_lib::find(kind, "u/Pad\xEF\xBF\xBD/Warm"));

    // A folder in the way of the temporary file: the write fails.
    fs::create_directories(dir / "Bass" / ".Deep.json.tmp");
    emu_lib::UserPatch p;
    p.name = "Deep";
    p.cat = "Bass";
    const auto r = emu_lib::save(kind, p);
    ASSERT_EQ(r.index(), 1u);
    EXPECT_EQ(std::get<1>(r), std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_FALSE(fs::exists(dir / "Bass" / "Deep.json"));
}

// A text the file could not hold (bytes that are not UTF-8, as a bank file's
// name may give) is refused with a sentence instead of writing a file that
// would never list again.
TEST(EmuUserPatches, ASaveThatCouldNotBeReadBackIsRefused) {
    const std::string kind = "Tarn Fell 2x";
    const gear_test::UserHome home("tdl-emulib-text", kind);
    const fs::path dir = presets::dir(kind);
    struct Case {
        const char* what;
        std::string name, cat, from;
    };
    const std::vector<Case> cases = {
        {"the name", "Warm\xFF", "Pad", "f/Bank/1"},
        {"the category", "Warm", "Pad\xC3", "f/Bank/1"},
        {"where it came from", "Warm", "Pad", "f/Bank\xFE/1"},
    };
    for (const Case& c : cases) {
        emu_lib::UserPatch p;
        p.name = c.name;
        p.cat = c.cat;
        p.from = c.from;
        const auto r = emu_lib::save(kind, p);
        ASSERT_EQ(r.index(), 1u) << c.what << ": saved as " << std::get<0>(r);
        EXPECT_EQ(std::get<1>(r), "The patch holds text that is not UTF-8 and cannot be saved") << c.what;
        EXPECT_TRUE(emu_lib::list(kind).first->empty()) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir / "Pad")) << "nothing written";

    emu_lib::UserPatch good;
    good.name = "Warm \xC3\xA9t\xC3\xA9";
    good.from = "f/Bank/1";
    const auto r = emu_lib::save(kind, good);
    ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
    const auto [l, v] = emu_lib::list(kind);
    ASSERT_EQ(l->size(), 1u);
    EXPECT_EQ((*l)[0].patch.name, good.name);
    EXPECT_EQ((*l)[0].patch.from, good.from);
}

// Names sort regardless of case, letters beyond ASCII too; names alike keep
// the order their folders were read in, and a prefix sorts first.
TEST(EmuUserPatches, NamesSortRegardlessOfCase) {
    const std::string kind = "Starwell II";
    const gear_test::UserHome home("tdl-emulib-sort", kind);
    const fs::path dir = presets::dir(kind);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Bass", "alpha"}, {"Keys", "Alpha"}, {"Keys", "abc"}, {"Pad", "ab"},
        {"Pad", "\xC3\x89" "b"}, {"Lead", "\xC3\xA9" "a"}, {"Lead", "Zed"},
    };
    for (const auto& [cat, name] : files) {
        fs::create_directories(dir / cat);
        std::ofstream(dir / cat / (name + ".json")) << "{}";
    }
    std::vector<std::string> folders;  // in the order the system reads them
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        folders.push_back(it->path().filename().string());
    const auto before = [&](const std::string& a, const std::string& b) {
        return std::find(folders.begin(), folders.end(), a) < std::find(folders.begin(), folders.end(), b);
    };
    const std::vector<std::string> alphas =
        before("Bass", "Keys") ? std::vector<std::string>{"u/Bass/alpha", "u/Keys/Alpha"}
                               : std::vector<std::string>{"u/Keys/Alpha", "u/Bass/alpha"};
    const std::vector<std::string> want = {"u/Pad/ab", "u/Keys/abc", alphas[0], alphas[1], "u/Lead/Zed",
                                           "u/Lead/\xC3\xA9" "a", "u/Pad/\xC3\x89" "b"};
    std::vector<std::string> got;
    for (const auto& s : *emu_lib::list(kind).first) got.push_back(s.key);
    EXPECT_EQ(got, want);
}

}  // namespace user_patches_test
