// The emulators' file checks stay off the GUI thread: the answers' worker
// (a read forgotten while it runs is read again), the Virus editor drawn
// while its ROM check is held on a latch (the frame returns, no knobs until
// the answer is in, the frame woken when it arrives), and bank files added
// to a library emulator's track only once the worker has read them.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "../gui/harness.hpp"
#include "edit/values.hpp"
#include "gate.hpp"
#include "instruments/gear/record.hpp"
#include "kestrin/record.hpp"
#include "null_app.hpp"
#include "quiet_logs.hpp"
#include "ui/instruments/gear/checks.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "virus_rom.hpp"

namespace emu_checks {

using gui::Vec2;

// Gives the application's checks their own readers back when a test ends.
struct Restore {
    // Runs on every way out of a test, a failed ASSERT's early return included, so a reader that
    // captured a test's locals doesn't stay in the application's shared checks.
    ~Restore() {
        ui::emu::checks().virus_roms.clear(ui::emu::read_virus_rom);
        ui::emu::checks().banks.clear(ui::emu::read_banks);
    }
};

using tf::Gate;

TEST(EmuChecks, AReadForgottenWhileItRunsIsReadAgain) {
    std::atomic<int> version{1};
    Gate gate;
    ui::emu::Answers<int> answers([&](const std::string& key) {
        // Taken before the wait on purpose: the first read of "slow" carries 1 out of the gate
        // even though the version is 2 by then, which makes a stale answer recognisable.
        const int seen = version.load();
        if (key == "slow") gate.wait_here();
        return seen;
    });
    EXPECT_EQ(answers.find("slow"), nullptr) << "the first ask never waits";
    // Once the worker is inside the reader, the forget below is certain to meet a running read and
    // not one that has yet to start.
    gate.entered.get_future().wait();
    EXPECT_TRUE(answers.busy());
    version = 2;
    answers.forget("slow");  // the file changed under the read
    gate.open.count_down();
    EXPECT_EQ(*answers.wait("slow"), 2) << "the answer read before the change is not kept";
    // Both reads of "slow" passed the gate, the dropped one and its repeat; "fast" never goes
    // through it.
    EXPECT_EQ(gate.reads.load(), 2);
    EXPECT_EQ(*answers.wait("fast"), 2);
    EXPECT_EQ(*answers.find("slow"), 2);
    EXPECT_FALSE(answers.busy());
}

// Draws once with the pointer at the new place, moves the clock on by 2.0 so that the pointer
// counts as resting there, and draws again; the tooltip returned is the second frame's.
std::string hover_at(harness::Harness& h, Vec2 at, const std::function<void(gui::Ui&)>& draw) {
    h.move(at);
    h.frame(draw);
    h.in.time += 2.0;
    h.frame(draw);
    return h.out.tooltip;
}

TEST(EmuChecks, TheVirusEditorDrawsWhileItsRomIsCheckedAndShowsTheKnobsOnceItIsIn) {
    virustest::QuietLogs quiet;
    nullapp::Scope scope{"emu-checks"};
    const auto rom = scope.dir / "virus.bin";
    virustest::write_file(rom, virustest::image());
    app::App a(scope.quiet());
    instrument::Instrument inst;
    inst.data.kind = "Kestrin";
    kestrin::KestrinParams p;
    p.rom = rom.string();
    inst.data.settings = kestrin::to_value(p);
    a.add_instrument_track(std::move(inst));
    const std::uint64_t track = a.project.tracks.back().id;

    auto& answers = ui::emu::checks().virus_roms;
    // Held by pointer because a latch can't be closed again: the second half of the test puts a
    // new gate here, and the reader, which captures the pointer by reference, then waits on that
    // one.
    auto gate = std::make_unique<Gate>();
    // Declared after the gate, so it is destroyed first and the reader that uses the gate is
    // replaced while the gate still exists.
    const Restore restore;
    answers.clear([&](const std::string& path) {
        gate->wait_here();
        return ui::emu::read_virus_rom(path);
    });
    auto woken = std::make_shared<std::promise<void>>();
    std::atomic<int> wakes{0};
    a.wake_frame = [&wakes, woken] {
        // A promise takes a value once and throws on a second try, so only the first wake sets it;
        // later ones are just counted.
        if (wakes.fetch_add(1) == 0) woken->set_value();
    };

    harness::Harness h;
    h.in.screen = {1280, 700};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); };
    h.ctx.data<std::uint8_t>(device::key(track, "kestrin-page")) = 2;  // the Oscillators
    h.frame(draw);  // returns although the check waits
    // With the worker held inside the reader, the check can't finish, so the busy test and the
    // hover search below don't race with it.
    gate->entered.get_future().wait();
    EXPECT_TRUE(answers.busy());
    const auto button = harness::find_hover(h, rom.string(), draw, {{2, 2}, {1000, 60}}, {6, 6});
    ASSERT_TRUE(button) << "the header is drawn while the ROM is checked";
    EXPECT_EQ(wakes.load(), 0);

    gate->open.count_down();
    woken->get_future().wait();  // the worker wakes the frame
    const auto knob = harness::find_hover(h, "Shape", draw, {{2, 2}, {400, 260}}, {6, 6});
    ASSERT_TRUE(knob) << "the Oscillators page's first knob once the ROM is in";

    // the file was written anew: checked again, and no knob meanwhile
    gate = std::make_unique<Gate>();
    // The new gate has to be in place first, or the repeated read could slip through the old one,
    // which is already open.
    ui::emu::forget_rom(rom.string());
    EXPECT_EQ(hover_at(h, *knob, draw).rfind("Shape", 0), std::string::npos) << "no knob while the ROM is checked";
    gate->entered.get_future().wait();
    gate->open.count_down();
    // Waits on the answer itself, as the wake promise was used up by the first check.
    answers.wait(rom.string());
    EXPECT_EQ(hover_at(h, *knob, draw).rfind("Shape", 0), 0u);

    // The callback refers to the local counter, which is destroyed before the application is.
    a.wake_frame = {};
    device::THEME = keep;
}

TEST(EmuChecks, BankFilesJoinTheTrackOnlyOnceTheyHaveBeenRead) {
    nullapp::Scope scope{"emu-checks-banks"};
    app::App a(scope.quiet());
    instrument::Instrument inst;
    inst.data.kind = "Gear";
    inst.data.settings = json::Value::object();
    app::set_member(inst.data.settings, "gear", app::json_text("Tarnfell"));
    a.add_instrument_track(std::move(inst));
    const std::uint64_t track = a.project.tracks.back().id;
    // Parses the track's settings afresh on each call, so it shows what is stored at that moment.
    auto files = [&] { return gear::read_params(a.project.track(track)->instrument->data.settings).params->files; };

    auto& banks = ui::emu::checks().banks;
    Gate gate;
    const Restore restore;
    // Stands in for reading real files: a key containing "empty" counts 0 patches, any other 2, so
    // neither path has to exist.
    banks.clear([&](const std::string& key) -> std::size_t {
        gate.wait_here();
        return key.find("empty") == std::string::npos ? 2 : 0;
    });
    // These lists are shared by the whole application, so leftovers from another test would upset
    // the exact comparisons below.
    ui::emu::bank_adds().clear();
    ui::emu::messages().clear();
    const auto edits = a.revision;
    ui::emu::take_banks(a, track, static_cast<std::uint8_t>(gear::Gear::Tarnfell), {"/banks/factory.syx", "/banks/empty.syx"});
    EXPECT_EQ(a.status, "Reading the bank files\u2026");
    EXPECT_FALSE(ui::emu::settle_banks(a)) << "nothing is applied while a file is read";
    EXPECT_EQ(a.revision, edits);
    EXPECT_TRUE(files().empty());

    gate.entered.get_future().wait();
    gate.open.count_down();
    // Both answers must be in before settling: the 2 for factory.syx puts it on the track, the 0
    // for empty.syx turns into a message, and the two together raise the revision by one.
    banks.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), "/banks/factory.syx"));
    banks.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), "/banks/empty.syx"));
    EXPECT_TRUE(ui::emu::settle_banks(a));
    EXPECT_EQ(files(), std::vector<std::string>{"/banks/factory.syx"});
    EXPECT_EQ(a.revision, edits + 1) << "one undo step";
    EXPECT_EQ(ui::emu::messages(), (std::vector<ui::emu::Message>{{"Tarn Fell 2x", "empty.syx has no Clavia Nord Lead 2x patches in it."}}))
        << "a message box titled with the emulator's name";
    EXPECT_NE(a.status, "empty.syx has no Clavia Nord Lead 2x patches in it.");
    ui::emu::messages().clear();
    EXPECT_TRUE(ui::emu::bank_adds().empty());
}

}  // namespace emu_checks
