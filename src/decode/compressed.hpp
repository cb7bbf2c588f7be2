// The decoders of compressed audio (MP3, MP4 audio with AAC or ALAC, and what
// libsndfile does not read) through FFmpeg. They live apart from the sound
// area so that only the programs that install them load FFmpeg's libraries.
//
// `install` is called once at start-up, before any decode; the decoders then
// run on whichever thread decodes (never the audio thread) and allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sound/import.hpp"

namespace decode {

// Decodes the whole file at its own rate, which goes to `file_rate` (0 when
// the stream does not state one). A file cut short or with damaged data is
// refused with the decoder's error.
import::Decoded compressed(const std::string& path, std::uint32_t& file_rate);

// The length in frames at `rate` as the container's header states it.
std::optional<std::int64_t> compressed_len(const std::string& path, std::uint32_t rate);

// Hands both to the import module (import::set_compressed).
void install();

}  // namespace decode
