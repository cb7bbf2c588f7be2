/*
 * Checks how the settings record becomes one line of text, is read back, and is kept under the
 * "settings" key of a JSON storage file. The text tests fix the exact written form first and then
 * the tolerance of the reader: unknown fields are skipped and most missing ones get defaults,
 * while a wrong value makes the whole record unreadable. The storage tests run settings_text,
 * Storage::set and read_settings against a real folder and show that a failed write leaves the
 * former text in place. The last tests cover scripted runs, which must not save, and the choice of
 * the data folder from the environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/settings.hpp"
#include "support/env_var.hpp"

using app::Settings;

namespace {

// The complete text of a default record. Field names, their spelling and their order are compared
// literally, so a new or renamed field needs a change here as well. Unset optional values appear
// as None, and floats keep a decimal point even when whole.
const char* FRESH =
    "(start_song:None,header_w:0.0,mixer_window:false,remote_no_code:false,remote_on:false,remote_token:\"\","
    "remote_address:\"\",browser_root:None,output:None,snap:None,input:None,hide_browser:false,show_side_inspector:false,no_audition:false,"
    "favorites:[],browser_dir:None,export:None,plugin_windows:Integrated,no_crash_prompt:false,dock_zoom:None,"
    "dock_fx_zoom:None,window_zoom:0.0,io_templates:[],io_assign:[],midi:[],theme:\"\",rec_replace:false,multi_arm:false,"
    "play_from_locator:false,play_from_loop:false,no_auto_warp:false,drop_array:Trackpad,drag_mode:NoOverlap,"
    "kit_samples_fav:false,wave_zoom:0.0,no_overview:false,kestrin_rom:\"\",kestirin_rom:\"\",bounce_latency_ms:0.0,"
    "ferrovox_theme:0,ferrovox_finish:\"\",gear_roms:[],rom_ack:false,recent:[],default_template:None,no_start_menu:false,"
    "controller_off:false,controller_takeover:0,tempo_h:0.0,ui_scale:0.0,editor_zoom:[])";

// A record with values that are hard to write: an apostrophe, quotes and a newline, a non-ASCII
// path, a float with no exact binary form, and two assignments with the same key, which must stay
// two entries in order. The two MIDI entries have opposite flags, so a swap of those fields would
// show.
Settings busy() {
    Settings s;
    s.start_song = "/home/ann/Tom's song.tdl";
    s.header_w = 300;
    s.remote_token = "tok\"en\n";
    s.remote_address = "192.168.1.20";
    s.output = "Scarlett 2i2";
    s.snap = app::Snap::Beat;
    s.favorites = {"/a", "/b/ö"};
    s.export_prefs = exporter::Prefs{exporter::What::MixAndStems, exporter::Format::Mp3, 20, 44100, 200,
                                     exporter::Dither::Shaped, -1.0f, 3.5f, "/home/ann/Exports"};
    s.plugin_windows = app::PluginWindows::Floating;
    s.dock_zoom = 1.5f;
    s.window_zoom = 0.1f;
    s.io_templates.push_back({"Studio", "Interface 1", {{"Mic"}, {prefs::PairMode::Mono}, {""}}, {}});
    s.io_assign = {{"Interface 1", "Studio"}, {"Interface 1", "Other"}};
    s.midi = {{"Keys", "", false, true}, {"Pads", "My pads", true, false}};
    s.theme = "walnut";
    s.drop_array = app::Style::Off;
    s.drag_mode = arrange_tools::DragMode::ShuffleL;
    s.ferrovox_theme = 3;
    s.gear_roms = {{"quillon", "/roms/q.bin"}};
    s.recent = {"/x.tdl"};
    s.controller_takeover = 1;
    s.tempo_h = 500;
    s.ui_scale = 1.25f;
    s.editor_zoom = {{"Editor", 1.25f}, {"Ferrovox", 1.0f}};
    return s;
}

}  // namespace

TEST(SettingsText, FreshRecordIsTheKnownLineAndRoundTrips) {
    auto text = app::settings_text(Settings{});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, FRESH);
    auto back = app::parse_settings(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Settings{});

    const Settings s = busy();
    auto t2 = app::settings_text(s);
    ASSERT_TRUE(t2);
    auto b2 = app::parse_settings(*t2);
    ASSERT_TRUE(b2) << *t2;
    EXPECT_EQ(*b2, s);
    EXPECT_EQ(*app::settings_text(*b2), *t2) << "writing what was read gives the same text";
    // The apostrophe is escaped even inside double quotes, and a set optional value is wrapped in
    // Some.
    EXPECT_NE(t2->find("start_song:Some(\"/home/ann/Tom\\'s song.tdl\")"), std::string::npos) << *t2;
    EXPECT_NE(t2->find("editor_zoom:[(\"Editor\",1.25),(\"Ferrovox\",1.0)]"), std::string::npos);
    EXPECT_NE(t2->find("remote_token:\"tok\\\"en\\n\""), std::string::npos);
    EXPECT_NE(t2->find("midi:[(name:\"Keys\",alias:\"\",off:false,output:true),"), std::string::npos);
    EXPECT_NE(t2->find("io_assign:[(\"Interface 1\",\"Studio\"),(\"Interface 1\",\"Other\")]"), std::string::npos);
    // 0.1f is widened to 0.10000000149011612 when treated as a double; the writer has to find the
    // shortest digits for the float itself.
    EXPECT_NE(t2->find("window_zoom:0.1,"), std::string::npos) << "shortest form of the float";
}

TEST(SettingsText, ValuesInTheirWrittenForm) {
    struct Case {
        float v;
        const char* text;
    } floats[] = {{2.0f, "2.0"}, {0.25f, "0.25"}, {1.0f, "1.0"}, {-3.5f, "-3.5"}, {220.0f, "220.0"},
                  {1e10f, "10000000000.0"}, {NAN, "NaN"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}};
    // Whole values get ".0", and 1e10 is written out in digits without an exponent.
    for (auto c : floats) {
        std::string out;
        app::append_float(out, c.v);
        EXPECT_EQ(out, c.text);
    }
    // The combining accent U+0301 is escaped by its code, as is the control character 0x1b, while
    // the precomposed letter and the note sign stay as UTF-8.
    struct TextCase {
        const char* in;
        const char* out;
    } texts[] = {{"a\tb", "\"a\\tb\""}, {"q\"'\\", "\"q\\\"\\'\\\\\""},
                 {"e\xcc\x81", "\"e\\u{301}\""}, {"\x1b", "\"\\u{1b}\""}, {"k\xc3\xa4se \xe2\x99\xaa", "\"k\xc3\xa4se \xe2\x99\xaa\""}};
    for (auto c : texts) {
        std::string out;
        app::append_text(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::string nul;
    // The length is given because a zero byte would end a plain C string; it is written as a
    // backslash and 0.
    app::append_text(nul, std::string_view("\0x", 2));
    EXPECT_EQ(nul, "\"\\0x\"");
}

TEST(SettingsText, WhatTheReaderAcceptsAndRefuses) {
    // `header_w` is the value expected after reading, and 0 where the text does not set it or is
    // refused. The accepted rows cover an optional type name, whole numbers for floats, a trailing
    // comma, nested comments and unknown fields with nested values. The refused ones include a
    // variant in the wrong case, a repeated field, text after the end, 256 for a theme that stops
    // below it, and a template without its device.
    struct Case {
        const char* text;
        bool reads;
        float header_w;
    } cases[] = {
        {"(header_w:300.0)", true, 300},
        {"Settings(header_w:300)", true, 300},
        {"(header_w:300.0)  \n", true, 300},
        {"( header_w : 300.0 , ) // a comment\n", true, 300},
        {"/* block /* nested */ */ (header_w:1.5e2)", true, 150},
        {"(future_option:[1,2,(a:3)],header_w:300.0)", true, 300},
        {"(header_w:300.0,other:Some(Thing(x:\"y\",z:'c')),more:{\"k\":1})", true, 300},
        {"(header_w:300.0,snap:Some(Triplet))", false, 0},
        {"(header_w:300.0,snap:Some(beat))", false, 0},
        {"Prefs(header_w:300.0)", false, 0},
        {"(header_w:300.0,header_w:310.0)", false, 0},
        {"(header_w:300.0) x", false, 0},
        {"(header_w:\"300\")", false, 0},
        {"(header_w:300.0", false, 0},
        {"", false, 0},
        {"(ferrovox_theme:256)", false, 0},
        {"(io_templates:[(name:\"S\",inputs:(names:[],pairs:[],pair_names:[]),outputs:(names:[],pairs:[],pair_names:[]))])", false, 0},
        {"(export:Some(Prefs(what:Stems,format:Wav,bits:16,rate:44100,mp3_kbps:320,dither:Off,tail:0.0)))", true, 0},
        {"(export:Some((what:Mix,format:Wav)))", false, 0},
    };
    for (const auto& c : cases) {
        std::string why;
        auto s = app::parse_settings(c.text, &why);
        EXPECT_EQ(s.has_value(), c.reads) << c.text << " " << why;
        if (s) {
            EXPECT_EQ(s->header_w, c.header_w) << c.text;
        }
    }

    // The MIDI entry gives just its name, so defaults also apply inside list items, in contrast to
    // the I/O templates and export choices, which have required fields.
    auto partial = app::parse_settings("(header_w:300.0,midi:[(name:\"Keys\")],snap:Some(Sixteenth))");
    ASSERT_TRUE(partial);
    Settings expect;
    expect.header_w = 300;
    expect.midi = {{"Keys", "", false, false}};
    expect.snap = app::Snap::Sixteenth;
    EXPECT_EQ(*partial, expect) << "missing fields take their zero values";

    // The brackets sit in an unknown field: the depth limit has to hold while skipping values, not
    // just while reading known ones.
    std::string deep(200, '[');
    deep = "(x:" + deep + std::string(200, ']') + ")";
    EXPECT_FALSE(app::parse_settings(deep)) << "nesting deeper than 128 is refused, not a stack overflow";
}

// The remembered export choices: written by name in their order, read in any
// order; any fault in them makes the whole record unreadable.
TEST(SettingsText, ExportChoicesAndTheirFaults) {
    Settings s;
    s.export_prefs = exporter::Prefs{};
    const auto text = *app::settings_text(s);
    // The writer leaves out the type name, giving "Some((", while the reader also takes
    // "Some(Prefs(" as used below.
    EXPECT_NE(text.find("export:Some((what:Mix,format:Wav,bits:24,rate:0,mp3_kbps:320,dither:Tpdf,normalize:None,"
                        "tail:2.0,folder:None)),"),
              std::string::npos)
        << text;

    // `tail` must stay last: the tests cut it off at the last comma to get a text without it.
    const std::string all = "what:Stems,format:Mp3,bits:20,rate:96000,mp3_kbps:200,dither:Shaped,tail:0.5";
    auto read = [](const std::string& prefs, std::string* why = nullptr) {
        // The header width comes along so that a refused export choice can be seen to take a good
        // field down with it.
        return app::parse_settings("(header_w:300.0,export:Some(Prefs(" + prefs + ")))", why);
    };
    const auto plain = read(all);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->header_w, 300);
    const exporter::Prefs want{exporter::What::Stems, exporter::Format::Mp3, 20, 96000, 200,
                               exporter::Dither::Shaped, std::nullopt, 0.5f, std::nullopt};
    EXPECT_EQ(plain->export_prefs, want) << "normalize and folder left out read as absent; 20 bits and 200 kbps stay";

    // The first `tail` replaces the one cut from `all`; with both present the field would be
    // repeated and the text refused.
    const auto extra = read("tail:0.5,later:[1,2],folder:Some(\"/x\"),normalize:Some(-0.3)," + all.substr(0, all.rfind(',')));
    ASSERT_TRUE(extra) << "fields in any order, an unknown one skipped";
    EXPECT_EQ(extra->export_prefs->folder, "/x");
    EXPECT_EQ(extra->export_prefs->normalize, -0.3f);

    std::string why;
    // Both mp3_kbps and tail are absent here, and the message names the one that comes first in
    // the record's order.
    EXPECT_FALSE(app::parse_settings("(export:Some((what:Mix,format:Wav,bits:24,rate:0,dither:Off)))", &why));
    EXPECT_NE(why.find("lack mp3_kbps"), std::string::npos) << why << ": the first missing field is named";
    EXPECT_FALSE(app::parse_settings("(export:Some((" + all.substr(0, all.rfind(',')) + ")))", &why));
    EXPECT_NE(why.find("lack tail"), std::string::npos) << why;
    // `all` with one field's value replaced.
    auto with = [&](const std::string& key, const std::string& value) {
        const auto at = all.find(key + ":") + key.size() + 1;
        // The old value ends at the next comma, or at the end of the text for the last field,
        // where find returns npos and min brings it back to the size. with("bits", "65536") turns
        // "bits:20," into "bits:65536,".
        return all.substr(0, at) + value + all.substr(std::min(all.find(',', at), all.size()));
    };
    // Replacing a value by itself must still read, so the refusals below come from the new values
    // and not from the helper. 65536 and 4294967296 are each one more than 16 and 32 bits can
    // hold, and an optional value must be wrapped in Some.
    ASSERT_TRUE(read(with("format", "Mp3"))) << "variant names as written";
    // Each of these loses the whole record, not only the export choices.
    for (const std::string& bad :
         {all + ",format:Wav", with("format", "MP3"), with("what", "mix"), with("dither", "true"),
          with("bits", "65536"), with("bits", "-1"), with("rate", "4294967296"), with("tail", "\"2\""),
          all + ",normalize:-1.0", all + ",folder:Some(3)"})
        EXPECT_FALSE(read(bad)) << bad;
    EXPECT_FALSE(app::parse_settings("(export:Some((what:Mix,format:MP3,bits:24,rate:0,mp3_kbps:320,dither:Off,tail:2.0)))", &why));
    // The message lists the accepted names, so the text of a wrong variant can be corrected from
    // it.
    EXPECT_NE(why.find("expected Wav, Aiff, Flac or Mp3"), std::string::npos) << why;
}

TEST(SettingsText, StartUpValuesAreClamped) {
    Settings s;
    // Zero means not set and gives the default, not the lower limit: 214 for the header, although
    // widths go down to 190.
    EXPECT_EQ(app::header_width(s), 214);
    EXPECT_EQ(app::tempo_height(s), 54);
    EXPECT_EQ(app::ui_scale(s), 1);
    s.header_w = 100, s.tempo_h = 500, s.ui_scale = 9;
    // Set values are brought to the nearest limit: 100 rises to 190, 500 falls to 360 and 9 falls
    // to 3.
    EXPECT_EQ(app::header_width(s), 190);
    EXPECT_EQ(app::tempo_height(s), 360);
    EXPECT_EQ(app::ui_scale(s), 3);
    s.header_w = 900, s.tempo_h = -1;
    EXPECT_EQ(app::header_width(s), 520);
    // A negative height ends at 54, the same value as an unset one.
    EXPECT_EQ(app::tempo_height(s), 54);
}

// Gives each test an empty folder of its own. The process id in the name keeps test programs
// running at the same time apart.
class Store : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tdl-settings-" + std::to_string(::getpid()));
        // Removes what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // One test takes the write permission away. It has to be restored first, or the files in
        // the folder could not be deleted if that test ended early.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(Store, RoundTripKeepsOtherKeysAndSurvivesDamage) {
    app::Storage st((dir_ / "storage.json").string());
    EXPECT_FALSE(app::read_settings(st)) << "nothing stored yet";
    // An empty string means the value was stored. This second key must survive when the settings
    // are saved next to it.
    ASSERT_TRUE(st.set("imgui", "[Window][x]\nPos=1,2").empty());
    const Settings s = busy();
    app::store_settings(st, s);
    auto back = app::read_settings(st);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    EXPECT_EQ(st.get("imgui").value_or(""), "[Window][x]\nPos=1,2");

    // An unreadable text reads as nothing and stays until the next save.
    st.set("settings", "(header_w:300.0,snap:Some(Triplet))");
    EXPECT_FALSE(app::read_settings(st));
    // Reading does not repair or delete: the text that could not be read is still there word for
    // word.
    EXPECT_EQ(st.get("settings").value_or(""), "(header_w:300.0,snap:Some(Triplet))");

    // A damaged storage file counts as empty.
    { std::ofstream(st.file()) << "{\"settings\": \"(hea"; }
    EXPECT_FALSE(app::read_settings(st));
    // Saving works on top of the cut-off file, so damage does not block later saves.
    app::store_settings(st, s);
    // A failed read would give the defaults, which differ from busy(), so the comparison still
    // catches it.
    EXPECT_EQ(app::read_settings(st).value_or(Settings{}), s);
}

TEST_F(Store, AFailedWriteLeavesThePreviousText) {
    app::Storage st((dir_ / "storage.json").string());
    Settings s = busy();
    app::store_settings(st, s);
    const auto before = st.get("settings");
    ASSERT_TRUE(before);

    // A path without a UTF-8 form: nothing is stored.
    Settings bad = s;
    // The bytes 0xff and 0xfe do not occur in valid UTF-8, so this path has no text form.
    bad.recent.push_back("/music/\xff\xfe.tdl");
    std::string why;
    EXPECT_FALSE(app::settings_text(bad, &why));
    EXPECT_EQ(why, "path contains invalid UTF-8 characters");
    // store_settings returns nothing to check here; the proof is that the stored text has not
    // changed.
    app::store_settings(st, bad);
    EXPECT_EQ(st.get("settings"), before);

    // The folder cannot take the temporary file: the old file stays whole.
    if (::geteuid() != 0) {
        // Without the write permission no new file can be made in the folder, while the old one
        // can still be read. Root is exempt from these permissions, so the block is skipped for
        // it.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        Settings other = s;
        other.theme = "fjord";
        // Here a non-empty string is wanted: it carries the error of the failed write.
        EXPECT_FALSE(st.set("settings", *app::settings_text(other)).empty());
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        EXPECT_EQ(st.get("settings"), before);
        // The failed attempt must not leave a temporary file beside the storage file.
        EXPECT_FALSE(std::filesystem::exists(st.file() + ".tmp"));
    }
}

TEST_F(Store, ScriptedRunsNeverWrite) {
    app::Storage st((dir_ / "storage.json").string());
    // store_settings writes directly and provides the text to compare with; save_settings, used
    // below, is the call that heeds scripted runs.
    app::store_settings(st, Settings{});
    const auto before = st.get("settings");
    Settings s = busy();
    {
        // One such variable is enough to make the run count as scripted. The braces end the life
        // of `width` before the second half.
        const testenv::Scoped width("TDL_WIDTH", "800");
        EXPECT_TRUE(app::scripted_run());
        app::save_settings(st, s);
        EXPECT_EQ(st.get("settings"), before);
    }
    // The environment of the test program may itself mark the run as scripted, and then a save is
    // rightly skipped, so the second half is conditional.
    if (!app::scripted_run()) {
        app::save_settings(st, s);
        EXPECT_EQ(app::read_settings(st).value_or(Settings{}), s);
    }
}

TEST(SettingsDir, FollowsXdgThenHome) {
    testenv::Scoped xdg("XDG_DATA_HOME", "/tmp/xdg");
    // HOME is absent at first, which shows that XDG_DATA_HOME is enough alone.
    const testenv::Scoped home("HOME", std::nullopt);
    EXPECT_EQ(app::data_dir(), "/tmp/xdg/tundrel-studio-pro");
    testenv::unset("XDG_DATA_HOME");
    testenv::set("HOME", "/home/ann");
    // HOME is the base of the second choice, with .local/share added; the XDG value is used
    // without that part.
    EXPECT_EQ(app::data_dir(), "/home/ann/.local/share/tundrel-studio-pro");
    testenv::unset("HOME");
    // With neither variable the path is relative, so the folder depends on the current directory.
    EXPECT_EQ(app::data_dir(), ".local/share/tundrel-studio-pro");
}
