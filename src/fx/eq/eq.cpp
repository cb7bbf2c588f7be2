/*
 * Supplies the EQ's default bands and ties its records to the JSON codec. The `describe` templates
 * name each member with its default, and the read and write functions hand whole records to the
 * codec, a band list going through the band's own description.
 */
#include "fx/eq/eq.hpp"

#include "json/codec.hpp"

template <>
struct json::EnumNames<eq::Kind> {
    static constexpr const char* name = "Kind";
    static constexpr std::array<const char*, 5> values = eq::kind_names;
};

namespace eq {

// The pass bands start off and the rest at 0 dB, so a new EQ is flat.
std::vector<Band> default_bands() {
    return {
        {Kind::HighPass, false, 30.0f, 0.0f, 0.71f, 2},
        {Kind::LowShelf, true, 80.0f, 0.0f, 0.71f, 1},
        {Kind::Bell, true, 200.0f, 0.0f, 0.9f, 1},
        {Kind::Bell, true, 600.0f, 0.0f, 0.9f, 1},
        {Kind::Bell, true, 2000.0f, 0.0f, 0.9f, 1},
        {Kind::Bell, true, 5000.0f, 0.0f, 0.9f, 1},
        {Kind::HighShelf, true, 10000.0f, 0.0f, 0.71f, 1},
        {Kind::LowPass, false, 18000.0f, 0.0f, 0.71f, 2},
    };
}

Eq Eq::defaults() { return Eq{}; }

// Accepts a const or a mutable band, so one member list can serve writing and reading.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Band>
void describe(V& v, S& s) {
    v.def("kind", s.kind, json::defaults<Band>().kind);
    v.def("on", s.on, json::defaults<Band>().on);
    v.def("hz", s.hz, json::defaults<Band>().hz);
    v.def("db", s.db, json::defaults<Band>().db);
    v.def("q", s.q, json::defaults<Band>().q);
    v.def("slope", s.slope, json::defaults<Band>().slope);
}

// Defaults come from a default-made `Eq`, except `hq`, which is spelled out and must be kept in
// step with its member.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Eq>
void describe(V& v, S& s) {
    v.def("on", s.on, json::defaults<Eq>().on);
    v.def("hq", s.hq, true);
    v.def("bands", s.bands, json::defaults<Eq>().bands);
    v.def("out_db", s.out_db, json::defaults<Eq>().out_db);
}

void json_write(json::Out& o, const Band& v) { json::write_record(o, v); }
void json_read(json::In& in, Band& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Eq& v) { json::write_record(o, v); }
void json_read(json::In& in, Eq& v) { json::read_record(in, v); }

}  // namespace eq

