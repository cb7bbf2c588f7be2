/*
 * Maps the compressor's settings to and from JSON through one field list, `describe`, which serves
 * both the const record being written and the mutable one being read.
 */
#include "fx/dynamics/comp.hpp"

#include "json/codec.hpp"

template <>
struct json::EnumNames<comp::Mode> {
    static constexpr const char* name = "Mode";
    // Looked up by the enum's number, so the order of `mode_names` must follow `Mode`: 3 is "Fet".
    static constexpr std::array<const char*, 6> values = comp::mode_names;
};

namespace comp {

Comp Comp::defaults() { return Comp{}; }

// A member left out takes its default (a new compressor's value).
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Comp>
void describe(V& v, S& s) {
    v.def("on", s.on, json::defaults<Comp>().on);
    v.def("mode", s.mode, Mode::Clean);
    v.def("threshold_db", s.threshold_db, json::defaults<Comp>().threshold_db);
    v.def("ratio", s.ratio, json::defaults<Comp>().ratio);
    // Literal defaults like this repeat the initialisers in comp.hpp; change both together.
    v.def("knee_db", s.knee_db, 6.0f);
    v.def("attack_ms", s.attack_ms, json::defaults<Comp>().attack_ms);
    v.def("release_ms", s.release_ms, json::defaults<Comp>().release_ms);
    v.def("auto_release", s.auto_release, false);
    v.def("makeup_db", s.makeup_db, json::defaults<Comp>().makeup_db);
    v.def("auto_gain", s.auto_gain, false);
    v.def("sc_hpf_hz", s.sc_hpf_hz, 0.0f);
    v.def("mix", s.mix, 1.0f);
    v.def("drive", s.drive, 0.0f);
    v.def("stereo_link", s.stereo_link, true);
    v.def("sidechain", s.sidechain, std::optional<std::uint64_t>{});
    v.def("sc_pad", s.sc_pad, std::optional<std::uint8_t>{});
    v.def("sc_lpf_hz", s.sc_lpf_hz, 0.0f);
    v.def("sc_listen", s.sc_listen, false);
    v.def("input_db", s.input_db, 0.0f);
    // `shape` limits the reduction only below 60, so a record without this member gets no limit.
    v.def("range_db", s.range_db, 60.0f);
    v.def("lookahead_ms", s.lookahead_ms, 0.0f);
    v.def("link", s.link, 1.0f);
    v.def("mid_side", s.mid_side, false);
    v.def("sc_bell_hz", s.sc_bell_hz, 3000.0f);
    v.def("sc_bell_db", s.sc_bell_db, 0.0f);
    v.def("delta", s.delta, false);
}

void json_write(json::Out& o, const Comp& v) { json::write_record(o, v); }
// This wrapper adds no range checks; the processing code bounds values as it uses them, so a ratio
// of 0.5 acts as 1.
void json_read(json::In& in, Comp& v) { json::read_record(in, v); }

}  // namespace comp

