#include "instruments/instrument.hpp"

#include "json/json.hpp"

namespace instrument {

void json_write(json::Out& o, const Instrument& v) { json::write_tagged(o, v.data); }
void json_read(json::In& in, Instrument& v) {
    json::read_tagged(in, v.data, kind_names.data(), kind_names.size(), "Instrument");
}

}  // namespace instrument
