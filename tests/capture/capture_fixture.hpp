// Helpers of the sampling tests: a scratch folder removed afterwards, and a
// step made by hand.
// Thread rule: test thread only.
#pragma once

#include "capture/capture.hpp"
#include "soundfont/temp_dir.hpp"

namespace capture_test {

// A fresh folder under the system's temporary folder, removed with its content.
struct TempDir : sftest::TempDir {
    TempDir() : sftest::TempDir("tdl_capture") {}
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
