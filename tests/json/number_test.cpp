// Number texts: what is out of range, what reads as zero, and the nearest
// 32-bit float to a decimal text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "json/codec.hpp"

namespace {

// Range is decided by the value's size, not by how the text spells it: a long
// mantissa with a small negative exponent can still be huge, and many zeros
// after the point can still be tiny.
TEST(JsonNumber, RangeFollowsTheValueNotTheSpelling) {
    struct Case {
        std::string text;
        bool ok;
        double value;  // when ok
    };
    const Case cases[] = {
        {"1" + std::string(311, '0') + "e-1", false, 0},              // about 1e310
        {"0." + std::string(330, '0') + "1", true, 0.0},              // about 1e-331
        {"1e-330", true, 0.0},
        {"-1e-400", true, -0.0},
        {"1e309", false, 0},
        {"-1e309", false, 0},
        {"0.0000001e315", true, 1e308},
        {"0.000000000000000000001e330", false, 0},                    // 1e309
        {"12345678901234567890123e290", false, 0},                    // 1.2e312
        {"1000e-326", true, 1e-323},                                  // subnormal, not zero
        {"1e99999999999999999999999", false, 0},
        {"1e-99999999999999999999999", true, 0.0},
        {"0e999999", true, 0.0},
        {"1.7976931348623157e308", true, DBL_MAX},
    };
    for (const auto& c : cases) {
        double v = 12.0;
        const std::string err = json::read_document(c.text, v);
        if (!c.ok) {
            EXPECT_EQ(err, "number out of range at line 1 column " + std::to_string(c.text.size())) << c.text;
            continue;
        }
        ASSERT_EQ(err, "") << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        double tree = 12.0;
        EXPECT_TRUE(json::number_f64(c.text, tree)) << c.text;
        EXPECT_EQ(tree, v) << c.text;
    }
}

std::string exact_decimal(double m) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.120e", m);
    std::string s = buf;
    const auto e = s.find('e');
    std::string mant = s.substr(0, e);
    const std::string exp = s.substr(e);
    while (mant.back() == '0') mant.pop_back();
    return mant + exp;
}

// Texts a hair below, at and above the midpoint of two neighbouring floats.
// Going through a 64-bit double first lands on the midpoint itself and then
// rounds to even, one unit off about half the time.
TEST(JsonNumber, ThirtyTwoBitFieldsTakeTheNearestFloatToTheText) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::uint32_t> mant(0, (1u << 23) - 2);
    std::uniform_int_distribution<int> expo(127 - 30, 127 + 30);
    int checked = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::uint32_t bits = (static_cast<std::uint32_t>(expo(rng)) << 23) | mant(rng);
        float lo;
        std::memcpy(&lo, &bits, sizeof lo);
        const float hi = std::nextafter(lo, FLT_MAX);
        const double mid = (static_cast<double>(lo) + static_cast<double>(hi)) / 2;  // exact
        const std::string at = exact_decimal(mid);
        const auto e = at.find('e');
        if (at.find('.') == std::string::npos) continue;  // one digit: no room to edit in place
        // The last digit is not 0: lower it by one and fill with nines.
        const std::string below =
            at.substr(0, e - 1) + static_cast<char>(at[e - 1] - 1) + "9999999" + at.substr(e);
        const std::string above = at.substr(0, e) + "0000001" + at.substr(e);
        std::uint32_t lo_bits;
        std::memcpy(&lo_bits, &lo, sizeof lo_bits);
        const float even = (lo_bits & 1) ? hi : lo;
        for (const auto& [text, want] : {std::pair{below, lo}, std::pair{at, even}, std::pair{above, hi}}) {
            float f = 0;
            ASSERT_EQ(json::read_document(text, f), "") << text;
            ASSERT_EQ(f, want) << text;
            float tree = 0;
            ASSERT_TRUE(json::number_f32(text, tree)) << text;
            ASSERT_EQ(tree, want) << text;
            ++checked;
        }
    }
    EXPECT_GT(checked, 8000);

    float f = 0;
    ASSERT_EQ(json::read_document("1.0000001788139343", f), "");
    EXPECT_EQ(f, std::nextafter(1.0f, 2.0f));
}

// Beyond the 32-bit range a finite text reads as the largest float of its
// sign, and that is what a save writes back; below it, as zero.
TEST(JsonNumber, ThirtyTwoBitFieldsHoldTheirRange) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"1e39", FLT_MAX},
        {"-1e39", -FLT_MAX},
        {"1e300", FLT_MAX},
        {"3.4028236e38", FLT_MAX},
        {"3.4028235e38", FLT_MAX},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        {"1e-400", 0.0f},
        {"1e-45", std::numeric_limits<float>::denorm_min()},
        {"0.5", 0.5f},
    };
    for (const auto& c : cases) {
        float f = 7.0f;
        ASSERT_EQ(json::read_document(c.text, f), "") << c.text;
        EXPECT_EQ(f, c.value) << c.text;
        EXPECT_EQ(std::signbit(f), std::signbit(c.value)) << c.text;
        float tree = 7.0f;
        EXPECT_TRUE(json::number_f32(c.text, tree)) << c.text;
        EXPECT_EQ(tree, c.value) << c.text;

        std::string saved;
        ASSERT_TRUE(json::write_document(saved, f, false));
        float again = 7.0f;
        ASSERT_EQ(json::read_document(saved, again), "") << saved;
        EXPECT_EQ(again, f) << c.text << " saved as " << saved;
    }
    // Past the 64-bit range the text is refused in either width.
    float f = 0;
    EXPECT_EQ(json::read_document("1e400", f), "number out of range at line 1 column 5");
    EXPECT_FALSE(json::number_f32("1e400", f));
}

// A high surrogate must be followed by an escape holding a low one; the error
// stands after the byte that broke the pair.
TEST(JsonString, SurrogatePairs) {
    struct Case {
        const char* text;
        const char* result;  // the string read, or the error
        bool ok;
    };
    const Case cases[] = {
        {R"("\ud800\udc00")", "\xf0\x90\x80\x80", true},
        {R"("\ud800x")", "unexpected end of hex escape at line 1 column 8", false},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 8", false},
        {R"("\ud800" )", "unexpected end of hex escape at line 1 column 8", false},
        {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9", false},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13", false},
        {R"("\ud800\ud800")", "lone leading surrogate in hex escape at line 1 column 13", false},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7", false},
        {R"("a\udfff b")", "lone leading surrogate in hex escape at line 1 column 8", false},
        {R"("\ud800)", "EOF while parsing a string at line 1 column 7", false},
        {R"("\ud800\)", "EOF while parsing a string at line 1 column 8", false},
        {R"("\ud800\u00)", "EOF while parsing a string at line 1 column 11", false},
    };
    for (const auto& c : cases) {
        std::string s;
        const std::string err = json::read_document(c.text, s);
        if (c.ok) {
            EXPECT_EQ(err, "") << c.text;
            EXPECT_EQ(s, c.result) << c.text;
        } else {
            EXPECT_EQ(err, c.result) << c.text;
        }
    }
}

}  // namespace
