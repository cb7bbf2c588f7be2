#include "remote/live.hpp"

#include "json/codec.hpp"

namespace live {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, LiveSet>
void describe(V& v, S& s) {
    v.def("patches", s.patches, std::vector<json::Value>{});
    v.def("setlists", s.setlists, std::vector<json::Value>{});
    v.def("current", s.current, std::optional<std::uint64_t>{});
    v.def("setlist", s.setlist, std::optional<std::uint64_t>{});
    v.def("next_cc", s.next_cc, std::uint8_t{0});
    v.def("prev_cc", s.prev_cc, std::uint8_t{0});
    v.def("genre", s.genre, std::string{});
}

void json_write(json::Out& o, const LiveSet& v) { json::write_record(o, v); }
void json_read(json::In& in, LiveSet& v) { json::read_record(in, v); }

}  // namespace live
