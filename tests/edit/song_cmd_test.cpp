// The song's switches and single track values as the views change them:
// each command is one undo step that undo takes back and redo puts again,
// a command with nothing to do records no step, and a knob gesture is
// heard while it runs and recorded once when it ends.
#include "edit_fixture.hpp"

namespace {

using edfix::add;
using edfix::audio_clip;
using Span = std::optional<std::pair<std::int64_t, std::int64_t>>;

// Two tracks: a (100 to 200) and b (400 to 500) lie on the first, c (1000 to 1050) on the second.
// Tests hold regions by id and look them up again after a command, because delete, undo and redo
// can change what the project holds.
struct Fixture {
    app::Session s = edfix::session(2);
    std::uint64_t a = 0, b = 0, c = 0;
    Fixture() {
        a = add(s, 0, audio_clip(s.project, 100, 100));
        b = add(s, 0, audio_clip(s.project, 400, 100));
        c = add(s, 1, audio_clip(s.project, 1000, 50));
    }
    // Searches every track, so a region is found wherever it lies; null means that the project no
    // longer has it, which the delete checks rely on. The pointer leads into the live project, so
    // don't keep it across a command.
    const model::Clip* clip(std::uint64_t id) const {
        for (const auto& t : s.project.tracks)
            for (const auto& x : t.clips)
                if (x.id == id) return &x;
        return nullptr;
    }
};

TEST(SongCommands, EachIsOneStepThatUndoAndRedoFollow) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> command;
        // Runs once round_trip has returned and expects the command's result, so that helper has
        // to leave the command applied and not undone.
        std::function<void(const Fixture&)> check;
    };
    const std::vector<Case> cases = {
        {"delay compensation off", [](Fixture& f) { f.s.toggle_delay_comp(); },
         [](const Fixture& f) { EXPECT_FALSE(f.s.project.delay_comp); }},
        {"a drag through five to seven beats a bar",
         [](Fixture& f) {
             // Three live changes and one end of the gesture: the case passes only if they fold
             // into a single step, with 7, the last value, left standing.
             for (std::uint32_t b : {5u, 6u, 7u}) f.s.set_beats_per_bar_live(b);
             f.s.end_value_gesture();
         },
         [](const Fixture& f) { EXPECT_EQ(f.s.project.beats_per_bar, 7u); }},
        {"rename", [](Fixture& f) { f.s.rename_track(f.s.project.tracks[1].id, "Bass"); },
         [](const Fixture& f) {
             EXPECT_EQ(f.s.project.tracks[1].name, "Bass");
             EXPECT_NE(f.s.project.tracks[0].name, "Bass");
         }},
        {"delete two regions", [](Fixture& f) { f.s.delete_clips({f.a, f.c}); },
         [](const Fixture& f) {
             EXPECT_FALSE(f.clip(f.a));
             EXPECT_FALSE(f.clip(f.c));
             EXPECT_TRUE(f.clip(f.b)) << "a region not in the list stays";
         }},
        {"mute flips", [](Fixture& f) {
             // Set straight on the project so that the two regions start out different. Each one
             // flips by itself: a goes from playing to muted, b from muted to playing. A command
             // that gave both the same state would fail one of the checks.
             f.s.project.tracks[0].clips[1].muted = true;  // b is muted, a plays
             f.s.toggle_mute({f.a, f.b});
         },
         [](const Fixture& f) {
             EXPECT_TRUE(f.clip(f.a)->muted);
             EXPECT_FALSE(f.clip(f.b)->muted);
             EXPECT_FALSE(f.clip(f.c)->muted);
         }},
        {"a bus", [](Fixture& f) { f.s.add_bus(); },
         [](const Fixture& f) { EXPECT_EQ(f.s.project.buses.size(), 1u); }},
        {"a bus renamed",
         [](Fixture& f) {
             // The bus is added to the project directly; the fixture starts with none, so buses[0]
             // is this one.
             f.s.project.add_bus();
             f.s.rename_bus(f.s.project.buses[0].id, "Drum bus");
         },
         [](const Fixture& f) { EXPECT_EQ(f.s.project.buses[0].name, "Drum bus"); }},
        {"a bus deleted: what went to it goes to the master, its sends go",
         [](Fixture& f) {
             // The bus to keep is made first, so it is buses[0] both before and after the other is
             // deleted, and the check can find it there.
             const std::uint64_t keep = f.s.project.add_bus(), gone = f.s.project.add_bus();
             f.s.project.tracks[0].ch.output = model::DestBus{gone};
             // One track with a send to each bus: only the send to the deleted bus may go, and the
             // one to the kept bus has to survive.
             f.s.project.tracks[1].ch.sends = {model::SendSlot{gone, -6.0f, false, true, std::nullopt},
                                               model::SendSlot{keep, -3.0f, false, true, std::nullopt}};
             f.s.delete_bus(gone);
         },
         [](const Fixture& f) {
             ASSERT_EQ(f.s.project.buses.size(), 1u);
             EXPECT_TRUE(std::holds_alternative<model::DestMaster>(f.s.project.tracks[0].ch.output));
             ASSERT_EQ(f.s.project.tracks[1].ch.sends.size(), 1u);
             EXPECT_EQ(f.s.project.tracks[1].ch.sends[0].bus, f.s.project.buses[0].id);
         }},
        {"loop on over a span", [](Fixture& f) { f.s.toggle_loop(Span{{300, 900}}); },
         [](const Fixture& f) {
             EXPECT_TRUE(f.s.project.loop_on);
             EXPECT_EQ(f.s.project.loop_start, 300);
             EXPECT_EQ(f.s.project.loop_end, 900);
         }},
        {"loop over a span", [](Fixture& f) { f.s.loop_over(Span{{10, 20}}); },
         [](const Fixture& f) {
             // The loop starts switched off here, so the call has to set the span and switch the
             // loop on in the same step.
             EXPECT_TRUE(f.s.project.loop_on);
             EXPECT_EQ(f.s.project.loop_start, 10);
             EXPECT_EQ(f.s.project.loop_end, 20);
         }},
        {"loop over no span flips", [](Fixture& f) { f.s.loop_over(std::nullopt); },
         [](const Fixture& f) { EXPECT_TRUE(f.s.project.loop_on); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new fixture for each case, so no case sees the edits, selection or undo steps of the
        // one before.
        Fixture f;
        edfix::round_trip(f.s, [&] { k.command(f); });
        k.check(f);
    }
}

TEST(SongCommands, RenamingASummingFolderRenamesItsBusInTheSameStep) {
    // Only a summing folder has a bus of its own. The plain one runs through the same rename to
    // show that it works without a bus and doesn't gain one.
    for (const bool sum : {true, false}) {
        SCOPED_TRACE(sum ? "summing" : "plain");
        Fixture f;
        f.s.project.make_folder({f.s.project.tracks[1].id}, "Band", sum);
        // A bystander bus with its own name, so a rename that reached the wrong bus would show up
        // in the last check.
        const std::uint64_t other = f.s.project.add_bus();
        f.s.project.bus(other)->name = "FX";
        // The folder may come before or after the untouched track, so it is looked for at both
        // places; from here on its id is used, not its position.
        const std::size_t folder = f.s.project.tracks[0].folder ? 0 : 1;
        ASSERT_TRUE(f.s.project.tracks[folder].folder);
        const std::uint64_t id = f.s.project.tracks[folder].id;
        edfix::round_trip(f.s, [&] { f.s.rename_track(id, "Rhythm"); });
        EXPECT_EQ(f.s.project.track(id)->name, "Rhythm");
        const auto& bus = f.s.project.track(id)->folder->bus;
        EXPECT_EQ(bus.has_value(), sum);
        // The optional is empty for the plain folder, so it may only be dereferenced inside this
        // test.
        if (bus) {
            EXPECT_EQ(f.s.project.bus(*bus)->name, "Rhythm");
        }
        EXPECT_EQ(f.s.project.bus(other)->name, "FX") << "no other bus is touched";
    }
}

TEST(SongCommands, NothingToDoRecordsNoStep) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> command;
    };
    const std::vector<Case> cases = {
        {"a drag that keeps the signature",
         [](Fixture& f) {
             f.s.set_beats_per_bar_live(f.s.project.beats_per_bar);
             f.s.end_value_gesture();
         }},
        {"a blank name", [](Fixture& f) { f.s.rename_track(f.s.project.tracks[0].id, ""); }},
        {"the same name", [](Fixture& f) { f.s.rename_track(f.s.project.tracks[0].id, f.s.project.tracks[0].name); }},
        {"an unknown track", [](Fixture& f) { f.s.rename_track(424242, "Lost"); }},
        {"an unknown bus renamed", [](Fixture& f) { f.s.rename_bus(424242, "Lost"); }},
        {"an unknown bus deleted", [](Fixture& f) { f.s.delete_bus(424242); }},
        {"no regions to delete", [](Fixture& f) { f.s.delete_clips({}); }},
        {"no regions to mute", [](Fixture& f) { f.s.toggle_mute({}); }},
        {"regions that are gone", [](Fixture& f) { f.s.toggle_mute({424242}); }},
        {"a knob gesture's end without a change", [](Fixture& f) { f.s.end_value_gesture(); }},
        {"a volume on an unknown track", [](Fixture& f) {
             f.s.set_volume_live(424242, -6);
             f.s.end_value_gesture();
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        // Commits before the baseline is taken, so that anything still pending from the setup
        // can't be recorded later and counted as the command's step.
        f.s.commit();
        const auto before = app::fingerprint(f.s.project);
        const auto steps = f.s.history.undo_list().size();
        k.command(f);
        // Both checks are needed: the fingerprint catches a change made without a step, the count
        // catches a step that changed nothing.
        EXPECT_EQ(app::fingerprint(f.s.project), before);
        EXPECT_EQ(f.s.history.undo_list().size(), steps);
    }
}

TEST(SongCommands, LoopKeySwitchesOffWithoutMovingTheLoop) {
    Fixture f;
    f.s.toggle_loop(Span{{300, 900}});
    // The loop is already on, so this call switches it off and the span 0 to 50 is ignored; the
    // loop stays at 300 to 900.
    edfix::round_trip(f.s, [&] { f.s.toggle_loop(Span{{0, 50}}); });
    EXPECT_FALSE(f.s.project.loop_on);
    EXPECT_EQ(f.s.project.loop_start, 300) << "switching off keeps the loop where it was";
    EXPECT_EQ(f.s.project.loop_end, 900);
    f.s.toggle_loop(std::nullopt);
    EXPECT_TRUE(f.s.project.loop_on) << "without a span it switches on over the last loop";
    EXPECT_EQ(f.s.project.loop_start, 300);
}

TEST(SongCommands, DeletingTheSelectionEmptiesIt) {
    Fixture f;
    f.s.sel_clips = {f.a, f.b};
    // the list handed in is the selection itself
    f.s.delete_clips(f.s.sel_clips);
    // The ids have to leave the selection along with the regions, or it would name regions that no
    // longer exist. Because list and selection are one set here, removing ids while walking the
    // list could skip a region, hence the check on both a and b.
    EXPECT_TRUE(f.s.sel_clips.empty());
    EXPECT_FALSE(f.clip(f.a));
    EXPECT_FALSE(f.clip(f.b));
    EXPECT_TRUE(f.clip(f.c));
}

TEST(SongCommands, MetronomeIsHeardButNoStep) {
    Fixture f;
    f.s.commit();
    const auto steps = f.s.history.undo_list().size();
    // Cleared by hand so that a true value afterwards can only come from the toggle and not from
    // the setup.
    f.s.replan = false;
    f.s.toggle_metronome();
    EXPECT_TRUE(f.s.project.metronome);
    EXPECT_TRUE(f.s.replan) << "the engine gets a plan with the click";
    EXPECT_EQ(f.s.history.undo_list().size(), steps);
    f.s.toggle_metronome();
    EXPECT_FALSE(f.s.project.metronome);
}

TEST(SongCommands, AKnobGestureIsHeardLiveAndIsOneStep) {
    Fixture f;
    const std::uint64_t track = f.s.project.tracks[1].id;
    f.s.commit();
    const auto before = app::fingerprint(f.s.project);
    const auto steps = f.s.history.undo_list().size();
    // A second count beside the undo list; it too has to stand still until the gesture ends.
    const auto edits = f.s.edits;
    for (float db : {-1.0f, -2.5f, -4.0f, -6.0f}) {
        // Cleared on every turn, so each of the four changes has to ask for a new plan itself;
        // otherwise the first would hide the others.
        f.s.replan = false;
        f.s.set_volume_live(track, db);
        EXPECT_EQ(f.s.project.tracks[1].ch.volume_db, db);
        EXPECT_TRUE(f.s.replan) << "each turn is heard at once";
        EXPECT_TRUE(f.s.value_gesture());
    }
    EXPECT_EQ(f.s.history.undo_list().size(), steps) << "nothing is recorded while the knob turns";
    EXPECT_EQ(f.s.edits, edits);
    f.s.end_value_gesture();
    EXPECT_FALSE(f.s.value_gesture());
    EXPECT_EQ(f.s.history.undo_list().size(), steps + 1) << "the gesture is one step";
    const auto after = app::fingerprint(f.s.project);
    // The turns went 0, -1, -2.5, -4, -6. One undo has to return to 0; landing on -4 would mean
    // that the turns were recorded separately.
    f.s.undo();
    EXPECT_EQ(app::fingerprint(f.s.project), before);
    EXPECT_EQ(f.s.project.tracks[1].ch.volume_db, 0.0f) << "undo goes back to before the drag, not one turn";
    f.s.redo();
    EXPECT_EQ(app::fingerprint(f.s.project), after);
    EXPECT_EQ(f.s.project.tracks[1].ch.volume_db, -6.0f);
    EXPECT_EQ(f.s.project.tracks[0].ch.volume_db, 0.0f);
}

}  // namespace

TEST(SongCommands, ABusKeepsItsNameWhenTheNewOneIsBlankOrTheSame) {
    Fixture f;
    const std::uint64_t bus = f.s.add_bus();
    // A copy, not a reference, so the comparison below is with the name from before both renames.
    const std::string name = f.s.project.bus(bus)->name;
    // Counted after add_bus, which records a step of its own, so only the two renames could raise
    // the number.
    const auto steps = f.s.history.undo_list().size();
    f.s.rename_bus(bus, "");
    f.s.rename_bus(bus, name);
    EXPECT_EQ(f.s.project.bus(bus)->name, name);
    EXPECT_EQ(f.s.history.undo_list().size(), steps);
}
