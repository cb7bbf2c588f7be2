// SFZ instruments, the text stages: sample and include names found on disk
// without regard to case, bank defines, the preprocessor (#include, #define,
// $ names, comments) and the tokenizer. Files outside the library folder the
// caller names are never read.
//
// The threads that read sample libraries (the GUI thread, the "tutora-build"
// and "tutora-load" workers); allocates and reads files. A `DirCache`, `Warn`
// or `Pre` belongs to the one read that made it. Never on the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "soundfont/program.hpp"
#include "soundfont/result.hpp"

namespace sfz {

namespace fs = std::filesystem;

// Warnings of one load; each de-duplication key is reported once.
struct Warn {
  std::vector<std::string> list;
  std::set<std::string> seen;
  void add(const std::string& key, const std::string& message);
};

// Directory listings of one load, read once each.
class DirCache {
 public:
  struct Found {
    fs::path path;
    bool found = false;
  };
  // The name (with '\' or '/' separators) below the base directory, each
  // component matched exactly when possible, else without regard to case.
  // Only folders inside one of `within` are listed (or looked at for a
  // component): a component under any other folder is taken as written.
  Found resolve(const fs::path& base, std::string_view name, const std::vector<fs::path>& within);

 private:
  std::map<fs::path, std::optional<std::vector<std::string>>> listings_;
  std::map<std::pair<fs::path, fs::path>, bool> inside_;  // (folder, dir): dir lies inside folder
  const std::optional<std::vector<std::string>>& listing(const fs::path& dir);
  bool may_list(const fs::path& dir, const std::vector<fs::path>& within);
};

// Whether the path lies inside the folder, judged on the path as written
// with "." and ".." folded, and again with links resolved where it exists.
bool inside(const fs::path& folder, const fs::path& path);

// The directory a path's names are resolved against: the path without its
// last component ("" for a bare file name, "." when there is none).
fs::path directory_of(const fs::path& path);

using Defines = std::vector<std::pair<std::string, std::string>>;

// The $ defines of the first "*.bank.xml" in the directory or up to two of
// its parents, never looking outside the library folder when one is given.
Defines bank_defines(const fs::path& dir, const std::optional<fs::path>& library = std::nullopt);

// What the files of one instrument may cost together: the bytes read (its
// comments included) and the files opened, the top-level one counted.
inline constexpr std::uint64_t kIncludeReadCap = std::uint64_t{128} << 20;  // 128 MiB
inline constexpr std::size_t kIncludeFileCap = 4096;

struct Pre {
  Defines defines;
  fs::path root;     // second place #include names are looked up
  fs::path library;  // no file outside it is read
  std::string out;
  std::set<fs::path> chain;
  Warn* warn = nullptr;
  DirCache* cache = nullptr;
  // The load's cancel flag, looked at before each file is opened; none for
  // a read that cannot be cancelled.
  const std::atomic<bool>* cancel = nullptr;
  std::uint64_t bytes_read = 0;  // of every file read so far
  std::size_t files_opened = 0;
  bool cancelled = false;  // the flag was seen: nothing more is read

  // Appends the expanded text of the file; an error when it cannot be read
  // (or the caps above are spent, or the read is cancelled).
  std::optional<std::string> expand_file(const fs::path& path, int depth);
  static std::string substitute(const Defines& defines, std::string_view text);
};

struct Tok {
  bool header = false;
  std::string name;   // lower case
  std::string value;  // opcodes only, trimmed, case as written
  bool operator==(const Tok&) const = default;
};

std::vector<Tok> tokenize(std::string_view text, Warn& warn);

// Length in bytes of the Unicode white-space character at i, or 0.
std::size_t space_at(std::string_view s, std::size_t i);
std::string_view trim(std::string_view s);
// Lower case of letters of the Latin, Greek and Cyrillic alphabets.
std::string lower(std::string_view s);

// The file's name without its last extension; "SFZ" when there is none.
std::string program_name(const fs::path& path);

// The text stages of one load.
struct Parsed {
  fs::path dir;      // the instrument's directory: sample paths start here
  fs::path library;  // the library folder no sample or include may leave
  // Folders of recordings the user built instruments from (canonical): when
  // the first default_path of the <control> header names one of them, the
  // samples may also lie inside that one folder. Includes never may.
  std::vector<fs::path> sample_folders;
  Defines bank;      // the bank defines found beside the instrument
  std::vector<Tok> tokens;
  std::string name;
  Warn warn;
  DirCache cache;
};

// Reads, preprocesses and tokenizes the instrument. Files are read only
// inside the library folder, which is the instrument's own directory when
// none is given. Once the cancel flag is set no further include is opened
// and the read fails with "cancelled".
sf2::Result<Parsed> read_tokens(const fs::path& path, const std::optional<fs::path>& library = std::nullopt,
                                const std::atomic<bool>* cancel = nullptr);

// One region of the instrument: the merged opcode values of every level.
struct Spec {
  std::optional<std::uint64_t> loop_start;
  std::optional<std::uint64_t> loop_end;  // the frame after the loop
  std::string label;
  std::uint64_t offset = 0;
  std::uint64_t end = UINT64_MAX;  // the frame after the last one played
  float delay = 0, attack = 0, hold = 0, decay = 0, sustain = 1, release = 0;
  float tune = 0;
  std::int32_t transpose = 0;
  float keytrack = 100;
  float volume_db = 0;
  float pan = 0;
  float veltrack = 1;
  std::uint32_t group = 0;
  std::uint32_t off_by = 0;
  float rt_decay = 0;
  float cutoff = 0;
  float resonance = 0;
  float fil_veltrack = 0;
  float lorand = 0, hirand = 1;
  std::optional<std::uint8_t> sw_last;
  std::optional<std::uint8_t> sw_default;
  std::uint8_t trigger = 0;  // attack, release, first, legato, pedal down, pedal up
  std::uint8_t lokey = 0, hikey = 127;
  std::uint8_t lovel = 1, hivel = 127;
  std::uint8_t keycenter = 60;
  std::uint8_t xfin_lovel = 0, xfin_hivel = 0;
  std::uint8_t xfout_lovel = 127, xfout_hivel = 127;
  std::uint8_t seq_length = 1, seq_position = 1;
  std::uint8_t sw_lokey = 0, sw_hikey = 127;
  std::uint8_t pedal = 0;  // any, only while up, only while down
  fs::path sample;
  bool keycenter_from_sample = false;
  std::uint8_t loop_mode = 4;  // no_loop, one_shot, loop_continuous, loop_sustain, not given
};

struct Specs {
  std::vector<Spec> specs;
  std::string name;
  std::vector<std::string> warnings;
};

// The regions of the instrument, every sample path resolved on disk; a
// sample outside the library folder (and outside the one sample folder its
// default_path names, see Parsed::sample_folders) is refused with a warning.
sf2::Result<Specs> parse_specs(const fs::path& path, const std::optional<fs::path>& library = std::nullopt,
                               const std::vector<fs::path>& sample_folders = {},
                               const std::atomic<bool>* cancel = nullptr);
// The regions of already read tokens.
std::vector<Spec> build_specs(Parsed& parsed);

std::optional<float> num(const std::string& name, std::string_view value, Warn& warn);
std::optional<std::int32_t> key_num(std::string_view word, const std::string& name, std::string_view value,
                                    Warn& warn);
std::optional<std::pair<int, float>> set_cc(std::string_view name, std::string_view value);
std::optional<std::pair<int, int>> env_oncc(std::string_view name);  // (stage, controller)
bool silent(std::string_view name);
std::string opcode_family(std::string_view name);

// The distinct sample files of the regions, in order of first use, and for
// each region the index of its file in that list.
struct SampleFiles {
  std::vector<fs::path> files;
  std::vector<std::size_t> file_of;
};
SampleFiles sample_files(const std::vector<Spec>& specs);

// What a decoded sample file says about itself.
struct FileInfo {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> loop;  // (start, frame after the end)
  std::optional<std::uint8_t> root_key;
};

// A region ready to play: the loop mode and points settled against the
// sample file, the keycenter taken from it when asked; sample is the index
// of the decoded file.
struct Region {
  Spec spec;  // loop_mode 0..3, loop points set, keycenter settled
  std::size_t sample = 0;
};
Region to_region(const Spec& spec, std::size_t sample, const FileInfo& file);

// The region of a program that a settled SFZ region becomes.
tutora_map::Region program_region(const Region& region);

// One decoded sample file, or the message of why it could not be.
struct Decoded {
  tutora_map::SampleData data;
  FileInfo info;
};
using DecodeResult = sf2::Result<Decoded>;

// Decodes one audio file into one or two channels of 16-bit points at its own
// rate, with the loop and root key a WAV or AIFF file carries. WAV files of
// integer or float points are read directly; other files go through the
// audio decoder. Keeps no state; any number of threads may call it at once.
DecodeResult decode_file(const fs::path& path);

// (done, total) counts of files, called on the loading thread only.
using Progress = tutora_map::Progress;

// How many workers decode n files: the processors online (4 when unknown),
// never more than n or 8.
unsigned decode_workers(std::size_t n, unsigned processors);

// Decodes the files on up to 8 worker threads; one result per file in list
// order. Once the cancel flag is set no further file is started, and those
// never started read "cancelled".
std::vector<DecodeResult> decode_all(const std::vector<fs::path>& files, const std::atomic<bool>& cancel,
                                     const Progress& progress);

// Reads an SFZ instrument with its samples into a program. Files are read
// only inside the library folder (the instrument's own folder when none is
// given), samples also inside the one of `sample_folders` that the
// instrument's default_path names. Warnings of a successful load go to
// standard error.
sf2::Result<tutora_map::Program> load(const fs::path& path, const Progress& progress, const std::atomic<bool>& cancel,
                                      const std::optional<fs::path>& library = std::nullopt,
                                      const std::vector<fs::path>& sample_folders = {});

}  // namespace sfz
