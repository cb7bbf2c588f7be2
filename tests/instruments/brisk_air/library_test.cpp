// BriskAir's sounds in the sound library: the factory sounds listed with
// their summaries, saved sounds written as files with the record under
// "air" and found again by key, the edited mark, and a saved value that was
// not finite read back as the field's default.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "files.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/brisk_air/sounds.hpp"

namespace fs = std::filesystem;

namespace air_library_test {

// Runs the sound library against a fresh temporary directory for each test, so saved files never
// meet those of another test. Factory sounds and saved ones are reached through the same find, by
// a key made of a group and a name. The tests then check the other side as well: the text on disk
// after a save, and the library after a file is written directly.
class AirLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/airlib-XXXXXX";
        // mkdtemp fills in the X characters in place, so the array must be writable and is read
        // only after the call.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        sounds_ = std::make_unique<briskair_presets::Sounds>(briskair_presets::kind(), (root_ / "BriskAir").string());
    }
    void TearDown() override {
        // The library is let go before its directory is deleted. The error_code form of remove_all
        // reports a failure in ec and does not throw.
        sounds_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
    std::unique_ptr<briskair_presets::Sounds> sounds_;
};

}  // namespace air_library_test

using air_library_test::AirLibrary;

TEST_F(AirLibrary, FactorySoundsAreListedAndFoundByKey) {
    const auto lib = sounds_->library();
    ASSERT_EQ(lib->entries.size(), 34u);
    EXPECT_EQ(lib->kind, "BriskAir");
    EXPECT_EQ(lib->entries[11].key, "Factory/Tenor Growl");
    EXPECT_EQ(lib->entries[11].category, "Reeds");
    EXPECT_EQ(lib->entries[11].detail, "Tenor sax · Growl · Scoop · Fall");
    EXPECT_FALSE(lib->entries[11].file.has_value());
    EXPECT_EQ(lib->categories, (std::vector<std::string>{"Flutes", "Reeds", "Brass", "World", "Ensemble", "Ambient"}));
    const auto horn = sounds_->find("Factory/Horn Section");
    ASSERT_TRUE(horn.has_value());
    EXPECT_EQ(*horn, briskair::presets()[28].params);
    EXPECT_FALSE(sounds_->find("Factory/No Such Sound").has_value());
    EXPECT_FALSE(sounds_->edited(*horn));
    // The copy keeps its patch key, so it differs from the factory sound only in the fields set
    // below.
    briskair::BriskAirParams changed = *horn;
    changed.volume_db = -6.0f;
    EXPECT_FALSE(sounds_->edited(changed)) << "the output level is no edit";
    // The volume is still changed here, so it is the breath value that turns the answer to true.
    changed.breath = 0.9f;
    EXPECT_TRUE(sounds_->edited(changed));
}

TEST_F(AirLibrary, SavedSoundsRoundTripAndNonFiniteValuesReadAsDefaults) {
    briskair::BriskAirParams p = briskair::presets()[3].params;
    p.tone = 0.77f;
    // A NaN never compares equal, not even to itself, so the fields are checked one by one further
    // down.
    p.room = std::numeric_limits<float>::quiet_NaN();
    const auto saved = sounds_->save("My Piccolo", "Flutes", p);
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_EQ(saved.key, "Flutes/My Piccolo");
    const std::string text = tf::read_file(root_ / "BriskAir" / "Flutes" / "My Piccolo.json");
    EXPECT_NE(text.find("\"air\": {"), std::string::npos) << text;
    EXPECT_NE(text.find("\"room\": null"), std::string::npos) << text;
    const auto back = sounds_->find(saved.key);
    ASSERT_TRUE(back.has_value());
    // The record came from a factory sound, but it reads back with the key it was saved under.
    EXPECT_EQ(back->patch, "Flutes/My Piccolo");
    EXPECT_EQ(back->tone, 0.77f);
    EXPECT_EQ(back->room, briskair::BriskAirParams{}.room);
    const auto lib = sounds_->library();
    ASSERT_EQ(lib->entries.size(), 35u);
    EXPECT_EQ(lib->entries.back().detail, "Piccolo");
    // A saved file with a broken record is left out of the list, not read half.
    tf::write_text(root_ / "BriskAir" / "Reeds" / "Broken.json",
                   R"({"name":"Broken","cat":"Reeds","air":{"players":2.5}})");
    // The file was written past the library, so the store has to look at the directory again. A
    // player count of 2.5 is no whole number and spoils the record.
    sounds_->store().refresh();
    EXPECT_FALSE(sounds_->find("Reeds/Broken").has_value());
    // Giving another category moves the sound: the key goes from Flutes/My Piccolo to
    // World/Little, and the file follows.
    const auto moved = sounds_->rename(saved.key, "Little", "World");
    ASSERT_TRUE(moved) << moved.error;
    EXPECT_TRUE(sounds_->find("World/Little").has_value());
    // remove takes the path of the file, while find and rename take the key.
    sounds_->remove((root_ / "BriskAir" / "World" / "Little.json").string());
    sounds_->store().refresh();
    EXPECT_FALSE(sounds_->find("World/Little").has_value());
}
