/*
 * Turns reverb settings into text, JSON and presets. A response source, either a built-in room or
 * a file path, becomes a display name through one route and an escaped debug form through another,
 * and the debug form opens the key that decides when a kernel is rebuilt. The JSON functions write
 * a source as an object with one key and pass the whole record through a single field list. The
 * preset table starts from the record's defaults, applies per-preset changes, then is crossed with
 * a table of variations. Both text routes share one UTF-8 check.
 */
#include "fx/space/space.hpp"

#include <algorithm>
#include <cstdio>

#include "json/codec.hpp"

// This has to stand before any use that would instantiate the primary template, so keep it above
// the codec calls. Names are found by position, so builtin_names must follow the order of the
// enumerators.
template <>
struct json::EnumNames<space::Builtin> {
    static constexpr const char* name = "Builtin";
    static constexpr std::array<const char*, space::builtin_count> values = space::builtin_names;
};

namespace space {

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // C0 and C1 are refused as lead bytes because they could only spell values below 0x80, so
    // two-byte forms need no overlong check later.
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1Fu;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0Fu;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07u;
    else return 0;
    // A sequence cut off by the end of the string counts as invalid, and this test keeps the loop
    // below from reading past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values past the Unicode limit. E0 80 80 has a valid
    // shape but decodes to 0, below 0x800, and ED A0 80 decodes to the surrogate D800.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

// The largest float printed with four places takes 45 characters with its sign, so 64 bytes hold
// whatever the key passes in.
std::string fixed(double v, int places) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    return buf;
}

}  // namespace

std::string IrSource::label() const {
    // The index is capped, so a value outside the enum yields the last label rather than reading
    // past the array.
    if (const Builtin* b = room()) return builtin_labels[std::min<std::size_t>(static_cast<std::size_t>(*b), builtin_count - 1)];
    std::string_view p = *path();
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const std::size_t slash = p.rfind('/');
    std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // A path of "/" keeps its one slash in the loop above and arrives here with an empty name, so
    // it has no label.
    if (name.empty() || name == "." || name == ".." || name == "/") return {};
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "mix.tar.gz" becomes "mix.tar". A leading dot is part of the
    // name, so ".hidden" stays whole.
    if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = utf8_length(name, i);
        if (n == 0) {
            // These three bytes are U+FFFD. One is written per bad byte, and the scan resumes at
            // the next byte, so valid text after the damage survives.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(name.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string IrSource::debug() const {
    if (const Builtin* b = room())
        return std::string("Builtin(") + builtin_names[std::min<std::size_t>(static_cast<std::size_t>(*b), builtin_count - 1)] + ")";
    const std::string& p = *path();
    std::string out = "File(\"";
    char buf[16];
    for (std::size_t i = 0; i < p.size();) {
        const std::size_t n = utf8_length(p, i);
        if (n == 0) {
            // A raw byte FF prints as \xff, while a path that literally contains \xff has its
            // backslash doubled. Two different paths therefore never share a debug form, which the
            // kernel key relies on.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(p[i])));
            out += buf;
            ++i;
            continue;
        }
        const char c = p[i];
        if (n == 1) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
            }
        } else {
            out.append(p, i, n);
        }
        i += n;
    }
    return out + "\")";
}

// Only settings baked into the kernel belong here; mix, predelay, filters, width, balance, gain,
// modulation and duck are applied while running. The defaults at 48000 give
// "Builtin(Hall)|1.0000|1.0000|false|1.000|0.000|48000". Rounding sets the smallest change that
// counts: a decay of 1.0004 gives the same key as 1. A new setting that shapes the kernel must be
// added, or the old kernel stays in use.
std::string Space::kernel_key(std::uint32_t sample_rate) const {
    return ir.debug() + "|" + fixed(stretch, 4) + "|" + fixed(length, 4) + "|" + (reverse ? "true" : "false") + "|" +
           fixed(decay, 3) + "|" + fixed(damping, 3) + "|" + std::to_string(sample_rate);
}

// ---------------------------------------------------------------------------
// Settings in files

void json_write(json::Out& o, const IrSource& v) {
    o.begin_object();
    if (const Builtin* b = v.room()) {
        o.key("Builtin");
        json::Codec<Builtin>::write(o, *b);
    } else {
        o.key("File");
        o.path(*v.path());
    }
    o.end_object();
}

void json_read(json::In& in, IrSource& v) {
    static constexpr std::array<const char*, 2> tags{"Builtin", "File"};
    const json::Tok t = in.peek();
    if (t == json::Tok::String) {
        std::string scratch;
        const std::string_view name = in.read_string_view(scratch);
        // A bare string such as "File" names a real variant but carries no value, so it gets a
        // different message from an unknown name.
        if (name == tags[0] || name == tags[1]) in.fail("invalid type: unit variant, expected newtype variant");
        json::unknown_variant(in, name, tags.data(), tags.size());
    }
    if (t != json::Tok::Object) in.invalid_type("enum IrSource");
    in.begin_object();
    std::string_view name;
    if (!in.next_key(name)) in.fail("expected value");
    if (name == tags[0]) {
        Builtin b{};
        json::Codec<Builtin>::read(in, b);
        v.v = b;
    } else if (name == tags[1]) {
        v.v = in.read_string();
    } else {
        json::unknown_variant(in, name, tags.data(), tags.size());
    }
    std::string_view extra;
    // The object must hold exactly one key; a second one is refused whatever it is called.
    if (in.next_key(extra)) in.fail("expected value");
}

// The constraint admits both Space and const Space, so one field list can serve reading and
// writing.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Space>
void describe(V& v, S& s) {
    v.def("ir", s.ir, json::defaults<Space>().ir);
    v.def("mix", s.mix, json::defaults<Space>().mix);
    v.def("predelay_ms", s.predelay_ms, json::defaults<Space>().predelay_ms);
    v.def("low_cut_hz", s.low_cut_hz, json::defaults<Space>().low_cut_hz);
    v.def("high_cut_hz", s.high_cut_hz, json::defaults<Space>().high_cut_hz);
    v.def("stretch", s.stretch, json::defaults<Space>().stretch);
    v.def("length", s.length, json::defaults<Space>().length);
    v.def("reverse", s.reverse, json::defaults<Space>().reverse);
    v.def("width", s.width, json::defaults<Space>().width);
    v.def("gain_db", s.gain_db, json::defaults<Space>().gain_db);
    // These five defaults are literals equal to the member initialisers in the header; change both
    // together.
    v.def("decay", s.decay, 1.0f);
    v.def("damping", s.damping, 0.0f);
    v.def("balance", s.balance, 0.0f);
    v.def("modulation", s.modulation, 0.0f);
    v.def("duck", s.duck, 0.0f);
}

void json_write(json::Out& o, const Space& v) { json::write_record(o, v); }
void json_read(json::In& in, Space& v) { json::read_record(in, v); }

// ---------------------------------------------------------------------------
// Built-in settings

namespace {

struct Row {
    const char* category;
    const char* name;
    Space settings;
};

// The hook runs last, so it can override the arguments. Fields that neither sets keep the record's
// defaults.
Space base(Builtin room, float mix, float predelay, float low, float high, void (*more)(Space&) = nullptr) {
    Space s;
    s.ir = IrSource::builtin(room);
    s.mix = mix;
    s.predelay_ms = predelay;
    s.low_cut_hz = low;
    s.high_cut_hz = high;
    if (more) more(s);
    return s;
}

// Each change is relative to the base and held to a limit. Short, Long and Dark alter decay or
// damping and so the kernel key, while Wide, Pre-delay and Lush change running parameters only.
const preset_variants::Variant<Space> kVariants[] = {
    {"", nullptr},
    {"Dark",
     [](Space& s) {
         // Dark Plate starts at 0.6, so the sum of 1.1 is held at 1.
         s.damping = std::min(s.damping + 0.5f, 1.0f);
         s.high_cut_hz = std::max(s.high_cut_hz * 0.5f, 2000.0f);
     }},
    {"Bright",
     [](Space& s) {
         s.high_cut_hz = 20000.0f;
         s.damping = std::max(s.damping - 0.3f, 0.0f);
     }},
    {"Short", [](Space& s) { s.decay = std::max(s.decay * 0.6f, 0.25f); }},
    {"Long", [](Space& s) { s.decay = std::min(s.decay * 1.5f, 2.0f); }},
    {"Wide", [](Space& s) { s.width = std::min(s.width + 0.5f, 2.0f); }},
    {"Pre-delay", [](Space& s) { s.predelay_ms = std::min(s.predelay_ms + 40.0f, 250.0f); }},
    {"Lush", [](Space& s) { s.modulation = std::min(s.modulation + 0.5f, 1.0f); }},
};

}  // namespace

std::vector<Preset> factory_presets() {
    using B = Builtin;
    // clang-format off
    const Row bases[] = {
        {"Rooms", "Small Room", base(B::Room, 0.2f, 5, 120, 16000)},
        {"Rooms", "Studio Live Room", base(B::Studio, 0.22f, 8, 80, 16000)},
        {"Rooms", "Chamber", base(B::Chamber, 0.25f, 15, 80, 16000, [](Space& s) { s.modulation = 0.2f; })},
        {"Halls", "Concert Hall", base(B::Hall, 0.25f, 20, 80, 16000)},
        {"Halls", "Large Hall", base(B::LargeHall, 0.25f, 30, 80, 16000, [](Space& s) { s.modulation = 0.2f; })},
        {"Halls", "Cathedral", base(B::Cathedral, 0.3f, 40, 150, 16000, [](Space& s) { s.damping = 0.2f; })},
        {"Plates", "Bright Plate", base(B::Plate, 0.25f, 10, 150, 18000)},
        {"Plates", "Dark Plate", base(B::Plate, 0.25f, 10, 80, 6000, [](Space& s) { s.damping = 0.6f; })},
        {"Vocals", "Vocal Plate", base(B::VocalPlate, 0.22f, 30, 200, 16000)},
        {"Vocals", "Vocal Ambience", base(B::Ambience, 0.3f, 10, 180, 16000)},
        {"Vocals", "Ballad Hall", base(B::Hall, 0.25f, 60, 180, 16000, [](Space& s) {
             // Long takes this decay to 1.95, just inside its limit of 2, and Short takes it to
             // 0.78.
             s.decay = 1.3f; s.modulation = 0.3f; s.duck = 0.3f; })},
        {"Drums", "Drum Room", base(B::Room, 0.3f, 0, 200, 16000, [](Space& s) { s.length = 0.6f; })},
        {"Drums", "Gated Snare", base(B::Gated, 0.35f, 0, 200, 16000)},
        {"Drums", "Ambient Kit", base(B::Ambience, 0.35f, 0, 80, 16000, [](Space& s) { s.width = 1.4f; })},
        {"Creative", "Reverse Swell", base(B::Hall, 0.4f, 0, 80, 16000, [](Space& s) { s.length = 0.5f; s.reverse = true; })},
        {"Creative", "Spring Tank", base(B::Spring, 0.3f, 0, 150, 7000)},
    };
    // clang-format on
    return preset_variants::expand(bases, kVariants);
}

}  // namespace space
