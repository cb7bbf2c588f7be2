// Reads a record kept as read (a json::Value) into its typed form without
// allocating, for the audio thread: the members, defaults and refusals are
// those of the record's `describe`, as the file reader applies them.
//
// Include only in source files that define the record's `describe`.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <type_traits>

#include "json/codec.hpp"
#include "json/value.hpp"

namespace kept {

template <class T>
bool read_value(const json::Value& v, T& out);

namespace detail {

using Kind = json::Value::Kind;

struct Object {
    const json::Value& v;
    bool ok = true;
    template <class F>
    void req(const char* k, F& f) {
        if (!ok) return;
        const json::Value* x = v.find(k);
        if (!x) {
            ok = false;
            return;
        }
        ok = read_value(*x, f);
    }
    template <class F, class D>
    void def(const char* k, F& f, const D& d) {
        if (!ok) return;
        const json::Value* x = v.find(k);
        if (!x || (std::is_floating_point_v<F> && x->kind == Kind::Null)) {
            f = static_cast<F>(d);
            return;
        }
        ok = read_value(*x, f);
    }
    template <class F, class D>
    void skip(const char* k, F& f, const D& d) {
        def(k, f, d);
    }
};

struct Array {
    const json::Value& v;
    std::size_t at = 0;
    bool ok = true;
    template <class F>
    void req(const char*, F& f) {
        if (!ok) return;
        if (at >= v.items.size()) {
            ok = false;
            return;
        }
        ok = read_value(v.items[at++], f);
    }
    template <class F, class D>
    void def(const char*, F& f, const D& d) {
        if (!ok) return;
        if (at >= v.items.size()) {
            f = static_cast<F>(d);
            return;
        }
        ok = read_value(v.items[at++], f);
    }
    template <class F, class D>
    void skip(const char* k, F& f, const D& d) {
        def(k, f, d);
    }
};

}  // namespace detail

// One value of any type the records here hold: booleans, 32-bit floats
// (null keeps the value), unsigned integers, named enums, fixed arrays and
// described records.
template <class T>
bool read_value(const json::Value& v, T& out) {
    using K = json::Value::Kind;
    if constexpr (std::is_same_v<T, bool>) {
        if (v.kind == K::True) return out = true, true;
        if (v.kind == K::False) return out = false, true;
        return false;
    } else if constexpr (std::is_same_v<T, float>) {
        if (v.kind == K::Null) return true;
        if (v.kind != K::Number) return false;
        return json::number_f32(v.text, out);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        const auto n = json::whole_number(&v, std::numeric_limits<T>::max());
        if (!n) return false;
        out = static_cast<T>(*n);
        return true;
    } else if constexpr (json::NamedEnum<T>) {
        const std::string* name = json::variant_name(v);
        if (!name) return false;
        const auto& names = json::EnumNames<T>::values;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (*name == names[i]) return out = static_cast<T>(i), true;
        return false;
    } else if constexpr (requires { std::tuple_size<T>::value; out[0]; }) {
        if (v.kind != K::Array || v.items.size() != std::tuple_size<T>::value) return false;
        for (std::size_t i = 0; i < v.items.size(); ++i)
            if (!read_value(v.items[i], out[i])) return false;
        return true;
    } else {
        // A record: members by key in the object form, by position in the array form.
        out = T{};
        if (v.kind == K::Object) {
            detail::Object o{v};
            describe(o, out);
            return o.ok;
        }
        if (v.kind == K::Array) {
            detail::Array a{v};
            describe(a, out);
            return a.ok && a.at == v.items.size();
        }
        return false;
    }
}

}  // namespace kept
