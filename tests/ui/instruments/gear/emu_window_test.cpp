// The Import ROM window under the pointer, with our own file chooser and
// with files dropped on the application: the owner's box gates everything,
// the Virus test firmware's image is installed, made the default and given
// to the Virus track that opened the window (one undo step), a file that is
// no ROM leaves a red sentence and changes nothing; a new Virus track starts
// with the ROM the settings remember. Driven frame by frame as the shell drives the toolkit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kestrin/record.hpp"
#include "kestrin/state.hpp"
#include "null_app.hpp"
#include "quiet_logs.hpp"
#include "platform/dialogs/portal.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "virus_rom.hpp"
#include "support/env.hpp"

namespace fs = std::filesystem;
namespace emu_window {

// Each test builds a Screen, which pairs a quiet application in its own scratch directory with the
// window code's shared state, reached through ui::emu::window(), running() and bank_chooser(). A
// test opens the window or the chooser, then pushes frames through click(), type_into() or
// frame(). An import runs as a job beside those frames, so its outcome is read after settle() or a
// loop of frames. That state outlives a single test, so the destructor empties it while the
// application still exists.
struct Screen : screen::Rig {
    nullapp::Scope scope{"emu-window"};
    // Declared after scope, so it is destroyed first and the scratch directory outlives the
    // application.
    std::unique_ptr<app::App> a;
    gui::Context ctx;
    std::vector<gui::Drop> drops;
    virustest::QuietLogs quiet;

    Screen() {
        a = std::make_unique<app::App>(scope.quiet());
        // Sends installed ROMs into the scratch directory, which is what lets installed() count
        // them and the tests spell out their full paths. The folder is not created here.
        testenv::set("TDL_ROM_DIR", (scope.dir / "roms").c_str(), 1);
    }
    // The body runs before the members are destroyed, so the window, the running imports and the
    // bank chooser are gone before the application they work on. Without this the next test would
    // start with this one's window.
    ~Screen() {
        ui::emu::window().reset();
        ui::emu::running().clear();
        ui::emu::bank_chooser().reset();
        testenv::unset("TDL_ROM_DIR");
    }
    // Draws one frame in the order the toolkit needs: input, new frame, drops, window, end,
    // render. The keys go down before the frame and come up after it, so a key is held for exactly
    // one frame.
    void frame(const std::string& typed = {}, std::vector<int> keys = {}) {
        gui::Input in = input();
        in.screen = {1280, 900};
        keys_down(typed, keys);
        kit.new_frame(in, 1.0 / 60);
        ctx.begin_frame(in);
        // Drops stay queued until take_drops says it has taken them, so an empty list afterwards
        // proves that the window claimed the files.
        if (ui::emu::take_drops(*a, drops)) drops.clear();
        ui::emu::draw(*a, ctx, kit, TH);
        ctx.end_frame();
        kit.render();
        keys_up(keys);
    }
    void click(const std::string& label) {
        click_label(label, [&] { frame(); });
    }
    void type_into(const std::string& field, const std::string& text) {
        Rig::type_into(field, text, [&](const std::string& typed, std::vector<int> keys) { frame(typed, keys); });
    }
    // Frames until the import under way has come back.
    void settle() {
        // Waits up to 4000 rounds of 5 ms, about 20 seconds plus drawing time. It draws after each
        // sleep because the window picks up the finished job in a frame, and it stops early if the
        // window closes.
        for (int i = 0; i < 4000 && ui::emu::window() && ui::emu::window()->job; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            frame();
        }
        // A failed ASSERT leaves settle() but not the test that called it, which is why callers
        // assert on the result again before reading it.
        ASSERT_TRUE(ui::emu::window());
        ASSERT_FALSE(ui::emu::window()->job) << "the import never came back";
    }
    // Adds a track with an empty settings object, so it starts with no ROM, and returns its id.
    // The new track is taken to be the last in the project.
    std::uint64_t virus_track() {
        instrument::Instrument inst;
        inst.data.kind = "Kestrin";
        inst.data.settings = json::Value::object();
        a->add_instrument_track(std::move(inst));
        return a->project.tracks.back().id;
    }
    std::string track_rom(std::uint64_t id) {
        const auto r = kestrin::read_params(a->project.track(id)->instrument->data.settings);
        // Settings that cannot be read give a word instead of an empty string, so a check for "no
        // ROM" cannot pass because of a failed read. The id must belong to an instrument track.
        return r.params ? r.params->rom : "unreadable";
    }
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Source files live in "in", apart from "roms", so installed() never counts them.
        const fs::path p = scope.dir / "in" / name;
        virustest::write_file(p, bytes);
        return p;
    }
    std::size_t installed() {
        std::size_t n = 0;
        std::error_code ec;
        // The folder may not exist before the first import, and the iterator would throw on a
        // missing one; the count is then 0. The walk is recursive because a ROM lands in a
        // subfolder, as in roms/Kestrin/virus.bin.
        if (fs::exists(scope.dir / "roms", ec))
            for (const auto& e : fs::recursive_directory_iterator(scope.dir / "roms"))
                if (e.is_regular_file()) ++n;
        return n;
    }
};

TEST(EmuWindow, TheOwnersBoxGatesTheImportAndAGoodRomReachesTheTrackAsOneUndoStep) {
    Screen s;
    const std::uint64_t track = s.virus_track();
    const fs::path rom = s.write("virus.bin", virustest::image());
    s.a->settings.rom_ack = false;
    ui::emu::open(track, rom_import::Target::Kestrin);

    // unticked: the drop is discarded, "Choose file…" does nothing
    s.drops.push_back({{rom.string()}, {300, 300}});
    s.frame();
    EXPECT_TRUE(s.drops.empty()) << "the open window takes the drop";
    s.click("Choose file\u2026");
    s.frame();
    EXPECT_FALSE(ui::emu::window()->result);
    EXPECT_FALSE(ui::emu::window()->chooser) << "no chooser while the box is unticked";
    EXPECT_EQ(s.installed(), 0u);

    // ticked: the file through our chooser
    s.click("rom-ack");
    EXPECT_TRUE(s.a->settings.rom_ack);
    // Read after the box is ticked, so the difference checked below covers the import alone.
    const auto edits = s.a->revision;
    s.click("Choose file\u2026");
    ASSERT_TRUE(ui::emu::window()->chooser);
    EXPECT_EQ(ui::emu::window()->chooser->request.title, "Choose your Access Virus A, B, C and TI firmware");
    // The folder's path goes into the name field to bring the chooser there; the file is then
    // picked from its list.
    s.type_into("fc-name", (s.scope.dir / "in").string());
    s.click("virus.bin");
    s.click("Import");
    s.settle();
    ASSERT_TRUE(ui::emu::window()->result);
    const auto lines = ui::emu::result_lines(*ui::emu::window()->result);
    ASSERT_EQ(lines.size(), 2u) << lines[0];
    EXPECT_EQ(lines[0],
              "\u2713 Installed. The emulator reads it (Access Virus C), but this exact version is not in the app's list of "
              "known firmware.");
    // The installed path is the ROM folder, then the emulator's name, then the file's own name.
    const std::string installed = (s.scope.dir / "roms" / "Kestrin" / "virus.bin").string();
    EXPECT_EQ(lines[1], installed);
    EXPECT_EQ(s.a->settings.kestrin_rom, installed);
    EXPECT_EQ(s.track_rom(track), installed);
    EXPECT_EQ(s.a->revision, edits + 1) << "one undo step";
    s.a->session.undo();
    // A single undo has to empty the track's ROM again, which it would not do if the import had
    // been stored as several edits.
    EXPECT_EQ(s.track_rom(track), "");
}

TEST(EmuWindow, AClickOnTheOwnersSentenceTicksItsBox) {
    Screen s;
    s.a->settings.rom_ack = false;
    ui::emu::open(std::nullopt, rom_import::Target::Pelloria);
    s.frame();
    s.frame();
    const auto box = s.find("rom-ack");
    ASSERT_TRUE(box);
    // well inside the sentence beside the box, as a musician clicks it
    for (const bool ticked : {true, false}) {
        // The point comes from the box's first position, 160 to its right at the same height. The
        // second click can reuse it because the window is checked not to have moved: the first
        // click ticks the box, the second unticks it.
        s.pointer = {box->x + 160, box->y};
        s.press([&] { s.frame(); });
        EXPECT_EQ(s.a->settings.rom_ack, ticked);
        const auto now = s.find("rom-ack");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->x, box->x) << "the click moved the window instead";
        EXPECT_EQ(now->y, box->y) << "the click moved the window instead";
    }
}

TEST(EmuWindow, DroppedFilesThatAreNoRomLeaveTheSentenceAndChangeNothing) {
    Screen s;
    const std::uint64_t track = s.virus_track();
    s.a->settings.rom_ack = true;
    ui::emu::open(track, rom_import::Target::Kestrin);
    const auto edits = s.a->revision;
    // A null line means that the exact wording is left open and just the leading cross is checked.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* line;
    };
    // 16383 bytes are refused for their size with a fixed sentence; 70000 letters are long enough
    // to get past that and must be refused for another reason.
    const std::vector<Case> cases{
        {"short.bin", std::vector<std::uint8_t>(16383, 7), "\u2717 That file is far too small to be a synth's firmware."},
        {"notes.txt", std::vector<std::uint8_t>(70000, 'a'), nullptr},
    };
    for (const auto& c : cases) {
        const fs::path p = s.write(c.name, c.bytes);
        s.drops.push_back({{p.string()}, {300, 300}});
        s.frame();
        s.settle();
        ASSERT_TRUE(ui::emu::window()->result) << c.name;
        // The result holds either a string, which is the refusal, or the details of an installed
        // ROM.
        const auto* error = std::get_if<std::string>(&*ui::emu::window()->result);
        ASSERT_TRUE(error) << c.name << " was taken for a ROM";
        const std::string line = ui::emu::result_lines(*ui::emu::window()->result)[0];
        if (c.line) {
            EXPECT_EQ(line, c.line);
        } else {
            // rfind with position 0 can match only at the start, so this asks whether the line
            // begins with the cross.
            EXPECT_EQ(line.rfind("\u2717 ", 0), 0u) << line;
        }
        EXPECT_FALSE(error->empty());
    }
    EXPECT_EQ(s.installed(), 0u);
    EXPECT_EQ(s.track_rom(track), "");
    EXPECT_EQ(s.a->settings.kestrin_rom, "");
    EXPECT_EQ(s.a->revision, edits);
}

// The window closed while its import runs: the ROM installed is still made
// the default and given to the track, and no window shows the outcome.
TEST(EmuWindow, AnImportEndingAfterItsWindowClosedIsStillApplied) {
    Screen s;
    const std::uint64_t track = s.virus_track();
    const fs::path rom = s.write("virus.bin", virustest::image());
    s.a->settings.rom_ack = true;
    ui::emu::open(track, rom_import::Target::Kestrin);
    // Started directly, without pointer or frames, so that the window can be closed before any
    // frame has a chance to collect the result.
    ASSERT_TRUE(ui::emu::start(*s.a, {rom.string()}));
    ui::emu::window().reset();
    // settle() will not do here, as it requires an open window, so the wait watches the list of
    // running imports instead. Frames go on being drawn with no window, and the outcome has to be
    // applied all the same.
    for (int i = 0; i < 4000 && !ui::emu::running().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        s.frame();
    }
    ASSERT_TRUE(ui::emu::running().empty()) << "the import never came back";
    const std::string installed = (s.scope.dir / "roms" / "Kestrin" / "virus.bin").string();
    EXPECT_EQ(s.a->settings.kestrin_rom, installed);
    EXPECT_EQ(s.track_rom(track), installed);
    EXPECT_FALSE(ui::emu::window());
}

TEST(EmuWindow, ANewVirusTrackStartsWithTheRomTheSettingsRemember) {
    Screen s;
    kestrin::install();  // the Virus's search of the user's folders
    ui::emu::remember_roms(*s.a);
    const fs::path rom = s.write("mine.bin", virustest::image());
    // This file exists and can be read but is no ROM, so a remembered path has to be judged by its
    // content and not by its presence.
    const fs::path junk = s.write("junk.bin", std::vector<std::uint8_t>(70000, 3));
    // Just the path for now. The file is written further down, so the first checks run while the
    // search has nothing to find.
    const fs::path in_folder = s.scope.dir / "Music/Tundrel Studio Pro/Kestrin/roms/found.bin";
    const auto* kestrin = app::instrument_kind("Kestrin");
    const auto* kestirin = app::instrument_kind("KesTIrin");
    ASSERT_TRUE(kestrin && kestirin);
    // Adds a fresh track for each check and reads its ROM at once, so the answer reflects the
    // settings and folders of that moment.
    auto added = [&](const app::KindEntry& k) { return s.track_rom(s.a->session.add_kind(k)); };

    s.a->settings.kestrin_rom = rom.string();
    EXPECT_EQ(added(*kestrin), rom.string()) << "the remembered ROM";
    EXPECT_EQ(added(*kestirin), "") << "an A, B or C ROM is no TI's";

    // a remembered ROM that is no longer usable: the folders', then remembered
    s.a->settings.kestrin_rom = junk.string();
    virustest::write_file(in_folder, virustest::image());
    EXPECT_EQ(added(*kestrin), in_folder.string());
    EXPECT_EQ(s.a->settings.kestrin_rom, in_folder.string());
    // The remembered file is a real ROM of the other family. It is refused for this kind, but the
    // setting must survive because the search offers no replacement.
    s.a->settings.kestirin_rom = rom.string();
    EXPECT_EQ(added(*kestirin), "");
    EXPECT_EQ(s.a->settings.kestirin_rom, rom.string()) << "nothing found: nothing remembered";

    // a ROM of the other family sorting first in a folder does not end the search
    const fs::path ti_folder = s.scope.dir / "Music/Tundrel Studio Pro/KesTIrin/roms";
    virustest::write_file(ti_folder / "a.bin", virustest::image());
    virustest::write_file(ti_folder / "b.bin", virustest::tiInstaller(0x600000));
    virustest::write_file(in_folder.parent_path() / "a.bin", virustest::tiInstaller(0x600000));
    // An unusable remembered ROM forces the search. In this folder a.bin is of the wrong family
    // and b.bin of the right one, so stopping at the first file would give nothing.
    s.a->settings.kestirin_rom = junk.string();
    EXPECT_EQ(added(*kestirin), (ti_folder / "b.bin").string()) << "the TI ROM after an A, B or C one";
    EXPECT_EQ(s.a->settings.kestirin_rom, (ti_folder / "b.bin").string());
    // Set to junk again because the earlier search stored found.bin here, and a usable remembered
    // ROM would be taken without looking in the folder.
    s.a->settings.kestrin_rom = junk.string();
    EXPECT_EQ(added(*kestrin), in_folder.string()) << "the A, B or C ROM after a TI one";
    EXPECT_EQ(s.a->settings.kestrin_rom, in_folder.string());
}

// "Choose file…" and "Add bank…" ask the desktop's chooser for the files
// (our own where it is not asked): its title, one filter of both cases of
// each extension, and several files only where the firmware comes in parts.
TEST(EmuWindow, TheFileChoosersAskTheDesktopForTheirFiles) {
    using T = rom_import::Target;
    Screen s;
    s.a->settings.rom_ack = true;
    const std::vector<std::string> rom_patterns{"*.bin", "*.BIN", "*.mid", "*.MID", "*.rom", "*.ROM"};
    struct Case {
        T target;
        const char* title;
        bool many;
    };
    for (const Case& c : {Case{T::Quillon, "Choose your Waldorf microQ firmware", false},
                          Case{T::Kd7521, "Choose your Roland JP-8000 / JP-8080 firmware", true},
                          Case{T::Pelloria, "Choose your Waldorf Microwave II / XT firmware", true},
                          Case{T::Starwell, "Choose your Novation Zorerodov II firmware", false}}) {
        SCOPED_TRACE(c.title);
        ui::emu::open(std::nullopt, c.target);
        s.frame();
        s.click("Choose file\u2026");
        ASSERT_TRUE(ui::emu::window()->chooser);
        EXPECT_TRUE(ui::emu::window()->chooser->own) << "tests use our own chooser at once";
        // The chooser on screen is our own, so the request is converted by hand to see what the
        // desktop would have been asked.
        const auto q = ui::dialogs::portal_request(ui::emu::window()->chooser->request);
        EXPECT_EQ(q.title, c.title);
        EXPECT_EQ(q.multiple, c.many);
        ASSERT_EQ(q.filters.size(), 1u);
        EXPECT_EQ(q.filters[0].name, "ROM or OS update");
        EXPECT_EQ(q.filters[0].patterns, rom_patterns);
        // Closes the window together with its chooser, so the next target starts with neither.
        ui::emu::window().reset();
    }
    ui::emu::bank_chooser().reset();
    ui::emu::add_banks(7, static_cast<std::uint8_t>(gear::Gear::Tarnfell));
    ASSERT_TRUE(ui::emu::bank_chooser());
    EXPECT_EQ(ui::emu::bank_chooser()->track, 7u);
    // Asking for another track and another emulator while a chooser is open is ignored; the title
    // checked below still belongs to the first request.
    ui::emu::add_banks(8, static_cast<std::uint8_t>(gear::Gear::Quillon));
    EXPECT_EQ(ui::emu::bank_chooser()->track, 7u) << "one chooser at a time";
    const auto q = ui::dialogs::portal_request(ui::emu::bank_chooser()->chooser.request);
    EXPECT_EQ(q.title, "Add Tarn Fell 2x bank files");
    EXPECT_TRUE(q.multiple);
    ASSERT_EQ(q.filters.size(), 1u);
    EXPECT_EQ(q.filters[0].name, "Bank");
    EXPECT_EQ(q.filters[0].patterns, (std::vector<std::string>{"*.syx", "*.SYX", "*.mid", "*.MID"}));
}

// The start-up switch opens the window for the emulator it names, for no
// track; a value that names none leaves things as they are.
TEST(EmuWindow, TheStartUpSwitchOpensTheWindowForTheNamedEmulator) {
    using T = rom_import::Target;
    const std::vector<std::pair<const char*, T>> named{
        {"quillon", T::Quillon},   {"tarnfell", T::Tarnfell}, {"kd7521", T::Kd7521},   {"pelloria", T::Pelloria},
        {"starwell", T::Starwell}, {"kestrin", T::Kestrin},   {"kestirin", T::Kestirin},
    };
    Screen s;
    for (const auto& [name, target] : named) {
        // Cleared for each name, so a window left from the previous one cannot satisfy the checks.
        ui::emu::window().reset();
        ui::emu::open_scripted(name);
        ASSERT_TRUE(ui::emu::window()) << name;
        EXPECT_EQ(ui::emu::window()->target, target) << name;
        EXPECT_FALSE(ui::emu::window()->track) << name;
        s.frame();
        EXPECT_TRUE(ui::emu::window()) << name << ": the window stays open while nothing is clicked";
    }
    // Opened for a known target first, so an ignored value shows as a target that has not changed.
    ui::emu::open(std::nullopt, T::Starwell);
    // Names must match exactly: a capital letter or a trailing space is enough to be ignored, and
    // so is a null pointer. The list's type is written out because nullptr beside string literals
    // would leave it impossible to deduce.
    for (const char* other : std::initializer_list<const char*>{"", "Kestrin", "virus", "kestrin ", nullptr}) {
        ui::emu::open_scripted(other);
        ASSERT_TRUE(ui::emu::window());
        EXPECT_EQ(ui::emu::window()->target, T::Starwell) << (other ? other : "unset");
    }
    // The loop above had a window open; this covers the other state, where an unknown name must
    // not open one.
    ui::emu::window().reset();
    ui::emu::open_scripted("pizza");
    EXPECT_FALSE(ui::emu::window());
}

}  // namespace emu_window
