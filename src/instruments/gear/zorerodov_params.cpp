/*
 * Parses the table text into plain records and flattens them into one vector of `Param`:
 * controllers first, then NRPNs, then one entry for each group of a packed record. A parameter's
 * name decides whether its value is shown around a centre, and its kind decides which messages
 * carry it. The readers report a bad table through the JSON reader, and `Map::read` is the one
 * place that catches it. The remaining functions work without the map: they form names for matrix
 * cells, read program names from memory images and list white keys.
 */
#include "instruments/gear/zorerodov_params.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "json/json.hpp"

namespace zorerodov_panel::params {

namespace {

// The included text has to be a string literal, since the preprocessor drops it straight into this
// initialiser.
const char* const TABLE =
#include "instruments/gear/zorerodov_params.inc"
    ;

// Lowers ASCII letters only and leaves other bytes as they are. The length does not change, which
// lets `Map::find` compare sizes first.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string num(unsigned v) { return std::to_string(v); }

}  // namespace

// The records of the table, as the text holds them.
struct JCc {
    std::uint8_t cc = 0;
    std::string name;
    bool global = false;
};
struct JNrpn {
    std::uint8_t msb = 0, lsb = 0;
    std::string name;
    bool global = false;
};
struct JOpt {
    std::uint8_t data = 0;
    std::string label;
};
struct JGroup {
    std::string name;
    bool global = false;
    std::vector<JOpt> options;
};
// One NRPN number shared by several switches. Each group becomes a parameter of its own with the
// same `msb` and `lsb`.
struct JPacked {
    std::uint8_t msb = 0, lsb = 0;
    std::vector<JGroup> groups;
};
struct Json {
    std::vector<JCc> ccs;
    std::vector<JNrpn> nrpns;
    std::vector<JPacked> packed;
};

namespace {

// The reader refuses anything above 255, so the cast keeps the value whole.
std::uint8_t byte(json::In& in) { return static_cast<std::uint8_t>(in.read_u64(255, "a byte")); }

// The members of one object, each read by `member`, which answers false for
// a member the record does not have: that one is read past.
template <class Member>
void members(json::In& in, Member&& member) {
    // `member` must read the whole value when it answers true and leave it untouched when it
    // answers false; otherwise the reader loses its place in the text.
    in.begin_object();
    std::string_view key;
    while (in.next_key(key))
        if (!member(key)) in.skip_value();
}

// The elements of one array, each read by `element`.
template <class Element>
void elements(json::In& in, Element&& element) {
    in.begin_array();
    while (in.next_element()) element();
}

// The flags note which members were seen, because 0, an empty name and false are valid values and
// cannot show that one was missing. The other readers below do the same.
JCc read_cc(json::In& in) {
    JCc r;
    bool cc = false, name = false, global = false;
    members(in, [&](std::string_view k) {
        // The comma sets the flag after the value has been read and keeps each case a single
        // statement.
        if (k == "cc") r.cc = byte(in), cc = true;
        else if (k == "name") r.name = in.read_string(), name = true;
        else if (k == "global") r.global = in.read_bool(), global = true;
        else return false;
        return true;
    });
    if (!cc || !name || !global) in.fail("a parameter row lacks a member");
    return r;
}

JNrpn read_nrpn(json::In& in) {
    JNrpn r;
    bool msb = false, lsb = false, name = false, global = false;
    members(in, [&](std::string_view k) {
        if (k == "msb") r.msb = byte(in), msb = true;
        else if (k == "lsb") r.lsb = byte(in), lsb = true;
        else if (k == "name") r.name = in.read_string(), name = true;
        else if (k == "global") r.global = in.read_bool(), global = true;
        else return false;
        return true;
    });
    if (!msb || !lsb || !name || !global) in.fail("a parameter row lacks a member");
    return r;
}

JOpt read_opt(json::In& in) {
    JOpt o;
    bool data = false, label = false;
    members(in, [&](std::string_view k) {
        if (k == "data") o.data = byte(in), data = true;
        else if (k == "label") o.label = in.read_string(), label = true;
        else return false;
        return true;
    });
    if (!data || !label) in.fail("an option lacks a member");
    return o;
}

// Options keep the order of the text: an option's position is the value that `Param::show` and
// `Param::messages` take for it.
JGroup read_group(json::In& in) {
    JGroup g;
    bool name = false, global = false, options = false;
    members(in, [&](std::string_view k) {
        if (k == "name") g.name = in.read_string(), name = true;
        else if (k == "global") g.global = in.read_bool(), global = true;
        else if (k == "options") elements(in, [&] { g.options.push_back(read_opt(in)); }), options = true;
        else return false;
        return true;
    });
    if (!name || !global || !options) in.fail("a group lacks a member");
    return g;
}

JPacked read_packed(json::In& in) {
    JPacked r;
    bool msb = false, lsb = false, groups = false;
    members(in, [&](std::string_view k) {
        if (k == "msb") r.msb = byte(in), msb = true;
        else if (k == "lsb") r.lsb = byte(in), lsb = true;
        else if (k == "groups") elements(in, [&] { r.groups.push_back(read_group(in)); }), groups = true;
        else return false;
        return true;
    });
    if (!msb || !lsb || !groups) in.fail("a packed record lacks a member");
    return r;
}

// The three lists may come in any order in the text, but each must be there, even if empty.
Json read_json(json::In& in) {
    Json j;
    bool ccs = false, nrpns = false, packed = false;
    members(in, [&](std::string_view k) {
        if (k == "ccs") elements(in, [&] { j.ccs.push_back(read_cc(in)); }), ccs = true;
        else if (k == "nrpns") elements(in, [&] { j.nrpns.push_back(read_nrpn(in)); }), nrpns = true;
        else if (k == "packed") elements(in, [&] { j.packed.push_back(read_packed(in)); }), packed = true;
        else return false;
        return true;
    });
    if (!ccs || !nrpns || !packed) in.fail("the table lacks one of its lists");
    in.finish();
    return j;
}

}  // namespace

// Controllers 99 and 98 select the parameter and controller 6 sets it, so the data must come last:
// a receiver applies it to whatever was selected before. With status 0xB0, msb 1, lsb 20 and data
// 64 this gives {176, 99, 1}, {176, 98, 20}, {176, 6, 64}.
std::vector<std::vector<std::uint8_t>> nrpn(std::uint8_t status, std::uint8_t msb, std::uint8_t lsb, std::uint8_t data) {
    return {{status, 99, msb}, {status, 98, lsb}, {status, 6, data}};
}

// Decides by words in the name, and the first rule that matches wins, so the exclusions must stay
// above the inclusions. "Osc mix level LFO 1" is false through "mix level", although " lfo 1"
// would make it true. The leading space in " lfo 1" counts too: "Cutoff LFO 1" is true, while "LFO
// 1 rate" matches nothing and is false.
bool is_bipolar(std::string_view name) {
    const std::string n = lower(name);
    auto has = [&](std::string_view w) { return n.find(w) != std::string::npos; };
    // `rfind` from position 0 can match only at the start, so this covers the envelopes' own
    // stages and not names that merely mention an envelope.
    if (n.rfind("env ", 0) == 0)
        for (std::string_view e : {"attack", "decay", "sustain", "release", "delay", "velocity"})
            if (ends_with(n, e)) return false;
    if (has("mix level") || has("send level")) return false;
    for (std::string_view w : {" env 2", " env 3", " lfo 1", " lfo 2", "mod knob", "man knob", "intensity", "aftertouch", " wh "})
        if (has(w)) return true;
    // The word list needs a space on both sides of "wh", so a name that ends in it is tested
    // apart.
    if (ends_with(n, " wh")) return true;
    for (std::string_view w : {"fine tune", "offset", "detune", "tracking", "semitone", "eq "})
        if (has(w)) return true;
    // Compared whole, since a search for these letters would also hit words such as "expand".
    if (n == "pan") return true;
    return has("master tune");
}

// For a packed switch the value is an option's position, and one outside the list gives an empty
// text.
std::string Param::show(std::int32_t value) const {
    if (kind == Kind::Packed)
        return value >= 0 && std::size_t(value) < options.size() ? options[std::size_t(value)].label : std::string();
    if (!bipolar) return std::to_string(value);
    // 64 is the centre: 64 shows as "0", 70 as "+6" and 60 as "-4". Only the plus is added by
    // hand, because `to_string` writes the minus itself.
    const std::int32_t d = value - 64;
    return (d > 0 ? "+" : "") + std::to_string(d);
}

std::vector<std::vector<std::uint8_t>> Param::messages(std::uint8_t channel, std::int32_t value) const {
    // Control change in the upper four bits, the channel counted from 0 in the lower four; a
    // channel of 17 wraps to 1.
    const auto status = static_cast<std::uint8_t>(0xB0 | (channel & 15));
    // MIDI data bytes have seven bits. A byte above 127 would be taken for a status byte.
    const auto clamped = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
    switch (kind) {
        case Kind::Cc: return {{status, cc, clamped}};
        case Kind::Nrpn: return nrpn(status, msb, lsb, clamped);
        case Kind::Packed: {
            // Uses the value before clamping, as it is a position here. A negative one picks the
            // first option, and one past the end sends nothing.
            const std::size_t index = value < 0 ? 0 : std::size_t(value);
            if (index >= options.size()) return {};
            // The option's data byte is sent, not its position: with options holding 0, 16 and 32,
            // the value 2 sends 32.
            return nrpn(status, msb, lsb, options[index].data);
        }
    }
    return {};
}

Map Map::load() { return read(TABLE); }

Map Map::read(std::string_view text) {
    Json j;
    try {
        json::In in(text);
        j = read_json(in);
    } catch (const json::ParseError& e) {
        // the table is part of the program: it always reads
        std::fprintf(stderr, "params.json: %s\n", e.message.c_str());
        std::abort();
    }
    // An entry's position is part of its control number, so the order of the three loops matters:
    // swapping them would make stored edits address other parameters.
    Map m;
    for (const JCc& r : j.ccs) {
        Param p;
        p.id = "cc" + num(r.cc);
        p.name = r.name;
        p.cc = r.cc;
        p.global = r.global;
        p.bipolar = is_bipolar(r.name);
        m.params.push_back(std::move(p));
    }
    for (const JNrpn& r : j.nrpns) {
        Param p;
        p.id = "n" + num(r.msb) + "." + num(r.lsb);
        p.name = r.name;
        p.kind = Param::Kind::Nrpn;
        p.msb = r.msb;
        p.lsb = r.lsb;
        p.global = r.global;
        p.bipolar = is_bipolar(r.name);
        m.params.push_back(std::move(p));
    }
    for (const JPacked& r : j.packed)
        for (const JGroup& g : r.groups) {
            Param p;
            // The group name belongs to the id because the groups of one record share both
            // numbers, and without it their ids would be equal.
            p.id = "p" + num(r.msb) + "." + num(r.lsb) + ":" + g.name;
            p.name = g.name;
            p.kind = Param::Kind::Packed;
            p.msb = r.msb;
            p.lsb = r.lsb;
            // `bipolar` stays false for a switch, whose value is a position and has no centre.
            p.global = g.global;
            for (const JOpt& o : g.options) p.options.push_back({o.data, o.label});
            m.params.push_back(std::move(p));
        }
    return m;
}

// Ignores ASCII case and returns a copy of the first match in table order, so of two parameters
// with one name the later is not found this way.
std::optional<Param> Map::find(std::string_view name) const {
    const std::string want = lower(name);
    for (const Param& p : params)
        if (p.name.size() == name.size() && lower(p.name) == want) return p;
    return std::nullopt;
}

// Builds the spellings a cell may have, the plain ones first. For destination "Ring 1", source
// "Env 3" and the words "A" and "B" it gives "Ring 1 A Env 3", "Ring 1 Mod knob Env 3 B", "Ring 1
// Mod knob Env3 B" and "1*3 Mod knob Env 3 B". A ring destination without a 1 uses "2*3".
std::vector<std::string> mod_cell(std::string_view destination, std::string_view source, std::string_view cc_word,
                                  std::string_view nrpn_word) {
    const std::string d(destination), s(source), c(cc_word), n(nrpn_word);
    std::vector<std::string> out{d + " " + c + " " + s, d + " Mod knob " + s + " " + n};
    if (source == "Env 3") out.push_back(d + " Mod knob Env3 " + n);
    if (destination.size() >= 4 && destination.substr(0, 4) == "Ring")
        out.push_back(std::string(destination.find('1') != std::string_view::npos ? "1*3" : "2*3") + " Mod knob " + s + " " + n);
    return out;
}

// Finds the program table by a known name in it and then reads a name every 286 bytes. A ROM
// without that name gives an empty list, whatever the flash holds.
std::vector<std::string> program_names(std::span<const std::uint8_t> rom,
                                       std::optional<std::span<const std::uint8_t>> flash) {
    static constexpr std::string_view MARK = "It'sTemporate MW";
    std::vector<std::string> names;
    if (rom.size() < MARK.size()) return names;
    const auto it = std::search(rom.begin(), rom.end(), MARK.begin(), MARK.end(),
                                [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (it == rom.end()) return names;
    const std::size_t mark = std::size_t(it - rom.begin());
    // The mark is the name of the second program, so the table starts one record earlier: a mark
    // at 1286 puts program 0 at 1000. Nearer to the start than that, the unsigned subtraction
    // would wrap.
    if (mark < 286) return names;
    const std::size_t table = mark - 286;
    // A name is 16 printable ASCII characters with the padding at its end cut off. Any other byte
    // means there is no name here, while 16 spaces give an empty name that still counts.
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
        // The same offset serves both images. Flash is asked first, and the ROM fills in where
        // flash has no readable name.
        const std::size_t at = table + 286 * p;
        std::optional<std::string> n;
        if (flash) n = name_at(*flash, at);
        if (!n) n = name_at(rom, at);
        // Stops at the first gap and does not skip it, so a name's position in the result remains
        // its program number.
        if (!n) break;
        names.push_back(std::move(*n));
    }
    return names;
}

}  // namespace zorerodov_panel::params

namespace zorerodov_panel {

std::vector<std::uint8_t> white_keys(std::uint8_t lowest, std::uint8_t highest) {
    std::vector<std::uint8_t> keys;
    // Both ends are included, and 60 to 64 gives 60, 62, 64. The counter is wider than a byte
    // because with `highest` at 255 a byte would wrap to 0 and the loop would not end. A `lowest`
    // above `highest` gives an empty list.
    for (unsigned n = lowest; n <= highest; ++n) {
        const unsigned k = n % 12;
        if (k == 0 || k == 2 || k == 4 || k == 5 || k == 7 || k == 9 || k == 11) keys.push_back(std::uint8_t(n));
    }
    return keys;
}

}  // namespace zorerodov_panel

namespace gear {

// The first call parses the table and allocates; callers that arrive meanwhile wait for it. The
// reference stays valid afterwards, so it may be kept.
const zorerodov_panel::params::Map& starwell_map() {
    static const zorerodov_panel::params::Map map = zorerodov_panel::params::Map::load();
    return map;
}

}  // namespace gear
