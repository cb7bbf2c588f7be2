// Glimmerloom's lo-fi unit: eight worn playback and transmission devices, each
// a saturation range, band limits and resonances, sample-and-hold and
// quantising, tape wobble, a layer of noises and a trim.
//
// The constructor allocates and runs off the audio thread; `configure` and
// `process` run on the audio thread and allocate, lock and block on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/glimmerloom/amp.hpp"

namespace glimmerloom_odd {

struct LofiControls {
    std::uint64_t kind = 0;  // 0..7: Radio, VHS, Toy speaker, Telephone, Gramophone, Walkie, Cassette, Broken
    float amount = 0.5f;
    float noise = 0.3f;
    float wobble = 0.4f;
    float tone = 0.5f;  // 0.5 neutral
    float mix = 1.0f;
};

struct LofiPeak {
    double hz, q, db;
};

struct LofiType {
    double drive_lo, drive_hi, wow_hz, wow_ms, flutter_hz, flutter_ms;
    double low_cut_hz, high_cut_hz;
    bool steep;
    std::size_t peak_count;
    std::array<LofiPeak, 3> peaks;
    double hold_hz, bits;
    bool mu_law, hard;
    double stereo_width, trim_db;
    double hiss, static_noise, crackle, hum, buzz, dropouts;
};
extern const std::array<LofiType, 8> LOFI_TYPES;

class Lofi {
public:
    explicit Lofi(double sample_rate);
    // Designs every filter for the kind and tone (memories cleared); a new
    // kind also clears the delay lines and held samples.
    void configure(std::uint64_t kind, double tone);
    // Processes min(left, right) frames in place. Allocates nothing.
    void process(const LofiControls& c, float* left, float* right, std::size_t n);

private:
    using Bq = glimmerloom_amp::Bq;
    double draw();

    std::array<std::vector<float>, 2> line_;
    std::size_t write_ = 0;
    double sr_;
    std::uint64_t configured_ = ~std::uint64_t{0};
    std::uint64_t key_kind_ = ~std::uint64_t{0};
    std::uint32_t key_step_ = 0;
    std::array<std::array<Bq, 7>, 2> sig_{};
    // The indices of the sections of sig_ that are not pass-through.
    std::array<std::size_t, 7> live_{};
    std::size_t live_count_ = 0;
    // The drive, its normalising gain and the held samples' quantiser steps
    // for the smoothed amount `drive_for_`.
    double drive_for_ = -1.0, drive_ = 1.0, norm_ = 1.0, steps_ = 1.0;
    std::uint64_t drive_kind_ = ~std::uint64_t{0};
    std::array<std::array<Bq, 3>, 2> noise_f_{};  // static, crackle, buzz
    std::array<double, 2> held_{};
    double hold_phase_ = 1.0, drift_phase_ = 0.0;
    double wow_ = 0.0, flutter_ = 0.0, wander_ = 0.0;
    std::uint64_t rng_ = 34129819441953ull;
    std::array<double, 2> hiss_{};
    double hum_ = 0.0;
    double env_ = 0.0, drop_gain_ = 1.0;
    std::uint64_t drop_count_ = 0;
    double mix_ = 0.0, amount_ = 0.5;
};

}  // namespace glimmerloom_odd
