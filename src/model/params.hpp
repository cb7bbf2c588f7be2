// The parameter catalogue: every automatable parameter of an instrument or effect.
#pragma once

#include <cstdint>
#include <string>

namespace params {

struct Info {
    static constexpr const char* json_name = "Info";
    std::uint32_t id = 0;  // parameter number; see the id layout in the catalogue
    std::string name;
    float lo = 0.0f;
    float hi = 1.0f;
    bool log = false;
    bool switch_ = false;  // "switch"
    bool operator==(const Info&) const = default;
};

}  // namespace params
