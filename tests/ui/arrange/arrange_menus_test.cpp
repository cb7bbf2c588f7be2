// The arrangement's context menus: which entries each shows for what is
// selected, and what a click does to the project (one undo step) or to the
// window's state.
#include <gtest/gtest.h>

#include <algorithm>

#include "instruments/hosted/machines.hpp"
#include "instruments/kinds.hpp"
#include "kestrin/rom_import.hpp"
#include "null_app.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/view.hpp"
#include "ui/instruments/gear/rom_window.hpp"
#include "support/project_setup.hpp"
#include "rom_targets.hpp"

namespace am = ui::arrange;
using ui::menus::Entry;
using ui::menus::Menu;

namespace arrmenus_test {

// An app with its own scope. `scope` has to stay declared before `app`: the app is built from
// `scope.quiet()`, and members are destroyed in reverse order, so the app goes while its scope
// still exists.
struct ArrFixture {
    nullapp::Scope scope{"arrange-menus"};
    std::unique_ptr<app::App> app;
    ArrFixture() { app = std::make_unique<app::App>(scope.quiet()); }
    app::App& a() { return *app; }
    std::size_t steps() const { return app->session.history.undo_list().size(); }
};

// Searches depth first, an entry before its children, and returns the first match or null. The
// pointer leads into `m`, so a caller that keeps it must keep the menu in a variable too; on a
// temporary menu it is good only until the end of the statement.
const Entry* find(const Menu& m, const std::string& label) {
    for (const auto& e : m) {
        if (e.label == label && e.kind != Entry::Kind::Separator) return &e;
        if (const Entry* c = find(e.children, label)) return c;
    }
    return nullptr;
}

// Top level only: a submenu counts as its one label. Separators, swatch rows and number fields are
// left out, so the lists compared in the tests hold just the entries with wording.
std::vector<std::string> labels(const Menu& m) {
    std::vector<std::string> out;
    for (const auto& e : m)
        if (e.kind != Entry::Kind::Separator && e.kind != Entry::Kind::Swatches && e.kind != Entry::Kind::Number)
            out.push_back(e.label);
    return out;
}

// Looks inside submenus as well, so a missing label means it is nowhere in the menu, not just
// absent from the top level.
bool has(const Menu& m, const std::string& label) { return find(m, label) != nullptr; }

// Runs an entry's action directly, without drawing. The ASSERT checks return from this helper
// alone, so after a failure here the test itself goes on. A menu built in the call's argument list
// lives until the action has finished.
void click(app::App& a, const Menu& m, const std::string& label) {
    const Entry* e = find(m, label);
    ASSERT_NE(e, nullptr) << label;
    ASSERT_TRUE(e->enabled) << label;
    ASSERT_TRUE(e->act) << label;
    e->act(a);
}

// The first colour row, searched depth first like `find` and with the same tie to the menu's
// lifetime.
const Entry* swatches(const Menu& m) {
    for (const auto& e : m) {
        if (e.kind == Entry::Kind::Swatches) return &e;
        if (const Entry* c = swatches(e.children)) return c;
    }
    return nullptr;
}

// Takes a fresh id from the project but does not insert the clip; `put` does that.
model::Clip clip(app::App& a, std::int64_t start, std::int64_t len) {
    model::Clip c;
    c.id = setup::project(a).next_id++;
    c.name = "Clip";
    c.start = start;
    c.len = len;
    return c;
}

model::Clip midi_clip(app::App& a, std::int64_t start, std::int64_t len, std::vector<midi::Note> notes = {}) {
    model::Clip c = clip(a, start, len);
    // Having a note list is what makes the clip a MIDI clip, even an empty one. The list is shared
    // and const, so an edit has to put a new list in its place; the tests therefore read the notes
    // anew through the project after each click.
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    return c;
}

// The id is copied first because the clip is moved away in the next line. Nothing is committed
// here, so that a test can insert several clips and commit them together.
std::uint64_t put(app::App& a, std::size_t track, model::Clip c) {
    const auto id = c.id;
    a.session.project.tracks[track].insert(std::move(c), a.session.project.next_id);
    return id;
}

// Adds all `n` tracks before the one commit.
void tracks(app::App& a, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) a.session.project.add_track();
    setup::commit(a);
}

TEST(ArrangeLoopMenu, LengthEditsAndTheSelectedTracksWording) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 2);
    // Start equal to end means no loop, and the menu then shrinks to a single hint.
    a.session.project.loop_start = a.session.project.loop_end = 48000;
    EXPECT_EQ(labels(am::loop_menu(a)), std::vector<std::string>{"Drag in the loop bar to set a loop first"});
    a.session.loop_over(std::pair<std::int64_t, std::int64_t>{48000, 144000});
    const Menu m = am::loop_menu(a);
    ASSERT_FALSE(m.empty());
    // 144000 - 48000 = 96000 samples, two seconds at 48000 a second.
    EXPECT_EQ(m[0].label, "Loop 2.00 s");
    // 1 + 7 x 2 = 15: each edit comes once for the whole project and once for the selected tracks
    // only.
    EXPECT_EQ(labels(m).size(), 15u) << "a label and seven edits in two wordings";
    for (const auto& e : m)
        if (e.label.ends_with(", selected tracks only")) {
            EXPECT_FALSE(e.enabled) << e.label;
        }
    // a folder selected alone still counts as no track
    a.session.project.tracks[0].folder = model::Folder{};
    a.selected_tracks = {a.project.tracks[0].id};
    // With only a folder selected the wording for selected tracks stays greyed; selecting a plain
    // track below is what enables it.
    EXPECT_FALSE(find(am::loop_menu(a), "Duplicate loop, selected tracks only")->enabled);
    a.selected_tracks = {a.project.tracks[1].id};
    EXPECT_TRUE(find(am::loop_menu(a), "Duplicate loop, selected tracks only")->enabled);

    // Fills the first half of the loop, so duplicating has something to copy: the track ends with
    // two clips and the loop starts at its old end, 144000.
    put(a, 1, clip(a, 48000, 48000));
    setup::commit(a);
    const auto before = f.steps();
    click(a, am::loop_menu(a), "Duplicate loop");
    EXPECT_EQ(f.steps(), before + 1);
    EXPECT_EQ(a.project.tracks[1].clips.size(), 2u);
    EXPECT_EQ(a.project.loop_start, 144000) << "the loop moved onto the copy";
}

TEST(ArrangeClipMenu, SectionsFollowTheSelection) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 2);
    int interval = am::TRANSPOSE_DEFAULT;
    EXPECT_EQ(labels(am::clip_menu(a, interval)), (std::vector<std::string>{"No clip selected", "Add audio track"}));

    // A range of time without any selected clip gives the menu a form of its own; 96000 samples
    // read as 2.00 s.
    a.time_range = std::pair<std::int64_t, std::int64_t>{0, 96000};
    const Menu r = am::clip_menu(a, interval);
    EXPECT_EQ(r[0].label, "Selection  \u00B7  2.00 s");
    EXPECT_TRUE(has(r, "Loop selection"));
    click(a, r, "Loop selection");
    EXPECT_TRUE(a.project.loop_on);
    EXPECT_EQ(a.project.loop_end, 96000);
    // Taken away again so that the menus below depend on the selected clips alone.
    a.time_range.reset();

    // one MIDI clip: quantize, transpose and both conversions with the bouncing hovers, no tempo entries
    const auto m1 = put(a, 0, midi_clip(a, 0, 48000, {{60, 100, 0, 12000}}));
    setup::commit(a);
    a.selected_clips = {m1};
    Menu m = am::clip_menu(a, interval);
    for (const char* want : {"Quantize", "Transpose", "Slice to Padmora", "Add to Plyra", "Colour", "Delete   Del"})
        EXPECT_TRUE(has(m, want)) << want;
    for (const char* not_here : {"Follow the song tempo (slice)", "Stretch with the tempo", "Split into stems"})
        EXPECT_FALSE(has(m, not_here)) << not_here;
    EXPECT_TRUE(find(m, "Add to Plyra")->hover.starts_with("Bounce the region"));

    // a MIDI and an audio clip: tempo entries, no conversions
    const auto a1 = put(a, 1, clip(a, 10000, 20000));
    // Runs from 35000 to 60000, clear of the first clip's end at 30000. Both stay whole and in
    // this order, which the next line relies on when it reaches the second one as `clips[1]`.
    const auto a2 = put(a, 1, clip(a, 25000 + 10000, 25000));
    a.session.project.tracks[1].clips[1].warp = warp::Warp{};
    setup::commit(a);
    a.selected_clips = {m1, a1, a2};
    m = am::clip_menu(a, interval);
    EXPECT_TRUE(has(m, "Quantize"));
    // The MIDI clip does not count for the tempo entries. One of the two audio clips is sliced
    // already, yet the menu offers slicing and not the way back.
    EXPECT_TRUE(has(m, "Follow the song tempo (slice)")) << "one of the two is not sliced";
    EXPECT_FALSE(has(m, "Keep its own tempo"));
    EXPECT_FALSE(has(m, "Edit warp markers"));
    EXPECT_FALSE(has(m, "Slice to Padmora"));

    // one sliced clip alone: its warp markers
    a.selected_clips = {a2};
    m = am::clip_menu(a, interval);
    EXPECT_TRUE(has(m, "Keep its own tempo"));
    click(a, m, "Edit warp markers");
    EXPECT_TRUE(a.dock_open);
    EXPECT_EQ(a.editor_page, 3);
}

TEST(ArrangeClipMenu, EntriesActInOneStep) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 2);
    const auto c1 = put(a, 0, clip(a, 10000, 20000));
    // On its own track but overlapping the first in time: 10000 to 30000 and 25000 to 50000. The
    // loop made below must run from the smaller start, 10000, to the larger end, 50000.
    const auto c2 = put(a, 1, clip(a, 25000, 25000));
    // One clip starts muted and the other not, so flipping each can be told apart from setting
    // both to the same state.
    a.session.project.tracks[0].clips[0].muted = true;
    setup::commit(a);
    a.selected_clips = {c1, c2};
    int interval = am::TRANSPOSE_DEFAULT;

    auto before = f.steps();
    // The menu is built anew for each click, because its entries and wording follow the selection
    // and the project at the time it is built.
    click(a, am::clip_menu(a, interval), "Mute / unmute   0");
    EXPECT_FALSE(a.project.tracks[0].clips[0].muted) << "each clip flips on its own";
    EXPECT_TRUE(a.project.tracks[1].clips[0].muted);
    EXPECT_EQ(f.steps(), before + 1);

    before = f.steps();
    click(a, am::clip_menu(a, interval), "Loop selection   Ctrl+L");
    EXPECT_EQ(a.project.loop_start, 10000);
    EXPECT_EQ(a.project.loop_end, 50000);
    EXPECT_TRUE(a.project.loop_on);
    EXPECT_EQ(f.steps(), before + 1);

    // none of the selected ids is a clip any more: no empty loop, no step
    {
        const auto loop = std::pair{a.project.loop_start, a.project.loop_end};
        a.selected_clips = {987654};
        const Menu none = am::clip_menu(a, interval);
        before = f.steps();
        click(a, none, "Loop selection   Ctrl+L");
        EXPECT_EQ(std::pair(a.project.loop_start, a.project.loop_end), loop);
        EXPECT_EQ(f.steps(), before);
        // Puts the real clips back in the selection for the steps that follow.
        a.selected_clips = {c1, c2};
    }

    // a swatch stores the design colour on every selected clip
    const Menu with_colours = am::clip_menu(a, interval);
    const Entry* sw = swatches(with_colours);
    ASSERT_NE(sw, nullptr);
    ASSERT_EQ(sw->swatches.size(), 36u);
    before = f.steps();
    // A colour row acts through `pick`, which takes the chosen swatch, so `click` cannot be used
    // for it.
    sw->pick(a, sw->swatches[0]);
    EXPECT_EQ(a.project.tracks[0].clips[0].color, (model::Colour{0xE2, 0x52, 0x40}));
    EXPECT_EQ(a.project.tracks[1].clips[0].color, (model::Colour{0xE2, 0x52, 0x40}));
    EXPECT_EQ(f.steps(), before + 1);
    click(a, am::clip_menu(a, interval), "Track colour");
    // Clears the clip's own colour instead of writing the track's colour into it.
    EXPECT_FALSE(a.project.tracks[0].clips[0].color);

    before = f.steps();
    click(a, am::clip_menu(a, interval), "Delete   Del");
    EXPECT_TRUE(a.project.tracks[0].clips.empty());
    EXPECT_TRUE(a.project.tracks[1].clips.empty());
    // The deleted clips also leave the selection, so no id of a clip that is gone stays in it.
    EXPECT_TRUE(a.selected_clips.empty());
    EXPECT_EQ(f.steps(), before + 1);
}

TEST(ArrangeClipMenu, TakeSubmenusAndTheTakeFolder) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 1);
    // Below the 108 that an open take folder needs, so that the raise can be seen.
    a.session.project.tracks[0].height = 80;
    model::Clip c = clip(a, 0, 48000);
    // The takes get the sources 50, 51 and 52, so the clip's source shows which one is in use: 51
    // for "Take 2".
    for (std::uint64_t i = 0; i < 3; ++i) c.takes.push_back({50 + i, 0, "Take " + std::to_string(i + 1)});
    c.comp = {{0, 0}};
    const auto id = put(a, 0, c);
    // Starts after the first clip ends at 48000, so inserting it leaves that clip and its takes
    // alone. It has just one take, the case in which deletion is greyed.
    model::Clip one = clip(a, 60000, 1000);
    one.takes.push_back({70, 0, "Only"});
    const auto id2 = put(a, 0, one);
    setup::commit(a);
    a.selected_clips = {id, id2};
    int interval = am::TRANSPOSE_DEFAULT;
    Menu m = am::clip_menu(a, interval);
    // only the first comped clip gets take entries
    EXPECT_TRUE(has(m, "Take 2"));
    EXPECT_FALSE(has(m, "Only"));
    click(a, m, "Open take folder");
    EXPECT_EQ(a.project.tracks[0].height, 108.0f);
    m = am::clip_menu(a, interval);
    click(a, m, "Close take folder");
    EXPECT_EQ(a.project.tracks[0].height, 108.0f) << "closing never lowers it";

    // Use take: the second take over the whole clip
    const auto before = f.steps();
    const Menu use = am::use_take_menu(a.project.tracks[0].clips[0], 0);
    click(a, use, "Take 2");
    // The whole comp becomes one segment of take index 1. Its start is -2^61, so far before the
    // clip that no earlier stretch is left to another take.
    EXPECT_EQ(a.project.tracks[0].clips[0].comp, (std::vector<takes::CompSeg>{{-2305843009213693952LL, 1}}));
    EXPECT_EQ(a.project.tracks[0].clips[0].source, 51u);
    EXPECT_EQ(f.steps(), before + 1);

    // Delete take: a single take is shown greyed
    for (const auto& e : am::delete_take_menu(a.project.tracks[0].clips[1], 0)) EXPECT_FALSE(e.enabled);
    for (const auto& e : am::delete_take_menu(a.project.tracks[0].clips[0], 0)) EXPECT_TRUE(e.enabled);
    click(a, am::delete_take_menu(a.project.tracks[0].clips[0], 0), "Take 1");
    EXPECT_EQ(a.project.tracks[0].clips[0].takes.size(), 2u);
}

TEST(ArrangeClipMenu, QuantizeAndTranspose) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 1);
    // The pitches 120 and 5 lie near the two ends of the range 0 to 127, so a few octave steps
    // reach both limits.
    const auto m1 = put(a, 0, midi_clip(a, 0, 96000, {{120, 100, 0, 12000}, {5, 100, 1000, 12000}}));
    setup::commit(a);
    a.selected_clips = {m1};

    // strengths: selected within 0.01, the menu stays open, nothing recorded
    struct Case {
        float strength;
        const char* selected;
    };
    // A strength near an offered one marks that entry; 0.74 is expected to mark none, written as a
    // null label.
    for (const Case& c : {Case{0.749f, "75%"}, Case{0.74f, nullptr}, Case{1.0f, "100%"}}) {
        a.session.q_strength = c.strength;
        for (const auto& e : am::quantize_menu(a))
            if (e.label.ends_with("%")) {
                // The null check comes first, as a string must not be compared with a null
                // pointer.
                EXPECT_EQ(e.selected, c.selected && e.label == c.selected) << c.strength << " " << e.label;
            }
    }
    const auto before = f.steps();
    const Menu q = am::quantize_menu(a);
    EXPECT_TRUE(find(q, "25%")->keep_open);
    click(a, q, "25%");
    EXPECT_EQ(a.session.q_strength, 0.25f);
    EXPECT_EQ(f.steps(), before);
    // With snapping off there is no grid to name, so the entry falls back to 1/16; with a snap set
    // it says "To the grid".
    a.session.snap = app::Snap::Off;
    EXPECT_TRUE(has(am::quantize_menu(a), "To 1/16   Ctrl+U"));
    a.session.snap = app::Snap::Beat;
    EXPECT_TRUE(has(am::quantize_menu(a), "To the grid   Ctrl+U"));
    EXPECT_EQ(labels(am::quantize_menu(a)).back(), "1/16 triplet");

    // transpose: +12 three times, three steps, clamped at 127 and 0
    int interval = am::TRANSPOSE_DEFAULT;
    Menu t = am::transpose_menu(a, interval);
    EXPECT_TRUE(find(t, "+12")->keep_open);
    EXPECT_EQ(find(t, "+12")->hover, "An octave");
    EXPECT_EQ(find(t, "-1")->hover, "A semitone");
    const auto s0 = f.steps();
    // The upper note stops at 127 on the first click (120 + 12 = 132), while the lower one goes 5,
    // 17, 29, 41. Each click therefore still changes the clip and records a step.
    for (int i = 0; i < 3; ++i) click(a, am::transpose_menu(a, interval), "+12");
    EXPECT_EQ(f.steps(), s0 + 3);
    EXPECT_EQ((*a.project.tracks[0].clips[0].notes)[0].pitch, 127);
    // Four octaves down take the lower note 41, 29, 17, 5 and then to 0, as -7 is out of range.
    click(a, am::transpose_menu(a, interval), "-12");
    click(a, am::transpose_menu(a, interval), "-12");
    click(a, am::transpose_menu(a, interval), "-12");
    click(a, am::transpose_menu(a, interval), "-12");
    EXPECT_EQ((*a.project.tracks[0].clips[0].notes)[1].pitch, 0);
    // the custom interval, held to +-48, applied by Apply
    interval = 60;
    t = am::transpose_menu(a, interval);
    // Building the menu is enough to pull the caller's value into range: 60 becomes 48 before any
    // entry is clicked.
    EXPECT_EQ(interval, 48);
    interval = 2;
    // Read again here because the clicks above moved the note down to 0; Apply with an interval of
    // 2 then gives 2.
    const int key = (*a.project.tracks[0].clips[0].notes)[1].pitch;
    click(a, am::transpose_menu(a, interval), "Apply");
    EXPECT_EQ((*a.project.tracks[0].clips[0].notes)[1].pitch, key + 2);
}

TEST(ArrangeFolderMenu, KindsAndRequests) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 3);
    auto& p = a.session.project;
    const auto folder = p.tracks[0].id;
    p.tracks[0].folder = model::Folder{};
    p.tracks[1].parent = folder;
    p.tracks[2].parent = folder;
    // Track 2 gets an instrument and track 1 stays an audio track. That mix decides below whether
    // the folder may become an instrument stack.
    p.tracks[2].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
    setup::commit(a);
    // The menu's entries write their request here when clicked, so this has to outlive the menus
    // built with its address. A later request replaces the earlier one.
    am::Removal removal;
    Menu m = am::folder_menu(a, folder, &removal);
    EXPECT_TRUE(has(m, "Make it a summing folder (bus its tracks)"));
    EXPECT_FALSE(has(m, "Bounce in place\u2026"));
    EXPECT_FALSE(has(m, "Make it an instrument stack"));
    click(a, m, "Close folder");
    EXPECT_FALSE(a.project.tracks[0].folder->open);
    click(a, am::folder_menu(a, folder, &removal), "Make it a summing folder (bus its tracks)");
    ASSERT_TRUE(a.project.tracks[0].folder->bus);
    m = am::folder_menu(a, folder, &removal);
    EXPECT_TRUE(has(m, "Make it a plain folder (no bus)"));
    EXPECT_FALSE(has(m, "Make it an instrument stack")) << "an audio track is in it";
    // Takes the audio track out of the folder. Only the instrument track is left in it, and the
    // stack entry appears.
    a.session.project.tracks[1].parent.reset();
    setup::commit(a);
    click(a, am::folder_menu(a, folder, &removal), "Make it an instrument stack");
    EXPECT_TRUE(a.project.tracks[0].folder->stack);
    m = am::folder_menu(a, folder, &removal);
    EXPECT_TRUE(has(m, "Make it a plain summing folder"));
    click(a, am::folder_menu(a, folder, &removal), "Remove folder (keep its tracks)");
    EXPECT_EQ(removal.track, folder);
    EXPECT_EQ(removal.kind, am::Removal::RemoveFolder);
    click(a, am::folder_menu(a, folder, &removal), "Delete folder and its tracks");
    EXPECT_EQ(removal.kind, am::Removal::DeleteFolder);
    EXPECT_EQ(a.project.tracks.size(), 3u) << "the caller removes";
    // the colour row recolours the folder alone
    const Menu fm = am::folder_menu(a, folder, &removal);
    const Entry* sw = swatches(fm);
    ASSERT_NE(sw, nullptr);
    // Swatches are picked by position; the sixth is the design colour compared in the next line.
    sw->pick(a, sw->swatches[5]);
    EXPECT_EQ(a.project.tracks[0].color, am::design(0x38B6A6));
}

TEST(ArrangeTrackOps, WordingsCountTheTargets) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 4);
    const auto& t = a.project.tracks;
    a.selected_tracks = {t[0].id, t[1].id, t[2].id};
    bool deleted = false;
    // The clicked track is one of the three selected, so the entries count three. Deleting is
    // handed to the callback, which the test uses to see that it was asked for.
    Menu m = am::track_ops(a, t[1].id, [&] { deleted = true; });
    for (const char* want : {"Bounce selected tracks in place\u2026", "Freeze 3 tracks", "Copy 3 tracks   Ctrl+C",
                             "Duplicate 3 tracks   Ctrl+D", "Delete 3 tracks"})
        EXPECT_TRUE(has(m, want)) << want;
    EXPECT_EQ(m.front().kind, Entry::Kind::Separator);
    EXPECT_FALSE(find(m, "Paste tracks below   Ctrl+V")->enabled);
    EXPECT_EQ(find(m, "Paste tracks below   Ctrl+V")->hover, "Copy a track first");
    EXPECT_FALSE(has(m, "Sample instrument to Plyra\u2026")) << "an audio track";
    EXPECT_FALSE(has(m, "Duplicate with new instrument")) << "no MIDI clip";
    click(a, m, "Delete 3 tracks");
    EXPECT_TRUE(deleted);
    EXPECT_EQ(a.project.tracks.size(), 4u) << "the caller deletes";

    // The fourth track is not in the selection, so the entries speak of it alone. An empty
    // callback still leaves "Delete track" in the menu.
    m = am::track_ops(a, t[3].id, {});
    for (const char* want : {"Bounce in place\u2026", "Freeze track", "Copy track   Ctrl+C", "Delete track"})
        EXPECT_TRUE(has(m, want)) << want;

    // two frozen targets of three
    a.session.project.tracks[0].freeze = model::Freeze{};
    a.session.project.tracks[2].freeze = model::Freeze{};
    // The wording counts the frozen tracks among the targets, two, and not all three.
    EXPECT_TRUE(has(am::track_ops(a, t[1].id, {}), "Unfreeze 2 tracks"));

    // copy, then paste below the clicked track
    const auto before = f.steps();
    click(a, am::track_ops(a, t[3].id, {}), "Copy track   Ctrl+C");
    m = am::track_ops(a, t[0].id, {});
    ASSERT_TRUE(find(m, "Paste tracks below   Ctrl+V")->enabled);
    click(a, m, "Paste tracks below   Ctrl+V");
    EXPECT_EQ(a.project.tracks.size(), 5u);
    // Copying records nothing and pasting records one step, so the two clicks together add one.
    EXPECT_EQ(f.steps(), before + 1);

    // a track with a MIDI clip offers the other instruments
    put(a, 4, midi_clip(a, 0, 1000));
    setup::commit(a);
    m = am::track_ops(a, a.project.tracks[4].id, {});
    const Entry* dup = find(m, "Duplicate with new instrument");
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->children.size(), app::instrument_kinds().size() + 1);
    // An id that belongs to no track gives an empty menu, without even the leading separator.
    EXPECT_TRUE(am::track_ops(a, 987654, {}).empty());
}

// A track duplicated as an emulated machine that finds no ROM opens the
// "Import ROM" window for that emulator and the new track; duplicated as
// another kind it opens none.
TEST(ArrangeTrackMenu, DuplicatingAsAMachineWithoutItsRomAsksForOne) {
    ArrFixture f;
    auto& a = f.a();
    // Replaced in the session so that the outcome does not depend on which ROMs the computer
    // running the test happens to have.
    a.session.rom_for_machine = [](const instrument::Machine&) { return std::string(); };  // no ROM anywhere
    tracks(a, 1);
    put(a, 0, midi_clip(a, 0, 1000));
    setup::commit(a);
    const std::uint64_t source = a.project.tracks[0].id;
    for (const auto& [name, target] : rom_targets::MACHINES) {
        SCOPED_TRACE(name);
        // The window's state is reached through a function and outlives each pass, so it is
        // cleared first; otherwise the window left by the previous machine could make this pass
        // succeed.
        ui::emu::window().reset();
        const app::KindEntry* kind = app::instrument_kind(name);
        ASSERT_TRUE(kind);
        const std::size_t before = a.project.tracks.size();
        click(a, am::track_ops(a, source, {}), kind->short_label);
        ASSERT_EQ(a.project.tracks.size(), before + 1);
        // Each duplicate goes in at index 1 and pushes the earlier ones down, so the newest is
        // found here on every pass while the source stays at 0.
        const model::Track& made = a.project.tracks[1];  // right after the source
        ASSERT_TRUE(made.instrument);
        EXPECT_EQ(made.clips.size(), 1u);
        ASSERT_TRUE(ui::emu::window().has_value());
        EXPECT_EQ(ui::emu::window()->target, target);
        EXPECT_EQ(ui::emu::window()->track, made.id);
        EXPECT_FALSE(ui::emu::window()->result.has_value());
    }
    // Cleared once more, so that a window found after the next click could only have been opened
    // by it.
    ui::emu::window().reset();
    click(a, am::track_ops(a, source, {}), app::instrument_kinds().front().short_label);
    EXPECT_FALSE(ui::emu::window().has_value());
}

TEST(ArrangeTrackMenu, GroupColourInputAndFolderEntries) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 3);
    const auto A = a.project.tracks[0].id, B = a.project.tracks[1].id, C = a.project.tracks[2].id;
    a.selected_tracks = {A, B, C};
    // The group is made by a session call, so the app's selection is handed to the session before
    // it and taken back after it.
    a.selection_to_session();
    const auto g = a.session.new_group({A});
    a.selection_from_session();
    am::Removal removal;

    // a group on a selected track's menu takes every selected track; "No group" the clicked one alone
    Menu m = am::track_menu(a, B, &removal);
    EXPECT_TRUE(has(m, "Input")) << "an audio track";
    EXPECT_FALSE(has(m, "Show instrument"));
    const std::string gname = "\u25A0 " + a.project.groups[0].name;
    auto before = f.steps();
    click(a, m, gname);
    // All three selected tracks join although only B was clicked, and the three changes make one
    // undo step.
    for (const auto& t : a.project.tracks) EXPECT_EQ(t.group, g);
    EXPECT_EQ(f.steps(), before + 1);
    m = am::track_menu(a, B, &removal);
    EXPECT_TRUE(has(m, "Group: " + a.project.groups[0].name));
    click(a, m, "No group");
    EXPECT_FALSE(a.project.tracks[1].group);
    EXPECT_EQ(a.project.tracks[0].group, g);

    // not among the selection: the clicked track alone, and a new group of it alone
    a.selected_tracks = {A, C};
    // B was just taken out of its group and there is none to set up, so the settings entry is
    // missing until the new group exists.
    EXPECT_FALSE(has(am::group_menu(a, B), "Group settings\u2026"));
    click(a, am::group_menu(a, B), "New group\u2026");
    const auto newg = a.project.tracks[1].group;
    ASSERT_TRUE(newg);
    EXPECT_NE(*newg, g);
    // A is selected but B, the clicked track, is not, so the new group leaves A where it was.
    EXPECT_EQ(a.project.tracks[0].group, g);
    click(a, am::group_menu(a, B), "Group settings\u2026");
    EXPECT_EQ(a.session.group_window, newg);

    // the colour row recolours only the clicked track
    a.selected_tracks = {A, B, C};
    const Menu tm = am::track_menu(a, B, &removal);
    const Entry* sw = swatches(tm);
    ASSERT_NE(sw, nullptr);
    sw->pick(a, sw->swatches[7]);
    EXPECT_EQ(a.project.tracks[1].color, am::design(0x5670E4));
    // Colour differs from grouping here: with all three tracks selected, only the clicked one
    // changes.
    EXPECT_NE(a.project.tracks[0].color, am::design(0x5670E4));

    // folder requests and the deletion slot
    click(a, am::track_menu(a, B, &removal), "Put selected tracks in a folder\u2026");
    ASSERT_TRUE(a.folder_dialog);
    // The entry leaves the chosen tracks in `folder_dialog`. The clicked track is part of the
    // selection, so the dialog gets all three ids, and with B selected alone it gets one.
    EXPECT_EQ(a.folder_dialog->tracks, (std::vector<std::uint64_t>{A, B, C}));
    a.selected_tracks = {B};
    click(a, am::track_menu(a, B, &removal), "Put in a folder\u2026");
    EXPECT_EQ(a.folder_dialog->tracks, (std::vector<std::uint64_t>{B}));
    // C is clicked while only B is selected: the request names C.
    click(a, am::track_menu(a, C, &removal), "Delete track");
    EXPECT_EQ(removal.track, C);
    EXPECT_EQ(removal.kind, am::Removal::DeleteTracks);
    click(a, am::track_menu(a, C, &removal), "Rename");
    EXPECT_TRUE(a.renaming);
    EXPECT_EQ(a.selected_track, C);
}

TEST(ArrangeTrackMenu, StackWordingForInstrumentTracks) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 3);
    auto& p = a.session.project;
    // Two instrument tracks and one audio track. With all three selected the merge entry counts 2,
    // as the audio track is no instrument.
    p.tracks[0].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
    p.tracks[1].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
    setup::commit(a);
    const auto A = a.project.tracks[0].id, B = a.project.tracks[1].id, C = a.project.tracks[2].id;
    a.selected_tracks = {A, B, C};
    // The removal slot may be null when the menu is built; this test clicks no entry that would
    // ask for a removal.
    Menu m = am::track_menu(a, A, nullptr);
    EXPECT_TRUE(has(m, "Merge 2 instruments into a stack"));
    EXPECT_TRUE(has(m, "Show instrument"));
    EXPECT_FALSE(has(m, "Input"));
    EXPECT_TRUE(has(m, "Sample instrument to Plyra\u2026"));
    a.selected_tracks = {A};
    EXPECT_TRUE(has(am::track_menu(a, A, nullptr), "Put in an instrument stack"));
    click(a, am::track_menu(a, A, nullptr), "Show instrument");
    EXPECT_EQ(a.selected_track, A);
    EXPECT_EQ(a.editor_page, 2);
}

TEST(ArrangeInputMenu, ChoicesMarkAndName) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 1);
    const auto id = a.project.tracks[0].id;
    // without a device: two channels, two monos and one pair
    const auto choices = am::input_choices(a);
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[2].label, "In 1+2");
    Menu m = am::input_menu(a, id);
    EXPECT_TRUE(find(m, "In 1")->selected);
    const auto before = f.steps();
    click(a, m, "In 1");  // the same input: commits, records nothing
    EXPECT_EQ(f.steps(), before);
    click(a, am::input_menu(a, id), "In 1+2");
    EXPECT_TRUE(a.project.tracks[0].stereo_in);
    EXPECT_EQ(f.steps(), before + 1);
    // Beyond the two channels there are without a device. No choice may then be marked, rather
    // than a wrong one.
    a.session.project.tracks[0].input = 40;  // the device changed
    for (const auto& list : am::input_menu(a, id))
        for (const auto& e : list.children) EXPECT_FALSE(e.selected) << e.label;
    // Starts on another page, so that the 1 below shows that the entry chose it.
    a.prefs_page = 3;
    click(a, am::input_menu(a, id), "Name inputs\u2026");
    EXPECT_TRUE(a.prefs_open);
    EXPECT_EQ(a.prefs_page, 1);
}

TEST(AutomationModeMenu, TracksBusesAndAllTracks) {
    ArrFixture f;
    auto& a = f.a();
    tracks(a, 2);
    // The folder is there for the last check: "All tracks" must pass over it.
    a.session.project.tracks[1].folder = model::Folder{};
    setup::commit(a);
    const auto id = a.project.tracks[0].id;
    Menu m = am::mode_menu(a, model::NodeTrack{id});
    EXPECT_EQ(labels(m), (std::vector<std::string>{"Off", "Read", "Touch", "Latch", "Write", "All tracks"}));
    EXPECT_TRUE(find(m, "Read")->selected);
    EXPECT_EQ(find(m, "Touch")->hover,
              "Touch: what you move while the song plays is recorded until you let go, then the lane takes over again");
    click(a, m, "Latch");
    EXPECT_EQ(a.project.tracks[0].auto_mode, autorec::Mode::Latch);

    // the master without an automation track: Read creates nothing, another mode creates it
    const model::Node master = model::NodeMaster{};
    // Without an automation track the master's mode reads as Read. Choosing Read is therefore no
    // change and adds no track, while Write has to add one to hold the mode.
    EXPECT_EQ(am::node_mode(a.project, master), autorec::Mode::Read);
    click(a, am::mode_menu(a, master), "Read");
    EXPECT_EQ(a.project.tracks.size(), 2u);
    click(a, am::mode_menu(a, master), "Write");
    ASSERT_EQ(a.project.tracks.size(), 3u);
    EXPECT_EQ(am::node_mode(a.project, master), autorec::Mode::Write);

    const Menu mm = am::mode_menu(a, master);
    const Entry* all = find(mm, "All tracks");
    ASSERT_NE(all, nullptr);
    // Searched within the submenu, because "Off" also stands at the top level and `find` on the
    // whole menu would return that one, which sets the master alone.
    click(a, all->children, "Off");
    EXPECT_EQ(a.project.tracks[0].auto_mode, autorec::Mode::Off);
    EXPECT_EQ(a.project.tracks[1].auto_mode, autorec::Mode::Read) << "folders keep theirs";
}

TEST(ArrangeClipMenu, ThePianoRollFormLeavesOneEditPending) {
    ArrFixture f;
    auto& a = f.a();
    int interval = am::TRANSPOSE_DEFAULT;
    // Holds one edit at a time: clicking an entry stores a function here instead of changing
    // notes, and a second click replaces the first.
    std::optional<am::NoteEdit> pending;
    click(a, am::transpose_menu(interval, pending), "-1");
    click(a, am::transpose_menu(interval, pending), "+12");
    ASSERT_TRUE(pending);
    // The edit gets the indices 0, 2 and 9. The first note goes from 120 to 132 and is held at
    // 127, the third from 60 to 72; had the -1 been kept as well it would be 71. Index 9 is past
    // the end and is skipped.
    std::vector<midi::Note> notes = {{120, 100, 0, 10}, {5, 100, 10, 10}, {60, 100, 20, 10}};
    (*pending)(notes, {0, 2, 9});
    EXPECT_EQ(notes[0].pitch, 127) << "held to 127";
    EXPECT_EQ(notes[1].pitch, 5) << "not listed";
    EXPECT_EQ(notes[2].pitch, 72) << "only the +12 edit was left";
    am::transpose_notes(-12)(notes, {1});
    EXPECT_EQ(notes[1].pitch, 0) << "held to 0";
    interval = -3;
    // The interval is -3 by now, so the pending edit takes the third note from 72 to 69.
    click(a, am::transpose_menu(interval, pending), "Apply");
    (*pending)(notes, {2});
    EXPECT_EQ(notes[2].pitch, 69);
    // Nothing in this test commits, so the one entry is what the undo list of a new app already
    // holds.
    EXPECT_EQ(f.steps(), 1u) << "the piano roll's form changes no project";
}

TEST(ArrangeAutomationRowMenu, AddLaneTakesTheNextFreeTargetInOneStep) {
    ArrFixture f;
    auto& a = f.a();
    const std::uint64_t bus = a.session.add_bus();
    a.session.show_automation_for(model::Node{model::NodeBus{bus}});
    // The bus's automation row has just been added as the last track. Its id is kept and the track
    // looked up again each time, as each added lane changes the project.
    const std::uint64_t row = a.project.tracks.back().id;
    ASSERT_TRUE(a.project.track(row)->automates);
    ASSERT_EQ(a.project.track(row)->auto_.size(), 1u) << "a new row comes with its first lane";
    am::Removal removal;
    const Menu m = am::automation_track_menu(a, row, &removal);
    ASSERT_EQ(labels(m), (std::vector<std::string>{"Add lane", "Remove this automation row"}));
    // `n` is the lane count expected after the click: the row starts with one lane and goes to 2,
    // then 3.
    for (std::size_t n = 2; n <= 3; ++n) {
        const auto before = f.steps();
        click(a, am::automation_track_menu(a, row, &removal), "Add lane");
        ASSERT_EQ(a.project.track(row)->auto_.size(), n);
        EXPECT_EQ(f.steps(), before + 1);
        EXPECT_TRUE(a.project.track(row)->auto_open);
    }
    // Taken only after the last lane was added, so the reference does not have to survive an edit.
    const auto& lanes = a.project.track(row)->auto_;
    EXPECT_FALSE(lanes[0].target == lanes[1].target || lanes[1].target == lanes[2].target || lanes[0].target == lanes[2].target)
        << "the next free target";
    // Adding lanes leaves the removal slot as it began, so a caller finds nothing to remove.
    EXPECT_EQ(removal.kind, am::Removal::Nothing);
}

TEST(ArrangeHeaderLevels, AnArmedAudioTrackShowsItsInput) {
    ArrFixture f;
    auto& a = f.a();
    setup::project(a).add_track();
    setup::project(a).add_instrument_track(app::default_instrument(*app::instrument_kind("Ferrovox")));
    // Each input channel's peak tells its number: channel 3 reads 0.03, channel 4 reads 0.04 and
    // channel 63 reads 0.63. A wrong channel is seen at once in the result.
    for (std::size_t i = 0; i < a.input_peaks.size(); ++i) a.input_peaks[i] = 0.01f * float(i);
    // One left and right pair for each of the two tracks, so an index beyond them has no meter and
    // must give zeros.
    a.node_peaks = {{0.5f, 0.6f}, {0.7f, 0.8f}};
    struct Case {
        const char* what;
        std::size_t track;
        bool arm, stereo;
        std::uint8_t input;
        std::pair<float, float> levels;
    };
    // At the upper edge, stereo from channel 63 would need channel 64 for its right side; there is
    // none, so that side reads 0. A mono input of 64 is past the end altogether and both sides
    // read 0.
    const Case cases[] = {
        {"unarmed: the output", 0, false, false, 3, {0.5f, 0.6f}},
        {"armed mono: the input twice", 0, true, false, 3, {0.03f, 0.03f}},
        {"armed stereo: the pair", 0, true, true, 3, {0.03f, 0.04f}},
        {"the last input channel, stereo", 0, true, true, 63, {0.63f, 0.0f}},
        {"past the inputs", 0, true, false, 64, {0.0f, 0.0f}},
        {"an armed instrument track: the output", 1, true, false, 3, {0.7f, 0.8f}},
        {"no meter yet", 5, false, false, 0, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // The "no meter yet" case uses index 5, which has no track to set up; only `header_levels`
        // is given that index.
        if (c.track < a.project.tracks.size()) {
            model::Track& t = setup::project(a).tracks[c.track];
            // All three fields are written for each case, since the cases share the same tracks
            // and would otherwise inherit settings from the one before.
            t.arm = c.arm;
            t.stereo_in = c.stereo;
            t.input = c.input;
        }
        const auto got = am::header_levels(a, c.track);
        EXPECT_FLOAT_EQ(got.first, c.levels.first) << c.what;
        EXPECT_FLOAT_EQ(got.second, c.levels.second) << c.what;
    }
}

}  // namespace arrmenus_test
