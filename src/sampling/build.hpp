// Building the sampled instrument from the takes of a finished run: the
// takes written as WAV files, then one note on a new Plyra track, or a
// multisample instrument in the user's library on a new Tutora track.
//
// GUI thread (the finished run's task); allocates and writes WAV files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/model.hpp"
#include "sampling/run.hpp"

namespace convert {

struct Folders {
    std::filesystem::path recordings;  // the project's recordings folder
    std::filesystem::path library;     // the multisample library's root
};

struct Built {
    std::string status;                  // the one message for the status line
    std::optional<std::uint64_t> track;  // the new track, on success
    std::vector<std::filesystem::path> files;
};

// Writes the takes and adds the instrument to the project below the source
// track. On failure the project is unchanged and the status says why; a
// sample that cannot be written (a full disk) is always reported.
Built finish(model::Project& p, const Sample& then, std::vector<Take> takes, const Folders& folders);

}  // namespace convert
