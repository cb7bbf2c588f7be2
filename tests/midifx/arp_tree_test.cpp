// The arpeggiator record as a value tree, as patch morphing uses it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/codec.hpp"
#include "json/value.hpp"
#include "midifx/midifx.hpp"

namespace {

using midifx::Arp;

// Assigns all 15 fields, the same number the round trip below expects as object members, so a
// field lost in conversion has a chosen value to lose. Several values sit at an edge, such as 255
// for retrig_beats and 0 for vel.
Arp odd_arp() {
    Arp a;
    a.style = midifx::ArpStyle::PinkyUp;
    a.sync = false;
    a.div = midifx::Div::ThirtySecond;
    a.feel = midifx::Feel::Dotted;
    a.hz = 0.1f;
    // The nearest float is about 1.99999988, the last one below 2. A conversion that kept too few
    // digits would turn it into 2.
    a.gate = 1.9999999f;
    a.steps = 9;  // out of range values stay as they are
    a.distance = -48;
    a.swing = 0.7f;
    a.retrigger = midifx::Retrig::Beat;
    a.retrig_beats = 255;
    a.repeats = 3;
    a.vel_fixed = true;
    a.vel = 0;
    a.hold = true;
    return a;
}

TEST(ArpTree, RoundTripKeepsEveryFieldBitForBit) {
    for (const Arp& a : {Arp{}, odd_arp()}) {
        const json::Value v = midifx::to_value(a);
        ASSERT_EQ(v.kind, json::Value::Kind::Object);
        ASSERT_EQ(v.members.size(), 15u);
        Arp back;
        // Gives the target a wrong value first. For the default record, a reader that skipped
        // steps would otherwise still compare equal.
        back.steps = 77;
        EXPECT_EQ(midifx::from_value(v, back), "");
        EXPECT_EQ(back, a);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back.gate), std::bit_cast<std::uint32_t>(a.gate));
    }
}

TEST(ArpTree, SameTokensAsTheTextForm) {
    const Arp a = odd_arp();
    std::string text;
    ASSERT_TRUE(json::write_document(text, a, false));
    json::Value from_text;
    ASSERT_EQ(json::read_document(text, from_text), "");
    const json::Value tree = midifx::to_value(a);
    ASSERT_EQ(tree.members.size(), from_text.members.size());
    for (std::size_t i = 0; i < tree.members.size(); ++i) {
        EXPECT_EQ(tree.members[i].first, from_text.members[i].first);
        EXPECT_EQ(tree.members[i].second.kind, from_text.members[i].second.kind) << tree.members[i].first;
        // Strings, booleans and the like must match exactly. Numbers are compared by value further
        // down, because the two forms may spell the same float with different digits.
        if (tree.members[i].second.kind != json::Value::Kind::Number) {
            EXPECT_EQ(tree.members[i].second, from_text.members[i].second);
        } else {
            // The tree's number is read as a double, the text's first as a float. For 0.1f the
            // tree must give 0.10000000149011612, and a text of 0.1 reaches that same value only
            // after rounding to float.
            EXPECT_EQ(std::stod(tree.members[i].second.text), static_cast<double>(std::stof(from_text.members[i].second.text)))
                << tree.members[i].first;  // floats widened exactly
        }
    }
}

TEST(ArpTree, ReaderFollowsTheTextRules) {
    // The text itself has to parse, so whatever message comes back was raised by from_value and
    // not by the JSON reader.
    auto read = [](const char* text, Arp& out) {
        json::Value v;
        EXPECT_EQ(json::read_document(text, v), "") << text;
        return midifx::from_value(v, out);
    };
    Arp a;
    EXPECT_EQ(read(R"({"hz": 8, "color": [1, 2], "div": {"Quarter": null}})", a), "");
    EXPECT_EQ(a.hz, 8.0f);
    EXPECT_EQ(a.div, midifx::Div::Quarter);
    EXPECT_EQ(a.style, midifx::ArpStyle::Up);
    // The record still holds hz 8 and Quarter from the read above. Fields the input leaves out go
    // back to their defaults, which is why div becomes Sixteenth below.
    EXPECT_EQ(read(R"(["Down", false])", a), "");  // array form, the rest at defaults
    EXPECT_EQ(a.style, midifx::ArpStyle::Down);
    EXPECT_FALSE(a.sync);
    EXPECT_EQ(a.div, midifx::Div::Sixteenth);

    // This copy differs from a default record (Down, sync off), so both a half-written result and
    // a reset to defaults would show up in the loop.
    const Arp before = a;
    // 256 and -1 lie just outside one byte, 4.0 is refused although its value is whole, and the
    // last array has 16 entries for 15 fields.
    for (const char* bad :
         {R"({"steps": 256})", R"({"steps": -1})", R"({"steps": 2.5})", R"({"steps": 4.0})", R"({"steps": true})",
          R"({"hz": "8"})", R"({"div": "quarter"})", R"({"div": {"Quarter": 1}})", R"({"div": {}})", R"("Up")",
          R"(["Up", true, "Sixteenth", "Straight", 8, 0.5, 1, 12, 0.5, "Off", 4, 0, false, 100, false, 0])"}) {
        const std::string err = read(bad, a);
        EXPECT_FALSE(err.empty()) << bad;
        EXPECT_EQ(a, before) << "unchanged on an error: " << bad;
    }
    EXPECT_NE(read(R"({"div": "quarter"})", a).find("ThirtySecond"), std::string::npos) << "lists the names";
    // A tree built with a key twice.
    json::Value twice = midifx::to_value(Arp{});
    // Member 4 is hz, so the error has to name that key.
    twice.members.push_back(twice.members[4]);
    EXPECT_NE(midifx::from_value(twice, a).find("hz"), std::string::npos);
    EXPECT_EQ(a, before);

    json::Value name;
    ASSERT_EQ(json::read_document(R"("Triplet")", name), "");
    midifx::Feel f{};
    EXPECT_EQ(midifx::from_value(name, f), "");
    EXPECT_EQ(f, midifx::Feel::Triplet);
    // Triplet belongs to Feel, so the same tree must fail for another enum.
    midifx::Retrig r{};
    EXPECT_FALSE(midifx::from_value(name, r).empty());
    midifx::ArpStyle s{};
    ASSERT_EQ(json::read_document(R"({"UpAndDown": null})", name), "");
    EXPECT_EQ(midifx::from_value(name, s), "");
    EXPECT_EQ(s, midifx::ArpStyle::UpAndDown);
    midifx::Div d{};
    EXPECT_FALSE(midifx::from_value(name, d).empty());
}

TEST(ArpTree, NonFiniteFloatsStillReadBack) {
    Arp a;
    a.hz = std::numeric_limits<float>::infinity();
    a.gate = std::numeric_limits<float>::quiet_NaN();
    Arp back;
    EXPECT_EQ(midifx::from_value(midifx::to_value(a), back), "");
    // The same record as the text form reads back.
    std::string text;
    ASSERT_TRUE(json::write_document(text, a, false));
    Arp from_text;
    ASSERT_EQ(json::read_document(text, from_text), "");
    std::string t1, t2;
    ASSERT_TRUE(json::write_document(t1, from_text, false));
    ASSERT_TRUE(json::write_document(t2, back, false));
    // Compared as text because a NaN is unequal to itself, so comparing the records directly could
    // fail even when they agree.
    EXPECT_EQ(t1, t2);
}

}  // namespace
