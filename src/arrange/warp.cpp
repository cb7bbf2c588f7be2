#include "arrange/warp.hpp"

#include "json/codec.hpp"

namespace warp {

namespace {
bool same_list(const FrameList& a, const FrameList& b) {
    const bool ea = !a || a->empty();
    const bool eb = !b || b->empty();
    if (ea || eb) return ea == eb;
    return a == b || *a == *b;
}
}  // namespace

bool Warp::operator==(const Warp& o) const {
    return bpm == o.bpm && tempo == o.tempo && same_list(slices, o.slices) && same_list(places, o.places);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Warp>
void describe(V& v, S& s) {
    v.req("bpm", s.bpm);
    v.req("tempo", s.tempo);
    v.def("slices", s.slices, FrameList{});
    v.skip("places", s.places, FrameList{});
}

void json_write(json::Out& o, const Warp& v) {
    if (!v.slices) {
        // An absent list is written as an empty one.
        Warp w = v;
        w.slices = std::make_shared<const std::vector<std::int64_t>>();
        json::write_record(o, w);
        return;
    }
    json::write_record(o, v);
}
void json_read(json::In& in, Warp& v) { json::read_record(in, v); }

}  // namespace warp
