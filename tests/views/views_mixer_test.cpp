// Scripted views of the mixer: the demo song's mixer while it plays (its
// meters lit), a strip with eight inserts and four sends, the channel
// page's EQ and compressor graphs, the add-effect menu and a blind compare.
#include <gtest/gtest.h>

#include <string>

#include "shots.hpp"

using namespace views;

namespace {

// The dock of the demo scene at 1480 x 920: the mixer's area starts at x 250
// below the line at y 506; strip i's left edge is 251 + 81 i, the two buses'
// 7 points further after the gap before them, the master's 1396. The
// fader's meters, a bus compressor's gain reduction and the live readout of
// the demo's strips lie from 36 to 79 points right of that edge, 709 to 866
// down.
constexpr int DOCK_TOP = 506;
constexpr int DOCK_BOTTOM = 893;  // the strips run under the dock's lower edge and scroll
int strip_left(int i) { return i < 0 ? 1396 : 251 + 81 * i + (i >= 6 ? 7 : 0); }

int lit_meter_pixels(const Image& img, int strip) {
    int n = 0;
    for (int y = 709; y < DOCK_BOTTOM; ++y)
        for (int x = strip_left(strip) + 40; x < strip_left(strip) + 54; ++x) {
            const auto* px = &img.rgba[(std::size_t(y) * img.width + x) * 4];
            if (px[1] > 150 && px[2] < 140) ++n;  // green or amber segments
        }
    return n;
}

}  // namespace

TEST(ViewsMixer, DemoSongMixerWhilePlaying) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("mixer-demo", "TDL_DEMO=1 TDL_THEME=slate TDL_PLAY=1.5", "", &error);
    ASSERT_GT(img.width, 0) << error;
    // the song plays: the meters of the pad (held under the whole shot, where
    // the drums' may have fallen between two hits) and of the master are lit
    EXPECT_GT(lit_meter_pixels(img, 2), 40);
    EXPECT_GT(lit_meter_pixels(img, -1), 40);
    // everything but the moving parts: the window above the dock (position,
    // track meters), and each strip's meters and level readout
    std::vector<Area> skip{{0, 0, img.width, DOCK_TOP}, status_device(img)};
    for (int i = -1; i < 8; ++i) skip.push_back({strip_left(i) + 36, 709, strip_left(i) + 80, DOCK_BOTTOM});
    const std::string ref_path = std::string(TDL_TEST_DATA) + "/views/mixer-demo.png";
    const Image ref = platform::window::read_png(ref_path, &error);
    ASSERT_GT(ref.width, 0) << "no reference picture " << ref_path << ": " << error;
    std::size_t bad = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (std::any_of(skip.begin(), skip.end(), [&](const Area& s) { return x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1; }))
                continue;
            const std::size_t i = (std::size_t(y) * img.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(img.rgba[i + c]) - int(ref.rgba[i + c])) > 6) {
                    ++bad;
                    break;
                }
        }
    if (bad > 0) platform::window::write_png(views::dir() + "/mixer-demo-actual.png", img);
    EXPECT_LE(bad, std::size_t(img.width) * img.height / 2000) << bad << " pixels differ; see " + views::dir();
}

// Still scenes: the drums with eight inserts (four shown, the rest counted,
// one bypassed) and four sends (one pre-fader, one off) in a taller dock;
// the bass's channel page; the add-effect menu of the second strip; a blind
// compare of three of the lead's four effects, their names hidden; the
// window loading the lead's strip onto the bass, over a mixer whose bass and
// pad lie under a folder's tab; the drums' strip and the bass's channel
// page again in the graphite theme's flat look; the drums and bass under
// their summing folder's tab with its bus, and the closed "Pads" folder as
// a narrow column.
TEST(ViewsMixer, StripChannelPageAndAddEffectMenu) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct View {
        const char* name;
        const char* env;
        bool half = false;  // kept at half size: the full picture is too large to keep
    };
    const View views[] = {{"mixer-strip", "TDL_VIEW=mixer-strip TDL_BOTTOM=560"},
                          {"mixer-inspector-eq", "TDL_VIEW=mixer-eq"},
                          {"mixer-add-effect", "TDL_VIEW=mixer-fx LV2_PATH=no-plugins"},
                          {"mixer-compare", "TDL_VIEW=mixer-compare"},
                          {"mixer-load", "TDL_VIEW=mixer-load"},
                          {"mixer-graphite", "TDL_VIEW=mixer-strip TDL_BOTTOM=560 TDL_THEME=graphite"},
                          {"mixer-inspector-graphite", "TDL_VIEW=mixer-eq TDL_THEME=graphite"},
                          {"mixer-inserts", "TDL_VIEW=mixer-inserts TDL_BOTTOM=560", true},
                          {"mixer-tag", "TDL_VIEW=mixer-tag"},
                          {"mixer-folded", "TDL_FOLDERS=closed"}};
    for (const auto& v : views) {
        std::string error;
        const Image img = shot(v.name, std::string("TDL_DEMO=1 TDL_THEME=slate ") + v.env, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        if (v.half) compare_half_with_reference(img, v.name, {status_device(img)});
        else compare_with_reference(img, v.name, {status_device(img)});
    }
}

// The mixer in its own window switched to full screen: the window grows to
// the whole display (the private X server's 1600 x 1000).
TEST(ViewsMixer, OwnWindowFillsTheScreen) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("mixer-full", "TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=mixer-full", "", &error);
    ASSERT_GT(img.width, 0) << error;
    EXPECT_EQ(img.width, 1600);
    EXPECT_EQ(img.height, 1000);
    compare_with_reference(img, "mixer-full", {status_device(img)});
}

// The mixer as a window of the system of its own: the window, 1280 x 560
// points, pictured by itself.
TEST(ViewsMixer, WindowOfItsOwn) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("mixer-window", "TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=mixer-window TDL_OWNWIN=1", "", &error);
    ASSERT_GT(img.width, 0) << error;
    EXPECT_EQ(img.width, 1280);
    EXPECT_EQ(img.height, 560);
    compare_with_reference(img, "mixer-window");
}

// The dock's pages at the window's smallest size, 1000 x 620 points: the
// bass's channel page (its EQ and compressor keep their width and the page
// scrolls sideways), the drums' inserts page (the presets' bar above the
// effect's panel) and the bass's clip page; nothing lies on anything else.
TEST(ViewsMixer, DockPagesAtTheSmallestWindow) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct View {
        const char* name;
        const char* scene;
    };
    for (const View& v : {View{"dock-min-channel", "mixer-eq"}, View{"dock-min-inserts", "mixer-inserts"}, View{"dock-min-clip", "mixer-clip"}}) {
        std::string error;
        const Image img = shot(v.name, std::string("TDL_DEMO=1 TDL_THEME=slate TDL_WIDTH=1000 TDL_HEIGHT=620 TDL_VIEW=") + v.scene, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        EXPECT_EQ(img.width, 1000);
        EXPECT_EQ(img.height, 620);
        compare_with_reference(img, v.name, {status_device(img)});
    }
}

// The demo scene's switches for folders and groups and for a blind compare:
// the drums and bass in a summing "Rhythm section" folder, the pad and the
// synth in a "Pads" folder and group whose settings window is open; the
// lead's first three of eight inserts compared blind, moved on once, its
// sixth insert's editor beside them; the synth's chords in the piano roll
// over a modulation-wheel arch; the lead's take folder of three takes, the
// first two tracks grouped and the pad armed.
TEST(ViewsMixer, SceneFoldersAndBlindCompare) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct Case {
        const char* name;
        const char* env;
    };
    for (const Case& c : {Case{"scene-folders", "TDL_FOLDERS=1 TDL_GROUPWIN=1"},
                          Case{"scene-compare", "TDL_MANYFX=1 TDL_COMPARE=blind TDL_VIEW=inserts"},
                          Case{"scene-cc", "TDL_CCDEMO=1 TDL_FOCUS=synth-notes TDL_VIEW=clip"},
                          Case{"scene-takes", "TDL_FOCUS=takes TDL_VIEW=clip"}}) {
        std::string error;
        const Image img = shot(c.name, std::string("TDL_DEMO=1 TDL_THEME=slate ") + c.env, "", &error);
        ASSERT_GT(img.width, 0) << c.name << ": " << error;
        compare_half_with_reference(img, c.name, {status_device(img)});
    }
}
