/*
 * Reads and writes the reverb's settings record and lists its presets. `describe` is the one list
 * of keys for the text forms, and `to_value` and `from_value` go through text so that a value tree
 * follows the same rules. `read_value_quiet` applies the rules by hand to a tree, with `keys` and
 * `quiet_field` tied together by index. The readers fill a fresh record first and copy it out at
 * the end, so missing keys get defaults and not leftovers.
 */
#include "fx/space/nebulo.hpp"

#include <charconv>
#include <string_view>

#include "json/codec.hpp"
#include "json/value.hpp"

// This specialization has to stand before the first use of the codec for `Mode`, or the program is
// ill-formed.
template <>
struct json::EnumNames<nebulo::Mode> {
    static constexpr const char* name = "Mode";
    static constexpr std::array<const char*, nebulo::mode_count> values = nebulo::mode_names;
};

namespace nebulo {

// ---------------------------------------------------------------------------
// Record

namespace {
const Nebulo defaults{};
}

// The constraint strips `const`, so one template takes both a const and a mutable record. The
// order here must match `keys` and the cases of `quiet_field`; a new field has to be added in all
// three.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Nebulo>
void describe(V& v, S& s) {
    v.def("on", s.on, defaults.on);
    v.def("mode", s.mode, defaults.mode);
    v.def("mix", s.mix, defaults.mix);
    v.def("decay", s.decay, defaults.decay);
    v.def("size", s.size, defaults.size);
    v.def("predelay", s.predelay, defaults.predelay);
    v.def("tone", s.tone, defaults.tone);
    v.def("low_cut", s.low_cut, defaults.low_cut);
    v.def("modulation", s.modulation, defaults.modulation);
    v.def("shimmer", s.shimmer, defaults.shimmer);
    v.def("interval", s.interval, defaults.interval);
    v.def("freeze", s.freeze, defaults.freeze);
}

void json_write(json::Out& o, const Nebulo& v) { json::write_record(o, v); }

void json_read(json::In& in, Nebulo& v) {
    Nebulo r;
    json::read_record(in, r);
    v = r;
}

void read_nebulo_record(json::In& in, Nebulo& v) { json_read(in, v); }

json::Value to_value(const Nebulo& v) {
    std::string text;
    json::write_document(text, v, false);
    json::Value out;
    json::read_document(text, out);
    return out;
}

std::string from_value(const json::Value& v, Nebulo& out) {
    std::string text;
    std::string err;
    // Either step can fail: an error in writing the tree returns at once, and one in reading the
    // text back leaves `out` as it was.
    if (!json::write_document(text, v, false, &err)) return err;
    Nebulo r;
    err = json::read_document(text, r);
    if (err.empty()) out = r;
    return err;
}

namespace {

// The record read straight from a value tree, by the same rules as the text
// reader, without allocating: used on the audio thread by the insert.
using Kind = json::Value::Kind;

// The comma gives the result: the value is stored and the call then returns true for success, even
// when the value stored is false. Null is refused here, while `quiet_float` takes it as the
// default.
bool quiet_bool(const json::Value& v, bool& out) {
    if (v.kind == Kind::True) return out = true, true;
    if (v.kind == Kind::False) return out = false, true;
    return false;
}

bool quiet_float(const json::Value& v, float& out, float def) {
    if (v.kind == Kind::Null) return out = def, true;
    if (v.kind != Kind::Number) return false;
    return json::number_f32(v.text, out);
}

// The index of the matching name becomes the enum value, so "Plate" at index 2 gives
// `Mode::Plate`. The match is exact, including case.
bool quiet_mode(const json::Value& v, Mode& out) {
    const std::string* name = json::variant_name(v);
    if (!name) return false;
    for (std::size_t i = 0; i < mode_count; ++i)
        if (*name == mode_names[i]) return out = static_cast<Mode>(i), true;
    return false;
}

// `i` is a position in `keys` for an object and the item's position for an array, so renumbering a
// case changes what stored arrays mean.
bool quiet_field(std::size_t i, const json::Value& v, Nebulo& r) {
    switch (i) {
        case 0: return quiet_bool(v, r.on);
        case 1: return quiet_mode(v, r.mode);
        case 2: return quiet_float(v, r.mix, defaults.mix);
        case 3: return quiet_float(v, r.decay, defaults.decay);
        case 4: return quiet_float(v, r.size, defaults.size);
        case 5: return quiet_float(v, r.predelay, defaults.predelay);
        case 6: return quiet_float(v, r.tone, defaults.tone);
        case 7: return quiet_float(v, r.low_cut, defaults.low_cut);
        case 8: return quiet_float(v, r.modulation, defaults.modulation);
        case 9: return quiet_float(v, r.shimmer, defaults.shimmer);
        case 10: return quiet_float(v, r.interval, defaults.interval);
        case 11: return quiet_bool(v, r.freeze);
        default: return false;
    }
}

constexpr std::array<std::string_view, 12> keys{"on",      "mode", "mix",        "decay",   "size",     "predelay",
                                                "tone",    "low_cut", "modulation", "shimmer", "interval", "freeze"};

}  // namespace

bool read_value_quiet(const json::Value& v, Nebulo& out) {
    Nebulo r;
    if (v.kind == Kind::Object) {
        // One bit per key already met: "mode" has index 1 and sets bit value 2, so a second "mode"
        // finds it set and the whole read is refused.
        unsigned seen = 0;
        for (const auto& [k, val] : v.members) {
            std::size_t i = 0;
            while (i < keys.size() && keys[i] != k) ++i;
            // An unknown key is passed over before the repeat check, so it may occur twice and
            // hold anything.
            if (i == keys.size()) continue;
            if (seen & (1u << i)) return false;
            seen |= 1u << i;
            if (!quiet_field(i, val, r)) return false;
        }
    } else if (v.kind == Kind::Array) {
        // A shorter array is accepted: three items set `on`, `mode` and `mix`, and the other
        // fields keep their defaults.
        if (v.items.size() > keys.size()) return false;
        for (std::size_t i = 0; i < v.items.size(); ++i)
            if (!quiet_field(i, v.items[i], r)) return false;
    } else {
        return false;
    }
    out = r;
    return true;
}

// ---------------------------------------------------------------------------
// Factory presets

std::vector<Preset> factory_presets() {
    struct Base {
        const char* cat;
        const char* name;
        Mode mode;
        float mix, decay, size, predelay, tone, low_cut, modulation, shimmer, interval;
    };
    static constexpr Base bases[16] = {
        {"Rooms", "Tight Room", Mode::Room, 0.2f, 0.6f, 0.3f, 0.005f, 0.55f, 150, 0.2f, 0.5f, 12},
        {"Rooms", "Live Room", Mode::Room, 0.25f, 1.2f, 0.55f, 0.01f, 0.6f, 120, 0.3f, 0.5f, 12},
        {"Rooms", "Drum Room", Mode::Room, 0.3f, 0.9f, 0.45f, 0.0f, 0.5f, 200, 0.15f, 0.5f, 12},
        {"Halls", "Concert Hall", Mode::Hall, 0.3f, 2.8f, 0.7f, 0.025f, 0.55f, 100, 0.4f, 0.5f, 12},
        {"Halls", "Big Hall", Mode::Hall, 0.3f, 4.5f, 0.9f, 0.04f, 0.5f, 100, 0.45f, 0.5f, 12},
        {"Halls", "Dark Hall", Mode::Hall, 0.3f, 3.5f, 0.75f, 0.03f, 0.3f, 120, 0.35f, 0.5f, 12},
        {"Plates & Springs", "Bright Plate", Mode::Plate, 0.25f, 2.0f, 0.6f, 0.01f, 0.8f, 150, 0.3f, 0.5f, 12},
        {"Plates & Springs", "Snare Plate", Mode::Plate, 0.3f, 1.4f, 0.5f, 0.0f, 0.7f, 200, 0.25f, 0.5f, 12},
        {"Plates & Springs", "Spring Tank", Mode::Spring, 0.3f, 2.2f, 0.5f, 0.0f, 0.6f, 150, 0.3f, 0.5f, 12},
        {"Vocals", "Vocal Plate", Mode::Plate, 0.22f, 1.8f, 0.55f, 0.06f, 0.7f, 180, 0.35f, 0.5f, 12},
        {"Vocals", "Vocal Hall", Mode::Hall, 0.25f, 2.5f, 0.65f, 0.08f, 0.6f, 150, 0.4f, 0.5f, 12},
        {"Vocals", "Vocal Bloom", Mode::Bloom, 0.25f, 3.0f, 0.6f, 0.05f, 0.6f, 150, 0.4f, 0.4f, 12},
        {"Ambient", "Cloud Pad", Mode::Cloud, 0.4f, 8.0f, 0.85f, 0.03f, 0.5f, 120, 0.6f, 0.5f, 12},
        {"Ambient", "Slow Swell", Mode::Swell, 0.4f, 6.0f, 0.8f, 0.0f, 0.55f, 100, 0.5f, 0.5f, 12},
        {"Shimmer", "Octave Shimmer", Mode::Shimmer, 0.35f, 6.0f, 0.8f, 0.03f, 0.65f, 150, 0.5f, 0.5f, 12},
        {"Shimmer", "Fifth Shimmer", Mode::Shimmer, 0.35f, 5.0f, 0.75f, 0.03f, 0.6f, 150, 0.5f, 0.45f, 7},
    };
    // The index is also the case number in the switch below, so the two must be reordered
    // together.
    static constexpr const char* suffixes[8] = {"", "Short", "Long", "Dark", "Bright", "Wet", "Pre-delay", "Lush"};
    std::vector<Preset> out;
    // Sixteen bases times eight variations, so the list grows without reallocating.
    out.reserve(128);
    for (const Base& b : bases) {
        for (std::size_t k = 0; k < 8; ++k) {
            Nebulo n;
            n.on = true;
            n.freeze = false;
            n.mode = b.mode;
            n.mix = b.mix;
            n.decay = b.decay;
            n.size = b.size;
            n.predelay = b.predelay;
            n.tone = b.tone;
            n.low_cut = b.low_cut;
            n.modulation = b.modulation;
            n.shimmer = b.shimmer;
            n.interval = b.interval;
            switch (k) {
                // Each variation changes one field and the limits keep it in range: "Tight Room"
                // goes from 0.6 s to 0.36 s, above the floor of 0.2.
                case 1: n.decay = std::max(n.decay * 0.6f, 0.2f); break;
                case 2: n.decay = std::min(n.decay * 1.6f, 30.0f); break;
                case 3: n.tone *= 0.6f; break;
                // "Bright Plate" shows the limit at work: 0.8 plus 0.25 would be 1.05 and is held
                // at 1.
                case 4: n.tone = std::min(n.tone + 0.25f, 1.0f); break;
                case 5: n.mix = std::min(n.mix + 0.2f, 1.0f); break;
                case 6: n.predelay = std::min(n.predelay + 0.04f, 0.5f); break;
                case 7: n.modulation = std::min(n.modulation + 0.3f, 1.0f); break;
                default: break;
            }
            std::string name = b.name;
            // The first variation keeps the bare name; the third of "Vocal Hall" becomes "Vocal
            // Hall Long".
            if (k != 0) name += std::string(" ") + suffixes[k];
            out.push_back({b.cat, std::move(name), n});
        }
    }
    return out;
}

}  // namespace nebulo
