// The emulator host: the records of emulated synthesizers, the library
// binding (the test machine's shared library copied under the kinds' file
// names beside a stand-in program), the front-panel relay and the running
// state that plays a machine on a track.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>
#include <optional>
#include <span>

#include "support/env_var.hpp"
#include "json/json.hpp"
#include "base/midi.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/gear/banks.hpp"
#include "instruments/gear/library.hpp"
#include "instruments/gear/patchlib.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/gear/relay.hpp"
#include "instruments/gear/state.hpp"
#include "instruments/hosted/machines.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace fs = std::filesystem;

namespace gear_test {

json::Value settings_of(const std::string& text) {
    json::Value v;
    const std::string err = json::read_document(text, v);
    EXPECT_EQ(err, "") << text;
    return v;
}

// A folder standing for an installed program: bin/ holds the program's path,
// the libraries are placed in one of the searched folders.
struct Install {
    fs::path root;
    Install() {
        root = fs::temp_directory_path() / ("tdl-gear-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter()++));
        fs::create_directories(root / "bin");
    }
    ~Install() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string program() const { return (root / "bin" / "tundrel").string(); }
    void place(const fs::path& folder, const char* name) const {
        fs::create_directories(folder);
        fs::copy_file(TDL_QX_TESTDEVICE, folder / name, fs::copy_options::overwrite_existing);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// The test machine's ROM: a 1 kHz tone, two outputs.
std::string write_rom(const fs::path& p, std::uint8_t flags = 0) {
    std::vector<std::uint8_t> rom(256, 0);
    std::memcpy(rom.data(), "QXTESTRM", 8);
    rom[8] = flags;
    const std::uint32_t hz = 1000;
    std::memcpy(rom.data() + 12, &hz, 4);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
    return p.string();
}

TEST(GearRecord, ReadsFieldsDefaultsAndRefusals) {
    const auto empty = gear::read_params(settings_of("{}"));
    ASSERT_TRUE(empty.params);
    EXPECT_EQ(*empty.params, gear::GearParams{});

    const auto full = gear::read_params(settings_of(
        R"({"gear":"Starwell","rom":"/r.bin","files":["a","b"],"bank":2,"program":5,"gain_db":-6.5,)"
        R"("edits":[[2005,127],[7,3]],"user":"u1","base":{"name":"Pad","sysex":[[240,1,247]]}})"));
    ASSERT_TRUE(full.params) << full.error;
    const gear::GearParams& p = *full.params;
    EXPECT_EQ(p.gear, gear::Gear::Starwell);
    EXPECT_EQ(p.files, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.bank, 2u);
    EXPECT_EQ(p.program, 5u);
    EXPECT_FLOAT_EQ(p.gain_db, -6.5f);
    ASSERT_EQ(p.edits.size(), 2u);
    EXPECT_EQ(p.edits[0], (gear::Edit{2005, 127}));
    ASSERT_TRUE(p.base);
    EXPECT_EQ(p.base->sysex, (std::vector<std::vector<std::uint8_t>>{{240, 1, 247}}));

    // The kind as an object holding only its name.
    const auto variant = gear::read_params(settings_of(R"({"gear":{"Kd7521":null}})"));
    ASSERT_TRUE(variant.params);
    EXPECT_EQ(variant.params->gear, gear::Gear::Kd7521);

    struct Bad {
        const char* text;
        const char* why;
    };
    for (const Bad& b : {Bad{R"({"base":{"name":"x"}})", "base"}, Bad{R"({"edits":[[70,300]]})", "edits"},
                         Bad{R"({"edits":[[70]]})", "edits"}, Bad{R"({"gear":"Virus"})", "gear"},
                         Bad{R"({"bank":-1})", "bank"}}) {
        const auto r = gear::read_params(settings_of(b.text));
        EXPECT_FALSE(r.params) << b.text;
        EXPECT_NE(r.error.find(b.why), std::string::npos) << r.error;
    }
    // A key given twice (the file reader refuses it before; a value built otherwise too).
    json::Value twice = settings_of(R"({"rom":"a"})");
    twice.members.push_back(twice.members.front());
    const auto r = gear::read_params(twice);
    EXPECT_FALSE(r.params);
    EXPECT_NE(r.error.find("twice"), std::string::npos) << r.error;
}

// The compact text of a value.
std::string compact(const json::Value& v) {
    std::string s;
    EXPECT_TRUE(json::write_document(s, v, false));
    return s;
}

// The key names of a settings object, in order.
std::vector<std::string> keys_of(const json::Value& v) {
    std::vector<std::string> k;
    for (const auto& m : v.members) k.push_back(m.first);
    return k;
}

// Written: every key in the record's order, whatever order it was read in
// (an older record's kind by its number comes back by its name); read back,
// the same record.
TEST(GearRecord, IsWrittenWholeInItsOwnOrder) {
    const std::vector<std::string> ORDER{"gear", "rom", "files", "bank", "program", "gain_db", "edits", "user", "base"};
    const auto read = [](const char* text) {
        const auto r = gear::read_params(settings_of(text));
        EXPECT_TRUE(r.params) << r.error;
        return r.params.value_or(gear::GearParams{});
    };
    const gear::GearParams full = read(R"({"base":{"sysex":[[240,1,247]],"name":"Pad"},"user":"u/Pad/Mine","edits":[[7,3]],)"
                                       R"("gain_db":-6.5,"program":5,"bank":2,"files":["a"],"rom":"/r.bin","gear":"Pelloria"})");
    const json::Value v = gear::to_value(full);
    EXPECT_EQ(keys_of(v), ORDER);
    ASSERT_NE(v.find("base"), nullptr);
    EXPECT_EQ(keys_of(*v.find("base")), (std::vector<std::string>{"name", "sysex"}));
    EXPECT_EQ(compact(v),
              R"({"gear":"Pelloria","rom":"/r.bin","files":["a"],"bank":2,"program":5,"gain_db":-6.5,"edits":[[7,3]],)"
              R"("user":"u/Pad/Mine","base":{"name":"Pad","sysex":[[240,1,247]]}})");
    EXPECT_EQ(gear::read_params(v).params, full) << "read back the same";

    const gear::GearParams old = read(R"({"gear":3,"rom":"/x.bin"})");
    const json::Value w = gear::to_value(old);
    EXPECT_EQ(keys_of(w), ORDER) << "every key written";
    EXPECT_EQ(compact(w),
              R"({"gear":"Pelloria","rom":"/x.bin","files":[],"bank":0,"program":0,"gain_db":0.0,"edits":[],"user":"","base":null})");
    EXPECT_EQ(gear::read_params(w).params, old);
}

TEST(GearRecord, LibraryKeyNamesKindRomAndBankFiles) {
    gear::GearParams p;
    p.gear = gear::Gear::Kd7521;
    p.rom = "R";
    EXPECT_EQ(p.lib_key(), "Kd7521|R|");
    p.files = {"A", "B"};
    EXPECT_EQ(p.lib_key(), "Kd7521|R|A|B");
}

TEST(GearLibrary, FindsBindsAndRefuses) {
    Install in;
    // Nothing placed: the file is named.
    const auto none = gear::load_from(gear::Gear::Quillon, in.program());
    ASSERT_TRUE(std::holds_alternative<std::string>(none));
    EXPECT_EQ(std::get<std::string>(none), "libqx_quillon.so is missing from the app");
    EXPECT_TRUE(std::holds_alternative<std::string>(gear::load_from(gear::Gear::Quillon, "")));

    // The library folder comes before the program's folder.
    in.place(in.root / "lib" / "tundrel-studio-pro", "libqx_quillon.so");
    in.place(in.root / "bin", "libqx_quillon.so");
    EXPECT_EQ(gear::candidate_paths(gear::Gear::Quillon, in.program()).front(),
              (in.root / "bin" / ".." / "lib" / "tundrel-studio-pro" / "libqx_quillon.so").string());
    const auto ok = gear::load_from(gear::Gear::Quillon, in.program());
    ASSERT_TRUE(std::holds_alternative<const gear::Lib*>(ok)) << std::get<std::string>(ok);
    const gear::Lib* lib = std::get<const gear::Lib*>(ok);
    EXPECT_FALSE(lib->has_presets);
    EXPECT_FALSE(lib->has_panel);

    // A library lacking a kind's own functions: the first missing one is named.
    in.place(in.root, "libqx_kd7521.so");
    const auto kd = gear::load_from(gear::Gear::Kd7521, in.program());
    ASSERT_TRUE(std::holds_alternative<std::string>(kd));
    EXPECT_EQ(std::get<std::string>(kd), "kd_presets_open missing in libqx_kd7521.so");
    in.place(in.root / "bin", "libqx_starwell.so");
    {
        // the flash file's folder is made first, whether the setter is there or not
        const testenv::Scoped home("HOME", (in.root / "home").string());
        const auto sw = gear::load_from(gear::Gear::Starwell, in.program());
        ASSERT_TRUE(std::holds_alternative<std::string>(sw));
        EXPECT_EQ(std::get<std::string>(sw), "sn_set_flash_file missing in libqx_starwell.so");
        EXPECT_TRUE(fs::is_directory(in.root / "home/Music/Tundrel Studio Pro/Starwell"));
    }

    // Not a library at all: the loader's own words.
    std::ofstream(in.root / "bin" / "libqx_pelloria.so") << "not a library";
    const auto junk = gear::load_from(gear::Gear::Pelloria, in.program());
    ASSERT_TRUE(std::holds_alternative<std::string>(junk));
    EXPECT_FALSE(std::get<std::string>(junk).empty());

    // Create, process, destroy through the table.
    const std::string rom = write_rom(in.root / "roms" / "t.rom");
    char err[256] = {};
    gear::Emu* h = lib->create(rom.c_str(), err, sizeof err, 48000.0f);
    ASSERT_NE(h, nullptr) << err;
    std::vector<float> l(256), r(256);
    lib->midi(h, 0xB0, 7, 127, 0);
    for (int i = 0; i < 40; ++i) lib->process(h, l.data(), r.data(), 256, 120.0f);
    float peak = 0.0f;
    for (float v : l) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.5f);
    lib->destroy(h);
}

TEST(GearLibrary, EachFolderIsACandidateOnce) {
    Install in;
    fs::create_directories(in.root / "lib" / "tundrel-studio-pro");
    const std::string file = "libqx_quillon.so";
    struct Case {
        std::string program;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {in.program(),
         {(in.root / "bin" / ".." / "lib" / "tundrel-studio-pro").string(), (in.root / "bin").string(), in.root.string()}},
        // a program in the root folder: the root once, it has no parent
        {"/tundrel", {"/"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want;
        for (const std::string& f : c.folders) want.push_back((fs::path(f) / file).string());
        EXPECT_EQ(gear::candidate_paths(gear::Gear::Quillon, c.program), want) << c.program;
    }
}

// The process-wide memory: one program path for the whole test program.
struct Installed {
    Install in;
    std::string rom;
    Installed() {
        in.place(in.root / "bin", "libqx_tarnfell.so");
        in.place(in.root / "bin", "libqx_quillon.so");
        gear::use_program_path(in.program());
        rom = write_rom(in.root / "roms" / "tone.rom");
    }
    static Installed& get() {
        static Installed i;
        return i;
    }
};

TEST(GearLibrary, WhatALoadBoundIsReadWithoutWaiting) {
    Installed::get();
    struct Case {
        gear::Gear kind;
        bool placed;
    };
    for (const Case& c : {Case{gear::Gear::Quillon, true}, Case{gear::Gear::Tarnfell, true}, Case{gear::Gear::Pelloria, false}}) {
        const auto r = gear::load(c.kind);
        const gear::Lib* bound = std::holds_alternative<const gear::Lib*>(r) ? std::get<const gear::Lib*>(r) : nullptr;
        EXPECT_EQ(bound != nullptr, c.placed) << int(c.kind);
        EXPECT_EQ(gear::loaded(c.kind), bound) << int(c.kind) << ": the same table, or none for a failed load";
    }
}

TEST(GearLibrary, RomChecksAreKept) {
    const Installed& i = Installed::get();
    EXPECT_EQ(gear::rom_ok(gear::Gear::Tarnfell, ""), "No ROM chosen");
    const std::string missing = (i.in.root / "roms" / "later.rom").string();
    // a run before this one (a repeat) left the ROM written and its answer kept
    fs::remove(missing);
    gear::forget_rom(gear::Gear::Tarnfell, missing);
    EXPECT_EQ(gear::rom_ok(gear::Gear::Tarnfell, missing), "ROM not found: " + missing);
    write_rom(missing);
    EXPECT_EQ(gear::rom_ok(gear::Gear::Tarnfell, missing), "ROM not found: " + missing) << "kept until forgotten";
    gear::forget_rom(gear::Gear::Tarnfell, missing);
    EXPECT_EQ(gear::rom_ok(gear::Gear::Tarnfell, missing), "") << "asked again once forgotten";
    EXPECT_EQ(gear::rom_ok(gear::Gear::Tarnfell, i.rom), "");
    const fs::path junk = i.in.root / "roms" / "junk.bin";
    std::ofstream(junk) << "this is no ROM at all";
    EXPECT_EQ(gear::rom_ok(gear::Gear::Tarnfell, junk.string()), "Not a Nord Lead 2x ROM dump (.bin)");
    EXPECT_EQ(gear::rom_ok(gear::Gear::Pelloria, i.rom), "libqx_pelloria.so is missing from the app");
}

TEST(GearRelay, DecodesTheMachinesMessagesAndQueuesTheEditors) {
    using gear::Gear;
    // LEDs alone do not make a panel (no display ever reaches this kind's slot).
    const std::vector<std::uint8_t> leds{0xF0, 0x7D, 0x5A, 0x71, 0x56, 0x03, 9, 0x55, 0x02, 0xF7};
    ASSERT_TRUE(gear::fp_read_machine(Gear::Tarnfell, leds));
    EXPECT_FALSE(gear::front_panel(Gear::Tarnfell));

    // 16 × 2 characters in groups of 7 plus their top bits; a message cut off
    // at the end of the block is lost.
    std::vector<std::uint8_t> lcd{0xF0, 0x7D, 0x5A, 0x71, 0x56, 0x01, 16, 2};
    std::vector<std::uint8_t> chars(32);
    for (std::size_t j = 0; j < 32; ++j) chars[j] = static_cast<std::uint8_t>(j == 8 ? 0xC1 : 'a' + j % 26);
    for (std::size_t g = 0; g * 7 < chars.size(); ++g) {
        std::uint8_t top = 0;
        for (std::size_t k = 0; k < 7; ++k) {
            const std::size_t j = g * 7 + k;
            const std::uint8_t c = j < chars.size() ? chars[j] : 0;
            lcd.push_back(c & 0x7F);
            top |= static_cast<std::uint8_t>((c >> 7) << k);
        }
        lcd.push_back(top);
    }
    lcd.push_back(0xF7);
    // LEDs with count 9 read two bytes; then the display; then a message cut off.
    std::vector<std::uint8_t> block = leds;
    block.insert(block.end(), lcd.begin(), lcd.end());
    block.insert(block.end(), {0xF0, 0x7D, 0x5A, 0x71, 0x56, 0x03, 2, 0x03});
    ASSERT_TRUE(gear::fp_read_machine(Gear::Pelloria, block));
    const auto view = gear::front_panel(Gear::Pelloria);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->cols, 16u);
    EXPECT_EQ(view->rows, 2u);
    EXPECT_EQ(view->lcd, chars);
    EXPECT_EQ(view->leds, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 0, 1, 0, 1}));

    // The cut message's rest opens the next block without its F0: skipped,
    // and the display after it (no columns at all) is still read.
    ASSERT_TRUE(gear::fp_read_machine(Gear::Pelloria, std::vector<std::uint8_t>{0x01, 0xF7, 0xF0, 0x7D, 0x5A, 0x71,
                                                                                0x56, 0x01, 0, 2, 0xF7}));
    const auto empty = gear::front_panel(Gear::Pelloria);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->lcd.empty());
    EXPECT_EQ(empty->cols, 0u);
    EXPECT_EQ(empty->rows, 2u);
    EXPECT_EQ(empty->leds, view->leds) << "the LEDs stay as the last LED message left them";

    gear::fp_button(Gear::Pelloria, 0x1234, 1);
    gear::fp_encoder(Gear::Pelloria, 3, 100);
    gear::fp_encoder(Gear::Pelloria, 3, -100);
    std::vector<std::vector<std::uint8_t>> sent;
    ASSERT_TRUE(gear::fp_take_queue(Gear::Pelloria, [&](const std::vector<std::uint8_t>& m) { sent.push_back(m); }));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{0xF0, 0x7D, 0x5A, 0x71, 0x56, 0x04, 1, 2, 3, 4, 1, 0xF7}));
    EXPECT_EQ(sent[1][7], 127);
    EXPECT_EQ(sent[2][7], 1);
    sent.clear();
    gear::fp_take_queue(Gear::Pelloria, [&](const std::vector<std::uint8_t>& m) { sent.push_back(m); });
    EXPECT_TRUE(sent.empty());
}

// A track's record and its running state, played block by block.
struct Track {
    instrument::Instrument record;
    std::unique_ptr<instrument::InstState> state;
    midi::EvList events{16};
    Track(const std::string& settings, std::uint32_t rate) {
        record.data.kind = "Gear";
        record.data.settings = settings_of(settings);
        state = instrument::InstState::make(record, rate);
    }
    // Peak of each block of n frames.
    std::vector<float> play(std::size_t blocks, std::size_t n, float rate) {
        std::vector<float> peaks;
        std::vector<float> l(n), r(n);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            state->process(record, {}, events, std::nullopt, {}, l.data(), r.data(), n, rate, 120.0);
            events.clear();
            float p = 0.0f;
            for (std::size_t i = 0; i < n; ++i) p = std::max(p, std::fabs(l[i]));
            peaks.push_back(p);
        }
        return peaks;
    }
};

TEST(GearState, EditsFollowThePatchAndTheGainScales) {
    const Installed& i = Installed::get();
    // The test machine is silent until controller 7 raises its level: the
    // edit goes out 0.15 s after the patch, which goes out after 0.5 s.
    const std::string s = R"({"gear":"Tarnfell","rom":")" + i.rom + R"(","gain_db":-6.0206,"edits":[[7,127]]})";
    Track t(s, 48000);
    auto* g = dynamic_cast<gear::GearState*>(t.state.get());
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->running());
    const auto peaks = t.play(40, 1000, 48000.0f);  // 25 ms blocks over one second
    std::size_t first = peaks.size();
    for (std::size_t b = 0; b < peaks.size(); ++b)
        if (peaks[b] > 0.01f) {
            first = b;
            break;
        }
    // The edit goes out with the block starting at 0.65 s; the machine's
    // wrapper adds its own latency of a few blocks.
    EXPECT_GE(first, 26u);
    EXPECT_LT(first, 36u);
    EXPECT_NEAR(peaks.back(), 0.5f, 0.02f) << "half the machine's full level";
    EXPECT_EQ(g->frames(), 40000u);

    // A block of 3000 frames is played in chunks; nothing is lost.
    const auto big = t.play(1, 3000, 48000.0f);
    EXPECT_NEAR(big[0], 0.5f, 0.02f);
    EXPECT_EQ(g->frames(), 43000u);
}

TEST(GearState, FrontPanelAnswersReachTheEditor) {
    const Installed& i = Installed::get();
    Track t(R"({"gear":"Quillon","rom":")" + i.rom + R"("})", 44100);
    ASSERT_TRUE(dynamic_cast<gear::GearState*>(t.state.get())->running());
    // The test machine answers a pressed button with "BTN<n>" on its display.
    gear::fp_button(gear::Gear::Quillon, 3, 1);
    t.play(30, 1024, 44100.0f);
    const auto view = gear::front_panel(gear::Gear::Quillon);
    ASSERT_TRUE(view);
    const std::string text(view->lcd.begin(), view->lcd.end());
    EXPECT_NE(text.find("BTN3"), std::string::npos) << text;
}

// A machine that could not be created is reported on standard error by
// the emulator's name and the library's text, read to its first NUL, with
// bytes that are not UTF-8 replaced.
TEST(GearState, ACreationFailureIsOneLineOfText) {
    using namespace std::string_literals;
    const struct {
        gear::Gear kind;
        std::string buffer, line;
    } cases[] = {
        {gear::Gear::Tarnfell, "Not a test ROM\0left over"s, "Tarn Fell 2x: Not a test ROM\n"},
        {gear::Gear::Quillon, "bad \xFF byte"s, "Quillon: bad \uFFFD byte\n"},
        {gear::Gear::Pelloria, "caf\xC3"s, "Pelloria: caf\uFFFD\n"},
        {gear::Gear::Kd7521, "caf\xC3\xA9\0\xFF"s, "KD-7521: caf\u00E9\n"},
        {gear::Gear::Starwell, "\0"s, "Starwell II: \n"},
    };
    for (const auto& c : cases) EXPECT_EQ(gear::creation_failure(c.kind, c.buffer), c.line) << c.buffer;
}

TEST(GearState, UnusableRomsAndRecordsStaySilent) {
    const Installed& i = Installed::get();
    for (const std::string& s : {std::string(R"({"gear":"Tarnfell","rom":""})"),
                                 R"({"gear":"Tarnfell","rom":")" + (i.in.root / "nothing.rom").string() + "\"}",
                                 R"({"gear":"Pelloria","rom":")" + i.rom + "\"}",
                                 R"({"gear":"Tarnfell","rom":")" + i.rom + R"(","edits":[[1]]})"}) {
        Track t(s, 48000);
        std::vector<float> l(512, 0.25f), r(512, 0.25f);
        midi::EvList ev(4);
        ev.push(midi::Ev{midi::NOTE_ON, 60, 100, 0, 0.0f, 3});
        t.state->process(t.record, {}, ev, std::nullopt, {}, l.data(), r.data(), 512, 48000.0f, 120.0);
        EXPECT_EQ(l, std::vector<float>(512, 0.25f)) << s;
        EXPECT_EQ(r, std::vector<float>(512, 0.25f)) << s;
    }
}

// A KD-7521 track played by the stand-in library, which writes down every
// call it gets ("midi 90 3C 01 @0", "sysex F0 01 F7", "process 512").
struct KdTrack : Track {
    using LogFn = std::size_t (*)(char*, std::size_t, int);
    LogFn log = nullptr;
    static std::string settings(const std::string& rest) {
        const Installed& in = Installed::get();
        fs::copy_file(TDL_KD_TEST_LIBRARY, in.in.root / "bin" / "libqx_kd7521.so", fs::copy_options::skip_existing);
        const fs::path rom = in.in.root / "kd-log.bin";
        if (!fs::exists(rom)) std::ofstream(rom) << "KDTEST rom";
        return R"({"gear":"Kd7521","rom":")" + rom.string() + "\"" + rest + "}";
    }
    KdTrack(const std::string& rest, std::uint32_t rate) : Track(settings(rest), rate) {
        // the library the state opened, found again by its path
        void* h = ::dlopen((Installed::get().in.root / "bin" / "libqx_kd7521.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h) log = reinterpret_cast<LogFn>(::dlsym(h, "kdtest_log"));
        take();
    }
    // The calls since the last look, one a line.
    std::vector<std::string> take() {
        std::vector<std::string> lines;
        if (!log) return lines;
        std::string text(log(nullptr, 0, 0), '\0');
        text.resize(log(text.data(), text.size(), 1));
        std::size_t at = 0;
        for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(text.substr(at, nl - at));
        return lines;
    }
    void set(const std::string& rest) { record.data.settings = settings_of(settings(rest)); }
};

// The place of the first line starting with `start` among the process calls:
// the number of blocks played before it; -1 when there is none.
long blocks_before(const std::vector<std::string>& lines, const std::string& start) {
    long processed = 0;
    for (const std::string& l : lines) {
        if (l.rfind(start, 0) == 0) return processed;
        if (l.rfind("process ", 0) == 0) ++processed;
    }
    return -1;
}

// Half a second of audio after the start the patch goes out, 0.15 s of audio
// after it the edits (each byte of a controller cut to 7 bits); a shorter
// edits list sends the patch again and the remaining edits after it.
TEST(GearState, ThePatchAndTheEditsGoOutAfterTheirShareOfAudio) {
    KdTrack t(R"(,"edits":[[7,200],[10,5]],"base":{"name":"P","sysex":[[240,1,247]]})", 48000);
    ASSERT_NE(t.log, nullptr);
    ASSERT_TRUE(dynamic_cast<gear::GearState*>(t.state.get())->running());
    t.play(70, 512, 48000.0f);
    auto lines = t.take();
    EXPECT_EQ(blocks_before(lines, "sysex F0 01 F7"), 47) << "the block starting at frame 24064";
    EXPECT_EQ(blocks_before(lines, "midi B0 07 48 @0"), 62) << "the block starting at frame 24064 + 7680";
    EXPECT_EQ(blocks_before(lines, "midi B0 0A 05 @0"), 62);
    EXPECT_EQ(blocks_before(lines, "sysex F0 7D 5A 71 56 07 00 F7"), 47) << "the panel asked for once";
    t.play(20, 512, 48000.0f);
    lines = t.take();
    EXPECT_EQ(blocks_before(lines, "sysex"), -1) << "nothing again while nothing changes";
    EXPECT_EQ(blocks_before(lines, "midi"), -1);

    t.set(R"(,"edits":[[7,200]],"base":{"name":"P","sysex":[[240,1,247]]})");
    t.play(20, 512, 48000.0f);
    lines = t.take();
    EXPECT_EQ(blocks_before(lines, "sysex F0 01 F7"), 0);
    EXPECT_EQ(blocks_before(lines, "midi B0 07 48 @0"), 15) << "7200 frames later, in whole blocks";
    EXPECT_EQ(blocks_before(lines, "midi B0 0A"), -1);
    EXPECT_EQ(blocks_before(lines, "sysex F0 7D"), -1);
}

// The block's events go out in the chunk of at most 1024 frames that holds
// them, at their offset in it, as the machine's own messages.
TEST(GearState, EventsGoOutInTheirChunkAsMidi) {
    KdTrack t("", 48000);
    ASSERT_NE(t.log, nullptr);
    auto ev = [](std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, float value, std::uint64_t at) {
        return midi::Ev{kind, d1, d2, 0, value, at};
    };
    t.events.reserve(32);
    for (const midi::Ev& e : {ev(midi::NOTE_ON, 60, 0, 0, 0), ev(midi::NOTE_ON, 64, 100, 0, 10),
                              ev(midi::PITCH_BEND, 0, 0, 2.0f, 1030), ev(midi::PITCH_BEND, 0, 0, -2.0f, 1031),
                              ev(midi::EXPRESSION, 60, midi::DIM_BEND, 0.5f, 1032),
                              ev(midi::EXPRESSION, 60, midi::DIM_POLY_PRESSURE, 0.5f, 1033),
                              ev(midi::CONTROLLER, 74, 200, 0, 1034), ev(midi::ALL_NOTES_OFF, 0, 0, 0, 2100),
                              ev(midi::ALL_NOTES_OFF, 0, 0, 0, 2101), ev(midi::CHANNEL_PRESSURE, 33, 0, 0, 2499),
                              ev(midi::NOTE_ON, 70, 90, 0, 2500)})
        t.events.push(e);
    t.play(1, 2500, 48000.0f);
    EXPECT_EQ(t.take(), (std::vector<std::string>{
                            "midi 90 3C 01 @0", "midi 90 40 64 @10", "process 1024",  //
                            "midi E0 7F 7F @6", "midi E0 00 00 @7", "midi A0 3C 40 @9", "midi B0 4A 48 @10",
                            "process 1024",  //
                            "midi 80 3C 00 @52", "midi 80 40 00 @52", "midi B0 40 00 @52", "midi B0 7B 00 @52",
                            "midi B0 40 00 @53", "midi B0 7B 00 @53", "midi D0 21 00 @451", "process 452"}));
}

// One Microwave single sound: bank byte `bank`, program `program`, its name at 247.
std::vector<std::uint8_t> pelloria_sound(std::uint8_t bank, std::uint8_t program, const std::string& name) {
    std::vector<std::uint8_t> m(265, 0x11);
    m[0] = 0xF0;
    m[1] = 0x3E;
    m[2] = 0x0E;
    m[3] = 0x00;
    m[4] = 0x10;
    m[5] = bank;
    m[6] = program;
    for (std::size_t i = 0; i < 16; ++i) m[247 + i] = i < name.size() ? std::uint8_t(name[i]) : 0x20;
    m[264] = 0xF7;
    return m;
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(GearBanks, SplitsDumpsAndReadsNames) {
    const std::vector<std::uint8_t> bytes{0x01, 0xF0, 0x10, 0xF7, 0xF0, 0x20, 0xF8, 0x21, 0xF7, 0xF0, 0x30, 0xF0, 0x31, 0xF7, 0xF0, 0x40};
    EXPECT_EQ(gear::split_sysex(bytes), (std::vector<std::vector<std::uint8_t>>{{0xF0, 0x10, 0xF7}, {0xF0, 0x31, 0xF7}}))
        << "a real-time byte spoils its dump; an unfinished one is dropped";
    const std::vector<std::uint8_t> text{0x01, ' ', 'P', 'a', 'd', 0x7F, 'x', ' '};
    EXPECT_EQ(gear::ascii(text), "Pad x");

    // Two bank bytes, interleaved: two banks in order of first appearance.
    std::vector<std::uint8_t> file;
    for (int i = 0; i < 4; ++i) {
        const auto m = pelloria_sound(i % 2 ? 0 : 3, std::uint8_t(i), "Sound " + std::to_string(i));
        file.insert(file.end(), m.begin(), m.end());
    }
    const auto banks = gear::parse_bank_bytes(gear::Gear::Pelloria, file, "bank07", {});
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0].name, "Bank 8 A");
    EXPECT_EQ(banks[1].name, "Bank 8 B");
    ASSERT_EQ(banks[0].patches.size(), 2u);
    EXPECT_EQ(banks[0].patches[1].name, "Sound 2");
    EXPECT_EQ(banks[0].patches[0].sysex[0][5], 0x30) << "sent to the edit buffer";
    EXPECT_EQ(banks[0].patches[0].sysex[0][6], 0x00);
    EXPECT_TRUE(gear::parse_bank_bytes(gear::Gear::Kd7521, file, "x", {}).empty());
    EXPECT_TRUE(gear::parse_bank_bytes(gear::Gear::Starwell, file, "x", {}).empty());
    // a file name that is not UTF-8 is shown with U+FFFD for each bad sequence
    for (const auto& [stem, label] : {std::pair{"Bank7", "Bank7"}, std::pair{"bank", "bank"}, std::pair{"bank+2", "Bank 3"},
                                      std::pair{"Pads \xE9t\xE9", "Pads \uFFFDt\uFFFD"}}) {
        const auto one = gear::parse_bank_bytes(gear::Gear::Pelloria, pelloria_sound(0, 0, "x"), stem, {});
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].name, label);
    }

    // Nord Lead 2x programs take their names from the companion list.
    Install in;
    std::vector<std::uint8_t> nl(139, 0x05);
    nl[0] = 0xF0;
    nl[1] = 0x33;
    nl[3] = 0x04;
    nl[4] = 0x01;
    nl[5] = 2;
    nl[138] = 0xF7;
    auto nl12 = nl;
    nl12[5] = 12;
    std::vector<std::uint8_t> both = nl;
    both.insert(both.end(), nl12.begin(), nl12.end());
    write_bytes(in.root / "nl.syx", both);
    std::ofstream(in.root / "nl.names.txt") << "zero\none\n  tw\xF6  \n";
    const auto tn = gear::parse_bank_file(gear::Gear::Tarnfell, (in.root / "nl.syx").string());
    ASSERT_EQ(tn.size(), 1u);
    ASSERT_EQ(tn[0].patches.size(), 2u);
    EXPECT_EQ(tn[0].patches[0].name, "tw\uFFFD") << "trimmed, and made UTF-8";
    EXPECT_EQ(tn[0].patches[1].name, "") << "beyond the list";
    EXPECT_EQ(tn[0].patches[0].sysex[0][4], 0);

    // A Standard MIDI File whose dump comes as an F0 event and an F7 continuation.
    const auto m = pelloria_sound(0, 5, "From SMF");
    std::vector<std::uint8_t> track{0x00, 0xF0, 100};
    track.insert(track.end(), m.begin() + 1, m.begin() + 101);
    track.insert(track.end(), {0x00, 0xF7, 0x81, 0x24});  // 164 more bytes
    track.insert(track.end(), m.begin() + 101, m.end());
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> smf{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0,
                                  std::uint8_t(track.size() >> 8), std::uint8_t(track.size())};
    smf.insert(smf.end(), track.begin(), track.end());
    const auto fromSmf = gear::parse_bank_bytes(gear::Gear::Pelloria, smf, "song", {});
    ASSERT_EQ(fromSmf.size(), 1u);
    ASSERT_EQ(fromSmf[0].patches.size(), 1u);
    EXPECT_EQ(fromSmf[0].patches[0].name, "From SMF");

    // The continuation may come in the next track.
    std::vector<std::uint8_t> first{0x00, 0xF0, 100};
    first.insert(first.end(), m.begin() + 1, m.begin() + 101);
    first.insert(first.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> second{0x00, 0xF7, 0x81, 0x24};
    second.insert(second.end(), m.begin() + 101, m.end());
    second.insert(second.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> twoTracks{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96};
    for (const auto* t : {&first, &second}) {
        twoTracks.insert(twoTracks.end(), {'M', 'T', 'r', 'k', 0, 0, std::uint8_t(t->size() >> 8), std::uint8_t(t->size())});
        twoTracks.insert(twoTracks.end(), t->begin(), t->end());
    }
    const auto fromTracks = gear::parse_bank_bytes(gear::Gear::Pelloria, twoTracks, "song", {});
    ASSERT_EQ(fromTracks.size(), 1u);
    ASSERT_EQ(fromTracks[0].patches.size(), 1u);
    EXPECT_EQ(fromTracks[0].patches[0].name, "From SMF");
}

// A Standard MIDI File of the tracks' event bytes.
std::vector<std::uint8_t> smf_of(const std::vector<std::vector<std::uint8_t>>& tracks) {
    std::vector<std::uint8_t> f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, std::uint8_t(tracks.size()), 0, 96};
    for (const auto& t : tracks) {
        f.insert(f.end(), {'M', 'T', 'r', 'k', 0, 0, std::uint8_t(t.size() >> 8), std::uint8_t(t.size())});
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

// Sound dumps in a Standard MIDI File: a delta time runs as long as its bytes
// say so, and a dump waiting for its continuation outlasts a whole dump that
// comes between.
TEST(GearBanks, MidiFileDumpsSurviveLongDeltasAndDumpsBetween) {
    const auto one = pelloria_sound(0, 1, "One"), two = pelloria_sound(0, 2, "Two");
    // a dump as one F0 event (264 bytes after the F0) after the delta bytes given
    auto whole = [](const std::vector<std::uint8_t>& delta, const std::vector<std::uint8_t>& m) {
        std::vector<std::uint8_t> e = delta;
        e.insert(e.end(), {0xF0, 0x82, 0x08});
        e.insert(e.end(), m.begin() + 1, m.end());
        return e;
    };
    auto joined = [](std::vector<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> t;
        for (auto& p : parts) t.insert(t.end(), p.begin(), p.end());
        t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
        return t;
    };
    // the first 100 bytes of `one` after its F0, and its rest as a continuation
    std::vector<std::uint8_t> head{0x00, 0xF0, 100};
    head.insert(head.end(), one.begin() + 1, one.begin() + 101);
    std::vector<std::uint8_t> rest{0x00, 0xF7, 0x81, 0x24};
    rest.insert(rest.end(), one.begin() + 101, one.end());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> track;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"a delta of five bytes", joined({whole({0x80, 0x80, 0x80, 0x80, 0x00}, one)}), {"One"}},
        {"a whole dump between a dump and its rest", joined({head, whole({0x00}, two), rest}), {"Two", "One"}},
    };
    for (const Case& c : cases) {
        const auto banks = gear::parse_bank_bytes(gear::Gear::Pelloria, smf_of({c.track}), "song", {});
        std::vector<std::string> names;
        for (const auto& b : banks)
            for (const auto& p : b.patches) names.push_back(p.name);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(GearBanks, RomsAndBankFilesAreFoundInTheDataFolders) {
    const Installed& i = Installed::get();
    Install home;
    const testenv::Scoped home_env("HOME", home.root.string());
    const fs::path music = home.root / "Music/Tundrel Studio Pro/Tarnfell2x";
    const fs::path docs = home.root / "Documents/Lantern Folk/Tarnfell2x";
    EXPECT_EQ(gear::data_dirs(gear::Gear::Tarnfell), (std::vector<std::string>{music.string(), docs.string()}));
    EXPECT_FALSE(gear::find_rom(gear::Gear::Tarnfell));
    fs::create_directories(docs / "roms");
    fs::copy_file(i.rom, docs / "roms" / "a.bin");
    fs::create_directories(music / "roms" / "deeper");
    fs::copy_file(i.rom, music / "roms" / "deeper" / "b.bin");
    EXPECT_EQ(gear::find_rom(gear::Gear::Tarnfell), (docs / "roms" / "a.bin").string()) << "never below roms";
    fs::copy_file(i.rom, music / "c.BIN");
    fs::copy_file(i.rom, music / "B.bin");
    EXPECT_EQ(gear::find_rom(gear::Gear::Tarnfell), (music / "B.bin").string()) << "the Music folder, by bytes";
    std::ofstream(music / "roms" / "junk.bin") << "no ROM";
    fs::copy_file(i.rom, music / "roms" / "z.bin");
    EXPECT_EQ(gear::find_rom(gear::Gear::Tarnfell), (music / "roms" / "z.bin").string()) << "roms first";

    // Bank files anywhere in the data folders but the roms folders, when they hold a patch.
    const auto pel = pelloria_sound(0, 0, "P");
    const fs::path pm = home.root / "Music/Tundrel Studio Pro/Pelloria";
    write_bytes(pm / "sets" / "one.SYX", pel);
    write_bytes(pm / "roms" / "two.syx", pel);
    write_bytes(pm / "empty.syx", {0xF0, 0x01, 0xF7});
    write_bytes(pm / ".syx", pel);
    EXPECT_EQ(gear::find_banks(gear::Gear::Pelloria), (std::vector<std::string>{(pm / "sets" / "one.SYX").string()}));
    // A linked folder is entered; a link back up the tree is not walked again.
    write_bytes(home.root / "elsewhere" / "kept.syx", pel);
    fs::create_directory_symlink(home.root / "elsewhere", pm / "linked");
    fs::create_directory_symlink(pm, pm / "sets" / "up");
    EXPECT_EQ(gear::find_banks(gear::Gear::Pelloria),
              (std::vector<std::string>{(pm / "linked" / "kept.syx").string(), (pm / "sets" / "one.SYX").string()}));
    write_bytes(home.root / "Music/Tundrel Studio Pro/KD7521/x.syx", pel);
    EXPECT_TRUE(gear::find_banks(gear::Gear::Kd7521).empty());
}

// Records and settings hold UTF-8 text, so a file whose path is not valid
// UTF-8 is passed over by the search: a ROM so named alone is not found, one
// before a well-named ROM gives way to it, and a bank file so named (or in a
// folder so named) is left out while its well-named neighbours are found.
TEST(GearBanks, PathsThatAreNotTextArePassedOver) {
    const Installed& i = Installed::get();
    Install home;
    const testenv::Scoped home_env("HOME", home.root.string());
    const fs::path music = home.root / "Music/Tundrel Studio Pro/Tarnfell2x";
    fs::create_directories(music / "roms");
    const fs::path odd = music / "roms" / "r\xFF.bin";
    fs::copy_file(i.rom, odd);
    EXPECT_FALSE(gear::find_rom(gear::Gear::Tarnfell));
    const fs::path good = music / "roms" / "s.bin";
    fs::copy_file(i.rom, good);
    const auto rom = gear::find_rom(gear::Gear::Tarnfell);
    ASSERT_TRUE(rom);
    EXPECT_EQ(*rom, good.string());
    EXPECT_TRUE(json::valid_utf8(*rom)) << *rom;

    const auto pel = pelloria_sound(0, 0, "P");
    const fs::path pm = home.root / "Music/Tundrel Studio Pro/Pelloria";
    write_bytes(pm / "b\xFF" / "x.syx", pel);
    write_bytes(pm / "a\xFF.syx", pel);
    write_bytes(pm / "y.syx", pel);
    EXPECT_EQ(gear::find_banks(gear::Gear::Pelloria), (std::vector<std::string>{(pm / "y.syx").string()}));
}

// A new track of a library emulator starts with the ROM the settings
// remember for that emulator while its library accepts it, else with the
// first usable one of its folders, which the settings are then told to keep.
TEST(GearBanks, ANewTrackStartsWithTheRememberedRomWhileItIsUsable) {
    using Kept = std::vector<std::pair<std::string, std::string>>;
    Installed::get();
    Install home;
    const testenv::Scoped home_env("HOME", home.root.string());
    const instrument::Machine* tarnfell = nullptr;
    for (const instrument::Machine* m : instrument::gear_machines())
        if (std::string_view(m->file_name) == "Tarnfell") tarnfell = m;
    ASSERT_NE(tarnfell, nullptr);
    const std::string mine = write_rom(home.root / "mine.bin");
    const fs::path junk = home.root / "junk.bin";
    std::ofstream(junk) << "no ROM";
    const fs::path found = home.root / "Music/Tundrel Studio Pro/Tarnfell2x/roms/found.bin";
    struct Case {
        const char* what;
        bool in_folder;  // a usable ROM lies in the emulator's folder
        Kept kept, rom_and_remembered;
    };
    const std::vector<Case> cases = {
        {"the remembered ROM", false, {{"quillon", junk.string()}, {"tarnfell", mine}}, {{"rom", mine}}},
        {"another emulator's ROM is not this one's", false, {{"quillon", mine}}, {{"rom", ""}}},
        {"nothing found: nothing remembered", false, {{"tarnfell", junk.string()}}, {{"rom", ""}}},
        {"an unusable one: the folder's, remembered", true, {{"tarnfell", junk.string()}},
         {{"rom", found.string()}, {"tarnfell", found.string()}}},
        {"none remembered", true, {}, {{"rom", found.string()}, {"tarnfell", found.string()}}},
    };
    for (const Case& c : cases) {
        if (c.in_folder && !fs::exists(found)) write_rom(found);
        Kept got;
        const std::string rom = instrument::machine_rom(*tarnfell, c.kept, [&](const std::string& key, const std::string& path) {
            got.emplace_back(key, path);
        });
        got.insert(got.begin(), {"rom", rom});
        EXPECT_EQ(got, c.rom_and_remembered) << c.what;
    }
}

// The Starwell's flash file moved from the data folder to the Music folder:
// a file an earlier version left in the data folder is taken along the
// first time, and never over one already at the new place.
TEST(GearStarwellFlash, AFileLeftInTheDataFolderMovesToTheMusicFolder) {
    for (const bool xdg : {false, true}) {
        SCOPED_TRACE(xdg);
        Install home;
        const testenv::Scoped home_env("HOME", home.root.string());
        const fs::path data = xdg ? home.root / "data" : home.root / ".local/share";
        const testenv::Scoped data_env("XDG_DATA_HOME", xdg ? std::optional<std::string>(data.string()) : std::nullopt);
        const fs::path old = data / "tundrel-studio-pro/Starwell/programs.flash";
        const fs::path now = home.root / "Music/Tundrel Studio Pro/Starwell/programs.flash";
        ASSERT_EQ(gear::starwell_programs_file(), now.string());
        EXPECT_FALSE(gear::move_earlier_starwell_flash()) << "nothing to move";
        write_bytes(old, {1, 2, 3});
        EXPECT_TRUE(gear::move_earlier_starwell_flash());
        EXPECT_EQ(read_bytes(now), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_FALSE(fs::exists(old));
        write_bytes(old, {9});
        EXPECT_FALSE(gear::move_earlier_starwell_flash()) << "the file at the new place is kept";
        EXPECT_EQ(read_bytes(now), (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

// The Starwell's banks: four of 128 programs, named from the ROM's program
// table (the flash file's name first), the rest by letter and number, each
// chosen by bank select and program change; none from a ROM that could not
// be read.
TEST(GearBanks, TheStarwellsProgramsComeFromItsRomAndFlash) {
    EXPECT_TRUE(gear::starwell_banks(std::nullopt, std::nullopt).empty()) << "an unreadable ROM lists nothing";

    // the table's second record holds the mark: the first starts the file
    // the third record has no name: the list of names ends there, though the
    // fourth has one again
    std::vector<std::uint8_t> rom(286 * 4, 0);
    const std::string first = "Init Lead       ", mark = "It'sTemporate MW", late = "Late Name       ";
    std::copy(first.begin(), first.end(), rom.begin());
    std::copy(mark.begin(), mark.end(), rom.begin() + 286);
    std::copy(late.begin(), late.end(), rom.begin() + 286 * 3);
    std::vector<std::uint8_t> flash(286, 0);
    const std::string pad = "Flash Pad       ";
    std::copy(pad.begin(), pad.end(), flash.begin());
    std::vector<std::uint8_t> bad_flash = flash;  // a name byte that is not printable
    bad_flash[4] = 0x07;
    struct Case {
        std::vector<std::uint8_t> rom;
        std::optional<std::vector<std::uint8_t>> flash;
        std::vector<std::string> names;  // of bank A's first four programs
    };
    const std::vector<Case> cases = {
        {std::vector<std::uint8_t>(300, 0), std::nullopt, {"A000", "A001", "A002", "A003"}},  // no table: numbers only
        {{}, std::nullopt, {"A000", "A001", "A002", "A003"}},                                // an empty ROM read whole
        {rom, std::nullopt, {"Init Lead", mark, "A002", "A003"}},
        {rom, flash, {"Flash Pad", mark, "A002", "A003"}},
        {rom, bad_flash, {"Init Lead", mark, "A002", "A003"}},
    };
    for (const Case& c : cases) {
        const auto span = [](const std::vector<std::uint8_t>& b) { return std::optional<std::span<const std::uint8_t>>(b); };
        const auto banks = gear::starwell_banks(span(c.rom), c.flash ? span(*c.flash) : std::nullopt);
        ASSERT_EQ(banks.size(), 4u);
        for (std::size_t b = 0; b < 4; ++b) {
            EXPECT_EQ(banks[b].name, std::string("Bank ") + char('A' + b));
            ASSERT_EQ(banks[b].patches.size(), 128u);
        }
        for (std::size_t q = 0; q < 4; ++q) EXPECT_EQ(banks[0].patches[q].name, c.names[q]) << q;
        EXPECT_EQ(banks[3].patches[127].name, "D127");
        EXPECT_EQ(banks[1].patches[3].sysex, (std::vector<std::vector<std::uint8_t>>{{0xB0, 0x00, 0x00}, {0xB0, 0x20, 6}, {0xC0, 3}}));
    }
}

TEST(GearBanks, ThePatchListHoldsEveryBankFileAndIsShared) {
    Install in;
    std::vector<std::uint8_t> one = pelloria_sound(0, 0, "First");
    const auto two = pelloria_sound(1, 0, "Second");
    one.insert(one.end(), two.begin(), two.end());
    write_bytes(in.root / "bank0.syx", one);
    write_bytes(in.root / "solo.syx", pelloria_sound(0, 3, "Solo"));
    gear::GearParams p;
    p.gear = gear::Gear::Pelloria;
    p.files = {(in.root / "bank0.syx").string(), (in.root / "missing.syx").string(), (in.root / "solo.syx").string()};
    const auto lib = gear::library(p);
    ASSERT_EQ(lib->banks.size(), 3u);
    EXPECT_EQ(lib->banks[0].name, "Bank 1 A");
    EXPECT_EQ(lib->banks[1].name, "Bank 1 B");
    EXPECT_EQ(lib->banks[2].name, "solo");
    EXPECT_EQ(lib->banks[2].patches[0].name, "Solo");
    EXPECT_EQ(gear::library(p), lib) << "one list per kind, ROM and bank files";
    p.program = 7;
    EXPECT_EQ(gear::library(p), lib) << "the program is not part of the key";
    p.files.pop_back();
    EXPECT_NE(gear::library(p), lib);
}

TEST(GearLibrary, Kd7521RomIsBuiltFromTheEightUpdateFiles) {
    const Installed& in = Installed::get();
    fs::copy_file(TDL_KD_TEST_LIBRARY, in.in.root / "bin" / "libqx_kd7521.so", fs::copy_options::skip_existing);
    const auto lib = gear::load_from(gear::Gear::Kd7521, in.in.program());
    ASSERT_TRUE(std::holds_alternative<const gear::Lib*>(lib)) << std::get<std::string>(lib);
    const fs::path dir = in.in.root / "jp8000-update";
    fs::create_directories(dir);
    std::vector<std::string> files;
    for (int i = 1; i <= 8; ++i) {
        files.push_back((dir / ("part" + std::to_string(i) + ".mid")).string());
        std::ofstream(files.back(), std::ios::binary) << char('0' + i);
    }
    const std::string out = (dir / "flash.bin").string();
    const std::string seven_of_eight =
        "Those are not all eight files of Roland's JP-8000 OS 1.05 update. Put the eight .mid files in one folder "
        "and choose one of them";

    EXPECT_EQ(gear::kd_rom_from_midi(lib, files, out), "");
    std::ifstream f(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "KDTEST12345678") << "every file, in the given order";

    struct Case {
        const char* what;
        std::vector<std::string> paths;
        std::string out, error;
    };
    std::vector<std::string> nine = files;
    nine.push_back(files.front());
    std::vector<std::string> with_nul = files;
    with_nul.insert(with_nul.begin() + 2, std::string("a\0b.mid", 7));
    const std::vector<Case> cases = {
        {"seven files", {files.begin(), files.end() - 1}, out, seven_of_eight},
        {"an answer other than 1 is no success", nine, out, seven_of_eight},
        {"no files reach the library as a count of 0", {}, out, seven_of_eight},
        {"a path holding NUL is left out", with_nul, out, ""},
        {"an output path holding NUL", files, std::string("x\0y", 3), "Bad path"},
    };
    for (const Case& c : cases) EXPECT_EQ(gear::kd_rom_from_midi(lib, c.paths, c.out), c.error) << c.what;

    // No library: the binding's own sentence, not that the build lacks the reader.
    Install none;
    EXPECT_EQ(gear::kd_rom_from_midi(gear::load_from(gear::Gear::Kd7521, none.program()), files, out),
              "libqx_kd7521.so is missing from the app");
    gear::Lib without;
    EXPECT_EQ(gear::kd_rom_from_midi(gear::LoadResult(&without), files, out),
              "This build cannot read JP-8000 update files");
}

TEST(GearBanks, TheKd7521sRomPresetsAreReadThroughItsLibrary) {
    // Beside the stand-in program the other tests use.
    const Installed& in = Installed::get();
    // Never written over once there: a loaded library stays mapped.
    fs::copy_file(TDL_KD_TEST_LIBRARY, in.in.root / "bin" / "libqx_kd7521.so", fs::copy_options::skip_existing);
    const auto lib = gear::load_from(gear::Gear::Kd7521, in.in.program());
    ASSERT_TRUE(std::holds_alternative<const gear::Lib*>(lib)) << std::get<std::string>(lib);
    EXPECT_TRUE(std::get<const gear::Lib*>(lib)->has_presets);

    const fs::path rom = in.in.root / "jp.bin";
    std::ofstream(rom) << "KDTEST rom";
    gear::GearParams p;
    p.gear = gear::Gear::Kd7521;
    p.rom = rom.string();
    const auto list = gear::library(p);
    ASSERT_EQ(list->banks.size(), 3u);
    EXPECT_EQ(list->banks[0].name, "Patches A");
    EXPECT_EQ(list->banks[1].name, "Patches B");
    EXPECT_EQ(list->banks[2].name, "Performances 1");
    ASSERT_EQ(list->banks[0].patches.size(), 2u);
    EXPECT_EQ(list->banks[0].patches[1].name, "Patch 01");
    // Addresses move into the temporary patch; the checksum is made again.
    auto check = [](const std::vector<std::uint8_t>& m, std::vector<std::uint8_t> address) {
        EXPECT_EQ(std::vector<std::uint8_t>(m.begin() + 6, m.begin() + 10), address);
        unsigned sum = 0;
        for (std::size_t j = 6; j + 2 < m.size(); ++j) sum += m[j];
        EXPECT_EQ(m[m.size() - 2], (0u - sum) & 0x7F);
    };
    check(list->banks[0].patches[0].sysex[0], {0x01, 0x00, 0x41, 0x10});  // 02 00 05 10
    check(list->banks[1].patches[1].sysex[0], {0x01, 0x00, 0x41, 0x20});  // 02 00 01 20
    check(list->banks[2].patches[0].sysex[0], {0x01, 0x00, 0x12, 0x34});  // 03 00 12 34
}

}  // namespace gear_test
