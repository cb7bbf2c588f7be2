#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Names read from disks, ROMs and the network become text: every ill-formed
// UTF-8 sequence gives one replacement character, as far as it went well, and
// the bytes after it are read afresh. The expected texts are worked out by
// hand from the encoding's rules.
TEST(Text, LossyReplacesEachIllFormedSequenceOnce) {
    const struct {
        std::string in, out;
        const char* what;
    } cases[] = {
        {"plain", "plain", "ASCII"},
        {"a\xC3\xA9z", "a\xC3\xA9z", "two bytes"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC", "three bytes"},
        {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9", "four bytes"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "U+10FFFF"},
        {"\xEE\x80\x80", "\xEE\x80\x80", "U+E000 after the surrogates"},
        {"a\xFFz", "a" + R + "z", "a byte that never leads"},
        {"\x80z", R + "z", "a stray continuation"},
        {"\xE2\x82", R, "a cut sequence at the end: one"},
        {"\xE2\x82z", R + "z", "a cut sequence before ASCII"},
        {"\xF0\x9F\x8E", R, "a cut four-byte sequence"},
        {"\xC0\xAF", R + R, "an overlong two-byte form"},
        {"\xC1\xBF", R + R, "an overlong two-byte form (C1)"},
        {"\xE0\x80\xAF", R + R + R, "an overlong three-byte form"},
        {"\xF0\x80\x80\xAF", R + R + R + R, "an overlong four-byte form"},
        {"\xED\xA0\x80", R + R + R, "a surrogate"},
        {"\xED\xBF\xBF", R + R + R, "the last surrogate"},
        {"\xF4\x90\x80\x80", R + R + R + R, "past U+10FFFF"},
        {"\xF5\x80\x80\x80", R + R + R + R, "an F5 lead"},
        {"\xF7\xBF\xBF\xBF", R + R + R + R, "an F7 lead"},
        {"\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC", "a cut sequence before a whole one"},
        {std::string("a\0b", 3), std::string("a\0b", 3), "a NUL is a character"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::lossy(c.in), c.out) << c.what;
}

}  // namespace
