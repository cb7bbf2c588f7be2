// Padmora kit folders: reading kit files into their usable pads, refusing
// sample paths outside the kit, the sorted library, saving a user kit, and
// the drum sample library of links to the factory kits' sounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <optional>

#include "support/env_var.hpp"
#include "files.hpp"
#include "instruments/padmora/kits.hpp"
#include "instruments/padmora/library.hpp"
#include "json/file.hpp"

namespace fs = std::filesystem;

namespace {

// A scratch folder of its own, removed at the end; HOME points into it
// while it lives.
struct Scratch {
    // The process id in the folder name keeps two test runs on one machine apart.
    fs::path root;
    std::optional<testenv::Scoped> home;
    explicit Scratch(const std::string& name)
        : root(fs::temp_directory_path() / ("tdl_kits_" + name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(root);
        fs::create_directories(root / "home");
        home.emplace("HOME", (root / "home").string());
        // Refreshed after HOME has moved, not before, so that a kit list gathered under the
        // previous home is not what the test sees.
        kit_presets::refresh();
    }
    ~Scratch() {
        // First HOME is given back, then the list is renewed, then the folder goes. The removal
        // takes an error_code because an exception leaving this destructor would end the whole
        // test program.
        home.reset();
        kit_presets::refresh();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// A kit folder with its kit.json and a sample file for each of `samples`.
fs::path kit_dir(const fs::path& parent, const std::string& folder, const std::string& json,
                 const std::vector<std::string>& samples) {
    const fs::path d = parent / folder;
    // Nothing has created the kit folder at this point, so the helper relies on write_text making
    // the missing parent folders.
    tf::write_text(d / "kit.json", json);
    for (const auto& s : samples) tf::write_text(d / s, "RIFF");
    return d;
}

// Without a category the key is left out altogether, not written as an empty string, which is what
// lets a test see the default category. The name goes in unescaped, so it must hold no quote or
// backslash.
std::string one_pad_kit(const std::string& name, const std::string& category = "") {
    return R"({"name":")" + name + R"(",)" + (category.empty() ? "" : R"("category":")" + category + R"(",)") +
           R"("pads":[{"note":36,"file":"k.wav"}]})";
}

}  // namespace

// Nine pad entries go in and three come out. The second pad on 36, note 130 and the missing
// gone.wav drop out without a message, while notes 41, 42 and 43 leave one in `refused`. What
// remains is ordered by note, not by its place in the file, and numbers out of range are brought
// into range instead of failing the kit.
TEST(PadmoraKits, KitFilesReadIntoTheirUsablePads) {
    Scratch s("read");
    const fs::path f = s.root / "factory";
    kit_dir(f, "Dusty",
            R"({"name":"  ","pads":[)"
            R"({"note":38,"file":"s.wav","name":"Snare","gain_db":40,"decay":0,"choke":12,"reverse":true},)"
            R"({"note":36,"file":"k.wav","name":"Kick","decay":0.5,"pan":-7,"tune":100},)"
            R"({"note":36,"file":"s.wav","name":"Second 36"},)"
            R"({"note":130,"file":"k.wav"},)"
            R"({"note":40,"file":"gone.wav"},)"
            R"({"note":41,"file":"../outside.wav"},)"
            R"({"note":42,"file":"/etc/passwd"},)"
            R"({"note":43,"file":"sub/../k.wav"},)"
            R"({"note":44,"file":"s.wav","decay":25,"gain_db":-100,"x":[1]}]})",
            {"s.wav", "k.wav"});
    tf::write_text(s.root / "outside.wav", "RIFF");
    const kit_presets::KitRead r = kit_presets::read_kit(f / "Dusty", true);
    ASSERT_TRUE(r.kit) << r.error;
    const auto& k = *r.kit;
    EXPECT_EQ(k.name, "Dusty") << "a blank name lists the kit under its folder's name";
    EXPECT_EQ(k.category, "Other");
    ASSERT_EQ(k.pads.size(), 3u);
    EXPECT_EQ(k.pads[0].note, 36);
    EXPECT_EQ(k.pads[0].name, "Kick") << "the first pad of a note wins";
    EXPECT_EQ(k.pads[0].decay, 0.5f);
    EXPECT_EQ(k.pads[0].pan, -1.0f);
    EXPECT_EQ(k.pads[0].tune, 48.0f);
    EXPECT_EQ(k.pads[0].path, f / "Dusty" / "k.wav");
    EXPECT_EQ(k.pads[1].note, 38);
    EXPECT_EQ(k.pads[1].gain_db, 24.0f);
    // A decay of 0 does not become a very short sound but the longest value, 10, which plays the
    // sample out. Choke 12 lies beyond the groups a kit file may use and turns into 0, no group,
    // rather than the nearest valid one.
    EXPECT_EQ(k.pads[1].decay, 10.0f);
    EXPECT_EQ(k.pads[1].choke, 0);
    EXPECT_TRUE(k.pads[1].reverse);
    EXPECT_EQ(k.pads[2].note, 44);
    EXPECT_EQ(k.pads[2].decay, 10.0f);
    EXPECT_EQ(k.pads[2].gain_db, -60.0f);
    // The third refusal, sub/../k.wav, would lead back to a sample inside the folder. It is
    // refused all the same, so the rule looks at the written path and not just at where it ends
    // up.
    ASSERT_EQ(r.refused.size(), 3u) << "paths out of the folder are refused with a message";
    EXPECT_EQ(r.refused[0], "The sample \"../outside.wav\" of note 41 in " + (f / "Dusty").string() +
                                " lies outside the kit folder and is not used.");
    EXPECT_NE(r.refused[1].find("/etc/passwd"), std::string::npos);
    EXPECT_NE(r.refused[2].find("sub/../k.wav"), std::string::npos);

    // A user kit without a category; a kit whose pads are all dropped; a
    // note beyond a byte; files that are no kit.
    const fs::path u = s.root / "user";
    kit_dir(u, "Mine", one_pad_kit("Mine"), {"k.wav"});
    kit_dir(u, "Empty", R"({"name":"E","pads":[{"note":36,"file":"none.wav"}]})", {});
    // Note 300 does not fit the byte a note is read into, so the whole file fails to parse. Note
    // 130 above fits a byte and costs the kit just that one pad.
    kit_dir(u, "Big", R"({"name":"B","pads":[{"note":300,"file":"k.wav"}]})", {"k.wav"});
    tf::write_text(u / "NoKit" / "notes.txt", "x");
    tf::write_text(u / "loose.json", "{}");
    const auto listed = kit_presets::read_kits_in(u, false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Mine");
    EXPECT_EQ(listed[0].category, "User");
    EXPECT_FALSE(listed[0].factory);
    EXPECT_TRUE(kit_presets::read_kits_in(s.root / "missing", true).empty());
}

// Failures come back as text in `error` with no kit. Malformed JSON, a kit without a playable pad
// and a missing folder are tried one by one, then thousands of damaged copies of a good file.
TEST(PadmoraKits, BadKitFilesGiveASentenceAndNeverCrash) {
    Scratch s("bad");
    const fs::path d = s.root / "K";
    tf::write_text(d / "k.wav", "RIFF");
    const std::pair<std::string, std::string> cases[] = {
        {R"({"name":"x","pads":[{"note":300,"file":"k.wav"}]})", "invalid value: integer `300`, expected u8"},
        {R"({"pads":[]})", "missing field `name`"},
        {R"({"name":"x"})", "missing field `pads`"},
        {R"({"name":"x","name":"y","pads":[]})", "duplicate field `name`"},
        {R"({"name":"x","pads":[{"file":"k.wav"}]})", "missing field `note`"},
        {R"({"name":"x","pads":[{"note":36,"file":"k.wav","file":"k.wav"}]})", "duplicate field `file`"},
        {R"({"name":"x","pads":[{"note":36,"file":"k.wav"}]} [])", "trailing characters"},
        {R"({"name":"x","pads":[{"note":36,"file":"k.wav","gain_db":"loud"}]})", "invalid type: string"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& [text, reason] : cases) {
        const auto r = kit_presets::parse_kit(text, d, false);
        EXPECT_FALSE(r.kit) << text;
        EXPECT_EQ(r.error.rfind("The kit file in " + d.string() + " cannot be read: " + reason, 0), 0u) << r.error;
        EXPECT_EQ(r.error.back(), '.') << r.error;
    }
    const auto none = kit_presets::parse_kit(R"({"name":"x","pads":[{"note":36,"file":"gone.wav"}]})", d, false);
    EXPECT_EQ(none.error, "The kit in " + d.string() + " has no pad whose sample can be found.");
    const auto missing = kit_presets::read_kit(s.root / "nothing", false);
    EXPECT_EQ(missing.error.rfind("The kit file in ", 0), 0u);
    // Mangled copies of a good file: each reads or gives its sentence.
    const std::string good = R"({"name":"G","category":"Trap","pads":[{"note":36,"file":"k.wav","decay":0.5}]})";
    // The fixed seed gives the same sequence on each run, so a text that fails once is met again
    // next time.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::string t = good;
        for (int k = 0; k < 1 + i % 4; ++k) {
            // The modulo needs a text that is not empty. That holds, since the good text is far
            // longer than the three characters that earlier edits can have erased.
            const std::size_t at = rng() % t.size();
            switch (rng() % 3) {
                case 0: t[at] = static_cast<char>(rng() % 256); break;
                case 1: t.erase(at, 1); break;
                // The literal has 13 characters, and index 13 is its terminating NUL, so the 14
                // choices include a zero byte in the middle of the text.
                default: t.insert(at, 1, "{}[]\",:0e-.\\u"[rng() % 14]);
            }
        }
        const auto r = kit_presets::parse_kit(t, d, true);
        EXPECT_TRUE(r.kit || !r.error.empty()) << t;
    }
}

// The expected order shows three rules. Trap, Lo-Fi and User come first in a set order that is not
// alphabetical; Amber, Other and Zebra follow by alphabet, so "Other" has no place of its own at
// the end; within a category the names are sorted, and of two equal names the factory kit goes
// first.
TEST(PadmoraKits, LibrarySortsByCategoryNameAndOrigin) {
    std::vector<kit_presets::KitPreset> kits;
    auto add = [&](std::string name, std::string category, bool factory) {
        kit_presets::KitPreset k;
        k.name = std::move(name);
        k.category = std::move(category);
        k.factory = factory;
        kits.push_back(std::move(k));
    };
    add("Zed", "Other", true);
    add("Z", "Zebra", false);
    add("A", "Amber", false);
    add("Mine", "User", false);
    add("beta", "Lo-Fi", true);
    add("Alpha", "Lo-Fi", true);
    add("Same", "Trap", false);
    add("Same", "Trap", true);
    kit_presets::sort_kits(kits);
    std::vector<std::string> got;
    for (const auto& k : kits) got.push_back(k.category + "/" + k.name + (k.factory ? "*" : ""));
    EXPECT_EQ(got, (std::vector<std::string>{"Trap/Same*", "Trap/Same", "Lo-Fi/Alpha*", "Lo-Fi/beta*", "User/Mine",
                                             "Amber/A", "Other/Zed*", "Zebra/Z"}));
}

TEST(PadmoraKits, TheLibraryListShowsCategoriesPadsAndUserFolders) {
    EXPECT_EQ(patchlib::kits_of({}).categories, std::vector<std::string>{"User"});
    EXPECT_TRUE(patchlib::kits_of({}).entries.empty());

    std::vector<kit_presets::KitPreset> kits(3);
    kits[0] = {"Punchy", "Trap", {}, {{}, {}, {}}, true};
    kits[1] = {"Dusty", "Lo-Fi", {}, {{}}, true};
    kits[2] = {"Mine", "Trap", "/home/me/Kits/Mine", {{}, {}}, false};
    const auto lib = patchlib::kits_of(kits);
    EXPECT_EQ(lib.kind, "Padmora");
    // Trap occurs twice among the kits but once here. User closes the list although none of the
    // three kits belongs to it.
    EXPECT_EQ(lib.categories, (std::vector<std::string>{"Trap", "Lo-Fi", "User"}));
    ASSERT_EQ(lib.entries.size(), 3u);
    EXPECT_EQ(lib.entries[0].key, "Trap/Punchy");
    EXPECT_EQ(lib.entries[0].detail, "3 pads");
    EXPECT_FALSE(lib.entries[0].file) << "factory kits have no folder to show";
    EXPECT_EQ(lib.entries[1].detail, "1 pads");
    EXPECT_EQ(lib.entries[2].key, "Trap/Mine");
    EXPECT_EQ(lib.entries[2].file, std::optional<std::string>("/home/me/Kits/Mine"));
}

// Separators, wildcards and control characters turn into one dash apiece, spaces and dots at the
// ends go, and a name with nothing left becomes "Untitled". The letter \xC3\xBC passes untouched,
// while \xC2\x85, a control character of two bytes, turns into a single dash, so the work is done
// by character and not by byte.
TEST(PadmoraKits, SafeComponents) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b:c", "a-b-c"},   {"...", "Untitled"},      {" . Word . ", "Word"},   {"\xC3\xBC", "\xC3\xBC"},
        {"", "Untitled"},     {"q\"*<>?\\|", "q-------"}, {"a\tb\x7F", "a-b-"}, {"x\xC2\x85y", "x-y"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(kit_presets::safe_component(in), want) << in;
}

TEST(PadmoraKits, SavingAUserKitWritesItsFolderAndReplacesTheOldOne) {
    Scratch s("save");
    tf::write_text(s.root / "src" / "s.WAV", "snare");
    tf::write_text(s.root / "src" / "k", "kick");
    sampler::Pad snare;
    snare.name = "Snare";
    snare.gain_db = -3.0f;
    // Group 9 is outside what a kit file may hold and comes out as 0 in the saved text.
    snare.choke = 9;
    sampler::Pad kick;
    kick.reverse = true;
    const std::vector<kit_presets::SavePad> pads{{38, s.root / "src" / "s.WAV", snare}, {36, s.root / "src" / "k", kick}};
    const auto saved = kit_presets::save_user_kit(" My Kit ", pads);
    ASSERT_TRUE(std::holds_alternative<fs::path>(saved)) << std::get<std::string>(saved);
    const fs::path dir = std::get<fs::path>(saved);
    EXPECT_EQ(dir, kit_presets::user_dir() / "My Kit");
    // File names are made of note and pad name. A pad without a name gets "Pad 36" in its file
    // name, while its "name" in kit.json stays empty.
    EXPECT_TRUE(fs::is_regular_file(dir / "36 Pad 36.wav"));
    EXPECT_TRUE(fs::is_regular_file(dir / "38 Snare.wav"));
    const std::string text = json::read_file((dir / "kit.json").string(), 1 << 20).text;
    // Compared as a whole, so key order, indentation, the .0 on whole numbers and the final line
    // break are all fixed. "reverse" is written for the kick, where it is true, and left out for
    // the snare.
    EXPECT_EQ(text,
              "{\n  \"name\": \"My Kit\",\n  \"category\": \"User\",\n  \"pads\": [\n"
              "    {\n      \"note\": 36,\n      \"file\": \"36 Pad 36.wav\",\n      \"name\": \"\",\n"
              "      \"gain_db\": 0.0,\n      \"pan\": 0.0,\n      \"tune\": 0.0,\n      \"decay\": 10.0,\n"
              "      \"choke\": 0,\n      \"reverse\": true\n    },\n"
              "    {\n      \"note\": 38,\n      \"file\": \"38 Snare.wav\",\n      \"name\": \"Snare\",\n"
              "      \"gain_db\": -3.0,\n      \"pan\": 0.0,\n      \"tune\": 0.0,\n      \"decay\": 10.0,\n"
              "      \"choke\": 0\n    }\n  ]\n}\n");
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(kit_presets::user_dir())) {
        ++entries;
        EXPECT_EQ(e.path(), dir) << "no temporary folder or file is left";
    }
    EXPECT_EQ(entries, 1u);
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_FALSE(json::is_temporary_name(e.path().filename().string()));

    const auto listed = kit_presets::library();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "My Kit");
    EXPECT_EQ(listed[0].pads.size(), 2u);

    // Saved again under the same name: the new kit replaces the old one and
    // the list shows it at once.
    const auto again = kit_presets::save_user_kit("My Kit", {{40, s.root / "src" / "k", kick}});
    ASSERT_TRUE(std::holds_alternative<fs::path>(again));
    // The old snare file must be gone: the folder is replaced as a whole, not filled up with the
    // new files.
    EXPECT_FALSE(fs::exists(dir / "38 Snare.wav"));
    // No refresh is called between the save and this list, so the save itself has to bring the
    // list up to date.
    const auto relisted = kit_presets::library();
    ASSERT_EQ(relisted.size(), 1u);
    EXPECT_EQ(relisted[0].pads.at(0).note, 40);

    // A bad note or a missing sample fails, leaves the saved kit as it was
    // and leaves no temporary folder.
    const struct {
        std::vector<kit_presets::SavePad> pads;
        std::string message;
    } failures[] = {
        {{{200, s.root / "src" / "k", kick}}, "note 200 is used twice or out of range"},
        {{{36, s.root / "src" / "k", kick}, {36, s.root / "src" / "k", kick}}, "note 36 is used twice or out of range"},
        {{{36, s.root / "src" / "gone.wav", kick}}, (s.root / "src" / "gone.wav").string() + ": "},
    };
    for (const auto& f : failures) {
        const auto r = kit_presets::save_user_kit("My Kit", f.pads);
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_EQ(std::get<std::string>(r).rfind(f.message, 0), 0u) << std::get<std::string>(r);
        EXPECT_FALSE(fs::exists(kit_presets::user_dir() / ".My Kit.saving"));
        EXPECT_TRUE(fs::exists(dir / "40 Pad 40.wav"));
    }
}

// Names that match more than one category show which wins: "808 Kick" goes to 808s and "Reverse
// Kick" to FX, ahead of Kicks. "KICK" shows that case does not matter, and "BD 1" that a short
// form is known.
TEST(DrumLibrary, PadNamesFindTheirCategory) {
    const std::pair<const char*, const char*> cases[] = {
        {"808 Kick", "808s"},         {"Reverse Kick", "FX"},     {"Kick Drum", "Kicks"},
        {"Snare Drum", "Snares & Rims"}, {"Floor Tom", "Toms"},   {"Open Hat", "Hi-Hats"},
        {"Cowbell", "Bells & Blocks"}, {"Guiro", "Percussion"},   {"KICK", "Kicks"},
        {"BD 1", "Kicks"},            {"Big Stab", "Hits & Stabs"}, {"Sine (C)", "Bass & Synth"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(drum_library::category(name), want) << name;
}

// One library folder goes through a first build, an idle run, a repair after a lost link and a
// change of the factory folder. A marker file, holding the factory path and the number of sounds,
// records what the last build made.
TEST(DrumLibrary, LinksTheFactorySoundsAndRebuildsOnlyWhenNeeded) {
    Scratch s("drums");
    const fs::path factory = s.root / "Kits", lib = s.root / "Drums";
    kit_dir(factory, "A", R"({"name":"Lo/Fi: Set","pads":[{"note":36,"file":"k.wav","name":"Kick"},)"
                          R"({"note":42,"file":"h.WAV","name":"Closed Hat"}]})",
            {"k.wav", "h.WAV"});
    // Both kits have the same name and a pad "Kick", so their links want the same file name; one
    // of them gets " (2)".
    kit_dir(factory, "B", R"({"name":"Lo/Fi: Set","pads":[{"note":36,"file":"k.wav","name":"Kick"}]})", {"k.wav"});
    const drum_library::Made first = drum_library::ensure_in(lib, factory);
    EXPECT_TRUE(first.rebuilt);
    EXPECT_EQ(first.sounds, 3u);
    const fs::path kick = lib / "Kicks" / "Lo-Fi- Set - Kick.wav";
    const fs::path kick2 = lib / "Kicks" / "Lo-Fi- Set - Kick (2).wav";
    EXPECT_TRUE(fs::is_symlink(kick));
    EXPECT_TRUE(fs::is_symlink(kick2));
    EXPECT_TRUE(fs::is_symlink(lib / "Hi-Hats" / "Lo-Fi- Set - Closed Hat.WAV"));
    EXPECT_TRUE(fs::equivalent(kick, factory / "A" / "k.wav") || fs::equivalent(kick, factory / "B" / "k.wav"));
    EXPECT_EQ(json::read_file((lib / ".made-by-tundrel").string(), 1000).text, factory.string() + "\n3\n");

    const drum_library::Made second = drum_library::ensure_in(lib, factory);
    EXPECT_FALSE(second.rebuilt);
    EXPECT_EQ(second.sounds, 0u);

    // The user's own files survive a rebuild, a link in the library's own
    // folder too; a category folder that is a link out of the library is
    // never entered, so the links out there stay.
    tf::write_text(lib / "Kicks" / "mine.wav", "mine");
    fs::create_symlink(factory / "A" / "k.wav", lib / "top-link.wav");
    const fs::path elsewhere = s.root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_symlink(factory / "A" / "k.wav", elsewhere / "precious.wav");
    // precious.wav looks just like a link the library made itself. If the clean-up went through
    // this folder link, it would delete it.
    fs::create_directory_symlink(elsewhere, lib / "Linked");
    fs::remove(kick);  // one link deleted by hand: the next start rebuilds
    const drum_library::Made third = drum_library::ensure_in(lib, factory);
    EXPECT_TRUE(third.rebuilt);
    EXPECT_EQ(third.sounds, 3u);
    EXPECT_TRUE(fs::is_symlink(kick));
    EXPECT_TRUE(fs::is_regular_file(lib / "Kicks" / "mine.wav"));
    EXPECT_TRUE(fs::is_symlink(lib / "top-link.wav"));
    EXPECT_TRUE(fs::is_symlink(elsewhere / "precious.wav")) << "nothing outside the library is deleted";

    // Without factory kits the plan is empty: the marker counts 0, and the
    // next run does nothing.
    const fs::path none = s.root / "NoKits";
    // The factory folder no longer matches the one in the marker, so a rebuild runs although there
    // is nothing to link.
    EXPECT_TRUE(drum_library::ensure_in(lib, none).rebuilt);
    EXPECT_EQ(json::read_file((lib / ".made-by-tundrel").string(), 1000).text, none.string() + "\n0\n");
    EXPECT_FALSE(drum_library::ensure_in(lib, none).rebuilt);
    // A library folder that does not exist cannot hold its marker: every run rebuilds.
    EXPECT_TRUE(drum_library::ensure_in(s.root / "nowhere", none).rebuilt);
    EXPECT_TRUE(drum_library::ensure_in(s.root / "nowhere", none).rebuilt);
    EXPECT_EQ(drum_library::dir(), s.root / "home" / "Music" / "Tundrel Studio Pro" / "Padmora Drum Samples");
}
