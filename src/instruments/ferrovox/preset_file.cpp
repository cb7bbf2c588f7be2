/*
 * Moves one patch between a file and memory. Reading caps the file's size and hands its text to
 * synth::from_json; writing creates the folder first. Failures come back as text, not as
 * exceptions thrown here.
 */
#include "instruments/ferrovox/preset_file.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "json/file.hpp"

namespace presets {

namespace fs = std::filesystem;

Loaded load(const std::string& path) {
    Loaded r;
    json::FileText f = json::read_file(path, json::preset_file_cap);
    if (!f.ok) {
        r.error = std::move(f.error);
        return r;
    }
    synth::SynthParams p{};
    // An empty string means success. After a failure params stays unset, so a partly filled p
    // never reaches the caller.
    if (std::string err = synth::from_json(f.text, p); !err.empty()) {
        r.error = path + ": " + err;
        return r;
    }
    r.params = std::move(p);
    return r;
}

std::optional<std::string> save(std::string_view kind, std::string_view name, const synth::SynthParams& params) {
    std::error_code ec;
    fs::create_directories(dir(kind), ec);
    if (ec) return ec.message();
    return write_file(path_for(kind, name), synth::to_json(params, true));
}

}  // namespace presets
