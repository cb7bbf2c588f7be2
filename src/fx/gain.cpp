/*
 * Converts gain settings to and from JSON, with one field list for both directions.
 */
#include "fx/gain.hpp"

#include "json/codec.hpp"

namespace gain {

// `S` may be const, so a record being written fits too.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, GainParams>
void describe(V& v, S& s) {
    v.req("gain_db", s.gain_db);
    v.def("pan", s.pan, 0.0f);
    v.def("width", s.width, 1.0f);
    v.def("invert_l", s.invert_l, false);
    v.def("invert_r", s.invert_r, false);
    v.def("swap", s.swap, false);
}

void json_write(json::Out& o, const GainParams& v) { json::write_record(o, v); }

void json_read(json::In& in, GainParams& v) {
    // Filled apart, so `v` changes only after the whole read has returned.
    GainParams r;
    json::read_record(in, r);
    v = r;
}

}  // namespace gain
