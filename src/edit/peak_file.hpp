// Overview peaks kept on disk beside the project, so that a song opened
// again draws its waveforms without reading its audio.
//
// A peak file holds the (minimum, maximum) pairs of one source file, one
// pair per 256 frames, with the stamp of the file they were read from: its
// size, its modification time and the layout of its samples. A peak file
// whose stamp differs from the source's, or that is damaged in any way, is
// not used: the peaks are read from the samples again and the file written
// anew.
//
// Called on the loading worker threads: reading and writing go to the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/model.hpp"

namespace app::peak_file {

using Peaks = std::vector<std::pair<float, float>>;

// What a peak file must match: the source file as it is on disk and the
// samples read from it.
struct Stamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint64_t frames = 0;
    std::uint32_t channels = 0;
    std::uint32_t stride = 0;
    std::uint32_t format = 0;
    std::uint32_t rate = 0;
    bool operator==(const Stamp&) const = default;
};

// The stamp of the file at `source` read in place as `pcm` at `rate`; none
// when the file cannot be looked at.
std::optional<Stamp> stamp(const std::string& source, const model::Pcm& pcm, std::uint32_t rate);

// The folder of the peak files of the project saved at `project_path`
// under the name `project_name`: "Peaks" in the project's audio folder.
std::string folder(const std::string& project_path, const std::string& project_name);

// The peak file of the source file at `source` (an absolute path) in `dir`.
std::string path_for(const std::string& dir, const std::string& source);

// The peaks kept in `file` for `source` with `stamp`; none when the file is
// missing, stale or damaged. Reads no more than the peaks the stamp's
// frame count gives.
std::optional<Peaks> read(const std::string& file, const std::string& source, const Stamp& stamp);

// Writes the peaks of `source` to `file` (a whole new file put in place
// of the old one, so a reader never sees half of it), making its folder.
// False when it could not be written; nothing is left behind then.
bool write(const std::string& file, const std::string& source, const Stamp& stamp, const Peaks& peaks);

}  // namespace app::peak_file
