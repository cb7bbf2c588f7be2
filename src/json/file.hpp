// Documents on disk: reading an outside file whole, and saving a file so that
// readers only ever see the old text or the new one.
//
// The GUI thread or a worker (autosave, loads); allocates and blocks on the
// file system. Never on the audio thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

// Size caps for the files the studio reads whole.
inline constexpr std::size_t project_file_cap = std::size_t{1} << 30;  // 1 GiB
inline constexpr std::size_t preset_file_cap = std::size_t{64} << 20;  // 64 MiB
inline constexpr std::size_t list_file_cap = std::size_t{16} << 20;    // 16 MiB

struct FileText {
    bool ok = false;
    std::string text;
    std::string error;  // the system's words: "No such file or directory", "Is a directory", …
};

// Reads a whole regular file (through symbolic links) of at most `cap` bytes.
// Anything else is refused before a byte is read: a folder ("Is a directory"),
// a pipe or a device ("Not a regular file", so a named pipe cannot block the
// caller), and a file larger than the cap ("File too large").
FileText read_file(const std::string& path, std::size_t cap);

struct Saved {
    std::string error;      // empty on success
    bool in_place = false;  // the folder was not writable: the file was rewritten where it stands
};

// Saves `bytes` as the file at `path`. A symbolic link is followed, so the
// file it points to is replaced and the link stays. The text goes to a new
// file of a unique name beside the target (".<name>.<random>.tmp", see
// is_temporary_name) and is then renamed over it, so an
// interrupted save leaves the old file whole and saves racing on one path
// end with one of them whole; the replaced file's permissions are kept. When
// the folder is not writable but the file is, the file is rewritten in place
// and `in_place` says so.
Saved save_file(const std::string& path, std::string_view bytes);

// True for the file names save_file gives its temporary files, which folder
// listings pass over (one may be left behind by a save cut short).
bool is_temporary_name(std::string_view file_name);

}  // namespace json
