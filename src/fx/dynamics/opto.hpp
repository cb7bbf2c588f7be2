// Doriv, the optical levelling amplifier: its settings, presets and running
// state. A feedback detector lights a model of a light-dependent cell whose
// glow sets the gain; the cell attacks fast and releases in two stages,
// slower the longer it has been lit.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The running state is made
// off the audio thread (`make` or the constructor allocates everything); its
// `process` runs on the audio thread and allocates, locks and blocks on
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/common/preset_variants.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace opto {

// Mains hum and hiss added to the processed signal.
enum class Analog : std::uint8_t { Off, Hum50, Hum60 };
inline constexpr std::array<const char*, 3> analog_names{"Off", "Hum50", "Hum60"};

// Members in written order; values are kept as stored and limited where used.
struct OptoParams {
    static constexpr const char* json_name = "OptoParams";
    float gain = 27.07f;  // output knob 0..100; 27.07 is unity
    float peak = 55.0f;   // peak reduction 0..100
    bool limit = false;   // steeper, harder-knee detector law
    float hf = 50.0f;     // detector balance between broadband and its presence band, 0..100
    float mix = 1.0f;     // wet share 0..1
    float trim_db = 0.0f; // -18..18 after the mix
    Analog analog = Analog::Off;

    bool operator==(const OptoParams&) const = default;
    // The slot summary, e.g. "Compress · peak 55 · gain 27".
    std::string detail() const;
};

struct OptoState {
    struct Section {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double s1 = 0, s2 = 0;
        double run(double x) {
            const double y = b0 * x + s1;
            s1 = s2 + b1 * x - a1 * y;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Detector band-pass, emphasis high-pass, output high-pass and output peak: left, right.
    std::array<Section, 8> sec{};
    std::array<double, 2> fed_back{};  // previous gain-stage output per channel
    double fs = 48000.0;
    double env = 0.0, light = 0.0, memory = 0.0;
    std::uint64_t noise = 11400714819323198485ull;
    double hum_phase = 0.0;
    double drive = 0.0, broadband = 0.0, out_gain = 1.0, trim = 1.0, mix = 1.0;
    float meter_db = 0.0f;  // deepest reduction of the last block (0 or negative)
    std::uint32_t designed_rate = 0;
    bool designed = false;
    bool controls_set = false;

    static OptoState make(std::uint32_t sample_rate);
    // Levels n frames in place; returns (and keeps) the block's deepest reduction in dB.
    float process(const OptoParams& p, float* left, float* right, std::size_t n);

private:
    void design();
};

// Output gain in dB of the gain knob (0..100).
float output_gain_db(float knob);

using Preset = preset_variants::Preset<OptoParams>;
// Sixteen base settings, each in eight variations (the bare name first).
std::vector<Preset> factory_presets();

void json_write(json::Out& o, const OptoParams& v);
void json_read(json::In& in, OptoParams& v);

}  // namespace opto
