/*
 * Turns the settings into a compact text of named fields and back, and keeps it as one string
 * entry in a JSON file. Saving goes from save_settings through settings_text, where a Writer
 * appends field by field, to Storage::set, which rewrites the whole file. Loading goes from
 * read_settings through Storage::get to parse_settings, where a Reader walks the text once from
 * front to back. Both directions share the arrays of enum names, and a key must be spelled alike
 * in both. A reading error is thrown as Fail and caught in parse_settings, which then returns
 * nothing instead of a half-filled record.
 */
#include "settings/settings.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "json/json.hpp"
#include "model/project_file.hpp"

// POSIX defines this array but leaves its declaration to the program; scripted_run walks it.
extern char** environ;

namespace app {

namespace {

// The number of brackets that may be open at once while reading. The Reader calls itself for
// nested values, so this bounds how much stack a text can use up.
constexpr int DEPTH = 128;
constexpr const char* BAD_PATH = "path contains invalid UTF-8 characters";

// ------------------------------------------------------------ UTF-8

// Decodes one character at `i`; invalid bytes give U+FFFD and advance by one.
char32_t next_char(std::string_view s, std::size_t& i, bool* bad = nullptr) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    // Advances by one byte whatever the sequence claimed to be, so decoding picks up again at the
    // very next byte and a loop over the text always moves forward.
    auto fail = [&]() -> char32_t {
        if (bad) *bad = true;
        ++i;
        return 0xFFFD;
    };
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return fail();
    if (i + len > s.size()) return fail();
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return fail();
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The smallest code point that needs each length, indexed by the length. C0 80 would decode to
    // 0 with length 2, which is below 0x80, so this overlong form is refused, as are surrogates
    // and values above 10FFFF.
    static constexpr char32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail();
    i += len;
    return cp;
}

// Characters written as \u{...}: controls, separators that are not a plain
// space, unassigned surrogate-like values and marks that extend the previous
// character (combining marks, joiners, variation selectors).
bool escaped_char(char32_t c) {
    // These characters are invisible or would merge with the character before them, so in the
    // stored text they appear as numbers. The Reader turns the escapes back, and nothing is lost.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0xAD || c == 0x2028 || c == 0x2029 || c == 0xFEFF) return true;
    if (c >= 0x200B && c <= 0x200F) return true;  // zero-width characters and marks
    if (c >= 0x202A && c <= 0x202E) return true;
    if (c >= 0x2060 && c <= 0x206F) return true;
    // Both ends of a range belong to it. The table is searched from front to back, so the order of
    // its rows has no meaning.
    const std::pair<char32_t, char32_t> extend[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
        {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF},
        {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
        {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F}};
    for (auto [lo, hi] : extend)
        if (c >= lo && c <= hi) return true;
    if (c >= 0xE000 && c <= 0xF8FF) return true;      // private use
    // The mask drops the plane and the lowest bit, so one test catches the last two code points of
    // every plane: FFFE and FFFF as well as 1FFFE and 1FFFF.
    if ((c & 0xFFFE) == 0xFFFE) return true;          // noncharacters
    return false;
}

// ------------------------------------------------------------ writing

struct Writer {
    // Grows as the fields are appended. It is the finished text only if error is still empty at
    // the end.
    std::string out;
    // The first problem met. Writing carries on after it, and settings_text looks here once at the
    // end.
    std::string error;
    // True right after an opening bracket, when the next field must not be preceded by a comma.
    bool first = true;

    // Writes the key and its colon; the caller must append exactly one value before the next call.
    void field(const char* key) {
        if (!first) out.push_back(',');
        first = false;
        out.append(key);
        out.push_back(':');
    }
    void open() {
        out.push_back('(');
        first = true;
    }
    // Clearing the flag here returns to the enclosing record, where the field that held this
    // nested record has already been written, so a comma must follow before the next one.
    void close() {
        out.push_back(')');
        first = false;
    }
    void boolean(bool v) { out.append(v ? "true" : "false"); }
    void f32(float v) { append_float(out, v); }
    void byte(std::uint8_t v) { out.append(std::to_string(v)); }
    void text(std::string_view v) { append_text(out, v); }
    // Paths must be valid UTF-8 and otherwise make the whole save fail, since a changed path would
    // point to another file. The text is still appended, which does no harm because settings_text
    // discards it.
    void path(std::string_view v) {
        if (!json::valid_utf8(v) && error.empty()) error = BAD_PATH;
        append_text(out, v);
    }
    template <class T, class F>
    void opt(const std::optional<T>& v, F&& f) {
        // An absent value is written out as None, so its key still appears in the text; a present
        // one is wrapped in Some( ), the form that Reader::opt expects.
        if (!v) {
            out.append("None");
            return;
        }
        out.append("Some(");
        f(*v);
        out.push_back(')');
    }
    template <class T, class F>
    void list(const std::vector<T>& v, F&& f) {
        // Commas go between elements, independent of the flag used for fields, so elements may
        // themselves be records that open and close.
        out.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.push_back(',');
            f(v[i]);
        }
        out.push_back(']');
    }
};

template <std::size_t N>
const char* name_of(const std::array<const char*, N>& names, std::uint8_t v) {
    // A value outside the array is written as the first name, so the text never holds a name that
    // Reader::variant would refuse.
    return v < N ? names[v] : names[0];
}

// In these arrays the position is the enum's value: the Writer indexes with the value, and the
// Reader casts the found position back. Reordering the names would give stored settings another
// meaning, and renaming one would make older texts fail to load.
constexpr std::array<const char*, 6> SNAP_NAMES{"Off", "Auto", "Bar", "Beat", "Eighth", "Sixteenth"};
constexpr std::array<const char*, 2> WINDOWS_NAMES{"Integrated", "Floating"};
constexpr std::array<const char*, 3> STYLE_NAMES{"Trackpad", "Mouse", "Off"};
constexpr std::array<const char*, 4> DRAG_NAMES{"NoOverlap", "XFade", "ShuffleR", "ShuffleL"};
constexpr std::array<const char*, 3> PAIR_NAMES{"Mono", "Stereo", "Both"};
constexpr std::array<const char*, 3> WHAT_NAMES{"Mix", "Stems", "MixAndStems"};
constexpr std::array<const char*, 4> FORMAT_NAMES{"Wav", "Aiff", "Flac", "Mp3"};
constexpr std::array<const char*, 3> DITHER_NAMES{"Off", "Tpdf", "Shaped"};

void write_side(Writer& w, const prefs::Side& s) {
    w.open();
    w.field("names");
    w.list(s.names, [&](const std::string& t) { w.text(t); });
    w.field("pairs");
    w.list(s.pairs, [&](prefs::PairMode m) { w.out.append(name_of(PAIR_NAMES, static_cast<std::uint8_t>(m))); });
    w.field("pair_names");
    w.list(s.pair_names, [&](const std::string& t) { w.text(t); });
    w.close();
}

// The comma operator keeps a key and its value in one statement, with the key written first. All
// nine fields are written, the two optional ones as None when unset, so read_export finds what it
// requires.
void write_export(Writer& w, const exporter::Prefs& p) {
    w.open();
    w.field("what"), w.out.append(name_of(WHAT_NAMES, static_cast<std::uint8_t>(p.what)));
    w.field("format"), w.out.append(name_of(FORMAT_NAMES, static_cast<std::uint8_t>(p.format)));
    w.field("bits"), w.out.append(std::to_string(p.bits));
    w.field("rate"), w.out.append(std::to_string(p.rate));
    w.field("mp3_kbps"), w.out.append(std::to_string(p.mp3_kbps));
    w.field("dither"), w.out.append(name_of(DITHER_NAMES, static_cast<std::uint8_t>(p.dither)));
    w.field("normalize"), w.opt(p.normalize, [&](float x) { w.f32(x); });
    w.field("tail"), w.f32(p.tail);
    w.field("folder"), w.opt(p.folder, [&](const std::string& x) { w.path(x); });
    w.close();
}

// Pairs are tuples without keys, such as ("a","b"), so the order of the two texts alone tells them
// apart. Reader::pair is the counterpart.
void write_text_pairs(Writer& w, const std::vector<std::pair<std::string, std::string>>& v) {
    w.list(v, [&](const auto& p) {
        w.out.push_back('(');
        w.text(p.first);
        w.out.push_back(',');
        w.text(p.second);
        w.out.push_back(')');
    });
}

// ------------------------------------------------------------ reading

struct Fail {
    // Thrown by Reader::fail and caught in parse_settings; it does not leave this source.
    std::string why;
};

// A recursive-descent reader with a single position that moves forward, apart from one step back
// in skip_value. Methods skip leading white space and comments themselves and stop right behind
// what they read. The first error ends the parse, so no method restores the position or the depth
// after a failure.
class Reader {
public:
    // Keeps a view and not a copy: the text must outlive the reader, and so must the views that
    // ident and number_text return.
    explicit Reader(std::string_view s) : s_(s) {}

    // The offset is the place the reader had reached, which for a number out of range is just
    // behind that number. Being noreturn, it lets methods with a result end in a call to it.
    [[noreturn]] void fail(const std::string& why) const {
        throw Fail{why + " at byte " + std::to_string(pos_)};
    }

    // Whitespace and comments ("// …" to the end of the line, "/* … */" nested).
    void ws() {
        // Repeats until neither blanks nor a comment follow, since each may come after the other.
        // The extra test for a null byte is needed because strchr also finds the terminator of its
        // list, so a null byte in the text would pass as a blank.
        for (;;) {
            while (pos_ < s_.size() && std::strchr(" \t\r\n", s_[pos_]) && s_[pos_]) ++pos_;
            if (s_.substr(pos_, 2) == "//") {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (s_.substr(pos_, 2) == "/*") {
                int depth = 0;
                do {
                    if (s_.substr(pos_, 2) == "/*") ++depth, pos_ += 2;
                    else if (s_.substr(pos_, 2) == "*/") --depth, pos_ += 2;
                    else if (pos_ >= s_.size()) fail("unclosed comment");
                    else ++pos_;
                } while (depth > 0);
            } else {
                return;
            }
        }
    }
    // Skips blanks first and leaves the position on the character returned. At the end it returns
    // a null character, which is also what a null byte in the text gives; at_end tells the two
    // apart.
    char peek() {
        ws();
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }
    // Consumes the character just when it matches; otherwise the position has moved over blanks at
    // most, so another alternative can be tried.
    bool eat(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    void expect(char c) {
        if (!eat(c)) fail(std::string("expected '") + c + "'");
    }
    // The cast is required: isalpha and isalnum are undefined for negative values, which a plain
    // char has for bytes of 0x80 and above on many platforms.
    static bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    // The result is a view into the text being read, so a name that must be kept longer has to be
    // copied, as record does with its keys.
    std::string_view ident() {
        if (!ident_start(peek())) fail("expected a name");
        const std::size_t b = pos_;
        while (pos_ < s_.size() && ident_char(s_[pos_])) ++pos_;
        return s_.substr(b, pos_ - b);
    }
    bool at_end() { return peek() == '\0' && pos_ >= s_.size(); }

    // Must be paired with leave on the normal path. With the counter starting at 128, the 128th
    // open bracket is still accepted and the next one fails.
    void enter() {
        if (--depth_ < 0) fail("nested too deeply");
    }
    void leave() { ++depth_; }

    bool boolean() {
        const auto id = ident();
        if (id == "true") return true;
        if (id == "false") return false;
        fail("expected true or false");
    }

    // A number's text: sign, digits, fraction, exponent, or NaN / inf.
    std::string_view number_text() {
        // Finds where the number ends and checks its rough shape; the conversion and the range are
        // left to f32 and whole. Underscores may stand between digits before the point, and both
        // callers remove them.
        ws();
        const std::size_t b = pos_;
        if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
        // substr shortens its result at the end of the text, so fewer than three remaining
        // characters just compare unequal.
        if (s_.substr(pos_, 3) == "inf" || s_.substr(pos_, 3) == "NaN") {
            pos_ += 3;
            if (pos_ < s_.size() && ident_char(s_[pos_])) fail("expected a number");
            return s_.substr(b, pos_ - b);
        }
        const std::size_t digits = pos_;
        while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
        if (pos_ == digits) fail("expected a number");
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) ++pos_;
            const std::size_t e = pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            if (pos_ == e) fail("expected an exponent");
        }
        // A letter, digit or underscore directly behind the number is an error, so "12ab" is not
        // taken as 12 followed by a name.
        if (pos_ < s_.size() && ident_char(s_[pos_])) fail("expected a number");
        return s_.substr(b, pos_ - b);
    }
    float f32() {
        // Copied because the underscores have to be removed before from_chars sees the digits:
        // "1_000.5" is converted from "1000.5".
        std::string t(number_text());
        std::erase(t, '_');
        std::string_view v = t;
        bool neg = false;
        // The sign is taken off by hand since from_chars does not accept a leading plus. It is
        // applied again at the end, which also covers "-inf".
        if (!v.empty() && (v[0] == '-' || v[0] == '+')) neg = v[0] == '-', v.remove_prefix(1);
        float f = 0;
        if (v == "inf") f = INFINITY;
        else if (v == "NaN") f = NAN;
        else {
            auto r = std::from_chars(v.data(), v.data() + v.size(), f);
            if (r.ec == std::errc::result_out_of_range) f = INFINITY;  // larger than any float
            else if (r.ec != std::errc() || r.ptr != v.data() + v.size()) fail("expected a number");
        }
        return neg ? -f : f;
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(whole(255, "expected a byte")); }
    // A whole number from 0 to `max`.
    std::uint64_t whole(std::uint64_t max, const char* what = "expected a whole number") {
        // A sign, fraction or exponent makes this fail: from_chars refuses a sign for an unsigned
        // type and stops at a point, so the end is not reached. For byte, 255 passes and 256
        // fails, so the narrowing casts of the callers do not lose anything.
        std::string t(number_text());
        std::erase(t, '_');
        std::uint64_t v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v > max) fail(what);
        return v;
    }

    // Reads a quoted text and undoes the escapes that append_text writes. Other bytes, line breaks
    // included, are copied unchanged.
    std::string text() {
        if (peek() != '"') fail("expected a text");
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("unclosed text");
            const char c = s_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) fail("unclosed text");
            const char e = s_[pos_++];
            switch (e) {
                case '\\': out.push_back('\\'); break;
                case '"': out.push_back('"'); break;
                case '\'': out.push_back('\''); break;
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case '0': out.push_back('\0'); break;
                case 'u': {
                    if (pos_ >= s_.size() || s_[pos_] != '{') fail("bad escape");
                    const std::size_t close = s_.find('}', pos_);
                    if (close == std::string_view::npos || close - pos_ - 1 > 6 || close == pos_ + 1) fail("bad escape");
                    std::uint32_t cp = 0;
                    auto r = std::from_chars(s_.data() + pos_ + 1, s_.data() + close, cp, 16);
                    // The end pointer shows that all characters between the braces were hex
                    // digits. Surrogates and values above 10FFFF have no UTF-8 form and are
                    // refused before being encoded.
                    if (r.ptr != s_.data() + close || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) fail("bad escape");
                    json::put_utf8(out, cp);
                    pos_ = close + 1;
                    break;
                }
                case 'x': {
                    // Takes exactly two hex digits with a value up to 7F. Anything larger would
                    // put a lone byte into the text that is not UTF-8.
                    unsigned v = 0;
                    if (pos_ + 2 > s_.size()) fail("bad escape");
                    auto r = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 2, v, 16);
                    if (r.ptr != s_.data() + pos_ + 2 || v > 0x7F) fail("bad escape");
                    out.push_back(static_cast<char>(v));
                    pos_ += 2;
                    break;
                }
                default: fail("bad escape");
            }
        }
    }

    template <class F>
    auto opt(F&& f) -> std::optional<decltype(f())> {
        // The inner value may be anything the callback reads, and its result type becomes the type
        // of the optional. None has no brackets, so it does not count towards the depth.
        const auto id = ident();
        if (id == "None") return std::nullopt;
        if (id != "Some") fail("expected Some or None");
        expect('(');
        enter();
        auto v = f();
        expect(')');
        leave();
        return v;
    }
    template <class F>
    auto list(F&& f) -> std::vector<decltype(f())> {
        // A comma before the closing bracket is allowed: after "[1," the loop condition finds the
        // bracket and ends. Without a comma the bracket is mandatory, so "[1 2]" fails.
        std::vector<decltype(f())> v;
        expect('[');
        enter();
        while (!eat(']')) {
            v.push_back(f());
            if (!eat(',')) {
                expect(']');
                break;
            }
        }
        leave();
        return v;
    }
    template <class A, class B>
    std::pair<A, B> pair(A (Reader::*fa)(), B (Reader::*fb)()) {
        // The two member functions run in the order of the text, one on each side of the comma. A
        // trailing comma is accepted here too.
        expect('(');
        enter();
        A a = (this->*fa)();
        expect(',');
        B b = (this->*fb)();
        eat(',');
        expect(')');
        leave();
        return {std::move(a), std::move(b)};
    }
    template <std::size_t N>
    std::uint8_t variant(const std::array<const char*, N>& names) {
        // Returns the position in the array, which the caller casts to its enum. The comparison is
        // exact, including case.
        const auto id = ident();
        std::string expected;
        for (std::size_t i = 0; i < N; ++i) {
            if (id == names[i]) return static_cast<std::uint8_t>(i);
            // Builds the list for the error message while searching; for three names it reads
            // "Mono, Stereo or Both".
            expected += std::string(i ? (i + 1 == N ? " or " : ", ") : "") + names[i];
        }
        fail("unknown name " + std::string(id) + " (expected " + expected + ")");
    }

    // A record: an optional name (which must be `name`), then "(key:value,…)".
    // `field` reads the value of a known key and returns true, or returns
    // false for an unknown key, whose value is then read and dropped.
    template <class F>
    void record(const char* name, F&& field) {
        // The name may be left out, as settings_text does, but a wrong one is an error, so a
        // record of another kind is not read by mistake.
        if (ident_start(peek())) {
            if (ident() != name) fail("wrong record name");
        }
        expect('(');
        enter();
        // Holds unknown keys as well, so these may not be repeated either. Callers rely on it: a
        // field they have counted once cannot have come twice.
        std::vector<std::string> seen;
        while (!eat(')')) {
            std::string key(ident());
            expect(':');
            for (const auto& k : seen)
                if (k == key) fail("key " + key + " given twice");
            seen.push_back(key);
            // A callback that returns false must not have consumed anything, since the unread
            // value is skipped from here. This is how texts with additional keys can still be
            // loaded.
            if (!field(key)) skip_value();
            if (!eat(',')) {
                expect(')');
                break;
            }
        }
        leave();
    }

    // Any well-formed value, dropped.
    void skip_value() {
        // Chooses by the first character and calls itself for nested values, with the same depth
        // limit as the typed readers. The value has to be well formed, because otherwise there is
        // no telling where the next key begins.
        const char c = peek();
        if (c == '"') {
            text();
        } else if (c == '\'') {
            ++pos_;
            if (pos_ < s_.size() && s_[pos_] == '\\') pos_ += 2;
            else ++pos_;
            if (pos_ >= s_.size() || s_[pos_] != '\'') fail("bad character");
            ++pos_;
        } else if (c == '[') {
            ++pos_;
            enter();
            while (!eat(']')) {
                skip_value();
                if (!eat(',')) {
                    expect(']');
                    break;
                }
            }
            leave();
        } else if (c == '{') {
            ++pos_;
            enter();
            while (!eat('}')) {
                skip_value();
                expect(':');
                skip_value();
                if (!eat(',')) {
                    expect('}');
                    break;
                }
            }
            leave();
        } else if (c == '(' || ident_start(c)) {
            if (ident_start(c)) {
                // A name can be a whole value, as in true or Mix, or the start of a bracketed one,
                // as in Some(3) or a named record. The bracket that may follow decides, and
                // infinity and NaN end at once because they are numbers.
                const auto id = ident();
                if (id == "inf" || id == "NaN") return;
                if (peek() != '(') return;  // a bare name or true/false
            }
            // The position is on the opening bracket here in either case: the value began with it,
            // or the peek behind the name stopped at it.
            ++pos_;
            enter();
            while (!eat(')')) {
                // a field "key: value" or a tuple element
                if (ident_start(peek())) {
                    // A name inside brackets may be a key or a value, and what follows shows
                    // which. In "(a:3)" the colon is consumed and 3 is skipped; in "(Mix,3)" there
                    // is no colon, so the position goes back and Mix is skipped as a value.
                    const std::size_t save = pos_;
                    ident();
                    if (!eat(':')) {
                        pos_ = save;
                        skip_value();
                    } else {
                        skip_value();
                    }
                } else {
                    skip_value();
                }
                if (!eat(',')) {
                    expect(')');
                    break;
                }
            }
            leave();
        } else {
            number_text();
        }
    }

    // Reads like a text, as the check for valid UTF-8 is made on writing.
    std::string path() { return text(); }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = DEPTH;
};

// The field names are tracked separately from the values because an empty list is a valid value
// and cannot serve as a sign that the field was missing.
prefs::Side read_side(Reader& r) {
    prefs::Side s;
    bool names = false, pairs = false, pair_names = false;
    r.record("Side", [&](const std::string& k) {
        if (k == "names") s.names = r.list([&] { return r.text(); }), names = true;
        else if (k == "pairs")
            s.pairs = r.list([&] { return static_cast<prefs::PairMode>(r.variant(PAIR_NAMES)); }), pairs = true;
        else if (k == "pair_names") s.pair_names = r.list([&] { return r.text(); }), pair_names = true;
        else return false;
        return true;
    });
    if (!names || !pairs || !pair_names) r.fail("a side lacks a field");
    return s;
}

prefs::IoTemplate read_template(Reader& r) {
    prefs::IoTemplate t;
    // Counting is enough: record refuses repeated keys and unknown ones do not reach the counter,
    // so 4 means that each of the four fields came once.
    int got = 0;
    r.record("IoTemplate", [&](const std::string& k) {
        if (k == "name") t.name = r.text();
        else if (k == "device") t.device = r.text();
        else if (k == "inputs") t.inputs = read_side(r);
        else if (k == "outputs") t.outputs = read_side(r);
        else return false;
        ++got;
        return true;
    });
    if (got != 4) r.fail("a template lacks a field");
    return t;
}

// Just the name is required; the other fields keep their defaults when absent.
prefs::MidiPref read_midi(Reader& r) {
    prefs::MidiPref m;
    bool name = false;
    r.record("MidiPref", [&](const std::string& k) {
        if (k == "name") m.name = r.text(), name = true;
        else if (k == "alias") m.alias = r.text();
        else if (k == "off") m.off = r.boolean();
        else if (k == "output") m.output = r.boolean();
        else return false;
        return true;
    });
    if (!name) r.fail("a MIDI port lacks its name");
    return m;
}

// The export choices: a "Prefs" record whose required fields must all be
// there; "normalize" and "folder" may be left out.
exporter::Prefs read_export(Reader& r) {
    exporter::Prefs p;
    // Kept apart from the chain below, so a new mandatory field has to be added in both places.
    // The names of these fields are compared with those actually read once the record has ended.
    static const char* required[] = {"what", "format", "bits", "rate", "mp3_kbps", "dither", "tail"};
    std::vector<std::string> seen;
    r.record("Prefs", [&](const std::string& k) {
        if (k == "what") p.what = static_cast<exporter::What>(r.variant(WHAT_NAMES));
        else if (k == "format") p.format = static_cast<exporter::Format>(r.variant(FORMAT_NAMES));
        else if (k == "bits") p.bits = static_cast<std::uint16_t>(r.whole(0xFFFF));
        else if (k == "rate") p.rate = static_cast<std::uint32_t>(r.whole(0xFFFFFFFF));
        else if (k == "mp3_kbps") p.mp3_kbps = static_cast<std::uint32_t>(r.whole(0xFFFFFFFF));
        else if (k == "dither") p.dither = static_cast<exporter::Dither>(r.variant(DITHER_NAMES));
        else if (k == "normalize") p.normalize = r.opt([&] { return r.f32(); });
        else if (k == "tail") p.tail = r.f32();
        else if (k == "folder") p.folder = r.opt([&] { return r.path(); });
        else return false;
        seen.push_back(k);
        return true;
    });
    for (const char* k : required)
        if (std::find(seen.begin(), seen.end(), k) == seen.end()) r.fail(std::string("export choices lack ") + k);
    return p;
}

}  // namespace

// ------------------------------------------------------------ values

void append_float(std::string& out, float v) {
    // Not-a-number and infinity are written with the words that Reader::number_text recognises,
    // since to_chars in its own spelling would write "nan".
    if (std::isnan(v)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(v)) {
        out.append(v < 0 ? "-inf" : "inf");
        return;
    }
    char b[128];
    // Without a precision to_chars gives the shortest digits that read back as the same float, so
    // 0.1f becomes "0.1". Fixed notation avoids exponents, and the buffer has room for the longest
    // float in that form, which is well under 128 characters.
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed);
    std::string_view t(b, static_cast<std::size_t>(r.ptr - b));
    out.append(t);
    // Whole numbers get a fraction, 1 becoming "1.0", so a float can be told from an integer in
    // the text.
    if (t.find('.') == std::string_view::npos) out.append(".0");
}

void append_text(std::string& out, std::string_view v) {
    out.push_back('"');
    for (std::size_t i = 0; i < v.size();) {
        const std::size_t at = i;
        const char32_t c = next_char(v, i);
        // The continue in these cases belongs to the loop and not to the switch: the character is
        // finished, and neither the numeric escape nor the plain copy below may add it again.
        switch (c) {
            case '\\': out.append("\\\\"); continue;
            case '"': out.append("\\\""); continue;
            case '\'': out.append("\\'"); continue;
            case '\t': out.append("\\t"); continue;
            case '\n': out.append("\\n"); continue;
            case '\r': out.append("\\r"); continue;
            case 0: out.append("\\0"); continue;
            default: break;
        }
        if (escaped_char(c)) {
            char b[16];
            // The longest result, for 10FFFF, has ten characters and fits the buffer. Reader::text
            // allows up to six digits to match.
            std::snprintf(b, sizeof b, "\\u{%x}", static_cast<unsigned>(c));
            out.append(b);
        } else {
            // The original bytes are copied and the character is not encoded anew; at still marks
            // where it began, as next_char has moved i behind it.
            out.append(v.substr(at, i - at));
        }
    }
    out.push_back('"');
}

// Returns nothing when a path could not be written, and then sets error if the caller passed one.
// The order of the fields is free for the reader, but each key needs its branch in parse_settings,
// or its value is dropped on the next load.
std::optional<std::string> settings_text(const Settings& s, std::string* error) {
    Writer w;
    auto opt_path = [&](const std::optional<Path>& p) { w.opt(p, [&](const Path& x) { w.path(x); }); };
    auto opt_text = [&](const std::optional<std::string>& p) { w.opt(p, [&](const std::string& x) { w.text(x); }); };
    auto opt_f32 = [&](const std::optional<float>& p) { w.opt(p, [&](float x) { w.f32(x); }); };
    w.open();
    w.field("start_song"), opt_path(s.start_song);
    w.field("header_w"), w.f32(s.header_w);
    w.field("mixer_window"), w.boolean(s.mixer_window);
    w.field("remote_no_code"), w.boolean(s.remote_no_code);
    w.field("remote_on"), w.boolean(s.remote_on);
    w.field("remote_token"), w.text(s.remote_token);
    w.field("remote_address"), w.text(s.remote_address);
    w.field("browser_root"), opt_path(s.browser_root);
    w.field("output"), opt_text(s.output);
    w.field("snap"), w.opt(s.snap, [&](Snap x) { w.out.append(name_of(SNAP_NAMES, static_cast<std::uint8_t>(x))); });
    w.field("input"), opt_text(s.input);
    w.field("hide_browser"), w.boolean(s.hide_browser);
    w.field("show_side_inspector"), w.boolean(s.show_side_inspector);
    w.field("no_audition"), w.boolean(s.no_audition);
    w.field("favorites"), w.list(s.favorites, [&](const Path& p) { w.path(p); });
    w.field("browser_dir"), opt_path(s.browser_dir);
    w.field("export"), w.opt(s.export_prefs, [&](const exporter::Prefs& p) { write_export(w, p); });
    w.field("plugin_windows"), w.out.append(name_of(WINDOWS_NAMES, static_cast<std::uint8_t>(s.plugin_windows)));
    w.field("no_crash_prompt"), w.boolean(s.no_crash_prompt);
    w.field("dock_zoom"), opt_f32(s.dock_zoom);
    w.field("dock_fx_zoom"), opt_f32(s.dock_fx_zoom);
    w.field("window_zoom"), w.f32(s.window_zoom);
    w.field("io_templates"), w.list(s.io_templates, [&](const prefs::IoTemplate& t) {
        w.open();
        w.field("name"), w.text(t.name);
        w.field("device"), w.text(t.device);
        w.field("inputs"), write_side(w, t.inputs);
        w.field("outputs"), write_side(w, t.outputs);
        w.close();
    });
    w.field("io_assign"), write_text_pairs(w, s.io_assign);
    w.field("midi"), w.list(s.midi, [&](const prefs::MidiPref& m) {
        w.open();
        w.field("name"), w.text(m.name);
        w.field("alias"), w.text(m.alias);
        w.field("off"), w.boolean(m.off);
        w.field("output"), w.boolean(m.output);
        w.close();
    });
    w.field("theme"), w.text(s.theme);
    w.field("rec_replace"), w.boolean(s.rec_replace);
    w.field("multi_arm"), w.boolean(s.multi_arm);
    w.field("play_from_locator"), w.boolean(s.play_from_locator);
    w.field("play_from_loop"), w.boolean(s.play_from_loop);
    w.field("no_auto_warp"), w.boolean(s.no_auto_warp);
    w.field("drop_array"), w.out.append(name_of(STYLE_NAMES, static_cast<std::uint8_t>(s.drop_array)));
    w.field("drag_mode"), w.out.append(name_of(DRAG_NAMES, static_cast<std::uint8_t>(s.drag_mode)));
    w.field("kit_samples_fav"), w.boolean(s.kit_samples_fav);
    w.field("wave_zoom"), w.f32(s.wave_zoom);
    w.field("no_overview"), w.boolean(s.no_overview);
    w.field("kestrin_rom"), w.text(s.kestrin_rom);
    w.field("kestirin_rom"), w.text(s.kestirin_rom);
    w.field("bounce_latency_ms"), w.f32(s.bounce_latency_ms);
    w.field("ferrovox_theme"), w.byte(s.ferrovox_theme);
    w.field("ferrovox_finish"), w.text(s.ferrovox_finish);
    w.field("gear_roms"), write_text_pairs(w, s.gear_roms);
    w.field("rom_ack"), w.boolean(s.rom_ack);
    w.field("recent"), w.list(s.recent, [&](const Path& p) { w.path(p); });
    w.field("default_template"), opt_path(s.default_template);
    w.field("no_start_menu"), w.boolean(s.no_start_menu);
    w.field("controller_off"), w.boolean(s.controller_off);
    w.field("controller_takeover"), w.byte(s.controller_takeover);
    w.field("tempo_h"), w.f32(s.tempo_h);
    w.field("ui_scale"), w.f32(s.ui_scale);
    w.field("editor_zoom"), w.list(s.editor_zoom, [&](const std::pair<std::string, float>& p) {
        w.out.push_back('(');
        w.text(p.first);
        w.out.push_back(',');
        w.f32(p.second);
        w.out.push_back(')');
    });
    w.close();
    if (!w.error.empty()) {
        if (error) *error = w.error;
        return std::nullopt;
    }
    // The move is written out because a member of a local object is not moved on return by itself.
    return std::move(w.out);
}

// Fields that the text does not mention keep the defaults of a new Settings, so a text with fewer
// fields still loads. One bad value, though, rejects the whole text, and the reason with its byte
// offset goes to error if the caller passed one.
std::optional<Settings> parse_settings(std::string_view text, std::string* error) {
    Settings s;
    Reader r(text);
    try {
        r.record("Settings", [&](const std::string& k) {
            if (k == "start_song") s.start_song = r.opt([&] { return r.path(); });
            else if (k == "header_w") s.header_w = r.f32();
            else if (k == "mixer_window") s.mixer_window = r.boolean();
            else if (k == "remote_no_code") s.remote_no_code = r.boolean();
            else if (k == "remote_on") s.remote_on = r.boolean();
            else if (k == "remote_token") s.remote_token = r.text();
            else if (k == "remote_address") s.remote_address = r.text();
            else if (k == "browser_root") s.browser_root = r.opt([&] { return r.path(); });
            else if (k == "output") s.output = r.opt([&] { return r.text(); });
            else if (k == "snap") s.snap = r.opt([&] { return static_cast<Snap>(r.variant(SNAP_NAMES)); });
            else if (k == "input") s.input = r.opt([&] { return r.text(); });
            else if (k == "hide_browser") s.hide_browser = r.boolean();
            else if (k == "show_side_inspector") s.show_side_inspector = r.boolean();
            else if (k == "no_audition") s.no_audition = r.boolean();
            else if (k == "favorites") s.favorites = r.list([&] { return r.path(); });
            else if (k == "browser_dir") s.browser_dir = r.opt([&] { return r.path(); });
            else if (k == "export") {
                // read_export applies its own rule for required fields, so a present but
                // incomplete export record makes the whole parse fail, while None or a missing key
                // leaves the choices unset.
                s.export_prefs = r.opt([&] { return read_export(r); });
            } else if (k == "plugin_windows") s.plugin_windows = static_cast<PluginWindows>(r.variant(WINDOWS_NAMES));
            else if (k == "no_crash_prompt") s.no_crash_prompt = r.boolean();
            else if (k == "dock_zoom") s.dock_zoom = r.opt([&] { return r.f32(); });
            else if (k == "dock_fx_zoom") s.dock_fx_zoom = r.opt([&] { return r.f32(); });
            else if (k == "window_zoom") s.window_zoom = r.f32();
            else if (k == "io_templates") s.io_templates = r.list([&] { return read_template(r); });
            else if (k == "io_assign") s.io_assign = r.list([&] { return r.pair(&Reader::text, &Reader::text); });
            else if (k == "midi") s.midi = r.list([&] { return read_midi(r); });
            else if (k == "theme") s.theme = r.text();
            else if (k == "rec_replace") s.rec_replace = r.boolean();
            else if (k == "multi_arm") s.multi_arm = r.boolean();
            else if (k == "play_from_locator") s.play_from_locator = r.boolean();
            else if (k == "play_from_loop") s.play_from_loop = r.boolean();
            else if (k == "no_auto_warp") s.no_auto_warp = r.boolean();
            else if (k == "drop_array") s.drop_array = static_cast<Style>(r.variant(STYLE_NAMES));
            else if (k == "drag_mode") s.drag_mode = static_cast<arrange_tools::DragMode>(r.variant(DRAG_NAMES));
            else if (k == "kit_samples_fav") s.kit_samples_fav = r.boolean();
            else if (k == "wave_zoom") s.wave_zoom = r.f32();
            else if (k == "no_overview") s.no_overview = r.boolean();
            else if (k == "kestrin_rom") s.kestrin_rom = r.text();
            else if (k == "kestirin_rom") s.kestirin_rom = r.text();
            else if (k == "bounce_latency_ms") s.bounce_latency_ms = r.f32();
            else if (k == "ferrovox_theme") s.ferrovox_theme = r.byte();
            else if (k == "ferrovox_finish") s.ferrovox_finish = r.text();
            else if (k == "gear_roms") s.gear_roms = r.list([&] { return r.pair(&Reader::text, &Reader::text); });
            else if (k == "rom_ack") s.rom_ack = r.boolean();
            else if (k == "recent") s.recent = r.list([&] { return r.path(); });
            else if (k == "default_template") s.default_template = r.opt([&] { return r.path(); });
            else if (k == "no_start_menu") s.no_start_menu = r.boolean();
            else if (k == "controller_off") s.controller_off = r.boolean();
            else if (k == "controller_takeover") s.controller_takeover = r.byte();
            else if (k == "tempo_h") s.tempo_h = r.f32();
            else if (k == "ui_scale") s.ui_scale = r.f32();
            else if (k == "editor_zoom") s.editor_zoom = r.list([&] { return r.pair(&Reader::text, &Reader::f32); });
            else return false;
            return true;
        });
        // Blanks and comments behind the record are accepted; anything else is an error.
        if (!r.at_end()) r.fail("text after the record");
    } catch (const Fail& f) {
        if (error) *error = f.why;
        return std::nullopt;
    }
    return s;
}

// Zero, a negative value or NaN means not set and gives the default, as none of them is greater
// than 0. Other values are brought into the range on use while the stored one stays: 100 gives 190
// and 1000 gives 520.
float header_width(const Settings& s) { return s.header_w > 0 ? std::clamp(s.header_w, 190.0f, 520.0f) : 214.0f; }
float tempo_height(const Settings& s) { return s.tempo_h > 0 ? std::clamp(s.tempo_h, 40.0f, 360.0f) : 54.0f; }
float ui_scale(const Settings& s) { return s.ui_scale > 0 ? std::clamp(s.ui_scale, 0.5f, 3.0f) : 1.0f; }

// ------------------------------------------------------------ storage

std::string data_dir() {
    // A relative path in this variable is ignored, as the XDG base directory specification
    // demands.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/tundrel-studio-pro";
    const char* home = std::getenv("HOME");
    // Without HOME the base is empty and the result is relative to the working directory.
    std::string base = home && *home ? std::string(home) + "/" : std::string();
    return base + ".local/share/tundrel-studio-pro";
}

Storage::Storage(std::string file) : file_(std::move(file)) {}

// Creates the directories from the outermost inwards: for "/a/b" first "/a", then "/a/b". The loop
// starts at 1 so that the root slash alone is not taken as a name. mkdir fails for directories
// that exist already, which is why its results are not looked at.
std::optional<Storage> Storage::open_default() {
    const std::string dir = data_dir();
    // every missing parent, as `mkdir -p`
    for (std::size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0777);
    // This decides whether the steps before have worked: the path must exist and be a directory,
    // otherwise there is no storage.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return Storage(dir + "/storage.json");
}

// Reads the file anew on each call and keeps nothing in memory. A file that cannot be opened gives
// an empty list, which is the normal state before the first save. Entries whose value is not a
// string are passed over.
std::vector<std::pair<std::string, std::string>> Storage::load() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream f(file_, std::ios::binary);
    if (!f) return out;
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    try {
        json::In in(text);
        in.begin_object();
        std::string_view key;
        while (in.next_key(key)) {
            std::string k(key);
            if (in.peek() == json::Tok::String) out.emplace_back(std::move(k), in.read_string());
            else in.skip_value();
        }
        in.finish();
    } catch (const json::ParseError&) {
        out.clear();  // a damaged file counts as empty; the next save replaces it
    }
    return out;
}

// Returns the value of the first entry with this key; an empty value is a result and differs from
// a missing key.
std::optional<std::string> Storage::get(const std::string& key) const {
    for (auto& [k, v] : load())
        if (k == key) return v;
    return std::nullopt;
}

// Loads all entries, changes or appends one and writes the file as a whole, so the other string
// entries survive and keep their order. The returned text is that of the file write, passed on
// unchanged.
std::string Storage::set(const std::string& key, const std::string& value) {
    auto all = load();
    bool found = false;
    for (auto& [k, v] : all)
        if (k == key) v = value, found = true;
    if (!found) all.emplace_back(key, value);
    std::string text;
    json::Out o(text, true);
    o.begin_object();
    for (auto& [k, v] : all) {
        o.key(k);
        o.str(v);
    }
    o.end_object();
    text.push_back('\n');
    return project_file::write_file_atomic(file_, text);
}

// The result is empty both when nothing has been stored and when the stored text does not parse,
// so a caller falls back to its defaults in either case.
std::optional<Settings> read_settings(const Storage& storage) {
    auto text = storage.get("settings");
    if (!text) return std::nullopt;
    return parse_settings(*text);
}

// If the settings cannot be turned into text, the storage is not touched and the previously stored
// record stays.
void store_settings(Storage& storage, const Settings& s) {
    auto text = settings_text(s);
    if (!text) return;
    storage.set("settings", *text);
}

// Entries have the form NAME=value, so the test covers the start of the name; a variable set to an
// empty value counts too.
bool scripted_run() {
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "TDL_", 4) == 0) return true;
    return false;
}

// Leaves the stored settings alone in a scripted run. Callers that must write in any case use
// store_settings directly.
void save_settings(Storage& storage, const Settings& s) {
    if (scripted_run()) return;
    store_settings(storage, s);
}

}  // namespace app
