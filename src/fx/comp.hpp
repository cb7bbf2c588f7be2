// Channel compressor settings.
#pragma once

#include "json/value.hpp"

namespace comp {

struct Comp {
    json::Value data = json::Value::object();
    static Comp defaults();
    bool operator==(const Comp&) const = default;
};

void json_write(json::Out& o, const Comp& v);
void json_read(json::In& in, Comp& v);

}  // namespace comp
