#include "instruments/gear/zorerodov_params.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "json/json.hpp"

namespace zorerodov_panel::params {

namespace {

const char* const TABLE =
#include "instruments/gear/zorerodov_params.inc"
    ;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

struct Row {
    std::uint8_t a = 0, b = 0;
    std::string name;
    bool global = false;
    bool has_a = false, has_b = false, has_name = false, has_global = false;
};

std::uint8_t byte(json::In& in) { return static_cast<std::uint8_t>(in.read_u64(255, "a byte")); }

// A row of "ccs" (`a` the controller) or of "nrpns" (`a` the MSB, `b` the LSB).
Row read_row(json::In& in, bool cc) {
    Row r;
    in.begin_object();
    std::string_view key;
    while (in.next_key(key)) {
        if (cc && key == "cc") r.a = byte(in), r.has_a = true;
        else if (!cc && key == "msb") r.a = byte(in), r.has_a = true;
        else if (!cc && key == "lsb") r.b = byte(in), r.has_b = true;
        else if (key == "name") r.name = in.read_string(), r.has_name = true;
        else if (key == "global") r.global = in.read_bool(), r.has_global = true;
        else in.skip_value();
    }
    if (!r.has_a || (!cc && !r.has_b) || !r.has_name || !r.has_global) in.fail("a parameter row lacks a member");
    return r;
}

std::string num(unsigned v) { return std::to_string(v); }

}  // namespace

std::vector<std::vector<std::uint8_t>> nrpn(std::uint8_t status, std::uint8_t msb, std::uint8_t lsb, std::uint8_t data) {
    return {{status, 99, msb}, {status, 98, lsb}, {status, 6, data}};
}

bool is_bipolar(std::string_view name) {
    const std::string n = lower(name);
    auto has = [&](std::string_view w) { return n.find(w) != std::string::npos; };
    if (n.rfind("env ", 0) == 0)
        for (std::string_view e : {"attack", "decay", "sustain", "release", "delay", "velocity"})
            if (ends_with(n, e)) return false;
    if (has("mix level") || has("send level")) return false;
    for (std::string_view w : {" env 2", " env 3", " lfo 1", " lfo 2", "mod knob", "man knob", "intensity", "aftertouch", " wh "})
        if (has(w)) return true;
    if (ends_with(n, " wh")) return true;
    for (std::string_view w : {"fine tune", "offset", "detune", "tracking", "semitone", "eq "})
        if (has(w)) return true;
    if (n == "pan") return true;
    return has("master tune");
}

std::string Param::show(std::int32_t value) const {
    if (kind == Kind::Packed)
        return value >= 0 && std::size_t(value) < options.size() ? options[std::size_t(value)].label : std::string();
    if (!bipolar) return std::to_string(value);
    const std::int32_t d = value - 64;
    return (d > 0 ? "+" : "") + std::to_string(d);
}

std::vector<std::vector<std::uint8_t>> Param::messages(std::uint8_t channel, std::int32_t value) const {
    const auto status = static_cast<std::uint8_t>(0xB0 | (channel & 15));
    const auto clamped = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
    switch (kind) {
        case Kind::Cc: return {{status, cc, clamped}};
        case Kind::Nrpn: return nrpn(status, msb, lsb, clamped);
        case Kind::Packed: {
            const std::size_t index = value < 0 ? 0 : std::size_t(value);
            if (index >= options.size()) return {};
            return nrpn(status, msb, lsb, options[index].data);
        }
    }
    return {};
}

Map Map::load() { return read(TABLE); }

Map Map::read(std::string_view text) {
    Map m;
    std::vector<Param> ccs, nrpns, packed;
    try {
        json::In in(text);
        in.begin_object();
        std::string_view key;
        bool have_ccs = false, have_nrpns = false, have_packed = false;
        while (in.next_key(key)) {
            if (key == "ccs") {
                have_ccs = true;
                in.begin_array();
                while (in.next_element()) {
                    const Row r = read_row(in, true);
                    Param p;
                    p.id = "cc" + num(r.a);
                    p.name = r.name;
                    p.cc = r.a;
                    p.global = r.global;
                    p.bipolar = is_bipolar(r.name);
                    ccs.push_back(std::move(p));
                }
            } else if (key == "nrpns") {
                have_nrpns = true;
                in.begin_array();
                while (in.next_element()) {
                    const Row r = read_row(in, false);
                    Param p;
                    p.id = "n" + num(r.a) + "." + num(r.b);
                    p.name = r.name;
                    p.kind = Param::Kind::Nrpn;
                    p.msb = r.a;
                    p.lsb = r.b;
                    p.global = r.global;
                    p.bipolar = is_bipolar(r.name);
                    nrpns.push_back(std::move(p));
                }
            } else if (key == "packed") {
                have_packed = true;
                in.begin_array();
                while (in.next_element()) {
                    std::optional<std::uint8_t> msb, lsb;
                    std::vector<Param> groups;
                    bool have_groups = false;
                    in.begin_object();
                    std::string_view k;
                    while (in.next_key(k)) {
                        if (k == "msb") msb = byte(in);
                        else if (k == "lsb") lsb = byte(in);
                        else if (k == "groups") {
                            have_groups = true;
                            in.begin_array();
                            while (in.next_element()) {
                                Param g;
                                g.kind = Param::Kind::Packed;
                                bool name = false, global = false, options = false;
                                in.begin_object();
                                std::string_view gk;
                                while (in.next_key(gk)) {
                                    if (gk == "name") g.name = in.read_string(), name = true;
                                    else if (gk == "global") g.global = in.read_bool(), global = true;
                                    else if (gk == "options") {
                                        options = true;
                                        in.begin_array();
                                        while (in.next_element()) {
                                            Option o;
                                            bool data = false, label = false;
                                            in.begin_object();
                                            std::string_view ok;
                                            while (in.next_key(ok)) {
                                                if (ok == "data") o.data = byte(in), data = true;
                                                else if (ok == "label") o.label = in.read_string(), label = true;
                                                else in.skip_value();
                                            }
                                            if (!data || !label) in.fail("an option lacks a member");
                                            g.options.push_back(std::move(o));
                                        }
                                    } else {
                                        in.skip_value();
                                    }
                                }
                                if (!name || !global || !options) in.fail("a group lacks a member");
                                groups.push_back(std::move(g));
                            }
                        } else {
                            in.skip_value();
                        }
                    }
                    if (!msb || !lsb || !have_groups) in.fail("a packed record lacks a member");
                    for (Param& g : groups) {
                        g.msb = *msb;
                        g.lsb = *lsb;
                        g.id = "p" + num(*msb) + "." + num(*lsb) + ":" + g.name;
                        packed.push_back(std::move(g));
                    }
                }
            } else {
                in.skip_value();
            }
        }
        if (!have_ccs || !have_nrpns || !have_packed) in.fail("the table lacks one of its lists");
        in.finish();
    } catch (const json::ParseError& e) {
        // the table is part of the program: it always reads
        std::fprintf(stderr, "params.json: %s\n", e.message.c_str());
        std::abort();
    }
    m.params = std::move(ccs);
    m.params.insert(m.params.end(), nrpns.begin(), nrpns.end());
    m.params.insert(m.params.end(), packed.begin(), packed.end());
    return m;
}

std::optional<Param> Map::find(std::string_view name) const {
    const std::string want = lower(name);
    for (const Param& p : params)
        if (p.name.size() == name.size() && lower(p.name) == want) return p;
    return std::nullopt;
}

std::vector<std::string> mod_cell(std::string_view destination, std::string_view source, std::string_view cc_word,
                                  std::string_view nrpn_word) {
    const std::string d(destination), s(source), c(cc_word), n(nrpn_word);
    std::vector<std::string> out{d + " " + c + " " + s, d + " Mod knob " + s + " " + n};
    if (source == "Env 3") out.push_back(d + " Mod knob Env3 " + n);
    if (destination.size() >= 4 && destination.substr(0, 4) == "Ring")
        out.push_back(std::string(destination.find('1') != std::string_view::npos ? "1*3" : "2*3") + " Mod knob " + s + " " + n);
    return out;
}

std::vector<std::string> program_names(std::span<const std::uint8_t> rom,
                                       std::optional<std::span<const std::uint8_t>> flash) {
    static constexpr std::string_view MARK = "It'sTemporate MW";
    std::vector<std::string> names;
    if (rom.size() < MARK.size()) return names;
    const auto it = std::search(rom.begin(), rom.end(), MARK.begin(), MARK.end(),
                                [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (it == rom.end()) return names;
    const std::size_t mark = std::size_t(it - rom.begin());
    if (mark < 286) return names;
    const std::size_t table = mark - 286;
    auto name_at = [](std::span<const std::uint8_t> image, std::size_t at) -> std::optional<std::string> {
        if (at + 16 > image.size()) return std::nullopt;
        std::string n;
        for (std::size_t i = 0; i < 16; ++i) {
            const std::uint8_t b = image[at + i];
            if (b < 0x20 || b > 0x7E) return std::nullopt;
            n.push_back(static_cast<char>(b));
        }
        while (!n.empty() && n.back() == ' ') n.pop_back();
        return n;
    };
    for (std::size_t p = 0; p < 512; ++p) {
        const std::size_t at = table + 286 * p;
        std::optional<std::string> n;
        if (flash) n = name_at(*flash, at);
        if (!n) n = name_at(rom, at);
        if (!n) break;
        names.push_back(std::move(*n));
    }
    return names;
}

}  // namespace zorerodov_panel::params

namespace zorerodov_panel {

std::vector<std::uint8_t> white_keys(std::uint8_t lowest, std::uint8_t highest) {
    std::vector<std::uint8_t> keys;
    for (unsigned n = lowest; n <= highest; ++n) {
        const unsigned k = n % 12;
        if (k == 0 || k == 2 || k == 4 || k == 5 || k == 7 || k == 9 || k == 11) keys.push_back(std::uint8_t(n));
    }
    return keys;
}

}  // namespace zorerodov_panel

namespace gear {

const zorerodov_panel::params::Map& starwell_map() {
    static const zorerodov_panel::params::Map map = zorerodov_panel::params::Map::load();
    return map;
}

}  // namespace gear
