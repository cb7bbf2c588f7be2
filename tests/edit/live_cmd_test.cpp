// Live Mode's edits of the live set: stepping through the play order,
// selecting with tempo, new patches and patches from tracks, program
// changes, the setlists' edits, the screen's repairs and the demo show.
#include "edit/live_cmd.hpp"
#include "live_state.hpp"
#include "edit_fixture.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/params.hpp"

namespace {

using live::LivePatch;
using live::Setlist;

using livefix::Fresh;

// An empty name is replaced by one made from the id, so patch(4) is called "P4" and the tests can
// tell patches apart by name.
LivePatch patch(std::uint64_t id, std::string name = {}) {
    LivePatch p;
    p.id = id;
    p.name = name.empty() ? "P" + std::to_string(id) : name;
    return p;
}

// A session whose library holds patches 1..n (ids far above the counter's).
app::Session with_patches(std::size_t n) {
    app::Session s = edfix::session(0);
    // Commands that make patches or setlists take their ids from this counter. Starting at 100
    // keeps them clear of the patches 1 to n and of setlist ids such as 50 that the tests write by
    // hand.
    s.project.next_id = 100;
    for (std::size_t i = 1; i <= n; ++i) s.project.live.patches.push_back(patch(i));
    return s;
}

std::uint64_t ferrovox_track(model::Project& p, const std::string& name) {
    const auto id = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    // The track is looked up again by its id, because adding it gives back the id and not the
    // track.
    p.track(id)->name = name;
    return id;
}

}  // namespace

TEST(LiveStep, HeldAtTheEndsFromTheFirstOccurrence) {
    struct Case {
        std::vector<std::uint64_t> setlist;  // empty: library order of 1, 2, 3
        std::optional<std::uint64_t> current;
        std::int32_t delta;
        std::optional<std::uint64_t> after;
        const char* what;
    };
    // The current patch is kept as an id, not as a position. In the order 1, 2, 1, 3 a step
    // forward from 2 (position 1) reaches the second 1 (position 2), but a further step from there
    // counts from position 0 and gives 2 again. In the last row 9 is in the setlist but not in the
    // library, so there is nothing to step to and patch 1 stays current.
    const Case cases[] = {
        {{}, 3, +1, 3, "the last stays"},
        {{}, 1, -1, 1, "the first stays"},
        {{}, std::nullopt, +1, 1, "none current, forward: the first"},
        {{}, std::nullopt, -1, 3, "none current, back: the last"},
        {{}, 1, +5, 3, "a large step is held to the end"},
        {{}, 77, +1, 1, "a current patch outside the order counts as none"},
        {{1, 2, 1, 3}, 1, +1, 2, "from the first occurrence"},
        {{1, 2, 1, 3}, 2, +1, 1, "a repeat comes again"},
        {{1, 2, 1, 3}, 3, -1, 1, "back from the end finds the repeat"},
        {{9, 9}, 1, +1, 1, "an order of missing patches steps nothing"},
    };
    for (const Case& c : cases) {
        Fresh fresh;
        app::Session s = with_patches(3);
        // Adding the setlist is not enough: its id must also be set as the one in use. The rows
        // with an empty list skip both and so step through the library order.
        if (!c.setlist.empty()) {
            s.project.live.setlists.push_back(Setlist{50, "Show", c.setlist});
            s.project.live.setlist = 50;
        }
        s.project.live.current = c.current;
        live::step(s, c.delta);
        EXPECT_EQ(s.project.live.current, c.after) << c.what;
        EXPECT_EQ(s.edits, 0u) << "stepping records no undo step: " << c.what;
    }
}

TEST(LiveSelect, TempoHeldWhenSelectedButNotWhenTurnedOn) {
    struct Case {
        double tempo;
        double selected, turned_on;
    };
    // Selecting holds the tempo between 20 and 300, so 400 becomes 300 and 10 becomes 20. Turning
    // Live Mode on takes the current patch's tempo as it is stored. 92 lies inside the range and
    // comes out the same both ways.
    const Case cases[] = {{400, 300, 400}, {10, 20, 10}, {92, 92, 92}};
    for (const Case& c : cases) {
        Fresh fresh;
        app::Session s = with_patches(2);
        s.project.live.patches[1].tempo = c.tempo;
        s.project.bpm = 120;
        live::select(s, 2);
        EXPECT_DOUBLE_EQ(s.project.bpm, c.selected);
        EXPECT_TRUE(s.replan);
        // Put back to 120 so that the next check sees the tempo set by turning on, not the one
        // left over from the selection. Patch 2 is still current at this point.
        s.project.bpm = 120;
        live::set_on(s, true);
        EXPECT_DOUBLE_EQ(s.project.bpm, c.turned_on);
        EXPECT_EQ(s.edits, 0u);
    }
    Fresh fresh;
    app::Session s = with_patches(2);
    live::ST.open_layer = std::pair{std::uint64_t{1}, std::size_t{0}};
    live::select(s, 42);
    EXPECT_EQ(s.project.live.current, 42u) << "an id that names no patch is current all the same";
    EXPECT_FALSE(live::ST.open_layer);
    // Selecting 42 the first time has set the flag, so it is cleared by hand; only then can the
    // second call show that it leaves the flag alone.
    s.replan = false;
    live::select(s, 42);
    EXPECT_FALSE(s.replan) << "selecting the current patch does nothing at all";
}

TEST(LiveNewPatch, NamedAndColouredInTurnAndAddedToTheSetlistInUse) {
    Fresh fresh;
    app::Session s = with_patches(3);
    s.project.live.setlists.push_back(Setlist{50, "Show", {2}});
    s.project.live.setlist = 50;
    // The library holds three patches at the start, so these are the colours for the fourth, fifth
    // and sixth patch, just as the names run from "Patch 4" to "Patch 6".
    const model::Colour expected[] = {{0xE6, 0xBE, 0x3C}, {0x40, 0xA0, 0xDE}, {0xE2, 0x54, 0x96}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto id = live::new_patch(s);
        // Fetched anew in each round, since adding a patch can move the vector's elements and
        // leave an older reference dangling.
        const LivePatch& p = s.project.live.patches.back();
        EXPECT_EQ(p.id, id);
        EXPECT_EQ(p.name, "Patch " + std::to_string(4 + i));
        EXPECT_EQ(p.color, expected[i]);
        EXPECT_TRUE(p.layers.empty());
        EXPECT_EQ(s.project.live.current, id);
        EXPECT_EQ(s.project.live.setlists[0].patches.back(), id);
        EXPECT_EQ(s.edits, i + 1) << "one undo step each";
    }
    // Patch 2 was there before, and the three new ones follow it.
    EXPECT_EQ(s.project.live.setlists[0].patches.size(), 4u);
}

TEST(LiveOn, EmptyLibraryGetsAPatchPerInstrumentTrack) {
    Fresh fresh;
    app::Session s = edfix::session(1);  // an audio track, which gets none
    model::Project& p = s.project;
    const auto a = ferrovox_track(p, "Keys"), b = ferrovox_track(p, "Lead"), c = ferrovox_track(p, "Pad");
    // Only this track gets a colour by hand, so the comparison below shows that a patch takes its
    // colour from its own track.
    p.track(b)->color = {1, 2, 3};
    live::set_on(s, true);
    EXPECT_TRUE(live::on());
    ASSERT_EQ(p.live.patches.size(), 3u);
    const std::uint64_t tracks[] = {a, b, c};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.live.patches[i].name, p.track(tracks[i])->name);
        EXPECT_EQ(p.live.patches[i].color, p.track(tracks[i])->color);
        // Comparing whole lists checks two things at once: there is exactly one layer, and apart
        // from its track it has the default settings.
        EXPECT_EQ(p.live.patches[i].layers, std::vector<live::Layer>{live::Layer{tracks[i]}});
    }
    EXPECT_EQ(p.live.current, p.live.patches[0].id);
    // Filling the empty library is recorded as one step for all three patches. With a library that
    // already has patches, as in LiveSelect, turning on records none.
    EXPECT_EQ(s.edits, 1u);
    EXPECT_EQ(s.status, "Live Mode: play the patch, step with the arrow keys, a footswitch or a program change");

    // a track that has a one-layer patch gets no second one
    live::patches_from_tracks(s);
    EXPECT_EQ(p.live.patches.size(), 3u);
    EXPECT_EQ(s.edits, 2u) << "a commit also when nothing was added";
    live::set_on(s, false);
    EXPECT_FALSE(live::on());
}

TEST(LiveProgram, ByProgramNumberElseByPosition) {
    struct Case {
        std::size_t patches;
        std::uint8_t program;
        std::optional<std::uint64_t> after;
        const char* what;
    };
    // patch 7 carries program 4 and is not in the setlist 1, 2, 3, 4, 5
    const Case cases[] = {
        {7, 4, 7, "the patch with that program, outside the setlist too"},
        {7, 2, 3, "otherwise the third of the play order"},
        {7, 5, std::nullopt, "past the end of the order nothing"},
    };
    for (const Case& c : cases) {
        Fresh fresh;
        app::Session s = with_patches(c.patches);
        // Index 6 is patch 7, so each row needs a library of at least seven patches.
        s.project.live.patches[6].program = 4;
        s.project.live.setlists.push_back(Setlist{50, "Show", {1, 2, 3, 4, 5}});
        s.project.live.setlist = 50;
        live::program_change(s, c.program);
        EXPECT_EQ(s.project.live.current, c.after) << c.what;
    }
}

TEST(LiveSetlists, NewRenameDuplicateDeleteAndEntries) {
    Fresh fresh;
    app::Session s = with_patches(5);
    auto& ls = s.project.live;
    ls.setlists = {Setlist{50, "One", {}}, Setlist{51, "Two", {}}};
    const auto id = live::new_setlist(s);
    // Numbered by how many there are: two setlists exist, so the new one is the third. It comes
    // into use at once, and its name is opened for editing with the same text filled in.
    EXPECT_EQ(ls.setlists.back().name, "Setlist 3");
    EXPECT_EQ(ls.setlist, id);
    ASSERT_TRUE(live::ST.renaming);
    EXPECT_EQ(*live::ST.renaming, (std::pair<std::uint64_t, std::string>{id, "Setlist 3"}));
    EXPECT_EQ(s.edits, 1u);

    // The name is trimmed before it is looked at, so a name of spaces counts as empty and the old
    // one stays. The rename is over all the same, and the editing state is cleared.
    live::rename(s, id, "   ");
    EXPECT_EQ(ls.setlists.back().name, "Setlist 3") << "only spaces keep the name";
    EXPECT_FALSE(live::ST.renaming);
    live::rename(s, id, "  Show \t");
    EXPECT_EQ(ls.setlists.back().name, "Show");

    for (std::uint64_t p : {1, 2, 3, 4, 5}) live::add_entry(s, id, p);
    live::add_entry(s, id, 2);
    EXPECT_EQ(ls.order(), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 2})) << "a patch may come twice";
    // The number is a position, not a patch id: position 5 holds the second 2, and the first one
    // stays.
    live::remove_entry(s, 5);
    // Read after the removal, which commits a step of its own, so that the three calls below are
    // measured alone.
    const auto edits = s.edits;
    live::move_entry(s, 2, 2);
    live::move_entry(s, 2, 9);
    live::remove_entry(s, 9);
    EXPECT_EQ(s.edits, edits) << "moves to the same place and positions outside change nothing";
    // Position 2 holds patch 3, which goes to the front and moves 1 and 2 one place back.
    live::move_entry(s, 2, 0);
    EXPECT_EQ(ls.order(), (std::vector<std::uint64_t>{3, 1, 2, 4, 5}));
    // The target counts places after the entry has been taken out: without 3 the list is 1, 2, 4,
    // 5, and position 4 is its end.
    live::move_entry(s, 0, 4);
    EXPECT_EQ(ls.order(), (std::vector<std::uint64_t>{1, 2, 4, 5, 3}));

    // No id is passed, because the setlist in use is the one duplicated. The copy is then in use
    // itself, so the deletion below removes the copy and not "Show".
    live::duplicate_setlist(s);
    EXPECT_EQ(ls.setlists.back().name, "Show copy");
    EXPECT_EQ(ls.setlists.back().patches, (std::vector<std::uint64_t>{1, 2, 4, 5, 3}));
    EXPECT_EQ(ls.setlist, ls.setlists.back().id);
    EXPECT_NE(ls.setlists.back().id, id);

    live::delete_setlist(s);
    EXPECT_EQ(ls.setlists.size(), 3u);
    EXPECT_FALSE(ls.setlist);
    EXPECT_EQ(ls.patches.size(), 5u) << "the patches stay in the library";
    live::choose_setlist(s, 50);
    EXPECT_EQ(ls.setlist, 50u);
}

TEST(LiveRepair, DanglingReferencesOfAFrame) {
    Fresh fresh;
    app::Session s = edfix::session(0);
    model::Project& p = s.project;
    const auto a = ferrovox_track(p, "A"), b = ferrovox_track(p, "B");
    // These ids come from the same counter as the track ids, so no patch shares its id with a
    // track.
    LivePatch one = patch(p.take_id()), two = patch(p.take_id());
    // Track A is used twice, so the repair has to drop every layer on it and not stop at the first
    // one found.
    one.layers = {live::Layer{a}, live::Layer{b}, live::Layer{a}};
    two.layers = {live::Layer{b}};
    p.live.patches = {one, two};
    p.live.current = 999;
    p.live.setlist = 998;
    // Position 2 exists now; it falls out of range only when the repair leaves this patch with one
    // layer.
    live::ST.open_layer = std::pair{one.id, std::size_t{2}};
    p.tracks.erase(p.tracks.begin());  // track A goes
    live::repair(s);
    EXPECT_EQ(p.live.patches[0].layers, std::vector<live::Layer>{live::Layer{b}});
    EXPECT_EQ(p.live.current, one.id) << "the first of the play order";
    EXPECT_FALSE(p.live.setlist);
    EXPECT_FALSE(live::ST.open_layer) << "the third layer of a patch of one";
    p.tracks.clear();
    live::repair(s);
    EXPECT_TRUE(p.live.patches[1].layers.empty()) << "a patch whose only layer is gone remains, empty";
    EXPECT_EQ(p.live.patches.size(), 2u);

    // a setlist whose entries are all gone: no patch current
    p.live.setlists = {Setlist{70, "Gone", {5, 6}}};
    p.live.setlist = 70;
    p.live.current = 5;
    live::repair(s);
    EXPECT_FALSE(p.live.current);
    EXPECT_EQ(s.edits, 0u);
}

TEST(LiveDemo, NeedsThePadAndDrumTracksAndAddsAShow) {
    Fresh fresh;
    app::Session s = edfix::session(0);
    model::Project& p = s.project;
    ferrovox_track(p, "Glass Pad");
    // Kept to compare the number of tracks after a call that must add none.
    const model::Project before = p;
    live::demo_set(s);
    EXPECT_EQ(p.tracks.size(), before.tracks.size()) << "no Padmora track: nothing changes";
    EXPECT_TRUE(p.live.patches.empty());
    ferrovox_track(p, "Padmora");

    // The second run shows that the demo adds another show instead of replacing the first: tracks
    // go from 2 to 4 and then 6, patches to 5 and then 10, setlists to 1 and then 2.
    for (int run = 1; run <= 2; ++run) {
        const auto next = p.next_id;
        live::demo_set(s);
        ASSERT_EQ(p.tracks.size(), 2u + 2u * run);
        EXPECT_EQ(p.tracks[p.tracks.size() - 2].name, "Sub Bass");
        EXPECT_EQ(p.tracks.back().name, "Bright Lead");
        ASSERT_EQ(p.live.patches.size(), 5u * run);
        ASSERT_EQ(p.live.setlists.size(), std::size_t(run));
        const Setlist& show = p.live.setlists.back();
        EXPECT_EQ(show.name, "Friday show");
        EXPECT_EQ(p.live.setlist, show.id);
        for (std::size_t i = 0; i < 5; ++i) {
            // In the second run this reads patches 5 to 9, so the new setlist must point at the
            // new patches and not at those of the first run with the same names.
            EXPECT_EQ(show.patches[i], p.live.patches[5 * (run - 1) + i].id);
            EXPECT_GE(show.patches[i], next) << "fresh ids";
        }
        const LivePatch* verse = live::patch(p.live, *p.live.current);
        ASSERT_NE(verse, nullptr);
        EXPECT_EQ(verse->name, "Verse \u00B7 Bass + Pad");
        EXPECT_EQ(verse->tempo, 92.0);
    }
    // The demo records no undo step of its own, even after two runs.
    EXPECT_EQ(s.edits, 0u);
    // One step back from the verse and two forward again show their order in the setlist: opening,
    // verse, chorus.
    live::step(s, -1);
    EXPECT_EQ(live::patch(p.live, *p.live.current)->name, "Opening Pad");
    live::step(s, +2);
    EXPECT_EQ(live::patch(p.live, *p.live.current)->name, "Chorus \u00B7 Pad + Lead");
}

TEST(LiveLibrary, DuplicateDeleteAndFootswitches) {
    Fresh fresh;
    app::Session s = with_patches(3);
    auto& ls = s.project.live;
    ls.patches[1].program = 5;
    ls.patches[1].layers = {live::Layer{7}};
    live::duplicate_patch(s, 2);
    ASSERT_EQ(ls.patches.size(), 4u);
    // The copy stands right behind its source, at position 2, and not at the end of the library.
    // The reference is good only until the library next changes size.
    const LivePatch& copy = ls.patches[2];
    EXPECT_EQ(copy.name, "P2 copy");
    EXPECT_FALSE(copy.program) << "a copy has no program";
    EXPECT_EQ(copy.layers, ls.patches[1].layers);
    EXPECT_EQ(ls.current, copy.id);
    EXPECT_EQ(s.edits, 1u);

    // the current patch deleted while a setlist is in use: the first left
    ls.setlists = {Setlist{50, "Show", {2, 3, 2, 1}}};
    ls.setlist = 50;
    ls.current = 2;
    live::delete_patch(s, 2);
    EXPECT_EQ(ls.setlists[0].patches, (std::vector<std::uint64_t>{3, 1})) << "both entries go";
    EXPECT_EQ(ls.current, 3u);
    EXPECT_EQ(ls.patches.size(), 3u);

    // The same call renamed a setlist in the test above; the id decides which of the two is meant.
    live::rename(s, 3, "  Big Chorus ");
    EXPECT_EQ(live::patch(ls, 3)->name, "Big Chorus");

    const auto edits = s.edits;
    live::set_footswitch(s, true, 64);
    live::set_footswitch(s, true, 64);
    // The flag picks next or previous. Both may hold the same number, so this call counts as a
    // change, while the repeated one before it does not.
    live::set_footswitch(s, false, 64);
    EXPECT_EQ(ls.next_cc, 64);
    EXPECT_EQ(ls.prev_cc, 64);
    EXPECT_EQ(s.edits, edits + 2) << "an unchanged number commits nothing";
}

TEST(LivePatchView, NoteSplitTempoAndProgram) {
    Fresh fresh;
    app::Session s = with_patches(2);
    auto& ls = s.project.live;
    ls.patches[0].layers = {live::Layer{7}};
    live::set_note_live(s, 1, "Count in");
    live::set_split_live(s, 1, 0, 60, 71);
    live::set_split_live(s, 1, 3, 1, 2);  // a layer that is not there
    live::set_split_live(s, 9, 0, 1, 2);  // a patch that is not there
    EXPECT_EQ(ls.patches[0].note, "Count in");
    EXPECT_EQ(ls.patches[0].layers[0].lo, 60);
    EXPECT_EQ(ls.patches[0].layers[0].hi, 71);
    EXPECT_EQ(s.edits, 0u) << "live edits record nothing until they end";
    // The note and the split are recorded here as one step; the two calls that found nothing add
    // nothing to it.
    live::end_live_edit(s);
    EXPECT_EQ(s.edits, 1u);
    s.project.bpm = 120;
    // Program 0 is a number like the others and must not be mistaken for "no program", which is
    // the empty optional used further down.
    live::set_tempo_program(s, 1, 96.0, 0);
    EXPECT_EQ(ls.patches[0].tempo, 96.0);
    EXPECT_EQ(ls.patches[0].program, 0) << "the first program change";
    EXPECT_DOUBLE_EQ(s.project.bpm, 96.0) << "the project follows at once";
    // Clearing the patch's tempo leaves the project at the tempo it last took, 96, since there is
    // no new one to follow. With this call the steps are three: the ended gesture and two commits.
    live::set_tempo_program(s, 1, std::nullopt, std::nullopt);
    EXPECT_FALSE(ls.patches[0].tempo);
    EXPECT_DOUBLE_EQ(s.project.bpm, 96.0);
    EXPECT_EQ(s.edits, 3u);
}

TEST(LiveAddLayer, SharedTracksAndANewTrackAdopted) {
    Fresh fresh;
    app::Session s = edfix::session(1);  // an audio track, never offered
    model::Project& p = s.project;
    const auto a = ferrovox_track(p, "Pad"), b = ferrovox_track(p, "Lead"), c = ferrovox_track(p, "Automator");
    // Setting this is enough to drop the track from the candidates, though it has an instrument
    // like the others.
    p.track(c)->automates = model::Node{};
    LivePatch keys = patch(p.take_id(), "Keys");
    keys.layers = {live::Layer{a}};
    p.live.patches = {keys};
    EXPECT_EQ(live::shared_candidates(p, keys.id), std::vector<std::uint64_t>{b})
        << "not its own layers, not an automating track";
    live::add_layer(s, keys.id, b);
    EXPECT_TRUE(live::shared_candidates(p, keys.id).empty()) << "every instrument of the song is in the patch";
    EXPECT_EQ(s.edits, 1u);

    // a menu choice that made no track adopts nothing
    live::adopt_new_track(s, keys.id, p.tracks.size());
    EXPECT_EQ(s.edits, 1u);
    const auto before = p.tracks.size();
    const auto made = ferrovox_track(p, "Ferrovox");
    live::adopt_new_track(s, keys.id, before);
    EXPECT_EQ(p.track(made)->name, "Keys \u00B7 Ferrovox");
    ASSERT_EQ(p.live.patches[0].layers.size(), 3u);
    EXPECT_EQ(p.live.patches[0].layers[2], live::Layer{made}) << "full range";
    ASSERT_TRUE(live::ST.open_layer);
    EXPECT_EQ(*live::ST.open_layer, (std::pair<std::uint64_t, std::size_t>{keys.id, 2}));
    EXPECT_EQ(s.edits, 2u);
    // a new track without an instrument gets neither name nor layer
    const auto before2 = p.tracks.size();
    // A plain track raises the count but carries no instrument, which adopt_new_track has to
    // notice for itself.
    p.add_track();
    live::adopt_new_track(s, keys.id, before2);
    EXPECT_EQ(p.live.patches[0].layers.size(), 3u);
}
