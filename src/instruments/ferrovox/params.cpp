/*
 * Reads and writes synthesizer patches as JSON text or as value trees. Each record has one
 * `describe` template that names its members in order, and small visitors walk that layout to
 * count members, read one key, fill in what is missing or read the array form. Text goes through
 * `from_json` and `json_read` into a copy that `rd` fills by member type. A tree goes through
 * `from_value`, which writes it out as text and runs the same `rd` overloads with `tree` set.
 * Failures travel as exceptions, and the target is assigned after a complete read. The order of
 * members in a layout fixes both their bit in the set of seen keys and their place in the array
 * form.
 */
#include "instruments/ferrovox/params.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <concepts>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"
#include "json/value.hpp"

namespace synth {

SynthParams SynthParams::defaults() { return SynthParams{}; }

namespace {

// One Init patch for the defaults of missing keys, made on first use.
const SynthParams& init() {
    // A local static is built once, at the first call and safely between threads, so it does not
    // depend on the initialisation order of other source files.
    static const SynthParams p{};
    return p;
}

using json::RecordOf;

}  // namespace

// ------------------------------------------------------------- record layouts
// `req` members must be present in stored text; `def` members take the given
// value when missing. The order is the written order.

template <class V, class S>
    requires RecordOf<S, Osc>
void describe(V& v, S& s) {
    // The key strings are the stored format: renaming one makes existing texts fail with "missing
    // field" here, or silently fall back to the default in a `def` line.
    v.req("wave", s.wave);
    v.req("semi", s.semi);
    v.req("fine", s.fine);
    v.req("pw", s.pw);
    v.req("level", s.level);
    // These defaults are literals because a patch holds three oscillators with different Init
    // values; a missing `table` is 0 whichever of them is being read.
    v.def("table", s.table, std::uint8_t{0});
    v.def("pos", s.pos, 0.0f);
}

template <class V, class S>
    requires RecordOf<S, Adsr>
void describe(V& v, S& s) {
    v.req("a", s.a);
    v.req("d", s.d);
    v.req("s", s.s);
    v.req("r", s.r);
}

template <class V, class S>
    requires RecordOf<S, Lfo>
void describe(V& v, S& s) {
    v.req("shape", s.shape);
    v.req("rate", s.rate);
    v.req("pitch", s.pitch);
    v.req("cutoff", s.cutoff);
    v.req("pw", s.pw);
    v.req("amp", s.amp);
    v.def("sync", s.sync, false);
    // The same 6 stands as the member's initial value in the header. The two are separate copies
    // and have to be changed together.
    v.def("div", s.div, std::uint8_t{6});
    v.def("retrig", s.retrig, false);
    v.def("fade", s.fade, 0.0f);
}

template <class V, class S>
    requires RecordOf<S, ModEnv>
void describe(V& v, S& s) {
    // Defaults come from the Init patch, so changing an initial value in the header also changes
    // what stored texts without that key mean.
    const ModEnv& d = init().menv;
    v.def("delay", s.delay, d.delay);
    v.def("a", s.a, d.a);
    v.def("hold", s.hold, d.hold);
    v.def("d", s.d, d.d);
    v.def("s", s.s, d.s);
    v.def("r", s.r, d.r);
    v.def("curve", s.curve, d.curve);
}

template <class V, class S>
    requires RecordOf<S, Filter2>
void describe(V& v, S& s) {
    const Filter2& d = init().filter2;
    v.def("on", s.on, d.on);
    v.def("mode", s.mode, d.mode);
    v.def("cutoff", s.cutoff, d.cutoff);
    v.def("reso", s.reso, d.reso);
    v.def("drive", s.drive, d.drive);
    v.def("env", s.env, d.env);
    v.def("key", s.key, d.key);
    v.def("parallel", s.parallel, d.parallel);
}

template <class V, class S>
    requires RecordOf<S, ArpStep>
void describe(V& v, S& s) {
    // With three optional members, `{}` and `[]` both read as a plain step: on, no accent, no tie.
    v.def("on", s.on, true);
    v.def("accent", s.accent, false);
    v.def("tie", s.tie, false);
}

template <class V, class S>
    requires RecordOf<S, SynthArp>
void describe(V& v, S& s) {
    const SynthArp& d = init().arp;
    v.def("on", s.on, d.on);
    v.def("arp", s.arp, d.arp);
    // The whole range of a byte is accepted here, while `pattern`, when present, must hold exactly
    // 16 steps.
    v.def("steps", s.steps, d.steps);
    v.def("pattern", s.pattern, d.pattern);
}

template <class V, class S>
    requires RecordOf<S, FmOp>
void describe(V& v, S& s) {
    const FmOp& d = init().fm_op;
    v.def("on", s.on, d.on);
    v.def("ratio", s.ratio, d.ratio);
    v.def("fine", s.fine, d.fine);
    v.def("amount", s.amount, d.amount);
    v.def("feedback", s.feedback, d.feedback);
    v.def("target", s.target, d.target);
    v.def("env", s.env, d.env);
    v.def("vel", s.vel, d.vel);
}

template <class V, class S>
    requires RecordOf<S, Character>
void describe(V& v, S& s) {
    v.def("jitter", s.jitter, 0.0f);
    v.def("wobble", s.wobble, 0.0f);
    v.def("drift", s.drift, 0.0f);
    v.def("vary", s.vary, 0.0f);
}

template <class V, class S>
    requires RecordOf<S, OutStage>
void describe(V& v, S& s) {
    const OutStage& d = init().out;
    v.def("spread", s.spread, d.spread);
    v.def("hpf", s.hpf, d.hpf);
    v.def("lpf", s.lpf, d.lpf);
    v.def("amount", s.amount, d.amount);
}

template <class V, class S>
    requires RecordOf<S, SideChain>
void describe(V& v, S& s) {
    const SideChain& d = init().sc;
    // A missing key and an explicit null give the same result, an empty optional.
    v.def("source", s.source, std::optional<std::uint64_t>{});
    v.def("pad", s.pad, std::optional<std::uint8_t>{});
    v.def("attack", s.attack, d.attack);
    v.def("release", s.release, d.release);
    v.def("gain", s.gain, d.gain);
    v.def("cutoff", s.cutoff, d.cutoff);
    v.def("duck", s.duck, d.duck);
    v.def("pitch", s.pitch, d.pitch);
    v.def("fm", s.fm, d.fm);
    v.def("fx", s.fx, d.fx);
}

template <class V, class S>
    requires RecordOf<S, SynthParams>
void describe(V& v, S& s) {
    // The 28 required members come first and the 16 optional ones after them, so the shortest
    // array form that still reads has 28 elements. `field_count` and `required_count` in the
    // header state the same numbers and must follow a change here.
    v.req("osc1", s.osc1);
    v.req("osc2", s.osc2);
    v.req("sync", s.sync);
    v.req("fm", s.fm);
    v.req("sub", s.sub);
    v.req("noise", s.noise);
    v.req("ring", s.ring);
    v.req("hyper", s.hyper);
    v.req("mode", s.mode);
    v.req("cutoff", s.cutoff);
    v.req("reso", s.reso);
    v.req("drive", s.drive);
    v.req("env_amt", s.env_amt);
    v.req("key_track", s.key_track);
    v.req("vel_filter", s.vel_filter);
    v.req("fenv", s.fenv);
    v.req("aenv", s.aenv);
    v.req("vel_amp", s.vel_amp);
    v.req("lfo1", s.lfo1);
    v.req("lfo2", s.lfo2);
    v.req("unison", s.unison);
    v.req("detune", s.detune);
    v.req("spread", s.spread);
    v.req("mono", s.mono);
    v.req("legato", s.legato);
    v.req("glide", s.glide);
    v.req("bend_range", s.bend_range);
    v.req("volume_db", s.volume_db);
    const SynthParams& d = init();
    // New members belong at the end as `def`: texts written before them still open, and the
    // positions of the array form stay as they are.
    v.def("fm_op", s.fm_op, d.fm_op);
    v.def("character", s.character, d.character);
    v.def("pedals", s.pedals, d.pedals);
    v.def("nebulo", s.nebulo, d.nebulo);
    v.def("out", s.out, d.out);
    v.def("sc", s.sc, d.sc);
    v.def("patch", s.patch, d.patch);
    v.def("osc3", s.osc3, d.osc3);
    v.def("filter2", s.filter2, d.filter2);
    v.def("menv", s.menv, d.menv);
    v.def("matrix", s.matrix, d.matrix);
    v.def("macros", s.macros, d.macros);
    v.def("arp", s.arp, d.arp);
    v.def("mpe", s.mpe, d.mpe);
    v.def("mpe_bend", s.mpe_bend, d.mpe_bend);
    v.def("quality", s.quality, d.quality);
}

namespace {

// ------------------------------------------------------------- reading
// One pass over the text straight into the record. The same reader serves
// value trees: the tree is written out compactly and read with `tree` set,
// which changes the few messages a tree reader gives differently; the place
// is dropped from every message at the end.

struct Rd {
    json::In& in;
    bool tree = false;
};

// The general template has no body, so an enumeration without a specialisation below fails
// `OwnEnum`. The position of a name in `values` is the enumerator's number.
template <class E>
struct Names;
template <>
struct Names<Wave> {
    static constexpr const auto& values = wave_names;
};
template <>
struct Names<FilterMode> {
    static constexpr const auto& values = filter_mode_names;
};
template <>
struct Names<LfoShape> {
    static constexpr const auto& values = lfo_shape_names;
};
template <>
struct Names<FmTarget> {
    static constexpr const auto& values = fm_target_names;
};

template <class E>
concept OwnEnum = requires { Names<E>::values; };

// A record laid out in this file must be listed here. Left out, its `json_read` would make it
// count as `Foreign`, and `rd` and `json_read` would then call each other without end.
template <class T>
concept OwnRecord = std::is_same_v<T, Osc> || std::is_same_v<T, Adsr> || std::is_same_v<T, Lfo> ||
                    std::is_same_v<T, ModEnv> || std::is_same_v<T, Filter2> || std::is_same_v<T, ArpStep> ||
                    std::is_same_v<T, SynthArp> || std::is_same_v<T, FmOp> || std::is_same_v<T, Character> ||
                    std::is_same_v<T, OutStage> || std::is_same_v<T, SideChain> || std::is_same_v<T, SynthParams>;

// Records of other parts, read by their owners' readers.
template <class T>
concept Foreign = !OwnRecord<T> && !OwnEnum<T> && requires(json::In& in, T& v) { json_read(in, v); };

// Declared ahead because the readers call one another: records hold arrays, arrays hold records.
// The target is a non-const reference, so a bool cannot convert its way into the byte reader.
void rd(Rd& r, float& v);
void rd(Rd& r, std::uint8_t& v);
void rd(Rd& r, bool& v);
void rd(Rd& r, std::string& v);
void rd(Rd& r, std::optional<std::uint64_t>& v);
void rd(Rd& r, std::optional<std::uint8_t>& v);
template <OwnEnum E>
void rd(Rd& r, E& v);
template <OwnRecord T>
void rd(Rd& r, T& v);
template <Foreign T>
void rd(Rd& r, T& v);
template <class T>
void rd(Rd& r, std::vector<T>& v);
template <class T, std::size_t N>
void rd(Rd& r, std::array<T, N>& v);

// In a tree, an array longer than what it fills reports its full length.
[[noreturn]] void too_long(Rd& r, std::size_t filled) {
    // Call this when `next_element` has just returned true: one unread element is waiting, which
    // is why the loop skips before it asks again. With 16 filled and 18 given, it counts 17, then
    // 18, and reports 18.
    std::size_t n = filled;
    do {
        r.in.skip_value();
        ++n;
    } while (r.in.next_element());
    r.in.fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
}

void rd(Rd& r, float& v) {
    // null: the value stays as it was (a non-finite value is written as null).
    if (r.in.try_null()) return;
    v = r.in.read_f32("f32");
}

// The cast relies on the limit passed to `read_u64`: a value above 255 has to be refused there,
// not wrapped. Null gets no special treatment here, unlike in the float reader.
void rd(Rd& r, std::uint8_t& v) { v = static_cast<std::uint8_t>(r.in.read_u64(UINT8_MAX, "u8")); }
void rd(Rd& r, bool& v) { v = r.in.read_bool(); }
void rd(Rd& r, std::string& v) { v = r.in.read_string(); }

// Null is a value of its own here and empties the optional, whereas a null real leaves the old
// value standing.
void rd(Rd& r, std::optional<std::uint64_t>& v) {
    if (r.in.try_null())
        v.reset();
    else
        v = r.in.read_u64(UINT64_MAX, "u64");
}

void rd(Rd& r, std::optional<std::uint8_t>& v) {
    if (r.in.try_null())
        v.reset();
    else
        v = static_cast<std::uint8_t>(r.in.read_u64(UINT8_MAX, "u8"));
}

template <class E>
E variant_named(Rd& r, std::string_view name) {
    // The comparison is exact, including case. The index found is cast straight to the enumerator,
    // so the name arrays must keep the order of the enumerations.
    const auto& names = Names<E>::values;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<E>(i);
    // Nothing is returned after this call, so it must not come back.
    json::unknown_variant(r.in, name, names.data(), names.size());
}

template <OwnEnum E>
void rd(Rd& r, E& v) {
    // Declared outside the branch so that it outlives the view `read_string_view` returns, which
    // may rest on it.
    std::string scratch;
    const json::Tok t = r.in.peek();
    if (t == json::Tok::String) {
        v = variant_named<E>(r, r.in.read_string_view(scratch));
        return;
    }
    if (t == json::Tok::End) r.in.fail("EOF while parsing a value");
    // The tree form takes in the whole object first so that the number of keys is judged before
    // the name: `{"Hp":null,"Bp":null}` fails for having two keys, even if the first name is
    // unknown.
    if (r.tree) {
        if (t != json::Tok::Object) r.in.invalid_type("string or map");
        json::Value obj;
        json::json_read(r.in, obj);
        if (obj.members.size() != 1) r.in.fail("invalid value: map, expected map with a single key");
        const E e = variant_named<E>(r, obj.members.front().first);
        std::string unit;
        // The member's value is written out and read back through `read_null`, so something other
        // than null fails as it does in text. `v` is set after that check.
        json::write_document(unit, obj.members.front().second, false);
        json::In u(unit);
        u.read_null();
        v = e;
        return;
    }
    if (t != json::Tok::Object) r.in.fail_at_peek("expected value");
    r.in.begin_object();
    std::string_view key;
    // An empty object has no variant name to offer.
    if (!r.in.next_key(key)) r.in.fail("expected value");
    const std::string name(key);
    const E e = variant_named<E>(r, name);
    r.in.read_null();
    // The object must close right after its one null. In `{"Hp":null,"Bp":null}` the comma is
    // found here and refused.
    const char c = r.in.peek_char();
    if (c == '\0') r.in.fail("EOF while parsing an object");
    if (c != '}') r.in.fail_at_peek("expected value");
    // Without this call the brace would still be waiting when the enclosing record asks for its
    // next key.
    r.in.next_key(key);  // the closing brace
    v = e;
}

// Visitors over a record's layout.

struct FieldCount {
    // Required and optional members count alike, since the total is the full length of the array
    // form.
    std::size_t n = 0;
    template <class F>
    void req(const char*, F&) { ++n; }
    template <class F, class D>
    void def(const char*, F&, const D&) { ++n; }
};

template <class T>
std::size_t field_count() {
    // Computed once per record type. `describe` needs an object to bind its references to, but the
    // values in `t` are not looked at. `Adsr` gives 4, `SynthParams` 44.
    static const std::size_t n = [] {
        FieldCount c;
        T t{};
        describe(c, t);
        return c.n;
    }();
    return n;
}

// Reads the value of one key into the member it names.
struct KeyHit {
    Rd& r;
    std::string_view key;
    // Shared by all keys of one object, while `idx` starts at 0 again for each key. Bit i stands
    // for the i-th member of the layout: after the key "s" of an `Adsr`, bit 2 is set and `seen`
    // is 4. With 64 bits, a record can have at most 64 members.
    std::uint64_t& seen;
    std::size_t idx = 0;
    bool done = false;

    template <class F>
    void hit(const char* k, F& f) {
        // `done` is tested first so that `key`, a view obtained from the input, is not looked at
        // again once reading the value has moved the input on.
        if (!done && key == k) {
            done = true;
            // A repeated key is refused before its second value is read.
            if ((seen >> idx) & 1) r.in.fail_after_key("duplicate field `" + std::string(k) + "`");
            seen |= std::uint64_t{1} << idx;
            rd(r, f);
        }
        // Counts members that did not match too; otherwise the bits would no longer agree with the
        // positions `Missing` counts.
        ++idx;
    }
    template <class F>
    void req(const char* k, F& f) { hit(k, f); }
    template <class F, class D>
    void def(const char* k, F& f, const D&) { hit(k, f); }
};

// After the closing brace: the first missing required member fails, the
// other missing members take their defaults.
struct Missing {
    Rd& r;
    std::uint64_t seen;
    std::size_t idx = 0;

    template <class F>
    void req(const char* k, F&) {
        // The index advances inside the test, whether the member was seen or not. Members are
        // checked in layout order, so an `Adsr` lacking both "d" and "r" reports "d".
        if (!((seen >> idx++) & 1)) r.in.fail("missing field `" + std::string(k) + "`");
    }
    template <class F, class D>
    void def(const char*, F& f, const D& d) {
        // Overwrites whatever the record held before. A missing optional key therefore means the
        // default, not the previous value.
        if (!((seen >> idx++) & 1)) f = d;
    }
};

// The array form: one element per member in order.
struct Elements {
    Rd& r;
    const char* record;
    // Used for the error message; the walk itself is driven by the layout.
    std::size_t count;
    std::size_t given = 0;
    bool ended = false;

    bool next() {
        // Once the closing bracket has been consumed, the input must not be asked again, or it
        // would read on in the enclosing value. For an `Osc` of five elements, `table` meets the
        // end and sets `ended`, and `pos` then takes its default without touching the input.
        if (ended) return false;
        if (r.in.next_element()) return true;
        ended = true;
        return false;
    }
    template <class F>
    void req(const char*, F& f) {
        // `[0.1, 0.2]` for an `Adsr` fails at the third member with "invalid length 2, expected
        // struct Adsr with 4 elements".
        if (!next())
            r.in.fail("invalid length " + std::to_string(given) + ", expected struct " + record + " with " +
                      std::to_string(count) + " elements");
        rd(r, f);
        ++given;
    }
    template <class F, class D>
    void def(const char*, F& f, const D& d) {
        if (!next()) {
            f = d;
            return;
        }
        rd(r, f);
        ++given;
    }
};

// Fills `v` in place, so a failure midway leaves it half read. The callers at the top protect the
// user's record by passing a copy.
template <OwnRecord T>
void rd(Rd& r, T& v) {
    const json::Tok t = r.in.peek();
    if (t == json::Tok::Object) {
        r.in.begin_object();
        std::uint64_t seen = 0;
        std::string_view key;
        while (r.in.next_key(key)) {
            // Each key walks the whole layout with a fresh visitor, which is what lets keys come
            // in any order.
            KeyHit h{r, key, seen};
            describe(h, v);
            // The value of an unknown key still has to be consumed to reach the next key.
            if (!h.done) r.in.skip_value();
        }
        // Runs after the last key, when `seen` is complete.
        Missing m{r, seen};
        describe(m, v);
        return;
    }
    if (t == json::Tok::Array) {
        r.in.begin_array();
        Elements e{r, T::json_name, field_count<T>()};
        describe(e, v);
        // If `ended` is set, the bracket is already consumed. Otherwise all members were filled
        // and this call has to consume it; a true result means there is an element too many.
        if (!e.ended && r.in.next_element()) {
            if (r.tree) too_long(r, e.given);
            r.in.fail_at_peek("trailing characters");
        }
        return;
    }
    r.in.invalid_type((std::string("struct ") + T::json_name).c_str());
}

template <Foreign T>
void rd(Rd& r, T& v) {
    // Chosen at compile time by whether the type has a `from_value` that returns a message string.
    // Types without one are read by their `json_read` in both modes.
    if constexpr (requires(const json::Value& tree, T& x) {
                      { from_value(tree, x) } -> std::same_as<std::string>;
                  }) {
        if (r.tree) {
            // The owner reads trees itself.
            json::Value sub;
            json::json_read(r.in, sub);
            std::string err = from_value(sub, v);
            // Turns the returned message into the exception that the other readers raise, so that
            // `from_value` at the end of the file handles both in one place.
            if (!err.empty()) throw json::ParseError{std::move(err)};
            return;
        }
    }
    json_read(r.in, v);
}

template <class T>
void rd(Rd& r, std::vector<T>& v) {
    if (r.in.peek() != json::Tok::Array) r.in.invalid_type("a sequence");
    r.in.begin_array();
    // A patch is read over a copy of Init, whose pedals and macros are already filled; without
    // this the stored entries would be added behind them. So `[]` gives an empty list, while a
    // missing key keeps the Init list.
    v.clear();
    while (r.in.next_element()) {
        v.emplace_back();
        // The element is made first and read in place, so a part of it that the reader leaves
        // alone has its default value.
        rd(r, v.back());
    }
}

template <class T, std::size_t N>
void rd(Rd& r, std::array<T, N>& v) {
    const std::string expected = "an array of length " + std::to_string(N);
    if (r.in.peek() != json::Tok::Array) r.in.invalid_type(expected.c_str());
    r.in.begin_array();
    for (std::size_t i = 0; i < N; ++i) {
        // The length must match exactly, with no filling up: 12 steps for `pattern` give "invalid
        // length 12, expected an array of length 16".
        if (!r.in.next_element()) r.in.fail("invalid length " + std::to_string(i) + ", expected " + expected);
        rd(r, v[i]);
    }
    // This call is also needed on success, because it consumes the closing bracket.
    if (r.in.next_element()) {
        if (r.tree) too_long(r, N);
        r.in.fail_at_peek("trailing characters");
    }
}

// Reads into a copy so that a failed read leaves the record as it was.
template <class T>
void read_whole(json::In& in, T& v) {
    // Starts from the present value, not from an empty record, because a null real keeps what the
    // field held.
    T tmp = v;
    Rd r{in, false};
    rd(r, tmp);
    v = std::move(tmp);
}

// "... at line 3 column 7" dropped from a message.
std::string without_place(std::string msg) {
    // Searches from the end, since the message may quote text from the input that contains the
    // same words.
    const auto at = msg.rfind(" at line ");
    if (at == std::string::npos) return msg;
    const auto col = msg.find(" column ", at);
    if (col == std::string::npos) return msg;
    auto digits = [&](std::size_t b, std::size_t e) {
        // An empty run is not a number, so "at line  column 7" is left alone.
        if (b >= e) return false;
        for (std::size_t i = b; i < e; ++i)
            if (msg[i] < '0' || msg[i] > '9') return false;
        return true;
    };
    // 9 and 8 are the lengths of " at line " and " column ". Both numbers must be pure digits and
    // the second must reach the end of the message, otherwise the message is returned whole.
    if (!digits(at + 9, col) || !digits(col + 8, msg.size())) return msg;
    msg.resize(at);
    return msg;
}

// ------------------------------------------------------------- value tree

// Reals become the 64-bit number of their 32-bit value and objects sort
// their keys. Every number with a fraction or exponent in a patch is a
// 32-bit real; whole numbers stay as written.
void normalise(json::Value& v) {
    switch (v.kind) {
        case json::Value::Kind::Number:
            // A point or an exponent marks a real; without either, the text is a whole number and
            // is not touched.
            if (v.text.find_first_of(".eE") != std::string::npos) {
                float f = 0.0f;
                // Going through float matters: the text 0.1 read directly as 64 bits differs from
                // the stored 32-bit value, which is about 0.1000000015.
                json::number_f32(v.text, f);
                v.text.clear();
                json::append_f64(v.text, static_cast<double>(f));
            }
            break;
        case json::Value::Kind::Array:
            for (auto& e : v.items) normalise(e);
            break;
        case json::Value::Kind::Object:
            for (auto& m : v.members) normalise(m.second);
            // The tree therefore loses the layout order: an `Adsr` comes out as a, d, r, s.
            // Reading it back is unaffected, since object keys may come in any order.
            std::sort(v.members.begin(), v.members.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            break;
        default: break;
    }
}

// ------------------------------------------------------------- enum writing

template <OwnEnum E>
void write_enum(json::Out& o, E v) {
    const auto& names = Names<E>::values;
    // A `Wave` holding 9 is beyond the six names and is written as "Table", so it reads back as 5,
    // not 9.
    const auto i = static_cast<std::size_t>(v);
    // A value beyond the variants plays as the last one; it is written so.
    o.str(names[i < names.size() ? i : names.size() - 1]);
}

}  // namespace

// ------------------------------------------------------------- entry points

void json_write(json::Out& o, const SynthParams& v) { json::write_record(o, v); }
// The `json_read` functions are the text side and run with `tree` off; a failure leaves them as an
// exception, with `v` untouched.
void json_read(json::In& in, SynthParams& v) { read_whole(in, v); }
void json_write(json::Out& o, const Osc& v) { json::write_record(o, v); }
void json_read(json::In& in, Osc& v) { read_whole(in, v); }
void json_write(json::Out& o, const Adsr& v) { json::write_record(o, v); }
void json_read(json::In& in, Adsr& v) { read_whole(in, v); }
void json_write(json::Out& o, const Lfo& v) { json::write_record(o, v); }
void json_read(json::In& in, Lfo& v) { read_whole(in, v); }
void json_write(json::Out& o, const ModEnv& v) { json::write_record(o, v); }
void json_read(json::In& in, ModEnv& v) { read_whole(in, v); }
void json_write(json::Out& o, const Filter2& v) { json::write_record(o, v); }
void json_read(json::In& in, Filter2& v) { read_whole(in, v); }
void json_write(json::Out& o, const ArpStep& v) { json::write_record(o, v); }
void json_read(json::In& in, ArpStep& v) { read_whole(in, v); }
void json_write(json::Out& o, const SynthArp& v) { json::write_record(o, v); }
void json_read(json::In& in, SynthArp& v) { read_whole(in, v); }
void json_write(json::Out& o, const FmOp& v) { json::write_record(o, v); }
void json_read(json::In& in, FmOp& v) { read_whole(in, v); }
void json_write(json::Out& o, const Character& v) { json::write_record(o, v); }
void json_read(json::In& in, Character& v) { read_whole(in, v); }
void json_write(json::Out& o, const OutStage& v) { json::write_record(o, v); }
void json_read(json::In& in, OutStage& v) { read_whole(in, v); }
void json_write(json::Out& o, const SideChain& v) { json::write_record(o, v); }
void json_read(json::In& in, SideChain& v) { read_whole(in, v); }

void json_write(json::Out& o, Wave v) { write_enum(o, v); }
// Enumerations use the same path as records, so both the plain name and the object form are
// accepted.
void json_read(json::In& in, Wave& v) { read_whole(in, v); }
void json_write(json::Out& o, FilterMode v) { write_enum(o, v); }
void json_read(json::In& in, FilterMode& v) { read_whole(in, v); }
void json_write(json::Out& o, LfoShape v) { write_enum(o, v); }
void json_read(json::In& in, LfoShape& v) { read_whole(in, v); }
void json_write(json::Out& o, FmTarget v) { write_enum(o, v); }
void json_read(json::In& in, FmTarget& v) { read_whole(in, v); }

std::string to_json(const SynthParams& v, bool pretty) {
    std::string s;
    json::write_document(s, v, pretty);
    return s;
}

std::string from_json(std::string_view text, SynthParams& out) {
    // Starts from Init and not from `out`, so the result depends on the text alone: a null real
    // becomes the Init value, whatever `out` held.
    SynthParams p = init();
    std::string err = json::read_document(text, p);
    if (err.empty()) out = std::move(p);
    return err;
}

json::Value to_value(const SynthParams& v) {
    json::Value tree;
    // Building the tree by way of the text gives it the same keys and null rules as the writer,
    // without a second description of the records.
    json::read_document(to_json(v, false), tree);
    normalise(tree);
    return tree;
}

std::string from_value(const json::Value& v, SynthParams& out) {
    std::string text;
    std::string err;
    // A tree that cannot be written as text is refused here, before reading starts.
    if (!json::write_document(text, v, false, &err)) return err;
    SynthParams p = init();
    try {
        // `in` reads from `text`, which must stay alive and unchanged until `finish` is done.
        json::In in(text);
        Rd r{in, true};
        rd(r, p);
        in.finish();
    } catch (const json::ParseError& e) {
        // The place would point into the temporary text made above, which the caller has never
        // seen.
        return without_place(e.message);
    }
    out = std::move(p);
    return {};
}

}  // namespace synth
