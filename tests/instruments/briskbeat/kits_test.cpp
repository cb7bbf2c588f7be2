// The Briskbeat kit library on a folder of its own: what the list holds and
// in which order, loading by key (factory and user, keys that name nothing,
// keys that try to leave the folder), the EDITED mark, the shown name, and
// saving and deleting user kits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "files.hpp"
#include "instruments/briskbeat/kits.hpp"

namespace fs = std::filesystem;
using briskbeat::BriskParams;
using namespace briskbeat_ui;

namespace brisk_kits_test {

class BriskKits : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/briskkits-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        folder_ = (tmp_ / "Briskbeat").string();
        for (const char* key : {"909/Punchy Floor", "808/Boom"}) {
            BriskParams k = BriskParams::defaults();
            k.preset = key;
            k.master.volume_db = static_cast<float>(factory_.size());
            const std::string_view sv = key;
            factory_.push_back({std::string(sv.substr(4)), k, factory_.empty() ? "909" : "808"});
        }
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }
    void put(const std::string& rel, const std::string& text) { tf::write_text(fs::path(folder_) / rel, text); }

    fs::path tmp_;
    std::string folder_;
    std::vector<briskbeat_presets::Preset> factory_;
};

}  // namespace brisk_kits_test

using brisk_kits_test::BriskKits;

TEST_F(BriskKits, ListHoldsFactoryKitsThenUserKitsByPath) {
    auto lib = kit_list(factory_, folder_);  // no folder on disk
    EXPECT_EQ(lib.kind, "Briskbeat");
    ASSERT_EQ(lib.entries.size(), 2u);
    EXPECT_EQ(lib.entries[0].key, "909/Punchy Floor");
    EXPECT_EQ(lib.entries[0].category, "909");
    EXPECT_EQ(lib.entries[0].name, "Punchy Floor");
    EXPECT_EQ(lib.entries[0].tag, "");
    EXPECT_EQ(lib.categories.size(), 16u);

    const std::string kit = briskbeat::to_json(BriskParams::defaults(), true);
    put("Techno/b.json", kit);
    put("Techno/a.json", kit);
    put("Mine/Night.Drive.json", kit);
    put("Mine/.json", kit);
    put("Mine/kit.JSON", kit);
    put("loose.json", kit);          // not in a category folder
    put("Deep/inner/x.json", kit);   // too deep
    put("Empty/notes.txt", "x");     // a folder without kits
    put("Broken/bad.json", "{nope"); // listed, loads nothing
    lib = kit_list(factory_, folder_);
    std::vector<std::string> keys;
    for (const auto& e : lib.entries) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"909/Punchy Floor", "808/Boom", "user:Broken/bad", "user:Mine/Night.Drive",
                                              "user:Techno/a", "user:Techno/b"}));
    EXPECT_EQ(lib.entries[3].tag, "MINE");
    EXPECT_EQ(lib.entries[3].name, "Night.Drive");
    EXPECT_EQ(*lib.entries[3].file, (fs::path(folder_) / "Mine" / "Night.Drive.json").string());
    ASSERT_EQ(lib.categories.size(), 18u);  // Techno is a genre already
    EXPECT_EQ(lib.categories[16], "Broken");
    EXPECT_EQ(lib.categories[17], "Mine");
    EXPECT_FALSE(load_key("user:Broken/bad", factory_, folder_).has_value());
}

TEST_F(BriskKits, KeysLoadTheirKitsAndNothingElse) {
    auto k = load_key("808/Boom", factory_, folder_);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->master.volume_db, 1.0f);
    EXPECT_EQ(k->preset, "808/Boom");
    BriskParams user = BriskParams::defaults();
    user.pads.resize(3);  // loaded kits are made sane
    user.base_note = 48;
    put("My kits/Night Drive.json", briskbeat::to_json(user, true));
    k = load_key("user:My kits/Night Drive", factory_, folder_);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->pads.size(), 16u);
    EXPECT_EQ(k->base_note, 48);
    EXPECT_EQ(k->preset, "user:My kits/Night Drive");
    // Keys that name nothing, and keys that would leave the kit folder.
    put("../outside.json", briskbeat::to_json(user, true));
    put("Cat/x.json", briskbeat::to_json(user, true));
    for (const char* key : {"user:", "user:Cat", "user:NoSuch/kit", "909/None", "user", "user:../outside",
                            "user:Cat/../../outside", "user:./Cat/x"})
        EXPECT_FALSE(load_key(key, factory_, folder_).has_value()) << key;
    // A short "user" key is a factory key.
    BriskParams odd = BriskParams::defaults();
    odd.preset = "user";
    factory_.push_back({"user", odd, "808"});
    EXPECT_TRUE(load_key("user", factory_, folder_).has_value());
}

TEST_F(BriskKits, LoadKeepsTheSequencerSwitchAndMarksEdits) {
    BriskParams record = BriskParams::defaults();
    record.seq.on = true;
    record.base_note = 60;
    ASSERT_FALSE(load_into(record, "909/None", factory_, folder_));
    EXPECT_EQ(record.base_note, 60);
    ASSERT_TRUE(load_into(record, "909/Punchy Floor", factory_, folder_));
    EXPECT_TRUE(record.seq.on);
    EXPECT_EQ(record.base_note, 36);  // everything else from the kit
    EXPECT_EQ(record.preset, "909/Punchy Floor");
    EXPECT_TRUE(edited(record, factory_, folder_)) << "the kit's own switch is off";
    record.seq.on = false;
    EXPECT_FALSE(edited(record, factory_, folder_));
    record.pads[2].tune = std::nanf("");
    EXPECT_TRUE(edited(record, factory_, folder_));
    record.preset = "909/None";
    EXPECT_FALSE(edited(record, factory_, folder_));

    EXPECT_EQ(shown_name("909/Punchy Floor"), "Punchy Floor");
    EXPECT_EQ(shown_name("user:My kits/Night Drive"), "Night Drive");
    EXPECT_EQ(shown_name("user:Loose"), "Loose");
    EXPECT_EQ(shown_name(""), "");
}

TEST_F(BriskKits, SavingWritesAUserKitThatLoadsBack) {
    BriskParams record = BriskParams::defaults();
    record.preset = "909/Punchy Floor";
    record.pads[1].tune = 3.5f;
    const Saved s = save_kit(record, " Night/Drive ", "My kits", folder_);
    ASSERT_TRUE(s.ok) << s.status;
    EXPECT_EQ(s.status, "Saved Briskbeat kit  Night/Drive  in My kits");
    EXPECT_EQ(record.preset, "user:My kits/Night-Drive");
    const fs::path file = fs::path(folder_) / "My kits" / "Night-Drive.json";
    BriskParams in_file;
    ASSERT_EQ(briskbeat::parse_params(tf::read_file(file), in_file), "");
    EXPECT_EQ(in_file.preset, "909/Punchy Floor") << "the file keeps the key it had";
    auto lib = kit_list(factory_, folder_);
    ASSERT_EQ(lib.categories.size(), 17u);
    EXPECT_EQ(lib.categories[16], "My kits");
    EXPECT_FALSE(edited(record, factory_, folder_));
    // Saving again replaces the file.
    record.pads[1].tune = -2.0f;
    EXPECT_TRUE(save_kit(record, " Night/Drive ", "My kits", folder_).ok);
    EXPECT_EQ(load_key(record.preset, factory_, folder_)->pads[1].tune, -2.0f);
    // A category that would leave the kit folder, and a folder that cannot be made.
    const std::string before = record.preset;
    const Saved out = save_kit(record, "x", "..", folder_);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.status.rfind("Could not save the kit: ", 0), 0u);
    tf::write_text(fs::path(folder_) / "Blocked", "a file where the folder should be");
    EXPECT_FALSE(save_kit(record, "x", "Blocked", folder_).ok);
    EXPECT_EQ(record.preset, before);
    // Deleting removes the file; the emptied category leaves the list.
    delete_kit(file.string());
    delete_kit(file.string());  // a second time fails quietly
    lib = kit_list(factory_, folder_);
    EXPECT_EQ(lib.categories.size(), 16u);
    EXPECT_EQ(lib.entries.size(), 2u);
}
