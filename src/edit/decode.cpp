#include "edit/decode.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "sound/import.hpp"

namespace app {

Decoded decode_audio(const std::string& path, std::uint32_t rate, std::uintmax_t cap) {
    Decoded out;
    auto d = import::decode(path, rate, cap);
    if (!d.ok()) {
        out.error = std::move(d.error);
        return out;
    }
    auto channels = std::move(d.channels);
    namespace fs = std::filesystem;
    std::string name = fs::path(path).stem().string();
    out.audio = std::make_shared<const model::Audio>(model::Audio::make(std::move(name), std::move(channels)));
    return out;
}

bool is_audio(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const char* const known[] = {".wav", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".mp3",
                                        ".caf", ".w64", ".au", ".snd", ".opus", ".rf64"};
    return import::is_audio(path) || std::any_of(std::begin(known), std::end(known), [&](const char* k) { return ext == k; });
}

std::vector<float> mono(const model::Audio& a) {
    if (a.channels.empty()) return {};
    if (a.channels.size() == 1) return a.channels[0];
    std::vector<float> out(a.frames());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * (a.channels[0][i] + a.channels[1][i]);
    return out;
}

}  // namespace app
