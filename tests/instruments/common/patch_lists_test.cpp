// Library lists and the Plyra patch library: categories, filtering and
// stepping, the favourites file, the scanned patch folders and saving.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <random>
#include <optional>

#include "support/env_var.hpp"
#include "files.hpp"
#include "instruments/common/patch_lists.hpp"
#include "instruments/plyra/patches.hpp"

namespace fs = std::filesystem;

namespace {

// HOME pointed at a fresh folder for the test.
struct PatchHome {
    // The process id and a random number make the folder name, so test programs running side by
    // side do not share a home.
    fs::path dir = fs::temp_directory_path() /
                   ("patch_lists_" + std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}()));
    // Held in an optional so that HOME can be set once the folder exists, and put back partway
    // through the destructor, before the refresh there.
    std::optional<testenv::Scoped> home;
    PatchHome() {
        fs::create_directories(dir);
        home.emplace("HOME", dir.string());
        // The Plyra library keeps its listing between calls, so a listing made under an earlier
        // HOME is dropped here.
        patchlib::plyra_refresh();
    }
    ~PatchHome() {
        // The order matters: HOME is restored first, so a scan made after the refresh reads the
        // restored home and not the folder about to go. The removal takes an error code because
        // throwing from a destructor would end the test program.
        home.reset();
        patchlib::plyra_refresh();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path presets(const std::string& kind) const { return dir / "Music" / "Tundrel Studio Pro" / "Presets" / kind; }
};

patchlib::Entry entry(std::string category, std::string name) {
    patchlib::Entry e;
    // The key is built while both strings are still whole; after the moves below they would be
    // left with unspecified contents.
    e.key = category + "/" + name;
    e.category = std::move(category);
    e.name = std::move(name);
    return e;
}

std::vector<std::string> names(const std::vector<patchlib::Entry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.name);
    return out;
}

}  // namespace

TEST(PatchLists, CategoriesFilterAndStep) {
    patchlib::Lib lib;
    lib.kind = "Test";
    // Two of the library's own categories bear the names of the built-in ones. The list puts the
    // built-in pair in front and keeps the library's as well, so both names come out twice.
    lib.categories = {"Pad", "All", "Favourites", "Bass"};
    lib.entries = {entry("Pad", "Warm Pad"), entry("Bass", "Sub"), entry("All", "Odd One"), entry("Favourites", "Fav"),
                   entry("pad", "Lower")};
    EXPECT_EQ(patchlib::categories(lib),
              (std::vector<std::string>{"All", "Favourites", "Pad", "All", "Favourites", "Bass"}));
    // "Nope/Gone" matches no entry, so it adds nothing to the filtered list.
    const std::vector<std::string> favs{"Bass/Sub", "Nope/Gone"};
    // Category and search must both hold. The search is cut at white space into words, and every
    // word has to occur, in any order and case: "PAD  warm" finds "Warm Pad" but drops "Lower",
    // which has no "warm". A search of blanks alone filters nothing.
    struct Case {
        std::string category, search;
        std::vector<std::string> want;
    } cases[] = {
        {"All", "", {"Warm Pad", "Sub", "Odd One", "Fav", "Lower"}},
        {"Favourites", "", {"Sub"}},  // a category named Favourites lists the favourites
        {"Pad", "", {"Warm Pad"}},    // categories match case and all
        {"All", "PAD  warm", {"Warm Pad"}},
        {"All", "pad", {"Warm Pad", "Lower"}},  // the category is searched too
        {"All", "Pad/Warm", {}},                // the key is not
        {"All", " \t ", {"Warm Pad", "Sub", "Odd One", "Fav", "Lower"}},
        {"Bass", "warm", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(patchlib::filtered(lib, c.category, c.search, favs)), c.want) << c.category << "|" << c.search;

    const auto& e = lib.entries;
    // Steps wrap round the five entries: from "Sub" at index 1, a delta of 7 gives 8, and 8 modulo
    // 5 is 3, "Fav". From index 0, -1 wraps to "Lower". With a key that is not in the list, a step
    // forward lands on the first entry and a step back on the last.
    struct Step {
        std::string key;
        int delta;
        std::string want;
    } steps[] = {{"Pad/Lower", 1, "Warm Pad"}, {"Pad/Warm Pad", -1, "Lower"}, {"Bass/Sub", 0, "Sub"},
                 {"Bass/Sub", 7, "Fav"},      {"none", -1, "Lower"},          {"", 1, "Warm Pad"}};
    for (const auto& s : steps) {
        auto got = patchlib::step(e, s.key, s.delta);
        ASSERT_TRUE(got) << s.key;
        EXPECT_EQ(got->name, s.want) << s.key << " " << s.delta;
    }
    EXPECT_FALSE(patchlib::step({}, "x", 1));
    // Two entries of one key: stepping starts from the first.
    EXPECT_EQ(patchlib::step({entry("A", "x"), entry("A", "x"), entry("B", "y")}, "A/x", 1)->name, "x");
}

TEST(PatchLists, FavouritesFile) {
    PatchHome home;
    const fs::path file = home.presets("Plyra") / "favourites.txt";
    EXPECT_TRUE(patchlib::favourites("Plyra").empty());
    // The text mixes a Windows line end, padding, a blank line, a repeated key and a last line
    // without a line end. Reading trims each line and drops the blank one, but keeps the repeat
    // and the order.
    tf::write_text(file, "Pad/One\r\n  Keys/Two  \n\nPad/One\nBass/Three");
    EXPECT_EQ(patchlib::favourites("Plyra"), (std::vector<std::string>{"Pad/One", "Keys/Two", "Pad/One", "Bass/Three"}));
    // Toggling a key that is listed twice takes out the first occurrence and leaves the second, so
    // the key is still a favourite afterwards.
    patchlib::toggle_favourite("Plyra", "Pad/One");
    EXPECT_EQ(tf::read_file(file), "Keys/Two\nPad/One\nBass/Three");
    // The first toggle appends the key and the second removes it, which must bring back the same
    // bytes, with no line end added.
    patchlib::toggle_favourite("Plyra", "New/Key");
    patchlib::toggle_favourite("Plyra", "New/Key");
    EXPECT_EQ(tf::read_file(file), "Keys/Two\nPad/One\nBass/Three");
    // Writing must leave no temporary file beside the list.
    for (const auto& f : fs::directory_iterator(file.parent_path())) EXPECT_EQ(f.path().filename(), "favourites.txt");

    // Not UTF-8: an empty list, which a toggle then replaces.
    tf::write_text(file, "Pad/\xff\xfe\nKeys/Two");
    EXPECT_TRUE(patchlib::favourites("Plyra").empty());
    // The bytes on disk do contain "Keys/Two", but as the whole file reads as empty, the toggle
    // adds the key instead of removing it.
    patchlib::toggle_favourite("Plyra", "Keys/Two");
    EXPECT_EQ(patchlib::favourites("Plyra"), (std::vector<std::string>{"Keys/Two"}));

    // An empty key on an empty list: an empty file, read as an empty list.
    patchlib::toggle_favourite("Padmora", "");
    EXPECT_EQ(tf::read_file(home.presets("Padmora") / "favourites.txt"), "");
    EXPECT_TRUE(patchlib::favourites("Padmora").empty());

    // A folder in the way: nothing is written and nothing breaks.
    fs::create_directories(home.presets("Blocked") / "favourites.txt");
    patchlib::toggle_favourite("Blocked", "A/b");
    EXPECT_TRUE(patchlib::favourites("Blocked").empty());
}

// What the library bars show: the file is read and written on the
// favourites' worker, never on the caller's thread; a toggle shows at once.
TEST(PatchLists, FavouritesShownAreReadAndWrittenOnTheWorker) {
    PatchHome home;
    const fs::path file = home.presets("Plyra") / "favourites.txt";
    tf::write_text(file, "Pad/One\nKeys/Two");
    // Atomic because the callback runs on the worker while the test thread reads the count.
    std::atomic<int> wakes{0};
    auto woken = std::make_shared<std::promise<void>>();
    // The promise is shared with the callback, so it lives as long as either needs it. It may be
    // set just once, as a second set_value throws, hence the check for the first wake.
    patchlib::favourites_wake([&wakes, woken] {
        if (wakes.fetch_add(1) == 0) woken->set_value();
    });
    EXPECT_TRUE(patchlib::favourites_shown("Plyra").empty()) << "the first ask only queues the read";
    // Waits for the worker's read to finish; without this the next check would race with it. There
    // is no time limit, so a wake that does not come hangs the test.
    woken->get_future().wait();
    EXPECT_EQ(patchlib::favourites_shown("Plyra"), (std::vector<std::string>{"Pad/One", "Keys/Two"}));

    patchlib::toggle_favourite_shown("Plyra", "Pad/One");
    patchlib::toggle_favourite_shown("Plyra", "Bass/Three");
    EXPECT_EQ(patchlib::favourites_shown("Plyra"), (std::vector<std::string>{"Keys/Two", "Bass/Three"}));
    // Waits for the queued writes, so that the file can be compared on the next line.
    patchlib::favourites_settle();
    EXPECT_EQ(tf::read_file(file), "Keys/Two\nBass/Three");
    EXPECT_EQ(patchlib::favourites_shown("Plyra"), (std::vector<std::string>{"Keys/Two", "Bass/Three"}));
    EXPECT_EQ(wakes.load(), 1) << "a toggle made here wakes nobody";
    // The callback refers to the local counter, so it has to be taken out before the test returns.
    // The checks above are EXPECTs, which do not leave early, so this line is reached.
    patchlib::favourites_wake({});
}

namespace {

sampler::SamplerParams plyra_params(float tune = 0) {
    sampler::SamplerParams p;
    p.tune = tune;
    // Source and patch get values that must not survive in a stored patch; the tests below look
    // for them to come back empty.
    p.source = 42;
    p.patch = "Somewhere/Else";
    return p;
}

// Writes a patch folder by hand, going round plyra_save, so that texts it would not produce can be
// scanned. The sample is there each time, so a rejected patch is rejected for its text.
void write_patch(const fs::path& dir, const std::string& json) {
    tf::write_text(dir / "patch.json", json);
    tf::write_text(dir / "s.wav", "RIFF");
}

}  // namespace

TEST(PlyraPatches, ScanSortAndCache) {
    PatchHome home;
    auto lib = patchlib::plyra_lib();
    EXPECT_TRUE(lib.entries.empty());
    EXPECT_EQ(lib.categories.size(), 11u);
    EXPECT_EQ(lib.kind, "Plyra");

    const fs::path root = home.presets("Plyra");
    ASSERT_TRUE(patchlib::plyra_save("Ambient", "Drift", home.dir / "a.wav", plyra_params()).error.find("copy") !=
                std::string::npos);  // no sample yet
    tf::write_text(home.dir / "a.wav", "RIFF a");
    for (auto [cat, name] : {std::pair{"Ambient", "Drift"}, {"Pad", "b"}, {"Pad", "A"}, {"Other", "Z"}, {"Keys", "K"}})
        ASSERT_TRUE(patchlib::plyra_save(cat, name, home.dir / "a.wav", plyra_params())) << name;
    tf::write_text(root / "loose.json", "{}");  // files beside the categories are passed over
    // Kept as a patch text known to be good, for the folder added late in this test.
    const std::string good = tf::read_file(root / "Pad" / "A" / "patch.json");
    // The patch file lies one folder too deep, so "No json" itself holds none and is not listed.
    write_patch(root / "Pad" / "No json" / "x", "");
    fs::create_directories(root / "Pad" / "Empty");
    write_patch(root / "Pad" / "No sample", "{\"params\": " + sampler::to_json(plyra_params(), false) + "}");
    write_patch(root / "Pad" / "Twice", "{\"sample\": \"s.wav\", \"sample\": \"s.wav\", \"params\": " +
                                            sampler::to_json(plyra_params(), false) + "}");
    write_patch(root / "Pad" / "Escapes", "{\"sample\": \"../../../../secret.wav\", \"params\": " +
                                              sampler::to_json(plyra_params(), false) + "}");
    write_patch(root / "Pad" / "Absolute", "{\"sample\": \"/etc/passwd\", \"params\": " +
                                               sampler::to_json(plyra_params(), false) + "}");
    // An unknown member is tolerated, unlike a missing or repeated sample or one that points
    // outside the patch's folder: of these hand-written patches, this one is listed.
    write_patch(root / "Pad" / "Extra", "{\"sample\": \"s.wav\", \"other\": [1], \"params\": " +
                                            sampler::to_json(plyra_params(), false) + "}");
    patchlib::plyra_refresh();
    lib = patchlib::plyra_lib();
    // Entries follow the order of the categories, then the name without regard to case; by bytes
    // "Extra" would come before "b". "Ambient" is not among the eleven built-in categories, so it
    // is appended as the twelfth and its patch comes last.
    EXPECT_EQ(names(lib.entries), (std::vector<std::string>{"K", "A", "b", "Extra", "Z", "Drift"}));
    EXPECT_EQ(lib.categories.back(), "Ambient");
    EXPECT_EQ(lib.categories.size(), 12u);
    EXPECT_EQ(lib.entries[1].key, "Pad/A");
    EXPECT_EQ(lib.entries[1].file, (root / "Pad" / "A").string());
    auto found = patchlib::plyra_find("Pad/Extra");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sample, root / "Pad" / "Extra" / "s.wav");
    EXPECT_FALSE(found->params->source);
    EXPECT_EQ(found->params->patch, "");
    EXPECT_FALSE(patchlib::plyra_find(""));

    // Another program adds a patch: seen after a refresh (or two seconds).
    fs::create_directories(root / "Pad" / "Late");
    tf::write_text(root / "Pad" / "Late" / "patch.json", good);
    // The folder is already on disk, but the listing made after the last refresh is still in use.
    EXPECT_FALSE(patchlib::plyra_find("Pad/Late"));
    patchlib::plyra_refresh();
    EXPECT_TRUE(patchlib::plyra_find("Pad/Late"));
}

TEST(PlyraPatches, SaveNamesFilesAndEdits) {
    PatchHome home;
    const fs::path root = home.presets("Plyra");
    tf::write_text(home.dir / "one.wav", "RIFF one");
    tf::write_text(home.dir / "two.wav", "RIFF two");

    struct Case {
        // Names are made fit for one folder each: a slash turns into a dash, and an empty name or
        // ".." becomes "Untitled", so a patch cannot land outside its category.
        std::string category, name, key;
    } cases[] = {{"Pad", "My/Patch", "Pad/My-Patch"}, {"Pad", "", "Pad/Untitled"}, {"..", "..", "Untitled/Untitled"}};
    for (const auto& c : cases) {
        auto s = patchlib::plyra_save(c.category, c.name, home.dir / "one.wav", plyra_params(1));
        ASSERT_TRUE(s) << s.error;
        EXPECT_EQ(s.key, c.key);
    }
    EXPECT_TRUE(fs::exists(root / "Untitled" / "Untitled" / "one.wav"));
    const std::string text = tf::read_file(root / "Pad" / "My-Patch" / "patch.json");
    // A find from position 0 that returns 0 is a test of the prefix. The source is written as null
    // although the record passed in had 42.
    EXPECT_EQ(text.rfind("{\n  \"sample\": \"one.wav\",\n  \"params\": {\n    \"source\": null,\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n    \"patch\": \"\"\n  }\n}"), std::string::npos);
    EXPECT_EQ(text.back(), '}');

    // Saving again with another sample: the old one goes once the new patch is written.
    const fs::path dir = root / "Pad" / "My-Patch";
    ASSERT_TRUE(patchlib::plyra_save("Pad", "My/Patch", home.dir / "two.wav", plyra_params(2)));
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(dir)) files.push_back(f.path().filename().string());
    // Directory iteration has no set order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"patch.json", "two.wav"}));
    // Saved unchanged from its own folder: nothing copied, the sample kept.
    ASSERT_TRUE(patchlib::plyra_save("Pad", "My/Patch", dir / "two.wav", plyra_params(2)));
    EXPECT_EQ(tf::read_file(dir / "two.wav"), "RIFF two");

    // Failed saves leave the patch as it was: a sample that cannot be read,
    // and a patch file that cannot be replaced.
    auto bad = patchlib::plyra_save("Pad", "My/Patch", home.dir / "missing.wav", plyra_params(3));
    EXPECT_EQ(bad.error.rfind("Could not copy the sample: ", 0), 0u) << bad.error;
    EXPECT_EQ(patchlib::plyra_save("Pad", "x", "/", plyra_params()).error, "The sample has no file name");
    // The path's last part is "..", which std::filesystem does return as a file name, so it has to
    // be refused separately from an empty one.
    EXPECT_EQ(patchlib::plyra_save("Pad", "x", home.dir / "a" / "..", plyra_params()).error, "The sample has no file name");
    const fs::path locked = root / "Keys" / "Locked";
    ASSERT_TRUE(patchlib::plyra_save("Keys", "Locked", home.dir / "one.wav", plyra_params()));
    fs::remove(locked / "patch.json");
    // A folder that is not empty now stands where the patch file belongs, so the file cannot be
    // put in place.
    fs::create_directories(locked / "patch.json" / "in the way");
    EXPECT_FALSE(patchlib::plyra_save("Keys", "Locked", home.dir / "two.wav", plyra_params()));
    EXPECT_TRUE(fs::exists(locked / "one.wav"));  // the old sample stays while the new patch is not written

    // Edited: any field but source and patch; a NaN never equals itself.
    auto current = *patchlib::plyra_find("Pad/My-Patch")->params;
    // The stored record has an empty patch, so the key is set by hand; it tells plyra_edited which
    // saved patch to compare with.
    current.patch = "Pad/My-Patch";
    current.source = 7;
    EXPECT_FALSE(patchlib::plyra_edited(current));
    current.aenv.r += 0.5f;
    EXPECT_TRUE(patchlib::plyra_edited(current));
    current = *patchlib::plyra_find("Pad/My-Patch")->params;
    current.patch = "Pad/My-Patch";
    // Negative zero equals zero, so fields are compared by value; a comparison of bytes would
    // report an edit.
    current.volume_db = -0.0f;
    EXPECT_FALSE(patchlib::plyra_edited(current));
    current.lfo.rate = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(patchlib::plyra_edited(current));
    // With no saved patch under the key there is nothing to differ from, so even the NaN still in
    // the record does not count as an edit.
    current.patch = "Pad/Nothing";
    EXPECT_FALSE(patchlib::plyra_edited(current));
}
