#include "fx/insert.hpp"

#include "json/codec.hpp"

namespace insert {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Insert>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("on", s.on);
    v.req("fx", s.fx);
    v.skip("preset", s.preset, std::string{});
}

void json_write(json::Out& o, const Fx& v) { json::write_tagged(o, v.data); }
void json_read(json::In& in, Fx& v) { json::read_tagged(in, v.data, nullptr, 0, "Fx"); }
void json_write(json::Out& o, const Insert& v) { json::write_record(o, v); }
void json_read(json::In& in, Insert& v) { json::read_record(in, v); }

}  // namespace insert
