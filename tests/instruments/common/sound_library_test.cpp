// The sound library over a temporary folder: files, keys, the cached list,
// renaming, moving, deleting, the library view and the edited mark.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "files.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/json.hpp"

namespace {

namespace fs = std::filesystem;
using sound_library::Library;

json::Value parse(std::string_view text) {
    json::Value v;
    json::In in(text);
    json::json_read(in, v);
    in.finish();
    return v;
}

const auto slurp = tf::read_file;
using tf::write_text;

// A record the way a typed instrument reads it: "gain" and "volume_db" take
// their defaults when missing or null (a non-finite number is saved as null).
std::string read_params(const json::Value& in, json::Value& out) {
    if (in.kind != json::Value::Kind::Object) return "expected struct";
    out = in;
    for (const char* k : {"gain", "volume_db"}) {
        const char* def = std::string_view(k) == "gain" ? "0.5" : "0.0";
        json::Value* m = nullptr;
        for (auto& kv : out.members)
            if (kv.first == k) m = &kv.second;
        if (!m) {
            out.members.emplace_back(k, json::Value{});
            m = &out.members.back().second;
        }
        if (m->kind == json::Value::Kind::Null) {
            m->kind = json::Value::Kind::Number;
            m->text = def;
        }
    }
    return {};
}

sound_library::Kind test_kind(bool bass = false) {
    sound_library::Kind k;
    k.word = "BriskGuitar";
    k.member = "guitar";
    k.categories = {"Clean", "Crunch", "Lead", "Rhythm", "Jazz", "Other"};
    k.level = "volume_db";
    k.factory_category = bass;
    k.read_params = read_params;
    k.factory = [] {
        return std::vector<sound_library::Factory>{
            {"Glass", "Clean", "", parse(R"({"patch":"","gain":0.1,"volume_db":0.0})")},
            {"Fuzz", "Crunch", "", parse(R"({"patch":"","gain":0.9,"volume_db":0.0})")},
            {"Odd", "Unlisted", "", parse(R"({"patch":"","gain":0.3,"volume_db":0.0})")},
        };
    };
    k.detail = [](const json::Value& p) {
        const json::Value* g = p.find("gain");
        return "gain " + (g ? g->text : std::string("?"));
    };
    return k;
}

json::Value rec(double gain) {
    std::string t = "{\"patch\":\"\",\"gain\":";
    json::append_f64(t, gain);
    return parse(t + ",\"volume_db\":0.0}");
}

class SoundLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/soundlib-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        root_ = tmp_ / "lib";
        lib_ = std::make_unique<Library>(test_kind(), root_.string());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }
    // The saved sounds as read now, whatever the cache holds.
    sound_library::List fresh() {
        lib_->refresh();
        return lib_->list().sounds;
    }
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        const sound_library::List list = fresh();
        for (const auto& s : *list) out.push_back(s.key);
        return out;
    }
    std::vector<std::string> files_in(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path tmp_, root_;
    std::unique_ptr<Library> lib_;
};

TEST_F(SoundLibrary, SaveWritesTheFileTextAndItsOwnKey) {
    auto r = lib_->save("Warm", "Clean", parse(R"({"patch":"elsewhere","gain":0.25,"volume_db":-3.0})"));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.key, "Clean/Warm");
    EXPECT_EQ(slurp(root_ / "Clean" / "Warm.json"),
              "{\n  \"name\": \"Warm\",\n  \"cat\": \"Clean\",\n  \"guitar\": {\n    \"patch\": \"Clean/Warm\",\n"
              "    \"gain\": 0.25,\n    \"volume_db\": -3.0\n  }\n}");
    // no temporary file stays beside it
    EXPECT_EQ(files_in(root_ / "Clean"), std::vector<std::string>{"Warm.json"});

    // a second save replaces the first; the key is the same
    auto again = lib_->save("Warm", "Clean", rec(0.75));
    EXPECT_EQ(again.key, "Clean/Warm");
    EXPECT_EQ(files_in(root_ / "Clean"), std::vector<std::string>{"Warm.json"});
    EXPECT_NE(slurp(root_ / "Clean" / "Warm.json").find("0.75"), std::string::npos);
}

// Typed names become file names only through the library's name rule, and
// nothing typed leads outside the library's folder.
TEST_F(SoundLibrary, NamesAndCategoriesFollowTheNameRule) {
    struct Case {
        const char* name;
        const char* cat;
        const char* key;
    } cases[] = {
        {"  Warm Pad ", "Clean", "Clean/Warm Pad"},
        {"a/b:c\\d", "Lead", "Lead/a-b-c-d"},
        {"", "Factory", "Other/Untitled"},
        {"   ", "  ", "Other/Untitled"},
        {"x", "factory", "factory/x"},
        {"..", "..", "--/--"},
        {".", ".", "-/-"},
        {"up", "../../outside", "..-..-outside/up"},
        {"../../../escape", "Lead", "Lead/..-..-..-escape"},
        {"/etc/passwd", "/etc", "-etc/-etc-passwd"},
        {"éclair", "Ökat", "Ökat/éclair"},
    };
    for (const auto& c : cases) {
        auto r = lib_->save(c.name, c.cat, rec(0.5));
        ASSERT_TRUE(r) << c.name << ": " << r.error;
        EXPECT_EQ(r.key, c.key) << c.name;
        EXPECT_TRUE(fs::is_regular_file(root_ / (std::string(c.key) + ".json"))) << c.key;
        EXPECT_TRUE(sound_library::safe_key(r.key)) << r.key;
    }
    // nothing was written beside the library's folder
    EXPECT_EQ(files_in(tmp_), std::vector<std::string>{"lib"});
    // a name with a NUL inside keeps the rest, as "-"
    EXPECT_EQ(sound_library::file_name(std::string_view("a\0b", 3)), "a-b");
}

TEST_F(SoundLibrary, HostileKeysFindNothingAndMoveNothing) {
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.5)));
    write_text(tmp_ / "secret.json", R"({"guitar":{"patch":"","gain":0.9}})");
    const char* hostile[] = {"",        "Factory/",           "Clean",          "/Clean/Warm",    "../secret",
                          "Clean/../../secret", "Clean/Warm/..", "..",       "/tmp/secret",
                          "Clean/./Warm", "clean/warm"};
    for (const char* k : hostile) {
        EXPECT_FALSE(sound_library::safe_key(k) && std::string_view(k) != "clean/warm") << k;
        EXPECT_FALSE(lib_->find(k).has_value()) << k;
        auto r = lib_->rename(k, "Moved", "Lead");
        EXPECT_EQ(r.error, "sound not found") << k;
    }
    EXPECT_TRUE(sound_library::safe_key("Clean/Warm"));
    // delete refuses a path outside the library
    lib_->remove((tmp_ / "secret.json").string());
    lib_->remove((root_ / ".." / "secret.json").string());
    EXPECT_TRUE(fs::exists(tmp_ / "secret.json"));
    EXPECT_EQ(keys(), std::vector<std::string>{"Clean/Warm"});
}

TEST_F(SoundLibrary, LinksLeadingOutOfTheLibraryAreNotPartOfIt) {
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.5)));
    const fs::path outside = tmp_ / "outside";
    write_text(outside / "Stolen.json", R"({"guitar":{"patch":"","gain":0.9}})");
    fs::create_directory_symlink(outside, root_ / "Linked");
    fs::create_symlink(outside / "Stolen.json", root_ / "Clean" / "Stolen.json");
    // a link that stays inside is followed
    fs::create_symlink(root_ / "Clean" / "Warm.json", root_ / "Clean" / "Twin.json");
    EXPECT_EQ(keys(), (std::vector<std::string>{"Clean/Twin", "Clean/Warm"}));

    // saving into the linked category writes nothing outside
    auto r = lib_->save("New", "Linked", rec(0.5));
    EXPECT_FALSE(r);
    EXPECT_FALSE(fs::exists(outside / "New.json"));
    // nor does deleting through it
    lib_->remove((root_ / "Linked" / "Stolen.json").string());
    EXPECT_TRUE(fs::exists(outside / "Stolen.json"));
}

TEST_F(SoundLibrary, ReadingSoundFiles) {
    const auto kind = test_kind();
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"guitar":{"gain":0.2}})", true},                                   // no name, no cat
        {R"({"name":"A","cat":"B","guitar":{},"extra":[1,2]})", true},         // extra members
        {"{\"guitar\":{}}\n\r\n\t ", true},                                    // trailing white space
        {R"(["A","B",{"gain":0.2}])", true},                                   // by position
        {R"(["A","B"])", false},
        {R"({"name":"A","cat":"B"})", false},                                  // no record
        {R"({"guitar":{}} x)", false},                                         // text after the brace
        {R"({"guitar":{},"guitar":{}})", false},                               // a key twice
        {R"({"name":"A","name":"B","guitar":{}})", false},
        {R"({"name":3,"guitar":{}})", false},
        {R"({"guitar":3})", false},
        {R"("text")", false},
        {"", false},
        {"{\"guitar\":{", false},
    };
    for (const auto& c : cases) {
        sound_library::Sound s;
        EXPECT_EQ(sound_library::read_sound(kind, c.text, s).empty(), c.ok) << c.text;
    }
    sound_library::Sound s;
    ASSERT_EQ(sound_library::read_sound(kind, R"(["A"])", s), "missing field `guitar`");
    ASSERT_EQ(sound_library::read_sound(kind, R"(["A","B",{}])", s), "");
    EXPECT_EQ(s.name, "A");
    EXPECT_EQ(s.cat, "B");
    // extra members are not written again
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.5)));
    write_text(root_ / "Clean" / "Warm.json", R"({"name":"Warm","cat":"Clean","x":1,"guitar":{"gain":0.2}})");
    ASSERT_TRUE(lib_->rename("Clean/Warm", "Warm", "Clean"));
    EXPECT_EQ(slurp(root_ / "Clean" / "Warm.json").find("\"x\""), std::string::npos);
}

TEST_F(SoundLibrary, NonFiniteNumbersSaveAsNullAndReadAsTheDefault) {
    auto r = lib_->save("Odd", "Clean", rec(std::nan("")));
    ASSERT_TRUE(r) << r.error;
    EXPECT_NE(slurp(root_ / "Clean" / "Odd.json").find("\"gain\": null"), std::string::npos);
    auto found = lib_->find("Clean/Odd");
    ASSERT_TRUE(found);
    ASSERT_NE(found->find("gain"), nullptr);
    EXPECT_EQ(found->find("gain")->text, "0.5");
}

TEST_F(SoundLibrary, AFailedWriteLeavesTheOldFileAndReports) {
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.25)));
    const std::string before = slurp(root_ / "Clean" / "Warm.json");
    const auto gen = lib_->list().generation;
    // a file-size limit makes the write fail, even for the superuser
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto prev = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &lim);
    json::Value big = rec(0.75);
    json::Value pad;
    pad.kind = json::Value::Kind::String;
    pad.text = std::string(4096, 'x');
    big.members.emplace_back("pad", pad);
    auto r = lib_->save("Warm", "Clean", big);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, prev);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(slurp(root_ / "Clean" / "Warm.json"), before);
    // no leftover is listed and the list did not move on
    EXPECT_EQ(lib_->list().generation, gen);
    EXPECT_EQ(keys(), std::vector<std::string>{"Clean/Warm"});
}

TEST_F(SoundLibrary, TheListIsCachedUntilRefreshed) {
    // no folder yet: empty, generation 1, and it stays 1
    auto first = lib_->list();
    EXPECT_TRUE(first.sounds->empty());
    EXPECT_EQ(first.generation, 1u);
    lib_->refresh();
    EXPECT_EQ(lib_->list().generation, 1u);

    write_text(root_ / "Pads" / "Warm.json", R"({"name":"Cold","cat":"Leads","guitar":{"patch":"x","gain":0.2}})");
    // within two seconds the same list is handed out
    auto cached = lib_->list();
    EXPECT_EQ(cached.generation, 1u);
    EXPECT_TRUE(cached.sounds->empty());

    lib_->refresh();
    auto now = lib_->list();
    EXPECT_EQ(now.generation, 2u);
    ASSERT_EQ(now.sounds->size(), 1u);
    const auto& s = now.sounds->front();
    EXPECT_EQ(s.key, "Pads/Warm");
    EXPECT_EQ(s.name, "Warm");
    EXPECT_EQ(s.cat, "Pads");
    EXPECT_EQ(s.path, (root_ / "Pads" / "Warm.json").string());
    // the older share is untouched
    EXPECT_TRUE(cached.sounds->empty());

    // rescanning without a change keeps the very same list
    lib_->refresh();
    auto same = lib_->list();
    EXPECT_EQ(same.sounds.get(), now.sounds.get());
    EXPECT_EQ(same.generation, 2u);

    // a change made outside the program shows after a refresh
    write_text(root_ / "Pads" / "Warm.json", R"({"guitar":{"patch":"x","gain":0.3}})");
    lib_->refresh();
    EXPECT_EQ(lib_->list().generation, 3u);
    fs::remove_all(root_);
    lib_->refresh();
    auto gone = lib_->list();
    EXPECT_EQ(gone.generation, 4u);
    EXPECT_TRUE(gone.sounds->empty());
}

// An aged list is read again on the library's worker: the caller gets the
// list it held at once, and the wake function once a different one is in.
TEST_F(SoundLibrary, AnAgedListIsReadAgainOnTheWorker) {
    EXPECT_TRUE(lib_->list().sounds->empty());
    std::atomic<int> wakes{0};
    auto woken = std::make_shared<std::promise<void>>();
    Library::wake_with([&wakes, woken] {
        if (wakes.fetch_add(1) == 0) woken->set_value();
    });
    lib_->reread_after(std::chrono::seconds(0));
    write_text(root_ / "Pads" / "Warm.json", R"({"guitar":{"patch":"x","gain":0.2}})");
    const auto held = lib_->list();  // starts the read, returns what it held
    EXPECT_TRUE(held.sounds->empty());
    EXPECT_EQ(held.generation, 1u);
    ASSERT_EQ(woken->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    lib_->reread_after(std::chrono::hours(1));
    const auto read = lib_->list();
    EXPECT_EQ(read.generation, 2u);
    ASSERT_EQ(read.sounds->size(), 1u);
    EXPECT_EQ(read.sounds->front().key, "Pads/Warm");
    EXPECT_EQ(wakes.load(), 1);
    Library::wake_with({});
}

TEST_F(SoundLibrary, WhatTheListTakesAndLeavesOut) {
    const std::string ok = R"({"guitar":{"gain":0.2}})";
    write_text(root_ / "A" / "alpha.json", ok);
    write_text(root_ / "B" / "Zed.json", ok);
    write_text(root_ / "B" / "éclair.json", ok);
    write_text(root_ / "B" / ".Hidden.json", ok);
    write_text(root_ / "B" / "Caps.JSON", ok);
    write_text(root_ / "B" / "Mixed.Json", ok);
    write_text(root_ / "B" / ".json", ok);
    write_text(root_ / "B" / "Sub" / "deep.json", ok);
    write_text(root_ / "Loose.json", ok);
    write_text(root_ / "B" / "broken.json", "{not json");
    write_text(root_ / "B" / "norecord.json", R"({"name":"x"})");
    write_text(root_ / "B" / "latin1.json", "{\"name\":\"\xe9\",\"guitar\":{}}");
    write_text(root_ / "B" / ".Warm.json.tmp", ok);
    fs::create_directories(root_ / "B" / "folder.json");
    std::vector<std::string> names;
    const sound_library::List listed = fresh();
    for (const auto& s : *listed) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{".Hidden", "alpha", "Zed", "éclair"}));
}

// The list sorts by the lower case of whole words: a capital sigma that ends
// a word sorts as the final sigma, one inside a word or alone as the other.
TEST_F(SoundLibrary, TheListSortsAWordsLastSigmaAsTheFinalOne) {
    struct Case {
        const char* text;
        const char* sorts_as;
    } cases[] = {
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},                // word end
        {"\u03A3\u0391", "\u03C3\u03B1"},                                          // word start
        {"\u03A3", "\u03C3"},                                                        // alone
        {"\u0391\u03A3 \u03A3\u0391", "\u03B1\u03C2 \u03C3\u03B1"},                // two words
        {"\u0391\u03A3'\u0391", "\u03B1\u03C3'\u03B1"},                            // an apostrophe inside
        {"\u0391\u03A3\u0301", "\u03B1\u03C2\u0301"},                              // a mark after it
        {"Zed \xff\u03A3", "zed \xff\u03C3"},                                        // no letter before
    };
    for (const auto& c : cases) EXPECT_EQ(sound_library::sort_lower(c.text), c.sorts_as) << c.text;
    // collisions on a case-blind mount still see the plain lower case
    EXPECT_EQ(sound_library::lower("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C3");

    // ΟΔΟΣ sorts before οδοςz, of which its lower case is the start; with a
    // plain sigma it would sort after it
    const std::string ok = R"({"guitar":{"gain":0.2}})";
    write_text(root_ / "A" / "\u03BF\u03B4\u03BF\u03C2z.json", ok);
    write_text(root_ / "B" / "\u039F\u0394\u039F\u03A3.json", ok);
    std::vector<std::string> names;
    const sound_library::List listed = fresh();
    for (const auto& s : *listed) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2z"}));
}

TEST_F(SoundLibrary, FindLooksUpFactoryAndSavedSounds) {
    auto f = lib_->find("Factory/Fuzz");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->find("patch")->text, "Factory/Fuzz");
    EXPECT_EQ(f->find("gain")->text, "0.9");
    EXPECT_FALSE(lib_->find("factory/Fuzz"));
    EXPECT_FALSE(lib_->find("Factory/fuzz"));

    write_text(root_ / "Pads" / "Warm.json", R"({"guitar":{"patch":"Other/Thing","gain":0.2}})");
    write_text(root_ / "Factory" / "Mine.json", R"({"guitar":{"patch":"","gain":0.2}})");
    lib_->refresh();
    auto w = lib_->find("Pads/Warm");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->find("patch")->text, "Pads/Warm");
    // a user folder named Factory is listed but not found by its keys
    EXPECT_EQ(keys(), (std::vector<std::string>{"Factory/Mine", "Pads/Warm"}));
    EXPECT_FALSE(lib_->find("Factory/Mine"));
}

TEST_F(SoundLibrary, RenameAndMove) {
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.2)));
    ASSERT_TRUE(lib_->save("Cold", "Clean", rec(0.3)));
    ASSERT_TRUE(lib_->save("Only", "Jazz", rec(0.4)));

    EXPECT_EQ(lib_->rename("Factory/Fuzz", "X", "Clean").error, "sound not found");

    // to its own name: rewritten in place
    auto same = lib_->rename("Clean/Warm", " Warm ", "Clean");
    ASSERT_TRUE(same) << same.error;
    EXPECT_EQ(same.key, "Clean/Warm");

    // onto another sound: refused, nothing changes
    auto clash = lib_->rename("Clean/Warm", "Cold", "Clean");
    EXPECT_EQ(clash.error, "Clean already has a sound called Cold");
    EXPECT_NE(slurp(root_ / "Clean" / "Cold.json").find("0.3"), std::string::npos);
    EXPECT_NE(slurp(root_ / "Clean" / "Warm.json").find("0.2"), std::string::npos);

    // nor onto one that appeared since the list was read
    lib_->list();
    write_text(root_ / "Lead" / "Fresh.json", R"({"guitar":{"patch":"","gain":0.7}})");
    EXPECT_EQ(lib_->rename("Clean/Warm", "Fresh", "Lead").error, "Lead already has a sound called Fresh");
    EXPECT_NE(slurp(root_ / "Lead" / "Fresh.json").find("0.7"), std::string::npos);
    fs::remove_all(root_ / "Lead");

    // moving the only sound of a category removes its folder
    auto moved = lib_->rename("Jazz/Only", "Only", "Lead");
    ASSERT_TRUE(moved) << moved.error;
    EXPECT_EQ(moved.key, "Lead/Only");
    EXPECT_FALSE(fs::exists(root_ / "Jazz"));
    EXPECT_NE(slurp(root_ / "Lead" / "Only.json").find("\"patch\": \"Lead/Only\""), std::string::npos);

    // a folder holding anything else stays
    write_text(root_ / "Lead" / ".keep", "");
    ASSERT_TRUE(lib_->rename("Lead/Only", "Only", "Rhythm"));
    EXPECT_TRUE(fs::exists(root_ / "Lead"));
    EXPECT_EQ(keys(), (std::vector<std::string>{"Clean/Cold", "Rhythm/Only", "Clean/Warm"}));
    // no favourites file was written for sounds that are not favourites
    EXPECT_FALSE(fs::exists(root_ / "favourites.txt"));
}

// On a case-blind mount "Warm" and "warm" are one file: neither may replace
// the other, and a rename that only changes case keeps the sound.
TEST_F(SoundLibrary, LetterCaseNeverLosesASound) {
    ASSERT_TRUE(lib_->save("warm", "Clean", rec(0.2)));
    ASSERT_TRUE(lib_->save("Cold", "Clean", rec(0.3)));

    auto saved = lib_->save("Warm", "Clean", rec(0.9));
    EXPECT_EQ(saved.error, "Clean already has a sound called warm");
    auto renamed = lib_->rename("Clean/Cold", "WARM", "Clean");
    EXPECT_EQ(renamed.error, "Clean already has a sound called WARM");
    EXPECT_NE(slurp(root_ / "Clean" / "warm.json").find("0.2"), std::string::npos);
    EXPECT_EQ(keys(), (std::vector<std::string>{"Clean/Cold", "Clean/warm"}));

    // only the case of its own name: the sound stays, once
    auto recased = lib_->rename("Clean/warm", "Warm", "Clean");
    ASSERT_TRUE(recased) << recased.error;
    EXPECT_EQ(recased.key, "Clean/Warm");
    EXPECT_EQ(keys(), (std::vector<std::string>{"Clean/Cold", "Clean/Warm"}));
    EXPECT_NE(slurp(root_ / "Clean" / "Warm.json").find("0.2"), std::string::npos);

    // a category typed in another case is the existing folder
    auto into = lib_->save("Bright", "clean", rec(0.4));
    ASSERT_TRUE(into) << into.error;
    EXPECT_EQ(into.key, "Clean/Bright");
    EXPECT_FALSE(fs::exists(root_ / "clean"));
}

TEST_F(SoundLibrary, FavouritesFollowARename) {
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.2)));
    ASSERT_TRUE(lib_->save("Cold", "Clean", rec(0.3)));
    lib_->toggle_favourite("Clean/Warm");
    lib_->toggle_favourite("Factory/Fuzz");
    ASSERT_TRUE(lib_->rename("Clean/Warm", "Warmer", "Lead"));
    EXPECT_EQ(lib_->favourites(), (std::vector<std::string>{"Factory/Fuzz", "Lead/Warmer"}));
    // when the new key was a favourite already, neither stays one
    lib_->toggle_favourite("Clean/Cold");
    lib_->toggle_favourite("Jazz/Cold");
    ASSERT_TRUE(lib_->rename("Clean/Cold", "Cold", "Jazz"));
    EXPECT_EQ(lib_->favourites(), (std::vector<std::string>{"Factory/Fuzz", "Lead/Warmer"}));
}

TEST_F(SoundLibrary, DeleteRemovesTheFileAndAnEmptyFolder) {
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.2)));
    const auto path = (*fresh())[0].path;
    lib_->remove(path);
    EXPECT_FALSE(fs::exists(root_ / "Clean"));
    EXPECT_TRUE(fs::exists(root_));
    EXPECT_TRUE(lib_->list().sounds->empty());
    // a file already gone: the empty folder still goes
    fs::create_directories(root_ / "Lead");
    lib_->remove((root_ / "Lead" / "Gone.json").string());
    EXPECT_FALSE(fs::exists(root_ / "Lead"));
}

// The folder tidy-up removes one empty folder of its own and nothing else:
// never a link (even to an empty folder), never a folder reached through a
// link that leads out of the library, never a folder holding anything.
TEST_F(SoundLibrary, RemovingAnEmptyFolderNeverFollowsALinkOut) {
    const fs::path outside = tmp_ / "outside";
    fs::create_directories(outside / "Empty");
    fs::create_directories(root_ / "Inside" / "Empty");
    fs::create_directory_symlink(outside / "Empty", root_ / "ToEmpty");
    fs::create_directory_symlink(outside, root_ / "Out");
    write_text(root_ / "Held" / ".Warm.json.tmp", "");

    using sound_library::remove_empty_dir;
    remove_empty_dir(std::nullopt);
    remove_empty_dir(std::string());
    remove_empty_dir((root_ / "ToEmpty").string(), root_.string());
    remove_empty_dir((root_ / "ToEmpty").string());
    EXPECT_TRUE(fs::is_symlink(root_ / "ToEmpty"));
    remove_empty_dir((root_ / "Out" / "Empty").string(), root_.string());
    EXPECT_TRUE(fs::is_directory(outside / "Empty"));
    remove_empty_dir((root_ / "Held").string(), root_.string());
    EXPECT_TRUE(fs::exists(root_ / "Held" / ".Warm.json.tmp"));
    remove_empty_dir(root_.string(), root_.string());
    EXPECT_TRUE(fs::exists(root_));
    remove_empty_dir((root_ / "Inside" / "Empty").string(), root_.string());
    EXPECT_FALSE(fs::exists(root_ / "Inside" / "Empty"));
    EXPECT_TRUE(fs::exists(root_ / "Inside"));

    // Deleting a sound reached through a linked category leaves the link.
    fs::create_directories(root_ / "Real");
    fs::create_directory_symlink(root_ / "Real", root_ / "Alias");
    write_text(root_ / "Real" / "Warm.json", R"({"guitar":{"patch":"","gain":0.2}})");
    lib_->remove((root_ / "Alias" / "Warm.json").string());
    EXPECT_FALSE(fs::exists(root_ / "Real" / "Warm.json"));
    EXPECT_TRUE(fs::is_symlink(root_ / "Alias"));
    EXPECT_TRUE(fs::is_directory(root_ / "Real"));
}

TEST_F(SoundLibrary, TheLibraryViewIsSharedUntilTheSoundsChange) {
    auto empty = lib_->library();
    ASSERT_EQ(empty->entries.size(), 3u);
    EXPECT_EQ(empty->entries[1].key, "Factory/Fuzz");
    EXPECT_EQ(empty->entries[1].category, "Crunch");
    EXPECT_EQ(empty->entries[1].detail, "gain 0.9");
    EXPECT_FALSE(empty->entries[1].file);
    EXPECT_EQ(empty->categories, (std::vector<std::string>{"Clean", "Crunch"}));
    EXPECT_EQ(empty->kind, "BriskGuitar");
    EXPECT_EQ(lib_->library().get(), empty.get());

    ASSERT_TRUE(lib_->save("Crunch", "Clean", rec(0.2)));
    ASSERT_TRUE(lib_->save("B", "Zeta", rec(0.2)));
    ASSERT_TRUE(lib_->save("A", "Other", rec(0.2)));
    ASSERT_TRUE(lib_->save("C", "Alpha", rec(0.2)));
    auto full = lib_->library();
    EXPECT_NE(full.get(), empty.get());
    EXPECT_EQ(empty->entries.size(), 3u);
    EXPECT_EQ(full->categories, (std::vector<std::string>{"Clean", "Crunch", "Other", "Zeta", "Alpha"}));
    ASSERT_EQ(full->entries.size(), 7u);
    EXPECT_EQ(full->entries[3].key, "Other/A");
    EXPECT_EQ(full->entries[6].key, "Clean/Crunch");
    EXPECT_EQ(full->entries[6].file, (root_ / "Clean" / "Crunch.json").string());

    // the bass's layout: factory entries under "Factory", which leads the categories
    Library bass(test_kind(true), (tmp_ / "bass").string());
    auto b = bass.library();
    EXPECT_EQ(b->categories, std::vector<std::string>{"Factory"});
    EXPECT_EQ(b->entries[0].category, "Factory");
}

TEST_F(SoundLibrary, TheEditedMark) {
    ASSERT_TRUE(lib_->save("Warm", "Clean", rec(0.25)));
    EXPECT_FALSE(lib_->edited(rec(0.25)));  // no patch
    auto p = *lib_->find("Clean/Warm");
    EXPECT_FALSE(lib_->edited(p));
    for (auto& m : p.members)
        if (m.first == "volume_db") m.second.text = "-6.0";
    EXPECT_FALSE(lib_->edited(p));  // the output level does not count
    for (auto& m : p.members)
        if (m.first == "gain") m.second.text = "0.25000001";
    EXPECT_TRUE(lib_->edited(p));
    for (auto& m : p.members)
        if (m.first == "gain") m.second.text = "2.5e-1";  // the same number spelled otherwise
    EXPECT_FALSE(lib_->edited(p));
    auto f = *lib_->find("Factory/Glass");
    EXPECT_FALSE(lib_->edited(f));
    f.members.emplace_back("new", json::Value{});
    EXPECT_TRUE(lib_->edited(f));
    // a deleted sound is never edited
    lib_->remove((root_ / "Clean" / "Warm.json").string());
    EXPECT_FALSE(lib_->edited(p));
}

}  // namespace
