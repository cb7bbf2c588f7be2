#include "midifx/midifx.hpp"

#include "json/json.hpp"

namespace midifx {

void json_write(json::Out& o, const MidiFx& v) { json::write_tagged(o, v.data); }
void json_read(json::In& in, MidiFx& v) { json::read_tagged(in, v.data, nullptr, 0, "MidiFx"); }

}  // namespace midifx
