/*
 * Fetches instruments from a fixed list and installs each into its own folder in the library.
 * start_download or download_thread claims a row, and run_install then takes it through fetch, the
 * unpacking or SoundFont check, and a rename into place. Unfinished work stays in a .downloads
 * folder until that rename. The states map shows progress to callers and, like the busy set, is
 * guarded by states_lock. A claim has to end in finish, or the row could not be started again.
 */
#include "tutora/downloads.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "soundfont/sf2.hpp"
#include "soundfont/text.hpp"
#include "tutora/library.hpp"

// Handed to curl so that it runs with this process's environment, proxy settings included.
extern char** environ;

namespace tutora_ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveHost = "https://codeload.github.com";

}  // namespace

// A row's name is also its folder name and its key in states and busy, so it must be unique and
// valid as a file name. The archive addresses point at a branch, so their size can change over
// time; download_cap leaves room for that. An empty file name makes open_path give the folder
// itself.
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

// Not recursive: set_download_state, claim and finish take it themselves and must not be called
// with it held.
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

// Cleanup only: a missing path is no error and other failures are dropped.
void remove_all_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// Lies below the library folder, so the renames into place normally stay on one file system, where
// no data needs copying.
fs::path downloads_dir() { return library_dir() / ".downloads"; }

fs::path target_of(const Starter& row) {
    return downloads_dir() / (row.archive ? row.name + ".zip" : row.file);
}

// An unreadable file counts as 0 bytes, which fails the length check of whole_soundfont and gives
// unpack_zip its smallest cap.
std::uint64_t size_of(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The most a row's download may be: the larger of twice its expected size
// and the expected size plus 64 MiB, or the row's own cap when it has one.
std::uint64_t download_cap(const Starter& row) {
    if (row.max_bytes) return row.max_bytes;
    const std::uint64_t expected = std::uint64_t(row.size_mb) * kMiB;
    // A 20 MiB row may reach 84 MiB, a 720 MiB row 1440 MiB; the fixed addition gives small rows
    // room.
    return std::max(2 * expected, expected + 64 * kMiB);
}

// Rounds up, so one byte reads as 1 MiB.
std::string mib_text(std::uint64_t bytes) { return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB"; }

// Runs curl with its argument list (no shell), its output coming through a
// pipe into the target file so that no more than the row's cap is ever
// written; reports the growing file every 250 ms. Empty on success, else the
// message for the row; on failure the partial file is removed.
std::string fetch(const Starter& row, const fs::path& target) {
    // The close-on-exec flag keeps these descriptors out of curl and of any other program started
    // meanwhile; curl gets just the copies made as its output and error output.
    int outfd[2], errfd[2];
    if (::pipe2(outfd, O_CLOEXEC) != 0) return std::strerror(errno);
    if (::pipe2(errfd, O_CLOEXEC) != 0) {
        const std::string why = std::strerror(errno);
        ::close(outfd[0]);
        ::close(outfd[1]);
        return why;
    }
    // O_NOFOLLOW makes the open fail when the target is a symbolic link, so the download can't be
    // written to wherever it points.
    const int file = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        const std::string why = std::strerror(errno);
        for (int fd : {outfd[0], outfd[1], errfd[0], errfd[1]}) ::close(fd);
        return why;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outfd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errfd[1], 2);
    // --fail turns an HTTP error into a failed exit instead of saving the error page as the file.
    // The protocol options hold redirects to http and https as well. --max-filesize lets curl stop
    // early when the size is known, and the loop below counts the bytes itself.
    std::vector<std::string> args{"/usr/bin/curl", "-L", "--fail", "--silent", "--show-error",
                                  "--proto", "=http,https", "--proto-redir", "=http,https",
                                  "--max-filesize", std::to_string(download_cap(row)), "-o", "-", row.url};
    // The pointers lead into args, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The write ends are closed next: while this process held them open, the pipes would not reach
    // end of file and the loop below would not finish.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outfd[1]);
    ::close(errfd[1]);
    // For failures while the file is still open: closes it, removes it and passes the message
    // through.
    auto fail = [&](std::string why) {
        ::close(file);
        std::error_code ec;
        fs::remove(target, ec);
        return why;
    };
    if (spawned != 0) {
        ::close(outfd[0]);
        ::close(errfd[0]);
        return fail(std::strerror(spawned));
    }
    const std::uint64_t cap = download_cap(row);
    std::uint64_t got = 0;
    std::string err, stop;
    std::vector<char> buf(65536);
    bool out_open = true, err_open = true;
    // Set one second back so that the first pass of the loop reports at once.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // Both pipes are drained together, since curl would block on a full error pipe if its output
    // alone were read.
    while (out_open || err_open) {
        // poll skips a negative descriptor, so a pipe that has ended drops out without spinning
        // the loop.
        pollfd fds[2] = {{out_open ? outfd[0] : -1, POLLIN, 0}, {err_open ? errfd[0] : -1, POLLIN, 0}};
        const int r = ::poll(fds, 2, 250);
        if (r < 0 && errno != EINTR) {
            stop = std::strerror(errno);
            break;
        }
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(outfd[0], buf.data(), buf.size());
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                out_open = false;
            } else if (n > 0) {
                // Tested before writing, so the file on disk doesn't grow past the cap.
                if (got + std::uint64_t(n) > cap) {
                    stop = "the download is larger than " + mib_text(cap) +
                           ", far more than this instrument should be; it was stopped";
                    break;
                }
                // write may take less than it is given, so the rest is offered again.
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(file, buf.data() + done, std::size_t(n - done));
                    if (w < 0 && errno == EINTR) continue;
                    if (w < 0) {
                        stop = std::string("the download could not be written: ") + std::strerror(errno);
                        break;
                    }
                    done += w;
                }
                // The break above leaves just the write loop; this one leaves the read loop.
                if (!stop.empty()) break;
                got += std::uint64_t(n);
            }
        }
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char b[4096];
            const ssize_t n = ::read(errfd[0], b, sizeof b);
            // Error text beyond about 64 KiB is still read but thrown away, so that curl doesn't
            // stall.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) err_open = false;
            else if (n > 0 && err.size() < 65536) err.append(b, std::size_t(n));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= std::chrono::milliseconds(250)) {
            last = now;
            Dl d = of_kind(Dl::Kind::Downloading);
            d.received = got;
            // The total grows with the data when the estimate was too low: a 20 MiB row with 25
            // MiB received shows 25 of 25.
            d.total = std::max<std::uint64_t>(std::uint64_t(row.size_mb) * kMiB, got);
            set_download_state(row, d);
        }
    }
    // Without the kill, the wait below could last as long as curl goes on.
    if (!stop.empty()) ::kill(pid, SIGKILL);
    ::close(outfd[0]);
    ::close(errfd[0]);
    int status = 0;
    // Collects the exit status, without which the child would stay a zombie; a signal may
    // interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!stop.empty()) return fail(stop);
    if (::fsync(file) != 0 || ::close(file) != 0) {
        const std::string why = std::strerror(errno);
        std::error_code ec;
        fs::remove(target, ec);
        return why;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    std::error_code ec;
    fs::remove(target, ec);
    // With --silent and --show-error, curl prints just its errors, so this text can serve as the
    // message.
    const std::string text = trimmed(sftext::utf8_lossy(err));
    // 63 is curl's exit status for a file over --max-filesize.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 63)
        return "the download is larger than " + mib_text(cap) + ", far more than this instrument should be";
    return text.empty() ? "the download failed" : text;
}

// Whether the file is a whole SoundFont: its RIFF length matches the file
// and its preset list reads.
bool whole_soundfont(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::array<unsigned char, 12> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
    if (std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "sfbk", 4) != 0) return false;
    // The length is little-endian and leaves out the 8 bytes before its end, so a whole file of
    // 1000 bytes says 992. A truncated download fails here before its presets are read.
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
    // "a/./b" becomes "a/b", while "/a" and anything with ".." are refused, even "a/../b", which
    // would stay inside.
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
std::string pass(const fs::path& file, const fs::path* into, std::uint64_t cap) {
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // Frees the reader on each way out. It is local to this function and not the finish that ends
    // an install.
    const auto finish = [&](std::string why) {
        archive_read_free(a);
        return why;
    };
    if (archive_read_open_filename(a, file.c_str(), 65536) != ARCHIVE_OK)
        return finish("could not unpack the archive: " + sftext::utf8_lossy(archive_error_string(a) ? archive_error_string(a) : "unreadable"));
    struct archive_entry* e = nullptr;
    std::vector<char> buf(65536);
    // Counted from the entries' own sizes and again as their data comes.
    std::uint64_t declared = 0, unpacked = 0;
    const std::string too_big = "could not unpack the archive: it would unpack to more than " + mib_text(cap) +
                                ", far more than its size allows";
    for (;;) {
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF) break;
        // Warnings from libarchive count as failures too.
        if (r != ARCHIVE_OK) {
            const char* why = archive_error_string(a);
            return finish("could not unpack the archive: " + sftext::utf8_lossy(why ? why : "it is damaged"));
        }
        const char* name = archive_entry_pathname(e);
        const auto rel = inside_path(name);
        if (!rel) return finish("could not unpack the archive: the entry " + quoted(name) + " lies outside its folder");
        // A link could point outside the folder, and a later entry could then be written through
        // it.
        if (archive_entry_hardlink(e) || archive_entry_symlink(e) || archive_entry_filetype(e) == AE_IFLNK)
            return finish("could not unpack the archive: the entry " + quoted(name) + " is a link");
        const auto type = archive_entry_filetype(e);
        if (type != AE_IFREG && type != AE_IFDIR)
            return finish("could not unpack the archive: the entry " + quoted(name) + " is not a file or a folder");
        if (archive_entry_size_is_set(e)) {
            const la_int64_t size = archive_entry_size(e);
            // declared stays at or below the cap, so the subtraction can't wrap. With a cap of 100
            // and 70 declared, a size of 30 passes and 31 is refused.
            if (size < 0 || std::uint64_t(size) > cap - declared) return finish(too_big);
            declared += std::uint64_t(size);
        }
        // Stays -1 for folders and in the checking pass, where data is read and counted but not
        // written.
        int fd = -1;
        if (into) {
            std::error_code ec;
            const fs::path dest = *into / *rel;
            // An archive may list a file before its folder, or leave the folder out, so the parent
            // is made here.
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
            // The real bytes are counted as well, because an entry may state no size or a wrong
            // one.
            if (std::uint64_t(n) > cap - unpacked) {
                if (fd >= 0) ::close(fd);
                return finish(too_big);
            }
            unpacked += std::uint64_t(n);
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
        // A close can report a write error that came late, so its result counts too.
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
    // GitHub archives wrap everything in one folder; dropping it puts row.file directly below the
    // installed folder. A second entry at the top means there is no such wrapper.
    return !ec && it == end ? first : unpacked;
}

std::unordered_set<std::string> busy;  // rows being installed; guarded by states_lock

// Takes the row for one install, showing `first` as its state when given;
// false, and nothing changed, when another install holds it.
bool claim(const Starter& row, std::optional<Dl> first) {
    std::lock_guard l(states_lock);
    // insert reports false for a name already present. Test and claim happen under one lock, so
    // two callers can't both win the row.
    if (!busy.insert(row.name).second) return false;
    if (first) states[row.name] = std::move(*first);
    return true;
}

// Shows the install's last state and lets go of the row in one step: whoever
// sees the install end may start the row again at once.
void finish(const Starter& row, Dl last) {
    std::lock_guard l(states_lock);
    states[row.name] = std::move(last);
    busy.erase(row.name);
}

// The install itself; its last state (Done or Failed) is returned, not shown.
Dl install(const Starter& row) {
    const fs::path root = library_dir();
    std::error_code ec;
    fs::create_directories(downloads_dir(), ec);
    if (ec) return failed(ec.message());
    const fs::path target = target_of(row);
    if (std::string why = fetch(row, target); !why.empty()) return failed(why);
    const fs::path home = root / row.name;
    if (row.archive) {
        set_download_state(row, of_kind(Dl::Kind::Unpacking));
        const fs::path unpack = downloads_dir() / (row.name + ".unpack");
        // Leftovers of an interrupted install would otherwise mix with the new files.
        remove_all_quietly(unpack);
        if (std::string why = unpack_zip(target, unpack); !why.empty()) {
            fs::remove(target, ec);
            return failed(why);
        }
        // An earlier install steps aside until the new one is in place.
        const fs::path old = downloads_dir() / (row.name + ".old");
        remove_all_quietly(old);
        // Fails when nothing was installed before, and had_old then stays false so that there is
        // nothing to put back.
        fs::rename(home, old, ec);
        const bool had_old = !ec;
        fs::rename(source_of(unpack), home, ec);
        if (ec) {
            const std::string why = ec.message();
            // The earlier install returns to its place, so a failed update leaves the user with
            // what was there.
            if (had_old) fs::rename(old, home, ec);
            remove_all_quietly(unpack);
            return failed(why);
        }
        // Deleted only now that the new folder is in place.
        remove_all_quietly(old);
        // Holds an empty shell when its single folder was moved out; when it was itself renamed,
        // there is nothing left to remove.
        remove_all_quietly(unpack);
        fs::remove(target, ec);
    } else {
        if (!whole_soundfont(target)) {
            fs::remove(target, ec);
            return failed("the downloaded file is not a whole SoundFont");
        }
        fs::create_directories(home, ec);
        // The rename replaces an earlier copy in one step, so a reader finds either the old file
        // or the new one.
        fs::rename(target, home / row.file, ec);
        if (ec) return failed(ec.message());
    }
    // Runs before Done is shown, so whoever sees that state finds the library already rescanned.
    rescan();
    return of_kind(Dl::Kind::Done);
}

// Installs the claimed row and lets go of it with the last state.
void run_install(const Starter& row) {
    Dl last;
    // An exception leaving a detached thread would end the whole program, and skipping finish
    // would leave the row busy.
    try {
        last = install(row);
    } catch (const std::exception& e) {
        last = failed(std::string("the install failed: ") + e.what());
    }
    finish(row, std::move(last));
}

}  // namespace

// Returns a copy, which the caller can read without the lock.
std::unordered_map<std::string, Dl> downloads() {
    std::lock_guard l(states_lock);
    return states;
}

Dl download_state(const std::string& name) {
    std::lock_guard l(states_lock);
    const auto it = states.find(name);
    // A name without an entry gives a default Dl, the same state remove_starter sets.
    return it == states.end() ? Dl{} : it->second;
}

void set_download_state(const Starter& row, Dl state) {
    std::lock_guard l(states_lock);
    states[row.name] = std::move(state);
}

fs::path open_path(const Starter& row) { return library_dir() / row.name / row.file; }

bool installed(const Starter& row) {
    std::error_code ec;
    // For an archive the folder is enough, as it appears by rename once complete. For a single
    // file the file itself is tested, because its folder is made first. An error counts as not
    // installed.
    return fs::exists(row.archive ? library_dir() / row.name : open_path(row), ec);
}

// Sixteen times the archive plus 64 MiB, at most 16 GiB: a 10 MiB archive may unpack to 224 MiB.
// Anything above 1 GiB returns early, which also keeps the multiplication from overflowing.
std::uint64_t unpack_cap(std::uint64_t archive_bytes) {
    const std::uint64_t most = std::uint64_t{16} << 30;
    if (archive_bytes > most / 16) return most;
    return std::min(most, 16 * archive_bytes + 64 * kMiB);
}

// A cap of 0 means one worked out from the archive's size. On a failure while writing, the whole
// target folder is removed, so it should hold nothing else worth keeping.
std::string unpack_zip(const fs::path& archive, const fs::path& into, std::uint64_t cap) {
    if (cap == 0) cap = unpack_cap(size_of(archive));
    // This first pass writes nothing, so a damaged or refused archive is found before the target
    // folder is created.
    if (std::string why = pass(archive, nullptr, cap); !why.empty()) return why;
    std::error_code ec;
    fs::create_directories(into, ec);
    if (ec) return ec.message();
    std::string why = pass(archive, &into, cap);
    if (!why.empty()) remove_all_quietly(into);
    return why;
}

// Works on the caller's thread and returns when the install has ended. True means that it ran, not
// that it succeeded; the outcome is in the row's state.
bool download_thread(const Starter& row) {
    if (!claim(row, std::nullopt)) return false;
    run_install(row);
    return true;
}

bool start_download(const Starter& row) {
    // One install per instrument at a time: the one under way goes on and
    // keeps its state.
    Dl d = of_kind(Dl::Kind::Downloading);
    d.total = std::uint64_t(row.size_mb) * kMiB;
    if (!claim(row, d)) return false;
    try {
        // The thread gets its own copy of the row, so the caller's may go away.
        std::thread([row] { run_install(row); }).detach();
    } catch (const std::system_error& e) {
        // Without a thread nobody else would release the claim. The call still returns true, and
        // the failure shows in the row's state.
        finish(row, failed(e.what()));
    }
    return true;
}

// Clears the installed folder and whatever an interrupted install left in the downloads folder,
// then resets the state. The rescan comes last so that it sees the files gone.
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
