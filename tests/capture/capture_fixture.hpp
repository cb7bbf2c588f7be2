// Helpers of the sampling tests: a scratch folder removed afterwards, and a
// step made by hand.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "capture/capture.hpp"

namespace capture_test {

// A fresh folder under the system's temporary folder, removed with its content.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        static int count = 0;
        path = std::filesystem::temp_directory_path() /
               ("tdl_capture_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

inline tutora_capture::Step step(tutora_capture::Part part, int note, int layer = 0, int layers = 1, int rr = 0,
                                 int rrs = 1) {
    tutora_capture::Step s;
    s.part = part;
    s.note = static_cast<std::uint8_t>(note);
    s.layer = static_cast<std::uint8_t>(layer);
    s.layers = static_cast<std::uint8_t>(layers);
    s.rr = static_cast<std::uint8_t>(rr);
    s.rrs = static_cast<std::uint8_t>(rrs);
    return s;
}

}  // namespace capture_test
