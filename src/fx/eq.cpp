/*
 * Makes default EQ settings and forwards their JSON calls to `data`.
 */
#include "fx/eq.hpp"

namespace eq {
Eq Eq::defaults() { return Eq{}; }
void json_write(json::Out& o, const Eq& v) { json::json_write(o, v.data); }
void json_read(json::In& in, Eq& v) { json::json_read(in, v.data); }
}  // namespace eq
