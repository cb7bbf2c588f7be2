// Channel names of audio interfaces: which template a device gets, unique
// names, the input and output lists with their labels, and the I/O names
// file written and read back (and the files it refuses).
#include <gtest/gtest.h>

#include "settings/io_names.hpp"

namespace {

using prefs::IoChoice;
using prefs::IoTemplate;
using prefs::PairMode;
using prefs::Side;

IoTemplate named(std::string name, std::string device) {
    IoTemplate t;
    t.name = std::move(name);
    t.device = std::move(device);
    t.inputs = Side::with(2);
    t.outputs = Side::with(2);
    return t;
}

// Writes a choice as its label, s or m for stereo or mono, and its first channel counted from 0:
// "In 1+2 (stereo) [s0]".
std::vector<std::string> labels(const std::vector<IoChoice>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.label + (c.stereo ? " [s" : " [m") + std::to_string(c.ch) + "]");
    return out;
}

TEST(IoNames, DevicesFindTheirTemplateByAssignmentOrDeviceText) {
    app::Settings s;
    // The order matters: Desk and Second hold the same text in different case, and the first match
    // wins. Blank and Bench have no usable device text, so a search by text must pass over them.
    s.io_templates = {named("Blank", "   "), named("Desk", "iD44"), named("Second", "id44"), named("Bench", "")};
    struct Case {
        const char* device;
        const char* want;  // nullptr: none
    };
    // The last device is three spaces, exactly the text of Blank, and must still find nothing:
    // blank text is not a match.
    const Case by_text[] = {{"Audient iD44", "Desk"}, {"AUDIENT ID44 (2)", "Desk"}, {"Built-in", nullptr}, {"   ", nullptr}};
    for (const auto& c : by_text) {
        const IoTemplate* t = prefs::template_for(s, c.device);
        EXPECT_EQ(t ? t->name : "(none)", c.want ? c.want : "(none)") << c.device;
    }
    // an assignment wins over the device text, also when it names nothing
    s.io_assign = {{"Audient iD44", "Bench"}, {"Built-in", ""}, {"Audient iD44", "Second"}};
    ASSERT_TRUE(prefs::template_for(s, "Audient iD44"));
    // Of two assignments for one device the first counts. Bench has an empty device text, so the
    // assignment alone can lead to it.
    EXPECT_EQ(prefs::template_for(s, "Audient iD44")->name, "Bench");
    EXPECT_FALSE(prefs::template_for(s, "Built-in"));
    s.io_assign = {{"AUDIENT ID44 (2)", ""}};
    // Without the assignment this device would find Desk by its text; an assignment to an empty
    // name switches that search off.
    EXPECT_FALSE(prefs::template_for(s, "AUDIENT ID44 (2)"));
    // case folding is not only ASCII
    s.io_templates = {named("Fox", "ÉCOLE")};
    EXPECT_TRUE(prefs::template_for(s, "Carte école 8"));
}

TEST(IoNames, NamesAndPairNamesFollowTheirRules) {
    std::vector<IoTemplate> list = {named("Studio", ""), named("Studio 2", "")};
    // The name is trimmed first, then numbered from 2 until it is free: "Studio" and "Studio 2"
    // are taken, so 3 is used.
    EXPECT_EQ(prefs::unique(list, "  Studio "), "Studio 3");
    EXPECT_EQ(prefs::unique(list, " Booth\t"), "Booth");
    // Unlike the device text, names are compared with case, so this one is free.
    EXPECT_EQ(prefs::unique(list, "studio"), "studio");
    // Wide and no-break spaces count as blanks too. Nothing is left of the name, and an empty
    // result gets no number.
    EXPECT_EQ(prefs::unique(list, "\u3000\u00A0"), "");
    EXPECT_EQ(prefs::trim("\u2003 Vocal mic \u00A0"), "Vocal mic");

    Side s = Side::with(4);
    s.names[0] = "Vocal mic";
    s.names[1] = "Guitar DI";
    // Without a name of its own, a pair is called by its two channels. A blank channel name drops
    // out together with the slash, and a blank pair name counts as none.
    EXPECT_EQ(s.pair_name(0).value_or("-"), "Vocal mic / Guitar DI");
    s.names[0] = " ";
    EXPECT_EQ(s.pair_name(0).value_or("-"), "Guitar DI");
    s.pair_names[0] = "   ";
    EXPECT_EQ(s.pair_name(0).value_or("-"), "Guitar DI");
    s.pair_names[0] = " Amp pair ";
    // The argument is a channel, not a pair: channels 0 and 1 both lead to pair 0, and channel 2
    // starts the next pair, which has no names.
    EXPECT_EQ(s.pair_name(1).value_or("-"), "Amp pair");
    EXPECT_FALSE(s.pair_name(2));

    const Side five = Side::with(5);
    EXPECT_EQ(five.names.size(), 5u);
    // Pairs are rounded up: five channels make three, the last holding a single channel.
    EXPECT_EQ(five.pairs, std::vector<PairMode>(3, PairMode::Both));
    EXPECT_EQ(five.pair_names.size(), 3u);
    EXPECT_EQ(Side::with(0), Side{});

    Side grown = Side::with(3);
    grown.names = {"a", "b", "c"};
    grown.pairs = {PairMode::Stereo, PairMode::Mono};
    // The fourth channel completes the second pair, so one blank name is added and the pair modes
    // stay as they were.
    prefs::resize(grown, 4);
    EXPECT_EQ(grown.names, (std::vector<std::string>{"a", "b", "c", ""}));
    EXPECT_EQ(grown.pairs, (std::vector<PairMode>{PairMode::Stereo, PairMode::Mono}));
    prefs::resize(grown, 3);
    EXPECT_EQ(grown.names.size(), 3u);
    // Three channels still need two pairs, so shrinking removes a name but no pair.
    EXPECT_EQ(grown.pairs.size(), 2u);
}

TEST(IoNames, ListsOfferPairsAsTheTemplateSays) {
    Side empty;
    // Inputs list the mono channels of a pair before the stereo choice, outputs the other way
    // round. Channel numbers are shown from 1 but stored from 0.
    EXPECT_EQ(labels(prefs::input_list(empty, 2)),
              (std::vector<std::string>{"In 1 [m0]", "In 2 [m1]", "In 1+2 (stereo) [s0]"}));
    EXPECT_EQ(labels(prefs::output_list(empty, 2)), (std::vector<std::string>{"Out 1+2 [s0]", "Out 1 [m0]", "Out 2 [m1]"}));
    EXPECT_EQ(labels(prefs::input_list(empty, 1)), (std::vector<std::string>{"In 1 [m0]"}));
    EXPECT_TRUE(prefs::output_list(empty, 0).empty());
    // An odd last channel has no partner and is offered in mono alone.
    EXPECT_EQ(labels(prefs::output_list(empty, 3)),
              (std::vector<std::string>{"Out 1+2 [s0]", "Out 1 [m0]", "Out 2 [m1]", "Out 3 [m2]"}));

    Side three = Side::with(3);
    three.pairs = {PairMode::Stereo, PairMode::Both};
    // A Stereo pair hides its two mono entries. Channel 3 stays mono, although its pair is set to
    // Both, for want of a fourth channel.
    EXPECT_EQ(labels(prefs::input_list(three, 3)), (std::vector<std::string>{"In 1+2 (stereo) [s0]", "In 3 [m2]"}));

    // The first pair is Mono, so its name "Drums" must not show up in either list. The second has
    // no name of its own and gets the joined one.
    Side named_side = Side::with(4);
    named_side.names = {"Kick", "", "Vocal mic", "Guitar DI"};
    named_side.pairs = {PairMode::Mono, PairMode::Both};
    named_side.pair_names = {"Drums", ""};
    EXPECT_EQ(labels(prefs::input_list(named_side, 4)),
              (std::vector<std::string>{"In 1 \u00B7 Kick [m0]", "In 2 [m1]", "In 3 \u00B7 Vocal mic [m2]",
                                        "In 4 \u00B7 Guitar DI [m3]", "In 3+4 \u00B7 Vocal mic / Guitar DI [s2]"}));
    EXPECT_EQ(labels(prefs::output_list(named_side, 4)),
              (std::vector<std::string>{"Out 1 \u00B7 Kick [m0]", "Out 2 [m1]", "Out 3+4 \u00B7 Vocal mic / Guitar DI [s2]",
                                        "Out 3 \u00B7 Vocal mic [m2]", "Out 4 \u00B7 Guitar DI [m3]"}));
    // stored choices show the name alone; a mono pair's old stereo choice keeps its name
    EXPECT_EQ(prefs::stored_in_label(named_side, 2, true), "Vocal mic / Guitar DI");
    EXPECT_EQ(prefs::stored_in_label(named_side, 0, true), "Drums");
    // A channel without a name falls back to its numbered label, here and for the stereo output
    // below, where channel 4 becomes 5+6.
    EXPECT_EQ(prefs::stored_in_label(named_side, 1, false), "In 2");
    EXPECT_EQ(prefs::stored_out_label(named_side, 0, false), "Kick");
    EXPECT_EQ(prefs::stored_out_label(empty, 4, true), "Out 5+6");
    // a template longer or shorter than the device: the device counts
    EXPECT_EQ(prefs::input_list(named_side, 2).size(), 2u);  // pair 1 is mono
    // The template covers four channels; those beyond it act as unnamed pairs set to Both.
    EXPECT_EQ(prefs::input_list(named_side, 8).back().label, "In 7+8 (stereo)");
}

TEST(IoNames, TheFileRoundTripsAndRefusesWhatIsNotOne) {
    // The quotes test the escaping, and the spaces around the device text must survive: writing
    // and reading do not trim.
    IoTemplate t = named("Desk \"A\"", " iD44 ");
    t.inputs = Side{};
    t.outputs = Side::with(3);
    t.outputs.names = {"Mains L", "Mains R", "Cue"};
    t.outputs.pairs = {PairMode::Stereo, PairMode::Mono};
    t.outputs.pair_names = {"Mains", ""};
    const std::string text = prefs::io_names_text(t);
    // The exact text is compared, so key order, the indent of two spaces and the short form of
    // empty lists are part of the format.
    EXPECT_EQ(text,
              "{\n  \"name\": \"Desk \\\"A\\\"\",\n  \"device\": \" iD44 \",\n  \"inputs\": {\n    \"names\": [],\n"
              "    \"pairs\": [],\n    \"pair_names\": []\n  },\n  \"outputs\": {\n    \"names\": [\n      \"Mains L\",\n"
              "      \"Mains R\",\n      \"Cue\"\n    ],\n    \"pairs\": [\n      \"Stereo\",\n      \"Mono\"\n    ],\n"
              "    \"pair_names\": [\n      \"Mains\",\n      \"\"\n    ]\n  }\n}");
    const auto back = prefs::parse_io_names(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);

    // Three names call for two pairs, but this side has one mode and no pair names, a shortage the
    // reader accepts.
    const char* side = R"({"names":["a","b","c"],"pairs":["Both"],"pair_names":[]})";
    const auto good = [&](std::string s) { return prefs::parse_io_names(s).has_value(); };
    // accepted: extra keys at both levels, any order, short pair lists, modes as objects, arrays
    EXPECT_TRUE(good(std::string(R"( {"x":1,"outputs":)") + side + R"(,"device":"","inputs":)" + side +
                     R"(,"name":"A"} )"));
    EXPECT_TRUE(good(std::string(R"({"name":"A","device":"","inputs":{"names":[],"pairs":[{"Mono":null}],"pair_names":[],"y":[]},"outputs":)") +
                     side + "}"));
    // In the array form position replaces the keys: name, device, inputs, outputs, and within a
    // side names, modes, pair names.
    EXPECT_TRUE(good(std::string(R"(["A","",[[],[],[]],)") + side + "]"));
    const auto padded = prefs::parse_io_names(std::string(R"({"name":"A","device":"","inputs":)") + side + R"(,"outputs":)" + side + "}");
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->inputs.pairs.size(), 1u);  // taken as read
    Side shown = padded->inputs;
    // Filling up is a separate step: pad adds the missing mode as Both and blank names until the
    // three channels have their two pairs.
    prefs::pad(shown);
    EXPECT_EQ(shown.pairs, (std::vector<PairMode>{PairMode::Both, PairMode::Both}));
    EXPECT_EQ(shown.pair_names.size(), 2u);

    // Modes are matched with case, and the object form of a mode must hold null. In a raw string
    // literal `\xff` stays four characters, so that row tests an escape JSON does not know, not a
    // raw byte. An array that stops after two items is refused as well.
    const std::string refused[] = {
        std::string(R"({"name":"A","device":"","inputs":)") + side + "}",                                  // no outputs
        std::string(R"({"name":"A","name":"B","device":"","inputs":)") + side + R"(,"outputs":)" + side + "}",  // repeated
        std::string(R"({"name":"A","device":"","inputs":{"names":[],"pairs":["mono"],"pair_names":[]},"outputs":)") + side + "}",
        std::string(R"({"name":"A","device":"","inputs":{"names":[],"pairs":[{"Mono":1}],"pair_names":[]},"outputs":)") + side + "}",
        std::string(R"({"name":7,"device":"","inputs":)") + side + R"(,"outputs":)" + side + "}",
        std::string(R"({"name":"A","device":"","inputs":)") + side + R"(,"outputs":)" + side + "} x",
        std::string(R"({"name":"\xff","device":"","inputs":)") + side + R"(,"outputs":)" + side + "}",
        "",
        "[\"A\",\"\"]",
    };
    for (const auto& r : refused) EXPECT_FALSE(good(r)) << r;
}

}  // namespace
