/*
 * Turns modulation routings and macro knobs into per-destination sums, labelled lists, display
 * texts and JSON. The sums and the lists walk the same records, slots before macro links: one adds
 * their effects into an array indexed by destination, the other picks the entries aimed at a
 * single destination. Slots and macros go through the codec's record functions, while a link is
 * written element by element as an array.
 */
#include "midifx/modmatrix.hpp"

#include <cstdio>

#include "json/codec.hpp"

namespace modmatrix {

const char* display_name(Src s) {
    const auto i = static_cast<std::size_t>(s);
    return i < src_count ? src_display_names[i] : src_display_names[0];
}

const char* display_name(Dst d) {
    const auto i = static_cast<std::size_t>(d);
    return i < dst_count ? dst_display_names[i] : dst_display_names[0];
}

std::string amount_text(Dst d, float amount) {
    float scale = 100.0f;
    int decimals = 0;
    const char* unit = "%";
    switch (d) {
        case Dst::Pitch:
        case Dst::Osc1Pitch:
        case Dst::Osc2Pitch:
        case Dst::Osc3Pitch:
            scale = 24.0f, decimals = 1, unit = " st";
            break;
        case Dst::Osc1Pw:
        case Dst::Osc2Pw:
        case Dst::Osc3Pw:
            scale = 45.0f;
            break;
        case Dst::Cutoff:
        case Dst::FilterEnv:
        case Dst::Cutoff2:
            scale = 6.0f, decimals = 1, unit = " oct";
            break;
        case Dst::Lfo1Rate:
        case Dst::Lfo2Rate:
            scale = 3.0f, decimals = 1, unit = " oct";
            break;
        // Everything else shows as a whole percentage, so 0.3 gives "+30%".
        default:
            break;
    }
    const float product = scale * amount;
    char buf[64];
    // The unit is passed as an argument, so its percent sign is not read as a format directive. A
    // pitch amount of 0.5 becomes 24 * 0.5 = 12, printed with one decimal as "+12.0 st".
    std::snprintf(buf, sizeof buf, "%+.*f%s", decimals, static_cast<double>(product), unit);
    return buf;
}

std::vector<Macro> default_macros() {
    std::vector<Macro> list;
    list.reserve(4);
    for (int i = 1; i <= 4; ++i) list.push_back(Macro{"Macro " + std::to_string(i), 0.0f, {}});
    return list;
}

std::string macro_label(const Macro& m, std::size_t position) {
    return m.name.empty() ? "Macro " + std::to_string(position) : m.name;
}

Sums global_amounts(std::span<const Slot> slots, std::span<const Macro> macros, const SourceValues& values,
                    std::optional<double> override_value) {
    Sums sums{};
    for (const Slot& s : slots) {
        // The global test also bounds the destination below dst_count, so the sum can be indexed
        // further down without another check.
        if (!s.active() || !is_global(s.dst)) continue;
        const auto src = static_cast<std::size_t>(s.src);
        const auto via = static_cast<std::size_t>(s.via);
        // Both enums may hold a raw value past the last name, so they are checked before they
        // index the source values.
        if (src >= src_count || via >= src_count) continue;
        double v = values[src] * static_cast<double>(s.amount);
        // Without a via source the product must stay as it is; multiplying by entry 0 would scale
        // it by whatever the caller left there. With source 0.5, amount 0.8 and via 0.5 the slot
        // adds 0.2.
        if (s.via != Src::None) v *= values[via];
        sums[static_cast<std::size_t>(s.dst)] += v;
    }
    for (const Macro& m : macros) {
        // A given override replaces the value of every macro in this call, even when it is 0.
        const double value = override_value ? *override_value : static_cast<double>(m.value);
        for (const Link& l : m.links) {
            const auto d = static_cast<std::size_t>(l.dst);
            if (d >= dst_count) continue;
            sums[d] += static_cast<double>(l.amount) * value;
        }
    }
    return sums;
}

std::vector<std::pair<std::string, float>> mods_of(std::span<const Slot> slots, std::span<const Macro> macros,
                                                   Dst d) {
    std::vector<std::pair<std::string, float>> list;
    for (const Slot& s : slots) {
        if (!s.active() || s.dst != d) continue;
        std::string label = display_name(s.src);
        if (s.via != Src::None) {
            label += " \u00d7 ";
            label += display_name(s.via);
        }
        list.emplace_back(std::move(label), s.amount);
    }
    // The link's own amount is listed, not its product with the knob, so a macro resting at 0
    // still shows what it would move.
    for (std::size_t i = 0; i < macros.size(); ++i)
        for (const Link& l : macros[i].links)
            if (l.dst == d && l.amount != 0.0f) list.emplace_back(macro_label(macros[i], i + 1), l.amount);
    return list;
}

// ------------------------------------------------------------- file form

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Slot>
void describe(V& v, S& s) {
    // A default-made slot supplies the fallback for each field, which keeps the defaults in the
    // struct alone. The constraint accepts const and mutable slots, so one field list fits both
    // directions.
    const Slot d{};
    v.def("on", s.on, d.on);
    v.def("src", s.src, d.src);
    v.def("dst", s.dst, d.dst);
    v.def("amount", s.amount, d.amount);
    v.def("via", s.via, d.via);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Macro>
void describe(V& v, S& s) {
    // Static because a macro owns a string and a vector; it is built once and then only read.
    static const Macro d{};
    v.def("name", s.name, d.name);
    v.def("value", s.value, d.value);
    v.def("links", s.links, d.links);
}

void json_write(json::Out& o, const Link& v) {
    o.begin_array();
    json::Codec<Dst>::write(o, v.dst);
    json::Codec<float>::write(o, v.amount);
    o.end_array();
}

void json_read(json::In& in, Link& v) {
    if (in.peek() != json::Tok::Array) in.invalid_type("a tuple of size 2");
    in.begin_array();
    // Asking for the next element before each read tells a short array apart from a bad value; the
    // third request below catches one that is too long.
    if (!in.next_element()) in.fail("invalid length 0, expected a tuple of size 2");
    json::Codec<Dst>::read(in, v.dst);
    if (!in.next_element()) in.fail("invalid length 1, expected a tuple of size 2");
    json::Codec<float>::read(in, v.amount);
    if (in.next_element()) in.fail_at_peek("trailing characters");
}

void json_write(json::Out& o, const Slot& v) { json::write_record(o, v); }
void json_read(json::In& in, Slot& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Macro& v) { json::write_record(o, v); }
void json_read(json::In& in, Macro& v) { json::read_record(in, v); }

}  // namespace modmatrix
