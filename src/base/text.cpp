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

}  // namespace text
