// The sound libraries of BriskGuitar, BriskBass, BriskKeys and BriskAir, one
// table over the four: factory sounds listed and found, saved sounds through
// save, list, find, the edited mark, rename, move, favourites and delete, and
// the library's rules on names, letter case, hostile keys and links; and the
// file member words of every kind, old Ringmoss and Skyrell files included.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "files.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/brisk_air/sounds.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "instruments/common/presets.hpp"
#include "instruments/common/sound_library.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/ringmoss/sounds.hpp"
#include "instruments/skyrell/sounds.hpp"

namespace {

namespace fs = std::filesystem;

// What each instrument's library must show: its kind word, the member word
// of its files and the categories its factory sounds list.
struct Expect {
    const char* word;
    const char* member;
    std::vector<std::string> categories;
};
template <class S, sound_library::Kind (*Make)(), S& (*User)(), auto Table>
struct Of {
    using Sounds = S;
    static sound_library::Kind kind() { return Make(); }
    static S& user() { return User(); }
    static auto table() { return Table(); }
};
struct Guitar : Of<briskguitar_presets::Sounds, briskguitar_presets::kind, briskguitar_presets::user, briskguitar::presets> {
    static Expect expect() {
        return {"BriskGuitar", "guitar", {"Clean", "Crunch", "Lead", "Rhythm", "Jazz", "Funk", "Ambient"}};
    }
};
struct Bass : Of<briskbass_presets::Sounds, briskbass_presets::kind, briskbass_presets::user, briskbass::presets> {
    static Expect expect() { return {"BriskBass", "bass", {"Factory"}}; }
};
struct Keys : Of<briskkeys_presets::Sounds, briskkeys_presets::kind, briskkeys_presets::user, briskkeys::presets> {
    static Expect expect() {
        return {"BriskKeys", "keys", {"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells"}};
    }
};
struct Air : Of<briskair_presets::Sounds, briskair_presets::kind, briskair_presets::user, briskair::presets> {
    static Expect expect() { return {"BriskAir", "air", {"Flutes", "Reeds", "Brass", "World", "Ensemble", "Ambient"}}; }
};

template <class I>
class SoundKinds : public ::testing::Test {
protected:
    using Sounds = typename I::Sounds;
    using Params = std::remove_cvref_t<decltype(I::table().front().params)>;

    void SetUp() override {
        char tmpl[] = "/tmp/soundkinds-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        root_ = tmp_ / I::expect().word;
        sounds_ = std::make_unique<Sounds>(I::kind(), root_.string());
    }
    void TearDown() override {
        sounds_.reset();
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }
    std::vector<std::string> keys() {
        sounds_->refresh();
        std::vector<std::string> out;
        const sound_library::List list = sounds_->list().sounds;
        for (const auto& s : *list) out.push_back(s.key);
        return out;
    }
    // A factory sound changed a little, as the user would save it.
    Params sound() {
        Params p = I::table().back().params;
        p.tone = 0.123f;
        return p;
    }
    fs::path tmp_, root_;
    std::unique_ptr<Sounds> sounds_;
};

using Instruments = ::testing::Types<Guitar, Bass, Keys, Air>;
TYPED_TEST_SUITE(SoundKinds, Instruments);

TYPED_TEST(SoundKinds, EveryFactorySoundIsListedAndFoundByItsKey) {
    const auto table = TypeParam::table();
    const auto lib = this->sounds_->library();
    EXPECT_EQ(lib->kind, TypeParam::expect().word);
    EXPECT_EQ(lib->categories, TypeParam::expect().categories);
    ASSERT_EQ(lib->entries.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& e = lib->entries[i];
        const std::string key = std::string("Factory/") + table[i].name;
        EXPECT_EQ(e.key, key);
        EXPECT_EQ(e.name, table[i].name);
        EXPECT_EQ(e.detail, table[i].params.detail()) << key;
        EXPECT_FALSE(e.file.has_value());
        const auto found = this->sounds_->find(key);
        ASSERT_TRUE(found.has_value()) << key;
        auto want = table[i].params;
        want.patch = key;
        EXPECT_EQ(*found, want) << key;
        EXPECT_FALSE(this->sounds_->edited(*found)) << key;
    }
    EXPECT_FALSE(this->sounds_->find("Factory/No Such Sound").has_value());
    EXPECT_FALSE(this->sounds_->find(std::string("factory/") + table[0].name).has_value());
    // Asked twice with nothing changed: the very same library.
    EXPECT_EQ(this->sounds_->library().get(), lib.get());
    // Nothing was written by looking.
    EXPECT_FALSE(fs::exists(this->root_));
    // The process's library lives in the user's preset folder of the kind.
    EXPECT_EQ(TypeParam::user().root(), presets::dir(TypeParam::expect().word));
    EXPECT_EQ(&TypeParam::user(), &TypeParam::user());
}

TYPED_TEST(SoundKinds, SavedSoundsRoundTripThroughRenameFavouritesAndDelete) {
    auto& s = *this->sounds_;
    const auto p = this->sound();
    const auto saved = s.save("  My / Sound ", "Lead", p);
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_EQ(saved.key, "Lead/My - Sound");
    const fs::path file = this->root_ / "Lead" / "My - Sound.json";
    const std::string text = tf::read_file(file);
    EXPECT_EQ(text.rfind("{\n  \"name\": \"My - Sound\",\n  \"cat\": \"Lead\",\n  \"" + std::string(TypeParam::expect().member) +
                             "\": {\n    \"patch\": \"Lead/My - Sound\",\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(this->keys(), (std::vector<std::string>{"Lead/My - Sound"}));
    auto back = s.find(saved.key);
    ASSERT_TRUE(back.has_value());
    auto want = p;
    want.patch = saved.key;
    EXPECT_EQ(*back, want);
    const auto lib = s.library();
    ASSERT_EQ(lib->entries.size(), TypeParam::table().size() + 1);
    EXPECT_EQ(lib->entries.back().key, saved.key);
    EXPECT_EQ(lib->entries.back().file, file.string());
    EXPECT_EQ(lib->entries.back().detail, p.detail());

    // The edited mark: the output level is no edit, any other field is.
    auto playing = *back;
    playing.volume_db = -9.0f;
    EXPECT_FALSE(s.edited(playing));
    playing.tone = 0.124f;
    EXPECT_TRUE(s.edited(playing));

    // A favourite follows its sound to a new name and category.
    ASSERT_FALSE(s.toggle_favourite(saved.key).has_value());
    const auto moved = s.rename(saved.key, "Moved", "Other");
    ASSERT_TRUE(moved) << moved.error;
    EXPECT_EQ(moved.key, "Other/Moved");
    EXPECT_EQ(s.favourites(), std::vector<std::string>{"Other/Moved"});
    EXPECT_FALSE(fs::exists(this->root_ / "Lead"));
    EXPECT_FALSE(s.find(saved.key).has_value());
    back = s.find(moved.key);
    ASSERT_TRUE(back.has_value());
    want.patch = moved.key;
    EXPECT_EQ(*back, want);
    EXPECT_FALSE(s.edited(*back));

    // Deleting the last sound of a category takes its folder, not the kind's.
    s.remove((this->root_ / "Other" / "Moved.json").string());
    EXPECT_FALSE(fs::exists(this->root_ / "Other"));
    EXPECT_TRUE(fs::exists(this->root_));
    EXPECT_TRUE(s.list().sounds->empty());
    EXPECT_FALSE(s.find(moved.key).has_value());
    EXPECT_FALSE(s.edited(*back));
}

TYPED_TEST(SoundKinds, ANonFiniteValueSavesAsNullAndReadsAsTheDefault) {
    auto p = this->sound();
    p.tone = std::numeric_limits<float>::quiet_NaN();
    p.volume_db = std::numeric_limits<float>::infinity();
    const auto saved = this->sounds_->save("Odd", "Other", p);
    ASSERT_TRUE(saved) << saved.error;
    const std::string text = tf::read_file(this->root_ / "Other" / "Odd.json");
    EXPECT_NE(text.find("\"tone\": null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"volume_db\": null"), std::string::npos) << text;
    const auto back = this->sounds_->find(saved.key);
    ASSERT_TRUE(back.has_value());
    const typename TestFixture::Params defaults{};
    EXPECT_EQ(back->tone, defaults.tone);
    EXPECT_EQ(back->volume_db, defaults.volume_db);
    EXPECT_FALSE(this->sounds_->edited(*back));
}

TYPED_TEST(SoundKinds, LetterCaseHostileKeysAndLinksNeverLoseOrLeakASound) {
    auto& s = *this->sounds_;
    ASSERT_TRUE(s.save("warm", "Other", this->sound()));
    ASSERT_TRUE(s.save("Cold", "Other", this->sound()));
    // "Warm" beside "warm" would be one file on a case-blind mount.
    EXPECT_EQ(s.save("Warm", "Other", this->sound()).error, "Other already has a sound called warm");
    EXPECT_EQ(s.rename("Other/Cold", "WARM", "Other").error, "Other already has a sound called WARM");
    EXPECT_EQ(this->keys(), (std::vector<std::string>{"Other/Cold", "Other/warm"}));

    // Typed names stay inside the library; keys that could lead out find nothing.
    const auto up = s.save("../../escape", "../up", this->sound());
    ASSERT_TRUE(up) << up.error;
    EXPECT_EQ(up.key, "..-up/..-..-escape");
    tf::write_text(this->tmp_ / "secret.json",
                   "{\"" + std::string(TypeParam::expect().member) + "\":{\"patch\":\"\"}}");
    for (const char* k : {"../secret", "Other/../../secret", "/tmp/secret", "Other/./Cold", "Other"}) {
        EXPECT_FALSE(s.find(k).has_value()) << k;
        EXPECT_EQ(s.rename(k, "Moved", "Other").error, "sound not found") << k;
    }
    s.remove((this->tmp_ / "secret.json").string());
    EXPECT_TRUE(fs::exists(this->tmp_ / "secret.json"));

    // A linked folder or file leading out of the library is not part of it.
    fs::create_directory_symlink(this->tmp_, this->root_ / "Linked");
    fs::create_symlink(this->tmp_ / "secret.json", this->root_ / "Other" / "secret.json");
    EXPECT_EQ(this->keys(), (std::vector<std::string>{"..-up/..-..-escape", "Other/Cold", "Other/warm"}));
    // Nor is anything written through them.
    const std::string secret = tf::read_file(this->tmp_ / "secret.json");
    EXPECT_FALSE(s.save("secret", "Other", this->sound()));
    EXPECT_FALSE(s.rename("Other/Cold", "secret", "Other"));
    EXPECT_FALSE(s.save("Stolen", "Linked", this->sound()));
    EXPECT_EQ(tf::read_file(this->tmp_ / "secret.json"), secret);
    EXPECT_FALSE(fs::exists(this->tmp_ / "Stolen.json"));
    EXPECT_TRUE(s.find("Other/Cold").has_value());
}

// Every kind writes its record under its own member word, reads a file of
// that form, reads the word earlier builds wrote where there was one, and
// names the word it wants when a file has neither.
TEST(SoundFileMembers, EachKindWritesItsWordAndReadsEarlierOnes) {
    struct Case {
        sound_library::Kind kind;
        std::string member;
        std::string former;  // empty: no earlier word
    };
    const std::vector<Case> cases = {
        {briskguitar_presets::kind(), "guitar", ""},   {briskbass_presets::kind(), "bass", ""},
        {briskkeys_presets::kind(), "keys", ""},       {briskair_presets::kind(), "air", ""},
        {ringmoss_presets::kind(), "rgm", "ringmoss"}, {skyrell_presets::kind(), "skyl", "skyrell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.word);
        const auto factory = c.kind.factory();
        ASSERT_FALSE(factory.empty());
        const json::Value& record = factory.back().params;
        const std::string written = sound_library::write_sound(c.kind, {"Glow", "Other", record});
        ASSERT_FALSE(written.empty());
        json::Value doc;
        ASSERT_EQ(json::read_document(written, doc), "");
        ASSERT_EQ(doc.members.size(), 3u);
        EXPECT_EQ(doc.members[2].first, c.member);

        sound_library::Sound back;
        ASSERT_EQ(sound_library::read_sound(c.kind, written, back), "");
        EXPECT_EQ(back.name, "Glow");
        EXPECT_EQ(back.params, record);

        std::string body;
        ASSERT_TRUE(json::write_document(body, record, false));
        const auto file = [&](const std::string& word) {
            return "{\"name\":\"Old\",\"cat\":\"Other\",\"" + word + "\":" + body + "}";
        };
        sound_library::Sound old;
        if (!c.former.empty()) {
            ASSERT_EQ(sound_library::read_sound(c.kind, file(c.former), old), "");
            EXPECT_EQ(old.name, "Old");
            EXPECT_EQ(old.params, record);
        }
        EXPECT_EQ(sound_library::read_sound(c.kind, file("sound"), old), "missing field `" + c.member + "`");
        if (!c.former.empty()) {
            // Both words: the current one is the record, wherever it stands.
            std::string other;
            ASSERT_TRUE(json::write_document(other, factory.front().params, false));
            ASSERT_NE(factory.front().params, record);
            const std::string both = "{\"" + c.member + "\":" + body + ",\"" + c.former + "\":" + other + "}";
            ASSERT_EQ(sound_library::read_sound(c.kind, both, old), "");
            EXPECT_EQ(old.params, record);
        }
    }
}

}  // namespace
