// The Zorerodov II's parameter map from the table carried in the program:
// its order and counts (control numbers depend on them), the parameters
// shown around a centre, value texts and the messages that set a value,
// lookup by name, the modulation matrix's candidate names, the program
// names read from ROM and flash images, and the keyboard's white keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/gear/zorerodov_params.hpp"

namespace {

using zorerodov_panel::params::Map;
using zorerodov_panel::params::Param;
using Bytes = std::vector<std::vector<std::uint8_t>>;

const Map& map() { return gear::starwell_map(); }

// A record's edit of control 2000 + i sets entry i of the map: a controller,
// an NRPN, or a packed switch by the data byte of its option; values keep
// their low seven bits, an option the switch lacks and a control outside the
// map send nothing.
TEST(ZorerodovParams, ARecordsControlsBecomeTheirMessages) {
    // The map lists 128 controllers, then 344 NRPNs, so the packed switches begin at entry 472.
    const auto& p = map().params;
    // The search returns an offset from 472. When the name is missing it returns the map's size,
    // which puts rx past the end and lets the ASSERT_LT below stop the test before p[rx] is read.
    const std::size_t rx = 472 + [&] {
        for (std::size_t i = 472; i < p.size(); ++i)
            if (p[i].name == "Global Rx controllers") return i - 472;
        return p.size();
    }();
    ASSERT_LT(rx, p.size());
    ASSERT_EQ(p[rx].options.size(), 2u);
    struct Case {
        std::uint32_t control;
        std::uint8_t value;
        Bytes sent;
    };
    // The address bytes are read from the map, so the cases check how a message is built and not
    // which numbers the table assigns.
    const std::uint8_t msb = p[128].msb, lsb = p[128].lsb, rmsb = p[rx].msb, rlsb = p[rx].lsb;
    // 200 is 0xC8, and its low seven bits give 72. Control 2128 is entry 128, the first NRPN, and
    // takes three messages: 99 and 98 select the address, 6 carries the value. The switch has two
    // options, so value 1 sends the second one's data byte, 115, and value 2 sends nothing. The
    // last two controls lie just past the map's end and just before its start.
    const std::vector<Case> cases = {
        {2007, 100, {{0xB0, 7, 100}}},
        {2007, 200, {{0xB0, 7, 72}}},
        {2128, 90, {{0xB0, 99, msb}, {0xB0, 98, lsb}, {0xB0, 6, 90}}},
        {std::uint32_t(2000 + rx), 1, {{0xB0, 99, rmsb}, {0xB0, 98, rlsb}, {0xB0, 6, 115}}},
        {std::uint32_t(2000 + rx), 2, {}},
        {std::uint32_t(2000 + p.size()), 5, {}},
        {1999, 5, {}},
    };
    for (const Case& c : cases) {
        Bytes sent;
        // The messages are collected in the order they are sent, so the comparison also fails if
        // the value goes out before its address.
        gear::starwell_edit(map(), c.control, c.value, [&](int s, int d1, int d2) {
            sent.push_back({std::uint8_t(s), std::uint8_t(d1), std::uint8_t(d2)});
        });
        EXPECT_EQ(sent, c.sent) << c.control << "=" << int(c.value);
    }
}

TEST(ZorerodovParams, TheMapHoldsTheTableInItsOrder) {
    const auto& p = map().params;
    // 128 controllers, 344 NRPNs and 100 packed switches make 572. Adding or removing a row moves
    // the entries after it, and with them the control numbers that records hold.
    ASSERT_EQ(p.size(), 572u);
    // The flags are added as 0 or 1, so each total is the number of entries with the flag set.
    std::size_t cc = 0, nrpn = 0, packed = 0, cc_bipolar = 0, nrpn_bipolar = 0, options = 0, cc_global = 0, nrpn_global = 0,
                packed_global = 0;
    for (const Param& q : p) {
        if (q.kind == Param::Kind::Cc) cc++, cc_bipolar += q.bipolar, cc_global += q.global;
        if (q.kind == Param::Kind::Nrpn) nrpn++, nrpn_bipolar += q.bipolar, nrpn_global += q.global;
        if (q.kind == Param::Kind::Packed) packed++, options += q.options.size(), packed_global += q.global;
        if (q.kind == Param::Kind::Packed) {
            EXPECT_FALSE(q.bipolar) << q.name;
        }
    }
    EXPECT_EQ(cc, 128u);
    EXPECT_EQ(nrpn, 344u);
    EXPECT_EQ(packed, 100u);
    EXPECT_EQ(options, 748u);
    EXPECT_EQ(cc_bipolar, 48u);
    EXPECT_EQ(nrpn_bipolar, 109u);
    EXPECT_EQ(cc_global, 3u);
    EXPECT_EQ(nrpn_global, 175u);
    EXPECT_EQ(packed_global, 33u);
    // These entries sit on the seams between the three groups. An NRPN's id is its two address
    // bytes; a packed switch adds its name, since several switches can share one address.
    EXPECT_EQ(p[7].id, "cc7");
    EXPECT_EQ(p[128].id, "n0.2");
    EXPECT_EQ(p[128].name, "Osc 1 Mod knob LFO 2 pitch");
    EXPECT_EQ(p[472].id, "p0.0:Osc 1 wave");
    EXPECT_EQ(p[571].name, "Vocoder width");
    // switches packed into one NRPN never share a data byte
    for (std::size_t i = 472; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size() && p[j].lsb == p[i].lsb; ++j)
            for (const auto& a : p[i].options)
                for (const auto& b : p[j].options) EXPECT_NE(a.data, b.data) << p[i].name << " / " << p[j].name;
    // The data bytes are not the option numbers: option 0 sends 75 and option 1 sends 115. The
    // edit test above relies on the second.
    const auto rx = map().find("Global Rx controllers");
    ASSERT_TRUE(rx);
    ASSERT_EQ(rx->options.size(), 2u);
    EXPECT_EQ(rx->options[0].data, 75);
    EXPECT_EQ(rx->options[1].data, 115);
    const auto clock = map().find("MIDI clock");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->lsb, 1) << "the first of two groups of that name";
}

// The table's format: unknown members are read past; a table of any other
// shape stops the program with a message naming it, where it went wrong.
TEST(ZorerodovParams, ATableOfAnotherShapeStopsTheProgram) {
    // The extra member nests an object and a null inside an array, so the reader has to skip a
    // whole value and not just one token.
    const std::string cc = R"({"cc": 7, "name": "Volume", "global": false, "note": [1, {"x": null}]})";
    const std::string nrpn = R"({"nrpn": 2, "msb": 0, "lsb": 2, "name": "Pitch", "global": true})";
    const std::string group = R"({"name": "Wave", "global": false, "options": [{"data": 0, "label": "saw"}]})";
    // The arguments are the insides of the three lists; an empty string leaves that list empty, so
    // a bad row can be tried alone.
    auto table = [](const std::string& ccs, const std::string& nrpns, const std::string& packed) {
        return "{\"source\": \"test\", \"ccs\": [" + ccs + "], \"nrpns\": [" + nrpns + "], \"packed\": [" + packed + "]}";
    };
    const std::string packed = R"({"nrpn": 0, "msb": 0, "lsb": 1, "groups": [)" + group + "]}";
    // The three lists end up in one vector: controllers, then NRPNs, then one entry for each group
    // of a packed row. The group takes the row's address, which gives the id p0.1:Wave.
    const Map m = Map::read(table(cc, nrpn, packed));
    ASSERT_EQ(m.params.size(), 3u);
    EXPECT_EQ(m.params[0].name, "Volume");
    EXPECT_EQ(m.params[1].lsb, 2);
    EXPECT_TRUE(m.params[1].global);
    EXPECT_EQ(m.params[2].id, "p0.1:Wave");

    // In this style the child process starts the test binary afresh and runs this test up to the
    // death statement, instead of carrying on from a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"no packed list", R"({"ccs": [], "nrpns": []})"},
        {"no controller list", R"({"nrpns": [], "packed": []})"},
        {"a row without its flag", table(R"({"cc": 7, "name": "Volume"})", "", "")},
        {"a byte above 255", table(R"({"cc": 256, "name": "Volume", "global": false})", "", "")},
        {"a flag that is a number", table(R"({"cc": 7, "name": "Volume", "global": 0})", "", "")},
        {"an option without its label", table("", "", R"({"msb": 0, "lsb": 1, "groups": [{"name": "W", "global": false, "options": [{"data": 0}]}]})")},
        {"characters after the object", table("", "", "") + " x"},
    };
    // Each read runs in a child process, so a row that ends the program does not keep the
    // following rows from being tried. The pattern is matched against what the child wrote to
    // stderr.
    for (const auto& [what, text] : bad) EXPECT_DEATH(Map::read(text), "params.json: .*line") << what;
}

TEST(ZorerodovParams, ValuesShowAndBecomeMessages) {
    // The results of find are dereferenced unchecked here and below, so these names must exist in
    // the table. A centred value shows as its distance from 64, with a plus sign above the centre:
    // 65 gives +1, 127 gives +63.
    const Param pan = *map().find("Pan");
    for (auto [v, text] : {std::pair{0, "-64"}, std::pair{63, "-1"}, std::pair{64, "0"}, std::pair{65, "+1"}, std::pair{127, "+63"}})
        EXPECT_EQ(pan.show(v), text) << v;
    const Param width = *map().find("Osc 1 Pulse Width");
    EXPECT_EQ(width.show(5), "5");
    const Param wave1 = *map().find("Osc 1 wave"), wave2 = *map().find("Osc 2 wave");
    // The number is the option's position in the list, not its data byte; a position outside the
    // list gives an empty text.
    EXPECT_EQ(wave1.show(2), "Audio input 1");
    EXPECT_EQ(wave1.show(5), "");
    EXPECT_EQ(wave1.show(-1), "");
    // Both waves use NRPN 0.0, and the data byte alone tells them apart: the first option of Osc 2
    // sends 0x0A. A wrong data byte would therefore turn the other oscillator's switch.
    EXPECT_EQ(wave1.messages(0, 2), (Bytes{{0xB0, 0x63, 0x00}, {0xB0, 0x62, 0x00}, {0xB0, 0x06, 0x02}}));
    EXPECT_EQ(wave2.messages(0, 0), (Bytes{{0xB0, 0x63, 0x00}, {0xB0, 0x62, 0x00}, {0xB0, 0x06, 0x0A}}));
    EXPECT_TRUE(wave1.messages(0, 5).empty()) << "one past the options";
    // The two ends differ for a switch: a value below the range is raised to the first option,
    // while one above it sends nothing.
    EXPECT_EQ(wave1.messages(0, -3), wave1.messages(0, 0)) << "a negative value counts as the first option";
    // A controller's value is held to 0 to 127, so 200 becomes 127. starwell_edit differs here: it
    // keeps the low seven bits, and 200 becomes 72.
    EXPECT_EQ(pan.messages(3, 200), (Bytes{{0xB3, 0x0A, 0x7F}}));
    EXPECT_EQ(pan.messages(3, -5), (Bytes{{0xB3, 0x0A, 0x00}}));
    // The channel wraps at 16: 17 becomes 1, giving status 0xB1.
    EXPECT_EQ(pan.messages(17, 1), (Bytes{{0xB1, 0x0A, 0x01}}));
    const Param semi = *map().find("Part semitone detune");
    EXPECT_EQ(semi.messages(0, 70), (Bytes{{0xB0, 99, 0}, {0xB0, 98, 111}, {0xB0, 6, 70}}));
}

TEST(ZorerodovParams, NamesAreFoundWithoutRegardToCase) {
    // Case is ignored but the whole name has to match: the same name short of its last letter
    // finds nothing, and neither does an empty text.
    const auto fine = map().find("osc 1 fine tune");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->cc, 11);
    const auto off = map().find("ALL NOTES OFF");
    ASSERT_TRUE(off);
    EXPECT_EQ(off->cc, 123);
    EXPECT_FALSE(map().find("Osc 1 Fine Tun"));
    EXPECT_FALSE(map().find(""));
}

TEST(ZorerodovParams, WhichParametersAreShownAroundACentre) {
    using zorerodov_panel::params::is_bipolar;
    struct Case {
        const char* name;
        bool bipolar;
    };
    // The answer comes from the name alone. Pairs that nearly agree mark the border: Osc 1 Mix is
    // centred with Env 2 but not with Level, and pan counts in either case while Panning depth
    // does not.
    for (const Case& c : {Case{"Env 1 Attack", false}, Case{"Osc 1 Pitch Env 2", true}, Case{"Reverb Send Level", false},
                          Case{"Pan", true}, Case{"Osc 1 Pulse Width", false}, Case{"Global master tune", true},
                          Case{"Osc 1 Mix Env 2", true}, Case{"Osc 1 Mix Level", false}, Case{"Env 1 Wh", true},
                          Case{"EQ treble", true}, Case{"pan", true}, Case{"Panning depth", false}})
        EXPECT_EQ(is_bipolar(c.name), c.bipolar) << c.name;
}

TEST(ZorerodovParams, ModulationCellsAndWhiteKeys) {
    using zorerodov_panel::params::mod_cell;
    // mod_cell returns spellings to try and does not consult the map, so a candidate may name no
    // parameter. The capitalised target goes into the first form, the lower-case one into the
    // second.
    EXPECT_EQ(mod_cell("Osc 1", "LFO 2", "Pitch", "pitch"),
              (std::vector<std::string>{"Osc 1 Pitch LFO 2", "Osc 1 Mod knob LFO 2 pitch"}));
    const auto sync = mod_cell("Osc 3", "Env 3", "Sync", "sync");
    ASSERT_EQ(sync.size(), 3u);
    EXPECT_FALSE(map().find(sync[0]));
    EXPECT_FALSE(map().find(sync[1]));
    EXPECT_TRUE(map().find(sync[2])) << "only the third names a parameter";
    // The last candidate drops the word Ring and keeps the pair of oscillators.
    EXPECT_EQ(mod_cell("Ring 1*3", "Env 2", "Mix", "mix").back(), "1*3 Mod knob Env 2 mix");
    EXPECT_EQ(mod_cell("Ring 2*3", "Env 2", "Mix", "mix").back(), "2*3 Mod knob Env 2 mix");
    // Both ends are included: 36 to 96 is five octaves of seven white keys plus the C at the top,
    // 36 keys. A range whose ends are reversed gives none.
    const auto keys = zorerodov_panel::white_keys(36, 96);
    EXPECT_EQ(keys.size(), 36u);
    EXPECT_EQ((std::vector<std::uint8_t>(keys.begin(), keys.begin() + 4)), (std::vector<std::uint8_t>{36, 38, 40, 41}));
    EXPECT_EQ(keys.back(), 96);
    EXPECT_TRUE(zorerodov_panel::white_keys(61, 61).empty()) << "a black key alone";
    EXPECT_EQ(zorerodov_panel::white_keys(60, 60), std::vector<std::uint8_t>{60});
    EXPECT_TRUE(zorerodov_panel::white_keys(70, 60).empty());
}

TEST(ZorerodovParams, ProgramNamesComeFromFlashThenRom) {
    using zorerodov_panel::params::program_names;
    // a ROM of three named programs at 400, the marker one program in
    std::vector<std::uint8_t> rom(400 + 286 * 4, 0);
    // The bytes are copied without padding or a bounds check: callers pass 16 characters, as the
    // marker has, and an offset that leaves room for them.
    auto put = [](std::vector<std::uint8_t>& image, std::size_t at, const std::string& s) {
        std::copy(s.begin(), s.end(), image.begin() + std::ptrdiff_t(at));
    };
    const std::string marker = "It'sTemporate MW";
    put(rom, 400, "Rom One         ");
    put(rom, 400 + 286, marker);
    put(rom, 400 + 572, "Rom Three       ");
    EXPECT_EQ(program_names(rom, std::nullopt), (std::vector<std::string>{"Rom One", marker, "Rom Three"}));
    // This image ends at 686, exactly where the second record would begin, so it can supply the
    // first name and nothing more.
    std::vector<std::uint8_t> flash(400 + 286, 0);
    put(flash, 400, "Flash One       ");
    EXPECT_EQ(program_names(rom, flash), (std::vector<std::string>{"Flash One", marker, "Rom Three"}))
        << "a shorter flash image leaves the rest to the ROM";
    // One bad byte inside the third name drops that whole name; the two before it stay.
    rom[400 + 572 + 3] = 0x7F;
    EXPECT_EQ(program_names(rom, std::nullopt).size(), 2u) << "a byte outside printable ASCII ends the list";
    // With the marker at 10, the first record would begin 276 bytes before the image, so no list
    // can be read.
    std::vector<std::uint8_t> early(300, 0);
    put(early, 10, marker);
    EXPECT_TRUE(program_names(early, std::nullopt).empty()) << "a marker too near the start";
    // Eight bytes cannot hold the 16-character marker, so the search has to cope with an image
    // shorter than what it looks for.
    EXPECT_TRUE(program_names(std::vector<std::uint8_t>(8, 0), std::nullopt).empty());
}

}  // namespace
