#include "sound/import.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace import {

std::vector<float> convert_rate(const std::vector<float>& in, std::uint32_t from, std::uint32_t to) {
    if (from == to || in.empty() || from == 0 || to == 0) return in;
    const double ratio = double(from) / double(to);
    const auto n = std::size_t(std::llround(double(in.size()) / ratio));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = double(i) * ratio;
        const auto k = std::size_t(x);
        const double f = x - double(k);
        const float a = in[std::min(k, in.size() - 1)];
        const float b = in[std::min(k + 1, in.size() - 1)];
        out[i] = float(a + (b - a) * f);
    }
    return out;
}

Decoded decode(const std::string& path, std::uint32_t rate, std::uintmax_t cap) {
    Decoded out;
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        out.error = path + ": the file does not exist";
        return out;
    }
    if (fs::is_directory(st)) {
        out.error = path + " is a folder, not an audio file";
        return out;
    }
    if (!fs::is_regular_file(st)) {
        out.error = path + " is not a regular file";
        return out;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > cap) {
        out.error = path + " is too large to import (the limit is " + std::to_string(cap >> 20) + " MB)";
        return out;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        out.error = path + ": " + sf_strerror(nullptr);
        return out;
    }
    if (info.channels <= 0 || info.frames < 0 || info.samplerate <= 0) {
        sf_close(f);
        out.error = path + ": the file holds no audio";
        return out;
    }
    const auto nch = std::size_t(info.channels);
    std::vector<std::vector<float>> channels(nch);
    std::vector<float> block(4096 * nch);
    for (;;) {
        const sf_count_t got = sf_readf_float(f, block.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i)
            for (std::size_t c = 0; c < nch; ++c) channels[c].push_back(block[std::size_t(i) * nch + c]);
    }
    sf_close(f);
    if (rate != 0)
        for (auto& c : channels) c = convert_rate(c, std::uint32_t(info.samplerate), rate);
    out.channels = std::move(channels);
    return out;
}

}  // namespace import
