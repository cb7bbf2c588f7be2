/*
 * Words the error for an unmatched variant name and raises it through the reader.
 */
#include "json/codec.hpp"

namespace json {

std::string variant_list(const char* const* names, std::size_t n) {
    if (n == 0) return "no variants";
    if (n == 1) return "`" + std::string(names[0]) + "`";
    if (n == 2) return "`" + std::string(names[0]) + "` or `" + names[1] + "`";
    // Three names give: one of `a`, `b`, `c`.
    std::string s = "one of ";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += "`";
        s += names[i];
        s += "`";
    }
    return s;
}

// Declared [[noreturn]], and the `find` callers end without a return, so `fail` must never return.
void unknown_variant(In& in, std::string_view got, const char* const* names, std::size_t n) {
    in.fail("unknown variant `" + std::string(got) + "`, expected " + variant_list(names, n));
}

}  // namespace json
