/*
 * Drives the undo history through a session: the tests edit `s.project` directly, call commit, and
 * then compare list sizes, fingerprints or single fields, often after undo or redo. The undo list
 * holds the current state as its last entry, so a new session starts with one entry and n entries
 * allow n - 1 undos. Commit is also where a frozen track's staleness is worked out again. Two
 * limits trim the oldest states, a count of 300 and a byte budget, and the last test measures what
 * a full history really holds on the heap.
 */
#include <malloc.h>

#include "edit_fixture.hpp"
#include "model/fingerprint.hpp"
#include "sound/sanitizers.hpp"

namespace {

using edfix::add;
using edfix::audio_clip;

// Pins the fingerprint to the bytes write_project_json produces. A change to the written text that
// the fingerprint does not follow, or the reverse, fails here.
TEST(History, FingerprintIsTheLengthPrefixedHashOfTheCompactText) {
    auto s = edfix::session(2);
    std::string text;
    ASSERT_TRUE(model::write_project_json(s.project, text));
    EXPECT_EQ(app::fingerprint(s.project), fingerprint::of_bytes_with_length(text));
    EXPECT_EQ(app::fingerprint(s.project), fingerprint::project(s.project));
}

TEST(History, ACommitThatChangesNothingRecordsNothingButStillCounts) {
    auto s = edfix::session(1);
    s.project.tracks[0].name = "Kick";
    s.commit();
    s.undo();
    ASSERT_EQ(s.history.redo_list().size(), 1u);
    // Cleared after the undo, so that finding it true below can only come from the commit.
    s.replan = false;
    const auto edits = s.edits;
    s.commit();  // the same state as the last recorded one
    EXPECT_EQ(s.history.undo_list().size(), 1u);
    EXPECT_EQ(s.history.redo_list().size(), 1u) << "the redo list survives a commit that changed nothing";
    EXPECT_TRUE(s.replan);
    EXPECT_EQ(s.edits, edits + 1);
}

// Heights 100 to 409 are committed one by one. The last 300 states are i = 10 to 309, so the
// oldest one left has height 110 and lies 299 undos back.
TEST(History, KeepsThreeHundredStates) {
    auto s = edfix::session(1);
    for (int i = 0; i < 310; ++i) {
        s.project.tracks[0].height = float(100 + i);
        s.commit();
    }
    EXPECT_EQ(s.history.undo_list().size(), 300u);
    int undos = 0;
    // Neighbouring states differ in height, so an undo that leaves the fingerprint alone means the
    // oldest state is reached.
    for (;;) {
        const auto before = app::fingerprint(s.project);
        s.undo();
        if (app::fingerprint(s.project) == before) break;
        ++undos;
    }
    EXPECT_EQ(undos, 299);
    EXPECT_EQ(s.project.tracks[0].height, float(100 + 10));
}

TEST(History, UndoAndRedoAtTheirEndsChangeNothing) {
    auto s = edfix::session(1);
    // An undo that takes effect writes "Undo" here, so the old text surviving shows that neither
    // call did anything.
    s.status = "before";
    s.undo();
    s.redo();
    EXPECT_EQ(s.status, "before");
    EXPECT_EQ(s.history.undo_list().size(), 1u);
}

TEST(History, UndoKeepsMetronomeAndStretchCache) {
    auto s = edfix::session(1);
    s.project.tracks[0].name = "Bass";
    s.commit();
    // Set after the commit, so no recorded state has it; undo must carry it over from the live
    // project.
    s.project.metronome = true;
    auto render = std::make_shared<const model::Audio>(model::Audio::make("r", {{0.f, 1.f}}));
    s.project.stretched_audio[42] = render;
    s.undo();
    EXPECT_EQ(s.status, "Undo");
    EXPECT_TRUE(s.project.metronome);
    // Compares pointers: the very same render must still be there, not an equal copy.
    EXPECT_EQ(s.project.stretched_audio.at(42), render);
    EXPECT_NE(s.project.tracks[0].name, "Bass");
    // History copies never hold renders.
    for (const auto& e : s.history.undo_list()) EXPECT_TRUE(e.project->stretched_audio.empty());
    // The kept metronome switch differs from the stored state: the next
    // commit records a step and empties the redo list.
    s.commit();
    EXPECT_EQ(s.history.undo_list().size(), 2u);
    EXPECT_TRUE(s.history.redo_list().empty());
}

TEST(History, UndoPrunesTheSelectionAndCancelsADrag) {
    auto s = edfix::session(1);
    const auto kept = add(s, 0, audio_clip(s.project, 0, 48000));
    // Puts the two clips in separate steps. With a single commit undo would remove both, and the
    // pruned selection would be empty.
    s.commit();
    const auto added = add(s, 0, audio_clip(s.project, 96000, 48000));
    s.commit();
    s.sel_clips = {kept, added};
    s.dragging = true;
    s.undo();
    EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{kept});
    EXPECT_FALSE(s.dragging);
}

TEST(History, FrozenTrackGoesStaleAndFreshAgain) {
    auto s = edfix::session(1);
    add(s, 0, audio_clip(s.project, 0, 48000));
    model::Freeze f;
    // The print is taken while the clip's gain is 0. Each commit compares the track with it, so -3
    // makes the freeze stale and going back to 0 makes it fresh again without a new print.
    f.print = fingerprint::freeze_print(s.project.tracks[0]);
    s.project.tracks[0].freeze = f;
    s.commit();
    EXPECT_FALSE(s.project.tracks[0].freeze->stale);
    s.project.tracks[0].clips[0].gain_db = -3;
    s.commit();
    EXPECT_TRUE(s.project.tracks[0].freeze->stale);
    s.project.tracks[0].clips[0].gain_db = 0;
    s.commit();
    EXPECT_FALSE(s.project.tracks[0].freeze->stale);
}

TEST(History, StoredStatesAreUntouchedByLaterEdits) {
    auto s = edfix::session(1);
    add(s, 0, audio_clip(s.project, 0, 48000));
    s.commit();
    const auto stored = s.history.undo_list().back().project;
    // Changes the live project without a commit. A stored state sharing its clip list with the
    // live one would now read 5000 instead of 0.
    s.project.tracks[0].clips[0].start = 5000;
    s.project.tracks[0].name = "changed";
    EXPECT_EQ(stored->tracks[0].clips[0].start, 0);
    EXPECT_NE(stored->tracks[0].name, "changed");
}

TEST(History, ReplacingTheProjectStartsAFreshHistory) {
    auto s = edfix::session(1);
    for (int i = 0; i < 5; ++i) {
        s.project.tracks[0].height = float(60 + i);
        s.commit();
    }
    {
        model::Project other = model::Project::empty(44100);
        other.add_track();
        other.tracks[0].name = "Other";
        s.replace_project(std::move(other));
    }
    const auto print = app::fingerprint(s.project);
    s.undo();
    EXPECT_EQ(app::fingerprint(s.project), print) << "undo must not cross into the previous project";
    EXPECT_EQ(s.project.tracks[0].name, "Other");
    EXPECT_EQ(s.history.undo_list().size(), 1u);
}

TEST(History, MemoryBudgetDropsTheOldestStatesButKeepsTwo) {
    auto s = edfix::session(1);
    // Two states stay even so, which leaves one undo: of heights 60 to 69 the last two remain, and
    // undo goes from 69 to 68.
    s.history.budget = 1;  // every state is over it
    for (int i = 0; i < 10; ++i) {
        s.project.tracks[0].height = float(60 + i);
        s.commit();
    }
    EXPECT_EQ(s.history.undo_list().size(), 2u);
    std::size_t sum = 0;
    for (const auto& e : s.history.undo_list()) sum += e.bytes;
    EXPECT_EQ(s.history.bytes(), sum);
    s.undo();
    EXPECT_EQ(s.project.tracks[0].height, 68.0f);
}

// A large project (200 tracks of 5 regions, shared note lists) held 300
// times: the copies share notes and audio, so the history costs the
// structure only. The figure is printed for the record.
TEST(History, ThreeHundredCopiesOfALargeProjectStayBounded) {
#if defined(TDL_SANITIZED)
    // The sanitizer's allocator counts differently and runs this slowly;
    // the other history tests cover the logic.
    GTEST_SKIP() << "measured in the normal build";
#endif
    auto s = edfix::session(200);
    // One list of 16 notes serves all 1000 clips, so a history that copied notes would show up
    // clearly in the measured size.
    auto notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>(16, midi::Note{60, 100, 0, 480}));
    for (auto& t : s.project.tracks)
        for (int k = 0; k < 5; ++k) {
            auto c = audio_clip(s.project, k * 48000, 48000);
            c.notes = notes;
            t.clips.push_back(std::move(c));
        }
    // Restarts the history with the filled project as its first state. The heap is read after
    // this, so the figure covers the growth from the commits and not the project itself.
    s.replace_project(std::move(s.project));
    const auto before = mallinfo2().uordblks;
    for (int i = 0; i < 300; ++i) {
        // Each pass changes a single field, enough to make a new state. Track 0 gets 40 at i = 0
        // and 240 at i = 200, so the second round over the tracks changes them again.
        s.project.tracks[std::size_t(i % 200)].height = float(40 + i);
        s.commit();
    }
    const auto after = mallinfo2().uordblks;
    const double mb = double(after - before) / double(1 << 20);
    const double text_mb = double(s.history.bytes()) / double(1 << 20);
    std::printf("300 states of 200 tracks x 5 regions: %.1f MB held, %.1f MB counted\n", mb, text_mb);
    EXPECT_EQ(s.history.undo_list().size(), 300u);
    EXPECT_LT(mb, 2048.0);
    EXPECT_LE(s.history.bytes(), s.history.budget);
}

}  // namespace
