// Reading notes, velocity layers and round robins out of sample file names.

#include <cctype>
#include <string>
#include <vector>

#include "tutora/tutora_build.hpp"

namespace tutora_build {

namespace {

// Plain ASCII tests don't depend on the locale, and the bytes of other UTF-8 characters act as
// separators in tokens.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char c : text) {
        if (ascii_letter(c) || ascii_digit(c) || c == '#') {
            cur += c;
        } else if (!cur.empty()) {
            out.push_back(std::move(cur));
            // A moved-from string has no guaranteed content, so it is cleared before reuse.
            cur.clear();
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// (note, remainder) of a note token such as "C4", "F#3ff" or "Gb2".
std::optional<std::pair<std::uint8_t, std::string>> note_token(const std::string& t) {
    // Values for octave 0 with C4 as 60; A and B are higher than C because an octave starts at C.
    // "C4" is 12 + 48 = 60 and "A4" is 21 + 48 = 69. The token must not be empty, which tokens
    // ensures.
    static constexpr int kBase[] = {21, 23, 12, 14, 16, 17, 19};  // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int n = kBase[letter - 'A'];
    std::size_t i = 1;
    if (i < t.size() && (t[i] == '#' || t[i] == 's')) {
        n += 1;
        ++i;
    } else if (i < t.size() && t[i] == 'b' && t.size() > 2 && i + 1 < t.size() && ascii_digit(t[i + 1])) {
        n -= 1;
        ++i;
    }
    if (i >= t.size() || !ascii_digit(t[i])) return std::nullopt;
    n += 12 * (t[i] - '0');
    ++i;
    if (i < t.size() && !ascii_letter(t[i])) return std::nullopt;  // a second digit, or "#"
    // The highest note is G9, 19 + 108 = 127.
    if (n >= 128) return std::nullopt;
    return std::pair{static_cast<std::uint8_t>(n), t.substr(i)};
}

// Returns -1 for a word that isn't a dynamic, and 0 for "piano", which is recognised but sets no
// layer, since it usually names the instrument.
int dynamics_level(const std::string& w) {
    static const std::pair<const char*, int> kWords[] = {
        {"ppp", 1}, {"pp", 2},   {"p", 3},   {"mp", 4},     {"mf", 5},   {"f", 6},    {"ff", 7},    {"fff", 8},
        {"soft", 2}, {"med", 4}, {"medium", 4}, {"hard", 7}, {"loud", 7}, {"piano", 0}};
    for (const auto& [word, level] : kWords)
        if (w == word) return level;
    return -1;
}

// The number after `prefix`: at most ten decimal digits that fit in 32 bits.
std::optional<std::uint32_t> after(const std::string& w, std::string_view prefix) {
    if (w.size() <= prefix.size() || w.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string_view rest = std::string_view(w).substr(prefix.size());
    // The length limit keeps v from overflowing 64 bits before the range check.
    if (rest.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : rest) {
        if (!ascii_digit(c)) return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

void read_word(std::string w, ParsedName& out) {
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const int level = dynamics_level(w); level >= 0) {
        // Spreads the levels over the velocity scale: "mf" becomes 80 and "fff" 128.
        if (level > 0) out.layer = static_cast<std::uint32_t>(level) * 16;
        return;
    }
    // Digits alone may follow the prefix, so "vel80" fails for "v" and matches "vel" alone.
    for (const char* p : {"velocity", "vel", "v"})
        if (auto n = after(w, p)) out.layer = *n;
    for (const char* p : {"rr", "var", "take", "rnd"})
        if (auto n = after(w, p)) out.rr = *n;
}

}  // namespace

ParsedName parse_name(std::string_view text) {
    ParsedName out;
    for (const std::string& t : tokens(text)) {
        if (auto note = note_token(t)) {
            // The first note wins, while a later layer or round robin replaces an earlier one.
            // "F#3ff_rr2" gives note 54, layer 112 and round robin 2.
            if (!out.note) out.note = note->first;
            if (!note->second.empty()) read_word(note->second, out);
        } else {
            read_word(t, out);
        }
    }
    return out;
}

}  // namespace tutora_build
