// The passive EQ: a Program model of stepped boost and attenuation bands and
// a Massive model of four free bands with high- and low-pass filters, both
// ending in a tube-style drive and an output gain.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The designs and
// `response_db` allocate nothing. The running state is made off the audio
// thread (`make` or the constructor allocates everything); its `process` runs
// on the audio thread and allocates, locks and blocks on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/common/master.hpp"
#include "fx/common/preset_variants.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace fx_master {

enum class PassiveModel : std::uint8_t { Program, Massive };
inline constexpr std::array<const char*, 2> passive_model_names{"Program", "Massive"};

// Stepped frequencies of the Program model; an index past the end selects the last.
inline constexpr std::array<float, 4> passive_low_hz{20, 30, 60, 100};
inline constexpr std::array<float, 6> passive_mid_hz{200, 300, 500, 700, 1000, 1500};
inline constexpr std::array<float, 7> passive_high_hz{3000, 4000, 5000, 8000, 10000, 12000, 16000};
inline constexpr std::array<float, 3> passive_cut_hz{5000, 10000, 20000};

struct MassiveBand {
    static constexpr const char* json_name = "MassiveBand";
    float hz = 1000.0f;
    float gain_db = 0.0f;  // +-20; below 0.01 in magnitude the band is left out
    float width = 0.5f;    // bell: narrow 0 .. wide 1; shelf: steep 0 .. gentle 1
    bool shelf = false;    // low shelf at or below 1 kHz, high shelf above
    bool operator==(const MassiveBand&) const = default;
};

struct PassiveEqParams {
    static constexpr const char* json_name = "PassiveEqParams";
    PassiveModel model = PassiveModel::Program;
    std::uint32_t low_hz = 2;  // index into passive_low_hz
    float low_boost = 0.0f;    // 0..10
    float low_atten = 0.0f;    // 0..10
    std::uint32_t mid_hz = 3;
    float mid_db = 0.0f;       // +-10
    std::uint32_t high_hz = 4;
    float high_boost = 0.0f;   // 0..10
    float high_bw = 0.5f;      // sharp 0 .. broad 1
    std::uint32_t cut_hz = 1;
    float high_atten = 0.0f;   // 0..10
    std::array<MassiveBand, 4> bands{{{60, 0, 0.6f, true}, {400, 0, 0.5f, false}, {2500, 0, 0.5f, false},
                                      {12000, 0, 0.6f, true}}};
    float hpf_hz = 0.0f;  // engaged above 19 Hz
    float lpf_hz = 0.0f;  // engaged above 999 Hz
    float drive = 0.2f;   // 0..1
    float out_db = 0.0f;

    bool operator==(const PassiveEqParams&) const = default;

    static constexpr std::size_t MAX_SECTIONS = 10;
    struct Design {
        std::array<Bq, MAX_SECTIONS> sections{};
        std::size_t count = 0;
    };
    // The sections of the current model at the sample rate, memory zero.
    Design design(double sample_rate) const;
    // Response in dB at a frequency, output gain included, drive left out.
    double response_db(double sample_rate, double hz) const;
    // The slot summary.
    std::string detail() const;
};

struct PassiveEqState {
    // One bank of sections per channel: the most any design yields.
    std::array<std::array<Bq, PassiveEqParams::MAX_SECTIONS>, 2> bank{};
    double fs = 48000.0;
    std::size_t active = 0;
    PassiveEqParams designed_for{};
    bool designed = false;

    static PassiveEqState make(std::uint32_t sample_rate);
    void process(const PassiveEqParams& p, float* left, float* right, std::size_t n);
};

using PassivePreset = preset_variants::Preset<PassiveEqParams>;
std::vector<PassivePreset> passive_factory_presets();

void json_write(json::Out& o, const PassiveEqParams& v);
void json_read(json::In& in, PassiveEqParams& v);

}  // namespace fx_master
