// A single-member object naming a kind and holding that kind's settings:
// {"Kind": {...}}. Used for the settings of parts whose own records are kept
// as they were read until that part of the studio reads them itself.
#pragma once

#include <string>
#include <vector>

#include "json/value.hpp"

namespace json {

struct Tagged {
    std::string kind;  // one of the names the owner allows
    Value settings = Value::object();
    bool operator==(const Tagged&) const = default;
};

// Writes {"kind": settings}.
void write_tagged(Out& o, const Tagged& t);
// Reads a tagged value; a kind outside `kinds` fails with the unknown-variant error.
void read_tagged(In& in, Tagged& t, const char* const* kinds, std::size_t n, const char* what);

}  // namespace json
