/*
 * Converts between a settings object and KestrinParams, and words raw parameter bytes for display.
 * read_params stops at the first member of the wrong shape; absent members keep their defaults and
 * unknown ones are ignored. It tidies the edits it reads, while to_value writes them in the order
 * it finds them, so code that changes edits has to keep them sorted and unique itself.
 */
#include "kestrin/record.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "json/value.hpp"

namespace kestrin {

namespace {
using json::Value;

// Zero reads "+0"; a negative number brings its own sign.
std::string signed_text(int v) { return (v >= 0 ? "+" : "") + std::to_string(v); }

}  // namespace

void tidy_edits(std::vector<Edit>& edits) {
    // Must be stable: edits of one parameter keep the order they were given in, which is what
    // makes the last of a run the latest.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.param < b.param; });
    // of each run of one parameter keep the last, which was given last
    std::size_t kept = 0;
    // Given (7,10) (3,5) (7,20), the sort yields (3,5) (7,10) (7,20) and the loop leaves (3,5)
    // (7,20). kept never passes i, so writing in place overwrites no edit still to be read.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (i + 1 < edits.size() && edits[i + 1].param == edits[i].param) continue;
        edits[kept++] = edits[i];
    }
    edits.resize(kept);
}

ReadResult read_params(const json::Value& s) {
    ReadResult r;
    if (s.kind != Value::Kind::Object) {
        r.error = "The Virus settings are not an object.";
        return r;
    }
    // find returns the first member of a name, so without this check a second one would be dropped
    // silently.
    for (std::size_t i = 0; i < s.members.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (s.members[i].first == s.members[j].first) {
                r.error = "The Virus settings give \"" + s.members[i].first + "\" twice.";
                return r;
            }
    // Returns a copy of r that holds just the error, as r.params is not set until the end.
    auto bad = [&r](const char* key) {
        r.error = std::string("The Virus \"") + key + "\" setting cannot be read.";
        return r;
    };
    KestrinParams p;
    if (const Value* v = s.find("rom")) {
        if (v->kind != Value::Kind::String) return bad("rom");
        p.rom = v->text;
    }
    for (auto [key, out] : {std::pair{"bank", &p.bank}, std::pair{"program", &p.program}})
        if (const Value* v = s.find(key)) {
            // Negative, fractional or larger than 32-bit numbers refuse the record instead of
            // being cut to fit.
            const auto n = json::whole_number(v, 0xFFFFFFFFu);
            if (!n) return bad(key);
            *out = static_cast<std::uint32_t>(*n);
        }
    if (const Value* v = s.find("edits")) {
        if (v->kind != Value::Kind::Array) return bad("edits");
        for (const Value& e : v->items) {
            // Each edit is a pair [param, value] of bytes. [300, 1] fails the whole record; a
            // plain cast would have turned 300 into parameter 44.
            if (e.kind != Value::Kind::Array || e.items.size() != 2) return bad("edits");
            const auto a = json::whole_number(&e.items[0], 255);
            const auto b = json::whole_number(&e.items[1], 255);
            if (!a || !b) return bad("edits");
            p.edits.push_back({static_cast<std::uint8_t>(*a), static_cast<std::uint8_t>(*b)});
        }
        tidy_edits(p.edits);
    }
    if (const Value* v = s.find("gain_db")) {
        // Read as a double, so that a number too small for a float reads as
        // 0 dB; one too large for a float is no gain that can play.
        double d = 0.0;
        if (v->kind != Value::Kind::Number) return bad("gain_db");
        const auto [end, ec] = std::from_chars(v->text.data(), v->text.data() + v->text.size(), d);
        if (ec != std::errc{} || end != v->text.data() + v->text.size()) return bad("gain_db");
        // The negated comparison also refuses a NaN, for which <= is false.
        if (!(std::abs(d) <= std::numeric_limits<float>::max())) return bad("gain_db");
        p.gain_db = static_cast<float>(d);
    }
    if (const Value* v = s.find("user")) {
        if (v->kind != Value::Kind::String) return bad("user");
        p.user = v->text;
    }
    // Set only after every member has passed, so a result carries either params or an error.
    r.params = std::move(p);
    return r;
}

json::Value to_value(const KestrinParams& p) {
    Value o = Value::object();
    o.members.emplace_back("rom", Value::string(p.rom));
    o.members.emplace_back("bank", Value::number(std::to_string(p.bank)));
    o.members.emplace_back("program", Value::number(std::to_string(p.program)));
    Value edits;
    edits.kind = Value::Kind::Array;
    for (const Edit& e : p.edits) {
        Value pair;
        pair.kind = Value::Kind::Array;
        pair.items = {Value::number(std::to_string(e.param)), Value::number(std::to_string(e.value))};
        edits.items.push_back(std::move(pair));
    }
    o.members.emplace_back("edits", std::move(edits));
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, p.gain_db);
    std::string g(buf, res.ptr);
    // to_chars spells a gain of -6 as "-6", which becomes "-6.0"; a text with a point or an
    // exponent is already in float form.
    if (g.find_first_of(".e") == std::string::npos) g += ".0";
    o.members.emplace_back("gain_db", Value::number(g));
    o.members.emplace_back("user", Value::string(p.user));
    return o;
}

std::string value_text(ValueKind kind, std::uint8_t v, const std::vector<std::string>& names) {
    // 64 is the centre of the signed kinds: 0 gives -64, 64 gives +0 and 127 gives +63.
    const int s = int(v) - 64;
    switch (kind) {
        case ValueKind::Number: return std::to_string(v);
        case ValueKind::Signed: return signed_text(s);
        case ValueKind::Semitones: return signed_text(s) + " st";
        case ValueKind::OnOff: return v ? "On" : "Off";
        case ValueKind::SustainSlope:
            if (v == 0) return "Infinite";
            if (v == 64) return "Fall";
            if (v == 127) return "Rise";
            return signed_text(s);
        case ValueKind::LfoShape: {
            static const char* shapes[] = {"Sine", "Triangle", "Saw", "Square", "S&H", "S&G"};
            // The first byte past the named shapes is 6 and reads "Wave 3". OscShape gets to "Wave
            // 3" at byte 2, hence the different offsets.
            return v < 6 ? shapes[v] : "Wave " + std::to_string(int(v) - 3);
        }
        case ValueKind::OscShape:
            if (v == 0) return "Sine";
            if (v == 1) return "Triangle";
            return "Wave " + std::to_string(int(v) + 1);
        // A byte beyond the list falls back to its number, as does any byte when no names are
        // given.
        case ValueKind::Named: return v < names.size() ? names[v] : std::to_string(v);
    }
    // Reached only by a kind outside the enum.
    return std::to_string(v);
}

}  // namespace kestrin
