/*
 * Checks the file-facing half of the libraries against real files and known answers: path
 * handling, console and file logging, MD5, folder searches, the ROM search registry and SysEx
 * extraction. Tests that need files build them in a folder of their own, which is made before and
 * deleted after each one. Two pieces of state outlive a single test, the log sink and the ROM
 * registry, so a test that uses them sets them itself first, and the registry's starting state is
 * watched in a child process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <thread>
#include <vector>
#include <algorithm>
#include <cstdio>
#include <string>
#include <filesystem>
#include <fstream>

#include "baseLib/filesystem.hpp"
#include "baseLib/logging.hpp"
#include "baseLib/md5.hpp"
#include "synthLib/midiToSysex.hpp"
#include "synthLib/romLoader.hpp"
#include "support/file_log_check.hpp"

namespace fs = std::filesystem;
namespace bfs = baseLib::filesystem;
using Bytes = std::vector<uint8_t>;
using synthLib::MidiToSysex;

namespace emu_files_test {

// Gives each test a folder of its own. The process id and the test name form its name, so parallel
// runs do not share files, and whatever an earlier run left under the same name is deleted before
// the folder is made.
class EmuFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("emufw_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // The closing slash lets tests append relative names directly, and lets them cut this
        // prefix off found paths by its length.
        base = root.string() + "/";
    }
    void TearDown() override {
        std::error_code ec;
        // The error code overload keeps a failed deletion from throwing out of the teardown.
        fs::remove_all(root, ec);
    }
    // Missing parent folders are made on the way. The stream is a temporary, so it is closed at
    // the end of its statement and the data can be read back by the time the path is returned.
    std::string file(const std::string& rel, const Bytes& data) {
        const auto p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return p.string();
    }
    std::string file(const std::string& rel, size_t size) { return file(rel, Bytes(size, 0x55)); }

    fs::path root;
    std::string base;
};

// Sorted because a folder lists its entries in no fixed order. Duplicates are kept, so a file
// found twice makes the comparison fail.
std::vector<std::string> names(const std::vector<std::string>& paths) {
    std::vector<std::string> r;
    for (const auto& p : paths) r.push_back(bfs::getFilenameWithoutPath(p));
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace emu_files_test

using namespace emu_files_test;

TEST(EmuPaths, NamesAndExtensions) {
    EXPECT_EQ(bfs::getExtension("image.old.bin"), ".bin");
    EXPECT_EQ(bfs::stripExtension("image.old.bin"), "image.old");
    EXPECT_EQ(bfs::getExtension("noext"), "");
    EXPECT_EQ(bfs::stripExtension("noext"), "noext");
    EXPECT_EQ(bfs::getPath("/roms/a.bin"), "/roms");
    EXPECT_EQ(bfs::getFilenameWithoutPath("/roms/a.bin"), "a.bin");
    EXPECT_EQ(bfs::getFilenameWithoutPath("C:\\roms\\b.bin"), "b.bin");
    // Without a separator the whole input comes back, not an empty string.
    EXPECT_EQ(bfs::getPath("a.bin"), "a.bin");
    EXPECT_EQ(bfs::validatePath("C:\\roms"), "C:/roms/");
    // An empty path must stay empty: adding the slash here as well would turn "no path" into the
    // root folder.
    EXPECT_EQ(bfs::validatePath(""), "");
    EXPECT_EQ(bfs::validatePath("/x/"), "/x/");
    EXPECT_TRUE(bfs::hasExtension("X.BIN", ".bin"));
    EXPECT_TRUE(bfs::hasExtension("X", ""));
    EXPECT_FALSE(bfs::hasExtension("X.bin2", ".bin"));
    EXPECT_EQ(bfs::getSpecialFolderPath(static_cast<bfs::SpecialFolderType>(9)), "");
    EXPECT_EQ(bfs::getSpecialFolderPath(bfs::SpecialFolderType::UserDocuments),
              bfs::validatePath(bfs::getHomeDirectory()) + "Documents/");
    const auto data = bfs::getSpecialFolderPath(bfs::SpecialFolderType::PrivateAppData);
    EXPECT_EQ(data.back(), '/');
    EXPECT_EQ(data.front(), '/');
    // Holds when the test binary runs natively; a translated run on macOS would fail here.
    EXPECT_FALSE(baseLib::isRunningUnderRosetta());
    EXPECT_EQ(bfs::getCurrentDirectory().back(), '/');
}

// With true the path is cut in front of the bundle folder, so a library inside X.app gives the
// folder that holds X.app. With false, or outside a bundle, just the file name is dropped.
TEST(EmuPaths, ModuleFolderStripsTheOutermostBundle) {
    EXPECT_EQ(synthLib::modulePathFromFile("/Applications/X.app/Contents/Frameworks/lib.dylib", true), "/Applications/");
    EXPECT_EQ(synthLib::modulePathFromFile("/Applications/X.app/Contents/Frameworks/lib.dylib", false),
              "/Applications/X.app/Contents/Frameworks/");
    EXPECT_EQ(synthLib::modulePathFromFile("/usr/lib/tundrel/libqx.so", true), "/usr/lib/tundrel/");
    EXPECT_EQ(synthLib::modulePathFromFile("/opt/.app/lib.so", true), "/opt/.app/") << "a folder named .app is no bundle";
    EXPECT_EQ(synthLib::modulePathFromFile("", true), "");
    const auto self = synthLib::getModuleFilePath();
    EXPECT_FALSE(self.empty());
    EXPECT_TRUE(bfs::exists(self));
    EXPECT_EQ(synthLib::getModulePath(false), bfs::validatePath(bfs::getPath(self)));
}

// Console lines from many threads at once each reach standard output
// whole, with exactly one line end.
TEST(EmuLogging, ConsoleLinesOfManyThreadsStayWhole) {
    const auto path = std::filesystem::temp_directory_path() / ("emu-log-" + std::to_string(::getpid()) + ".txt");
    // Text still buffered for the real standard output has to leave first, or it would land in the
    // file and be counted as log lines.
    std::fflush(stdout);
    // Keeps the real standard output reachable, so that it can be put back after the descriptor is
    // pointed at the file.
    const int saved = ::dup(STDOUT_FILENO);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ::dup2(::fileno(f), STDOUT_FILENO);
    constexpr int kThreads = 8, kLines = 2000;
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                // Each thread repeats its own letter 40 times, so a torn line shows up as mixed
                // letters or as a wrong length.
                const std::string line(40, char('a' + t));
                for (int i = 0; i < kLines; ++i) Logging::g_logToConsole(line);
            });
        for (auto& th : threads) th.join();
    }
    // Lines still in the buffer must go to the file before the descriptor is switched back. The
    // checks come after the switch, so a failing one reports to the real output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::fclose(f);
    std::ifstream in(path);
    std::map<char, int> count;
    int lines = 0;
    for (std::string l; std::getline(in, l); ++lines) {
        // getline takes off one line end. A missing one would show as a line of 80 characters, a
        // doubled one as an empty line.
        ASSERT_EQ(l.size(), 40u) << "line " << lines << ": " << l;
        ASSERT_EQ(std::count(l.begin(), l.end(), l[0]), 40) << l;
        ++count[l[0]];
    }
    std::filesystem::remove(path);
    EXPECT_EQ(lines, kThreads * kLines);
    // The total alone could hide one thread's lost line behind another's repeated one, so each
    // letter must also occur exactly 2000 times.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(count[char('a' + t)], kLines);
}

// The file log, run in a child process so that its end is the library's
// unload: every line logged just before it is in the file named by the load
// time, in order; where the file cannot be opened, logging goes on returning
// and the child still ends.
TEST(EmuLogging, FileLinesAreWrittenBeforeTheLibraryGoes) {
    filelogcheck::check(Logging::g_logToFile, Logging::buildOutfilename);
}

TEST(EmuMd5, KnownDigests) {
    // The 80-character text is longer than MD5's 64-byte block, so it also covers carrying state
    // from one block to the next.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(baseLib::MD5(Bytes(text.begin(), text.end())).toString(), digest) << text;
    // Lengths around the padding boundary all differ.
    std::set<std::string> seen;
    // Padding adds a marker byte and eight length bytes: 55 bytes of text fill one block exactly
    // (55 + 1 + 8 = 64), while 56 need a second. The range 50 to 69 crosses that edge and the full
    // block at 64.
    for (size_t n = 50; n < 70; ++n) seen.insert(baseLib::MD5(Bytes(n, 'x')).toString());
    EXPECT_EQ(seen.size(), 20u);
    const baseLib::MD5 a(Bytes{1}), b(Bytes{2});
    // Exactly one direction may hold for two different digests, as ordered containers require.
    EXPECT_TRUE((a < b) != (b < a));
}

TEST_F(EmuFiles, ReadingWritingAndListing) {
    const auto empty = file("empty.bin", Bytes{});
    // Starts non-empty, so that reading an empty file has to clear the vector to pass.
    Bytes out{9};
    EXPECT_TRUE(bfs::readFile(out, empty));
    EXPECT_TRUE(out.empty());
    out = {9};
    EXPECT_FALSE(bfs::readFile(out, base + "missing.bin"));
    EXPECT_EQ(out, Bytes{9}) << "a failed read leaves the vector as it was";
    EXPECT_FALSE(bfs::readFile(out, base)) << "a folder is no file";
    EXPECT_FALSE(bfs::readFile(out, "/dev/zero")) << "a device is never read whole";

    const auto big = file("big.bin", 5000);
    // The cap is inclusive: a file of 5000 bytes fails at 4999 and passes at 5000.
    EXPECT_FALSE(bfs::readFile(out, big, 4999)) << "the size cap refuses larger files";
    EXPECT_TRUE(bfs::readFile(out, big, 5000));
    EXPECT_EQ(out.size(), 5000u);

    // A huge (sparse) file is refused before anything is read.
    const auto huge = file("huge.bin", Bytes{1});
    // Sets the length to 1 GiB without writing the data. No cap is passed below, so the refusal
    // has to come without the caller asking for it, and the two SysEx readers must refuse the file
    // as well.
    fs::resize_file(huge, uintmax_t{1} << 30);
    out = {7};
    EXPECT_FALSE(bfs::readFile(out, huge));
    EXPECT_EQ(out, Bytes{7});
    std::vector<Bytes> msgs;
    EXPECT_FALSE(MidiToSysex::extractSysexFromFile(msgs, huge));
    EXPECT_FALSE(MidiToSysex::readFile(out, huge.c_str()));

    // 4990 + 10 ends exactly at byte 5000 and is allowed; 4995 + 10 would reach 5005 and fails as
    // a whole. Unlike a failed readFile, a failed region read leaves the vector empty.
    EXPECT_TRUE(bfs::readFileRegion(out, big, 4990, 10));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_FALSE(bfs::readFileRegion(out, big, 4995, 10));
    EXPECT_TRUE(out.empty());

    EXPECT_TRUE(bfs::writeFile(base + "w.bin", Bytes{1, 2, 3}));
    EXPECT_EQ(bfs::getFileSize(base + "w.bin"), 3u);
    EXPECT_EQ(bfs::getFileSize(base), 0u);
    EXPECT_GT(bfs::getFileModificationTime(base + "w.bin"), 1'600'000'000u);
    EXPECT_TRUE(bfs::remove(base + "w.bin"));
    EXPECT_FALSE(bfs::exists(base + "w.bin"));

    EXPECT_TRUE(bfs::createDirectory(base + "a/b/c"));
    EXPECT_TRUE(bfs::isDirectory(base + "a/b"));
    EXPECT_FALSE(bfs::createDirectory(base + "a/b/c")) << "an existing folder gives false";

    file("roms/one.bin", 100);
    file("roms/two.BIN", 200);
    file("roms/three.syx", 100);
    // A folder whose name matches the extension. With both size limits at 0 it is listed like a
    // file; the searches below that set a limit leave it out.
    fs::create_directories(root / "roms/folder.bin");
    std::vector<std::string> found;
    EXPECT_TRUE(bfs::findFiles(found, base + "roms", ".bin", 0, 0));
    EXPECT_EQ(names(found), (std::vector<std::string>{"folder.bin", "one.bin", "two.BIN"})) << "no sizes: folders too";
    found.clear();
    // The last two arguments are the smallest and largest size, and 0 means no limit: a minimum of
    // 150 keeps the 200-byte file, a maximum of 150 the 100-byte one.
    bfs::findFiles(found, base + "roms/", ".bin", 150, 0);
    EXPECT_EQ(names(found), std::vector<std::string>{"two.BIN"});
    found.clear();
    bfs::findFiles(found, base + "roms/", ".bin", 0, 150);
    EXPECT_EQ(names(found), std::vector<std::string>{"one.bin"});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bfs::getDirectoryEntries(found, base + "nowhere"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open directory " + base + "nowhere, error "),
              std::string::npos);
}

// A link inside a ROM folder that points elsewhere is not followed, and linked
// folders are never entered, so a search cannot leave the folder or loop.
TEST_F(EmuFiles, SearchesStayInsideTheirFolder) {
    file("outside/secret.bin", 100);
    file("roms/a.bin", 100);
    file("roms/sub/deeper/b.bin", 100);
    // Four kinds of link: a file outside the search folder, a folder outside it, a folder that
    // leads back to the top, and a file inside it. Only the last may turn up in the results, under
    // its own name.
    fs::create_symlink(root / "outside/secret.bin", root / "roms/link.bin");
    fs::create_symlink(root / "outside", root / "roms/escape");
    fs::create_symlink(root / "roms", root / "roms/sub/loop");
    fs::create_symlink(root / "roms/a.bin", root / "roms/sub/alias.bin");

    std::vector<bfs::FoundFile> found;
    // The last two arguments are the depth limit and the limit on entries visited.
    EXPECT_TRUE(bfs::findFilesRecursive(found, base + "roms/", ".bin", 0, 0, 6, 50000));
    std::vector<std::string> got;
    for (const auto& f : found) got.push_back(f.path.substr(base.size()));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"roms/a.bin", "roms/sub/alias.bin", "roms/sub/deeper/b.bin"}));

    std::vector<std::string> flat;
    bfs::findFiles(flat, base + "roms/", ".bin", 1, 0);
    EXPECT_EQ(names(flat), std::vector<std::string>{"a.bin"});

    found.clear();
    bfs::findFilesRecursive(found, base + "roms/", ".bin", 0, 0, 0, 50000);
    EXPECT_EQ(found.size(), 1u) << "depth 0 is the folder itself";
    found.clear();
    bfs::findFilesRecursive(found, base + "roms/", ".bin", 0, 0, 6, 1);
    // At most one, not exactly one: folder order is not fixed, so the single entry allowed may be
    // one that is no match.
    EXPECT_LE(found.size(), 1u) << "the entry limit stops the search";
}

// The registry is shared by the whole library, so its first use is watched in
// a fresh process: until a folder is set or added, the working folder is
// searched too; setting a folder replaces every other one.
TEST_F(EmuFiles, RomRegistryStartsWithTheWorkingFolder) {
    file("cwd/here.bin", 1000);
    file("elsewhere/there.bin", 1000);
    // In this style the child starts the test binary anew and runs this test from its beginning,
    // so the registry there is unused, whatever other tests did in the parent. The child also gets
    // its own process id and so its own folder, which it has to delete itself, since std::exit
    // skips TearDown.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells what failed: 1 if the working folder was not searched, 2 if the set
    // folder did not replace it, 3 for both or for a failed folder change. Changing the working
    // folder stays inside the child.
    EXPECT_EXIT(
        {
            int code = 0;
            if (::chdir((base + "cwd").c_str()) != 0) code = 3;
            const auto before = names(synthLib::RomLoader::findFiles(".bin", 0, 0));
            if (std::find(before.begin(), before.end(), "here.bin") == before.end()) code |= 1;
            synthLib::RomLoader::setSearchPath(base + "elsewhere/");
            if (names(synthLib::RomLoader::findFiles(".bin", 0, 0)) != std::vector<std::string>{"there.bin"})
                code |= 2;
            std::error_code ec;
            fs::remove_all(root, ec);
            std::exit(code);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(EmuFiles, RomRegistrySearchesItsFolders) {
    file("r1/x.bin", 1000);
    file("r1/small.bin", 10);
    file("r2/deep/y.bin", 1000);
    // Setting comes first because it drops folders that earlier tests in this process may have
    // registered.
    synthLib::RomLoader::setSearchPath(base + "r1/");
    EXPECT_EQ(names(synthLib::RomLoader::findFiles(".bin", 100, 0)), std::vector<std::string>{"x.bin"});
    synthLib::RomLoader::addSearchPath(base + "r2", true);
    // The same folder with and without its closing slash must count as one; it is stored with the
    // slash.
    synthLib::RomLoader::addSearchPath(base + "r2/", true);
    const auto paths = synthLib::RomLoader::getSearchPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), base + "r2/"), 1) << "a folder added twice is kept once";
    std::vector<std::string> rec;
    for (const auto& f : synthLib::RomLoader::findFilesRecursive(".bin", 100, 0)) rec.push_back(f.path);
    EXPECT_EQ(names(rec), (std::vector<std::string>{"x.bin", "y.bin"}));
    // This overload searches the folder it is given, so x.bin from the registered r1 does not
    // appear.
    EXPECT_EQ(names(synthLib::RomLoader::findFiles(base + "r2/deep", ".bin", 0, 0)), std::vector<std::string>{"y.bin"});
}

TEST(SysexExtraction, RawAndMidiFileImages) {
    std::vector<Bytes> out;
    EXPECT_TRUE(MidiToSysex::extractSysexFromData(out, Bytes{0xf0, 0x41, 0x10, 0xf7, 0xf0, 0x42, 0xf7}));
    EXPECT_EQ(out, (std::vector<Bytes>{{0xf0, 0x41, 0x10, 0xf7}, {0xf0, 0x42, 0xf7}}));
    out.clear();
    // A new F0 before the closing F7 drops the open message and starts again, so the bytes 41 10
    // are lost.
    MidiToSysex::splitMultipleSysex(out, Bytes{0xf0, 0x41, 0x10, 0xf0, 0x42, 0xf7}, false);
    EXPECT_EQ(out, (std::vector<Bytes>{{0xf0, 0x42, 0xf7}}));
    out.clear();
    // With true the data is taken as MIDI file content, where a length follows F0: the 05 counts
    // the five bytes up to and including F7 and is left out of the message.
    MidiToSysex::splitMultipleSysex(out, Bytes{0x00, 0xf0, 0x05, 0x41, 0x10, 0x42, 0x12, 0xf7}, true);
    EXPECT_EQ(out, (std::vector<Bytes>{{0xf0, 0x41, 0x10, 0x42, 0x12, 0xf7}}));
    out.clear();
    MidiToSysex::splitMultipleSysex(out, Bytes{0xf0, 0x01, 0x02}, false);
    EXPECT_TRUE(out.empty()) << "an open message at the end is dropped";
    Bytes mthd{'M', 'T', 'h', 'd', 0xf0, 0x41, 0xf7};
    EXPECT_TRUE(MidiToSysex::extractSysexFromData(out, mthd)) << "MThd data ending in F7 is split as raw data";

    Bytes m{0xf0, 0xf0, 0x41, 0xf7, 0xf7};
    MidiToSysex::removeDuplicateFraming(m);
    EXPECT_EQ(m, (Bytes{0xf0, 0x41, 0xf7}));
    Bytes single{0xf0};
    MidiToSysex::removeDuplicateFraming(single);
    EXPECT_EQ(single, Bytes{0xf0});

    uint32_t count, value;
    // Seven bits per byte, high group first, with the top bit set on all but the last: 0x81 0x00
    // is 1 * 128 + 0, read from two bytes.
    const Bytes vl{0x81, 0x00};
    MidiToSysex::readVarLen(count, value, vl.data(), vl.size());
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(value, 128u);

    // Random data never crashes either mode.
    uint32_t seed = 3;
    // The fixed seed gives the same bytes on every run. Lengths run from 0 to 499, with even ones
    // split in MIDI file mode and odd ones as raw data.
    for (int i = 0; i < 500; ++i) {
        Bytes junk(static_cast<size_t>(i));
        for (auto& b : junk) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        std::vector<Bytes> o;
        MidiToSysex::splitMultipleSysex(o, junk, i % 2 == 0);
        for (const auto& msg : o) {
            ASSERT_EQ(msg.front(), 0xf0);
            ASSERT_EQ(msg.back(), 0xf7);
        }
    }
}

TEST_F(EmuFiles, StandardMidiFiles) {
    std::vector<std::string> log;
    Logging::setLogFunc([&](const std::string& l) { log.push_back(l); });
    // Wraps track bytes in a one-track file. The track length is written high byte first: the 21
    // bytes of the first track below become 00 00 00 15.
    auto smf = [](const Bytes& track) {
        Bytes f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
        const auto n = static_cast<uint32_t>(track.size());
        for (int i = 3; i >= 0; --i) f.push_back(static_cast<uint8_t>(n >> (8 * i)));
        f.insert(f.end(), track.begin(), track.end());
        return f;
    };
    // Delta times, SysEx lengths and the text event "hi" must all disappear, leaving the two
    // messages back to back.
    const auto good = file("good.mid", smf({0x00, 0xf0, 0x03, 0x41, 0x10, 0xf7, 0x00, 0xff, 0x01, 0x02, 'h', 'i',
                                            0x10, 0xf0, 0x02, 0x42, 0xf7, 0x00, 0xff, 0x2f, 0x00}));
    Bytes out;
    EXPECT_TRUE(MidiToSysex::readFile(out, good.c_str()));
    EXPECT_EQ(out, (Bytes{0xf0, 0x41, 0x10, 0xf7, 0xf0, 0x42, 0xf7}));

    // With no end-of-track event the reader goes on to the next delta time and runs out of data,
    // which makes the read fail and log why.
    const auto noEnd = file("noend.mid", smf({0x00, 0xf0, 0x02, 0x41, 0xf7}));
    out.clear();
    EXPECT_FALSE(MidiToSysex::readFile(out, noEnd.c_str()));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("readFile@"), std::string::npos);
    EXPECT_NE(log.back().find("Failed to read variable length variable"), std::string::npos);

    // The length announces five bytes but two follow.
    const auto cut = file("cut.mid", smf({0x00, 0xf0, 0x05, 0x41, 0x42}));
    out.clear();
    MidiToSysex::readFile(out, cut.c_str());
    EXPECT_TRUE(out.empty()) << "a SysEx cut off by the end of the file is not kept";

    EXPECT_FALSE(MidiToSysex::readFile(out, (base + "none.mid").c_str()));
    EXPECT_NE(log.back().find("Failed to open file "), std::string::npos);
    EXPECT_FALSE(MidiToSysex::readFile(out, file("notmidi.mid", Bytes{1, 2, 3, 4, 5}).c_str()));

    std::vector<Bytes> msgs;
    EXPECT_TRUE(MidiToSysex::extractSysexFromFile(msgs, good));
    EXPECT_EQ(msgs.size(), 2u);
    msgs.clear();
    // A file without a MIDI header is split as raw SysEx.
    EXPECT_TRUE(MidiToSysex::extractSysexFromFile(msgs, file("raw.syx", Bytes{0xf0, 1, 0xf7})));
    EXPECT_FALSE(MidiToSysex::extractSysexFromFile(msgs, "/dev/zero"));
    // The sink holds a reference to the local log, so it is removed before that vector goes.
    Logging::setLogFunc({});
}
