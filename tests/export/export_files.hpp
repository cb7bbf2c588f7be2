// Helpers of the export tests: a scratch folder, file bytes, running outside
// decoders and reading their raw float output.
// Thread rule: test thread only.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>

#include <sndfile.h>
#include <vector>

#include "files.hpp"

namespace xt {

inline std::filesystem::path scratch(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("tdl_export_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

// Whether a program is found on the PATH.
inline bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// Interleaved 32-bit floats from a raw file.
inline std::vector<float> raw_floats(const std::filesystem::path& p) {
    const std::string b = tf::read_file(p);
    std::vector<float> v(b.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

// Reads a file through libsndfile: interleaved floats and its info.
inline std::vector<float> read_sf(const std::string& path, SF_INFO& info) {
    info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> v(std::size_t(info.frames * info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

}  // namespace xt
