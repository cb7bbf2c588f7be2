// The live screen driven headless: its keys step through the play order and
// leave Live Mode, a click on a setlist row selects its patch, a dragged row
// moves within the setlist as one undo step, its landing mark shown; where
// the rows end, long names cut short in them and in the setlist chooser,
// the words of an empty setlist and the add menu of a long library; the load
// label.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "live_rig.hpp"
#include "app/demo.hpp"
#include "edit/live_cmd.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/params.hpp"
#include "live_state.hpp"
#include "null_app.hpp"
#include "screen.hpp"
#include "slate_theme.hpp"
#include "tablet/server.hpp"
#include "ui/live_screen.hpp"
#include "support/project_setup.hpp"

namespace {

using liverig::Live;
using liverig::Show;
using liverig::current_name;
using livefix::Fresh;

}  // namespace

TEST(LiveScreen, KeysStepAndLeave) {
    Show show("live-keys");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    struct Case {
        std::vector<gui::KeyEvent> keys;
        const char* after;
        const char* what;
    };
    using K = gui::Key;
    const Case cases[] = {
        {{{K::Right}}, "Chorus \u00B7 Pad + Lead", "Right steps forward"},
        {{{K::PageDown}, {K::Down, true, true}}, "Outro", "Page Down, then Down held (a repeat)"},
        {{{K::Right, true, true}}, "Outro", "the last patch stays"},
        {{{K::Up}}, "Drum Break", "Up steps back"},
        {{{K::Left}, {K::Right}}, "Drum Break", "Left and Right in one frame: forward, then back"},
        {{{K::PageUp}, {K::Left}, {K::Left}, {K::Left}, {K::Left}}, "Opening Pad", "back to the first, and it stays"},
    };
    const auto edits = a.revision;
    for (const Case& c : cases) {
        l.keys = c.keys;
        l.frame(a);
        EXPECT_EQ(current_name(a), c.after) << c.what;
    }
    EXPECT_EQ(a.revision, edits) << "stepping records no undo step";
    l.keys = {{gui::Key::Space}};
    l.frame(a);
    EXPECT_TRUE(a.shared->playing.load()) << "Space starts the song";
    l.keys = {{gui::Key::Right}, {gui::letter('L'), true, false, std::uint8_t(gui::Ctrl | gui::Shift)}};
    l.frame(a);
    EXPECT_FALSE(live::on());
    EXPECT_EQ(current_name(a), "Verse \u00B7 Bass + Pad") << "the frame's step comes before leaving";
}

// With the keyboard in the library's search field the keys edit the text:
// no patch steps and the song does not start; Shift+Ctrl+L still leaves.
TEST(LiveScreen, KeysTypeIntoTheSearchField) {
    Show show("live-keys-search");
    app::App& a = show.a;
    live::ST.search.clear();
    Live l;
    float field_y = 0;
    l.frame(a, [&](gui::Ui& ui) { field_y = 52 + 44 + 12 + live::text_size(ui, "+ New patch", 12).y + 10 + 13; });
    const std::string before = current_name(a);
    l.pointer = {1480 - 135, field_y};
    l.press([&] { l.frame(a); });
    l.keys = {{gui::Key::Right}, {gui::Key::Down}, {gui::Key::Space}};
    l.typed = " ";
    l.frame(a);
    l.frame(a);
    EXPECT_EQ(live::ST.search, " ") << "Space typed a space";
    EXPECT_EQ(current_name(a), before) << "no patch stepped";
    EXPECT_FALSE(a.shared->playing.load()) << "the song did not start";
    l.keys = {{gui::letter('L'), true, false, std::uint8_t(gui::Ctrl | gui::Shift)}};
    l.frame(a);
    EXPECT_FALSE(live::on());
    live::ST.search.clear();
}

TEST(LiveScreen, RowsSelectAndMoveWithinTheSetlist) {
    Show show("live-rows");
    app::App& a = show.a;
    const auto patches = a.project.live.patches;
    Live l;
    l.frame(a);
    l.frame(a);
    const auto first = l.bar_of(patches[0]), fourth = l.bar_of(patches[3]);
    ASSERT_TRUE(first && fourth) << "the rows' colour bars are drawn";
    EXPECT_LT(first->max.y, fourth->min.y) << "in setlist order";

    // a click on the fourth row's name selects it
    const auto edits = a.revision;
    l.pointer = {fourth->max.x + 80, fourth->center().y};
    l.press([&] { l.frame(a); });
    EXPECT_EQ(current_name(a), "Drum Break");
    EXPECT_EQ(a.revision, edits);

    // the third row dragged to the top: one undo step
    const auto third = l.bar_of(patches[2]);
    ASSERT_TRUE(third);
    l.pointer = {third->max.x + 80, third->center().y};
    l.frame(a);
    l.down = true;
    l.frame(a);
    for (float y = third->center().y; y > first->min.y - 4; y -= 12) {
        l.pointer = gui::Vec2{third->max.x + 80, y};
        l.frame(a);
    }
    // the landing mark: a line in the accent colour just above the first
    // row (its top 8 points above the colour bar's), not clipped away
    const float top = first->min.y - 8;
    const std::uint32_t accent = gui::premultiplied(theme::accent(TH));
    bool marked = false;
    for (const auto& e : l.sink.entries) {
        if (e.mesh.vertices.empty() || e.mesh.texture != 0) continue;
        // the line's vertices, its feathered edge fading out
        const bool line = std::all_of(e.mesh.vertices.begin(), e.mesh.vertices.end(), [&](const gui::Vertex& v) {
            return (v.color == accent || v.color >> 24 == 0) && v.pos.x < 300 && v.pos.y >= top - 5 && v.pos.y <= top;
        });
        if (line && e.clip.min.y <= top - 2 && e.clip.max.y >= top - 2) marked = true;
    }
    EXPECT_TRUE(marked) << "the mark where the row lands shows above the first row";
    l.down = false;
    l.frame(a);
    l.frame(a);
    const auto& order = a.project.live.setlists.back().patches;
    EXPECT_EQ(order, (std::vector<std::uint64_t>{patches[2].id, patches[0].id, patches[1].id, patches[3].id, patches[4].id}));
    EXPECT_EQ(a.revision, edits + 1) << "one undo step for the move";
    EXPECT_EQ(current_name(a), "Drum Break") << "a drag selects nothing";
}

// The library's search filters its rows; typing in it steps nothing.
// Learning a footswitch takes the last controller pressed.
TEST(LiveScreen, LibrarySearchAndFootswitchLearning) {
    Fresh fresh;
    nullapp::Scope s("live-library");
    app::App a(s.quiet());
    for (const char* name : {"Warm Pad", "Bass", "PADS 2"}) {
        live::LivePatch p;
        p.id = setup::project(a).take_id();
        p.name = name;
        p.color = {std::uint8_t(10 + p.id), 200, 30};
        setup::project(a).live.patches.push_back(p);
    }
    live::set_on(a.session, true);
    Live l;
    live::ST.search = "pad";
    l.frame(a);
    l.frame(a);
    auto shown = [&](std::size_t i) {
        const auto& p = a.project.live.patches[i];
        const std::uint32_t c = gui::premultiplied({p.color[0], p.color[1], p.color[2], 255});
        for (const auto& e : l.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == c && v.pos.x > 1480 - 270) return true;
        return false;
    };
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1)) << "Bass does not hold pad";
    EXPECT_TRUE(shown(2)) << "in any letter case";

    // the Next patch row follows the rows shown: its number field, found
    // where the frame placed it
    auto next_row = [&] {
        const auto fields = l.footswitch_fields(a);
        EXPECT_EQ(fields.size(), 2u) << "the Next and Previous patch rows";
        return fields.empty() ? gui::Rect{} : fields.front();
    };
    // a pedal on controller 64, then Learn on the Next patch row, at the
    // right end of the column, under the two rows that hold pad
    app::MidiInputs::Conn conn;
    const std::uint8_t pedal[] = {0xB0, 64, 127};
    app::MidiInputs::on_message(*a.midi, conn, pedal, 3);
    const auto edits = a.revision;
    l.pointer = gui::Vec2{1480 - 12 - 6, next_row().center().y};
    l.press([&] { l.frame(a); });
    EXPECT_EQ(a.project.live.next_cc, 64);
    EXPECT_EQ(a.project.live.prev_cc, 0);
    EXPECT_EQ(a.revision, edits + 1);

    live::ST.search.clear();
    l.frame(a);
    EXPECT_TRUE(shown(1));

    // the number, under the three rows, dragged down across several
    // controllers: stored as it moves, one undo step when let go
    const gui::Rect field = next_row();
    const float row_y = field.center().y, x0 = field.center().x;
    const auto before = a.revision;
    l.pointer = gui::Vec2{x0, row_y};
    l.frame(a);
    l.down = true;
    l.frame(a);
    int changed = 0;
    for (int i = 1; i <= 6; ++i) {
        const auto cc = a.project.live.next_cc;
        l.pointer = gui::Vec2{x0 - 8.0f * float(i), row_y};
        l.frame(a);
        changed += a.project.live.next_cc != cc;
        EXPECT_EQ(a.revision, before) << "no step while the drag runs";
    }
    l.down = false;
    l.frame(a);
    EXPECT_LT(a.project.live.next_cc, 64) << "dragged to the left, the number falls";
    EXPECT_GE(changed, 2);
    EXPECT_EQ(a.revision, before + 1) << "one undo step for the drag";
    a.session.undo();
    EXPECT_EQ(a.project.live.next_cc, 64) << "undo takes the whole drag back";
}

TEST(LiveKeyMap, KeysBarsAndNearestNotes) {
    const float L = 100, W = 520, k = W / 52;  // ten points a white key
    struct Bar {
        std::uint8_t lo, hi;
        float x0, x1;
        const char* what;
    };
    // note 60 (C3) is white key 23, 71 (B3) white key 29
    const Bar bars[] = {
        {0, 127, L, L + W, "the full range spans the keyboard"},
        {60, 71, L + 23 * k, L + 29 * k + k - 1, "C3 to B3: left edge of C3 to right edge of B3"},
        {61, 61, L + 24 * k - 0.3f * k, L + 24 * k + 0.3f * k, "a black key's own rectangle"},
        {21, 21, L, L + k - 1, "below 22 the left edge is the keyboard's"},
        {120, 127, L + 51 * k, L + W, "above 108 the key 108"},
        {60, 10, L + 23 * k, L + 23 * k + 4, "at least 4 points wide"},
    };
    for (const Bar& b : bars) {
        const auto [x0, x1] = live::bar_ends(b.lo, b.hi, L, W);
        EXPECT_NEAR(x0, b.x0, 1e-3) << b.what;
        EXPECT_NEAR(x1, b.x1, 1e-3) << b.what;
    }
    struct Near {
        float x;
        int note;
    };
    const Near near[] = {{L, 21}, {L + 23 * k + 4.5f, 60}, {L + 24 * k, 61}, {L + W + 50, 108}, {L + 23 * k + 0.5f, 60}};
    for (const Near& n : near) EXPECT_EQ(live::nearest_note(n.x, L, W), n.note) << n.x;
    int blacks = 0;
    for (int n = 21; n <= 108; ++n) blacks += live::black_key(n);
    EXPECT_EQ(88 - blacks, 52);
}

// A split handle dragged: the zone follows at once, one undo step at the end.
TEST(LiveScreen, SplitHandleDragsTheZone) {
    Show show("live-split");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    l.frame(a);
    // the centre: 300 to 1480 - 270, 24 points in; the keyboard 18 + 70 + 48 points down
    const float L = 300 + 24, W = 1480 - 270 - 24 - L;
    const live::LivePatch verse = *live::patch(a.project.live, *a.project.live.current);
    // the second layer's bar (the pad, keys 60 up), its middle
    const float bar_y = 92 + 18 + 64 + 6 + 32 + 14 + 76 + 22 + 9;  // the note one row high
    const auto [x0, x1] = live::bar_ends(verse.layers[1].lo, verse.layers[1].hi, L, W);
    l.pointer = gui::Vec2{x1, bar_y};
    l.frame(a);
    l.down = true;
    l.frame(a);
    const auto edits = a.revision;
    for (float x = x1; x > L - 40; x -= 20) {
        l.pointer = gui::Vec2{x, bar_y};
        l.frame(a);
    }
    const auto& layer = live::patch(a.project.live, verse.id)->layers[1];
    EXPECT_EQ(layer.hi, 60) << "the top stops at the bottom, 60";
    EXPECT_EQ(a.revision, edits) << "no step while dragging";
    EXPECT_TRUE(a.replan) << "the engine plays the new split at once";
    l.pointer = gui::Vec2{L + W, bar_y};
    l.frame(a);
    EXPECT_EQ(live::patch(a.project.live, verse.id)->layers[1].hi, 127) << "at the right edge: 127";
    l.down = false;
    l.frame(a);
    EXPECT_EQ(a.revision, edits + 1);
}

// A split handle's drag belongs to its patch: stepped away from or removed
// while the handle is held, the patch shown next (whose bar of the same
// layer lies under the pointer's path) keeps its zones, and the drag ends as
// one undo step of what it did, or none when its patch went with its own step.
TEST(LiveScreen, ASplitDragStaysWithItsPatch) {
    struct Case {
        const char* what;
        const char* start;  // the patch dragged in
        std::size_t layer;  // whose bar's top end
        bool remove;        // removed mid-drag (else stepped to the next patch)
        const char* next;   // the patch shown after
    };
    const Case cases[] = {
        {"stepped to the next patch", "Verse \u00B7 Bass + Pad", 1, false, "Chorus \u00B7 Pad + Lead"},
        {"its patch removed", "Opening Pad", 0, true, "Verse \u00B7 Bass + Pad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show show("live-split-gone");
        app::App& a = show.a;
        const auto steps = [&] { return a.session.history.undo_list().size(); };
        const auto by_name = [&](const std::string& name) {
            for (const live::LivePatch& p : a.project.live.patches)
                if (p.name == name) return p;
            ADD_FAILURE() << "no patch " << name;
            return live::LivePatch{};
        };
        live::select(a.session, by_name(c.start).id);
        a.session.commit();
        Live l;
        l.frame(a);
        l.frame(a);
        const live::LivePatch dragged = by_name(c.start), next = by_name(c.next);
        ASSERT_GT(next.layers.size(), c.layer);
        const float L = 300 + 24, W = 1480 - 270 - 24 - L;
        const float bar_y = 92 + 18 + 64 + 6 + 32 + 14 + 76 + 22.0f * float(c.layer) + 9;
        const float x1 = live::bar_ends(dragged.layers[c.layer].lo, dragged.layers[c.layer].hi, L, W).second;
        l.pointer = gui::Vec2{x1, bar_y};
        l.frame(a);
        l.down = true;
        l.frame(a);
        const auto edits = steps();
        // a quarter of the keyboard to the left
        for (int i = 1; i <= 4; ++i) {
            l.pointer = gui::Vec2{x1 - W / 16 * float(i), bar_y};
            l.frame(a);
        }
        const std::uint8_t hi = live::patch(a.project.live, dragged.id)->layers[c.layer].hi;
        ASSERT_LT(hi, dragged.layers[c.layer].hi) << "the drag moved the top";
        if (c.remove) {
            live::delete_patch(a.session, dragged.id);
        } else {
            l.keys = {{gui::Key::Right}};
        }
        l.frame(a);
        ASSERT_EQ(current_name(a), c.next);
        // the pointer goes on, over the next patch's bars, to the far left
        for (int i = 1; i <= 6; ++i) {
            l.pointer = gui::Vec2{x1 - W / 16 * float(4 + 2 * i), bar_y};
            l.frame(a);
        }
        l.down = false;
        l.frame(a);
        l.frame(a);
        EXPECT_EQ(live::patch(a.project.live, next.id)->layers, next.layers) << "the patch shown next is untouched";
        EXPECT_EQ(steps(), edits + 1) << "one undo step";
        if (!c.remove) {
            EXPECT_EQ(live::patch(a.project.live, dragged.id)->layers[c.layer].hi, hi) << "it stopped where it was let be";
        }
        // a drag on the patch shown now is its own
        const auto edits_now = steps();
        const float nx1 = live::bar_ends(next.layers[c.layer].lo, next.layers[c.layer].hi, L, W).second;
        l.pointer = gui::Vec2{nx1, bar_y};
        l.frame(a);
        l.down = true;
        l.frame(a);
        for (int i = 1; i <= 3; ++i) {
            l.pointer = gui::Vec2{nx1 - W / 16 * float(i), bar_y};
            l.frame(a);
        }
        l.down = false;
        l.frame(a);
        EXPECT_LT(live::patch(a.project.live, next.id)->layers[c.layer].hi, next.layers[c.layer].hi);
        EXPECT_EQ(steps(), edits_now + 1);
        // undo: the next patch's zone, then the first drag (or the removal) is taken back whole
        a.session.undo();
        a.session.undo();
        const live::LivePatch* back = live::patch(a.project.live, dragged.id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->layers, dragged.layers);
        EXPECT_EQ(current_name(a), c.start);
    }
}

// The stage note being typed in when a footswitch, a program change or a
// tablet steps to the next patch: the edit ends there as one undo step of
// the first patch's note, and what is typed after reaches no patch.
TEST(LiveScreen, AStageNoteEditStaysWithItsPatch) {
    Show show("live-note-gone");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    l.frame(a);
    const auto steps = [&] { return a.session.history.undo_list().size(); };
    const std::uint64_t first = *a.project.live.current;
    const std::string before = live::patch(a.project.live, first)->note;
    const float L = 300 + 24, W = 1480 - 270 - 24 - L, top = 92 + 18 + 64 + 6;
    l.pointer = gui::Vec2{L + W - 20, top + 10};
    l.press([&] { l.frame(a); });
    ASSERT_TRUE(l.ctx.wants_text());
    const auto edits = steps();
    l.typed = " / capo 2";
    l.frame(a);
    ASSERT_EQ(live::patch(a.project.live, first)->note, before + " / capo 2");
    live::step(a.session, +1);
    const std::uint64_t next = *a.project.live.current;
    ASSERT_NE(next, first);
    const std::string next_note = live::patch(a.project.live, next)->note;
    l.frame(a);
    l.typed = "watch the drummer";
    l.frame(a);
    l.frame(a);
    EXPECT_EQ(live::patch(a.project.live, next)->note, next_note) << "the next patch's note is untouched";
    EXPECT_EQ(live::patch(a.project.live, first)->note, before + " / capo 2");
    EXPECT_FALSE(l.ctx.wants_text()) << "no field keeps the keyboard";
    EXPECT_EQ(steps(), edits + 1) << "the edit ended as one step";
    a.session.undo();
    EXPECT_EQ(live::patch(a.project.live, first)->note, before);
}

// A patch's name being edited when the next patch is stepped to (a
// footswitch or program change while the keyboard types) or the patch is
// removed: the rename ends there, the typed name taken as one undo step of
// that patch, the field lets the keyboard go and what is typed after names
// no patch. A setlist's name being edited stays open over a step.
TEST(LiveScreen, APatchRenameEndsWithItsPatch) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "its patch removed" : "stepped to the next patch");
        Show show("live-rename-gone");
        app::App& a = show.a;
        Live l;
        l.frame(a);
        l.frame(a);
        const auto steps = [&] { return a.session.history.undo_list().size(); };
        const std::uint64_t first = *a.project.live.current;
        const std::string before = live::patch(a.project.live, first)->name;
        const auto edits = steps();
        // a double click on the title opens its name
        l.pointer = gui::Vec2{300 + 24 + 64 + 12 + 30, 92 + 18 + 21};
        l.press([&] { l.frame(a); });
        l.press([&] { l.frame(a); });
        l.frame(a);
        ASSERT_TRUE(live::ST.renaming);
        ASSERT_TRUE(l.ctx.wants_text());
        l.typed = "Slow verse";  // over the whole name, chosen when the field opens
        l.frame(a);
        ASSERT_EQ(live::ST.renaming->second, "Slow verse");
        EXPECT_EQ(live::patch(a.project.live, first)->name, before) << "nothing before the end";
        if (remove) live::delete_patch(a.session, first);
        else live::step(a.session, +1);
        const std::uint64_t next = *a.project.live.current;
        ASSERT_NE(next, first);
        const std::string next_name = live::patch(a.project.live, next)->name;
        l.frame(a);
        l.typed = "Encore";
        l.keys = {{gui::Key::Enter}};
        l.frame(a);
        l.frame(a);
        EXPECT_FALSE(live::ST.renaming) << "the rename ended";
        EXPECT_FALSE(l.ctx.wants_text()) << "no field keeps the keyboard";
        EXPECT_EQ(live::patch(a.project.live, next)->name, next_name) << "the next patch's name is untouched";
        EXPECT_EQ(steps(), edits + 1) << "one undo step";
        if (!remove) {
            EXPECT_EQ(live::patch(a.project.live, first)->name, "Slow verse");
        }
        a.session.undo();
        ASSERT_NE(live::patch(a.project.live, first), nullptr);
        EXPECT_EQ(live::patch(a.project.live, first)->name, before);
        EXPECT_EQ(steps(), edits);
    }
    // a setlist's name being edited: a step leaves it open
    Show show("live-rename-setlist");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    const std::uint64_t shown = *a.project.live.current;
    const std::uint64_t list = live::new_setlist(a.session);
    for (const live::LivePatch& p : std::vector(a.project.live.patches)) live::add_entry(a.session, list, p.id);
    l.frame(a);
    l.frame(a);
    ASSERT_TRUE(live::ST.renaming);
    ASSERT_EQ(live::ST.renaming->first, list);
    l.typed = "Late set";
    l.frame(a);
    live::step(a.session, +1);
    ASSERT_NE(*a.project.live.current, shown);
    l.frame(a);
    ASSERT_TRUE(live::ST.renaming) << "the setlist's rename stays open";
    EXPECT_TRUE(live::ST.renaming->second.ends_with("Late set"));
    EXPECT_TRUE(l.ctx.wants_text());
}

// The stage note typed over two lines: heard as it is typed, one undo step
// when the field lets the keyboard go; the arrows move in the note, not
// through the setlist, and the key map below moves down by the new row.
TEST(LiveScreen, StageNoteTypedOverLinesIsOneUndoStep) {
    Show show("live-note");
    app::App& a = show.a;
    Live l;
    l.frame(a);
    l.frame(a);
    const std::string patch_name = current_name(a);
    const auto id = *a.project.live.current;
    // the note: across the centre, under the header row
    const float L = 300 + 24, W = 1480 - 270 - 24 - L, top = 92 + 18 + 64 + 6;
    const auto key_map_top = [&] {
        // the top of the keyboard's dark ground, in the centre's column
        float y = 1e9f;
        const std::uint32_t ground = gui::premultiplied({0x1C, 0x1C, 0x1C, 255});
        for (const auto& e : l.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == ground && v.pos.x > L && v.pos.x < L + W && v.pos.y > top) y = std::min(y, v.pos.y);
        return y;
    };
    const float map_before = key_map_top();
    const std::string before = live::patch(a.project.live, id)->note;
    ASSERT_EQ(before.find('\n'), std::string::npos);
    l.pointer = gui::Vec2{L + W - 20, top + 10};
    l.press([&] { l.frame(a); });
    ASSERT_TRUE(l.ctx.wants_text()) << "the click gives the note the keyboard";
    const auto edits = a.revision;
    a.replan = false;
    using K = gui::Key;
    l.typed = " / capo 2" "watch the drummer";
    l.keys = {{K::Enter, true, false, gui::NoMods, 9}};
    l.frame(a);
    EXPECT_EQ(live::patch(a.project.live, id)->note, before + " / capo 2\nwatch the drummer");
    EXPECT_TRUE(a.replan) << "the note is written into the patch as it is typed";
    EXPECT_EQ(a.revision, edits) << "no step while typing";
    // Up and Left move in the note, the patch stays
    l.keys = {{K::Up}, {K::Home}};
    l.typed = "";
    l.frame(a);
    l.typed = "Verse: ";
    l.frame(a);
    EXPECT_EQ(current_name(a), patch_name);
    EXPECT_EQ(live::patch(a.project.live, id)->note, "Verse: " + before + " / capo 2\nwatch the drummer");
    l.frame(a);
    EXPECT_NEAR(key_map_top() - map_before, l.ctx.fonts().line_height("proportional", 20) , 3.0f)
        << "the field grew by a row and pushed the key map down";
    // a click elsewhere ends the edit: one step, and undo takes the whole note back
    l.pointer = gui::Vec2{L + 400, 92 + 18 + 52};  // on the position text
    l.press([&] { l.frame(a); });
    EXPECT_FALSE(l.ctx.wants_text());
    EXPECT_EQ(a.revision, edits + 1);
    a.session.undo();
    EXPECT_EQ(live::patch(a.project.live, id)->note, before);
}

TEST(LiveScreen, LoadLabel) {
    struct Case {
        float load;
        const char* text;
    };
    const Case cases[] = {{37.2f, "CPU 37%"}, {80.0f, "CPU 80%"}, {80.4f, "CPU 80%"}, {0.0f, "CPU 0%"}, {99.6f, "CPU 100%"}};
    for (const Case& c : cases) EXPECT_EQ(live::load_text(c.load), c.text);
}

// The tablets connected to the remote, left of the load label.
TEST(LiveScreen, TabletsLabel) {
    const std::pair<std::size_t, const char*> cases[] = {{0, ""}, {1, "1 tablet"}, {2, "2 tablets"}, {11, "11 tablets"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(live::tablets_text(n), text);
    Show s("live-tablets");
    Live l;
    theme::install_fonts(l.ctx.fonts(), TH);
    const auto glyphs = [&] {
        std::size_t n = 0;
        for (const auto& e : l.sink.entries)
            if (e.mesh.texture != 0) n += e.mesh.vertices.size() / 4;
        return n;
    };
    l.frame(s.a);
    const std::size_t without = glyphs();
    // two connections, one of them already gone
    remote::Hub& h = remote::hub::H();
    auto gone = std::make_shared<remote::Conn>();
    gone->alive = false;
    {
        std::lock_guard lock(h.conns_lock);
        h.conns = {std::make_shared<remote::Conn>(), gone};
    }
    l.frame(s.a);
    EXPECT_EQ(glyphs(), without + std::string("1tablet").size()) << "\"1 tablet\": the live connection only";
    {
        std::lock_guard lock(h.conns_lock);
        h.conns.clear();
    }
}

namespace {

// A library of `n` patches, Patch 1 to Patch n, each with a colour of its own.
void library_of(app::App& a, int n) {
    for (int i = 0; i < n; ++i) {
        live::LivePatch p;
        p.id = setup::project(a).take_id();
        p.name = "Patch " + std::to_string(i + 1);
        p.color = {std::uint8_t(20 + 7 * i), 90, 200};
        setup::project(a).live.patches.push_back(p);
    }
}

// The height of the tallest menu of the toolkit on the screen, 0 with none open.
float open_menu_height() {
    float h = 0;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) h = std::max(h, w->Size.y);
    return h;
}

}  // namespace

// The setlist's rows end 36 points above the column's foot, where the add
// button stands while a setlist is in use: the same end with or without a
// setlist, so choosing one does not move it.
TEST(LiveScreen, SetlistRowsLeaveTheFootToTheAddButton) {
    Fresh fresh;
    nullapp::Scope s("live-setlist-foot");
    app::App a(s.quiet());
    library_of(a, 24);  // more rows than the column holds
    live::Setlist show;
    show.id = setup::project(a).take_id();
    show.name = "Long show";
    for (const auto& p : a.project.live.patches) show.patches.push_back(p.id);
    setup::project(a).live.setlists.push_back(show);
    live::set_on(a.session, true);
    Live l;
    const float foot = 920 - 12;  // the column's content ends at its 12-point margin
    for (const bool in_use : {false, true}) {
        SCOPED_TRACE(in_use);
        setup::project(a).live.setlist = in_use ? std::optional{show.id} : std::nullopt;
        l.frame(a);
        l.frame(a);
        const auto& first = a.project.live.patches.front();
        const std::uint32_t c = gui::premultiplied({first.color[0], first.color[1], first.color[2], 255});
        std::optional<gui::Rect> clip;
        for (const auto& e : l.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.color == c && v.pos.x < 300) clip = e.clip;
        ASSERT_TRUE(clip) << "the first row's colour bar is drawn";
        EXPECT_NEAR(clip->max.y, foot - 36, 1.0) << "where the rows end";
    }
}

// A library longer than the screen scrolls inside the menu of "+ Add a patch
// to this setlist", at most 420 points high; a choice in it still adds the
// patch and closes the menu.
TEST(LiveScreen, AddToSetlistMenuScrollsALongLibrary) {
    Fresh fresh;
    nullapp::Scope s("live-setlist-add");
    app::App a(s.quiet());
    library_of(a, 40);
    live::Setlist show;
    show.id = setup::project(a).take_id();
    show.name = "Short show";
    show.patches = {a.project.live.patches[0].id};
    setup::project(a).live.setlists.push_back(show);
    setup::project(a).live.setlist = show.id;
    live::set_on(a.session, true);
    Live l;
    l.frame(a);
    l.pointer = {150, 920 - 12 - 14};  // the add button, along the column's foot
    l.press([&] { l.frame(a); });
    l.frame(a);
    const float h = open_menu_height();
    EXPECT_GT(h, 100) << "the menu opened";
    EXPECT_LE(h, 420 + 20) << "40 patches in a menu that runs off the screen (the list and the menu's padding)";
    const auto edits = a.revision;
    const auto second = a.project.live.patches[1];
    l.click_label(second.name, [&] { l.frame(a); });
    l.frame(a);
    EXPECT_EQ(a.project.live.setlists.back().patches, (std::vector<std::uint64_t>{show.patches[0], second.id}));
    EXPECT_EQ(a.revision, edits + 1);
    EXPECT_EQ(open_menu_height(), 0) << "the choice closes the menu";

    // an empty library gives an empty menu, not one that fills the screen
    setup::project(a).live.patches.clear();
    setup::project(a).live.setlists.back().patches.clear();
    l.pointer = {150, 920 - 12 - 14};
    l.press([&] { l.frame(a); });
    l.frame(a);
    EXPECT_LE(open_menu_height(), 40);
    EXPECT_GT(open_menu_height(), 0) << "the menu opened";
}

// The setlist column's word for an empty play order breaks into lines
// within the column instead of running on into the patch view.
TEST(LiveScreen, EmptySetlistWordsStayInTheColumn) {
    Fresh fresh;
    nullapp::Scope s("live-setlist-empty");
    app::App a(s.quiet());
    live::set_on(a.session, true);
    Live l;
    for (const bool in_use : {false, true}) {
        SCOPED_TRACE(in_use);
        if (in_use) live::new_setlist(a.session), live::ST.renaming.reset();
        l.frame(a);
        l.frame(a);
        // glyphs below the setlist line and left of the patch view's words
        float right = 0;
        std::size_t glyphs = 0;
        for (const auto& e : l.sink.entries)
            if (e.mesh.texture != 0)
                for (const auto& v : e.mesh.vertices)
                    if (v.pos.y > 190 && v.pos.y < 400 && v.pos.x < 420) right = std::max(right, v.pos.x), ++glyphs;
        EXPECT_GT(glyphs, 40u) << "the words are drawn";
        EXPECT_LE(right, 300 - 12) << "within the column's margin";
    }
}

// A setlist row cuts a name or layer summary too long for it short with an
// ellipsis inside the row, instead of running past its edge.
TEST(LiveScreen, SetlistRowsCutLongNamesShort) {
    Fresh fresh;
    nullapp::Scope s("live-setlist-long");
    app::App a(s.quiet());
    model::Project& p = setup::project(a);
    const auto track = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    live::LivePatch lp;
    lp.id = p.take_id();
    lp.name = "The closing number of the Friday show, all hands";
    lp.color = {20, 200, 90};
    for (int i = 0; i < 6; ++i) lp.layers.push_back(live::Layer{track});
    p.live.patches = {lp};
    live::set_on(a.session, true);
    Live l;
    l.frame(a);
    l.frame(a);
    const auto bar = l.bar_of(lp);
    ASSERT_TRUE(bar);
    const float top = bar->min.y - 8, right = 300 - 12;
    float far = 0;
    std::size_t glyphs = 0;
    for (const auto& e : l.sink.entries)
        if (e.mesh.texture != 0)
            for (const auto& v : e.mesh.vertices)
                if (v.pos.y > top && v.pos.y < top + 52 && v.pos.x < 300) far = std::max(far, v.pos.x), ++glyphs;
    EXPECT_GT(glyphs, 60u) << "the name and the summary are drawn";
    EXPECT_LE(far, right - 4) << "inside the row";
}

// The setlist chooser cuts a long setlist name short before its arrow.
TEST(LiveScreen, SetlistChooserCutsALongNameBeforeItsArrow) {
    Fresh fresh;
    nullapp::Scope s("live-setlist-chooser");
    app::App a(s.quiet());
    live::set_on(a.session, true);
    live::new_setlist(a.session);
    live::rename(a.session, a.project.live.setlists.back().id, "Friday at the Blue Room, the second set with guests");
    Live l;
    l.frame(a);
    l.frame(a);
    // the chooser's line: the first row of glyphs under the heading, the
    // arrow its last glyph at 18 points from the column's right edge
    const float right = 300 - 12, arrow = right - 18;
    std::size_t name_glyphs = 0;
    float far = 0;
    for (const auto& e : l.sink.entries) {
        if (e.mesh.texture == 0) continue;
        for (std::size_t q = 0; q + 3 < e.mesh.vertices.size(); q += 4) {
            float x0 = 1e9f, x1 = -1e9f, y = e.mesh.vertices[q].pos.y;
            for (std::size_t k = q; k < q + 4; ++k) x0 = std::min(x0, e.mesh.vertices[k].pos.x), x1 = std::max(x1, e.mesh.vertices[k].pos.x);
            if (y < 130 || y > 160 || x0 > 300 || x0 >= arrow - 1) continue;
            ++name_glyphs;
            far = std::max(far, x1);
        }
    }
    EXPECT_GT(name_glyphs, 10u) << "the name is shown";
    EXPECT_LE(far, arrow - 2) << "and ends before the arrow";
}

// The layer bars: the track's colour at 85 percent when the layer is on and
// 25 percent when it is off, the colour scaled once (not again by the
// painter's own premultiplying).
TEST(LiveScreen, LayerBarsShowTheTrackColourAtTheirOpacity) {
    Show show("live-bars");
    app::App& a = show.a;
    Live l;
    const std::uint64_t id = *a.project.live.current;
    live::LivePatch* p = nullptr;
    for (live::LivePatch& x : a.session.project.live.patches)
        if (x.id == id) p = &x;
    ASSERT_TRUE(p && p->layers.size() >= 2);
    p->layers[0].on = false;
    p->layers[1].on = true;
    l.frame(a);
    l.frame(a);
    const float L = 300 + 24, W = 1480 - 270 - 24 - L;
    const float first_row = 92 + 18 + 64 + 6 + 32 + 14 + 76;  // the note one row high
    struct Case {
        std::size_t layer;
        float opacity;
        const char* what;
    };
    for (const Case& c : {Case{0, 0.25f, "a layer that is off"}, Case{1, 0.85f, "a layer that is on"}}) {
        const live::Layer& layer = p->layers[c.layer];
        const model::Track* tr = a.project.track(layer.track);
        ASSERT_NE(tr, nullptr) << c.what;
        const std::uint32_t want = gui::premultiplied({tr->color[0], tr->color[1], tr->color[2], 255}, c.opacity);
        const auto [x0, x1] = live::bar_ends(layer.lo, layer.hi, L, W);
        const float y = first_row + 22.0f * float(c.layer);
        // the fill's inner vertices, off the label and the corners
        const auto near = [](std::uint32_t x, std::uint32_t y) {
            for (int s = 0; s < 32; s += 8)
                if (std::abs(int((x >> s) & 0xFF) - int((y >> s) & 0xFF)) > 1) return false;
            return true;
        };
        int inside = 0, right = 0;
        std::uint32_t seen = 0;
        for (const auto& e : l.sink.entries)
            for (const auto& v : e.mesh.vertices)
                if (v.pos.x > x0 + 0.5f && v.pos.x < x1 - 0.5f && v.pos.y > y + 0.5f && v.pos.y < y + 17.5f &&
                    (v.color >> 24) > 8 && ((v.color >> 24) & 0xFF) < 250) {
                    ++inside;
                    seen = v.color;
                    right += near(v.color, want);
                }
        EXPECT_GT(right, 0) << c.what << ": the bar's colour " << std::hex << want << ", seen " << seen << " among " << std::dec
                            << inside;
    }
}
