/*
 * Maps the limiter's settings to and from JSON through one `describe` template, which lists each
 * field's key, member and fallback for both directions, while the two enums travel by way of their
 * name tables.
 */
#include "fx/dynamics/limiter_params.hpp"

#include "json/codec.hpp"

// Both specialisations have to stand before anything that instantiates them, so they precede
// `describe`. The array length is part of the type: a name table with other than four entries does
// not compile.
template <>
struct json::EnumNames<fx_master::LimitCharacter> {
    static constexpr const char* name = "LimitCharacter";
    static constexpr std::array<const char*, 4> values = fx_master::limit_character_names;
};
template <>
struct json::EnumNames<fx_master::LimitDither> {
    static constexpr const char* name = "LimitDither";
    static constexpr std::array<const char*, 4> values = fx_master::limit_dither_names;
};

namespace fx_master {

namespace {
const LimiterParams defaults{};
}

// A member left out takes a new limiter's value.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, LimiterParams>
void describe(V& v, S& s) {
    // `S` may be const or not, so the same list serves a record being written and one being read.
    v.def("gain_db", s.gain_db, json::defaults<LimiterParams>().gain_db);
    v.def("ceiling_db", s.ceiling_db, json::defaults<LimiterParams>().ceiling_db);
    v.def("release_ms", s.release_ms, json::defaults<LimiterParams>().release_ms);
    v.def("true_peak", s.true_peak, json::defaults<LimiterParams>().true_peak);
    v.def("lookahead_ms", s.lookahead_ms, json::defaults<LimiterParams>().lookahead_ms);
    v.def("character", s.character, defaults.character);
    v.def("punch", s.punch, defaults.punch);
    v.def("warmth", s.warmth, defaults.warmth);
    v.def("glue", s.glue, defaults.glue);
    v.def("tone_db", s.tone_db, defaults.tone_db);
    v.def("width", s.width, defaults.width);
    v.def("mono_bass_hz", s.mono_bass_hz, defaults.mono_bass_hz);
    v.def("target_lufs", s.target_lufs, defaults.target_lufs);
    v.def("lufs_reset", s.lufs_reset, defaults.lufs_reset);
    v.def("knee_db", s.knee_db, defaults.knee_db);
    v.def("link", s.link, defaults.link);
    v.def("dither", s.dither, defaults.dither);
}

void json_write(json::Out& o, const LimiterParams& v) { json::write_record(o, v); }

void json_read(json::In& in, LimiterParams& v) {
    // Reading goes into a fresh record, so nothing `v` held before carries over, and an exception
    // from `read_record` leaves `v` as it was.
    LimiterParams r;
    json::read_record(in, r);
    v = r;
}

}  // namespace fx_master
