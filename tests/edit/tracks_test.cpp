/*
 * Checks edits that act on whole tracks: grouping, folders with and without a summing bus,
 * deleting, duplicating, and automation tracks for buses. Most tests set up routing or settings
 * directly in the project, run one session command and then look at tracks by position, so the
 * order after each command matters as much as the content. Tracks, buses, folders and groups refer
 * to each other by id, and much of what is checked is that no id is left pointing at something
 * deleted. Where undo steps are counted, the setup is committed first.
 */
#include "au/au.hpp"
#include "autorec/catalogue.hpp"
#include "edit_fixture.hpp"
#include "instruments/kinds.hpp"

namespace {

using edfix::add;
using edfix::audio_clip;

// Lists the names in arranger order, so copies can be found by their place.
std::vector<std::string> names(const model::Project& p) {
    std::vector<std::string> out;
    for (const auto& t : p.tracks) out.push_back(t.name);
    return out;
}

TEST(Groups, GroupSelectedNamesColoursAndMoves) {
    auto s = edfix::session(4);
    const auto& t = s.project.tracks;
    s.sel_tracks = {t[0].id};
    s.group_selected();
    EXPECT_EQ(s.status, "Shift-click two or more track headers, then group them");
    s.sel_tracks = {t[0].id, t[1].id, t[2].id};
    edfix::round_trip(s, [&] { s.group_selected(); });
    EXPECT_EQ(s.status, "Grouped 3 tracks: their clips are now edited together");
    ASSERT_EQ(s.project.groups.size(), 1u);
    const auto& g = s.project.groups[0];
    EXPECT_EQ(g.name, "Group 1");
    EXPECT_EQ(g.color, (model::Colour{0xE6, 0xBE, 0x3C}));
    // Arming is the one setting a new group leaves unlinked here; all those in the next check are
    // linked.
    EXPECT_FALSE(g.arm);
    EXPECT_TRUE(g.edit && g.volume && g.mute_solo && g.solo && g.pan && g.automation);
    // Track 2 moves to a new group; Group 1 keeps its others.
    s.sel_tracks = {t[2].id, t[3].id};
    s.group_selected();
    EXPECT_EQ(s.project.groups[1].color, (model::Colour{0x40, 0xA0, 0xDE}));
    EXPECT_EQ(t[2].group, s.project.groups[1].id);
    EXPECT_EQ(t[0].group, s.project.groups[0].id);
    s.new_group({});
    // An id that belongs to no track is accepted and does not stop the group from being made. This
    // fourth group has the colour of the first again.
    const auto fourth = s.new_group({t[3].id, 424242});
    EXPECT_EQ(s.project.group(fourth)->color, (model::Colour{0xE6, 0xBE, 0x3C}));
    EXPECT_EQ(s.group_window, fourth);
}

TEST(Groups, LinkedChanges) {
    auto s = edfix::session(3);
    auto& t = s.project.tracks;
    s.new_group({t[0].id, t[1].id});
    t[0].ch.volume_db = -58;
    t[1].ch.volume_db = 5;
    // The change is a function run on each linked channel, so every channel moves from its own
    // value: -58 becomes -55, while 5 + 3 is held at 6. The third track is outside the group and
    // stays at 0.
    auto step = [](float d) {
        return [d](model::Channel& c) { c.volume_db = std::clamp(c.volume_db + d, -60.0f, 6.0f); };
    };
    edfix::round_trip(s, [&] {
        s.set_linked(app::Target::Track, t[0].id, &model::Group::volume, step(3));
        s.commit();
    });
    EXPECT_EQ(t[0].ch.volume_db, -55);
    EXPECT_EQ(t[1].ch.volume_db, 6);
    EXPECT_EQ(t[2].ch.volume_db, 0);
    // With pan unlinked in the group, the same kind of call reaches just the track it names.
    s.project.groups[0].pan = false;
    s.set_linked(app::Target::Track, t[0].id, &model::Group::pan, [](model::Channel& c) { c.pan += 0.5f; });
    EXPECT_EQ(t[0].ch.pan, 0.5f);
    EXPECT_EQ(t[1].ch.pan, 0.0f);
    // Mute takes the same new state everywhere.
    t[1].ch.mute = true;
    s.set_linked(app::Target::Track, t[0].id, &model::Group::mute_solo, [](model::Channel& c) { c.mute = true; });
    EXPECT_TRUE(t[0].ch.mute && t[1].ch.mute);
    // A bus target changes that bus alone.
    const auto bus = s.project.add_bus();
    s.project.bus(bus)->ch.pan = 0.7f;
    s.set_linked(app::Target::Bus, bus, &model::Group::pan, [](model::Channel& c) { c.pan = 0; });
    EXPECT_EQ(s.project.bus(bus)->ch.pan, 0.0f);
    // Group mates come back as positions in the track list, without the track asked about.
    EXPECT_EQ(app::group_mates(t, s.project.groups[0].id, t[0].id), (std::vector<std::size_t>{1}));
}

TEST(Folders, SummingOnAndOff) {
    auto s = edfix::session(3);
    const auto other = s.project.add_bus();
    // The folder takes index 0 and its members 1 and 2. Turning summing on sends the first member
    // to the new bus but leaves the second on the bus chosen for it; turning it off sends the
    // first back to the master.
    const auto folder = s.project.make_folder({s.project.tracks[0].id, s.project.tracks[1].id}, "Drums", false);
    s.project.tracks[2].ch.output = model::DestBus{other};  // index 2 is still the second member
    edfix::round_trip(s, [&] { s.set_folder_summing(folder, true); });
    const auto* f = s.project.track(folder);
    ASSERT_TRUE(f->folder->bus);
    // The id is copied out because the folder no longer holds it once summing is off, and the test
    // still has to show that the bus is gone.
    const auto bus = *f->folder->bus;
    EXPECT_EQ(s.project.bus(bus)->name, "Drums");
    EXPECT_GE(f->height, 56.0f);
    EXPECT_EQ(s.project.tracks[1].ch.output, model::Dest(model::DestBus{bus}));
    EXPECT_EQ(s.project.tracks[2].ch.output, model::Dest(model::DestBus{other}));
    edfix::round_trip(s, [&] { s.set_folder_summing(folder, false); });
    EXPECT_FALSE(s.project.bus(bus));
    EXPECT_EQ(s.project.tracks[1].ch.output, model::Dest(model::DestMaster{}));
    EXPECT_FALSE(s.project.track(folder)->folder->bus);
}

TEST(Folders, DeleteAloneOrWithEverythingInside) {
    auto s = edfix::session(4);
    const auto ids = std::vector<std::uint64_t>{s.project.tracks[0].id, s.project.tracks[1].id};
    const auto inner = s.project.make_folder(ids, "Inner", true);
    const auto outer = s.project.make_folder({inner, s.project.tracks.back().id}, "Outer", true);
    ASSERT_EQ(s.project.buses.size(), 2u);
    // A second session on the same project lets both ways of deleting start from the same nested
    // folders.
    app::Session copy(s.project);
    // One folder through delete_tracks: its members stay.
    edfix::round_trip(copy, [&] { copy.delete_tracks({inner}); });
    EXPECT_FALSE(copy.project.track(inner));
    EXPECT_TRUE(copy.project.track(ids[0]));
    // The member moves up to the enclosing folder instead of keeping the id of the deleted one.
    EXPECT_EQ(copy.project.track(ids[0])->parent, outer);
    // With everything inside, nested folders and their buses too.
    s.sel_track = ids[0];
    edfix::round_trip(s, [&] { s.delete_folder_and_tracks(outer); });
    EXPECT_EQ(s.project.tracks.size(), 1u);
    EXPECT_TRUE(s.project.buses.empty());
    EXPECT_EQ(s.sel_track, s.project.tracks[0].id);
}

// Deleting one track by itself keeps its group even when that leaves it empty, while deleting
// several removes empty groups. The second delete therefore clears both the new group and the one
// left empty before.
TEST(Tracks, DeletingTheLastMemberOfAGroup) {
    auto s = edfix::session(3);
    auto& t = s.project.tracks;
    s.new_group({t[0].id});
    s.delete_tracks({t[0].id});
    EXPECT_EQ(s.project.groups.size(), 1u) << "a single delete keeps the empty group";
    s.new_group({t[0].id});
    edfix::round_trip(s, [&] { s.delete_tracks({t[0].id, t[1].id}); });
    EXPECT_EQ(s.status, "Deleted 2 tracks");
    EXPECT_TRUE(s.project.groups.empty());
}

TEST(Tracks, DuplicatePlacesCopiesAndRepairsRouting) {
    auto s = edfix::session(5);
    auto& t = s.project.tracks;
    const auto gone = s.project.add_bus();
    t[1].ch.sends.push_back({gone, -6, false, true, std::nullopt});
    t[1].ch.sends.push_back({gone, -6, false, true, model::HwOut{2, false}});
    t[1].ch.output = model::DestBus{gone};
    s.project.remove_bus(gone);
    t[1].ch.sends.push_back({gone, -6, false, true, std::nullopt});  // a stale send left behind
    // Removing the bus is followed by putting references to it back by hand, so that duplicating
    // has something to repair. The copy must go to the master and keep just the send with a
    // hardware output, which does not depend on the bus.
    t[1].ch.output = model::DestBus{gone};
    add(s, 1, audio_clip(s.project, 0, 100));
    const auto folder = s.project.make_folder({t[1].id, t[3].id}, "F", false);
    (void)folder;
    // Tracks 2 and 4 of one folder (positions after the folder track).
    const auto a = s.project.tracks[2].id, b = s.project.tracks[3].id;
    // The ids are passed in reverse, yet the copies follow arranger order. As both tracks share a
    // folder, the copies stand together after the second: originals at 2 and 3, copies at 4 and 5.
    edfix::round_trip(s, [&] { s.duplicate_tracks({b, a}, true); });
    EXPECT_EQ(s.status, "Duplicated 2 tracks");
    const auto n = names(s.project);
    EXPECT_EQ(n[4], n[2] + " copy");
    EXPECT_EQ(n[5], n[3] + " copy");
    const auto& copy = s.project.tracks[4];
    EXPECT_EQ(copy.ch.output, model::Dest(model::DestMaster{}));
    ASSERT_EQ(copy.ch.sends.size(), 1u);
    EXPECT_TRUE(copy.ch.sends[0].hw);
    EXPECT_EQ(copy.clips.size(), 1u);
    EXPECT_EQ(s.sel_tracks, (std::set<std::uint64_t>{copy.id, s.project.tracks[5].id}));
    // One inside and one outside the folder: each copy after its track.
    const auto in = s.project.tracks[2].id, out = s.project.tracks[0].id;
    // Here each copy follows its own track. The copy of track 0 lands at 1 and pushes the rest
    // down, so the folder moves to 2, its first member to 3, and that member's copy to 4.
    s.duplicate_tracks({in, out}, false);
    EXPECT_EQ(s.status, "Duplicated 2 tracks (without regions)");
    EXPECT_EQ(s.project.tracks[1].name, s.project.tracks[0].name + " copy");
    EXPECT_EQ(s.project.tracks[4].name, s.project.tracks[3].name + " copy");
    EXPECT_TRUE(s.project.tracks[4].clips.empty());
    s.duplicate_tracks({s.project.tracks[2].id}, true);
    EXPECT_EQ(s.status, "Folders are not duplicated (their tracks can be)");
    s.copy_tracks({s.project.tracks[2].id});
    EXPECT_EQ(s.status, "Folders are not copied (their tracks can be)");
}

// A copied plug-in must not share its instance id with the original. The record is tested in two
// forms, as an object with named members in the instrument and as a bare array in the insert, and
// the new ids must differ from 77 and from each other.
TEST(Tracks, CopiedPlugInsRunInstancesOfTheirOwn) {
    auto s = edfix::session(1);
    au::AuParams unit;
    unit.name = "Glow";
    unit.maker = "Acme";
    unit.uid = 77;
    instrument::Instrument inst;
    inst.data.kind = "AudioUnit";
    inst.data.settings = au::to_value(unit);
    s.project.tracks[0].instrument = inst;
    insert::Insert fx;
    fx.id = s.project.take_id();
    json::Value row;  // the array form keeps the id fourth
    row.kind = json::Value::Kind::Array;
    // Dropping the names and keeping the member order turns the object into the array form.
    for (const auto& [k, v] : au::to_value(unit).members) row.items.push_back(v);
    ASSERT_GT(row.items.size(), 3u);
    auto kept = insert::Fx::kept(fx_kinds::AudioUnit::name, row);
    ASSERT_TRUE(kept);
    fx.fx = *kept;
    s.project.tracks[0].ch.inserts.push_back(fx);
    ASSERT_TRUE(s.project.tracks[0].instrument->hosted());
    ASSERT_TRUE(s.project.tracks[0].ch.inserts[0].fx.hosted());
    // Reads the id from either form: by name in an object, at index 3 in an array. The size check
    // above keeps that index in range.
    auto uid_of = [](const json::Value& v) {
        const json::Value* u = v.kind == json::Value::Kind::Object ? v.find("uid") : &v.items[3];
        return u ? u->text : std::string{};
    };
    edfix::round_trip(s, [&] { s.duplicate_tracks({s.project.tracks[0].id}, true); });
    ASSERT_EQ(s.project.tracks.size(), 2u);
    const auto& orig = s.project.tracks[0];
    const auto& copy = s.project.tracks[1];
    EXPECT_EQ(uid_of(orig.instrument->data.settings), "77");
    EXPECT_EQ(uid_of(orig.ch.inserts[0].fx.kept_data()->settings), "77");
    const auto inst_uid = uid_of(copy.instrument->data.settings);
    const auto fx_uid = uid_of(copy.ch.inserts[0].fx.kept_data()->settings);
    EXPECT_NE(inst_uid, "77");
    EXPECT_NE(fx_uid, "77");
    EXPECT_NE(inst_uid, fx_uid) << "each copied plug-in gets its own instance";
    EXPECT_EQ(au::from_value(copy.instrument->data.settings)->name, "Glow") << "the rest of the record is kept";
}

TEST(Tracks, PadSendsToGoneBusesAreDropped) {
    auto s = edfix::session(1);
    const auto bus = s.project.add_bus();
    sampler::KitParams one_pad;
    one_pad.pads.resize(1);
    one_pad.pads[0].sends.push_back({bus, 0.0f, true});
    const instrument::Instrument kit = instrument::Instrument::of(one_pad);
    // The track gets its own copy, so kit still holds the send after the bus is removed and can
    // serve below as a track from before the removal.
    s.project.tracks[0].instrument = kit;
    EXPECT_EQ(instrument::pad_send_buses(kit), (std::vector<std::vector<std::uint64_t>>{{bus}}));
    s.project.remove_bus(bus);
    // The outer list has one entry per pad, so a pad that lost its sends appears as an empty inner
    // list.
    EXPECT_EQ(instrument::pad_send_buses(*s.project.tracks[0].instrument), (std::vector<std::vector<std::uint64_t>>{{}}));
    // A copy made while the bus is gone loses the send as well.
    model::Track with_kit;
    with_kit.instrument = kit;
    const auto copy = s.fresh_track(with_kit, false);
    EXPECT_EQ(instrument::pad_send_buses(*copy.instrument), (std::vector<std::vector<std::uint64_t>>{{}}));
}

TEST(Tracks, AutomationTrackMadeOnceAndKeptInStep) {
    auto s = edfix::session(1);
    const auto bus = s.project.add_bus();
    s.project.bus(bus)->ch.volume_db = -4;
    s.project.bus(bus)->ch.mute = true;
    s.project.bus(bus)->ch.sends.push_back({0, 0, false, true, model::HwOut{}});
    edfix::round_trip(s, [&] { s.show_automation_for(model::NodeBus{bus}); });
    EXPECT_EQ(s.status, "Automation for Bus 1 at the bottom of the arranger");
    ASSERT_EQ(s.project.tracks.size(), 2u);
    // The new track takes over the bus's volume but not its mute or its sends.
    const auto& at = s.project.tracks[1];
    EXPECT_EQ(at.name, "Bus 1");
    EXPECT_EQ(at.height, 40);
    EXPECT_EQ(at.ch.volume_db, -4);
    EXPECT_FALSE(at.ch.mute);
    EXPECT_TRUE(at.ch.sends.empty());
    ASSERT_EQ(at.auto_.size(), 1u) << "a new automation track comes with its first lane";
    EXPECT_TRUE(at.auto_open);
    const auto first = at.auto_[0].target;
    EXPECT_EQ(first, automation::choices(s.project, at).front().target);
    const auto shown = s.history.undo_list().size();
    s.show_automation_for(model::NodeBus{bus});
    EXPECT_EQ(s.project.tracks.size(), 2u);
    EXPECT_EQ(s.history.undo_list().size(), shown) << "asking again for a shown track changes nothing";
    // Hidden with its lane: shown again, the lane kept.
    s.project.tracks[1].auto_open = false;
    // Committing the hidden state makes showing the track again a change of its own to undo.
    s.commit();
    edfix::round_trip(s, [&] { s.show_automation_for(model::NodeBus{bus}); });
    EXPECT_TRUE(s.project.tracks[1].auto_open);
    EXPECT_EQ(s.project.tracks[1].auto_.size(), 1u);
    // Hidden with no lane left: shown with a first lane again.
    s.project.tracks[1].auto_.clear();
    s.project.tracks[1].auto_open = false;
    s.commit();
    edfix::round_trip(s, [&] { s.show_automation_for(model::NodeBus{bus}); });
    ASSERT_EQ(s.project.tracks[1].auto_.size(), 1u);
    EXPECT_EQ(s.project.tracks[1].auto_[0].target, first);
    EXPECT_EQ(s.project.tracks.size(), 2u);
}

// A new lane on an automation track looks for its first free setting on the
// node as it is now: a send the bus gained since the last lane is offered.
TEST(Tracks, AFreeLaneIsFoundOnTheAutomatedNodeAsItIsNow) {
    auto s = edfix::session(1);
    const auto bus = s.project.add_bus(), other = s.project.add_bus();
    s.commit();
    s.show_automation_for(model::NodeBus{bus});
    ASSERT_EQ(s.project.tracks.size(), 2u);
    const std::uint64_t id = s.project.tracks[1].id;
    s.add_first_free_lane(id);  // Pan
    s.add_first_free_lane(id);  // Width
    ASSERT_EQ(s.project.tracks[1].auto_.size(), 3u);
    EXPECT_EQ(s.project.tracks[1].auto_[2].target, automation::Target{automation::Width{}});
    model::SendSlot send;
    send.bus = other;
    send.on = true;
    // The send goes on the bus itself, not on the automation track's own channel, so it can be
    // offered just by looking at the bus afresh.
    s.project.bus(bus)->ch.sends.push_back(send);
    s.commit();
    const std::size_t steps = s.history.undo_list().size();
    s.add_first_free_lane(id);
    ASSERT_EQ(s.project.tracks[1].auto_.size(), 4u);
    EXPECT_EQ(s.project.tracks[1].auto_[3].target, automation::Target{automation::Send{0}}) << "the bus's new send, before the compressor";
    EXPECT_EQ(s.history.undo_list().size(), steps + 1);
}

}  // namespace
