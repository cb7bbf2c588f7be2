// Every reader of 32-bit fields follows one rule: a finite number beyond the
// 32-bit range reads as the largest float of its sign, one too small to hold
// reads as zero, and a save gives back what was read.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "fx/space/nebulo.hpp"
#include "fx/synthfx/synthfx.hpp"
#include "instruments/ferrovox/params.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "midifx/midifx.hpp"
#include "midifx/modmatrix.hpp"

namespace {

// The compact text of `v` with the number of `key` replaced by `number`.
template <class T>
std::string with(const T& v, const std::string& key, const std::string& number) {
    std::string text;
    EXPECT_TRUE(json::write_document(text, v, false));
    const auto at = text.find("\"" + key + "\":");
    EXPECT_NE(at, std::string::npos) << key;
    const auto from = at + key.size() + 3;
    const auto to = text.find_first_of(",}", from);
    return text.replace(from, to - from, number);
}

// Reads the text, checks the field, saves and reads again.
template <class T>
void check(const char* what, const T& start, const std::string& key, float T::*field) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {{"1e39", FLT_MAX}, {"-1e39", -FLT_MAX}, {"1e-400", 0.0f}, {"0.25", 0.25f}};
    for (const auto& c : cases) {
        T r = start;
        ASSERT_EQ(json::read_document(with(start, key, c.text), r), "") << what << " " << c.text;
        EXPECT_EQ(r.*field, c.value) << what << " " << c.text;
        std::string saved;
        ASSERT_TRUE(json::write_document(saved, r, false));
        T again = start;
        ASSERT_EQ(json::read_document(saved, again), "") << what;
        EXPECT_EQ(again.*field, c.value) << what << " " << c.text << " saved as " << saved;
    }
}

TEST(FloatRange, EveryRecordReadsAndSavesTheSameValue) {
    check("Nebulo", nebulo::Nebulo{}, "mix", &nebulo::Nebulo::mix);
    check("pedal", synthfx::Pedal{}, "a", &synthfx::Pedal::a);
    check("modulation slot", modmatrix::Slot{}, "amount", &modmatrix::Slot::amount);
    check("arpeggiator", midifx::Arp{}, "gate", &midifx::Arp::gate);

    for (const auto& [text, value] : {std::pair{"1e39", FLT_MAX}, std::pair{"-1e39", -FLT_MAX},
                                      std::pair{"1e-400", 0.0f}}) {
        const std::string doc = with(synth::SynthParams::defaults(), "cutoff", text);
        synth::SynthParams p{};
        ASSERT_EQ(synth::from_json(doc, p), "") << text;
        EXPECT_EQ(p.cutoff, value) << text;
        synth::SynthParams back{};
        ASSERT_EQ(synth::from_json(synth::to_json(p, false), back), "");
        EXPECT_EQ(back.cutoff, value) << text;
    }
}

// The Nebulo record read from a value tree, with and without error texts,
// agrees with the text reader at the ends of the range.
TEST(FloatRange, NebuloValueTreeReadersAgreeWithTheText) {
    for (const char* number : {"1e39", "-1e39", "1e-400", "-1e-400", "1e-45"}) {
        const std::string text = with(nebulo::Nebulo{}, "decay", number);
        nebulo::Nebulo by_text{}, by_tree{}, quiet{};
        ASSERT_EQ(json::read_document(text, by_text), "") << number;
        json::Value tree;
        ASSERT_EQ(json::read_document(text, tree), "");
        EXPECT_EQ(nebulo::from_value(tree, by_tree), "") << number;
        EXPECT_TRUE(nebulo::read_value_quiet(tree, quiet)) << number;
        EXPECT_EQ(by_tree, by_text) << number;
        EXPECT_EQ(quiet, by_text) << number;
        EXPECT_EQ(std::signbit(quiet.decay), std::signbit(by_text.decay)) << number;
    }
}

}  // namespace
