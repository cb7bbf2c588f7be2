/*
 * Checks the project model from several sides: the JSON text written for a project, what the
 * reader takes and refuses, saving and loading files, fingerprints, and the arithmetic on
 * envelopes, fades, peaks and tempo. Many cases build a project by hand or take the rich fixture,
 * turn it into text with pretty or compact, and then compare exact substrings or parse the text
 * back and compare documents. The cases on refused input instead start from minimal, which
 * assembles a small valid text from a member list so that one member can be dropped, replaced or
 * doubled. Expected strings are exact, so a change of member order, number format or error wording
 * in the model shows up here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "json/json.hpp"
#include "model/fingerprint.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"
#include "model_fixture.hpp"

namespace {

std::string pretty(const model::Project& p) {
    std::string s;
    // A non-fatal check is needed here: ASSERT_TRUE returns without a value, which does not
    // compile in a function that returns a string. After a failed write the calling test therefore
    // goes on with whatever s holds.
    EXPECT_TRUE(model::write_project_json_pretty(p, s));
    return s;
}
std::string compact(const model::Project& p) {
    std::string s;
    EXPECT_TRUE(model::write_project_json(p, s));
    return s;
}

// Removes whitespace outside strings.
std::string squeeze(const std::string& s) {
    std::string out;
    // esc marks that the previous character in a string was a backslash, so an escaped quote does
    // not end the string. In "a\" b" the backslash sets esc, the quote after it only clears esc,
    // and the space that follows is kept as string content.
    bool in_str = false, esc = false;
    for (char c : s) {
        if (in_str) {
            out.push_back(c);
            if (esc)
                esc = false;
            else if (c == '\\')
                esc = true;
            else if (c == '"')
                in_str = false;
            continue;
        }
        // The opening quote only switches the state; it is not whitespace, so it still reaches the
        // push_back at the bottom of the loop.
        if (c == '"') in_str = true;
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
        out.push_back(c);
    }
    return out;
}

TEST(ProjectNew, DefaultsAt48k) {
    const auto p = model::Project::make(48000);
    // Fatal, because the loop below indexes four tracks and would read past the end of a shorter
    // list.
    ASSERT_EQ(p.tracks.size(), 4u);
    const char* names[] = {"Audio 1", "Audio 2", "Audio 3", "Audio 4"};
    const model::Colour colours[] = {{0xE2, 0x52, 0x40}, {0x38, 0xB6, 0xA6}, {0xE2, 0x54, 0x96}, {0x54, 0xB8, 0x68}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.tracks[i].id, i + 1);
        EXPECT_EQ(p.tracks[i].name, names[i]);
        EXPECT_EQ(p.tracks[i].color, colours[i]);
        EXPECT_EQ(p.tracks[i].height, 76.0f);
        EXPECT_EQ(p.tracks[i].auto_mode, autorec::Mode::Read);
    }
    // Ids start at 1 and come from one counter, so four tracks use 1 to 4 and the next free id is
    // 5.
    EXPECT_EQ(p.next_id, 5u);
    // The loop covers 16 beats, four bars of four: at 120 BPM a beat is 48000 * 60 / 120 = 24000
    // frames, and 16 * 24000 = 384000. At 44100 Hz the same loop is 16 * 22050 = 352800 frames, so
    // the length is held in frames but follows the rate.
    EXPECT_EQ(p.loop_end, 384000);
    EXPECT_EQ(p.bpm, 120.0);
    EXPECT_EQ(p.beats_per_bar, 4u);
    EXPECT_TRUE(p.click.accent);
    EXPECT_TRUE(p.delay_comp);
    EXPECT_FALSE(p.metronome);
    EXPECT_FALSE(p.loop_on);
    EXPECT_EQ(model::Project::make(44100).loop_end, 352800);
}

TEST(ProjectNew, EmptyRestartsIds) {
    auto p = model::Project::empty(48000);
    EXPECT_TRUE(p.tracks.empty());
    EXPECT_EQ(p.next_id, 1u);
    // add_track returns the new track's id, and the first one added to an empty project gets the
    // same name and colour as the first default track.
    EXPECT_EQ(p.add_track(), 1u);
    EXPECT_EQ(p.tracks[0].name, "Audio 1");
    EXPECT_EQ(p.tracks[0].color, (model::Colour{0xE2, 0x52, 0x40}));
}

TEST(ProjectFile, MembersAreWrittenInRecordOrderInBothLayouts) {
    auto p = model::Project::empty(48000);
    p.name = "Song";
    // The fourth value, 0, does not appear in the expected text: the tempo point's object closes
    // right after "ramp".
    p.tempo_map.push_back({16.0, 96.0, false, 0});
    const std::string text = pretty(p);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The text
    // is compared only as far as the opening of "eq", which leaves the rest of the master strip to
    // the round-trip test.
    EXPECT_EQ(text.rfind("{\n  \"version\": 1,\n  \"name\": \"Song\",\n  \"sample_rate\": 48000,\n  \"bpm\": 120.0,\n"
                         "  \"beats_per_bar\": 4,\n  \"tempo_map\": [\n    {\n      \"beat\": 16.0,\n"
                         "      \"bpm\": 96.0,\n      \"ramp\": false\n    }\n  ],\n  \"tracks\": [],\n"
                         "  \"buses\": [],\n  \"master\": {\n    \"volume_db\": 0.0,\n    \"pan\": 0.0,\n"
                         "    \"width\": 1.0,\n    \"mute\": false,\n    \"solo\": false,\n"
                         "    \"phase_invert\": false,\n    \"output\": \"Master\",\n    \"sends\": [],\n"
                         "    \"eq\": {",
                         0),
              0u)
        << text.substr(0, 600);
    EXPECT_EQ(compact(p).rfind(
                  R"({"version":1,"name":"Song","sample_rate":48000,"bpm":120.0,"beats_per_bar":4,"tempo_map":[{"beat":16.0,"bpm":96.0,"ramp":false}],"tracks":[],"buses":[],"master":{"volume_db":0.0,"pan":0.0,"width":1.0,"mute":false,"solo":false,"phase_invert":false,"output":"Master","sends":[],"eq":{)",
                  0),
              0u);
    // The pretty text ends at the closing brace, without a final newline.
    EXPECT_EQ(text.back(), '}');

    // No tempo map: "beats_per_bar" is followed directly by "tracks".
    p.tempo_map.clear();
    EXPECT_NE(compact(p).find(R"("beats_per_bar":4,"tracks":[])"), std::string::npos);
}

TEST(ProjectFile, GroupsSendsAndOptionalMembers) {
    auto p = model::Project::empty(48000);
    model::Group g;
    g.id = 12;
    g.name = "Drums";
    g.color = {200, 80, 40};
    // Only these four flags are cleared; the expected text shows edit, volume and mute_solo still
    // true, which are the values a new Group starts with.
    g.solo = g.pan = g.automation = g.arm = false;
    p.groups.push_back(g);
    EXPECT_NE(compact(p).find(
                  R"("groups":[{"id":12,"name":"Drums","color":[200,80,40],"edit":true,"volume":true,"mute_solo":true,"solo":false,"pan":false,"automation":false,"arm":false}])"),
              std::string::npos);
    // The pretty layout gives each array element its own line, even the three numbers of a colour.
    EXPECT_NE(pretty(p).find("  \"groups\": [\n    {\n      \"id\": 12,\n      \"name\": \"Drums\",\n      \"color\": [\n"
                             "        200,\n        80,\n        40\n      ],\n"),
              std::string::npos);

    p.add_bus();
    p.add_track();
    auto& t = p.tracks.back();
    t.ch.output = model::DestBus{3};
    // The two sends differ only in hw, so one text shows both its forms: null when unset and an
    // object when set. The second send is also what puts the comma after the first one in the
    // pretty text checked below.
    t.ch.sends.push_back({3, -6.0f, false, true, std::nullopt});
    t.ch.sends.push_back({3, -6.0f, false, true, model::HwOut{2, true}});
    // The project has no track 17; the writer puts the reference down as given and the write still
    // succeeds.
    t.automates = model::NodeTrack{17};
    const std::string c = compact(p);
    EXPECT_NE(c.find(R"("output":{"Bus":3})"), std::string::npos);
    EXPECT_NE(c.find(R"("on":true,"hw":null})"), std::string::npos);
    EXPECT_NE(c.find(R"("hw":{"ch":2,"stereo":true})"), std::string::npos);
    EXPECT_NE(c.find(R"("automates":{"Track":17})"), std::string::npos);
    // Unset optional members are written in two ways: hw and instrument stay in the text as null,
    // while a track's icon is left out altogether.
    EXPECT_NE(c.find(R"("instrument":null)"), std::string::npos);
    // No icon: "auto" is followed by "auto_mode".
    EXPECT_NE(c.find(R"("auto":[],"auto_mode":"Read")"), std::string::npos);
    EXPECT_NE(pretty(p).find("        \"output\": {\n          \"Bus\": 3\n        },\n        \"sends\": [\n"
                             "          {\n            \"bus\": 3,\n            \"level_db\": -6.0,\n"
                             "            \"pre_fader\": false,\n            \"on\": true,\n"
                             "            \"hw\": null\n          },"),
              std::string::npos);
}

TEST(ProjectFile, ClipTailMembers) {
    auto p = model::Project::empty(48000);
    p.add_track();
    model::Clip c;
    c.id = 9;
    c.name = "c";
    c.len = 100;
    p.tracks[0].clips.push_back(c);
    // The closing brace right after "warp" is the point of this check: stretch and sliced are left
    // out while they have their starting values, and appear at the end of the clip in this order
    // once set.
    EXPECT_NE(compact(p).find(R"("cc":[],"warp":null}])"), std::string::npos);
    p.tracks[0].clips[0].stretch = 1.25;
    p.tracks[0].clips[0].sliced = true;
    EXPECT_NE(compact(p).find(R"("warp":null,"stretch":1.25,"sliced":true}])"), std::string::npos);

    model::Source s;
    s.id = 4;
    s.path = "/a/b.wav";
    s.name = "b";
    p.sources.push_back(s);
    // A source has a further optional member after its name, which is likewise left out when
    // unset, so the object closes after "name".
    EXPECT_NE(compact(p).find(R"("sources":[{"id":4,"path":"/a/b.wav","name":"b"}])"), std::string::npos);
}

TEST(ProjectFile, RichProjectRoundTripsByteForByte) {
    const model::Project p = fixture::rich_project();
    const std::string a = pretty(p), b = compact(p);
    // Equality here means that the two layouts differ in nothing but whitespace outside strings:
    // same members, same order, same number text.
    EXPECT_EQ(squeeze(a), b);
    // Either layout must lead back to both texts, which shows that parsing loses nothing the
    // writer puts out, and that the layout read has no effect on the project or its fingerprint.
    for (const std::string* text : {&a, &b}) {
        auto r = model::parse_project(*text);
        ASSERT_TRUE(r) << r.error;
        EXPECT_TRUE(r.project->same_document(p));
        EXPECT_EQ(pretty(*r.project), a);
        EXPECT_EQ(compact(*r.project), b);
        EXPECT_EQ(fingerprint::project(*r.project), fingerprint::project(p));
    }
}

TEST(ProjectFile, NonFiniteNumbersStillOpen) {
    model::Project p = fixture::rich_project();
    // JSON has no spelling for NaN or infinity, so such a number is written as null. The reader
    // has to take null in these required fields, or a project holding one bad number could be
    // saved but not opened again.
    p.bpm = std::numeric_limits<double>::quiet_NaN();
    p.master.volume_db = std::numeric_limits<float>::infinity();
    p.tracks[0].ch.pan = -std::numeric_limits<float>::infinity();
    p.tracks[0].clips[0].gain_db = std::numeric_limits<float>::quiet_NaN();
    const std::string text = pretty(p);
    EXPECT_NE(text.find("\"bpm\": null"), std::string::npos);
    auto r = model::parse_project(text);
    ASSERT_TRUE(r) << r.error;
    // Required numbers without a default of their own take the record's starting value.
    EXPECT_EQ(r.project->bpm, 120.0);
    EXPECT_EQ(r.project->master.volume_db, 0.0f);
    EXPECT_EQ(r.project->tracks[0].ch.pan, 0.0f);
    EXPECT_EQ(r.project->tracks[0].clips[0].gain_db, 0.0f);
}

TEST(ProjectFile, InvalidUtf8PathRefusesToWrite) {
    model::Project p = model::Project::empty(48000);
    model::Source s;
    s.id = 1;
    // The bytes ff and fe cannot occur in UTF-8, while JSON text has to be valid Unicode. The path
    // is refused instead of being altered, since an altered path would no longer name the same
    // file.
    s.path = "/music/\xff\xfe.wav";
    s.name = "x";
    p.sources.push_back(s);
    // A recognisable starting value shows that a refused write leaves the caller's string as it
    // was, with neither a cleared nor a half-written text.
    std::string out = "untouched";
    std::string err;
    EXPECT_FALSE(model::write_project_json_pretty(p, out, &err));
    EXPECT_EQ(err, "path contains invalid UTF-8 characters");
    EXPECT_EQ(out, "untouched");
}

// A minimal valid document, to which cases add or remove members.
std::string minimal(const std::string& extra = "", const std::string& drop = "") {
    std::string master;
    {
        // The master strip is cut out of a really written project, so this helper need not list
        // its nested members. The cut runs from the "master" key up to the comma before "loop_on",
        // so it relies on the writer putting "loop_on" directly after "master"; a member written
        // between them would be carried along in the slice.
        model::Project p = model::Project::empty(48000);
        std::string s;
        model::write_project_json(p, s);
        const auto a = s.find("\"master\":");
        const auto b = s.find(",\"loop_on\"");
        master = s.substr(a, b - a);
    }
    // The empty value for master is never used; the loop below puts in the slice, which already
    // contains its own key.
    std::vector<std::pair<std::string, std::string>> members = {
        {"version", "1"},        {"name", "\"x\""},      {"sample_rate", "48000"}, {"bpm", "120"},
        {"beats_per_bar", "4"},  {"tracks", "[]"},       {"buses", "[]"},          {"master", ""},
        {"loop_on", "false"},    {"loop_start", "0"},    {"loop_end", "10"},       {"metronome", "false"},
        {"sources", "[]"},       {"next_id", "1"},
    };
    std::string s = "{";
    bool first = true;
    for (auto& [k, v] : members) {
        if (k == drop) continue;
        if (!first) s += ",";
        first = false;
        // The conditional binds more loosely than +, so the whole quoted key, colon and value form
        // the other branch.
        s += k == "master" ? master : "\"" + k + "\":" + v;
    }
    // The extra text goes last, after the list. Naming the same key in drop and extra therefore
    // replaces a member, as with a next_id of -1, while giving it only in extra makes a duplicate,
    // as with a second version.
    if (!extra.empty()) s += "," + extra;
    return s + "}";
}

TEST(ProjectRead, DefaultsAndRequiredMembers) {
    auto r = model::parse_project(minimal());
    ASSERT_TRUE(r) << r.error;
    // The members checked here, apart from bpm, are missing from the minimal text, so these are
    // the reader's defaults. Delay compensation is on when a document does not mention it.
    EXPECT_TRUE(r.project->delay_comp);
    EXPECT_TRUE(r.project->tempo_map.empty());
    EXPECT_TRUE(r.project->groups.empty());
    EXPECT_EQ(r.project->click, model::ClickTrack{});
    EXPECT_EQ(r.project->live, live::LiveSet{});
    EXPECT_EQ(r.project->bpm, 120.0);  // an integer reads as a float

    for (const char* key : {"version", "name", "tracks", "master", "next_id", "loop_start", "loop_on", "metronome"}) {
        auto bad = model::parse_project(minimal("", key));
        EXPECT_FALSE(bad);
        // Only the start is compared, because the message goes on with a line and column that
        // depend on the length of the text.
        EXPECT_EQ(bad.error.rfind(std::string("missing field `") + key + "`", 0), 0u) << bad.error;
    }
    // With everything missing, version is the member reported, and the position is that of the
    // closing brace, the second character.
    EXPECT_EQ(model::parse_project("{}").error, "missing field `version` at line 1 column 2");
}

TEST(ProjectRead, ErrorsNameWhatWasWrong) {
    struct Case {
        std::string text;
        std::string starts;
    };
    // The group cases fix where the required part of the record ends. As an object it fails
    // without mute_solo, and as an array it fails with five values; the next test shows that six
    // are enough, the other four having defaults.
    const Case cases[] = {
        {minimal("\"version\":1"), "duplicate field `version`"},
        {minimal("\"click\":{\"sound\":\"Bell\"}"),
         "unknown variant `Bell`, expected one of `Beep`, `Wood`, `Rim`, `Hat`, `Cowbell`"},
        {minimal("\"click\":{\"sound\":\"beep\"}"), "unknown variant `beep`"},
        {minimal("\"sample_rate\":44100.5", "sample_rate"), "invalid type: floating point `44100.5`, expected u32"},
        {minimal("\"next_id\":-1", "next_id"), "invalid value: integer `-1`, expected u64"},
        {minimal() + "{}", "trailing characters"},
        {minimal("\"groups\":[{\"id\":1,\"name\":\"D\",\"color\":[1,2,3],\"edit\":true,\"volume\":true}]"),
         "missing field `mute_solo`"},
        {minimal("\"groups\":[[1,\"D\",[1,2,3],true,true]]"), "invalid length 5, expected struct Group with 10 elements"},
        {minimal("\"tempo_map\":[{\"beat\":4.0}]"), "missing field `bpm`"},
    };
    for (const auto& c : cases) {
        auto r = model::parse_project(c.text);
        EXPECT_FALSE(r) << c.text;
        EXPECT_EQ(r.error.rfind(c.starts, 0), 0u) << r.error;
        // Errors found in the syntax, in a value's type and in the set of members must all carry a
        // position.
        EXPECT_NE(r.error.find(" at line "), std::string::npos);
    }
    // A second object after the document is refused; whitespace is not.
    EXPECT_TRUE(model::parse_project(minimal() + " \n\t\r\n"));
}

TEST(ProjectRead, GroupArrayFormAndTempoPointDefaults) {
    auto r = model::parse_project(
        minimal("\"groups\":[[1,\"D\",[1,2,3],true,true,true]],\"tempo_map\":[{\"beat\":4.0,\"bpm\":90.0}]"));
    ASSERT_TRUE(r) << r.error;
    const auto& g = r.project->groups.at(0);
    // The six values given end with mute_solo, so these flags come from the reader's defaults:
    // solo, pan and automation link when absent, arm does not.
    EXPECT_TRUE(g.solo && g.pan && g.automation);
    EXPECT_FALSE(g.arm);
    EXPECT_FALSE(r.project->tempo_map.at(0).ramp);
    EXPECT_EQ(r.project->tempo_map.at(0).shape, 0);
}

TEST(ProjectRead, KeysInAnyOrderAndUnknownKeysSkipped) {
    const model::Project p = fixture::rich_project();
    const std::string text = compact(p);
    // Reverse the top-level members.
    auto r = model::parse_project(text);
    ASSERT_TRUE(r);
    // The unknown member is nested so that skipping it has to follow brackets, braces and a null
    // inside it. It also comes first, which lets each real member below be added with a leading
    // comma.
    std::string rev = "{\"future\":{\"a\":[1,[2,{\"b\":null}]],\"c\":\"d\"}";
    {
        // The compact text's top-level members, as the reader sees them.
        std::vector<std::string> parts;
        // The low-level reader splits the text without interpreting the values: each one is
        // captured as it stands and put back under its key. Re-quoting the key without escaping
        // works because the top-level names contain no quotes or backslashes.
        json::In in(text);
        in.begin_object();
        std::string_view key;
        while (in.next_key(key)) {
            const std::string k(key);
            parts.push_back("\"" + k + "\":" + std::string(in.capture_value()));
        }
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) rev += "," + *it;
        rev += "}";
    }
    auto r2 = model::parse_project(rev);
    ASSERT_TRUE(r2) << r2.error;
    EXPECT_TRUE(r2.project->same_document(p));
}

TEST(ProjectRecords, EnvelopeAndFades) {
    std::vector<model::EnvPt> pts;
    EXPECT_EQ(model::env_db(pts, 5), 0.0f);
    pts = {{100, -3.0f}};
    // A single point holds its level for all times, before and after it; with no points the level
    // is 0 dB.
    for (std::int64_t t : {-1000, 100, 5000}) EXPECT_EQ(model::env_db(pts, t), -3.0f);
    pts = {{0, -12.0f}, {100, 0.0f}, {200, -6.0f}};
    // Between two points the level runs in a straight line in decibels: halfway from -12 to 0 is
    // -6, and halfway from 0 to -6 is -3.
    EXPECT_FLOAT_EQ(model::env_db(pts, 50), -6.0f);
    EXPECT_EQ(model::env_db(pts, 100), 0.0f);
    EXPECT_FLOAT_EQ(model::env_db(pts, 150), -3.0f);
    // Points one frame apart, or at one position, never divide by zero.
    pts = {{0, -12.0f}, {1, 0.0f}, {1, 6.0f}, {2, 0.0f}};
    for (std::int64_t t = -1; t <= 3; ++t) EXPECT_TRUE(std::isfinite(model::env_db(pts, t)));

    struct FadeCase {
        std::int64_t len, in, out, want_in, want_out;
    };
    // The fade-in is limited first, to between 0 and the length, and the fade-out then gets what
    // is left. With length 100, fades of 150 and 20 become 100 and 0, and 30 and 90 become 30 and
    // 70. A negative length counts as 0, so both fades vanish.
    for (const auto& c : {FadeCase{100, 150, 20, 100, 0}, FadeCase{100, -5, -7, 0, 0}, FadeCase{100, 30, 90, 30, 70},
                          FadeCase{-10, 5, 5, 0, 0}}) {
        model::Clip clip;
        clip.len = c.len;
        clip.fade_in = c.in;
        clip.fade_out = c.out;
        clip.clamp_fades();
        EXPECT_EQ(clip.fade_in, c.want_in);
        EXPECT_EQ(clip.fade_out, c.want_out);
    }
}

TEST(ProjectRecords, AudioPeaks) {
    std::vector<float> ch(300, 0.25f);
    ch[10] = -0.5f;
    // Peaks cover 256 samples each, so 300 samples make two, and index 260 lies in the second,
    // shorter block.
    ch[260] = std::nanf("");
    auto a = model::Audio::make("x", {ch});
    ASSERT_EQ(a.peaks.size(), 2u);
    EXPECT_EQ(a.peaks[0], (std::pair<float, float>{-0.5f, 0.25f}));
    // The low peak is 0 although the block's real samples are all 0.25, because both extremes
    // start from zero. The NaN leaves no trace.
    EXPECT_EQ(a.peaks[1], (std::pair<float, float>{0.0f, 0.25f}));
    EXPECT_TRUE(model::Audio::make("none", {}).peaks.empty());
    EXPECT_TRUE(model::Audio::make("empty", {{}}).peaks.empty());

    // Channels of unequal length: never read past the shorter one.
    auto b = model::Audio::make("uneven", {std::vector<float>(600, 0.1f), std::vector<float>(10, -0.9f)});
    // The longest channel sets the frame count and the shorter one is filled up with zeros, so
    // later code can index any channel up to frames().
    EXPECT_EQ(b.frames(), 600u);
    ASSERT_EQ(b.channels[1].size(), 600u);
    EXPECT_EQ(b.channels[1][599], 0.0f);
    // Each peak joins all channels: the low value comes from the short channel and reaches only
    // the first block, since its samples end at 10.
    EXPECT_EQ(b.peaks[0].first, -0.9f);
    EXPECT_EQ(b.peaks[1].first, 0.0f);
}

// The overview peaks match a plain sample-by-sample scan bit for bit on
// awkward material: NaNs, both zeros, extremes in every position of a block,
// and lengths that leave a ragged last block.
TEST(ProjectRecords, AudioPeaksMatchAPlainScan) {
    // A fixed seed gives the same samples on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and dividing the signed value by 2^31 brings it into -1 to
    // 1.
    std::uint32_t seed = 12345u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed)) / 2147483648.0f;
    };
    // The lengths lie on and around the block size of 256: 255 and 256 make one block, 257 makes
    // two with a single sample in the last.
    for (std::size_t n : {1u, 3u, 255u, 256u, 257u, 1023u, 5000u}) {
        std::vector<std::vector<float>> chans(2, std::vector<float>(n));
        for (auto& c : chans)
            for (std::size_t i = 0; i < n; ++i) {
                const float r = next();
                // Values above 0.9 become NaN and those below -0.9 become negative zero, about one
                // in twenty each; the rest are doubled and so reach beyond full scale, up to 1.8.
                c[i] = r > 0.9f ? std::nanf("") : r < -0.9f ? -0.0f : r * 2.0f;
            }
        auto a = model::Audio::make("x", chans);
        ASSERT_EQ(a.peaks.size(), (n + 255) / 256);
        for (std::size_t b = 0; b < a.peaks.size(); ++b) {
            // Starting at positive zero with strict comparisons defines the expected result: a NaN
            // compares false and negative zero is not less than zero, so neither can replace a
            // value.
            float lo = 0.0f, hi = 0.0f;
            for (const auto& c : chans)
                for (std::size_t i = b * 256; i < std::min(n, b * 256 + 256); ++i) {
                    if (c[i] > hi) hi = c[i];
                    if (c[i] < lo) lo = c[i];
                }
            // Bits are compared because == would treat 0.0 and -0.0 as equal and so miss a wrong
            // sign of zero.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.peaks[b].first), std::bit_cast<std::uint32_t>(lo)) << n << " " << b;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.peaks[b].second), std::bit_cast<std::uint32_t>(hi)) << n << " " << b;
        }
    }
}

TEST(ProjectRecords, CopiesShareNotesButNothingElse) {
    model::Project a = fixture::rich_project();
    model::Project b = a;
    b.tracks[0].name = "changed";
    b.tracks[0].clips[0].start += 10;
    b.master.volume_db = -3.0f;
    EXPECT_NE(a.tracks[0].name, "changed");
    EXPECT_NE(a.tracks[0].clips[0].start, b.tracks[0].clips[0].start);
    EXPECT_EQ(a.master.volume_db, 0.0f);
    const auto& ma = a.tracks[1].clips[0].notes;
    const auto& mb = b.tracks[1].clips[0].notes;
    ASSERT_TRUE(ma);
    // The same pointer means that copying a project does not copy its notes. Sharing is possible
    // because the note list is const: a change has to put a new list in the clip, which leaves the
    // other project's notes as they were.
    EXPECT_EQ(ma.get(), mb.get());
}

TEST(ProjectTempo, RetimeKeepsBeats) {
    model::Project p = model::Project::empty(48000);
    p.add_track();
    p.add_track();
    model::Clip audio;
    audio.id = p.take_id();
    audio.start = 96000;  // beat 4 at 120 BPM
    audio.offset = 100;
    audio.len = 48000;
    audio.fade_out = 500;
    p.tracks[0].clips.push_back(audio);
    model::Clip midi_clip;
    midi_clip.id = p.take_id();
    midi_clip.start = 48000;
    midi_clip.len = 96000;
    midi_clip.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{{60, 100, 24000, 12000}});
    midi_clip.cc = {{24000, 1, 0.5f}};
    p.tracks[1].clips.push_back(midi_clip);
    automation::Lane lane;
    lane.id = p.take_id();
    automation::Point pt;
    pt.t = 48000;
    lane.points.push_back(pt);
    p.tracks[1].auto_.push_back(lane);
    p.loop_end = 192000;

    // The copy has to be taken before the tempo changes, since retime_from needs the old tempo to
    // turn frames into beats. A beat grows from 24000 to 48000 frames here, so whatever is tied to
    // beats doubles.
    const model::Project old = p;
    p.bpm = 60.0;
    p.retime_from(old);
    const auto& a = p.tracks[0].clips[0];
    EXPECT_EQ(a.start, 192000);  // still beat 4
    EXPECT_EQ(a.len, 48000);     // plain audio keeps its own length
    EXPECT_EQ(a.offset, 100);
    const auto& m = p.tracks[1].clips[0];
    EXPECT_EQ(m.start, 96000);
    // A MIDI clip is measured in beats throughout, so its length, notes and controller points
    // stretch along with its start, unlike the audio clip above.
    EXPECT_EQ(m.len, 192000);
    EXPECT_EQ(m.notes->at(0).start, 48000);
    EXPECT_EQ(m.notes->at(0).len, 24000);
    EXPECT_NE(m.notes.get(), old.tracks[1].clips[0].notes.get());  // the old project's notes are untouched
    EXPECT_EQ(old.tracks[1].clips[0].notes->at(0).start, 24000);
    EXPECT_EQ(m.cc[0].t, 48000);
    EXPECT_EQ(p.tracks[1].auto_[0].points[0].t, 96000);
    EXPECT_EQ(p.loop_end, 384000);
    // The two conversions are inverse to each other: 192000 frames at 48000 per beat is beat 4,
    // and beat 4 is frame 192000.
    EXPECT_DOUBLE_EQ(p.beat_at(192000), 4.0);
    EXPECT_EQ(p.at_beat(4.0), 192000);

    // A base tempo of zero changes nothing.
    model::Project q = old;
    // A beat has no finite length at 0 BPM, so there is no position to move to and the frames stay
    // as they were.
    q.bpm = 0.0;
    q.retime_from(old);
    EXPECT_EQ(q.tracks[0].clips[0].start, 96000);
}

TEST(ProjectFileIo, SaveIsWholeAndLoadReportsPlainly) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tdl_io_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "song.tdl").string();
    const model::Project p = fixture::rich_project();

    // save reports through its return value: an empty string means success, anything else is the
    // message to show.
    ASSERT_EQ(project_file::save(p, path), "");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    auto l = project_file::load(path);
    ASSERT_TRUE(l.project) << l.error;
    EXPECT_TRUE(l.project->same_document(p));

    // A failed save leaves the old file untouched.
    model::Project bad = p;
    bad.sources.push_back({99, "/x/\xff.wav", "bad", std::nullopt});
    EXPECT_EQ(project_file::save(bad, path), "path contains invalid UTF-8 characters");
    // The refused save went to the path that already held a good project, and that project must
    // still load.
    EXPECT_TRUE(project_file::load(path).project);

    const std::string missing = (dir / "missing.tdl").string();
    EXPECT_EQ(project_file::load(missing).error, missing + ": No such file or directory");

    std::string text = pretty(p);
    const auto at = text.find("\"version\": 1");
    // 12 is the length of "version": 1 with its quotes and the space after the colon, so only the
    // number changes. The spaced form exists only in the pretty text.
    text.replace(at, 12, "\"version\": 2");
    EXPECT_EQ(project_file::load_text(text).error, "This project was made by a newer version");
    // Parser messages get a plain-language prefix, while the message about a newer version stands
    // by itself.
    EXPECT_EQ(project_file::load_text("{\"version\": 1").error.rfind("Not a readable project: EOF while parsing", 0), 0u);

    std::filesystem::remove_all(dir);
}

TEST(Fingerprint, SipHashReferenceVectors) {
    // Published vectors: the bytes 0..n-1 hashed under the key 00 01 .. 0f.
    std::uint64_t k0 = 0, k1 = 0;
    // Each key half is put together with its lowest byte first, as SipHash reads its key: k0
    // becomes 0x0706050403020100 and k1 becomes 0x0f0e0d0c0b0a0908.
    for (int i = 0; i < 8; ++i) {
        k0 |= static_cast<std::uint64_t>(i) << (8 * i);
        k1 |= static_cast<std::uint64_t>(i + 8) << (8 * i);
    }
    std::string msg;
    for (int i = 0; i < 64; ++i) msg.push_back(static_cast<char>(i));
    // The message begins with a zero byte, so its pieces are passed as views with a length; as a C
    // string it would look empty.
    const std::string_view m(msg);
    // SipHash-1-3, the fingerprint's function.
    EXPECT_EQ(fingerprint::siphash13(m.substr(0, 0), k0, k1), 0xabac0158050fc4dcull);
    EXPECT_EQ(fingerprint::siphash13(m.substr(0, 1), k0, k1), 0xc9f49bf37d57ca93ull);
    EXPECT_EQ(fingerprint::siphash13(m.substr(0, 2), k0, k1), 0x82cb9b024dc7d44dull);
    // The same compression with 2 and 4 rounds gives the paper's SipHash-2-4 values.
    EXPECT_EQ(fingerprint::siphash_rounds(2, 4, m.substr(0, 15), k0, k1), 0xa129ca6149be45e5ull);
    EXPECT_EQ(fingerprint::siphash_rounds(2, 4, m.substr(0, 0), k0, k1), 0x726fdb47dd0e0e31ull);
    // Feeding the bytes in pieces of any size gives the one-shot result.
    for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u}) {
        // SipHash works on words of 8 bytes. The lengths lie around one and two words, and pieces
        // of 3 and 13 bytes cross word borders, so the hasher has to carry unfinished words from
        // one write to the next.
        for (std::size_t piece : {1u, 3u, 8u, 13u}) {
            fingerprint::SipHasher13 h(k0, k1);
            // The last piece is cut to what remains: length 17 in pieces of 13 gives 13 and then
            // 4. With length 0 nothing is written before finish.
            for (std::size_t i = 0; i < len; i += piece) h.write(msg.data() + i, std::min(piece, len - i));
            EXPECT_EQ(h.finish(), fingerprint::siphash13(m.substr(0, len), k0, k1)) << len << "/" << piece;
        }
    }
}

TEST(Fingerprint, FollowsTheDocument) {
    model::Project a = fixture::rich_project();
    model::Project b = a;
    EXPECT_EQ(fingerprint::project(a), fingerprint::project(b));
    EXPECT_EQ(fingerprint::freeze_print(a.tracks[0]), fingerprint::freeze_print(b.tracks[0]));
    b.decoded_audio[1] = std::make_shared<const model::Audio>(model::Audio::make("x", {{0.1f}}));
    EXPECT_EQ(fingerprint::project(a), fingerprint::project(b));  // caches are not part of it
    // A clip's gain is both saved and heard, so it must change the project's fingerprint and the
    // track's freeze fingerprint alike.
    b.tracks[0].clips[0].gain_db = -1.0f;
    EXPECT_NE(fingerprint::project(a), fingerprint::project(b));
    EXPECT_NE(fingerprint::freeze_print(a.tracks[0]), fingerprint::freeze_print(b.tracks[0]));
    // The hash of the length-prefixed text and of the 0xFF-terminated text differ.
    EXPECT_NE(fingerprint::project(a), fingerprint::autosave(a));
    // The track's name is not part of its freeze fingerprint.
    model::Track t = a.tracks[0];
    t.name = "renamed";
    EXPECT_EQ(fingerprint::freeze_print(t), fingerprint::freeze_print(a.tracks[0]));
}

// A frozen track's sound depends on its MIDI effects: switching one off,
// changing a field or swapping two changes its freeze fingerprint, and an
// equal chain gives the same one.
TEST(Fingerprint, FollowsTheMidiEffectChain) {
    model::Track t;
    // Each entry pairs an on switch with an effect. The two effects are of different kinds, so
    // swapping them really changes the chain.
    t.midi_fx = {{true, midifx::MidiFx{midifx::Scale{}}}, {true, midifx::MidiFx{midifx::Pitch{}}}};
    const std::uint64_t base = fingerprint::freeze_print(t);
    // A fresh copy must give the same value, which shows that the fingerprint rests on the
    // contents and not on where they lie in memory.
    EXPECT_EQ(fingerprint::freeze_print(model::Track(t)), base);
    model::Track off = t;
    off.midi_fx[1].first = false;
    model::Track field = t;
    field.midi_fx[0].second.get<midifx::Scale>()->transpose = 1;
    model::Track swapped = t;
    std::swap(swapped.midi_fx[0], swapped.midi_fx[1]);
    model::Track shorter = t;
    shorter.midi_fx.pop_back();
    // Each variant differs from the base in one way only, so a failure points to the kind of
    // change that the fingerprint missed.
    for (const model::Track* changed : {&off, &field, &swapped, &shorter})
        EXPECT_NE(fingerprint::freeze_print(*changed), base);
}

}  // namespace
