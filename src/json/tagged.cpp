#include "json/tagged.hpp"

#include "json/codec.hpp"

namespace json {

void write_tagged(Out& o, const Tagged& t) {
    o.begin_object();
    o.key(t.kind);
    json_write(o, t.settings);
    o.end_object();
}

void read_tagged(In& in, Tagged& t, const char* const* kinds, std::size_t n, const char* what) {
    std::string scratch;
    auto check = [&](std::string_view name) {
        if (kinds == nullptr) return;  // any kind name
        for (std::size_t i = 0; i < n; ++i)
            if (name == kinds[i]) return;
        unknown_variant(in, name, kinds, n);
    };
    const Tok tok = in.peek();
    if (tok == Tok::String) {
        // A bare name: a kind without settings.
        const std::string name(in.read_string_view(scratch));
        check(name);
        t.kind = name;
        t.settings = Value{};
        return;
    }
    if (tok != Tok::Object) in.invalid_type((std::string("enum ") + what).c_str());
    in.begin_object();
    std::string_view k;
    if (!in.next_key(k)) in.fail(std::string("invalid type: map, expected enum ") + what);
    const std::string name(k);
    check(name);
    t.kind = name;
    json_read(in, t.settings);
    std::string_view extra;
    if (in.next_key(extra)) in.fail("expected value");
}

}  // namespace json
