// The session file, session folders and the list of stored sessions.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "capture/capture.hpp"
#include "capture_fixture.hpp"
#include "files.hpp"

namespace {

using namespace tutora_capture;
namespace fs = std::filesystem;

using capture_test::TempDir;

// Builds a session with the values that are hard to store: an absent right channel, a name beyond
// ASCII, a loop, and a peak that is not a number. Steps 0 and 3 have takes and 1 and 2 have none,
// so the takes are not in one run. Nothing is written until save().
Session sample_session(const fs::path& folder) {
    Settings set = Settings::from_profile(4);
    set.right.reset();
    set.midi_out = "Über Synth";
    // 1.25 has an exact binary form, so the saved settings can be compared for equality after
    // reading.
    set.hold = 1.25f;
    auto steps = plan(set);
    steps[0].file = "040_sus0_E1_v1_rr1.wav";
    steps[0].peak = 0.5f;
    steps[0].looped = std::pair<std::uint64_t, std::uint64_t>{1000, 5000};
    steps[0].note_heard = "heard F1 (+70 ct off E1)";
    steps[3].file = "x.wav";
    // JSON has no NaN; the file gets null in its place.
    steps[3].peak = std::numeric_limits<float>::quiet_NaN();
    Session s = Session::make(set, steps, folder, 48000.0f);
    s.floor = 0.001f;
    s.floor_peak = 0.003f;
    return s;
}

TEST(CaptureSession, SavedFileReadsBackAndResumes) {
    TempDir dir;
    const fs::path folder = dir.path / "My Instruments" / "Guitar Samples";
    const Session s = sample_session(folder);
    // save() returns an empty text on success and makes the missing folders itself, parents
    // included.
    ASSERT_EQ(s.save(), "");
    const std::string text = tf::read_file(folder / "session.json");
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("{\n  \"set\": {\n    \"profile\": 4,"), std::string::npos);
    // A sustain part carries its articulation index and is stored as an object, while a part
    // without a number is a plain string. The reader depends on that difference.
    EXPECT_NE(text.find("\"part\": {\n        \"Sustain\": 0\n      }"), std::string::npos);
    EXPECT_NE(text.find("\"part\": \"Release\""), std::string::npos);
    EXPECT_NE(text.find("\"peak\": null"), std::string::npos);

    const auto back = Session::load(folder, 44100.0f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->set, s.set);
    ASSERT_EQ(back->steps.size(), s.steps.size());
    EXPECT_EQ(back->steps[0], s.steps[0]);
    EXPECT_EQ(back->steps[3].peak, 0.0f);  // not a number reads as the default
    // Step 3 is left to the peak check above, because its NaN would not equal anything, itself
    // included.
    for (std::size_t i = 4; i < s.steps.size(); ++i) EXPECT_EQ(back->steps[i], s.steps[i]) << i;
    // Work resumes at the first step without a take, even though step 3 further on has one.
    EXPECT_EQ(back->current, 1u);
    EXPECT_EQ(back->sr, 44100.0f);
    EXPECT_EQ(back->floor, 0.0f);
    // The rate comes from the caller, not the file, and the room is measured afresh: the stored
    // floor is dropped and 2.5 s are due, 2.5 * 44100 = 110250 frames.
    EXPECT_EQ(back->phase, (Phase{Phase::Floor, 110250}));
    EXPECT_EQ(back->folder, folder);
}

TEST(CaptureSession, ReadingRules) {
    TempDir dir;
    const fs::path folder = dir.path / "s";
    Session s = sample_session(folder);
    // Two steps are enough, one for each form of part. The cut also drops step 3 with its null
    // peak.
    s.steps.resize(2);
    s.steps[1].part = Part::of(PartKind::Release);
    ASSERT_EQ(s.save(), "");
    const std::string good = tf::read_file(folder / "session.json");
    // Swaps the first match in the good text. The check for a match matters: without it, a change
    // in the file's layout would leave the text intact and the cases below would test nothing.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    const auto read = [](const std::string& text) {
        Settings set;
        std::vector<Step> steps;
        float a, b, c;
        const std::string e = read_session_text(text, set, steps, a, b, c);
        return std::pair{e, set};
    };

    // An empty settings object reads as the grand piano.
    const std::size_t from = good.find("\"set\": {") + 7, to = good.find("}", from) + 1;
    std::string empty_set = good;
    // The span ends at the first closing brace, which is the right one as long as the settings
    // hold no nested object.
    empty_set.replace(from, to - from, "{}");
    auto [e, set] = read(empty_set);
    EXPECT_EQ(e, "");
    EXPECT_EQ(set, Settings::from_profile(0));
    // A missing key of the settings takes profile 0's value, whatever the profile.
    std::tie(e, set) = read(replaced("\"layers\": 3,\n", ""));
    EXPECT_EQ(e, "");
    // The file's own profile has 3 layers, so 5 shows that the default came from the grand piano.
    EXPECT_EQ(set.layers, 5);
    EXPECT_EQ(set.profile, 4u);
    // Unknown keys are skipped, a step without "file" and "looped" has neither.
    std::tie(e, set) = read(replaced("\"file\": \"040_sus0_E1_v1_rr1.wav\",", "\"extra\": [1, {}],"));
    EXPECT_EQ(e, "");

    // Outside the settings a missing field is an error, as the first two pairs show. The others
    // break one rule apiece: numbers beyond a byte, a sustain without its index, an unknown part,
    // a repeated key, a text for a number, and a loop with three ends.
    const std::vector<std::pair<std::string, std::string>> broken{
        {"\"floor_peak\"", "\"floor_pea\""},
        {"\"note_heard\": \"heard", "\"note_hear\": \"heard"},
        {"\"channel\": 1", "\"channel\": 300"},
        {"\"part\": \"Release\"", "\"part\": \"Sustain\""},
        {"\"part\": \"Release\"", "\"part\": \"Whistle\""},
        {"\"Sustain\": 0", "\"Sustain\": 256"},
        {"\"lo\": 40", "\"lo\": 40, \"lo\": 41"},
        {"\"hold\": 1.25", "\"hold\": \"long\""},
        {"1000,", "1000, 2, "},
    };
    for (const auto& [a, b] : broken) EXPECT_NE(read(replaced(a, b)).first, "") << b;
    EXPECT_NE(read(good + " x").first, "");
    EXPECT_NE(read(good.substr(0, good.size() / 2)).first, "");
    // The byte 0xff occurs nowhere in UTF-8, so this fails as text before it could fail as JSON.
    EXPECT_NE(read("\xff\xfe").first, "");
    // White space after the closing brace is accepted, unlike the other text tried above.
    EXPECT_EQ(read(good + "\n  ").first, "");

    // Take names that reach out of the session folder are refused.
    for (const char* bad : {"../x.wav", "/etc/passwd", "a.wav\\n<region> sample=b.wav", ".."})
        EXPECT_NE(read(replaced("\"040_sus0_E1_v1_rr1.wav\"", std::string("\"") + bad + "\"")).first, "") << bad;

    // A broken file is neither loaded nor listed, and opening it says why.
    tf::write_text(folder / "session.json", replaced("\"floor_peak\"", "\"floor_pea\""));
    EXPECT_FALSE(Session::load(folder, 48000.0f));
    // load() gives no session and no reason; open() is the one to call when the user has to be
    // told why.
    auto opened = Session::open(folder, 48000.0f);
    EXPECT_FALSE(opened.session);
    // Compared up to the line number alone, since that moves with the file's layout.
    EXPECT_EQ(opened.error.rfind("The session file is damaged: missing field `floor_peak` at line ", 0), 0u)
        << opened.error;
    EXPECT_FALSE(Session::load(dir.path / "missing", 48000.0f));
    EXPECT_EQ(Session::open(dir.path / "missing", 48000.0f).error,
              "The session file could not be read: No such file or directory.");
    fs::create_directories(dir.path / "folder" / "session.json");
    EXPECT_EQ(Session::open(dir.path / "folder", 48000.0f).error, "The session file could not be read: Is a directory.");
}

// new_folder() picks a free name and creates nothing, so the test makes the folders itself to push
// the number on. Asking twice without creating one would give the same path twice.
TEST(CaptureSession, NewFoldersAreNumbered) {
    TempDir dir;
    const fs::path base = dir.path / "My Instruments";
    EXPECT_EQ(new_folder(dir.path, "My grand piano"), base / "My grand piano Samples");
    fs::create_directories(base / "My grand piano Samples");
    EXPECT_EQ(new_folder(dir.path, "My grand piano"), base / "My grand piano 2 Samples");
    tf::write_text(base / "My grand piano 2 Samples", "a file takes the name too");
    EXPECT_EQ(new_folder(dir.path, "My grand piano"), base / "My grand piano 3 Samples");
    // A link to nowhere still takes the name, though a plain exists() follows the link and reports
    // false.
    fs::create_symlink(dir.path / "nowhere", base / "My grand piano 3 Samples");
    EXPECT_EQ(new_folder(dir.path, "My grand piano"), base / "My grand piano 4 Samples");
    EXPECT_EQ(new_folder(dir.path, "   "), base / "Untitled Samples");
    // Outer spaces are trimmed, and the characters that would split or upset a path become dashes,
    // so a name cannot add a folder level.
    EXPECT_EQ(new_folder(dir.path, " a/b:c\\d "), base / "a-b-c-d Samples");
    // The explicit length keeps the zero byte in the string; from the literal alone it would end
    // after "a".
    EXPECT_EQ(new_folder(dir.path, std::string("a\0b", 3)), base / "a-b Samples");
    EXPECT_TRUE(fs::exists(base / "My grand piano Samples"));
    EXPECT_FALSE(fs::exists(base / "Untitled Samples"));
}

TEST(CaptureSession, UnfinishedListsReadableSessionsNewestFirst) {
    TempDir dir;
    // The instruments folder does not exist yet, which gives an empty list and not an error.
    EXPECT_TRUE(unfinished(dir.path).empty());
    const fs::path base = dir.path / "My Instruments";
    Session a = sample_session(base / "A Samples");
    a.set.name = "Older";
    ASSERT_EQ(a.save(), "");
    Session b = sample_session(base / "B Samples");
    b.set.name = "Newer";
    for (auto& st : b.steps) st.file = "t.wav";  // finished sessions are listed too
    ASSERT_EQ(b.save(), "");
    // The order follows the session file's time. Setting it back an hour keeps two saves within
    // one clock tick from tying, and puts the later name first, so sorting by name would fail.
    fs::last_write_time(base / "A Samples" / "session.json", fs::file_time_type::clock::now() - std::chrono::hours(1));
    tf::write_text(base / "Broken Samples" / "session.json", "{\"set\": {}}");
    fs::create_directories(base / "Empty Samples");
    tf::write_text(base / "stray.txt", "x");

    const auto list = unfinished(dir.path);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Newer");
    EXPECT_EQ(list[0].done, b.steps.size());
    EXPECT_EQ(list[0].total, b.steps.size());
    EXPECT_EQ(list[1].name, "Older");
    // This counts takes wherever they stand, steps 0 and 3 here, and so differs from current,
    // which would be 1.
    EXPECT_EQ(list[1].done, 2u);
    EXPECT_EQ(list[1].folder, base / "A Samples");

    const auto finished = Session::load(base / "B Samples", 48000.0f);
    ASSERT_TRUE(finished);
    // With nothing left to record, current is one past the last step and must not be used as an
    // index.
    EXPECT_EQ(finished->current, finished->steps.size());
}

TEST(CaptureSession, SaveReportsAFolderThatCannotBeMade) {
    TempDir dir;
    tf::write_text(dir.path / "file", "x");
    const Session s = sample_session(dir.path / "file" / "Sub Samples");
    // The parent is a plain file, so the folder cannot be made; the system's own words come back
    // as the result.
    EXPECT_EQ(s.save(), "Not a directory");
}

}  // namespace
