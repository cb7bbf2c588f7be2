// Shared helpers of the view tests: runs the program under the test
// program's own X server, reads its screenshot and compares it with a
// reference picture. Test-thread only.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/window/png.hpp"
#include "support/xvfb.hpp"

namespace fs = std::filesystem;
using platform::window::Image;

namespace views {

inline bool have_xvfb() { return testsupport::have_xvfb(); }

// The scratch folder of this test program (the home folder of the runs it
// starts): the build's, with a folder of its own for each shard, so that
// shards run at once never share files. A copy of the program that finds
// that folder taken by another copy run at once (it is held under a lock
// for the program's life) takes the first free "copy-N" folder beside it
// instead. The folder is emptied when the program first asks for it, so
// that settings and files a run left behind (one stopped half way through
// a view keeps its settings) never reach this run's views; a run without
// shards leaves the shards' and the copies' folders alone.
inline const std::string& dir() {
    static const std::string d = [] {
        const std::string root = TDL_VIEWS_DIR;
        const char* shard = std::getenv("GTEST_SHARD_INDEX");
        const std::string suffix = shard ? std::string("shard-") + shard : std::string();
        std::string s;
        for (int copy = 0;; ++copy) {
            s = copy == 0 ? (shard ? root + "/" + suffix : root)
                          : root + "/copy-" + std::to_string(copy) + (shard ? "-" + suffix : std::string());
            std::error_code ec;
            fs::create_directories(s, ec);
            // Held open (never closed) so that the lock lasts as long as the program.
            const int lock = ::open((s + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (lock < 0 || copy >= 256) break;  // no locks here: share the folder as before
            if (::flock(lock, LOCK_EX | LOCK_NB) == 0) break;
            ::close(lock);
        }
        std::error_code ec;
        for (fs::directory_iterator it(s, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name == ".lock") continue;
            if (s == root && (name.rfind("shard-", 0) == 0 || name.rfind("copy-", 0) == 0)) continue;
            std::error_code gone;
            fs::remove_all(it->path(), gone);
        }
        return s;
    }();
    return d;
}

// The X server the views of this test program are drawn on, started on a
// display number it picks itself, so that test programs run at once never
// meet; it resets when each program run leaves it. Empty when it could not
// start.
inline const std::string& display() {
    static testsupport::XServer x("1600x1000x24");
    return x.display;
}

// Runs the program with the given environment on this test program's X
// server and returns the screenshot it wrote.
inline Image shot(const std::string& name, const std::string& env, const std::string& args, std::string* error) {
    const fs::path dir = views::dir();
    fs::create_directories(dir);
    const std::string png = (dir / (name + ".png")).string();
    fs::remove(png);
    if (display().empty()) {
        *error = "Xvfb did not start";
        return {};
    }
    const std::string cmd = "cd " + dir.string() + " && env -u WAYLAND_DISPLAY DISPLAY=" + display() + " HOME=" +
                            dir.string() + " XDG_DATA_HOME=" + dir.string() + "/data TDL_SHOT=" + png + " " + env +
                            " timeout 120 " TDL_PROGRAM " " + args + " >" + dir.string() + "/" + name + ".log 2>&1";
    const int rc = std::system(cmd.c_str());
    if (rc != 0) {
        *error = "the program ended with status " + std::to_string(WEXITSTATUS(rc));
        return {};
    }
    return platform::window::read_png(png, error);
}

struct Area {
    int x0, y0, x1, y1;
};

// The status line's right end names the output device, which depends on the machine.
inline Area status_device(const Image& img) { return {img.width - 360, img.height - 26, img.width, img.height}; }
// Its left end names the song opened from the scratch folder, whose name depends on the build.
inline Area status_message(const Image& img) { return {0, img.height - 26, 640, img.height}; }

// Pixels that differ by more than `tolerance` in any channel, outside `skip`.
// Rows that are the same byte for byte are passed over whole (the test
// programs are built unoptimised, and most rows of a matching picture are).
inline std::size_t differing(const Image& a, const Image& b, int tolerance, const std::vector<Area>& skip) {
    std::size_t n = 0;
    const std::size_t w = std::size_t(std::max(a.width, 0));
    const std::size_t row = w * 4, rows = w > 0 ? a.rgba.size() / row : 0;
    std::vector<std::uint8_t> skipped(w);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* pa = a.rgba.data() + y * row;
        const std::uint8_t* pb = b.rgba.data() + y * row;
        if (std::memcmp(pa, pb, row) == 0) continue;
        std::memset(skipped.data(), 0, w);
        for (const Area& s : skip) {
            if (int(y) < s.y0 || int(y) >= s.y1) continue;
            const int x0 = std::clamp(s.x0, 0, int(w)), x1 = std::clamp(s.x1, 0, int(w));
            if (x1 > x0) std::memset(skipped.data() + x0, 1, std::size_t(x1 - x0));
        }
        const std::uint8_t* skip_at = skipped.data();
        for (std::size_t x = 0; x < w; ++x, pa += 4, pb += 4) {
            if (skip_at[x]) continue;
            if (std::abs(int(pa[0]) - int(pb[0])) > tolerance || std::abs(int(pa[1]) - int(pb[1])) > tolerance ||
                std::abs(int(pa[2]) - int(pb[2])) > tolerance)
                ++n;
        }
    }
    return n;
}

inline void compare_with_reference(const Image& img, const std::string& name, std::initializer_list<Area> skip = {}) {
    const std::string ref_path = std::string(TDL_TEST_DATA) + "/views/" + name + ".png";
    std::string error;
    const Image ref = platform::window::read_png(ref_path, &error);
    ASSERT_GT(ref.width, 0) << "no reference picture " << ref_path << ": " << error;
    ASSERT_EQ(img.width, ref.width);
    ASSERT_EQ(img.height, ref.height);
    const std::size_t bad = differing(img, ref, 6, skip);
    if (bad > 0) platform::window::write_png(views::dir() + "/" + name + "-actual.png", img);
    EXPECT_LE(bad, std::size_t(img.width) * img.height / 2000) << name << ": " << bad << " pixels differ; see " + views::dir();
}

// The picture at half its size, each pixel the mean of a 2 x 2 block (an odd
// last row or column is dropped): the reference form of the detailed panel
// views, whose full-size pictures would be too large to keep.
inline Image half(const Image& img) {
    Image out;
    out.width = img.width / 2;
    out.height = img.height / 2;
    out.rgba.resize(std::size_t(out.width) * std::size_t(out.height) * 4);
    const std::size_t row = std::size_t(img.width) * 4;
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* top = img.rgba.data() + std::size_t(2 * y) * row;
        const std::uint8_t* bottom = top + row;
        std::uint8_t* o = out.rgba.data() + std::size_t(y) * std::size_t(out.width) * 4;
        for (int x = 0; x < out.width; ++x, top += 8, bottom += 8, o += 4)
            for (int c = 0; c < 4; ++c) o[c] = std::uint8_t((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) / 4);
    }
    return out;
}

// The comparison of `half(img)` with a half-size reference; `skip` is in
// the full picture's pixels.
inline void compare_half_with_reference(const Image& img, const std::string& name, std::initializer_list<Area> skip = {}) {
    const Image h = half(img);
    std::vector<Area> halved;
    for (const Area& a : skip) halved.push_back({a.x0 / 2, a.y0 / 2, (a.x1 + 1) / 2, (a.y1 + 1) / 2});
    const std::string ref_path = std::string(TDL_TEST_DATA) + "/views/" + name + ".png";
    std::string error;
    const Image ref = platform::window::read_png(ref_path, &error);
    if (ref.width != h.width || ref.height != h.height) platform::window::write_png(views::dir() + "/" + name + "-actual.png", h);
    ASSERT_GT(ref.width, 0) << "no reference picture " << ref_path << ": " << error << "; see " + views::dir();
    ASSERT_EQ(h.width, ref.width);
    ASSERT_EQ(h.height, ref.height);
    const std::size_t bad = differing(h, ref, 6, halved);
    if (bad > 0) platform::window::write_png(views::dir() + "/" + name + "-actual.png", h);
    EXPECT_LE(bad, std::size_t(h.width) * h.height / 2000) << name << ": " << bad << " pixels differ; see " + views::dir();
}

}  // namespace views
