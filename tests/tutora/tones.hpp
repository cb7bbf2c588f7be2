// Tones of known pitch written as 16-bit WAV files for the folder-analysis tests.
// Thread rule: test thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "soundfont/wav_build.hpp"

namespace tutora_test {

inline double hz_of(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A tone of the MIDI note (fractional), with partials of the given
// amplitudes (the first is the fundamental), starting after `lead` seconds
// of silence.
inline std::vector<float> tone(double note, double rate, double seconds, std::vector<double> partials = {0.5},
                               double lead = 0.0) {
    const std::size_t n = static_cast<std::size_t>(rate * seconds), start = static_cast<std::size_t>(rate * lead);
    std::vector<float> x(n, 0.0f);
    const double f = hz_of(note);
    for (std::size_t i = start; i < n; ++i) {
        double v = 0.0;
        for (std::size_t k = 0; k < partials.size(); ++k)
            v += partials[k] * std::sin(2.0 * M_PI * f * double(k + 1) * double(i - start) / rate);
        x[i] = static_cast<float>(v);
    }
    return x;
}

// Writes the points as a mono 16-bit WAV file, with a sampler chunk naming
// `unity` as its root note when given.
inline void write_wav(const std::filesystem::path& p, const std::vector<float>& x, std::uint32_t rate,
                      int unity = -1) {
    std::vector<std::int16_t> pts(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        pts[i] = static_cast<std::int16_t>(std::lround(std::clamp(x[i], -1.0f, 1.0f) * 32767.0f));
    sf2test::write(p, wavtest::wav16(pts, 1, rate, unity >= 0 ? wavtest::smpl(std::uint32_t(unity), 0, 0, 0)
                                                              : sf2test::Bytes{}));
}

}  // namespace tutora_test
