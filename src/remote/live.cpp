/*
 * Works out the play order of patches and maps the live set's records to JSON. Each record type
 * has one describe template that lists its fields by key, and its constraint accepts the const
 * record of a write as well as the mutable one of a read. The json_write and json_read pairs pass
 * a record on to the codec.
 */
#include "remote/live.hpp"

#include <algorithm>

#include "json/codec.hpp"

namespace live {

std::vector<std::uint64_t> LiveSet::order() const {
    std::vector<std::uint64_t> out;
    // Without a chosen setlist the test fails for each entry, so this ends at end(), just as for
    // an id whose setlist is gone.
    const auto chosen = std::find_if(setlists.begin(), setlists.end(),
                                     [&](const Setlist& s) { return setlist && s.id == *setlist; });
    if (chosen == setlists.end()) {
        out.reserve(patches.size());
        for (const LivePatch& p : patches) out.push_back(p.id);
        return out;
    }
    for (const std::uint64_t id : chosen->patches) {
        // A setlist of 5, 9, 5 with patch 9 deleted plays as 5, 5.
        const bool exists =
            std::any_of(patches.begin(), patches.end(), [&](const LivePatch& p) { return p.id == id; });
        if (exists) out.push_back(id);
    }
    return out;
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Layer>
void describe(V& v, S& s) {
    v.req("track", s.track);
    // These defaults repeat the member initialisers of Layer and have to change with them, or a
    // default Layer and the file form disagree.
    v.def("lo", s.lo, std::uint8_t{0});
    v.def("hi", s.hi, std::uint8_t{127});
    v.def("vlo", s.vlo, std::uint8_t{1});
    v.def("vhi", s.vhi, std::uint8_t{127});
    v.def("transpose", s.transpose, std::int8_t{0});
    v.def("on", s.on, true);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, LivePatch>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("name", s.name);
    v.req("color", s.color);
    v.def("layers", s.layers, std::vector<Layer>{});
    v.def("tempo", s.tempo, std::optional<double>{});
    v.def("program", s.program, std::optional<std::uint8_t>{});
    v.def("note", s.note, std::string{});
    v.def("dice", s.dice, std::optional<std::uint8_t>{});
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Setlist>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("name", s.name);
    v.def("patches", s.patches, std::vector<std::uint64_t>{});
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, LiveSet>
void describe(V& v, S& s) {
    // No field is required here, unlike in the other records, and the defaults are those of a
    // fresh LiveSet.
    v.def("patches", s.patches, std::vector<LivePatch>{});
    v.def("setlists", s.setlists, std::vector<Setlist>{});
    v.def("current", s.current, std::optional<std::uint64_t>{});
    v.def("setlist", s.setlist, std::optional<std::uint64_t>{});
    v.def("next_cc", s.next_cc, std::uint8_t{0});
    v.def("prev_cc", s.prev_cc, std::uint8_t{0});
    v.def("genre", s.genre, std::string{});
}

void json_write(json::Out& o, const Layer& v) { json::write_record(o, v); }
void json_read(json::In& in, Layer& v) { json::read_record(in, v); }
void json_write(json::Out& o, const LivePatch& v) { json::write_record(o, v); }
void json_read(json::In& in, LivePatch& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Setlist& v) { json::write_record(o, v); }
void json_read(json::In& in, Setlist& v) { json::read_record(in, v); }
void json_write(json::Out& o, const LiveSet& v) { json::write_record(o, v); }
void json_read(json::In& in, LiveSet& v) { json::read_record(in, v); }

}  // namespace live
