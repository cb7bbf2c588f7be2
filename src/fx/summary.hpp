// Helpers the kinds' summary lines and state keys are written with: lenient
// reading of a record in object form and the number formats they show.
//
// The GUI thread (and any thread that describes settings); allocates.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace insert {

// Members of a record in object form, read leniently for the summaries: a
// member that is missing or holds something else gives the fallback.
struct Reader {
    const json::Value& v;
    const json::Value* at(std::string_view key) const {
        return v.kind == json::Value::Kind::Object ? v.find(key) : nullptr;
    }
    double number(std::string_view key, double fallback) const {
        const json::Value* x = at(key);
        if (!x || x->kind != json::Value::Kind::Number) return fallback;
        double d = fallback;
        std::from_chars(x->text.data(), x->text.data() + x->text.size(), d);
        return d;
    }
    bool flag(std::string_view key, bool fallback) const {
        const json::Value* x = at(key);
        if (x && x->kind == json::Value::Kind::True) return true;
        if (x && x->kind == json::Value::Kind::False) return false;
        return fallback;
    }
    std::string word(std::string_view key, std::string_view fallback) const {
        const json::Value* x = at(key);
        const std::string* name = x ? json::variant_name(*x) : nullptr;
        return name ? *name : std::string(fallback);
    }
    std::string text(std::string_view key) const {
        const json::Value* x = at(key);
        return x && x->kind == json::Value::Kind::String ? x->text : std::string{};
    }
};

// The value, rounded to single precision first, in the printf format.
inline std::string summary_number(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(static_cast<float>(v)));
    return buf;
}

}  // namespace insert
