// Reading outside files whole, and saving documents so that readers only
// ever find the old text or the new one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/file.hpp"

namespace fs = std::filesystem;

namespace {

class JsonFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tdl_files_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string get(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    static unsigned mode(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
    fs::path dir_;
};

// Only regular files are read, and only up to the cap: a named pipe would
// block for ever and /dev/zero would never end.
TEST_F(JsonFiles, ReadsRegularFilesOnlyUpToTheCap) {
    put(at("song.tdl"), "{\"x\":1}");
    fs::create_symlink(at("song.tdl"), at("link.tdl"));
    fs::create_directories(at("folder"));
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", at("zero"));

    struct Case {
        std::string path;
        std::size_t cap;
        bool ok;
        std::string result;  // the text read, or the error
    };
    const Case cases[] = {
        {at("song.tdl"), 1024, true, "{\"x\":1}"},
        {at("link.tdl"), 1024, true, "{\"x\":1}"},
        {at("song.tdl"), 7, true, "{\"x\":1}"},
        {at("song.tdl"), 6, false, "File too large"},
        {at("missing"), 1024, false, "No such file or directory"},
        {at("folder"), 1024, false, "Is a directory"},
        {at("pipe"), 1024, false, "Not a regular file"},
        {at("zero"), 1024, false, "Not a regular file"},
        {"/dev/zero", json::project_file_cap, false, "Not a regular file"},
    };
    for (const auto& c : cases) {
        const json::FileText f = json::read_file(c.path, c.cap);
        EXPECT_EQ(f.ok, c.ok) << c.path;
        EXPECT_EQ(c.ok ? f.text : f.error, c.result) << c.path;
        if (!c.ok) { EXPECT_TRUE(f.text.empty()); }
    }
}

// A save through a symbolic link replaces the file it points to and keeps
// the link; a link to nothing yet gets its file.
TEST_F(JsonFiles, SaveFollowsLinks) {
    fs::create_directories(at("real"));
    put(at("real/song.tdl"), "old");
    fs::create_symlink("real/song.tdl", at("song.tdl"));
    const json::Saved s = json::save_file(at("song.tdl"), "new");
    ASSERT_EQ(s.error, "");
    EXPECT_TRUE(fs::is_symlink(at("song.tdl")));
    EXPECT_EQ(get(at("real/song.tdl")), "new");

    fs::create_symlink("real/later.tdl", at("later.tdl"));
    ASSERT_EQ(json::save_file(at("later.tdl"), "made").error, "");
    EXPECT_TRUE(fs::is_symlink(at("later.tdl")));
    EXPECT_EQ(get(at("real/later.tdl")), "made");

    fs::create_symlink("loop_b", at("loop_a"));
    fs::create_symlink("loop_a", at("loop_b"));
    EXPECT_EQ(json::save_file(at("loop_a"), "x").error, "Too many levels of symbolic links");
}

// The replaced file keeps its permissions; a new file gets the usual ones.
TEST_F(JsonFiles, SaveKeepsPermissions) {
    put(at("private.tdl"), "old");
    fs::permissions(at("private.tdl"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(json::save_file(at("private.tdl"), "new").error, "");
    EXPECT_EQ(mode(at("private.tdl")), 0600u);
    EXPECT_EQ(get(at("private.tdl")), "new");

    const mode_t mask = ::umask(022);
    ASSERT_EQ(json::save_file(at("fresh.tdl"), "x").error, "");
    ::umask(mask);
    EXPECT_EQ(mode(at("fresh.tdl")), 0644u);
}

// The temporary file is a new file of its own: a link waiting under the old
// fixed name is not written through, and nothing is left behind.
TEST_F(JsonFiles, SaveNeverWritesThroughALeftoverTemporaryName) {
    put(at("victim"), "keep me");
    fs::create_symlink(at("victim"), at("song.tdl.tmp"));
    ASSERT_EQ(json::save_file(at("song.tdl"), "song").error, "");
    EXPECT_EQ(get(at("victim")), "keep me");
    EXPECT_EQ(get(at("song.tdl")), "song");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"song.tdl", "song.tdl.tmp", "victim"}));

    // A name near the longest a folder takes still saves.
    const std::string longest(250, 'n');
    ASSERT_EQ(json::save_file(at(longest), "long").error, "");
    EXPECT_EQ(get(at(longest)), "long");
    EXPECT_FALSE(json::is_temporary_name(longest));
    EXPECT_TRUE(json::is_temporary_name(".song.tdl.k3j9x0qa.tmp"));

    fs::create_directories(at("folder.tdl"));
    EXPECT_FALSE(json::save_file(at("folder.tdl"), "x").error.empty());
    EXPECT_TRUE(fs::is_directory(at("folder.tdl")));
}

// Saves racing on one path end with one of them whole, and a reader in
// between only ever finds a whole text.
TEST_F(JsonFiles, ConcurrentSavesLeaveOneWholeFile) {
    const std::string path = at("song.tdl");
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(std::string(20000 + 7919 * i, static_cast<char>('a' + i)));
    ASSERT_EQ(json::save_file(path, texts[0]).error, "");
    auto whole = [&](const std::string& t) {
        for (const auto& x : texts)
            if (t == x) return true;
        return false;
    };
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const json::FileText f = json::read_file(path, 1 << 20);
            if (!f.ok || !whole(f.text)) ++torn;
        }
    });
    for (int round = 0; round < 40; ++round) {
        std::vector<std::thread> writers;
        for (const auto& t : texts)
            writers.emplace_back([&, t] { EXPECT_EQ(json::save_file(path, t).error, ""); });
        for (auto& w : writers) w.join();
        ASSERT_TRUE(whole(get(path))) << "round " << round;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A writable file in a folder that is not writable is never rewritten where
// it stands (a save cut short would break the only copy): the save is
// refused with a sentence naming the folder, and the file keeps its text.
// Run as an ordinary user (root may write anywhere).
TEST_F(JsonFiles, ReadOnlyFolderRefusesTheSaveAndKeepsTheFile) {
    fs::permissions(dir_, fs::perms::all);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        const std::string folder = at("locked_" + std::to_string(::getpid()));
        if (::mkdir(folder.c_str(), 0755) != 0) ::_exit(11);
        const std::string file = folder + "/song.tdl";
        put(file, "old text, longer than the new one");
        ::chmod(file.c_str(), 0640);
        ::chmod(folder.c_str(), 0555);
        const json::Saved s = json::save_file(file, "new");
        int code = 0;
        if (s.error != "The folder " + folder +
                           " cannot be written to, so the file cannot be replaced safely; save it in another folder")
            code = 12;
        else if (get(file) != "old text, longer than the new one") code = 14;
        else if (mode(file) != 0640) code = 15;
        ::chmod(folder.c_str(), 0755);
        fs::remove_all(folder);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Temporary files that saves cut short left behind are removed at the next
// save: only this document's, only stale ones, never anything else.
TEST_F(JsonFiles, StaleTemporariesOfTheDocumentGoAtTheNextSave) {
    put(at("song.tdl"), "old");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    struct Entry {
        std::string name;
        bool stale;   // backdated
        bool stays;
    } entries[] = {
        {".song.tdl.abc123xy.tmp", true, false},
        {".song.tdl.0000zzzz.tmp", true, false},
        {".song.tdl.abc123xy.tmp.keep", true, true},   // not our name
        {".song.tdl.ABC123XY.tmp", true, true},        // not our letters
        {".song.tdl.abc12.tmp", true, true},           // too short
        {".other.tdl.abc123xy.tmp", true, true},       // another document
        {"song.tdl.abc123xy.tmp", true, true},         // not hidden
        {".song.tdl.fresh000.tmp", false, true},       // may be a save just begun
    };
    for (const auto& e : entries) {
        put(at(e.name), std::string(1000, 'x'));
        if (e.stale) fs::last_write_time(at(e.name), old_time);
    }
    // A link of our form is not followed or removed, nor is its target.
    put(at("precious"), "keep me");
    fs::create_symlink(at("precious"), at(".song.tdl.link0000.tmp"));
    // A save under way holds its file locked.
    put(at(".song.tdl.busy0000.tmp"), "in progress");
    fs::last_write_time(at(".song.tdl.busy0000.tmp"), old_time);
    const int busy = ::open(at(".song.tdl.busy0000.tmp").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    ASSERT_EQ(json::save_file(at("song.tdl"), "new").error, "");
    EXPECT_EQ(get(at("song.tdl")), "new");
    for (const auto& e : entries) EXPECT_EQ(fs::exists(at(e.name)), e.stays) << e.name;
    EXPECT_TRUE(fs::is_symlink(at(".song.tdl.link0000.tmp")));
    EXPECT_EQ(get(at("precious")), "keep me");
    EXPECT_TRUE(fs::exists(at(".song.tdl.busy0000.tmp"))) << "a locked temporary file was removed";
    ::close(busy);

    // Once its holder is gone, the next look removes it.
    json::remove_stale_temporaries(at("song.tdl"));
    EXPECT_FALSE(fs::exists(at(".song.tdl.busy0000.tmp")));
}

// Streamed writers go through a staged file: the target changes only when
// the new file is whole, and a target that is not a regular file is refused.
TEST_F(JsonFiles, StagedFilesReplaceTheTargetOnlyWhenCommitted) {
    put(at("mix.wav"), "old mix");
    ::chmod(at("mix.wav").c_str(), 0640);
    {
        std::string error;
        auto f = json::StagedFile::begin(at("mix.wav"), error);
        ASSERT_TRUE(f) << error;
        ASSERT_EQ(::write(f->fd(), "half", 4), 4);
        EXPECT_EQ(get(at("mix.wav")), "old mix");
        // Dropped without a commit: the old file stays, no temporary file is left.
    }
    EXPECT_EQ(get(at("mix.wav")), "old mix");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    {
        std::string error;
        auto f = json::StagedFile::begin(at("mix.wav"), error);
        ASSERT_TRUE(f) << error;
        ASSERT_EQ(::write(f->fd(), "new mix", 7), 7);
        ASSERT_EQ(f->commit(), "");
    }
    EXPECT_EQ(get(at("mix.wav")), "new mix");
    EXPECT_EQ(mode(at("mix.wav")), 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    ASSERT_EQ(::mkfifo(at("pipe.wav").c_str(), 0644), 0);
    fs::create_directories(at("folder.wav"));
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {at("pipe.wav"), at("pipe.wav") + " is not a regular file (a pipe or a device), so nothing is written to it"},
        {"/dev/null", "/dev/null is not a regular file (a pipe or a device), so nothing is written to it"},
        {at("folder.wav"), at("folder.wav") + " is a folder, not a file"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(json::StagedFile::begin(c.path, error));
        EXPECT_EQ(error, c.error);
        EXPECT_NE(json::save_file(c.path, "x").error, "") << c.path;
    }
}

}  // namespace
