// The patch list of the emulators' patch bar and browser: bank labels made
// unique and read back from factory keys, and the list of user patches and
// factory programs with its categories, built again when the user patches
// or the banks change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "instruments/gear/patch_library.hpp"
#include "instruments/gear/user_patches.hpp"
#include "user_home.hpp"

namespace fs = std::filesystem;

namespace patch_library_test {

using Names = std::vector<std::string>;

TEST(EmuPatchLibrary, BankLabelsAreUniqueAndReadBack) {
    EXPECT_EQ(emu_lib::bank_cats({"Factory", "Factory", "User"}), (Names{"Factory", "Factory (2)", "User"}));
    // The third bank can't become "A (2)", as a bank already has that very name, so the count goes
    // on to 3.
    EXPECT_EQ(emu_lib::bank_cats({"A", "A (2)", "A"}), (Names{"A", "A (2)", "A (3)"}));
    // The label is looked up among the unique labels, not the raw names, which is how the second
    // of two equal banks can be found.
    EXPECT_EQ(emu_lib::bank_index({"Factory", "Factory", "User"}, "Factory (2)"), 1u);
    EXPECT_EQ(emu_lib::bank_index({"Factory"}, "User"), std::nullopt);

    struct Case {
        const char* key;
        const char* label;  // null: not a factory key
        std::uint32_t program;
    };
    // The number is what follows the last slash, so a label may hold slashes or be empty. A single
    // plus is accepted; a minus, a second plus, trailing letters or no digits spoil the key.
    // 4294967295 is the largest 32-bit number, and one more is refused, not wrapped to 0.
    for (const Case& c : {Case{"f/Bank A/12", "Bank A", 12}, Case{"f/A/B/3", "A/B", 3}, Case{"f//0", "", 0},
                          Case{"f/A/+7", "A", 7}, Case{"f/A/4294967295", "A", 4294967295u}, Case{"f/A/", nullptr, 0},
                          Case{"f/A/-1", nullptr, 0}, Case{"f/A/4294967296", nullptr, 0}, Case{"f/A", nullptr, 0},
                          Case{"u/A/1", nullptr, 0}, Case{"f/A/1x", nullptr, 0}, Case{"f/A/++1", nullptr, 0}}) {
        const auto r = emu_lib::parse_factory(c.key);
        if (!c.label) {
            EXPECT_FALSE(r) << c.key;
            continue;
        }
        ASSERT_TRUE(r) << c.key;
        EXPECT_EQ(r->first, c.label) << c.key;
        EXPECT_EQ(r->second, c.program) << c.key;
    }
}


TEST(EmuPatchLibrary, UserPatchesThenFactoryPrograms) {
    const std::string kind = "Tarnfell";
    const gear_test::UserHome home("tdl-emulibrary", kind);
    // Covers a name with blanks around it, an empty name, a bank without programs and two banks of
    // the same name.
    const std::vector<emu_lib::FactoryBank> banks{{"Lead", {"  Saw  ", ""}}, {"Factory", {}}, {"Lead", {"x"}}};
    const auto none = emu_lib::library(kind, "set", banks);
    EXPECT_EQ(none->categories, (Names{"Lead", "Factory", "Lead (2)"})) << "a bank without programs still names itself";
    ASSERT_EQ(none->entries.size(), 3u);
    EXPECT_EQ(none->entries[0].key, "f/Lead/0");
    EXPECT_EQ(none->entries[0].name, "Saw");
    // Keys count programs from 0, the shown number from 1 with three digits. An empty name falls
    // back to that shown number.
    EXPECT_EQ(none->entries[0].detail, "001");
    EXPECT_EQ(none->entries[1].name, "Program 002");
    EXPECT_EQ(none->entries[2].key, "f/Lead (2)/0");
    EXPECT_FALSE(none->entries[0].file);
    // Compares the pointers, not the contents: an equal list built anew would fail here.
    EXPECT_EQ(emu_lib::library(kind, "set", banks), none) << "kept while nothing changed";
    // the set read again with other banks (its files changed) lists those, never the old ones
    const auto other = emu_lib::library(kind, "set", {{"Bass", {"Sub"}}, {"Bass", {"Low"}}});
    EXPECT_EQ(other->categories, (Names{"Bass", "Bass (2)"}));
    ASSERT_EQ(other->entries.size(), 2u);
    EXPECT_EQ(other->entries[1].key, "f/Bass (2)/0");
    // Only the categories are compared, so this list may be a new object.
    EXPECT_EQ(emu_lib::library(kind, "set", banks)->categories, none->categories) << "and the first banks once more";

    for (const auto& [name, cat, edits] : {std::tuple{"Zap", "Zed", 0}, std::tuple{"Warm", "Pad", 3},
                                           std::tuple{"Deep", "Bass", 0}, std::tuple{"Solo", "Lead", 1}}) {
        emu_lib::UserPatch p;
        p.name = name;
        p.cat = cat;
        for (int i = 0; i < edits; ++i) p.edits.push_back({static_cast<std::uint16_t>(i), 1});
        // The result is a variant whose first alternative means success.
        ASSERT_EQ(emu_lib::save(kind, p).index(), 0u) << "saved";
    }
    // Set and banks are the same as for the first list, so only the saved patches can account for
    // a new one.
    emu_lib::refresh(kind);
    const auto lib = emu_lib::library(kind, "set", banks);
    ASSERT_NE(lib, none) << "built again after a save";
    // The user patches' categories come first in alphabetical order, then the factory labels not
    // yet listed. "Lead" is both and appears once.
    EXPECT_EQ(lib->categories, (Names{"Bass", "Lead", "Pad", "Zed", "Factory", "Lead (2)"}));
    ASSERT_EQ(lib->entries.size(), 7u);
    EXPECT_EQ(lib->entries[0].name, "Deep") << "user patches first, by name";
    EXPECT_EQ(lib->entries[0].detail, "yours");
    EXPECT_EQ(lib->entries[2].name, "Warm");
    // The number of edits is added only when there are some: Deep has none and shows just "yours".
    EXPECT_EQ(lib->entries[2].detail, "yours \u00B7 3 knobs");
    EXPECT_EQ(lib->entries[2].key, "u/Pad/Warm");
    EXPECT_TRUE(lib->entries[2].file);
    // Four user patches take entries 0 to 3, so the factory programs start at 4.
    EXPECT_EQ(lib->entries[4].key, "f/Lead/0");
}

}  // namespace patch_library_test
