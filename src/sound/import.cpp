#include "sound/import.hpp"
#include "sound/cut_guard.hpp"
#include "sound/resample.hpp"

#include <sndfile.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace import {

namespace fs = std::filesystem;

namespace {

std::string lower_ext(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string e = name.substr(dot + 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

// The compressed-audio decoders the program installed; none at first.
std::atomic<CompressedDecode> g_decode{nullptr};
std::atomic<CompressedProbe> g_probe{nullptr};

// MP3 and MP4 audio: their lengths are exact only through the compressed
// decoders, so libsndfile never gets them.
bool compressed_name(const std::string& e) { return e == "mp3" || e == "m4a" || e == "mp4" || e == "aac"; }

// For RIFF and AIFF files: whether the sample chunk claims more bytes than
// the file holds. Recorders that never finished their header write 0 or
// all ones there; those are taken as they are.
bool chunk_cut_short(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    char head[12];
    if (!f.read(head, 12)) return false;
    const bool riff = std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    const bool form = std::memcmp(head, "FORM", 4) == 0 &&
                      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0);
    if (!riff && !form) return false;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    std::uint64_t pos = 12;
    for (int guard = 0; guard < 4096 && pos + 8 <= size; ++guard) {
        unsigned char c[8];
        f.seekg(std::streamoff(pos));
        if (!f.read(reinterpret_cast<char*>(c), 8)) return false;
        const std::uint32_t len = riff ? std::uint32_t(c[4] | c[5] << 8 | c[6] << 16 | std::uint32_t(c[7]) << 24)
                                       : std::uint32_t(std::uint32_t(c[4]) << 24 | c[5] << 16 | c[6] << 8 | c[7]);
        if (std::memcmp(c, riff ? "data" : "SSND", 4) == 0)
            return len != 0 && len != 0xFFFFFFFFu && std::uint64_t(len) > size - pos - 8;
        pos += 8 + std::uint64_t(len) + (len & 1u);
    }
    return false;
}

// The error lines libsndfile's decoders left in the file's log.
std::string sndfile_errors(SNDFILE* f) {
    std::string log(8192, '\0');
    sf_command(f, SFC_GET_LOG_INFO, log.data(), int(log.size()));
    log.resize(std::strlen(log.c_str()));
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        auto end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.rfind("ERROR", 0) == 0 && out.empty()) {
            const auto colon = line.find(':');
            out = colon == std::string::npos ? line : line.substr(colon + 1);
            out.erase(0, out.find_first_not_of(' '));
        }
        at = end + 1;
    }
    return out;
}

// Asks the kernel to back the untouched memory of a long list with large
// pages: filling a 3-minute track otherwise faults in tens of thousands of
// small pages one by one. Only whole large pages inside the block are
// advised; a refusal changes nothing.
void advise_large_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (at + large - 1) & ~(large - 1);
    const std::uintptr_t to = (at + bytes) & ~(large - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

Decoded with_sndfile(SNDFILE* f, const SF_INFO& info, const std::string& path, std::uint32_t& file_rate) {
    Decoded out;
    if (info.channels <= 0 || info.frames < 0 || info.samplerate <= 0) {
        out.error = path + ": no audio in the file";
        return out;
    }
    file_rate = std::uint32_t(info.samplerate);
    const auto nch = std::size_t(info.channels);
    std::vector<std::vector<float>> channels(std::min<std::size_t>(nch, 2));
    // Room for the length the header states, so that the lists are not
    // moved again and again as they grow; a header that claims more
    // samples than the file has bytes is not believed.
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    if (!ec && info.frames > 0 && std::uint64_t(info.frames) <= bytes / nch)
        for (auto& c : channels) {
            c.reserve(std::size_t(info.frames));
            advise_large_pages(c.data(), c.capacity() * sizeof(float));
        }
    std::vector<float> block(16384 * nch);
    std::int64_t read = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(f, block.data(), 16384);
        if (got <= 0) break;
        take_frames(channels, block.data(), std::size_t(got), nch);
        read += got;
    }
    std::string err = sf_error(f) != SF_ERR_NO_ERROR ? library_reason(sf_strerror(f)) : sndfile_errors(f);
    // FLAC states its exact length; anything short of it was lost to damage.
    const bool exact = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    if (err.empty() && exact && read < info.frames)
        err = "the file ends early (" + std::to_string(read) + " of " + std::to_string(info.frames) + " frames)";
    if (err.empty() && chunk_cut_short(path)) err = "the file ends before the length its header states";
    if (!err.empty()) {
        out.error = path + ": " + err;
        return out;
    }
    if (channels.empty() || channels[0].empty()) {
        out.error = path + ": no audio in the file";
        return out;
    }
    out.channels = std::move(channels);
    return out;
}

}  // namespace

namespace {

// One channel of interleaved frames read as a sequence of its own, so that a
// list takes it in one append: the new samples are written once, with no
// zero fill before them.
struct Strided {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = float;
    using difference_type = std::ptrdiff_t;
    using pointer = const float*;
    using reference = const float&;
    const float* p;
    std::ptrdiff_t step;
    reference operator*() const { return *p; }
    reference operator[](difference_type n) const { return p[n * step]; }
    Strided& operator++() { p += step; return *this; }
    Strided operator++(int) { Strided t = *this; p += step; return t; }
    Strided& operator--() { p -= step; return *this; }
    Strided operator--(int) { Strided t = *this; p -= step; return t; }
    Strided& operator+=(difference_type n) { p += n * step; return *this; }
    Strided& operator-=(difference_type n) { p -= n * step; return *this; }
    friend Strided operator+(Strided a, difference_type n) { return a += n; }
    friend Strided operator+(difference_type n, Strided a) { return a += n; }
    friend Strided operator-(Strided a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Strided& a, const Strided& b) { return (a.p - b.p) / a.step; }
    friend bool operator==(const Strided& a, const Strided& b) { return a.p == b.p; }
    friend auto operator<=>(const Strided& a, const Strided& b) { return a.p <=> b.p; }
};

}  // namespace

void take_frames(std::vector<std::vector<float>>& out, const float* inter, std::size_t frames, std::size_t nch) {
    const auto step = static_cast<std::ptrdiff_t>(nch);
    for (std::size_t c = 0; c < out.size(); ++c) {
        const Strided first{inter + std::min(c, nch - 1), step};
        out[c].insert(out[c].end(), first, first + static_cast<std::ptrdiff_t>(frames));
    }
}

std::vector<float> convert_rate(const std::vector<float>& in, std::uint32_t from, std::uint32_t to) {
    return rate::resample(in, from, to);
}

bool is_audio(const std::string& path) {
    static const char* const known[] = {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf"};
    const std::string e = lower_ext(path);
    return std::any_of(std::begin(known), std::end(known), [&](const char* k) { return e == k; });
}

std::string library_reason(const char* text, bool writing) {
    std::string t = text ? text : "";
    auto trim = [](std::string& v) {
        const auto b = v.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) {
            v.clear();
            return;
        }
        v.erase(0, b);
        while (!v.empty() && (v.back() == '.' || v.back() == ' ' || v.back() == '\n' || v.back() == '\r')) v.pop_back();
    };
    trim(t);
    bool system = false;
    if (t.rfind("System error", 0) == 0) {
        system = true;
        const auto colon = t.find(':');
        t = colon == std::string::npos ? std::string() : t.substr(colon + 1);
        trim(t);
    }
    const std::string failed = writing ? "the system could not write it" : "the system could not read it";
    if (t.empty() || t == "No Error") return system || writing ? failed : "its format is not recognised";
    if (system) return failed + ": " + t;
    return t;
}

void set_compressed(Compressed c) {
    g_decode.store(c.decode);
    g_probe.store(c.probe);
}

Decoded decode_compressed(const std::string& path, std::uint32_t& file_rate) {
    if (const auto other = g_decode.load()) return other(path, file_rate);
    Decoded out;
    out.error = path + ": this program has no decoder for compressed audio";
    return out;
}

std::optional<std::int64_t> probe_len(const std::string& path, std::uint32_t rate) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    if (!compressed_name(lower_ext(path))) {
        SF_INFO info{};
        if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info)) {
            sf_close(f);
            if (info.frames <= 0 || info.samplerate <= 0) return std::nullopt;
            return std::llround(double(rate) * double(info.frames) / double(info.samplerate));
        }
    }
    const auto probe = g_probe.load();
    return probe ? probe(path, rate) : std::nullopt;
}

namespace {

// What keeps the file from being read at all: missing, a folder, not a
// regular file, or larger than `cap`; empty when none of these.
std::string file_problem(const std::string& path, std::uintmax_t cap) {
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return path + ": the file does not exist";
    if (fs::is_directory(st)) return path + " is a folder, not an audio file";
    if (!fs::is_regular_file(st)) return path + " is not a regular file";
    const auto size = fs::file_size(path, ec);
    if (ec || size > cap)
        return path + " is too large to import (the limit is " + std::to_string(cap >> 20) + " MB)";
    return {};
}

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Where the sample data of a RIFF WAVE file lies: the offset and length of
// its "data" chunk, and the block alignment its "fmt " chunk states; none
// when either chunk is missing or the data runs past the end of the file.
struct DataChunk {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint32_t align = 0;
};
std::optional<DataChunk> wav_data_chunk(std::ifstream& f, std::uint64_t size) {
    unsigned char head[12];
    if (!f.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
    DataChunk out;
    std::uint64_t pos = 12;
    for (int guard = 0; guard < 4096 && pos + 8 <= size; ++guard) {
        unsigned char c[8];
        f.seekg(std::streamoff(pos));
        if (!f.read(reinterpret_cast<char*>(c), 8)) return std::nullopt;
        const std::uint32_t len = le32(c + 4);
        if (std::memcmp(c, "fmt ", 4) == 0 && len >= 16) {
            unsigned char fmt[16];
            if (!f.read(reinterpret_cast<char*>(fmt), 16)) return std::nullopt;
            out.align = std::uint32_t(fmt[12]) | std::uint32_t(fmt[13]) << 8;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (out.align == 0 || std::uint64_t(len) > size - pos - 8) return std::nullopt;
            out.offset = pos + 8;
            out.bytes = len;
            return out;
        }
        pos += 8 + std::uint64_t(len) + (len & 1u);
    }
    return std::nullopt;
}

}  // namespace

std::optional<MappedWav> map_wav(const std::string& path, std::uintmax_t cap, bool populate) {
    if (!file_problem(path, cap).empty()) return std::nullopt;
    if (compressed_name(lower_ext(path))) return std::nullopt;
    // The decoder reads the header first: the file must be what it takes
    // for a plain WAV file, with nothing it found wrong.
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) return std::nullopt;
    const std::string errors = sndfile_errors(sf);
    sf_close(sf);
    if (!errors.empty() || info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) return std::nullopt;
    if ((info.format & SF_FORMAT_ENDMASK) != SF_ENDIAN_FILE && (info.format & SF_FORMAT_ENDMASK) != SF_ENDIAN_LITTLE)
        return std::nullopt;
    MappedWav out;
    std::uint32_t width = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_16: out.format = MappedWav::Format::s16, width = 2; break;
        case SF_FORMAT_PCM_24: out.format = MappedWav::Format::s24, width = 3; break;
        case SF_FORMAT_PCM_32: out.format = MappedWav::Format::s32, width = 4; break;
        case SF_FORMAT_FLOAT: out.format = MappedWav::Format::f32, width = 4; break;
        default: return std::nullopt;
    }
    if (chunk_cut_short(path)) return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    std::ifstream f(path, std::ios::binary);
    const auto chunk = wav_data_chunk(f, size);
    const std::uint64_t stride = std::uint64_t(width) * std::uint64_t(info.channels);
    // The frames the decoder would give must be exactly those of the chunk.
    if (!chunk || chunk->align != stride || chunk->bytes / stride != std::uint64_t(info.frames)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The file opened must still be the one looked at, at its length: a
    // mapping past the end of a file faults when read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != size) {
        ::close(fd);
        return std::nullopt;
    }
    // One page of zeros follows the file's mapping, so that a reader may
    // take a whole word at the last sample. When asked, every page of the
    // file is mapped now, on the loading thread.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t span = size + page;
    void* base = ::mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED || ::mmap(base, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | (populate ? MAP_POPULATE : 0), fd, 0) ==
                                   MAP_FAILED) {
        if (base != MAP_FAILED) ::munmap(base, span);
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    // Another program may cut the file short while it is mapped: the guard
    // then gives zeros for its lost part instead of a fault.
    if (!guard_range(base, (size + page - 1) / page * page)) {
        ::munmap(base, span);
        return std::nullopt;
    }
    out.keep = std::shared_ptr<const void>(base, [span](const void* p) {
        release_range(p);
        ::munmap(const_cast<void*>(p), span);
    });
    out.data = static_cast<const unsigned char*>(base) + chunk->offset;
    out.frames = std::size_t(info.frames);
    out.channels = std::uint32_t(info.channels);
    out.stride = std::uint32_t(stride);
    out.rate = std::uint32_t(info.samplerate);
    return out;
}

Decoded decode(const std::string& path, std::uint32_t rate, std::uintmax_t cap) {
    Decoded out;
    out.error = file_problem(path, cap);
    if (!out.ok()) return out;
    std::uint32_t file_rate = 0;
    const bool compressed = compressed_name(lower_ext(path));
    SF_INFO info{};
    SNDFILE* f = compressed ? nullptr : sf_open(path.c_str(), SFM_READ, &info);
    if (f) {
        out = with_sndfile(f, info, path, file_rate);
        sf_close(f);
    } else if (g_decode.load()) {
        out = decode_compressed(path, file_rate);
    } else if (compressed) {
        out.error = path + ": this program cannot read MP3 or M4A files (it has no decoder for compressed audio)";
    } else {
        out.error = path + ": not a readable audio file (" + library_reason(sf_strerror(nullptr)) + ")";
    }
    if (!out.ok()) return out;
    if (rate != 0 && file_rate != 0 && file_rate != rate)
        for (auto& c : out.channels) c = convert_rate(c, file_rate, rate);
    return out;
}

}  // namespace import
