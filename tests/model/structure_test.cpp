// Structure operations of the project: tracks, buses, sources, routing,
// folders and group automation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrange/stretch.hpp"
#include "model/model.hpp"

namespace {

using model::Colour;
using model::DestBus;
using model::DestMaster;
using model::Node;
using model::NodeBus;
using model::NodeMaster;
using model::NodeTrack;
using model::Project;

constexpr Colour kPalette0{0xE2, 0x52, 0x40};

instrument::Instrument make_instrument(const std::string& kind) {
    instrument::Instrument inst;
    inst.data.kind = kind;
    return inst;
}

std::vector<std::string> track_names(const Project& p) {
    std::vector<std::string> out;
    for (const auto& t : p.tracks) out.push_back(t.name);
    return out;
}

std::vector<std::uint64_t> track_ids(const Project& p) {
    std::vector<std::uint64_t> out;
    for (const auto& t : p.tracks) out.push_back(t.id);
    return out;
}

model::SendSlot send_to(std::uint64_t bus) { return {bus, -6.0f, false, true, std::nullopt}; }

// ------------------------------------------------------------ adding things

TEST(AddTrack, NumbersAndColoursContinuePastThePalette) {
    auto p = Project::empty(48000);
    for (int i = 0; i < 12; ++i) p.add_track();
    EXPECT_EQ(p.tracks[10].name, "Audio 11");
    EXPECT_EQ(p.tracks[10].color, (Colour{0x40, 0xA0, 0xDE}));  // (5 x 10) mod 11 = 6
    EXPECT_EQ(p.tracks[11].name, "Audio 12");
    EXPECT_EQ(p.tracks[11].color, kPalette0);  // 55 mod 11 = 0: the cycle starts again
    EXPECT_EQ(p.next_id, 13u);
    for (const auto& t : p.tracks) {
        EXPECT_EQ(t.ch, model::Channel::defaults());
        EXPECT_TRUE(std::holds_alternative<DestMaster>(t.ch.output));
        EXPECT_FALSE(t.instrument || t.group || t.folder || t.parent || t.automates);
        EXPECT_TRUE(t.clips.empty());
    }
}

TEST(AddBus, NamesColoursAndSharedIdCounter) {
    auto p = Project::make(48000);  // ids 1..4 are the tracks
    const Colour expected[] = {{0x40, 0xA0, 0xDE}, {0xC4, 0x58, 0xD2}, {0xEC, 0x84, 0x34}};  // entries 6, 9, 1
    for (int i = 0; i < 3; ++i) {
        const auto id = p.add_bus();
        EXPECT_EQ(id, 5u + static_cast<unsigned>(i));
        EXPECT_EQ(p.buses.back().id, id);
        EXPECT_EQ(p.buses.back().name, "Bus " + std::to_string(i + 1));
        EXPECT_EQ(p.buses.back().color, expected[i]);
        EXPECT_EQ(p.buses.back().ch, model::Channel::defaults());
    }
    // A track added afterwards does not reuse a bus id.
    EXPECT_EQ(p.add_track(), 8u);
}

TEST(AddInstrumentTrack, NamedAfterTheInstrumentWithTheNewTrackCount) {
    json::Value gear = json::Value::object();
    json::Value one;
    one.kind = json::Value::Kind::Number;
    one.text = "1";
    gear.members.emplace_back("gear", one);
    instrument::Instrument tarn = make_instrument("Gear");
    tarn.data.settings = gear;

    struct Case {
        instrument::Instrument inst;
        std::string name;
    } cases[] = {
        {make_instrument("Ferrovox"), "Ferrovox 4"},
        {make_instrument("AudioUnit"), "Audio Unit 4"},
        {tarn, "Tarn Fell 2x 4"},
    };
    for (const auto& c : cases) {
        auto p = Project::make(48000);
        p.tracks.pop_back();  // three tracks
        const auto before = p.next_id;
        const auto id = p.add_instrument_track(c.inst);
        EXPECT_EQ(id, before);
        ASSERT_EQ(p.tracks.size(), 4u);
        const auto& t = p.tracks.back();
        EXPECT_EQ(t.id, id);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.color, (Colour{0x54, 0xB8, 0x68}));  // (5 x 3) mod 11 = 4
        ASSERT_TRUE(t.instrument);
        EXPECT_EQ(*t.instrument, c.inst);
    }
}

TEST(AddSource, RegistersTheAudioUnderANewId) {
    auto p = Project::empty(48000);
    auto audio = std::make_shared<const model::Audio>(model::Audio::make("Kick take", {{0.1f, 0.2f}}));
    // A stale cache entry under the id about to be handed out is replaced.
    p.decoded_audio[1] = std::make_shared<const model::Audio>(model::Audio::make("old", {}));

    const auto id = p.add_source("/rec/kick.wav", audio);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(p.next_id, 2u);
    ASSERT_EQ(p.sources.size(), 1u);
    EXPECT_EQ(p.sources[0], (model::Source{1, "/rec/kick.wav", "Kick take", std::nullopt}));
    EXPECT_EQ(p.decoded_audio.at(1), audio);

    // Without audio the source is still made, and no audio is filed under it.
    p.decoded_audio[2] = audio;
    const auto none = p.add_source("/rec/missing.wav", nullptr);
    EXPECT_EQ(none, 2u);
    EXPECT_EQ(p.sources[1].name, "");
    EXPECT_FALSE(p.decoded_audio.contains(2));
}

TEST(ClipAudio, StretchedRenderFirstThenDecodedAudio) {
    auto p = Project::empty(48000);
    auto decoded = std::make_shared<const model::Audio>(model::Audio::make("a", {{0.0f}}));
    auto stretched = std::make_shared<const model::Audio>(model::Audio::make("s", {{0.0f}}));
    const auto src = p.add_source("/a.wav", decoded);

    model::Clip clip;
    clip.source = src;
    EXPECT_EQ(p.clip_audio(clip), decoded);

    clip.stretch = 96.0;
    EXPECT_EQ(p.clip_audio(clip), decoded);  // no render under its key yet
    const auto key = stretch::key(p, clip);
    ASSERT_TRUE(key);
    p.stretched_audio[*key] = stretched;
    EXPECT_EQ(p.clip_audio(clip), stretched);

    clip.source = 999;
    clip.stretch.reset();
    EXPECT_EQ(p.clip_audio(clip), nullptr);
}

// ------------------------------------------------------------ nodes

TEST(Nodes, ChannelAndNameOfEachKind) {
    auto p = Project::make(48000);
    const auto bus = p.add_bus();
    p.tracks[1].name = "Guitar";

    struct Case {
        Node node;
        model::Channel* channel;
        std::string name;
    } cases[] = {
        {NodeTrack{p.tracks[1].id}, &p.tracks[1].ch, "Guitar"},
        {NodeBus{bus}, &p.buses[0].ch, "Bus 1"},
        {NodeMaster{}, &p.master, "Master"},
        {NodeTrack{999}, nullptr, ""},
        {NodeBus{p.tracks[0].id}, nullptr, ""},  // a track id does not name a bus
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.channel_mut(c.node), c.channel);
        EXPECT_EQ(p.node_name(c.node), c.name);
    }
}

TEST(WouldCycle, FollowsOutputsAndSends) {
    auto p = Project::empty(48000);
    const auto track = p.add_track();
    const auto a = p.add_bus();
    const auto b = p.add_bus();
    const auto c = p.add_bus();
    const auto d = p.add_bus();
    const auto e = p.add_bus();
    const auto f = p.add_bus();
    const auto g = p.add_bus();
    auto& buses = p.buses;
    buses[0].ch.sends.push_back(send_to(b));  // a -> b (send)
    buses[1].ch.output = DestBus{c};          // b -> c (output)
    auto off = send_to(a);
    off.on = false;
    buses[3].ch.sends.push_back(off);         // d -> a (switched off, still a route)
    buses[4].ch.output = DestBus{d};          // e -> d
    // A loop that is already there among other buses.
    buses[5].ch.output = DestBus{g};          // f -> g
    buses[6].ch.sends.push_back(send_to(f));  // g -> f

    struct Case {
        Node from;
        std::uint64_t into;
        bool cycle;
    } cases[] = {
        {NodeBus{a}, a, true},       // into itself
        {NodeBus{b}, a, true},       // a already sends to b
        {NodeBus{c}, a, true},       // a -> b -> c
        {NodeBus{a}, b, false},
        {NodeBus{a}, c, false},
        {NodeBus{a}, d, true},       // d feeds a through a send that is off
        {NodeBus{c}, e, true},       // e -> d -> a -> b -> c
        {NodeBus{a}, f, false},      // the search ends although f and g feed each other
        {NodeBus{c}, 999, false},    // no such bus
        {NodeTrack{track}, a, false},
        {NodeMaster{}, a, false},
    };
    for (const auto& k : cases) EXPECT_EQ(p.would_cycle(k.from, k.into), k.cycle);
}

// ------------------------------------------------------------ folders

// Track list with nesting given as (name, index of parent or -1, folder).
Project nested(const std::vector<std::tuple<std::string, int, bool>>& layout) {
    auto p = Project::empty(48000);
    for (const auto& [name, parent, folder] : layout) {
        p.add_track();
        auto& t = p.tracks.back();
        t.name = name;
        if (parent >= 0) t.parent = p.tracks[static_cast<std::size_t>(parent)].id;
        if (folder) t.folder = model::Folder{};
    }
    return p;
}

TEST(TrackBlock, SpansEverythingNestedUnderAFolder) {
    // 0 A{ 1 B{ 2 C{ 3 D } } 4 E } 5 F, 6 G{ } (last track)
    auto p = nested({{"A", -1, true},
                     {"B", 0, true},
                     {"C", 1, true},
                     {"D", 2, false},
                     {"E", 0, false},
                     {"F", -1, false},
                     {"G", -1, true}});
    using R = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(p.track_block(0), (R{0, 5}));
    EXPECT_EQ(p.track_block(1), (R{1, 4}));
    EXPECT_EQ(p.track_block(2), (R{2, 4}));
    EXPECT_EQ(p.track_block(3), (R{3, 4}));  // not a folder
    EXPECT_EQ(p.track_block(5), (R{5, 6}));
    EXPECT_EQ(p.track_block(6), (R{6, 7}));  // a folder that is the last track
    EXPECT_EQ(p.track_block(7), (R{7, 7}));  // no such index: an empty block
}

TEST(TrackBlock, StopsAtBrokenOrEndlessParentChains) {
    auto p = nested({{"A", -1, true}, {"x", 0, false}, {"orphan", -1, false}, {"y", 0, false}});
    p.tracks[2].parent = 999;  // names no track
    EXPECT_EQ(p.track_block(0), (std::pair<std::size_t, std::size_t>{0, 2}));

    // Two tracks that name each other as parent: the search gives up.
    auto q = nested({{"A", -1, true}, {"loop1", -1, false}, {"loop2", -1, false}});
    q.tracks[1].parent = q.tracks[2].id;
    q.tracks[2].parent = q.tracks[1].id;
    EXPECT_EQ(q.track_block(0), (std::pair<std::size_t, std::size_t>{0, 1}));
}

TEST(MakeFolder, GathersTheListedTracksAtTheFirstOnesPlace) {
    auto p = Project::make(48000);  // Audio 1..4, ids 1..4
    p.add_track();                  // Audio 5, id 5
    const Colour first_colour = p.tracks[1].color;
    const auto next = p.next_id;

    // Reverse order and repetitions do not matter; 42 names no track.
    const auto id = p.make_folder({4, 42, 2, 4}, "Drums", false);
    EXPECT_EQ(id, next);
    EXPECT_EQ(p.next_id, next + 1);
    EXPECT_TRUE(p.buses.empty());
    EXPECT_EQ(track_names(p), (std::vector<std::string>{"Audio 1", "Drums", "Audio 2", "Audio 4", "Audio 3", "Audio 5"}));
    const auto& f = p.tracks[1];
    EXPECT_EQ(f.id, id);
    EXPECT_EQ(f.color, first_colour);
    EXPECT_FALSE(f.parent);
    EXPECT_EQ(f.height, 44.0f);
    EXPECT_EQ(f.folder, (model::Folder{true, std::nullopt, false}));
    EXPECT_EQ(p.tracks[2].parent, id);
    EXPECT_EQ(p.tracks[3].parent, id);
    EXPECT_FALSE(p.tracks[4].parent);
    EXPECT_EQ(p.track_block(1), (std::pair<std::size_t, std::size_t>{1, 4}));
}

TEST(MakeFolder, SummingMakesABusNamedLikeTheFolder) {
    auto p = Project::make(48000);
    const auto other = p.add_bus();
    p.tracks[2].ch.output = DestBus{other};

    const auto id = p.make_folder({2, 3}, "Strings", true);
    ASSERT_EQ(p.buses.size(), 2u);
    const auto& bus = p.buses.back();
    EXPECT_EQ(bus.id, id + 1);
    EXPECT_EQ(bus.name, "Strings");
    EXPECT_EQ(p.next_id, id + 2);

    const auto& f = *p.track(id);
    EXPECT_EQ(f.height, 56.0f);
    EXPECT_EQ(f.folder->bus, bus.id);
    EXPECT_EQ(p.track(2)->ch.output, model::Dest{DestBus{bus.id}});  // was the master
    EXPECT_EQ(p.track(3)->ch.output, model::Dest{DestBus{other}});   // keeps its bus
    EXPECT_EQ(p.track(1)->ch.output, model::Dest{DestMaster{}});     // not a member
}

TEST(MakeFolder, WithoutMembersAnEmptyFolderGoesToTheEnd) {
    auto p = Project::make(48000);
    p.tracks[0].color = {1, 2, 3};
    const auto id = p.make_folder({77, 78}, "Empty", false);
    ASSERT_EQ(p.tracks.size(), 5u);
    EXPECT_EQ(p.tracks.back().id, id);
    EXPECT_EQ(p.tracks.back().color, kPalette0);
    EXPECT_FALSE(p.tracks.back().parent);
}

TEST(MakeFolder, InsideAFolderTakesTheFirstMembersParent) {
    // 0 Outer{ 1 a 2 b } 3 c
    auto p = nested({{"Outer", -1, true}, {"a", 0, false}, {"b", 0, false}, {"c", -1, false}});
    const auto outer = p.tracks[0].id;
    const auto id = p.make_folder({p.tracks[2].id, p.tracks[3].id}, "Inner", false);
    EXPECT_EQ(track_names(p), (std::vector<std::string>{"Outer", "a", "Inner", "b", "c"}));
    EXPECT_EQ(p.track(id)->parent, outer);
    EXPECT_EQ(p.track_block(0), (std::pair<std::size_t, std::size_t>{0, 5}));
    EXPECT_EQ(p.track_block(2), (std::pair<std::size_t, std::size_t>{2, 5}));
}

TEST(MakeFolder, AListedFolderKeepsItsNestedTracksWithIt) {
    // 0 F{ 1 x 2 y } 3 t 4 u
    auto p = nested({{"F", -1, true}, {"x", 0, false}, {"y", 0, false}, {"t", -1, false}, {"u", -1, false}});
    const auto f = p.tracks[0].id;
    const auto y = p.tracks[2].id;
    // y is listed too, but it sits inside F, which moves as a whole.
    const auto id = p.make_folder({f, y, p.tracks[4].id}, "All", true);
    EXPECT_EQ(track_names(p), (std::vector<std::string>{"All", "F", "x", "y", "u", "t"}));
    EXPECT_EQ(p.track(f)->parent, id);
    EXPECT_EQ(p.track(y)->parent, f);
    EXPECT_EQ(p.tracks[2].parent, f);
    EXPECT_EQ(p.track_block(0), (std::pair<std::size_t, std::size_t>{0, 5}));
    EXPECT_EQ(p.track_block(1), (std::pair<std::size_t, std::size_t>{1, 4}));
    // Everything inside the summing folder that played to the master now plays to its bus.
    const model::Dest to_bus = DestBus{p.track(id)->folder->bus.value()};
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(p.tracks[i].ch.output, to_bus) << p.tracks[i].name;
    EXPECT_EQ(p.tracks[5].ch.output, model::Dest{DestMaster{}});
}

TEST(RemoveFolder, MembersMoveUpOneLevel) {
    // 0 Outer{ 1 Inner{ 2 a 3 b } 4 c }
    auto p = nested({{"Outer", -1, true}, {"Inner", 0, true}, {"a", 1, false}, {"b", 1, false}, {"c", 0, false}});
    const auto outer = p.tracks[0].id;
    p.remove_folder(p.tracks[1].id);
    EXPECT_EQ(track_names(p), (std::vector<std::string>{"Outer", "a", "b", "c"}));
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(p.tracks[i].parent, outer);

    // Unknown ids and tracks that are not folders are left alone.
    const auto before = track_ids(p);
    p.remove_folder(999);
    p.remove_folder(p.tracks[1].id);
    EXPECT_EQ(track_ids(p), before);
}

TEST(RemoveFolder, ASummingFoldersBusGoesWithIt) {
    auto p = Project::make(48000);
    const auto id = p.make_folder({1, 2}, "Keys", true);
    const auto bus = p.track(id)->folder->bus.value();
    p.add_track();
    p.tracks.back().automates = NodeBus{bus};  // the bus's automation track

    p.remove_folder(id);
    EXPECT_TRUE(p.buses.empty());
    EXPECT_EQ(track_ids(p), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    for (const auto& t : p.tracks) {
        EXPECT_FALSE(t.parent);
        EXPECT_EQ(t.ch.output, model::Dest{DestMaster{}});
    }
}

TEST(RemoveBus, LeavesNothingPointingAtTheBus) {
    auto p = Project::make(48000);
    const auto gone = p.add_bus();
    const auto kept = p.add_bus();
    auto& t = p.tracks[0];
    t.ch.output = DestBus{gone};
    t.ch.sends = {send_to(kept), send_to(gone), send_to(kept)};
    t.ch.sends[2].level_db = -3.0f;
    auto hw = send_to(gone);
    hw.hw = model::HwOut{2, true};
    t.ch.sends.push_back(hw);
    p.buses[1].ch.output = DestBus{gone};
    p.buses[1].ch.sends = {send_to(gone)};
    p.tracks[1].folder = model::Folder{true, gone, false};
    p.add_track();
    p.tracks.back().automates = NodeBus{gone};
    const auto other_auto = p.add_track();
    p.tracks.back().automates = NodeBus{kept};

    p.remove_bus(gone);

    ASSERT_EQ(p.buses.size(), 1u);
    EXPECT_EQ(p.buses[0].id, kept);
    EXPECT_EQ(p.buses[0].ch.output, model::Dest{DestMaster{}});
    EXPECT_TRUE(p.buses[0].ch.sends.empty());
    const auto& a = p.tracks[0];
    EXPECT_EQ(a.ch.output, model::Dest{DestMaster{}});
    // Only the bus send to the removed bus goes; the others keep their order.
    ASSERT_EQ(a.ch.sends.size(), 3u);
    EXPECT_EQ(a.ch.sends[0].bus, kept);
    EXPECT_EQ(a.ch.sends[1].bus, kept);
    EXPECT_EQ(a.ch.sends[1].level_db, -3.0f);
    // The hardware send keeps its output but no longer names the bus.
    EXPECT_EQ(a.ch.sends[2].hw, (model::HwOut{2, true}));
    EXPECT_EQ(a.ch.sends[2].bus, 0u);
    // The folder stops summing; the bus's automation track goes, the other stays.
    EXPECT_EQ(p.tracks[1].folder->bus, std::nullopt);
    EXPECT_EQ(track_ids(p), (std::vector<std::uint64_t>{1, 2, 3, 4, other_auto}));
    // The id is not handed out again.
    EXPECT_GT(p.add_bus(), other_auto);
}

// ------------------------------------------------------------ group automation

automation::Lane lane(std::uint64_t id, automation::Target target, std::vector<std::int64_t> times) {
    automation::Lane l;
    l.id = id;
    l.target = target;
    for (auto t : times) l.points.push_back({t, 0.5f, 0.0f});
    return l;
}

// Tracks 0 (Ferrovox, the one edited), 1 (Ferrovox) and 2 (Plyra) in group
// "G"; track 3 (Ferrovox) is in no group.
Project grouped() {
    Project p = Project::empty(48000);
    for (const char* kind : {"Ferrovox", "Ferrovox", "Plyra", "Ferrovox"}) p.add_instrument_track(make_instrument(kind));
    model::Group g;
    g.id = p.take_id();
    g.name = "G";
    p.groups.push_back(g);
    for (std::size_t i = 0; i < 3; ++i) p.tracks[i].group = g.id;
    return p;
}

struct GroupFixture : ::testing::Test {
    Project p = grouped();

    // Edits track 0's lanes and mirrors the edit.
    void edit(std::vector<automation::Lane> lanes) {
        const auto old = p.tracks[0].auto_;
        p.tracks[0].auto_ = std::move(lanes);
        p.sync_group_automation(0, old);
    }
    const automation::Lane* find(std::size_t track, const automation::Target& t) const {
        for (const auto& l : p.tracks[track].auto_)
            if (l.target == t) return &l;
        return nullptr;
    }
};

TEST_F(GroupFixture, ChannelLanesReachEveryMember) {
    p.tracks[0].auto_open = true;
    const auto next = p.next_id;
    edit({lane(100, automation::Volume{}, {0, 48000})});

    for (std::size_t m : {1u, 2u}) {
        const auto* l = find(m, automation::Volume{});
        ASSERT_TRUE(l) << m;
        EXPECT_EQ(l->points, p.tracks[0].auto_[0].points);
        EXPECT_TRUE(p.tracks[m].auto_open);
    }
    // Each copy has an id of its own.
    EXPECT_NE(find(1, automation::Volume{})->id, find(2, automation::Volume{})->id);
    EXPECT_EQ(p.next_id, next + 2);
    EXPECT_TRUE(p.tracks[3].auto_.empty());
    EXPECT_FALSE(p.tracks[3].auto_open);
}

TEST_F(GroupFixture, AnExistingLaneTakesTheEditButKeepsItsIdentity) {
    params::Info info{7, "Level", 0.0f, 1.0f, false, false};
    auto existing = lane(500, automation::Send{1}, {10});
    existing.info = info;
    p.tracks[1].auto_ = {lane(501, automation::Send{0}, {20}), existing};

    auto edited = lane(100, automation::Send{1}, {0, 96000});
    edited.on = false;
    edit({edited});

    const auto& lanes = p.tracks[1].auto_;
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].points, lane(0, automation::Send{0}, {20}).points);  // another send: untouched
    EXPECT_EQ(lanes[1].id, 500u);
    EXPECT_EQ(lanes[1].info, info);
    EXPECT_EQ(lanes[1].points, edited.points);
    EXPECT_FALSE(lanes[1].on);
}

TEST_F(GroupFixture, OnlyEditedLanesAreCopied) {
    const auto pan = lane(100, automation::Pan{}, {0});
    p.tracks[0].auto_ = {pan};
    p.tracks[1].auto_ = {lane(300, automation::Pan{}, {777})};
    // The pan lane is unchanged, the width lane is new.
    edit({pan, lane(101, automation::Width{}, {5})});
    EXPECT_EQ(find(1, automation::Pan{})->points[0].t, 777);
    EXPECT_TRUE(find(1, automation::Width{}));
    EXPECT_FALSE(find(2, automation::Pan{}));
}

TEST_F(GroupFixture, InstrumentLanesReachOnlyTheSameInstrument) {
    edit({lane(100, automation::Inst{12}, {0}), lane(101, automation::SynthCutoff{}, {0}),
          lane(102, automation::Fx{{55, 3}}, {0})});
    EXPECT_TRUE(find(1, automation::Inst{12}));
    EXPECT_TRUE(find(1, automation::SynthCutoff{}));
    EXPECT_FALSE(find(2, automation::Inst{12}));
    EXPECT_FALSE(find(2, automation::SynthCutoff{}));
    // Insert lanes belong to one track's inserts: never copied.
    EXPECT_FALSE(find(1, automation::Fx{{55, 3}}));
}

TEST_F(GroupFixture, DeletingALaneDeletesWhatTheEditWouldHaveReached) {
    p.tracks[0].auto_ = {lane(100, automation::Volume{}, {0}), lane(101, automation::Inst{12}, {0}),
                         lane(102, automation::Fx{{55, 3}}, {0})};
    p.tracks[1].auto_ = {lane(200, automation::Volume{}, {0}), lane(201, automation::Inst{12}, {0}),
                         lane(202, automation::Fx{{55, 3}}, {0})};
    // The Plyra's own lane for its parameter 12 is another instrument's parameter.
    p.tracks[2].auto_ = {lane(300, automation::Volume{}, {0}), lane(301, automation::Inst{12}, {0})};
    p.tracks[3].auto_ = {lane(400, automation::Volume{}, {0})};

    edit({});

    EXPECT_TRUE(p.tracks[0].auto_.empty());
    ASSERT_EQ(p.tracks[1].auto_.size(), 1u);
    EXPECT_EQ(p.tracks[1].auto_[0].id, 202u);  // insert lanes are the member's own
    ASSERT_EQ(p.tracks[2].auto_.size(), 1u);
    EXPECT_EQ(p.tracks[2].auto_[0].id, 301u);
    EXPECT_EQ(p.tracks[3].auto_.size(), 1u);  // not in the group
}

TEST_F(GroupFixture, NothingHappensOutsideAnAutomationGroup) {
    const auto lanes = std::vector<automation::Lane>{lane(100, automation::Volume{}, {0})};
    struct Case {
        const char* what;
        std::function<void(Project&)> setup;
    } cases[] = {
        {"linking off", [&](Project& q) { q.groups[0].automation = false; }},
        {"no group", [](Project& q) { q.tracks[0].group.reset(); }},
        {"unknown group", [](Project& q) { q.tracks[0].group = 999; }},
    };
    for (const auto& c : cases) {
        p = grouped();
        c.setup(p);
        const auto before = p;
        p.tracks[0].auto_ = lanes;
        p.sync_group_automation(0, {});
        for (std::size_t i = 1; i < p.tracks.size(); ++i) EXPECT_EQ(p.tracks[i], before.tracks[i]) << c.what;
        EXPECT_EQ(p.next_id, before.next_id) << c.what;
    }
    // An index beyond the list changes nothing either.
    const auto before = p;
    p.sync_group_automation(99, {});
    EXPECT_TRUE(p.same_document(before));
}

}  // namespace
