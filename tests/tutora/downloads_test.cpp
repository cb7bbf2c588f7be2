/*
 * Installs instruments from a local file server into a throwaway home folder and checks the files
 * on disk, the state shown for the row and the library list. start_download works in the
 * background, so its callers poll download_state until Done or Failed, while download_thread does
 * the same work on the calling thread and has ended when it returns. A row's name ties these
 * together: it names the install folder and is the key for the state and for the rule of one
 * install at a time. Home comes before the server in a test, as it decides where the library
 * folder lies.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file_server.hpp"
#include "files.hpp"
#include "home.hpp"
#include "soundfont/sf2_build.hpp"
#include "tutora/downloads.hpp"
#include "tutora/library.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::FileServer;
using tutora_test::Home;
using tutora_ui::Dl;
using tutora_ui::Starter;

// One archive entry. For a Symlink, content is the link's target; for a Dir it goes unused.
struct Item {
    std::string name;
    std::string content;
    enum Kind { File, Dir, Symlink } kind = File;
};

// A zip archive of the items, its data stored as it is.
std::string zip(const std::vector<Item>& items, const fs::path& scratch) {
    // The name is fixed, so calls that share a scratch folder must come one after another; the
    // file is removed again before the bytes are returned.
    const fs::path p = scratch / "made.zip";
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Stored data stays readable in the archive's bytes, which lets a test find a word of the
    // content there and spoil it.
    archive_write_set_options(a, "zip:compression=store");
    EXPECT_EQ(archive_write_open_filename(a, p.c_str()), ARCHIVE_OK);
    for (const Item& it : items) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, it.name.c_str());
        if (it.kind == Item::Dir) {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
        } else if (it.kind == Item::Symlink) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, it.content.c_str());
            archive_entry_set_perm(e, 0777);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The size goes into the entry before its header is written, and the data written
            // afterwards has exactly this length.
            archive_entry_set_size(e, static_cast<la_int64_t>(it.content.size()));
        }
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (it.kind == Item::File) archive_write_data(a, it.content.data(), it.content.size());
        archive_entry_free(e);
    }
    // Closing writes the zip's central directory, so the file is complete for read_file below only
    // after this.
    archive_write_close(a);
    archive_write_free(a);
    std::string bytes = tf::read_file(p);
    fs::remove(p);
    return bytes;
}

// Polls every 10 ms for up to 3000 rounds, about 30 seconds. On a timeout it returns the state as
// it stands, so the caller's check of the kind fails instead of the test hanging.
Dl wait_done(const std::string& name) {
    for (int i = 0; i < 3000; ++i) {
        const Dl d = tutora_ui::download_state(name);
        if (d.kind == Dl::Kind::Done || d.kind == Dl::Kind::Failed) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return tutora_ui::download_state(name);
}

Starter row(const std::string& name, const std::string& url, const std::string& file, bool archive) {
    // The 1 is the expected size in MiB, which download_state reports as a total of 1048576 bytes
    // until more than that has arrived.
    return Starter{name, "test instrument", "CC0, the tests", url, file, 1, archive};
}

bool library_has(const fs::path& p) {
    // The list is held in a local so that it lives through the loop, even if a rescan replaces the
    // cached one meanwhile.
    const auto entries = tutora_ui::library();
    for (const auto& e : *entries)
        if (e.path == p) return true;
    return false;
}

TEST(TutoraDownloads, TheTableHasItsNineRows) {
    // An ASSERT, because the rows are read by index below and a shorter table would be read past
    // its end.
    ASSERT_EQ(tutora_ui::kStarterCount, 9u);
    EXPECT_EQ(tutora_ui::STARTERS[6].name, "Swagbass");
    EXPECT_EQ(tutora_ui::STARTERS[6].size_mb, 140u);
    EXPECT_EQ(tutora_ui::STARTERS[6].licence, "CC0, Karoryfer Samples");
    EXPECT_TRUE(tutora_ui::STARTERS[1].url.ends_with("/sfzinstruments/SalamanderGrandPiano/zip/refs/heads/master"));
    EXPECT_EQ(tutora_ui::STARTERS[2].file, "");
    EXPECT_FALSE(tutora_ui::STARTERS[8].archive);
    for (const Starter& s : tutora_ui::STARTERS) EXPECT_TRUE(s.url.starts_with("https://")) << s.name;
}

// Takes one row through its whole life: not installed, installed from an archive with a single top
// folder, replaced by an archive of another shape, then removed.
TEST(TutoraDownloads, AnArchiveInstallsItsTopFolderAndLeavesNothingBehind) {
    Home h;
    FileServer server;
    server.put("/strings.zip", {200, zip({{"strings-master/", "", Item::Dir},
                                          {"strings-master/Strings.sfz", "<region> sample=Samples/a.wav\n"},
                                          {"strings-master/Samples/a.wav", "RIFF"}},
                                         h.dir.path)});
    const Starter r = row("Test Strings", server.url("/strings.zip"), "Strings.sfz", true);
    EXPECT_FALSE(tutora_ui::installed(r));
    // A row that was never started has the default state, so callers need no special case for an
    // unknown name.
    EXPECT_EQ(tutora_ui::download_state(r.name), Dl{});
    // Without this call the first scan would come after the install, and the library check further
    // down would pass even if the install had left an old list in the cache.
    tutora_ui::library();  // cached before the install
    tutora_ui::start_download(r);
    const Dl started = tutora_ui::download_state(r.name);
    // The install runs on its own thread and may have got anywhere by now, even to its end, so
    // three states are accepted here. Idle is not: the start must show at once.
    EXPECT_TRUE(started.kind == Dl::Kind::Downloading || started.kind == Dl::Kind::Unpacking ||
                started.kind == Dl::Kind::Done);
    if (started.kind == Dl::Kind::Downloading) { EXPECT_EQ(started.total, 1048576u); }
    const Dl d = wait_done(r.name);
    ASSERT_EQ(d.kind, Dl::Kind::Done) << d.message;
    const fs::path home = h.root() / "Test Strings";
    // The top folder strings-master is dropped, so its Strings.sfz lies directly in the folder
    // named after the row and the relative sample path still fits.
    EXPECT_EQ(tf::read_file(home / "Strings.sfz"), "<region> sample=Samples/a.wav\n");
    EXPECT_EQ(tf::read_file(home / "Samples" / "a.wav"), "RIFF");
    EXPECT_TRUE(tutora_ui::installed(r));
    EXPECT_EQ(tutora_ui::open_path(r), home / "Strings.sfz");
    // Neither the downloaded archive nor the folder it was unpacked in may remain, but the
    // .downloads folder itself may.
    EXPECT_TRUE(fs::is_empty(h.root() / ".downloads"));
    EXPECT_TRUE(library_has(home / "Strings.sfz"));  // the library was scanned again

    // Items beside the top folder: the archive is installed as it stands.
    server.put("/strings.zip", {200, zip({{"strings-master/Strings.sfz", "new"}, {"readme.txt", "hello"}}, h.dir.path)});
    // The same row is started while its first install is still in place, so this one has to
    // replace it.
    tutora_ui::start_download(r);
    ASSERT_EQ(wait_done(r.name).kind, Dl::Kind::Done);
    EXPECT_EQ(tf::read_file(home / "strings-master" / "Strings.sfz"), "new");
    EXPECT_EQ(tf::read_file(home / "readme.txt"), "hello");
    EXPECT_FALSE(fs::exists(home / "Samples"));  // the old install is gone whole

    // Removing a row clears its state as well as its files: Done goes back to Idle.
    tutora_ui::remove_starter(r);
    EXPECT_FALSE(fs::exists(home));
    EXPECT_FALSE(tutora_ui::installed(r));
    EXPECT_EQ(tutora_ui::download_state(r.name).kind, Dl::Kind::Idle);
    EXPECT_FALSE(library_has(home / "strings-master" / "Strings.sfz"));
}

// Tells two kinds of incomplete file apart: one whose transfer succeeds, so that only a look at
// the content reveals the cut, and one where curl itself reports the break.
TEST(TutoraDownloads, ASoundFontIsInstalledOnlyWhenWhole) {
    Home h;
    FileServer server;
    const auto bytes = sf2test::minimal();
    const std::string whole(bytes.begin(), bytes.end());
    server.put("/gm.sf2", {200, whole});
    server.put("/cut.sf2", {200, whole.substr(0, whole.size() / 2)});              // the server says that is all
    server.put("/short.sf2", {200, whole.substr(0, whole.size() / 2), whole.size()});  // the transfer breaks off

    const Starter gm = row("GM", server.url("/gm.sf2"), "GM.sf2", false);
    tutora_ui::start_download(gm);
    const Dl d = wait_done(gm.name);
    ASSERT_EQ(d.kind, Dl::Kind::Done) << d.message;
    EXPECT_EQ(tf::read_file(h.root() / "GM" / "GM.sf2"), whole);
    EXPECT_TRUE(tutora_ui::installed(gm));
    EXPECT_FALSE(fs::exists(h.root() / ".downloads" / "GM.sf2"));

    const Starter cut = row("Cut", server.url("/cut.sf2"), "Cut.sf2", false);
    tutora_ui::start_download(cut);
    const Dl c = wait_done(cut.name);
    // The whole state is compared, so a failure must also reset both byte counts to zero.
    EXPECT_EQ(c, (Dl{Dl::Kind::Failed, 0, 0, "the downloaded file is not a whole SoundFont"}));
    EXPECT_FALSE(tutora_ui::installed(cut));
    EXPECT_FALSE(fs::exists(h.root() / "Cut"));

    const Starter brk = row("Short", server.url("/short.sf2"), "Short.sf2", false);
    tutora_ui::start_download(brk);
    const Dl s = wait_done(brk.name);
    ASSERT_EQ(s.kind, Dl::Kind::Failed);
    // Exit code 18 is curl's partial file error: fewer bytes came than the server had announced.
    EXPECT_NE(s.message.find("curl: (18)"), std::string::npos) << s.message;  // curl's own line
    EXPECT_FALSE(fs::exists(h.root() / "Short"));
    // A failed download leaves no partial file behind.
    EXPECT_FALSE(fs::exists(h.root() / ".downloads" / "Short.sf2"));
    EXPECT_FALSE(fs::exists(h.root() / ".downloads" / "Cut.sf2"));
    // Removing a row that has no install folder must be harmless and must not create one.
    tutora_ui::remove_starter(brk);
    EXPECT_FALSE(fs::exists(h.root() / "Short"));
}

TEST(TutoraDownloads, ProgressFollowsTheGrowingFileBeyondTheExpectedSize) {
    Home h;
    FileServer server;
    const auto bytes = sf2test::minimal();
    std::string body(bytes.begin(), bytes.end());
    // A SoundFont of 3 MiB (padding in a chunk of its own), twice what the row expects.
    const std::size_t pad = 3 * 1048576 - body.size() - 8;
    // A chunk is a four-letter id, four bytes of length and the data. The pad leaves room for
    // those 8 header bytes, so body and chunk together make exactly 3 MiB.
    std::string chunk = "zzzz" + std::string(4, '\0') + std::string(pad, '\0');
    // RIFF lengths are little-endian, so the lowest byte goes first.
    for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<char>((pad >> (8 * i)) & 0xFF);
    body += chunk;
    // The length at offset 4 counts everything after the first 8 bytes, here 3145728 - 8 =
    // 3145720. Left at its old value it would not cover the added chunk.
    const std::uint32_t riff = static_cast<std::uint32_t>(body.size() - 8);
    for (int i = 0; i < 4; ++i) body[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    FileServer::File f{200, body, 0, 512 * 1024, 120};
    server.put("/big.sf2", f);
    Starter r = row("Big", server.url("/big.sf2"), "Big.sf2", false);
    r.size_mb = 1;
    tutora_ui::start_download(r);
    std::vector<Dl> seen;
    for (int i = 0; i < 3000; ++i) {
        const Dl d = tutora_ui::download_state(r.name);
        if (d.kind == Dl::Kind::Done || d.kind == Dl::Kind::Failed) {
            ASSERT_EQ(d.kind, Dl::Kind::Done) << d.message;
            break;
        }
        // Only changes are kept, so the count checked below is of differing states and not of
        // polls.
        if (seen.empty() || !(seen.back() == d)) seen.push_back(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(seen.size(), 3u);
    std::uint64_t last = 0;
    bool beyond = false;
    for (const Dl& d : seen) {
        // A plain SoundFont has no Unpacking stage, so every state seen before the end must be
        // Downloading.
        ASSERT_EQ(d.kind, Dl::Kind::Downloading);
        EXPECT_GE(d.received, last);
        last = d.received;
        // The total grows with the file once the estimate is passed: 524288 bytes received give a
        // total of 1048576, and 1572864 received give 1572864. Received therefore never exceeds
        // the total.
        EXPECT_EQ(d.total, std::max<std::uint64_t>(1048576, d.received));
        // At least one state past 1 MiB must have been seen, or the growing total would not have
        // been tested at all.
        beyond = beyond || d.received > 1048576;
    }
    EXPECT_TRUE(beyond);  // the bar is full and shows the real size
    EXPECT_EQ(fs::file_size(h.root() / "Big" / "Big.sf2"), body.size());
}

TEST(TutoraDownloads, BadArchivesAndFailedTransfersAreRefusedAndTheOldInstallStays) {
    Home h;
    FileServer server;
    // This path lies outside the test's home folder, so the process id keeps test runs going on at
    // the same time apart.
    const fs::path outside_abs = fs::temp_directory_path() / ("tdl_tutora_abs_" + std::to_string(::getpid()));
    std::string damaged = zip({{"top/", "", Item::Dir}, {"top/a.sfz", "SOME SAMPLE TEXT TO SPOIL"}}, h.dir.path);
    damaged[damaged.find("SPOIL")] = 'X';  // the stored data no longer matches its sum
    struct Case {
        const char* what;
        FileServer::File served;
        const char* message;  // part of the message
    };
    const std::vector<Case> cases{
        {"a path up and out",
         {200, zip({{"top/", "", Item::Dir}, {"top/ok.sfz", "x"}, {"../escape.txt", "bad"}}, h.dir.path)},
         "could not unpack the archive: the entry \"../escape.txt\" lies outside its folder"},
        {"a path up through a folder",
         {200, zip({{"top/../../escape.txt", "bad"}}, h.dir.path)},
         "could not unpack the archive: the entry \"top/../../escape.txt\" lies outside its folder"},
        {"an absolute path",
         {200, zip({{outside_abs.string(), "bad"}}, h.dir.path)},
         "lies outside its folder"},
        {"a link",
         {200, zip({{"top/", "", Item::Dir}, {"top/a.sfz", "x"}, {"top/link", "/etc/passwd", Item::Symlink}},
                   h.dir.path)},
         "could not unpack the archive: the entry \"top/link\" is a link"},
        {"damaged data", {200, damaged}, "could not unpack the archive: "},
        {"not an archive", {200, "hello, this is no zip"}, "could not unpack the archive: "},
        {"refused by the server", {404, "gone"}, "404"},
        {"cut short", {200, "PK", 100000}, "curl: (18)"},
    };
    const fs::path home = h.root() / "Test Piano";
    for (const Case& c : cases) {
        // Written afresh for each case, so that every failure meets an old install it could
        // damage.
        tf::write_text(home / "keep.sfz", "the old install");
        server.put("/piano.zip", c.served);
        const Starter r = row("Test Piano", server.url("/piano.zip"), "keep.sfz", true);
        // All cases share one row name, so each start also needs the failed install before it to
        // have let go of the row.
        ASSERT_TRUE(tutora_ui::start_download(r)) << c.what;
        const Dl d = wait_done(r.name);
        EXPECT_EQ(d.kind, Dl::Kind::Failed) << c.what;
        EXPECT_NE(d.message.find(c.message), std::string::npos) << c.what << ": " << d.message;
        EXPECT_EQ(tf::read_file(home / "keep.sfz"), "the old install") << c.what;
        // Exactly one entry means that nothing from the refused archive was put beside the old
        // file.
        EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1) << c.what;
        EXPECT_FALSE(fs::exists(h.root() / ".downloads" / "Test Piano.unpack")) << c.what;
        // Here "../escape.txt" would land if it were unpacked straight into the instrument's
        // folder.
        EXPECT_FALSE(fs::exists(h.root() / "escape.txt")) << c.what;
        // Seen from .downloads/Test Piano.unpack, both escaping names lead here:
        // "top/../../escape.txt" goes into top, then up twice.
        EXPECT_FALSE(fs::exists(h.root() / ".downloads" / "escape.txt")) << c.what;
        EXPECT_FALSE(fs::exists(outside_abs)) << c.what;
    }
    // Lies outside Home's folder, which would not clean it up; removing a missing file is no
    // error.
    fs::remove(outside_abs);
}

// A row whose install has ended, in failure or success, can be started again
// at once: the install lets go of the row as it shows its last state, so a
// start that sees the end is never refused as if the install still ran.
TEST(TutoraDownloads, AnEndedInstallCanBeStartedAgainAtOnce) {
    Home h;
    FileServer server;
    server.put("/gone.zip", {404, "gone"});
    const Starter r = row("Again", server.url("/gone.zip"), "again.sfz", true);
    // The gap between showing the end and letting go of the row would be short, so many rounds are
    // needed to hit it. From the second round on, each start follows a failure directly.
    for (int round = 0; round < 60; ++round) {
        ASSERT_TRUE(tutora_ui::start_download(r)) << "round " << round << " was refused";
        Dl d;
        // Polled without a pause, so that the start below follows the end as
        // closely as a person's click can.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < until;) {
            d = tutora_ui::download_state(r.name);
            if (d.kind == Dl::Kind::Done || d.kind == Dl::Kind::Failed) break;
        }
        // After 30 seconds without an end, d holds an unfinished state and the test stops here.
        ASSERT_EQ(d.kind, Dl::Kind::Failed) << "round " << round;
        EXPECT_NE(d.message.find("404"), std::string::npos) << d.message;
    }
}

// Downloads and archives are capped: an endless or oversized download is
// stopped and leaves no partial file, and an archive that would unpack to
// far more than its size is refused, from its own header and as it unpacks.
TEST(TutoraDownloads, DownloadsAndUnpackedArchivesAreCapped) {
    Home h;
    FileServer server;
    const std::string block(64 * 1024, 'z');
    server.put("/endless.sf2", {200, block, 0, 0, 0, true, 1u << 20});          // no length, no end
    server.put("/declared.sf2", {200, block, 1u << 30, 0, 0, false, 1u << 14});  // a length over the cap
    for (const char* path : {"/endless.sf2", "/declared.sf2"}) {
        SCOPED_TRACE(path);
        Starter r = row("Endless", server.url(path), "Endless.sf2", false);
        // The row's own cap, 1 MiB, which is the figure the message must name.
        r.max_bytes = 1u << 20;
        // True means that the install ran, not that it succeeded: the state read next is Failed.
        // No waiting is needed, as the work was done on this thread.
        ASSERT_TRUE(tutora_ui::download_thread(r));
        const Dl d = tutora_ui::download_state(r.name);
        EXPECT_EQ(d.kind, Dl::Kind::Failed);
        EXPECT_NE(d.message.find("the download is larger than 1 MiB"), std::string::npos) << d.message;
        EXPECT_FALSE(fs::exists(h.root() / "Endless"));
        // The folder may be missing or empty. The exists check must come first, because a
        // directory_iterator on a missing folder throws.
        EXPECT_TRUE(!fs::exists(h.root() / ".downloads") ||
                    fs::directory_iterator(h.root() / ".downloads") == fs::directory_iterator())
            << "a partial download stayed";
    }

    // 4 MiB of one letter stored in a small archive (deflated), and the same
    // stored whole: the cap is judged on what the entries say and on the data.
    const fs::path scratch = h.dir.path;
    // With sized false the entry carries no length, so the excess can be noticed only while the
    // data is being unpacked. Each call overwrites bomb.zip.
    auto deflated = [&](const std::string& content, bool sized) {
        const fs::path p = scratch / "bomb.zip";
        struct archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_set_options(a, "zip:compression=deflate");
        EXPECT_EQ(archive_write_open_filename(a, p.c_str()), ARCHIVE_OK);
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, "top/big.wav");
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        if (sized) archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
        archive_write_close(a);
        archive_write_free(a);
        return p;
    };
    const std::string big(4u << 20, 'a');
    for (bool sized : {true, false}) {
        SCOPED_TRACE(sized ? "size in the header" : "no size in the header");
        const fs::path bomb = deflated(big, sized);
        // Makes sure the data really was deflated: 4 MiB in under 64 KiB is a ratio of more than
        // 64 to 1.
        ASSERT_LT(fs::file_size(bomb), 64u * 1024);
        const fs::path into = scratch / "unpacked";
        const std::string why = tutora_ui::unpack_zip(bomb, into, 1u << 20);
        EXPECT_EQ(why, "could not unpack the archive: it would unpack to more than 1 MiB, far more than its size allows");
        // The target folder must be gone too, even when the cap was hit with part of the data
        // already unpacked.
        EXPECT_FALSE(fs::exists(into));
        // Within its cap it unpacks whole.
        EXPECT_EQ(tutora_ui::unpack_zip(bomb, into, 8u << 20), "");
        EXPECT_EQ(fs::file_size(into / "top" / "big.wav"), big.size());
        // Cleared so that the next round's check for a missing folder means something.
        fs::remove_all(into);
    }
    // A 1 MiB archive may unpack to 16 MiB + 64 MiB = 80 MiB, so small archives get generous room.
    EXPECT_EQ(tutora_ui::unpack_cap(1u << 20), (16u << 20) + (64u << 20));
    // For 1 TiB the result stops at 16 GiB. That is 2 to the power 34, hence the 64-bit type
    // before the shift.
    EXPECT_EQ(tutora_ui::unpack_cap(std::uint64_t{1} << 40), std::uint64_t{16} << 30);
}

// One install per instrument at a time: a second start while the first is
// under way is refused, and the first ends with every file in place.
TEST(TutoraDownloads, OneInstallPerInstrumentAtATime) {
    Home h;
    FileServer server;
    std::vector<Item> items{{"kit-master/", "", Item::Dir}};
    for (int i = 0; i < 20; ++i) items.push_back({"kit-master/s" + std::to_string(i) + ".wav", std::string(20000, 'w')});
    items.push_back({"kit-master/Kit.sfz", "<region> sample=s0.wav"});
    const std::string body = zip(items, h.dir.path);
    // Slow enough that the second start comes while the first downloads.
    server.put("/kit.zip", {200, body, 0, body.size() / 8 + 1, 60});
    const Starter r = row("Kit", server.url("/kit.zip"), "Kit.sfz", true);
    ASSERT_TRUE(tutora_ui::start_download(r));
    // Both ways of starting obey the same rule, and a refusal returns at once without disturbing
    // the install under way.
    EXPECT_FALSE(tutora_ui::start_download(r)) << "a second install of the same instrument started";
    EXPECT_FALSE(tutora_ui::download_thread(r)) << "a second install of the same instrument ran";
    // Another instrument is not held up.
    const Starter other = row("Other", server.url("/kit.zip"), "Kit.sfz", true);
    EXPECT_TRUE(tutora_ui::download_thread(other));
    const Dl d = wait_done(r.name);
    ASSERT_EQ(d.kind, Dl::Kind::Done) << d.message;
    // Full sizes show that the refused starts neither cut short nor removed anything of the first
    // install.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fs::file_size(h.root() / "Kit" / ("s" + std::to_string(i) + ".wav")), 20000u) << i;
    EXPECT_EQ(tutora_ui::download_state(other.name).kind, Dl::Kind::Done);
    // Once it is over, the instrument may be installed again.
    EXPECT_TRUE(tutora_ui::download_thread(r));
    EXPECT_EQ(tutora_ui::download_state(r.name).kind, Dl::Kind::Done);
}

}  // namespace
