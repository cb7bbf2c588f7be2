// A multisample program: decoded samples shared between regions, and the
// regions that map them onto keys and velocities.
//
// Built and sanitized by the reader on the thread that loads the library (the
// GUI thread or a "tutora-load" worker), which allocates; a finished program
// is shared read-only and its sample data is read on the audio thread without
// allocating or locking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tutora_map {

// (done, total) counts of a load, called on the loading thread only.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// One decoded sample: one or two channels of 16-bit points at the sample's
// own rate.
struct SampleData {
  std::string name;
  std::vector<std::vector<std::int16_t>> channels;
  std::uint32_t rate = 0;
  std::uint64_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// The stored values of a region's `loop_mode`, `trigger` and `pedal`.
enum class LoopMode : std::uint8_t { NoLoop, OneShot, LoopContinuous, LoopSustain };
enum class Trigger : std::uint8_t { Attack, Release, First, Legato, PedalDown, PedalUp };
enum class PedalRule : std::uint8_t { Any, Up, Down };

constexpr std::uint8_t stored(LoopMode m) { return static_cast<std::uint8_t>(m); }
constexpr std::uint8_t stored(Trigger t) { return static_cast<std::uint8_t>(t); }
constexpr std::uint8_t stored(PedalRule p) { return static_cast<std::uint8_t>(p); }

// One playable zone.
struct Region {
  std::string label;
  std::size_t sample = 0;  // index into the program's samples
  std::uint64_t offset = 0, end = 0, loop_start = 0, loop_end = 0;  // frames
  float delay = 0, attack = 0, hold = 0, decay = 0, sustain = 1, release = 0;  // seconds, level
  float tune = 0;                 // cents
  std::int32_t transpose = 0;     // semitones
  float keytrack = 100;           // cents per key
  float volume = 0;               // dB
  float pan = 0;                  // -1 left .. +1 right
  float veltrack = 1;             // velocity-to-volume depth, 0..1
  std::int32_t group = 0, off_by = 0;
  float rt_decay = 0;             // dB per second
  float cutoff = 0;               // Hz, 0 = no filter
  float resonance = 0;            // dB
  float fil_veltrack = 0;         // cents
  float lorand = 0, hirand = 1;
  std::optional<std::uint8_t> sw_last, sw_default;
  std::uint8_t loop_mode = 0;     // no loop, one shot, continuous, sustain
  std::uint8_t trigger = 0;       // attack, release, first, legato, pedal down, pedal up
  std::uint8_t lokey = 0, hikey = 127, lovel = 0, hivel = 127;
  std::uint8_t root = 60;
  std::uint8_t xfin_lovel = 0, xfin_hivel = 0, xfout_lovel = 127, xfout_hivel = 127;
  std::uint8_t seq_length = 1, seq_position = 1;
  std::uint8_t sw_lokey = 0, sw_hikey = 127;
  std::uint8_t pedal = 0;         // either, only while up, only while down
};

struct Program {
  std::string name;
  std::vector<std::shared_ptr<const SampleData>> samples;
  std::vector<Region> regions;

  // Drops regions whose sample is missing or shorter than 2 frames and
  // brings the others' positions, ranges and sequence inside their limits.
  static void sanitize(Program& program);
};

}  // namespace tutora_map
