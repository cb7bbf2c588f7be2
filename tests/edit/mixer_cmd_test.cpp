// The mixer's channel commands (fader and group links, pan, sends, output
// routing, the insert list) and the saved strip and effect-settings files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "edit/strip_files.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/codec.hpp"
#include "model/catalogue.hpp"
#include "edit_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// The index is turned into the track's id at once, so the node goes on naming the same track
// whatever its place in the list. The index must be in range.
model::Node track_node(const app::Session& s, std::size_t i) { return model::NodeTrack{s.project.tracks[i].id}; }

// The id comes from the project, so inserts made one after another differ and can be told apart
// after a move or a copy. The kind must be one that of_kind knows, because its result is
// dereferenced unchecked.
insert::Insert slot(app::Session& s, std::string_view kind) {
    return insert::Insert{s.project.take_id(), true, *insert::Fx::of_kind(kind), {}};
}

// Gives views and not copies, in list order, so a whole insert list can be compared with a row of
// names in one check.
std::vector<std::string_view> kinds(const model::Channel& ch) {
    std::vector<std::string_view> out;
    for (const auto& i : ch.inserts) out.push_back(i.fx.kind());
    return out;
}

}  // namespace

// A fader gesture of many frames is one undo step; a grouped track moves its
// partners by the same decibels, an off partner counting from -60, and the
// bottom stores off.
TEST(MixerCommands, FaderGestureAndGroupLink) {
    app::Session s = edfix::session(3);
    const std::uint64_t g = s.new_group({s.project.tracks[0].id, s.project.tracks[1].id});
    // -120 is the stored value for off. The partner starts there to show where a relative move
    // counts from when there is no real level to add to.
    s.project.tracks[1].ch.volume_db = -120.0f;
    s.project.tracks[2].ch.volume_db = -10.0f;
    edfix::round_trip(s, [&] {
        // The first call takes the partner from -60 to -63, which is below the bottom, so it stays
        // off. The second raises the fader from -3 to 3, and the same 6 dB bring the partner from
        // -60 to -54.
        s.set_volume_live(track_node(s, 0), -3.0f);
        s.set_volume_live(track_node(s, 0), 3.0f);
        s.end_value_gesture();
    });
    EXPECT_FLOAT_EQ(s.project.tracks[0].ch.volume_db, 3.0f);
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.volume_db, -54.0f) << "off counts from -60: down 3 stays off, up 6 is -54";
    s.project.tracks[1].ch.volume_db = -20.0f;
    s.set_volume_live(track_node(s, 0), 0.0f);  // -3
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.volume_db, -23.0f);
    EXPECT_FLOAT_EQ(s.project.tracks[2].ch.volume_db, -10.0f) << "not in the group";
    // This is just above -60, yet it is stored as off. The partner goes down by about 60 dB as
    // well, from -23 to below the bottom, and is stored as off too.
    s.set_volume_live(track_node(s, 0), -59.95f);
    EXPECT_FLOAT_EQ(s.project.tracks[0].ch.volume_db, -120.0f);
    s.end_value_gesture();
    // the link off: partners stay
    s.project.group(g)->volume = false;
    s.set_volume_live(track_node(s, 0), 0.0f);
    s.end_value_gesture();
    EXPECT_FLOAT_EQ(s.project.tracks[0].ch.volume_db, 0.0f);
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.volume_db, -120.0f);
}

TEST(MixerCommands, PanWidthMuteSoloPhase) {
    app::Session s = edfix::session(2);
    s.new_group({s.project.tracks[0].id, s.project.tracks[1].id});
    // The two tracks start apart, so the check can tell a shared change from a shared value: a
    // move of -0.5 brings 0.8 to 0.3, whereas copying the value would give -0.5.
    s.project.tracks[1].ch.pan = 0.8f;
    edfix::round_trip(s, [&] {
        s.set_pan_live(track_node(s, 0), -0.5f);
        s.end_value_gesture();
    });
    EXPECT_FLOAT_EQ(s.project.tracks[0].ch.pan, -0.5f);
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.pan, 0.3f) << "the partner moves by the same change";
    // Far outside the range, and held at -1, the left end.
    s.set_pan_live(track_node(s, 0), -5.0f);
    EXPECT_FLOAT_EQ(s.project.tracks[0].ch.pan, -1.0f);
    s.end_value_gesture();
    edfix::round_trip(s, [&] {
        // Width is held as well, here at 2, and the command takes the master as it takes a track.
        s.set_width_live(model::NodeMaster{}, 3.0f);
        s.end_value_gesture();
    });
    EXPECT_FLOAT_EQ(s.project.master.width, 2.0f);
    // Pressed on the second track this time and on the first for solo, to show that the link works
    // from either member.
    edfix::round_trip(s, [&] { s.toggle_channel_mute(track_node(s, 1)); });
    EXPECT_TRUE(s.project.tracks[0].ch.mute && s.project.tracks[1].ch.mute);
    edfix::round_trip(s, [&] { s.toggle_channel_solo(track_node(s, 0)); });
    EXPECT_TRUE(s.project.tracks[1].ch.solo);
    edfix::round_trip(s, [&] { s.toggle_phase(track_node(s, 0)); });
    EXPECT_TRUE(s.project.tracks[0].ch.phase_invert);
    EXPECT_FALSE(s.project.tracks[1].ch.phase_invert) << "phase is the channel's own";
    // a gesture that changes nothing records nothing
    const auto steps = s.history.undo_list().size();
    // Sets the pan to the value it already has. The gesture is opened and ended as usual, but
    // since nothing differs it must leave the undo list as long as it was.
    s.set_pan_live(track_node(s, 0), s.project.tracks[0].ch.pan);
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

// Outputs and sends go to buses and hardware outputs; loops, the bus itself,
// a second send to one bus and a ninth send are refused with a sentence.
TEST(MixerCommands, OutputsAndSends) {
    app::Session s = edfix::session(1);
    const std::uint64_t a = s.project.add_bus(), b = s.project.add_bus();
    // The buses were added straight to the project, not by a command. Committing them first keeps
    // them out of the step that the next command records.
    s.commit();
    const model::Node ta = track_node(s, 0), ba = model::NodeBus{a}, bb = model::NodeBus{b};
    edfix::round_trip(s, [&] { s.set_output(ta, model::DestBus{a}); });
    EXPECT_EQ(s.project.tracks[0].ch.output, model::Dest{model::DestBus{a}});
    // Now the track feeds a, and a feeds b. Sending b to a would close the circle, which is the
    // first refused case below.
    edfix::round_trip(s, [&] { s.set_output(ba, model::DestBus{b}); });
    struct Refused {
        const char* what;
        model::Node node;
        std::uint64_t bus;
    };
    for (const Refused& r : {Refused{"a loop", bb, a}, Refused{"itself", ba, a}, Refused{"no such bus", ta, 999}}) {
        const auto print = app::fingerprint(s.project);
        // Cleared for each case, so that a sentence found afterwards must come from this call and
        // not from the case before.
        s.status.clear();
        s.set_output(r.node, model::DestBus{r.bus});
        EXPECT_EQ(app::fingerprint(s.project), print) << r.what;
        EXPECT_FALSE(s.status.empty()) << r.what;
        // Sends follow the same rules as outputs, so the same three targets are refused here too.
        EXPECT_FALSE(s.add_send(r.node, r.bus)) << r.what;
    }
    edfix::round_trip(s, [&] { EXPECT_TRUE(s.add_send(ta, b)); });
    EXPECT_FALSE(s.add_send(ta, b)) << "already sent there";
    // Read before the next edit: the reference points into the list of sends, which later calls
    // change. A new send starts at -6 dB and takes the signal after the fader.
    const model::SendSlot& send = s.project.tracks[0].ch.sends[0];
    EXPECT_EQ(send.bus, b);
    EXPECT_FLOAT_EQ(send.level_db, -6.0f);
    EXPECT_FALSE(send.pre_fader);
    edfix::round_trip(s, [&] {
        s.set_send_level_live(ta, 0, 2.0f);
        // Held at 6 dB, the top of a send's range. Both calls belong to one gesture and so to one
        // undo step.
        s.set_send_level_live(ta, 0, 40.0f);
        s.end_value_gesture();
    });
    EXPECT_FLOAT_EQ(s.project.tracks[0].ch.sends[0].level_db, 6.0f);
    edfix::round_trip(s, [&] { s.set_send_pre(ta, 0, true); });
    EXPECT_TRUE(s.project.tracks[0].ch.sends[0].pre_fader);
    edfix::round_trip(s, [&] { s.set_send_on(ta, 0, false); });
    edfix::round_trip(s, [&] { EXPECT_TRUE(s.add_hw_send(ta, {2, true})); });
    ASSERT_TRUE(s.project.tracks[0].ch.sends[1].hw.has_value());
    EXPECT_EQ(s.project.tracks[0].ch.sends[1].hw->ch, 2);
    // One bus send and one interface send are there already, so six more fill the list to eight
    // and the next is turned away.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(s.add_hw_send(ta, {std::uint8_t(i), false}));
    EXPECT_FALSE(s.add_hw_send(ta, {0, false})) << "eight at most";
    EXPECT_EQ(s.project.tracks[0].ch.sends.size(), 8u);
    // The later sends move up one place, so the interface send is now at position 0.
    edfix::round_trip(s, [&] { s.remove_send(ta, 0); });
    EXPECT_TRUE(s.project.tracks[0].ch.sends[0].hw.has_value());
    EXPECT_FALSE(s.add_send(model::NodeMaster{}, a)) << "the master sends nowhere";
}

// A send points at another bus or at an interface output, one step each;
// a loop, the bus itself or its own target change nothing.
TEST(MixerCommands, SendTargets) {
    app::Session s = edfix::session(1);
    const std::uint64_t a = s.project.add_bus(), b = s.project.add_bus();
    s.commit();
    const model::Node ta = track_node(s, 0), ba = model::NodeBus{a};
    s.set_output(model::NodeBus{b}, model::DestBus{a});  // b feeds a
    // Asserted rather than expected, because the lines below index the first send of each channel
    // and would read past the end of an empty list.
    ASSERT_TRUE(s.add_send(ta, a));
    ASSERT_TRUE(s.add_hw_send(ba, {4, false}));
    EXPECT_TRUE(s.project.bus(a)->ch.sends[0].pre_fader) << "an interface send starts before the fader";
    edfix::round_trip(s, [&] { s.set_send_bus(ta, 0, b); });
    EXPECT_EQ(s.project.tracks[0].ch.sends[0].bus, b);
    // A send has one target at a time: pointing it at an output sets its bus to 0, and pointing it
    // back at a bus clears the output again.
    edfix::round_trip(s, [&] { s.set_send_hw(ta, 0, {2, true}); });
    const model::SendSlot& hw = s.project.tracks[0].ch.sends[0];
    ASSERT_TRUE(hw.hw);
    EXPECT_EQ(hw.bus, 0u);
    EXPECT_EQ(hw.hw->ch, 2);
    EXPECT_TRUE(hw.hw->stereo);
    edfix::round_trip(s, [&] { s.set_send_bus(ta, 0, a); });
    EXPECT_FALSE(s.project.tracks[0].ch.sends[0].hw) << "back on a bus, the output goes";
    struct Unchanged {
        const char* what;
        std::function<void()> act;
    };
    // Bus b already feeds a, so a send from a to b would run in a circle. The fourth case names
    // the output that the send of a has from the start. The last asks for send 5 of a track that
    // has one. The calls are kept as functions and run inside the loop, after the state has been
    // noted.
    for (const Unchanged& u : {Unchanged{"a loop", [&] { s.set_send_bus(ba, 0, b); }},
                               Unchanged{"itself", [&] { s.set_send_bus(ba, 0, a); }},
                               Unchanged{"its own bus", [&] { s.set_send_bus(ta, 0, a); }},
                               Unchanged{"its own output", [&] { s.set_send_hw(ba, 0, {4, false}); }},
                               Unchanged{"no such send", [&] { s.set_send_hw(ta, 5, {0, true}); }}}) {
        const auto print = app::fingerprint(s.project);
        const std::size_t steps = s.history.undo_list().size();
        u.act();
        EXPECT_EQ(app::fingerprint(s.project), print) << u.what;
        EXPECT_EQ(s.history.undo_list().size(), steps) << u.what;
    }
}

// Inserts move within a list and between channels, copy with fresh ids,
// switch, duplicate and go; each is one step, a drop onto its own place none.
TEST(MixerCommands, InsertListEdits) {
    app::Session s = edfix::session(2);
    auto& ch0 = s.project.tracks[0].ch;
    ch0.inserts = {slot(s, "Eq"), slot(s, "Comp"), slot(s, "Echo")};
    s.commit();
    const model::Node t0 = track_node(s, 0), t1 = track_node(s, 1);
    const std::uint64_t comp = ch0.inserts[1].id;
    using K = std::vector<std::string_view>;
    // Positions are the gaps between inserts, counted while the moved one is still in the list.
    // The compressor is at index 1, so gap 1 lies just before it and gap 2 just after it, and both
    // leave it where it is.
    for (std::size_t at : {1u, 2u}) {
        const auto steps = s.history.undo_list().size();
        s.drop_insert(t0, comp, t0, at, false);
        EXPECT_EQ(s.history.undo_list().size(), steps) << "its own place, at " << at;
    }
    // Gap 3 is the end of a list of three. Taking the compressor out first moves Echo down, and
    // the compressor lands behind it.
    edfix::round_trip(s, [&] { s.drop_insert(t0, comp, t0, 3, false); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (K{"Eq", "Echo", "Comp"}));
    edfix::round_trip(s, [&] { s.drop_insert(t0, comp, t0, 0, false); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (K{"Comp", "Eq", "Echo"}));
    edfix::round_trip(s, [&] { s.drop_insert(t0, comp, t1, 0, false); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (K{"Eq", "Echo"}));
    ASSERT_EQ(kinds(s.project.tracks[1].ch), (K{"Comp"}));
    EXPECT_EQ(s.project.tracks[1].ch.inserts[0].id, comp) << "a move keeps the id";
    // The last argument asks for a copy, so the source keeps its insert. A position past the end,
    // 9 in a list of two, means the end.
    edfix::round_trip(s, [&] { s.drop_insert(t1, comp, t0, 9, true); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (K{"Eq", "Echo", "Comp"}));
    EXPECT_NE(s.project.tracks[0].ch.inserts[2].id, comp) << "a copy gets a fresh id";
    EXPECT_EQ(s.project.tracks[1].ch.inserts.size(), 1u);
    edfix::round_trip(s, [&] { s.toggle_insert(t0, 1); });
    EXPECT_FALSE(s.project.tracks[0].ch.inserts[1].on);
    // The double goes right behind its source, which moves Echo to index 2, the one removed next.
    edfix::round_trip(s, [&] { s.duplicate_insert(t0, 0); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (K{"Eq", "Eq", "Echo", "Comp"}));
    edfix::round_trip(s, [&] { s.remove_insert(t0, 2); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (K{"Eq", "Eq", "Comp"}));
    // out of range and unknown ids change nothing
    const auto print = app::fingerprint(s.project);
    s.toggle_insert(t0, 7);
    s.remove_insert(t1, 3);
    // The id belongs to no insert on the source channel, so there is nothing to move and the
    // target channel is not touched.
    s.drop_insert(t0, 424242, t1, 0, false);
    EXPECT_EQ(app::fingerprint(s.project), print);
}

TEST(MixerCommands, InsertParameterGesture) {
    app::Session s = edfix::session(1);
    s.project.tracks[0].ch.inserts = {slot(s, "Gain")};
    s.commit();
    const model::Node t0 = track_node(s, 0);
    const insert::Insert& ins = s.project.tracks[0].ch.inserts[0];
    const auto list = params::fx_list(ins.fx);
    // Stops the test here if the effect lists fewer than two parameters, since the second is read
    // next.
    ASSERT_GE(list.size(), 2u);
    const params::Info& p = list[1];  // the first after Bypass
    // A quarter of the way up the range is a legal value whatever the bounds are: for a range from
    // -12 to 12 it would be -6.
    const float target = p.lo + (p.hi - p.lo) * 0.25f;
    edfix::round_trip(s, [&] {
        s.set_insert_param_live(t0, ins.id, p.id, target);
        s.end_value_gesture();
    });
    // The allowed error grows with the range, so a range of 24 allows 0.0024. The value has gone
    // through the parameter's own form and need not come back bit for bit.
    EXPECT_NEAR(*params::fx_get(s.project.tracks[0].ch.inserts[0], p.id), target, 1e-4 * (p.hi - p.lo));
    edfix::round_trip(s, [&] {
        // Bypass has a number like a parameter but is the insert's switch turned round: a bypass
        // of 1 leaves the insert off.
        s.set_insert_param_live(t0, ins.id, params::bypass_number, 1.0f);
        s.end_value_gesture();
    });
    EXPECT_FALSE(s.project.tracks[0].ch.inserts[0].on);
}

// The saved items of a folder: entries with the extension exactly (case
// counts, a hidden name with no stem does not), a folder so named too,
// sorted by the lower-case name with equal names in the folder's order;
// bytes that are not UTF-8 show as U+FFFD.
TEST(StripFiles, NamesInAFolder) {
    // The process id in the name keeps two runs at the same time out of each other's folder. The
    // removal that follows clears anything left by an earlier run with the same id.
    const fs::path dir = fs::temp_directory_path() / ("tdl-strip-names-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Bundle.tdlstrip");
    // Four of these count: b, A, a and the one with the bad byte. With the folder Bundle that
    // makes five. The other four fail on a missing stem, on upper case in the extension, on an
    // extension that is not the last one, and on a different extension.
    for (const char* n : {"b.tdlstrip", "A.tdlstrip", "a.tdlstrip", ".tdlstrip", "x.TDLSTRIP", "c.tdlstrip.json", "d.tdlfx",
                          "bad\xFF.tdlstrip"})
        std::ofstream(dir / n) << "{}";
    const auto got = strips::names_in(dir.string(), "tdlstrip");
    std::vector<std::string> names;
    for (const auto& [name, path] : got) {
        names.push_back(name);
        EXPECT_EQ(fs::path(path).parent_path(), dir) << name;
    }
    ASSERT_EQ(names.size(), 5u);
    // A and a keep the folder's order between them
    EXPECT_TRUE((names[0] == "A" && names[1] == "a") || (names[0] == "a" && names[1] == "A")) << names[0] << names[1];
    EXPECT_EQ(names[2], "b");
    EXPECT_EQ(names[3], "bad\uFFFD");
    EXPECT_EQ(names[4], "Bundle");
    // A folder that does not exist gives an empty list and not an error.
    EXPECT_TRUE(strips::names_in((dir / "none").string(), "tdlstrip").empty());
    fs::remove_all(dir);
}

// Saved names sort by Unicode lower case, not only the ASCII letters: an
// "Ü" sorts with "ü", after "ä" and after every ASCII name.
TEST(StripFiles, NamesSortByUnicodeLowerCase) {
    struct Case {
        const char* text;
        const char* lower;
    };
    for (const Case& c : std::vector<Case>{{"ABC xyz", "abc xyz"},
                                           {"\u00C0\u00C9\u00CE\u00D5\u00DC\u00DF", "\u00E0\u00E9\u00EE\u00F5\u00FC\u00DF"},
                                           {"\u0391\u0392\u0393\u03A9", "\u03B1\u03B2\u03B3\u03C9"},
                                           {"\u0416\u0401", "\u0436\u0451"},
                                           {"\u0178\u0141", "\u00FF\u0142"},
                                           {"\u0130", "i\u0307"},
                                           {"a\xFF" "B", "a\xFF" "b"}})
        EXPECT_EQ(sound_library::sort_lower(c.text), c.lower) << c.text;
    const fs::path dir = fs::temp_directory_path() / ("tdl-strip-lower-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The order of these names depends on the lowering: as they stand, U+00DC comes before U+00E4,
    // but its lower form U+00FC comes after it.
    for (const char* n : {"\u00DCber.tdlstrip", "zeta.tdlstrip", "\u00E4rger.tdlstrip", "Alpha.tdlstrip"}) std::ofstream(dir / n) << "{}";
    std::vector<std::string> names;
    for (const auto& [name, path] : strips::names_in(dir.string(), "tdlstrip")) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "zeta", "\u00E4rger", "\u00DCber"}));
    fs::remove_all(dir);
}

// The two records read in their object form (any key order, unknown keys
// skipped, a field twice refused) and in their array form (the leading
// required fields, the rest defaulted; too short or too long refused).
TEST(StripFiles, ObjectAndArrayForms) {
    std::string eq_text, comp_text, fx_text;
    // The parts are written by the program's own codec, so the cases below test only the form
    // around them and need no change when a part gets a new field.
    json::write_document(eq_text, eq::Eq{}, false);
    json::write_document(comp_text, comp::Comp::defaults(), false);
    json::write_document(fx_text, *insert::Fx::of_kind("Echo"), false);
    struct Case {
        std::string text;
        bool reads;
    };
    // In the array form two fields are required and seven are the most, so one and eight are
    // refused. Among the objects, a repeated field, an object where the list of inserts belongs,
    // and a second value after the first are refused, while blank space at the end is allowed.
    const std::vector<Case> strips_ = {
        {"{\"comp\":" + comp_text + ",\"eq\":" + eq_text + "}", true},
        {"[" + eq_text + "," + comp_text + "]", true},
        {"[" + eq_text + "," + comp_text + ",[],true,0.5,true,true]", true},
        {"[" + eq_text + "]", false},
        {"[" + eq_text + "," + comp_text + ",[],true,0.5,true,true,1]", false},
        {"{\"eq\":" + eq_text + ",\"comp\":" + comp_text + ",\"eq\":" + eq_text + "}", false},
        {"{\"eq\":" + eq_text + ",\"comp\":" + comp_text + ",\"inserts\":{}}", false},
        {"{\"eq\":" + eq_text + ",\"comp\":" + comp_text + "} {}", false},
        {"{\"eq\":" + eq_text + ",\"comp\":" + comp_text + "} \n\t", true},
        {"7", false},
    };
    for (const Case& c : strips_) EXPECT_EQ(strips::read_strip_text(c.text).has_value(), c.reads) << c.text;
    // The values given here differ from the defaults, which are false for the switches and 1 for
    // the width. A field that was skipped would therefore show.
    const auto full = strips::read_strip_text("[" + eq_text + "," + comp_text + ",[],true,0.5,true,true]");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->phase_invert && full->comp_first && full->dyn_post);
    EXPECT_FLOAT_EQ(full->width, 0.5f);
    const std::vector<Case> fxs = {
        {"{\"fx\":" + fx_text + "}", true},
        {"[" + fx_text + "]", true},
        {"[" + fx_text + ",\"factory/Echo/Slap\"]", true},
        {"[]", false},
        {"{\"preset\":\"x\"}", false},
    };
    // The effect itself is required in both forms; the preset may be left out and then reads as an
    // empty string.
    for (const Case& c : fxs) EXPECT_EQ(strips::read_fx_text(c.text).has_value(), c.reads) << c.text;
    EXPECT_EQ(strips::read_fx_text("{\"fx\":" + fx_text + "}")->preset, "");
    // The slash and the colon each become a dash, since the name is to be used as a file name;
    // spaces stay.
    EXPECT_EQ(strips::safe_name("Lead/Vox: 2"), "Lead-Vox- 2");
    EXPECT_EQ(strips::safe_name("Passive EQ"), "Passive EQ");
}

// A saved strip comes back whole onto another channel with fresh insert ids;
// a damaged file is refused with a sentence and changes nothing.
TEST(StripFiles, SaveLoadAndDamagedFiles) {
    const fs::path dir = fs::temp_directory_path() / ("tdl-strips-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    app::Session s = edfix::session(2);
    model::Channel& src = s.project.tracks[0].ch;
    // The values from here on are set away from their defaults, so that a field lost in saving or
    // loading breaks the comparison with the source.
    src.eq.bands[2].db = 4.5f;
    src.comp.on = true;
    src.comp.ratio = 5.0f;
    src.inserts = {slot(s, "Echo"), slot(s, "Limiter")};
    src.width = 1.4f;
    src.phase_invert = true;
    // Neither the folder nor its parent exists at this point, so saving has to make both.
    const std::string path = (dir / "Channel Strips" / "Vocal.tdlstrip").string();
    // An empty string means that the save worked; otherwise it carries the sentence to show.
    ASSERT_EQ(strips::save_strip(path, strips::strip_of(src)), "");
    std::string error;
    const auto back = strips::load_strip(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, strips::strip_of(src));
    // The strip goes through the file form and back into a channel before it is applied, so both
    // conversions are tested with it.
    edfix::round_trip(s, [&] { s.apply_strip(track_node(s, 1), strips::channel_of(*back)); });
    const model::Channel& dst = s.project.tracks[1].ch;
    EXPECT_EQ(dst.eq, src.eq);
    EXPECT_EQ(dst.comp, src.comp);
    EXPECT_EQ(kinds(dst), kinds(src));
    // The strip may be applied beside its own source, so the inserts need new ids, or one id would
    // name two inserts in the project.
    EXPECT_NE(dst.inserts[0].id, src.inserts[0].id);
    EXPECT_FLOAT_EQ(dst.width, 1.4f);
    // only the files the save made are in the folder
    EXPECT_EQ(strips::names_in((dir / "Channel Strips").string(), "tdlstrip"),
              (std::vector<std::pair<std::string, std::string>>{{"Vocal", path}}));

    // what a file may leave out, and what makes it unreadable
    std::string eq_text, comp_text;
    json::write_document(eq_text, eq::Eq{}, false);
    json::write_document(comp_text, comp::Comp::defaults(), false);
    const auto only = strips::read_strip_text("{\"eq\":" + eq_text + ",\"comp\":" + comp_text + ",\"later\":1}");
    ASSERT_TRUE(only);
    EXPECT_TRUE(only->inserts.empty());
    EXPECT_FLOAT_EQ(only->width, 1.0f);
    EXPECT_FALSE(only->comp_first || only->dyn_post || only->phase_invert);
    // In turn: the compressor is missing, a comma follows the finished object, the array is never
    // closed, and there is no text at all. Each must also give a reason.
    for (const std::string& bad : {"{\"eq\":" + eq_text + "}", std::string("{\"eq\":") + eq_text + ",\"comp\":" + comp_text + "},",
                                   std::string("[1,2"), std::string("")}) {
        std::string why;
        EXPECT_FALSE(strips::read_strip_text(bad, &why)) << bad;
        EXPECT_FALSE(why.empty());
    }
    // The good file is overwritten with one that breaks off in the middle of a word, as a save
    // that was cut short would leave it.
    std::ofstream(path, std::ios::trunc) << "{\"eq\": {\"on\": tru";
    const auto damaged = strips::load_strip(path, error);
    EXPECT_FALSE(damaged);
    EXPECT_NE(error.find("Vocal.tdlstrip is damaged and was not loaded"), std::string::npos) << error;
    // A file that is not there gets a different sentence from one that was read but made no sense.
    EXPECT_FALSE(strips::load_strip((dir / "none.tdlstrip").string(), error));
    EXPECT_NE(error.find("Could not read"), std::string::npos) << error;

    // effect settings
    const strips::FxSetting fx{*insert::Fx::of_kind("Echo"), "Slapback"};
    EXPECT_EQ(fs::path(strips::fx_folder("Passive EQ")).filename(), "Passive EQ");
    const std::string fpath = (dir / "fx" / "Echo.tdlfx").string();
    ASSERT_EQ(strips::save_fx(fpath, fx), "");
    const auto fback = strips::load_fx(fpath, error);
    ASSERT_TRUE(fback) << error;
    EXPECT_EQ(*fback, fx);
    std::string fx_only;
    json::write_document(fx_only, fx.fx, false);
    const auto bare = strips::read_fx_text("{\"fx\":" + fx_only + "}");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->preset, "");
    EXPECT_EQ(strips::safe_name("AC/DC: live"), "AC-DC- live");
    fs::remove_all(dir);
}

// The ticked parts of a strip: EQ and compressor bring the dynamics order,
// replace drops the channel's inserts (even with none ticked), merge adds
// the ticked ones after them with fresh ids; level, pan and sends stay.
TEST(MixerCommands, StripPartsReplaceAndMerge) {
    app::Session s = edfix::session(2);
    model::Channel& src = s.project.tracks[0].ch;
    src.eq.bands[1].db = 3.0f;
    src.comp.on = true;
    src.comp_first = true;
    src.dyn_post = true;
    src.width = 0.6f;
    src.inserts = {slot(s, "Echo"), slot(s, "Limiter"), slot(s, "Chorus")};
    src.inserts[1].on = false;
    model::Channel& dst = s.project.tracks[1].ch;
    dst.inserts = {slot(s, "Eq")};
    dst.volume_db = -7.0f;
    dst.pan = 0.3f;
    // Copies and not references: the strip must stay the same through all the cases, and the start
    // is put back on the channel before each of them.
    const model::Channel strip = src;
    const model::Channel start = dst;
    struct Case {
        // The parts are, in order: EQ, compressor, width, one tick for each insert of the strip,
        // and merge. Merge false means replace.
        app::StripParts parts;
        std::vector<std::string_view> kinds;
        bool eq, comp, order, width;
        const char* what;
    };
    const Case cases[] = {
        {{true, false, false, {}, false}, {}, true, false, true, false, "EQ only, replace: every insert goes"},
        {{false, false, true, {false, false, false}, true}, {"Eq"}, false, false, false, true, "width only, merge keeps the inserts"},
        {{false, true, false, {false, true, false}, true}, {"Eq", "Limiter"}, false, true, true, false, "the second insert added at the end"},
        {{false, false, false, {true, false, true}, false}, {"Echo", "Chorus"}, false, false, false, false, "replace with two"},
    };
    for (const Case& c : cases) {
        s.project.tracks[1].ch = start;
        s.commit();
        edfix::round_trip(s, [&] { s.apply_strip_parts(track_node(s, 1), strip, c.parts); });
        const model::Channel& d = s.project.tracks[1].ch;
        EXPECT_EQ(kinds(d), c.kinds) << c.what;
        // The strip's EQ differs from the starting one by a band at 3 dB, so a false expectation
        // here proves that the channel's EQ was left alone. The compressor check works the same
        // way.
        EXPECT_EQ(d.eq == strip.eq, c.eq) << c.what;
        EXPECT_EQ(d.comp == strip.comp, c.comp) << c.what;
        EXPECT_EQ(d.comp_first, c.order) << c.what;
        // These two switches come along with either the EQ or the compressor, never with the width
        // or the inserts alone.
        EXPECT_EQ(d.dyn_post, c.order) << c.what;
        EXPECT_FLOAT_EQ(d.width, c.width ? 0.6f : 1.0f) << c.what;
        EXPECT_FLOAT_EQ(d.volume_db, -7.0f) << c.what;
        EXPECT_FLOAT_EQ(d.pan, 0.3f) << c.what;
        for (const auto& i : d.inserts) {
            if (i.fx.kind() == "Limiter") {
                EXPECT_FALSE(i.on) << "switched off as it was in the strip";
            }
            for (const auto& o : strip.inserts) EXPECT_NE(i.id, o.id) << c.what;
        }
    }
    // pasting twice gives the second copies ids of their own
    s.project.tracks[1].ch = start;
    s.commit();
    const app::StripParts all{true, true, true, {true, true, true}, false};
    s.apply_strip_parts(track_node(s, 1), strip, all);
    const auto first = s.project.tracks[1].ch.inserts;
    // Replacing takes out the three inserts of the first paste and puts in three more; the ids
    // noted before must not be used again.
    s.apply_strip_parts(track_node(s, 1), strip, all);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NE(s.project.tracks[1].ch.inserts[i].id, first[i].id);
    // Merge only says how inserts are added, so on its own it does not count as a part. A single
    // ticked insert does.
    EXPECT_FALSE((app::StripParts{false, false, false, {false, false}, true}.any()));
    EXPECT_TRUE((app::StripParts{false, false, false, {false, true}, true}.any()));
}

// A copied effect lands right after its insert, switched on; after an
// insert that has gone it lands at the end.
TEST(MixerCommands, PasteEffectAfter) {
    app::Session s = edfix::session(1);
    s.project.tracks[0].ch.inserts = {slot(s, "Eq"), slot(s, "Limiter")};
    // The place is given by an insert's id, not by its position.
    const std::uint64_t first = s.project.tracks[0].ch.inserts[0].id;
    const insert::Fx echo = *insert::Fx::of_kind("Echo");
    edfix::round_trip(s, [&] { s.paste_insert_after(track_node(s, 0), first, echo, "factory/Vocals/Slap"); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (std::vector<std::string_view>{"Eq", "Echo", "Limiter"}));
    EXPECT_TRUE(s.project.tracks[0].ch.inserts[1].on);
    EXPECT_EQ(s.project.tracks[0].ch.inserts[1].preset, "factory/Vocals/Slap");
    // No insert has this id, so the effect goes to the end of the list instead of being dropped,
    // still as one undo step.
    edfix::round_trip(s, [&] { s.paste_insert_after(track_node(s, 0), 999999, echo, ""); });
    EXPECT_EQ(kinds(s.project.tracks[0].ch), (std::vector<std::string_view>{"Eq", "Echo", "Limiter", "Echo"}));
}
