/*
 * Turns the settings object of a saved track into a `GearParams` and back. `read_params` goes
 * field by field through small typed readers and stops at the first one that fails, so a caller
 * gets either a complete record or an error sentence. A key that is absent keeps the default from
 * `GearParams`, and a key it does not know is ignored. `to_value` writes all the keys in a form
 * `read_params` accepts, so a field added to one has to be added to the other.
 */
#include "instruments/gear/record.hpp"

#include <charconv>
#include <cmath>

#include "json/value.hpp"

namespace gear {

// Compares the exact spelling, case included. The position in `GEARS` is cast straight to the
// enum, so the table must stay in the enum's order.
std::optional<Gear> gear_named(std::string_view json_name) {
    for (std::size_t i = 0; i < GEARS.size(); ++i)
        if (json_name == GEARS[i].json_name) return static_cast<Gear>(i);
    return std::nullopt;
}

// Both separators are written even when a part is empty: a `Kd7521` record with no ROM and the
// files `a` and `b` gives `Kd7521||a|b`. The order of the files counts, so the same files in
// another order give another key.
std::string GearParams::lib_key() const {
    std::string key = std::string(info(gear).json_name) + "|" + rom + "|";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i) key += "|";
        key += files[i];
    }
    return key;
}

namespace {

using json::Value;

// Leaves `out` as it was when the value is not a string.
bool read_text(const Value& v, std::string& out) {
    if (v.kind != Value::Kind::String) return false;
    out = v.text;
    return true;
}

// Reads one message as an array of byte values. The first item that is not a whole number up to
// 255 fails the whole message and leaves the bytes read so far in `out`, so callers must discard
// it on false.
bool read_message(const Value& v, std::vector<std::uint8_t>& out) {
    if (v.kind != Value::Kind::Array) return false;
    out.clear();
    out.reserve(v.items.size());
    for (const Value& b : v.items) {
        const auto n = json::whole_number(&b, 255);
        if (!n) return false;
        out.push_back(static_cast<std::uint8_t>(*n));
    }
    return true;
}

// Needs both keys; an empty `sysex` array is accepted and gives a patch without messages. On false
// `out` may be half filled, which is why `read_params` reads into a local patch first.
bool read_patch(const Value& v, Patch& out) {
    if (v.kind != Value::Kind::Object) return false;
    const Value* name = v.find("name");
    const Value* sysex = v.find("sysex");
    if (!name || !sysex || !read_text(*name, out.name) || sysex->kind != Value::Kind::Array) return false;
    out.sysex.resize(sysex->items.size());
    for (std::size_t i = 0; i < sysex->items.size(); ++i)
        if (!read_message(sysex->items[i], out.sysex[i])) return false;
    return true;
}

// Works on the number's own text and accepts it only if all of it is used. `1e99` fails because it
// is out of range for a float; the finite test is needed because `from_chars` also accepts the
// words for infinity and NaN.
std::optional<float> read_float(const Value& v) {
    if (v.kind != Value::Kind::Number) return std::nullopt;
    float f = 0.0f;
    const auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), f);
    if (ec != std::errc{} || end != v.text.data() + v.text.size() || !std::isfinite(f)) return std::nullopt;
    return f;
}

std::optional<Gear> read_gear(const Value& v) {
    // A stored 2 gives `Kd7521`; 5 is past the last machine and fails.
    if (v.kind == Value::Kind::Number) {
        // The place in the list of machines, as older records give it.
        const auto n = json::whole_number(&v, GEAR_COUNT - 1);
        if (n) return static_cast<Gear>(*n);
        return std::nullopt;
    }
    const std::string* name = json::variant_name(v);
    return name ? gear_named(*name) : std::nullopt;
}

}  // namespace

ReadResult read_params(const json::Value& s) {
    ReadResult r;
    if (s.kind != Value::Kind::Object) {
        r.error = "The emulator's settings are not an object.";
        return r;
    }
    // With a key given twice it would be unclear which value counts, so the record is refused. The
    // pairwise comparison covers unknown keys too.
    for (std::size_t i = 0; i < s.members.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (s.members[i].first == s.members[j].first) {
                r.error = "The emulator's settings give \"" + s.members[i].first + "\" twice.";
                return r;
            }
    GearParams p;
    // Returns a copy of `r` with the error set. `r.params` is filled only at the very end, so an
    // early return through here never carries a partial record.
    auto bad = [&r](const char* key) {
        r.error = std::string("The emulator's \"") + key + "\" setting cannot be read.";
        return r;
    };
    if (const Value* v = s.find("gear")) {
        const auto g = read_gear(*v);
        if (!g) return bad("gear");
        p.gear = *g;
    }
    // Only absence gives the default: a key that is present with the wrong type, null included, is
    // an error. `base` below is the exception, where null means no patch.
    if (const Value* v = s.find("rom"); v && !read_text(*v, p.rom)) return bad("rom");
    if (const Value* v = s.find("files")) {
        if (v->kind != Value::Kind::Array) return bad("files");
        for (const Value& f : v->items) {
            std::string t;
            if (!read_text(f, t)) return bad("files");
            p.files.push_back(std::move(t));
        }
    }
    if (const Value* v = s.find("bank")) {
        const auto n = json::whole_number(v, 0xFFFFFFFFu);
        if (!n) return bad("bank");
        p.bank = static_cast<std::uint32_t>(*n);
    }
    if (const Value* v = s.find("program")) {
        const auto n = json::whole_number(v, 0xFFFFFFFFu);
        if (!n) return bad("program");
        p.program = static_cast<std::uint32_t>(*n);
    }
    if (const Value* v = s.find("gain_db")) {
        const auto f = read_float(*v);
        if (!f) return bad("gain_db");
        p.gain_db = *f;
    }
    if (const Value* v = s.find("edits")) {
        if (v->kind != Value::Kind::Array) return bad("edits");
        for (const Value& e : v->items) {
            // An edit is an array of index and value, and items after the second are ignored. The
            // limits match the field types of `Edit`, so the casts below lose nothing.
            if (e.kind != Value::Kind::Array || e.items.size() < 2) return bad("edits");
            const auto index = json::whole_number(&e.items[0], 0xFFFF);
            const auto value = json::whole_number(&e.items[1], 255);
            if (!index || !value) return bad("edits");
            p.edits.push_back({static_cast<std::uint16_t>(*index), static_cast<std::uint8_t>(*value)});
        }
    }
    if (const Value* v = s.find("user"); v && !read_text(*v, p.user)) return bad("user");
    if (const Value* v = s.find("base"); v && v->kind != Value::Kind::Null) {
        Patch patch;
        if (!read_patch(*v, patch)) return bad("base");
        p.base = std::move(patch);
    }
    r.params = std::move(p);
    return r;
}

namespace {

// The reverse of `read_patch`: each message becomes an array of decimal numbers, so F0 is written
// as 240.
Value patch_value(const Patch& patch) {
    Value messages = Value::array();
    for (const auto& m : patch.sysex) {
        Value bytes = Value::array();
        for (std::uint8_t b : m) bytes.items.push_back(Value::number(std::to_string(b)));
        messages.items.push_back(std::move(bytes));
    }
    Value o = Value::object();
    o.members.emplace_back("name", Value::string(patch.name));
    o.members.emplace_back("sysex", std::move(messages));
    return o;
}

}  // namespace

json::Value to_value(const GearParams& p) {
    Value o = Value::object();
    o.members.emplace_back("gear", Value::string(info(p.gear).json_name));
    o.members.emplace_back("rom", Value::string(p.rom));
    Value files = Value::array();
    for (const std::string& f : p.files) files.items.push_back(Value::string(f));
    o.members.emplace_back("files", std::move(files));
    o.members.emplace_back("bank", Value::number(std::to_string(p.bank)));
    o.members.emplace_back("program", Value::number(std::to_string(p.program)));
    // the shortest text that reads back as the same float
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, p.gain_db);
    std::string g(buf, res.ptr);
    // Keeps the gain recognisable as a fraction: -6 comes out of `to_chars` as `-6` and is stored
    // as `-6.0`, while `1.5` or `1e+10` stays as it is.
    if (g.find_first_of(".e") == std::string::npos) g += ".0";
    o.members.emplace_back("gain_db", Value::number(std::move(g)));
    Value edits = Value::array();
    for (const Edit& e : p.edits) {
        Value pair = Value::array();
        pair.items = {Value::number(std::to_string(e.index)), Value::number(std::to_string(e.value))};
        edits.items.push_back(std::move(pair));
    }
    o.members.emplace_back("edits", std::move(edits));
    o.members.emplace_back("user", Value::string(p.user));
    o.members.emplace_back("base", p.base ? patch_value(*p.base) : Value());
    return o;
}

}  // namespace gear
