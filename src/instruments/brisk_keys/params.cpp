/*
 * Gives the keyboard's parameter record its JSON form, its one-line summary and its factory
 * sounds. A single field list, `describe`, serves reading and writing, so the two directions
 * cannot drift apart. Reading fills a fresh default record and replaces the caller's only once
 * that has succeeded. The factory sounds are a table of differences from the same defaults,
 * applied through small field tags, so a change to a default in the header also changes each
 * factory sound that does not override it.
 */
#include "instruments/brisk_keys/params.hpp"
#include "instruments/common/record_text.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

// Ties the enum to its written names for the JSON codec. The specialization has to stand before
// anything that reads or writes a Model, because the language forbids specializing a template
// after its first implicit use.
template <>
struct json::EnumNames<briskkeys::Model> {
    static constexpr const char* name = "Model";
    // A reference to the header's array, so the names are kept in one place. Their order must
    // match the enumerators.
    static constexpr const auto& values = briskkeys::model_names;
};

namespace briskkeys {

namespace {
// Indexed by the enumerator's value, so a new model needs its text at the same position here as in
// the enum. These are for display; the JSON uses `model_names`, where "Tine EP" is plain "Tine".
constexpr std::array<const char*, model_count> display_names{"Grand", "Upright", "Tine EP", "Reed EP",
                                                             "Clav",  "Celesta", "Toy"};
}  // namespace

// A value past the end is pulled back to the last entry: 9 becomes min(9, 6) = 6 and shows "Toy",
// so the array is not read out of bounds.
std::string_view display_name(Model m) {
    const auto i = static_cast<std::size_t>(m);
    return display_names[std::min(i, model_count - 1)];
}

// One body for both directions: S is the const record when writing and the mutable one when
// reading, which is why the constraint strips const before comparing. The order of the 27 calls is
// the field order that the array form relies on, so moving a line or inserting one in the middle
// changes what stored arrays mean.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, BriskKeysParams>
void describe(V& v, S& s) {
    // Built once per instantiation and kept, since the record holds a std::string and would
    // otherwise be constructed on each call. Taking the defaults from a default-constructed record
    // keeps them equal to the header's initialisers.
    static const BriskKeysParams d{};
    v.def("patch", s.patch, d.patch);
    v.def("model", s.model, d.model);
    v.def("hardness", s.hardness, d.hardness);
    v.def("dynamics", s.dynamics, d.dynamics);
    v.def("strike", s.strike, d.strike);
    v.def("mechanics", s.mechanics, d.mechanics);
    v.def("decay", s.decay, d.decay);
    v.def("detune", s.detune, d.detune);
    v.def("stiffness", s.stiffness, d.stiffness);
    v.def("damper", s.damper, d.damper);
    v.def("resonance", s.resonance, d.resonance);
    v.def("stretch", s.stretch, d.stretch);
    v.def("bell", s.bell, d.bell);
    v.def("pickup", s.pickup, d.pickup);
    v.def("bark", s.bark, d.bark);
    v.def("body", s.body, d.body);
    v.def("lid", s.lid, d.lid);
    v.def("tone", s.tone, d.tone);
    v.def("width", s.width, d.width);
    v.def("trem", s.trem, d.trem);
    v.def("trem_rate", s.trem_rate, d.trem_rate);
    v.def("autopan", s.autopan, d.autopan);
    v.def("chorus", s.chorus, d.chorus);
    v.def("phaser", s.phaser, d.phaser);
    v.def("room", s.room, d.room);
    v.def("size", s.size, d.size);
    v.def("volume_db", s.volume_db, d.volume_db);
}

void BriskKeysParams::serialize(json::Out& o) const { json::write_record(o, *this); }

void json_write(json::Out& o, const BriskKeysParams& v) { json::write_record(o, v); }

void json_read(json::In& in, BriskKeysParams& v) {
    // Into a fresh record of the defaults, so that a null real stays at its
    // default and a failed read leaves `v` as it was.
    BriskKeysParams fresh;
    json::read_record(in, fresh);
    v = std::move(fresh);
}

// An error thrown by the reader passes straight through, and the half-built local record goes with
// it.
BriskKeysParams read_params(json::In& in) {
    BriskKeysParams p;
    json_read(in, p);
    return p;
}

std::string to_json(const BriskKeysParams& v, bool pretty) { return record_text::to_json(v, pretty); }

std::string parse_params(std::string_view text, BriskKeysParams& out) { return record_text::parse(text, out); }

// Effects count as in use above 0.02, and the comparison is strict, so exactly 0.02f stays out, as
// does a NaN. The default record has only its room above that and reads "Grand · Room 18%".
// Tremolo and auto-pan share the one `trem` depth, so `autopan` merely picks the word.
std::string BriskKeysParams::detail() const {
    std::string s(display_name(model));
    auto word = [&](std::string_view w) {
        s += " \u00B7 ";
        s += w;
    };
    if (trem > 0.02f) word(autopan ? "Auto-pan" : "Tremolo");
    if (chorus > 0.02f) word("Chorus");
    if (phaser > 0.02f) word("Phaser");
    if (room > 0.02f) {
        // Rounded to nearest, an exact half to the even neighbour.
        const float pct = std::nearbyint(room * 100.0f);
        // The cast to an integer drops the decimals that std::to_string would print for a float
        // ("18.000000"). A room of 0.125 is 12.5 percent and shows as 12, the even neighbour.
        word("Room " + std::to_string(static_cast<long long>(pct)) + "%");
    }
    return s;
}

// ------------------------------------------------------------- factory sounds

namespace {

// A field of the record by name, for the table of differences below.
enum F : std::uint8_t {
    // `stretch` and `volume_db` have no tag, so a table row cannot change them and every factory
    // sound keeps their defaults. A new tag also needs its case in `at`.
    Hard, Dyn, Strk, Mech, Dec, Det, Stif, Damp, Res, Bell, Pick, Bark, Body, Lid, Tone, Wid, Trem, Rate, Cho,
    Pha, Room, Size
};

// Hands back a reference into `p`, so assigning to the result edits the record; it is valid as
// long as `p` is. The switch has no default label, which lets a compiler warn when a tag lacks its
// case.
float& at(BriskKeysParams& p, F f) {
    switch (f) {
        case Hard: return p.hardness;
        case Dyn: return p.dynamics;
        case Strk: return p.strike;
        case Mech: return p.mechanics;
        case Dec: return p.decay;
        case Det: return p.detune;
        case Stif: return p.stiffness;
        case Damp: return p.damper;
        case Res: return p.resonance;
        case Bell: return p.bell;
        case Pick: return p.pickup;
        case Bark: return p.bark;
        case Body: return p.body;
        case Lid: return p.lid;
        case Tone: return p.tone;
        case Wid: return p.width;
        case Trem: return p.trem;
        case Rate: return p.trem_rate;
        case Cho: return p.chorus;
        case Pha: return p.phaser;
        case Room: return p.room;
        case Size: return p.size;
    }
    // Reached only with a value outside the enumerators; it gives the function something to return
    // on that path.
    return p.hardness;
}

struct Change {
    F field;
    float value;
};

// The initializer_list does not own its elements: it points at an array whose lifetime is tied to
// the Row object it was written into. Rows must therefore be used where they are declared; a copy
// that outlived the table would point at dead storage.
struct Row {
    const char* name;
    const char* category;
    Model model;
    std::initializer_list<Change> changes;
};

}  // namespace

// Builds each sound from a default record, then the row's model, then its listed changes. Nothing
// is cached, so every call allocates the whole list again and the caller owns the result.
std::vector<Preset> presets() {
    using M = Model;
    // Each row names only what differs from the defaults; the empty list of "Concert Grand" means
    // the defaults as they are. That row must stay first because `first` returns the front
    // element. The category texts are matched by the list in sounds.cpp, where "Bells" gathers
    // both Celesta and Toy, so a new category belongs in both places.
    const Row rows[] = {
        {"Concert Grand", "Grand", M::Grand, {}},
        {"Bright Grand", "Grand", M::Grand, {{Hard, 0.72f}, {Strk, 0.3f}, {Lid, 1}, {Tone, 0.62f}, {Room, 0.14f}}},
        {"Soft Felt Grand", "Grand", M::Grand,
         {{Hard, 0.15f}, {Dyn, 0.8f}, {Mech, 0.5f}, {Lid, 0.45f}, {Tone, 0.42f}, {Room, 0.3f}}},
        {"Ballad Grand", "Grand", M::Grand,
         {{Hard, 0.38f}, {Dec, 0.7f}, {Res, 0.55f}, {Tone, 0.46f}, {Room, 0.38f}, {Size, 0.65f}}},
        {"Rock Grand", "Grand", M::Grand,
         {{Hard, 0.88f}, {Dyn, 0.45f}, {Strk, 0.22f}, {Body, 0.4f}, {Lid, 1}, {Tone, 0.68f}, {Room, 0.08f}}},
        {"Jazz Club Grand", "Grand", M::Grand,
         {{Hard, 0.45f}, {Mech, 0.45f}, {Dec, 0.45f}, {Lid, 0.62f}, {Tone, 0.48f}, {Room, 0.24f}, {Size, 0.3f}}},
        {"Pop Stage Grand", "Grand", M::Grand,
         {{Hard, 0.7f}, {Dyn, 0.5f}, {Tone, 0.64f}, {Wid, 0.8f}, {Cho, 0.12f}, {Room, 0.2f}}},
        {"Ambient Grand", "Grand", M::Grand,
         {{Hard, 0.3f}, {Dec, 0.85f}, {Damp, 0.5f}, {Res, 0.8f}, {Tone, 0.42f}, {Room, 0.75f}, {Size, 0.92f}}},
        {"Parlour Upright", "Upright", M::Upright, {{Lid, 0.55f}, {Wid, 0.4f}, {Room, 0.2f}}},
        {"Honky Tonk", "Upright", M::Upright,
         {{Hard, 0.75f}, {Dec, 0.4f}, {Det, 1}, {Stif, 0.65f}, {Tone, 0.6f}, {Room, 0.12f}}},
        {"Felt Upright", "Upright", M::Upright,
         {{Hard, 0.03f},
          {Dyn, 0.7f},
          {Mech, 0.8f},
          {Dec, 0.45f},
          {Lid, 0.25f},
          {Tone, 0.35f},
          {Wid, 0.35f},
          {Room, 0.28f}}},
        {"Old Upright", "Upright", M::Upright,
         {{Mech, 0.6f}, {Dec, 0.38f}, {Det, 0.6f}, {Stif, 0.6f}, {Tone, 0.4f}, {Room, 0.16f}}},
        {"Tine EP", "Tine EP", M::Tine,
         {{Hard, 0.45f},
          {Mech, 0.2f},
          {Dec, 0.5f},
          {Pick, 0.45f},
          {Bark, 0.35f},
          {Body, 0.4f},
          {Lid, 0.7f},
          {Wid, 0.3f},
          {Room, 0.12f}}},
        {"Tine Bell EP", "Tine EP", M::Tine,
         {{Hard, 0.62f},
          {Mech, 0.15f},
          {Bell, 0.9f},
          {Pick, 0.7f},
          {Bark, 0.2f},
          {Wid, 0.4f},
          {Cho, 0.25f},
          {Room, 0.22f}}},
        {"Tine Tremolo", "Tine EP", M::Tine,
         {{Mech, 0.2f}, {Bell, 0.55f}, {Bark, 0.35f}, {Wid, 0.2f}, {Trem, 0.65f}, {Rate, 4.2f}, {Room, 0.15f}}},
        {"Tine Bark", "Tine EP", M::Tine,
         {{Hard, 0.7f},
          {Dyn, 0.8f},
          {Mech, 0.25f},
          {Bell, 0.4f},
          {Pick, 0.35f},
          {Bark, 0.9f},
          {Tone, 0.55f},
          {Wid, 0.2f},
          {Room, 0.08f}}},
        {"Soft Tine Ballad", "Tine EP", M::Tine,
         {{Hard, 0.3f},
          {Mech, 0.1f},
          {Bell, 0.3f},
          {Pick, 0.3f},
          {Bark, 0.12f},
          {Tone, 0.42f},
          {Wid, 0.5f},
          {Cho, 0.4f},
          {Room, 0.32f},
          {Size, 0.6f}}},
        {"Tine Phaser", "Tine EP", M::Tine,
         {{Mech, 0.2f}, {Bell, 0.55f}, {Bark, 0.4f}, {Wid, 0.3f}, {Pha, 0.7f}, {Room, 0.15f}}},
        {"Reed EP", "Reed EP", M::Reed,
         {{Hard, 0.55f},
          {Mech, 0.25f},
          {Dec, 0.45f},
          {Bell, 0.4f},
          {Bark, 0.4f},
          {Lid, 0.6f},
          {Wid, 0.2f},
          {Room, 0.1f}}},
        {"Reed Growl", "Reed EP", M::Reed,
         {{Hard, 0.75f},
          {Dyn, 0.8f},
          {Mech, 0.3f},
          {Pick, 0.3f},
          {Bark, 0.95f},
          {Tone, 0.58f},
          {Wid, 0.15f},
          {Room, 0.06f}}},
        {"Reed Tremolo", "Reed EP", M::Reed,
         {{Mech, 0.2f}, {Bell, 0.35f}, {Bark, 0.45f}, {Wid, 0.15f}, {Trem, 0.55f}, {Rate, 5.6f}, {Room, 0.14f}}},
        {"Reed Soul", "Reed EP", M::Reed,
         {{Mech, 0.2f},
          {Bell, 0.3f},
          {Pick, 0.65f},
          {Bark, 0.55f},
          {Tone, 0.45f},
          {Wid, 0.3f},
          {Cho, 0.18f},
          {Room, 0.2f}}},
        {"Funk Clav", "Clav", M::Clav,
         {{Hard, 0.8f},
          {Strk, 0.3f},
          {Mech, 0.4f},
          {Dec, 0.4f},
          {Damp, 0.05f},
          {Pick, 0.9f},
          {Body, 0.3f},
          {Tone, 0.6f},
          {Wid, 0.2f},
          {Room, 0.05f}}},
        {"Neck Clav", "Clav", M::Clav,
         {{Hard, 0.65f}, {Dec, 0.45f}, {Damp, 0.08f}, {Pick, 0.1f}, {Body, 0.35f}, {Wid, 0.2f}, {Room, 0.08f}}},
        {"Clav Phaser", "Clav", M::Clav,
         {{Hard, 0.75f}, {Dec, 0.4f}, {Damp, 0.06f}, {Pick, 0.7f}, {Wid, 0.25f}, {Pha, 0.8f}, {Room, 0.1f}}},
        {"Muted Clav", "Clav", M::Clav,
         {{Hard, 0.6f},
          {Mech, 0.5f},
          {Dec, 0.15f},
          {Damp, 0},
          {Pick, 0.6f},
          {Tone, 0.45f},
          {Wid, 0.2f},
          {Room, 0.06f}}},
        {"Celesta", "Bells", M::Celesta,
         {{Hard, 0.45f}, {Mech, 0.15f}, {Damp, 0.35f}, {Bell, 0.45f}, {Wid, 0.5f}, {Room, 0.3f}}},
        {"Glass Celesta", "Bells", M::Celesta,
         {{Hard, 0.7f},
          {Mech, 0.1f},
          {Dec, 0.75f},
          {Damp, 0.6f},
          {Bell, 0.8f},
          {Wid, 0.7f},
          {Cho, 0.2f},
          {Room, 0.5f},
          {Size, 0.75f}}},
        {"Toy Piano", "Bells", M::Toy,
         {{Hard, 0.7f}, {Mech, 0.5f}, {Dec, 0.5f}, {Bell, 0.55f}, {Body, 0.6f}, {Wid, 0.4f}, {Room, 0.15f}}},
        {"Broken Toy", "Bells", M::Toy,
         {{Hard, 0.8f},
          {Mech, 0.7f},
          {Dec, 0.4f},
          {Det, 1},
          {Bell, 0.75f},
          {Body, 0.7f},
          {Tone, 0.6f},
          {Wid, 0.5f},
          {Room, 0.2f}}},
    };
    std::vector<Preset> out;
    out.reserve(std::size(rows));
    for (const Row& r : rows) {
        BriskKeysParams p;
        p.patch = std::string("Factory/") + r.name;
        p.model = r.model;
        // The changes overwrite the defaults one by one. "Reed Tremolo", for instance, ends with
        // trem 0.55, trem_rate 5.6 and everything it does not list untouched. `autopan` is a bool,
        // which the float table cannot hold, so it is set apart below.
        for (const Change& c : r.changes) at(p, c.field) = c.value;
        // Only the reed tremolo moves the level instead of the side.
        if (std::string_view(r.name) == "Reed Tremolo") p.autopan = false;
        // Name and category are pointers to string literals, which live as long as the program, so
        // they may outlast the local table.
        out.push_back({r.name, r.category, std::move(p)});
    }
    return out;
}

// Builds the full list and copies one record out of it; the temporary vector lives until that copy
// is made. The list is never empty, so `front` is valid.
BriskKeysParams first() { return presets().front().params; }

}  // namespace briskkeys
