// Virus tracks: the record and its value texts, what a ROM holds, the search
// of the user's folders, and the running state playing the test firmware's
// machine (tests/emulation/dsp56300/asm/virus_fw.asm) on a track.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <tuple>
#include <cstdint>

#include "instruments/common/external_clock.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/hosted/machines.hpp"
#include "engine/offline.hpp"
#include "json/codec.hpp"
#include "model/model.hpp"
#include "model/project_file.hpp"
#include "json/value.hpp"
#include "kestrin/record.hpp"
#include "kestrin/rom_info.hpp"
#include "kestrin/state.hpp"
#include "quiet_logs.hpp"
#include "virus_rom.hpp"
#include "virusLib/kestrinInterface.h"
#include "support/env_var.hpp"

namespace fs = std::filesystem;

namespace kestrin_test {

json::Value settings_of(const std::string& text) {
    json::Value v;
    EXPECT_EQ(json::read_document(text, v), "") << text;
    return v;
}

struct Folder {
    fs::path root = fs::temp_directory_path() / ("tdl-kestrin-" + std::to_string(::getpid()) + "-" + std::to_string(next()++));
    Folder() { fs::create_directories(root); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path p = root / name;
        virustest::write_file(p, bytes);
        return p.string();
    }
    static int& next() {
        static int n = 0;
        return n;
    }
};

// The test ROM, written once for the whole program.
const std::string& test_rom() {
    static Folder f;
    static const std::string path = f.write("virus.bin", virustest::image());
    return path;
}

// The listening test firmware's ROM (its receivers on, as a real operating
// system has them), written once for the whole program.
const std::string& listening_rom() {
    static Folder f;
    static const std::string path =
        f.write("virus.bin", virustest::image(0x80000, "(C)ACCESS [TEST OS] [VC 6.5]", "virus_fw_listen"));
    return path;
}

// The TI and the Snow with the TI's listening test firmware, each written
// once for the whole program.
const std::string& listening_ti_rom() {
    static Folder f;
    static const std::string path = f.write("ti.bin", virustest::tiInstaller(0x600000, "vti.bin", "virus_fw_ti_listen"));
    return path;
}
const std::string& listening_snow_rom() {
    static Folder f;
    static const std::string path = f.write("snow.bin", virustest::tiInstaller(0x600000, "vti_snow.bin", "virus_fw_ti_listen"));
    return path;
}

TEST(KestrinRecord, ReadsWritesAndRefuses) {
    const auto empty = kestrin::read_params(settings_of("{}"));
    ASSERT_TRUE(empty.params);
    EXPECT_EQ(*empty.params, kestrin::KestrinParams{});
    std::string text;
    json::write_document(text, kestrin::to_value(*empty.params), false);
    EXPECT_EQ(text, R"({"rom":"","bank":0,"program":0,"edits":[],"gain_db":0.0,"user":""})");

    const auto full = kestrin::read_params(
        settings_of(R"({"user":"u","edits":[[40,90],[42,20]],"extra":1,"gain_db":-6,"program":3,"bank":1,"rom":"r"})"));
    ASSERT_TRUE(full.params) << full.error;
    EXPECT_EQ(full.params->edits, (std::vector<kestrin::Edit>{{40, 90}, {42, 20}}));
    EXPECT_EQ(full.params->bank, 1u);
    EXPECT_EQ(full.params->program, 3u);
    text.clear();
    json::write_document(text, kestrin::to_value(*full.params), false);
    EXPECT_EQ(text, R"({"rom":"r","bank":1,"program":3,"edits":[[40,90],[42,20]],"gain_db":-6.0,"user":"u"})");

    // Any number is a gain: one too small for a float reads as 0 dB.
    for (const char* tiny : {R"({"gain_db":1e-50})", R"({"gain_db":-2e-46})"}) {
        const auto g = kestrin::read_params(settings_of(tiny));
        ASSERT_TRUE(g.params) << tiny << ": " << g.error;
        EXPECT_EQ(g.params->gain_db, 0.0f) << tiny;
    }
    // Edits written in any order, a parameter more than once: read in order,
    // one a parameter, the last given winning.
    struct Edits {
        const char* text;
        std::vector<kestrin::Edit> read;
    };
    for (const Edits& e : {Edits{R"({"edits":[[42,20],[40,90]]})", {{40, 90}, {42, 20}}},
                           Edits{R"({"edits":[[40,1],[17,3],[40,2],[40,7]]})", {{17, 3}, {40, 7}}},
                           Edits{R"({"edits":[[5,9],[5,9]]})", {{5, 9}}},
                           Edits{R"({"edits":[[200,1],[0,0],[127,4],[0,6]]})", {{0, 6}, {127, 4}, {200, 1}}}}) {
        const auto r = kestrin::read_params(settings_of(e.text));
        ASSERT_TRUE(r.params) << e.text << ": " << r.error;
        EXPECT_EQ(r.params->edits, e.read) << e.text;
    }
    for (const char* bad : {R"({"edits":[[40]]})", R"({"edits":[[40,1,2]]})", R"({"edits":[[40,300]]})",
                            R"({"bank":-1})", R"({"rom":5})", R"({"gain_db":1e39})"})
        EXPECT_FALSE(kestrin::read_params(settings_of(bad)).params) << bad;
}

TEST(KestrinRecord, ValueTexts) {
    using kestrin::ValueKind;
    struct Case {
        ValueKind kind;
        std::uint8_t v;
        const char* text;
    };
    for (const Case& c : {Case{ValueKind::Signed, 64, "+0"}, Case{ValueKind::Signed, 0, "-64"},
                          Case{ValueKind::Semitones, 16, "-48 st"}, Case{ValueKind::Semitones, 112, "+48 st"},
                          Case{ValueKind::SustainSlope, 0, "Infinite"}, Case{ValueKind::SustainSlope, 64, "Fall"},
                          Case{ValueKind::SustainSlope, 127, "Rise"}, Case{ValueKind::SustainSlope, 65, "+1"},
                          Case{ValueKind::LfoShape, 5, "S&G"}, Case{ValueKind::LfoShape, 6, "Wave 3"},
                          Case{ValueKind::LfoShape, 67, "Wave 64"}, Case{ValueKind::OscShape, 2, "Wave 3"},
                          Case{ValueKind::OscShape, 63, "Wave 64"}, Case{ValueKind::OnOff, 1, "On"},
                          Case{ValueKind::Number, 7, "7"}})
        EXPECT_EQ(kestrin::value_text(c.kind, c.v), c.text);
    EXPECT_EQ(kestrin::value_text(ValueKind::Named, 7, {"a", "b", "c", "d"}), "7");
    EXPECT_EQ(kestrin::value_text(ValueKind::Named, 2, {"a", "b", "c", "d"}), "c");
}

TEST(KestrinRom, InformationRefusalsAndBankNames) {
    virustest::QuietLogs quiet;
    const auto r = kestrin::rom_info(test_rom());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const kestrin::RomInfo>>(r)) << std::get<std::string>(r);
    const auto& info = *std::get<std::shared_ptr<const kestrin::RomInfo>>(r);
    EXPECT_EQ(info.model, "C");
    ASSERT_EQ(info.banks.size(), 6u);
    EXPECT_EQ(info.banks[1].size(), 128u);
    EXPECT_EQ(info.banks[1][5].name, "Test B005");
    EXPECT_EQ(info.banks[1][5].data[40], 32 + 5);
    EXPECT_FALSE(kestrin::is_ti(test_rom()));
    kestrin::install();
    instrument::Instrument track;
    track.data.kind = "Kestrin";
    track.data.settings = settings_of(R"({"rom":")" + test_rom() + "\"}");
    EXPECT_EQ(track.name(), "Kestrin") << "an A/B/C ROM";

    Folder f;
    const std::string junk = f.write("junk.bin", std::vector<uint8_t>(0x80000, 0x11));
    const std::string later = (f.root / "later.bin").string();
    struct Case {
        std::string path, error;
    };
    for (const Case& c : {Case{"", "No ROM chosen"}, Case{f.root.string(), "ROM not found: " + f.root.string()},
                          Case{later, "ROM not found: " + later},
                          Case{junk, "Not a Virus A, B, C or TI operating system ROM"}}) {
        const auto e = kestrin::rom_info(c.path);
        ASSERT_TRUE(std::holds_alternative<std::string>(e)) << c.path;
        EXPECT_EQ(std::get<std::string>(e), c.error);
    }
    f.write("later.bin", virustest::image());
    EXPECT_TRUE(std::holds_alternative<std::string>(kestrin::rom_info(later))) << "kept until the path is forgotten";
    kestrin::forget(later);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const kestrin::RomInfo>>(kestrin::rom_info(later)))
        << "read again once forgotten";

    const auto banks = kestrin::factory_banks(r);
    ASSERT_EQ(banks.size(), 6u);
    EXPECT_EQ(banks[1].name, "Bank B");
    EXPECT_EQ(banks[1].programs[5], "Test B005");
    EXPECT_TRUE(kestrin::factory_banks(kestrin::rom_info(junk)).empty());
    EXPECT_EQ(kestrin::RomInfo::bank_name(0), "A");
    EXPECT_EQ(kestrin::RomInfo::bank_name(25), "Z");
    EXPECT_EQ(kestrin::RomInfo::bank_name(26), "27");
    // Up to the NUL; each invalid sequence one replacement character (an
    // overlong form, a surrogate and a lead past U+10FFFF are invalid, a
    // cut sequence is one); trailing white space of any script goes.
    struct Text {
        std::string bytes, text;
    };
    for (const Text& t : std::vector<Text>{
             {std::string("a\xff" "b  \0x", 7), "a\xEF\xBF\xBD" "b"},
             {"Pad \xC3\xA9", "Pad \xC3\xA9"},
             {"A\xC0\xAF", "A\xEF\xBF\xBD\xEF\xBF\xBD"},
             {"A\xED\xA0\x80", "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
             {"A\xF5\x80", "A\xEF\xBF\xBD\xEF\xBF\xBD"},
             {"A\xE2\x82Z", "A\xEF\xBF\xBDZ"},
             {"Lead\xC2\xA0\xE3\x80\x80\t", "Lead"},
             {"Bass\xE2\x80\x8B", "Bass\xE2\x80\x8B"},
         })
        EXPECT_EQ(kestrin::cstr(t.bytes.data(), t.bytes.size()), t.text) << t.bytes;
}

TEST(KestrinRom, FindsTheFirstUsableRomInTheUsersFolders) {
    virustest::QuietLogs quiet;
    Folder home;
    const testenv::Scoped home_env("HOME", home.root.string());
    EXPECT_EQ(kestrin::find_in("Kestrin"), "");
    const fs::path first = home.root / "Music/Tundrel Studio Pro/Kestrin/roms";
    home.write("Music/Tundrel Studio Pro/Kestrin/roms/b.BIN", std::vector<uint8_t>(100, 0));
    home.write("Music/Tundrel Studio Pro/Kestrin/roms/.bin", virustest::image());
    home.write("Documents/Lantern Folk/Kestrin/roms/a.bin", virustest::image());
    EXPECT_EQ(kestrin::find_in("Kestrin"), (home.root / "Documents/Lantern Folk/Kestrin/roms/a.bin").string())
        << "neither a file named only by its extension nor a file that is no ROM";
    home.write("Music/Tundrel Studio Pro/Kestrin/roms/c.bin", virustest::image());
    EXPECT_EQ(kestrin::find_in("Kestrin"), (first / "c.bin").string()) << "the first folder wins";

    // A new Virus track starts with it; the TI machine finds no TI ROM.
    kestrin::install();
    const instrument::Machine* virus = nullptr;
    const instrument::Machine* ti = nullptr;
    for (const auto& m : instrument::machines) {
        if (std::string_view(m.model) == "Kestrin") virus = &m;
        if (std::string_view(m.model) == "KesTIrin") ti = &m;
    }
    ASSERT_TRUE(virus && ti);
    EXPECT_EQ(instrument::machine_rom(*virus), (first / "c.bin").string());
    home.write("Music/Tundrel Studio Pro/KesTIrin/roms/a.bin", virustest::image());
    EXPECT_EQ(instrument::machine_rom(*ti), "");
}

// A Virus track's record and its running state, played offline block by block.
struct Track {
    virustest::QuietLogs quiet;
    instrument::Instrument record;
    std::unique_ptr<instrument::InstState> state;
    midi::EvList events{16};
    explicit Track(const std::string& settings) {
        kestrin::install();
        record.data.kind = "Kestrin";
        record.data.settings = settings_of(settings);
        state = instrument::InstState::make(record, 48000);
    }
    void set(const std::string& settings) { record.data.settings = settings_of(settings); }
    std::vector<float> play(std::size_t frames, std::size_t block = 512) {
        std::vector<float> out, l(block), r(block);
        for (std::size_t done = 0; done < frames; done += block) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            state->process(record, {}, events, std::nullopt, {}, l.data(), r.data(), block, 48000.0f, 120.0);
            events.clear();
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    }
    static float rms(const std::vector<float>& s, std::size_t from) {
        double sum = 0.0;
        for (std::size_t i = from; i < s.size(); ++i) sum += double(s[i]) * s[i];
        return float(std::sqrt(sum / double(s.size() - from)));
    }
};

// Frequency from the rising zero crossings.
double frequency(const std::vector<float>& s, double rate) {
    std::size_t first = 0, last = 0, count = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            if (count == 0) first = i;
            last = i;
            ++count;
        }
    return count < 2 ? 0.0 : double(count - 1) * rate / double(last - first);
}

std::string settings(const std::string& rest) { return R"({"rom":")" + test_rom() + "\"" + rest + "}"; }

TEST(KestrinState, PresetsEditsAndNotesReachTheMachine) {
    Track t(settings(R"(,"bank":1,"program":0)"));
    ASSERT_TRUE(dynamic_cast<kestrin::KestrinState*>(t.state.get())->running());
    t.events.push(midi::Ev{midi::NOTE_ON, 69, 100, 0, 0.0f, 0});
    const auto a = t.play(12288);
    // The note sounds at the preset's level of one quarter.
    EXPECT_NEAR(Track::rms(a, 6144), 0.25f / std::sqrt(3.0f), 0.008f);

    // Another program: its own level of one half.
    t.set(settings(R"(,"bank":1,"program":32)"));
    const auto b = t.play(12288);
    EXPECT_NEAR(Track::rms(b, 6144), 0.5f / std::sqrt(3.0f), 0.012f);

    // An edit on top of it, and the gain.
    t.set(settings(R"(,"bank":1,"program":32,"edits":[[40,96]],"gain_db":-6.0206)"));
    const auto c = t.play(12288);
    EXPECT_NEAR(Track::rms(c, 6144), 0.5f * 0.75f / std::sqrt(3.0f), 0.012f);

    // All notes off ends the held note.
    t.events.push(midi::Ev{midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 0});
    const auto d = t.play(8192);
    EXPECT_LT(Track::rms(d, 6144), 0.005f);
}

std::size_t first_sound(const std::vector<float>& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > 1e-6f) return i;
    return s.size();
}

// Plays at_block blocks, strikes A4 at offset into the next, plays on and
// gives the frame of the first sound, counted from the start.
std::size_t sounds_at(Track& t, std::size_t block, std::size_t at_block, std::uint32_t offset) {
    std::vector<float> played = t.play(at_block * block, block);
    t.events.push(midi::Ev{midi::NOTE_ON, 69, 100, 0, 0.0f, offset});
    const auto rest = t.play(4096, block);
    played.insert(played.end(), rest.begin(), rest.end());
    return first_sound(played);
}

// A note struck at a frame of a block sounds after the machine's own latency
// and nothing more. That latency is the firmware's answer through the
// machine's threads (with this firmware 290 to 1070 frames, by how its
// threads met at the start), so the track's onset is held to under 1536
// frames (32 ms) after the note, not a ring's length on top. (Live, the
// track adds one block to it; bench_virus measures that against a paced
// output.)
TEST(KestrinState, ANoteSoundsAfterTheMachinesOwnLatencyOnly) {
    struct Case {
        std::size_t block, at_block;
        std::uint32_t offset;
    };
    for (const Case& c : {Case{256, 40, 0}, Case{256, 45, 200}, Case{512, 20, 37}, Case{128, 81, 100}}) {
        const std::string what = "block " + std::to_string(c.block) + ", note in block " + std::to_string(c.at_block) +
                                 " at " + std::to_string(c.offset);
        Track t(settings(R"(,"bank":1,"program":0)"));
        ASSERT_TRUE(dynamic_cast<kestrin::KestrinState*>(t.state.get())->running());
        // Well after the machine's start, when its own latency has settled.
        const std::size_t struck = c.at_block * c.block + c.offset;
        const std::size_t heard = sounds_at(t, c.block, c.at_block, c.offset);
        EXPECT_GE(heard, struck) << what;
        EXPECT_LT(heard, struck + 1536) << what << ": sounds " << heard - struck << " frames after the note";
    }
}

// With a firmware that listens to its input each DSP keeps pace with the
// frames it is fed, and the machine runs one of its calls (the track's block,
// at most 256 frames) ahead of it, with MIDI stamped as much later. A note
// then sounds after that chunk and the firmware's few frames, not a ring's
// length, and always as long after its strike: in every run (each a machine
// of its own, its threads meeting differently; a DSP thread that has caught
// up with its input must not have passed the frame a note struck at the
// start of the next block is due at), and wherever in the block it falls.
// On the Virus C, the Snow (one DSP with two serial interfaces) and the TI
// (two DSPs, each taking the note on its own frames).
TEST(KestrinState, AListeningFirmwareSoundsANoteAtOneFixedLatency) {
    struct Case {
        std::size_t block, at_block;
        std::uint32_t offset;
    };
    struct Machine {
        const char* name;
        const std::string& (*rom)();
    };
    for (const Machine& m : {Machine{"C", listening_rom}, Machine{"Snow", listening_snow_rom},
                             Machine{"TI", listening_ti_rom}}) {
        std::size_t least = SIZE_MAX, most = 0;
        for (const Case& c : {Case{256, 40, 0}, Case{256, 40, 1}, Case{256, 45, 200}, Case{512, 20, 37},
                              Case{128, 81, 100}, Case{1024, 11, 999}}) {
            const std::string what = std::string(m.name) + ": block " + std::to_string(c.block) + ", note in block " +
                                     std::to_string(c.at_block) + " at " + std::to_string(c.offset);
            const std::size_t chunk = std::min<std::size_t>(c.block, 256);
            std::vector<std::size_t> onsets;
            for (int run = 0; run < 3; ++run) {
                Track t(R"({"rom":")" + m.rom() + R"(","bank":1,"program":0})");
                ASSERT_TRUE(dynamic_cast<kestrin::KestrinState*>(t.state.get())->running()) << what;
                const std::size_t struck = c.at_block * c.block + c.offset;
                const std::size_t heard = sounds_at(t, c.block, c.at_block, c.offset);
                ASSERT_GE(heard, struck + chunk) << what;
                EXPECT_LT(heard, struck + chunk + 16) << what << ": sounds " << heard - struck << " frames after the note";
                onsets.push_back(heard - struck);
                least = std::min(least, heard - struck - chunk);
                most = std::max(most, heard - struck - chunk);
            }
            const auto [lo, hi] = std::minmax_element(onsets.begin(), onsets.end());
            EXPECT_EQ(*lo, *hi) << what << ": onsets from " << *lo << " to " << *hi;
        }
        // Past the chunk, to within the frame by which the conversion from
        // the track's rate to the machine's rounds the strike.
        EXPECT_LE(most - least, 1u) << m.name << ": from " << least << " to " << most << " frames past the chunk";
    }
}

// A machine that makes no frames (stopped, or far behind) leaves the block
// silent: a live block waits for it at most half its length, an offline one
// until the stall limit; the sound comes back once it makes frames again.
TEST(KestrinState, AStoppedMachineNeverHoldsTheBlockUp) {
    for (const bool live : {true, false}) {
        Track t(settings(R"(,"bank":1,"program":0)"));
        auto* st = dynamic_cast<kestrin::KestrinState*>(t.state.get());
        ASSERT_TRUE(st->running());
        t.events.push(midi::Ev{midi::NOTE_ON, 69, 100, 0, 0.0f, 0});
        ASSERT_GT(Track::rms(t.play(4096), 2048), 0.1f);
        external::BLOCK_HOST = live ? 1 : 0;
        st->hold(true);
        const auto held = t.play(live ? 4096 : 512);
        EXPECT_EQ(first_sound(held), held.size()) << (live ? "live" : "offline") << ": silence, and the block returned";
        st->hold(false);
        // Offline, nothing is lost from here on; live, the machine catches up within a few blocks.
        bool back = false;
        for (int b = 0; b < 2000 && !back; ++b) back = Track::rms(t.play(512), 0) > 0.1f;
        external::BLOCK_HOST = 0;
        EXPECT_TRUE(back) << (live ? "live" : "offline");
    }
}

// A stand-in machine that plays a constant, and whose processing can be made
// to hang until it is let go; it notes when it was freed.
struct StandIn {
    std::mutex lock;
    std::condition_variable changed;
    bool hangs = false, inside = false, let_go = false, freed = false;

    static StandIn& of(void* e) { return *static_cast<StandIn*>(e); }
    static void destroy(void* e) {
        StandIn& s = of(e);
        const std::lock_guard hold(s.lock);
        s.freed = true;
        s.changed.notify_all();
    }
    static int select(void*, int, int) { return 1; }
    static void midi(void*, int, int, int, std::uint32_t) {}
    static void process(void* e, float* l, float* r, std::uint32_t n, int, float, double) {
        StandIn& s = of(e);
        std::unique_lock hold(s.lock);
        if (s.hangs) {
            s.inside = true;
            s.changed.notify_all();
            s.changed.wait(hold, [&] { return s.let_go; });
        }
        std::fill(l, l + n, 0.5f);
        std::fill(r, r + n, 0.5f);
    }
    void wait_until(bool StandIn::*flag) {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return this->*flag; });
    }
    void release() {
        const std::lock_guard hold(lock);
        let_go = true;
        changed.notify_all();
    }
};

// Dropping a Virus track's state never waits on its machine for long: a
// machine waiting for work is woken and freed at once; one hung inside its
// own processing is left to its thread, kept whole rather than freed under
// it, and freed by that thread once it comes back.
TEST(KestrinState, DroppingAHungMachineReturnsAndKeepsItWhole) {
    static constexpr kestrin::MachineOps OPS{StandIn::destroy, StandIn::select, StandIn::midi, StandIn::process};
    for (const bool hangs : {false, true}) {
        SCOPED_TRACE(hangs ? "hung machine" : "waiting machine");
        StandIn machine;
        machine.hangs = hangs;
        Track t("{}");
        t.state = std::make_unique<kestrin::KestrinState>(OPS, &machine, 48000);
        ASSERT_TRUE(dynamic_cast<kestrin::KestrinState*>(t.state.get())->running());
        external::BLOCK_HOST = hangs ? 1 : 0;  // live: the block waits half its length at most
        const auto played = t.play(512);
        external::BLOCK_HOST = 0;
        if (hangs) {
            machine.wait_until(&StandIn::inside);
        } else {
            EXPECT_NEAR(Track::rms(played, 0), 0.5f, 1e-6f) << "the machine's sound reached the block";
        }
        // (the guard only turns a teardown that never returns into a failure)
        auto dropped = std::async(std::launch::async, [&] { t.state.reset(); });
        const bool returned = dropped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "dropping the state waited on its machine";
        {
            const std::lock_guard hold(machine.lock);
            EXPECT_EQ(machine.freed, !hangs) << (hangs ? "freed while its thread is inside it" : "left unfreed");
        }
        machine.release();
        dropped.wait();
        machine.wait_until(&StandIn::freed);
    }
}

TEST(KestrinRom, ATiInstallerIsAKesTIrinThatPlays) {
    virustest::QuietLogs quiet;
    const auto installer = virustest::tiInstaller(0x600000);  // the size of an OS installer
    Folder f;
    const std::string rom = f.write("ti-installer.bin", installer);
    const auto r = kestrin::rom_info(rom);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const kestrin::RomInfo>>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<std::shared_ptr<const kestrin::RomInfo>>(r)->model, "TI");
    EXPECT_EQ(std::get<std::shared_ptr<const kestrin::RomInfo>>(r)->banks.size(), 4u);
    EXPECT_TRUE(kestrin::is_ti(rom));

    Track t(R"({"rom":")" + rom + "\"}");
    EXPECT_EQ(t.record.name(), "KesTIrin");
    t.events.push(midi::Ev{midi::NOTE_ON, 69, 100, 0, 0.0f, 0});
    EXPECT_GT(Track::rms(t.play(12288), 6144), 0.1f) << "its two DSPs play";
}

TEST(KestrinState, UnusableRomsStaySilent) {
    Folder f;
    const std::string junk = f.write("junk.bin", std::vector<uint8_t>(0x80000, 0x22));
    for (const std::string& s : {std::string(R"({"rom":""})"), R"({"rom":")" + junk + "\"}",
                                 R"({"rom":")" + test_rom() + R"(","edits":[[1]]})"}) {
        Track t(s);
        std::vector<float> l(256, 0.5f), r(256, 0.5f);
        t.events.push(midi::Ev{midi::NOTE_ON, 60, 100, 0, 0.0f, 0});
        t.state->process(t.record, {}, t.events, std::nullopt, {}, l.data(), r.data(), 256, 48000.0f, 120.0);
        EXPECT_EQ(l, std::vector<float>(256, 0.5f)) << s;
    }
}

// The emulator starts only at a usable host rate, and says so plainly.
TEST(KestrinState, UnusableHostRatesAreRefused) {
    for (const float rate : {0.0f, -48000.0f, std::nanf(""), INFINITY, 768001.0f, 1e9f, 3e9f}) {
        char err[128] = {};
        void* k = kestrin_create(test_rom().c_str(), err, sizeof err, rate);
        EXPECT_EQ(k, nullptr) << rate;
        if (k) kestrin_destroy(k);
        EXPECT_STREQ(err, "The sample rate is not usable") << rate;
    }
}

// The C interface: texts cut to the caller's buffer, refusals, the ROM
// browsing half and a machine's presets.
TEST(KestrinInterface, BuffersRefusalsBrowsingAndPresets) {
    virustest::QuietLogs quiet;
    Folder f;
    const std::string junk = f.write("junk.bin", std::vector<uint8_t>(0x80000, 0x33));
    const std::string message = "Not a Virus A, B, C or TI operating system ROM";
    struct Buffer {
        size_t size;
        std::string text;  // what the buffer holds afterwards, up to its NUL
        size_t untouched;  // the bytes past the NUL left as they were
    };
    for (const Buffer& b : {Buffer{sizeof(char[64]), message, 64 - message.size() - 1}, Buffer{8, "Not a V", 56},
                            Buffer{1, "", 63}}) {
        char err[64];
        std::memset(err, 'x', sizeof err);
        EXPECT_EQ(kestrin_create(junk.c_str(), err, b.size, 48000.0f), nullptr) << b.size;
        EXPECT_EQ(std::string(err), b.text) << b.size;
        EXPECT_EQ(size_t(std::count(err, err + sizeof err, 'x')), b.untouched) << b.size;
    }
    char err[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(kestrin_create(junk.c_str(), err, 0, 48000.0f), nullptr);
    EXPECT_EQ(std::string(err, 4), "xxxx") << "a buffer of size 0 is left alone";
    EXPECT_EQ(kestrin_create(junk.c_str(), nullptr, 64, 48000.0f), nullptr);
    EXPECT_EQ(kestrin_rom_open(junk.c_str()), nullptr);
    kestrin_destroy(nullptr);
    kestrin_rom_close(nullptr);

    struct Rom {
        std::string path, model;
        int banks;
    };
    Folder ti;
    // 512 singles of 512 bytes: four banks of 65,536 bytes.
    const std::string ti_path = ti.write("ti.bin", virustest::tiInstaller(0x600000, "vti.bin", "virus_fw_ti_listen"));
    for (const Rom& r : {Rom{test_rom(), "C", 8}, Rom{ti_path, "TI", 4}}) {
        void* rom = kestrin_rom_open(r.path.c_str());
        ASSERT_NE(rom, nullptr) << r.model;
        char model[3];
        kestrin_rom_model(rom, model, sizeof model);
        EXPECT_EQ(std::string(model), r.model.substr(0, 2));
        EXPECT_EQ(kestrin_rom_banks(rom), r.banks) << r.model;
        char name[32];
        EXPECT_EQ(kestrin_rom_single(rom, 1, 5, nullptr, name, sizeof name), 1) << "no preset buffer, still the name";
        EXPECT_EQ(std::string(name), "Test B005 ") << r.model;  // ten bytes, as stored
        unsigned char preset[256] = {};
        std::strcpy(name, "kept");
        EXPECT_EQ(kestrin_rom_single(rom, r.banks, 200, preset, name, sizeof name), 0) << r.model;
        EXPECT_EQ(std::string(name), "kept") << "a preset outside the ROM changes nothing";
        EXPECT_EQ(std::count(preset, preset + 256, 0), 256);
        kestrin_rom_close(rom);
    }

    char e[256] = {};
    void* k = kestrin_create(test_rom().c_str(), e, sizeof e, 48000.0f);
    ASSERT_NE(k, nullptr) << e;
    EXPECT_EQ(kestrin_select(k, 1, 5), 1);
    EXPECT_EQ(kestrin_select(k, 8, 0), 0) << "beyond the ROM's presets";
    EXPECT_EQ(kestrin_select(k, 0, -1), 0);
    float l = 0.25f, r = 0.75f;
    kestrin_process(k, &l, &r, 0, 0, 0.0f, 0.0);
    EXPECT_EQ(l, 0.25f) << "no frames, nothing written";
    EXPECT_EQ(r, 0.75f);
    kestrin_destroy(k);
}

TEST(KestrinState, ASavedProjectPlaysTheSameSoundAgain) {
    virustest::QuietLogs quiet;
    kestrin::install();
    model::Project p = model::Project::empty(48000);
    instrument::Instrument inst;
    inst.data.kind = "Kestrin";
    inst.data.settings = settings_of(settings(R"(,"bank":2,"program":0,"edits":[[40,16]],"gain_db":-3)"));
    const std::uint64_t t = p.add_instrument_track(inst);
    auto notes = std::make_shared<std::vector<midi::Note>>();
    notes->push_back(midi::Note{57, 100, 0, 30000});
    notes->push_back(midi::Note{64, 100, 30000, 18000});
    model::Clip c;
    c.id = p.take_id();
    c.start = 0;
    c.len = 48000;
    c.notes = notes;
    p.track(t)->insert(c, p.next_id);

    Folder f;
    const std::string file = (f.root / "virus.tdl").string();
    ASSERT_EQ(project_file::save(p, file), "");
    auto loaded = project_file::load(file);
    ASSERT_TRUE(loaded.project) << loaded.error;
    EXPECT_EQ(loaded.project->track(t)->instrument->data.settings, p.track(t)->instrument->data.settings);

    const auto a = engine::render_song(p).first;
    const auto b = engine::render_song(*loaded.project).first;
    ASSERT_EQ(a.size(), b.size());
    // Both play the two notes at the same pitch and level; the machine's own
    // timing moves the waves' phase, so the samples themselves may differ.
    auto segment = [](const std::vector<float>& v, std::size_t from, std::size_t to) {
        return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
    };
    for (const auto& [from, to, note] : {std::tuple{10000, 30000, 57}, std::tuple{35000, 48000, 64}}) {
        const auto sa = segment(a, std::size_t(from), std::size_t(to)), sb = segment(b, std::size_t(from), std::size_t(to));
        const double hz = 2.0 * note * 4096.0 / 16777216.0 * 46875.0;
        EXPECT_NEAR(frequency(sa, 48000.0), hz, hz * 0.005) << note;
        EXPECT_NEAR(frequency(sb, 48000.0), hz, hz * 0.005) << note;
        EXPECT_GT(Track::rms(sa, 0), 0.02f);
        EXPECT_NEAR(Track::rms(sb, 0), Track::rms(sa, 0), Track::rms(sa, 0) * 0.01f) << note;
    }
    // The edit's level (16 of 128) against the preset's own (32 of 128).
    auto plain = p;
    plain.track(t)->instrument->data.settings = settings_of(settings(R"(,"bank":2,"program":0,"gain_db":-3)"));
    const auto q = engine::render_song(plain).first;
    EXPECT_NEAR(Track::rms(segment(a, 10000, 30000), 0) / Track::rms(segment(q, 10000, 30000), 0), 0.5, 0.02);
}

}  // namespace kestrin_test
