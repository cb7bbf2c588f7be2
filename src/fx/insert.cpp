#include "fx/insert.hpp"

#include <algorithm>
#include <vector>

#include "fx/registry.hpp"
#include "json/codec.hpp"
#include "json/json.hpp"

namespace insert {

namespace {

// The kinds' names in files and the record each carries (named in errors
// about its settings), in registry order, as the tagged reader takes them.
struct KindTable {
    std::vector<const char*> names, records;
    json::TaggedKinds kinds{};

    KindTable() {
        for (const EffectKind* k : effect_kinds()) {
            names.push_back(k->name);
            records.push_back(k->record);
        }
        kinds = {names.data(), records.data(), names.size(), "Fx"};
    }
};

const KindTable& kind_table() {
    static const KindTable table;
    return table;
}

constexpr std::size_t alt_count = std::variant_size_v<Record>;

// Whether a name not among the kinds may be one of a newer build's: a
// letter, then up to 63 letters, digits or '_' (as every kind's name is).
// Anything else names no kind, and never reaches file names or the screen.
bool newer_kind_name(std::string_view k) {
    if (k.empty() || k.size() > 64) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(k[0])) return false;
    return std::all_of(k.begin(), k.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

// The variant alternative of a typed kind (0, the kept form, for the others).
template <std::size_t I = 1>
std::size_t alternative(std::string_view kind) {
    if constexpr (I < alt_count) {
        using R = std::variant_alternative_t<I, Record>;
        if (kind == KindOf<R>::name) return I;
        return alternative<I + 1>(kind);
    } else {
        return 0;
    }
}

// Reads alternative `idx`'s record at the reader's position into `out`.
template <std::size_t I = 1>
void read_typed(json::In& in, std::size_t idx, Record& out) {
    if constexpr (I < alt_count) {
        if (idx != I) return read_typed<I + 1>(in, idx, out);
        using R = std::variant_alternative_t<I, Record>;
        R r{};
        json_read(in, r);
        out = std::move(r);
    }
}

// A new insert's record of typed alternative `idx`.
template <std::size_t I = 1>
Record new_record(std::size_t idx) {
    if constexpr (I < alt_count) {
        if (idx != I) return new_record<I + 1>(idx);
        return std::variant_alternative_t<I, Record>{};
    } else {
        return json::Tagged{};
    }
}

// Writes only the required members of a record.
struct RequiredOnly {
    json::Out& o;
    template <class F>
    void req(const char* k, const F& f) {
        o.key(k);
        json::Codec<F>::write(o, f);
    }
    template <class F, class D>
    void def(const char*, const F&, const D&) {}
    template <class F, class D>
    void skip(const char*, const F&, const D&) {}
};

// The object of alternative `idx`'s required members at their defaults, so
// that reading it gives every member the default its reader names.
template <std::size_t I = 1>
std::string required_defaults(std::size_t idx) {
    if constexpr (I < alt_count) {
        if (idx != I) return required_defaults<I + 1>(idx);
        using R = std::variant_alternative_t<I, Record>;
        R r{};  // describe() takes the record to fill, so not const
        std::string text;
        json::Out o(text, false);
        o.begin_object();
        if constexpr (json::Described<R>) {
            RequiredOnly w{o};
            describe(w, r);
        }
        o.end_object();
        return text;
    } else {
        return "{}";
    }
}

// Reads alternative `idx`'s record. Earlier builds kept the settings of kinds
// they could not play yet as written, and a new insert's as an empty record
// ({"Echo": {}}): an empty object reads as the record's defaults, as does
// any member an earlier build did not write.
void read_with_defaults(json::In& in, std::size_t idx, Record& out) {
    if (in.peek() == json::Tok::Object) {
        json::In probe = in;
        probe.begin_object();
        std::string_view key;
        if (!probe.next_key(key)) {
            in = probe;
            const std::string text = required_defaults(idx);
            try {
                json::In filled(text);
                read_typed(filled, idx, out);
            } catch (const json::ParseError&) {
                out = new_record(idx);
            }
            return;
        }
    }
    read_typed(in, idx, out);
}

}  // namespace

std::size_t KindNames::size() const { return effect_kinds().size(); }
const char* KindNames::operator[](std::size_t i) const { return effect_kinds()[i]->name; }
const char* KindNames::iterator::operator*() const { return effect_kinds()[i]->name; }

std::optional<std::size_t> kind_index(std::string_view name) {
    for (std::size_t i = 0; i < kind_names.size(); ++i)
        if (name == kind_names[i]) return i;
    return std::nullopt;
}

bool is_typed_kind(std::string_view kind) { return alternative(kind) != 0; }

bool Fx::is_unknown() const {
    const json::Tagged* t = kept_data();
    return t && !kind_index(t->kind);
}

bool Fx::hosted() const {
    const EffectKind* k = effect_kind(kind());
    return k && k->hosted;
}

std::string_view Fx::kind() const {
    return std::visit(
        [](const auto& r) -> std::string_view {
            using R = std::remove_cvref_t<decltype(r)>;
            if constexpr (std::is_same_v<R, json::Tagged>)
                return r.kind;
            else
                return KindOf<R>::name;
        },
        rec);
}

std::optional<Fx> Fx::kept(std::string_view kind, json::Value settings) {
    const auto idx = kind_index(kind);
    if (!idx || is_typed_kind(kind)) return std::nullopt;
    Fx f;
    f.rec = json::Tagged{kind_names[*idx], std::move(settings)};
    return f;
}

std::optional<Fx> Fx::of_kind(std::string_view kind) {
    const auto idx = kind_index(kind);
    if (!idx) return std::nullopt;
    Fx f;
    if (const std::size_t alt = alternative(kind)) {
        f.rec = new_record(alt);
        if (const EffectKind* k = effect_kind(kind); k && k->start) k->start(f);
    } else {
        f.rec = json::Tagged{kind_names[*idx], json::Value::object()};
    }
    return f;
}

std::optional<Fx> Fx::from_value(std::string_view kind, const json::Value& settings, std::string* error) {
    if (!kind_index(kind)) {
        if (error) *error = "unknown effect kind `" + std::string(kind) + "`";
        return std::nullopt;
    }
    std::string text;
    {
        json::Out o(text, false);
        o.begin_object();
        o.key(kind);
        json_write(o, settings);
        o.end_object();
    }
    Fx f;
    std::string e = json::read_document(text, f);
    if (!e.empty()) {
        if (error) *error = std::move(e);
        return std::nullopt;
    }
    return f;
}

json::Value Fx::settings_value() const {
    if (const json::Tagged* t = kept_data()) return t->settings;
    std::string text;
    json::write_document(text, *this, false);
    json::Value v;
    json::read_document(text, v);
    // {"Kind": record}: the record.
    return v.members.empty() ? json::Value::object() : std::move(v.members.front().second);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Insert>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.def("on", s.on, true);
    v.req("fx", s.fx);
    v.skip("preset", s.preset, std::string{});
}

void json_write(json::Out& o, const Fx& v) {
    std::visit(
        [&](const auto& r) {
            using R = std::remove_cvref_t<decltype(r)>;
            if constexpr (std::is_same_v<R, json::Tagged>) {
                json::write_tagged(o, r);
            } else {
                o.begin_object();
                o.key(KindOf<R>::name);
                json_write(o, r);
                o.end_object();
            }
        },
        v.rec);
}

void json_read(json::In& in, Fx& v) {
    const KindTable& table = kind_table();
    auto find = [&](std::string_view name) {
        if (const auto i = kind_index(name)) return *i;
        json::unknown_variant(in, name, table.names.data(), table.names.size());
    };
    std::string scratch;
    const json::Tok tok = in.peek();
    if (tok == json::Tok::String) {
        find(in.read_string_view(scratch));
        in.fail("invalid type: unit variant, expected struct variant");
    }
    if (tok != json::Tok::Object) in.invalid_type("enum Fx");
    // A typed kind is read by its record's reader; the others are kept as read.
    const json::In start = in;
    in.begin_object();
    std::string_view k;
    if (!in.next_key(k)) in.fail("expected value");  // an empty object names no kind
    if (!kind_index(k) && newer_kind_name(k)) {
        // A kind of a newer build: its settings are kept exactly as read
        // and written back on save; the insert passes its signal unchanged.
        json::Tagged t;
        t.kind = std::string(k);
        json_read(in, t.settings);
        std::string_view extra;
        if (in.next_key(extra)) in.fail("expected value");
        v.rec = std::move(t);
        return;
    }
    const std::size_t idx = find(k);
    const std::size_t alt = alternative(kind_names[idx]);
    if (alt == 0) {
        in = start;
        json::Tagged t;
        json::read_tagged(in, t, table.kinds);
        v.rec = std::move(t);
        return;
    }
    const json::Tok body = in.peek();
    if (body != json::Tok::Object && body != json::Tok::Array)
        in.invalid_type((std::string("struct ") + table.records[idx]).c_str());
    Record r;
    read_with_defaults(in, alt, r);
    std::string_view extra;
    if (in.next_key(extra)) in.fail("expected value");
    v.rec = std::move(r);
}

void json_write(json::Out& o, const Insert& v) { json::write_record(o, v); }
void json_read(json::In& in, Insert& v) { json::read_record(in, v); }

}  // namespace insert
