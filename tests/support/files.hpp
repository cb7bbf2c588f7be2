// Reading and writing whole files in tests.
// Thread rule: test thread only.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tf {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Writes `text` as the file, creating its folders first.
inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << text;
}

}  // namespace tf
