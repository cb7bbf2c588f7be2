/*
 * Reads a file whole under a size cap, and replaces a file by writing a temporary beside it and
 * renaming that over the target. save_file does this in one call, while StagedFile splits it into
 * begin, writing by the caller and commit, with abandon as the way out. Both follow links first,
 * clear old leftovers, then create and lock the temporary. The data is synced before the rename
 * and the folder after it, an order that keeps a half-written file from taking the target's name.
 * The lock taken by make_temporary is what tells remove_stale_temporaries that a save is still
 * running.
 */
#include "json/file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

namespace json {

namespace {

std::string message(int err) { return std::error_code(err, std::generic_category()).message(); }

// A write may take fewer bytes than asked, so the loop goes on from the count done. On false,
// errno still holds the cause for the caller; empty input succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the path a save must replace. A link to nothing
// yet gives the path it names, where the new file is then made.
bool resolve_links(std::string& path, int& err) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // A failed lstat also ends the walk with success: a missing path is a valid target, and
        // other causes are left for the later steps to report.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) {
            err = ENOENT;
            return false;
        }
        // A relative link counts from the folder holding it, not from the working folder: "/a/b"
        // pointing to "c" becomes "/a/c". The root is special-cased to avoid "//c".
        if (link[0] != '/') {
            const std::string folder = folder_of(path);
            link = (folder == "/" ? "" : folder) + "/" + link;
        }
        path = std::move(link);
    }
    err = ELOOP;
    return false;
}

std::uint64_t random_word() {
    thread_local std::mt19937_64 gen([] {
        std::random_device rd;
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return (std::uint64_t{rd()} << 32) ^ rd() ^ now ^ static_cast<std::uint64_t>(::getpid());
    }());
    return gen();
}

// ".<name>.": the start of every temporary name of the document.
std::string temporary_prefix(const std::string& name) { return "." + name.substr(0, 200) + "."; }

// Whether the entry is a temporary file of the document: its prefix, eight
// letters or digits, ".tmp".
bool temporary_of(const std::string& entry, const std::string& prefix) {
    // The length test comes first so that the subtraction after it cannot wrap. For "song.json"
    // the prefix has 11 characters, so a match such as ".song.json.0a1b2c3d.tmp" has 23.
    if (entry.size() != prefix.size() + 8 + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + 8; ++i) {
        const char c = entry[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Creates a new file of a unique name in `folder`; never opens an existing
// file or follows a link.
int make_temporary(const std::string& folder, const std::string& name, std::string& tmp) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t w = random_word();
        std::string tag(8, '0');
        for (char& c : tag) {
            // The tag must keep to the characters and length temporary_of accepts, or leftovers
            // would no longer be recognised and removed.
            c = digits[w % 36];
            w /= 36;
        }
        // ".<name>.<tag>.tmp", the name shortened so the whole stays a valid file name
        tmp = (folder == "/" ? "" : folder) + "/" + temporary_prefix(name) + tag + ".tmp";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Held for the life of the save: a cleaner leaves locked files alone.
        if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

FileText read_file(const std::string& path, std::size_t cap) {
    FileText out;
    // Non-blocking, so that opening a named pipe returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        out.error = message(errno);
        return out;
    }
    struct stat st {};
    // The open descriptor is examined rather than the path, so the checks hold for the very file
    // that is read below.
    if (::fstat(fd, &st) != 0) {
        out.error = message(errno);
    } else if (S_ISDIR(st.st_mode)) {
        out.error = message(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        out.error = "Not a regular file";
    } else if (static_cast<std::uint64_t>(st.st_size) > cap) {
        out.error = message(EFBIG);
    }
    if (!out.error.empty()) {
        ::close(fd);
        return out;
    }
    out.text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.error = message(errno);
            break;
        }
        if (n == 0) break;
        if (out.text.size() + static_cast<std::size_t>(n) > cap) {  // grew while being read
            out.error = message(EFBIG);
            break;
        }
        out.text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!out.error.empty()) {
        out.text.clear();
        return out;
    }
    out.ok = true;
    return out;
}

Saved save_file(const std::string& path, std::string_view bytes) {
    Saved out;
    std::string target = path;
    int err = 0;
    if (!resolve_links(target, err)) {
        out.error = message(err);
        return out;
    }
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;

    if (exists && !S_ISREG(old.st_mode)) {
        out.error = S_ISDIR(old.st_mode) ? message(EISDIR) : "Not a regular file";
        return out;
    }
    remove_stale_temporaries(target);
    std::string tmp;
    const int fd = make_temporary(folder_of(target), name_of(target), tmp);
    if (fd < 0) {
        err = errno;
        // Rewriting the file where it stands would leave it broken should the
        // save be cut short, and it is the only copy: refused instead.
        if (err == EACCES || err == EPERM || err == EROFS)
            out.error = "The folder " + folder_of(target) +
                        " cannot be written to, so the file cannot be replaced safely; save it in another folder";
        else
            out.error = message(err);
        return out;
    }
    // Set before the rename, so the target never appears with other permissions. The descriptor
    // stays writable even if the old mode is 0444; a new file keeps the mode it was created with.
    if (exists && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    // Without the sync, a power loss after the rename could leave the new name on data that never
    // reached the disk.
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        out.error = message(err);
        return out;
    }
    // Make the rename itself last.
    const int dir = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so a failure here is not reported.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return out;
}

// Deletes a leftover only if its name matches and it is a regular file, old enough and not locked.
// A failure on one entry just moves on to the next, and a folder that cannot be opened ends the
// sweep silently.
void remove_stale_temporaries(const std::string& path) {
    const std::string folder = folder_of(path);
    const std::string prefix = temporary_prefix(name_of(path));
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    const auto now = std::chrono::system_clock::now();
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (!temporary_of(entry, prefix)) continue;
        struct stat st {};
        if (::fstatat(dfd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A save under way holds its file locked; one just made may not have
        // taken the lock yet, so only files some seconds old are judged.
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
        if (now - modified < kStaleAfter) continue;
        const int fd = ::openat(dfd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // The name may have been given to another file since the first look, so device and inode
        // must match before it is unlinked.
        struct stat again {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &again) == 0 && again.st_ino == st.st_ino &&
            again.st_dev == st.st_dev)
            ::unlinkat(dfd, entry.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

StagedFile::~StagedFile() { abandon(); }

// The source ends with no descriptor and no temporary name, so its destructor neither closes nor
// deletes what now belongs to the new object.
StagedFile::StagedFile(StagedFile&& o) noexcept
    : target_(std::move(o.target_)), tmp_(std::move(o.tmp_)), fd_(std::exchange(o.fd_, -1)), mode_(o.mode_) {
    // A moved-from string has unspecified content, and abandon would unlink whatever name
    // remained.
    o.tmp_.clear();
}

std::optional<StagedFile> StagedFile::begin(const std::string& path, std::string& error) {
    std::string target = path;
    int err = 0;
    if (!resolve_links(target, err)) {
        error = message(err);
        return std::nullopt;
    }
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = S_ISDIR(old.st_mode) ? target + " is a folder, not a file"
                                     : target + " is not a regular file (a pipe or a device), so nothing is written to it";
        return std::nullopt;
    }
    remove_stale_temporaries(target);
    StagedFile f;
    f.fd_ = make_temporary(folder_of(target), name_of(target), f.tmp_);
    if (f.fd_ < 0) {
        error = message(errno);
        // After a failure tmp_ holds a name this object did not create, which the destructor would
        // otherwise unlink.
        f.tmp_.clear();
        return std::nullopt;
    }
    f.target_ = std::move(target);
    f.mode_ = exists ? int(old.st_mode & 07777) : -1;
    return f;
}

// The caller must close the descriptor it gets, after writing and before commit, which then
// reopens the temporary by name to sync it.
int StagedFile::release_fd() { return std::exchange(fd_, -1); }

// Returns an empty string on success. Otherwise it deletes the temporary and returns the error
// text, and the old target stays as it was.
std::string StagedFile::commit() {
    int err = 0;
    if (fd_ >= 0) {
        if (mode_ >= 0) ::fchmod(fd_, mode_t(mode_));
        if (::fsync(fd_) != 0) err = errno;
        if (::close(fd_) != 0 && err == 0) err = errno;
        fd_ = -1;
    } else {
        // The writer closed it: the data still has to reach the disk.
        const int fd = ::open(tmp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) err = errno;
        if (fd >= 0) {
            if (mode_ >= 0) ::fchmod(fd, mode_t(mode_));
            ::close(fd);
        }
    }
    if (err == 0 && ::rename(tmp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        abandon();
        return message(err);
    }
    tmp_.clear();
    const int dir = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

// Both fields are reset, so a second call, such as the destructor's after a failed commit, does
// nothing.
void StagedFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

// Looser than temporary_of: the tag is not checked, so ".a.tmp" passes too, while ".tmp" does not.
bool is_temporary_name(std::string_view n) {
    return n.size() > 5 && n.front() == '.' && n.ends_with(".tmp");
}

}  // namespace json
