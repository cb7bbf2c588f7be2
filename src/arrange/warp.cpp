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

// The file form read into plain lists first: a list member given as null is
// refused like any other value of the wrong type, and the lists are then
// moved into new shared holders.
struct WarpFile {
    static constexpr const char* json_name = "Warp";
    double bpm = 0.0;
    double tempo = 0.0;
    std::vector<std::int64_t> slices;
    std::vector<std::int64_t> places;
};

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, WarpFile>
void describe(V& v, S& s) {
    v.req("bpm", s.bpm);
    v.req("tempo", s.tempo);
    v.req("slices", s.slices);
    v.def("places", s.places, std::vector<std::int64_t>{});
}

const FrameList& empty_list() {
    static const FrameList none = std::make_shared<const std::vector<std::int64_t>>();
    return none;
}

}  // namespace

std::int64_t Warp::place(std::size_t i) const {
    if (i >= slice_count()) return 0;
    if (places && places->size() == slices->size()) return (*places)[i];
    return (*slices)[i];
}

bool Warp::operator==(const Warp& o) const {
    return bpm == o.bpm && tempo == o.tempo && same_list(slices, o.slices) && same_list(places, o.places);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Warp>
void describe(V& v, S& s) {
    v.req("bpm", s.bpm);
    v.req("tempo", s.tempo);
    v.req("slices", s.slices);
    v.skip("places", s.places, FrameList{});
}

void json_write(json::Out& o, const Warp& v) {
    if (!v.slices) {
        // A null list is written as an empty one.
        Warp w = v;
        w.slices = empty_list();
        json::write_record(o, w);
        return;
    }
    json::write_record(o, v);
}

void json_read(json::In& in, Warp& v) {
    WarpFile f;
    json::read_record(in, f);
    v.bpm = f.bpm;
    v.tempo = f.tempo;
    v.slices = std::make_shared<const std::vector<std::int64_t>>(std::move(f.slices));
    if (f.places.empty())
        v.places.reset();
    else
        v.places = std::make_shared<const std::vector<std::int64_t>>(std::move(f.places));
}

}  // namespace warp
