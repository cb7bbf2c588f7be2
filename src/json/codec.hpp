// Typed reading and writing of records, lists, enums and tagged unions.
//
// A record type declares its members once, in written order, through a
// `describe` function found by argument-dependent lookup:
//
//     template <class V, class S> void describe(V& v, S& s) {
//         v.req("beat", s.beat);            // required: the record means nothing without it
//         v.def("ramp", s.ramp, false);     // takes the default when missing
//         v.skip("shape", s.shape, 0);      // default when missing, left out when equal to it
//     }
//
// and names itself for error texts with `static constexpr const char* json_name`.
// The same declaration drives the writer (both layouts) and the reader
// (object and array forms, unknown keys skipped, duplicates and missing
// members refused).
//
// Types whose reading and writing live in another source file provide
// `void json_write(json::Out&, const T&)` and `void json_read(json::In&, T&)`
// instead; this header then calls those.
//
// Include this header only in source files, never in widely used headers.
//
// Any thread that reads or writes a document (the GUI thread, the autosave
// and load workers); allocates. Never on the audio thread.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace json {

template <class T, class = void>
struct Codec;

// ------------------------------------------------------------- traits

template <class T>
struct is_optional_like : std::false_type {};
template <class T>
struct is_optional_like<std::optional<T>> : std::true_type {};
template <class T>
struct is_optional_like<std::shared_ptr<T>> : std::true_type {};

template <class T>
concept HasOutOfLine = requires(Out& o, In& i, const T& c, T& m) {
    json_write(o, c);
    json_read(i, m);
};

// Enum names: specialise for each plain enum written by variant name.
template <class E>
struct EnumNames;  // { static constexpr const char* name; static constexpr std::array<const char*, N> values; }

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumNames<E>::values; };

std::string variant_list(const char* const* names, std::size_t n);
[[noreturn]] void unknown_variant(In& in, std::string_view got, const char* const* names, std::size_t n);

// ------------------------------------------------------------- scalars

template <>
struct Codec<bool> {
    static constexpr const char* expecting = "a boolean";
    static void write(Out& o, bool v) { o.boolean(v); }
    static void read(In& in, bool& v) { v = in.read_bool(); }
};

#define TDL_JSON_UINT(T, NAME)                                                            \
    template <>                                                                           \
    struct Codec<T> {                                                                     \
        static constexpr const char* expecting = NAME;                                    \
        static void write(Out& o, T v) { o.u64(v); }                                      \
        static void read(In& in, T& v) {                                                  \
            v = static_cast<T>(in.read_u64(std::numeric_limits<T>::max(), NAME));         \
        }                                                                                 \
    };
TDL_JSON_UINT(std::uint8_t, "u8")
TDL_JSON_UINT(std::uint16_t, "u16")
TDL_JSON_UINT(std::uint32_t, "u32")
TDL_JSON_UINT(std::uint64_t, "u64")
#undef TDL_JSON_UINT

template <>
struct Codec<std::int64_t> {
    static constexpr const char* expecting = "i64";
    static void write(Out& o, std::int64_t v) { o.i64(v); }
    static void read(In& in, std::int64_t& v) { v = in.read_i64("i64"); }
};

#define TDL_JSON_SINT(T, NAME)                                                                 \
    template <>                                                                                \
    struct Codec<T> {                                                                          \
        static constexpr const char* expecting = NAME;                                         \
        static void write(Out& o, T v) { o.i64(v); }                                           \
        static void read(In& in, T& v) {                                                       \
            const std::int64_t x = in.read_i64(NAME);                                          \
            if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max())        \
                in.fail("invalid value: integer `" + std::to_string(x) + "`, expected " NAME); \
            v = static_cast<T>(x);                                                             \
        }                                                                                      \
    };
TDL_JSON_SINT(std::int8_t, "i8")
TDL_JSON_SINT(std::int16_t, "i16")
TDL_JSON_SINT(std::int32_t, "i32")
#undef TDL_JSON_SINT

// A null where a number is expected leaves the value as it was (the field's
// default), so a document written with a non-finite number still opens.
template <>
struct Codec<float> {
    static constexpr const char* expecting = "f32";
    static void write(Out& o, float v) { o.f32(v); }
    static void read(In& in, float& v) {
        if (in.try_null()) return;
        v = in.read_f32("f32");
    }
};

template <>
struct Codec<double> {
    static constexpr const char* expecting = "f64";
    static void write(Out& o, double v) { o.f64(v); }
    static void read(In& in, double& v) {
        if (in.try_null()) return;
        v = in.read_f64("f64");
    }
};

template <>
struct Codec<std::string> {
    static constexpr const char* expecting = "a string";
    static void write(Out& o, const std::string& v) { o.str(v); }
    static void read(In& in, std::string& v) { v = in.read_string(); }
};

// A member holding a file path: the writer refuses text that is not UTF-8.
template <class Str>
struct PathField {
    Str& text;
};
template <class Str>
PathField<Str> path_field(Str& text) {
    return {text};
}

template <class Str>
struct Codec<PathField<Str>> {
    static constexpr const char* expecting = "a string";
    static void write(Out& o, const PathField<Str>& v) { o.path(v.text); }
    static void read(In& in, PathField<Str>& v)
        requires(!std::is_const_v<Str>)
    {
        v.text = in.read_string();
    }
};

// ------------------------------------------------------------- containers

template <class T>
struct Codec<std::optional<T>> {
    static constexpr const char* expecting = Codec<T>::expecting;
    static void write(Out& o, const std::optional<T>& v) {
        if (v)
            Codec<T>::write(o, *v);
        else
            o.null();
    }
    static void read(In& in, std::optional<T>& v) {
        if (in.try_null()) {
            v.reset();
            return;
        }
        v.emplace();
        Codec<T>::read(in, *v);
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static constexpr const char* expecting = "a sequence";
    static void write(Out& o, const std::vector<T>& v) {
        o.begin_array();
        for (const auto& e : v) Codec<T>::write(o, e);
        o.end_array();
    }
    static void read(In& in, std::vector<T>& v) {
        v.clear();
        in.begin_array();
        while (in.next_element()) {
            v.emplace_back();
            Codec<T>::read(in, v.back());
        }
    }
};

// Shared, reference-counted lists: null means "none"; written as a plain array.
template <class T>
struct Codec<std::shared_ptr<const std::vector<T>>> {
    static constexpr const char* expecting = "a sequence";
    static void write(Out& o, const std::shared_ptr<const std::vector<T>>& v) {
        if (!v) {
            o.null();
            return;
        }
        Codec<std::vector<T>>::write(o, *v);
    }
    static void read(In& in, std::shared_ptr<const std::vector<T>>& v) {
        if (in.try_null()) {
            v.reset();
            return;
        }
        auto list = std::make_shared<std::vector<T>>();
        Codec<std::vector<T>>::read(in, *list);
        v = std::move(list);
    }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static constexpr const char* expecting = "an array";
    static void write(Out& o, const std::array<T, N>& v) {
        o.begin_array();
        for (const auto& e : v) Codec<T>::write(o, e);
        o.end_array();
    }
    static void read(In& in, std::array<T, N>& v) {
        in.begin_array();
        std::size_t i = 0;
        while (in.next_element()) {
            if (i == N)
                in.fail("invalid length " + std::to_string(N + 1) + ", expected an array of length " +
                        std::to_string(N));
            Codec<T>::read(in, v[i++]);
        }
        if (i != N)
            in.fail("invalid length " + std::to_string(i) + ", expected an array of length " +
                    std::to_string(N));
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static constexpr const char* expecting = "a tuple of size 2";
    static void write(Out& o, const std::pair<A, B>& v) {
        o.begin_array();
        Codec<A>::write(o, v.first);
        Codec<B>::write(o, v.second);
        o.end_array();
    }
    static void read(In& in, std::pair<A, B>& v) {
        in.begin_array();
        if (!in.next_element()) in.fail("invalid length 0, expected a tuple of size 2");
        Codec<A>::read(in, v.first);
        if (!in.next_element()) in.fail("invalid length 1, expected a tuple of size 2");
        Codec<B>::read(in, v.second);
        if (in.next_element()) in.fail_at_peek("trailing characters");
    }
};

// ------------------------------------------------------------- plain enums

template <NamedEnum E>
struct Codec<E> {
    static constexpr const char* expecting = "a variant name";
    static void write(Out& o, E v) {
        const auto i = static_cast<std::size_t>(v);
        o.str(i < EnumNames<E>::values.size() ? EnumNames<E>::values[i] : EnumNames<E>::values[0]);
    }
    static void read(In& in, E& v) {
        std::string scratch;
        const Tok t = in.peek();
        if (t == Tok::String) {
            const std::string_view name = in.read_string_view(scratch);
            v = static_cast<E>(find(in, name));
            return;
        }
        if (t == Tok::Object) {
            in.begin_object();
            std::string_view name;
            if (!in.next_key(name)) in.fail("expected value");  // an empty object names no variant
            const std::string held(name);
            v = static_cast<E>(find(in, held));
            in.read_null();
            std::string_view extra;
            if (in.next_key(extra)) in.fail("expected value");
            return;
        }
        in.invalid_type((std::string("enum ") + EnumNames<E>::name).c_str());
    }
    static std::size_t find(In& in, std::string_view name) {
        const auto& names = EnumNames<E>::values;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (name == names[i]) return i;
        unknown_variant(in, name, names.data(), names.size());
    }
};

// ------------------------------------------------------------- out-of-line types

template <HasOutOfLine T>
struct Codec<T> {
    static constexpr const char* expecting = "a value";
    static void write(Out& o, const T& v) { json_write(o, v); }
    static void read(In& in, T& v) { json_read(in, v); }
};

// ------------------------------------------------------------- records

namespace detail {

struct FieldCounter {
    std::size_t n = 0;
    template <class F>
    void req(const char*, const F&) { ++n; }
    template <class F, class D>
    void def(const char*, const F&, const D&) { ++n; }
    template <class F, class D>
    void skip(const char*, const F&, const D&) { ++n; }
};

struct FieldWriter {
    Out& o;
    template <class F>
    void req(const char* k, const F& f) {
        o.key(k);
        Codec<F>::write(o, f);
    }
    template <class F, class D>
    void def(const char* k, const F& f, const D&) {
        req(k, f);
    }
    // Left out when equal to the default (an empty shared list counts as equal).
    template <class F, class D>
    void skip(const char* k, const F& f, const D& d) {
        if constexpr (requires { typename F::element_type; f->empty(); })
            if (!f || f->empty()) return;
        if constexpr (requires { f == d; }) {
            if (f == d) return;
        }
        req(k, f);
    }
};

struct Seen {
    std::uint64_t bits[8] = {};
    bool test(std::size_t i) const { return (bits[i >> 6] >> (i & 63)) & 1; }
    void set(std::size_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }
};

struct KeyReader {
    In& in;
    std::string_view key;
    Seen& seen;
    std::size_t idx = 0;
    bool done = false;

    template <class F>
    void hit(const char* k, F& f) {
        if (done) {
            return;
        }
        if (key == k) {
            done = true;
            if (seen.test(idx)) in.fail_after_key("duplicate field `" + std::string(k) + "`");
            seen.set(idx);
            Codec<F>::read(in, f);
        }
    }
    template <class F>
    void req(const char* k, F& f) {
        hit(k, f);
        ++idx;
    }
    template <class F, class D>
    void def(const char* k, F& f, const D& d) {
        if constexpr (std::is_floating_point_v<F>) {
            // A null in a float member means the member's default.
            if (!done && key == k && in.peek() == Tok::Null) {
                f = static_cast<F>(d);
            }
        }
        hit(k, f);
        ++idx;
    }
    template <class F, class D>
    void skip(const char* k, F& f, const D& d) {
        def(k, f, d);
    }
};

// After the closing brace: defaults for members that were not given, or the
// error for the first missing member without one.
struct MissingResolver {
    In& in;
    const Seen& seen;
    std::size_t idx = 0;
    template <class F>
    void req(const char* k, F& f) {
        if (!seen.test(idx)) {
            if constexpr (is_optional_like<F>::value)
                f = F{};
            else
                in.fail("missing field `" + std::string(k) + "`");
        }
        ++idx;
    }
    template <class F, class D>
    void def(const char*, F& f, const D& d) {
        if (!seen.test(idx)) f = static_cast<F>(d);
        ++idx;
    }
    template <class F, class D>
    void skip(const char* k, F& f, const D& d) {
        def(k, f, d);
    }
};

// The array form: values in member order.
struct ArrayReader {
    In& in;
    const char* record;
    std::size_t count;
    std::size_t given = 0;
    bool ended = false;

    bool next() {
        if (ended) return false;
        if (in.next_element()) return true;
        ended = true;
        return false;
    }
    template <class F>
    void req(const char*, F& f) {
        if (next()) {
            Codec<F>::read(in, f);
            ++given;
            return;
        }
        // In the array form an optional member without a default is still required.
        in.fail("invalid length " + std::to_string(given) + ", expected struct " + record + " with " +
                std::to_string(count) + " elements");
    }
    template <class F, class D>
    void def(const char*, F& f, const D& d) {
        if (next()) {
            Codec<F>::read(in, f);
            ++given;
            return;
        }
        f = static_cast<F>(d);
    }
    template <class F, class D>
    void skip(const char* k, F& f, const D& d) {
        def(k, f, d);
    }
};

}  // namespace detail

// A record as built with no arguments: what its members read as when a
// document leaves them out, for readers that name it as their defaults
// (`v.def("gain_db", s.gain_db, json::defaults<Gain>().gain_db)`).
template <class T>
const T& defaults() {
    static const T d{};
    return d;
}

// A record's name for error texts: its `json_name`, or a RecordName specialisation
// for records declared where the JSON layer is not known.
template <class T>
struct RecordName;

template <class T>
constexpr const char* record_name() {
    if constexpr (requires { T::json_name; })
        return T::json_name;
    else
        return RecordName<T>::name;
}

// A record type T, const or not, is U: the form the describe() functions of
// records take, so that one serves both reading (T) and writing (const T).
template <class T, class U>
concept RecordOf = std::is_same_v<std::remove_const_t<T>, U>;

template <class T>
concept Described = requires(detail::FieldCounter& c, T& t) {
    record_name<T>();
    describe(c, t);
};

template <class T>
std::size_t field_count() {
    static const std::size_t n = [] {
        detail::FieldCounter c;
        T t{};
        describe(c, t);
        return c.n;
    }();
    return n;
}

template <class T>
void write_record(Out& o, const T& r) {
    o.begin_object();
    detail::FieldWriter w{o};
    describe(w, r);
    o.end_object();
}

template <class T>
void read_record(In& in, T& r) {
    const Tok t = in.peek();
    if (t == Tok::Object) {
        in.begin_object();
        detail::Seen seen;
        std::string_view key;
        while (in.next_key(key)) {
            detail::KeyReader kr{in, key, seen};
            describe(kr, r);
            if (!kr.done) in.skip_value();
        }
        detail::MissingResolver mr{in, seen};
        describe(mr, r);
        return;
    }
    if (t == Tok::Array) {
        in.begin_array();
        detail::ArrayReader ar{in, record_name<T>(), field_count<T>()};
        describe(ar, r);
        if (!ar.ended && in.next_element()) in.fail_at_peek("trailing characters");
        return;
    }
    in.invalid_type((std::string("struct ") + record_name<T>()).c_str());
}

template <Described T>
    requires(!HasOutOfLine<T>)
struct Codec<T> {
    static constexpr const char* expecting = "a struct";
    static void write(Out& o, const T& v) { write_record(o, v); }
    static void read(In& in, T& v) { read_record(in, v); }
};

// ------------------------------------------------------------- tagged unions
//
// std::variant<Alts...> where each alternative names itself with
// `static constexpr const char* tag`, and is one of:
//   - a unit variant:    `static constexpr bool unit = true;` (no data)
//   - a newtype variant: `static constexpr bool newtype = true;` and a member `value`
//   - a record variant:  described like any record ({"Tag": {...}})
// The union names itself for errors through VariantName<V>.

template <class V>
struct VariantName {
    static constexpr const char* name = "enum";
};

namespace detail {
template <class A>
constexpr bool is_unit() {
    if constexpr (requires { A::unit; })
        return A::unit;
    else
        return false;
}
template <class A>
constexpr bool is_newtype() {
    if constexpr (requires { A::newtype; })
        return A::newtype;
    else
        return false;
}

template <class A>
void write_payload(Out& o, const A& a) {
    if constexpr (is_newtype<A>())
        Codec<std::remove_cvref_t<decltype(a.value)>>::write(o, a.value);
    else
        Codec<A>::write(o, a);
}
template <class A>
void read_payload(In& in, A& a) {
    if constexpr (is_newtype<A>())
        Codec<std::remove_cvref_t<decltype(a.value)>>::read(in, a.value);
    else
        Codec<A>::read(in, a);
}
}  // namespace detail

template <class... Alts>
struct Codec<std::variant<Alts...>> {
    using V = std::variant<Alts...>;
    static constexpr const char* expecting = "an enum";
    static constexpr std::array<const char*, sizeof...(Alts)> tags{Alts::tag...};

    static void write(Out& o, const V& v) {
        std::visit(
            [&](const auto& a) {
                using A = std::remove_cvref_t<decltype(a)>;
                if constexpr (detail::is_unit<A>()) {
                    o.str(A::tag);
                } else {
                    o.begin_object();
                    o.key(A::tag);
                    detail::write_payload(o, a);
                    o.end_object();
                }
            },
            v);
    }

    template <std::size_t I = 0>
    static void read_alt(In& in, V& v, std::size_t idx, bool has_payload) {
        if constexpr (I < sizeof...(Alts)) {
            if (idx != I) return read_alt<I + 1>(in, v, idx, has_payload);
            using A = std::variant_alternative_t<I, V>;
            A a{};
            if constexpr (detail::is_unit<A>()) {
                if (has_payload) in.read_null();
            } else {
                if (!has_payload)
                    in.fail(std::string("invalid type: unit variant, expected ") +
                            (detail::is_newtype<A>() ? "newtype variant" : "struct variant"));
                detail::read_payload(in, a);
            }
            v = std::move(a);
        }
    }

    static std::size_t find(In& in, std::string_view name) {
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (name == tags[i]) return i;
        unknown_variant(in, name, tags.data(), tags.size());
    }

    static void read(In& in, V& v) {
        std::string scratch;
        const Tok t = in.peek();
        if (t == Tok::String) {
            const std::string_view name = in.read_string_view(scratch);
            read_alt(in, v, find(in, name), false);
            return;
        }
        if (t == Tok::Object) {
            in.begin_object();
            std::string_view name;
            if (!in.next_key(name)) in.fail("expected value");  // an empty object names no variant
            const std::size_t idx = find(in, name);
            read_alt(in, v, idx, true);
            std::string_view extra;
            if (in.next_key(extra)) in.fail("expected value");
            return;
        }
        in.invalid_type((std::string("enum ") + VariantName<V>::name).c_str());
    }
};

// ------------------------------------------------------------- entry points

// Reads a whole document into `out`; returns the error text, empty on success.
template <class T>
std::string read_document(std::string_view text, T& out) {
    try {
        In in(text);
        if (in.peek() == Tok::End) in.fail("EOF while parsing a value");
        Codec<T>::read(in, out);
        in.finish();
        return {};
    } catch (const ParseError& e) {
        return e.message;
    }
}

// Appends a whole document to `buf`; when the write fails `buf` is left as it
// was and the error is returned through `error`.
template <class T>
bool write_document(std::string& buf, const T& v, bool pretty, std::string* error = nullptr) {
    const std::size_t before = buf.size();
    Out o(buf, pretty);
    Codec<T>::write(o, v);
    if (o.failed()) {
        buf.resize(before);
        if (error) *error = o.error();
        return false;
    }
    return true;
}

}  // namespace json
