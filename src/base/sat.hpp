// Frame arithmetic held to the 64-bit range: positions read from a file can
// be anywhere in it, and a sum or difference past its ends stays at the end.
//
// Any thread; pure functions.
#pragma once

#include <cstdint>
#include <limits>

namespace sat {

inline std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t sub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace sat
