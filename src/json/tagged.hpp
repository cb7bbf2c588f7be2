// A single-member object naming a kind and holding that kind's settings:
// {"Kind": {...}}. Used for the settings of parts whose own records are kept
// as they were read until that part of the studio reads them itself.
//
// Any thread that reads or writes a document (the GUI thread, the autosave
// and load workers); allocates. Never on the audio thread.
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
// The kinds a tagged value may name, and the record each one carries.
struct TaggedKinds {
    const char* const* names;
    const char* const* records;  // named in errors about a kind's settings
    std::size_t count;
    const char* what;            // the union's own name, e.g. "Fx"
};

// Reads {"Kind": settings}. A kind outside the list fails with the
// unknown-variant error; a bare name, or settings that are not a record,
// fail too, since every kind carries a record. On failure `t` is unchanged.
void read_tagged(In& in, Tagged& t, const TaggedKinds& kinds);

}  // namespace json
