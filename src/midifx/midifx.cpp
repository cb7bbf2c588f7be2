/*
 * Turns the effect records and their enums into JSON and back. Each record has one `describe` that
 * lists its keys with their defaults, and the record reader and writer both work from it. A whole
 * effect goes through the codec of the union, which puts the record under its tag, while an `Arp`
 * on its own is written without one. For value trees, `to_value` builds the arpeggiator's members
 * by hand and `from_value` turns the tree into text for the ordinary reader, so the keys in
 * `to_value` and in the `Arp` description have to stay the same.
 */
#include "midifx/midifx.hpp"

#include "json/codec.hpp"
#include "json/json.hpp"
#include "json/value.hpp"

// ------------------------------------------------------------- enum names

#define TDL_ENUM_NAMES(E, NAME, N, ...)                                    \
    template <>                                                            \
    struct json::EnumNames<midifx::E> {                                    \
        static constexpr const char* name = NAME;                          \
        static constexpr std::array<const char*, N> values{__VA_ARGS__};   \
    };
// Names stand in the declaration order of the enum, because the enum's value is the index into
// this array. With fewer names than the count given, the array ends in null pointers; with more,
// it does not compile.
TDL_ENUM_NAMES(Div, "Div", 6, "Whole", "Half", "Quarter", "Eighth", "Sixteenth", "ThirtySecond")
TDL_ENUM_NAMES(Feel, "Feel", 3, "Straight", "Triplet", "Dotted")
TDL_ENUM_NAMES(ArpStyle, "ArpStyle", 12, "Up", "Down", "UpDown", "DownUp", "UpAndDown", "Converge", "Diverge",
               "PinkyUp", "ThumbUp", "Played", "Random", "Chord")
TDL_ENUM_NAMES(Retrig, "Retrig", 3, "Off", "Note", "Beat")
TDL_ENUM_NAMES(ScaleKind, "ScaleKind", 13, "Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian",
               "Locrian", "HarmonicMinor", "MelodicMinor", "PentatonicMajor", "PentatonicMinor", "Blues",
               "Chromatic")
TDL_ENUM_NAMES(LenMode, "LenMode", 2, "Time", "FromInput")
TDL_ENUM_NAMES(Trigger, "Trigger", 2, "NoteOn", "NoteOff")
TDL_ENUM_NAMES(RangeMode, "RangeMode", 2, "Block", "Fold")
TDL_ENUM_NAMES(RandSign, "RandSign", 3, "Add", "Sub", "Bi")
TDL_ENUM_NAMES(RandMode, "RandMode", 2, "Random", "Alternate")
TDL_ENUM_NAMES(VelMode, "VelMode", 3, "Clip", "Gate", "Fixed")
TDL_ENUM_NAMES(VelOp, "VelOp", 3, "NoteOn", "NoteOff", "Both")
#undef TDL_ENUM_NAMES

template <>
struct json::VariantName<midifx::Effect> {
    static constexpr const char* name = "MidiFx";
};

// The tags of the union and the public list must not drift apart.
static_assert([] {
    constexpr auto& tags = json::Codec<midifx::Effect>::tags;
    // Compares the text, not the pointers. An index past the end of `kind_tags` is no constant
    // expression, so a union with more tags than the list fails to compile as well.
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (std::string_view(tags[i]) != midifx::kind_tags[i]) return false;
    return true;
}());

// ------------------------------------------------------------- records
// Every member takes its default when missing; the writers write them all.

namespace midifx {

// S is `Arp` for reading and `const Arp` for writing, so one body serves both directions. The
// constraint is what keeps these overloads apart, as their parameter lists are otherwise the same.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Arp>
void describe(V& v, S& s) {
    // Defaults come from a fresh record, so the member initialisers in the header are the one
    // place to change them.
    const Arp d{};
    v.def("style", s.style, d.style);
    v.def("sync", s.sync, d.sync);
    v.def("div", s.div, d.div);
    v.def("feel", s.feel, d.feel);
    v.def("hz", s.hz, d.hz);
    v.def("gate", s.gate, d.gate);
    v.def("steps", s.steps, d.steps);
    v.def("distance", s.distance, d.distance);
    v.def("swing", s.swing, d.swing);
    v.def("retrigger", s.retrigger, d.retrigger);
    v.def("retrig_beats", s.retrig_beats, d.retrig_beats);
    v.def("repeats", s.repeats, d.repeats);
    v.def("vel_fixed", s.vel_fixed, d.vel_fixed);
    v.def("vel", s.vel, d.vel);
    v.def("hold", s.hold, d.hold);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, ChordNote>
void describe(V& v, S& s) {
    const ChordNote d{};
    v.def("on", s.on, d.on);
    v.def("shift", s.shift, d.shift);
    v.def("vel", s.vel, d.vel);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Chord>
void describe(V& v, S& s) {
    // The default is the prepared array and not six default notes, since a default `ChordNote` is
    // off: a chord without this key still adds the notes at +4 and +7.
    v.def("notes", s.notes, default_chord_notes);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, NoteLength>
void describe(V& v, S& s) {
    const NoteLength d{};
    v.def("mode", s.mode, d.mode);
    v.def("sync", s.sync, d.sync);
    v.def("div", s.div, d.div);
    v.def("feel", s.feel, d.feel);
    v.def("ms", s.ms, d.ms);
    v.def("gate", s.gate, d.gate);
    v.def("trigger", s.trigger, d.trigger);
    v.def("release_vel", s.release_vel, d.release_vel);
    v.def("decay_ms", s.decay_ms, d.decay_ms);
    v.def("key_scale", s.key_scale, d.key_scale);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Pitch>
void describe(V& v, S& s) {
    const Pitch d{};
    v.def("transpose", s.transpose, d.transpose);
    v.def("lowest", s.lowest, d.lowest);
    v.def("range", s.range, d.range);
    v.def("mode", s.mode, d.mode);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Random>
void describe(V& v, S& s) {
    const Random d{};
    v.def("chance", s.chance, d.chance);
    v.def("choices", s.choices, d.choices);
    v.def("scale", s.scale, d.scale);
    v.def("sign", s.sign, d.sign);
    v.def("mode", s.mode, d.mode);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Scale>
void describe(V& v, S& s) {
    const Scale d{};
    v.def("key", s.key, d.key);
    v.def("scale", s.scale, d.scale);
    v.def("transpose", s.transpose, d.transpose);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Velocity>
void describe(V& v, S& s) {
    const Velocity d{};
    v.def("drive", s.drive, d.drive);
    v.def("compand", s.compand, d.compand);
    v.def("out_lo", s.out_lo, d.out_lo);
    v.def("out_hi", s.out_hi, d.out_hi);
    v.def("lowest", s.lowest, d.lowest);
    v.def("range", s.range, d.range);
    v.def("random", s.random, d.random);
    v.def("mode", s.mode, d.mode);
    v.def("op", s.op, d.op);
}

// The bare record, with no tag around it, unlike the `MidiFx` pair further down.
void json_write(json::Out& o, const Arp& v) { json::write_record(o, v); }
void json_read(json::In& in, Arp& v) { json::read_record(in, v); }

namespace {

// Reads a value tree through the text reader, so both follow one set of rules.
template <class T>
std::string read_tree(const json::Value& v, T& out) {
    std::string text;
    std::string err;
    if (!json::write_document(text, v, false, &err)) return err;
    // Read into a fresh record, so `out` stays as it was on an error, and a missing key takes the
    // default and not the value `out` held before.
    T r{};
    err = json::read_document(text, r);
    if (err.empty()) out = r;
    return err;
}

// A float argument is widened to double without loss before its digits are made: 0.1f arrives as
// about 0.100000001490116, not as 0.1.
json::Value number(double x) {
    json::Value n;
    n.kind = json::Value::Kind::Number;
    json::append_f64(n.text, x);
    return n;
}

json::Value whole(long long x) {
    json::Value n;
    n.kind = json::Value::Kind::Number;
    n.text = std::to_string(x);
    return n;
}

json::Value flag(bool b) {
    json::Value n;
    n.kind = b ? json::Value::Kind::True : json::Value::Kind::False;
    return n;
}

// A value past the last enumerator gives the last name, so the lookup stays inside the array: a
// `Div` of 9 is written as "ThirtySecond".
template <class E>
json::Value name_of(E e) {
    json::Value n;
    n.kind = json::Value::Kind::String;
    const auto& names = json::EnumNames<E>::values;
    const auto i = static_cast<std::size_t>(e);
    n.text = names[i < names.size() ? i : names.size() - 1];
    return n;
}

}  // namespace

json::Value to_value(const Arp& a) {
    json::Value v = json::Value::object();
    // Appends without looking for an existing key, so each key may be put only once.
    auto put = [&](const char* key, json::Value x) { v.members.emplace_back(key, std::move(x)); };
    put("style", name_of(a.style));
    put("sync", flag(a.sync));
    put("div", name_of(a.div));
    put("feel", name_of(a.feel));
    put("hz", number(a.hz));
    put("gate", number(a.gate));
    put("steps", whole(a.steps));
    put("distance", whole(a.distance));
    put("swing", number(a.swing));
    put("retrigger", name_of(a.retrigger));
    put("retrig_beats", whole(a.retrig_beats));
    put("repeats", whole(a.repeats));
    put("vel_fixed", flag(a.vel_fixed));
    put("vel", whole(a.vel));
    put("hold", flag(a.hold));
    return v;
}

// The enum overloads take a tree that is a single name string, which is a whole document to the
// text reader; only the `Arp` overload expects an object.
std::string from_value(const json::Value& v, Arp& out) { return read_tree(v, out); }
std::string from_value(const json::Value& v, Div& out) { return read_tree(v, out); }
std::string from_value(const json::Value& v, Feel& out) { return read_tree(v, out); }
std::string from_value(const json::Value& v, ArpStyle& out) { return read_tree(v, out); }
std::string from_value(const json::Value& v, Retrig& out) { return read_tree(v, out); }

// `effect` is the only member of `MidiFx`, so the union's form is the complete form of the effect.
void json_write(json::Out& o, const MidiFx& v) { json::Codec<Effect>::write(o, v.effect); }
void json_read(json::In& in, MidiFx& v) { json::Codec<Effect>::read(in, v.effect); }

}  // namespace midifx
