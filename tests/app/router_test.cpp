/*
 * Checks how MIDI input reaches tracks: raw bytes become events, are matched against routes, and
 * are remembered while held so that a release finds the track that took the press. The router
 * tests go through one rig that feeds a latch and collects what it sends, and they swap its routes
 * between messages to tell remembered targets from current ones. Later tests build routes from a
 * project, call the input callback directly and shorten port names. Held counts, the program word
 * and the controller link outlive a single test, so their checks use differences, separate track
 * numbers or a reset at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/midi_in.hpp"
#include "app/router.hpp"
#include "model/model.hpp"
#include "wmc/link.hpp"
#include "support/env.hpp"

using live::Route;

namespace {

struct Sent {
    std::uint64_t track;
    midi::Ev ev;
    bool operator==(const Sent&) const = default;
};

// The latch keeps its held notes and pedals from one play() to the next, while routes may be
// replaced freely in between.
struct RouterRig {
    live::Latch latch;
    std::vector<Route> routes;
    std::vector<Sent> sent;
    // The message goes in as raw bytes and as the parsed event. A message that does not parse
    // fails the test here and never reaches the latch.
    void play(std::vector<std::uint8_t> raw, std::string_view port = "Keys") {
        const auto ev = midi::parse(raw.data(), raw.size());
        ASSERT_TRUE(ev);
        latch.route(port, raw.data(), raw.size(), *ev, midi::Ev{}, routes,
                    [&](std::uint64_t t, const midi::Ev& e) { sent.push_back({t, e}); });
    }
    // Hands over the collected events and leaves the list empty, so each expectation sees only
    // what was sent since the last take().
    std::vector<Sent> take() { return std::exchange(sent, {}); }
};

midi::Ev on(std::uint8_t k, std::uint8_t v) { return {midi::NOTE_ON, k, v, 0, 0.0f, 0}; }
midi::Ev off(std::uint8_t k) { return {midi::NOTE_OFF, k, 0, 0, 0.0f, 0}; }
midi::Ev cc(std::uint8_t n, std::uint8_t v) { return {midi::CONTROLLER, n, v, 0, 0.0f, 0}; }

// The counts come from a free function, not from this rig's latch. A track missing from them holds
// nothing and reads as 0.
std::uint32_t held_of(std::uint64_t track) {
    for (auto [t, n] : live::held_counts())
        if (t == track) return n;
    return 0;
}

}  // namespace

TEST(Router, NotesGoWhereTheyWereTakenAfterTheRoutesChange) {
    RouterRig r;
    // The fields are port, channel, track, lowest and highest key, lowest and highest velocity,
    // and transposition. No port and channel 0 match everything, so key 60 arrives on track 101 as
    // 60 + 12 = 72.
    r.routes = {Route{std::nullopt, 0, 101, 0, 127, 1, 127, 12}};
    r.play({0x90, 60, 100});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{101, on(72, 100)}}));
    EXPECT_EQ(held_of(101), 1u);
    r.routes = {Route{std::nullopt, 0, 102, 0, 127, 1, 127, 0}};
    r.play({0x80, 60, 0});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{101, off(72)}})) << "released where taken, with its transposition";
    EXPECT_EQ(held_of(101), 0u);
    // Key 61 was never pressed, so there is no held entry to follow and the current route to track
    // 102 decides.
    r.play({0x80, 61, 0});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{102, off(61)}})) << "an unknown release follows the routes";
}

TEST(Router, ZonesPortsChannelsAndTransposition) {
    RouterRig r;
    r.routes = {Route{std::nullopt, 0, 1, 0, 127, 1, 127, 12},     // +12: keys above 115 are skipped
                Route{std::string("Pads"), 0, 2, 0, 127, 1, 127, 0},  // another port only
                Route{std::nullopt, 3, 3, 0, 127, 1, 127, 0},      // channel 3 only
                Route{std::nullopt, 0, 4, 60, 72, 64, 127, 0}};    // key and velocity zone
    // All four routes refuse this note: 116 + 12 = 128 is past the last key 127, the port is not
    // Pads, the channel is 1, and key 116 is above 72.
    r.play({0x90, 116, 100});
    EXPECT_EQ(r.take(), (std::vector<Sent>{}));
    // The low four bits of the status byte count channels from 0, so 0x92 is channel 3 and the
    // third route takes it.
    r.play({0x92, 60, 100});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{1, on(72, 100)}, {3, on(60, 100)}, {4, on(60, 100)}}));
    r.play({0x90, 60, 50});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{1, on(72, 50)}})) << "the velocity zone keeps track 4 out";
    r.play({0x90, 61, 90}, "Pads");
    EXPECT_EQ(r.take(), (std::vector<Sent>{{1, on(73, 90)}, {2, on(61, 90)}, {4, on(61, 90)}}));
    // Each release matches the port, channel and key of its press: three entries for key 61 on
    // Pads, three for key 60 on channel 3 and one for key 60 on channel 1, which makes seven.
    r.play({0x80, 61, 0}, "Pads");
    r.play({0x82, 60, 0});
    r.play({0x80, 60, 0});
    const auto s = r.take();
    ASSERT_EQ(s.size(), 7u);  // every held entry, each released once
    EXPECT_EQ(r.latch.held().size(), 0u);
}

TEST(Router, TwoLayersOnOneTrackHoldTwice) {
    RouterRig r;
    // The key ranges 0 to 80 and 50 to 127 overlap at key 60, so one press makes two entries on
    // track 7 and its release must send two note-offs to balance them.
    r.routes = {Route{std::nullopt, 0, 7, 0, 80, 1, 127, 0}, Route{std::nullopt, 0, 7, 50, 127, 1, 127, 0}};
    r.play({0x90, 60, 100});
    EXPECT_EQ(r.take().size(), 2u);
    EXPECT_EQ(held_of(7), 2u);
    r.play({0x80, 60, 0});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{7, off(60)}, {7, off(60)}}));
    EXPECT_EQ(held_of(7), 0u);
}

TEST(Router, ControllersPedalAndAllNotesOff) {
    RouterRig r;
    r.routes = {Route{std::nullopt, 0, 11, 0, 127, 1, 127, 0}, Route{std::nullopt, 0, 12, 0, 127, 1, 127, 0}};
    r.play({0x90, 64, 100});
    r.take();
    r.play({0xB0, 64, 127});  // sustain pressed on A and B
    EXPECT_EQ(r.take(), (std::vector<Sent>{{11, cc(64, 127)}, {12, cc(64, 127)}}));
    // The new route leaves out tracks 11 and 12, which still hold key 64 and a pressed pedal. They
    // must go on receiving controllers, or the pedal would stay down there; the current route's
    // track comes first in the order.
    r.routes = {Route{std::nullopt, 0, 13, 0, 127, 1, 127, 0}};
    r.play({0xB0, 1, 20});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{13, cc(1, 20)}, {11, cc(1, 20)}, {12, cc(1, 20)}}))
        << "a controller reaches the tracks that hold notes on the channel";
    r.play({0xB0, 64, 0});
    EXPECT_EQ(r.take(), (std::vector<Sent>{{13, cc(64, 0)}, {11, cc(64, 0)}, {12, cc(64, 0)}}));
    EXPECT_TRUE(r.latch.pedal().empty());

    // With no routes left, controller 123 can reach tracks 11 and 12 only through their held
    // notes. Track 13 held none and gets nothing.
    r.routes = {};
    r.play({0xB0, 123, 0});
    const auto s = r.take();
    EXPECT_EQ(s.size(), 2u) << "all notes off reaches every track that held a note, once";
    for (const auto& x : s) EXPECT_EQ(x.ev.kind, midi::ALL_NOTES_OFF);
    EXPECT_TRUE(r.latch.held().empty());
    EXPECT_EQ(held_of(11), 0u);
    EXPECT_EQ(held_of(12), 0u);
}

TEST(Router, RoutesOfAProject) {
    model::Project p = model::Project::empty(48000);
    const auto a = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams{}));
    const auto b = p.add_instrument_track(instrument::Instrument::of(synth::SynthParams{}));
    const auto audio = p.add_track();
    // Only the first instrument track is armed at this point, so the second one must not appear in
    // the result yet.
    p.track(a)->arm = true;
    p.track(a)->midi_in = {std::string("Keys"), 2};
    p.track(audio)->arm = true;
    auto r = live::routes(p, false);
    ASSERT_EQ(r.size(), 1u) << "an armed track without an instrument gets no route";
    EXPECT_EQ(r[0], (Route{std::string("Keys"), 2, a, 0, 127, 1, 127, 0}));
    // Listening gives an instrument track a route just as arming does.
    p.track(b)->listen = true;
    EXPECT_EQ(live::routes(p, false).size(), 2u);

    EXPECT_TRUE(live::routes(p, true).empty()) << "live mode without a current patch routes nothing";
    live::LivePatch patch;
    patch.id = 9;
    // Only the first layer can become a route: the second is switched off by its last field and
    // the third names a track that the project does not have. The layer's ranges and transposition
    // carry over, with any port and any channel.
    patch.layers = {live::Layer{b, 10, 20, 30, 40, -3, true}, live::Layer{a, 0, 127, 1, 127, 0, false},
                    live::Layer{999, 0, 127, 1, 127, 0, true}};
    p.live.patches.push_back(patch);
    p.live.current = 9;
    r = live::routes(p, true);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (Route{std::nullopt, 0, b, 10, 20, 30, 40, -3}));
}

TEST(MidiInput, ProgramChangesLearnedControllersAndLabels) {
    auto shared = std::make_shared<app::MidiShared>();
    app::MidiInputs::Conn conn{"Keys", {}, {}};
    // The program word is global and may already have been changed, so the count is checked as a
    // difference. Its low byte is the program and the bits above it count the changes.
    const std::uint32_t before = live::PROGRAM.load();
    const std::uint8_t pc[] = {0xC3, 5};
    app::MidiInputs::on_message(*shared, conn, pc, 2);
    app::MidiInputs::on_message(*shared, conn, pc, 2);
    EXPECT_EQ(live::PROGRAM.load() & 0xFF, 5u);
    EXPECT_EQ((live::PROGRAM.load() >> 8) - (before >> 8), 2u) << "the same program twice changes the word twice";
    EXPECT_EQ(shared->activity.load(), 1);

    const std::uint8_t c[] = {0xB4, 74, 99};
    app::MidiInputs::on_message(*shared, conn, c, 3);
    // The word packs a running count in the low 32 bits, then value, controller and channel in one
    // byte each. The channel counts from 1, so 0xB4 gives 5.
    const std::uint64_t w = shared->learned_cc.load();
    EXPECT_EQ(w & 0xFFFFFFFF, 1u);
    EXPECT_EQ((w >> 32) & 0xFF, 99u);
    EXPECT_EQ((w >> 40) & 0xFF, 74u);
    EXPECT_EQ((w >> 48) & 0xFF, 5u);

    // Without an engine nothing is routed, and nothing is held.
    shared->routes = {Route{}};
    shared->routes[0].track = 55;
    const std::uint8_t note[] = {0x90, 60, 100};
    app::MidiInputs::on_message(*shared, conn, note, 3);
    EXPECT_TRUE(conn.latch.held().empty());

    // An alias is trimmed before use, and one that is blank after trimming falls back to the
    // port's own name. The last entry repeats the port name with its final flag set and must not
    // supply the label.
    std::vector<prefs::MidiPref> prefs{{"Keys", "  My keys ", false, false}, {"Pads", " ", false, false},
                                       {"Keys", "Out alias", false, true}};
    EXPECT_EQ(app::midi_port_label(prefs, "Keys"), "My keys");
    EXPECT_EQ(app::midi_port_label(prefs, "Pads"), "Pads");
    EXPECT_EQ(app::midi_port_label(prefs, "Other"), "Other");
}

// The controller's buttons and knobs are not also played on tracks while its link drives the studio.
TEST(MidiInput, TheControllersMessagesBelongToItsLinkWhileItOwnsIt) {
    testenv::set("TDL_NO_CONTROLLER", "1", 1);  // the link's record without its thread
    // Kept as a reference, because the flags set below must reach the same record that the input
    // callback reads.
    wmc::LinkState& l = wmc::link();
    auto shared = std::make_shared<app::MidiShared>();
    app::MidiInputs::Conn controller{"Wickmere Controller MIDI 1", {}, {}}, keys{"Keys", {}, {}};
    const std::uint8_t knob[] = {0xBE, 75, 90};
    const struct {
        bool enabled, owned;
        app::MidiInputs::Conn* from;
        bool taken;
    } cases[] = {{true, true, &controller, false}, {true, false, &controller, true}, {false, true, &controller, true},
                 {true, true, &keys, true}};
    // The message is dropped only when the link is enabled, owned and the sender is the
    // controller's own port. One shared record serves all cases, so each compares the count before
    // and after.
    for (const auto& k : cases) {
        l.enabled = k.enabled;
        l.owned = k.owned;
        const std::uint64_t before = shared->learned_cc.load() & 0xFFFFFFFF;
        app::MidiInputs::on_message(*shared, *k.from, knob, 3);
        EXPECT_EQ((shared->learned_cc.load() & 0xFFFFFFFF) - before, k.taken ? 1u : 0u)
            << k.from->label << " enabled " << k.enabled << " owned " << k.owned;
    }
    // The link record outlives this test, so it is put back for whatever runs next.
    l.enabled = false;
    l.owned = false;
}

TEST(MidiPorts, DisplayNames) {
    using platform::midi::display_name;
    // The trailing address goes, and the part before the colon goes too when the port name already
    // begins with it. Otherwise the two parts are joined by a space, as in the third case.
    EXPECT_EQ(display_name("Midi Through:Midi Through Port-0 14:0"), "Midi Through Port-0");
    EXPECT_EQ(display_name("KeyStep Pro:KeyStep Pro MIDI 1 28:0"), "KeyStep Pro MIDI 1");
    EXPECT_EQ(display_name("system:midi_capture_1"), "system midi_capture_1");
    EXPECT_EQ(display_name("Tundrel Loopback:Tundrel Loopback"), "Tundrel Loopback");
    EXPECT_EQ(display_name("plain"), "plain");
    // Only a whole address at the very end goes.
    EXPECT_EQ(display_name("Synth:Port 1: 2"), "Synth Port 1: 2");
    EXPECT_EQ(display_name("Synth:Port 1:2:3"), "Synth Port 1:2:3");
    EXPECT_EQ(display_name("Synth:Port x1:2"), "Synth Port x1:2");
    // Only one space is removed together with the address, so the second one stays at the end.
    EXPECT_EQ(display_name("Synth:Port  20:0"), "Synth Port ");
}
