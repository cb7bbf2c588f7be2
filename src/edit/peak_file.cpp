/*
 * Saves the peaks of a source file and hands them back only if the saved bytes match what is
 * expected of them. Both read and write build the same header from the source path and its stamp,
 * so read checks a file by comparing it with the header it would have written itself. A hash over
 * the header and the pairs ends the file and shows damage to either. A caller takes the stamp
 * first, gets the file name from folder and path_for, then reads, and writes when read gives none.
 * The functions share no changing state.
 */
#include "edit/peak_file.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app::peak_file {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'T', 'D', 'L', 'P', 'E', 'A', 'K', 'S'};
// The version and the block size are both part of the header, so a change to either makes read
// refuse the files written before it.
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kBlock = 256;
// Longer source paths are not kept in a peak file.
constexpr std::size_t kPathCap = 4096;

// 64-bit FNV-1a: each byte is mixed in before the multiplication, which wraps around. It makes
// both the file names and the closing hash, so a change here loses the old files twice over.
std::uint64_t fnv(const unsigned char* p, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// The bytes before the peaks: magic, version, block, stamp, source path and
// the number of pairs, all little-endian.
std::string header(const std::string& source, const Stamp& s, std::uint64_t count) {
    std::string h(kMagic, sizeof kMagic);
    // Appends a value at the width of its own type, so the field types in Stamp are part of the
    // file layout. The fixed fields take 68 bytes; a path of 10 bytes makes a header of 78.
    auto put = [&](auto v) { h.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(kVersion);
    put(kBlock);
    put(s.size);
    put(s.mtime_ns);
    put(s.frames);
    put(s.channels);
    put(s.stride);
    put(s.format);
    put(s.rate);
    put(static_cast<std::uint32_t>(source.size()));
    h += source;
    put(count);
    return h;
}

}  // namespace

std::optional<Stamp> stamp(const std::string& source, const model::Pcm& pcm, std::uint32_t rate) {
    struct stat st{};
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    Stamp s;
    s.size = static_cast<std::uint64_t>(st.st_size);
    // Widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    s.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.frames = pcm.frames;
    s.channels = pcm.channels;
    s.stride = pcm.stride;
    s.format = static_cast<std::uint32_t>(pcm.format);
    s.rate = rate;
    return s;
}

// With no project name the saved file's stem stands in: "/m/Song.x" gives "/m/Song Audio/Peaks".
std::string folder(const std::string& project_path, const std::string& project_name) {
    const fs::path p(project_path);
    const std::string name = project_name.empty() ? p.stem().string() : project_name;
    return (p.parent_path() / (name + " Audio") / "Peaks").string();
}

// The hash covers the whole source path, so two files called "kick.wav" in different folders get
// different peak files.
std::string path_for(const std::string& dir, const std::string& source) {
    const auto h = fnv(reinterpret_cast<const unsigned char*>(source.data()), source.size());
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    std::string stem = fs::path(source).stem().string();
    // Bounds the file name at 87 bytes: 64 of stem, the dash, 16 hex digits and ".peaks".
    if (stem.size() > 64) stem.resize(64);
    return (fs::path(dir) / (stem + "-" + hex + ".peaks")).string();
}

std::optional<Peaks> read(const std::string& file, const std::string& source, const Stamp& s) {
    if (source.size() > kPathCap) return std::nullopt;
    // Rounded up, so a last short block has its pair: 257 frames give 2 pairs, 0 frames give none.
    // The same sum stands in write.
    const std::uint64_t count = (s.frames + kBlock - 1) / kBlock;
    const std::string head = header(source, s, count);
    const std::uint64_t want = head.size() + count * 8 + 8;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    // The exact size is checked on the open descriptor before the buffer is made, so a file of
    // another length is never read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != want) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes(want, '\0');
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, bytes.data() + got, want - got);
        // Zero means the file became shorter since the size check; an error ends the loop too, and
        // the short count is refused below.
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(fd);
    if (got != want || bytes.compare(0, head.size(), head) != 0) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::uint64_t sum;
    // Copied out because the path's length can leave this offset unaligned for a 64-bit read.
    std::memcpy(&sum, data + want - 8, 8);
    if (sum != fnv(data, want - 8)) return std::nullopt;
    Peaks peaks(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(&peaks[i].first, data + head.size() + 8 * i, 4);
        std::memcpy(&peaks[i].second, data + head.size() + 8 * i + 4, 4);
    }
    // Every pair spans zero, as the peaks are worked out.
    for (const auto& [lo, hi] : peaks)
        if (!(lo <= 0.0f && hi >= 0.0f && std::isfinite(lo) && std::isfinite(hi))) return std::nullopt;
    return peaks;
}

bool write(const std::string& file, const std::string& source, const Stamp& s, const Peaks& peaks) {
    // The pair count must be the one read works out from the stamp, or the file could never be
    // accepted; this is refused before the disk is touched.
    if (source.size() > kPathCap || peaks.size() != (s.frames + kBlock - 1) / kBlock) return false;
    std::error_code ec;
    const fs::path target(file);
    // An error here is not looked at: without the folder, the open below fails and gives false.
    fs::create_directories(target.parent_path(), ec);
    std::string bytes = header(source, s, peaks.size());
    const std::size_t at = bytes.size();
    bytes.resize(at + peaks.size() * 8);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        std::memcpy(bytes.data() + at + 8 * i, &peaks[i].first, 4);
        std::memcpy(bytes.data() + at + 8 * i + 4, &peaks[i].second, 4);
    }
    const std::uint64_t sum = fnv(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    // A name of this writer's own, renamed over the old file when whole.
    const std::string temp = file + ".part-" + std::to_string(::getpid()) + "-" +
                             std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n <= 0) break;
        put += std::size_t(n);
    }
    // close stands first so that the descriptor is released after a short write as well; an error
    // it reports counts as a failed write.
    const bool ok = ::close(fd) == 0 && put == bytes.size();
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace app::peak_file
