// A BriskAir track in the engine: its MIDI clip's notes start on their
// frames and sound at their pitches, the bounce and the real-time engine
// agree, and automation lanes drive its fields.
#include <gtest/gtest.h>

#include <cmath>

#include "automation/automation.hpp"
#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "model/catalogue.hpp"
#include "pitch_measure.hpp"

using namespace engine;

namespace {

// A section of clarinets (each note its own voice), no room, no vibrato:
// notes at content frames 2000 (C4), 60000 (G4) and 60000 (C5), the clip
// starting at frame 10000.
model::Project song(std::uint64_t* track = nullptr, float volume_db = 0.0f) {
    model::Project p = model::Project::empty(48000);
    briskair::BriskAirParams a = briskair::presets()[25].params;  // Clarinet Choir
    a.room = 0;
    a.vib_depth = 0;
    a.spread = 0;
    a.players = 1;
    a.volume_db = volume_db;
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(a));
    projects::notes(p, t, 10000, 120000, {{60, 110, 2000, 20000}, {67, 100, 60000, 30000}, {72, 100, 60000, 30000}});
    if (track) *track = t;
    return p;
}

using pm::note_hz;
using sig::first_nonzero;

}  // namespace

TEST(BriskAirTrack, ClipNotesStartOnTheirFramesAtTheirPitches) {
    const auto [left, right] = render_song(song());
    ASSERT_GE(left.size(), 100000u);
    EXPECT_EQ(first_nonzero(left), 12000u) << "the first note starts on its frame";
    EXPECT_EQ(first_nonzero(right), 12000u);
    // The first note has died away before the chord: the chord starts on its frame.
    std::size_t last = 0;
    for (std::size_t i = 12000; i < 70000; ++i)
        if (left[i] != 0.0f) last = i;
    ASSERT_LT(last, 70000u - 1);
    EXPECT_EQ(first_nonzero(left, last + 1), 70000u);
    const double c4 = pm::peak_hz(left, 48000, 18000, 32000, note_hz(59.5), note_hz(60.5));
    EXPECT_NEAR(pm::cents(c4, note_hz(60)), 0.0, 5.0);
    for (int note : {67, 72}) {
        const double f = pm::peak_hz(left, 48000, 80000, 100000, note_hz(note - 0.5), note_hz(note + 0.5));
        EXPECT_NEAR(pm::cents(f, note_hz(note)), 0.0, 5.0) << note;
    }
    // Louder for the louder note, silent long after the last.
    EXPECT_GT(sig::rms(left, 18000, 32000), 0.02);
    EXPECT_EQ(sig::peak(left, left.size() - 4800, left.size()), 0.0);
}

TEST(BriskAirTrack, BounceAndRealTimeEngineAgree) {
    std::uint64_t track = 0;
    const model::Project p = song(&track);
    const auto both = rig::bounce_and_live(p, track, 100000);
    EXPECT_EQ(both.live, both.bounced);
    EXPECT_GT(sig::peak(both.live.first), 0.05);
}

TEST(BriskAirTrack, AutomationDrivesItsFields) {
    // Every row reads and writes its own member of the typed record.
    instrument::Instrument inst = instrument::Instrument::of(briskair::first());
    const auto list = params::inst_list(inst);
    ASSERT_EQ(list.size(), 24u);
    for (std::size_t r = 0; r < list.size(); ++r) {
        const float v = 0.125f + static_cast<float>(r);
        ASSERT_TRUE(params::inst_set(inst, list[r].id, v)) << list[r].name;
        EXPECT_EQ(params::inst_get(inst, list[r].id), v) << list[r].name;
        const auto field = params::inst_field(inst, list[r].id);
        ASSERT_TRUE(field) << list[r].name;
        EXPECT_TRUE(field.write(inst, v + 1.0f));
        EXPECT_EQ(params::inst_get(inst, list[r].id), v + 1.0f);
    }
    EXPECT_EQ(inst.record<briskair::BriskAirParams>()->breath, 1.125f);
    EXPECT_EQ(inst.record<briskair::BriskAirParams>()->volume_db, 24.125f);
    // A record holding none of its own takes no value; ids beyond the table name nothing.
    instrument::Instrument bare;
    bare.data.kind = "BriskAir";
    EXPECT_FALSE(params::inst_set(bare, list[0].id, 0.5f));
    EXPECT_EQ(params::inst_get(bare, list[0].id), 0.55f);
    EXPECT_FALSE(params::inst_field(inst, 9999));

    // Through the engine: the output level held at its lowest (-24 dB).
    std::uint64_t t = 0;
    model::Project p = song(&t);
    automation::Lane lane;
    lane.id = p.take_id();
    const std::uint32_t id = list.back().id;
    lane.target = automation::Inst{id};
    lane.info = list.back();
    lane.points = {{0, 0.0f, 0.0f}, {200000, 0.0f, 0.0f}};
    p.track(t)->auto_.push_back(lane);
    const auto quiet = render_song(p).first;
    const auto loud = render_song(song()).first;
    EXPECT_NEAR(20.0 * std::log10(sig::rms(quiet, 18000, 32000) / sig::rms(loud, 18000, 32000)), -24.0, 0.1);
}
