#include "tutora/downloads.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "soundfont/sf2.hpp"
#include "soundfont/text.hpp"
#include "tutora/library.hpp"

extern char** environ;

namespace tutora_ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveHost = "https://codeload.github.com";

}  // namespace

const Starter STARTERS[kStarterCount] = {
    {"Headroom Piano", "Yamaha C3 grand piano", "CC BY 4.0, Headroom Sound",
     std::string(kArchiveHost) + "/sfzinstruments/headroom.piano/zip/refs/heads/master", "Headroom Piano.sfz", 140,
     true},
    {"Salamander Grand Piano", "Yamaha C5 grand, 16 velocity layers (large)", "CC BY 3.0, Alexander Holm",
     std::string(kArchiveHost) + "/sfzinstruments/SalamanderGrandPiano/zip/refs/heads/master",
     "Salamander Grand Piano V3.sfz", 720, true},
    {"Sonatina Symphonic Orchestra", "Strings, brass, woodwinds, percussion, choir (large)",
     "CC Sampling Plus 1.0, Mattias Westlund", std::string(kArchiveHost) + "/peastman/sso/zip/refs/heads/master", "",
     1350, true},
    {"Cello", "Solo cello, bowed and plucked", "CC0, Karoryfer Samples and Dan Smolken",
     std::string(kArchiveHost) + "/sfzinstruments/karoryfer.cello/zip/refs/heads/master",
     "Programs/01- Bowed (velocity layer).sfz", 130, true},
    {"Double Bass", "Double bass, arco and pizzicato", "CC0, Dan Smolken",
     std::string(kArchiveHost) + "/sfzinstruments/dsmolken.double-bass/zip/refs/heads/master",
     "DSmolken Double Bass.sfz", 260, true},
    {"Electric Pianos", "Wurlitzer EP200, Yamaha CP80, Hohner Pianet T", "CC BY 3.0, Greg Sullivan",
     std::string(kArchiveHost) + "/sfzinstruments/GregSullivan.E-Pianos/zip/refs/heads/master",
     "Wurlitzer EP200/Wurlitzer EP200.sfz", 20, true},
    {"Swagbass", "Fingered bass guitar, round robins", "CC0, Karoryfer Samples",
     std::string(kArchiveHost) + "/sfzinstruments/karoryfer.swagbass/zip/refs/heads/master", "swagbass_clean.sfz", 140,
     true},
    {"Shinyguitar", "Steel-string acoustic guitar", "CC0, Karoryfer Samples",
     std::string(kArchiveHost) + "/sfzinstruments/karoryfer.shinyguitar/zip/refs/heads/master",
     "Programs/acoustic.sfz", 360, true},
    {"MuseScore General", "General MIDI: 128 instruments and drum kits", "MIT, MuseScore",
     "https://ftp.osuosl.org/pub/musescore/soundfont/MuseScore_General/MuseScore_General.sf2", "MuseScore_General.sf2",
     216, false},
};

namespace {

constexpr std::uint64_t kMiB = 1048576;

std::mutex states_lock;
std::unordered_map<std::string, Dl> states;  // guarded by states_lock

Dl failed(std::string message) {
    Dl d;
    d.kind = Dl::Kind::Failed;
    d.message = std::move(message);
    return d;
}

Dl of_kind(Dl::Kind k) {
    Dl d;
    d.kind = k;
    return d;
}

void remove_all_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

fs::path downloads_dir() { return library_dir() / ".downloads"; }

fs::path target_of(const Starter& row) {
    return downloads_dir() / (row.archive ? row.name + ".zip" : row.file);
}

std::uint64_t size_of(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// Sleeps the whole time even when a signal cuts a sleep short.
void sleep_ms(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

void drain(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // nothing more for now, or the end
    }
}

// Runs curl with its argument list (no shell), reporting the growing file
// every 250 ms. Empty on success, else the message for the row.
std::string fetch(const Starter& row, const fs::path& target) {
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
    const std::string out = target.string();
    std::vector<std::string> args{"/usr/bin/curl", "-L", "--fail", "--silent", "--show-error", "-o", out, row.url};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[1]);
    if (spawned != 0) {
        ::close(pipefd[0]);
        return std::strerror(spawned);
    }
    ::fcntl(pipefd[0], F_SETFL, ::fcntl(pipefd[0], F_GETFL) | O_NONBLOCK);
    std::string err;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            const std::string why = std::strerror(errno);
            ::close(pipefd[0]);
            return why;
        }
        const std::uint64_t got = size_of(target);
        Dl d = of_kind(Dl::Kind::Downloading);
        d.received = got;
        d.total = std::max<std::uint64_t>(std::uint64_t(row.size_mb) * kMiB, got);
        set_download_state(row, d);
        drain(pipefd[0], err);
        sleep_ms(250);
    }
    ::fcntl(pipefd[0], F_SETFL, ::fcntl(pipefd[0], F_GETFL) & ~O_NONBLOCK);
    drain(pipefd[0], err);
    ::close(pipefd[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    const std::string text = trimmed(sftext::utf8_lossy(err));
    return text.empty() ? "the download failed" : text;
}

// Whether the file is a whole SoundFont: its RIFF length matches the file
// and its preset list reads.
bool whole_soundfont(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::array<unsigned char, 12> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
    if (std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "sfbk", 4) != 0) return false;
    const std::uint64_t riff = std::uint64_t(head[4]) | std::uint64_t(head[5]) << 8 | std::uint64_t(head[6]) << 16 |
                               std::uint64_t(head[7]) << 24;
    if (riff + 8 != size_of(p)) return false;
    return sf2::presets(p).ok();
}

// The entry's path as a relative path inside the folder, or empty when it
// would leave it.
std::optional<fs::path> inside_path(const char* name) {
    if (!name || !*name) return std::nullopt;
    const fs::path p(name);
    if (p.has_root_path()) return std::nullopt;
    fs::path out;
    for (const fs::path& part : p) {
        if (part == "..") return std::nullopt;
        if (part.empty() || part == ".") continue;
        out /= part;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string quoted(const char* name) { return "\"" + sftext::utf8_lossy(name ? name : "") + "\""; }

// One pass over the archive: every entry checked and its data read (so that
// the archive checks its own sums); written below `into` when given.
std::string pass(const fs::path& file, const fs::path* into) {
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    const auto finish = [&](std::string why) {
        archive_read_free(a);
        return why;
    };
    if (archive_read_open_filename(a, file.c_str(), 65536) != ARCHIVE_OK)
        return finish("could not unpack the archive: " + sftext::utf8_lossy(archive_error_string(a) ? archive_error_string(a) : "unreadable"));
    struct archive_entry* e = nullptr;
    std::vector<char> buf(65536);
    for (;;) {
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {
            const char* why = archive_error_string(a);
            return finish("could not unpack the archive: " + sftext::utf8_lossy(why ? why : "it is damaged"));
        }
        const char* name = archive_entry_pathname(e);
        const auto rel = inside_path(name);
        if (!rel) return finish("could not unpack the archive: the entry " + quoted(name) + " lies outside its folder");
        if (archive_entry_hardlink(e) || archive_entry_symlink(e) || archive_entry_filetype(e) == AE_IFLNK)
            return finish("could not unpack the archive: the entry " + quoted(name) + " is a link");
        const auto type = archive_entry_filetype(e);
        if (type != AE_IFREG && type != AE_IFDIR)
            return finish("could not unpack the archive: the entry " + quoted(name) + " is not a file or a folder");
        int fd = -1;
        if (into) {
            std::error_code ec;
            const fs::path dest = *into / *rel;
            fs::create_directories(type == AE_IFDIR ? dest : dest.parent_path(), ec);
            if (ec) return finish(ec.message());
            if (type == AE_IFREG) {
                fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
                if (fd < 0) return finish(std::strerror(errno));
            }
        }
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
            if (n == 0) break;
            if (n < 0) {
                if (fd >= 0) ::close(fd);
                const char* why = archive_error_string(a);
                return finish("could not unpack the archive: " + sftext::utf8_lossy(why ? why : "it is damaged"));
            }
            for (la_ssize_t done = 0; fd >= 0 && done < n;) {
                const ssize_t w = ::write(fd, buf.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    const std::string why = std::strerror(errno);
                    ::close(fd);
                    return finish(why);
                }
                done += w;
            }
        }
        if (fd >= 0 && ::close(fd) != 0) return finish(std::strerror(errno));
    }
    return finish({});
}

// The folder to install from: the archive's single top folder, or the
// unpack folder itself when the archive holds anything beside it.
fs::path source_of(const fs::path& unpacked) {
    std::error_code ec;
    fs::directory_iterator it(unpacked, ec), end;
    if (ec || it == end) return unpacked;
    const fs::path first = it->path();
    if (!it->is_directory(ec) || ec) return unpacked;
    it.increment(ec);
    return !ec && it == end ? first : unpacked;
}

void install(const Starter& row) {
    const fs::path root = library_dir();
    std::error_code ec;
    fs::create_directories(downloads_dir(), ec);
    if (ec) return set_download_state(row, failed(ec.message()));
    const fs::path target = target_of(row);
    if (std::string why = fetch(row, target); !why.empty()) return set_download_state(row, failed(why));
    const fs::path home = root / row.name;
    if (row.archive) {
        set_download_state(row, of_kind(Dl::Kind::Unpacking));
        const fs::path unpack = downloads_dir() / (row.name + ".unpack");
        remove_all_quietly(unpack);
        if (std::string why = unpack_zip(target, unpack); !why.empty()) return set_download_state(row, failed(why));
        // An earlier install steps aside until the new one is in place.
        const fs::path old = downloads_dir() / (row.name + ".old");
        remove_all_quietly(old);
        fs::rename(home, old, ec);
        const bool had_old = !ec;
        fs::rename(source_of(unpack), home, ec);
        if (ec) {
            const std::string why = ec.message();
            if (had_old) fs::rename(old, home, ec);
            remove_all_quietly(unpack);
            return set_download_state(row, failed(why));
        }
        remove_all_quietly(old);
        remove_all_quietly(unpack);
        fs::remove(target, ec);
    } else {
        if (!whole_soundfont(target))
            return set_download_state(row, failed("the downloaded file is not a whole SoundFont"));
        fs::create_directories(home, ec);
        fs::rename(target, home / row.file, ec);
        if (ec) return set_download_state(row, failed(ec.message()));
    }
    rescan();
    set_download_state(row, of_kind(Dl::Kind::Done));
}

}  // namespace

std::unordered_map<std::string, Dl> downloads() {
    std::lock_guard l(states_lock);
    return states;
}

Dl download_state(const std::string& name) {
    std::lock_guard l(states_lock);
    const auto it = states.find(name);
    return it == states.end() ? Dl{} : it->second;
}

void set_download_state(const Starter& row, Dl state) {
    std::lock_guard l(states_lock);
    states[row.name] = std::move(state);
}

fs::path open_path(const Starter& row) { return library_dir() / row.name / row.file; }

bool installed(const Starter& row) {
    std::error_code ec;
    return fs::exists(row.archive ? library_dir() / row.name : open_path(row), ec);
}

std::string unpack_zip(const fs::path& archive, const fs::path& into) {
    if (std::string why = pass(archive, nullptr); !why.empty()) return why;
    std::error_code ec;
    fs::create_directories(into, ec);
    if (ec) return ec.message();
    std::string why = pass(archive, &into);
    if (!why.empty()) remove_all_quietly(into);
    return why;
}

void download_thread(const Starter& row) { install(row); }

void start_download(const Starter& row) {
    Dl d = of_kind(Dl::Kind::Downloading);
    d.total = std::uint64_t(row.size_mb) * kMiB;
    set_download_state(row, d);
    try {
        std::thread([row] { download_thread(row); }).detach();
    } catch (const std::system_error& e) {
        set_download_state(row, failed(e.what()));
    }
}

void remove_starter(const Starter& row) {
    const fs::path root = library_dir();
    remove_all_quietly(root / row.name);
    std::error_code ec;
    fs::remove(downloads_dir() / (row.name + ".zip"), ec);
    remove_all_quietly(downloads_dir() / (row.name + ".unpack"));
    remove_all_quietly(downloads_dir() / (row.name + ".old"));
    if (!row.archive) fs::remove(downloads_dir() / row.file, ec);
    set_download_state(row, Dl{});
    rescan();
}

}  // namespace tutora_ui
