/*
 * Builds small projects, derives the engine's plan, live bindings or snapshot from them and
 * compares the resulting tables with lists worked out by hand, without rendering audio. Most tests
 * change the project inside a Fixture and then call its plan(), so a change has to be made before
 * that call to count. The project names tracks and buses by id while the plan names them by index,
 * and an empty optional stands for the master in a route, for no bus in a send and for no slot in
 * a key. Node lists such as the audible flags run tracks first, then buses, then the master. The
 * later tests check how instrument and effect records are read and how tracks are ordered and cut
 * into chunks.
 */
#include "engine/plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "model/catalogue.hpp"

namespace {

using engine::BusIndex;
using engine::KeySlot;

// A reading error fails the test and prints the JSON but does not stop it, because gtest's ASSERT
// macros cannot be used in a function that returns a value. Later failures in the same test may
// just follow from the half-read record.
instrument::Instrument inst(const std::string& json) {
    instrument::Instrument i;
    const std::string err = json::read_document(json, i);
    EXPECT_EQ(err, "") << json;
    return i;
}

// A Ferrovox record: the Init patch with `edit` applied.
template <class Edit>
instrument::Instrument ferro(Edit&& edit) {
    synth::SynthParams patch;
    edit(patch);
    return instrument::Instrument::of(std::move(patch));
}

insert::Fx fx(const std::string& json) {
    insert::Fx f;
    const std::string err = json::read_document(json, f);
    EXPECT_EQ(err, "") << json;
    return f;
}

// The id is the caller's choice and is not taken from the project's counter, which lets tests use
// repeated ids and ids out of order.
insert::Insert insert_of(std::uint64_t id, const std::string& json, bool on = true) {
    insert::Insert i;
    i.id = id;
    i.on = on;
    i.fx = fx(json);
    return i;
}

// A Padmora kit whose pads send to the given buses (pad i: sends[i]).
std::string padmora(const std::vector<std::vector<std::uint64_t>>& sends) {
    std::string pads;
    for (const auto& pad : sends) {
        if (!pads.empty()) pads += ",";
        pads += R"({"source":null,"name":"","gain_db":0.0,"pan":0.0,"tune":0.0,"decay":10.0,"choke":0,"reverse":false,"sends":[)";
        for (std::size_t j = 0; j < pad.size(); ++j) {
            if (j) pads += ",";
            pads += R"({"bus":)" + std::to_string(pad[j]) + R"(,"level_db":0.0,"on":true})";
        }
        pads += "]}";
    }
    // The base note shifts the list: with 36, the first listed pad is read as pad 36 of the full
    // kit and the second as pad 37. The tests here look at where the sends go, not at the pad
    // numbers.
    return R"({"Padmora":{"pads":[)" + pads + R"(],"base_note":36,"volume_db":0.0}})";
}

// The ids in t and b are noted once, when the tracks and buses are made. A test that later changes
// an id in p leaves the old one here, and some tests rely on that to name a bus that no longer
// exists.
struct Fixture {
    model::Project p = model::Project::empty(48000);
    std::vector<std::uint64_t> t, b;  // track and bus ids by index

    Fixture(std::size_t tracks, std::size_t buses) {
        for (std::size_t i = 0; i < tracks; ++i) t.push_back(p.add_track());
        for (std::size_t i = 0; i < buses; ++i) b.push_back(p.add_bus());
    }
    model::Channel& tch(std::size_t i) { return p.tracks[i].ch; }
    model::Channel& bch(std::size_t i) { return p.buses[i].ch; }
    // Routes are stored by bus id, so the index is translated here. A test that needs an unknown
    // destination has to write the output itself.
    void route_track(std::size_t i, std::size_t bus) { tch(i).output = model::DestBus{b[bus]}; }
    void route_bus(std::size_t from, std::size_t to) { bch(from).output = model::DestBus{b[to]}; }
    // When hw is given the slot plays to a hardware output, and the bus id beside it has no effect
    // on the plan's bus sends.
    static void send(model::Channel& ch, std::uint64_t bus_id, std::optional<model::HwOut> hw = std::nullopt) {
        ch.sends.push_back(model::SendSlot{bus_id, 0.0f, false, true, hw});
    }
    // The plan is computed afresh from the project as it stands at each call.
    engine::Plan plan() const { return engine::plan(p); }
};

// Copied into plain booleans so that the flags can be compared with a written-out list.
std::vector<bool> audible(const engine::Plan& pl) { return {pl.audible.begin(), pl.audible.end()}; }

// ------------------------------------------------------------------ routing

TEST(PlanRouting, WithoutBusesEverythingGoesToTheMaster) {
    // No bus exists, so the ids 77 and 78 lead nowhere. An unknown output falls back to the
    // master, while an unknown send keeps its place in the list with an empty destination.
    Fixture f(3, 0);
    Fixture::send(f.tch(0), 77);
    Fixture::send(f.tch(1), 78, model::HwOut{0, true});
    f.tch(2).output = model::DestBus{77};
    const auto pl = f.plan();
    EXPECT_TRUE(pl.bus_order.empty());
    EXPECT_EQ(pl.buses(), 0u);
    EXPECT_EQ(pl.track_route, std::vector<BusIndex>(3));
    EXPECT_EQ(pl.track_sends[0], std::vector<BusIndex>(1));
    EXPECT_EQ(pl.track_sends[1], std::vector<BusIndex>(1));
    // Three tracks, no buses and the master make four nodes, and the master's index is the number
    // of tracks and buses before it.
    EXPECT_EQ(pl.audible.size(), 4u);
    EXPECT_EQ(pl.master_node(), 3u);
    EXPECT_EQ(audible(pl), std::vector<bool>(4, true));
    EXPECT_EQ(pl.track_order, (std::vector<std::uint32_t>{0, 1, 2}));
    // The stereo hardware send from channel 0 takes channels 0 and 1, even though the bus id in
    // its slot is unknown.
    EXPECT_EQ(pl.hw_channels, 2u);
}

TEST(PlanRouting, OnlyTheFirst128BusesTakePart) {
    Fixture f(3, 130);
    // Indices 127 and 128 sit on either side of the limit: the first stays a valid destination,
    // the second makes the route fall back to the master.
    f.route_track(0, 128);  // the 129th bus
    f.route_track(1, 127);  // the 128th
    Fixture::send(f.tch(2), f.b[129]);
    Fixture::send(f.tch(2), f.b[5]);
    f.bch(128).inserts.push_back(insert_of(9001, R"({"Gain":{"gain_db":0}})"));
    f.bch(129).inserts.push_back(insert_of(9002, R"({"Gain":{"gain_db":0}})"));
    Fixture::send(f.bch(129), 0, model::HwOut{6, false});
    f.route_bus(3, 128);

    const auto pl = f.plan();
    EXPECT_EQ(pl.buses(), 128u);
    EXPECT_EQ(pl.bus_order.size(), 128u);
    EXPECT_EQ(pl.audible.size(), 3u + 128u + 1u);
    EXPECT_EQ(pl.track_route[0], BusIndex{});
    EXPECT_EQ(pl.track_route[1], BusIndex{127});
    EXPECT_EQ(pl.track_sends[2], (std::vector<BusIndex>{std::nullopt, 5}));
    EXPECT_EQ(pl.bus_route[3], BusIndex{});
    // Buses past the limit are left out of the routing, but the ids of their inserts are still
    // listed and their hardware sends still count: the mono send to channel 6 on the last bus
    // makes the need 7.
    EXPECT_EQ(pl.fx_keys, (std::vector<std::uint64_t>{9001, 9002}));
    EXPECT_EQ(pl.hw_channels, 7u);
    EXPECT_EQ(pl.bus_of(f.p, f.b[127]), BusIndex{127});
    EXPECT_EQ(pl.bus_of(f.p, f.b[128]), BusIndex{});
    EXPECT_EQ(pl.bus_of(f.p, 424242), BusIndex{});
}

TEST(PlanRouting, ABusIdHeldTwiceResolvesToTheFirst) {
    Fixture f(1, 3);
    // Buses 1 and 2 now share one id, and the id bus 2 was made with belongs to nobody. The send
    // to it therefore gets an empty destination.
    f.p.buses[2].id = f.b[1];
    f.route_track(0, 1);  // names the shared id
    Fixture::send(f.tch(0), f.b[2]);  // the id that no bus holds any more
    const auto pl = f.plan();
    EXPECT_EQ(pl.track_route[0], BusIndex{1});
    EXPECT_EQ(pl.track_sends[0], std::vector<BusIndex>(1));
    EXPECT_EQ(pl.bus_of(f.p, f.b[1]), BusIndex{1});
}

TEST(PlanRouting, OnlyTheFirstEightSendsCountAndHardwareSendsReachNoBus) {
    Fixture f(1, 2);
    // The sends take turns between the two buses, so slot j is expected to lead to bus j % 2
    // unless it goes to hardware.
    for (int j = 0; j < 10; ++j) Fixture::send(f.tch(0), f.b[j % 2]);
    f.tch(0).sends[2].hw = model::HwOut{3, true};
    f.tch(0).sends[9].hw = model::HwOut{40, true};  // beyond the eighth: ignored
    f.tch(0).sends[4].on = false;                    // on and level play no part
    const auto pl = f.plan();
    ASSERT_EQ(pl.track_sends[0].size(), 8u);
    for (std::size_t j = 0; j < 8; ++j) {
        if (j == 2)
            EXPECT_EQ(pl.track_sends[0][j], BusIndex{}) << j;
        else
            EXPECT_EQ(pl.track_sends[0][j], BusIndex{static_cast<std::uint32_t>(j % 2)}) << j;
    }
    // The stereo send from channel 3 needs channels 3 and 4, thus five in all. Had the tenth send
    // counted, the need would be 42.
    EXPECT_EQ(pl.hw_channels, 5u);
    EXPECT_EQ(pl.track_send_delays[0].size(), 8u);
}

TEST(PlanRouting, HardwareChannelNeed) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint8_t, bool>> track_sends;  // (first channel, stereo)
        std::optional<std::pair<std::uint8_t, bool>> master_send;
        std::uint32_t want;
    };
    // Each send needs its first channel plus two when stereo or plus one when mono, and the
    // largest need wins: 2, 10 and 6 give 10 in the fourth case. The result stops at 64, as with
    // channel 200, which would need 202.
    const std::vector<Case> cases{
        {"none", {}, std::nullopt, 0},
        {"stereo from 3", {{3, true}}, std::nullopt, 5},
        {"mono from 3", {{3, false}}, std::nullopt, 4},
        {"largest wins", {{0, true}, {9, false}, {4, true}}, std::nullopt, 10},
        {"exactly 64", {{62, true}}, std::nullopt, 64},
        {"limited to 64", {{200, true}}, std::nullopt, 64},
        {"the master's sends do not count", {}, std::make_pair(std::uint8_t{20}, true), 0},
    };
    for (const auto& c : cases) {
        Fixture f(1, 1);
        for (auto [ch, stereo] : c.track_sends) Fixture::send(f.tch(0), f.b[0], model::HwOut{ch, stereo});
        if (c.master_send) Fixture::send(f.p.master, f.b[0], model::HwOut{c.master_send->first, c.master_send->second});
        EXPECT_EQ(f.plan().hw_channels, c.want) << c.what;
    }
}

// ------------------------------------------------------------------ bus order

TEST(PlanBusOrder, FeedersComeFirstAndCyclesLast) {
    struct Edge {
        std::size_t from, to;
        bool route;  // output, else a send
    };
    // The buses are made without links, then the edges are added, and the wanted list holds bus
    // indices in processing order.
    struct Case {
        const char* what;
        std::size_t buses;
        std::vector<Edge> edges;
        std::vector<std::uint32_t> want;
    };
    // A bus waits until everything feeding it is placed, and of several ready ones the higher
    // index goes first here. In the diamond, bus 0 frees 1 and 2 together, 2 goes before 1, and 3
    // has to wait for both. Buses on a cycle or behind one never become ready, so they follow at
    // the end in index order.
    const std::vector<Case> cases{
        {"A -> B -> master", 2, {{0, 1, true}}, {0, 1}},
        {"B -> A", 2, {{1, 0, true}}, {1, 0}},
        {"two free buses: the higher index first", 2, {}, {1, 0}},
        {"three free buses", 3, {}, {2, 1, 0}},
        {"cycle between 1 and 2, 0 alone", 3, {{1, 2, false}, {2, 1, false}}, {0, 1, 2}},
        {"route and send into one bus", 3, {{0, 2, false}, {1, 2, true}}, {1, 0, 2}},
        {"a bus fed twice by one bus", 3, {{0, 1, true}, {0, 1, false}, {0, 1, false}}, {2, 0, 1}},
        {"downstream of a cycle goes last in index order", 4, {{0, 1, true}, {1, 0, false}, {1, 2, true}},
         {3, 0, 1, 2}},
        {"diamond", 4, {{0, 1, true}, {0, 2, false}, {1, 3, true}, {2, 3, true}}, {0, 2, 1, 3}},
    };
    for (const auto& c : cases) {
        Fixture f(0, c.buses);
        for (const auto& e : c.edges) {
            if (e.route)
                f.route_bus(e.from, e.to);
            else
                Fixture::send(f.bch(e.from), f.b[e.to]);
        }
        EXPECT_EQ(f.plan().bus_order, c.want) << c.what;
    }
}

TEST(PlanBusOrder, TrackEdgesDoNotHoldBusesBack) {
    Fixture f(2, 2);
    f.route_track(0, 0);
    Fixture::send(f.tch(1), f.b[0]);
    // Two tracks feed bus 0, yet the order is the one that two unconnected buses get in the table
    // above.
    EXPECT_EQ(f.plan().bus_order, (std::vector<std::uint32_t>{1, 0}));
}

// ------------------------------------------------------------------ audibility

TEST(PlanAudible, SoloingABusKeepsItsFeedersAndItsDestinations) {
    // t0 -> b0; t1 -> b1 -> b0; t2 -> master with a send to b1; t3 -> master;
    // t4 a drum kit whose pad sends to b0; b0 -> b2; b3 alone.
    Fixture f(5, 4);
    f.route_track(0, 0);
    f.route_track(1, 1);
    f.route_bus(1, 0);
    Fixture::send(f.tch(2), f.b[1]);
    // The second pad sends to b0 while the track's own channel does not. The kit therefore stays
    // audible only if pad sends are followed as well as channel routes and sends.
    f.p.tracks[4].instrument = inst(padmora({{}, {f.b[0]}}));
    f.route_bus(0, 2);
    // From b0 the solo spreads back to t0, b1 and t4, through b1 on to t1 and t2, and forward to
    // b2 and the master. Nothing links t3 or b3 to it, so they fall silent.
    f.bch(0).solo = true;
    const auto pl = f.plan();
    //                                       t0    t1    t2    t3     t4    b0    b1    b2    b3     master
    EXPECT_EQ(audible(pl), (std::vector<bool>{true, true, true, false, true, true, true, true, false, true}));
}

TEST(PlanAudible, MuteAndSolo) {
    struct Case {
        const char* what;
        std::vector<std::size_t> solo, mute;  // track indices
        bool master_mute;
        std::vector<bool> want;  // t0 t1 t2 b0 master
    };
    // t0 -> b0, t1 and t2 -> master.
    const std::vector<Case> cases{
        {"nothing set", {}, {}, false, {true, true, true, true, true}},
        {"solo t1", {1}, {}, false, {false, true, false, false, true}},
        {"solo t0 keeps its bus", {0}, {}, false, {true, false, false, true, true}},
        {"a muted soloed track stays silent", {1}, {1}, false, {false, false, false, false, true}},
        {"mute t2", {}, {2}, false, {true, true, false, true, true}},
        {"muting the master touches only the master", {}, {}, true, {true, true, true, true, false}},
        {"solo does not silence the master", {2}, {}, false, {false, false, true, false, true}},
    };
    for (const auto& c : cases) {
        Fixture f(3, 1);
        f.route_track(0, 0);
        for (auto i : c.solo) f.tch(i).solo = true;
        for (auto i : c.mute) f.tch(i).mute = true;
        f.p.master.mute = c.master_mute;
        EXPECT_EQ(audible(f.plan()), c.want) << c.what;
    }
}

TEST(PlanAudible, SoloInsideACycleReachesTheWholeCycle) {
    // t0 -> b0 <-> b1; b1 soloed; t1 -> master.
    Fixture f(2, 2);
    // Each bus is both a feeder and a destination of the other, so following the links from b1
    // comes back to b1, and the search has to end there. It still has to reach t0 through b0.
    f.route_track(0, 0);
    f.route_bus(0, 1);
    Fixture::send(f.bch(1), f.b[0]);
    f.bch(1).solo = true;
    EXPECT_EQ(audible(f.plan()), (std::vector<bool>{true, false, true, true, true}));
}

// ------------------------------------------------------------------ key lists

TEST(PlanKeyLists, InsertAndInstrumentIdsAscending) {
    Fixture f(3, 130);
    // The second insert is switched off and is listed all the same.
    f.tch(0).inserts = {insert_of(50, R"({"Gain":{"gain_db":0}})"), insert_of(7, R"({"Gain":{"gain_db":0}})", false)};
    f.bch(0).inserts = {insert_of(30, R"({"Gain":{"gain_db":0}})")};
    // Id 7 occurs a second time, on a bus past the 128 that are routed. Both entries have to stay
    // in the sorted list.
    f.bch(129).inserts = {insert_of(7, R"({"Gain":{"gain_db":0}})")};
    f.p.master.inserts = {insert_of(1, R"({"Gain":{"gain_db":0}})")};
    // The first track gets a high id after it was made, so that sorting by id and sorting by track
    // position give different lists. The tracks are expected in id order, the third before the
    // first.
    f.p.tracks[0].id = 900;
    f.p.tracks[0].instrument = inst(R"({"Gear":{}})");
    f.p.tracks[2].instrument = inst(R"({"Gear":{}})");
    const auto pl = f.plan();
    EXPECT_EQ(pl.fx_keys, (std::vector<std::uint64_t>{1, 7, 7, 30, 50}));
    EXPECT_EQ(pl.inst_keys, (std::vector<std::uint64_t>{f.t[2], 900}));
}

// ------------------------------------------------------------------ key slots

TEST(PlanKeys, ChannelCompressors) {
    // t0 keys itself; t1 is keyed from t0; b0 is keyed from t2; the master
    // from t0 (shared slot); b1 names a track id that does not exist.
    Fixture f(4, 2);
    // A track naming itself as the key source gets no slot. Slot 0 therefore goes to the next
    // request, which is t1's for t0.
    f.tch(0).comp.sidechain = f.t[0];
    f.tch(1).comp.sidechain = f.t[0];
    f.bch(0).comp.sidechain = f.t[2];
    f.bch(1).comp.sidechain = 99999;
    f.p.master.comp.sidechain = f.t[0];
    f.tch(1).comp.on = false;  // a switched-off compressor still holds its slot
    const auto pl = f.plan();
    EXPECT_EQ(pl.track_comp_key, (std::vector<KeySlot>{std::nullopt, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(pl.bus_comp_key, (std::vector<KeySlot>{1, std::nullopt}));
    // The master asks for t0, which already holds slot 0, so the slot is shared and no third one
    // is handed out.
    EXPECT_EQ(pl.master_key, KeySlot{0});
    EXPECT_EQ(pl.track_key_out, (std::vector<KeySlot>{0, std::nullopt, 1, std::nullopt}));
    // The two key sources t0 and t2 come first, then the others in index order. This puts t1 after
    // t0, the track it listens to.
    EXPECT_EQ(pl.track_order, (std::vector<std::uint32_t>{0, 2, 1, 3}));
}

TEST(PlanKeys, ABusCompressorMayBeKeyedFromAnyTrack) {
    Fixture f(1, 1);
    f.bch(0).comp.sidechain = f.t[0];
    const auto pl = f.plan();
    // With a single track in the project, a bus request alone is enough to give that track a slot.
    EXPECT_EQ(pl.bus_comp_key[0], KeySlot{0});
    EXPECT_EQ(pl.track_key_out[0], KeySlot{0});
}

TEST(PlanKeys, PadsOfADrumKitGetSlotsOfTheirOwn) {
    // t0 holds a kit; t1 keys pad 36, t2 pad 38, t3 pad 36 again, t4 the whole
    // kit track; t5 holds no kit, so its pad request takes its track slot.
    Fixture f(6, 0);
    f.p.tracks[0].instrument = inst(padmora({}));
    f.tch(1).comp.sidechain = f.t[0];
    f.tch(1).comp.sc_pad = 36;
    f.tch(2).comp.sidechain = f.t[0];
    f.tch(2).comp.sc_pad = 38;
    f.tch(3).comp.sidechain = f.t[0];
    f.tch(3).comp.sc_pad = 36;
    f.tch(4).comp.sidechain = f.t[0];
    f.p.master.comp.sidechain = f.t[5];
    f.p.master.comp.sc_pad = 36;
    const auto pl = f.plan();
    // Following the requests: t1 gets slot 0 for pad 36, t2 slot 1 for pad 38, t3 shares slot 0,
    // and t4 gets slot 2 for the whole track. Pads and the whole track are different sources even
    // though they sit on the same track.
    EXPECT_EQ(pl.track_comp_key, (std::vector<KeySlot>{std::nullopt, 0, 1, 0, 2, std::nullopt}));
    using Pads = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
    EXPECT_EQ(pl.pad_keys[0], (Pads{{36, 0}, {38, 1}}));
    EXPECT_EQ(pl.track_key_out[0], KeySlot{2});
    // A pad number means nothing on a track without a kit, so the master's request takes the next
    // free slot, 3, for t5 as a whole.
    EXPECT_EQ(pl.master_key, KeySlot{3});
    EXPECT_EQ(pl.track_key_out[5], KeySlot{3});
    EXPECT_TRUE(pl.pad_keys[5].empty());
    // Both t0 and t5 feed a key, so they lead the order, although t5 is the last track.
    EXPECT_EQ(pl.track_order, (std::vector<std::uint32_t>{0, 5, 1, 2, 3, 4}));
}

TEST(PlanKeys, AKitTrackGivesAtMostEightPadSlots) {
    Fixture f(11, 0);
    f.p.tracks[0].instrument = inst(R"({"Briskbeat":{}})");
    // Ten tracks ask for ten different pads of the one kit. The first eight get slots 0 to 7, and
    // the last two get none, not even the whole track in place of the pad.
    for (std::size_t i = 1; i <= 10; ++i) {
        f.tch(i).comp.sidechain = f.t[0];
        f.tch(i).comp.sc_pad = static_cast<std::uint8_t>(i);
    }
    const auto pl = f.plan();
    for (std::size_t i = 1; i <= 10; ++i)
        EXPECT_EQ(pl.track_comp_key[i], i <= 8 ? KeySlot{static_cast<std::uint8_t>(i - 1)} : KeySlot{}) << i;
    EXPECT_EQ(pl.pad_keys[0].size(), 8u);
}

TEST(PlanKeys, ThirtyTwoSlotsAtMost) {
    Fixture f(40, 0);
    // A ring in which each track is keyed from the next and the last from the first, so there are
    // forty requests for forty different sources.
    for (std::size_t i = 0; i < 40; ++i) f.tch(i).comp.sidechain = f.t[(i + 1) % 40];
    const auto pl = f.plan();
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(pl.track_comp_key[i], i < 32 ? KeySlot{static_cast<std::uint8_t>(i)} : KeySlot{}) << i;
        // A source's outgoing slot must be the one its listener was given, which covers the
        // sources that got none after the slots ran out.
        EXPECT_EQ(pl.track_key_out[(i + 1) % 40], pl.track_comp_key[i]) << i;
    }
    // Sources first (tracks 1..32), then the others in index order.
    std::vector<std::uint32_t> want;
    for (std::uint32_t i = 1; i <= 32; ++i) want.push_back(i);
    // Track 0 feeds only track 39, whose request came after the last slot was taken. It therefore
    // counts as an ordinary track and leads the rest instead of the sources.
    for (std::uint32_t i : {0u, 33u, 34u, 35u, 36u, 37u, 38u, 39u}) want.push_back(i);
    EXPECT_EQ(pl.track_order, want);
}

TEST(PlanKeys, RequestOrderDecidesTheSlotNumbers) {
    // Requests run: track compressors, bus compressors, master, synthesizer
    // side chains, then compressor inserts (tracks, buses, master).
    Fixture f(7, 1);
    // The settings are made in a different order from the one requests are taken in, so the slot
    // numbers can only come from the plan's own order.
    f.tch(0).inserts = {insert_of(500, R"({"Comp":{"on":true,"threshold_db":-18,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0,"sidechain":)" + std::to_string(f.t[1]) + "}}")};
    f.p.master.inserts = {insert_of(501, R"({"Comp":{"on":true,"threshold_db":-18,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0,"sidechain":)" + std::to_string(f.t[6]) + "}}")};
    f.bch(0).inserts = {insert_of(502, R"({"Comp":{"on":true,"threshold_db":-18,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0,"sidechain":)" + std::to_string(f.t[5]) + "}}")};
    f.p.tracks[2].instrument = ferro([&](synth::SynthParams& s) { s.sc.source = f.t[4]; });
    f.p.master.comp.sidechain = f.t[3];
    f.bch(0).comp.sidechain = f.t[2];
    f.tch(3).comp.sidechain = f.t[0];
    const auto pl = f.plan();
    // Traced in request order: track 3 takes t0 as slot 0, the bus t2 as 1, the master t3 as 2,
    // the synth t4 as 3, and the inserts t1, t5 and t6 as 4 to 6. The list below is by source
    // track, hence 0, 4, 1, 2, 3, 5, 6.
    EXPECT_EQ(pl.track_key_out,
              (std::vector<KeySlot>{0, 4, 1, 2, 3, 5, 6}));  // t0, b0's t2, master's t3, synth's t4, inserts
    EXPECT_EQ(pl.inst_key[2], KeySlot{3});
    using Keys = std::vector<std::pair<std::uint64_t, std::uint8_t>>;
    // The pairs follow the order of the requests and not the insert ids, so 502 on the bus comes
    // before 501 on the master.
    EXPECT_EQ(pl.insert_keys, (Keys{{500, 4}, {502, 5}, {501, 6}}));
}

TEST(PlanKeys, CompressorInsertsAndSynthesizerSideChains) {
    Fixture f(4, 0);
    const std::string src = std::to_string(f.t[0]);
    f.tch(1).inserts = {
        insert_of(10, R"({"Comp":{"on":true,"threshold_db":-18,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0,"sidechain":)" + src + "}}"),
        insert_of(11, R"({"Comp":{"on":true,"threshold_db":-18,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0,"sidechain":)" + src + "}}", false),  // off: no request
        insert_of(12, R"({"Glimmerloom":{"sidechain":)" + src + "}}"),        // not a compressor
        insert_of(13, R"({"Comp":{"on":true,"threshold_db":-18,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0,"sidechain":)" + std::to_string(f.t[1]) + "}}"),  // keys its own track
        insert_of(14, R"({"Comp":[true,"Clean",-18,3,6,10,120,false,0,false,0,1,0,true,)" + src + ",null]}"),
    };
    // This synth names its own track, which gives no slot, just as for a compressor keyed from its
    // own track.
    f.p.tracks[0].instrument = ferro([&](synth::SynthParams& s) { s.sc.source = f.t[0]; });
    f.p.tracks[2].instrument = ferro([&](synth::SynthParams& s) { s.sc.source = f.t[0]; });
    // The record holds a side chain source, but this kind is not read for one, so the track ends
    // up without a key.
    f.p.tracks[3].instrument = inst(R"({"Tutora":{"sc":{"source":)" + src + "}}}");
    const auto pl = f.plan();
    using Keys = std::vector<std::pair<std::uint64_t, std::uint8_t>>;
    // Inserts 10 and 14 name the same source and share slot 0. Insert 14 is written as a plain
    // array, which is read like the form with named fields.
    EXPECT_EQ(pl.insert_keys, (Keys{{10, 0}, {14, 0}}));
    EXPECT_EQ(pl.inst_key, (std::vector<KeySlot>{std::nullopt, std::nullopt, 0, std::nullopt}));
}

// ------------------------------------------------------------------ latency

TEST(PlanLatency, CompressorLookahead) {
    struct Case {
        float ms;
        std::uint32_t rate;
        bool on;
        std::uint64_t want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The frames are ms times rate / 1000, so 2.5 ms at 48 kHz is 120. The time is held between 0
    // and 10 ms first: 25 ms counts as 10 and gives 480, and a negative time gives 0. At 44.1 kHz
    // 1 ms is 44.1 frames and rounds to 44, while 0.5 ms at 1 kHz is half a frame and rounds to 1.
    const std::vector<Case> cases{
        {2.5f, 48000, true, 120},   {2.5f, 48000, false, 0}, {-3.0f, 48000, true, 0}, {25.0f, 48000, true, 480},
        {10.0f, 44100, true, 441},  {1.0f, 44100, true, 44}, {0.5f, 1000, true, 1},   // halves away from zero
        {nan, 48000, true, 0},
    };
    for (const auto& c : cases) {
        Fixture f(1, 0);
        f.p.sample_rate = c.rate;
        f.tch(0).comp.on = c.on;
        f.tch(0).comp.lookahead_ms = c.ms;
        EXPECT_EQ(f.plan().track_latency[0], c.want) << c.ms << " ms at " << c.rate << (c.on ? "" : " (off)");
    }
}

TEST(PlanLatency, TracksToTheMasterAreLinedUp) {
    // 5 ms at 51200 Hz: 256 frames.
    constexpr std::uint64_t lat = 256;
    for (bool dc : {true, false}) {
        Fixture f(2, 0);
        f.p.sample_rate = 51200;
        f.p.delay_comp = dc;
        f.tch(0).comp.on = true;
        f.tch(0).comp.lookahead_ms = 5.0f;
        const auto pl = f.plan();
        // A track's own latency is reported whether or not compensation is on. Only the added
        // delay and the master's latency fall to zero without it.
        EXPECT_EQ(pl.track_latency, (std::vector<std::uint64_t>{lat, 0})) << dc;
        // The track with the latency is not delayed further, and the other one waits 256 frames so
        // that both reach the master together.
        EXPECT_EQ(pl.track_delay, (std::vector<std::uint64_t>{0, dc ? lat : 0})) << dc;
        EXPECT_EQ(pl.master_latency, dc ? lat : 0) << dc;
    }
}

TEST(PlanLatency, FrozenAndAutomationTracksAddNone) {
    // Kind 0 freezes the track and kind 1 turns it into an automation track. Without either, its
    // 2.5 ms lookahead would count as 120 frames and be carried on into the bus and the master.
    for (int kind : {0, 1}) {
        Fixture f(2, 1);
        f.tch(0).comp.on = true;
        f.tch(0).comp.lookahead_ms = 2.5f;
        f.route_track(0, 0);
        if (kind == 0)
            f.p.tracks[0].freeze = model::Freeze{1, 2, false};
        else
            f.p.tracks[0].automates = model::NodeBus{f.b[0]};
        const auto pl = f.plan();
        EXPECT_EQ(pl.track_latency[0], 0u) << kind;
        EXPECT_EQ(pl.bus_in_latency[0], 0u) << kind;
        EXPECT_EQ(pl.master_latency, 0u) << kind;
    }
}

TEST(PlanLatency, BusesCarryTheirInputLatencyOn) {
    // t0 (T frames) -> b0 (B frames of its own) -> master; t1 -> master;
    // t2 -> master with a send to b0; b1 -> master with a send to b0.
    constexpr std::uint64_t T = 120;  // 2.5 ms at 48 kHz
    constexpr std::uint64_t B = 240;  // 5 ms
    constexpr std::uint64_t M = 48;   // 1 ms on the master
    for (bool dc : {true, false}) {
        Fixture f(3, 2);
        f.p.delay_comp = dc;
        f.tch(0).comp.on = true;
        f.tch(0).comp.lookahead_ms = 2.5f;
        f.route_track(0, 0);
        f.bch(0).comp.on = true;
        f.bch(0).comp.lookahead_ms = 5.0f;
        Fixture::send(f.tch(2), f.b[0]);
        Fixture::send(f.bch(1), f.b[0]);
        f.p.master.comp.on = true;
        f.p.master.comp.lookahead_ms = 1.0f;
        const auto pl = f.plan();
        // Multiplying by k switches off the parts that compensation adds. What remains without it
        // is a node's own latency: 240 for the bus and 48 for the master.
        const std::uint64_t k = dc ? 1 : 0;
        EXPECT_EQ(pl.track_latency, (std::vector<std::uint64_t>{T, 0, 0}));
        // With compensation b0 puts out its sound after 120 + 240 = 360 frames, so the two tracks
        // that go straight to the master wait 360.
        EXPECT_EQ(pl.track_delay, (std::vector<std::uint64_t>{0, k * (T + B), k * (T + B)})) << dc;
        // A send is lined up with its own destination and not with the track's output: t2 waits
        // 120 frames into b0 but 360 into the master.
        EXPECT_EQ(pl.track_send_delays[2], (std::vector<std::uint64_t>{k * T})) << dc;
        EXPECT_EQ(pl.bus_in_latency, (std::vector<std::uint64_t>{k * T, 0})) << dc;
        EXPECT_EQ(pl.bus_latency, (std::vector<std::uint64_t>{k * T + B, 0})) << dc;
        EXPECT_EQ(pl.bus_delay, (std::vector<std::uint64_t>{0, k * (T + B)})) << dc;
        EXPECT_EQ(pl.bus_send_delays[1], (std::vector<std::uint64_t>{k * T})) << dc;
        // The longest path is t0 through b0, 360 frames, and the master's own 48 come on top,
        // giving 408.
        EXPECT_EQ(pl.master_latency, M + k * (T + B)) << dc;
    }
}

TEST(PlanLatency, ABusInACycleKeepsTheInputLatencyItWasTakenWith) {
    // b0 <-> b1, both taken in index order; b1 has latency of its own and
    // sends back into b0, which was already processed.
    Fixture f(1, 2);
    f.route_track(0, 0);
    f.tch(0).comp.on = true;
    f.tch(0).comp.lookahead_ms = 1.0f;  // 48
    f.route_bus(0, 1);
    Fixture::send(f.bch(1), f.b[0]);
    f.bch(1).comp.on = true;
    f.bch(1).comp.lookahead_ms = 2.5f;  // 120
    const auto pl = f.plan();
    ASSERT_EQ(pl.bus_order, (std::vector<std::uint32_t>{0, 1}));
    // Bus 0 is taken first and sees just t0's 48 frames. Bus 1 then receives 48 and adds its own
    // 120, which makes the 168 below.
    EXPECT_EQ(pl.bus_in_latency, (std::vector<std::uint64_t>{48, 48}));
    EXPECT_EQ(pl.bus_latency, (std::vector<std::uint64_t>{48, 168}));
    // The send back goes from 168 frames into a bus taken with 48. The difference is negative, so
    // the delay has to stay at 0. These are unsigned counts, and a plain subtraction would wrap to
    // a huge delay.
    EXPECT_EQ(pl.bus_send_delays[1], (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(pl.bus_delay, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(pl.master_latency, 168u);  // b1 plays into the master
}

// ------------------------------------------------------------------ lookups

TEST(PlanLookups, AutomatorsAndParents) {
    Fixture f(5, 2);
    f.p.tracks[1].automates = model::NodeBus{f.b[1]};
    f.p.tracks[2].automates = model::NodeMaster{};
    f.p.tracks[3].automates = model::NodeBus{f.b[1]};
    f.p.tracks[4].automates = model::NodeMaster{};
    f.p.tracks[2].parent = f.t[0];
    f.p.tracks[3].parent = 4242;
    const auto pl = f.plan();
    // Two tracks automate bus 1 and two the master. The first in project order is kept, track 1
    // for the bus and track 2 for the master.
    EXPECT_EQ(pl.bus_automator, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 1}));
    EXPECT_EQ(pl.master_automator, std::optional<std::uint32_t>{2});
    // A parent is turned from an id into a track index, and the unknown id 4242 gives no parent at
    // all.
    EXPECT_EQ(pl.parent_index,
              (std::vector<std::optional<std::uint32_t>>{std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}));
}

// ------------------------------------------------------------------ live bindings

automation::Lane lane(automation::Target t) {
    // The lane's id keeps its default, because the bindings checked here name a lane by its track
    // and its position in that track's list.
    automation::Lane l;
    l.target = t;
    return l;
}

TEST(PlanLive, InstrumentLanes) {
    Fixture f(3, 0);
    f.p.tracks[0].instrument = ferro([](synth::SynthParams& s) { s.cutoff = 1234.5f; });
    const std::uint32_t cutoff = 12, reso = 13, unit = params::au_id(77);
    // The volume lane does not belong to the instrument but still takes up position 0, so the
    // three bindings are expected at lanes 1, 2 and 3.
    f.p.tracks[0].auto_ = {lane(automation::Volume{}), lane(automation::Inst{cutoff}), lane(automation::Inst{reso}),
                           lane(automation::Inst{unit})};
    f.p.tracks[1].auto_ = {lane(automation::Inst{cutoff})};  // no instrument
    f.p.tracks[2].instrument = ferro([](synth::SynthParams& s) { s.cutoff = 50.0f; });
    // The track has both an instrument and a lane for it, so the automation mode alone keeps it
    // from being bound.
    f.p.tracks[2].auto_mode = autorec::Mode::Off;
    f.p.tracks[2].auto_ = {lane(automation::Inst{cutoff})};

    const auto live = engine::live_bindings(f.p);
    ASSERT_EQ(live.insts.size(), 3u);
    EXPECT_EQ(live.insts[1], nullptr);
    EXPECT_EQ(live.insts[2], nullptr);
    ASSERT_NE(live.insts[0], nullptr);
    const auto& li = *live.insts[0];
    ASSERT_EQ(li.binds.size(), 3u);
    EXPECT_EQ(li.binds[0].lane, 1u);
    EXPECT_EQ(li.binds[0].param, cutoff);
    EXPECT_EQ(li.binds[0].default_value, 1234.5f);
    EXPECT_EQ(li.binds[1].lane, 2u);
    EXPECT_EQ(li.binds[1].default_value, synth::SynthParams{}.reso);  // the record's own value
    EXPECT_EQ(li.binds[2].lane, 3u);
    EXPECT_EQ(li.binds[2].param, unit);
    for (const auto& b : li.binds) EXPECT_EQ(b.track, 0u);
    // The holder carries a record equal to the whole instrument, not just the values that have
    // lanes.
    EXPECT_EQ(li.record, *f.p.tracks[0].instrument);
    ASSERT_EQ(li.plugin.size(), 1u);
    EXPECT_EQ(li.plugin[0].id, 77u);
    // NaN compares unequal even to itself, so it needs isnan instead of an equality check.
    EXPECT_TRUE(std::isnan(li.plugin[0].value));
    EXPECT_EQ(li.plugin[0].changed, 1);
    EXPECT_TRUE(live.fx.empty());
}

TEST(PlanLive, EffectLanesFindTheirInsert) {
    // t0 automates its own Comp insert; t1 automates t0's channel; t2 a bus;
    // t3 the master; t4 names an insert that is gone; t5 a bus that is gone.
    Fixture f(6, 1);
    // The insert is switched off and must still be bound, otherwise automation of its bypass could
    // not reach it.
    f.tch(0).inserts = {insert_of(100, R"({"Comp":{"on":true,"threshold_db":-20.5,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0}})", false)};
    f.bch(0).inserts = {insert_of(200, R"({"Gain":{"gain_db":3}})")};
    f.p.master.inserts = {insert_of(50, R"({"AudioUnit":{}})")};
    const std::uint32_t threshold = 0x8100, gain = 0x8400, bypass = params::bypass_number;
    // This track has no automates target, so its effect lanes look for their insert on its own
    // channel.
    f.p.tracks[0].auto_ = {lane(automation::Fx{{100, threshold}})};
    f.p.tracks[1].automates = model::NodeTrack{f.t[0]};
    f.p.tracks[1].auto_ = {lane(automation::Pan{}), lane(automation::Fx{{100, bypass}})};
    f.p.tracks[2].automates = model::NodeBus{f.b[0]};
    // The second lane names an insert that exists, but on t0 and not on the bus this track
    // automates. It must not be bound, and the count of two bindings for insert 100 below shows
    // that.
    f.p.tracks[2].auto_ = {lane(automation::Fx{{200, gain}}), lane(automation::Fx{{100, threshold}})};
    f.p.tracks[3].automates = model::NodeMaster{};
    f.p.tracks[3].auto_ = {lane(automation::Fx{{50, params::au_id(3)}}), lane(automation::Fx{{50, 9}})};
    f.p.tracks[4].auto_ = {lane(automation::Fx{{999, threshold}})};
    f.p.tracks[5].automates = model::NodeBus{31337};
    // Insert 200 exists, but the bus this track automates does not. With nowhere to look, the lane
    // is dropped and insert 200 keeps a single binding.
    f.p.tracks[5].auto_ = {lane(automation::Fx{{200, gain}})};

    const auto live = engine::live_bindings(f.p);
    ASSERT_EQ(live.fx.size(), 3u);
    EXPECT_EQ(live.fx_for(999), nullptr);
    EXPECT_EQ(live.fx_for(0), nullptr);
    EXPECT_EQ(live.fx_for(1000), nullptr);

    const engine::LiveFx* comp = live.fx_for(100);
    ASSERT_NE(comp, nullptr);
    EXPECT_FALSE(comp->on);
    EXPECT_EQ(comp->record, f.tch(0).inserts[0].fx);
    ASSERT_EQ(comp->binds.size(), 2u);
    EXPECT_EQ(comp->binds[0].track, 0u);
    EXPECT_EQ(comp->binds[0].default_value, -20.5f);
    EXPECT_EQ(comp->binds[1].track, 1u);
    // The pan lane of t1 sits at position 0, so the bypass lane keeps position 1, although it is
    // the track's first effect lane.
    EXPECT_EQ(comp->binds[1].lane, 1u);
    EXPECT_EQ(comp->binds[1].default_value, 1.0f);  // the Bypass of a switched-off insert
    EXPECT_TRUE(comp->plugin.empty());

    const engine::LiveFx* g = live.fx_for(200);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->on);
    ASSERT_EQ(g->binds.size(), 1u);
    EXPECT_EQ(g->binds[0].track, 2u);
    EXPECT_EQ(g->binds[0].default_value, 3.0f);

    const engine::LiveFx* au = live.fx_for(50);
    ASSERT_NE(au, nullptr);
    ASSERT_EQ(au->binds.size(), 2u);
    // Both lanes of this track are bound, but just the one with a plug-in parameter number gets an
    // entry in the plug-in list.
    ASSERT_EQ(au->plugin.size(), 1u);
    EXPECT_EQ(au->plugin[0].id, 3u);
    EXPECT_TRUE(std::isnan(au->plugin[0].value));
    EXPECT_EQ(au->plugin[0].changed, 1);
}

TEST(PlanLive, FxLookupOverManyInserts) {
    Fixture f(1, 0);
    // The ids are out of order on purpose of the check below that the table is sorted, and one of
    // them is too large for 32 bits.
    const std::vector<std::uint64_t> ids{90, 3, 57, 12, 1000000000000ull, 41};
    for (auto id : ids) {
        f.tch(0).inserts.push_back(insert_of(id, R"({"Gain":{"gain_db":0}})"));
        f.p.tracks[0].auto_.push_back(lane(automation::Fx{{id, 0x8400}}));
    }
    const auto live = engine::live_bindings(f.p);
    ASSERT_EQ(live.fx.size(), ids.size());
    // The comparison is strict, so the ids must ascend and none may be listed twice.
    for (std::size_t k = 1; k < live.fx.size(); ++k) EXPECT_LT(live.fx[k - 1].first, live.fx[k].first);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const engine::LiveFx* h = live.fx_for(ids[k]);
        ASSERT_NE(h, nullptr) << ids[k];
        ASSERT_EQ(h->binds.size(), 1u);
        EXPECT_EQ(h->binds[0].lane, k);
    }
    // The missing ids lie below the smallest, just above 3 and 57, and above the largest. A search
    // that stopped at the nearest entry without comparing the id would return one of these.
    for (std::uint64_t absent : {0ull, 4ull, 58ull, 1000000000001ull}) EXPECT_EQ(live.fx_for(absent), nullptr);
}

TEST(PlanSnapshot, HoldsTheProjectItsPlanAndItsBindings) {
    Fixture f(2, 1);
    f.route_track(1, 0);
    f.p.tracks[0].instrument = ferro([](synth::SynthParams& s) { s.cutoff = 900.0f; });
    f.p.tracks[0].auto_ = {lane(automation::Inst{12})};
    const auto snap = engine::Snapshot::make(f.p);
    ASSERT_NE(snap, nullptr);
    // The snapshot has to hold the same project that its plan and its bindings are derived from,
    // because both refer to tracks and lanes by position.
    EXPECT_TRUE(snap->project.same_document(f.p));
    EXPECT_EQ(snap->plan.tracks(), 2u);
    EXPECT_EQ(snap->plan.track_route[1], BusIndex{0});
    ASSERT_NE(snap->live.insts[0], nullptr);
    EXPECT_EQ(snap->live.insts[0]->binds[0].default_value, 900.0f);
}

// ------------------------------------------------------------------ records read by the plan

TEST(PlanRecords, PadSendBuses) {
    using Buses = std::vector<std::vector<std::uint64_t>>;
    struct Case {
        const char* json;
        Buses want;
    };
    // A Padmora kit is read as a full kit of 128 pads.
    Buses first(128), at36(128);
    // The second send of the pad is switched off and its bus is listed all the same, so turning a
    // send on or off does not change the list.
    first[0] = {4, 9};
    at36[36] = {7};
    const std::string kit_pad = R"({"name":"","gain_db":0,"pan":0,"tune":0,"decay":10,"choke":0,"reverse":false,)";
    // The table below keeps a bare pointer into this string, so the string has to outlive the
    // table and must not be changed after it.
    const std::string two_sends = R"({"Padmora":{"base_note":0,"volume_db":0,"pads":[)" + kit_pad +
                                  R"("sends":[{"bus":4,"level_db":0,"on":true},{"bus":9,"level_db":0,"on":false}]},)" +
                                  kit_pad + R"("sends":[]}]}})";
    const std::vector<Case> cases{
        {two_sends.c_str(), first},
        {R"({"Padmora":[[[null,"",0,0,0,10,0,false,[[7,0,true]]]],36,0]})", at36},
        {R"({"Padmora":{}})", Buses(128)},  // the empty kit of earlier builds
        {R"({"Briskbeat":{"pads":[{"sends":[[5,-3,true],{"bus":6}]},{"sends":[]}]}})", {{5, 6}, {}}},
        {R"({"Briskbeat":{}})", Buses(16)},  // the sixteen pads of the starting kit
    };
    // A Padmora kit always comes back with 128 lists, with the one stored pad moved to index 36 by
    // its base note. A Briskbeat kit with two stored pads keeps just those two, and one without a
    // pad list gets sixteen.
    for (const auto& c : cases) EXPECT_EQ(instrument::pad_send_buses(inst(c.json)), c.want) << c.json;
    // An instrument without pads gives an empty list, which is not the same as a kit whose pads
    // have no sends.
    EXPECT_EQ(instrument::pad_send_buses(instrument::Instrument::of(synth::SynthParams::defaults())), Buses{});
}

TEST(PlanRecords, SynthesizerSideChain) {
    struct Case {
        const char* json;
        std::optional<std::uint64_t> source;
        std::optional<std::uint8_t> pad;
    };
    const std::vector<Case> cases{
        {R"({"Tutora":{"sc":{"source":12}}})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The Tutora record does hold a source, 12, yet nothing is returned, since its kind is not
        // read for a side chain.
        const auto sc = instrument::side_chain(inst(c.json));
        EXPECT_EQ(sc.source, c.source) << c.json;
        EXPECT_EQ(sc.pad, c.pad) << c.json;
    }
    const auto keyed = instrument::side_chain(ferro([](synth::SynthParams& s) {
        s.sc.source = 12;
        s.sc.pad = 38;
    }));
    EXPECT_EQ(keyed.source, std::optional<std::uint64_t>{12});
    EXPECT_EQ(keyed.pad, std::optional<std::uint8_t>{38});
    const auto plain = instrument::side_chain(instrument::Instrument::of(synth::SynthParams::defaults()));
    EXPECT_FALSE(plain.source);
    EXPECT_FALSE(plain.pad);
}

TEST(PlanRecords, CurrentParameterValues) {
    struct Case {
        const char* json;
        std::uint32_t id;
        std::optional<float> want;
    };
    // Writes one pad as JSON with the gain and pan that a case reads back. The gain tells the pads
    // of the short kit apart, the pan those of the full one.
    auto kit_pad = [](int gain, int pan, const std::string& sends = "") {
        return R"({"name":"","gain_db":)" + std::to_string(gain) + R"(,"pan":)" + std::to_string(pan) +
               R"(,"tune":0,"decay":10,"choke":0,"reverse":false,"sends":[)" + sends + "]}";
    };
    // With base note 2 the three stored pads become pads 2, 3 and 4, so pad 3 has the gain -2 and
    // pad 1, before the base note, reads as an untouched 0. The first pad has one send, so its
    // second send has no value to give.
    const std::string short_kit = R"({"Padmora":{"base_note":2,"volume_db":-4.5,"pads":[)" +
                                  kit_pad(-1, 0, R"({"bus":1,"level_db":-9,"on":true})") + "," + kit_pad(-2, 0) +
                                  "," + kit_pad(-3, 0) + "]}}";
    const std::vector<Case> insts{
        // A Padmora kit stored from its base note is read as the full kit.
        {short_kit.c_str(), params::make_id(0, 3), -2.0f},
        {short_kit.c_str(), params::make_id(0, 1), 0.0f},
        {short_kit.c_str(), params::make_id(0x8020, 2), -9.0f},
        {short_kit.c_str(), params::make_id(0x8021, 2), std::nullopt},
        {short_kit.c_str(), 10, -4.5f},
        {R"({"Briskbeat":{"pads":[{"mute":false},{"mute":true}]}})", params::make_id(0x8010, 1), 1.0f},
        {R"({"Briskbeat":{"seq":{"on":false}}})", 0x8000, 0.0f},
        {R"({"Gear":{"cutoff":1}})", 0, std::nullopt},
    };
    // Switches come back as numbers, 1 for a muted pad and 0 for a sequencer that is off. A kind
    // without readable parameters gives nothing instead of 0.
    for (const auto& c : insts) EXPECT_EQ(params::inst_get(inst(c.json), c.id), c.want) << c.json << " " << c.id;
    // Typed Ferrovox fields: cutoff, the index envelope's sustain, the second pedal's mix.
    const auto patch = ferro([](synth::SynthParams& s) {
        s.cutoff = 880.5f;
        s.fm_op.env.s = 0.25f;
        // There are two pedals, so index 1 names the last one and index 2 has to come back empty
        // instead of reading past the end.
        s.pedals.resize(2);
        s.pedals[1].mix = 0.7f;
    });
    EXPECT_EQ(params::inst_get(patch, 12), 880.5f);
    EXPECT_EQ(params::inst_get(patch, 40), 0.25f);
    EXPECT_EQ(params::inst_get(patch, params::make_id(49, 1)), 0.7f);
    EXPECT_EQ(params::inst_get(patch, params::make_id(49, 2)), std::nullopt);
    EXPECT_EQ(params::inst_get(patch, params::au_id(12)), std::nullopt);

    std::string full = R"({"Padmora":{"base_note":36,"volume_db":0,"pads":[)";
    // Each pad gets its own number as its pan. When all 128 pads are stored, the base note of 36
    // must not shift them, and pad 5 therefore reads 5. A shifted kit would give a different pan
    // there.
    for (int k = 0; k < 128; ++k) full += (k ? "," : "") + kit_pad(0, k);
    full += "]}}";
    EXPECT_EQ(params::inst_get(inst(full), params::make_id(1, 5)), 5.0f);

    // Effects are read from their slot: Bypass is the inverse of the slot's switch.
    struct FxCase {
        const char* json;
        bool on;
        std::uint32_t id;
        std::optional<float> want;
    };
    // The slot's switch and the "on" inside a compressor's record are separate: with the slot off
    // and the record on, Bypass reads 1. The threshold reads the same either way. The values are
    // exact in a float, so they can be compared for equality.
    const std::vector<FxCase> effects{
        {R"({"Comp":{"on":true,"threshold_db":-12.25,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0}})", true, 0x8100, -12.25f},
        {R"({"Comp":{"on":true,"threshold_db":-12.25,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0}})", false, 0x8100, -12.25f},
        {R"({"Comp":{"on":true,"threshold_db":-12.25,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0}})", true, params::bypass_number, 0.0f},
        {R"({"Comp":{"on":true,"threshold_db":-12.25,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0}})", false, params::bypass_number, 1.0f},
        {R"({"AudioUnit":{}})", false, params::bypass_number, 1.0f},
        {R"({"Gain":{"gain_db":0,"invert_l":true}})", true, 0x8403, 1.0f},
        {R"({"Gain":{"gain_db":-3}})", true, 0x8400, -3.0f},
        {R"({"AudioUnit":{}})", true, params::au_id(1), std::nullopt},
    };
    for (const auto& c : effects)
        EXPECT_EQ(params::fx_get(insert_of(1, c.json, c.on), c.id), c.want) << c.json << " " << c.on << " " << c.id;
}

}  // namespace

TEST(PlanLive, BindingsAreResolvedToWhatTheyDrive) {
    // A Ferrovox patch with one pedal, and an insert of the kind kept as read.
    model::Project p = model::Project::empty(48000);
    synth::SynthParams patch;
    patch.pedals.resize(1);
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(patch));
    insert::Insert ins;
    ins.id = p.take_id();
    // The lookup by kind name can fail, so it is tested before it is dereferenced.
    const auto kept = insert::Fx::kept("AudioUnit");
    ASSERT_TRUE(kept);
    ins.fx = *kept;
    p.track(t)->ch.inserts.push_back(ins);
    struct Case {
        const char* what;
        automation::Target target;
        engine::Apply apply;
    };
    // The instrument targets must stay ahead of the effect targets, because the bindings are
    // gathered below from the instrument first and then from the insert, and are matched to these
    // rows by position.
    const Case cases[] = {
        {"cutoff", automation::Inst{12}, engine::Apply::Field},
        {"first pedal's mix", automation::Inst{params::make_id(49, 0)}, engine::Apply::Field},
        {"a plug-in parameter", automation::Inst{params::au_id(7)}, engine::Apply::Plugin},
        {"a number the synthesizer lacks", automation::Inst{90}, engine::Apply::None},
        {"second plug-in parameter", automation::Inst{params::au_id(9)}, engine::Apply::Plugin},
        {"bypass", automation::Fx{{ins.id, params::bypass_number}}, engine::Apply::Bypass},
        {"a kept kind's parameter", automation::Fx{{ins.id, 0}}, engine::Apply::None},
        {"an effect plug-in parameter", automation::Fx{{ins.id, params::au_id(3)}}, engine::Apply::Plugin},
    };
    for (const Case& c : cases) {
        automation::Lane lane;
        lane.id = p.take_id();
        lane.target = c.target;
        p.track(t)->auto_.push_back(lane);
    }
    const auto live = engine::live_bindings(p);
    ASSERT_TRUE(live.insts[0]);
    ASSERT_EQ(live.fx.size(), 1u);
    // These are pointers into the vectors inside live, so live has to stay alive and unchanged
    // while they are used.
    std::vector<const engine::Binding*> binds;
    for (const auto& b : live.insts[0]->binds) binds.push_back(&b);
    for (const auto& b : live.fx[0].second->binds) binds.push_back(&b);
    // Lanes that drive nothing are still listed, with None, so there is one binding for each row
    // of the table.
    ASSERT_EQ(binds.size(), std::size(cases));
    for (std::size_t i = 0; i < binds.size(); ++i) EXPECT_EQ(binds[i]->apply, cases[i].apply) << cases[i].what;
    // Plug-in parameters are numbered in each holder's order, matching its list.
    EXPECT_EQ(binds[2]->plugin, 0u);
    // The instrument's plug-in parameters 7 and 9 take places 0 and 1 in its list, and the insert
    // starts again at 0 for its own. A place therefore means something only together with its
    // holder.
    EXPECT_EQ(binds[4]->plugin, 1u);
    EXPECT_EQ(binds[7]->plugin, 0u);
    ASSERT_EQ(live.insts[0]->plugin.size(), 2u);
    EXPECT_EQ(live.insts[0]->plugin[1].id, 9u);

    // Writing through a resolved field reaches the member it names, and
    // only in the record it is handed.
    instrument::Instrument rec = *p.track(t)->instrument;
    ASSERT_TRUE(binds[0]->inst.write(rec, 1234.0f));
    ASSERT_TRUE(binds[1]->inst.write(rec, 0.75f));
    EXPECT_EQ(rec.record<synth::SynthParams>()->cutoff, 1234.0f);
    EXPECT_EQ(rec.record<synth::SynthParams>()->pedals[0].mix, 0.75f);
    EXPECT_EQ(params::inst_get(rec, 12), 1234.0f);
    // A record whose patch has lost the pedal takes no value for it.
    rec.edit<synth::SynthParams>()->pedals.clear();
    // The field was resolved while there was a pedal. It has to check the record again at each
    // write and return false, since writing to the old index would go past the end of the list.
    EXPECT_FALSE(binds[1]->inst.write(rec, 0.5f));
}

TEST(PlanLookups, InstrumentKindsAreKeptAsIndices) {
    model::Project p = model::Project::empty(48000);
    p.add_track();
    instrument::Instrument ext;
    ext.data.kind = "External";
    p.add_instrument_track(ext);
    p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    const auto pl = engine::plan(p);
    ASSERT_EQ(pl.inst_kind.size(), 3u);
    // A track without an instrument and a name that is no known kind give the same marker. It must
    // not be used as an index into kind_names, so it has to be compared first.
    EXPECT_EQ(pl.inst_kind[0], engine::NO_KIND);
    EXPECT_EQ(std::string(instrument::kind_names[pl.inst_kind[1]]), "External");
    EXPECT_EQ(std::string(instrument::kind_names[pl.inst_kind[2]]), "Ferrovox");
    EXPECT_EQ(engine::inst_kind("Nothing"), engine::NO_KIND);
}

// The tracks' chunks follow the work each track is expected to be (an audio
// track 1, an instrument 16 more, an insert 2 more): small songs are one
// chunk; chunks of audio tracks hold at least eight and up to sixteen, an
// instrument has one of its own, and no song has more than 32.
TEST(PlanLookups, TracksAreCutIntoChunksByTheirWork) {
    // Counts from 0 up to and including `to`, so steps(24, 8) is 0, 8, 16, 24, the first track of
    // each of four chunks.
    auto steps = [](int to, int step) {
        std::vector<std::uint32_t> v;
        for (int k = 0; k <= to; k += step) v.push_back(static_cast<std::uint32_t>(k));
        return v;
    };
    struct Case {
        int audio, synths, inserts;  // inserts on each audio track
        std::vector<std::uint32_t> from;
    };
    // Worked out for some rows: 1000 audio tracks in 32 chunks need 32 tracks each, the last chunk
    // starting at 992 with the remaining 8. An audio track with one insert counts 3, so three
    // tracks reach the eight a chunk needs, and eight tracks are cut at 0, 3 and 6.
    const Case cases[] = {
        {0, 0, 0, {0}},
        {15, 0, 0, {0}},
        {16, 0, 0, {0, 8}},
        {32, 0, 0, steps(24, 8)},
        {128, 0, 0, steps(112, 16)},
        {1000, 0, 0, steps(992, 32)},
        {2, 1, 0, {0, 1}},
        {0, 4, 0, steps(3, 1)},
        {0, 32, 0, steps(31, 1)},
        {8, 0, 1, {0, 3, 6}},
    };
    for (const Case& c : cases) {
        model::Project p = model::Project::empty(48000);
        // The synths are made first and so have the lowest indices. In the row with two audio
        // tracks and one synth, the synth is track 0 and the audio tracks share the chunk from 1.
        for (int i = 0; i < c.synths; ++i) p.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        for (int i = 0; i < c.audio; ++i) {
            const std::uint64_t t = p.add_track();
            for (int k = 0; k < c.inserts; ++k) {
                insert::Insert ins;
                ins.id = p.take_id();
                p.track(t)->ch.inserts.push_back(ins);
            }
        }
        EXPECT_EQ(engine::plan(p).chunk_from, c.from) << c.audio << " audio, " << c.synths << " synths";
    }
}

// In a song cut into chunks, the tracks that feed the same sums (buses,
// master, hardware outputs, whatever the order of their sends) sit side by
// side after the key sources, each group where its first track was; a song
// whose tracks so grouped would make one chunk keeps the project's order.
TEST(PlanLookups, TracksFeedingTheSameSumsSitTogether) {
    // Per track: what it feeds, as "a" (bus 0 by send), "b" (bus 1 by
    // send), "A" (routed to bus 0 instead of the master), "h" / "H" (a mono
    // or stereo send to hardware output 0), "k" (it keys track 0's
    // compressor) and "s" (it plays a synth).
    struct Case {
        std::vector<std::string> tracks;
        std::vector<std::uint32_t> order;
    };
    // Repeats the pattern until there are n tracks. It may stop in the middle of the pattern when
    // n is not a multiple of its length, as with two kinds over 15 tracks.
    auto repeat = [](std::vector<std::string> v, std::size_t n) {
        std::vector<std::string> out;
        while (out.size() < n) out.push_back(v[out.size() % v.size()]);
        return out;
    };
    // Appends the numbers from `from` up to but not including `to` to the given head, so nested
    // calls write down one group after another.
    auto indices = [](std::vector<std::uint32_t> head, std::uint32_t from, std::uint32_t to, std::uint32_t step) {
        for (std::uint32_t i = from; i < to; i += step) head.push_back(i);
        return head;
    };
    const Case cases[] = {
        // One chunk: the project's order.
        {repeat({"a", "b"}, 15), indices({}, 0, 15, 1)},
        // Two chunks as the project has them, one once grouped (the synth
        // last): the project's order.
        {{"a", "s", "a"}, {0, 1, 2}},
        // Still two chunks once grouped: grouped.
        {{"a", "s", "a", "s"}, {0, 2, 1, 3}},
        // Two groups taking turns: the even tracks, then the odd.
        {repeat({"a", "b"}, 16), indices(indices({}, 0, 16, 2), 1, 16, 2)},
        // The same buses sent to in either order are one group; routing to
        // a bus is not sending to it and the master.
        {repeat({"ab", "ba", "A", "b"}, 16), {0, 1, 4, 5, 8, 9, 12, 13, 2, 6, 10, 14, 3, 7, 11, 15}},
        // A mono and a stereo hardware send are sums of their own.
        {repeat({"h", "H", ""}, 18), indices(indices(indices({}, 0, 18, 3), 1, 18, 3), 2, 18, 3)},
        // The key source first, then the groups in the order of their first tracks.
        {[&] {
             auto v = repeat({"b", "a"}, 20);
             // Track 7 would otherwise sit among the odd tracks that send to bus 0. As a key
             // source it leaves that group and goes first, and the rest of the group closes up
             // from 5 to 9.
             v[7] = "ak";
             return v;
         }(),
         {7, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 1, 3, 5, 9, 11, 13, 15, 17, 19}},
    };
    for (const Case& c : cases) {
        Fixture f(c.tracks.size(), 2);
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            // The letters add up, so "ab" makes two sends in that order and "ak" a send and a key.
            for (const char k : c.tracks[i]) {
                if (k == 'a' || k == 'b') Fixture::send(f.tch(i), f.b[k == 'a' ? 0 : 1]);
                if (k == 'A') f.route_track(i, 0);
                if (k == 'h' || k == 'H') Fixture::send(f.tch(i), 0, model::HwOut{0, k == 'H'});
                // The letter k must not stand on track 0 itself, because a compressor keyed from
                // its own track gets no slot and the track would not count as a source.
                if (k == 'k') f.tch(0).comp.sidechain = f.t[i];
                if (k == 's') f.p.tracks[i].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
            }
        }
        const auto pl = f.plan();
        EXPECT_EQ(pl.track_order, c.order) << c.tracks.size() << " tracks, the first " << c.tracks[0];
        // A grouped order still cuts into chunks.
        const bool as_made = c.order == indices({}, 0, static_cast<std::uint32_t>(c.tracks.size()), 1);
        if (!as_made) {
            EXPECT_GE(pl.chunk_from.size(), 2u) << c.tracks.size() << " tracks, the first " << c.tracks[0];
        }
    }
}
