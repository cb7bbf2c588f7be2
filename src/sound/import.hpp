// Reading audio files: checks on the file, decoding (libsndfile for WAV,
// AIFF, FLAC, Ogg and CAF; the compressed-audio decoders a program installs
// for MP3, M4A/AAC/ALAC and what libsndfile does not take) and conversion to
// a sample rate.
//
// The GUI thread or a worker (import, previews, impulse loads): these
// allocate and block on the file system. `set_compressed` is called once at
// start-up, before any decode. Never on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace import {

// Impulse-response files above this size are refused.
inline constexpr std::uintmax_t kImpulseCap = std::uintmax_t{64} << 20;  // 64 MB

struct Decoded {
    std::vector<std::vector<float>> channels;  // empty on failure
    std::string error;                         // a plain sentence on failure
    bool ok() const { return error.empty(); }
};

// Decodes the file at `path` into channels at `rate` (0 keeps the file's
// own rate). Refuses what is not a regular file, what is larger than `cap`,
// and what the decoders cannot read; a file that ends before the length its
// header states, or whose data the decoder finds damaged, is refused with
// the decoder's error rather than half imported.
Decoded decode(const std::string& path, std::uint32_t rate, std::uintmax_t cap);

// The audio library's words on why a file could not be read (or, `writing`,
// written), as the reason part of one of our sentences: its "System error : …"
// prefix and closing full stop dropped, and a reason of its own when it gave
// none.
std::string library_reason(const char* text, bool writing = false);

// Whether the file name marks audio the studio takes: "wav", "aif", "aiff",
// "flac", "mp3", "ogg", "m4a" or "caf", in any letter case. Only the name is looked at.
bool is_audio(const std::string& path);

// The length in frames at `rate` as the file's header states it, without
// decoding; none when the header does not say.
std::optional<std::int64_t> probe_len(const std::string& path, std::uint32_t rate);

// The decoders of compressed audio, installed by the programs that read it
// (the studio at start; see decode::install). Without them MP3 and M4A files
// are refused with a plain message, and other files libsndfile cannot read
// are not readable audio.
using CompressedDecode = Decoded (*)(const std::string& path, std::uint32_t& file_rate);
using CompressedProbe = std::optional<std::int64_t> (*)(const std::string& path, std::uint32_t rate);
struct Compressed {
    CompressedDecode decode = nullptr;  // the whole file at its own rate, which goes to `file_rate`
    CompressedProbe probe = nullptr;    // the header's length at a rate
};
// Safe to call at any time; calls already decoding keep the decoder they began with.
void set_compressed(Compressed c);
// The installed decoder of compressed audio run on the file at its own rate
// (which goes to `file_rate`); a plain refusal when none is installed.
Decoded decode_compressed(const std::string& path, std::uint32_t& file_rate);

// The sample data of an uncompressed little-endian WAV file (16-, 24- or
// 32-bit integers, or 32-bit floats) mapped read-only where it lies, so
// that it is read without being decoded into lists.
struct MappedWav {
    enum class Format : std::uint8_t { s16, s24, s32, f32 };
    std::shared_ptr<const void> keep;     // the mapping, unmapped with the last holder
    // The first sample of the first frame; at least four readable bytes
    // follow the start of the last sample.
    const unsigned char* data = nullptr;
    std::size_t frames = 0;
    std::uint32_t channels = 0;
    std::uint32_t stride = 0;  // bytes per frame
    std::uint32_t rate = 0;
    Format format = Format::s16;
};
// Maps the file when it is such a WAV file, whole and sound, holding at
// least one frame; none otherwise (`decode` then reads it, or says what is
// wrong with it). The same file checks as `decode` come first. Should
// another program cut the file short while it is mapped, its lost part
// reads as zeros (sound/cut_guard.hpp); none too when no more mappings can
// be guarded. With `populate` every page of the file is read and mapped
// before it returns; without, a page is read where it is first read.
std::optional<MappedWav> map_wav(const std::string& path, std::uintmax_t cap, bool populate = true);

// Appends `frames` interleaved frames of `nch` channels to `out`, whose size
// (one or two) says how many channels are kept: list i takes channel
// min(i, nch - 1).
void take_frames(std::vector<std::vector<float>>& out, const float* inter, std::size_t frames, std::size_t nch);

// One channel from one rate to another through the band-limited converter
// that the export uses too (sound/resample.hpp).
std::vector<float> convert_rate(const std::vector<float>& in, std::uint32_t from, std::uint32_t to);

}  // namespace import
