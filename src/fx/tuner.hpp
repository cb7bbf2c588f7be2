// The Tuner insert: its settings, the tunings it offers, the sample rings the
// audio thread fills for the editor, and the pitch detector that reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace json {
class Out;
class In;
}  // namespace json

namespace tuner {

struct TunerParams {
    static constexpr const char* json_name = "TunerParams";
    float ref_hz = 440.0f;    // frequency of A4
    bool mute = false;        // silence the output while tuning
    bool strobe = false;      // the editor shows a strobe instead of the needle
    std::uint8_t tuning = 1;  // index into `tunings` (a new insert: Guitar standard)
    bool operator==(const TunerParams&) const = default;

    // The slot summary, e.g. "Guitar standard · A440".
    std::string detail() const;
};

// JSON: an object with the four keys in member order. Reading takes an object
// or an array of up to four values; every key is optional (a missing tuning
// reads as 0, Chromatic).
void json_write(json::Out& o, const TunerParams& v);
void json_read(json::In& in, TunerParams& v);

}  // namespace tuner
