/*
 * Writes and reads an object whose single key picks a kind and whose value is kept untyped. The
 * reader checks the kind against the caller's list, then the shape of the body, and hands the
 * result over only after the closing brace.
 */
#include "json/tagged.hpp"

#include "json/codec.hpp"

namespace json {

void write_tagged(Out& o, const Tagged& t) {
    o.begin_object();
    o.key(t.kind);
    json_write(o, t.settings);
    o.end_object();
}

void read_tagged(In& in, Tagged& t, const TaggedKinds& kinds) {
    auto find = [&](std::string_view name) {
        for (std::size_t i = 0; i < kinds.count; ++i)
            if (name == kinds.names[i]) return i;
        unknown_variant(in, name, kinds.names, kinds.count);
    };
    std::string scratch;
    const Tok tok = in.peek();
    // A bare name is looked up first, so an unlisted one gets the unknown-variant error and a
    // listed one this type error.
    if (tok == Tok::String) {
        find(in.read_string_view(scratch));
        in.fail("invalid type: unit variant, expected struct variant");
    }
    if (tok != Tok::Object) in.invalid_type((std::string("enum ") + kinds.what).c_str());
    in.begin_object();
    std::string_view k;
    if (!in.next_key(k)) in.fail("expected value");  // an empty object names no kind
    const std::size_t idx = find(k);
    const Tok body = in.peek();
    // An array passes too, as field() can look up a record's fields by position.
    if (body != Tok::Object && body != Tok::Array)
        in.invalid_type((std::string("struct ") + kinds.records[idx]).c_str());
    // Filled apart from t, because json_read can throw halfway through the settings.
    Tagged read;
    read.kind = kinds.names[idx];
    json_read(in, read.settings);
    std::string_view extra;
    if (in.next_key(extra)) in.fail("expected value");
    t = std::move(read);
}

}  // namespace json
