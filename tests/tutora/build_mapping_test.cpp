/*
 * Checks how Found entries turn into zones and zones into an SFZ file. mapping lays files out over
 * keys and velocities, or one to a key; sfz_text renders the zones as text, and write stores that
 * text under a free name in the library. A zone refers to its file by index, so all three must be
 * given the same list in the same order. The last test closes the circle: it loads the written
 * file and compares it with the zones at each key and velocity.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files.hpp"
#include "home.hpp"
#include "soundfont/sfz.hpp"
#include "soundfont/temp_dir.hpp"
#include "tones.hpp"
#include "tutora/tutora_build.hpp"

namespace {

namespace fs = std::filesystem;
using tutora_build::BuildSettings;
using tutora_build::Found;
using tutora_build::NoteSource;
using tutora_build::Zone;

// The path names no real file, as mapping does not need one. Without a note the source argument is
// ignored and the default stays.
Found file(std::string name, std::optional<int> note, std::optional<std::uint32_t> layer = std::nullopt,
           std::optional<std::uint32_t> rr = std::nullopt, float level = 0.0f,
           NoteSource source = NoteSource::Named) {
    Found f;
    f.name = name;
    f.path = "/src/" + name + ".wav";
    if (note) {
        f.note = static_cast<std::uint8_t>(*note);
        f.source = source;
    }
    f.layer = layer;
    f.rr = rr;
    f.level = level;
    return f;
}

// (lokey, hikey) of each zone.
std::vector<std::pair<int, int>> keys(const std::vector<Zone>& z) {
    std::vector<std::pair<int, int>> out;
    for (const auto& x : z) out.emplace_back(x.lokey, x.hikey);
    return out;
}

// lovel, hivel, xfin lo/hi, xfout lo/hi, seq length/position, file index.
using Vel = std::array<int, 9>;
std::vector<Vel> vels(const std::vector<Zone>& z) {
    std::vector<Vel> out;
    for (const auto& x : z)
        out.push_back({x.lovel, x.hivel, x.xfin_lovel, x.xfin_hivel, x.xfout_lovel, x.xfout_hivel, x.seq_length,
                       x.seq_position, int(x.found)});
    return out;
}

BuildSettings settings(bool fill, std::uint8_t crossfade = 16, bool layer_velocities = false) {
    BuildSettings s;
    s.fill_keyboard = fill;
    s.crossfade = crossfade;
    s.layer_velocities = layer_velocities;
    return s;
}

TEST(TutoraBuildMapping, KeyRangesMeetHalfwayAndFillTheKeyboardWhenAsked) {
    struct Case {
        std::vector<int> notes;
        bool fill;
        std::vector<std::pair<int, int>> want;
    };
    // Neighbours part at half their sum: 64 and 67 meet at 65.5, so 66 goes to the upper. An
    // unfilled outer edge reaches half the gap to the one neighbour, rounded down: 60 goes down 4
    // / 2 = 2 to 58, and 67 goes up 3 / 2 = 1 to 68. Edges are held within 0 to 127.
    const std::vector<Case> cases{
        {{60, 64, 67}, false, {{58, 61}, {62, 65}, {66, 68}}},
        {{67, 60, 64}, true, {{0, 61}, {62, 65}, {66, 127}}},
        {{60}, false, {{60, 60}}},
        {{60}, true, {{0, 127}}},
        {{60, 62}, false, {{59, 60}, {61, 63}}},  // the key halfway belongs to the upper note
        {{1, 126}, false, {{0, 63}, {64, 127}}},
    };
    for (const Case& c : cases) {
        std::vector<Found> f;
        for (int n : c.notes) f.push_back(file("n" + std::to_string(n), n));
        f.push_back(file("none", std::nullopt));  // no note: not placed
        EXPECT_EQ(keys(tutora_build::mapping(f, settings(c.fill))), c.want) << c.notes.size() << c.fill;
    }
}

// Files on one note become velocity layers when marks or levels tell them apart. Those sharing a
// layer become round robins, each with the layer's full range and its place in the sequence. The
// lowest layer starts at 1 and the highest ends at 127, whatever its mark.
TEST(TutoraBuildMapping, LayersRoundRobinsAndCrossfades) {
    struct Case {
        const char* what;
        std::vector<Found> files;
        BuildSettings s;
        std::vector<Vel> want;
    };
    // Two even layers split at 63 and 64. A crossfade of 16 widens each side by 8: the lower ends
    // at 63 + 8 = 71, the upper starts at 64 - 8 = 56, and both fade over 55 to 71. Three layers
    // split after 42 and 84 and widen likewise. With marks as tops, 0 is raised to 1 and 300
    // lowered to 126, which leaves each layer a velocity of its own.
    const std::vector<Case> cases{
        {"three unmarked takes by level",
         {file("b", 60, {}, {}, 0.5f), file("a", 60, {}, {}, 0.1f), file("c", 60, {}, {}, 0.9f)},
         settings(true),
         {{1, 50, 0, 0, 34, 50, 1, 1, 1}, {35, 92, 34, 50, 76, 92, 1, 1, 0}, {77, 127, 76, 92, 0, 0, 1, 1, 2}}},
        {"p and f with their marks as tops",
         {file("f", 60, 96), file("p", 60, 48)},
         settings(true, 0, true),
         {{1, 48, 0, 0, 0, 0, 1, 1, 1}, {49, 127, 0, 0, 0, 0, 1, 1, 0}}},
        {"p and f split evenly",
         {file("f", 60, 96), file("p", 60, 48)},
         settings(true, 0, false),
         {{1, 63, 0, 0, 0, 0, 1, 1, 1}, {64, 127, 0, 0, 0, 0, 1, 1, 0}}},
        {"p and f crossfaded",
         {file("p", 60, 48), file("f", 60, 96)},
         settings(true, 16, false),
         {{1, 71, 0, 0, 55, 71, 1, 1, 0}, {56, 127, 55, 71, 0, 0, 1, 1, 1}}},
        {"three round robins",
         {file("x3", 60, {}, 3), file("x1", 60, {}, 1), file("x2", 60, {}, 2)},
         settings(true),
         {{1, 127, 0, 0, 0, 0, 3, 1, 1}, {1, 127, 0, 0, 0, 0, 3, 2, 2}, {1, 127, 0, 0, 0, 0, 3, 3, 0}}},
        {"one layer, round robins 2 and 1",
         {file("a", 60, 32, 2), file("b", 60, 32, 1)},
         settings(true),
         {{1, 127, 0, 0, 0, 0, 2, 1, 1}, {1, 127, 0, 0, 0, 0, 2, 2, 0}}},
        {"unmarked and unnumbered takes come first, then by name",
         {file("z", 60, {}, 1), file("b", 60), file("a", 60)},
         settings(true),
         {{1, 127, 0, 0, 0, 0, 3, 1, 2}, {1, 127, 0, 0, 0, 0, 3, 2, 1}, {1, 127, 0, 0, 0, 0, 3, 3, 0}}},
        {"marks above 126 and of 0",
         {file("a", 60, 0), file("b", 60, 300), file("c", 60, 400)},
         settings(true, 0, true),
         {{1, 1, 0, 0, 0, 0, 1, 1, 0}, {2, 126, 0, 0, 0, 0, 1, 1, 1}, {127, 127, 0, 0, 0, 0, 1, 1, 2}}},
        {"notes ascending, layers within",
         {file("hi", 72), file("lo-f", 48, 96), file("lo-p", 48, 16)},
         settings(true, 0),
         {{1, 63, 0, 0, 0, 0, 1, 1, 2}, {64, 127, 0, 0, 0, 0, 1, 1, 1}, {1, 127, 0, 0, 0, 0, 1, 1, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(vels(tutora_build::mapping(c.files, c.s)), c.want) << c.what;
}

// Also checks the shape of each zone: a single key that is its own root, so the sample is not
// transposed, at full velocity range.
std::vector<int> key_list(const std::vector<Zone>& z) {
    std::vector<int> out;
    for (const auto& x : z) {
        EXPECT_EQ(x.lokey, x.hikey);
        EXPECT_EQ(x.lokey, x.pitch_keycenter);
        EXPECT_EQ(x.lovel, 1);
        EXPECT_EQ(x.hivel, 127);
        out.push_back(x.lokey);
    }
    return out;
}

TEST(TutoraBuildMapping, OnePerKeyKeepsNamedKeysAndFillsFrom36) {
    BuildSettings s;
    s.one_per_key = true;
    std::vector<Found> f{file("a", std::nullopt), file("b", 50, {}, {}, 0, NoteSource::Heard), file("c", std::nullopt),
                         file("C3", 48), file("d", std::nullopt)};
    for (int i = 0; i < 10; ++i) f.push_back(file("e" + std::to_string(i), std::nullopt));
    // Zones stay in file order. The heard note of b is not kept: it gets 37 like an unnamed file.
    // C3 holds 48 by name, so the count steps over it: e7 gets 47 and e8 gets 49.
    std::vector<int> want{36, 37, 38, 48, 39, 40, 41, 42, 43, 44, 45, 46, 47, 49, 50};
    EXPECT_EQ(key_list(tutora_build::mapping(f, s)), want);
    // The melodic layout places only files with notes.
    EXPECT_TRUE(tutora_build::mapping({file("a", std::nullopt)}, BuildSettings{}).empty());

    std::vector<Found> many;
    // Keys 36 to 127 are 92, so the first 92 files get one each and the last eight share 127.
    for (int i = 0; i < 100; ++i) many.push_back(file("x" + std::to_string(i), std::nullopt));
    const auto k = key_list(tutora_build::mapping(many, s));
    ASSERT_EQ(k.size(), 100u);
    for (int i = 0; i < 91; ++i) EXPECT_EQ(k[i], 36 + i);
    for (int i = 91; i < 100; ++i) EXPECT_EQ(k[i], 127);
}

TEST(TutoraBuildWriter, TheTextOfABuild) {
    std::vector<Found> f{file("C4_p", 60, 48), file("C4_f", 60, 96)};
    f[0].path = "/Users/x/Samples/Keys/C4_p.wav";
    f[1].path = "/Users/x/Samples/Keys/C4_f.wav";
    BuildSettings s;
    const auto zones = tutora_build::mapping(f, s);
    // Options without effect are left out: the lower zone has no xfin, and neither has a seq
    // entry. default_path is put in front of each sample as plain text, so it needs its closing
    // slash.
    EXPECT_EQ(tutora_build::sfz_text("/Users/x/Samples/Keys", f, zones, s),
              "// My instrument\n"
              "// Built by Tutora (Tundrel Studio Pro) from /Users/x/Samples/Keys\n"
              "\n"
              "<control>\n"
              "default_path=/Users/x/Samples/Keys/\n"
              "\n"
              "<global>\n"
              "ampeg_release=0.300\n"
              "\n"
              "<region> lokey=0 hikey=127 pitch_keycenter=60 lovel=1 hivel=71 xfout_lovel=55 xfout_hivel=71 "
              "sample=C4_p.wav\n"
              "<region> lokey=0 hikey=127 pitch_keycenter=60 lovel=56 hivel=127 xfin_lovel=55 xfin_hivel=71 "
              "sample=C4_f.wav\n");

    // Releases, one per key, round robins, sub-folders and files elsewhere.
    std::vector<Found> g{file("a", 40, {}, 1), file("b", 40, {}, 2), file("c", 41)};
    g[0].path = "/s/Sub/a b.wav";
    g[1].path = "/s/b.wav";
    g[2].path = "/elsewhere/c.wav";
    // A release of zero is written as 0.005, the least expected in the text.
    s.release = 0.0f;
    std::string t = tutora_build::sfz_text("/s", g, tutora_build::mapping(g, s), s);
    EXPECT_NE(t.find("\nampeg_release=0.005\n\n"), std::string::npos);
    EXPECT_EQ(t.find("loop_mode"), std::string::npos);
    // 40 and 41 meet at 40.5, so 41 starts the upper zone. The sample value runs to the end of its
    // line, so a space in a path needs no quotes.
    EXPECT_NE(t.find("<region> lokey=0 hikey=40 pitch_keycenter=40 lovel=1 hivel=127 seq_length=2 seq_position=1 "
                     "sample=Sub/a b.wav\n"),
              std::string::npos);
    EXPECT_NE(t.find("<region> lokey=41 hikey=127 pitch_keycenter=41 lovel=1 hivel=127 sample=/elsewhere/c.wav\n"),
              std::string::npos);
    s.release = 1.23456f;
    // In this layout one_shot plays a sample to its end despite the note-off, and zero key
    // tracking stops transposition. The two round robins on key 40 lose their sequence.
    s.one_per_key = true;
    t = tutora_build::sfz_text("/s", g, tutora_build::mapping(g, s), s);
    EXPECT_NE(t.find("<global>\nampeg_release=1.235\nloop_mode=one_shot\npitch_keytrack=0\n\n<region>"),
              std::string::npos);
    EXPECT_EQ(t.find("seq_"), std::string::npos);

    // a name that breaks its line stays within its comment
    s.name = "Keys\n<region> sample=/x.wav\r\n";
    t = tutora_build::sfz_text("/s", g, tutora_build::mapping(g, s), s);
    // rfind at position 0 asks whether the text starts this way. Each line-break character becomes
    // one space, hence two after ".wav". Left in, they would let the name add a region of its own.
    EXPECT_EQ(t.rfind("// Keys <region> sample=/x.wav  \n// Built by", 0), 0u) << t;
    EXPECT_EQ(t.find("sample=/x.wav\n"), std::string::npos);
}

TEST(TutoraBuildWriter, FilesTakeFreeNamesInMyInstrumentsAndFailuresArePlain) {
    const tutora_test::Home home;  // the list of sample folders goes there
    sftest::TempDir t("tutora_write");
    const fs::path lib = t.path / "lib";
    std::vector<Found> f{file("a", 60)};
    const auto zones = tutora_build::mapping(f, BuildSettings{});
    BuildSettings s;
    s.name = "My piano";
    // Writing the same name again takes the next free number and leaves the earlier files in
    // place.
    for (const char* want : {"My piano.sfz", "My piano 2.sfz", "My piano 3.sfz"}) {
        const auto r = tutora_build::write("/src", f, zones, s, lib);
        // The message is evaluated just on failure; on success the variant holds a path and
        // std::get for the string would throw.
        ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << std::get<std::string>(r);
        EXPECT_EQ(std::get<fs::path>(r), lib / "My Instruments" / want);
    }
    // The number goes into the file name alone, not the text. This must run before s.name changes.
    EXPECT_EQ(tf::read_file(lib / "My Instruments" / "My piano 2.sfz"), tutora_build::sfz_text("/src", f, zones, s));
    // A slash would otherwise name a sub-folder. It and the colon become dashes, and blanks at the
    // ends go; a name of blanks alone falls back to "Untitled".
    s.name = " a/b:c ";
    EXPECT_EQ(std::get<fs::path>(tutora_build::write("/src", f, zones, s, lib)), lib / "My Instruments" / "a-b-c.sfz");
    s.name = "   ";
    EXPECT_EQ(std::get<fs::path>(tutora_build::write("/src", f, zones, s, lib)), lib / "My Instruments" / "Untitled.sfz");
    // Nothing to place: nothing made.
    EXPECT_EQ(std::get<std::string>(tutora_build::write("/src", f, {}, s, t.path / "other")),
              "No samples could be placed (no notes found)");
    // The refusal comes before the library folder is created, so nothing has to be cleared up.
    EXPECT_FALSE(fs::exists(t.path / "other"));
    // A file where the folder should be.
    tf::write_text(t.path / "blocked" / "My Instruments", "x");
    EXPECT_EQ(std::get<std::string>(tutora_build::write("/src", f, zones, s, t.path / "blocked")),
              std::make_error_code(std::errc::not_a_directory).message());
    // Only whole files, never temporaries, are left.
    for (const auto& e : fs::directory_iterator(lib / "My Instruments"))
        EXPECT_EQ(e.path().extension(), ".sfz") << e.path();
}

// Which zones of the build answer key k at velocity v, and which regions of
// the loaded program do: the same files, the same fades.
TEST(TutoraBuildWriter, TheWrittenInstrumentLoadsBackAndMapsTheSameKeysAndVelocities) {
    const tutora_test::Home home;  // the list of sample folders goes there
    sftest::TempDir t("tutora_roundtrip");
    const fs::path src = t.path / "My Samples";
    const std::uint32_t rate = 22050;
    std::vector<fs::path> paths;
    for (const char* name : {"Pad C3 p rr1.wav", "Pad C3 p rr2.wav", "Pad C3 f.wav", "soft/Pad G3.wav",
                             "loud/Pad G3.wav", "Pad C5 mf.wav", "hit.wav"}) {
        tutora_test::write_wav(src / name, tutora_test::tone(60.0, rate, 0.1), rate);
        paths.push_back(src / name);
    }
    std::vector<Found> found;
    // The entries are not settled: the tones all sound at 60, yet the C3 files stay at their named
    // 48. The two G3 files get their layers from the folders "soft" and "loud".
    for (const auto& p : paths) found.push_back(tutora_build::look_at(src, p));
    for (const bool per_key : {false, true}) {
        BuildSettings s;
        s.name = per_key ? "Hits" : "Pad";
        s.one_per_key = per_key;
        // Leaves some keys without a zone, so silence is compared too.
        s.fill_keyboard = false;
        const auto zones = tutora_build::mapping(found, s);
        ASSERT_FALSE(zones.empty());
        const auto r = tutora_build::write(src, found, zones, s, t.path / "lib");
        ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << std::get<std::string>(r);
        std::atomic<bool> cancel{false};
        const auto prog = sfz::load(std::get<fs::path>(r), [](std::uint64_t, std::uint64_t) {}, cancel, t.path);
        ASSERT_TRUE(prog.ok()) << prog.error;
        // Equal counts let the last loop pair zones and regions by index.
        ASSERT_EQ(prog->regions.size(), zones.size());
        int answered = 0;
        // Velocity starts at 1, since a MIDI note-on with velocity 0 is a note-off.
        for (int k = 0; k < 128; ++k)
            for (int v = 1; v < 128; ++v) {
                // A multiset keeps duplicates: both G3 files are named "Pad G3", so where they
                // overlap the same entry is due twice, and a plain set would hide the loss of one.
                std::multiset<std::string> want, got;
                for (const Zone& z : zones)
                    if (z.lokey <= k && k <= z.hikey && z.lovel <= v && v <= z.hivel)
                        want.insert(found[z.found].name + " root " +
                                    std::to_string(z.pitch_keycenter) + " seq " + std::to_string(z.seq_position) +
                                    "/" + std::to_string(z.seq_length));
                for (const auto& g : prog->regions)
                    if (g.lokey <= k && k <= g.hikey && g.lovel <= v && v <= g.hivel)
                        got.insert(prog->samples[g.sample]->name + " root " + std::to_string(g.root) + " seq " +
                                   std::to_string(g.seq_position) + "/" + std::to_string(g.seq_length));
                EXPECT_EQ(got, want) << k << " " << v;
                // Counts the pairs that have a zone, so the test cannot pass on empty sets alone.
                answered += !want.empty();
            }
        // Seven files fall on four keys: three share 48 and two share 55.
        if (per_key)
            EXPECT_EQ(answered, 4 * 127);  // keys 36 (the hit), 48, 55 and 72
        else
            EXPECT_GT(answered, 1000);
        // The fades as written.
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const auto& z = zones[i];
            const auto& g = prog->regions[i];
            // A zone without a fade holds equal bounds and no fade is written for it, so there is
            // nothing to compare in the loaded region.
            if (z.xfin_hivel > z.xfin_lovel) {
                EXPECT_EQ(g.xfin_lovel, z.xfin_lovel);
                EXPECT_EQ(g.xfin_hivel, z.xfin_hivel);
            }
            if (z.xfout_hivel > z.xfout_lovel) {
                EXPECT_EQ(g.xfout_lovel, z.xfout_lovel);
                EXPECT_EQ(g.xfout_hivel, z.xfout_hivel);
            }
        }
    }
}

}  // namespace
