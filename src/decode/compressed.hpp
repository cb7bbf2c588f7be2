// The decoders of compressed audio (MP3, MP4 audio with AAC or ALAC, and what
// libsndfile does not read) through FFmpeg. They live apart from the sound
// area so that only the programs that install them load FFmpeg's libraries.
//
// `install` is called once at start-up, before any decode; the decoders then
// run on whichever thread decodes (never the audio thread) and allocate.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "sound/import.hpp"

namespace decode {

// What one decode may cost. Decoded audio is held as floats: no file may
// decode to more bytes of them than the allowance plus a multiple of its own
// size (far above what real compressed audio needs), nor more than the cap.
struct Limits {
    std::chrono::milliseconds time{std::chrono::minutes(5)};
    std::uint64_t decoded_allowance = std::uint64_t{64} << 20;
    std::uint64_t decoded_per_byte = 1024;
    std::uint64_t decoded_cap = std::uint64_t{6} << 30;
};

// Decodes the whole file at its own rate, which goes to `file_rate` (0 when
// the stream does not state one). Only local files in the containers the
// import takes (MP3, MP4/M4A, Ogg, WAV, AIFF, CAF, FLAC) are opened; a
// playlist or any other format is refused. A WAV, AIFF or CAF file with a
// chunk (other than its samples) that states more bytes than the file holds
// is refused before it is opened, so that opening costs no more than the
// file's size. A file cut short, with damaged data, or past the limits is
// refused with a sentence saying why. Any thread.
import::Decoded compressed(const std::string& path, std::uint32_t& file_rate, const Limits& limits);
import::Decoded compressed(const std::string& path, std::uint32_t& file_rate);

// The length in frames at `rate` as the container's header states it.
std::optional<std::int64_t> compressed_len(const std::string& path, std::uint32_t rate);

// Hands both to the import module (import::set_compressed).
void install();

}  // namespace decode
