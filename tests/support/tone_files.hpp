// Audio files of a known tone written with libsndfile, in a scratch folder of
// the test process.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "signal.hpp"

namespace tone_files {

// A folder of its own per test process and `tag`.
inline std::filesystem::path scratch(const std::string& tag) {
    auto d = std::filesystem::temp_directory_path() / ("tdl_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

// Writes the interleaved frames of `channels` channels in `format`.
inline std::string write_frames(const std::filesystem::path& p, int format, int channels, int rate,
                                const std::vector<float>& inter) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(p.string().c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return p.string();
    sf_writef_float(f, inter.data(), sf_count_t(inter.size() / std::size_t(channels)));
    sf_close(f);
    return p.string();
}

// Writes `frames` frames of a 440 Hz sine at 0.5 on every channel, channel c
// scaled by (c + 1) / channels.
inline std::string write(const std::filesystem::path& p, int format, int channels, int rate, std::size_t frames) {
    const auto s = sig::sine(440, rate, frames, 0.5);
    std::vector<float> inter(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            inter[i * std::size_t(channels) + std::size_t(c)] = s[i] * float(c + 1) / float(channels);
    return write_frames(p, format, channels, rate, inter);
}

inline bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace tone_files
