// Live Mode on stage: program changes and footswitches read once a frame,
// the resting list of the tracks the current patch does not play, and a
// setlist stepped through while notes are played (the output measured), and
// the demo show's chorus splitting the keyboard.
#include <gtest/gtest.h>

#include "app/demo.hpp"
#include "app/live_tick.hpp"
#include "app/midi_in.hpp"
#include "app/router.hpp"
#include "edit/live_cmd.hpp"
#include "live_state.hpp"
#include "engine/engine_fixture.hpp"
#include "instruments/ferrovox/params.hpp"
#include "null_app.hpp"
#include "pitch_measure.hpp"
#include "support/project_setup.hpp"

namespace {

using live::LivePatch;
using live::Setlist;

using livefix::Fresh;

// A control change as the MIDI input callback stores it.
void control_change(app::App& a, std::uint8_t number, std::uint8_t value) {
    // The connection is made afresh for each call, so nothing it might hold carries over from one
    // test message to the next.
    app::MidiInputs::Conn conn;
    const std::uint8_t bytes[] = {0xB0, number, value};
    app::MidiInputs::on_message(*a.midi, conn, bytes, 3);
}
void program_change(app::App& a, std::uint8_t program) {
    app::MidiInputs::Conn conn;
    // A program change has one data byte, hence the length of 2. The number counts from zero along
    // the play order: program 3 selects the fourth patch.
    const std::uint8_t bytes[] = {0xC0, program};
    app::MidiInputs::on_message(*a.midi, conn, bytes, 2);
}

// The layers keep the order of `tracks`, so a caller may reach the second track's layer as
// `layers[1]`. Without tracks the patch has no layers, which is enough where only the choice of
// patch is tested.
LivePatch patch(std::uint64_t id, std::vector<std::uint64_t> tracks = {}) {
    LivePatch p;
    p.id = id;
    p.name = "P" + std::to_string(id);
    for (auto t : tracks) p.layers.push_back(live::Layer{t});
    return p;
}

}  // namespace

TEST(LiveTick, ProgramChangesAndFootswitches) {
    Fresh fresh;
    nullapp::Scope scope("live-tick");
    app::App a(scope.quiet());
    auto& ls = setup::project(a).live;
    // Ids 1 to 4 in play order make the expected patch easy to read: program n leads to id n + 1.
    for (std::uint64_t id = 1; id <= 4; ++id) ls.patches.push_back(patch(id));
    ls.next_cc = 64;
    ls.prev_cc = 65;
    double now = 0;
    // The clock moves on before the call, so each tick is a new frame and the first one already
    // sees 1/60 s.
    auto tick = [&] { live::tick(a, now += 1.0 / 60); };

    // This tick runs with Live Mode off and uses the message up. Were it kept, the tick after
    // switching on would go to patch 3 instead of staying on 1.
    program_change(a, 2);
    tick();
    live::set_on(a.session, true);
    tick();
    EXPECT_EQ(ls.current, 1u) << "a program change received while off is never applied";
    // Both messages arrive before one tick. Program 1 alone would give patch 2; the later program
    // 3 gives patch 4.
    program_change(a, 1);
    program_change(a, 3);
    tick();
    EXPECT_EQ(ls.current, 4u) << "only the last program change of a frame counts";
    program_change(a, 9);
    tick();
    EXPECT_EQ(ls.current, 4u) << "past the play order nothing";

    struct Press {
        std::uint8_t number, value;
        std::uint64_t after;
        const char* what;
    };
    // Starting on patch 2 leaves a neighbour on either side, so a wrong step in either direction
    // would show.
    live::select(a.session, 2);
    tick();
    // The rows build on each other, each starting from the patch the row before left: 2 to 3,
    // still 3, back to 2, then 2 twice more.
    const Press presses[] = {
        {64, 127, 3, "next steps forward"},  {64, 0, 3, "letting go does nothing"},
        {65, 100, 2, "prev steps back"},     {65, 63, 2, "a value below 64 is no press"},
        {66, 127, 2, "another controller"},
    };
    for (const Press& p : presses) {
        control_change(a, p.number, p.value);
        tick();
        EXPECT_EQ(ls.current, p.after) << p.what;
    }
    tick();
    EXPECT_EQ(ls.current, 2u) << "a control change counts once";
    // `next_cc` is still 64, so one press now matches both footswitches. Going from 2 to 3 shows
    // that next wins and that prev does not undo it.
    ls.prev_cc = 64;
    control_change(a, 64, 127);
    tick();
    EXPECT_EQ(ls.current, 3u) << "both on one controller: it steps forward";
    // Zero means unassigned, so controller 0 itself must not match it, even at full value.
    ls.next_cc = ls.prev_cc = 0;
    control_change(a, 0, 127);
    tick();
    EXPECT_EQ(ls.current, 3u) << "unassigned footswitches step nothing";
}

TEST(LiveTick, TracksOutsideTheCurrentPatchRestAfterTenSeconds) {
    live::LiveSet s;
    s.patches = {patch(1, {10, 11}), patch(2, {12}), patch(3, {11, 13})};
    s.current = 1;
    // This map lives across all the steps, since the grace periods are remembered in it between
    // calls. A new map for each step would start every grace again and nothing would ever rest.
    std::map<std::uint64_t, double> deadlines;
    using Held = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
    struct Step {
        double now;
        std::uint64_t current;
        Held held;
        std::vector<std::uint64_t> resting;
        const char* what;
    };
    // The limit itself counts as reached: tracks outside the patch from 0 s rest at exactly 10 s,
    // and those that left at 11 s rest at 21 s. A track that comes back to the patch runs at once,
    // without waiting.
    const Step steps[] = {
        {0, 1, {}, {}, "at first every track runs"},
        {9.9, 1, {}, {}, "not yet"},
        {10, 1, {}, {12, 13}, "ten seconds on, the others rest"},
        {11, 2, {{11, 1}}, {13}, "patch 2: 12 runs again, 13 rests on, 10 and 11 start their grace"},
        {20.5, 2, {}, {13}, "10 left the patch and 11 was held at 11 s: they run until 21 s"},
        {21, 2, {}, {10, 11, 13}, "then rest"},
        {22, 1, {}, {13}, "back to patch 1: its tracks run at once, 12 starts its grace"},
        {32, 1, {}, {12, 13}, "and rests ten seconds later"},
    };
    for (const Step& st : steps) {
        s.current = st.current;
        EXPECT_EQ(live::resting(s, deadlines, st.held, st.now), st.resting) << st.what;
    }
}

TEST(LiveTick, LeavingSendsAnEmptyListOnce) {
    Fresh fresh;
    nullapp::Scope scope("live-off");
    app::App a(scope.quiet());
    setup::project(a).live.patches = {patch(1, {10}), patch(2, {11})};
    live::set_on(a.session, true);
    // The tick at 0 s starts the grace of track 11, which patch 1 does not play; the one at 10 s
    // puts it to rest.
    live::tick(a, 0);
    live::tick(a, 10);
    EXPECT_EQ(live::ST.resting, std::vector<std::uint64_t>{11});
    live::set_on(a.session, false);
    live::tick(a, 11);
    EXPECT_TRUE(live::ST.resting.empty());
    EXPECT_TRUE(live::ST.rest_deadlines.empty());
}

// Two Ferrovox tracks, one panned hard left and one hard right; a setlist of
// a patch on each, then one on both an octave apart. Stepping through it
// with the keyboard's note routed by the current patch moves the sound.
TEST(LiveSetlist, SteppingChangesTheRunningSound) {
    Fresh fresh;
    app::Session s(model::Project::empty(48000));
    model::Project& p = s.project;
    const auto left = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    const auto right = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    // With hard panning each output channel carries one track, so the level of a channel tells
    // which track sounded.
    p.track(left)->ch.pan = -1.0f;
    p.track(right)->ch.pan = 1.0f;
    LivePatch both = patch(p.take_id(), {left, right});
    both.layers[1].transpose = 12;
    const LivePatch a = patch(p.take_id(), {left}), b = patch(p.take_id(), {right});
    // The patches are stored as a, b, both, but the setlist plays b, a, both. Starting on b
    // therefore shows that the setlist's order counts, not the stored one.
    p.live.patches = {a, b, both};
    p.live.setlists = {Setlist{p.take_id(), "Show", {b.id, a.id, both.id}}};
    p.live.setlist = p.live.setlists[0].id;
    live::set_on(s, true);
    ASSERT_EQ(p.live.current, b.id) << "the setlist's first";

    rig::Studio st(p, false);
    for (auto t : {left, right})
        st.tx.send(engine::cmd::Inst{t, instrument::InstState::make(*p.track(t)->instrument, 48000)});
    live::Latch latch;
    auto play = [&](std::uint8_t status, std::uint8_t key, std::uint8_t vel) {
        const std::uint8_t raw[] = {status, key, vel};
        const auto ev = midi::parse(raw, 3);
        // The routes are worked out again for every message, so a step between two notes takes
        // effect on the next one. `ev` is used unchecked, so only complete messages may be passed
        // in.
        latch.route("Keys", raw, 3, *ev, midi::Ev{}, live::routes(s.project, true),
                    [&](std::uint64_t t, const midi::Ev& e) { st.tx.send(engine::cmd::Event{t, e}); });
    };
    // At 48000 Hz the key is held for 100 ms and then given 300 ms to fade.
    constexpr std::size_t ON = 4800, TAIL = 14400;
    struct Heard {
        double left, right, left_hz, right_hz;
    };
    // The release is sent after the held part has been rendered, so it only acts in the tail.
    // Measuring from frame 1200 leaves out the first 25 ms. Key 57 is 220 Hz in standard tuning
    // and its octave 440 Hz, both inside the 100 to 1000 Hz searched.
    auto note = [&]() {
        play(0x90, 57, 100);
        const auto out = st.run(ON);
        play(0x80, 57, 0);
        std::vector<float> l(ON), r(ON);
        for (std::size_t i = 0; i < ON; ++i) l[i] = out[2 * i], r[i] = out[2 * i + 1];
        st.run(TAIL);  // the release dies away
        return Heard{sig::rms(l, 1200, ON), sig::rms(r, 1200, ON), pm::peak_hz(l, 48000, 1200, ON, 100, 1000),
                     pm::peak_hz(r, 48000, 1200, ON, 100, 1000)};
    };
    const Heard first = note();
    EXPECT_GT(first.right, 0.01);
    // Exact zero is right here: the left track has not been sent any note yet. After a step the
    // other channel may still carry a tail, so that check is relative.
    EXPECT_EQ(first.left, 0.0) << "patch B plays the right track only";
    live::step(s, +1);
    const Heard second = note();
    EXPECT_GT(second.left, 0.01);
    EXPECT_LT(second.right, second.left * 0.05) << "after a step patch A plays the left track (the right only its tail)";
    live::step(s, +1);
    const Heard third = note();
    EXPECT_GT(third.left, 0.01);
    EXPECT_GT(third.right, 0.01);
    EXPECT_NEAR(pm::cents(third.right_hz, third.left_hz), 1200.0, 30.0) << "the right layer an octave up";
    live::step(s, +1);
    EXPECT_EQ(p.live.current, both.id) << "the end of the setlist holds";
}

// The demo show's chorus on the demo song: the keyboard's notes split by key
// and velocity between the bass, the pad and the lead, each transposed as
// its layer says.
TEST(LiveDemo, TheChorusSplitsTheKeyboardByKeyAndVelocity) {
    Fresh fresh;
    app::Session s(demo::project(48000));
    live::demo_set(s);
    live::set_on(s, true);
    live::step(s, +1);
    const model::Project& p = s.project;
    ASSERT_TRUE(p.live.current);
    ASSERT_TRUE(live::patch(p.live, *p.live.current));
    ASSERT_EQ(live::patch(p.live, *p.live.current)->name, "Chorus \u00B7 Pad + Lead");
    // Gives 0 for a name that is not found, which the assertion on the three ids turns into a
    // failure.
    auto track = [&](std::string_view name) {
        for (const auto& t : p.tracks)
            if (t.name == name) return t.id;
        return std::uint64_t{0};
    };
    const std::uint64_t pad = track("Glass Pad"), bass = track("Sub Bass"), lead = track("Bright Lead");
    ASSERT_TRUE(pad && bass && lead);
    using Heard = std::vector<std::pair<std::uint64_t, std::uint8_t>>;  // track, key
    struct Case {
        std::uint8_t key, velocity;
        Heard heard;
        const char* what;
    };
    // The rows at 47 and 48 pin the split to a single key. Both use full velocity, so they also
    // show that the lead stays silent there however hard the key is hit.
    const Case cases[] = {
        {64, 80, {{pad, 64}}, "below the lead's velocities: the pad only"},
        {64, 100, {{pad, 64}, {lead, 76}}, "a hard hit adds the lead an octave up"},
        {40, 100, {{bass, 28}}, "low keys: the bass an octave down"},
        {47, 127, {{bass, 35}}, "the bass's top key"},
        {48, 127, {{pad, 48}}, "the pad's lowest key"},
    };
    // One set of routes serves all the cases because the patch stays the same throughout.
    const auto routes = live::routes(p, true);
    for (const Case& c : cases) {
        live::Latch latch;
        Heard heard;
        const std::uint8_t raw[] = {0x90, c.key, c.velocity};
        latch.route("Keys", raw, 3, *midi::parse(raw, 3), midi::Ev{}, routes,
                    [&](std::uint64_t t, const midi::Ev& e) { heard.emplace_back(t, e.d1); });
        // The order in which layers receive a note is not under test, so both lists are sorted by
        // track and key before comparing.
        std::sort(heard.begin(), heard.end());
        Heard want = c.heard;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(heard, want) << c.what;
        const std::uint8_t up[] = {0x80, c.key, 0};
        latch.route("Keys", up, 3, *midi::parse(up, 3), midi::Ev{}, routes, [](std::uint64_t, const midi::Ev&) {});
    }
}
