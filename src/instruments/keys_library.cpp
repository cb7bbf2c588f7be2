/*
 * Adapts BriskKeys records to the generic sound library, which handles sounds as JSON values. Two
 * converters carry a record to a value and back through its JSON text, and the kind description
 * hands them to the library as callbacks. The remaining functions convert at the boundary and pass
 * the work to whichever library they are given, by default the shared one.
 */
#include "instruments/keys_library.hpp"

#include "json/codec.hpp"
#include "json/value.hpp"

namespace briskkeys_presets {

json::Value to_value(const briskkeys::BriskKeysParams& p) {
    json::Value v;
    json::read_document(briskkeys::to_json(p, false), v);
    return v;
}

// An empty string means success; otherwise the text is either the writing error or what the parser
// reports.
std::string from_value(const json::Value& v, briskkeys::BriskKeysParams& out) {
    std::string text;
    if (!json::write_document(text, v, false)) return "the sound cannot be written";
    return briskkeys::parse_params(text, out);
}

sound_library::Kind kind() {
    sound_library::Kind k;
    k.word = "BriskKeys";
    k.member = "keys";
    k.categories = {"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells", "Other"};
    k.level = "volume_db";
    // Read as the instrument reads it, so that the list holds whole records
    // (missing fields and nulls at their defaults).
    k.read_params = [](const json::Value& in, json::Value& out) {
        // A fresh record takes the parse, and `out` is assigned only on success, so a failed read
        // leaves the caller's value alone.
        briskkeys::BriskKeysParams p;
        std::string err = from_value(in, p);
        if (err.empty()) out = to_value(p);
        return err;
    };
    k.factory = [] {
        std::vector<sound_library::Factory> out;
        for (const auto& row : briskkeys::presets()) {
            briskkeys::BriskKeysParams p = row.params;
            // A factory sound is stored without a "patch" key; `find` fills it in from the key it
            // was asked for.
            p.patch.clear();
            out.push_back({row.name, row.category, "", to_value(p)});
        }
        return out;
    };
    k.detail = [](const json::Value& v) {
        briskkeys::BriskKeysParams p;
        // A value that cannot be parsed gives an empty summary instead of an error.
        return from_value(v, p).empty() ? p.detail() : std::string{};
    };
    return k;
}

sound_library::Library& store() {
    // Built on the first call and then shared by every caller that names no library of its own.
    static sound_library::Library lib(kind());
    return lib;
}

std::shared_ptr<const patchlib::Lib> library(sound_library::Library& lib) { return lib.library(); }

std::optional<briskkeys::BriskKeysParams> find(std::string_view key, sound_library::Library& lib) {
    const auto v = lib.find(key);
    if (!v) return std::nullopt;
    briskkeys::BriskKeysParams p;
    // A sound that exists but does not parse is reported like a missing one.
    if (!from_value(*v, p).empty()) return std::nullopt;
    p.patch = std::string(key);
    return p;
}

bool edited(const briskkeys::BriskKeysParams& p, sound_library::Library& lib) { return lib.edited(to_value(p)); }

sound_library::Result save(std::string_view name, std::string_view category, const briskkeys::BriskKeysParams& p,
                           sound_library::Library& lib) {
    return lib.save(name, category, to_value(p));
}

sound_library::Result rename(std::string_view key, std::string_view name, std::string_view category,
                             sound_library::Library& lib) {
    return lib.rename(key, name, category);
}

void remove(const std::string& path, sound_library::Library& lib) { lib.remove(path); }

}  // namespace briskkeys_presets
