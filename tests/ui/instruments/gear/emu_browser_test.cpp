// Choosing the patch of an emulated instrument: the step across banks (a
// table of cases), and the shared library bar and browser of the Virus
// editor over the test firmware's ROM and of a library emulator's over a
// patch list given to the checks; each pick one undo step that leaves no
// edits behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "../gui/harness.hpp"
#include "edit/emu_record.hpp"
#include "edit/values.hpp"
#include "emu_fake_checks.hpp"
#include "instruments/gear/patch_library.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/gear/user_patches.hpp"
#include "kestrin/record.hpp"
#include "null_app.hpp"
#include "quiet_logs.hpp"
#include "ui/instruments/gear/browser.hpp"
#include "ui/instruments/gear/checks.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/library.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "virus_rom.hpp"
#include "support/env.hpp"

namespace emu_browser {

// A Kestrin track on the ROM, with its edits as given (one of parameter 40
// by default), once the ROM's programs and its library have been read.
std::uint64_t add_kestrin(app::App& a, const std::filesystem::path& rom,
                          std::vector<kestrin::Edit> edits = {{40, 99}}, std::uint32_t program = 0) {
    instrument::Instrument inst;
    inst.data.kind = "Kestrin";
    kestrin::KestrinParams p;
    p.rom = rom.string();
    p.program = program;
    p.edits = std::move(edits);
    inst.data.settings = kestrin::to_value(p);
    a.add_instrument_track(std::move(inst));
    auto& c = ui::emu::checks();
    c.virus_roms.wait(rom.string());
    c.libraries.wait(ui::emu::library_key("Kestrin", rom.string()));
    return a.project.tracks.back().id;
}

// A test's own application (its logs kept quiet) with a ROM image written
// into its folder as virus.bin before the application starts.
struct RomApp {
    virustest::QuietLogs quiet;
    nullapp::Scope scope;
    std::filesystem::path rom;
    app::App a;
    explicit RomApp(const std::string& tag, const std::vector<std::uint8_t>& image = virustest::image())
        : scope(tag), rom(write(scope.dir / "virus.bin", image)), a(scope.quiet()) {}
    static std::filesystem::path write(std::filesystem::path path, const std::vector<std::uint8_t>& image) {
        virustest::write_file(path, image);
        return path;
    }
};

using gui::Vec2;

TEST(EmuBrowser, StepsWrapAcrossBanks) {
    using P = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        std::vector<std::size_t> counts;
        std::uint32_t bank, program;
        std::int64_t step;
        std::optional<P> to;
    };
    const std::vector<Case> cases = {
        {{3, 0, 2}, 0, 0, -1, P{2, 1}},  // back from the first: the last of the last bank
        {{3, 0, 2}, 0, 2, 1, P{2, 0}},   // an empty bank is passed over
        {{3, 0, 2}, 2, 1, 1, P{0, 0}},   // on from the last: the first
        {{3, 0, 2}, 9, 0, 1, P{0, 1}},   // a bank beyond the list counts from the end of all
        {{3, 0, 2}, 0, 1, 12, P{2, 0}},  // more than once round
        {{}, 0, 0, 1, std::nullopt},
        {{0, 0}, 0, 0, -1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::emu::step_patch(c.counts, c.bank, c.program, c.step), c.to)
            << c.bank << "/" << c.program << " by " << c.step;
}

using emu_fakes::tip_at;

// The first point of an editor's header row whose hover text is `text`:
// the middles of its controls, then a grid finer than the row's smallest
// key (each point costs two frames).
std::optional<Vec2> header_tip(harness::Harness& h, const std::string& text, const std::function<void(gui::Ui&)>& draw) {
    for (const Vec2 c : harness::control_points(h, draw, {{2, 4}, {1000, 80}}))
        if (tip_at(h, c, draw) == text) return c;
    for (float y = 4; y < 80; y += 8)
        for (float x = 2; x < 1000; x += 8)
            if (tip_at(h, {x, y}, draw) == text) return Vec2{x, y};
    return std::nullopt;
}

TEST(EmuBrowser, TheVirusPatchBarAndPatchesTabChooseRomPrograms) {
    RomApp r{"emu-browser"};
    app::App& a = r.a;
    const auto& rom = r.rom;
    const std::uint64_t track = add_kestrin(a, rom);
    auto& c = ui::emu::checks();
    // the process-wide lists may still hold an earlier run's user patches
    // (the folder's own list is read again only after two seconds)
    emu_lib::refresh("Kestrin");
    c.libraries.clear(ui::emu::read_library);
    c.user_patches.clear(ui::emu::read_user_patches);
    auto record = [&] { return *kestrin::read_params(a.project.track(track)->instrument->data.settings).params; };

    harness::Harness h;
    h.in.screen = {1280, 700};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); };
    const auto back = header_tip(h, "Previous patch", draw), on = header_tip(h, "Next patch", draw);
    ASSERT_TRUE(back && on) << "the patch bar in the header";
    const gui::Id page = device::key(track, "kestrin-page");
    const gui::Id filter = gui::Id::root().with("lib-filter").with(std::string_view("Kestrin"));

    // The first tab shown: TDL_KESTRINPAGE's, held to the last page, else
    // the patches; 3 is the Filters after the Patches, the Panel and the
    // Oscillators.
    for (auto [text, tab] : {std::pair{"3", 3}, std::pair{"9", 6}, std::pair{"x", 0}, std::pair{"+2", 2}}) {
        testenv::set("TDL_KESTRINPAGE", text, 1);
        harness::Harness fresh;
        fresh.in.screen = {1280, 700};
        fresh.frame(draw);
        EXPECT_EQ(fresh.ctx.data<std::uint8_t>(page), tab) << text;
    }
    testenv::unset("TDL_KESTRINPAGE");

    // REVERT, live while edited, gives the ROM patch back without the edits.
    const emu_fakes::BarKeys keys = emu_fakes::bar_keys(h, draw);
    ASSERT_TRUE(keys.revert && keys.edited) << "an edited patch can be reverted";
    const auto edited = a.revision;
    h.click(keys.revert->center(), draw);
    EXPECT_TRUE(record().edits.empty());
    EXPECT_EQ(record().program, 0u);
    EXPECT_EQ(a.revision, edited + 1) << "one undo step";
    EXPECT_FALSE(emu_fakes::bar_keys(h, draw).edited) << "nothing left to revert";
    // the bar steps through the browser's list, here every program of the ROM
    h.ctx.data<instrument_ui::LibFilter>(filter) = {"All", ""};
    const auto before = a.revision;
    h.click(*on, draw);
    EXPECT_EQ(record().program, 1u);
    EXPECT_TRUE(record().edits.empty()) << "a new patch leaves the edits behind";
    EXPECT_EQ(a.revision, before + 1) << "one undo step";
    h.click(*back, draw);
    h.click(*back, draw);
    EXPECT_EQ(record().bank, 5u) << "back from the first program: the last of the six banks";
    EXPECT_EQ(record().program, 127u);

    // The Patches tab, the first one, lists the ROM's programs under their
    // banks; with the category Bank C chosen, its first program comes first.
    EXPECT_EQ(h.ctx.data<std::uint8_t>(page), 0) << "opened on the patches";
    h.ctx.data<instrument_ui::LibFilter>(filter) = {"Bank C", ""};
    auto cells = emu_fakes::entry_cells(h, draw);
    ASSERT_FALSE(cells.empty()) << "the bank's programs";
    h.click(cells[0].center(), draw);
    EXPECT_EQ(record().bank, 2u);
    EXPECT_EQ(record().program, 0u);

    // A user patch comes first and brings its place and its edits, without
    // the parameters beyond the Virus's controllers, in order (a hand-edited
    // file may give them in any).
    emu_lib::UserPatch mine{"Mine", "Bass", "", 1, 2, {}, {{42, 7}, {40, 99}, {200, 5}}};
    const auto saved = emu_lib::save("Kestrin", mine);
    ASSERT_EQ(saved.index(), 0u);
    c.libraries.clear(ui::emu::read_library);
    c.user_patches.clear(ui::emu::read_user_patches);
    c.libraries.wait(ui::emu::library_key("Kestrin", rom.string()));
    c.user_patches.wait("Kestrin");
    h.ctx.data<instrument_ui::LibFilter>(filter) = {"All", ""};
    cells = emu_fakes::entry_cells(h, draw);
    ASSERT_FALSE(cells.empty());
    h.click(cells[0].center(), draw);
    EXPECT_EQ(record().user, std::get<0>(saved));
    EXPECT_EQ(record().bank, 1u);
    EXPECT_EQ(record().program, 2u);
    EXPECT_EQ(record().edits, (std::vector<kestrin::Edit>{{40, 99}, {42, 7}}));
    // the user patch as loaded is not edited: nothing to revert
    EXPECT_FALSE(emu_fakes::bar_keys(h, draw).edited) << "the user patch as saved";
    // the browser's close (Escape in its search) goes to the Panel
    h.key(gui::Key::Escape);
    h.frame(draw);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(page), 1) << "closed onto the Panel";

    // The bar's name (and BROWSE) opens the patches from any tab and closes
    // them onto the Panel (the Patches 0, the Panel 1, the Filters 3)
    for (const std::uint8_t from : {std::uint8_t(3), std::uint8_t(1)}) {
        h.ctx.data<std::uint8_t>(page) = from;
        const auto browse = header_tip(h, "Browse patches", draw);
        ASSERT_TRUE(browse) << "the patch bar's name";
        h.click(*browse, draw);
        EXPECT_EQ(h.ctx.data<std::uint8_t>(page), 0) << "the patches, from " << int(from);
        h.click(*browse, draw);
        EXPECT_EQ(h.ctx.data<std::uint8_t>(page), 1) << "the Panel, from " << int(from);
    }
    device::THEME = keep;
}

// A ROM program's name is taken without the blanks around it: a patch
// saved from it, under the name the save form starts from, keeps where it
// came from as the bank, the number and that name.
TEST(EmuBrowser, AVirusPatchSavedFromARomProgramNamesItWithoutItsBlanks) {
    virustest::QuietLogs quiet;
    nullapp::Scope scope{"emu-browser-blanks"};
    const auto rom = scope.dir / "virus.bin";
    std::vector<std::uint8_t> image = virustest::image();
    std::memcpy(&image[0x50000 + 240], "  Lead Pad", 10);  // bank A, program 0
    virustest::write_file(rom, image);
    app::App a(scope.quiet());
    const std::uint64_t track = add_kestrin(a, rom);
    auto& c = ui::emu::checks();
    c.user_patches.wait("Kestrin");
    auto record = [&] { return *kestrin::read_params(a.project.track(track)->instrument->data.settings).params; };

    harness::Harness h;
    h.in.screen = {1280, 700};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); };
    const emu_fakes::BarKeys keys = emu_fakes::bar_keys(h, draw);
    ASSERT_TRUE(keys.save) << "the patch bar offers SAVE";
    h.click(keys.save->center(), draw);
    // the form's name field, then Enter: the name as the form starts it
    const auto rows = harness::rects_where(h, [&] { h.frame(draw); }, [](const gui::Context::Interaction& i) {
        return std::fabs(i.rect.width() - 220) < 0.01f;
    });
    ASSERT_EQ(rows.size(), 2u) << "the save form's name and category";
    // the file is written on the checks' worker, which wakes the frame that
    // takes its outcome into the record: draw once per wake until it is in
    // (the count is shared with the wake, which a worker may still call
    // after the test)
    struct Wakes {
        std::mutex lock;
        std::condition_variable woke;
        std::uint64_t count = 0;
    };
    const auto wakes = std::make_shared<Wakes>();
    a.wake_frame = [wakes] {
        const std::lock_guard hold(wakes->lock);
        ++wakes->count;
        wakes->woke.notify_all();
    };
    h.click(rows.front().center(), draw);
    h.key(gui::Key::Enter);
    for (;;) {
        std::uint64_t seen = 0;
        {
            const std::lock_guard hold(wakes->lock);
            seen = wakes->count;
        }
        h.frame(draw);
        if (!record().user.empty()) break;
        std::unique_lock hold(wakes->lock);
        ASSERT_TRUE(wakes->woke.wait_for(hold, std::chrono::seconds(60), [&] { return wakes->count > seen; }))
            << "the save comes back from the worker";
    }
    a.wake_frame = {};
    const auto saved = emu_lib::find("Kestrin", record().user);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patch.name, "Lead Pad");
    EXPECT_EQ(saved->patch.from, "A000 Lead Pad");
    EXPECT_EQ(record().user, "u/Other/Lead Pad");
    device::THEME = keep;
}

// A program the ROM does not hold has no patch values: the parameter
// pages' dials and the panel's controls both start from the middle value
// 64, held to each parameter's range.
TEST(EmuBrowser, AVirusProgramBeyondTheRomStartsItsDialsFromTheMiddle) {
    RomApp r{"emu-browser-beyond"};
    app::App& a = r.a;
    const auto& rom = r.rom;
    const std::uint64_t track = add_kestrin(a, rom, {}, 200);

    harness::Harness h;
    h.in.screen = {1280, 700};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); };
    struct Case {
        const char* label;  // the dial's hover text starts with it
        std::uint8_t tab;
        const char* value;
    };
    const Case cases[] = {
        {"Pulse w.: ", 2, "64"},    // 0..127
        {"Semitone: ", 2, "+0 st"},  // 16..112
        {"Sync: ", 2, "On"},        // 0..1: 1
        {"Mode: ", 5, "Mono"},      // 0..1: 1
    };
    for (const Case& c : cases) {
        h.ctx.data<std::uint8_t>(device::key(track, "kestrin-page")) = c.tab;
        const auto at = harness::find_hover(h, c.label, draw, {{2, 60}, {1270, 690}}, {8, 8});
        ASSERT_TRUE(at) << "no " << c.label << "dial";
        EXPECT_EQ(h.out.tooltip.rfind(std::string(c.label) + c.value + "  \u00B7", 0), 0u) << h.out.tooltip;
    }
    device::THEME = keep;
}

// A parameter page narrower than its boxes wraps them to a second line, so
// every dial stays on the page.
TEST(EmuBrowser, AVirusParameterPageWrapsItsBoxesToItsWidth) {
    RomApp r{"emu-browser-wrap"};
    app::App& a = r.a;
    const auto& rom = r.rom;
    const std::uint64_t track = add_kestrin(a, rom);

    harness::Harness h;
    h.in.screen = {700, 900};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); };
    h.ctx.data<std::uint8_t>(device::key(track, "kestrin-page")) = 2;  // the Oscillators
    const gui::Rect page{{2, 60}, {698, 890}};
    const auto first = harness::find_hover(h, "Shape: ", draw, page, {8, 8});
    ASSERT_TRUE(first) << "the first box's first dial";
    // the third box (MIXER, 304 points) does not fit beside the first two
    const auto last = harness::find_hover(h, "Ring mod: ", draw, page, {8, 8});
    ASSERT_TRUE(last) << "the third box's last dial is on the page";
    EXPECT_GT(last->y, first->y + 100) << "on the second line";
    device::THEME = keep;
}

// A track whose edits were written out of order and with a parameter twice
// (a hand-edited project): its dials show the last value given for each
// parameter, and turning one keeps a single pair for it, in order.
TEST(EmuBrowser, AVirusTrackWithEditsOutOfOrderShowsAndKeepsOnePairEach) {
    RomApp r{"emu-browser-unsorted"};
    app::App& a = r.a;
    const auto& rom = r.rom;
    const std::uint64_t track = add_kestrin(a, rom, {{42, 10}, {40, 99}, {17, 5}, {40, 20}});
    auto record = [&] { return *kestrin::read_params(a.project.track(track)->instrument->data.settings).params; };

    harness::Harness h;
    h.in.screen = {1280, 700};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); };
    h.ctx.data<std::uint8_t>(device::key(track, "kestrin-page")) = 3;  // the Filters
    const gui::Rect page{{2, 2}, {1280, 700}};
    const auto reso = harness::find_hover(h, "Reso 1", draw, page, {4, 4});
    ASSERT_TRUE(reso) << "the Filters page's Reso 1 dial";
    EXPECT_EQ(h.out.tooltip.rfind("Reso 1: 10  \u00B7", 0), 0u) << h.out.tooltip;
    const auto cutoff = harness::find_hover(h, "Cutoff", draw, page, {4, 4});
    ASSERT_TRUE(cutoff) << "the Filters page's Cutoff dial";
    EXPECT_EQ(h.out.tooltip.rfind("Cutoff: 20  \u00B7", 0), 0u) << "the last value given: " << h.out.tooltip;

    h.drag(*cutoff, *cutoff + Vec2{0, -36}, draw, 6);
    const std::vector<kestrin::Edit> edits = record().edits;
    ASSERT_EQ(edits.size(), 3u) << "one pair a parameter";
    EXPECT_EQ(edits[0], (kestrin::Edit{17, 5}));
    EXPECT_EQ(edits[1].param, 40);
    EXPECT_GT(edits[1].value, 20) << "turned up from the value shown";
    EXPECT_EQ(edits[2], (kestrin::Edit{42, 10}));
    device::THEME = keep;
}

// A header row wider than the window wraps: the patch bar under the names,
// the level and Import ROM under the bar, so that every control of it is
// in the window; a wide window keeps them on one line. `import_tip` is
// Import ROM's hover text.
void expect_header_wraps(const std::function<void(gui::Ui&)>& draw, const std::string& import_tip) {
    struct Case {
        float width;
        bool one_line;
    };
    for (const Case c : {Case{1280, true}, Case{640, false}}) {
        SCOPED_TRACE(c.width);
        harness::Harness h;
        h.in.screen = {c.width, 700};
        for (int i = 0; i < 3; ++i) h.frame(draw);  // the widths of the frame before
        std::optional<Vec2> name, import;
        for (const Vec2 p : harness::control_points(h, draw, {{0, 0}, {c.width, 240}})) {
            const std::string tip = tip_at(h, p, draw);
            if (tip == "Browse patches" && !name) name = p;
            if (tip == import_tip && !import) import = p;
        }
        ASSERT_TRUE(name) << "the patch bar's name is in the window";
        ASSERT_TRUE(import) << "Import ROM\u2026 is in the window";
        if (c.one_line) EXPECT_LT(std::fabs(import->y - name->y), 20.0f) << "beside the bar";
        else EXPECT_GT(import->y, name->y + 20) << "under the bar";
    }
}

TEST(EmuBrowser, AVirusHeaderWrapsToFitItsWindow) {
    RomApp r{"emu-browser-narrow"};
    app::App& a = r.a;
    const std::uint64_t track = add_kestrin(a, r.rom);
    expect_header_wraps([&](gui::Ui& ui) { kestrin_ui::editor(a, ui, track); }, r.rom.string());
}

TEST(EmuBrowser, ALibraryEmulatorsHeaderWrapsToFitItsWindow) {
    nullapp::Scope scope{"emu-browser-gear-narrow"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a);
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0xF7}}}, {"Two", {}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = *gear::read_params(a.project.track(track)->instrument->data.settings).params;
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));
    c.libraries.wait(ui::emu::library_key("Tarn Fell 2x", p));
    expect_header_wraps([&](gui::Ui& ui) { gear_ui::editor(a, ui, track); }, p.rom);
}

TEST(EmuBrowser, ALibraryEmulatorsPatchBarStepsAndItsBrowserLoads) {
    nullapp::Scope scope{"emu-browser-gear"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a);
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };

    // The ROM is taken and two banks of two patches are read, without a library.
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0xF7}}}, {"Two", {}}}}, {"Factory", {{"Three", {}}, {"Four", {}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));
    c.libraries.wait(ui::emu::library_key("Tarn Fell 2x", p));

    harness::Harness h;
    h.in.screen = {1280, 700};
    const theme::Theme* keep = device::THEME;
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    // The first page: TDL_GEARPAGE's, held to the Panel for a kind without
    // a Parameters page, else the Panel.
    for (auto [text, page] : {std::pair{"0", 0}, std::pair{"+2", 1}, std::pair{"-1", 1}, std::pair{"256", 1},
                              std::pair{"x", 1}}) {
        testenv::set("TDL_GEARPAGE", text, 1);
        harness::Harness fresh;
        fresh.in.screen = {1280, 700};
        fresh.frame(draw);
        EXPECT_EQ(fresh.ctx.data<std::uint8_t>(device::key(track, "gear-page")), page) << text;
    }
    testenv::unset("TDL_GEARPAGE");
    h.frame(draw);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 1) << "the Panel without TDL_GEARPAGE";
    h.ctx.data<std::uint8_t>(device::key(track, "gear-page")) = 0;
    const auto back = header_tip(h, "Previous patch", draw), on = header_tip(h, "Next patch", draw);
    ASSERT_TRUE(back && on) << "the patch bar in the header";
    // the bar steps through the browser's list: at first the patch's own bank
    h.click(*back, draw);
    EXPECT_EQ(record().bank, 0u) << "back from the first patch of a bank: the last of that bank";
    EXPECT_EQ(record().program, 1u);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 0) << "the browser stays open";
    // with every patch listed, across the banks
    const gui::Id filter = gui::Id::root().with("lib-filter").with(std::string_view("Tarn Fell 2x"));
    h.ctx.data<instrument_ui::LibFilter>(filter) = {"All", ""};
    h.click(*on, draw);
    h.click(*on, draw);
    EXPECT_EQ(record().bank, 1u) << "on past a bank's last patch: the next bank's first";
    EXPECT_EQ(record().program, 1u);
    h.click(*on, draw);
    EXPECT_EQ(record().bank, 0u) << "on from the last: the first";
    EXPECT_EQ(record().program, 0u);

    // Banks of one name get labels of their own; a pick loads by that label.
    h.ctx.data<instrument_ui::LibFilter>(filter) = {"Factory (2)", ""};
    const auto cells = emu_fakes::entry_cells(h, draw);
    ASSERT_EQ(cells.size(), 2u) << "the Patches page lists the chosen bank's patches";
    h.click(cells[0].center(), draw);
    EXPECT_EQ(record().bank, 1u);
    EXPECT_EQ(record().program, 0u);
    EXPECT_TRUE(record().edits.empty());
    EXPECT_FALSE(record().base);
    // the browser's close (Escape in its search) goes to the Panel
    h.key(gui::Key::Escape);
    h.frame(draw);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 1) << "closed onto the Panel";

    // The bar's name (and BROWSE) opens the patches from the Panel, and closes them onto it
    const auto browse = header_tip(h, "Browse patches", draw);
    ASSERT_TRUE(browse) << "the patch bar's name";
    h.click(*browse, draw);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 0);
    h.click(*browse, draw);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 1) << "back on the Panel";

    // A kind with a Parameters page: the patches opened from there close onto the Panel too.
    json::Value quillon = a.project.track(track)->instrument->data.settings;
    app::set_member(quillon, "gear", app::json_text("Quillon"));
    app::set_emulator_settings(a.session, track, quillon, true);
    h.ctx.data<std::uint8_t>(device::key(track, "gear-page")) = 2;
    h.frame(draw);
    ASSERT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 2) << "the Parameters page";
    const auto browse_q = header_tip(h, "Browse patches", draw);
    ASSERT_TRUE(browse_q) << "the patch bar's name";
    h.click(*browse_q, draw);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 0);
    h.click(*browse_q, draw);
    EXPECT_EQ(h.ctx.data<std::uint8_t>(device::key(track, "gear-page")), 1) << "from the Parameters to the Panel";
    device::THEME = keep;
}

}  // namespace emu_browser
