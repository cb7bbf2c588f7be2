// The Tuner insert: its settings, the tunings it offers, the sample rings the
// audio thread fills for the editor, and the pitch detector that reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <optional>
#include <span>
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

// The tunings a tuner offers: a name and its strings as MIDI notes (lowest
// string first, but for the ukulele's high G). An index past the table
// reads as the first entry, Chromatic, which has no strings.
struct Tuning {
    const char* name;
    std::array<std::uint8_t, 7> strings;
    std::size_t count;
};
inline constexpr std::size_t tuning_count = 11;
extern const std::array<Tuning, tuning_count> tunings;
const Tuning& tuning_of(std::uint8_t index);

// Note names by MIDI note modulo 12 (sharps as U+266F).
extern const std::array<const char*, 12> note_names;

// JSON: an object with the four keys in member order. Reading takes an object
// or an array of up to four values; every key is optional (a missing tuning
// reads as 0, Chromatic).
void json_write(json::Out& o, const TunerParams& v);
void json_read(json::In& in, TunerParams& v);

// Sample rings shared with the editors: slot (insert id & 7) holds the
// tuner's mono signal at a quarter of the sample rate. POS holds the low 32
// bits of the writing insert's id above the count of samples ever written
// (wrapping); RATE the writer's sample rate.
inline constexpr std::size_t ring_count = 8;
inline constexpr std::size_t ring_size = 4096;
extern std::array<std::array<std::atomic<float>, ring_size>, ring_count> RINGS;
extern std::array<std::atomic<std::uint64_t>, ring_count> POS;
extern std::array<std::atomic<std::uint32_t>, ring_count> RATE;

// The audio side of a tuner: fills its ring and mutes or passes the signal.
struct TunerState {
    std::uint64_t insert_id = 0;  // set by the slot before every block
    std::uint64_t counter = 0;
    float f1 = 0.0f, f2 = 0.0f;
    std::uint32_t count = 0;
    std::uint32_t sample_rate = 48000;
    float gain = 1.0f;

    void process(const TunerParams& p, float* left, float* right, std::size_t n);
};

// The newest `n` samples of the ring of an insert, oldest first, and the
// rate they are at; none when another insert wrote that ring last or n is
// more than a ring holds.
std::optional<std::uint32_t> snapshot(std::uint64_t insert_id, std::span<float> out);

struct Pitch {
    double hz = 0.0;
    double confidence = 0.0;  // 0..1
};
// The pitch of `x` (sampled at `rate`) between f_low and f_high, found from
// its normalised difference function; none for silence, a signal too short
// for the lowest pitch, or one without a clear period. Allocates.
std::optional<Pitch> detect(std::span<const float> x, double rate, double f_low, double f_high);

}  // namespace tuner
