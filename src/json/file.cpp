#include "json/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

namespace json {

namespace {

std::string message(int err) { return std::error_code(err, std::generic_category()).message(); }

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

// Creates a new file of a unique name in `folder`; never opens an existing
// file or follows a link.
int make_temporary(const std::string& folder, const std::string& name, std::string& tmp) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t w = random_word();
        std::string tag(8, '0');
        for (char& c : tag) {
            c = digits[w % 36];
            w /= 36;
        }
        // ".<name>.<tag>.tmp", the name shortened so the whole stays a valid file name
        tmp = (folder == "/" ? "" : folder) + "/." + name.substr(0, 200) + "." + tag + ".tmp";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The fallback for a writable file in a folder that is not writable.
std::string rewrite_in_place(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return message(errno);
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EACCES;
    else if (::ftruncate(fd, 0) != 0 || !write_all(fd, bytes) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err ? message(err) : std::string();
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

    std::string tmp;
    const int fd = make_temporary(folder_of(target), name_of(target), tmp);
    if (fd < 0) {
        err = errno;
        if ((err == EACCES || err == EPERM) && exists && S_ISREG(old.st_mode) &&
            ::access(target.c_str(), W_OK) == 0) {
            out.error = rewrite_in_place(target, bytes);
            out.in_place = out.error.empty();
            return out;
        }
        out.error = message(err);
        return out;
    }
    if (exists && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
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
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return out;
}

bool is_temporary_name(std::string_view n) {
    return n.size() > 5 && n.front() == '.' && n.ends_with(".tmp");
}

}  // namespace json
