// The check of an emulator file log: a child process logs numbered lines to
// the file and ends (its static objects destroyed, as at the library's
// unload); every line must then be in the one file named by the load time,
// in order, or, where the working folder is gone, the child must still end
// and no file appear.
// Thread rule: test thread only; call it while the process runs no other
// thread and the file log's writer has never started in it (the child starts
// with this process's log state and threads).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace filelogcheck {

// logLine: the file log call; fileName: the facility's own file name function.
inline void check(const std::function<void(const std::string&)>& logLine,
                  const std::function<std::string()>& fileName) {
    namespace fs = std::filesystem;
    static int run = 0;
    struct Case {
        const char* name;
        bool writable;
    };
    // many lines, so that some are still queued when the child ends
    constexpr int kLines = 100000;
    for (const Case c : {Case{"writable folder", true}, Case{"folder removed", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::temp_directory_path() /
                             ("emu-filelog-" + std::to_string(::getpid()) + "-" + std::to_string(++run));
        fs::remove_all(dir);
        fs::create_directories(dir / "cwd");
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir((dir / "cwd").c_str()) != 0) ::_exit(2);
            if (!c.writable && ::rmdir((dir / "cwd").c_str()) != 0) ::_exit(3);
            for (int i = 0; i < kLines; ++i) logLine("line " + std::to_string(i));
            std::exit(0);  // static destructors: the library's unload
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
        if (!c.writable) {
            EXPECT_TRUE(files.empty());
        } else {
            ASSERT_EQ(files.size(), 1u);
            const std::string name = files[0].filename().string();
            // the load time, "YYYY-MM-DD-HH-MM-SS.log", as the facility names its files
            const std::string now = fileName();
            ASSERT_EQ(name.size(), now.size()) << name << " beside " << now;
            for (size_t i = 0; i < name.size(); ++i)
                EXPECT_EQ(std::isdigit(static_cast<unsigned char>(name[i])) != 0,
                          std::isdigit(static_cast<unsigned char>(now[i])) != 0)
                    << name << " beside " << now;
            EXPECT_EQ(name.substr(19), ".log");
            EXPECT_EQ(name.substr(0, 2), now.substr(0, 2)) << "the same century";
            std::ifstream in(files[0]);
            int n = 0;
            for (std::string l; std::getline(in, l); ++n)
                if (l != "line " + std::to_string(n)) {
                    ADD_FAILURE() << "line " << n << ": " << l;
                    break;
                }
            EXPECT_EQ(n, kLines);
        }
        fs::remove_all(dir);
    }
}

}  // namespace filelogcheck
