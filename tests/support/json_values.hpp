// JSON values built by hand, as a document read from text would hold them.
// Thread rule: test thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "json/value.hpp"

namespace jt {

inline json::Value num(std::string text) {
    json::Value v;
    v.kind = json::Value::Kind::Number;
    v.text = std::move(text);
    return v;
}
inline json::Value str(std::string text) {
    json::Value v;
    v.kind = json::Value::Kind::String;
    v.text = std::move(text);
    return v;
}
inline json::Value null() { return json::Value{}; }
inline json::Value boolean(bool b) {
    json::Value v;
    v.kind = b ? json::Value::Kind::True : json::Value::Kind::False;
    return v;
}
inline json::Value arr(std::vector<json::Value> items) {
    json::Value v;
    v.kind = json::Value::Kind::Array;
    v.items = std::move(items);
    return v;
}
inline json::Value obj(std::vector<std::pair<std::string, json::Value>> members) {
    json::Value v = json::Value::object();
    v.members = std::move(members);
    return v;
}

}  // namespace jt
