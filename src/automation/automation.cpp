#include "automation/automation.hpp"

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
    v.req("switch", s.switch_);
}
}  // namespace params

namespace automation {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Point>
void describe(V& v, S& s) {
    v.req("t", s.t);
    v.req("v", s.v);
    v.def("curve", s.curve, 0.0f);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Lane>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("target", s.target);
    v.def("on", s.on, true);
    v.def("points", s.points, std::vector<Point>{});
    v.def("patterns", s.patterns, std::vector<json::Value>{});
    v.def("info", s.info, std::optional<params::Info>{});
}

void json_write(json::Out& o, const Lane& v) { json::write_record(o, v); }
void json_read(json::In& in, Lane& v) { json::read_record(in, v); }

}  // namespace automation
