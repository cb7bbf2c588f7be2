// A Briskbeat track in the engine: its sequencer follows the tempo map and
// its MIDI clip plays its pads, both to the sample; the bounce and the
// real-time engine agree; pad sends reach their buses and a tapped pad keys
// another track's compressor.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"

using namespace engine;

namespace {

using briskbeat::BriskParams;
using briskbeat::Model;
using briskbeat::Pad;

// A kit whose master passes the pads unchanged, with an empty sequence at
// 1/16: pad 0 a short rim hard left, pad 2 a short clave hard right.
BriskParams dry_kit() {
    BriskParams k = BriskParams::defaults();
    k.master.punch_on = k.master.tape_on = k.master.verb_on = k.master.delay_on = false;
    k.seq = briskbeat::Seq::defaults();
    k.seq.on = true;
    k.pads[0] = Pad::for_model(Model::Rim);
    k.pads[0].decay = 0.0f;
    k.pads[0].pan = -1.0f;
    k.pads[2] = Pad::for_model(Model::Clave);
    k.pads[2].decay = 0.0f;
    k.pads[2].pan = 1.0f;
    return k;
}

// Every found onset lies at most `late` frames after the one wanted.
void expect_onsets(const std::vector<std::size_t>& got, const std::vector<std::size_t>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_GE(got[i], want[i]) << what << " onset " << i;
        EXPECT_LE(got[i], want[i] + 8) << what << " onset " << i;
    }
}

// 120 BPM for four beats, then 90: the sequencer plays pad 0 on every beat,
// the clip (from frame 10000) plays pad 2 at frames 12000 and 70000.
model::Project briskbeat_engine_song(std::uint64_t* track = nullptr) {
    model::Project p = model::Project::empty(48000);
    p.tempo_map = {tempo::TempoPoint{0.0, 120.0}, tempo::TempoPoint{4.0, 90.0}};
    BriskParams k = dry_kit();
    for (std::size_t s : {0, 4, 8, 12}) k.seq.lanes[0].steps[s].on = true;
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(k));
    projects::notes(p, t, 10000, 190000, {{38, 127, 2000, 1000}, {38, 100, 60000, 1000}});
    if (track) *track = t;
    return p;
}

}  // namespace

TEST(BriskbeatTrack, SequencerFollowsTheTempoMapAndClipNotesPlayTheirPads) {
    const auto [left, right] = render_song(briskbeat_engine_song());
    ASSERT_GE(left.size(), 200000u);
    // Beats 0..4 at 120 BPM are 24000 frames apart, then 32000 at 90 BPM.
    expect_onsets(rig::onsets(std::vector<float>(left.begin(), left.begin() + 200000)),
                  {0, 24000, 48000, 72000, 96000, 128000, 160000, 192000}, "sequencer");
    expect_onsets(rig::onsets(right), {12000, 70000}, "clip notes");
    // Louder for the louder note.
    EXPECT_GT(sig::peak(right, 12000, 13000), sig::peak(right, 70000, 71000));
}

TEST(BriskbeatTrack, BounceAndRealTimeEngineAgree) {
    std::uint64_t track = 0;
    const model::Project p = briskbeat_engine_song(&track);
    const auto both = rig::bounce_and_live(p, track, 100000);
    EXPECT_EQ(both.live, both.bounced);
    EXPECT_GT(sig::peak(both.live.first), 0.05);
}

TEST(BriskbeatTrack, PadSendsReachTheirBusAtTheirLevel) {
    auto project = [](bool to_main, float send_db, bool on) {
        model::Project p = model::Project::empty(48000);
        const std::uint64_t bus = p.add_bus();
        BriskParams k = dry_kit();
        k.seq.lanes[0].steps[0].on = true;
        k.pads[0].to_main = to_main;
        k.pads[0].level = -12.0f;  // clear of the master's soft limit
        if (!std::isnan(send_db)) k.pads[0].sends.push_back({bus, send_db, on});
        const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(k));
        return std::tuple{p, t, bus};
    };
    auto level = [](const Capture& c) { return sig::peak(c.left); };
    {
        auto [p, t, bus] = project(false, -6.0f, true);
        const auto caps = bounce_tracks(p, {t, bus}, 0, 24000, false);
        ASSERT_EQ(caps.size(), 2u);
        const Capture& track = caps[0].id == t ? caps[0] : caps[1];
        const Capture& to_bus = caps[0].id == bus ? caps[0] : caps[1];
        EXPECT_EQ(level(track), 0.0) << "a pad kept off the main mix";
        auto [q, t2, bus2] = project(true, std::nanf(""), true);
        const auto dry = bounce_tracks(q, {t2}, 0, 24000, false);
        const double ratio = level(to_bus) / level(dry[0]);
        EXPECT_NEAR(20.0 * std::log10(ratio), -6.0, 0.05);
        expect_onsets(rig::onsets(to_bus.left), {0}, "bus");
    }
    {
        auto [p, t, bus] = project(false, 0.0f, false);  // a send switched off
        const auto caps = bounce_tracks(p, {bus}, 0, 24000, false);
        EXPECT_EQ(level(caps[0]), 0.0);
    }
}

TEST(BriskbeatTrack, TappedPadKeysAnotherTracksCompressor) {
    model::Project p = model::Project::empty(48000);
    BriskParams k = dry_kit();
    k.seq.lanes[0].steps[0].on = true;  // pad 0 at frame 0
    k.seq.lanes[2].steps[4].on = true;  // pad 2 at frame 24000
    const std::uint64_t drums = p.add_instrument_track(instrument::Instrument::of(k));
    const auto at = rig::keyed_onsets(p, drums, 2, 40000);
    ASSERT_EQ(at.size(), 1u) << "only pad 2 reaches the key";
    EXPECT_NEAR(static_cast<double>(at[0]), 24000.0, 64.0);
}
