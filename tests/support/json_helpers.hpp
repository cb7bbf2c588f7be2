// Writing and reading single records in tests.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/codec.hpp"

namespace jt {

// The record as written, compactly or indented.
template <class T>
std::string write(const T& v, bool indented = false) {
    std::string s;
    std::string err;
    EXPECT_TRUE(json::write_document(s, v, indented, &err)) << err;
    return s;
}

// Reads `text` into `out`; the error text, empty on success.
template <class T>
std::string read(std::string_view text, T& out) {
    return json::read_document(text, out);
}

template <class T>
std::string compact(const T& v) {
    std::string s;
    EXPECT_TRUE(json::write_document(s, v, false));
    return s;
}

template <class T>
std::string pretty(const T& v) {
    std::string s;
    EXPECT_TRUE(json::write_document(s, v, true));
    return s;
}

template <class T>
T read_ok(const std::string& text) {
    T v{};
    const std::string err = json::read_document(text, v);
    EXPECT_EQ(err, "") << text;
    return v;
}

template <class T>
std::string read_err(const std::string& text) {
    T v{};
    return json::read_document(text, v);
}

inline bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace jt
