// The BriskKeys sound library: factory sounds and saved sounds listed
// together, found by key, the edited mark, saving and renaming by the
// library's rules, and sound files read through the instrument's reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "files.hpp"
#include "instruments/brisk_keys/sounds.hpp"

namespace fs = std::filesystem;

namespace keys_library_test {

class KeysLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/keyslib-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        lib_ = std::make_unique<briskkeys_presets::Sounds>(briskkeys_presets::kind(), (tmp_ / "BriskKeys").string());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }
    fs::path tmp_;
    std::unique_ptr<briskkeys_presets::Sounds> lib_;
};

}  // namespace keys_library_test

using keys_library_test::KeysLibrary;

TEST_F(KeysLibrary, FactorySoundsAreListedWithTheirSummariesAndFoundByKey) {
    const auto lib = lib_->library();
    ASSERT_EQ(lib->entries.size(), 30u);
    EXPECT_EQ(lib->kind, "BriskKeys");
    EXPECT_EQ(lib->categories, (std::vector<std::string>{"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells"}));
    EXPECT_EQ(lib->entries[14].key, "Factory/Tine Tremolo");
    EXPECT_EQ(lib->entries[14].category, "Tine EP");
    EXPECT_EQ(lib->entries[14].detail, "Tine EP \u00B7 Auto-pan \u00B7 Room 15%");
    EXPECT_FALSE(lib->entries[14].file.has_value());
    const auto found = lib_->find("Factory/Reed Growl");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, briskkeys::presets()[19].params);
    EXPECT_FALSE(lib_->find("Factory/Organ").has_value());
    // Loaded as it is: not edited; a changed field marks it, the level does not.
    briskkeys::BriskKeysParams p = *found;
    EXPECT_FALSE(lib_->edited(p));
    p.volume_db = -6.0f;
    EXPECT_FALSE(lib_->edited(p));
    p.bark = 0.1f;
    EXPECT_TRUE(lib_->edited(p));
}

TEST_F(KeysLibrary, SavedSoundsFollowTheFactoryAndReadBackWhole) {
    briskkeys::BriskKeysParams p = briskkeys::presets()[27].params;
    p.size = 0.33f;
    const auto saved = lib_->save("My / Bells", "Bells", p);
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_EQ(saved.key, "Bells/My - Bells");
    const fs::path file = tmp_ / "BriskKeys" / "Bells" / "My - Bells.json";
    const std::string text = tf::read_file(file);
    EXPECT_NE(text.find("\"keys\": {"), std::string::npos) << text;
    lib_->refresh();
    const auto lib = lib_->library();
    ASSERT_EQ(lib->entries.size(), 31u);
    EXPECT_EQ(lib->entries.back().key, saved.key);
    EXPECT_EQ(lib->entries.back().detail, "Celesta \u00B7 Chorus \u00B7 Room 50%");
    const auto back = lib_->find(saved.key);
    ASSERT_TRUE(back.has_value());
    briskkeys::BriskKeysParams want = p;
    want.patch = saved.key;
    EXPECT_EQ(*back, want);
    // A file written by hand with a field missing and a null reads with the defaults.
    tf::write_text(tmp_ / "BriskKeys" / "Other" / "Hand.json",
                   R"({"name":"Hand","cat":"Other","keys":{"model":"Clav","room":null}})");
    lib_->refresh();
    const auto hand = lib_->find("Other/Hand");
    ASSERT_TRUE(hand.has_value());
    EXPECT_EQ(hand->model, briskkeys::Model::Clav);
    EXPECT_EQ(hand->room, briskkeys::BriskKeysParams{}.room);
    // Renaming never replaces another sound.
    EXPECT_FALSE(lib_->rename("Other/Hand", "My - Bells", "Bells"));
    const auto moved = lib_->rename("Other/Hand", "Funky", "Clav");
    ASSERT_TRUE(moved) << moved.error;
    EXPECT_EQ(moved.key, "Clav/Funky");
    EXPECT_FALSE(fs::exists(tmp_ / "BriskKeys" / "Other"));
    lib_->remove(file.string());
    EXPECT_FALSE(fs::exists(file));
}
