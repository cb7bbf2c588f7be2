// Writing one rendered stereo signal as an audio file: rate conversion,
// peak normalising, quantising with dither, and WAV, AIFF, FLAC or MP3.
//
// The export's thread; allocates and writes the file. Never on the audio
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/prefs.hpp"

namespace exporter {

// Writes `left` and `right` (at `rate` Hz, the project's rate) to `path` as
// the settings ask, replacing an existing file. Empty on success, else a
// plain sentence. The channels are taken over and may be rewritten.
std::string write_file(const std::string& path, std::vector<float> left, std::vector<float> right,
                       std::uint32_t rate, const Prefs& prefs);

// The same file written as the signal comes, in pieces of any size: it holds
// only a piece at a time, whatever the signal's length, and the file is the
// one `write_file` writes for the whole signal, to the byte. `frames` is how
// many frames (at `rate` Hz) will be pushed. Normalising parks the converted
// signal in an unnamed file beside `path` until its peak is known. Nothing
// reaches `path` before `finish` succeeds; a writer dropped before that
// leaves no file.
class FileWriter {
public:
    FileWriter(const std::string& path, std::size_t frames, std::uint32_t rate, const Prefs& prefs);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // Empty while all goes well, else the failure, which every later call repeats.
    std::string push(const float* left, const float* right, std::size_t frames);
    std::string finish();

private:
    std::string finish_file();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Integer depth of a PCM file for the settings (float WAV aside).
std::uint16_t int_bits(const Prefs& prefs);

// The output rate for the settings and the project's rate.
std::uint32_t output_rate(const Prefs& prefs, std::uint32_t rate);

// One channel's quantiser: TPDF dither from a fixed-seed generator, with
// optional first-order noise shaping.
class Quantiser {
public:
    Quantiser(std::uint16_t bits, Dither dither, std::uint32_t seed);
    std::int32_t operator()(float s);

private:
    std::uint32_t next();
    double scale_, lo_, hi_, err_ = 0.0;
    Dither dither_;
    std::uint32_t g_;
};

// The quantised channels, interleaved left then right.
std::vector<std::int32_t> quantise(const std::vector<float>& left, const std::vector<float>& right,
                                   std::uint16_t bits, Dither dither);

// The 54 bytes of an AIFF file's header for `frames` stereo frames.
std::vector<std::uint8_t> aiff_header(std::size_t frames, std::uint16_t bits, std::uint32_t rate);

// The AIFF file bytes for interleaved samples of `bits` bits.
std::vector<std::uint8_t> aiff_bytes(const std::vector<std::int32_t>& inter, std::uint16_t bits, std::uint32_t rate);

}  // namespace exporter
