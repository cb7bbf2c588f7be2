// The convolution reverb "Space": its settings, the built-in rooms it can
// synthesise, the kernel it builds from a response, and its running state.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The rooms, excitations and
// kernels are synthesised off the audio thread (on the worker that builds
// kernels) and allocate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "fx/common/preset_variants.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace convolve {
struct Kernel;
}  // namespace convolve

namespace space {

enum class Builtin : std::uint8_t { Room, Chamber, Plate, Hall, Cathedral, Studio, VocalPlate, LargeHall, Ambience, Gated, Spring };
inline constexpr std::size_t builtin_count = 11;
inline constexpr std::array<const char*, builtin_count> builtin_names{
    "Room", "Chamber", "Plate", "Hall", "Cathedral", "Studio", "VocalPlate", "LargeHall", "Ambience", "Gated", "Spring"};
inline constexpr std::array<const char*, builtin_count> builtin_labels{
    "Room", "Chamber", "Plate", "Hall", "Cathedral", "Studio", "Vocal Plate", "Large Hall", "Ambience", "Gated", "Spring"};

// Where the response comes from: a built-in room or a file (a byte path).
struct IrSource {
    std::variant<Builtin, std::string> v = Builtin::Hall;

    static IrSource builtin(Builtin b) { return IrSource{b}; }
    static IrSource file(std::string path) { return IrSource{std::move(path)}; }
    const Builtin* room() const { return std::get_if<Builtin>(&v); }
    const std::string* path() const { return std::get_if<std::string>(&v); }
    // The room's label, or the file's stem (invalid UTF-8 replaced).
    std::string label() const;
    // "Builtin(Hall)" or "File(\"/a/b.wav\")".
    std::string debug() const;
    bool operator==(const IrSource&) const = default;
};

struct Space {
    static constexpr const char* json_name = "Space";
    IrSource ir;
    float mix = 0.25f;
    float predelay_ms = 0.0f;
    float low_cut_hz = 80.0f;
    float high_cut_hz = 16000.0f;
    float stretch = 1.0f;
    float length = 1.0f;
    bool reverse = false;
    float width = 1.0f;
    float gain_db = 0.0f;
    float decay = 1.0f;
    float damping = 0.0f;
    float balance = 0.0f;
    float modulation = 0.0f;
    float duck = 0.0f;
    bool operator==(const Space&) const = default;

    // The text that changes exactly when the kernel must be rebuilt.
    std::string kernel_key(std::uint32_t sample_rate) const;
    // The slot summary: the response's label.
    std::string detail() const { return ir.label(); }
};

void json_write(json::Out& o, const Space& v);
void json_read(json::In& in, Space& v);
void json_write(json::Out& o, const IrSource& v);
void json_read(json::In& in, IrSource& v);

using Preset = preset_variants::Preset<Space>;
// Sixteen bases in eight variations each.
std::vector<Preset> factory_presets();

// ---------------------------------------------------------------------------
// Built-in rooms

using Channels = std::vector<std::vector<float>>;

// The stereo response of a room at the rate; the same samples on every call.
Channels generate(Builtin kind, std::uint32_t sample_rate);
// Noise that starts as sparse clicks growing denser over `buildup_ms`.
std::vector<double> excitation(std::size_t n, std::uint64_t seed, double rate, double buildup_ms);
// Adds a band-limited impulse of the amplitude at a fractional position.
void splat(std::vector<double>& buf, double position, double amplitude);

// ---------------------------------------------------------------------------
// Kernels

// Stretches, reshapes, trims, shortens, reverses and normalises the response
// (at the engine's rate, `sample_rate`) and partitions it; responses longer
// than 2880 samples get a late part of their own (`tail`).
std::shared_ptr<const convolve::Kernel> build_kernel(const Channels& channels, const Space& settings,
                                                     std::uint32_t sample_rate);

}  // namespace space
