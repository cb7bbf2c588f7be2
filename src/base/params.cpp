/*
 * Builds parameter lists from generated tables and from Audio Units, and turns a table parameter's
 * id back into the record field it stands for. `table_list` walks a table together with the
 * elements it is given and hands out ids made of a number and an element index; `resolve` takes
 * such an id apart using the same bases and returns a `Field` with its path. Numbers come from a
 * row's position in its table, so both functions must keep counting alike. No state is kept
 * between calls.
 */
#include "base/params.hpp"

#include <algorithm>

#include "base/midi.hpp"
#include "base/params_gen.hpp"
#include "json/codec.hpp"

namespace params {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Info>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("name", s.name);
    v.req("lo", s.lo);
    v.req("hi", s.hi);
    v.req("log", s.log);
    // The member has a trailing underscore because `switch` is a C++ keyword; the stored key goes
    // without it.
    v.req("switch", s.switch_);
}

void json_write(json::Out& o, const Info& v) { json::write_record(o, v); }
void json_read(json::In& in, Info& v) { json::read_record(in, v); }

namespace {

constexpr std::string_view sep = " · ";

// Entries that are not rows of a table but follow them per pad.
constexpr params_gen::Row mute_row{"Mute", "pads", 0.0f, 1.0f, false, true, "pads[].mute", true};
// The path holds two indices, the pad and then the send, which is why `make_path` takes two
// numbers.
constexpr params_gen::Row send_row{"Send", "pads", params_gen::send_lo, params_gen::send_hi, false, false,
                                   "pads[].sends[].level_db"};

// The name is passed apart from the row because collection entries put an element label in front
// of it.
Info entry(std::uint32_t id, std::string name, const params_gen::Row& row) {
    return Info{id, std::move(name), row.lo, row.hi, row.log, row.switch_};
}

std::string note_label(std::uint32_t index) {
    // `midi::note_name` takes one byte, so larger indices are worked out below by the same rule:
    // 255 is "D#19" and 256 is "E19".
    if (index <= 255) return midi::note_name(static_cast<std::uint8_t>(index));
    static constexpr const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The cast to a signed type comes before the subtraction; in 32-bit unsigned arithmetic an
    // octave below 2 would wrap.
    return std::string(names[index % 12]) + std::to_string(static_cast<long long>(index / 12) - 2);
}

std::string element_label(const params_gen::Table& t, std::string_view coll, std::uint32_t k,
                          const Element* el) {
    switch (t.label) {
        case params_gen::Label::Note: {
            // Element 60 named "Kick" becomes "C3 Kick"; without an element or a name it is just
            // "C3".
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

}  // namespace

std::string coll_name(std::string_view coll, std::uint32_t k) {
    // Widened before adding 1, so the largest 32-bit index does not wrap to 0.
    std::string n = std::to_string(static_cast<unsigned long long>(k) + 1);
    if (coll == "pedals") return "Pedal " + n;
    if (coll == "bands") return "Band " + n;
    if (coll == "pads") return "Pad " + n;
    return std::string(coll) + " " + n;
}

// `table_list` does not add this entry and `resolve` returns nothing for its number, so bypass has
// to be handled apart from the table fields.
Info bypass_info() { return Info{bypass_number, "Bypass", 0.0f, 1.0f, false, true}; }

std::vector<Info> table_list(const params_gen::Table& t, std::span<const Element> elements) {
    std::vector<Info> out;
    for (std::size_t i = 0; i < t.prefix.size(); ++i)
        out.push_back(entry(params_gen::explicit_base + static_cast<std::uint32_t>(i), std::string(t.prefix[i].name),
                            t.prefix[i]));

    // Collection rows are held back so that the list groups them by element, with all rows of the
    // first element before those of the second.
    std::vector<std::uint32_t> coll_rows;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto& row = t.rows[r];
        // The position in the table is the number, counting collection rows too. Inserting or
        // reordering rows therefore changes the ids of the rows they displace.
        const auto number = t.base + static_cast<std::uint32_t>(r);
        if (row.coll.empty())
            out.push_back(entry(number, std::string(row.name), row));
        else
            coll_rows.push_back(static_cast<std::uint32_t>(r));
    }

    const std::uint32_t count =
        t.fixed_elements ? t.fixed_elements
                         : static_cast<std::uint32_t>(std::min<std::size_t>(elements.size(), max_element + 1));
    // Null means nothing is known about the element. The loops differ on it: the `walk_all` and
    // extras loops skip it, while the other one still lists it, so a table with fixed elements
    // gets every element without any being passed in.
    auto element_at = [&](std::uint32_t k) -> const Element* {
        return t.fixed_elements || k >= elements.size() ? nullptr : &elements[k];
    };

    if (!coll_rows.empty()) {
        if (t.walk_all) {
            // Every pad by index; pads without a sample are left out.
            for (std::uint32_t k = 0; k < count; ++k) {
                const Element* el = element_at(k);
                if (!el || !el->present) continue;
                for (auto r : coll_rows) {
                    const auto& row = t.rows[r];
                    out.push_back(entry(make_id(t.base + r, k),
                                        element_label(t, row.coll, k, el) + std::string(sep) + std::string(row.name),
                                        row));
                }
            }
        } else {
            // `walk_limit` shortens this walk except for tables with the Brisk label.
            const std::uint32_t limit = t.label == params_gen::Label::Brisk ? count : std::min(count, walk_limit);
            for (std::uint32_t k = 0; k < limit; ++k) {
                const Element* el = element_at(k);
                // The first absent element ends the walk. If the second of three is absent, only
                // the first is listed here, while `walk_all` would list the first and third.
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
            // The cap keeps `send_number + n` inside the range that `resolve` recognises as sends.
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

// ---------------------------------------------------------------- resolution

std::string FieldPath::text() const {
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        const auto& st = steps[i];
        // Indices attach directly and only keys get a dot, giving "pads[3].sends[1].level_db".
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
    // With 3 and 1, "pads[].sends[].level_db" becomes the steps pads, 3, sends, 1, level_db. A
    // spec with more steps than the array holds is cut off there.
    FieldPath p;
    int indices = 0;
    while (!spec.empty() && p.size < p.steps.size()) {
        const auto dot = spec.find('.');
        std::string_view part = spec.substr(0, dot);
        spec = dot == std::string_view::npos ? std::string_view{} : spec.substr(dot + 1);
        const bool indexed = part.size() > 2 && part.substr(part.size() - 2) == "[]";
        if (indexed) part.remove_suffix(2);
        p.steps[p.size++] = PathStep{part, 0, false};
        if (indexed && p.size < p.steps.size())
            p.steps[p.size++] = PathStep{{}, indices++ == 0 ? first : second, true};
    }
    return p;
}

// `index` is the position within the part (prefix entry, row or send), while `el` picks the
// element and fills the path's first "[]". The Field keeps a pointer to `row`, so the table must
// outlive it.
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
    // The upper half is the element index; the test of the top two bits above keeps it at 16383 or
    // less.
    const std::uint32_t el = id >> 16;
    if (n == bypass_number) return std::nullopt;

    // The lower bound is tested first because the subtraction is unsigned and would wrap for a
    // smaller `n`.
    if (n >= params_gen::explicit_base && n - params_gen::explicit_base < t.prefix.size()) {
        const std::uint32_t i = n - params_gen::explicit_base;
        return make_field(Part::Prefix, i, 0, t.prefix[i]);
    }
    if (n >= t.base && n - t.base < t.rows.size()) {
        const std::uint32_t r = n - t.base;
        const auto& row = t.rows[r];
        if (row.coll.empty()) {
            // A row outside any collection belongs to no element. Tables with `element0_only`
            // refuse other element numbers; the rest ignore them, so several ids can name the same
            // field.
            if (t.element0_only && el != 0) return std::nullopt;
            return make_field(Part::Row, r, 0, row);
        }
        // Without a fixed count the element is not checked here, since only the table is known;
        // whoever uses the Field must compare it with the record.
        if (t.fixed_elements && el >= t.fixed_elements) return std::nullopt;
        return make_field(Part::Row, r, el, row);
    }
    if (t.extras != params_gen::Extras::None) {
        // The send is coded in the number and the pad in the element: `send_number + 1` with
        // element 3 is the second send of the fourth pad.
        if (n >= params_gen::send_number && n < params_gen::send_number + params_gen::max_sends)
            return make_field(Part::Send, n - params_gen::send_number, el, send_row, n - params_gen::send_number);
        if (t.extras == params_gen::Extras::MuteSends && n == params_gen::mute_number)
            return make_field(Part::Mute, 0, el, mute_row);
    }
    return std::nullopt;
}

}  // namespace params
