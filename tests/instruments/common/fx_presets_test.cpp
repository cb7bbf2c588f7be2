/*
 * These tests drive the effect preset store through its public calls, each inside a throwaway home
 * folder, and check both what the calls return and what lands on disk. A preset's key is its
 * category and name, taken from the folder and file name, and saving, finding, renaming and
 * marking favourites all go by that key. Files written directly by a test are listed after a
 * refresh, while a save is seen by the next find or list without one. The later tests cover the
 * built-in factory presets, whose keys start with factory/, and the library view that joins them
 * to the user's own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <optional>

#include "support/env_var.hpp"
#include "files.hpp"
#include "instruments/common/fx_presets.hpp"
#include "instruments/common/presets.hpp"
#include "json/codec.hpp"
#include "json/file.hpp"

namespace {

namespace fs = std::filesystem;
using fx_presets::FxPreset;

// A home folder of the test's own, so presets land in a fresh place.
struct Home {
    // The process id keeps test programs that run at the same time apart. Tests inside one program
    // share this path, so the constructor has to start from an empty folder.
    fs::path dir = fs::temp_directory_path() / ("tdl-fxpresets-" + std::to_string(::getpid()));
    // Optional because the override can only be made in the constructor body, after the folder
    // exists, and must end in the destructor before the folder goes.
    std::optional<testenv::Scoped> home;
    Home() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        home.emplace("HOME", dir.string());
    }
    // The override of HOME ends first, so the variable never names a folder that has already been
    // deleted.
    ~Home() {
        home.reset();
        fs::remove_all(dir);
    }
};

std::string read(const fs::path& p) { return json::read_file(p.string(), 1 << 20).text; }

// Only the gain is set; the other fields keep the defaults of GainParams, which the exact file
// text in the save test relies on (pan 0.0, width 1.0, all switches false).
FxPreset gain_preset(std::string name, std::string cat, float db) {
    gain::GainParams g;
    g.gain_db = db;
    return {std::move(name), std::move(cat), g};
}

// The addresses are compared, not just the texts: a second call must return the same string
// object. The other tests hold the result by reference for their whole length.
TEST(FxPresets, KindTextsAreMadeOnce) {
    const std::string& a = fx_presets::kind("Echo");
    EXPECT_EQ(a, "Effects/Echo");
    EXPECT_EQ(&fx_presets::kind("Echo"), &a);
}

// Seven files go in and three come out. Another kind, broken JSON, a wrong extension and a file
// outside a category folder are each passed over without spoiling the rest of the list.
TEST(FxPresets, TheFolderDecidesNameAndCategory) {
    Home home;
    const std::string& kind = fx_presets::kind("Echo");
    const fs::path dir = presets::dir(kind);
    const std::string echo =
        R"({"Echo":{"sync":true,"note":"Eighth","feel":"Dotted","time_ms":375,"feedback":0.35,"mix":0.25,)"
        R"("ping_pong":false,"width":1,"low_cut_hz":120,"high_cut_hz":6000,"drive":0.15,"mod_rate_hz":0.6,)"
        R"("mod_depth":0.15,"duck":0}})";
    // The name and category inside the file contradict its place on purpose of the check: Foo and
    // Bar must lose to Lead and Vocals.
    tf::write_text(dir / "Vocals" / "Lead.json", R"({"name":"Foo","cat":"Bar","fx":)" + echo + "}");
    tf::write_text(dir / "Vocals" / "chorus.json", R"({"name":"c","cat":"c","fx":{"Chorus":{}}})");  // another kind
    tf::write_text(dir / "Vocals" / "broken.json", R"({"name":"c","fx":)");                        // not JSON
    tf::write_text(dir / "Vocals" / "notes.txt", R"({"fx":)" + echo + "}");                         // not a preset file
    tf::write_text(dir / "loose.json", R"({"fx":)" + echo + "}");                                   // not in a category
    tf::write_text(dir / "Drums" / "bass.json", R"([ "x", "y", )" + echo + "]");                   // array form
    tf::write_text(dir / "Keys" / "Bass.json", R"({"fx":)" + echo + "}");
    // The files were written behind the store's back, so it has to be told to read the folder
    // again before the list is asked for.
    fx_presets::refresh(kind);
    const auto [list, generation] = fx_presets::list(kind);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].preset.name, "bass");  // bass and Bass sort together, case-blind
    EXPECT_EQ((*list)[1].preset.name, "Bass");
    EXPECT_EQ((*list)[2].key, "Vocals/Lead");
    EXPECT_EQ((*list)[2].preset.name, "Lead");
    EXPECT_EQ((*list)[2].preset.cat, "Vocals");
    EXPECT_EQ((*list)[2].path, (dir / "Vocals" / "Lead.json").string());
    EXPECT_GE(generation, 1u);
}

TEST(FxPresets, NamesSortByTheirLowerCaseLettersBeyondAscii) {
    Home home;
    const std::string& kind = fx_presets::kind("Gain");
    // The bytes C3 89 and C3 A9 are the UTF-8 forms of a capital and a small e with an acute
    // accent. The literals are split before the letter a because a is a hex digit and would
    // otherwise be taken into the escape; z is not one, so that name needs no split.
    for (const auto& [cat, name] : {std::pair{"Keys", "\xc3\x89z"}, std::pair{"Bass", "\xc3\xa9" "a"},
                                    std::pair{"Drums", "\xc3\x89" "a"}, std::pair{"Keys", "Zed"}})
        ASSERT_TRUE(fx_presets::save(kind, gain_preset(name, cat, 0.0f))) << name;
    // The pointer is copied out of the returned pair, so the list can be walked after that
    // temporary is gone.
    const auto listed = fx_presets::list(kind).first;
    std::vector<std::string> names;
    for (const auto& s : *listed) names.push_back(s.preset.name);
    // Zed before the accented letters (byte order after lower-casing); the
    // two that lower-case alike keep the order their folders were read in.
    ASSERT_EQ(names.size(), 4u);
    // Lower-cased, Zed starts with byte 7A, which is below the C3 that starts every accented name
    // here.
    EXPECT_EQ(names[0], "Zed");
    EXPECT_EQ(names[3], "\xc3\x89z");
    // Compared as a set, because the order in which a directory is read is not fixed and these two
    // names tie.
    EXPECT_EQ(std::set<std::string>(names.begin() + 1, names.begin() + 3),
              (std::set<std::string>{"\xc3\xa9" "a", "\xc3\x89" "a"}));
}

TEST(FxPresets, SaveWritesAWholeFileAndReplacesIt) {
    Home home;
    const std::string& kind = fx_presets::kind("Gain");
    // A slash in a name would split it into a folder and a file, so it becomes a dash. A category
    // of blanks alone counts as none and becomes Other.
    auto r = fx_presets::save(kind, gain_preset("A/B", "  ", -3.0f));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.key, "Other/A-B");
    const fs::path file = fs::path(presets::dir(kind)) / "Other" / "A-B.json";
    // The whole text is compared, so a change in field order, indentation or number form shows up
    // here, as does a missing field.
    EXPECT_EQ(read(file), "{\n  \"name\": \"A-B\",\n  \"cat\": \"Other\",\n  \"fx\": {\n    \"Gain\": {\n"
                          "      \"gain_db\": -3.0,\n      \"pan\": 0.0,\n      \"width\": 1.0,\n"
                          "      \"invert_l\": false,\n      \"invert_r\": false,\n      \"swap\": false\n    }\n  }\n}");
    // Saved again: the file is replaced, and the next list sees it at once.
    ASSERT_TRUE(fx_presets::save(kind, gain_preset("A/B", "", -6.0f)));
    const auto found = fx_presets::find(kind, "Other/A-B");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->preset.fx.get<gain::GainParams>()->gain_db, -6.0f);
    // The blank category of the first save and the empty one of the second give the same key, so
    // one preset is listed and not two.
    EXPECT_EQ(fx_presets::list(kind).first->size(), 1u);
    // No temporary file is left beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++files;
    EXPECT_EQ(files, 1u);
    // The typed kinds' factory tables; Gain and Tuner have none.
    EXPECT_EQ(fx_presets::factory(fx_presets::kind("Limiter")).size(), 128u);
    EXPECT_EQ(fx_presets::factory(fx_presets::kind("EQ")).size(), 128u);
    EXPECT_EQ(fx_presets::factory(fx_presets::kind("Nebulo")).size(), 128u);
    EXPECT_EQ(fx_presets::factory("Limiter").size(), 128u);  // the display name alone
    EXPECT_EQ(fx_presets::factory(fx_presets::kind("Limiter"))[1].key, "factory/Streaming/Streaming Master Harder");
    EXPECT_TRUE(fx_presets::factory(kind).empty());
    EXPECT_TRUE(fx_presets::factory(fx_presets::kind("Tuner")).empty());
    EXPECT_TRUE(fx_presets::factory(fx_presets::kind("Audio Unit")).empty());
    // Each dynamics and colour kind offers its 128, every one a record of that kind.
    for (const auto& [shown, file_kind] : {std::pair{"Doriv", "Opto"}, std::pair{"Plushen", "Plushen"},
                                           std::pair{"Multiband", "Multiband"}, std::pair{"Tape", "Tape"},
                                           std::pair{"Passive EQ", "Passive"}}) {
        // The name shown to the user need not be the kind stored in the record: Doriv holds an
        // Opto record and Passive EQ a Passive one. The factory table is looked up by the shown
        // name.
        const auto made = fx_presets::factory(fx_presets::kind(shown));
        EXPECT_EQ(made.size(), 128u) << shown;
        for (const auto& s : made) {
            EXPECT_EQ(s.preset.fx.kind(), file_kind) << s.key;
            EXPECT_EQ(s.key, "factory/" + s.preset.cat + "/" + s.preset.name);
        }
    }
}

// Both failures come from an entry of the wrong type standing in the way rather than from file
// permissions, so they also happen when the tests run as root.
TEST(FxPresets, AFailedSaveIsReported) {
    Home home;
    const std::string& kind = fx_presets::kind("Gain");
    // A file stands where the category folder must go.
    tf::write_text(fs::path(presets::dir(kind)) / "Vocals", "not a folder");
    const auto r = fx_presets::save(kind, gain_preset("Lead", "Vocals", 0.0f));
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());
    // The key is set only for a preset that was stored, so a caller cannot go on to select one
    // that is not there.
    EXPECT_TRUE(r.key.empty());
    // A folder stands where the preset file must go.
    fs::create_directories(fs::path(presets::dir(kind)) / "Keys" / "Pad.json");
    const auto r2 = fx_presets::save(kind, gain_preset("Pad", "Keys", 0.0f));
    EXPECT_FALSE(r2);
    EXPECT_FALSE(r2.error.empty());
}

TEST(FxPresets, RenameMovesFilesFoldersAndFavourites) {
    Home home;
    const std::string& kind = fx_presets::kind("Gain");
    ASSERT_TRUE(fx_presets::save(kind, gain_preset("Lead", "Vocals", -1.0f)));
    ASSERT_TRUE(fx_presets::save(kind, gain_preset("Pad", "Keys", -2.0f)));
    // A false result is the good case here; that the mark was really set is shown by the first
    // favourites check below.
    ASSERT_FALSE(fx_presets::toggle_favourite(kind, "Vocals/Lead"));
    const fs::path dir = presets::dir(kind);

    // The same name and category: rewritten in place.
    auto r = fx_presets::rename(kind, "Vocals/Lead", "Lead", "Vocals");
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.key, "Vocals/Lead");
    EXPECT_EQ(fx_presets::favourites(kind), std::vector<std::string>{"Vocals/Lead"});

    // Onto another preset: refused, nothing changes.
    r = fx_presets::rename(kind, "Vocals/Lead", "Pad", "Keys");
    EXPECT_EQ(r.error, "Keys already has a preset called Pad");
    EXPECT_TRUE(fs::exists(dir / "Vocals" / "Lead.json"));
    EXPECT_EQ(fx_presets::rename(kind, "Vocals/Nobody", "X", "Y").error, "preset not found");

    // Into another category: the old file and its emptied folder go, the mark moves.
    r = fx_presets::rename(kind, "Vocals/Lead", "Solo", "Guitar");
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.key, "Guitar/Solo");
    // Lead was the only preset in Vocals, so its move leaves the folder empty and the folder is
    // removed too.
    EXPECT_FALSE(fs::exists(dir / "Vocals"));
    EXPECT_TRUE(fs::exists(dir / "Guitar" / "Solo.json"));
    EXPECT_EQ(fx_presets::favourites(kind), std::vector<std::string>{"Guitar/Solo"});
    const auto moved = fx_presets::find(kind, "Guitar/Solo");
    ASSERT_TRUE(moved.has_value());
    // The sound travels with the rename: the gain is still the -1 that was saved under the old
    // key.
    EXPECT_EQ(moved->preset.fx.get<gain::GainParams>()->gain_db, -1.0f);
    EXPECT_FALSE(fx_presets::find(kind, "Vocals/Lead"));
    EXPECT_FALSE(fx_presets::find(kind, ""));
}

TEST(FxPresets, FactoryPresetsAndTheLibraryView) {
    Home home;
    const std::string& kind = fx_presets::kind("Compressor");
    fx_presets::refresh(kind);  // a list cached before this home was made is not of it
    const auto made = fx_presets::factory(kind);
    ASSERT_EQ(made.size(), 24u);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // key begins with factory/.
    EXPECT_EQ(made[0].key.rfind("factory/", 0), 0u);
    EXPECT_TRUE(made[0].path.empty());
    const auto found = fx_presets::find(kind, made[3].key);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->preset.fx, made[3].preset.fx);

    // A factory preset renamed becomes a user copy; the factory one stays.
    auto r = fx_presets::rename(kind, made[3].key, "Mine", "Zeta");
    ASSERT_TRUE(r) << r.error;
    EXPECT_TRUE(fx_presets::find(kind, made[3].key).has_value());
    ASSERT_TRUE(fx_presets::save(kind, {"Lead", "Vocals", made[0].preset.fx}));

    const auto lib = fx_presets::library(kind);
    // The 24 factory presets plus the two user ones, Zeta/Mine from the rename and Vocals/Lead
    // from the save.
    ASSERT_EQ(lib->entries.size(), 26u);
    EXPECT_EQ(lib->kind, "Effects/Compressor");
    // Mine was stored before Lead, so this order comes from the names and not from the time of
    // saving.
    EXPECT_EQ(lib->entries[0].key, "Vocals/Lead");  // user presets first, by name
    EXPECT_EQ(lib->entries[1].key, "Zeta/Mine");
    EXPECT_TRUE(lib->entries[0].path.has_value());
    EXPECT_FALSE(lib->entries[2].path.has_value());
    EXPECT_EQ(lib->entries[2].detail, made[0].preset.fx.detail());
    // The fixed categories lead, then the others as they first appear.
    ASSERT_GE(lib->categories.size(), 2u);
    EXPECT_EQ(lib->categories[0], "Vocals");
    EXPECT_EQ(std::count(lib->categories.begin(), lib->categories.end(), "Zeta"), 1);
    const auto zeta = std::find(lib->categories.begin(), lib->categories.end(), "Zeta");
    for (auto it = lib->categories.begin(); it != zeta; ++it) EXPECT_NE(*it, "Zeta");
    // Reading the same presets again keeps the generation and the view.
    const auto before = fx_presets::list(kind).second;
    fx_presets::refresh(kind);
    EXPECT_EQ(fx_presets::list(kind).second, before);
    // The views are compared as pointers: unchanged presets must give back the very same view, not
    // an equal one built again.
    EXPECT_EQ(fx_presets::library(kind), lib);
    // A new preset moves it.
    ASSERT_TRUE(fx_presets::save(kind, {"Another", "Vocals", made[1].preset.fx}));
    EXPECT_GT(fx_presets::list(kind).second, before);
    EXPECT_NE(fx_presets::library(kind), lib);
}

TEST(FxPresets, TheAmpAndPitchKindsOfferTheirFactoryPresets) {
    Home home;
    for (const char* shown : {"Amp", "Pitch", "Tune"}) {
        const auto made = fx_presets::factory(fx_presets::kind(shown));
        EXPECT_EQ(made.size(), 128u) << shown;
        for (const auto& s : made) {
            EXPECT_EQ(s.preset.fx.kind(), shown) << s.key;
            EXPECT_EQ(s.key, "factory/" + s.preset.cat + "/" + s.preset.name);
        }
    }
    const auto amp = fx_presets::find(fx_presets::kind("Amp"), "factory/Metal/Tight Rhythm Dark");
    ASSERT_TRUE(amp.has_value());
    // The bytes C2 B7 are the UTF-8 middle dot that separates the parts of the detail line.
    EXPECT_EQ(amp->preset.fx.detail(), "Modern \xC2\xB7 4x12 closed \xC2\xB7 gain 70%");
}

}  // namespace
