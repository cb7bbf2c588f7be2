/*
 * Decodes UTF-8 by hand to trim and lower-case names, picks the template for a device, builds
 * channel labels and lists, and writes and reads a template as JSON. The lists call in_label and
 * out_label, which go through pair_name and name_of, so a name's white space is trimmed at the
 * moment it is shown and not when it is stored. Pairs are counted from channel zero: channel c
 * belongs to pair c / 2, and an odd last channel still has a pair entry. The lookups accept name
 * and pair lists that are too short. The JSON readers report errors by throwing, and
 * parse_io_names turns a parse error into an empty result.
 */
#include "settings/io_names.hpp"

#include <locale.h>
#include <wctype.h>

#include "json/json.hpp"

namespace prefs {

namespace {

// One code point of UTF-8 at `i` and its length; -1 for a byte that starts none.
std::int32_t next_cp(std::string_view s, std::size_t i, std::size_t& len) {
    // Bytes are read as unsigned, since a plain char may be negative from 0x80 up and the shifts
    // and comparisons below would then go wrong. The index must be inside the text when this is
    // called.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The top bits of the first byte give the length: 110 means two bytes, 1110 three, 11110 four.
    // A continuation byte or any other value gives 0 and is reported as -1 with length 1, so
    // callers step over that one byte and go on. For "é", C3 A9, n is 2, the first byte leaves 3,
    // and (3 << 6) | 0x29 gives E9.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        len = 1;
        return -1;
    }
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        // A broken sequence also reports length 1 and not n, so the byte that interrupted it is
        // looked at again as a possible start.
        if ((b(i + k) & 0xC0) != 0x80) {
            len = 1;
            return -1;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    len = n;
    return std::int32_t(cp);
}

// The -1 of an undecodable byte matches none of these ranges, so trimming stops at such a byte and
// keeps it.
bool white(std::int32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Created on first use and kept for the life of the process; the static makes that first use
// thread-safe. The result is null when neither locale is installed, which lower has to allow for.
locale_t utf8_locale() {
    static const locale_t l = [] {
        locale_t x = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return x ? x : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
    }();
    return l;
}

// Channels are zero-based inside and one-based on screen: channel 2 gives "3", or "3+4" as a pair.
std::string numbers(std::size_t ch, bool stereo) {
    return stereo ? std::to_string(ch + 1) + "+" + std::to_string(ch + 2) : std::to_string(ch + 1);
}

// A channel beyond the end of the list counts as unnamed, so callers may ask for the right half of
// a pair without checking that it exists.
std::string name_of(const Side& side, std::size_t ch) { return ch < side.names.size() ? trim(side.names[ch]) : std::string(); }

const char* DOT = " \u00B7 ";

// A named entry keeps its number in front of the name. The "(stereo)" mark goes to an unnamed pair
// alone, and just where the caller asks for it, which in_label does and out_label does not.
std::string list_label(const Side& side, std::size_t ch, bool stereo, const char* prefix, bool mark_stereo) {
    std::string out = std::string(prefix) + " " + numbers(ch, stereo);
    const std::string name = stereo ? side.pair_name(ch).value_or("") : name_of(side, ch);
    if (!name.empty()) return out + DOT + name;
    return stereo && mark_stereo ? out + " (stereo)" : out;
}

std::string stored_label(const Side& side, std::size_t ch, bool stereo, const char* prefix) {
    const std::string name = stereo ? side.pair_name(ch).value_or("") : name_of(side, ch);
    return name.empty() ? std::string(prefix) + " " + numbers(ch, stereo) : name;
}

// ---- the file

const char* const MODES[] = {"Mono", "Stereo", "Both"};

// Keys are written in the order that read_side lists them. A pair mode outside the three known
// values is written as "Both", so the index never leaves MODES.
void write_side(json::Out& o, const Side& s) {
    o.begin_object();
    o.key("names");
    o.begin_array();
    for (const auto& n : s.names) o.str(n);
    o.end_array();
    o.key("pairs");
    o.begin_array();
    for (const auto m : s.pairs) o.str(MODES[std::size_t(m) < 3 ? std::size_t(m) : 2]);
    o.end_array();
    o.key("pair_names");
    o.begin_array();
    for (const auto& n : s.pair_names) o.str(n);
    o.end_array();
    o.end_object();
}

std::vector<std::string> read_texts(json::In& in) {
    std::vector<std::string> out;
    in.begin_array();
    while (in.next_element()) out.push_back(in.read_string());
    return out;
}

// Accepts a mode as a plain string or as an object with that one name as its key and null as its
// value: "Mono" and {"Mono": null} read alike. A second key in the object is an error.
PairMode read_mode(json::In& in) {
    std::string name;
    if (in.peek() == json::Tok::String) {
        name = in.read_string();
    } else if (in.peek() == json::Tok::Object) {
        in.begin_object();
        std::string_view k;
        if (!in.next_key(k)) in.fail("a pair mode");
        name = std::string(k);
        in.read_null();
        if (in.next_key(k)) in.fail("a pair mode");
    } else {
        in.invalid_type("a pair mode");
    }
    // The position in MODES is the enum value, for reading here as for writing in write_side, so
    // the array has to keep the order of PairMode.
    for (std::size_t i = 0; i < 3; ++i)
        if (name == MODES[i]) return PairMode(i);
    in.fail("unknown pair mode");
}

std::vector<PairMode> read_modes(json::In& in) {
    std::vector<PairMode> out;
    in.begin_array();
    while (in.next_element()) out.push_back(read_mode(in));
    return out;
}

// Reads a record given as an object of named fields (each once, all
// present, others skipped) or as an array of its fields in order.
template <std::size_t N, class Field>
void read_record(json::In& in, const char* const (&keys)[N], Field&& field) {
    // The callback gets the index of a field and must read exactly one value from the input, in
    // both forms. The order of the keys is therefore part of the format: in the array form the
    // position alone says which field a value is.
    bool seen[N] = {};
    if (in.peek() == json::Tok::Array) {
        in.begin_array();
        for (std::size_t i = 0; i < N; ++i) {
            if (!in.next_element()) in.fail("too few fields");
            field(i);
        }
        if (in.next_element()) in.fail("too many fields");
        return;
    }
    in.begin_object();
    std::string_view k;
    while (in.next_key(k)) {
        std::size_t i = 0;
        while (i < N && k != keys[i]) ++i;
        if (i == N) {
            in.skip_value();
            continue;
        }
        if (seen[i]) in.fail("a repeated field");
        seen[i] = true;
        field(i);
    }
    for (bool s : seen)
        if (!s) in.fail("a missing field");
}

// The indices in the callback follow KEYS; a change to one needs the same change in the other.
Side read_side(json::In& in) {
    static const char* const KEYS[] = {"names", "pairs", "pair_names"};
    Side s;
    read_record(in, KEYS, [&](std::size_t i) {
        if (i == 0) s.names = read_texts(in);
        else if (i == 1) s.pairs = read_modes(in);
        else s.pair_names = read_texts(in);
    });
    return s;
}

}  // namespace

// Works forwards in both passes, because UTF-8 is decoded from a sequence's first byte. For " a b
// " start becomes 1, last_end moves to 2 after the a and to 4 after the b, and "a b" is returned.
// Text that is all white space ends with start at the end and gives an empty string.
std::string trim(std::string_view s) {
    std::size_t start = 0, end = s.size();
    while (start < end) {
        std::size_t n = 1;
        if (!white(next_cp(s, start, n))) break;
        start += n;
    }
    // from the back: find the last code point that is not white space
    std::size_t last_end = start;
    for (std::size_t i = start; i < end;) {
        std::size_t n = 1;
        const auto cp = next_cp(s, i, n);
        i += n;
        if (!white(cp)) last_end = i;
    }
    return std::string(s.substr(start, last_end - start));
}

// ASCII letters are mapped without the locale, so they work even when utf8_locale returned null;
// other characters then stay as they are. Each code point maps to a single one.
std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const locale_t l = utf8_locale();
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        const auto cp = next_cp(s, i, n);
        if (cp < 0) {
            out.push_back(s[i]);
        } else if (cp < 0x80) {
            out.push_back(cp >= 'A' && cp <= 'Z' ? char(cp + 32) : char(cp));
        } else {
            const auto low = l ? towlower_l(wint_t(cp), l) : wint_t(cp);
            json::put_utf8(out, std::uint32_t(low));
        }
        i += n;
    }
    return out;
}

// The pair count is rounded up: 5 channels give 5 empty names and 3 pairs.
Side Side::with(std::size_t n) {
    Side s;
    s.names.assign(n, {});
    s.pairs.assign((n + 1) / 2, PairMode::Both);
    s.pair_names.assign((n + 1) / 2, {});
    return s;
}

// The pair's own name wins; otherwise the names of its two channels are used, joined as "L / R"
// when both are set. Pass the pair's first channel, as the fallback reads c and c + 1.
std::optional<std::string> Side::pair_name(std::size_t c) const {
    if (c / 2 < pair_names.size()) {
        std::string own = trim(pair_names[c / 2]);
        if (!own.empty()) return own;
    }
    const std::string left = name_of(*this, c), right = name_of(*this, c + 1);
    if (left.empty() && right.empty()) return std::nullopt;
    if (!left.empty() && !right.empty()) return left + " / " + right;
    return left.empty() ? right : left;
}

bool IoTemplate::matches(std::string_view device_name) const {
    const std::string text = lower(trim(device));
    // An empty text is found in every string, so without this test a template with a blank device
    // text would match every device.
    if (text.empty()) return false;
    return lower(device_name).find(text) != std::string::npos;
}

// Assignments compare the device name exactly, while the text match ignores case. The pointer is
// valid until the template list changes.
const IoTemplate* template_for(const app::Settings& s, std::string_view device) {
    for (const auto& [dev, name] : s.io_assign)
        if (dev == device) {
            for (const auto& t : s.io_templates)
                if (t.name == name) return &t;
            return nullptr;
        }
    for (const auto& t : s.io_templates)
        if (t.matches(device)) return &t;
    return nullptr;
}

// With "Live" and "Live 2" in the list, a wanted "Live" becomes "Live 3". Names are compared
// exactly, so a difference in case is enough to make a name free.
std::string unique(const std::vector<IoTemplate>& list, std::string_view wanted) {
    const std::string base = trim(wanted);
    const auto taken = [&](const std::string& n) {
        for (const auto& t : list)
            if (t.name == n) return true;
        return false;
    };
    if (!taken(base)) return base;
    for (std::size_t k = 2;; ++k) {
        std::string n = base + " " + std::to_string(k);
        if (!taken(n)) return n;
    }
}

PairMode pair_mode(const Side& side, std::size_t pair) { return pair < side.pairs.size() ? side.pairs[pair] : PairMode::Both; }

// A last channel without a partner is treated as Mono whatever its stored mode. With three
// channels and no stored modes the entries are 1, 2, 1+2 and 3.
std::vector<IoChoice> input_list(const Side& side, std::size_t n) {
    std::vector<IoChoice> out;
    for (std::size_t j = 0; j < n; j += 2) {
        const PairMode mode = j + 1 >= n ? PairMode::Mono : pair_mode(side, j / 2);
        if (mode != PairMode::Stereo) {
            out.push_back({std::uint8_t(j), false, in_label(side, j, false)});
            if (j + 1 < n) out.push_back({std::uint8_t(j + 1), false, in_label(side, j + 1, false)});
        }
        if (j + 1 < n && mode != PairMode::Mono) out.push_back({std::uint8_t(j), true, in_label(side, j, true)});
    }
    return out;
}

// A Stereo pair skips its mono entries through the continue; an unpaired last channel goes
// straight to them. Three channels with no stored modes give 1+2, 1, 2 and 3.
std::vector<IoChoice> output_list(const Side& side, std::size_t m) {
    std::vector<IoChoice> out;
    for (std::size_t j = 0; j < m; j += 2) {
        if (j + 1 < m) {
            const PairMode mode = pair_mode(side, j / 2);
            if (mode != PairMode::Mono) out.push_back({std::uint8_t(j), true, out_label(side, j, true)});
            if (mode == PairMode::Stereo) continue;
        }
        out.push_back({std::uint8_t(j), false, out_label(side, j, false)});
        if (j + 1 < m) out.push_back({std::uint8_t(j + 1), false, out_label(side, j + 1, false)});
    }
    return out;
}

std::string in_label(const Side& side, std::size_t ch, bool stereo) { return list_label(side, ch, stereo, "In", true); }
std::string out_label(const Side& side, std::size_t ch, bool stereo) { return list_label(side, ch, stereo, "Out", false); }
std::string stored_in_label(const Side& side, std::size_t ch, bool stereo) { return stored_label(side, ch, stereo, "In"); }
std::string stored_out_label(const Side& side, std::size_t ch, bool stereo) { return stored_label(side, ch, stereo, "Out"); }

void resize(Side& side, std::size_t n) {
    side.names.resize(n);
    side.pairs.resize((n + 1) / 2, PairMode::Both);
    side.pair_names.resize((n + 1) / 2);
}

// Unlike resize this does not cut anything: longer pair lists stay as they are, and the names
// alone decide how many rows are needed.
void pad(Side& side) {
    const std::size_t rows = (side.names.size() + 1) / 2;
    if (side.pairs.size() < rows) side.pairs.resize(rows, PairMode::Both);
    if (side.pair_names.size() < rows) side.pair_names.resize(rows);
}

std::string io_names_text(const IoTemplate& t) {
    std::string buf;
    json::Out o(buf, true);
    o.begin_object();
    o.key("name");
    o.str(t.name);
    o.key("device");
    o.str(t.device);
    o.key("inputs");
    write_side(o, t.inputs);
    o.key("outputs");
    write_side(o, t.outputs);
    o.end_object();
    return buf;
}

// The encoding is checked before the parser sees the text. Short pair lists come back as they were
// read; filling them up is the work of pad.
std::optional<IoTemplate> parse_io_names(std::string_view text) {
    if (!json::valid_utf8(text)) return std::nullopt;
    try {
        json::In in(text);
        static const char* const KEYS[] = {"name", "device", "inputs", "outputs"};
        IoTemplate t;
        read_record(in, KEYS, [&](std::size_t i) {
            if (i == 0) t.name = in.read_string();
            else if (i == 1) t.device = in.read_string();
            else if (i == 2) t.inputs = read_side(in);
            else t.outputs = read_side(in);
        });
        in.finish();
        return t;
    } catch (const json::ParseError&) {
        return std::nullopt;
    }
}

}  // namespace prefs
