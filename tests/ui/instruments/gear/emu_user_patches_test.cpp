// The user's own patches of an emulated instrument, through the headless
// harness: a library emulator's editor saving the patch from its patch
// bar, renaming it from its browser and following both in the record, the
// files written and renamed on the checks' worker, with the patch not
// marked edited while the user patches are read; and the header's level,
// dragged or typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "../gui/harness.hpp"
#include "edit/emu_record.hpp"
#include "edit/values.hpp"
#include "emu_fake_checks.hpp"
#include "instruments/gear/patch_library.hpp"
#include "instruments/gear/record.hpp"
#include "instruments/gear/user_patches.hpp"
#include "null_app.hpp"
#include "ui/instruments/gear/checks.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/instruments/library.hpp"
#include "ui/kit/device.hpp"
#include "wait_for.hpp"

namespace emu_user_patches {

namespace fs = std::filesystem;
using gui::Vec2;

using emu_fakes::tip_at;

void right_click(harness::Harness& h, Vec2 at, const std::function<void(gui::Ui&)>& draw) {
    h.move(at);
    h.frame(draw);
    h.in.down[1] = true;
    h.frame(draw);
    h.in.down[1] = false;
    h.frame(draw);
}

void type_enter(harness::Harness& h, const std::string& text, const std::function<void(gui::Ui&)>& draw) {
    h.type(text);
    h.frame(draw);
    h.key(gui::Key::Enter);
    h.frame(draw);
}

TEST(EmuUserPatches, AnEditorSavesAndRenamesOnTheWorkerAndTheRecordFollows) {
    nullapp::Scope scope{"emu-user-patches"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a, {{74, 90}});
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };

    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0x33, 0xF7}}}, {"Two", {}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));

    harness::Harness h;
    h.in.screen = {1280, 700};
    h.ctx.data<std::uint8_t>(device::key(track, "gear-page")) = 0;  // the Patches page
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    auto settle = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            h.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(settle([&] { return c.libraries.find(ui::emu::library_key("Tarn Fell 2x", p)) != nullptr; }));

    ASSERT_TRUE(emu_fakes::bar_keys(h, draw).save) << "the patch bar offers SAVE";
    // the turned knob marks the factory program edited: the bar's REVERT takes clicks
    const auto revert_shown = [&] { return emu_fakes::bar_keys(h, draw).edited; };
    EXPECT_TRUE(revert_shown());
    const auto before = a.revision;
    // the form starts on the first category offered: a factory bank is none of them
    emu_fakes::save_as(h, draw, "Warm Lead");
    ASSERT_TRUE(settle([&] { return !record().user.empty(); })) << "the save comes back from the worker";
    // saved with that knob, the user patch in use is not edited
    EXPECT_TRUE(settle([&] { return !revert_shown(); })) << "the saved patch shows as not edited";
    EXPECT_EQ(record().user, "u/Bass/Warm Lead");
    EXPECT_EQ(a.revision, before + 1) << "one undo step";
    ASSERT_TRUE(record().base);
    EXPECT_EQ(record().base->name, "Warm Lead");
    EXPECT_EQ(record().base->sysex, (std::vector<std::vector<std::uint8_t>>{{0xF0, 0x33, 0xF7}}));
    EXPECT_EQ(record().edits.size(), 1u) << "the turned knob stays";
    const fs::path file = scope.dir / "Music/Tundrel Studio Pro/Presets/Tarn Fell 2x/Bass/Warm Lead.json";
    ASSERT_TRUE(fs::exists(file));
    const auto saved = emu_lib::find("Tarn Fell 2x", "u/Bass/Warm Lead");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patch.from, "Factory 001 One");
    EXPECT_EQ(saved->patch.edits, record().edits);

    // the browser lists it now, first; a factory program has no menu, and
    // renamed from its own menu, the record follows
    const auto name_fields = [&] {
        return harness::rects_where(h, [&] { h.frame(draw); }, [](const gui::Context::Interaction& i) {
            return std::fabs(i.rect.width() - 180) < 0.01f;
        });
    };
    std::vector<gui::Rect> cells;
    ASSERT_TRUE(settle([&] {
        h.ctx.data<instrument_ui::LibFilter>(gui::Id::root().with("lib-filter").with(std::string_view("Tarn Fell 2x"))) = {"All", ""};
        cells = emu_fakes::entry_cells(h, draw);
        return cells.size() == 3;
    })) << "the saved patch is listed with the two programs";
    right_click(h, cells[1].center(), draw);
    EXPECT_TRUE(name_fields().empty()) << "a factory program has no menu";
    right_click(h, cells[0].center(), draw);
    ASSERT_EQ(name_fields().size(), 1u) << "the saved patch's menu with its name";
    // the name just opened takes what is typed, in place of the name
    type_enter(h, "Warmer Lead", draw);
    ASSERT_TRUE(settle([&] { return record().user == "u/Bass/Warmer Lead"; })) << record().user;
    EXPECT_EQ(record().base->name, "Warmer Lead");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(file.parent_path() / "Warmer Lead.json"));
}

// A save or a rename that cannot be made says why in a message box titled
// with the emulator's name, not on the status line, and leaves the record
// as it was.
TEST(EmuUserPatches, AFailedSaveOrRenameSaysSoInAMessageBox) {
    nullapp::Scope scope{"emu-user-patches-boxes"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a, {{74, 90}});
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0x33, 0xF7}}}, {"Two", {}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));
    ui::emu::messages().clear();

    harness::Harness h;
    h.in.screen = {1280, 700};
    h.ctx.data<std::uint8_t>(device::key(track, "gear-page")) = 0;  // the Patches page
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    const auto settle = [&](const std::function<bool()>& done) {
        return wait_for([&] {
            h.frame(draw);
            return done();
        }, std::chrono::seconds(60));
    };
    ASSERT_TRUE(settle([&] { return c.libraries.find(ui::emu::library_key("Tarn Fell 2x", p)) != nullptr; }));

    // the category's folder is a file: the save cannot be made
    const fs::path kind = scope.dir / "Music/Tundrel Studio Pro/Presets/Tarn Fell 2x";
    fs::create_directories(kind);
    std::ofstream(kind / "Bass") << "not a folder";
    const gear::GearParams was = record();
    a.status.clear();
    emu_fakes::save_as(h, draw, "Warm Lead");
    ASSERT_TRUE(settle([&] { return !ui::emu::messages().empty(); })) << "the failure comes back from the worker";
    EXPECT_EQ(ui::emu::messages().front().title, "Tarn Fell 2x");
    EXPECT_EQ(ui::emu::messages().front().text.rfind("Could not save the patch: ", 0), 0u) << ui::emu::messages().front().text;
    EXPECT_GT(ui::emu::messages().front().text.size(), std::string("Could not save the patch: ").size()) << "and why";
    EXPECT_EQ(record(), was) << "the record as it was";
    EXPECT_EQ(a.status.find("Could not"), std::string::npos) << a.status;
    ui::emu::messages().clear();

    // a rename onto a patch of the same name in its category
    fs::remove(kind / "Bass");
    for (const char* name : {"Alpha", "Beta"})
        ASSERT_EQ(emu_lib::save("Tarn Fell 2x", {name, "Bass", "", 0, 0, {}, {}}).index(), 0u);
    c.libraries.clear([](const std::string& key) {
        const auto l = ui::emu::checks().patch_lists.wait(key.substr(key.find('\n', 2) + 1));
        return emu_lib::library("Tarn Fell 2x", "test", emu_lib::factory_banks(**l));
    });
    h.ctx.data<instrument_ui::LibFilter>(gui::Id::root().with("lib-filter").with(std::string_view("Tarn Fell 2x"))) = {"Bass", ""};
    std::vector<gui::Rect> cells;
    ASSERT_TRUE(settle([&] {
        cells = emu_fakes::entry_cells(h, draw);
        return cells.size() == 2;
    })) << "both patches listed";
    right_click(h, cells[0].center(), draw);
    const auto field = harness::rects_where(h, [&] { h.frame(draw); }, [](const gui::Context::Interaction& i) {
        return std::fabs(i.rect.width() - 180) < 0.01f;
    });
    ASSERT_EQ(field.size(), 1u) << "Alpha's menu with its name";
    h.click(field[0].center(), draw);
    h.key(gui::Key::End);
    for (int i = 0; i < 8; ++i) h.key(gui::Key::Backspace);
    h.frame(draw);
    type_enter(h, "Beta", draw);
    ASSERT_TRUE(settle([&] { return !ui::emu::messages().empty(); })) << "the failure comes back from the worker";
    EXPECT_EQ(ui::emu::messages().front(),
              (ui::emu::Message{"Tarn Fell 2x", "Could not rename the patch: Bass already has a patch called Beta"}));
    EXPECT_EQ(record(), was);
    EXPECT_TRUE(emu_lib::find("Tarn Fell 2x", "u/Bass/Alpha")) << "Alpha stays";
    ui::emu::messages().clear();
}

// The patch bar marks the patch in use edited only when it is: not in the
// frames after a save while the user patches are read again (the saved
// patch, with every knob turned, is the patch in use), nor while they are
// first read; a knob turned away from the saved patch marks it.
TEST(EmuUserPatches, ThePatchIsNotMarkedEditedWhileTheUserPatchesAreRead) {
    nullapp::Scope scope{"emu-edited-reading"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a, {{74, 90}});
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0x33, 0xF7}}}, {"Two", {}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));

    harness::Harness h;
    h.in.screen = {1280, 700};
    h.ctx.data<std::uint8_t>(device::key(track, "gear-page")) = 1;  // the Panel: no browser reads ahead
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    ASSERT_TRUE(emu_fakes::bar_keys(h, draw).save) << "the patch bar offers SAVE";
    // whether the bar's REVERT takes clicks, in one frame
    const auto edited = [&] { return emu_fakes::bar_keys(h, draw).edited; };
    ASSERT_TRUE(edited()) << "the turned knob marks the factory program edited";

    emu_fakes::save_as(h, draw, "Warm Lead");
    // the save is made on the worker; no frame is drawn until it is done
    ASSERT_TRUE(wait_for([&] { return !c.patch_changes.busy(); }, std::chrono::seconds(60)));
    edited();  // the outcome is taken
    ASSERT_EQ(record().user, "u/Bass/Warm Lead");
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(edited()) << "frame " << i << " after the save";

    // the user patches read anew, as when the program starts
    c.user_patches.clear(ui::emu::read_user_patches);
    EXPECT_FALSE(edited()) << "while they are first read";
    ASSERT_TRUE(c.user_patches.wait("Tarn Fell 2x"));
    EXPECT_FALSE(edited()) << "once they are read";
    json::Value s = a.project.track(track)->instrument->data.settings;
    json::Value edits = app::json_array();
    json::Value pair = app::json_array();
    pair.items = {app::json_number(74), app::json_number(91)};
    edits.items.push_back(pair);
    app::set_member(s, "edits", edits);
    ASSERT_TRUE(app::set_emulator_settings(a.session, track, s, true));
    EXPECT_TRUE(edited()) << "a knob turned away from the saved patch";
}

// The header's level: a field dragged a tenth of a dB a point within -36 to
// +12 dB, previewed while it moves and kept as one undo step when the drag
// ends; a drag that ends where it began, or one held at the range's end,
// is no edit.
TEST(EmuUserPatches, TheLevelIsDraggedAndKeptAsOneStep) {
    nullapp::Scope scope{"emu-level"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a);
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0x33, 0xF7}}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));

    harness::Harness h;
    h.in.screen = {1280, 700};
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    const auto frame = [&] { h.frame(draw); };
    frame();  // asks for the library
    ASSERT_TRUE(c.libraries.wait(ui::emu::library_key("Tarn Fell 2x", p))) << "the library is read";
    const std::vector<gui::Rect> fields = harness::rects_where(h, frame, [](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::ClickAndDrag && std::fabs(i.rect.width() - 84) < 0.01f && i.rect.max.y < 60;
    });
    ASSERT_EQ(fields.size(), 1u) << "the level field in the header";
    const Vec2 at = fields[0].center();
    const auto before = a.revision;
    h.move(at);
    h.frame(draw);
    h.press();
    h.frame(draw);
    for (int i = 1; i <= 6; ++i) {
        h.move(at + Vec2{5.0f * float(i), 0});
        h.frame(draw);
    }
    EXPECT_NEAR(record().gain_db, 3.0, 1e-6) << "30 points right: +3 dB, previewed";
    h.release();
    h.frame(draw);
    EXPECT_NEAR(record().gain_db, 3.0, 1e-6);
    EXPECT_EQ(a.revision, before + 1) << "one undo step for the drag";
    // the record written back whole, in its own order
    std::vector<std::string> keys;
    for (const auto& m : a.project.track(track)->instrument->data.settings.members) keys.push_back(m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"gear", "rom", "files", "bank", "program", "gain_db", "edits", "user", "base"}));
    // far beyond the range: held to +12 dB
    h.drag(at, at + Vec2{0, -400}, draw);
    EXPECT_NEAR(record().gain_db, 12.0, 1e-6);
    EXPECT_EQ(a.revision, before + 2);
    // on up from the top: nothing moves, nothing is kept
    h.drag(at, at + Vec2{0, -100}, draw);
    EXPECT_NEAR(record().gain_db, 12.0, 1e-6);
    EXPECT_EQ(a.revision, before + 2) << "a drag that changed nothing is no edit";
    // 50 points left and back again before letting go: previewed, not kept
    h.move(at);
    h.frame(draw);
    h.press();
    h.frame(draw);
    for (const float x : {-25.0f, -50.0f, -25.0f, 0.0f}) {
        h.move(at + Vec2{x, 0});
        h.frame(draw);
        if (x == -50.0f) EXPECT_NEAR(record().gain_db, 7.0, 1e-6) << "the drag is previewed";
    }
    h.release();
    h.frame(draw);
    EXPECT_NEAR(record().gain_db, 12.0, 1e-6);
    EXPECT_EQ(a.revision, before + 2) << "a drag that ends where it began is no edit";
}

// The level typed: a click on the field types it, Enter or a click elsewhere
// keeps the number (held to -36..+12 dB, in tenths) as one undo step;
// Escape, a text that is no number, or the same level typed again change
// nothing and keep no step.
TEST(EmuUserPatches, TheLevelIsTypedAndKeptAsOneStep) {
    nullapp::Scope scope{"emu-level-typed"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a);
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0x33, 0xF7}}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));

    harness::Harness h;
    h.in.screen = {1280, 700};
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    const auto frame = [&] { h.frame(draw); };
    frame();
    const std::vector<gui::Rect> fields = harness::rects_where(h, frame, [](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::ClickAndDrag && std::fabs(i.rect.width() - 84) < 0.01f && i.rect.max.y < 60;
    });
    ASSERT_EQ(fields.size(), 1u) << "the level field in the header";
    const Vec2 at = fields[0].center();
    const Vec2 elsewhere{at.x, at.y + 200};  // the page under the header

    const struct {
        const char* typed;
        gui::Key end;  // None: a click elsewhere
        double gain;   // the level afterwards
        int steps;     // undo steps kept
    } CASES[] = {
        {"-6.5", gui::Key::Enter, -6.5, 1},  {"+3 dB", gui::Key::Enter, 3.0, 1}, {"99", gui::Key::Enter, 12.0, 1},
        {"-40dB", gui::Key::None, -36.0, 1}, {"1.04", gui::Key::Enter, 1.0, 1},  {"1.0", gui::Key::Enter, 1.0, 0},
        {"loud", gui::Key::Enter, 1.0, 0},   {"", gui::Key::Enter, 1.0, 0},      {"-2", gui::Key::Escape, 1.0, 0},
        {"-2", gui::Key::Enter, -2.0, 1},
    };
    for (const auto& t : CASES) {
        const auto before = a.revision;
        h.click(at, draw);
        if (*t.typed) h.type(t.typed);
        else h.key(gui::Key::Backspace);
        h.frame(draw);
        EXPECT_EQ(a.revision, before) << t.typed << ": nothing is kept while typing";
        if (t.end == gui::Key::None) {
            h.click(elsewhere, draw);
        } else {
            h.key(t.end);
            h.frame(draw);
        }
        EXPECT_NEAR(record().gain_db, t.gain, 1e-6) << t.typed;
        EXPECT_EQ(a.revision, before + std::uint64_t(t.steps)) << t.typed;
    }
}

// The record's bank files under the browser (470 points high): one button
// each, wrapping to new lines within the page, every one there to hover and
// click.
TEST(EmuUserPatches, BankFilesWrapWithinThePage) {
    nullapp::Scope scope{"emu-bank-files"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a);
    json::Value files = app::json_array();
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        paths.push_back("/banks/A factory bank of the Nord Lead " + std::to_string(i) + ".syx");
        files.items.push_back(app::json_text(paths.back()));
    }
    json::Value settings = a.project.track(track)->instrument->data.settings;
    app::set_member(settings, "files", files);
    ASSERT_TRUE(app::set_emulator_settings(a.session, track, settings, true));
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };
    ASSERT_EQ(record().files.size(), 10u);
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"One", {{0xF0, 0x33, 0xF7}}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));

    harness::Harness h;
    h.in.screen = {760, 900};
    h.ctx.data<std::uint8_t>(device::key(track, "gear-page")) = 0;  // the Patches page
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    h.frame(draw);  // asks for the library
    ASSERT_TRUE(c.libraries.wait(ui::emu::library_key("Tarn Fell 2x", p))) << "the library is read";
    h.frame(draw);
    // the buttons of the files: clickable, each telling its file's path
    const auto clicks = harness::rects_where(h, [&] { h.frame(draw); }, [](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::Click;
    });
    std::set<std::string> found;
    std::set<float> lines;
    for (const gui::Rect& r : clicks) {
        const std::string tip = tip_at(h, r.center(), draw);
        if (tip.rfind("/banks/", 0) != 0) continue;
        EXPECT_LE(r.max.x, h.in.screen.x) << tip;
        found.insert(tip.substr(0, tip.find('\n')));
        lines.insert(r.min.y);
        EXPECT_NE(tip.find("\nClick to remove from the list"), std::string::npos) << tip;
    }
    EXPECT_EQ(found, std::set<std::string>(paths.begin(), paths.end()));
    EXPECT_GE(lines.size(), 3u) << "ten long names take several lines";
    // the browser above them is 470 points high: from its first category
    // row (28 points inside it) to the first line of files (a gap below it)
    std::optional<float> first_row;
    for (const gui::Rect& r : clicks)
        if (std::fabs(r.width() - 166) < 0.01f && (!first_row || r.min.y < *first_row)) first_row = r.min.y;
    ASSERT_TRUE(first_row) << "the browser's categories";
    const float browser = *lines.begin() - (*first_row - 28);
    EXPECT_GE(browser, 470);
    EXPECT_LE(browser, 470 + 12);
}

// A saved factory program whose name is blank says where it came from by
// its bank and number only (the shown "Program 001" is not its name).
TEST(EmuUserPatches, ASavedBlankProgramComesFromItsBankAndNumber) {
    nullapp::Scope scope{"emu-save-blank"};
    app::App a(scope.quiet());
    const std::uint64_t track = emu_fakes::tarnfell_track(a);
    auto record = [&] { return *gear::read_params(a.project.track(track)->instrument->data.settings).params; };
    auto list = std::make_shared<gear::PatchLib>();
    list->banks = {{"Factory", {{"", {{0xF0, 0x33, 0xF7}}}}}};
    emu_fakes::TarnFellChecks fake(list);
    auto& c = ui::emu::checks();
    const gear::GearParams p = record();
    c.gear_roms.wait(ui::emu::key(static_cast<std::uint8_t>(gear::Gear::Tarnfell), p.rom));
    c.patch_lists.wait(ui::emu::list_key(p));
    harness::Harness h;
    h.in.screen = {1280, 700};
    auto draw = [&](gui::Ui& ui) { gear_ui::editor(a, ui, track); };
    auto settle = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            h.frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    ASSERT_TRUE(settle([&] { return c.libraries.find(ui::emu::library_key("Tarn Fell 2x", p)) != nullptr; }));
    emu_fakes::save_as(h, draw, "Blank");
    ASSERT_TRUE(settle([&] { return !record().user.empty(); }));
    const auto saved = emu_lib::find("Tarn Fell 2x", record().user);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->patch.from, "Factory 001 ");
}

TEST(EmuUserPatches, ChangesThatCannotBeMadeSaySo) {
    nullapp::Scope scope{"emu-user-patches-fail"};
    ui::emu::PatchChange c;
    c.op = ui::emu::PatchChange::Op::Rename;
    c.word = "Kestrin";
    c.key = "u/Bass/Nothing";
    c.name = "Other";
    c.cat = "Bass";
    const std::string job = ui::emu::ask_patch_change(c, {});
    const auto out = ui::emu::checks().patch_changes.wait(job);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->index(), 1u) << "a patch that is not there cannot be renamed";
    EXPECT_FALSE(std::get<1>(*out).empty());
    ui::emu::checks().patch_changes.forget(job);
}

}  // namespace emu_user_patches
