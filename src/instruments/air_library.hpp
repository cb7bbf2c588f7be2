// BriskAir's sound library: the factory sounds followed by the user's saved
// sounds, one file per sound with the record under "air", found by key.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "instruments/air_params.hpp"
#include "instruments/patchlib.hpp"
#include "instruments/sound_library.hpp"

namespace briskair_presets {

// What sets BriskAir's sounds apart in the library: the folder word, the
// record's member, the save categories, the typed reader and the summaries.
sound_library::Kind kind();

// The typed record of a library's JSON record; the reader's error otherwise.
std::optional<briskair::BriskAirParams> typed(const json::Value& params, std::string* error = nullptr);
json::Value untyped(const briskair::BriskAirParams& params);

// The library over the user's BriskAir preset folder, or over `root`.
class Sounds {
public:
    explicit Sounds(std::string root = {});
    // Factory sounds (keys "Factory/<name>"), then the saved sounds; each
    // entry carries the summary of its record.
    std::shared_ptr<const patchlib::Lib> library();
    // The record with its "patch" set to the key; none when no sound has it.
    std::optional<briskair::BriskAirParams> find(std::string_view key);
    // True when the sound the record was loaded from exists and differs from
    // it in any field but the output level.
    bool edited(const briskair::BriskAirParams& params);
    sound_library::Result save(std::string_view name, std::string_view category,
                               const briskair::BriskAirParams& params);
    sound_library::Result rename(std::string_view key, std::string_view name, std::string_view category);
    // Removes a saved sound's file and its category folder when left empty.
    void remove(const std::string& path);
    sound_library::Library& store() { return lib_; }

private:
    sound_library::Library lib_;
};

// The process's library over the user's preset folder.
Sounds& user();

}  // namespace briskair_presets
