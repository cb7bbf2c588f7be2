// Reading audio files for the project: checks on the file, decoding with
// libsndfile and conversion to the project's sample rate.
//
// The GUI thread's import or an import worker; `decode_audio` and
// `read_audio_in_place` allocate and read files, the batch decode starts and
// joins its own decoding threads. Never on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/model.hpp"

namespace app {

// Audio files above this size are refused.
inline constexpr std::uintmax_t kAudioFileCap = std::uintmax_t{2} << 30;  // 2 GiB

struct Decoded {
    model::AudioRef audio;  // null on failure
    std::string error;      // a plain sentence on failure
};

// Decodes the file at `rate`, named after its stem. Refuses what is not a
// regular file, what is larger than `cap`, and what libsndfile cannot read.
Decoded decode_audio(const std::string& path, std::uint32_t rate, std::uintmax_t cap = kAudioFileCap);

// The file's audio read in place (see `model::Pcm`) when it is an
// uncompressed WAV file at `rate` that `import::map_wav` maps; otherwise as
// `decode_audio` gives it. With `peaks` the overview peaks are read from
// the samples too (every page of the file is then read once); with a
// `peak_dir` as well they are taken from the file's peak file there when it
// matches the file (no page of the audio is read then), and otherwise read
// from the samples and written to it for the next time. With a
// `convert_dir` too, any other file the decoder reads is read in place from
// a converted copy there: a 32-bit float WAV file at `rate` of the samples
// the decoder gives, made the first time the file is read (decoding it
// whole once) and made again when the file changes.
Decoded read_audio_in_place(const std::string& path, std::uint32_t rate, std::uintmax_t cap = kAudioFileCap,
                            bool peaks = false, const std::string& peak_dir = {}, const std::string& convert_dir = {});

// Decodes each file as `decode_audio` does, several at once on worker
// threads (at most one per processor and eight in all), one result per path
// in the order given. A path listed more than once is decoded once and its
// audio shared. Paths whose entry in `in_place` is set are read as
// `read_audio_in_place` reads them; a path listed more than once only when
// every one of its entries is set. With `peaks` the audio read in place
// has its overview peaks (for the window, whose reading of them touches
// every page); without, threads of their own read the files' pages ahead of
// a render. `peak_dir` and `convert_dir` are passed on to
// `read_audio_in_place`.
std::vector<Decoded> decode_audio_all(const std::vector<std::string>& paths, std::uint32_t rate,
                                      std::uintmax_t cap = kAudioFileCap, const std::vector<bool>& in_place = {},
                                      bool peaks = false, const std::string& peak_dir = {},
                                      const std::string& convert_dir = {});

// The file names of the sources read in place whose files another program
// cut short while the song was open (their lost part plays as silence),
// each named once: `told` keeps the samples already named. Quick while
// nothing was cut since `seen`, which it brings up to date.
std::vector<std::string> files_cut_short(const model::Project& p, std::uint64_t& seen, std::vector<const void*>& told);

// The folder of the converted copies of the project saved at
// `project_path` under the name `project_name`: "Converted" in the
// project's audio folder, beside its peak files' folder.
std::string converted_folder(const std::string& project_path, const std::string& project_name);

// Whether the file name has the extension of an audio file the studio reads.
bool is_audio(const std::string& path);

// The mono mix used for analysis: the only channel, or the mean of the first two.
std::vector<float> mono(const model::Audio& a);

}  // namespace app
