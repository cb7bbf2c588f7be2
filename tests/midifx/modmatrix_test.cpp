/*
 * Checks how modulation slots and macro links become one amount per destination, how they are
 * shown to the user, and how they are stored as JSON. Slots and macros go into global_amounts
 * together with the current source values, and the result is an array indexed by destination.
 * Slots on per-voice destinations are left out of that array, while macro links count everywhere.
 * The same slots and macros feed mods_of, which lists what acts on one destination, and the JSON
 * tests write them out and read them back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "json_helpers.hpp"
#include "midifx/modmatrix.hpp"

namespace {

using modmatrix::Dst;
using modmatrix::Macro;
using modmatrix::Slot;
using modmatrix::Src;

std::size_t at(Dst d) { return static_cast<std::size_t>(d); }

// Sources that are not named stay at 0, so a slot reading the wrong source adds nothing and the
// sum shows it.
modmatrix::SourceValues values_with(std::initializer_list<std::pair<Src, double>> given) {
    modmatrix::SourceValues v{};
    for (const auto& [s, x] : given) v[static_cast<std::size_t>(s)] = x;
    return v;
}

// ------------------------------------------------------------- sums

TEST(ModSums, GlobalSlotsAndMacroLinks) {
    // One destination and its expected sum; the loop requires 0 at every other destination.
    struct Case {
        const char* what;
        std::vector<Slot> slots;
        std::vector<Macro> macros;
        std::optional<double> override_value;
        Dst dst;
        double sum;
    };
    const auto values = values_with({{Src::Lfo1, 0.8}, {Src::ModWheel, 0.5}, {Src::Velocity, -0.25}});
    // A slot adds source x amount x via: 0.8 x 0.5 x 0.5 = 0.2, and without a via 0.4. Two slots
    // give 0.8 x 1 - 0.25 x 2 = 0.3. A link adds macro value x amount, 0.6 x 0.5 = 0.3; an
    // override of 1 puts 1 in place of both values, so 0.5 + 0.25 = 0.75. In the last case -0.5
    // from the slot cancels two links of 0.25.
    const Case cases[] = {
        {"per-voice slot adds nothing", {{true, Src::Lfo1, Dst::Cutoff, 0.5f, Src::None}}, {}, {}, Dst::Cutoff, 0.0},
        {"global slot scaled by via", {{true, Src::Lfo1, Dst::Lfo1Rate, 0.5f, Src::ModWheel}}, {}, {}, Dst::Lfo1Rate,
         0.2},
        {"switched off", {{false, Src::Lfo1, Dst::Lfo1Rate, 0.5f, Src::ModWheel}}, {}, {}, Dst::Lfo1Rate, 0.0},
        {"no via", {{true, Src::Lfo1, Dst::Lfo1Rate, 0.5f, Src::None}}, {}, {}, Dst::Lfo1Rate, 0.4},
        {"no source", {{true, Src::None, Dst::Reverb, 0.5f, Src::None}}, {}, {}, Dst::Reverb, 0.0},
        {"two slots add up",
         {{true, Src::Lfo1, Dst::FxAmount, 1.0f, Src::None}, {true, Src::Velocity, Dst::FxAmount, 2.0f, Src::None}},
         {},
         {},
         Dst::FxAmount,
         0.3},
        {"macro link on a per-voice destination", {}, {{"", 0.6f, {{Dst::Cutoff, 0.5f}}}}, {}, Dst::Cutoff, 0.3},
        {"override replaces every macro value",
         {},
         {{"", 0.6f, {{Dst::Cutoff, 0.5f}}}, {"", 0.1f, {{Dst::Cutoff, 0.25f}}}},
         1.0,
         Dst::Cutoff,
         0.75},
        {"slot and link on one global destination",
         {{true, Src::ModWheel, Dst::Lfo2Rate, -1.0f, Src::None}},
         {{"x", 1.0f, {{Dst::Lfo2Rate, 0.25f}, {Dst::Lfo2Rate, 0.25f}}}},
         {},
         Dst::Lfo2Rate,
         0.0},
    };
    for (const Case& c : cases) {
        const auto sums = modmatrix::global_amounts(c.slots, c.macros, values, c.override_value);
        for (std::size_t d = 0; d < modmatrix::dst_count; ++d) {
            const double expected = d == at(c.dst) ? c.sum : 0.0;
            // The amounts are floats widened to double, so 0.6f is slightly off 0.6 and an exact
            // comparison would fail.
            EXPECT_NEAR(sums[d], expected, 1e-7) << c.what << " at " << modmatrix::dst_names[d];
        }
    }
}

TEST(ModSums, FlagFormAgreesWithOptionalForm) {
    const std::vector<Macro> macros{{"", 0.3f, {{Dst::Reverb, 0.5f}}}};
    const auto v = values_with({});
    EXPECT_EQ(modmatrix::global_amounts({}, macros, v, true, 0.9), modmatrix::global_amounts({}, macros, v, 0.9));
    // With the flag off the 0.9 must be ignored, and the macro's own 0.3 counts.
    EXPECT_EQ(modmatrix::global_amounts({}, macros, v, false, 0.9),
              modmatrix::global_amounts({}, macros, v, std::nullopt));
}

TEST(ModSums, EveryGlobalDestinationAndNoOther) {
    for (std::size_t d = 0; d < modmatrix::dst_count; ++d) {
        // Source and amount are both 1, so a slot that counts gives exactly 1 and can be compared
        // without a tolerance.
        const Slot s{true, Src::Key, static_cast<Dst>(d), 1.0f, Src::None};
        const auto sums = modmatrix::global_amounts(std::vector<Slot>{s}, {}, values_with({{Src::Key, 1.0}}), {});
        // The global destinations form the end of the enum, from Lfo1Rate on. A new destination
        // has to be added on the right side of that border.
        const bool global = d >= at(Dst::Lfo1Rate);
        EXPECT_EQ(modmatrix::is_global(static_cast<Dst>(d)), global);
        EXPECT_EQ(d != 0 && sums[d] == 1.0, global) << modmatrix::dst_names[d];
    }
}

TEST(ModList, ModsOfListsSlotsThenMacros) {
    const std::vector<Slot> slots{
        {true, Src::Lfo1, Dst::Cutoff, 0.5f, Src::None},
        {true, Src::Lfo1, Dst::Cutoff, 0.25f, Src::ModWheel},
        {false, Src::Key, Dst::Cutoff, 0.5f, Src::None},   // off
        {true, Src::Key, Dst::Cutoff, 0.0f, Src::None},    // no amount
        {true, Src::Bend, Dst::Reso, 0.5f, Src::None},     // another destination
    };
    // The values are 0, yet the links are listed: the list shows the amount of each link, not what
    // it adds at the moment. The unnamed macro is shown by its position as Macro 2, and its link
    // of 0 is left out.
    const std::vector<Macro> macros{
        {"Bright", 0.0f, {{Dst::Cutoff, 0.1f}, {Dst::Reso, 0.2f}}},
        {"", 0.0f, {{Dst::Cutoff, -0.3f}, {Dst::Cutoff, 0.0f}}},
    };
    const auto list = modmatrix::mods_of(slots, macros, Dst::Cutoff);
    const std::vector<std::pair<std::string, float>> expected{
        {"LFO 1", 0.5f}, {"LFO 1 \u00d7 Mod wheel", 0.25f}, {"Bright", 0.1f}, {"Macro 2", -0.3f}};
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(modmatrix::mods_of(slots, macros, Dst::Pan).empty());
}

TEST(ModText, AmountInTheUnitsOfTheDestination) {
    // An amount of 1 means 24 semitones for pitch, 45% for pulse width, 6 octaves for the filter
    // and 3 for an LFO rate; the others read as percent. Halves round to the even number, so 0.5
    // gives 0 and 1.5 gives 2. The sign is kept even for -0.
    const std::pair<std::pair<Dst, float>, const char*> cases[] = {
        {{Dst::Osc1Pitch, 0.5f}, "+12.0 st"}, {{Dst::Pitch, -0.1f}, "-2.4 st"},
        {{Dst::Osc2Pw, -1.0f}, "-45%"},       {{Dst::Cutoff, 0.25f}, "+1.5 oct"},
        {{Dst::Cutoff, -0.25f}, "-1.5 oct"},  {{Dst::FilterEnv, 1.0f}, "+6.0 oct"},
        {{Dst::Lfo2Rate, 1.0f}, "+3.0 oct"},  {{Dst::Reverb, 0.0f}, "+0%"},
        {{Dst::Amp, 0.3f}, "+30%"},           {{Dst::Amp, -0.0f}, "-0%"},
        {{Dst::Drive, 0.005f}, "+0%"},        {{Dst::Drive, 0.015f}, "+2%"},
        {{Dst::None, 1.0f}, "+100%"},
    };
    for (const auto& [in, text] : cases) EXPECT_EQ(modmatrix::amount_text(in.first, in.second), text) << text;
}

TEST(ModNames, DisplayNames) {
    EXPECT_STREQ(modmatrix::display_name(Src::Bend), "Pitch wheel");
    EXPECT_STREQ(modmatrix::display_name(Src::SideChain), "Side chain");
    EXPECT_STREQ(modmatrix::display_name(Dst::Osc1Table), "Osc 1 table pos");
    EXPECT_STREQ(modmatrix::display_name(Dst::Reverb), "Reverb mix");
    // 200 is outside the enum. The lookup must answer with a name and not read past its table.
    EXPECT_STREQ(modmatrix::display_name(static_cast<Dst>(200)), "none");
}

TEST(ModMacros, DefaultMacros) {
    const auto m = modmatrix::default_macros();
    ASSERT_EQ(m.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m[i].name, "Macro " + std::to_string(i + 1));
        EXPECT_EQ(m[i].value, 0.0f);
        EXPECT_TRUE(m[i].links.empty());
    }
}

// ------------------------------------------------------------- file form

TEST(ModJson, WritesEveryKeyInOrder) {
    // Defaults are written out too, and a whole float keeps its decimal point, as in 0.0. Each
    // link of a macro is a pair in an array, not an object.
    EXPECT_EQ(jt::compact(Slot{}), R"({"on":false,"src":"None","dst":"None","amount":0.0,"via":"None"})");
    EXPECT_EQ(jt::compact(Slot{true, Src::Lfo1, Dst::Cutoff, 0.35f, Src::ModWheel}),
              R"({"on":true,"src":"Lfo1","dst":"Cutoff","amount":0.35,"via":"ModWheel"})");
    EXPECT_EQ(jt::compact(Macro{"Macro 1", 0.0f, {{Dst::Cutoff, 0.5f}}}),
              R"({"name":"Macro 1","value":0.0,"links":[["Cutoff",0.5]]})");
    EXPECT_EQ(jt::pretty(Macro{"A", 0.25f, {}}), "{\n  \"name\": \"A\",\n  \"value\": 0.25,\n  \"links\": []\n}");
}

TEST(ModJson, ReadsObjectAndArrayForms) {
    EXPECT_EQ(jt::read_ok<Slot>(R"({"src":"Key"})"), (Slot{false, Src::Key, Dst::None, 0.0f, Src::None}));
    // The array form follows the field order and may stop early; via is missing here and becomes
    // None.
    EXPECT_EQ(jt::read_ok<Slot>(R"([true,"Lfo1","Cutoff",0.5])"),
              (Slot{true, Src::Lfo1, Dst::Cutoff, 0.5f, Src::None}));
    // Keys may come in any order and unknown ones such as color are skipped. An enum may also be
    // an object with one name and null, and a whole number is accepted for a float.
    EXPECT_EQ(jt::read_ok<Slot>(R"({"via":{"Bend":null},"color":3,"amount":1,"dst":"Reverb"})"),
              (Slot{false, Src::None, Dst::Reverb, 1.0f, Src::Bend}));
    EXPECT_EQ(jt::read_ok<Macro>(R"({})"), Macro{});
    EXPECT_EQ(jt::read_ok<Macro>(R"(["Grit",0.5,[["Drive",0.55],["Amp",-1]]])"),
              (Macro{"Grit", 0.5f, {{Dst::Drive, 0.55f}, {Dst::Amp, -1.0f}}}));
}

TEST(ModJson, RefusesBadInputWithAClearMessage) {
    struct Case {
        const char* text;
        const char* part;
        bool macro;
    };
    // Names are case sensitive, so lfo1 is refused. For an unknown name the test looks for a valid
    // one in the message, which shows that the choices are listed.
    const Case cases[] = {
        {R"({"src":"lfo1"})", "Lfo1", false},
        {R"({"dst":"Nope"})", "Reverb", false},
        {R"({"on":true,"on":false})", "duplicate field `on`", false},
        {R"({"amount":"x"})", "f32", false},
        {R"({"name":"a","name":"b"})", "duplicate field `name`", true},
        {R"({"links":[["Cutoff"]]})", "invalid length 1, expected a tuple of size 2", true},
        {R"({"links":[["Cutoff",0.5,1]]})", "trailing characters", true},
        {R"({"links":[3]})", "tuple of size 2", true},
    };
    for (const Case& c : cases) {
        // The flag picks the type to read, since the same text would fail for a different reason
        // as the other one.
        const std::string err = c.macro ? jt::read_err<Macro>(c.text) : jt::read_err<Slot>(c.text);
        EXPECT_NE(err.find(c.part), std::string::npos) << c.text << " gave: " << err;
    }
}

TEST(ModJson, RoundTripKeepsEveryBit) {
    const std::vector<Slot> slots{
        {true, Src::SideChain, Dst::Reverb, 0.1f, Src::Random},
        {false, Src::Macro4, Dst::Osc3Table, -0.333333f, Src::None},
        {true, Src::Pressure, Dst::Pitch, 1e-7f, Src::Slide},
    };
    for (const Slot& s : slots) {
        for (bool pretty : {false, true}) {
            std::string text;
            ASSERT_TRUE(json::write_document(text, s, pretty));
            const Slot back = jt::read_ok<Slot>(text);
            EXPECT_EQ(back, s);
            // Equality treats 0 and -0 as the same, so the bits are compared as well.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(back.amount), std::bit_cast<std::uint32_t>(s.amount));
        }
    }
    // The quote in the name has to be escaped when writing and restored when reading.
    const Macro m{"Sq\"uelch", 0.123456f, {{Dst::Reso, 0.15f}, {Dst::Cutoff, 0.25f}, {Dst::None, -0.0f}}};
    EXPECT_EQ(jt::read_ok<Macro>(jt::compact(m)), m);
    EXPECT_EQ(jt::read_ok<Macro>(jt::pretty(m)), m);
    // A whole matrix of eight slots, as the synthesizer keeps it.
    std::array<Slot, 8> matrix{};
    matrix[3] = slots[0];
    EXPECT_EQ(jt::read_ok<decltype(matrix)>(jt::compact(matrix)), matrix);
    // The length of a fixed array must match exactly. One empty slot is valid by itself, but the
    // other seven are not filled with defaults.
    EXPECT_NE(jt::read_err<decltype(matrix)>("[{}]").find("expected an array of length 8"), std::string::npos);
}

}  // namespace
