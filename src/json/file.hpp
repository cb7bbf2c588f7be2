// Documents on disk: reading an outside file whole, and saving a file so that
// readers only ever see the old text or the new one. Any thread but the audio
// thread may call these (they allocate and block on the file system).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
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
    std::string error;  // empty on success
};

// Saves `bytes` as the file at `path`. A symbolic link is followed, so the
// file it points to is replaced and the link stays. The text goes to a new
// file of a unique name beside the target (".<name>.<random>.tmp", see
// is_temporary_name) and is then renamed over it, so an
// interrupted save leaves the old file whole and saves racing on one path
// end with one of them whole; the replaced file's permissions are kept.
// A target that is not a regular file is refused, and so is a folder that
// cannot be written to (a message names it): the file is never rewritten
// where it stands. Temporary files that earlier saves of the same document
// left behind are removed first (remove_stale_temporaries).
Saved save_file(const std::string& path, std::string_view bytes);

// Temporary files older than this that no save holds are stale.
inline constexpr std::chrono::seconds kStaleAfter{10};

// Removes the temporary files of the document at `path` that saves cut short
// left beside it: only names of the form save_file gives for this document
// (".<name>.<8 letters or digits>.tmp"), only regular files, only those that
// no save under way holds (saves keep theirs locked) and that are older than
// kStaleAfter. Any other file is left alone; failures are ignored.
void remove_stale_temporaries(const std::string& path);

// A file written under a temporary name beside its target and moved over it
// only once whole, for writers that stream (renders, exports): a failure or
// a kill leaves the old file as it was. One thread uses one object.
class StagedFile {
public:
    // Follows links to the target; refuses a target that exists and is not a
    // regular file (a folder, a pipe, a device) with a sentence, as it does
    // a folder where no file can be made.
    static std::optional<StagedFile> begin(const std::string& path, std::string& error);
    ~StagedFile();  // abandons what was not committed
    StagedFile(StagedFile&& o) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;

    int fd() const { return fd_; }
    // Hands the descriptor to a writer that closes it itself.
    int release_fd();
    const std::string& temporary_path() const { return tmp_; }
    const std::string& target() const { return target_; }
    // Flushes the file to disk and moves it over the target, keeping the old
    // file's permissions; the system's words on failure (the temporary file
    // is then removed).
    std::string commit();
    // Removes the temporary file.
    void abandon();

private:
    StagedFile() = default;
    std::string target_, tmp_;
    int fd_ = -1;
    int mode_ = -1;  // the replaced file's permissions, -1 for a new file
};

// True for the file names save_file gives its temporary files, which folder
// listings pass over (one may be left behind by a save cut short).
bool is_temporary_name(std::string_view file_name);

}  // namespace json
