// An untyped JSON value kept as it was read: members in their order, numbers
// as their exact text. Records of parts of the studio that keep their own
// settings ride along in documents as such values, and are written back
// token for token in either layout.
//
// Any thread that reads or writes a document; a value is owned by one thread
// at a time. Allocates; never on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class Out;
class In;

struct Value {
    enum class Kind : unsigned char { Null, False, True, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;  // number text or string contents
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    bool operator==(const Value&) const = default;

    static Value object() {
        Value v;
        v.kind = Kind::Object;
        return v;
    }
    static Value array() {
        Value v;
        v.kind = Kind::Array;
        return v;
    }
    // A number written as `text`, which must be a JSON number.
    static Value number(std::string text) {
        Value v;
        v.kind = Kind::Number;
        v.text = std::move(text);
        return v;
    }
    static Value string(std::string text) {
        Value v;
        v.kind = Kind::String;
        v.text = std::move(text);
        return v;
    }
    const Value* find(std::string_view key) const {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
};

// A field of a record kept as read: by key in the object form, by position
// in the array form; null when absent or when `v` is null or no record.
const Value* field(const Value* v, std::string_view key, std::size_t position);
// The variant named by a plain enum kept as read: a string, or an object of
// one member whose value is null; null for anything else.
const std::string* variant_name(const Value& v);
// A whole non-negative number no larger than `max`; none for anything else.
std::optional<std::uint64_t> whole_number(const Value* v, std::uint64_t max);

void json_write(Out& o, const Value& v);
void json_read(In& in, Value& v);

}  // namespace json
