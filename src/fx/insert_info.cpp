// What the studio shows of an insert's effect: its display name, its summary
// line, the menu of new inserts, and the key of the state its settings need.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "fx/insert.hpp"
#include "fx/registry.hpp"
#include "json/value.hpp"

namespace insert {

namespace {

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

std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, static_cast<double>(static_cast<float>(v)));
    return buf;
}

std::string echo_detail(const Reader& r) {
    if (!r.flag("sync", true)) return fmt("%.0f ms", r.number("time_ms", 375.0));
    static constexpr std::pair<const char*, const char*> notes[] = {
        {"Whole", "1/1"},   {"Half", "1/2"},       {"Quarter", "1/4"},
        {"Eighth", "1/8"}, {"Sixteenth", "1/16"}, {"ThirtySecond", "1/32"}};
    const std::string note = r.word("note", "Eighth");
    std::string s = "1/8";
    for (const auto& [k, t] : notes)
        if (note == k) s = t;
    const std::string feel = r.word("feel", "Dotted");
    s += " ";
    if (feel == "Dotted") s += "dotted";
    if (feel == "Triplet") s += "triplet";
    return s;
}

std::string eq_detail(const eq::Eq& e) {
    std::size_t n = 0;
    for (const auto& b : e.bands)
        if (b.on && (b.kind == eq::Kind::HighPass || b.kind == eq::Kind::LowPass || b.db != 0.0f)) ++n;
    if (n == 0) return "flat";
    return std::to_string(n) + (n == 1 ? " band" : " bands");
}

std::string comp_detail(const comp::Comp& c) {
    static constexpr const char* characters[] = {"Clean", "VCA", "Bus", "FET", "Opto", "Vari-Mu"};
    const auto m = static_cast<std::size_t>(c.mode);
    return std::string(m < 6 ? characters[m] : "Clean") + " · " + fmt("%.1f", c.ratio) + ":1 at " +
           fmt("%.0f", c.threshold_db) + " dB";
}

std::string nebulo_detail(const nebulo::Nebulo& n) {
    const auto m = static_cast<std::size_t>(n.mode);
    std::string s = std::string(m < nebulo::mode_count ? nebulo::mode_names[m] : "Hall") + " · " +
                    fmt("%.1f", n.decay) + " s";
    if (n.freeze) s += " · frozen";
    return s;
}

bool ascii_equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string_view Fx::name() const {
    const EffectKind* k = effect_kind(kind());
    return k ? k->display : std::string_view{};
}

std::string Fx::detail() const {
    if (const auto* e = get<eq::Eq>()) return eq_detail(*e);
    if (const auto* c = get<comp::Comp>()) return comp_detail(*c);
    if (const auto* n = get<nebulo::Nebulo>()) return nebulo_detail(*n);
    const std::string_view k = kind();
    if (k == "Echo" || k == "Ensemble" || k == "AudioUnit") {
        const json::Value v = settings_value();
        const Reader r{v};
        if (k == "Echo") return echo_detail(r);
        if (k == "Ensemble")
            return fmt("%.2f", r.number("rate_hz", 0.6)) + " / " + fmt("%.1f", r.number("vibrato_hz", 6.0)) + " Hz";
        return r.text("maker") + " · " + r.text("name");
    }
    // Every other typed kind summarises itself; the kinds kept as read show
    // nothing until their own code reads them.
    return std::visit(
        [](const auto& r) -> std::string {
            if constexpr (requires { r.detail(); })
                return r.detail();
            else
                return {};
        },
        rec);
}

std::vector<Fx> Fx::all() {
    // The kinds the menu offers, by their places in it.
    std::vector<const EffectKind*> offered;
    for (const EffectKind* k : effect_kinds())
        if (k->menu >= 0) offered.push_back(k);
    std::stable_sort(offered.begin(), offered.end(),
                     [](const EffectKind* a, const EffectKind* b) { return a->menu < b->menu; });
    std::vector<Fx> out;
    out.reserve(offered.size());
    for (const EffectKind* k : offered) out.push_back(*of_kind(k->name));
    return out;
}

std::optional<Fx> Fx::by_name(std::string_view name) {
    for (Fx& f : all())
        if (ascii_equal_folded(f.name(), name)) return std::move(f);
    return std::nullopt;
}

std::string Fx::state_key(std::uint32_t sample_rate) const {
    const std::string rate = std::to_string(sample_rate);
    const std::string_view k = kind();
    if (k == "AudioUnit") {
        const json::Value v = settings_value();
        const Reader r{v};
        std::string key = "AU|[";
        const json::Value* code = r.at("code");
        for (std::size_t i = 0; i < 3; ++i) {
            if (i) key += ", ";
            const json::Value* c =
                code && code->kind == json::Value::Kind::Array && i < code->items.size() ? &code->items[i] : nullptr;
            key += c && c->kind == json::Value::Kind::Number ? c->text : std::string("0");
        }
        const json::Value* uid = r.at("uid");
        return key + "]|" + (uid && uid->kind == json::Value::Kind::Number ? uid->text : std::string("0")) + "|" +
               rate;
    }
    if (k == "Glimmerloom") {
        const json::Value v = settings_value();
        const json::Value* ir = Reader{v}.at("ir_file");
        const std::string file = ir && ir->kind == json::Value::Kind::String ? "Some(\"" + ir->text + "\")" : "None";
        return "Glimmerloom|" + rate + "|" + file;
    }
    if (const auto* sp = get<space::Space>()) return sp->kernel_key(sample_rate);
    return std::string(name()) + "|" + rate;
}

}  // namespace insert
