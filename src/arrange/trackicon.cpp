#include "arrange/trackicon.hpp"

#include "json/json.hpp"

namespace trackicon {

void json_write(json::Out& o, const TrackIcon& v) { o.str(v.name); }
void json_read(json::In& in, TrackIcon& v) { v.name = in.read_string(); }

}  // namespace trackicon
