// Reading an instrument record's text in tests: a text that must read, and
// one that must fail and leave the record it was read into as it was. The
// record starts with one member set to a mark that no text gives it.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace record_reads {

// The record read from `text` by `parse(text, record)` (its error text,
// empty on success); expects it to read.
template <class P, class M>
P reads(std::string (*parse)(std::string_view, P&), M P::*member, M mark, const std::string& text) {
    P p;
    p.*member = mark;
    EXPECT_EQ(parse(text, p), "") << text;
    return p;
}

// The error of a text that must not read; the marked member must keep its mark.
template <class P, class M>
std::string fails(std::string (*parse)(std::string_view, P&), M P::*member, M mark, const std::string& text) {
    P p;
    p.*member = mark;
    const std::string err = parse(text, p);
    EXPECT_FALSE(err.empty()) << text;
    EXPECT_EQ(p.*member, mark) << "a failed read changed the record: " << text;
    return err;
}

}  // namespace record_reads
