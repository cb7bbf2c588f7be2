/*
 * Checks that text parses to a probe index or to one failure value, and that an index past the end
 * writes the instrument list.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "au_support.hpp"

namespace {

TEST(Probe, ReadsItsIndexArgument) {
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    // The last text is 2^64, one more than 64 bits hold: it must give none, not wrap to 0.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"3", 3}, {"+3", 3}, {"0", 0}, {"-1", none}, {"abc", none}, {"12x", none}, {"", none}, {"+", none},
        {"18446744073709551616", none},
    };
    for (auto [arg, want] : cases) EXPECT_EQ(au::probe_index(arg), want) << arg;
    EXPECT_EQ(au::probe_index(nullptr), none);
}

TEST(Probe, AnIndexBeyondTheCatalogueListsTheInstruments) {
    hosted::ready();
    const auto list = au::installed(true);
    std::string out;
    // The list's size is the smallest index past its end.
    au::probe_one(list.size(), out);
    std::string want;
    for (std::size_t i = 0; i < list.size(); ++i)
        want += "LIST " + std::to_string(i) + "\t" + list[i].maker + "\t" + list[i].name + "\n";
    EXPECT_EQ(out, want);
}

}  // namespace
