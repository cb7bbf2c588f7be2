/*
 * Writes and reads JSON text directly, with no document tree in between. On the writing side Out
 * appends to one buffer, where before_value decides the comma, line break and indent from a few
 * flags, and key must be followed by one value. On the reading side In moves pos_ through the
 * input: peek looks at the next byte, and the read methods consume a value or throw ParseError
 * with line and column. Containers are walked by begin_object or begin_array, then next_key or
 * next_element until it returns false, with each value read or skipped between calls.
 */
#include "json/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace json {

// ================================================================ writing

namespace {

// Lays out the shortest digits of a value in the document's float notation.
// `sci` is std::to_chars' shortest scientific text ("1.25e+02", "5e-07").
void layout_float(std::string& out, const char* sci, std::size_t n, int lo_e, int hi_e) {
    // With bounds -4 and 16, "1.25e+02" gives digits 125 and e = 3, so "125.0"; "1.25e+01" gives
    // "12.5"; "1e-05" has e = -4 and gives "0.00001"; "5e-07" has e = -6, below the range, and
    // gives "5e-7".
    const char* p = sci;
    const char* end = sci + n;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    char digits[32];
    int k = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    while (k > 1 && digits[k - 1] == '0') --k;  // to_chars gives none, but be safe
    int x = 0;
    if (p < end && *p == 'e') {
        ++p;
        std::from_chars(p + (*p == '+' ? 1 : 0), end, x);
    }
    const int e = x + 1;  // value = 0.d1..dk x 10^e
    if (neg) out.push_back('-');
    if (e >= lo_e && e <= hi_e) {
        // All digits lie left of the point: pad with zeros and add ".0", so that parse_number sees
        // a float when the text is read back.
        if (k <= e) {
            out.append(digits, static_cast<std::size_t>(k));
            out.append(static_cast<std::size_t>(e - k), '0');
            out.append(".0");
        } else if (e > 0) {
            out.append(digits, static_cast<std::size_t>(e));
            out.push_back('.');
            out.append(digits + e, static_cast<std::size_t>(k - e));
        } else {
            out.append("0.");
            out.append(static_cast<std::size_t>(-e), '0');
            out.append(digits, static_cast<std::size_t>(k));
        }
        return;
    }
    out.push_back(digits[0]);
    if (k > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    out.push_back('e');
    // e counts from a point before the first digit; scientific text has one digit before the
    // point, hence one less.
    const int pe = e - 1;
    out.push_back(pe < 0 ? '-' : '+');
    char eb[8];
    auto r = std::to_chars(eb, eb + sizeof eb, pe < 0 ? -pe : pe);
    out.append(eb, r.ptr);
}

}  // namespace

void append_f64(std::string& out, double v) {
    // JSON has no infinity or NaN, so both become null, which read_f64 refuses on the way back.
    if (!std::isfinite(v)) {
        out.append("null");
        return;
    }
    if (v == 0) {
        out.append(std::signbit(v) ? "-0.0" : "0.0");
        return;
    }
    char b[64];
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific);
    // Plain notation runs from 0.00001 up to below 1e16; 1e16 itself comes out as "1e+16".
    layout_float(out, b, static_cast<std::size_t>(r.ptr - b), -4, 16);
}

void append_f32(std::string& out, float v) {
    if (!std::isfinite(v)) {
        out.append("null");
        return;
    }
    if (v == 0) {
        out.append(std::signbit(v) ? "-0.0" : "0.0");
        return;
    }
    char b[64];
    // Shortest digits for a float, not for the value widened to double: 0.1f gives "0.1" rather
    // than "0.10000000149011612".
    auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::scientific);
    // The bounds differ from append_f64: plain notation runs from 0.000001 up to below 1e13.
    layout_float(out, b, static_cast<std::size_t>(r.ptr - b), -5, 13);
}

// Copies unescaped stretches in one go: run marks the first byte not yet written. Bytes from 0x80
// up pass through unchecked, so the caller answers for valid UTF-8.
void append_string(std::string& out, std::string_view v) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        const char* esc = nullptr;
        switch (c) {
            case '"': esc = "\\\""; break;
            case '\\': esc = "\\\\"; break;
            case 8: esc = "\\b"; break;
            case 9: esc = "\\t"; break;
            case 10: esc = "\\n"; break;
            case 12: esc = "\\f"; break;
            case 13: esc = "\\r"; break;
            default: break;
        }
        if (!esc && c >= 32) continue;
        out.append(v.data() + run, i - run);
        run = i + 1;
        if (esc) {
            out.append(esc);
        } else {
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(u, 6);
        }
    }
    out.append(v.data() + run, v.size() - run);
    out.push_back('"');
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<std::size_t>(len) > n) return false;
        for (int j = 1; j < len; ++j) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(j)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Well-formed bytes can still hold a forbidden value: C0 80 decodes to 0 and is refused as
        // overlong, and ED A0 80 decodes to the surrogate D800 and is refused too.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

void Out::newline_indent() {
    buf_.push_back('\n');
    buf_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

// Runs before each value. After a key, the comma and indent were already written by key; at depth
// 0 there is nothing to separate; otherwise the value is an array element and gets its own
// separator.
void Out::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ == 0) return;
    if (!first_) buf_.push_back(',');
    if (pretty_) newline_indent();
    first_ = false;
}

void Out::begin_object() {
    // Must come before depth_ and first_ change, as the separator belongs to the parent container.
    before_value();
    buf_.push_back('{');
    ++depth_;
    first_ = true;
}

// Writes the member's separator itself and sets after_key_, so the value that follows adds none.
void Out::key(std::string_view k) {
    if (!first_) buf_.push_back(',');
    if (pretty_) newline_indent();
    first_ = false;
    append_string(buf_, k);
    if (pretty_)
        buf_.append(": ");
    else
        buf_.push_back(':');
    after_key_ = true;
}

void Out::end_object() {
    --depth_;
    // An empty object stays "{}" even in pretty mode.
    if (!first_ && pretty_) newline_indent();
    buf_.push_back('}');
    // One flag serves every level: the closed container was itself an entry of its parent, so the
    // parent is no longer empty.
    first_ = false;
}

void Out::begin_array() {
    before_value();
    buf_.push_back('[');
    ++depth_;
    first_ = true;
}

void Out::end_array() {
    --depth_;
    if (!first_ && pretty_) newline_indent();
    buf_.push_back(']');
    first_ = false;
}

void Out::null() {
    before_value();
    buf_.append("null");
}

void Out::boolean(bool v) {
    before_value();
    buf_.append(v ? "true" : "false");
}

void Out::u64(std::uint64_t v) {
    before_value();
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    buf_.append(b, r.ptr);
}

void Out::i64(std::int64_t v) {
    before_value();
    char b[24];
    auto r = std::to_chars(b, b + sizeof b, v);
    buf_.append(b, r.ptr);
}

void Out::f32(float v) {
    before_value();
    append_f32(buf_, v);
}

void Out::f64(double v) {
    before_value();
    append_f64(buf_, v);
}

void Out::str(std::string_view v) {
    before_value();
    append_string(buf_, v);
}

void Out::path(std::string_view v) {
    // Checked here because append_string would copy broken bytes as they are.
    if (!valid_utf8(v)) fail("path contains invalid UTF-8 characters");
    str(v);
}

// The text goes out as it stands, without escaping or new indent, so it must already be one whole
// JSON value, such as one taken by In::capture_value.
void Out::raw(std::string_view v) {
    before_value();
    buf_.append(v);
}

namespace {

// The power of ten of a number text's leading significant digit
// ("0.05" gives -2, "123e4" gives 6), saturated far beyond any float's
// range; 0 for a text of zeros only.
std::int64_t decimal_exponent(std::string_view t) {
    // Stops long runs of digits from overflowing the counters; x may pass the cap by one digit at
    // most, which still fits.
    constexpr std::int64_t cap = std::int64_t{1} << 40;
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    std::int64_t e = 0;
    bool found = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        if (found) {
            if (e < cap) ++e;
        } else if (t[i] != '0') {
            found = true;
        }
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            if (found) continue;
            if (e > -cap) --e;
            if (t[i] != '0') found = true;
        }
    }
    if (!found) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
        std::int64_t x = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (x < cap) x = x * 10 + (t[i] - '0');
        e += neg ? -x : x;
    }
    return e;
}

bool negative_text(std::string_view t) { return !t.empty() && t[0] == '-'; }

}  // namespace

// A number too small for a double becomes a zero of the same sign, while one too large is refused:
// "1e-400" gives 0.0, "1e400" gives false. On failure out is left untouched.
bool number_f64(std::string_view text, double& out) {
    double d = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Out of range either way: at least 1 means too large, below 1 too small.
        if (decimal_exponent(text) >= 0) return false;
        out = negative_text(text) ? -0.0 : 0.0;
        return true;
    }
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = d;
    return true;
}

// The double parse decides what is accepted. A number that fits a double but not a float is
// clamped: "1e39" gives the largest float and "1e-60" gives 0.
bool number_f32(std::string_view text, float& out) {
    double d = 0.0;
    if (!number_f64(text, d)) return false;
    // Read from the text itself: narrowing the double would round twice.
    float f = 0.0f;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    if (r.ec == std::errc::result_out_of_range) {
        const bool neg = negative_text(text);
        if (decimal_exponent(text) >= 0)
            f = neg ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        else
            f = neg ? -0.0f : 0.0f;
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = f;
    return true;
}

// ================================================================ reading

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string quote_debug(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 32) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\u{%x}", static_cast<unsigned>(c));
                    out += b;
                } else {
                    out.push_back(c);
                }
        }
    }
    out += "\"";
    return out;
}

std::string float_text(double f) {
    std::string s;
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    char b[64];
    // Plain positional text as a person reads it: "44100.5", "1.0".
    auto r = std::to_chars(b, b + sizeof b, f);
    s.assign(b, r.ptr);
    // Keeps a whole number recognisable as a float; text with an exponent, such as "1e+20", is
    // left alone.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

// Scans from the start of the text, a cost paid only when an error is raised. Lines start at 1;
// the column is the number of bytes, not characters, between the line's start and the position.
std::string In::position_suffix(std::size_t at) const {
    if (at > s_.size()) at = s_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (s_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

void In::fail(const std::string& msg) const { throw ParseError{msg + position_suffix(pos_)}; }

// For errors about the next byte, which is not yet consumed. In "[1 2]" the "2" sits at offset 3
// and is reported as column 4. At the end of input there is no byte to count.
void In::fail_at_peek(const std::string& msg) const {
    throw ParseError{msg + position_suffix(pos_ < s_.size() ? pos_ + 1 : pos_)};
}

// Points at the end of the last key read, even though pos_ has already passed the colon.
void In::fail_after_key(const std::string& msg) const { throw ParseError{msg + position_suffix(key_end_)}; }

void In::skip_ws() {
    while (pos_ < s_.size() && is_ws(s_[pos_])) ++pos_;
}

char In::peek_char() {
    skip_ws();
    return pos_ < s_.size() ? s_[pos_] : '\0';
}

// Judges by the first byte alone and consumes only whitespace: "nope" counts as Null until
// expect_literal rejects it.
Tok In::peek() {
    skip_ws();
    if (pos_ >= s_.size()) return Tok::End;
    switch (s_[pos_]) {
        case 'n': return Tok::Null;
        case 't': return Tok::True;
        case 'f': return Tok::False;
        case '"': return Tok::String;
        case '{': return Tok::Object;
        case '[': return Tok::Array;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': return Tok::Number;
        default: return Tok::Other;
    }
}

void In::enter() {
    // depth_ holds the levels still allowed, and the limit also bounds the recursion of skip_value
    // on deep input.
    if (--depth_ < 0) fail_at_peek("recursion limit exceeded");
}

void In::expect_literal(std::string_view lit) {
    // The first byte was already looked at.
    for (std::size_t i = 0; i < lit.size(); ++i) {
        if (pos_ >= s_.size()) fail("EOF while parsing a value");
        if (s_[pos_] != lit[i]) {
            // Steps past the wrong byte so that the reported column is the column of that byte.
            ++pos_;
            fail("expected ident");
        }
        ++pos_;
    }
}

std::string In::unexpected_here() {
    // Describes the next value (consuming scalars) for an "invalid type" error.
    switch (peek()) {
        case Tok::Null:
            expect_literal("null");
            return "null";
        case Tok::True:
            expect_literal("true");
            return "boolean `true`";
        case Tok::False:
            expect_literal("false");
            return "boolean `false`";
        case Tok::String: {
            std::string s;
            parse_string_into(s, true);
            return "string " + quote_debug(s);
        }
        case Tok::Number: {
            Number n = parse_number();
            if (n.is_float) return "floating point `" + float_text(n.f) + "`";
            return "integer `" + std::string(n.text) + "`";
        }
        // A scalar was consumed above, so its error position falls after it; an object or array is
        // only named, and pos_ stays on its bracket.
        case Tok::Object: return "map";
        case Tok::Array: return "sequence";
        case Tok::End: fail("EOF while parsing a value");
        case Tok::Other: fail_at_peek("expected value");
    }
    fail_at_peek("expected value");
}

void In::invalid_type(const char* expected) {
    std::string found = unexpected_here();
    fail("invalid type: " + found + ", expected " + expected);
}

void In::begin_object() {
    if (peek() != Tok::Object) invalid_type("a map");
    enter();
    ++pos_;
}

bool In::next_key(std::string_view& key) {
    // Called first right after "{", afterwards after each member's value.
    skip_ws();
    if (pos_ >= s_.size()) fail("EOF while parsing an object");
    char c = s_[pos_];
    // Directly after "{" this is the first member; no value ends with "{".
    std::size_t b = pos_;
    while (b > 0 && is_ws(s_[b - 1])) --b;
    // No state is kept per level: the last non-blank byte before pos_ tells whether this is the
    // first member. The value must be read between calls, or the look-back finds the colon instead
    // of the value's end.
    const bool first = b > 0 && s_[b - 1] == '{';
    if (!first) {
        if (c == '}') {
            ++pos_;
            leave();
            return false;
        }
        if (c != ',') fail_at_peek("expected `,` or `}`");
        ++pos_;
        skip_ws();
        if (pos_ >= s_.size()) fail("EOF while parsing a value");
        c = s_[pos_];
        if (c == '}') fail_at_peek("trailing comma");
    } else if (c == '}') {
        ++pos_;
        leave();
        return false;
    }
    if (c != '"') fail_at_peek("key must be a string");
    // The key may be a view into scratch_, which a later key can overwrite, also one read inside a
    // nested object. Callers must use or copy it before reading on.
    key = read_string_view(scratch_);
    key_end_ = pos_;
    skip_ws();
    if (pos_ >= s_.size()) fail("EOF while parsing an object");
    if (s_[pos_] != ':') fail_at_peek("expected `:`");
    ++pos_;
    return true;
}

void In::begin_array() {
    if (peek() != Tok::Array) invalid_type("a sequence");
    enter();
    ++pos_;
}

bool In::next_element() {
    skip_ws();
    if (pos_ >= s_.size()) fail("EOF while parsing a list");
    char c = s_[pos_];
    std::size_t b = pos_;
    while (b > 0 && is_ws(s_[b - 1])) --b;
    // Same look-back as in next_key: in "[[1],2]" the byte before the comma is "]", so the outer
    // array is past its first element.
    const bool first = b > 0 && s_[b - 1] == '[';
    if (first) {
        if (c == ']') {
            ++pos_;
            leave();
            return false;
        }
        // Does not move, so a caller that leaves the first element unread gets true again without
        // end.
        return true;
    }
    if (c == ']') {
        ++pos_;
        leave();
        return false;
    }
    if (c != ',') fail_at_peek("expected `,` or `]`");
    ++pos_;
    skip_ws();
    if (pos_ >= s_.size()) fail("EOF while parsing a value");
    if (s_[pos_] == ']') fail_at_peek("trailing comma");
    return true;
}

// pos_ must be on the first byte of the number, as peek leaves it. The grammar is checked here
// because from_chars takes forms such as "01" that JSON forbids.
In::Number In::parse_number() {
    const std::size_t start = pos_;
    Number n{false, false, 0, 0.0, {}};
    if (s_[pos_] == '-') {
        n.negative = true;
        ++pos_;
    }
    auto digit = [&](std::size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    if (!digit(pos_)) {
        if (pos_ >= s_.size()) fail("EOF while parsing a value");
        ++pos_;
        fail("invalid number");
    }
    bool overflow = false;
    if (s_[pos_] == '0') {
        ++pos_;
        // A leading zero must stand alone: "0" and "0.5" pass, "01" does not.
        if (digit(pos_)) {
            ++pos_;
            fail("invalid number");
        }
    } else {
        while (digit(pos_)) {
            const std::uint64_t d = static_cast<std::uint64_t>(s_[pos_] - '0');
            // Tests before multiplying. After 1844674407370955161 a final 5 still fits, giving the
            // largest 64-bit value, while a 6 sets overflow.
            if (n.u > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
            if (!overflow) n.u = n.u * 10 + d;
            ++pos_;
        }
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
        n.is_float = true;
        ++pos_;
        if (!digit(pos_)) {
            if (pos_ >= s_.size()) fail("EOF while parsing a value");
            ++pos_;
            fail("invalid number");
        }
        while (digit(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        n.is_float = true;
        ++pos_;
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
        if (!digit(pos_)) {
            if (pos_ >= s_.size()) fail("EOF while parsing a value");
            ++pos_;
            fail("invalid number");
        }
        while (digit(pos_)) ++pos_;
    }
    n.text = s_.substr(start, pos_ - start);
    // An integer too large for 64 bits is treated as floating point, so read_f64 accepts it and
    // the integer readers refuse it.
    if (overflow) n.is_float = true;
    if (n.is_float) {
        if (!number_f64(n.text, n.f)) fail("number out of range");
    } else {
        // Negating the double rather than the integer keeps the sign of "-0".
        n.f = n.negative ? -static_cast<double>(n.u) : static_cast<double>(n.u);
    }
    return n;
}

std::uint64_t In::read_u64(std::uint64_t max, const char* expected) {
    if (peek() != Tok::Number) invalid_type(expected);
    Number n = parse_number();
    // A fraction or exponent makes a float even when the value is whole, so "5.0" and "1e3" are
    // refused here.
    if (n.is_float) fail("invalid type: floating point `" + float_text(n.f) + "`, expected " + expected);
    // u holds the magnitude only. "-0" is accepted as 0, other negatives are refused.
    if ((n.negative && n.u != 0) || n.u > max)
        fail("invalid value: integer `" + std::string(n.text) + "`, expected " + expected);
    return n.u;
}

std::int64_t In::read_i64(const char* expected) {
    if (peek() != Tok::Number) invalid_type(expected);
    Number n = parse_number();
    if (n.is_float) fail("invalid type: floating point `" + float_text(n.f) + "`, expected " + expected);
    constexpr std::uint64_t lim = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (n.negative) {
        if (n.u > lim + 1) fail("invalid value: integer `" + std::string(n.text) + "`, expected " + expected);
        // The lowest value is returned by name, since its magnitude 9223372036854775808 does not
        // fit the signed type and could not be cast and then negated.
        return n.u == lim + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(n.u);
    }
    if (n.u > lim) fail("invalid value: integer `" + std::string(n.text) + "`, expected " + expected);
    return static_cast<std::int64_t>(n.u);
}

double In::read_f64(const char* expected) {
    if (peek() != Tok::Number) invalid_type(expected);
    return parse_number().f;
}

float In::read_f32(const char* expected) {
    if (peek() != Tok::Number) invalid_type(expected);
    const Number n = parse_number();
    float f = 0.0f;
    number_f32(n.text, f);  // cannot fail: the text is within the 64-bit range
    return f;
}

bool In::read_bool() {
    switch (peek()) {
        case Tok::True: expect_literal("true"); return true;
        case Tok::False: expect_literal("false"); return false;
        default: invalid_type("a boolean");
    }
}

void In::read_null() {
    if (peek() != Tok::Null) invalid_type("unit");
    expect_literal("null");
}

// For optional values: true means the null was consumed; on false the value is still there to be
// read.
bool In::try_null() {
    if (peek() != Tok::Null) return false;
    expect_literal("null");
    return true;
}

// Encodes without checking: cp must be at most 0x10FFFF and no surrogate, which parse_string_into
// ensures. 0x1F600 becomes F0 9F 98 80.
void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Parses the string at pos_ (which is '"'). When `keep` is false the text is
// only checked, not stored.
void In::parse_string_into(std::string& out, bool keep) {
    ++pos_;  // opening quote
    // run marks the start of text not yet copied; flush copies up to an escape or the closing
    // quote, so plain stretches move in one append.
    std::size_t run = pos_;
    const std::size_t n = s_.size();
    auto flush = [&](std::size_t upto) {
        if (keep) out.append(s_.data() + run, upto - run);
    };
    while (true) {
        if (pos_ >= n) fail("EOF while parsing a string");
        const auto c = static_cast<unsigned char>(s_[pos_]);
        if (c == '"') {
            flush(pos_);
            ++pos_;
            return;
        }
        if (c < 0x20) {
            ++pos_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c == '\\') {
            flush(pos_);
            ++pos_;
            if (pos_ >= n) fail("EOF while parsing a string");
            const char e = s_[pos_++];
            switch (e) {
                case '"': if (keep) out.push_back('"'); break;
                case '\\': if (keep) out.push_back('\\'); break;
                case '/': if (keep) out.push_back('/'); break;
                case 'b': if (keep) out.push_back('\b'); break;
                case 'f': if (keep) out.push_back('\f'); break;
                case 'n': if (keep) out.push_back('\n'); break;
                case 'r': if (keep) out.push_back('\r'); break;
                case 't': if (keep) out.push_back('\t'); break;
                case 'u': {
                    auto hex4 = [&]() -> std::uint32_t {
                        std::uint32_t v = 0;
                        for (int i = 0; i < 4; ++i) {
                            if (pos_ >= n) fail("EOF while parsing a string");
                            const int h = hexval(s_[pos_]);
                            ++pos_;
                            if (h < 0) fail("invalid escape");
                            v = (v << 4) | static_cast<std::uint32_t>(h);
                        }
                        return v;
                    };
                    std::uint32_t cp = hex4();
                    // A low surrogate cannot come first; it only has meaning after a high one.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // A high surrogate must be followed by an escape holding the low one.
                        for (const char want : {'\\', 'u'}) {
                            if (pos_ >= n) fail("EOF while parsing a string");
                            if (s_[pos_++] != want) fail("unexpected end of hex escape");
                        }
                        const std::uint32_t lo = hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    if (keep) put_utf8(out, cp);
                    break;
                }
                default: fail("invalid escape");
            }
            // The next stretch starts after the escape, whose raw bytes must not be copied.
            run = pos_;
            continue;
        }
        if (c >= 0x80) {
            // Check one UTF-8 sequence.
            std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            if (len == 0 || pos_ + len > n || !valid_utf8(s_.substr(pos_, len))) {
                ++pos_;
                fail("invalid unicode code point");
            }
            // The sequence is only checked here; its bytes stay in the pending stretch and are
            // copied unchanged by the next flush.
            pos_ += len;
            continue;
        }
        ++pos_;
    }
}

std::string In::read_string() {
    if (peek() != Tok::String) invalid_type("a string");
    std::string out;
    parse_string_into(out, true);
    return out;
}

// Returns a view into the input when the string is plain ASCII with no escape, otherwise into
// scratch, so the result lasts no longer than the one it points into.
std::string_view In::read_string_view(std::string& scratch) {
    if (peek() != Tok::String) invalid_type("a string");
    // Fast path: no escapes.
    std::size_t i = pos_ + 1;
    while (i < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[i]);
        if (c == '"' ) {
            std::string_view v = s_.substr(pos_ + 1, i - pos_ - 1);
            pos_ = i + 1;
            return v;
        }
        // pos_ has not moved, so the slow path parses again from the opening quote and raises the
        // errors at their place.
        if (c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i;
    }
    scratch.clear();
    parse_string_into(scratch, true);
    return scratch;
}

// Checks as strictly as a real read but stores no string values, so a skipped "1e400" or broken
// escape still fails. Nested containers recurse, with enter limiting the depth.
void In::skip_value() {
    switch (peek()) {
        case Tok::Null: expect_literal("null"); return;
        case Tok::True: expect_literal("true"); return;
        case Tok::False: expect_literal("false"); return;
        case Tok::Number: parse_number(); return;
        case Tok::String: {
            std::string dummy;
            parse_string_into(dummy, false);
            return;
        }
        case Tok::Object: {
            begin_object();
            std::string_view k;
            while (next_key(k)) skip_value();
            return;
        }
        case Tok::Array: {
            begin_array();
            while (next_element()) skip_value();
            return;
        }
        case Tok::End: fail("EOF while parsing a value");
        case Tok::Other: fail_at_peek("expected value");
    }
}

// Validates the value while passing over it. The view covers exactly its bytes in the input,
// without the whitespace around it, and copies nothing.
std::string_view In::capture_value() {
    skip_ws();
    const std::size_t start = pos_;
    skip_value();
    return s_.substr(start, pos_ - start);
}

// Meant to follow the outermost value; without it "1 x" would read as 1 with the rest unnoticed.
void In::finish() {
    skip_ws();
    if (pos_ < s_.size()) fail_at_peek("trailing characters");
}

}  // namespace json
