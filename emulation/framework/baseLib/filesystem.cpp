/*
 * Wraps POSIX and stdio calls for paths, whole files and folder searches, and keeps no state of
 * its own between calls. Failures come back as false, zero or an empty string. A search lists a
 * folder with getDirectoryEntries, filters the entries by extension and size, and uses isInside to
 * leave out links that lead out of the folder. Folder paths that went through validatePath end in
 * a slash, so names can be appended to them directly.
 */
#include "baseLib/filesystem.hpp"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <iostream>

namespace baseLib::filesystem {

// An empty path stays empty, because adding the slash would turn it into the root. "a\b" becomes
// "a/b/".
std::string validatePath(std::string path) {
    if (path.empty()) return path;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.back() != '/') path.push_back('/');
    return path;
}

std::string getCurrentDirectory() {
    char buf[1024];
    // Fails for a path of 1024 characters or more, and the result is then empty.
    if (!getcwd(buf, sizeof(buf))) return {};
    return validatePath(buf);
}

std::string getHomeDirectory() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    // The entry lies in storage that a later getpwuid call may overwrite; returning a string
    // copies the folder out at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string getSpecialFolderPath(SpecialFolderType type) {
    switch (type) {
        case SpecialFolderType::UserDocuments: return validatePath(getHomeDirectory()) + "Documents/";
        // A relative XDG_DATA_HOME is ignored like an unset one, and the folder under the home
        // directory is used.
        case SpecialFolderType::PrivateAppData: {
            // The per-user data folder of this platform.
            if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return validatePath(x);
            return validatePath(getHomeDirectory()) + ".local/share/";
        }
    }
    return {};
}

// The dot belongs to the result: "rom.bin" gives ".bin", so hasExtension expects its extension
// with the dot.
std::string getExtension(const std::string& name) {
    const auto pos = name.rfind('.');
    return pos == std::string::npos ? std::string() : name.substr(pos);
}

std::string stripExtension(const std::string& name) {
    const auto pos = name.rfind('.');
    return pos == std::string::npos ? name : name.substr(0, pos);
}

std::string getFilenameWithoutPath(const std::string& path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string getPath(const std::string& path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(0, pos);
}

std::string lowercase(const std::string& text) {
    std::string r = text;
    // tolower is undefined for negative values, which a plain char with its high bit set can have,
    // hence the cast to unsigned char.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// An empty extension matches every name. Case does not count, so "A.BIN" has the extension ".bin".
bool hasExtension(const std::string& name, const std::string& extension) {
    if (extension.empty()) return true;
    return lowercase(getExtension(name)) == lowercase(extension);
}

FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// Tests by opening, so a file that may not be read counts as missing.
bool exists(const std::string& path) {
    FILE* f = openFile(path, "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool remove(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Zero stands for a missing file or a folder as well as for an empty file.
size_t getFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return static_cast<size_t>(st.st_size);
}

uint64_t getFileModificationTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_mtime);
}

// The bytes in out count only when the result is true: early failures leave out untouched, a short
// read leaves it resized.
bool readFile(std::vector<uint8_t>& out, const std::string& path, size_t maxSize) {
    // Only regular files are read: a device or pipe has no size to trust and
    // may never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        // The limit is checked before the resize, so an oversized file costs no memory.
        if (size >= 0 && static_cast<size_t>(size) <= maxSize && std::fseek(f, 0, SEEK_SET) == 0) {
            out.resize(static_cast<size_t>(size));
            ok = size == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
        }
    }
    std::fclose(f);
    return ok;
}

// All or nothing: asking for 20 bytes from offset 90 of a 100-byte file yields only 10, so the
// result is false and out is empty.
bool readFileRegion(std::vector<uint8_t>& out, const std::string& path, size_t offset, size_t length) {
    out.clear();
    // fseek takes a long, so a larger offset could not be passed on.
    if (length > DefaultMaxReadSize || offset > static_cast<size_t>(LONG_MAX)) return false;
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) {
        out.resize(length);
        ok = length == 0 || std::fread(out.data(), 1, length, f) == length;
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t length) {
    FILE* f = openFile(path, "wb");
    if (!f) return false;
    const bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
    // fclose writes out what is still buffered, so a full disk may show only here. It stands first
    // so that the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    return writeFile(path, data.data(), data.size());
}

// Makes each parent in turn and ignores their errors, since a parent may exist already. Starting
// at 1 skips a leading slash. The last mkdir alone decides the result, so an existing folder gives
// false.
bool createDirectory(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/' || path[i] == '\\') ::mkdir(path.substr(0, i).c_str(), 0775);
    return ::mkdir(path.c_str(), 0775) == 0;
}

bool getDirectoryEntries(std::vector<std::string>& out, const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        std::cerr << "Failed to open directory " << folder << ", error " << errno << std::endl;
        return false;
    }
    const bool needsSep = !folder.empty() && folder.back() != '/' && folder.back() != '\\';
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        out.push_back(needsSep ? folder + "/" + name : folder + name);
    }
    ::closedir(dir);
    return !out.empty();
}

namespace {

// Empty when the path does not exist, as realpath resolves only what is there.
std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) return {};
    return buf;
}

}  // namespace

// Compares resolved paths. The slash after the prefix matters: "/roms2/a" starts with "/roms" but
// does not lie in it. Apart from the root, a folder is not inside itself.
bool isInside(const std::string& path, const std::string& folder) {
    const std::string f = realPath(folder);
    const std::string p = realPath(path);
    if (f.empty() || p.empty()) return false;
    // The root is already its own slash, so the test below would look at the "r" of "/roms" and
    // fail.
    if (f == "/") return true;
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

// A bound of 0 means no bound. With both at 0 no sizes are read, and folders can match as well as
// files.
bool findFiles(std::vector<std::string>& out, const std::string& folder, const std::string& extension, size_t minSize,
               size_t maxSize) {
    std::vector<std::string> entries;
    getDirectoryEntries(entries, folder);
    for (const auto& e : entries) {
        if (!hasExtension(e, extension)) continue;
        // An entry that resolves outside the folder (a link to elsewhere) is
        // not part of it.
        if (!isInside(e, folder)) continue;
        if (minSize == 0 && maxSize == 0) {
            out.push_back(e);
            continue;
        }
        struct stat st {};
        if (::stat(e.c_str(), &st) != 0) {
            if (minSize == 0) out.push_back(e);
            continue;
        }
        if (S_ISDIR(st.st_mode)) continue;
        const auto size = static_cast<size_t>(st.st_size);
        if (minSize > 0 && size < minSize) continue;
        if (maxSize > 0 && size > maxSize) continue;
        out.push_back(e);
    }
    return !out.empty();
}

std::string findFile(const std::string& folder, const std::string& extension, size_t minSize, size_t maxSize) {
    std::vector<std::string> found;
    if (!findFiles(found, folder, extension, minSize, maxSize)) return {};
    // The first in the order readdir gives, which is not sorted.
    return found.front();
}

// Searches level by level: depth 0 looks at the folder alone, 1 also at its direct subfolders.
// entryLimit counts each entry met, matching or not, and passing it ends the whole search with
// what was found so far.
bool findFilesRecursive(std::vector<FoundFile>& out, const std::string& folder, const std::string& extension,
                        size_t minSize, size_t maxSize, uint32_t depth, size_t entryLimit) {
    std::vector<std::string> level{folder};
    size_t examined = 0;
    for (uint32_t d = 0; d <= depth && !level.empty(); ++d) {
        std::vector<std::string> next;
        for (const auto& dir : level) {
            std::vector<std::string> entries;
            getDirectoryEntries(entries, dir);
            for (const auto& e : entries) {
                if (++examined > entryLimit) return !out.empty();
                struct stat lst {};
                if (::lstat(e.c_str(), &lst) != 0) continue;
                // Links are followed only where they stay inside the searched
                // folder; a linked folder is never entered, so no loop and no
                // way out of the folder.
                if (S_ISLNK(lst.st_mode) && !isInside(e, folder)) continue;
                // lstat above described the link itself; stat follows it, so type and size are
                // those of the target.
                struct stat st {};
                if (::stat(e.c_str(), &st) != 0) continue;
                if (S_ISDIR(st.st_mode)) {
                    if (!S_ISLNK(lst.st_mode)) next.push_back(e);
                    continue;
                }
                if (!S_ISREG(st.st_mode) || !hasExtension(e, extension)) continue;
                const auto size = static_cast<size_t>(st.st_size);
                if (size < minSize) continue;
                if (maxSize > 0 && size > maxSize) continue;
                out.push_back({e, size});
            }
        }
        level.swap(next);
    }
    return !out.empty();
}

}  // namespace baseLib::filesystem

namespace baseLib {

// Translated execution only exists on the other platform; a Linux process
// always runs natively.
bool isRunningUnderRosetta() { return false; }

}  // namespace baseLib
