// Scripted views of the real program, drawn by Mesa's software OpenGL under
// Xvfb, read back into PNG files and compared with reference pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/window/png.hpp"

namespace fs = std::filesystem;
using platform::window::Image;

namespace {

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// Runs the program with the given environment under a private X server and
// returns the screenshot it wrote.
Image shot(const std::string& name, const std::string& env, const std::string& args, std::string* error) {
    const fs::path dir = "/tmp/tdl-views";
    fs::create_directories(dir);
    const std::string png = (dir / (name + ".png")).string();
    fs::remove(png);
    const std::string cmd = "cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + dir.string() +
                            " XDG_DATA_HOME=" + dir.string() + "/data TDL_SHOT=" + png + " " + env +
                            " timeout 120 xvfb-run -a -s '-screen 0 1600x1000x24' " TDL_PROGRAM " " + args +
                            " >" + dir.string() + "/" + name + ".log 2>&1";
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

// Pixels that differ by more than `tolerance` in any channel, outside `skip`.
std::size_t differing(const Image& a, const Image& b, int tolerance, Area skip) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        const int x = static_cast<int>(i / 4 % a.width), y = static_cast<int>(i / 4 / a.width);
        if (x >= skip.x0 && x < skip.x1 && y >= skip.y0 && y < skip.y1) continue;
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance) {
                ++n;
                break;
            }
    }
    return n;
}

void compare_with_reference(const Image& img, const std::string& name, Area skip = {0, 0, 0, 0}) {
    const std::string ref_path = std::string(TDL_TEST_DATA) + "/views/" + name + ".png";
    std::string error;
    const Image ref = platform::window::read_png(ref_path, &error);
    ASSERT_GT(ref.width, 0) << "no reference picture " << ref_path << ": " << error;
    ASSERT_EQ(img.width, ref.width);
    ASSERT_EQ(img.height, ref.height);
    const std::size_t bad = differing(img, ref, 6, skip);
    if (bad > 0) platform::window::write_png("/tmp/tdl-views/" + name + "-actual.png", img);
    EXPECT_LE(bad, std::size_t(img.width) * img.height / 2000) << name << ": " << bad << " pixels differ; see /tmp/tdl-views";
}

}  // namespace

TEST(Views, BlendingProbeShowsPremultipliedColour) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("blend", "TDL_VIEW=blend", "", &error);
    ASSERT_GT(img.width, 0) << error;
    EXPECT_EQ(img.width, 1480);
    EXPECT_EQ(img.height, 920);
    auto px = [&](int x, int y, int c) { return int(img.rgba[(std::size_t(y) * img.width + x) * 4 + c]); };
    // white at alpha 128 over black
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px(120, 70, c), 128, 1) << c;
    // red at half opacity over black
    EXPECT_NEAR(px(340, 70, 0), 128, 1);
    EXPECT_EQ(px(340, 70, 1), 0);
    EXPECT_EQ(px(5, 5, 0), 0);
    compare_with_reference(img, "blend");
}

TEST(Views, MainViewOfAFourTrackSong) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    fs::create_directories("/tmp/tdl-views");
    ASSERT_EQ(std::system(TDL_PROGRAM " new /tmp/tdl-views/song.tdl >/dev/null"), 0);
    std::string error;
    const Image img = shot("main", "TDL_THEME=slate", "/tmp/tdl-views/song.tdl", &error);
    ASSERT_GT(img.width, 0) << error;
    // the output device's name depends on the machine's sound devices
    compare_with_reference(img, "main", {img.width - 360, 0, img.width, 44});
    // A scripted run leaves no settings behind.
    EXPECT_FALSE(fs::exists("/tmp/tdl-views/data/tundrel-studio-pro/storage.json"));
}

// The demo song opened by a scripted run: its five tracks, the playhead a
// third into bar 6 and the demo's status line.
TEST(Views, DemoSongScene) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("demo", "TDL_DEMO=1 TDL_THEME=slate", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "demo", {img.width - 360, 0, img.width, 44});
}

// The start screen on its new-project page: the four kinds and one
// template, the tempo grid, and the hint of a screen opened at start-up.
TEST(Views, StartScreen) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    const fs::path music = "/tmp/tdl-views/Music";
    fs::remove_all(music);
    fs::create_directories(music / "Tundrel Studio Pro Songs");
    fs::create_directories(music / "Tundrel Studio Pro" / "Templates");
    ASSERT_EQ(std::system(TDL_PROGRAM " new '/tmp/tdl-views/Music/Tundrel Studio Pro Songs/Night Drive.tdl' >/dev/null"), 0);
    ASSERT_EQ(std::system(TDL_PROGRAM " new '/tmp/tdl-views/Music/Tundrel Studio Pro/Templates/Band Setup.tdl' >/dev/null"), 0);
    std::string error;
    const Image img = shot("start", "TDL_CHOOSER= TDL_THEME=slate", "", &error);
    fs::remove_all(music);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "start", {img.width - 360, 0, img.width, 44});
}

// The status log: a line a second on standard error, scripted playback
// after one second, and a screenshot taken after two seconds of playing.
TEST(Views, StatusLogAndScriptedPlayback) {
    if (!have_xvfb()) GTEST_SKIP() << "xvfb-run is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("log", "TDL_LOG=1 TDL_AUTOPLAY=1 TDL_PLAY=2.5", "", &error);
    ASSERT_GT(img.width, 0) << error;
    std::ifstream f("/tmp/tdl-views/log.log");
    std::string text((std::istreambuf_iterator<char>(f)), {});
    std::size_t lines = 0, playing = 0;
    for (std::size_t at = 0; (at = text.find("| playing ", at)) != std::string::npos; ++at) {
        ++lines;
        if (text.compare(at, 14, "| playing true") == 0) ++playing;
    }
    EXPECT_GE(lines, 2u) << text;
    EXPECT_GE(playing, 1u) << text;
    EXPECT_NE(text.find("[1."), std::string::npos) << "the first line comes about a second in:\n" << text;
}
