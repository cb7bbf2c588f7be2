/*
 * Steps through UTF-8 by character and by word, wraps text into rows and applies a field's edits
 * to its string. The stepping rests on decode, which moves at least one byte even over malformed
 * input, so the loops built on it come to an end. snap brings an arbitrary offset back to a
 * character's start, and prev and the word functions go through it. The edits first call hold,
 * directly or through erase_selection, because caret and anchor may date from an earlier text.
 */
#include "ui/gui/text_edit.hpp"

namespace gui::textedit {

namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed character starting at `i`, or 0.
std::size_t length_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k)
        if (!continuation(static_cast<unsigned char>(s[i + k]))) return 0;
    return len;
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

// Needs `i` inside `s`. A malformed sequence costs one byte, so decoding picks up again at the
// very next one.
char32_t decode(std::string_view s, std::size_t& i) {
    const std::size_t len = length_at(s, i);
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The shift leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // E2 82 AC gives 2, then 0x82, then 0x20AC.
    char32_t c = len == 1 ? b0 : b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so U+FFFD is written for them.
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t next(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    decode(s, at);
    return at;
}

std::size_t snap(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    // walk from a point known to start a character: at most three bytes back
    // lies the start of the character `at` falls in, if it is well formed
    std::size_t from = at >= 3 ? at - 3 : 0;
    while (from > 0 && continuation(static_cast<unsigned char>(s[from]))) --from;
    // Stepping forward from here finds the start: in "a€", offset 3 walks 0, 1, and as the next
    // step would reach 4, the answer is 1.
    std::size_t i = from;
    while (true) {
        const std::size_t n = next(s, i);
        if (n > at) return i;
        i = n;
        if (i == at) return at;
    }
}

std::size_t prev(std::string_view s, std::size_t at) {
    if (at == 0) return 0;
    // The byte just before `at` belongs to the previous character, whatever its length, so
    // snapping it finds that character's start.
    return snap(s, std::min(at, s.size()) - 1);
}

std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) decode(s, i);
    return n;
}

bool word_char(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // U+FFFD separates words, so a malformed byte ends a word as a space does.
    if (c == 0xA0 || c == 0xFFFD) return false;
    if (c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) return false;  // Latin-1 signs
    if (c == 0xD7 || c == 0xF7) return false;                                          // × ÷
    if (c >= 0x2000 && c <= 0x206F) return false;                                      // spaces, dashes, quotes
    if (c >= 0x3000 && c <= 0x3003) return false;                                      // ideographic space and stops
    return true;
}

namespace {

char32_t at_char(std::string_view s, std::size_t at) { return decode(s, at); }

}  // namespace

// Separators go first, then the word: in "ab, cd" offset 0 leads to 2, and 2 leads to 6.
std::size_t word_right(std::string_view s, std::size_t at) {
    at = snap(s, at);
    while (at < s.size() && !word_char(at_char(s, at))) at = next(s, at);
    while (at < s.size() && word_char(at_char(s, at))) at = next(s, at);
    return at;
}

std::size_t word_left(std::string_view s, std::size_t at) {
    at = snap(s, at);
    while (at > 0 && !word_char(at_char(s, prev(s, at)))) at = prev(s, at);
    while (at > 0 && word_char(at_char(s, prev(s, at)))) at = prev(s, at);
    return at;
}

// A run of separators is taken as a whole too: in "ab, cd" offset 2 gives [2, 4).
std::pair<std::size_t, std::size_t> word_at(std::string_view s, std::size_t at) {
    at = snap(s, at);
    // on the text's end, the character before it counts
    if (at == s.size() && at > 0) at = prev(s, at);
    // Only an empty text gets here.
    if (at >= s.size()) return {at, at};
    const bool kind = word_char(at_char(s, at));
    std::size_t lo = at, hi = next(s, at);
    while (lo > 0 && word_char(at_char(s, prev(s, lo))) == kind) lo = prev(s, lo);
    while (hi < s.size() && word_char(at_char(s, hi)) == kind) hi = next(s, hi);
    return {lo, hi};
}

std::vector<Row> wrap(std::string_view s, float width, const Carets& carets) {
    std::vector<Row> out;
    auto space = [&](std::size_t at) { return s[at] == ' '; };
    for (std::size_t p = 0;;) {
        const std::size_t nl = s.find('\n', p);
        const std::size_t pe = nl == std::string_view::npos ? s.size() : nl;
        const std::string_view para = s.substr(p, pe - p);
        std::vector<std::size_t> at;  // the characters' starts in `s`, and the line's end
        for (std::size_t i = 0; i < para.size(); i = next(para, i)) at.push_back(p + i);
        at.push_back(pe);
        // One call measures the whole paragraph; the rows below compare differences of these
        // positions, so `x` must follow the same characters as `at`.
        const std::vector<float> x = carets(para);
        const std::size_t n = at.size() - 1;
        for (std::size_t k0 = 0;;) {
            // the characters k0 .. k-1 fit
            std::size_t k = k0;
            while (k < n && k + 1 < x.size() && x[k + 1] - x[k0] <= width) ++k;
            // The rest fits, or the positions have run out; either way it becomes the paragraph's
            // last row.
            if (k >= n || k + 1 >= x.size()) {
                out.push_back({at[k0], pe});
                break;
            }
            // after the last space up to the one that does not fit, or where
            // the width ends, with one character at least
            std::size_t brk = k + 1;
            while (brk > k0 && !space(at[brk - 1])) --brk;
            // No space to break after: cut at the width, yet take one character so that the loop
            // advances even in a field narrower than it.
            if (brk == k0) brk = std::max(k, k0 + 1);
            while (brk < n && space(at[brk])) ++brk;
            // Only spaces were left; they hang on this row instead of making another.
            if (brk >= n) {
                out.push_back({at[k0], pe});
                break;
            }
            // A wrapped row ends exactly where the next begins, while a line break leaves a
            // one-byte gap; callers tell the two apart by this. With unit-wide characters and
            // width 3, "ab cd" gives [0, 3) and [3, 5).
            out.push_back({at[k0], at[brk]});
            k0 = brk;
        }
        if (nl == std::string_view::npos) break;
        // After a final line break `p` equals the text's size, and the next pass adds the empty
        // last row.
        p = nl + 1;
    }
    return out;
}

// Expects rows in ascending order, as wrap makes them; without rows the result is 0.
std::size_t row_of(const std::vector<Row>& rows, std::size_t at) {
    std::size_t r = 0;
    while (r + 1 < rows.size() && rows[r + 1].begin <= at) ++r;
    return r;
}

bool Edit::erase_selection(std::string& text) {
    hold(text);
    if (!selected()) return false;
    const std::size_t lo = low();
    text.erase(lo, high() - lo);
    caret = anchor = lo;
    return true;
}

bool Edit::insert(std::string& text, std::string_view typed, const Filter& filter, std::size_t max_chars, bool lines) {
    std::string add;
    hold(text);
    std::size_t room = SIZE_MAX;
    if (max_chars) {
        // The selection is about to go, so its characters free room: with a limit of 5 and two of
        // five characters selected, two may come in.
        const std::size_t kept = count(text) - count(std::string_view(text).substr(low(), high() - low()));
        room = max_chars > kept ? max_chars - kept : 0;
    }
    for (std::size_t i = 0; i < typed.size() && room > 0;) {
        char32_t c = decode(typed, i);
        if (c == '\r' && i < typed.size() && typed[i] == '\n') continue;  // one break for a CR LF
        if (c == '\r') c = '\n';
        // This must precede the control check, which would drop tabs and line breaks instead of
        // turning them into spaces.
        if (c == '\t' || (c == '\n' && !lines)) c = ' ';
        if (c != '\n' && (control(c) || (filter && !filter(c)))) continue;
        append_utf8(add, c);
        --room;
    }
    // When nothing was accepted the selection stays, so a refused key does not delete it.
    if (add.empty()) return false;
    // Leaves the caret at the selection's low end, where the new text goes.
    erase_selection(text);
    text.insert(caret, add);
    caret = anchor = caret + add.size();
    return true;
}

bool Edit::erase_back(std::string& text, bool word) {
    // Even with nothing selected, this call has put the caret on a character of `text`, which the
    // lines below rely on.
    if (erase_selection(text)) return true;
    if (caret == 0) return false;
    const std::size_t from = word ? word_left(text, caret) : prev(text, caret);
    text.erase(from, caret - from);
    caret = anchor = from;
    return true;
}

bool Edit::erase_forward(std::string& text, bool word) {
    if (erase_selection(text)) return true;
    if (caret >= text.size()) return false;
    // By word this also takes the separators before it: in "ab cd" from offset 2, " cd" goes.
    const std::size_t to = word ? word_right(text, caret) : next(text, caret);
    text.erase(caret, to - caret);
    anchor = caret;
    return true;
}

}  // namespace gui::textedit
