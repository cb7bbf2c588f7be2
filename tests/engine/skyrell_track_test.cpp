// A Skyrell track in the engine: its MIDI clip's notes start on their
// frames and sound at their pitches, the bounce and the real-time engine
// agree, a project holding it saves and opens, and automation lanes drive
// its numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "automation/automation.hpp"
#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/skyrell/params.hpp"
#include "model/catalogue.hpp"
#include "model/project_file.hpp"
#include "pitch_measure.hpp"

using namespace engine;

namespace {

// "Cabin Keys" without its echo and sky: notes at content frames 2000 (C4,
// released at 26000) and 60000 (G4 and C5), the clip starting at frame 10000.
model::Project skyrell_track_song(std::uint64_t* track = nullptr) {
    model::Project p = model::Project::empty(48000);
    skyrell::SkyrellParams s = skyrell::presets()[21].params;
    s.echo = 0.0f;
    s.sky = 0.0f;
    s.night = 0.5f;
    s.sparkle = 0.0f;
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(s));
    projects::notes(p, t, 10000, 120000, {{60, 110, 2000, 24000}, {67, 100, 60000, 30000}, {72, 100, 60000, 30000}});
    if (track) *track = t;
    return p;
}

using pm::note_hz;
using sig::first_nonzero;

}  // namespace

TEST(SkyrellTrack, ClipNotesStartOnTheirFramesAtTheirPitches) {
    const auto [left, right] = render_song(skyrell_track_song());
    ASSERT_GE(left.size(), 110000u);
    // The first sample of a note is the start of its attack (zero); the next is sound.
    EXPECT_GE(first_nonzero(left), 12000u);
    EXPECT_LE(first_nonzero(left), 12002u);
    EXPECT_LE(first_nonzero(right), 12002u);
    const double c4 = pm::peak_hz(left, 48000, 14000, 34000, note_hz(59.5), note_hz(60.5));
    EXPECT_NEAR(pm::cents(c4, note_hz(60)), 0.0, 5.0);
    // The chord comes in on its frame, over what is left of the first note.
    EXPECT_GT(sig::peak(left, 70000, 70200), 10.0 * sig::peak(left, 69000, 70000));
    for (int note : {67, 72}) {
        const double f = pm::peak_hz(left, 48000, 76000, 100000, note_hz(note - 0.5), note_hz(note + 0.5));
        EXPECT_NEAR(pm::cents(f, note_hz(note)), 0.0, 5.0) << note;
    }
    EXPECT_TRUE(sig::all_finite(left) && sig::all_finite(right));
}

TEST(SkyrellTrack, BounceAndRealTimeEngineAgree) {
    std::uint64_t track = 0;
    const model::Project p = skyrell_track_song(&track);
    const auto both = rig::bounce_and_live(p, track, 100000);
    EXPECT_EQ(both.live, both.bounced);
    EXPECT_GT(sig::peak(both.live.first), 0.01);
}

TEST(SkyrellTrack, ProjectWithNonFiniteNumbersSavesAndOpens) {
    std::uint64_t t = 0;
    model::Project p = skyrell_track_song(&t);
    skyrell::SkyrellParams* s = p.track(t)->instrument->edit<skyrell::SkyrellParams>();
    s->glow = std::numeric_limits<float>::quiet_NaN();
    s->release_ms = std::numeric_limits<float>::infinity();
    for (bool pretty : {true, false}) {
        std::string text;
        ASSERT_TRUE(pretty ? model::write_project_json_pretty(p, text) : model::write_project_json(p, text));
        const auto loaded = project_file::load_text(text);
        ASSERT_TRUE(loaded.project) << loaded.error;
        const skyrell::SkyrellParams* back = loaded.project->track(t)->instrument->record<skyrell::SkyrellParams>();
        ASSERT_TRUE(back);
        skyrell::SkyrellParams want = *s;
        want.glow = 0.5f;
        want.release_ms = 2500.0f;
        EXPECT_EQ(*back, want);
    }
}

TEST(SkyrellTrack, AutomationDrivesItsNumbers) {
    // Every row reads and writes its own number of the typed record.
    instrument::Instrument inst = instrument::Instrument::of(skyrell::first());
    const auto list = params::inst_list(inst);
    ASSERT_EQ(list.size(), 21u);
    for (std::size_t r = 0; r < list.size(); ++r) {
        const float v = 0.125f + static_cast<float>(r);
        ASSERT_TRUE(params::inst_set(inst, list[r].id, v)) << list[r].name;
        EXPECT_EQ(params::inst_get(inst, list[r].id), v) << list[r].name;
        EXPECT_EQ(inst.record<skyrell::SkyrellParams>()->number(r), v) << list[r].name;
        const auto field = params::inst_field(inst, list[r].id);
        ASSERT_TRUE(field) << list[r].name;
        EXPECT_TRUE(field.write(inst, v + 1.0f));
        EXPECT_EQ(inst.record<skyrell::SkyrellParams>()->number(r), v + 1.0f);
    }
    // A record holding none of its own takes no value but reads the defaults.
    instrument::Instrument bare;
    bare.data.kind = "Skyrell";
    EXPECT_FALSE(params::inst_set(bare, list[0].id, 0.9f));
    EXPECT_EQ(params::inst_get(bare, list[2].id), 0.45f);
    EXPECT_FALSE(params::inst_field(inst, 9999));

    // Through the engine: the volume held at its lowest (-36 dB).
    std::uint64_t t = 0;
    model::Project p = skyrell_track_song(&t);
    automation::Lane lane;
    lane.id = p.take_id();
    lane.target = automation::Inst{list[skyrell::VOLUME].id};
    lane.info = list[skyrell::VOLUME];
    lane.points = {{0, 0.0f, 0.0f}, {200000, 0.0f, 0.0f}};
    p.track(t)->auto_.push_back(lane);
    const auto quiet = render_song(p).first;
    const auto loud = render_song(skyrell_track_song()).first;
    EXPECT_NEAR(20.0 * std::log10(sig::rms(quiet, 16000, 34000) / sig::rms(loud, 16000, 34000)), -36.0, 0.1);
}
