// Instruments built from a folder of recordings: the files found and what
// each one plays (its key from its name or its pitch, its velocity layer and
// round-robin marks, its loudness), the keys and velocities each file is
// placed on, and the SFZ file that plays them where they lie.
//
// The analysis runs on a "tutora-build" thread and its workers; the GUI
// thread starts it and reads the shared job under its lock. Writing the
// instrument runs on the GUI thread. All allocate and read or write files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tutora_build {

// Where a file's key came from.
enum class NoteSource : std::uint8_t { Named = 0, Heard = 1, None = 2 };

// One analysed file.
struct Found {
    std::filesystem::path path;
    std::string name;                   // file name without its extension
    std::optional<std::uint32_t> layer; // velocity-layer mark from the name
    std::optional<std::uint32_t> rr;    // round-robin mark from the name
    std::optional<float> pitch;         // fractional MIDI note: the file's unity note or the pitch heard
    float level = 0.0f;                 // RMS of the first 0.2 s after the onset, full scale 1
    float seconds = 0.0f;
    std::optional<std::uint8_t> note;   // the key the file is placed on
    NoteSource source = NoteSource::None;
};

// The marks read from one name.
struct ParsedName {
    std::optional<std::uint32_t> layer;
    std::optional<std::uint8_t> note;
    std::optional<std::uint32_t> rr;
    bool operator==(const ParsedName&) const = default;
};

// One folder analysis, shared between the thread that runs it and whoever
// shows its progress; read and written under `lock` only.
struct Job {
    std::mutex lock;
    std::filesystem::path folder;
    std::vector<Found> found;          // every analysed file, once finished
    std::optional<std::string> error;  // why there is nothing to build
    unsigned done = 0;                 // files analysed so far
    unsigned total = 0;                // audio files found; 0 while the folder is read
    bool finished = false;
};

// Starts analysing the folder on a "tutora-build" thread (with up to eight
// workers) and returns the shared job at once.
std::shared_ptr<Job> analyse(const std::filesystem::path& folder);
// The number of analyses whose thread is still running.
unsigned analysing();

// The folders deeper than this below the chosen one are not read.
inline constexpr unsigned kDeepestFolder = 3;

// Appends the audio files below the directory (wav, aif, aiff, flac, mp3,
// ogg, m4a, caf in any case), depth first with each folder's entries in path
// order. A folder is read once, however many links lead to it
// (tutora_ui::FoldersRead). Unreadable folders and entries are skipped.
void audio_files(const std::filesystem::path& dir, unsigned depth, std::vector<std::filesystem::path>& out);

// Analyses one file below the folder. A file that cannot be decoded keeps
// what its name says, with no pitch, level 0 and length 0.
Found look_at(const std::filesystem::path& folder, const std::filesystem::path& file);

// The note ("C4" is 60, "F#3", "Gb2", "Cs4"), dynamics word ("pp", "mf",
// "soft", ...: level × 16), "v"/"vel"/"velocity" number and
// "rr"/"var"/"take"/"rnd" number in a name.
ParsedName parse_name(std::string_view text);

// The pitch of a mono recording as a fractional MIDI note (69 = 440 Hz),
// from 250 ms after its first 40 ms; none for silence, noise, or pitches
// below 27 Hz.
std::optional<float> detect_pitch(const float* samples, std::size_t count, float rate);

// Moves every named note an octave when most of the pitches heard sit an
// octave away from their names.
void settle_octaves(std::vector<Found>& found);

// The last steps of an analysis: octaves settled, and when at least 60 % of
// the files are named, the files placed only by their pitch lose their note.
void settle(std::vector<Found>& found);

// The choices of one build.
struct BuildSettings {
    std::string name = "My instrument";
    float release = 0.3f;         // seconds
    bool one_per_key = false;     // drums and hits: each file on a key of its own
    bool fill_keyboard = true;    // the lowest and highest notes reach the ends of the keyboard
    bool layer_velocities = false;  // a layer mark is that layer's top velocity
    std::uint8_t crossfade = 16;  // velocity steps blended between layers
};

// One placed file; the fields are the SFZ opcodes they become. Fades of
// 0, 0 are none.
struct Zone {
    std::size_t found = 0;  // index into the files
    std::uint8_t seq_length = 1, seq_position = 1;
    std::uint8_t xfin_lovel = 0, xfin_hivel = 0;
    std::uint8_t xfout_lovel = 0, xfout_hivel = 0;
    std::uint8_t lokey = 0, hikey = 127, pitch_keycenter = 60;
    std::uint8_t lovel = 1, hivel = 127;
    bool operator==(const Zone&) const = default;
};

// The zones of the files: by note ascending, within a note from the softest
// layer up, within a layer in round-robin order (one per key: file order).
// Empty when no file can be placed.
std::vector<Zone> mapping(const std::vector<Found>& found, const BuildSettings& settings);

// The SFZ text of a build whose samples lie in `source`, for a file in the
// folder `here`.
std::string sfz_text(const std::filesystem::path& source, const std::vector<Found>& found,
                     const std::vector<Zone>& zones, const BuildSettings& settings,
                     const std::filesystem::path& here = {});

// Writes the instrument into <library>/My Instruments under a name not yet
// taken ("<name>.sfz", "<name> 2.sfz", ...); its path, or a message to show.
// A source folder outside the library goes on the list of recorded sample
// folders (tutora::record_source) so that the instrument may read it; when
// that list cannot be saved the instrument is not kept.
std::variant<std::filesystem::path, std::string> write(const std::filesystem::path& source,
                                                       const std::vector<Found>& found,
                                                       const std::vector<Zone>& zones, const BuildSettings& settings,
                                                       const std::filesystem::path& library);

}  // namespace tutora_build
