// The main window's menus: their entries, what each can do and what a click
// does to the application, the project or the undo history.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <regex>

#include "au/au.hpp"
#include "edit/live_cmd.hpp"
#include "null_app.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "ui/menus.hpp"
#include "support/env.hpp"
#include "support/project_setup.hpp"
#include "rom_targets.hpp"

namespace menus = ui::menus;
using menus::Entry;

namespace {

// Gives a test an application of its own. The scope is declared first, so the application is
// destroyed before the scope it took its options from. The pointer lets the application be made in
// the body, once the options exist.
struct MenusFixture {
    nullapp::Scope scope{"menus"};
    std::unique_ptr<app::App> a;
    MenusFixture() {
        app::App::Options o = scope.quiet();
        a = std::make_unique<app::App>(std::move(o));
    }
};

// The clickable entries of a menu, submenus included, by label.
const Entry* find(const menus::Menu& m, const std::string& label) {
    // Goes depth first, an entry before its children, so of two equal labels the earlier one is
    // found. Labels are compared whole, with their shortcut text and their tick or four spaces,
    // and a disabled entry is found too. The pointer leads into m, so a menu built inside the call
    // may be used only within the same statement.
    for (const auto& e : m) {
        if (e.label == label && e.kind != Entry::Kind::Separator) return &e;
        if (const Entry* c = find(e.children, label)) return c;
    }
    return nullptr;
}

// Lists the top level only: a submenu counts as one label and its children are left out, which is
// why the File menu's list below has Audio output but none of the devices.
std::vector<std::string> labels(const menus::Menu& m) {
    std::vector<std::string> out;
    for (const auto& e : m)
        if (e.kind != Entry::Kind::Separator) out.push_back(e.label);
    return out;
}

// Runs an entry's action directly, with no drawing or pointer. An ASSERT leaves only this
// function, so after a failed click the calling test goes on. Labels, ticks and the enabled state
// are those of the moment the menu was built, so pass a new menu when an earlier click may have
// changed them.
void click(app::App& a, const menus::Menu& m, const std::string& label) {
    const Entry* e = find(m, label);
    ASSERT_NE(e, nullptr) << label;
    ASSERT_TRUE(e->enabled) << label;
    ASSERT_TRUE(e->act) << label;
    e->act(a);
}

model::Clip audio_clip(std::uint64_t id, std::int64_t start, std::int64_t len) {
    model::Clip c;
    c.id = id;
    c.start = start;
    c.len = len;
    return c;
}

// Two tracks with clips at 0..1000, 5000..6000 and 48000..96000.
void with_clips(app::App& a) {
    // The ids 900 to 902 are what the tests select by. One commit at the end makes both tracks and
    // the three clips a single undo step, so one Undo empties the project again.
    setup::project(a).add_track();
    setup::project(a).add_track();
    setup::project(a).tracks[0].clips = {audio_clip(900, 0, 1000), audio_clip(901, 5000, 1000)};
    setup::project(a).tracks[1].clips = {audio_clip(902, 48000, 48000)};
    setup::commit(a);
}

}  // namespace

TEST(FileMenu, EntriesInOrderAndTheTemplateHover) {
    MenusFixture f;
    app::App& a = *f.a;
    const auto m = menus::file_menu(a);
    const std::vector<std::string> want = {
        "New project   Ctrl+N", "New from template\u2026   Shift+Ctrl+N", "New song from Start menu\u2026",
        "Open from Start menu\u2026", "Open\u2026   Ctrl+O", "Save   Ctrl+S", "Save as\u2026   Shift+Ctrl+S",
        "Save as template\u2026", "Import audio\u2026", "Split song into stems\u2026", "Show autosaves", "Show crash logs",
        "Export\u2026   Shift+Ctrl+E", "Export for SoundCloud\u2026", "Preferences\u2026   Ctrl+,", "Audio settings\u2026",
        "MIDI settings\u2026", "Input and output names\u2026", "Audio output", "Audio input", "Quit   Ctrl+Q"};
    EXPECT_EQ(labels(m), want);
    int separators = 0;
    for (const auto& e : m) {
        separators += e.kind == Entry::Kind::Separator;
        EXPECT_TRUE(e.enabled) << e.label;
    }
    EXPECT_EQ(separators, 4);
    EXPECT_EQ(m[m.size() - 2].kind, Entry::Kind::Separator) << "Quit stands apart at the end";
    EXPECT_EQ(find(m, "New project   Ctrl+N")->hover, "An empty project, no tracks");

    const auto path = f.scope.dir / "Demo.final.tdl";
    std::ofstream(path) << "{}";
    a.settings.default_template = path.string();
    // The hover shows the file name without its last extension only: Demo.final.tdl becomes
    // Demo.final.
    EXPECT_EQ(find(menus::file_menu(a), "New project   Ctrl+N")->hover, "From your template Demo.final");
    std::filesystem::remove(path);
    // The setting still holds the path here; only the file is gone. The menu therefore looks at
    // the disk when it is built and not just at the setting.
    EXPECT_EQ(find(menus::file_menu(a), "New project   Ctrl+N")->hover, "An empty project, no tracks");
    // a name that is not UTF-8 shows the replacement character for its bad byte
    const auto odd = f.scope.dir / "Kit\xFF one.tdl";
    std::ofstream(odd) << "{}";
    a.settings.default_template = odd.string();
    EXPECT_EQ(find(menus::file_menu(a), "New project   Ctrl+N")->hover, "From your template Kit\uFFFD one");
    std::filesystem::remove(odd);
    a.settings.default_template = f.scope.dir.string();  // a folder is no template
    EXPECT_EQ(find(menus::file_menu(a), "New project   Ctrl+N")->hover, "An empty project, no tracks");
}

TEST(FileMenu, CommandsReachTheirOwners) {
    MenusFixture f;
    app::App& a = *f.a;
    // the preference pages: the window opens on the page, switching when open
    const std::pair<const char*, int> pages[] = {{"Preferences\u2026   Ctrl+,", 0}, {"Audio settings\u2026", 1},
                                                 {"MIDI settings\u2026", 2}, {"Input and output names\u2026", 3}};
    for (const auto& [label, page] : pages) {
        // Cleared in each round, since the round before left it true. The window stays open
        // between rounds, so the later ones show it changing page.
        a.refresh_midi_names = false;
        click(a, menus::file_menu(a), label);
        EXPECT_TRUE(a.prefs_open);
        EXPECT_EQ(a.prefs_page, page) << label;
        EXPECT_TRUE(a.refresh_midi_names) << "the MIDI names are read again";
    }
    // the start screen, on its pages
    click(a, menus::file_menu(a), "Open from Start menu\u2026");
    ASSERT_TRUE(a.chooser);
    a.chooser.reset();
    click(a, menus::file_menu(a), "New from template\u2026   Shift+Ctrl+N");
    EXPECT_TRUE(a.chooser);
    a.chooser.reset();
    click(a, menus::file_menu(a), "Save as template\u2026");
    EXPECT_TRUE(a.template_form);
    a.template_form.reset();
    // a new project replaces the open one
    setup::project(a).add_track();
    setup::commit(a);
    click(a, menus::file_menu(a), "New project   Ctrl+N");
    EXPECT_TRUE(a.project.tracks.empty());
    // the log folder is made when it is missing, then shown
    std::filesystem::remove_all(diag::log_dir());
    click(a, menus::file_menu(a), "Show crash logs");
    EXPECT_TRUE(std::filesystem::is_directory(diag::log_dir()));
    // windows that are not built say so on the status line
    click(a, menus::file_menu(a), "Export\u2026   Shift+Ctrl+E");
    EXPECT_EQ(a.status, "Export is not part of this build yet");
    // Quit asks the window to close; nothing else is touched
    EXPECT_FALSE(a.quit);
    click(a, menus::file_menu(a), "Quit   Ctrl+Q");
    EXPECT_TRUE(a.quit);
}

TEST(DeviceMenus, RowsMarksAndChoices) {
    MenusFixture f;
    app::App& a = *f.a;
    // The last number is the count of inputs, which the input menu shows as "4 in". The rate
    // 44100.9 is shown as 44100, cut and not rounded. One name is the beginning of the other, so a
    // choice that matched only the start of a name could store the wrong device.
    a.outputs = {{"USB Audio", 44100.9, 2, 0}, {"USB", 48000.0, 2, 2}};
    a.inputs = {{"USB Audio", 48000.0, 2, 4}};
    auto out = menus::audio_output_menu(a);
    EXPECT_EQ(labels(out), (std::vector<std::string>{"USB Audio (44100 Hz)", "USB (48000 Hz)", "System default", "Refresh list"}));
    EXPECT_FALSE(out[0].selected) << "no output runs";
    EXPECT_TRUE(find(out, "Refresh list")->keep_open);
    EXPECT_FALSE(find(out, "System default")->keep_open);
    EXPECT_EQ(labels(menus::audio_input_menu(a))[0], "USB Audio (4 in, 48000 Hz)");
    click(a, out, "USB (48000 Hz)");
    EXPECT_EQ(a.settings.output, std::optional<std::string>("USB"));
    click(a, menus::audio_output_menu(a), "System default");
    EXPECT_FALSE(a.settings.output);
    click(a, menus::audio_input_menu(a), "USB Audio (4 in, 48000 Hz)");
    EXPECT_EQ(a.settings.input, std::optional<std::string>("USB Audio"));
    a.outputs.clear();
    a.inputs.clear();
    EXPECT_EQ(labels(menus::audio_output_menu(a)), (std::vector<std::string>{"System default", "Refresh list"}));
    EXPECT_EQ(labels(menus::audio_input_menu(a)), (std::vector<std::string>{"System default", "Refresh list"}));
}

TEST(EditMenu, UndoRedoPasteAndTheirStates) {
    MenusFixture f;
    app::App& a = *f.a;
    // Each check builds the menu anew, because an entry's enabled flag is set when the menu is
    // built and does not follow the history afterwards.
    EXPECT_FALSE(find(menus::edit_menu(a), "Undo   Ctrl+Z")->enabled) << "a new project has nothing to undo";
    EXPECT_FALSE(find(menus::edit_menu(a), "Paste   Ctrl+V")->enabled);
    with_clips(a);
    EXPECT_TRUE(find(menus::edit_menu(a), "Undo   Ctrl+Z")->enabled);
    EXPECT_FALSE(find(menus::edit_menu(a), "Redo   Shift+Ctrl+Z")->enabled);
    click(a, menus::edit_menu(a), "Undo   Ctrl+Z");
    EXPECT_TRUE(a.project.tracks.empty());
    EXPECT_FALSE(find(menus::edit_menu(a), "Undo   Ctrl+Z")->enabled);
    click(a, menus::edit_menu(a), "Redo   Shift+Ctrl+Z");
    ASSERT_EQ(a.project.tracks.size(), 2u);
    a.selected_clips = {902};
    click(a, menus::edit_menu(a), "Copy   Ctrl+C");
    EXPECT_TRUE(find(menus::edit_menu(a), "Paste   Ctrl+V")->enabled);
    const std::size_t before = a.session.history.undo_list().size();
    // Well past the end of clip 902 at 96000, so the pasted clip overlaps nothing. The copy came
    // from the second track and lands there again, which takes that track from one clip to two.
    a.locator = 200000;
    click(a, menus::edit_menu(a), "Paste   Ctrl+V");
    EXPECT_EQ(a.project.tracks[1].clips.size(), 2u) << "pasted at the locator";
    EXPECT_EQ(a.session.history.undo_list().size(), before + 1);
}

TEST(EditMenu, DeleteSelectAllLoopAndDrumLoops) {
    MenusFixture f;
    app::App& a = *f.a;
    with_clips(a);
    const std::size_t steps = a.session.history.undo_list().size();
    click(a, menus::edit_menu(a), "Delete   Del");
    EXPECT_EQ(a.session.history.undo_list().size(), steps) << "nothing selected: no step";
    click(a, menus::edit_menu(a), "Loop selection   Ctrl+L");
    EXPECT_FALSE(a.project.loop_on);

    a.selected_clips = {902};
    click(a, menus::edit_menu(a), "Loop selection   Ctrl+L");
    EXPECT_TRUE(a.project.loop_on);
    EXPECT_EQ(a.project.loop_start, 48000);
    EXPECT_EQ(a.project.loop_end, 96000);
    // The loop runs from the earliest start to the latest end of the selection, gaps included:
    // clips at 0 to 1000 and 5000 to 6000 give 0 to 6000. Clip 902 alone gave 48000 to 48000 +
    // 48000 = 96000.
    a.selected_clips = {900, 901};
    click(a, menus::edit_menu(a), "Loop selection   Ctrl+L");
    EXPECT_EQ(a.project.loop_start, 0);
    EXPECT_EQ(a.project.loop_end, 6000);

    click(a, menus::edit_menu(a), "Select all   Ctrl+A");
    EXPECT_EQ(a.selected_clips.size(), 3u);
    const std::size_t before = a.session.history.undo_list().size();
    click(a, menus::edit_menu(a), "Delete   Del");
    EXPECT_TRUE(a.project.tracks[0].clips.empty());
    EXPECT_TRUE(a.project.tracks[1].clips.empty());
    EXPECT_TRUE(a.selected_clips.empty());
    EXPECT_EQ(a.session.history.undo_list().size(), before + 1) << "one step for the whole deletion";

    // The setting is kept the other way round: a tick means no_auto_warp is false. The tick is
    // part of the label, so after each click the entry is found only under its other text.
    const std::string on = "\u2713 Drum loops follow the song tempo", off = "    Drum loops follow the song tempo";
    EXPECT_NE(find(menus::edit_menu(a), on), nullptr);
    click(a, menus::edit_menu(a), on);
    EXPECT_TRUE(a.settings.no_auto_warp);
    click(a, menus::edit_menu(a), off);
    EXPECT_FALSE(a.settings.no_auto_warp);
}

TEST(ViewMenu, DockRulesFlagsAndController) {
    MenusFixture f;
    app::App& a = *f.a;
    // Two values describe the dock: whether it is open, and its view, 0 for the mixer and 1 for
    // the editor. Choosing the view that is not showing opens the dock on it, and choosing the one
    // that is showing closes the dock.
    a.dock_open = false;
    const std::string mixer_off = "    Mixer", mixer_on = "\u2713 Mixer", editor_off = "    Editor", editor_on = "\u2713 Editor";
    click(a, menus::view_menu(a), mixer_off);
    EXPECT_TRUE(a.dock_open);
    EXPECT_EQ(a.dock_view, 0);
    click(a, menus::view_menu(a), mixer_on);
    EXPECT_FALSE(a.dock_open);
    click(a, menus::view_menu(a), mixer_off);
    click(a, menus::view_menu(a), editor_off);
    EXPECT_TRUE(a.dock_open) << "the editor replaces the mixer without closing";
    EXPECT_EQ(a.dock_view, 1);
    EXPECT_EQ(find(menus::view_menu(a), mixer_on), nullptr) << "never both marked";
    click(a, menus::view_menu(a), "\u2713 Bottom panel   Ctrl+Alt+L");
    EXPECT_FALSE(a.dock_open);
    click(a, menus::view_menu(a), "    Bottom panel   Ctrl+Alt+L");
    EXPECT_TRUE(a.dock_open);
    EXPECT_EQ(a.dock_view, 1) << "the choice of editor is kept";

    // flags of the application and of the settings
    a.settings.no_overview = false;
    click(a, menus::view_menu(a), "\u2713 Song overview");
    EXPECT_TRUE(a.settings.no_overview);
    // The starting values are copied, since each click flips one. The labels are built from these
    // copies, so a click also proves that the entry carried the right tick: with the wrong one no
    // such label would be found.
    const bool tempo = a.show_tempo_track, gain = a.gain_lines, keys = a.keyboard_play, follow = a.follow_playhead;
    click(a, menus::view_menu(a), menus::check(tempo, "Tempo track   Shift+Ctrl+T"));
    click(a, menus::view_menu(a), menus::check(gain, "Region gain lines   Shift+Ctrl+G"));
    click(a, menus::view_menu(a), menus::check(keys, "Computer keyboard plays notes"));
    click(a, menus::view_menu(a), menus::check(follow, "Follow playhead"));
    EXPECT_NE(a.show_tempo_track, tempo);
    EXPECT_NE(a.gain_lines, gain);
    EXPECT_NE(a.keyboard_play, keys);
    EXPECT_NE(a.follow_playhead, follow);
    click(a, menus::view_menu(a), menus::check(a.settings.mixer_window, "Mixer in its own window"));
    EXPECT_TRUE(a.settings.mixer_window);
    click(a, menus::view_menu(a), "    Tablet remote\u2026");
    EXPECT_TRUE(a.remote_window);
    EXPECT_EQ(a.status.find("tablet remote"), std::string::npos) << "the window opens; nothing is said";
    EXPECT_FALSE(a.settings.remote_on) << "the window switches the remote, not the menu";
    // the entry turns Live Mode on
    click(a, menus::view_menu(a), "Live Mode   Shift+Ctrl+L");
    EXPECT_TRUE(live::on());
    // live::on() is asked without an application, so the mode is switched off here and not left on
    // for tests that run later in the same process.
    live::set_on(a.session, false);

    // the controller: on raises the take-over request, off does not
    a.settings.controller_off = true;
    a.controller.take_over = false;
    click(a, menus::view_menu(a), "    Wickmere Controller");
    EXPECT_FALSE(a.settings.controller_off);
    EXPECT_TRUE(a.controller.enabled.load());
    // exchange reads the request and clears it in one step. Without the clearing, the last check,
    // that switching the controller off raises no request, would find the old one and fail.
    EXPECT_TRUE(a.controller.take_over.exchange(false));
    click(a, menus::view_menu(a), "\u2713 Wickmere Controller");
    EXPECT_TRUE(a.settings.controller_off);
    EXPECT_FALSE(a.controller.enabled.load());
    EXPECT_FALSE(a.controller.take_over.load());
}

TEST(TrackMenu, TracksBusesGroupsAndMidi) {
    MenusFixture f;
    app::App& a = *f.a;
    click(a, menus::track_menu(a), "Add audio track   Ctrl+T");
    ASSERT_EQ(a.project.tracks.size(), 1u);
    EXPECT_FALSE(a.project.tracks[0].instrument);
    // every instrument kind in the menu adds a track of its own
    for (const auto& k : app::instrument_kinds()) {
        // Taken again for each kind, as each click adds one track. The kinds come from the
        // application's own list, so a new kind is covered without a change here.
        const std::size_t n = a.project.tracks.size();
        click(a, menus::track_menu(a), k.long_label);
        ASSERT_EQ(a.project.tracks.size(), n + 1) << k.long_label;
        EXPECT_TRUE(a.project.tracks.back().instrument) << k.long_label;
    }
    const std::size_t steps = a.session.history.undo_list().size();
    click(a, menus::track_menu(a), "Add bus");
    click(a, menus::track_menu(a), "Add bus");
    ASSERT_EQ(a.project.buses.size(), 2u);
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 2);
    ASSERT_TRUE(a.focus);
    EXPECT_EQ(std::get<model::NodeBus>(*a.focus).value, a.project.buses[1].id);

    // grouping needs two header-selected tracks
    a.selected_tracks = {a.project.tracks[0].id};
    // Kept in a variable because g points into it. Assigning the second menu below destroys the
    // first one's entries, so g has to be looked up again before it is used.
    auto tm = menus::track_menu(a);
    const Entry* g = find(tm, "Group selected tracks   Ctrl+G");
    EXPECT_FALSE(g->enabled);
    EXPECT_EQ(g->hover, "Shift-click two or more track headers first");
    a.selected_tracks = {a.project.tracks[0].id, a.project.tracks[1].id};
    tm = menus::track_menu(a);
    g = find(tm, "Group selected tracks   Ctrl+G");
    EXPECT_TRUE(g->enabled);
    EXPECT_TRUE(g->hover.empty());
    click(a, menus::track_menu(a), "Group selected tracks   Ctrl+G");
    EXPECT_EQ(a.project.groups.size(), 1u);

    tm = menus::track_menu(a);
    const Entry* rescan = find(tm, "Rescan MIDI inputs (0)");
    ASSERT_NE(rescan, nullptr);
    EXPECT_EQ(rescan->hover, "No MIDI inputs");
    click(a, menus::track_menu(a), "MIDI settings\u2026");
    EXPECT_TRUE(a.prefs_open);
    EXPECT_EQ(a.prefs_page, 2);

    // bouncing nothing says why
    a.selected_tracks.clear();
    // Two selections count here: the header-selected tracks, filled for the grouping above, and
    // the single selected track. Both are emptied to get the message; with only the single one
    // set, as below, that track alone is bounced.
    a.selected_track.reset();
    click(a, menus::track_menu(a), "Bounce in place\u2026   Super+Ctrl+B");
    EXPECT_EQ(a.status, "Nothing to bounce: choose an audio or instrument track, or a summing folder");
    a.selected_track = a.project.tracks[0].id;
    click(a, menus::track_menu(a), "Bounce in place\u2026   Super+Ctrl+B");
    EXPECT_EQ(a.bounce_ids, std::vector<std::uint64_t>{a.project.tracks[0].id}) << "the selected track alone";
}

TEST(HelpMenu, ShortcutsAndTheSheet) {
    MenusFixture f;
    app::App& a = *f.a;
    const auto m = menus::help_menu(a);
    click(a, m, "Keyboard shortcuts   Ctrl+/");
    EXPECT_TRUE(a.show_shortcuts);
    click(a, m, "Keyboard shortcuts   Ctrl+/");
    EXPECT_TRUE(a.show_shortcuts) << "the menu never closes it";
    EXPECT_EQ(find(m, "Report a problem\u2026")->hover, "Sends us what happened, with the logs and settings you choose");
    int labels_seen = 0;
    for (const auto& e : m) labels_seen += e.kind == Entry::Kind::Label;
    EXPECT_EQ(labels_seen, 7);
    const auto& sheet = menus::shortcut_sheet();
    ASSERT_EQ(sheet.size(), 6u);
    // The totals change with any row added to or taken from the sheet, so they have to be kept in
    // step with it. The texts are C strings, so they are compared with EXPECT_STREQ; EXPECT_EQ
    // would compare addresses.
    std::size_t rows = 0;
    for (const auto& s : sheet) rows += s.rows.size();
    EXPECT_EQ(rows, 43u);
    const auto& files = sheet[4];
    EXPECT_STREQ(files.title, "Files");
    EXPECT_STREQ(files.rows.back().keys, "Ctrl+Q");
    EXPECT_STREQ(files.rows.back().what, "Quit");
    EXPECT_STREQ(sheet.front().rows.front().keys, "Space");
    EXPECT_STREQ(sheet.front().rows.front().what, "Play / stop");
    EXPECT_STREQ(sheet.back().rows.back().keys, "Ctrl while dragging");
    EXPECT_STREQ(sheet.back().rows.back().what, "No snap");
}

// The Track menu's bus and master automation: one automation track per
// node, named after it; asking again only shows it.
// The Track menu and the arrangement's "+ Track" menu offer the same entries,
// in long and in short words: the audio track and the drum-kit recording, a
// line, the kinds with the emulated machines set apart by lines, the plug-in
// instruments with their count, a line and the automation of the buses.
TEST(TrackMenu, AddTrackEntriesInLongAndShortWords) {
    MenusFixture f;
    app::App& a = *f.a;
    const std::size_t plugins = au::installed(true).size();
    for (const bool long_labels : {true, false}) {
        SCOPED_TRACE(long_labels);
        std::vector<std::string> want = {long_labels ? "Add audio track   Ctrl+T" : "Audio track",
                                         long_labels ? "Add drumkit recording (12 mic tracks, grouped)"
                                                     : "Drumkit recording \u00B7 12 mic tracks",
                                         "---"};
        for (const auto& k : app::instrument_kinds()) {
            if (k.name() == "Kestrin" || k.name() == "External") want.push_back("---");
            want.push_back(long_labels ? k.long_label : k.short_label);
        }
        want.push_back(std::string(long_labels ? "Add LV2 instrument (" : "LV2 instrument (") + std::to_string(plugins) +
                       ")");
        want.push_back("---");
        want.push_back(long_labels ? "Automation for a bus or the master" : "Bus / master automation");
        const menus::Menu m = menus::add_track_items(a, long_labels);
        std::vector<std::string> got;
        for (const auto& e : m) got.push_back(e.kind == Entry::Kind::Separator ? "---" : e.label);
        EXPECT_EQ(got, want);
        // Stops here on a difference, so that the indices below are in range. Counted from the
        // end, the automation submenu is at size - 1, a line at size - 2 and the plug-in submenu
        // at size - 3.
        ASSERT_EQ(m.size(), want.size());
        EXPECT_EQ(m[1].hover, "Kick, snare, hats, toms, overheads, room and two extra mics in a summing folder, edited together");
        const Entry& plug = m[m.size() - 3];
        EXPECT_EQ(plug.kind, Entry::Kind::Submenu);
        if (plugins == 0) {
            ASSERT_EQ(plug.children.size(), 1u);
            EXPECT_EQ(plug.children[0].label, "No LV2 instruments installed");
            EXPECT_EQ(plug.children[0].text_size, 10.5f);
        }
        // A project without buses automates only the master.
        EXPECT_EQ(labels(m.back().children), std::vector<std::string>{"Master"});
    }
    // The Track menu begins with these entries.
    const menus::Menu track = menus::track_menu(a);
    const menus::Menu items = menus::add_track_items(a, true);
    ASSERT_GT(track.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(track[i].label, items[i].label) << i;
}

// An emulated machine added without a ROM opens the ROM import for its
// emulator and the new track; one that found its ROM opens nothing.
TEST(TrackMenu, AMachineWithoutItsRomAsksForOne) {
    MenusFixture f;
    app::App& a = *f.a;
    for (const auto& [name, target] : rom_targets::MACHINES) {
        SCOPED_TRACE(name);
        // The window is reached without an application, so it outlasts a round. One left from the
        // round before would make a machine that opened nothing look as if it had.
        ui::emu::window().reset();
        const app::KindEntry* kind = app::instrument_kind(name);
        ASSERT_TRUE(kind);
        click(a, menus::track_menu(a), kind->long_label);
        const model::Track& t = a.project.tracks.back();
        ASSERT_TRUE(t.instrument);
        const json::Value* rom = t.instrument->data.settings.find("rom");
        ASSERT_TRUE(rom);
        // The rom setting has to exist in both cases; its text is empty when no ROM was found. The
        // test accepts either case and checks the window that belongs to it.
        if (!rom->text.empty()) {
            EXPECT_FALSE(ui::emu::window().has_value());
            continue;
        }
        ASSERT_TRUE(ui::emu::window().has_value());
        EXPECT_EQ(ui::emu::window()->target, target);
        EXPECT_EQ(ui::emu::window()->track, t.id);
        EXPECT_FALSE(ui::emu::window()->result.has_value());
    }
    // Clears what the last machine may have opened. The check that follows relies on the first
    // kind in the list not being one of the machines.
    ui::emu::window().reset();
    // Other kinds open no such window.
    click(a, menus::add_track_items(a, false), app::instrument_kinds().front().short_label);
    EXPECT_FALSE(ui::emu::window().has_value());
}

TEST(TrackMenu, BusAndMasterAutomationMakeOneTrackEach) {
    MenusFixture f;
    app::App& a = *f.a;
    click(a, menus::track_menu(a), "Add bus");
    ASSERT_EQ(a.project.buses.size(), 1u);
    // A copy, since the loop holds a pointer to its characters while the clicks change the
    // project.
    const std::string bus = a.project.buses[0].name;
    for (const char* name : {bus.c_str(), "Master"}) {
        SCOPED_TRACE(name);
        // The second round asks for a track that already exists: the count afterwards must still
        // be 1, and the status line says the same as for a new one.
        for (int twice = 0; twice < 2; ++twice) {
            const auto tm = menus::track_menu(a);
            const Entry* sub = find(tm, "Automation for a bus or the master");
            ASSERT_NE(sub, nullptr);
            EXPECT_EQ(labels(sub->children), (std::vector<std::string>{bus, "Master"}));
            click(a, sub->children, name);
        }
        const auto made = std::count_if(a.project.tracks.begin(), a.project.tracks.end(),
                                        [&](const model::Track& t) { return t.automates && t.name == name; });
        EXPECT_EQ(made, 1);
        EXPECT_EQ(a.status, std::string("Automation for ") + name + " at the bottom of the arranger");
    }
    ASSERT_FALSE(a.project.tracks.empty());
    EXPECT_TRUE(a.project.tracks.back().automates) << "made at the bottom";
}

TEST(ControlBar, WidthBudgetAndTheMoreMenu) {
    // One width of the bar: spare is what is left above 940, fit the groups that get a place, and
    // all whether the first six have one. Groups are tried in order, and one that is too wide is
    // passed over without ending the search: with 500 to spare the third is left out and the
    // fourth still goes in. The first needs more than 114 and at most 115. At 1000 the seventh
    // stays out, yet all is true.
    struct Case {
        float spare;
        std::array<bool, 7> fit;
        bool all;
    };
    const Case cases[] = {
        {360, {true, true, false, false, false, false, false}, false},
        {115, {true, false, false, false, false, false, false}, false},
        {114, {false, false, false, false, false, false, false}, false},
        {300, {true, true, false, false, false, false, false}, false},
        {500, {true, true, false, true, false, false, false}, false},
        {1000, {true, true, true, true, true, true, false}, true},
    };
    for (const auto& c : cases) {
        const auto f = menus::control_bar_fit(940 + c.spare);
        EXPECT_EQ(f.group, c.fit) << c.spare;
        EXPECT_EQ(f.all, c.all) << c.spare;
    }
    // The number is padded to three places, so the text is eight characters long at 7, 42 and 100
    // percent alike. The More menu's line below has no padding: 12 gives DSP 12%, with one space.
    EXPECT_EQ(menus::dsp_text(42.3f), "DSP  42%");
    EXPECT_EQ(menus::dsp_text(100.0f), "DSP 100%");
    EXPECT_EQ(menus::dsp_text(7.4f), "DSP   7%");

    MenusFixture fx;
    app::App& a = *fx.a;
    // spare 300: the More menu holds the options, snap, follow and the DSP load
    auto m = menus::more_menu(a, menus::control_bar_fit(1240), 12.0f);
    EXPECT_NE(find(m, "    Play from the locator"), nullptr);
    EXPECT_NE(find(m, "1/16"), nullptr);
    EXPECT_NE(find(m, "DSP 12%"), nullptr);
    EXPECT_EQ(find(m, "Editor"), nullptr) << "the switch is in the bar";
    for (const auto& e : m) EXPECT_TRUE(e.kind != Entry::Kind::Button || e.keep_open) << e.label;
    click(a, m, "1/16");
    EXPECT_EQ(a.session.snap, app::Snap::Sixteenth);
    EXPECT_EQ(a.settings.snap, std::optional<app::Snap>(app::Snap::Sixteenth));
    const bool dc = a.project.delay_comp;
    const std::size_t steps = a.session.history.undo_list().size();
    // m is still the menu built before the clicks. That works because each entry is clicked once,
    // so its label still shows the state from before.
    click(a, m, menus::check(dc, "Delay compensation"));
    EXPECT_NE(a.project.delay_comp, dc);
    EXPECT_EQ(a.session.history.undo_list().size(), steps + 1) << "delay compensation is an undo step";
    click(a, m, "    Play from the locator");
    EXPECT_TRUE(a.settings.play_from_locator);
    // nothing fits: the panel switches too
    m = menus::more_menu(a, menus::control_bar_fit(900), 0);
    // 900 is 40 short of the 940 that the spare width is counted from, so no group fits. Editor,
    // which was missing from the menu at 1240, must now be in it.
    EXPECT_NE(find(m, "Editor"), nullptr);
    EXPECT_NE(find(m, menus::check(a.show_inspector, "Inspector")), nullptr);
    // The controller's button stands first in the bar at every width: the menu never holds it.
    for (const auto& e : m) EXPECT_EQ(e.label.find("Controller"), std::string::npos) << e.label;

    // The menu's sections and separators for the groups left out (groups numbered from 0 here).
    struct Sections {
        std::array<bool, 7> fit;
        std::vector<std::string> labels;  // the entries in order; "-" a separator
    };
    const std::string box = menus::check(false, "Replace (not overdub) when recording MIDI");
    const Sections tables[] = {
        // all but the DSP meter: the DSP line alone, no separator
        {{true, true, true, true, false, true, true}, {"DSP 93%"}},
        // the options and the DSP meter out: four boxes, one separator, the DSP line
        {{true, true, false, true, false, true, true},
         {box, menus::check(a.settings.play_from_locator, "Play from the locator"),
          menus::check(a.settings.play_from_loop, "Play from the loop start"),
          menus::check(a.project.delay_comp, "Delay compensation"), "-", "DSP 93%"}},
        // only follow and keys out: their two boxes and nothing else
        {{true, true, true, true, true, false, true},
         {menus::check(a.follow_playhead, "Follow the playhead"), menus::check(a.keyboard_play, "Computer keyboard plays notes")}},
    };
    // The first option's label above was written as unticked, so the setting must be off before
    // the menus are built. The other labels were read from the application when the table was
    // made, so nothing may change those states in between.
    a.settings.rec_replace = false;
    for (const auto& c : tables) {
        menus::Fit f;
        f.group = c.fit;
        // The seventh group has no part in all, as in the case of 1000 above, where all is true
        // without it.
        f.all = c.fit[0] && c.fit[1] && c.fit[2] && c.fit[3] && c.fit[4] && c.fit[5];
        std::vector<std::string> got;
        for (const auto& e : menus::more_menu(a, f, 93.4f)) got.push_back(e.kind == Entry::Kind::Separator ? "-" : e.label);
        EXPECT_EQ(got, c.labels);
    }
}

// Every key named in the menus and the shortcut sheet is a key of this
// keyboard: no modifier twice in one chord, none of another system's
// ("Cmd", "Option"), the modifiers in one order.
TEST(MenuTexts, ShortcutsNameEachModifierOnceInOneOrder) {
    MenusFixture f;
    app::App& a = *f.a;
    std::vector<std::string> texts;
    std::function<void(const menus::Menu&)> collect = [&](const menus::Menu& m) {
        for (const auto& e : m) {
            texts.push_back(e.label);
            collect(e.children);
        }
    };
    for (std::size_t i = 0; i < menus::BAR.size(); ++i) collect(menus::bar_menu(a, i));
    for (const auto& s : menus::shortcut_sheet())
        for (const auto& r : s.rows) texts.push_back(r.keys);
    ASSERT_GT(texts.size(), 100u);
    const std::vector<std::string> order = {"Shift", "Super", "Ctrl", "Alt"};
    std::size_t chords = 0;
    for (const auto& t : texts) {
        for (const char* foreign : {"Cmd", "Command", "Option", "\u2318", "\u2325"})
            EXPECT_EQ(t.find(foreign), std::string::npos) << t;
        // each run of modifiers joined by "+"
        static const std::regex run("(?:(?:Shift|Super|Ctrl|Alt)\\+)+");
        // Finds each run of modifiers that are followed by a plus sign: Shift+Ctrl+S gives
        // Shift+Ctrl+, without the key itself. Ctrl while dragging has no plus sign and is not
        // counted as a chord.
        for (std::sregex_iterator m(t.begin(), t.end(), run), end; m != end; ++m) {
            ++chords;
            const std::string mods = m->str();
            std::size_t last = 0, p = 0, i = 0;
            // Takes the run apart at the plus signs and compares each word's place in order with
            // the one before. Shift+Ctrl+ gives 0, then 2, and passes; Ctrl+Shift+ gives 2, then
            // 0, and Ctrl+Ctrl+ gives 2 twice, and both fail. The first word has nothing before
            // it, so i == 0 lets it through; Shift would otherwise fail with 0 against 0.
            for (std::size_t q; (q = mods.find('+', p)) != std::string::npos; p = q + 1, ++i) {
                const std::string word = mods.substr(p, q - p);
                const std::size_t rank = std::find(order.begin(), order.end(), word) - order.begin();
                EXPECT_TRUE(i == 0 || rank > last) << "\"" << t << "\": " << word << " repeated or out of order";
                last = rank;
            }
        }
    }
    EXPECT_GT(chords, 40u);
}

// The snap chosen in one run is the snap of the next.
TEST(Snap, TheStoredSnapIsRestored) {
    nullapp::Scope scope("snap-store");
    const std::string store = (scope.dir / "storage.json").string();
    // The rounds use the same file, so each snap must also replace the one stored before. Off is a
    // stored value too and must not be taken for having none.
    for (const app::Snap snap : {app::Snap::Bar, app::Snap::Off, app::Snap::Sixteenth}) {
        {
            // The inner block ends the first application before the second opens the same file, so
            // the second has to learn the snap from what was written there.
            app::App::Options o = scope.quiet();
            o.storage = app::Storage(store);
            app::App a(std::move(o));
            menus::set_snap(a, snap);
            app::store_settings(*a.storage, a.settings);
        }
        app::App::Options o = scope.quiet();
        o.storage = app::Storage(store);
        app::App b(std::move(o));
        EXPECT_EQ(b.session.snap, snap) << menus::snap_label(snap);
    }
}
