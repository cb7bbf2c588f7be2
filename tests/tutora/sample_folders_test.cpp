// Instruments built from a folder of recordings outside the library: the
// folder goes on the studio's own list, and an instrument in "My
// Instruments" may read that one folder (the one its default path names)
// besides the library; nothing else outside the library is read, the list
// is kept on disk and a damaged list counts as empty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../instruments/tutora/tutora_rig.hpp"
#include "files.hpp"
#include "home.hpp"
#include "instruments/tutora/sources.hpp"
#include "settings/settings.hpp"
#include "tones.hpp"
#include "tutora/tutora_build.hpp"

namespace fs = std::filesystem;
using tutora_build::BuildSettings;
using tutora_build::Found;

namespace {

// Writes short sine recordings to folders beside and inside the library, builds or hand-writes SFZ
// instruments that point at them, and checks whether those sound and which folders end up on the
// list. A check loads the instrument anew and waits for the loader, so a refusal shows as a zero
// peak in peak_of and as text in load_error. record_source adds to the list, directly or through a
// build, and recorded_sources reads it back. Each test makes its Home first and takes its folders
// from it.
constexpr std::uint32_t kRate = 48000;

// Two recordings, C4 and G4, named by their notes.
void record_piano(const fs::path& folder) {
    // No root note is passed to write_wav, so the WAV carries no sampler chunk and the pitch can
    // be read only from the file name or the sound itself.
    tutora_test::write_wav(folder / "Piano C4.wav", tutora_test::tone(60.0, kRate, 0.5), kRate);
    tutora_test::write_wav(folder / "Piano G4.wav", tutora_test::tone(67.0, kRate, 0.5), kRate);
}

// The loudest point of the first 0.1 s of key 60; 0 when the instrument did
// not load.
float peak_of(const fs::path& sfz) {
    const tutora::TutoraParams s = tutora_rig::settings_for(sfz);
    tutora::TutoraState st(s);
    // The wait comes before any processing, since a slot still loading would give silence that
    // looks like a refusal. The second test catches a load that finished but failed.
    if (!tutora_rig::wait_loaded(st.slot) || !st.slot->loaded()) return 0.0f;
    std::vector<float> l(4800), r(4800);
    st.process_at(s, std::vector<midi::Ev>{tutora_rig::on(60, 100)}, l.data(), r.data(), l.size(), tutora_rig::rate,
                  120);
    float peak = 0.0f;
    // Only the left channel is measured; sound on the right alone would count as silence.
    for (float v : l) peak = std::max(peak, std::fabs(v));
    return peak;
}

// Returns empty text when the instrument loaded. A timeout gives its own words, so a test looking
// for a particular refusal fails on a slow load instead of passing by accident.
std::string load_error(const fs::path& sfz) {
    const auto slot = tutora::request(tutora_rig::settings_for(sfz));
    if (!tutora_rig::wait_loaded(slot)) return "still loading";
    return slot->loaded() ? std::string() : slot->error_text();
}

// The list holds canonical paths, so expected values must have their links resolved too. The
// folder has to exist already, as fs::canonical throws otherwise.
fs::path canon(const fs::path& p) { return fs::canonical(p); }

}  // namespace

TEST(TutoraSampleFolders, AnInstrumentBuiltFromRecordingsOutsideTheLibraryPlaysThem) {
    const tutora_test::Home home;
    const fs::path src = home.dir.path / "Recordings" / "Piano";
    record_piano(src);
    std::vector<Found> found;
    for (const char* n : {"Piano C4.wav", "Piano G4.wav"}) found.push_back(tutora_build::look_at(src, src / n));
    BuildSettings s;
    s.name = "Outside piano";
    const auto zones = tutora_build::mapping(found, s);
    ASSERT_EQ(zones.size(), 2u);
    const auto r = tutora_build::write(src, found, zones, s, home.root());
    // The result holds the instrument's path on success and a message on failure. The message is
    // fetched only when the assertion fails, so std::get does not throw on the good path.
    ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << std::get<std::string>(r);
    const fs::path sfz = std::get<fs::path>(r);
    EXPECT_EQ(sfz, home.root() / "My Instruments" / "Outside piano.sfz");
    // The text is the build's own: the recordings are named where they lie.
    EXPECT_EQ(tf::read_file(sfz), tutora_build::sfz_text(src, found, zones, s, sfz.parent_path()));
    // Nothing here calls record_source, so the entry must come from the build itself.
    EXPECT_EQ(tutora::recorded_sources(), std::vector<fs::path>{canon(src)});
    EXPECT_GT(peak_of(sfz), 0.1f) << load_error(sfz);

    // Takes inside the library (as sampling sessions write them) need no
    // entry and get none.
    const fs::path takes = home.root() / "Sampled" / "Takes";
    record_piano(takes);
    std::vector<Found> inner;
    for (const char* n : {"Piano C4.wav", "Piano G4.wav"}) inner.push_back(tutora_build::look_at(takes, takes / n));
    s.name = "Inside piano";
    const auto in = tutora_build::write(takes, inner, tutora_build::mapping(inner, s), s, home.root());
    ASSERT_TRUE(std::holds_alternative<fs::path>(in)) << std::get<std::string>(in);
    // The list still holds the first folder alone, yet the second instrument plays.
    EXPECT_EQ(tutora::recorded_sources(), std::vector<fs::path>{canon(src)});
    EXPECT_GT(peak_of(std::get<fs::path>(in)), 0.1f) << load_error(std::get<fs::path>(in));
}

TEST(TutoraSampleFolders, OnlyTheRecordedFolderItsDefaultPathNamesIsRead) {
    const tutora_test::Home home;
    const fs::path recorded = home.dir.path / "Recorded";
    const fs::path other = home.dir.path / "Other";
    record_piano(recorded);
    record_piano(other);
    fs::create_directories(home.dir.path / "Links");
    // Both links lie inside the recorded folder but lead out to the other one, so a check of the
    // path's text alone would let them through. The alias made below is the reverse: a link
    // outside that leads to the recorded folder, which is allowed.
    fs::create_symlink(other / "Piano C4.wav", recorded / "link.wav");
    fs::create_directory_symlink(other, recorded / "linkdir");
    fs::create_directory_symlink(recorded, home.dir.path / "Links" / "alias");
    // Empty text means the folder was recorded; otherwise the text is the error.
    ASSERT_EQ(tutora::record_source(recorded), "");
    const fs::path mine = home.root() / "My Instruments";
    const fs::path downloaded = home.root() / "Downloads";
    fs::create_directories(mine);
    fs::create_directories(downloaded);
    const std::string R = recorded.string(), O = other.string(), L = (home.dir.path / "Links" / "alias").string();
    // The region covers every key with its centre at 60, so the key played by peak_of always hits
    // it. Each case appends its own sample path.
    const std::string region = "<region> lokey=0 hikey=127 pitch_keycenter=60 sample=";
    // In each refused case the recording itself exists, so a missing file is not what stops it.
    // For example, "../Other/Piano C4.wav" under the recorded folder leads to a real file in its
    // unrecorded neighbour. A recorded folder named only by a second default path is refused as
    // well.
    struct Case {
        const char* name;
        fs::path folder;
        std::string text;
        bool plays;
    } cases[] = {
        {"recorded", mine, "<control>\ndefault_path=" + R + "/\n" + region + "Piano C4.wav\n", true},
        {"recorded through a link", mine, "<control>\ndefault_path=" + L + "/\n" + region + "Piano C4.wav\n", true},
        {"unrecorded", mine, "<control>\ndefault_path=" + O + "/\n" + region + "Piano C4.wav\n", false},
        {"dot-dot in the sample", mine, "<control>\ndefault_path=" + R + "/\n" + region + "../Other/Piano C4.wav\n",
         false},
        {"dot-dot in the default path", mine, "<control>\ndefault_path=" + R + "/../Other/\n" + region + "Piano C4.wav\n",
         false},
        {"linked file", mine, "<control>\ndefault_path=" + R + "/\n" + region + "link.wav\n", false},
        {"linked folder", mine, "<control>\ndefault_path=" + R + "/\n" + region + "linkdir/Piano C4.wav\n", false},
        {"absolute sample", mine, region + R + "/Piano C4.wav\n", false},
        {"second default path", mine,
         "<control>\ndefault_path=./\n<control>\ndefault_path=" + R + "/\n" + region + "Piano C4.wav\n", false},
        {"outside My Instruments", downloaded, "<control>\ndefault_path=" + R + "/\n" + region + "Piano C4.wav\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.folder / (std::string(c.name) + ".sfz");
        tf::write_text(file, c.text);
        if (c.plays) {
            EXPECT_GT(peak_of(file), 0.1f) << load_error(file);
        } else {
            const std::string err = load_error(file);
            // Asks for this very error, so a load that failed for some other reason does not pass
            // as a refusal.
            EXPECT_NE(err.find("no playable regions"), std::string::npos) << err;
        }
    }
}

TEST(TutoraSampleFolders, TheListIsKeptOnDiskAndADamagedOneCountsAsEmpty) {
    const tutora_test::Home home;
    EXPECT_EQ(tutora::sources_file(), fs::path(app::data_dir()) / "tutora-sources.json");
    EXPECT_TRUE(tutora::recorded_sources().empty());
    // The second name ends in bytes that are not valid UTF-8, so the list must carry folder names
    // that plain JSON text cannot hold.
    const fs::path a = home.dir.path / "A", b = home.dir.path / std::string("B \xff\xfe");
    fs::create_directories(a);
    fs::create_directories(b);
    // Recorded once each, canonical, in order; the file is replaced whole.
    ASSERT_EQ(tutora::record_source(a / "." / ".." / "A"), "");
    ASSERT_EQ(tutora::record_source(b), "");
    // Recording a folder again succeeds but neither adds a second entry nor moves the first.
    ASSERT_EQ(tutora::record_source(a), "");
    const std::vector<fs::path> both{canon(a), canon(b)};
    EXPECT_EQ(tutora::recorded_sources(), both);
    for (const auto& e : fs::directory_iterator(tutora::sources_file().parent_path()))
        EXPECT_EQ(e.path().filename(), "tutora-sources.json") << "a temporary file was left";
    // A new run reads the same file.
    const std::string saved = tf::read_file(tutora::sources_file());
    // The list turns empty as soon as the file is gone and returns with it, so the reader must not
    // answer from a remembered copy.
    fs::remove(tutora::sources_file());
    EXPECT_TRUE(tutora::recorded_sources().empty());
    tf::write_text(tutora::sources_file(), saved);
    EXPECT_EQ(tutora::recorded_sources(), both);

    // A wrongly typed entry voids the whole list: "/x" is lost because a 3 follows it. Relative
    // and empty names are merely dropped, while "/x/../y" is kept in its normal form, "/y".
    struct Damaged {
        const char* name;
        std::string text;
        std::vector<fs::path> read;
    } damaged[] = {
        {"empty", "", {}},
        {"not JSON", "\x01\x02garbage\xff", {}},
        {"cut short", "{\"folders\": [\"/x\"", {}},
        {"a number for a folder", "{\"folders\": [\"/x\", 3]}", {}},
        {"a list", "[\"/x\"]", {}},
        {"bad hex", "{\"raw_folders\": [\"2fzz\"]}", {}},
        {"relative folders left out", "{\"folders\": [\"x/y\", \"\", \"/x/../y\"], \"other\": 1}", {"/y"}},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.name);
        tf::write_text(tutora::sources_file(), d.text);
        EXPECT_EQ(tutora::recorded_sources(), d.read);
        // The next build writes the list anew.
        ASSERT_EQ(tutora::record_source(a), "");
        // Recording appends to whatever could still be read: after the last case the list is "/y"
        // followed by A, after the others just A.
        std::vector<fs::path> want = d.read;
        want.push_back(canon(a));
        EXPECT_EQ(tutora::recorded_sources(), want);
    }
    // A list that cannot be saved: the build is refused and leaves no instrument.
    fs::remove(tutora::sources_file());
    // A directory standing where the file belongs makes saving fail. Removing the list first also
    // takes the second folder off it, so the build has to record that folder again.
    fs::create_directory(tutora::sources_file());
    EXPECT_TRUE(tutora::recorded_sources().empty());
    // Filled in by hand, because x.wav is never written; the build is expected to stop at the
    // list.
    std::vector<Found> found{Found{}};
    found[0].path = b / "x.wav";
    found[0].name = "x";
    found[0].note = 60;
    BuildSettings s;
    const auto r = tutora_build::write(b, found, tutora_build::mapping(found, s), s, home.root());
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_NE(std::get<std::string>(r).find("could not be saved"), std::string::npos) << std::get<std::string>(r);
    // fs::is_empty throws on a missing folder, so this needs "My Instruments" to exist and hold
    // nothing, not even a partly written file.
    EXPECT_TRUE(fs::is_empty(home.root() / "My Instruments"));
}
