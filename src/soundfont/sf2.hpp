// SoundFont 2 files (RIFF form "sfbk"), read only: the RIFF structure, the
// location of the sample data, the preset data as records, and the zones of
// one preset or instrument. Only the preset data is read into memory.
//
// The threads that read sample libraries (the GUI thread, the "tutora-build"
// and "tutora-load" workers); allocates and reads files. A `File` belongs to
// the one read that opened it. Never on the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "soundfont/program.hpp"
#include "soundfont/result.hpp"

namespace sf2 {

struct Phdr {
  std::string name;
  std::uint16_t preset = 0;
  std::uint16_t bank = 0;
  std::uint16_t bag = 0;  // first bag index
};

struct Inst {
  std::string name;
  std::uint16_t bag = 0;
};

struct Shdr {
  std::string name;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t loop_start = 0;
  std::uint32_t loop_end = 0;
  std::uint32_t rate = 0;
  std::uint8_t key = 0;         // the key the sample was recorded at
  std::int8_t correction = 0;   // cents
  std::uint16_t type = 0;
};

struct Bag {
  std::uint16_t gen = 0;
  std::uint16_t mod = 0;
};

struct Gen {
  std::uint16_t op = 0;
  std::int16_t amount = 0;
};

struct Mod {
  std::uint16_t src = 0;
  std::uint16_t dst = 0;
  std::int16_t amount = 0;
  std::uint16_t amount_src = 0;
  std::uint16_t transform = 0;
  bool operator==(const Mod&) const = default;
};

struct Pdta {
  std::vector<Phdr> presets;
  std::vector<Bag> pbags;
  std::vector<Mod> pmods;
  std::vector<Gen> pgens;
  std::vector<Inst> insts;
  std::vector<Bag> ibags;
  std::vector<Mod> imods;
  std::vector<Gen> igens;
  std::vector<Shdr> samples;
};

struct Sf2 {
  // (byte offset of the "smpl" data in the file, its byte length)
  std::optional<std::pair<std::uint64_t, std::uint64_t>> smpl;
  Pdta pdta;
};

inline constexpr int kGenCount = 61;
inline constexpr std::uint16_t kGenInstrument = 41;
inline constexpr std::uint16_t kGenKeyRange = 43;
inline constexpr std::uint16_t kGenVelRange = 44;
inline constexpr std::uint16_t kGenSampleId = 53;

struct Zone {
  std::uint8_t key_lo = 0, key_hi = 127;
  bool key_set = false;
  std::uint8_t vel_lo = 0, vel_hi = 127;
  bool vel_set = false;
  std::array<std::int32_t, kGenCount> gen{};
  std::array<bool, kGenCount> gen_set{};
  std::optional<std::uint32_t> link;  // instrument index or sample index
  std::vector<Mod> mods;
};

struct Zones {
  std::optional<Zone> global;
  std::vector<Zone> zones;
};

struct ChunkHead {
  std::uint32_t id = 0;
  std::uint32_t size = 0;
};

struct SubChunk {
  std::uint64_t offset = 0;  // of its data
  std::uint32_t id = 0;
  std::uint32_t size = 0;
};

// A file opened read only, closed when it goes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  int fd() const { return fd_; }

  // The file at the path, or the path, ": " and the system's reason.
  static Result<File> open(const std::filesystem::path& path);
  Result<std::uint64_t> size() const;

 private:
  int fd_ = -1;
};

Result<Sf2> read_riff(const File& file, std::uint64_t size);

// A SoundFont opened and its structure read; the file stays open for its samples.
struct Opened {
  File file;
  Sf2 sf;
};
Result<Opened> open_sf2(const std::filesystem::path& path);
Result<ChunkHead> chunk_head(const File& file, std::uint64_t offset);
Result<std::vector<std::uint8_t>> read_n(const File& file, std::uint64_t count);
Result<std::vector<SubChunk>> subchunks(const File& file, std::uint64_t start, std::uint64_t end);
Result<Pdta> parse_pdta(std::span<const std::uint8_t> bytes);
std::string name_at(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length);
Zones zones(const std::vector<Bag>& bags, const std::vector<Gen>& gens, const std::vector<Mod>& mods,
            std::size_t first_bag, std::size_t end_bag, std::uint16_t terminal);

// A chunk identifier as text; bytes that are not UTF-8 become U+FFFD.
std::string fourcc_text(std::uint32_t id);

}  // namespace sf2

namespace sf2 {

// One preset of a SoundFont, as the library lists it.
struct PresetInfo {
  std::string name;
  std::uint16_t bank = 0;
  std::uint16_t preset = 0;
  bool operator==(const PresetInfo&) const = default;
};

// Every preset of the file, by bank then preset number; no sample data is read.
Result<std::vector<PresetInfo>> presets(const std::filesystem::path& path);

// One file of a multisample library.
struct LibraryEntry {
  std::filesystem::path path;
  std::string folder;  // first folder below the library root, or "Loose files"
  std::string name;    // file name without its last extension
  std::vector<PresetInfo> presets;  // a SoundFont's presets; empty otherwise
};

// Never fails: a damaged SoundFont is listed with no presets.
LibraryEntry library_entry(const std::filesystem::path& root, const std::filesystem::path& file);

// A region of a preset under construction, with the SoundFont sample it plays.
struct Proto {
  tutora_map::Region region;
  std::uint32_t sf_sample = 0;
};

// The regions of one (preset zone, instrument zone) pair over a sample:
// one region, or one per key when the envelope follows the key.
std::vector<Proto> build_regions(const Zones& preset, const Zone& pzone, const Zones& inst, const Zone& izone,
                                 const Shdr& sample, std::uint32_t sample_index);

// One preset of the SoundFont as a program: its zones as regions over the
// samples they play, each sample read once. Warnings about skipped zones go
// to standard error.
Result<tutora_map::Program> load(const std::filesystem::path& path, std::uint16_t bank, std::uint16_t preset,
                                 const tutora_map::Progress& progress, const std::atomic<bool>& cancel);

}  // namespace sf2
