/*
 * Checks how input channels are matched to the twelve microphones of a drum kit and how the kit's
 * tracks are added to a session, then how live layers are summed up in a line of text. An
 * assignment holds for each slot an optional input counted from 0, and slot 8 is the one stereo
 * slot, taking that input and the next. Names of channels and pairs steer the automatic
 * assignment, which falls back to channel order when there are none.
 */
#include "edit/drumkit.hpp"
#include "edit/live_cmd.hpp"
#include "edit_fixture.hpp"
#include "instruments/kinds.hpp"

namespace {

using drumkit::Assignment;
using drumkit::Names;

// 1-based inputs per slot, 0 for none.
std::array<int, 12> one_based(const Assignment& a) {
    std::array<int, 12> out{};
    // The shift keeps input 0, shown as 1, apart from an empty slot, shown as 0.
    for (std::size_t k = 0; k < 12; ++k) out[k] = a[k] ? *a[k] + 1 : 0;
    return out;
}

// The list may be shorter than n but not longer, since entries are written by index. A null entry
// leaves its channel unnamed. Pairs are rounded up, so 9 channels have 5.
Names channel_names(std::vector<const char*> list, std::size_t n) {
    Names names;
    names.channels.resize(n);
    names.pairs.resize((n + 1) / 2);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]) names.channels[i] = list[i];
    return names;
}

// Case, hyphens and a missing space do not matter, and the more specific name wins: "Kick Sub" is
// slot 1, not 0. A tom without a number counts as the first.
TEST(Drumkit, NamesToSlots) {
    struct Case {
        const char* name;
        std::optional<std::size_t> slot;
    };
    const Case cases[] = {{"Kick", 0},        {"Kick Sub", 1},  {"Bass Drum", 0},  {"SN top", 2},  {"Snare", 2},
                          {"Snare Btm", 3},   {"Hats", 4},      {"hi-hat", 4},     {"Tom", 5},     {"Tom 1", 5},
                          {"Tom mid", 6},     {"tom2", 6},      {"Tom 2", 6},      {"low tom", 7}, {"tom 3", 7},
                          {"Floor", 7},       {"OH L", 8},      {"Overheads", 8},  {"ambience", 9}, {"Aux B", 11},
                          {"Extra", 10},      {"Vocal", std::nullopt}, {"  --  ", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(drumkit::slot_for_name(c.name), c.slot) << c.name;
}

// Slot 8 needs two channels. With 16 it takes 9 and 10, so slot 9 goes on at 11; with 9 channels
// the last has no partner and the slot stays empty.
TEST(Drumkit, InOrderWithoutNames) {
    struct Case {
        std::size_t n;
        std::array<int, 12> want;
    };
    const Case cases[] = {{16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}},
                          {9, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}},
                          {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
                          {2, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) EXPECT_EQ(one_based(drumkit::auto_assign(c.n, channel_names({}, c.n))), c.want) << c.n;
}

TEST(Drumkit, MatchedByName) {
    auto names = channel_names({"Kick", "Kick Sub", "SN top", "Snare Btm", "Hats", "Tom 1", "Tom 2", "Floor", "OH L", "OH R"}, 16);
    // Slots 9 to 11 stay empty although channels 11 to 16 are free: once names match, the rest is
    // not filled in order.
    EXPECT_EQ(one_based(drumkit::auto_assign(16, names)), (std::array<int, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    // OH R alone on channel 10 takes the pair 9+10.
    EXPECT_EQ(one_based(drumkit::auto_assign(16, channel_names({0, 0, 0, 0, 0, 0, 0, 0, 0, "OH R"}, 16)))[8], 9);
    // A pair named Overheads wins over channel names.
    names.pairs[1] = "Overheads";
    // Pair 1 covers channels 3 and 4, so the slot starts at 3 instead of 9.
    EXPECT_EQ(one_based(drumkit::auto_assign(16, names))[8], 3);
}

TEST(Drumkit, LabelsAndWarnings) {
    auto names = channel_names({"Kick", nullptr, "OH L", "OH R"}, 4);
    EXPECT_EQ(drumkit::input_label(0, false, names), "In 1 \u00B7 Kick");
    EXPECT_EQ(drumkit::input_label(1, false, names), "In 2");
    EXPECT_EQ(drumkit::input_label(2, true, names), "In 3+4 \u00B7 OH L / OH R");
    // Channel 2 has no name, so the label shows just the one it has, without a slash.
    EXPECT_EQ(drumkit::input_label(0, true, names), "In 1+2 \u00B7 Kick");
    names.pairs[1] = "Overs";
    EXPECT_EQ(drumkit::input_label(2, true, names), "In 3+4 \u00B7 Overs");
    EXPECT_EQ(drumkit::channel_warning(0), "The input device has 1 channel; a full kit needs 13.");
    EXPECT_EQ(drumkit::channel_warning(8), "The input device has 8 channels; a full kit needs 13.");
    // Eleven mono slots and one stereo slot need 11 + 2 = 13 channels, so from there the warning
    // is empty.
    EXPECT_EQ(drumkit::channel_warning(13), "");
    Assignment a{};
    // The stereo slot occupies inputs 2 and 3. Input 4 for slot 0 is clear of it, while 3 collides
    // with its second channel.
    a[8] = 2;
    a[0] = 4;
    EXPECT_FALSE(drumkit::shared_inputs(a));
    a[0] = 3;
    EXPECT_TRUE(drumkit::shared_inputs(a));
}

TEST(Drumkit, AddDrumTracks) {
    auto s = edfix::session(1);
    s.project.tracks[0].arm = true;
    auto p = drumkit::open(9, channel_names({}, 9));
    // A blank folder name falls back to "Drums"; the later " Kit " is only trimmed.
    p.folder = "   ";
    edfix::round_trip(s, [&] { drumkit::add_tracks(s, p); });
    EXPECT_EQ(s.status, "Added 12 drum tracks in \"Drums\" (8 with inputs), grouped for editing");
    ASSERT_EQ(s.project.tracks.size(), 14u);
    const auto& folder = s.project.tracks[1];
    EXPECT_EQ(folder.name, "Drums");
    ASSERT_TRUE(folder.folder);
    EXPECT_TRUE(folder.folder->bus);
    EXPECT_EQ(s.sel_track, folder.id);
    const auto& g = s.project.groups.back();
    EXPECT_TRUE(g.edit && g.arm);
    EXPECT_FALSE(g.volume || g.pan || g.solo || g.mute_solo || g.automation);
    int armed = 0;
    for (std::size_t k = 0; k < 12; ++k) {
        const auto& t = s.project.tracks[2 + k];
        EXPECT_EQ(t.name, drumkit::mics[k].name);
        EXPECT_EQ(t.parent, folder.id);
        EXPECT_EQ(t.group, g.id);
        // The stereo setting belongs to the slot and holds even here, where 9 channels leave slot
        // 8 without an input.
        EXPECT_EQ(t.stereo_in, k == 8);
        armed += t.arm;
    }
    // Only tracks that got an input are armed.
    EXPECT_EQ(armed, 8);
    EXPECT_TRUE(s.project.tracks[0].arm) << "other tracks keep their arm state";
    p.arm = false;
    p.folder = " Kit ";
    drumkit::add_tracks(s, p);
    EXPECT_EQ(s.status, "Added 12 drum tracks in \"Kit\" (8 with inputs), grouped for editing");
    // The first kit fills indices 1 to 13, so the second folder is at 14 and its tracks start at
    // 15.
    for (std::size_t k = 0; k < 12; ++k) EXPECT_FALSE(s.project.tracks[15 + k].arm);
}

TEST(Live, LayersSummary) {
    auto s = edfix::session(2);
    s.project.tracks[0].instrument = instrument::Instrument::of(synth::SynthParams::defaults());
    s.project.tracks[1].name = "Pads";
    std::vector<live::Layer> layers(3);
    layers[0].track = s.project.tracks[0].id;
    layers[1].track = 999;
    layers[2].track = s.project.tracks[1].id;
    layers[2].on = false;
    // A layer whose track id is not in the project is left out. A track without an instrument is
    // listed by its own name, even with its layer switched off.
    EXPECT_EQ(live::layers_summary(s.project, layers), s.project.tracks[0].instrument->name() + " + Pads");
    EXPECT_EQ(live::layers_summary(s.project, {}), "No instruments");
}

}  // namespace
