/*
 * Pins down the exact text the JSON writer produces and the exact error strings the reader
 * returns. The first tests call the number and string functions directly; the later ones send the
 * small records Rec and Inner through write_document and read_document. Both directions run
 * through the same describe overloads, so member order, required keys and defaults are stated
 * once. The enum name table has to sit outside the unnamed namespace and ahead of the code that
 * writes or reads a Rec, which is why that namespace closes and reopens.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "json/codec.hpp"

namespace {

struct FloatCase {
    double value;
    bool single;
    const char* text;
};

TEST(JsonFloat, LayoutAtEachWidth) {
    // The switch to exponent form depends on the width. 64-bit values stay plain at 1e15 and
    // 0.00001 but change at 1e16 and 1e-6, while 32-bit values still print 0.000001 plainly and
    // have changed by 1e13. So 2.5e13 has two spellings. Whole numbers in plain form keep ".0",
    // and negative zero keeps its sign.
    const FloatCase cases[] = {
        {1e15, false, "1000000000000000.0"},
        {1e16, false, "1e+16"},
        {0.00001, false, "0.00001"},
        {0.000001, false, "1e-6"},
        {120.0, false, "120.0"},
        {16777216.0, false, "16777216.0"},
        {-3.25, false, "-3.25"},
        {0.000123, false, "0.000123"},
        {1.5e-7, false, "1.5e-7"},
        {1.2345678901234568e+17, false, "1.2345678901234568e+17"},
        {2.5e13, false, "25000000000000.0"},
        {0.0, false, "0.0"},
        {-0.0, false, "-0.0"},
        {0.1, true, "0.1"},
        {0.000001, true, "0.000001"},
        {1e13, true, "1e+13"},
        {2.5e13, true, "2.5e+13"},
        {9999999.0, true, "9999999.0"},
        {-6.0, true, "-6.0"},
        {0.0, true, "0.0"},
        {-0.0, true, "-0.0"},
    };
    for (const auto& c : cases) {
        std::string s;
        // The width matters for the digits too: 0.1 narrowed to float must print as 0.1, whereas
        // the same float widened to double would need 0.10000000149011612.
        if (c.single)
            json::append_f32(s, static_cast<float>(c.value));
        else
            json::append_f64(s, c.value);
        EXPECT_EQ(s, c.text) << "value " << c.value << (c.single ? " (f32)" : " (f64)");
    }
}

TEST(JsonFloat, NonFiniteIsNull) {
    // JSON has no spelling for NaN or infinity, so both widths fall back to null.
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        std::string a, b;
        json::append_f64(a, v);
        json::append_f32(b, static_cast<float>(v));
        EXPECT_EQ(a, "null");
        EXPECT_EQ(b, "null");
    }
}

TEST(JsonFloat, ShortestTextReadsBackExactly) {
    // The fixed seed gives the same values on every run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double d;
        // Random bit patterns, unlike random values in a range, spread over all exponents and also
        // reach subnormals.
        std::memcpy(&d, &bits, sizeof d);
        // Skips patterns with all exponent bits set, about 1 in 2048. They would be written as
        // null, and a NaN never equals itself.
        if (!std::isfinite(d)) continue;
        std::string s;
        json::append_f64(s, d);
        json::In in(s);
        EXPECT_EQ(in.read_f64("f64"), d) << s;

        // The low half holds none of the double's sign or exponent bits, so the float varies
        // independently of it.
        std::uint32_t fb = static_cast<std::uint32_t>(bits);
        float f;
        std::memcpy(&f, &fb, sizeof f);
        if (!std::isfinite(f)) continue;
        std::string t;
        json::append_f32(t, f);
        json::In in2(t);
        EXPECT_EQ(static_cast<float>(in2.read_f64("f32")), f) << t;
    }
}

TEST(JsonString, Escapes) {
    std::string s;
    json::append_string(s, std::string("a\"b\\c\td\x01/\xc3\xa9\x1b\x7f", 13));
    EXPECT_EQ(s, "\"a\\\"b\\\\c\\td\\u0001/\xc3\xa9\\u001b\x7f\"");
    std::string t;
    json::append_string(t, "\b\f\n\r");
    EXPECT_EQ(t, "\"\\b\\f\\n\\r\"");
}

TEST(JsonString, ReadsEscapesAndSurrogates) {
    // The pair d83c dfb9 joins into one code point: 0x10000 + (0x3c << 10) + 0x3b9 = 0x1f3b9, four
    // bytes in UTF-8.
    json::In in(R"("x\u00e9\ud83c\udfb9\n\/")");
    EXPECT_EQ(in.read_string(), "x\xc3\xa9\xf0\x9f\x8e\xb9\n/");
}

// A tiny record to exercise the record machinery.
enum class Sound { Beep, Wood, Rim };

struct Inner {
    static constexpr const char* json_name = "Inner";
    std::int64_t t = 0;
    float db = 0;
    bool operator==(const Inner&) const = default;
};
template <class V, class S>
void describe(V& v, S& s) requires std::is_same_v<std::remove_const_t<S>, Inner> {
    // Since const is stripped in the constraint, this overload accepts a const Inner for writing
    // and a mutable one for reading.
    v.req("t", s.t);
    v.req("db", s.db);
}

struct Rec {
    static constexpr const char* json_name = "Rec";
    std::uint32_t version = 0;
    std::string name;
    std::vector<Inner> env;
    std::optional<std::uint64_t> group;
    std::array<std::uint8_t, 3> color{};
    Sound sound = Sound::Beep;
    bool ramp = false;
    std::uint8_t shape = 0;
    double gain = 1.0;
    bool operator==(const Rec&) const = default;
};
template <class V, class S>
void describe(V& v, S& s) requires std::is_same_v<std::remove_const_t<S>, Rec> {
    // Order matters here: it is the order of keys in the output and the position of each member in
    // the array form.
    v.req("version", s.version);
    v.req("name", s.name);
    v.req("env", s.env);
    // The key itself is required; an empty optional is spelled null.
    v.req("group", s.group);
    v.req("color", s.color);
    v.def("sound", s.sound, Sound::Beep);
    v.def("ramp", s.ramp, false);
    // A shape of 0 is left out of the written object, unlike gain, which is written even at its
    // default of 1.0. It still takes a position in the array form and counts among the 9 elements
    // named in the length error.
    v.skip("shape", s.shape, 0);
    v.def("gain", s.gain, 1.0);
}

}  // namespace

template <>
struct json::EnumNames<Sound> {
    static constexpr const char* name = "Sound";
    // Indexed by enumerator value, so the order must match Sound: Rim is 2 and finds "Rim". The
    // unknown variant error lists the names in this order as well.
    static constexpr std::array<const char*, 3> values{"Beep", "Wood", "Rim"};
};

namespace {

Rec sample() {
    Rec r;
    r.version = 1;
    r.name = "Song";
    // Both levels are exact in binary, so they print briefly and compare equal after a round trip.
    r.env = {{0, -3.0f}, {48000, 0.5f}};
    r.group = 12;
    r.color = {200, 80, 40};
    r.sound = Sound::Rim;
    r.ramp = true;
    r.shape = 0;
    return r;
}

TEST(JsonRecord, PrettyAndCompactLayouts) {
    std::string compact, pretty;
    ASSERT_TRUE(json::write_document(compact, sample(), false));
    ASSERT_TRUE(json::write_document(pretty, sample(), true));
    EXPECT_EQ(compact,
              R"({"version":1,"name":"Song","env":[{"t":0,"db":-3.0},{"t":48000,"db":0.5}],"group":12,)"
              R"("color":[200,80,40],"sound":"Rim","ramp":true,"gain":1.0})");
    EXPECT_EQ(pretty,
              "{\n  \"version\": 1,\n  \"name\": \"Song\",\n  \"env\": [\n    {\n      \"t\": 0,\n"
              "      \"db\": -3.0\n    },\n    {\n      \"t\": 48000,\n      \"db\": 0.5\n    }\n  ],\n"
              "  \"group\": 12,\n  \"color\": [\n    200,\n    80,\n    40\n  ],\n  \"sound\": \"Rim\",\n"
              "  \"ramp\": true,\n  \"gain\": 1.0\n}");
    Rec a, b;
    EXPECT_EQ(json::read_document(compact, a), "");
    EXPECT_EQ(json::read_document(pretty, b), "");
    EXPECT_EQ(a, sample());
    EXPECT_EQ(b, sample());
}

TEST(JsonRecord, ReadErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Columns count bytes from 1 and point at the last byte consumed or the one that offended. In
    // {"version":1.5} the number fills columns 12 to 14, so the type error says 14. A missing
    // member is reported at the closing bracket of its own record, and empty input gives column 0.
    const Case cases[] = {
        {"{}", "missing field `version` at line 1 column 2"},
        {R"({"version":1,"version":1})", "duplicate field `version` at line 1 column 22"},
        {R"({"version":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 14"},
        {R"({"version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
        {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        {R"({"version":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 14"},
        {R"({"version":1,"name":"a","env":null})", "invalid type: null, expected a sequence at line 1 column 34"},
        {R"({"version":1,"name":"a","env":[],"group":null,"color":[1,2,3],"sound":"Bell"})",
         "unknown variant `Bell`, expected one of `Beep`, `Wood`, `Rim` at line 1 column 76"},
        {R"({"version":1,"name":"a","env":[{"db":1}]})", "missing field `t` at line 1 column 39"},
        {R"({"version":1,} )", "trailing comma at line 1 column 14"},
        {R"({"version":1 "name":"a"})", "expected `,` or `}` at line 1 column 14"},
        {R"({"version" 1})", "expected `:` at line 1 column 12"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"([1,"a"])", "invalid length 2, expected struct Rec with 9 elements at line 1 column 7"},
        {"{\"version\":1,", "EOF while parsing a value at line 1 column 13"},
        {"{\"version\":1", "EOF while parsing an object at line 1 column 12"},
        {"{\"name\":\"ab", "EOF while parsing a string at line 1 column 11"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"version\":01}", "invalid number at line 1 column 13"},
        {"{\"version\":1e999}", "number out of range at line 1 column 16"},
        {"{\"name\":\"\\q\"}", "invalid escape at line 1 column 11"},
        {"{\"name\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        {"{\"name\":\"\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 15"},
        {"{\"name\":\"\xff\"}", "invalid unicode code point at line 1 column 10"},
        {"{\"x\":tru}", "expected ident at line 1 column 9"},
        {"{\"x\":@}", "expected value at line 1 column 6"},
        {"{\n  \"version\": 1,\n  \"version\": 2\n}", "duplicate field `version` at line 3 column 11"},
    };
    for (const auto& c : cases) {
        // A fresh record per case keeps values from an earlier parse out of the next one.
        Rec r;
        EXPECT_EQ(json::read_document(c.text, r), c.error) << c.text;
    }
}

TEST(JsonRecord, DefaultsUnknownKeysAndTrailing) {
    Rec r;
    // Keys arrive in a different order from describe, an unknown key with a nested value is
    // skipped, and whitespace around the document is accepted.
    EXPECT_EQ(json::read_document(
                  R"( {"color":[1,2,3],"extra":{"a":[1,{"b":null}],"c":"\u0041"},"group":null,"env":[],)"
                  R"("name":"n","version":2}  )"
                  "\n",
                  r),
              "");
    EXPECT_EQ(r.version, 2u);
    EXPECT_EQ(r.sound, Sound::Beep);
    EXPECT_FALSE(r.group.has_value());
    EXPECT_EQ(r.gain, 1.0);

    // Array form: missing trailing members with defaults are filled in.
    Rec a;
    EXPECT_EQ(json::read_document(R"([3,"x",[],null,[0,0,0]])", a), "");
    EXPECT_EQ(a.version, 3u);
    Rec b;
    // All nine members are filled by 1.0, so the tenth element, 7 at column 43, is reported as
    // trailing rather than as a wrong length.
    EXPECT_EQ(json::read_document(R"([3,"x",[],null,[0,0,0],"Wood",false,0,1.0,7])", b),
              "trailing characters at line 1 column 43");

    Rec c;
    EXPECT_EQ(json::read_document(R"({"version":1,"name":"a","env":[],"group":null,"color":[1,2,3]} {})", c),
              "trailing characters at line 1 column 64");

    // Enum in object form with a null payload.
    Rec d;
    EXPECT_EQ(json::read_document(R"({"version":1,"name":"a","env":[],"group":7,"color":[1,2,3],"sound":{"Wood":null}})", d), "");
    // Wood differs from the default Beep, so this passes only if the object form was really read.
    EXPECT_EQ(d.sound, Sound::Wood);
}

TEST(JsonRecord, NullInFloatMemberTakesDefault) {
    Rec r = sample();
    r.gain = std::numeric_limits<double>::quiet_NaN();
    r.env[0].db = std::numeric_limits<float>::infinity();
    std::string text;
    ASSERT_TRUE(json::write_document(text, r, false));
    EXPECT_NE(text.find("\"gain\":null"), std::string::npos);
    Rec back;
    ASSERT_EQ(json::read_document(text, back), "");
    EXPECT_EQ(back.gain, 1.0);
    // db is declared without a default, so null gives 0.0 there, while gain returns to the 1.0
    // given in describe.
    EXPECT_EQ(back.env[0].db, 0.0f);
}

TEST(JsonReader, NestingLimit) {
    auto nested = [](int depth) {
        std::string s = "{\"version\":1,\"x\":";
        // Starts at 1 because the enclosing object is already one level: nested(128) holds 127
        // arrays and is the deepest accepted.
        for (int i = 1; i < depth; ++i) s += "[";
        for (int i = 1; i < depth; ++i) s += "]";
        return s + ",\"name\":\"a\",\"env\":[],\"group\":null,\"color\":[1,2,3]}";
    };
    Rec r;
    EXPECT_EQ(json::read_document(nested(128), r), "");
    const std::string err = json::read_document(nested(129), r);
    // rfind with position 0 is a prefix test, so the line and column after the message don't
    // matter.
    EXPECT_EQ(err.rfind("recursion limit exceeded", 0), 0u) << err;
    // Deeply nested garbage never overflows the stack.
    std::string deep(100000, '[');
    // The first bracket opens Rec in array form and the second stands where version expects a
    // number, so parsing stops there with a type error.
    EXPECT_EQ(json::read_document(deep, r).rfind("invalid type: sequence", 0), 0u);
    // Behind an unknown key no type is expected, so the skipped value runs on until the depth
    // limit stops it.
    std::string deep2 = "{\"x\":" + deep;
    EXPECT_EQ(json::read_document(deep2, r).rfind("recursion limit exceeded", 0), 0u);
}

TEST(JsonWriter, InvalidUtf8PathFails) {
    std::string buf;
    json::Out o(buf, false);
    o.begin_object();
    o.key("path");
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The failure is kept in the writer, so it
    // can still be queried after end_object.
    o.path("/tmp/\xff\xfe.wav");
    o.end_object();
    EXPECT_TRUE(o.failed());
    EXPECT_EQ(o.error(), "path contains invalid UTF-8 characters");
}

}  // namespace
