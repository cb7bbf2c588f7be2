/*
 * Bridges the shared sound library, which keeps records as JSON values, and BriskAir's typed
 * record. Loading goes from JSON value to text to record through typed, and saving goes back
 * through untyped, so the record's own reader and writer decide what a valid sound is. The kind
 * built here hands these conversions to the library as callbacks, and Sounds wraps one library
 * instance and converts at its edges.
 */
#include "instruments/air_library.hpp"

#include "instruments/air_presets.hpp"
#include "json/codec.hpp"

namespace briskair_presets {

std::optional<briskair::BriskAirParams> typed(const json::Value& params, std::string* error) {
    std::string text;
    std::string err;
    // The value becomes compact text first because parse_params reads text; a failure in either
    // step yields nullopt, and error is written only then.
    if (!json::write_document(text, params, false, &err)) {
        if (error) *error = err;
        return std::nullopt;
    }
    briskair::BriskAirParams p;
    err = briskair::parse_params(text, p);
    if (!err.empty()) {
        if (error) *error = err;
        return std::nullopt;
    }
    return p;
}

json::Value untyped(const briskair::BriskAirParams& params) {
    json::Value v;
    json::read_document(briskair::to_json(params, false), v);
    return v;
}

sound_library::Kind kind() {
    sound_library::Kind k;
    k.word = "BriskAir";
    k.member = "air";
    k.categories = {"Flutes", "Reeds", "Brass", "World", "Ensemble", "Ambient"};
    k.level = "volume_db";
    // Reading and rewriting the record fills gaps: a record holding only breath 0.4 comes out with
    // every other field at its default. An empty string means success, and out is untouched on
    // error.
    k.read_params = [](const json::Value& in, json::Value& out) {
        std::string err;
        const auto p = typed(in, &err);
        if (!p) return err;
        out = untyped(*p);
        return std::string();
    };
    k.factory = [] {
        std::vector<sound_library::Factory> out;
        for (const briskair::Preset& row : briskair::presets())
            out.push_back({row.name, row.category, {}, untyped(row.params)});
        return out;
    };
    k.detail = [](const json::Value& params) {
        const auto p = typed(params);
        return p ? p->detail() : std::string();
    };
    return k;
}

Sounds::Sounds(std::string root) : lib_(kind(), std::move(root)) {}

std::shared_ptr<const patchlib::Lib> Sounds::library() { return lib_.library(); }

std::optional<briskair::BriskAirParams> Sounds::find(std::string_view key) {
    const auto v = lib_.find(key);
    if (!v) return std::nullopt;
    // A stored record that does not parse gives the same empty result as an unknown key.
    return typed(*v);
}

bool Sounds::edited(const briskair::BriskAirParams& params) { return lib_.edited(untyped(params)); }

sound_library::Result Sounds::save(std::string_view name, std::string_view category,
                                   const briskair::BriskAirParams& params) {
    return lib_.save(name, category, untyped(params));
}

sound_library::Result Sounds::rename(std::string_view key, std::string_view name, std::string_view category) {
    return lib_.rename(key, name, category);
}

void Sounds::remove(const std::string& path) { lib_.remove(path); }

Sounds& user() {
    static Sounds s;
    return s;
}

}  // namespace briskair_presets
