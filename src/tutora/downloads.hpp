// Free instruments downloaded into the Tutora library: the table of
// instruments, the download state of each row shared with the library page,
// and the download itself on a thread of its own: fetched by curl, checked,
// unpacked into a folder of its own and only then moved into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace tutora_ui {

// One row of the free-instrument table.
struct Starter {
    std::string name;         // display name, install folder and key of its state
    std::string description;
    std::string licence;      // licence name, ", ", credit
    std::string url;
    std::string file;         // what OPEN loads, relative to the install folder; empty: nothing
    std::uint32_t size_mb = 0;  // approximate download size
    bool archive = true;      // a zip archive to unpack, or the instrument file itself
    std::uint64_t max_bytes = 0;  // the most the download may be; 0: from size_mb (see fetch)
};

inline constexpr std::size_t kStarterCount = 9;
extern const Starter STARTERS[kStarterCount];

// The download state of one row.
struct Dl {
    enum class Kind : std::uint8_t { Idle, Downloading, Unpacking, Done, Failed };
    Kind kind = Kind::Idle;
    std::uint64_t received = 0;  // Downloading: bytes so far
    std::uint64_t total = 0;     // Downloading: bytes expected
    std::string message;         // Failed: why
    bool operator==(const Dl&) const = default;
};

// A copy of every row's state (a row without an entry is Idle).
std::unordered_map<std::string, Dl> downloads();
Dl download_state(const std::string& name);
void set_download_state(const Starter& row, Dl state);

// <library>/<name> for archives, <library>/<name>/<file> for single files.
bool installed(const Starter& row);
// The file OPEN loads: <library>/<name>/<file>.
std::filesystem::path open_path(const Starter& row);

// Marks the row Downloading and fetches it on a new detached thread. One
// install per instrument runs at a time: while one is under way, another
// is refused (false) and the row's state is left to the one running.
bool start_download(const Starter& row);
// The download itself, on the calling thread. The last state (Done or
// Failed) is shown in the same step as the row is let go, so a row seen to
// have ended can be started again at once. False, and nothing done, while
// another install of the row is under way. A download larger than the row allows (twice its
// expected size, at least 64 MiB more than it) is stopped, and a failed one
// leaves no partial file.
bool download_thread(const Starter& row);
// Deletes the installed instrument and the row's leftovers, and makes the
// row Idle.
void remove_starter(const Starter& row);

// The most an archive of this size may unpack to: 16 times its size plus
// 64 MiB, at most 16 GiB.
std::uint64_t unpack_cap(std::uint64_t archive_bytes);

// Unpacks a zip archive into `into` (which must not exist yet), refusing
// any entry that is a link or a device or whose path leaves the folder, any
// archive whose own checks fail, and any that would unpack to more than
// `cap` bytes (0: unpack_cap of its size), judged on the sizes its entries
// state and again on the data as it comes. Nothing is written before the
// whole archive has been read and checked once. Empty on success, else a
// plain sentence; on failure `into` is gone again.
std::string unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& into,
                       std::uint64_t cap = 0);

}  // namespace tutora_ui
