/*
 * Turns the guitar's settings into JSON and back, gives their enum values readable labels, builds
 * the factory sounds, and packs what each of the six strings is showing into one 64-bit word. The
 * JSON functions all work on the same BriskGuitarParams record, whose fields are listed once in
 * describe with their names and defaults. Factory sounds start from a default record and change
 * only some of its fields, so they depend on the defaults set in the header. The one piece of
 * mutable shared state is the SHOWN array: pack_shown and unpack_shown define its word layout, and
 * shown() takes a snapshot of it.
 */
#include "instruments/brisk_strings/guitar_params.hpp"

#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "instruments/common/record_text.hpp"
#include "json/codec.hpp"

// These specialisations tie each enum type to a type name and a list of value names for the JSON
// codec. The list is held by reference, so the arrays declared with the enums stay the single
// source. They must come before any code that makes the compiler instantiate EnumNames for the
// same enum, since a specialisation declared after that is ill-formed.
template <>
struct json::EnumNames<briskguitar::Body> {
    static constexpr const char* name = "Body";
    static constexpr const auto& values = briskguitar::body_names;
};
template <>
struct json::EnumNames<briskguitar::Pickup> {
    static constexpr const char* name = "Pickup";
    static constexpr const auto& values = briskguitar::pickup_names;
};
template <>
struct json::EnumNames<briskguitar::Hand> {
    static constexpr const char* name = "Hand";
    static constexpr const auto& values = briskguitar::hand_names;
};
template <>
struct json::EnumNames<briskguitar::StrumDir> {
    static constexpr const char* name = "StrumDir";
    static constexpr const auto& values = briskguitar::strum_dir_names;
};
template <>
struct json::EnumNames<briskguitar::AmpKind> {
    static constexpr const char* name = "AmpKind";
    static constexpr const auto& values = briskguitar::amp_kind_names;
};
template <>
struct json::EnumNames<briskguitar::GuitarCab> {
    static constexpr const char* name = "GuitarCab";
    static constexpr const auto& values = briskguitar::cab_names;
};

namespace briskguitar {

// One word per string, atomic so that a reader gets fret, harmonic flag and level from the same
// store and never a mix of two. All six initialisers are written out because a shorter list would
// value-initialise the remaining elements rather than give them silent_word.
std::array<std::atomic<std::uint64_t>, 6> SHOWN{silent_word, silent_word, silent_word,
                                                silent_word, silent_word, silent_word};

// Walks the record's fields for a visitor, passing a name, the field itself and its default. S may
// be const or not, so the same list can serve a visitor that reads the fields and one that assigns
// to them. A new setting needs a line here, or visitors never see it. The quoted name is
// independent of the C++ member, so renaming the member leaves it unchanged.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, BriskGuitarParams>
void describe(V& v, S& s) {
    // Built on the first call of each instantiation and kept afterwards, so the references to its
    // fields handed to the visitor stay valid and no default record is rebuilt per call.
    static const BriskGuitarParams d{};
    v.def("patch", s.patch, d.patch);
    v.def("body", s.body, d.body);
    v.def("pickup", s.pickup, d.pickup);
    v.def("tone", s.tone, d.tone);
    v.def("pu_volume", s.pu_volume, d.pu_volume);
    v.def("hand", s.hand, d.hand);
    v.def("attack", s.attack, d.attack);
    v.def("pick_pos", s.pick_pos, d.pick_pos);
    v.def("palm_mute", s.palm_mute, d.palm_mute);
    v.def("humanize", s.humanize, d.humanize);
    v.def("strum", s.strum, d.strum);
    v.def("strum_ms", s.strum_ms, d.strum_ms);
    v.def("strum_dir", s.strum_dir, d.strum_dir);
    v.def("legato", s.legato, d.legato);
    v.def("slide_ms", s.slide_ms, d.slide_ms);
    v.def("let_ring", s.let_ring, d.let_ring);
    v.def("harmonics", s.harmonics, d.harmonics);
    v.def("sustain", s.sustain, d.sustain);
    v.def("bright", s.bright, d.bright);
    v.def("noise", s.noise, d.noise);
    v.def("vibrato", s.vibrato, d.vibrato);
    v.def("feedback", s.feedback, d.feedback);
    v.def("comp_on", s.comp_on, d.comp_on);
    v.def("comp", s.comp, d.comp);
    v.def("od_on", s.od_on, d.od_on);
    v.def("drive", s.drive, d.drive);
    v.def("od_tone", s.od_tone, d.od_tone);
    v.def("chorus_on", s.chorus_on, d.chorus_on);
    v.def("chorus", s.chorus, d.chorus);
    v.def("chorus_rate", s.chorus_rate, d.chorus_rate);
    v.def("trem_on", s.trem_on, d.trem_on);
    v.def("trem", s.trem, d.trem);
    v.def("trem_rate", s.trem_rate, d.trem_rate);
    v.def("delay_on", s.delay_on, d.delay_on);
    v.def("delay_mix", s.delay_mix, d.delay_mix);
    v.def("delay_ms", s.delay_ms, d.delay_ms);
    v.def("delay_fb", s.delay_fb, d.delay_fb);
    v.def("verb_on", s.verb_on, d.verb_on);
    v.def("verb", s.verb, d.verb);
    v.def("verb_decay", s.verb_decay, d.verb_decay);
    v.def("amp", s.amp, d.amp);
    v.def("cab", s.cab, d.cab);
    v.def("gain", s.gain, d.gain);
    v.def("bass", s.bass, d.bass);
    v.def("mid", s.mid, d.mid);
    v.def("treble", s.treble, d.treble);
    v.def("presence", s.presence, d.presence);
    v.def("master", s.master, d.master);
    v.def("mic", s.mic, d.mic);
    v.def("amp_bright", s.amp_bright, d.amp_bright);
    v.def("wide", s.wide, d.wide);
    v.def("volume_db", s.volume_db, d.volume_db);
}

// Makes the same write_record call as json_write, so the member and free forms give the same
// output.
void BriskGuitarParams::serialize(json::Out& o) const { json::write_record(o, *this); }

void json_write(json::Out& o, const BriskGuitarParams& v) { json::write_record(o, v); }

void json_read(json::In& in, BriskGuitarParams& v) { record_text::read_fresh(in, v); }

// Value-returning form of json_read: it begins with a default-constructed record and adds no
// checks of its own to the reading.
BriskGuitarParams read_params(json::In& in) {
    BriskGuitarParams p;
    json_read(in, p);
    return p;
}

std::string to_json(const BriskGuitarParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string parse_params(std::string_view text, BriskGuitarParams& out) { return record_text::parse(text, out); }

using record_text::label;

// The array follows the numeric order of Body, since the enumerator's value is passed as the
// index: Humbucker, value 1, gives "Humbucker". Reordering or inserting an enumerator means
// changing this array too. The codec uses body_names instead, so rewording a label here does not
// touch stored names.
std::string_view body_label(Body b) {
    static constexpr std::array<const char*, 4> l{"Single coil", "Humbucker", "Semi-hollow", "Jazz box"};
    return label(l, static_cast<std::uint8_t>(b));
}
// Positions run from neck to bridge with the blends in between, except that the neck and bridge
// pair comes last. As with body_label, the order must match the enum.
std::string_view pickup_label(Pickup p) {
    static constexpr std::array<const char*, 6> l{"Neck", "N+M", "Mid", "M+B", "Bridge", "N+B"};
    return label(l, static_cast<std::uint8_t>(p));
}
std::string_view amp_label(AmpKind a) {
    static constexpr std::array<const char*, 5> l{"DI", "Clean", "Crunch", "Lead", "High gain"};
    return label(l, static_cast<std::uint8_t>(a));
}

// Body, pickup and amp are always listed; the flags follow in a fixed order and only when on. A
// humbucker on the bridge pickup through the high gain amp with strum on gives "Humbucker · Bridge
// · High gain · Strum".
std::string BriskGuitarParams::detail() const {
    static constexpr std::string_view dot = " \u00B7 ";
    std::string s(body_label(body));
    s += dot;
    s += pickup_label(pickup);
    s += dot;
    s += amp_label(amp);
    // The parentheses are required: += groups from the right, so without them the code would try
    // to append to the constant dot.
    if (od_on) (s += dot) += "Drive";
    if (strum) (s += dot) += "Strum";
    if (harmonics) (s += dot) += "Harmonics";
    return s;
}

// ------------------------------------------------------------- factory sounds

std::vector<Preset> presets() {
    using enum Body;
    using enum Pickup;
    using enum AmpKind;
    using enum GuitarCab;
    // A new table is built on each call and belongs to the caller, so editing it cannot change
    // what a later call returns.
    std::vector<Preset> t;
    // Matches the 29 add calls below. It only avoids reallocation; a table that outgrows it still
    // works.
    t.reserve(29);
    // Each sound starts from a fresh default record, so nothing carries over from the one before.
    // An edit states only what it sets, which means that changing a default in BriskGuitarParams
    // also changes every sound that leaves that field alone. The patch name is set before the edit
    // runs, so an edit that assigned patch would override it.
    auto add = [&](const char* name, const char* cat, auto&& edit) {
        BriskGuitarParams p;
        p.patch = std::string("Factory/") + name;
        edit(p);
        t.push_back({name, cat, std::move(p)});
    };
    // Clean
    add("Glassy Single Coil", "Clean", [](BriskGuitarParams& p) {
        // The assignments are joined by comma operators into one statement and run from left to
        // right.
        p.pickup = NeckMid, p.bright = 0.7f, p.comp_on = true, p.comp = 0.35f, p.verb = 0.22f;
    });
    add("Quack Positions", "Clean", [](BriskGuitarParams& p) {
        p.tone = 0.85f, p.pick_pos = 0.25f, p.comp_on = true, p.comp = 0.45f, p.verb = 0.18f, p.treble = 0.62f;
    });
    add("Clean Humbucker Neck", "Clean", [](BriskGuitarParams& p) {
        p.body = Humbucker, p.pickup = Neck, p.tone = 0.6f, p.pick_pos = 0.5f, p.bright = 0.5f, p.verb = 0.25f,
        p.cab = Open2x12;
    });
    add("Country Twang", "Clean", [](BriskGuitarParams& p) {
        // Delay time and feedback are set here but delay_mix is not, so the mix of this sound
        // follows the record's default.
        p.pickup = Bridge, p.tone = 0.95f, p.attack = 0.7f, p.pick_pos = 0.15f, p.slide_ms = 50.0f, p.bright = 0.8f,
        p.comp_on = true, p.comp = 0.6f, p.delay_on = true, p.delay_ms = 115.0f, p.delay_fb = 0.1f, p.verb = 0.12f,
        p.treble = 0.65f;
    });
    add("Surf Spring", "Clean", [](BriskGuitarParams& p) {
        p.pickup = Bridge, p.attack = 0.65f, p.bright = 0.75f, p.trem_on = true, p.trem = 0.35f, p.trem_rate = 6.0f,
        p.verb = 0.65f, p.verb_decay = 0.55f, p.cab = Open2x12, p.treble = 0.62f;
    });
    add("Chime Clean", "Clean", [](BriskGuitarParams& p) {
        p.pickup = NeckMid, p.chorus_on = true, p.chorus = 0.25f, p.amp = Crunch, p.cab = Open2x12, p.gain = 0.12f,
        p.amp_bright = true, p.wide = true;
    });
    // Crunch
    add("Crunch Rhythm", "Crunch", [](BriskGuitarParams& p) {
        p.body = Humbucker, p.pickup = Bridge, p.strum = true, p.strum_ms = 22.0f, p.verb = 0.12f, p.amp = Crunch,
        p.cab = Closed4x12, p.gain = 0.55f, p.mid = 0.6f, p.wide = true;
    });
    add("Bluesy Breakup", "Crunch", [](BriskGuitarParams& p) {
        p.pickup = Neck, p.tone = 0.65f, p.vibrato = 0.5f, p.verb = 0.22f, p.amp = Crunch, p.cab = Open2x12,
        p.gain = 0.4f;
    });
    add("Edge of Breakup", "Crunch", [](BriskGuitarParams& p) {
        p.body = SemiHollow, p.pickup = NeckBridge, p.attack = 0.6f, p.amp = Crunch, p.gain = 0.28f;
    });
    add("Classic Rock Chords", "Crunch", [](BriskGuitarParams& p) {
        p.body = Humbucker, p.pickup = Bridge, p.strum = true, p.strum_ms = 28.0f, p.verb = 0.1f, p.amp = Crunch,
        p.cab = Closed4x12, p.gain = 0.72f, p.mid = 0.65f, p.presence = 0.6f, p.wide = true;
    });
    add("Overdriven Combo", "Crunch", [](BriskGuitarParams& p) {
        // Body, pickup and amp are left alone, so this sound takes all three from the defaults.
        p.od_on = true, p.drive = 0.55f, p.od_tone = 0.55f, p.verb = 0.18f, p.cab = Open2x12, p.gain = 0.45f;
    });
    // Lead
    add("Lead Stack", "Lead", [](BriskGuitarParams& p) {
        // Lead here is the AmpKind enumerator; the category of the same name is just a string for
        // grouping. The two need not agree: Shred Legato is in the "Lead" category but uses
        // HighGain.
        p.body = Humbucker, p.pickup = Bridge, p.sustain = 0.75f, p.vibrato = 0.45f, p.feedback = 0.35f,
        p.delay_on = true, p.delay_mix = 0.22f, p.delay_ms = 420.0f, p.delay_fb = 0.32f, p.verb = 0.15f,
        p.amp = Lead, p.cab = Closed4x12, p.gain = 0.7f, p.mid = 0.62f;
    });
    add("Singing Neck Lead", "Lead", [](BriskGuitarParams& p) {
        p.body = Humbucker, p.pickup = Neck, p.tone = 0.6f, p.sustain = 0.85f, p.vibrato = 0.6f, p.feedback = 0.25f,
        p.od_on = true, p.drive = 0.3f, p.delay_on = true, p.delay_mix = 0.2f, p.amp = Lead, p.cab = Closed4x12,
        p.gain = 0.65f;
    });
    add("Screaming Feedback", "Lead", [](BriskGuitarParams& p) {
        p.body = SemiHollow, p.pickup = Bridge, p.sustain = 0.9f, p.vibrato = 0.5f, p.feedback = 0.9f, p.verb = 0.18f,
        p.amp = Lead, p.cab = Closed4x12, p.gain = 0.85f, p.master = 0.75f;
    });
    add("Shred Legato", "Lead", [](BriskGuitarParams& p) {
        p.body = Humbucker, p.pickup = Bridge, p.slide_ms = 45.0f, p.noise = 0.15f, p.delay_on = true,
        p.delay_mix = 0.18f, p.delay_ms = 360.0f, p.verb = 0.12f, p.amp = HighGain, p.cab = Closed4x12, p.gain = 0.6f;
    });
    add("Fuzz Lead", "Lead", [](BriskGuitarParams& p) {
        p.pickup = Neck, p.sustain = 0.8f, p.feedback = 0.2f, p.od_on = true, p.drive = 0.95f, p.od_tone = 0.4f,
        p.verb = 0.15f, p.amp = Crunch, p.cab = Open2x12, p.gain = 0.6f;
    });
    // Rhythm
    add("High Gain Chug", "Rhythm", [](BriskGuitarParams& p) {
        p.body = Humbucker, p.pickup = Bridge, p.attack = 0.75f, p.palm_mute = 0.55f, p.legato = false,
        p.verb = 0.05f, p.amp = HighGain, p.cab = Closed4x12, p.gain = 0.7f, p.bass = 0.6f, p.mid = 0.45f,
        p.wide = true;
    });
    add("Palm Mute Punk", "Rhythm", [](BriskGuitarParams& p) {
        // StrumDir and Hand are not among the using enum declarations at the top, so their
        // enumerators must be qualified.
        p.body = Humbucker, p.pickup = Bridge, p.attack = 0.8f, p.palm_mute = 0.4f, p.strum = true, p.strum_ms = 18.0f,
        p.strum_dir = StrumDir::Down, p.legato = false, p.verb = 0.05f, p.amp = Crunch, p.cab = Closed4x12,
        p.gain = 0.85f, p.wide = true;
    });
    add("Open Chord Strum", "Rhythm", [](BriskGuitarParams& p) {
        p.pickup = NeckMid, p.strum = true, p.strum_ms = 55.0f, p.let_ring = true, p.comp_on = true,
        p.chorus_on = true, p.chorus = 0.15f, p.verb = 0.25f, p.cab = Open2x12, p.wide = true;
    });
    // Jazz
    add("Jazz Box Clean", "Jazz", [](BriskGuitarParams& p) {
        p.body = JazzBox, p.pickup = Neck, p.tone = 0.35f, p.hand = Hand::Fingers, p.pick_pos = 0.6f,
        p.sustain = 0.4f, p.bright = 0.25f, p.verb = 0.18f, p.bass = 0.6f, p.treble = 0.4f;
    });
    add("Smoky Archtop", "Jazz", [](BriskGuitarParams& p) {
        p.body = JazzBox, p.pickup = Neck, p.tone = 0.25f, p.attack = 0.35f, p.strum = true, p.strum_ms = 70.0f,
        p.strum_dir = StrumDir::Down, p.sustain = 0.45f, p.bright = 0.2f, p.verb = 0.3f, p.verb_decay = 0.55f,
        p.treble = 0.35f;
    });
    add("Semi Hollow Warm", "Jazz", [](BriskGuitarParams& p) {
        p.body = SemiHollow, p.pickup = Neck, p.tone = 0.5f, p.hand = Hand::Hybrid, p.bright = 0.4f, p.verb = 0.22f,
        p.cab = Open2x12;
    });
    // Funk
    add("Funk Scratch", "Funk", [](BriskGuitarParams& p) {
        p.pickup = NeckMid, p.attack = 0.7f, p.palm_mute = 0.25f, p.strum = true, p.strum_ms = 14.0f,
        p.legato = false, p.sustain = 0.25f, p.comp_on = true, p.comp = 0.55f, p.verb = 0.08f, p.cab = Open2x12,
        p.treble = 0.62f;
    });
    add("Disco Strum", "Funk", [](BriskGuitarParams& p) {
        p.strum = true, p.strum_ms = 20.0f, p.legato = false, p.sustain = 0.35f, p.comp_on = true, p.comp = 0.6f,
        p.chorus_on = true, p.chorus = 0.2f, p.verb = 0.12f;
    });
    add("Chicken Picking", "Funk", [](BriskGuitarParams& p) {
        p.pickup = Bridge, p.hand = Hand::Hybrid, p.attack = 0.85f, p.palm_mute = 0.15f, p.legato = false,
        p.bright = 0.8f, p.comp_on = true, p.comp = 0.65f, p.delay_on = true, p.delay_mix = 0.2f,
        p.delay_ms = 95.0f, p.delay_fb = 0.05f, p.verb = 0.08f;
    });
    // Ambient
    add("Ambient Swells", "Ambient", [](BriskGuitarParams& p) {
        // Switches the chorus on without setting its depth or rate, so both come from the
        // defaults.
        p.body = SemiHollow, p.pickup = Neck, p.tone = 0.55f, p.hand = Hand::Fingers, p.attack = 0.15f,
        p.let_ring = true, p.sustain = 0.8f, p.chorus_on = true, p.delay_on = true, p.delay_mix = 0.45f,
        p.delay_ms = 520.0f, p.delay_fb = 0.6f, p.verb = 0.6f, p.verb_decay = 0.8f, p.wide = true;
    });
    add("Harmonic Chimes", "Ambient", [](BriskGuitarParams& p) {
        p.pickup = NeckMid, p.let_ring = true, p.harmonics = true, p.sustain = 0.8f, p.delay_on = true,
        p.delay_mix = 0.35f, p.delay_ms = 450.0f, p.delay_fb = 0.45f, p.verb = 0.5f, p.verb_decay = 0.75f;
    });
    add("Chorus Dream", "Ambient", [](BriskGuitarParams& p) {
        p.pickup = NeckMid, p.strum = true, p.strum_ms = 80.0f, p.let_ring = true, p.comp_on = true,
        p.chorus_on = true, p.chorus = 0.7f, p.chorus_rate = 0.6f, p.delay_on = true, p.delay_mix = 0.3f,
        p.delay_ms = 400.0f, p.delay_fb = 0.4f, p.verb = 0.35f, p.wide = true;
    });
    add("Tremolo Dusk", "Ambient", [](BriskGuitarParams& p) {
        p.body = SemiHollow, p.pickup = Neck, p.tone = 0.6f, p.let_ring = true, p.trem_on = true, p.trem = 0.6f,
        p.trem_rate = 3.6f, p.verb = 0.45f, p.verb_decay = 0.65f;
    });
    return t;
}

// Returns the settings of whichever sound is added first, currently "Glassy Single Coil", so
// reordering the table changes the result. The temporary table lives until the end of the full
// expression, so its front record can be moved out before it is destroyed. The whole table is
// built for this one record, which makes repeated calls wasteful.
BriskGuitarParams first() { return std::move(presets().front().params); }

// ------------------------------------------------------------- string display

std::uint64_t pack_shown(std::int32_t fret, bool harmonic, float level) {
    // Any negative fret means the string shows nothing; the harmonic flag and level are then
    // dropped.
    if (fret < 0) return silent_word;
    // Keeps the fret to 31 bits, so that after the shift it fills bits 32 to 62 and leaves bit 63
    // to the harmonic flag.
    const std::uint64_t f = static_cast<std::uint64_t>(fret) & 0x7FFFFFFFu;
    // The low half holds the exact bits of the float, so the level survives the round trip without
    // rounding. The flag is widened to 64 bits before its shift, as shifting a plain int by 63
    // would be undefined. Fret 5 as a harmonic at level 0.5 gives 0x800000053F000000.
    return (f << 32) | (std::uint64_t{harmonic} << 63) | std::bit_cast<std::uint32_t>(level);
}

Shown unpack_shown(std::uint64_t w) {
    // Must be tested before decoding, because silent_word is a marker and its bits are not to be
    // read as a fret and level.
    if (w == silent_word) return {};
    // The shift leaves the harmonic flag at bit 31, and the mask removes it so that it cannot end
    // up in the fret. For 0x800000053F000000 the shift gives 0x80000005 and the mask gives 5; the
    // cast to 32 bits keeps 0x3F000000, which is 0.5.
    return {static_cast<std::int32_t>((w >> 32) & 0x7FFFFFFFu), (w >> 63) != 0,
            std::bit_cast<float>(static_cast<std::uint32_t>(w))};
}

// Snapshot for display, one entry per string in the order of SHOWN.
std::array<Shown, 6> shown() {
    std::array<Shown, 6> out;
    // Each string is consistent in itself, but the six loads are separate, so a snapshot may
    // combine strings from slightly different moments. Relaxed order suffices because each word
    // carries everything needed to decode it; it gives no ordering for other data.
    for (std::size_t i = 0; i < 6; ++i) out[i] = unpack_shown(SHOWN[i].load(std::memory_order_relaxed));
    return out;
}

}  // namespace briskguitar
