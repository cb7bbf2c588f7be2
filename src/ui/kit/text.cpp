/*
 * Upper-casing walks UTF-8 text one code point at a time: it decodes, maps and encodes again, so
 * the result can differ in byte length from the input. Line breaking is greedy: it adds one word
 * at a time and asks the studio for the width of the whole line tried so far. Neither keeps state
 * between calls.
 */
#include "ui/kit/text.hpp"

#include <vector>

namespace kit {

namespace {

void put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Maps one code point to one code point; whatever has no capital in these ranges comes back
// unchanged.
char32_t upper_of(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c == 0xB5) return 0x39C;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // In these two runs the capitals have odd codes, so 0x13A gives 0x139. In the rest of the
        // block they are even, so 0x101 gives 0x100.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x131) return 'I';
        if (c == 0x138 || c == 0x149 || c == 0x17F) return c == 0x17F ? 'S' : c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
    // Final sigma shares the capital of the ordinary one; taking off 32 would give 0x3A2, which is
    // no letter.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

}  // namespace

std::string upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A stray byte or a sequence cut off by the end is copied as it is, and decoding resumes
        // at the next byte.
        if (i + n > s.size() || (n == 1 && b >= 0x80)) {
            out += s.substr(i, 1);
            ++i;
            continue;
        }
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // One letter becomes two here, which `upper_of` cannot return.
        if (c == 0xDF) out += "SS";
        else put(out, upper_of(c));
        i += n;
    }
    return out;
}

std::vector<std::string> wrap(gui::Context& ctx, std::string_view text, const std::string& family, float size, float width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t sp = text.find(' ', at);
        if (sp == std::string_view::npos) sp = text.size();
        const std::string word(text.substr(at, sp - at));
        const std::string tried = line.empty() ? word : line + " " + word;
        // The test for an empty line lets a word wider than `width` start a line instead of
        // pushing an empty one before it.
        if (!line.empty() && studio::measure(ctx, tried, family, size).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = tried;
        }
        at = sp + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace kit
