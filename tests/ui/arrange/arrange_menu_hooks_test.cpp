// The arrangement's right-click requests become menus drawn by the toolkit:
// a click on an entry acts once (one undo step) and closes the menu; a click
// elsewhere closes it with nothing done; header removals happen after.
#include <gtest/gtest.h>

#include "../../gui/harness.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "ui/arrange/automode.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/view.hpp"
#include "support/project_setup.hpp"

namespace arrhooks_test {

namespace am = ui::arrange;

// A toolkit and a context frame by frame, with the pointer and one button.
struct Host : screen::Rig {
    // The open menu is kept here between frames (`am::open_menu(h.ctx)` reads it back), so one
    // Host has to serve a whole test.
    gui::Context ctx;
    Host() : Rig({10, 10}) {}
    // Runs one whole frame and returns what `draw_open_menu` reports, which is whether a menu is
    // still up. With `shared` left null no request queue is read, so such a frame can only go on
    // with a menu opened earlier.
    bool frame(app::App& a, am::Shared* shared = nullptr) {
        gui::Input in = input();
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        // Taken before the drawing, so that a request queued before the call shows its menu in
        // this same frame.
        if (shared) am::drain_menu_requests(a, ctx, *shared);
        const bool open = am::draw_open_menu(a, ctx, kit, TH);
        kit.render();
        ctx.end_frame();
        return open;
    }
    // A click is made of whole frames run without a request queue, so it can act on the open menu
    // but cannot open a new one.
    void click(app::App& a) {
        press([&] { frame(a); });
    }
};

// Length of the undo list. The tests compare it before and after a click, so an entry that records
// nothing, or records twice, shows up as a wrong difference.
std::size_t steps(const app::App& a) { return a.session.history.undo_list().size(); }

TEST(ArrangeMenuHooks, ALoopMenuEntryActsOnceAndCloses) {
    nullapp::Scope s("arrange-menu-hooks");
    app::App a(s.quiet());
    setup::project(a).add_track();
    a.session.loop_over(std::pair<std::int64_t, std::int64_t>{48000, 96000});
    Host h;
    am::Shared shared;
    // Track and clip are 0 because the loop belongs to neither. The menu comes up at (100, 100),
    // which is why the search below starts at y 104 with x 130.
    shared.menu_requests.push_back({am::MenuKind::Loop, 0, 0, 4.0, 100, 100});
    EXPECT_TRUE(h.frame(a, &shared));
    EXPECT_TRUE(shared.menu_requests.empty()) << "the request was taken";
    // No queue is passed this time: the menu has to stay up by itself, without its request being
    // repeated.
    EXPECT_TRUE(h.frame(a));
    // down the menu from its top until an entry acts: the first button is "Duplicate loop"
    const std::size_t before = steps(a);
    bool acted = false;
    // Tries y 104, 107, 110 and so on up to 158 and stops at the first click that adds an undo
    // step. The test thus depends on the order of the entries but not on the exact height of a
    // row.
    for (float y = 104; y < 160 && !acted; y += 3) {
        h.pointer = {130, y};
        h.click(a);
        acted = steps(a) != before;
        if (!acted) {
            // Checked after each click without effect: were the menu closed by it, the remaining
            // clicks would land on nothing and the search would end without saying why.
            ASSERT_TRUE(am::open_menu(h.ctx)) << "a label click keeps the menu";
        }
    }
    ASSERT_TRUE(acted);
    EXPECT_EQ(steps(a), before + 1);
    // The loop was 48000 to 96000, so its copy begins where the old one ended, at 96000.
    EXPECT_EQ(a.project.loop_start, 96000) << "the loop moved onto its copy";
    EXPECT_FALSE(h.frame(a)) << "the entry closed the menu";
    EXPECT_FALSE(am::open_menu(h.ctx));
}

TEST(ArrangeMenuHooks, AClickElsewhereClosesWithNothingDone) {
    nullapp::Scope s("arrange-menu-hooks-away");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::commit(a);
    Host h;
    am::Shared shared;
    shared.menu_requests.push_back({am::MenuKind::Lane, a.project.tracks[0].id, 0, 0.0, 200, 200});
    h.frame(a, &shared);
    EXPECT_TRUE(h.frame(a));
    // Counted after the setup's commit and after the menu is up, so that only the click elsewhere
    // can change it.
    const auto before = steps(a);
    // Far from the menu, which was opened at (200, 200).
    h.pointer = {900, 700};
    h.click(a);
    EXPECT_FALSE(h.frame(a));
    EXPECT_EQ(steps(a), before);
    EXPECT_EQ(a.project.tracks.size(), 1u);
}

TEST(ArrangeMenuHooks, RequestsPickTheMenuAndSelectTheClip) {
    nullapp::Scope s("arrange-menu-hooks-kinds");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_track();
    model::Clip c;
    // The id comes from the project's own counter, which also moves on, so the clip cannot share
    // it with something that takes its id there later.
    c.id = setup::project(a).next_id++;
    c.len = 1000;
    a.session.project.tracks[1].insert(c, a.session.project.next_id);
    // Turns track 0 into a folder, so that the same request kind, Track, has to give two different
    // menus below: "Close folder" first for track 0 and "Rename" first for track 1.
    a.session.project.tracks[0].folder = model::Folder{};
    setup::commit(a);
    // No toolkit is needed in this test: the requests are drained into a bare context and the
    // entries are read straight from `menu_for`, without drawing.
    gui::Context ctx;
    am::Shared shared;
    shared.menu_requests.push_back({am::MenuKind::Clip, a.project.tracks[1].id, c.id, 0.0, 10, 10});
    am::drain_menu_requests(a, ctx, shared);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{c.id}) << "the clicked clip is selected alone";
    auto menu = am::menu_for(a, ctx, *am::open_menu(ctx), nullptr);
    EXPECT_EQ(menu.back().label, "Delete   Del");

    // `track` is an index into the project's tracks, turned into an id when the request is made;
    // `first` is the label expected at the top of the menu.
    struct Case {
        am::MenuKind kind;
        std::size_t track;
        const char* first;
    };
    for (const Case& k : {Case{am::MenuKind::Track, 0, "Close folder"}, Case{am::MenuKind::Track, 1, "Rename"},
                          Case{am::MenuKind::AutomationMode, 1, "Off"}}) {
        // Nothing closes the menu between the cases, so each request has to replace the one still
        // open from before.
        shared.menu_requests.push_back({k.kind, a.project.tracks[k.track].id, 0, 0.0, 10, 10});
        am::drain_menu_requests(a, ctx, shared);
        menu = am::menu_for(a, ctx, *am::open_menu(ctx), nullptr);
        ASSERT_FALSE(menu.empty());
        EXPECT_EQ(menu.front().label, k.first);
    }

    // removals: a track alone, or the selected tracks it is among
    a.selected_tracks = {a.project.tracks[0].id, a.project.tracks[1].id};
    // Track 1 is one of two selected tracks, so both are queued. Deleting tracks only fills
    // `pending_deletes` at this point, which is why the list is cleared before the next check.
    am::apply_removal(a, {a.project.tracks[1].id, am::Removal::DeleteTracks});
    EXPECT_EQ(a.pending_deletes.size(), 2u);
    a.pending_deletes.clear();
    am::apply_removal(a, {a.project.tracks[0].id, am::Removal::Nothing});
    EXPECT_TRUE(a.pending_deletes.empty());
    const auto before = steps(a);
    // Unlike the deletion of tracks above, this removal is carried out within the call, as one
    // undo step.
    am::apply_removal(a, {a.project.tracks[0].id, am::Removal::DeleteFolder});
    EXPECT_EQ(steps(a), before + 1);
}

}  // namespace arrhooks_test


namespace arrhooks_test {

TEST(ArrangeTrackMenu, RightClickOnAHeaderOpensIt) {
    nullapp::Scope s("arrange-header-menu");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::project(a).add_track();
    setup::commit(a);
    Host h;
    const gui::Rect column{{0, 0}, {214, 600}};
    const auto rows = am::row_layout(a.project, 0);
    // Stands in for `Host::frame`, which draws no headers. The headers have to come before the
    // drain: a right-click on them queues its request in the context's shared state, and the drain
    // and the drawing then open the menu in the same frame.
    auto frame = [&](bool right) {
        gui::Input in;
        h.t += 1.0 / 60;
        in.time = h.t;
        in.pointer = h.pointer;
        in.down[1] = right;
        h.ctx.begin_frame(in);
        h.kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(h.ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root().with("main"));
        am::headers(a, ui, TH, column, rows);
        am::drain_menu_requests(a, h.ctx, am::state(h.ctx).shared);
        am::draw_open_menu(a, h.ctx, h.kit, TH);
        h.kit.render();
        h.ctx.end_frame();
    };
    // the second track's name area
    h.pointer = {60, rows[1].first + 12};
    // The pointer first rests on the header, then the right button goes down for one frame and up
    // in the next.
    frame(false);
    frame(true);
    frame(false);
    ASSERT_TRUE(am::open_menu(h.ctx)) << "the right-click opened a menu";
    EXPECT_EQ(am::open_menu(h.ctx)->kind, am::MenuKind::Track);
    EXPECT_EQ(am::open_menu(h.ctx)->track, a.project.tracks[1].id);
    // Draws the menu once more before the toolkit is asked where its entry lies.
    frame(false);
    // its first entry renames the track
    const auto r = h.kit.rect_of("Rename");
    ASSERT_TRUE(r);
    h.pointer = r->center();
    frame(false);
    h.down = true;
    // The press and the release go through `Host::frame`, which draws the menu without the
    // headers, so no header row under the menu can react to them.
    h.frame(a);
    h.down = false;
    h.frame(a);
    EXPECT_TRUE(a.renaming);
    EXPECT_EQ(a.selected_track, a.project.tracks[1].id);
    EXPECT_FALSE(am::open_menu(h.ctx));
}

// The button's face: Off and Read in their colour on the darkest grey (a
// mid grey under Graphite), the recording modes filled with their colour
// under the text colour of lit keys; its hover text explains the mode.
TEST(AutomationModeButton, FaceAndHoverFollowTheMode) {
    nullapp::Scope s("arrange-mode-face");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::commit(a);
    const model::Node node = model::NodeTrack{a.project.tracks[0].id};
    const theme::Theme& graphite = theme::THEMES[*theme::find("graphite")];
    for (const theme::Theme* t : {&TH, &graphite})
        for (const autorec::Mode mode : {autorec::Mode::Off, autorec::Mode::Read, autorec::Mode::Touch, autorec::Mode::Latch,
                                         autorec::Mode::Write}) {
            SCOPED_TRACE(std::string(t->key) + " " + am::mode_name(mode));
            setup::project(a).tracks[0].auto_mode = mode;
            // A new harness for each pair of theme and mode, so that neither hover time nor drawn
            // shapes carry over from the one before.
            harness::Harness h;
            const auto draw = [&](gui::Ui& ui) { am::mode_button(a, ui, *t, node, 40); };
            h.frame(draw);
            // True for Touch, Latch and Write. It swaps the roles of the colours: a loud mode
            // fills the face with its own colour, a quiet one uses that colour for the text.
            const bool loud = mode != autorec::Mode::Off && mode != autorec::Mode::Read;
            const gui::Rgba own = am::mode_colour(*t, mode);
            const gui::Rgba quiet = t == &graphite ? theme::rgba(0x666666) : theme::grey(*t, 0);
            // The vertices are compared with premultiplied colours, so the expected ones are
            // converted in the same way.
            const std::uint32_t fill = gui::premultiplied(loud ? own : quiet);
            const std::uint32_t text = gui::premultiplied(loud ? theme::rgba(t->on_accent) : own);
            // Start the wrong way round so that the first match sets both. If no vertex has the
            // fill colour the difference stays hugely negative and the height check fails.
            float fill_lo = 1e9f, fill_hi = -1e9f;
            std::size_t glyphs = 0;
            for (const auto& e : h.sink.entries)
                for (const auto& v : e.mesh.vertices) {
                    // The comma puts both updates under the one `if`. Only vertices with exactly
                    // the fill colour count, so the faded rim of the soft edge is left out and the
                    // height comes to about 14.5, not 15.
                    if (v.color == fill) fill_lo = std::min(fill_lo, v.pos.y), fill_hi = std::max(fill_hi, v.pos.y);
                    if (v.color == text) ++glyphs;
                }
            EXPECT_NEAR(fill_hi - fill_lo, 14.5f, 0.6f) << "a face 15 points high (its solid part inside a soft edge)";
            EXPECT_GT(glyphs, 0u) << "the label in its colour";
            h.in.pointer = gui::Vec2{20, 8};
            h.frame(draw);
            // The hover text needs the pointer to rest: one frame puts it on the button, the clock
            // moves on a second, and the next frame is the one whose tooltip is read.
            h.in.time += 1.0;
            h.frame(draw);
            // `rfind` with position 0 finds a match at the very start or none, so this asks
            // whether the text begins with, for example, "Automation: Touch: ".
            EXPECT_EQ(h.out.tooltip.rfind(std::string("Automation: ") + am::mode_name(mode) + ": ", 0), 0u) << h.out.tooltip;
        }
}

TEST(AutomationModeButton, OpensTheMenuForItsNode) {
    nullapp::Scope s("arrange-mode-button");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::commit(a);
    Host h;
    const model::Node master = model::NodeMaster{};
    auto frame = [&] {
        gui::Input in;
        h.t += 1.0 / 60;
        in.time = h.t;
        in.pointer = h.pointer;
        in.down[0] = h.down;
        h.ctx.begin_frame(in);
        h.kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(h.ctx, gui::Painter(sink), {{20, 20}, {400, 400}}, gui::Id::root().with("strip"));
        // The button opens its menu without the request queue: no drain happens in this frame
        // function, only the drawing of the open menu.
        am::mode_button(a, ui, TH, master, 40);
        am::draw_open_menu(a, h.ctx, h.kit, TH);
        h.kit.render();
        h.ctx.end_frame();
    };
    // Three frames: the pointer arrives, the button goes down, the button comes up.
    auto click_at = [&](gui::Vec2 p) {
        h.pointer = p;
        frame();
        h.down = true;
        frame();
        h.down = false;
        frame();
    };
    // The strip's corner is at (20, 20), so this is 20 across and 8 down inside it, on the button.
    click_at({40, 28});
    ASSERT_TRUE(am::open_menu(h.ctx));
    frame();
    const auto r = h.kit.rect_of("Write");
    ASSERT_TRUE(r);
    click_at(r->center());
    EXPECT_FALSE(am::open_menu(h.ctx));
    // The project began with one track; choosing Write for a master that had no automation track
    // adds the second.
    ASSERT_EQ(a.project.tracks.size(), 2u) << "the master's automation track";
    EXPECT_EQ(am::node_mode(a.project, master), autorec::Mode::Write);
}

TEST(ArrangeClipMenu, RightClickOnAClipOpensItAndAnEntryActs) {
    nullapp::Scope s("arrange-clip-menu-click");
    app::App a(s.quiet());
    setup::project(a).add_track();
    model::Clip c;
    c.id = setup::project(a).next_id++;
    // Four seconds long, so the point one second in, where the test clicks, is well inside the
    // clip.
    c.len = 4 * 48000;
    a.session.project.tracks[0].insert(c, a.session.project.next_id);
    setup::commit(a);
    Host h;
    // as in the window: the panels under the toolkit's menus take no pointer
    h.ctx.blocked = [&h](gui::Vec2) { return h.kit.wants_pointer(); };
    const gui::Rect area{{0, 0}, {1200, 600}};
    // Returns what `show` laid out, as the test needs the lanes' time scale and the rows to work
    // out where the clip is.
    auto frame = [&](bool right, bool left) {
        gui::Input in;
        h.t += 1.0 / 60;
        in.time = h.t;
        in.pointer = h.pointer;
        in.down[0] = left;
        in.down[1] = right;
        h.ctx.begin_frame(in);
        h.kit.new_frame(in, 1.0 / 60);
        gui::RecordingSink sink;
        gui::Ui ui(h.ctx, gui::Painter(sink), {{0, 0}, in.screen}, gui::Id::root().with("main"));
        const am::Shown shown = am::show(a, ui, TH, area, &h.kit);
        am::drain_menu_requests(a, h.ctx, am::state(h.ctx).shared);
        am::draw_open_menu(a, h.ctx, h.kit, TH);
        h.kit.render();
        h.ctx.end_frame();
        return shown;
    };
    // A first frame without buttons, run only to learn the layout.
    const am::Shown shown = frame(false, false);
    ASSERT_FALSE(shown.rows.empty());
    // the middle of the clip's lane, a second in
    h.pointer = {shown.lanes.x_of(48000), shown.rows[0].first + shown.rows[0].second / 2};
    frame(false, false);
    frame(true, false);
    frame(false, false);
    ASSERT_TRUE(am::open_menu(h.ctx));
    EXPECT_EQ(am::open_menu(h.ctx)->kind, am::MenuKind::Clip);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{c.id});
    frame(false, false);
    const auto r = h.kit.rect_of("Mute / unmute   0");
    ASSERT_TRUE(r);
    const auto before = steps(a);
    h.pointer = r->center();
    frame(false, false);
    frame(false, true);
    frame(false, false);
    EXPECT_TRUE(a.project.tracks[0].clips[0].muted);
    EXPECT_EQ(steps(a), before + 1);
    EXPECT_FALSE(am::open_menu(h.ctx));
}

// The header's input chooser: picking the input the track already has
// leaves it open, picking another closes it.
TEST(ArrangeMenuHooks, TheInputChooserStaysOpenForTheInputAlreadySet) {
    nullapp::Scope s("arrange-menu-hooks");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::commit(a);
    gui::Context ctx;
    // Built by hand instead of through a request, so the entries can be checked without drawing
    // anything.
    const am::OpenMenu open{am::MenuKind::Input, a.project.tracks[0].id, 0, {}, false, 1, std::nullopt};
    const am::Menu m = am::menu_for(a, ctx, open, nullptr);
    std::size_t selected = 0, others = 0;
    for (const am::Entry& list : m)
        for (const am::Entry& e : list.children) {
            // Leaves out entries that are not inputs. Without a device the choices are In 1, In 2
            // and In 1+2: one selected, two others.
            if (e.label.rfind("In ", 0) != 0) continue;
            EXPECT_EQ(e.keep_open, e.selected) << e.label;
            (e.selected ? selected : others) += 1;
        }
    EXPECT_EQ(selected, 1u) << "the track's own input (In 1)";
    EXPECT_GT(others, 0u);
}

// An interface with many inputs: the header's input chooser scrolls its
// choices in a list at most 420 points high, and "Name inputs…" below it
// stays on screen and acts.
TEST(ArrangeMenuHooks, ManyInputsScrollAboveNameInputs) {
    nullapp::Scope s("arrange-menu-hooks");
    app::App a(s.quiet());
    setup::project(a).add_track();
    setup::commit(a);
    a.inputs = {{"Wide Interface", 48000.0, 2, 32}};
    a.settings.input = "Wide Interface";
    // 32 channels give 32 single inputs and 16 pairs, 48 in all.
    ASSERT_EQ(am::input_choices(a).size(), 48u);
    Host h;
    am::Shared shared;
    shared.menu_requests.push_back({am::MenuKind::Input, a.project.tracks[0].id, 0, 0.0, 40, 20});
    // The first frame empties the queue; the other two find nothing in it and only draw the menu
    // again.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.frame(a, &shared));
    const auto list = h.kit.rect_of("##list inputs");
    ASSERT_TRUE(list) << "the choices sit in a list of their own";
    EXPECT_LE(list->height(), 420.5f);
    EXPECT_GT(list->height(), 300.0f) << "as high as the cap lets it be";
    // the button sits one separator under the list
    a.prefs_open = false;
    // A page other than the expected one, so that the 1 read below must come from the entry.
    a.prefs_page = 3;
    bool opened = false;
    // Steps down from 2 to 38 points below the list. A click on the separator must leave the
    // chooser open, or the button could not be reached.
    for (float y = list->max.y + 2; y < list->max.y + 40 && !opened; y += 2) {
        h.pointer = {list->min.x + 30, y};
        h.click(a);
        opened = a.prefs_open;
    }
    EXPECT_TRUE(opened) << "Name inputs… is reachable below the list";
    EXPECT_EQ(a.prefs_page, 1);
    EXPECT_FALSE(am::open_menu(h.ctx)) << "and closes the chooser";

    // a choice inside the list acts and closes the chooser: down the list
    // from its top until the track's input changes
    shared.menu_requests.push_back({am::MenuKind::Input, a.project.tracks[0].id, 0, 0.0, 40, 20});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.frame(a, &shared));
    const auto again = h.kit.rect_of("##list inputs");
    ASSERT_TRUE(again);
    const std::uint8_t before = a.project.tracks[0].input;
    bool picked = false;
    // The first choice is the input already set; clicks on it change nothing and keep the chooser
    // open, so the search moves on until a choice gives another input.
    for (float y = again->min.y + 4; y < again->min.y + 80 && !picked; y += 3) {
        h.pointer = {again->min.x + 20, y};
        h.click(a);
        picked = a.project.tracks[0].input != before;
    }
    EXPECT_TRUE(picked) << "a choice in the list sets the track's input";
    h.frame(a);
    EXPECT_FALSE(am::open_menu(h.ctx)) << "picking another input closes the chooser";
}

}  // namespace arrhooks_test
