// A track's MIDI effect chain run by the engine in front of its instrument.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine_fixture.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "midifx/midifx.hpp"
#include "midifx/midifx_state.hpp"

namespace {

using namespace engine;

// Runs projects through the engine with MIDI effects ahead of the instrument, once capturing the
// events that arrive and once measuring the audio that results. This instrument state stands in
// for a synth: it appends the events of each block to a vector the test owns and writes no sound.
// The chain's settings travel in the project's plan, while its running states are sent separately
// as a command.
struct Log final : instrument::InstState {
    // Borrowed, and used without a null check, so it has to be set before the state is sent to the
    // engine.
    std::vector<midi::Ev>* seen = nullptr;
    void process(const instrument::Instrument&, const instrument::AudioTable&, const midi::EvList& events,
                 std::optional<instrument::Pair>, const instrument::Context&, float*, float*, std::size_t, float,
                 double) override {
        seen->insert(seen->end(), events.begin(), events.end());
    }
    Kind kind() const override { return Kind::Other; }
};

TEST(EngineMidiFx, ChainRewritesWhatTheInstrumentReceives) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    projects::notes(p, t, 0, 48000, {{60, 100, 100, 1000}});
    model::Track& tr = *p.track(t);
    midifx::Pitch up;
    up.transpose = 12;
    midifx::Velocity fixed;
    fixed.mode = midifx::VelMode::Fixed;
    fixed.out_hi = 33;
    tr.midi_fx = {{true, midifx::MidiFx{midifx::Chord{}}}, {true, midifx::MidiFx{up}}, {false, midifx::MidiFx{fixed}}};
    rig::Studio st(p);
    std::vector<midi::Ev> seen;
    auto log = std::make_unique<Log>();
    log->seen = &seen;
    st.tx.send(cmd::Inst{t, std::move(log)});
    // States are built for the whole list, the switched-off velocity entry included, so that entry
    // can be enabled later without sending new ones.
    st.tx.send(cmd::MidiFx{t, midifx::make_states(tr.midi_fx)});
    // 4 x 512 = 2048 frames, enough to pass the note's end at frame 1100.
    for (int b = 0; b < 4; ++b) st.run(512);

    // The new chain starts with an all-notes-off, then the chord an octave up,
    // at the played velocity (the velocity entry is switched off).
    std::vector<std::tuple<int, int, int, std::uint64_t>> got;
    // Offsets count from the start of the block: the note ends at 100 + 1000 = 1100, in the third
    // block, which begins at 1024, giving 76.
    for (const midi::Ev& e : seen) got.emplace_back(e.kind, e.d1, e.d2, e.offset);
    const std::vector<std::tuple<int, int, int, std::uint64_t>> want{
        {midi::ALL_NOTES_OFF, 0, 0, 0}, {midi::NOTE_ON, 72, 100, 100},  {midi::NOTE_ON, 76, 100, 100},
        {midi::NOTE_ON, 79, 100, 100},  {midi::NOTE_OFF, 72, 0, 1100 - 1024}, {midi::NOTE_OFF, 76, 0, 1100 - 1024},
        {midi::NOTE_OFF, 79, 0, 1100 - 1024}};
    EXPECT_EQ(got, want);

    // Switching the velocity entry on reaches the engine with the next plan and keeps the states.
    seen.clear();
    tr.midi_fx[2].first = true;
    // Back to the start, since the transport has already passed the note at frame 100.
    st.shared->seek.store(0);
    st.plan(p);
    for (int b = 0; b < 4; ++b) st.run(512);
    int ons = 0;
    for (const midi::Ev& e : seen)
        if (e.kind == midi::NOTE_ON) {
            EXPECT_EQ(e.d2, 33);
            ++ons;
        }
    // Without this count the velocity check would also pass if no note arrived.
    EXPECT_EQ(ons, 3);
}

TEST(EngineMidiFx, ChainChangesTheSynthesizersSound) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    projects::notes(p, t, 0, 48000, {{60, 110, 0, 24000}});
    auto render = [&](std::vector<model::MidiFxEntry> chain) {
        // Each render edits its own copy, so the chain is the only difference between them.
        model::Project q = p;
        q.track(t)->midi_fx = chain;
        rig::Studio st(q);
        st.tx.send(cmd::Inst{t, instrument::InstState::make(*q.track(t)->instrument, 48000)});
        if (!chain.empty()) st.tx.send(cmd::MidiFx{t, midifx::make_states(chain)});
        return st.run(12000);
    };
    midifx::Pitch above;
    above.lowest = 100;  // the played note is outside: dropped
    const auto plain = render({});
    const auto dropped = render({{true, midifx::MidiFx{above}}});
    // The same note-dropping effect, switched off: the output must equal the chainless render
    // sample for sample.
    const auto bypassed = render({{false, midifx::MidiFx{above}}});
    EXPECT_GT(rig::rms(plain, 0, 2, 2000, 12000), 0.01);
    EXPECT_LT(rig::rms(dropped, 0, 2, 2000, 12000), 1e-6);
    EXPECT_EQ(plain, bypassed);
}

}  // namespace
