/*
 * Reads and writes the tuner settings as JSON from one key list, describe, filling a fresh record
 * on reading so that no old value in v survives.
 */
#include "fx/tuner.hpp"

#include "json/codec.hpp"

namespace tuner {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, TunerParams>
void describe(V& v, S& s) {
    v.def("ref_hz", s.ref_hz, 440.0f);
    v.def("mute", s.mute, false);
    v.def("strobe", s.strobe, false);
    v.def("tuning", s.tuning, std::uint8_t{0});
}

void json_write(json::Out& o, const TunerParams& v) { json::write_record(o, v); }

void json_read(json::In& in, TunerParams& v) {
    TunerParams r;
    json::read_record(in, r);
    v = r;
}

}  // namespace tuner
