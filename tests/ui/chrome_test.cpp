// The main window's chrome: time displays at tempo changes, the width
// budgets, the painters' arithmetic, the track commands, and clicks on the
// drawn window through the headless harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "../gui/harness.hpp"
#include "null_app.hpp"
#include "slate_theme.hpp"
#include "ui/keys.hpp"
#include "ui/main_view.hpp"
#include "ui/studio.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"

namespace {

std::unique_ptr<app::App> quiet_app(nullapp::Scope& s) { return std::make_unique<app::App>(s.quiet()); }

}  // namespace

TEST(TimeDisplay, BarsAndTimeAtTempoChanges) {
    model::Project p = model::Project::empty(48000);
    p.bpm = 120;
    p.beats_per_bar = 4;
    using ui::Position;
    auto at = [&](std::int64_t f) { return ui::position_of(p, f); };
    EXPECT_EQ(ui::bars_text(at(0)), "  1.1.1");
    EXPECT_EQ(ui::clock_text(at(0)), "0:00.000");
    EXPECT_EQ(ui::bars_text(at(72000)), "  1.4.1") << "1.5 s is beat 3.0";
    EXPECT_EQ(ui::clock_text(at(72000)), "0:01.500");
    EXPECT_EQ(ui::bars_text(at(72000 + 6000)), "  1.4.2") << "an eighth of a second is a quarter beat";
    EXPECT_EQ(ui::clock_text(at(48000 * 3600)), "60:00.000") << "minutes are not wrapped into hours";
    // bar 3 starts at 4 s at 120 bpm; from beat 8 the tempo is 60 bpm
    p.tempo_map = {{0, 120, false, 0}, {8, 60, false, 0}};
    EXPECT_EQ(ui::bars_text(at(4 * 48000)), "  3.1.1");
    EXPECT_EQ(ui::bars_text(at(5 * 48000)), "  3.2.1") << "a beat a second after the change";
    EXPECT_EQ(ui::bars_text(at(8 * 48000)), "  4.1.1");
    EXPECT_EQ(ui::clock_text(at(8 * 48000)), "0:08.000");
    EXPECT_DOUBLE_EQ(ui::tempo_at(p, 3 * 48000), 120.0);
    EXPECT_DOUBLE_EQ(ui::tempo_at(p, 4 * 48000), 60.0) << "the point at the playhead's beat counts";
    p.tempo_map = {{16, 90, false, 0}};
    EXPECT_DOUBLE_EQ(ui::tempo_at(p, 0), p.bpm) << "points after the playhead do not";
    // three beats a bar
    p.tempo_map.clear();
    p.beats_per_bar = 3;
    EXPECT_EQ(ui::bars_text(at(3 * 24000)), "  2.1.1");
    p.beats_per_bar = 0;
    EXPECT_EQ(ui::bars_text(at(24000)), "  2.1.1") << "a zero signature counts as one beat";
}

TEST(TimeDisplay, ProjectLabelAndFieldLimits) {
    EXPECT_EQ(ui::project_label(std::nullopt, 48000), "Unsaved project \u00B7 48000 Hz");
    EXPECT_EQ(ui::project_label(std::string("/songs/Night Drive.tdl"), 44100), "Night Drive.tdl \u00B7 44100 Hz");
    EXPECT_EQ(ui::project_label(std::string("/"), 48000), "Unsaved project \u00B7 48000 Hz");
    EXPECT_DOUBLE_EQ(ui::tempo_drag(120, 10), 122.0);
    EXPECT_DOUBLE_EQ(ui::tempo_drag(299, 50), 300.0);
    EXPECT_DOUBLE_EQ(ui::tempo_drag(21, -50), 20.0);
    EXPECT_EQ(ui::signature_of(3.7), 3u);
    EXPECT_EQ(ui::signature_of(20), 16u);
    EXPECT_EQ(ui::signature_of(0.2), 1u);
}

TEST(HardwareRow, WidthBudget) {
    auto f = ui::hw_fit(934 + 132);
    EXPECT_EQ(f, (std::array<bool, 8>{true, false, false, false, false, false, false, false}));
    EXPECT_TRUE(ui::hw_needs_more(f));
    // 100 left after the main-view keys failed: DELAY COMP fits, nothing after it
    f = ui::hw_fit(934 + 100);
    EXPECT_EQ(f, (std::array<bool, 8>{false, false, true, false, false, false, false, false}));
    f = ui::hw_fit(934 + 132 + 146 + 84 + 94 + 142 + 174 + 136);
    EXPECT_TRUE(std::all_of(f.begin(), f.begin() + 7, [](bool b) { return b; }));
    EXPECT_FALSE(f[7]);
    EXPECT_FALSE(ui::hw_needs_more(f)) << "leaving out only the product word shows no MORE";
}

TEST(Painters, MetersPrintAndZoom) {
    // LED meters: nothing lit at -60 dB, everything at +6, one segment for 3 points
    EXPECT_EQ(studio::meter_segments(100, 6, false, -60, -60).lit, 0);
    EXPECT_EQ(studio::meter_segments(100, 6, false, -80, -80).lit, 0);
    const auto full = studio::meter_segments(100, 6, false, 6, 6);
    EXPECT_EQ(full.count, 33);
    EXPECT_EQ(full.lit, 33);
    EXPECT_EQ(studio::meter_segments(3, 6, false, 0, 0).count, 2);
    EXPECT_EQ(studio::meter_segments(2, 2, false, 0, 0).count, 1);
    EXPECT_EQ(studio::meter_segments(100, 6, false, -60, 0).peak, -1) << "the peak shows only when asked";
    EXPECT_EQ(studio::meter_segments(100, 6, true, -60, 6).peak, 33);
    EXPECT_EQ(studio::meter_colour(32, 33), theme::rgba(0xF04034));
    EXPECT_EQ(studio::meter_colour(0, 33), theme::rgba(0x56D67C));
    // white at a linear alpha, premultiplied as the painters state it
    EXPECT_EQ(studio::white_linear(22.0f / 255), 83u | 83u << 8 | 83u << 16 | 22u << 24);
    EXPECT_EQ(studio::white_linear(8.0f / 255), 50u | 50u << 8 | 50u << 16 | 8u << 24);
    // letter-spaced text: characters, not bytes; tracking only between them
    EXPECT_EQ(skin::chars_of("A\u00B7\u2192").size(), 3u);
    gui::Context ctx;
    ASSERT_TRUE(ctx.fonts().add_defaults());
    EXPECT_EQ(skin::spaced_width(ctx, "", 10, 2), 0.0f);
    const float a = skin::spaced_width(ctx, "A", 10, 2);
    const float b = skin::spaced_width(ctx, "B", 10, 2);
    EXPECT_GT(a, 0);
    EXPECT_FLOAT_EQ(skin::spaced_width(ctx, "AB", 10, 2), a + b + 2);
    EXPECT_FLOAT_EQ(skin::spaced_width(ctx, "A\u00B7", 10, 5) - skin::spaced_width(ctx, "\u00B7", 10, 5), a + 5);
    // knobs: 0 at lower left, 1 at lower right
    EXPECT_NEAR(skin::knob_angle(0), 3 * M_PI / 4, 1e-6);
    EXPECT_NEAR(skin::knob_angle(1), 2 * M_PI + M_PI / 4, 1e-5);
    // zoom: segment counts, steps, limits
    EXPECT_EQ(zoom::segments(1, 2, 10, 1), 21u);
    EXPECT_EQ(zoom::segments(2, 2, 10, 1), 42u);
    EXPECT_EQ(zoom::segments(1, 24, 1, 1), 24u);
    EXPECT_EQ(zoom::segments(1, 2, 100000, 1), 720u);
    EXPECT_EQ(zoom::plot_points(1, 100), 100u);
    EXPECT_EQ(zoom::plot_points(4, 100), 200u);
    EXPECT_EQ(zoom::plot_points(1, 0), 2u);
    EXPECT_FLOAT_EQ(zoom::step_in(1.0f), 1.1f);
    EXPECT_FLOAT_EQ(zoom::step_in(2.99f), 3.0f);
    EXPECT_FLOAT_EQ(zoom::step_out(0.41f), 0.4f);
    EXPECT_FLOAT_EQ(zoom::step_out(1.0f), 0.9f);
    EXPECT_FLOAT_EQ(zoom::effective(1.03f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(zoom::effective(9.0f, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ(zoom::effective(0.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(zoom::fit({100, 100}, {1000, 50}), 0.5f);
    EXPECT_FLOAT_EQ(zoom::fit({100, 100}, {1000, 1000}), 2.0f);
}

TEST(TrackCommands, MidiClipsStacksInsertsAndRoms) {
    nullapp::Scope s("commands");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    setup::project(a) = model::Project::empty(48000);
    setup::project(a).bpm = 120;
    setup::project(a).beats_per_bar = 4;
    const auto synth = setup::project(a).add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    setup::project(a).add_track();
    setup::commit(a);
    a.new_midi_clip(0, 0);
    ASSERT_EQ(a.project.tracks[0].clips.size(), 1u);
    const model::Clip& c = a.project.tracks[0].clips[0];
    EXPECT_EQ(c.len, 96000) << "one bar of four beats at 120 bpm";
    EXPECT_EQ(c.name, "Ferrovox");
    EXPECT_TRUE(c.is_midi());
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{c.id});
    EXPECT_EQ(a.dock_view, 1);
    EXPECT_EQ(a.editor_page, 3);
    a.new_midi_clip(1, 192000);
    EXPECT_EQ(a.project.tracks[1].clips.at(0).name, "MIDI");
    setup::project(a).beats_per_bar = 1;
    setup::project(a).tempo_map = {{0, 120, false, 0}, {8, 60, false, 0}};
    a.new_midi_clip(1, 4 * 48000);
    EXPECT_EQ(a.project.tracks[1].clips.back().len, 48000) << "one beat at the tempo in force";
    // folders take no clips
    const auto folder = setup::project(a).make_folder({setup::project(a).tracks[1].id}, "F", false);
    const std::size_t steps = a.session.history.undo_list().size();
    for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
        if (a.project.tracks[i].id == folder) a.new_midi_clip(i, 0);
    EXPECT_EQ(a.session.history.undo_list().size(), steps);

    // stacks
    a.make_stack({});
    EXPECT_EQ(a.status, "An instrument stack holds instrument tracks; select one or more");
    a.make_stack({synth});
    EXPECT_EQ(a.status, "1 instrument in a stack: arm or audition the stack to play them together");
    const model::Track* st = a.project.track(*a.selected_track);
    ASSERT_TRUE(st && st->folder && st->folder->stack);
    EXPECT_EQ(st->name, "Stack 1");
    EXPECT_EQ(st->color, (model::Colour{230, 170, 70}));

    // inserts go to the channel's end and show
    a.add_insert(model::NodeMaster{}, insert::Fx{});
    ASSERT_EQ(a.project.master.inserts.size(), 1u);
    EXPECT_EQ(a.shown_insert, a.project.master.inserts[0].id);
    EXPECT_EQ(a.editor_page, 1);
    const std::size_t n = a.session.history.undo_list().size();
    a.add_insert(model::NodeBus{999999}, insert::Fx{});
    EXPECT_EQ(a.project.master.inserts.size(), 1u) << "a missing bus gets nothing";
    (void)n;

    a.set_gear_rom("quillon", "/a.bin");
    a.set_gear_rom("pelloria", "/b.bin");
    a.set_gear_rom("quillon", "/c.bin");
    ASSERT_EQ(a.settings.gear_roms.size(), 2u);
    EXPECT_EQ(a.settings.gear_roms.back(), (std::pair<std::string, std::string>{"quillon", "/c.bin"}));

    // adding an instrument track arms only it
    setup::project(a).tracks[0].arm = true;
    a.add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    int armed = 0;
    for (const auto& t : a.project.tracks) armed += t.arm;
    EXPECT_EQ(armed, 1);
    EXPECT_TRUE(a.project.tracks.back().arm);
    EXPECT_EQ(a.selected_track, a.project.tracks.back().id);
}

TEST(DelayComp, ReadoutAndTip) {
    nullapp::Scope s("delay");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    setup::project(a).sample_rate = 48000;
    a.shared->master_latency.store(480);
    setup::project(a).delay_comp = true;
    EXPECT_DOUBLE_EQ(a.latency_ms(), 10.0);
    EXPECT_NE(a.delay_comp_tip().find("The output runs 10.0 ms behind."), std::string::npos);
    setup::project(a).sample_rate = 0;
    EXPECT_DOUBLE_EQ(a.latency_ms(), 480000.0);
    setup::project(a).delay_comp = false;
    EXPECT_EQ(a.delay_comp_tip(),
              "Delay compensation is off: effects with latency put their tracks late. Click to keep every track in time.");
}

// The drawn window through the headless harness: the menu bar, transport
// keys, view keys and the inspector strip.
TEST(MainWindow, ClicksReachTheirCommands) {
    nullapp::Scope s("window");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    setup::project(a).add_track();
    setup::commit(a);
    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    std::vector<gui::RecordingSink::Entry> last;
    auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, t); };
    h.frame(draw);
    // find a widget by clicking across the strip: the first point that opens "Edit"
    auto popups = [&]() -> ui::Popups& { return h.ctx.data<ui::Popups>(ui::popups_id(), true); };
    auto click_at = [&](gui::Vec2 p) {
        h.move(p);
        h.frame(draw);
        h.press();
        h.frame(draw);
        h.release();
        h.frame(draw);
    };
    bool opened = false;
    for (float x = 200; x < 700 && !opened; x += 6) {
        click_at({x, 27});
        if (popups().open == ui::Popups::Edit) opened = true;
        else popups().open = ui::Popups::None;
    }
    EXPECT_TRUE(opened) << "the Edit button of the menu bar opens the Edit menu";
    EXPECT_GT(popups().at.y, 27.0f) << "it drops down below its button";
    popups().open = ui::Popups::None;

    // the play key plays, the stop key stops
    bool played = false;
    for (float x = 400; x < 900 && !played; x += 6) {
        click_at({x, 27});
        played = a.shared->playing.load();
    }
    EXPECT_TRUE(played);
    // the inspector strip shows the inspector
    a.show_inspector = false;
    click_at({10, 400});
    EXPECT_TRUE(a.show_inspector);
    // the EDITOR key switches the dock to the editor
    a.dock_open = true;
    a.dock_view = 0;
    bool editor = false;
    for (float x = 20; x < 200 && !editor; x += 6) {
        click_at({x, 27});
        editor = a.dock_view == 1;
    }
    EXPECT_TRUE(editor);
    EXPECT_TRUE(a.dock_open);
}

// The dock's top edge and the side inspector's right edge through the
// headless harness: each is dragged within its limits, the arrangement
// keeps room above the dock, no drag is an undo step, and a dock height set
// for the run (TDL_BOTTOM) cannot be dragged.
TEST(MainWindow, DockAndInspectorEdgesResize) {
    nullapp::Scope s("edges");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    setup::project(a).add_track();
    setup::commit(a);
    const std::size_t steps = a.session.history.undo_list().size();
    harness::Harness h;
    h.in.screen = {1600, 1000};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, t); };
    a.dock_open = true;
    a.dock_view = 0;
    a.show_inspector = true;
    h.frame(draw);
    const float bottom = 1000 - 24;  // the status strip's top
    auto resizes = [&](gui::Vec2 at, gui::Cursor c) {
        h.move(at);
        h.frame(draw);
        return h.out.cursor == c;
    };
    auto drag = [&](gui::Vec2 from, gui::Vec2 to) {
        h.drag(from, to, draw);
        h.frame(draw);
    };
    const float x = 900;
    EXPECT_TRUE(resizes({x, bottom - ui::DOCK_DEFAULT}, gui::Cursor::ResizeV)) << "the dock starts 390 high";
    drag({x, bottom - 390}, {x, bottom - 490});
    EXPECT_TRUE(resizes({x, bottom - 490}, gui::Cursor::ResizeV)) << "dragged up by 100";
    EXPECT_FALSE(resizes({x, bottom - 390}, gui::Cursor::ResizeV));
    drag({x, bottom - 490}, {x, bottom - 20});
    EXPECT_TRUE(resizes({x, bottom - ui::DOCK_MIN}, gui::Cursor::ResizeV)) << "no lower than 160";
    drag({x, bottom - 160}, {x, 60});
    const float room = bottom - 54 - 80;  // the arrangement keeps 80 points above the dock
    EXPECT_TRUE(resizes({x, bottom - room}, gui::Cursor::ResizeV)) << "no higher than the room above allows";
    h.in.screen = {1600, 1400};
    h.frame(draw);
    drag({x, 1400 - 24 - room}, {x, 60});
    EXPECT_TRUE(resizes({x, 1400 - 24 - ui::DOCK_MAX}, gui::Cursor::ResizeV)) << "no higher than 900";

    const float y = 300;
    EXPECT_TRUE(resizes({ui::INSPECTOR_DEFAULT, y}, gui::Cursor::ResizeH)) << "the inspector starts 250 wide";
    drag({250, y}, {300, y});
    EXPECT_TRUE(resizes({300, y}, gui::Cursor::ResizeH));
    drag({300, y}, {600, y});
    EXPECT_TRUE(resizes({ui::INSPECTOR_MAX, y}, gui::Cursor::ResizeH)) << "no wider than 380";
    drag({380, y}, {100, y});
    EXPECT_TRUE(resizes({ui::INSPECTOR_MIN, y}, gui::Cursor::ResizeH)) << "no narrower than 210";
    EXPECT_EQ(a.session.history.undo_list().size(), steps) << "a panel's size is no edit of the project";

    const testenv::Scoped fixed("TDL_BOTTOM", "300");
    h.frame(draw);
    const float b = 1400 - 24;
    EXPECT_FALSE(resizes({x, b - 300}, gui::Cursor::ResizeV)) << "a height set for the run stays";
    drag({x, b - 300}, {x, b - 500});
    EXPECT_FALSE(resizes({x, b - 500}, gui::Cursor::ResizeV));
}

// The docked mixer at the dock's first height is shorter than its strips:
// the wheel scrolls them up, the master with them, until a strip's foot
// shows, and then the faders show whole in the dock, in both looks.
TEST(MainWindow, DockedMixerScrollsToAWholeFader) {
    for (const char* look : {"slate", "graphite"}) {
        SCOPED_TRACE(look);
        nullapp::Scope s("docked-mixer");
        auto ap = quiet_app(s);
        app::App& a = *ap;
        for (int i = 0; i < 2; ++i) setup::project(a).add_track();
        setup::commit(a);
        harness::Harness h;
        h.in.screen = {1600, 1000};
        const theme::Theme& t = theme::THEMES[*theme::find(look)];
        auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, t); };
        a.dock_open = true;
        a.dock_view = 0;
        const float bottom = 1000 - 24, top = bottom - ui::DOCK_DEFAULT;  // the dock, above the status strip
        // the faders in the dock (52 points wide, dragged), left to right:
        // the two tracks' and the master's
        auto faders = [&] {
            std::vector<gui::Rect> f = harness::rects_where(h, [&] { h.frame(draw); }, [&](const gui::Context::Interaction& i) {
                return i.sense == gui::Sense::ClickAndDrag && std::fabs(i.rect.width() - 52) < 0.01f && i.rect.max.y > top;
            });
            std::sort(f.begin(), f.end(), [](const gui::Rect& l, const gui::Rect& r) { return l.min.x < r.min.x; });
            return f;
        };
        h.frame(draw);
        const std::vector<gui::Rect> before = faders();
        ASSERT_EQ(before.size(), 3u);
        h.move({before[0].center().x, std::min(before[0].center().y, bottom - 40)});
        h.frame(draw);
        std::vector<gui::Rect> f = before;
        for (int step = 0; step < 40; ++step) {  // until the wheel moves them no further
            h.in.wheel = {0, -3};
            const std::vector<gui::Rect> now = faders();
            ASSERT_EQ(now.size(), 3u);
            const bool moved = now[0].min.y != f[0].min.y;
            f = now;
            if (!moved && step > 0) break;
        }
        EXPECT_LT(f[0].min.y, before[0].min.y - 10) << "the strips scrolled up";
        EXPECT_FLOAT_EQ(f[2].min.y - before[2].min.y, f[0].min.y - before[0].min.y) << "the master went with them";
        for (const gui::Rect& r : f) {
            EXPECT_GE(r.min.y, top) << "a whole fader shows";
            EXPECT_LE(r.max.y, bottom);
            EXPECT_GT(r.height(), 100);
        }
    }
}

// While the main window fills the screen a clear band of 30 points lies
// above the top bar: the bar and everything under it move down by as much,
// in both looks.
TEST(MainWindow, FullScreenLeavesABandAboveTheTopBar) {
    nullapp::Scope s("fullscreen");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    setup::project(a).add_track();
    setup::commit(a);
    // a hardware look and the flat one
    const std::vector<const theme::Theme*> looks = {&theme::THEMES[*theme::find("slate")],
                                                    &theme::THEMES[*theme::find("graphite")]};
    ASSERT_TRUE(looks[0]->tone.hardware_look);
    ASSERT_FALSE(looks[1]->tone.hardware_look);
    for (const theme::Theme* look : looks) {
        const theme::Theme& t = *look;
        SCOPED_TRACE(t.key);
        const float bar = t.tone.hardware_look || std::string_view(t.key) == "graphite" ? 54.0f : 46.0f;
        harness::Harness h;
        h.in.screen = {1600, 1000};
        auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, t); };
        a.show_inspector = true;
        a.dock_open = false;
        // the inspector's right edge spans the body, from the top bar's bottom down
        auto edge_at = [&](float y) {
            h.move({ui::INSPECTOR_DEFAULT, y});
            h.frame(draw);
            h.frame(draw);
            return h.out.cursor == gui::Cursor::ResizeH;
        };
        for (const bool full : {false, true}) {
            a.full_screen = full;
            const float body = (full ? ui::FULL_SCREEN_SPACER : 0) + bar;
            EXPECT_FALSE(edge_at(body - 4)) << "full screen " << full << ": inside the top bar";
            EXPECT_TRUE(edge_at(body + 4)) << "full screen " << full << ": just below the top bar";
        }
        a.full_screen = false;
    }
}

TEST(MainWindow, ShortcutSheetKey) {
    nullapp::Scope s("sheetkey");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    gui::Input in;
    in.keys = {{gui::Key::Slash, true, false, gui::Ctrl}};
    in.mods = gui::Ctrl;
    ui::shortcuts(a, in, false);
    EXPECT_TRUE(a.show_shortcuts);
    ui::shortcuts(a, in, false);
    EXPECT_FALSE(a.show_shortcuts) << "Ctrl+/ flips the sheet";
}

TEST(GroupAndFolder, EditsUngroupAndMakeFolder) {
    nullapp::Scope s("groups");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    for (int i = 0; i < 3; ++i) setup::project(a).add_track();
    setup::project(a).tracks[0].name = "Kick";
    setup::project(a).tracks[1].name = "Snare";
    setup::project(a).tracks[2].name = "Bass";
    setup::commit(a);
    a.selection_to_session();
    const std::uint64_t g = a.session.new_group({a.project.tracks[0].id, a.project.tracks[1].id});
    a.selection_from_session();
    EXPECT_EQ(app::member_line(a.project, g), "2 tracks: Kick, Snare");
    EXPECT_EQ(app::member_line(a.project, 424242), "0 tracks: ");
    setup::project(a).tracks[1].group.reset();
    EXPECT_EQ(app::member_line(a.project, g), "1 track: Kick");
    setup::project(a).tracks[1].group = g;
    setup::commit(a);

    // an unchanged copy records nothing; each change one step
    const std::size_t steps = a.session.history.undo_list().size();
    model::Group copy = a.project.groups.at(0);
    a.edit_group(copy);
    EXPECT_EQ(a.session.history.undo_list().size(), steps);
    for (const char* name : {"D", "Dr", "Dru"}) {
        copy.name = name;
        a.edit_group(copy);
    }
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 3) << "one step per frame the name changed";
    copy.arm = !copy.arm;
    a.edit_group(copy);
    EXPECT_EQ(a.project.groups.at(0).arm, copy.arm);

    a.session.group_window = g;
    a.ungroup_all(g);
    EXPECT_TRUE(a.project.groups.empty());
    for (const auto& t : a.project.tracks) EXPECT_FALSE(t.group);
    EXPECT_FALSE(a.session.group_window);

    // the folder dialog keeps its edits until a usable name is confirmed
    a.folder_dialog = app::FolderDialog{{a.project.tracks[0].id, a.project.tracks[1].id}, "Folder", false};
    app::FolderDialog w = *a.folder_dialog;
    w.name = "   ";
    w.sum = true;
    a.finish_folder_dialog(w, true, false, false);
    ASSERT_TRUE(a.folder_dialog) << "a blank name makes nothing";
    EXPECT_TRUE(a.folder_dialog->sum);
    w.name = "  Drums  ";
    a.finish_folder_dialog(w, true, false, false);
    EXPECT_FALSE(a.folder_dialog);
    EXPECT_EQ(a.status, "Folder \"Drums\" sums its tracks into a bus of its own");
    const model::Track* f = a.project.track(*a.selected_track);
    ASSERT_TRUE(f && f->folder);
    EXPECT_EQ(f->name, "Drums");
    a.folder_dialog = app::FolderDialog{{a.project.tracks.back().id}, "Folder", false};
    a.finish_folder_dialog(*a.folder_dialog, false, false, true);
    EXPECT_FALSE(a.folder_dialog) << "closing drops the request";
}

// The volume fader in a track's header, dragged through the headless
// harness: the value is heard while it moves, and the whole drag is one
// undo step that undo takes back at once.
TEST(TrackHeader, VolumeDragIsOneUndoStep) {
    nullapp::Scope s("knob");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    setup::project(a).add_track();
    a.dock_open = false;
    setup::commit(a);
    harness::Harness h;
    h.in.screen = {1480, 920};
    const theme::Theme& t = theme::THEMES[*theme::find("slate")];
    auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, t); };
    h.frame(draw);
    ASSERT_FALSE(a.arrange_rect.empty());
    // the fader lies 31 to 43 points below the top of the first header, from 10 points in
    const std::optional<gui::Vec2> knob = gui::Vec2{a.arrange_rect.x0 + 60, a.lanes_rect.y0 + 37};
    h.move(*knob);
    h.frame(draw);
    const auto steps = a.session.history.undo_list().size();
    const auto revision = a.revision;
    h.press();
    h.frame(draw);
    for (int i = 1; i <= 6; ++i) {
        h.move({knob->x - 8.0f * float(i), knob->y});
        a.replan = false;
        h.frame(draw);
        if (i > 1) {
            EXPECT_TRUE(a.replan) << "step " << i << " is heard at once";
        }
    }
    const float turned = a.project.tracks[0].ch.volume_db;
    EXPECT_LT(turned, -3.0f) << "dragging left lowers the volume";
    EXPECT_GT(turned, -60.0f);
    EXPECT_EQ(a.session.history.undo_list().size(), steps) << "nothing is recorded while the fader moves";
    h.release();
    h.frame(draw);
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 1) << "the drag is one undo step";
    EXPECT_EQ(a.revision, revision + 1);
    a.session.undo();
    EXPECT_EQ(a.project.tracks[0].ch.volume_db, 0.0f) << "one undo takes the whole drag back";
    a.session.redo();
    EXPECT_EQ(a.project.tracks[0].ch.volume_db, turned);
}

// The middle of the top row's field that takes clicks and drags, 22 points
// high and `flat` or `hardware` points wide (the two looks), as a frame lays it out.
std::optional<gui::Vec2> top_row_field(harness::Harness& h, const std::function<void(gui::Ui&)>& draw, float flat, float hardware) {
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    h.frame(draw);
    h.ctx.interactions = nullptr;
    for (const auto& i : seen)
        if (i.sense == gui::Sense::ClickAndDrag && i.rect.max.y < 60 && std::abs(i.rect.height() - 22) < 0.5f &&
            (std::abs(i.rect.width() - flat) < 0.5f || std::abs(i.rect.width() - hardware) < 0.5f))
            return i.rect.center();
    return std::nullopt;
}
// The tempo field takes a typed tempo: a click opens it for typing, Enter
// sets what was typed (held to 20..300) as one undo step, Escape leaves the
// tempo as it was, and a text that is not a number says so on the status line.
TEST(TempoField, TypingSetsTheTempo) {
    struct Case {
        const char* typed;
        gui::Key end;
        double bpm;
        bool message;
    };
    const Case cases[] = {
        {"98.5", gui::Key::Enter, 98.5, false}, {"500", gui::Key::Enter, 300, false}, {"7", gui::Key::Enter, 20, false},
        {"98,25", gui::Key::Enter, 98.25, false}, {"98.5", gui::Key::Escape, 120, false}, {"..", gui::Key::Enter, 120, true},
        {"abc", gui::Key::Enter, 120, false},  // letters are not taken: the tempo shown stays
    };
    for (const auto& c : cases) {
        nullapp::Scope s("tempo-typing");
        auto ap = quiet_app(s);
        app::App& a = *ap;
        setup::project(a).bpm = 120;
        setup::commit(a);
        const std::size_t steps = a.session.history.undo_list().size();
        harness::Harness h;
        h.in.screen = {1480, 920};
        auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, TH); };
        // the tempo field: the one 50 or 56 points wide in the top row that takes clicks and drags
        const std::optional<gui::Vec2> field = top_row_field(h, draw, 50, 56);
        ASSERT_TRUE(field) << "the top row has a tempo field";
        const bool typing_before = h.ctx.wants_text();
        h.click(*field, draw);
        h.frame(draw);
        EXPECT_TRUE(h.ctx.wants_text()) << c.typed << ": the click opened the field for typing";
        h.type(c.typed);
        h.frame(draw);
        h.key(c.end);
        h.frame(draw);
        h.frame(draw);
        h.frame(draw);
        EXPECT_DOUBLE_EQ(ui::tempo_at(a.project, 0), c.bpm) << c.typed;
        EXPECT_EQ(a.session.history.undo_list().size(), steps + (c.bpm != 120 ? 1 : 0)) << c.typed << ": one undo step";
        EXPECT_EQ(a.status == "The tempo is a number of beats per minute from 20 to 300", c.message) << c.typed << ": " << a.status;
        EXPECT_EQ(h.ctx.wants_text(), typing_before) << c.typed << ": the field let the keyboard go";
    }
    EXPECT_EQ(ui::typed_tempo(" 133.337 "), 133.34);
    EXPECT_FALSE(ui::typed_tempo("1e400"));
    EXPECT_FALSE(ui::typed_tempo("nan"));
}

// The signature field takes a typed number of beats: its fraction dropped,
// held to 1..16, one undo step; Escape or a text that is no number leaves it.
TEST(SignatureField, TypingStoresWholeBeats) {
    struct Case {
        const char* typed;
        gui::Key end;
        std::uint32_t beats;
    };
    const Case cases[] = {{"3.7", gui::Key::Enter, 3}, {"20", gui::Key::Enter, 16}, {"7", gui::Key::Enter, 7},
                          {"0", gui::Key::Enter, 1},   {"6", gui::Key::Escape, 4},  {"..", gui::Key::Enter, 4}};
    for (const auto& c : cases) {
        nullapp::Scope s("signature-typing");
        auto ap = quiet_app(s);
        app::App& a = *ap;
        setup::project(a).beats_per_bar = 4;
        setup::commit(a);
        const std::size_t steps = a.session.history.undo_list().size();
        harness::Harness h;
        h.in.screen = {1480, 920};
        auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, TH); };
        // the signature field: the one 34 or 40 points wide in the top row that takes clicks and drags
        const std::optional<gui::Vec2> field = top_row_field(h, draw, 34, 40);
        ASSERT_TRUE(field) << "the top row has a signature field";
        const bool typing_before = h.ctx.wants_text();
        h.click(*field, draw);
        h.frame(draw);
        EXPECT_TRUE(h.ctx.wants_text()) << c.typed << ": the click opened the field for typing";
        h.key(gui::Key::Backspace);
        h.frame(draw);
        h.type(c.typed);
        h.frame(draw);
        h.key(c.end);
        h.frame(draw);
        h.frame(draw);
        h.frame(draw);
        EXPECT_EQ(a.project.beats_per_bar, c.beats) << c.typed;
        EXPECT_EQ(a.session.history.undo_list().size(), steps + (c.beats != 4 ? 1 : 0)) << c.typed << ": one undo step";
        EXPECT_EQ(h.ctx.wants_text(), typing_before) << c.typed << ": the field let the keyboard go";
    }
    EXPECT_EQ(ui::typed_signature(" 12 "), 12u);
    EXPECT_FALSE(ui::typed_signature("nan"));
    EXPECT_FALSE(ui::typed_signature(""));
}

// "Put in a folder" stays with its centre at the centre of the screen: it
// opens there, and dragging its title bar does not move it.
TEST(FolderDialog, HeldAtTheCentreOfTheScreen) {
    nullapp::Scope s("folder-centre");
    auto ap = quiet_app(s);
    app::App& a = *ap;
    setup::project(a).add_track();
    setup::project(a).add_track();
    ui::Toolkit kit;
    int w = 0, h = 0;
    std::vector<std::uint32_t> px;
    kit.font_atlas(w, h, px);
    gui::Context ctx;
    gui::Vec2 pointer{5, 5};
    bool down = false;
    auto frame = [&] {
        gui::Input in;
        in.pointer = pointer;
        in.down[0] = down;
        kit.new_frame(in, 1.0 / 60);
        ui::draw_popups(a, ctx, kit, TH);
        kit.render();
    };
    auto centre = [&] {
        const ImGuiWindow* win = ImGui::FindWindowByName("Put in a folder");
        EXPECT_NE(win, nullptr);
        return win ? gui::Vec2{win->Pos.x + win->Size.x / 2, win->Pos.y + win->Size.y / 2} : gui::Vec2{};
    };
    a.folder_dialog = app::FolderDialog{{a.project.tracks[0].id, a.project.tracks[1].id}, "Folder", false};
    for (int i = 0; i < 3; ++i) frame();
    const gui::Vec2 screen = gui::Input{}.screen;
    EXPECT_NEAR(centre().x, screen.x / 2, 1.0f);
    EXPECT_NEAR(centre().y, screen.y / 2, 1.0f);
    // a drag on the title bar, 20 points right of its left end
    const ImGuiWindow* win = ImGui::FindWindowByName("Put in a folder");
    ASSERT_NE(win, nullptr);
    pointer = {win->Pos.x + 20, win->Pos.y + 6};
    frame();
    down = true;
    frame();
    for (int i = 1; i <= 5; ++i) {
        pointer = {pointer.x + 30, pointer.y + 20};
        frame();
    }
    down = false;
    frame();
    frame();
    EXPECT_NEAR(centre().x, screen.x / 2, 1.0f) << "the window is not moved";
    EXPECT_NEAR(centre().y, screen.y / 2, 1.0f);
    EXPECT_TRUE(a.folder_dialog) << "still open";
}

// The TAP button under the pointer: the flat bar keeps its face, while in
// the hardware row's glass well it has no face of its own (the glass shows
// through), as the tempo and signature fields there.
TEST(TempoGlass, TapShowsNoFaceUnderThePointerInTheGlass) {
    struct Case {
        const char* theme;
        float tap_width;  // the TAP button's width in that look
        bool face;        // a face is painted over it
    };
    for (const Case& c : {Case{"slate", 24, false}, Case{"graphite", 32, true}}) {
        nullapp::Scope s("tap-hover");
        auto ap = quiet_app(s);
        app::App& a = *ap;
        const theme::Theme& t = theme::THEMES[*theme::find(c.theme)];
        harness::Harness h;
        h.in.screen = {1480, 920};
        auto draw = [&](gui::Ui& ui) { ui::main_view(a, ui, t); };
        std::vector<gui::Context::Interaction> seen;
        h.ctx.interactions = &seen;
        h.frame(draw);
        h.ctx.interactions = nullptr;
        std::optional<gui::Rect> tap;
        for (const auto& i : seen)
            if (i.sense == gui::Sense::Click && i.rect.max.y < 60 && std::abs(i.rect.width() - c.tap_width) < 0.5f &&
                std::abs(i.rect.height() - 22) < 0.5f)
                tap = i.rect;
        ASSERT_TRUE(tap) << c.theme << ": the top row has a TAP button";
        h.move(tap->center());
        h.frame(draw);
        h.frame(draw);
        // a face: one colour over the whole button (its soft edge, of no
        // opacity, a point outside it)
        const gui::Rect around = tap->shrink(-1.0f);
        bool face = false;
        for (const auto& e : h.sink.entries) {
            std::optional<std::uint32_t> colour;
            bool inside = true, one_colour = true;
            gui::Rect b = gui::Rect::nothing();
            for (const auto& v : e.mesh.vertices) {
                inside = inside && around.contains(v.pos);
                b = b.unite({v.pos, v.pos});
                if ((v.color >> 24) == 0) continue;
                if (!colour) colour = v.color;
                one_colour = one_colour && v.color == *colour;
            }
            if (colour && inside && one_colour && b.width() >= tap->width() && b.height() >= tap->height()) face = true;
        }
        EXPECT_EQ(face, c.face) << c.theme;
    }
}
