#include "base/text.hpp"

namespace text {

std::string trim(const std::string& s) {
    constexpr const char* space = " \t\r\n\f\v";
    const auto a = s.find_first_not_of(space);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(space) - a + 1);
}

std::string file_safe(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '/' || c == ':' || c == '\\') c = '-';
    return trim(s);
}

namespace {

// The bytes a well-formed UTF-8 sequence may hold after its lead: the range
// of the second byte (which keeps out overlong forms, surrogates and code
// points past U+10FFFF) and how many bytes follow in all; 0 for no lead.
struct Lead {
    unsigned char low = 0x80, high = 0xBF;
    std::size_t more = 0;
};
Lead lead_of(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return {0x80, 0xBF, 1};
    if (c == 0xE0) return {0xA0, 0xBF, 2};
    if (c == 0xED) return {0x80, 0x9F, 2};
    if (c >= 0xE1 && c <= 0xEF) return {0x80, 0xBF, 2};
    if (c == 0xF0) return {0x90, 0xBF, 3};
    if (c >= 0xF1 && c <= 0xF3) return {0x80, 0xBF, 3};
    if (c == 0xF4) return {0x80, 0x8F, 3};
    return {0, 0, 0};
}

}  // namespace

std::string lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Each invalid sequence, as far as it went well, becomes one U+FFFD.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        const Lead l = lead_of(c);
        std::size_t good = 0;
        while (good < l.more && i + 1 + good < s.size()) {
            const auto b = static_cast<unsigned char>(s[i + 1 + good]);
            if (good == 0 ? (b < l.low || b > l.high) : (b & 0xC0) != 0x80) break;
            ++good;
        }
        if (l.more > 0 && good == l.more) out.append(s, i, l.more + 1);
        else out += "\xEF\xBF\xBD";
        i += 1 + good;
    }
    return out;
}

std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < s.size(); ++at) {
        const bool starts = (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
        if (starts && count++ == n) break;
    }
    return std::string(s.substr(0, at));
}

}  // namespace text
