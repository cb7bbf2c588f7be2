#include "edit/strip_files.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "json/codec.hpp"
#include "json/file.hpp"

namespace strips {

namespace fs = std::filesystem;

template <class V, class S>
void describe(V& v, S& s)
    requires std::is_same_v<std::remove_const_t<S>, StripSetting>
{
    v.req("eq", s.eq);
    v.req("comp", s.comp);
    v.def("inserts", s.inserts, std::vector<insert::Insert>{});
    v.def("phase_invert", s.phase_invert, false);
    v.def("width", s.width, 1.0f);
    v.def("comp_first", s.comp_first, false);
    v.def("dyn_post", s.dyn_post, false);
}

template <class V, class S>
void describe(V& v, S& s)
    requires std::is_same_v<std::remove_const_t<S>, FxSetting>
{
    v.req("fx", s.fx);
    v.def("preset", s.preset, std::string{});
}

void json_write(json::Out& o, const StripSetting& v) { json::write_record(o, v); }
void json_read(json::In& in, StripSetting& v) { json::read_record(in, v); }
void json_write(json::Out& o, const FxSetting& v) { json::write_record(o, v); }
void json_read(json::In& in, FxSetting& v) { json::read_record(in, v); }

StripSetting strip_of(const model::Channel& ch) {
    return {ch.eq, ch.comp, ch.inserts, ch.phase_invert, ch.width, ch.comp_first, ch.dyn_post};
}

model::Channel channel_of(const StripSetting& s) {
    model::Channel ch = model::Channel::defaults();
    ch.eq = s.eq;
    ch.comp = s.comp;
    ch.inserts = s.inserts;
    ch.phase_invert = s.phase_invert;
    ch.width = s.width;
    ch.comp_first = s.comp_first;
    ch.dyn_post = s.dyn_post;
    return ch;
}

std::string root() {
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / "Music" / "Tundrel Studio Pro").string();
}
std::string strip_folder() { return (fs::path(root()) / "Channel Strips").string(); }
std::string fx_folder(std::string_view display_name) {
    return (fs::path(root()) / "Effect Settings" / safe_name(display_name)).string();
}

std::string safe_name(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '/', '-');
    std::replace(s.begin(), s.end(), ':', '-');
    return s;
}

namespace {

// Lower-case mappings of the Unicode character database (version 14) that
// give one character: runs of code points [first, last] stepping by
// `stride`, each mapped to itself plus `delta`. U+0130 alone lower-cases to
// two characters and is handled apart.
struct LowerRun {
    char32_t first, last;
    std::uint8_t stride;
    std::int32_t delta;
};
constexpr LowerRun LOWER_RUNS[] = {
    {0x41, 0x5A, 1, 32}, {0xC0, 0xD6, 1, 32}, {0xD8, 0xDE, 1, 32}, {0x100, 0x12E, 2, 1}, {0x132, 0x136, 2, 1},
    {0x139, 0x147, 2, 1}, {0x14A, 0x176, 2, 1}, {0x178, 0x178, 1, -121}, {0x179, 0x17D, 2, 1}, {0x181, 0x181, 1, 210},
    {0x182, 0x184, 2, 1}, {0x186, 0x186, 1, 206}, {0x187, 0x187, 1, 1}, {0x189, 0x18A, 1, 205}, {0x18B, 0x18B, 1, 1},
    {0x18E, 0x18E, 1, 79}, {0x18F, 0x18F, 1, 202}, {0x190, 0x190, 1, 203}, {0x191, 0x191, 1, 1},
    {0x193, 0x193, 1, 205}, {0x194, 0x194, 1, 207}, {0x196, 0x196, 1, 211}, {0x197, 0x197, 1, 209},
    {0x198, 0x198, 1, 1}, {0x19C, 0x19C, 1, 211}, {0x19D, 0x19D, 1, 213}, {0x19F, 0x19F, 1, 214}, {0x1A0, 0x1A4, 2, 1},
    {0x1A6, 0x1A6, 1, 218}, {0x1A7, 0x1A7, 1, 1}, {0x1A9, 0x1A9, 1, 218}, {0x1AC, 0x1AC, 1, 1}, {0x1AE, 0x1AE, 1, 218},
    {0x1AF, 0x1AF, 1, 1}, {0x1B1, 0x1B2, 1, 217}, {0x1B3, 0x1B5, 2, 1}, {0x1B7, 0x1B7, 1, 219}, {0x1B8, 0x1B8, 1, 1},
    {0x1BC, 0x1BC, 1, 1}, {0x1C4, 0x1C4, 1, 2}, {0x1C5, 0x1C5, 1, 1}, {0x1C7, 0x1C7, 1, 2}, {0x1C8, 0x1C8, 1, 1},
    {0x1CA, 0x1CA, 1, 2}, {0x1CB, 0x1DB, 2, 1}, {0x1DE, 0x1EE, 2, 1}, {0x1F1, 0x1F1, 1, 2}, {0x1F2, 0x1F4, 2, 1},
    {0x1F6, 0x1F6, 1, -97}, {0x1F7, 0x1F7, 1, -56}, {0x1F8, 0x21E, 2, 1}, {0x220, 0x220, 1, -130},
    {0x222, 0x232, 2, 1}, {0x23A, 0x23A, 1, 10795}, {0x23B, 0x23B, 1, 1}, {0x23D, 0x23D, 1, -163},
    {0x23E, 0x23E, 1, 10792}, {0x241, 0x241, 1, 1}, {0x243, 0x243, 1, -195}, {0x244, 0x244, 1, 69},
    {0x245, 0x245, 1, 71}, {0x246, 0x24E, 2, 1}, {0x370, 0x372, 2, 1}, {0x376, 0x376, 1, 1}, {0x37F, 0x37F, 1, 116},
    {0x386, 0x386, 1, 38}, {0x388, 0x38A, 1, 37}, {0x38C, 0x38C, 1, 64}, {0x38E, 0x38F, 1, 63}, {0x391, 0x3A1, 1, 32},
    {0x3A3, 0x3AB, 1, 32}, {0x3CF, 0x3CF, 1, 8}, {0x3D8, 0x3EE, 2, 1}, {0x3F4, 0x3F4, 1, -60}, {0x3F7, 0x3F7, 1, 1},
    {0x3F9, 0x3F9, 1, -7}, {0x3FA, 0x3FA, 1, 1}, {0x3FD, 0x3FF, 1, -130}, {0x400, 0x40F, 1, 80}, {0x410, 0x42F, 1, 32},
    {0x460, 0x480, 2, 1}, {0x48A, 0x4BE, 2, 1}, {0x4C0, 0x4C0, 1, 15}, {0x4C1, 0x4CD, 2, 1}, {0x4D0, 0x52E, 2, 1},
    {0x531, 0x556, 1, 48}, {0x10A0, 0x10C5, 1, 7264}, {0x10C7, 0x10C7, 1, 7264}, {0x10CD, 0x10CD, 1, 7264},
    {0x13A0, 0x13EF, 1, 38864}, {0x13F0, 0x13F5, 1, 8}, {0x1C90, 0x1CBA, 1, -3008}, {0x1CBD, 0x1CBF, 1, -3008},
    {0x1E00, 0x1E94, 2, 1}, {0x1E9E, 0x1E9E, 1, -7615}, {0x1EA0, 0x1EFE, 2, 1}, {0x1F08, 0x1F0F, 1, -8},
    {0x1F18, 0x1F1D, 1, -8}, {0x1F28, 0x1F2F, 1, -8}, {0x1F38, 0x1F3F, 1, -8}, {0x1F48, 0x1F4D, 1, -8},
    {0x1F59, 0x1F5F, 2, -8}, {0x1F68, 0x1F6F, 1, -8}, {0x1F88, 0x1F8F, 1, -8}, {0x1F98, 0x1F9F, 1, -8},
    {0x1FA8, 0x1FAF, 1, -8}, {0x1FB8, 0x1FB9, 1, -8}, {0x1FBA, 0x1FBB, 1, -74}, {0x1FBC, 0x1FBC, 1, -9},
    {0x1FC8, 0x1FCB, 1, -86}, {0x1FCC, 0x1FCC, 1, -9}, {0x1FD8, 0x1FD9, 1, -8}, {0x1FDA, 0x1FDB, 1, -100},
    {0x1FE8, 0x1FE9, 1, -8}, {0x1FEA, 0x1FEB, 1, -112}, {0x1FEC, 0x1FEC, 1, -7}, {0x1FF8, 0x1FF9, 1, -128},
    {0x1FFA, 0x1FFB, 1, -126}, {0x1FFC, 0x1FFC, 1, -9}, {0x2126, 0x2126, 1, -7517}, {0x212A, 0x212A, 1, -8383},
    {0x212B, 0x212B, 1, -8262}, {0x2132, 0x2132, 1, 28}, {0x2160, 0x216F, 1, 16}, {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 1, 26}, {0x2C00, 0x2C2F, 1, 48}, {0x2C60, 0x2C60, 1, 1}, {0x2C62, 0x2C62, 1, -10743},
    {0x2C63, 0x2C63, 1, -3814}, {0x2C64, 0x2C64, 1, -10727}, {0x2C67, 0x2C6B, 2, 1}, {0x2C6D, 0x2C6D, 1, -10780},
    {0x2C6E, 0x2C6E, 1, -10749}, {0x2C6F, 0x2C6F, 1, -10783}, {0x2C70, 0x2C70, 1, -10782}, {0x2C72, 0x2C72, 1, 1},
    {0x2C75, 0x2C75, 1, 1}, {0x2C7E, 0x2C7F, 1, -10815}, {0x2C80, 0x2CE2, 2, 1}, {0x2CEB, 0x2CED, 2, 1},
    {0x2CF2, 0x2CF2, 1, 1}, {0xA640, 0xA66C, 2, 1}, {0xA680, 0xA69A, 2, 1}, {0xA722, 0xA72E, 2, 1},
    {0xA732, 0xA76E, 2, 1}, {0xA779, 0xA77B, 2, 1}, {0xA77D, 0xA77D, 1, -35332}, {0xA77E, 0xA786, 2, 1},
    {0xA78B, 0xA78B, 1, 1}, {0xA78D, 0xA78D, 1, -42280}, {0xA790, 0xA792, 2, 1}, {0xA796, 0xA7A8, 2, 1},
    {0xA7AA, 0xA7AA, 1, -42308}, {0xA7AB, 0xA7AB, 1, -42319}, {0xA7AC, 0xA7AC, 1, -42315}, {0xA7AD, 0xA7AD, 1, -42305},
    {0xA7AE, 0xA7AE, 1, -42308}, {0xA7B0, 0xA7B0, 1, -42258}, {0xA7B1, 0xA7B1, 1, -42282}, {0xA7B2, 0xA7B2, 1, -42261},
    {0xA7B3, 0xA7B3, 1, 928}, {0xA7B4, 0xA7C2, 2, 1}, {0xA7C4, 0xA7C4, 1, -48}, {0xA7C5, 0xA7C5, 1, -42307},
    {0xA7C6, 0xA7C6, 1, -35384}, {0xA7C7, 0xA7C9, 2, 1}, {0xA7D0, 0xA7D0, 1, 1}, {0xA7D6, 0xA7D8, 2, 1},
    {0xA7F5, 0xA7F5, 1, 1}, {0xFF21, 0xFF3A, 1, 32}, {0x10400, 0x10427, 1, 40}, {0x104B0, 0x104D3, 1, 40},
    {0x10570, 0x1057A, 1, 39}, {0x1057C, 0x1058A, 1, 39}, {0x1058C, 0x10592, 1, 39}, {0x10594, 0x10595, 1, 39},
    {0x10C80, 0x10CB2, 1, 64}, {0x118A0, 0x118BF, 1, 32}, {0x16E40, 0x16E5F, 1, 32}, {0x1E900, 0x1E921, 1, 34},
};

char32_t lower_of(char32_t c) {
    const auto* end = std::end(LOWER_RUNS);
    const auto* it = std::upper_bound(std::begin(LOWER_RUNS), end, c, [](char32_t x, const LowerRun& r) { return x < r.first; });
    if (it == std::begin(LOWER_RUNS)) return c;
    const LowerRun& r = *(it - 1);
    if (c > r.last || (c - r.first) % r.stride != 0) return c;
    return char32_t(std::int64_t(c) + r.delta);
}

void put_utf8(std::string& out, char32_t c) {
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

}  // namespace

std::string lower_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (!ok) {  // not UTF-8: the byte as it is
            out += s[i++];
            continue;
        }
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (c == 0x130) out += "i\u0307";
        else put_utf8(out, lower_of(c));
    }
    return out;
}

std::string readable_name(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (ok) out.append(s, i, n), i += n;
        else out += "\uFFFD", ++i;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> names_in(const std::string& folder, std::string_view extension) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path p = it->path();
        const std::string name = p.filename().string();
        if (json::is_temporary_name(name)) continue;
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0 || std::string_view(name).substr(dot + 1) != extension) continue;
        out.emplace_back(readable_name(std::string_view(name).substr(0, dot)), p.string());
    }
    std::vector<std::string> keys;
    for (const auto& [name, path] : out) keys.push_back(lower_text(name));
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::pair<std::string, std::string>> sorted;
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

namespace {

template <class T>
std::string text_of(const T& v) {
    std::string buf;
    json::write_document(buf, v, true);
    buf += '\n';
    return buf;
}

template <class T>
std::optional<T> read_text(std::string_view text, std::string* error) {
    T v;
    const std::string e = json::read_document(text, v);
    if (!e.empty()) {
        if (error) *error = e;
        return std::nullopt;
    }
    return v;
}

std::string save(const std::string& path, const std::string& text) {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    const json::Saved s = json::save_file(path, text);
    if (s.error.empty()) return {};
    return "Could not save " + fs::path(path).filename().string() + ": " + s.error;
}

template <class T>
std::optional<T> load(const std::string& path, std::string& error, const char* what) {
    const json::FileText f = json::read_file(path, json::preset_file_cap);
    const std::string name = fs::path(path).filename().string();
    if (!f.ok) {
        error = "Could not read the " + std::string(what) + " " + name + ": " + f.error;
        return std::nullopt;
    }
    std::string why;
    auto v = read_text<T>(f.text, &why);
    if (!v) error = "The " + std::string(what) + " " + name + " is damaged and was not loaded (" + why + ")";
    return v;
}

}  // namespace

std::string strip_text(const StripSetting& s) { return text_of(s); }
std::string fx_text(const FxSetting& s) { return text_of(s); }
std::optional<StripSetting> read_strip_text(std::string_view text, std::string* error) {
    return read_text<StripSetting>(text, error);
}
std::optional<FxSetting> read_fx_text(std::string_view text, std::string* error) {
    return read_text<FxSetting>(text, error);
}

std::string save_strip(const std::string& path, const StripSetting& s) { return save(path, strip_text(s)); }
std::string save_fx(const std::string& path, const FxSetting& s) { return save(path, fx_text(s)); }
std::optional<StripSetting> load_strip(const std::string& path, std::string& error) {
    return load<StripSetting>(path, error, "channel strip");
}
std::optional<FxSetting> load_fx(const std::string& path, std::string& error) {
    return load<FxSetting>(path, error, "effect settings file");
}

}  // namespace strips
