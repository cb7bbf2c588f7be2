// The four-band compressor: a phase-coherent crossover tree of fourth-order
// Linkwitz-Riley filters, one linked soft-knee compressor per band, band
// levels with solo and mute, and an output gain.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The running state is made
// off the audio thread (`make` or the constructor allocates everything); its
// `process` runs on the audio thread and allocates, locks and blocks on
// nothing. `gain_reduction` is read on the audio thread.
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

struct MbBand {
    static constexpr const char* json_name = "MbBand";
    float gain_db = 0.0f;        // -18..18 after compression
    float threshold_db = -18.0f;
    float ratio = 1.0f;          // 1.001 or below: no compression
    bool solo = false;
    bool mute = false;           // wins over solo
    bool operator==(const MbBand&) const = default;
};

struct MultibandParams {
    static constexpr const char* json_name = "MultibandParams";
    std::array<float, 3> split_hz{120.0f, 1000.0f, 6000.0f};
    std::array<MbBand, 4> bands{};
    float attack_ms = 10.0f;
    float release_ms = 150.0f;
    float out_db = 0.0f;  // -18..18
    bool operator==(const MultibandParams&) const = default;
    // The slot summary: the three splits, e.g. "120 / 1.0k / 6.0k Hz".
    std::string detail() const;
};

struct MultibandState {
    // Per channel: the all-pass at f2 on the low branch, then the one at f0 on the high branch.
    std::array<std::array<Bq, 8>, 2> branch{};
    // Per channel, in pairs: LP f1, HP f1, LP f0, HP f0, LP f2, HP f2.
    std::array<std::array<Bq, 12>, 2> split{};
    std::array<double, 4> env{};
    std::array<double, 4> reduction{};
    std::array<float, 4> published{};  // deepest reduction of each band in the last block (<= 0)
    double fs = 48000.0;
    std::array<float, 3> designed{};   // the splits the sections were designed for

    static MultibandState make(std::uint32_t sample_rate);
    void process(const MultibandParams& p, float* left, float* right, std::size_t n);
    // The deepest of the four published reductions, 0 at most.
    float gain_reduction() const;
};

using MultibandPreset = preset_variants::Preset<MultibandParams>;
std::vector<MultibandPreset> multiband_factory_presets();

void json_write(json::Out& o, const MultibandParams& v);
void json_read(json::In& in, MultibandParams& v);

}  // namespace fx_master
