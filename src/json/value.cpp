/*
 * Carries untyped values between document text and memory and answers simple questions about them.
 * json_read and json_write recurse over the same tree, one call per nested value, on the one
 * reader or writer they are given. field and whole_number accept null, so the result of one lookup
 * can go straight into the next.
 */
#include "json/value.hpp"

#include "json/json.hpp"

#include <charconv>

namespace json {

void json_write(Out& o, const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: o.null(); break;
        case Value::Kind::False: o.boolean(false); break;
        case Value::Kind::True: o.boolean(true); break;
        // Raw, so that 1.50 comes back as 1.50; going through a double would give 1.5.
        case Value::Kind::Number: o.raw(v.text); break;
        case Value::Kind::String: o.str(v.text); break;
        case Value::Kind::Array:
            o.begin_array();
            for (const auto& e : v.items) json_write(o, e);
            o.end_array();
            break;
        case Value::Kind::Object:
            o.begin_object();
            for (const auto& [k, e] : v.members) {
                o.key(k);
                json_write(o, e);
            }
            o.end_object();
            break;
    }
}

void json_read(In& in, Value& v) {
    // Clears what the caller's value held, since items and members are appended below.
    v = Value{};
    switch (in.peek()) {
        case Tok::Null: in.read_null(); v.kind = Value::Kind::Null; return;
        case Tok::True:
        case Tok::False: v.kind = in.read_bool() ? Value::Kind::True : Value::Kind::False; return;
        case Tok::Number: v.kind = Value::Kind::Number; v.text = std::string(in.capture_value()); return;
        case Tok::String: v.kind = Value::Kind::String; v.text = in.read_string(); return;
        case Tok::Array:
            v.kind = Value::Kind::Array;
            in.begin_array();
            while (in.next_element()) {
                // The element is added empty and read in place; the recursion grows only that
                // element's own vectors, so the reference to back() holds.
                v.items.emplace_back();
                json_read(in, v.items.back());
            }
            return;
        case Tok::Object: {
            v.kind = Value::Kind::Object;
            in.begin_object();
            std::string_view k;
            while (in.next_key(k)) {
                // Checked before the value is read, so that the error points right behind the
                // repeated key. The cost grows with the square of the member count.
                for (const auto& m : v.members)
                    if (m.first == k) in.fail_after_key("duplicate field `" + std::string(k) + "`");
                v.members.emplace_back(std::string(k), Value{});
                json_read(in, v.members.back().second);
            }
            return;
        }
        case Tok::End: in.fail("EOF while parsing a value");
        case Tok::Other: in.fail_at_peek("expected value");
    }
}

const std::string* variant_name(const Value& v) {
    if (v.kind == Value::Kind::String) return &v.text;
    if (v.kind == Value::Kind::Object && v.members.size() == 1 && v.members[0].second.kind == Value::Kind::Null)
        return &v.members[0].first;
    return nullptr;
}

const Value* field(const Value* v, std::string_view key, std::size_t position) {
    if (!v) return nullptr;
    if (v->kind == Value::Kind::Object) return v->find(key);
    // For [7, 5], position 1 gives the 5 and position 2 gives null.
    if (v->kind == Value::Kind::Array && position < v->items.size()) return &v->items[position];
    return nullptr;
}

std::optional<std::uint64_t> whole_number(const Value* v, std::uint64_t max) {
    if (!v || v->kind != Value::Kind::Number || v->text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    const char* b = v->text.data();
    const char* e = b + v->text.size();
    auto r = std::from_chars(b, e, n);
    // The whole text must be used up: 12.0 and 1e3 stop early, -1 does not parse as unsigned, and
    // a number beyond 64 bits sets the error code.
    if (r.ec != std::errc() || r.ptr != e || n > max) return std::nullopt;
    return n;
}

}  // namespace json
