// Tutora user presets listed from their category folders through the
// two-second cache, and library keys loaded into a track's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files.hpp"
#include "home.hpp"
#include "soundfont/sf2_build.hpp"
#include "tutora/library.hpp"
#include "tutora/presets.hpp"

namespace {

namespace fs = std::filesystem;
using tutora_test::Home;

// Writes past the preset cache, so a new file is sure to be listed only after presets_refresh.
void write_preset(const fs::path& file, const tutora::TutoraParams& p) { tf::write_text(file, tutora::to_json(p, true)); }

// Its values differ from a default record, so a load that skipped a field set here would show in a
// comparison.
tutora::TutoraParams warm() {
    tutora::TutoraParams p;
    p.path = "/lib/Strings.sfz";
    p.name = "Strings";
    p.gain_db = -3.0f;
    p.cutoff = 4000.0f;
    return p;
}

}  // namespace

TEST(TutoraPresets, OnlyJsonFilesInCategoryFoldersArePresets) {
    Home h;
    const fs::path dir = tutora_ui::presets_dir();
    EXPECT_EQ(dir, h.dir.path / "Music" / "Tundrel Studio Pro" / "Presets" / "Tutora");
    write_preset(dir / "Pads" / "Warm.json", warm());
    write_preset(dir / "Pads" / "Cold.json", tutora::TutoraParams{});
    write_preset(dir / "Loose.json", warm());
    write_preset(dir / "Pads" / "Old" / "Deep.json", warm());
    write_preset(dir / "Pads" / "Upper.JSON", warm());
    // A value out of range drops the whole file from the list; it is not clamped.
    tf::write_text(dir / "Pads" / "Broken.json", "{\"polyphony\": 70000}");
    // The byte 0xff cannot occur in valid UTF-8, so the text is refused as JSON.
    tf::write_text(dir / "Pads" / "Bytes.json", "{\"name\": \"\xff\"}");
    write_preset(dir / "Keys" / "Soft.json", tutora::TutoraParams{});
    tutora_ui::presets_refresh();
    const auto list = tutora_ui::presets();
    std::vector<std::string> ids;
    for (const auto& p : list) ids.push_back(p.id);
    // Sorted by category and then name, not in the order written: Warm was written first and comes
    // last.
    EXPECT_EQ(ids, (std::vector<std::string>{"Keys/Soft", "Pads/Cold", "Pads/Warm"}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].params, warm());
    EXPECT_EQ(list[2].category, "Pads");
    EXPECT_EQ(list[2].name, "Warm");
    EXPECT_EQ(list[2].path, dir / "Pads" / "Warm.json");

    // A file added by someone else shows once the cache is refreshed (or two seconds old).
    write_preset(dir / "Pads" / "Late.json", warm());
    // Still three, as the cached list is not yet two seconds old.
    EXPECT_EQ(tutora_ui::presets().size(), 3u);
    tutora_ui::presets_refresh();
    EXPECT_EQ(tutora_ui::presets().size(), 4u);
    tutora_ui::delete_preset_file(dir / "Pads" / "Late.json");
    EXPECT_FALSE(fs::exists(dir / "Pads" / "Late.json"));
    // Down from four to three with no refresh in between: deleting a preset drops the cache
    // itself.
    EXPECT_EQ(tutora_ui::presets().size(), 3u);
    tutora_ui::delete_preset_file(dir / "Pads" / "Gone.json");  // errors are ignored
    // Home's own code calls only rescan, so the preset cache is refreshed here to keep this list
    // from the next test.
    tutora_ui::presets_refresh();
}

TEST(TutoraPresets, LoadingAPresetReplacesTheWholeRecord) {
    Home h;
    write_preset(tutora_ui::presets_dir() / "Pads" / "Warm.json", warm());
    tutora_ui::presets_refresh();
    tutora::TutoraParams s;
    // The one value that outlives the load: it is counted up from 41 to 42, while the changed
    // width is replaced by the preset's.
    s.ks_seq = 41;
    s.width = 0.3f;
    ASSERT_TRUE(tutora_ui::load_key(s, "preset:Pads/Warm"));
    tutora::TutoraParams want = warm();
    // The key without its "preset:" prefix is kept as the preset's id.
    want.preset = "Pads/Warm";
    want.ks_seq = 42;
    EXPECT_EQ(s, want);
    const tutora::TutoraParams before = s;
    EXPECT_FALSE(tutora_ui::load_key(s, "preset:Pads/Missing"));
    // A failed load must leave the record untouched, the counter included.
    EXPECT_EQ(s, before);
    tutora_ui::presets_refresh();
}

TEST(TutoraPresets, LibraryKeysSetTheFileAndKeepTheSound) {
    Home h;
    const fs::path sf2 = h.root() / "GM" / "General.SF2";
    // The numbers after the name are program, then bank, the reverse of a key's "#bank:program".
    // The closing EOP record is not a preset.
    sf2test::write(sf2, sf2test::minimal({{"Strings", 24, 0, 0}, {"EOP", 0, 0, 1}}));
    tutora_ui::rescan();
    struct Case {
        std::string key;
        std::string path;
        std::uint16_t bank, program;
        std::string name;
    };
    // Preset 0:24 exists and gives its name; 0:25 does not, so the file's stem is used. Parts that
    // are missing, not numbers or too big for 16 bits, such as 70000, become 0. In "kit#1.sfz" the
    // # belongs to the file name.
    const std::vector<Case> cases{
        {sf2.string() + "#0:24", sf2.string(), 0, 24, "Strings"},
        {sf2.string() + "#0:25", sf2.string(), 0, 25, "General"},
        {"/x/General.sf2#1", "/x/General.sf2", 1, 0, "General"},
        {"/x/General.sf2#a:b", "/x/General.sf2", 0, 0, "General"},
        {"/x/General.sf2#+3:70000", "/x/General.sf2", 3, 0, "General"},
        {"/x/kit#1.sfz", "/x/kit#1.sfz", 0, 0, "kit#1"},
        {"/x/Piano.sfz", "/x/Piano.sfz", 0, 0, "Piano"},
    };
    for (const Case& c : cases) {
        tutora::TutoraParams s = warm();
        // Creates a zone, so that the check for empty zones below proves they were cleared.
        s.zone_mut(3).tune = 5.0f;
        s.preset = "Pads/Warm";
        s.ks_pick = 30;
        EXPECT_TRUE(tutora_ui::load_key(s, c.key));
        EXPECT_EQ(s.path, c.path) << c.key;
        EXPECT_EQ(s.bank, c.bank) << c.key;
        EXPECT_EQ(s.program, c.program) << c.key;
        EXPECT_EQ(s.name, c.name) << c.key;
        EXPECT_TRUE(s.zones.empty());
        EXPECT_EQ(s.preset, "");
        EXPECT_EQ(s.ks_pick, -1);
        EXPECT_EQ(s.gain_db, -3.0f) << "the sound settings stay";
        EXPECT_EQ(s.cutoff, 4000.0f);
        // The key of what was loaded leads back to the same file and preset.
        if (c.path == sf2.string()) { EXPECT_EQ(s.key(), c.key); }
    }
    tutora_ui::rescan();
}
