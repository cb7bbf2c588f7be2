// The project file's record forms and the load path's first step: array forms
// of clips and sends, variant objects, numbers beyond the 32-bit range, and
// files that are not UTF-8 text or not regular files at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"

namespace fs = std::filesystem;

namespace {

std::string channel_with(const std::string& member) {
    std::string text;
    EXPECT_TRUE(json::write_document(text, model::Project::empty(48000).master, false));
    const auto at = text.find("\"output\":");
    const auto end = text.find(",\"eq\":");
    return text.substr(0, at) + member + text.substr(end);
}

std::string message(const std::string& err) { return err.substr(0, err.find(" at line ")); }

// An array gives the values in member order; optional members may be left
// off only where the record allows it.
TEST(RecordForms, ClipArrayFormNeedsItsColour) {
    const std::string ten = R"([7,3,"Take",0,0,4800,-3.0,0,0,false)";
    struct Case {
        std::string text;
        std::string error;  // empty: reads
    };
    const Case cases[] = {
        {ten + ",null]", ""},
        {ten + ",[255,0,0]]", ""},
        {ten + ",null,null,[],[],0,[],[],null,null,false]", ""},
        {ten + "]", "invalid length 10, expected struct Clip with 20 elements"},
        {ten + ",null,null,[],[],0,[],[],null,null,false,1]", "trailing characters"},
        {R"({"id":7,"source":3,"name":"Take","start":0,"offset":0,"len":4800,"gain_db":-3.0,"fade_in":0,"fade_out":0})",
         "missing field `muted`"},
    };
    for (const auto& c : cases) {
        model::Clip clip;
        const std::string err = json::read_document(c.text, clip);
        EXPECT_EQ(message(err), c.error) << c.text;
        if (c.error.empty()) {
            EXPECT_EQ(clip.id, 7u);
            EXPECT_EQ(clip.len, 4800);
            EXPECT_FALSE(clip.muted);
            EXPECT_FALSE(clip.is_midi());
        }
    }
    model::Clip red;
    ASSERT_EQ(json::read_document(ten + ",[255,0,0]]", red), "");
    EXPECT_EQ(red.color, (model::Colour{255, 0, 0}));
}

TEST(RecordForms, SendArrayFormMayLeaveOffItsOutput) {
    struct Case {
        std::string sends;
        std::string error;
        bool hw;
    };
    const Case cases[] = {
        {R"([[3,-6.0,false,true]])", "", false},
        {R"([[3,-6.0,false,true,null]])", "", false},
        {R"([[3,-6.0,false,true,{"ch":2,"stereo":true}]])", "", true},
        {R"([{"bus":3,"level_db":-6.0,"pre_fader":false,"on":true}])", "", false},
        {R"([[3,-6.0,false]])", "invalid length 3, expected struct SendSlot with 5 elements", false},
        {R"([[3,-6.0,false,true,null,1]])", "trailing characters", false},
        {R"([{"bus":3,"level_db":-6.0,"pre_fader":false}])", "missing field `on`", false},
    };
    for (const auto& c : cases) {
        const std::string text = channel_with("\"output\":\"Master\",\"sends\":" + c.sends);
        model::Channel ch;
        EXPECT_EQ(message(json::read_document(text, ch)), c.error) << c.sends;
        if (!c.error.empty()) continue;
        ASSERT_EQ(ch.sends.size(), 1u);
        EXPECT_EQ(ch.sends[0].bus, 3u);
        EXPECT_EQ(ch.sends[0].level_db, -6.0f);
        EXPECT_EQ(ch.sends[0].hw.has_value(), c.hw) << c.sends;
    }
}

TEST(RecordForms, OutputObjectMustNameItsDestination) {
    struct Case {
        const char* output;
        const char* error;
    };
    const Case cases[] = {
        {R"("Master")", ""},
        {R"({"Master":null})", ""},
        {R"({"Bus":7})", ""},
        {R"({})", "expected value"},
        {R"({"Bus":7,"Master":null})", "expected value"},
        {R"("Bus")", "invalid type: unit variant, expected newtype variant"},
        {R"(7)", "invalid type: integer `7`, expected enum Dest"},
    };
    for (const auto& c : cases) {
        const std::string text = channel_with(std::string("\"output\":") + c.output + ",\"sends\":[]");
        model::Channel ch;
        EXPECT_EQ(message(json::read_document(text, ch)), c.error) << c.output;
    }
}

// A number beyond the 32-bit range in a 32-bit field reads as the largest
// float, and a save gives back what was read instead of the field's default.
TEST(RecordForms, HugeLevelsSurviveASave) {
    const std::string text = channel_with("\"output\":\"Master\",\"sends\":[[3,-1e39,false,true]]");
    std::string huge = text;
    huge.replace(huge.find("\"volume_db\":0.0"), 15, "\"volume_db\":1e39");
    model::Channel ch;
    ASSERT_EQ(json::read_document(huge, ch), "");
    EXPECT_EQ(ch.volume_db, FLT_MAX);
    EXPECT_EQ(ch.sends.at(0).level_db, -FLT_MAX);
    std::string saved;
    ASSERT_TRUE(json::write_document(saved, ch, false));
    model::Channel again;
    ASSERT_EQ(json::read_document(saved, again), "");
    EXPECT_EQ(again.volume_db, FLT_MAX);
    EXPECT_EQ(again.sends.at(0).level_db, -FLT_MAX);
}

class ProjectFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tdl_project_files_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// The read step takes regular files of UTF-8 text only, and says so with the
// path; only then does the parser speak.
TEST_F(ProjectFiles, ReadStepRefusesWhatIsNotAProjectText) {
    std::string text;
    ASSERT_TRUE(model::write_project_json_pretty(model::Project::make(48000), text));
    std::string latin1 = text;
    latin1.replace(latin1.find("\"name\": \"") + 9, 0, "Caf\xe9 ");
    std::ofstream(at("latin1.tdl"), std::ios::binary) << latin1;
    ASSERT_EQ(::mkfifo(at("pipe.tdl").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", at("zero.tdl"));
    fs::create_directories(at("folder.tdl"));

    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {at("latin1.tdl"), at("latin1.tdl") + ": File is not UTF-8 text"},
        {at("pipe.tdl"), at("pipe.tdl") + ": Not a regular file"},
        {at("zero.tdl"), at("zero.tdl") + ": Not a regular file"},
        {"/dev/zero", "/dev/zero: Not a regular file"},
        {at("folder.tdl"), at("folder.tdl") + ": Is a directory"},
    };
    for (const auto& c : cases) {
        const auto l = project_file::load(c.path);
        EXPECT_FALSE(l.project.has_value()) << c.path;
        EXPECT_EQ(l.error, c.error);
    }
}

// Saving a project keeps what the file system knew of the old file.
TEST_F(ProjectFiles, SaveKeepsTheLinkAndThePermissions) {
    fs::create_directories(at("real"));
    const model::Project p = model::Project::make(48000);
    ASSERT_EQ(project_file::save(p, at("real/song.tdl")), "");
    fs::permissions(at("real/song.tdl"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/song.tdl", at("song.tdl"));
    ASSERT_EQ(project_file::save(p, at("song.tdl")), "");
    EXPECT_TRUE(fs::is_symlink(at("song.tdl")));
    EXPECT_EQ(fs::status(at("real/song.tdl")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const auto l = project_file::load(at("song.tdl"));
    ASSERT_TRUE(l.project) << l.error;
    EXPECT_TRUE(l.project->same_document(p));
}

}  // namespace

namespace {

// The compact text of a new project with one member's value replaced.
std::string project_with(const std::string& member, const std::string& value) {
    model::Project p = model::Project::make(48000);
    p.tempo_map.push_back({8.0, 100.0});
    std::string text;
    EXPECT_TRUE(model::write_project_json(p, text));
    const std::string key = "\"" + member + "\":";
    const auto at = text.find(key);
    EXPECT_NE(at, std::string::npos) << member;
    const auto from = at + key.size();
    const auto end = text.find_first_of(",}", from);
    return text.substr(0, from) + value + text.substr(end);
}

}  // namespace

// Settings no editor writes, that would overflow the displays and the
// engine's arithmetic, are refused with a sentence naming the value.
TEST(ProjectSettings, OutOfRangeRatesTemposAndBarsAreRefused) {
    struct Case {
        const char* member;
        std::string value;
        std::string error;  // empty: opens
    };
    const Case cases[] = {
        {"sample_rate", "44100", ""},
        {"sample_rate", "0",
         "Not a readable project: This project's sample rate (0 Hz) is not one the studio can play (it takes 8000 "
         "to 768000 Hz)"},
        {"sample_rate", "4294967295",
         "Not a readable project: This project's sample rate (4294967295 Hz) is not one the studio can play (it "
         "takes 8000 to 768000 Hz)"},
        {"bpm", "300", ""},
        {"bpm", "-1e308",
         "Not a readable project: This project's tempo (-1e+308 BPM) is out of range (the studio takes 20 to 300 "
         "BPM)"},
        {"bpm", "0", "Not a readable project: This project's tempo (0 BPM) is out of range (the studio takes 20 to "
                     "300 BPM)"},
        {"bpm", "1e308",
         "Not a readable project: This project's tempo (1e+308 BPM) is out of range (the studio takes 20 to 300 "
         "BPM)"},
        {"beats_per_bar", "0",
         "Not a readable project: This project's bar length (0 beats) is out of range (1 to 64)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + "=" + c.value);
        const auto l = project_file::load_text(project_with(c.member, c.value));
        EXPECT_EQ(l.project.has_value(), c.error.empty());
        EXPECT_EQ(l.error, c.error);
    }
    // A tempo change is held to the same range.
    std::string text = project_with("bpm", "120");
    const auto at = text.find("\"bpm\":100");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find_first_of(",}", at) - at, "\"bpm\":-1e308");
    const auto l = project_file::load_text(text);
    EXPECT_FALSE(l.project.has_value());
    EXPECT_EQ(l.error,
              "Not a readable project: A tempo change in this project (-1e+308 BPM) is out of range (the studio takes "
              "20 to 300 BPM)");
}

// Earlier builds kept the settings of effects they could not play yet as
// written, a new one as an empty record ({"Echo": {}}). Every kind reads such
// a record as its defaults; any other record is read as strictly as ever.
TEST(RecordForms, EmptyEffectRecordsOfEarlierBuildsReadAsDefaults) {
    for (const char* kind : insert::kind_names) {
        SCOPED_TRACE(kind);
        std::string error;
        const auto read = insert::Fx::from_value(kind, json::Value::object(), &error);
        ASSERT_TRUE(read.has_value()) << error;
        EXPECT_EQ(read->kind(), kind);
        // Written and read back, it stays the same.
        std::string text;
        ASSERT_TRUE(json::write_document(text, *read, false));
        insert::Fx again;
        ASSERT_EQ(json::read_document(text, again), "");
        EXPECT_EQ(again, *read);
    }
    // Required members take the record's defaults, the others the defaults
    // their reader names (a tuner without a tuning is chromatic).
    insert::Fx f;
    ASSERT_EQ(json::read_document(R"({"Echo":{}})", f), "");
    ASSERT_NE(f.get<echo::Echo>(), nullptr);
    EXPECT_EQ(*f.get<echo::Echo>(), echo::Echo{});
    ASSERT_EQ(json::read_document(R"({"Space":{}})", f), "");
    ASSERT_NE(f.get<space::Space>(), nullptr);
    EXPECT_EQ(*f.get<space::Space>(), space::Space{});
    ASSERT_EQ(json::read_document(R"({"Tuner":{}})", f), "");
    ASSERT_NE(f.get<tuner::TunerParams>(), nullptr);
    EXPECT_EQ(f.get<tuner::TunerParams>()->tuning, 0);

    // A record with members takes the defaults of those it leaves out, in
    // both forms; a wrong type and a duplicate are refused as before.
    ASSERT_EQ(json::read_document(R"({"Echo":{"time_ms":500.0}})", f), "");
    echo::Echo slow{};
    slow.time_ms = 500.0f;
    EXPECT_EQ(f, insert::Fx(slow));
    ASSERT_EQ(json::read_document(R"({"Space":[{"Builtin":"Hall"},0.5]})", f), "");
    space::Space half{};
    half.ir = space::IrSource::builtin(space::Builtin::Hall);
    half.mix = 0.5f;
    EXPECT_EQ(f, insert::Fx(half));
    ASSERT_EQ(json::read_document(R"({"Echo":[]})", f), "");
    EXPECT_EQ(f, insert::Fx(echo::Echo{}));
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {R"({"Echo":{"time_ms":"fast"}})", "invalid type: string \"fast\", expected f32"},
        {R"({"Echo":{"sync":true,"sync":false}})", "duplicate field `sync`"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        insert::Fx f;
        const std::string e = json::read_document(c.text, f);
        EXPECT_EQ(message(e), c.error);
    }
}

// Projects as earlier builds wrote them still open.
TEST(RecordForms, ProjectsOfEarlierBuildsStillOpen) {
    const std::string data = std::string(TDL_TEST_DATA) + "/projects/";
    struct Case {
        const char* file;
        std::vector<std::string> master_kinds;
        std::vector<std::string> track_kinds;
    };
    const Case cases[] = {
        // Effects that could not play yet kept as written, a new one empty.
        {"effects-kept-as-written.tdl",
         {"Echo", "Space", "Phaser", "Flanger", "Chorus", "Ensemble", "Rotary", "Crusher", "Amp", "Pitch", "Tune",
          "Multiband", "Tape", "AudioUnit", "Passive", "Opto", "Plushen", "Glimmerloom"},
         {"Eq", "Comp", "Echo", "Space"}},
        // From before any effect had a record of its own.
        {"effects-before-typed-records.tdl", {"Limiter", "Echo"}, {"Eq", "Comp", "Space", "Gain", "Tuner", "Nebulo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto loaded = project_file::load(data + c.file);
        ASSERT_TRUE(loaded.project.has_value()) << loaded.error;
        const model::Project& p = *loaded.project;
        auto kinds = [](const std::vector<insert::Insert>& inserts) {
            std::vector<std::string> out;
            for (const auto& i : inserts) out.emplace_back(i.fx.kind());
            return out;
        };
        EXPECT_EQ(kinds(p.master.inserts), c.master_kinds);
        ASSERT_EQ(p.tracks.size(), 1u);
        EXPECT_EQ(kinds(p.tracks[0].ch.inserts), c.track_kinds);
        // What opens saves and opens again unchanged.
        std::string text;
        ASSERT_TRUE(model::write_project_json_pretty(p, text));
        const auto again = project_file::load_text(text);
        ASSERT_TRUE(again.project.has_value()) << again.error;
        std::string text2;
        ASSERT_TRUE(model::write_project_json_pretty(*again.project, text2));
        EXPECT_EQ(text2, text);
    }
}
