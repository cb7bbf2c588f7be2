// Small builders of JSON values, for the instrument records that are kept
// as read until their own code reads them.
//
// Any thread that builds records (the GUI thread, document readers);
// allocates.
#pragma once

#include <cstdio>
#include <string>

#include "json/value.hpp"

namespace app {

inline json::Value json_text(std::string s) {
    json::Value v;
    v.kind = json::Value::Kind::String;
    v.text = std::move(s);
    return v;
}

inline json::Value json_array() {
    json::Value v;
    v.kind = json::Value::Kind::Array;
    return v;
}

inline json::Value json_number(double n) {
    json::Value v;
    v.kind = json::Value::Kind::Number;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", n);
    v.text = buf;
    return v;
}

inline json::Value json_flag(bool b) {
    json::Value v;
    v.kind = b ? json::Value::Kind::True : json::Value::Kind::False;
    return v;
}

// Sets the member of an object, adding it at the end when missing.
inline void set_member(json::Value& obj, const std::string& key, json::Value v) {
    for (auto& [k, x] : obj.members)
        if (k == key) {
            x = std::move(v);
            return;
        }
    obj.members.emplace_back(key, std::move(v));
}

}  // namespace app
