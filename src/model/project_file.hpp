// Project files on disk: the whole-document save and the load path's checks.
//
// The GUI thread, or the autosave and load workers; allocates and reads or
// writes files. Never on the audio thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/model.hpp"

namespace project_file {

// Writes the indented document to `path`. The text is built whole in memory,
// written to a temporary file in the same folder and moved over the target,
// so a failed or interrupted save never leaves a half-written project (see
// json::save_file for links, permissions and read-only folders).
// Returns the error text, empty on success.
std::string save(const model::Project& p, const std::string& path);

// The sample rates, and the bar lengths, a project may have.
inline constexpr std::uint32_t kMinSampleRate = 8000;
inline constexpr std::uint32_t kMaxSampleRate = 768000;
inline constexpr std::uint32_t kMaxBeatsPerBar = 64;

struct Loaded {
    std::optional<model::Project> project;
    std::string error;  // the sentence to show: "{path}: …", "Not a readable project: …", …
};

// Reads and checks a project file: a regular file of UTF-8 text whose sample
// rate, tempos (tempo::kMinBpm..kMaxBpm) and bar length are in range. On
// failure nothing is returned, so the project that is open stays open.
Loaded load(const std::string& path);
// The same checks on text already in memory.
Loaded load_text(std::string_view text);

// Writes a whole file through a temporary file in the same folder.
std::string write_file_atomic(const std::string& path, std::string_view bytes);

}  // namespace project_file
