// Channel EQ settings.
#pragma once

#include "json/value.hpp"

namespace eq {

struct Eq {
    json::Value data = json::Value::object();
    static Eq defaults();
    bool operator==(const Eq&) const = default;
};

void json_write(json::Out& o, const Eq& v);
void json_read(json::In& in, Eq& v);

}  // namespace eq
