// The remembered export choices: what to export, the file format and how the
// samples are brought to it. Kept in the settings record (field `export`);
// the export area works with them.
//
// GUI thread (the export dialog and the settings); allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace exporter {

enum class What : std::uint8_t { Mix, Stems, MixAndStems };
enum class Format : std::uint8_t { Wav, Aiff, Flac, Mp3 };
enum class Dither : std::uint8_t { Off, Tpdf, Shaped };

// The values a first export starts from. The record holds the values as
// chosen; the dialog and the writers apply the rules between them.
struct Prefs {
    What what = What::Mix;
    Format format = Format::Wav;
    std::uint16_t bits = 24;  // 32 is float (WAV only)
    std::uint32_t rate = 0;   // 0 keeps the project's rate
    std::uint32_t mp3_kbps = 320;
    Dither dither = Dither::Tpdf;
    std::optional<float> normalize;  // target peak in dBFS
    float tail = 2.0f;               // seconds after the last clip
    std::optional<std::string> folder;
    bool operator==(const Prefs&) const = default;
};

}  // namespace exporter
