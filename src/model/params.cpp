/*
 * Gives the settings of instruments and insert effects numeric ids, lists them with names and
 * ranges, and reads or writes single values through those ids. An id carries a row number in its
 * low half and an element index, such as a pad, band or pedal, in the upper half; table_list
 * builds ids from the parameter tables, and resolve turns them back into a Field. Reading then
 * follows the field's path through the JSON settings or, for a synth patch, calls an accessor on
 * the typed struct. Writing goes through accessors alone and leaves the JSON as it is.
 */
#include "model/params.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "fx/insert.hpp"
#include "instruments/instrument.hpp"
#include "instruments/synth_params.hpp"
#include "json/json.hpp"
#include "json/value.hpp"
#include "model/midi.hpp"
#include "model/params_gen.hpp"

namespace params {

namespace {

constexpr std::string_view sep = " · ";

// Entries that are not rows of a table but follow them per pad.
constexpr params_gen::Row mute_row{"Mute", "pads", 0.0f, 1.0f, false, true, "pads[].mute", true};
// make_field stores the address of the row it is given, so this row and the one above must live as
// long as the program, as constants at this level do.
constexpr params_gen::Row send_row{"Send", "pads", params_gen::send_lo, params_gen::send_hi, false, false,
                                   "pads[].sends[].level_db"};

Info entry(std::uint32_t id, std::string name, const params_gen::Row& row) {
    return Info{id, std::move(name), row.lo, row.hi, row.log, row.switch_};
}

std::string note_label(std::uint32_t index) {
    // Byte-sized notes go to midi::note_name; above that the name is worked out here. 300 gives
    // 300 % 12 = 0 and 300 / 12 - 2 = 23, so "C23".
    if (index <= 255) return midi::note_name(static_cast<std::uint8_t>(index));
    static constexpr const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(names[index % 12]) + std::to_string(static_cast<long long>(index / 12) - 2);
}

// Note labels take the index itself as the note, while pads count from 1, so element 0 becomes
// "Pad 1", or "Pad 1 Kick" if it has that name. el may be null, which leaves the name off.
std::string element_label(const params_gen::Table& t, std::string_view coll, std::uint32_t k,
                          const Element* el) {
    switch (t.label) {
        case params_gen::Label::Note: {
            std::string s = note_label(k);
            if (el && !el->name.empty()) s += " " + el->name;
            return s;
        }
        case params_gen::Label::Brisk: {
            std::string s = "Pad " + std::to_string(k + 1);
            if (el && !el->name.empty()) s += " " + el->name;
            return s;
        }
        case params_gen::Label::Coll: break;
    }
    return coll_name(coll, k);
}

// ---------------------------------------------------------------- JSON shapes

const json::Value* member(const json::Value& v, std::string_view key, std::size_t position) {
    if (v.kind == json::Value::Kind::Object) return v.find(key);
    if (v.kind == json::Value::Kind::Array && position < v.items.size()) return &v.items[position];
    return nullptr;
}

// The lookup for objects alone; a record in array form gives null here.
const json::Value* key(const json::Value& v, std::string_view k) {
    return v.kind == json::Value::Kind::Object ? v.find(k) : nullptr;
}

std::uint32_t array_size(const json::Value* v) {
    if (!v || v->kind != json::Value::Kind::Array) return 0;
    // Clamping keeps a huge list from wrapping round to a small count.
    return static_cast<std::uint32_t>(std::min<std::size_t>(v->items.size(), 0xFFFFFFFFu));
}

std::string string_of(const json::Value* v) {
    return v && v->kind == json::Value::Kind::String ? v->text : std::string{};
}

// An enumeration written as "Name" or {"Name": null}.
std::string variant_of(const json::Value* v) {
    if (!v) return {};
    if (v->kind == json::Value::Kind::String) return v->text;
    // The single member's key is the name and its value is not looked at. An object with no member
    // or several gives an empty string.
    if (v->kind == json::Value::Kind::Object && v->members.size() == 1) return v->members.front().first;
    return {};
}

// Settings records are objects; the array form is read by position only
// where the position of the collection is fixed (the drum kit's pads, the
// EQ's bands).
constexpr std::size_t eq_bands_pos = 2;
constexpr std::size_t brisk_pads_pos = 0;

}  // namespace

std::string coll_name(std::string_view coll, std::uint32_t k) {
    // Widening before the + 1 makes the largest 32-bit index come out as 4294967296 instead of
    // wrapping to 0.
    std::string n = std::to_string(static_cast<unsigned long long>(k) + 1);
    if (coll == "pedals") return "Pedal " + n;
    if (coll == "bands") return "Band " + n;
    if (coll == "pads") return "Pad " + n;
    return std::string(coll) + " " + n;
}

Info bypass_info() { return Info{bypass_number, "Bypass", 0.0f, 1.0f, false, true}; }

// The order is prefix rows, rows without a collection, collection rows element by element, then
// mute and sends per element. resolve takes apart the ids made here, so a change to the numbering
// has to be made in both.
std::vector<Info> table_list(const params_gen::Table& t, std::span<const Element> elements) {
    std::vector<Info> out;
    for (std::size_t i = 0; i < t.prefix.size(); ++i)
        out.push_back(entry(params_gen::explicit_base + static_cast<std::uint32_t>(i), std::string(t.prefix[i].name),
                            t.prefix[i]));

    std::vector<std::uint32_t> coll_rows;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto& row = t.rows[r];
        // The number is the row's place among all rows, collection rows included, so inserting or
        // reordering rows changes what existing ids name.
        const auto number = t.base + static_cast<std::uint32_t>(r);
        if (row.coll.empty())
            out.push_back(entry(number, std::string(row.name), row));
        else
            coll_rows.push_back(static_cast<std::uint32_t>(r));
    }

    // A table with a fixed count ignores how many elements were passed in. Otherwise the cap keeps
    // the highest index at max_element.
    const std::uint32_t count =
        t.fixed_elements ? t.fixed_elements
                         : static_cast<std::uint32_t>(std::min<std::size_t>(elements.size(), max_element + 1));
    // Null means that nothing is known about the element. The limited walk below takes such an
    // element as present, whereas the full walk and the extras skip it.
    auto element_at = [&](std::uint32_t k) -> const Element* {
        return t.fixed_elements || k >= elements.size() ? nullptr : &elements[k];
    };

    if (!coll_rows.empty()) {
        if (t.walk_all) {
            // Every pad by index; pads without a sample are left out.
            for (std::uint32_t k = 0; k < count; ++k) {
                const Element* el = element_at(k);
                // Skipping leaves k as the pad's index, so a gap does not shift the ids of the
                // pads after it.
                if (!el || !el->present) continue;
                for (auto r : coll_rows) {
                    const auto& row = t.rows[r];
                    out.push_back(entry(make_id(t.base + r, k),
                                        element_label(t, row.coll, k, el) + std::string(sep) + std::string(row.name),
                                        row));
                }
            }
        } else {
            // Tables labelled Brisk are listed in full. The others stop at walk_limit elements,
            // although resolve does not apply that limit to an id.
            const std::uint32_t limit = t.label == params_gen::Label::Brisk ? count : std::min(count, walk_limit);
            for (std::uint32_t k = 0; k < limit; ++k) {
                const Element* el = element_at(k);
                // Here the first missing element ends the list, unlike in the full walk, which
                // passes over gaps.
                if (el && !el->present) break;
                for (auto r : coll_rows) {
                    const auto& row = t.rows[r];
                    out.push_back(entry(make_id(t.base + r, k),
                                        element_label(t, row.coll, k, el) + std::string(sep) + std::string(row.name),
                                        row));
                }
            }
        }
    }

    if (t.extras != params_gen::Extras::None) {
        for (std::uint32_t k = 0; k < count; ++k) {
            const Element* el = element_at(k);
            if (!el || !el->present) continue;
            const std::string label = element_label(t, "pads", k, el);
            if (t.extras == params_gen::Extras::MuteSends)
                out.push_back(entry(make_id(params_gen::mute_number, k), label + " · Mute", mute_row));
            // resolve accepts max_sends numbers from send_number on, so a send beyond them must
            // not be given an id.
            const std::uint32_t sends = std::min<std::uint32_t>(el->sends, params_gen::max_sends);
            for (std::uint32_t n = 0; n < sends; ++n)
                out.push_back(entry(make_id(params_gen::send_number + n, k),
                                    label + " · Send " + std::to_string(n + 1), send_row));
        }
    }
    return out;
}

std::vector<Info> au_list(std::span<const AuParam> unit) {
    std::vector<Info> out;
    out.reserve(unit.size());
    for (const auto& p : unit) {
        // A unit reporting an empty range still gets a range to drag over.
        const float hi = std::max(p.max, p.min + 0.000001f);
        out.push_back(Info{au_id(p.id), p.name, p.min, hi, false, false});
    }
    return out;
}

std::vector<Element> inst_elements(const instrument::Instrument& inst) {
    std::vector<Element> out;
    const json::Value& s = inst.data.settings;
    if (const synth::SynthParams* patch = inst.patch()) {
        // Just the number of pedals is taken from the patch; the elements stay at their defaults.
        out.resize(patch->pedals.size());
    } else if (inst.kind() == "Padmora") {
        const json::Value* pads = key(s, "pads");
        if (pads && pads->kind == json::Value::Kind::Array) {
            for (const auto& pad : pads->items) {
                const json::Value* source = key(pad, "source");
                Element e;
                // A pad without a source is still added, marked as absent, so that positions in
                // the list equal positions in the record.
                e.present = source && source->kind != json::Value::Kind::Null;
                e.name = string_of(key(pad, "name"));
                e.sends = array_size(key(pad, "sends"));
                out.push_back(std::move(e));
            }
        }
    } else if (inst.kind() == "Briskbeat") {
        const json::Value* pads = member(s, "pads", brisk_pads_pos);
        // A record with no pads entry stands for the default kit, whereas an entry that is not an
        // array yields no elements.
        if (!pads) {
            for (auto name : params_gen::brisk_default_pads()) out.push_back(Element{true, std::string(name), 0});
        } else if (pads->kind == json::Value::Kind::Array) {
            for (const auto& pad : pads->items) {
                Element e;
                e.name = string_of(key(pad, "name"));
                // A pad without a name is shown by the display name of its model.
                if (e.name.empty()) e.name = std::string(params_gen::brisk_model_display(variant_of(key(pad, "model"))));
                e.sends = array_size(key(pad, "sends"));
                out.push_back(std::move(e));
            }
        }
    }
    return out;
}

std::vector<Element> fx_elements(const insert::Fx& fx) {
    std::vector<Element> out;
    if (fx.kind() == "Eq") out.resize(array_size(member(fx.data.settings, "bands", eq_bands_pos)));
    return out;
}

std::vector<Info> inst_list(const instrument::Instrument& inst) {
    const params_gen::Table* t = params_gen::inst_table(inst.kind());
    // Audio Unit kinds get an empty list here; au_list builds one from the parameters of a unit.
    if (!t || t->audio_unit) return {};
    return table_list(*t, inst_elements(inst));
}

std::vector<Info> fx_list(const insert::Fx& fx) {
    // Bypass comes first and is listed for every kind, even one without a table.
    std::vector<Info> out{bypass_info()};
    const params_gen::Table* t = params_gen::fx_table(fx.kind());
    if (!t || t->audio_unit) return out;
    auto rest = table_list(*t, fx_elements(fx));
    out.insert(out.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return out;
}

// ---------------------------------------------------------------- resolution

std::string FieldPath::text() const {
    // The steps pads, 3, sends, 0, level_db give "pads[3].sends[0].level_db": an index takes no
    // dot, and a key takes one unless it comes first.
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        const auto& st = steps[i];
        if (st.is_index) {
            s += "[" + std::to_string(st.index) + "]";
        } else {
            if (!s.empty()) s += ".";
            s += st.key;
        }
    }
    return s;
}

namespace {

// Splits "pads[].sends[].level_db" into keys and indices; the first "[]"
// takes `first`, the second `second`.
FieldPath make_path(std::string_view spec, std::uint32_t first, std::uint32_t second) {
    FieldPath p;
    int indices = 0;
    // With 3 and 1 as the indices, the spec above becomes the five steps pads, 3, sends, 1,
    // level_db. A spec that needs more steps than the array holds is cut short at its end.
    while (!spec.empty() && p.size < p.steps.size()) {
        const auto dot = spec.find('.');
        std::string_view part = spec.substr(0, dot);
        spec = dot == std::string_view::npos ? std::string_view{} : spec.substr(dot + 1);
        // The length test leaves a bare "[]" as a key of its own; without it the key would become
        // empty.
        const bool indexed = part.size() > 2 && part.substr(part.size() - 2) == "[]";
        if (indexed) part.remove_suffix(2);
        p.steps[p.size++] = PathStep{part, 0, false};
        if (indexed && p.size < p.steps.size())
            p.steps[p.size++] = PathStep{{}, indices++ == 0 ? first : second, true};
    }
    return p;
}

// el fills the first "[]" of the row's path and second the next one; a path without brackets uses
// neither.
Field make_field(Part part, std::uint32_t index, std::uint32_t el, const params_gen::Row& row,
                 std::uint32_t second = 0) {
    Field f;
    f.kind = row.flag ? FieldKind::Flag : FieldKind::Float;
    f.part = part;
    f.index = index;
    f.element = el;
    f.row = &row;
    f.path = make_path(row.path, el, second);
    return f;
}

}  // namespace

std::optional<Field> resolve(const params_gen::Table& t, std::uint32_t id) {
    // Audio Unit parameters are read from the running unit; an Audio Unit id
    // never names a field of another kind's record (its low half would
    // otherwise alias an unrelated row).
    if (t.audio_unit || is_au(id) || (id >> 30) != 0) return std::nullopt;
    const std::uint32_t n = number(id);
    const std::uint32_t el = id >> 16;
    // Bypass is not a field of the settings record; fx_get answers it from the slot itself.
    if (n == bypass_number) return std::nullopt;

    // The lower bound is tested first because the unsigned subtraction would wrap round for a
    // smaller n. The same holds for the base test below.
    if (n >= params_gen::explicit_base && n - params_gen::explicit_base < t.prefix.size()) {
        const std::uint32_t i = n - params_gen::explicit_base;
        return make_field(Part::Prefix, i, 0, t.prefix[i]);
    }
    if (n >= t.base && n - t.base < t.rows.size()) {
        const std::uint32_t r = n - t.base;
        const auto& row = t.rows[r];
        if (row.coll.empty()) {
            // The row belongs to no element. A nonzero element is refused under element0_only and
            // otherwise ignored, leading to the same field as element 0.
            if (t.element0_only && el != 0) return std::nullopt;
            return make_field(Part::Row, r, 0, row);
        }
        // Just a fixed count is checked here. In a list that varies, an index past the end still
        // resolves, and the lookup of the value then finds nothing.
        if (t.fixed_elements && el >= t.fixed_elements) return std::nullopt;
        return make_field(Part::Row, r, el, row);
    }
    if (t.extras != params_gen::Extras::None) {
        // Element 4 with number send_number + 1 leads to pads[4].sends[1].level_db, so the send's
        // number serves both as the field's index and as the second index of the path.
        if (n >= params_gen::send_number && n < params_gen::send_number + params_gen::max_sends)
            return make_field(Part::Send, n - params_gen::send_number, el, send_row, n - params_gen::send_number);
        if (t.extras == params_gen::Extras::MuteSends && n == params_gen::mute_number)
            return make_field(Part::Mute, 0, el, mute_row);
    }
    return std::nullopt;
}

std::optional<Field> inst_resolve(std::string_view kind, std::uint32_t id) {
    const params_gen::Table* t = params_gen::inst_table(kind);
    return t ? resolve(*t, id) : std::nullopt;
}

std::optional<Field> fx_resolve(std::string_view kind, std::uint32_t id) {
    const params_gen::Table* t = params_gen::fx_table(kind);
    return t ? resolve(*t, id) : std::nullopt;
}

namespace {

constexpr std::uint32_t full_kit = 128;

// The number or flag at a value; none for anything else.
std::optional<float> number_at(const json::Value* v) {
    if (!v) return std::nullopt;
    // Flags are read as 1 or 0, so that callers get a float for them too.
    if (v->kind == json::Value::Kind::True) return 1.0f;
    if (v->kind == json::Value::Kind::False) return 0.0f;
    if (v->kind != json::Value::Kind::Number) return std::nullopt;
    float f = 0.0f;
    if (!json::number_f32(v->text, f)) return std::nullopt;
    return f;
}

// Index into a Padmora record's raw pad list for pad `slot` of the full kit:
// a list of fewer than 128 pads starts at the kit's base note.
std::optional<std::uint32_t> kit_raw_pad(const json::Value& settings, const json::Value& pads, std::uint32_t slot) {
    // A full list is indexed by slot directly. A shorter one with base note 36 maps slot 40 to 4
    // and refuses slot 35. A result past the end of the list is caught by value_at.
    if (pads.items.size() >= full_kit) return slot;
    const json::Value* base = key(settings, "base_note");
    std::uint32_t b = 0;
    if (base && base->kind == json::Value::Kind::Number) {
        auto r = std::from_chars(base->text.data(), base->text.data() + base->text.size(), b);
        // The whole text has to be a plain unsigned integer: parsing "36.0" stops at the dot, so
        // it is refused, and no base is assumed in its place.
        if (r.ec != std::errc() || r.ptr != base->text.data() + base->text.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (slot < b || slot >= full_kit) return std::nullopt;
    return slot - b;
}

std::optional<float> value_at(const json::Value& settings, const Field& field, bool padmora) {
    const json::Value* v = &settings;
    std::string_view previous;
    for (const auto& step : field.path.view()) {
        if (step.is_index) {
            if (v->kind != json::Value::Kind::Array) return std::nullopt;
            std::uint32_t i = step.index;
            // Comparing the pointers limits the shift to the record's own pads list; a list called
            // pads deeper down is indexed as it stands.
            if (padmora && previous == "pads" && v == key(settings, "pads")) {
                auto raw = kit_raw_pad(settings, *v, i);
                if (!raw) return std::nullopt;
                i = *raw;
            }
            if (i >= v->items.size()) return std::nullopt;
            v = &v->items[i];
        } else {
            v = key(*v, step.key);
            if (!v) return std::nullopt;
            previous = step.key;
        }
    }
    // With an empty path v is still the whole record, which is not a field's value.
    return field.path.size == 0 ? std::nullopt : number_at(v);
}

// ---------------------------------------------------------------- Ferrovox fields
// The members of the typed patch the Ferrovox rows name, by the row's path.

using SynthSlot = Slot;
using SynthAccess = SynthSlot (*)(synth::SynthParams&, std::uint32_t element);

// A lambda without captures converts to a plain function pointer, so an entry owns nothing and
// calling its accessor needs no allocation.
struct SynthPath {
    std::string_view path;
    SynthAccess get;
};

#define TDL_F(PATH, MEMBER) \
    SynthPath{PATH, [](synth::SynthParams& p, std::uint32_t) { return SynthSlot{&p.MEMBER, nullptr}; }}
// The pedal index is checked on each call, because the patch may have fewer pedals than the id
// asks for. An empty slot tells the caller that there is nothing to read or write.
#define TDL_PEDAL(PATH, MEMBER)                                                        \
    SynthPath{PATH, [](synth::SynthParams& p, std::uint32_t el) {                     \
                  return el < p.pedals.size() ? SynthSlot{&p.pedals[el].MEMBER, nullptr} \
                                              : SynthSlot{};                            \
              }}

// synth_access first tries the entry at the row's own number, so keeping this list in the order of
// the table's rows makes the lookup direct. An entry in another place is still found by its path,
// but a row whose path is not listed gets no accessor.
const SynthPath synth_paths[] = {
    TDL_F("osc1.semi", osc1.semi),
    TDL_F("osc1.fine", osc1.fine),
    TDL_F("osc1.pos", osc1.pos),
    TDL_F("osc1.pw", osc1.pw),
    TDL_F("osc1.level", osc1.level),
    TDL_F("sub", sub),
    TDL_F("osc2.semi", osc2.semi),
    TDL_F("osc2.fine", osc2.fine),
    TDL_F("osc2.pos", osc2.pos),
    TDL_F("osc2.pw", osc2.pw),
    TDL_F("osc2.level", osc2.level),
    TDL_F("fm", fm),
    TDL_F("cutoff", cutoff),
    TDL_F("reso", reso),
    TDL_F("drive", drive),
    TDL_F("env_amt", env_amt),
    TDL_F("key_track", key_track),
    TDL_F("detune", detune),
    TDL_F("spread", spread),
    TDL_F("glide", glide),
    TDL_F("bend_range", bend_range),
    TDL_F("volume_db", volume_db),
    TDL_F("noise", noise),
    TDL_F("ring", ring),
    TDL_F("hyper", hyper),
    TDL_F("fenv.a", fenv.a),
    TDL_F("fenv.d", fenv.d),
    TDL_F("fenv.s", fenv.s),
    TDL_F("fenv.r", fenv.r),
    TDL_F("aenv.a", aenv.a),
    TDL_F("aenv.d", aenv.d),
    TDL_F("aenv.s", aenv.s),
    TDL_F("aenv.r", aenv.r),
    TDL_F("vel_amp", vel_amp),
    TDL_F("fm_op.amount", fm_op.amount),
    TDL_F("fm_op.fine", fm_op.fine),
    TDL_F("fm_op.feedback", fm_op.feedback),
    TDL_F("fm_op.vel", fm_op.vel),
    TDL_F("fm_op.env.a", fm_op.env.a),
    TDL_F("fm_op.env.d", fm_op.env.d),
    TDL_F("fm_op.env.s", fm_op.env.s),
    TDL_F("fm_op.env.r", fm_op.env.r),
    TDL_F("character.jitter", character.jitter),
    TDL_F("character.wobble", character.wobble),
    TDL_F("character.drift", character.drift),
    TDL_F("character.vary", character.vary),
    TDL_PEDAL("pedals[].a", a),
    TDL_PEDAL("pedals[].b", b),
    TDL_PEDAL("pedals[].c", c),
    TDL_PEDAL("pedals[].mix", mix),
    TDL_F("sc.attack", sc.attack),
    TDL_F("sc.release", sc.release),
    TDL_F("sc.gain", sc.gain),
    TDL_F("sc.cutoff", sc.cutoff),
    TDL_F("sc.duck", sc.duck),
    TDL_F("sc.pitch", sc.pitch),
    TDL_F("sc.fm", sc.fm),
    TDL_F("sc.fx", sc.fx),
    TDL_F("nebulo.mix", nebulo.mix),
    TDL_F("nebulo.decay", nebulo.decay),
    TDL_F("nebulo.size", nebulo.size),
    TDL_F("nebulo.predelay", nebulo.predelay),
    TDL_F("nebulo.tone", nebulo.tone),
    TDL_F("nebulo.low_cut", nebulo.low_cut),
    TDL_F("nebulo.modulation", nebulo.modulation),
    TDL_F("out.spread", out.spread),
    TDL_F("out.hpf", out.hpf),
    TDL_F("out.lpf", out.lpf),
    TDL_F("out.amount", out.amount),
    TDL_F("osc3.semi", osc3.semi),
    TDL_F("osc3.fine", osc3.fine),
    TDL_F("osc3.pos", osc3.pos),
    TDL_F("osc3.pw", osc3.pw),
    TDL_F("osc3.level", osc3.level),
    TDL_F("filter2.cutoff", filter2.cutoff),
    TDL_F("filter2.reso", filter2.reso),
    TDL_F("filter2.drive", filter2.drive),
    TDL_F("filter2.env", filter2.env),
    TDL_F("filter2.key", filter2.key),
    TDL_F("menv.delay", menv.delay),
    TDL_F("menv.a", menv.a),
    TDL_F("menv.hold", menv.hold),
    TDL_F("menv.d", menv.d),
    TDL_F("menv.s", menv.s),
    TDL_F("menv.r", menv.r),
    TDL_F("menv.curve", menv.curve),
    TDL_F("mpe_bend", mpe_bend),
    TDL_F("arp.arp.gate", arp.arp.gate),
    TDL_F("arp.arp.swing", arp.arp.swing),
    TDL_F("arp.arp.hz", arp.arp.hz),
};
#undef TDL_F
#undef TDL_PEDAL

// The accessor of a resolved Ferrovox row: the entry at the row's number,
// whose path names the row's field.
SynthAccess synth_access(const Field& field) {
    // Prefix, mute and send fields count their index in other lists, so it must not be used as a
    // position in this one.
    if (!field.row || field.part != Part::Row) return nullptr;
    constexpr std::size_t count = sizeof(synth_paths) / sizeof(synth_paths[0]);
    // The path is compared as well, because with the two lists out of step the position alone
    // would silently give another member.
    if (field.index < count && synth_paths[field.index].path == field.row->path) return synth_paths[field.index].get;
    for (const auto& e : synth_paths)
        if (e.path == field.row->path) return e.get;
    return nullptr;
}

// The member a resolved Ferrovox row names; none for a pedal the patch does
// not have. Allocates nothing.
SynthSlot synth_slot(synth::SynthParams& p, const Field& field) {
    const SynthAccess get = synth_access(field);
    return get ? get(p, field.element) : SynthSlot{};
}

}  // namespace

std::optional<float> inst_get(const instrument::Instrument& inst, std::uint32_t id) {
    auto field = inst_resolve(inst.kind(), id);
    if (!field) return std::nullopt;
    // A patch takes precedence over the JSON settings: when there is one, a field without a slot
    // gives none and the settings are not consulted.
    if (const synth::SynthParams* patch = inst.patch()) {
        // The patch is only read here; the accessors take it writable.
        const SynthSlot slot = synth_slot(const_cast<synth::SynthParams&>(*patch), *field);
        // A slot points at a float or at a flag, and a flag comes out as 1 or 0. With neither set,
        // the pedal or the accessor was not found.
        if (slot.f) return *slot.f;
        if (slot.b) return *slot.b ? 1.0f : 0.0f;
        return std::nullopt;
    }
    return value_at(inst.data.settings, *field, inst.kind() == "Padmora");
}

bool inst_set(instrument::Instrument& inst, std::uint32_t id, float value) {
    // A Ferrovox record holding no patch of its own stands for the Init
    // patch; making one here would allocate, so it takes no value.
    if (!inst.is_ferrovox() || !inst.synth_params) return false;
    // The id is resolved anew on each call; a caller with many writes to the same parameter can
    // get the InstField once and write through that.
    return inst_field(inst, id).write(inst, value);
}

namespace {

// Writes a value into a field (a flag is on from 0.5); false for none.
bool write_slot(const Slot& slot, float value) {
    // The value is stored as given, without being limited to the row's range, so keeping it in
    // range is up to the caller. For a flag 0.5 is on and 0.49 is off.
    if (slot.f) {
        *slot.f = value;
        return true;
    }
    if (slot.b) {
        *slot.b = value >= 0.5f;
        return true;
    }
    return false;
}

}  // namespace

bool InstField::write(instrument::Instrument& inst, float value) const {
    // The patch is checked on each write because the instrument passed in need not be the one the
    // field was made from. A pedal it does not have gives an empty slot and so false.
    if (!synth || !inst.synth_params) return false;
    return write_slot(synth(*inst.synth_params, element), value);
}

// The result holds an accessor and an element index but no pointer into the instrument, so it can
// be kept and used for later writes. Another kind of instrument or an unknown id gives an empty
// one, whose write returns false.
InstField inst_field(const instrument::Instrument& inst, std::uint32_t id) {
    if (!inst.is_ferrovox()) return {};
    const auto field = inst_resolve(inst.kind(), id);
    if (!field) return {};
    return InstField{synth_access(*field), field->element};
}

// Without an accessor nothing is written and the result is false.
bool FxField::write(insert::Fx& fx, float value) const { return field && write_slot(field(fx, element), value); }

FxField fx_field(const insert::Fx&, std::uint32_t) { return {}; }

std::optional<float> fx_get(const insert::Insert& slot, std::uint32_t id) {
    // Bypass is the inverse of on: a slot that is on reads 0, one that is off reads 1. It has to
    // be answered before fx_resolve, which gives none for this number.
    if (id == bypass_number) return slot.on ? 0.0f : 1.0f;
    auto field = fx_resolve(slot.fx.kind(), id);
    if (!field) return std::nullopt;
    return value_at(slot.fx.data.settings, *field, false);
}

}  // namespace params
