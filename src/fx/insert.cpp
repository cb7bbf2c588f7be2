#include "fx/insert.hpp"

#include "json/codec.hpp"

namespace insert {

namespace {

// The record each kind carries, named in errors about its settings.
constexpr std::array<const char*, kind_count> record_names{
    "Echo",          "Space",        "PhaserParams",    "FlangerParams", "ChorusParams",  "EnsembleParams",
    "RotaryParams",  "CrusherParams", "AmpParams",      "PitchParams",   "TuneParams",    "Eq",
    "Comp",          "MultibandParams", "LimiterParams", "TapeParams",   "AuParams",      "PassiveEqParams",
    "Nebulo",        "OptoParams",   "PlushenParams",   "GainParams",    "TunerParams",   "GlimmerloomParams",
};

std::size_t find_kind(json::In& in, std::string_view name) {
    if (const auto i = kind_index(name)) return *i;
    json::unknown_variant(in, name, kind_names.data(), kind_names.size());
}

}  // namespace

std::optional<std::size_t> kind_index(std::string_view name) {
    for (std::size_t i = 0; i < kind_names.size(); ++i)
        if (name == kind_names[i]) return i;
    return std::nullopt;
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Insert>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("on", s.on);
    v.req("fx", s.fx);
    v.skip("preset", s.preset, std::string{});
}

void json_write(json::Out& o, const Fx& v) { json::write_tagged(o, v.data); }

void json_read(json::In& in, Fx& v) {
    std::string scratch;
    const json::Tok t = in.peek();
    if (t == json::Tok::String) {
        // Every kind carries a record, so a bare name is never enough.
        find_kind(in, in.read_string_view(scratch));
        in.fail("invalid type: unit variant, expected struct variant");
    }
    if (t != json::Tok::Object) in.invalid_type("enum Fx");
    in.begin_object();
    std::string_view key;
    if (!in.next_key(key)) in.fail("invalid type: map, expected enum Fx");
    const std::size_t idx = find_kind(in, key);
    const json::Tok body = in.peek();
    if (body != json::Tok::Object && body != json::Tok::Array)
        in.invalid_type((std::string("struct ") + record_names[idx]).c_str());
    json::Tagged read;
    read.kind = kind_names[idx];
    json_read(in, read.settings);
    std::string_view extra;
    if (in.next_key(extra)) in.fail("expected value");
    v.data = std::move(read);
}

void json_write(json::Out& o, const Insert& v) { json::write_record(o, v); }
void json_read(json::In& in, Insert& v) { json::read_record(in, v); }

}  // namespace insert
