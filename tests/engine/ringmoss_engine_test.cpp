// A Ringmoss track in the engine: its clip's notes start on their frames at
// their pitches, its arpeggiator steps follow the tempo map, the bounce and
// the real-time engine agree, and automation lanes drive its numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "automation/automation.hpp"
#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "model/catalogue.hpp"
#include "instruments/ringmoss/ringmoss_rig.hpp"
#include "pitch_measure.hpp"

using namespace engine;

namespace {

using pm::note_hz;

// Default sound of the song builder below. The arpeggiator test starts from it too and changes
// only the arp fields.
ringmoss::RingmossParams dry() { return ringmoss_rig::plain(2); }

// Notes at content frames 2000 (C4), 60000 (G4 and C5), the clip starting at frame 10000.
model::Project ringmoss_engine_song(std::uint64_t* track = nullptr, ringmoss::RingmossParams p = dry()) {
    model::Project proj = model::Project::empty(48000);
    const std::uint64_t t = proj.add_instrument_track(instrument::Instrument::of(p));
    // The clip's start is added to each note: 10000 + 2000 puts the C4 at song frame 12000, held
    // to 32000, and 10000 + 60000 puts the chord at 70000, held to 100000. The frame windows in
    // the tests rest on these sums.
    projects::notes(proj, t, 10000, 120000, {{60, 110, 2000, 20000}, {67, 100, 60000, 30000}, {72, 100, 60000, 30000}});
    if (track) *track = t;
    return proj;
}

}  // namespace

TEST(RingmossTrack, ClipNotesStartOnTheirFramesAtTheirPitches) {
    const auto [left, right] = render_song(ringmoss_engine_song());
    ASSERT_GE(left.size(), 100000u);
    const auto starts = rig::onsets(left, 1e-4f, 2000);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_GE(starts[0], 12000u);
    EXPECT_LE(starts[0], 12002u);
    EXPECT_GE(starts[1], 70000u);
    EXPECT_LE(starts[1], 70002u);
    // The window opens 4000 frames after the onset and closes as the note is released. The search
    // spans half a semitone either side, so the 5 cent tolerance is what really tests the tuning.
    EXPECT_NEAR(pm::cents(pm::peak_hz(left, 48000, 16000, 32000, note_hz(59.5), note_hz(60.5)), note_hz(60)), 0.0, 5.0);
    for (int note : {67, 72}) {
        // Both chord notes sound at once in this window; the narrow band around each keeps the
        // other's peak out.
        const double f = pm::peak_hz(left, 48000, 74000, 98000, note_hz(note - 0.5), note_hz(note + 0.5));
        EXPECT_NEAR(pm::cents(f, note_hz(note)), 0.0, 5.0) << note;
    }
    EXPECT_GT(sig::rms(left, 16000, 32000), 0.05);
    // The last 4800 frames, a tenth of a second, must be near silence, so the render may not stop
    // while the chord still rings.
    EXPECT_LT(sig::peak(left, left.size() - 4800, left.size()), 1e-4);
}

TEST(RingmossTrack, ArpeggiatorFollowsTheTempoMap) {
    // A key held from the song's start; quarter-note steps, at 120 beats per
    // minute for four beats, then at 90.
    ringmoss::RingmossParams p = dry();
    p.arp = 1;
    p.arp_rate = 1;  // 1/4
    p.arp_oct = 1;
    // A short gate leaves quiet between steps, so that each step shows up as an onset of its own.
    p.arp_gate = 0.3f;
    model::Project proj = model::Project::empty(48000);
    // Points are placed in beats: four beats at 120 last 4 * 24000 frames, so the change to 90
    // falls at frame 96000.
    proj.tempo_map = {tempo::TempoPoint{0.0, 120.0}, tempo::TempoPoint{4.0, 90.0}};
    const std::uint64_t t = proj.add_instrument_track(instrument::Instrument::of(p));
    projects::notes(proj, t, 0, 200000, {{72, 100, 0, 200000}});
    const auto [left, right] = render_song(std::move(proj));
    // The cut at 195000 keeps the step at 192000 and drops the key's release at 200000.
    const auto starts = rig::onsets(std::vector<float>(left.begin(), left.begin() + 195000), 1e-4f, 2000);
    // A quarter note is 48000 * 60 / 120 = 24000 frames, then 48000 * 60 / 90 = 32000, so the step
    // after 96000 comes at 128000.
    const std::vector<std::size_t> want{0, 24000, 48000, 72000, 96000, 128000, 160000, 192000};
    // Must stop the test on a mismatch, since the loop indexes both lists by the same count.
    ASSERT_EQ(starts.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_GE(starts[i], want[i]) << i;
        EXPECT_LE(starts[i], want[i] + 2) << i;
    }
}

TEST(RingmossTrack, BounceAndRealTimeEngineAgree) {
    // The busiest of the factory sounds: arpeggio, delay, reverb and pump.
    ringmoss::RingmossParams trance = ringmoss::presets()[137].params;
    const auto bounced = render_song(ringmoss_engine_song(nullptr, trance));
    std::uint64_t track = 0;
    const model::Project p = ringmoss_engine_song(&track, trance);
    const std::size_t frames = 100000;
    const auto [l, r] = rig::live_instrument(p, track, frames);
    // Compared sample for sample with no tolerance, over the live run's length only, as the bounce
    // carries on into the tail.
    EXPECT_EQ(l, std::vector<float>(bounced.first.begin(), bounced.first.begin() + frames));
    EXPECT_EQ(r, std::vector<float>(bounced.second.begin(), bounced.second.begin() + frames));
    // Two silent outputs would also be equal.
    EXPECT_GT(sig::peak(l), 0.05);
}

TEST(RingmossTrack, AutomationDrivesItsNumbers) {
    instrument::Instrument inst = instrument::Instrument::of(ringmoss::first());
    const auto list = params::inst_list(inst);
    ASSERT_EQ(list.size(), 57u);
    for (std::size_t r = 0; r < list.size(); ++r) {
        // A different value for each row, exact in a float: row 3 gets 3.125. A write that lands
        // on another number leaves this one wrong.
        const float v = 0.125f + static_cast<float>(r);
        ASSERT_TRUE(params::inst_set(inst, list[r].id, v)) << list[r].name;
        EXPECT_EQ(params::inst_get(inst, list[r].id), v) << list[r].name;
        // Reads the typed record directly, as a set and get that shared a wrong address would
        // still agree with each other.
        EXPECT_EQ(ringmoss::value(*inst.record<ringmoss::RingmossParams>(), r), v) << list[r].name;
        const auto field = params::inst_field(inst, list[r].id);
        ASSERT_TRUE(field) << list[r].name;
        // One more than the value just set, so a write that does nothing is noticed.
        EXPECT_TRUE(field.write(inst, v + 1.0f));
        EXPECT_EQ(ringmoss::value(*inst.record<ringmoss::RingmossParams>(), r), v + 1.0f);
    }
    // Only the kind is named and no record is held: setting is refused, while reading gives the
    // default.
    instrument::Instrument bare;
    bare.data.kind = "Ringmoss";
    EXPECT_FALSE(params::inst_set(bare, list[0].id, 0.5f));
    EXPECT_EQ(params::inst_get(bare, list[13].id), 2200.0f);
    EXPECT_FALSE(params::inst_field(inst, 9999));

    // Through the engine: the master level held at half.
    std::uint64_t t = 0;
    model::Project p = ringmoss_engine_song(&t);
    const std::size_t master = ringmoss::ix::master;
    automation::Lane lane;
    lane.id = p.take_id();
    lane.target = automation::Inst{list[master].id};
    lane.info = list[master];
    // Two equal points make a flat lane that outlasts the last note's release at frame 100000.
    lane.points = {{0, 0.5f, 0.0f}, {200000, 0.5f, 0.0f}};
    p.track(t)->auto_.push_back(lane);
    const auto half = render_song(p).first;
    const auto full = render_song(ringmoss_engine_song()).first;
    // Output gain goes with the square of the master level.
    const double want = 20.0 * std::log10(0.25 / 0.8);
    // Measured while the C4 sounds alone. Half squared is 0.25, against 0.8 without the lane:
    // about -10.1 dB.
    EXPECT_NEAR(20.0 * std::log10(sig::rms(half, 16000, 32000) / sig::rms(full, 16000, 32000)), want, 0.1);
}
