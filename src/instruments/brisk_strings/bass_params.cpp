/*
 * Turns the bass sound record into text and back, builds the factory sounds and packs what the
 * fretboard shows. A single field list, `describe`, serves both directions of the JSON, so writer
 * and reader cannot drift apart. The enumerations reach it through the name tables bound just
 * below. Factory sounds are edits of a default record, and the display functions squeeze a fret
 * and a level into one atomic word per string.
 */
#include "instruments/brisk_strings/bass_params.hpp"

#include <bit>
#include <type_traits>
#include <utility>

#include "instruments/common/record_text.hpp"
#include "json/codec.hpp"

// The name tables are indexed by the enumerator's value, so a table and its enum must keep the
// same order. These stored names are separate from the labels shown to the user: "Round" in a file
// reads "Roundwound" on screen.
template <>
struct json::EnumNames<briskbass::Technique> {
    static constexpr const char* name = "Technique";
    static constexpr const auto& values = briskbass::technique_names;
};
template <>
struct json::EnumNames<briskbass::Strings> {
    static constexpr const char* name = "Strings";
    static constexpr const auto& values = briskbass::strings_names;
};
template <>
struct json::EnumNames<briskbass::AmpKind> {
    static constexpr const char* name = "AmpKind";
    static constexpr const auto& values = briskbass::amp_kind_names;
};
template <>
struct json::EnumNames<briskbass::BassCab> {
    static constexpr const char* name = "BassCab";
    static constexpr const auto& values = briskbass::cab_names;
};

namespace briskbass {

// Starts silent rather than at zero, because a zero word would unpack as fret 0 and show an open
// string before the first block is rendered.
std::array<std::atomic<std::uint64_t>, 5> SHOWN{silent_word, silent_word, silent_word, silent_word, silent_word};

// S is the record itself when reading and a const record when writing; the constraint admits both
// and nothing else. The order of the calls is the field order of the array form, so moving a line
// or inserting one in the middle shifts the meaning of stored arrays. A new field belongs at the
// end, where older arrays simply lack it and take the default.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, BriskBassParams>
void describe(V& v, S& s) {
    // Built once, on the first call; the defaults come from the member initialisers, so they are
    // not repeated here.
    static const BriskBassParams d{};
    v.def("patch", s.patch, d.patch);
    v.def("technique", s.technique, d.technique);
    v.def("strings", s.strings, d.strings);
    v.def("five", s.five, d.five);
    v.def("sustain", s.sustain, d.sustain);
    v.def("bright", s.bright, d.bright);
    v.def("pluck_pos", s.pluck_pos, d.pluck_pos);
    v.def("attack", s.attack, d.attack);
    v.def("pickup", s.pickup, d.pickup);
    v.def("tone", s.tone, d.tone);
    v.def("mute", s.mute, d.mute);
    v.def("buzz", s.buzz, d.buzz);
    v.def("tension", s.tension, d.tension);
    v.def("noise", s.noise, d.noise);
    v.def("humanize", s.humanize, d.humanize);
    v.def("legato", s.legato, d.legato);
    v.def("slide_ms", s.slide_ms, d.slide_ms);
    v.def("let_ring", s.let_ring, d.let_ring);
    v.def("amp", s.amp, d.amp);
    v.def("cab", s.cab, d.cab);
    v.def("drive", s.drive, d.drive);
    v.def("bass", s.bass, d.bass);
    v.def("mid", s.mid, d.mid);
    v.def("treble", s.treble, d.treble);
    v.def("blend", s.blend, d.blend);
    v.def("comp", s.comp, d.comp);
    v.def("mic", s.mic, d.mic);
    v.def("volume_db", s.volume_db, d.volume_db);
}

void BriskBassParams::serialize(json::Out& o) const { json::write_record(o, *this); }

void json_write(json::Out& o, const BriskBassParams& v) { json::write_record(o, v); }

void json_read(json::In& in, BriskBassParams& v) { record_text::read_fresh(in, v); }

BriskBassParams read_params(json::In& in) {
    BriskBassParams p;
    json_read(in, p);
    return p;
}

std::string to_json(const BriskBassParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string parse_params(std::string_view text, BriskBassParams& out) { return record_text::parse(text, out); }

using record_text::label;

std::string_view technique_label(Technique t) { return label(technique_names, static_cast<std::uint8_t>(t)); }
// Has its own table because the wording differs from the stored names; the entries follow the
// order of the enum.
std::string_view strings_label(Strings s) {
    static constexpr std::array<const char*, 3> l{"Roundwound", "Flatwound", "Fretless"};
    return label(l, static_cast<std::uint8_t>(s));
}
std::string_view amp_label(AmpKind a) {
    static constexpr std::array<const char*, 4> l{"DI", "Tube", "Vintage", "Grind"};
    return label(l, static_cast<std::uint8_t>(a));
}

std::string BriskBassParams::detail() const {
    static constexpr std::string_view dot = " \u00B7 ";
    std::string s(technique_label(technique));
    s += dot;
    s += strings_label(strings);
    s += dot;
    s += amp_label(amp);
    return s;
}

// A sound names just the fields that differ from the default record, so changing a default in the
// struct also changes the factory sounds that do not set that field.
std::vector<Preset> presets() {
    using enum Technique;
    using enum Strings;
    using enum AmpKind;
    using enum BassCab;
    std::vector<Preset> t;
    t.reserve(10);
    // The name serves as both title and "Factory/" key. `Preset` keeps the bare pointer, so pass a
    // string literal or something else that outlives the list.
    auto add = [&](const char* name, auto&& edit) {
        BriskBassParams p;
        p.patch = std::string("Factory/") + name;
        edit(p);
        t.push_back({name, std::move(p)});
    };
    add("Studio Finger", [](BriskBassParams&) {});
    add("Motown Flats", [](BriskBassParams& p) {
        p.strings = Flat, p.sustain = 0.4f, p.pluck_pos = 0.65f, p.pickup = 0.0f, p.tone = 0.35f, p.mute = 0.2f,
        p.buzz = 0.1f, p.amp = Vintage, p.cab = OneFifteen, p.drive = 0.3f, p.blend = 0.55f, p.comp = 0.3f;
    });
    add("Jazz Bridge", [](BriskBassParams& p) {
        p.bright = 0.65f, p.pluck_pos = 0.2f, p.pickup = 0.85f, p.tone = 0.85f, p.amp = Di, p.blend = 0.0f,
        p.comp = 0.5f;
    });
    add("Rock Pick", [](BriskBassParams& p) {
        p.technique = Pick, p.bright = 0.7f, p.attack = 0.7f, p.pickup = 0.45f, p.buzz = 0.35f, p.drive = 0.5f,
        p.mid = 0.65f, p.blend = 0.6f, p.comp = 0.45f;
    });
    // With legato off, a new note on a held string is plucked again instead of gliding there.
    add("Slap Funk", [](BriskBassParams& p) {
        p.technique = Slap, p.bright = 0.85f, p.attack = 0.75f, p.pickup = 0.6f, p.tone = 1.0f, p.buzz = 0.55f,
        p.tension = 0.6f, p.legato = false, p.amp = Di, p.mid = 0.4f, p.treble = 0.65f, p.comp = 0.6f;
    });
    // On a fretless set the 140 ms is one continuous slide, 6720 samples at 48000 Hz.
    add("Fretless Mwah", [](BriskBassParams& p) {
        p.strings = Fretless, p.sustain = 0.7f, p.bright = 0.6f, p.pluck_pos = 0.3f, p.pickup = 0.8f, p.tone = 0.75f,
        p.buzz = 0.15f, p.slide_ms = 140.0f, p.amp = Di, p.comp = 0.45f;
    });
    add("Grind", [](BriskBassParams& p) {
        p.technique = Pick, p.bright = 0.75f, p.pickup = 0.55f, p.amp = Grind, p.drive = 0.65f, p.mid = 0.6f,
        p.treble = 0.6f, p.blend = 0.55f, p.comp = 0.5f;
    });
    // Mute 0.75 leaves 1 - 0.93 * 0.75 = 0.30 of the decay time.
    add("Palm Muted Pick", [](BriskBassParams& p) {
        p.technique = Pick, p.attack = 0.6f, p.pickup = 0.4f, p.mute = 0.75f, p.legato = false, p.drive = 0.35f,
        p.blend = 0.5f;
    });
    // `five` opens string 0 to the note search, which lowers the lowest playable note from 28 to
    // 23.
    add("Five-String Modern", [](BriskBassParams& p) {
        p.five = true, p.sustain = 0.65f, p.bright = 0.7f, p.pickup = 0.6f, p.tone = 0.9f, p.amp = Di, p.comp = 0.55f;
    });
    add("Dub", [](BriskBassParams& p) {
        p.strings = Flat, p.sustain = 0.6f, p.pluck_pos = 0.85f, p.attack = 0.25f, p.pickup = 0.0f, p.tone = 0.15f,
        p.amp = Vintage, p.cab = OneFifteen, p.drive = 0.2f, p.bass = 0.75f, p.treble = 0.3f, p.blend = 0.6f;
    });
    return t;
}

// Moving out of the temporary list is fine, since it lives until the end of the return expression.
// The whole list is built for one record, so this is not for the audio thread.
BriskBassParams first() { return std::move(presets().front().params); }

// Fret and level share one word so that a reader can never pair a new fret with an old level. Fret
// 3 at level 0.5 gives 0x000000033F000000. A fret of 0 or more leaves the top bit clear, so no
// real value can equal `silent_word`.
std::uint64_t pack_shown(std::int32_t fret, float level) {
    if (fret < 0) return silent_word;
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(fret)) << 32) | std::bit_cast<std::uint32_t>(level);
}

Shown unpack_shown(std::uint64_t w) {
    if (w == silent_word) return {};
    return {static_cast<std::int32_t>(w >> 32), std::bit_cast<float>(static_cast<std::uint32_t>(w))};
}

// Relaxed loads are enough because a word carries all its data itself. The strings are loaded one
// after another, so two of them may come from different blocks.
std::array<Shown, 5> shown() {
    std::array<Shown, 5> out;
    for (std::size_t i = 0; i < 5; ++i) out[i] = unpack_shown(SHOWN[i].load(std::memory_order_relaxed));
    return out;
}

}  // namespace briskbass
