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
    json::read_tagged(in, v.data, {kind_names.data(), record_names.data(), kind_count, "Fx"});
}

void json_write(json::Out& o, const Insert& v) { json::write_record(o, v); }
void json_read(json::In& in, Insert& v) { json::read_record(in, v); }

}  // namespace insert
