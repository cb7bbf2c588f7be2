// Scripted views of the real program, drawn by Mesa's software OpenGL under
// Xvfb, read back into PNG files and compared with reference pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <algorithm>
#include <initializer_list>

#include "platform/window/png.hpp"
#include "shots.hpp"
#include "support/http_server.hpp"

using namespace views;


TEST(Views, BlendingProbeShowsPremultipliedColour) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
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
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    fs::create_directories(views::dir());
    ASSERT_EQ(std::system((TDL_PROGRAM " new " + views::dir() + "/song.tdl >/dev/null").c_str()), 0);
    std::string error;
    const Image img = shot("main", "TDL_THEME=slate", views::dir() + "/song.tdl", &error);
    ASSERT_GT(img.width, 0) << error;
    // the output device's name depends on the machine's sound devices
    compare_with_reference(img, "main", {status_message(img), status_device(img)});
    // A scripted run leaves no settings behind.
    EXPECT_FALSE(fs::exists(views::dir() + "/data/tundrel-studio-pro/storage.json"));
}

// The demo song opened by a scripted run: its five tracks, the playhead a
// third into bar 6 and the demo's status line.
TEST(Views, DemoSongScene) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("demo", "TDL_DEMO=1 TDL_THEME=slate", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "demo", {status_device(img)});
}

// Live Mode at start with the demo show: the top bar, the setlist "Friday
// show" with its second patch current, and that patch in the centre. The
// engine's load depends on the machine.
TEST(Views, LiveScreenOfTheDemoShow) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("live", "TDL_DEMO=1 TDL_LIVE=demo TDL_THEME=slate", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "live", {{img.width - 260, 0, img.width - 140, 52}});
}

// The same show after a quick sound rolled at start for Poly in Jazz (the
// one sound there, whatever the random state): the genre chosen, Poly lit
// and Keep offered in the QUICK SOUNDS row, the rolled patch current.
TEST(Views, LiveScreenAfterAQuickSound) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("live-quick", "TDL_DEMO=1 TDL_LIVE=demo TDL_DICE=poly:Jazz TDL_THEME=slate", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "live-quick", {{img.width - 260, 0, img.width - 140, 52}});
}

// The same show with the sound panel of the current patch's first layer
// open along the foot: the bass's instrument panel under its header, the
// patch's layer cards above it, the first card's "Sound…" lit.
TEST(Views, LiveScreenWithTheSoundPanel) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("live-sound", "TDL_DEMO=1 TDL_LIVE=demo TDL_VIEW=live-sound TDL_THEME=slate", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_half_with_reference(img, "live-sound", {{img.width - 260, 0, img.width - 140, 52}});
}

// The same show in the window at its smallest, 1000 by 620, alone and with
// the sound panel open: the layer cards keep their names whole (the volume's
// value under its rail), the octave names stand on the keyboard, and the
// bass's instrument panel scrolls both ways under its header.
TEST(Views, LiveScreenAtTheSmallestWindow) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    for (const char* name : {"live-small", "live-sound-small"}) {
        const std::string env = std::string("TDL_DEMO=1 TDL_LIVE=demo TDL_THEME=slate TDL_WIDTH=1000 TDL_HEIGHT=620") +
                                (std::string(name) == "live-sound-small" ? " TDL_VIEW=live-sound" : "");
        std::string error;
        const Image img = shot(name, env, "", &error);
        ASSERT_GT(img.width, 0) << name << ": " << error;
        EXPECT_EQ(img.width, 1000);
        EXPECT_EQ(img.height, 620);
        compare_with_reference(img, name, {{img.width - 260, 0, img.width - 140, 52}});
    }
}

// The main window of the demo song with each menu of its bars open: the
// menu bar's five menus, the "More" menu, the snap list of the flat bar (in
// a window wide enough for its chooser) and the keyboard-shortcut window,
// and the group settings and folder windows.
TEST(Views, MainWindowMenus) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    struct View {
        const char* name;
        const char* env;
    };
    const View views[] = {{"menu-file", "TDL_MENU=file"},   {"menu-edit", "TDL_MENU=edit"},
                          {"menu-view", "TDL_MENU=view"},   {"menu-track", "TDL_MENU=track"},
                          {"menu-help", "TDL_MENU=help"},   {"menu-more", "TDL_MENU=more"},
                          {"menu-shortcuts", "TDL_MENU=shortcuts"}, {"menu-snap-graphite", "TDL_MENU=snap TDL_THEME=graphite TDL_WIDTH=1540"},
                          {"window-group", "TDL_MENU=group"},       {"window-folder", "TDL_MENU=folder"}};
    for (const auto& v : views) {
        std::string error;
        const Image img = shot(v.name, std::string("TDL_DEMO=1 TDL_THEME=slate ") + v.env, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        // the More menu ends in the DSP load of the moment (in the hardware row's popup, its last row)
        compare_with_reference(img, v.name, {status_device(img), {1170, 160, 1330, 200}, {1210, 128, 1300, 160}});
    }
    // At the window's smallest size the bars leave out every group they may:
    // the flat bar's "More" menu and the hardware row's MORE popup hold the
    // editor and mixer switch, the panel switches and the DSP load.
    struct Small {
        const char* name;
        const char* env;
        Area dsp;  // the DSP load of the moment
    };
    for (const Small& v : {Small{"menu-more-small-graphite", "TDL_THEME=graphite TDL_MENU=more", {705, 396, 800, 420}},
                           Small{"more-hw-small", "TDL_THEME=slate TDL_MORE=1", {720, 250, 800, 274}}}) {
        std::string error;
        const Image img = shot(v.name, std::string("TDL_DEMO=1 TDL_WIDTH=1000 TDL_HEIGHT=620 ") + v.env, "", &error);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        EXPECT_EQ(img.width, 1000);
        EXPECT_EQ(img.height, 620);
        compare_with_reference(img, v.name, {status_device(img), v.dsp});
    }
}

// A track being renamed in its header, with the header meters, in the
// hardware look and in the flat one.
TEST(Views, TrackRenameAndHeaderMeters) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    for (const char* theme : {"slate", "graphite"}) {
        const std::string name = std::string("rename-") + theme;
        std::string error;
        const Image img = shot(name, std::string("TDL_DEMO=1 TDL_RENAME=1 TDL_THEME=") + theme, "", &error);
        ASSERT_GT(img.width, 0) << name << ": " << error;
        compare_with_reference(img, name, {status_device(img)});
    }
}

// The drop-and-repeat dial after a drop: six copies of a sample every
// eighth from bar 3 of the bass track, previewed on its row.
TEST(Views, DropAndRepeatDial) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("droprep", "TDL_DEMO=1 TDL_THEME=slate TDL_DROPREP=" + views::dir() + "/loop.wav,1,2,2,6", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "droprep", {status_device(img)});
}

// The start screen on its new-project page: the four kinds and one
// template, the tempo grid, and the hint of a screen opened at start-up.
TEST(Views, StartScreen) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path music = views::dir() + "/Music";
    fs::remove_all(music);
    fs::create_directories(music / "Tundrel Studio Pro Songs");
    fs::create_directories(music / "Tundrel Studio Pro" / "Templates");
    ASSERT_EQ(std::system((TDL_PROGRAM " new '" + views::dir() + "/Music/Tundrel Studio Pro Songs/Night Drive.tdl' >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((TDL_PROGRAM " new '" + views::dir() + "/Music/Tundrel Studio Pro/Templates/Band Setup.tdl' >/dev/null").c_str()), 0);
    std::string error;
    const Image img = shot("start", "TDL_CHOOSER= TDL_THEME=slate", "", &error);
    fs::remove_all(music);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "start", {{img.width - 360, 0, img.width, 44}, status_device(img)});
}

// The picture file the program reads for a project path (its own rule,
// restated here: FNV-1a 64 of the path, sixteen hex digits).
fs::path thumb_of(const fs::path& data, const std::string& path) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : path) h = (h ^ c) * 0x100000001b3ull;
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(h));
    return data / "tundrel-studio-pro" / "Thumbs" / name;
}

// A picture of coloured bands: `w` x `h`, bands across its width.
Image bands(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool band = (y / 16) % 2 == 0, edge = x < 4 || y < 4;
            std::uint8_t* o = &img.rgba[(std::size_t(y) * w + x) * 4];
            o[0] = edge ? 255 : band ? r : r / 3;
            o[1] = edge ? 255 : band ? g : g / 3;
            o[2] = edge ? 255 : band ? b : b / 3;
            o[3] = 255;
        }
    return img;
}

// The recent songs with their pictures: one shown whole, a wide one cut to
// its left part, a tall one to its top, the others with the placeholder;
// fourteen songs need four rows, so the grid scrolls and its bar shows.
TEST(Views, StartScreenPicturesAndScrolling) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path music = views::dir() + "/Music", songs = music / "Tundrel Studio Pro Songs";
    const fs::path data = views::dir() + "/data";
    fs::remove_all(music);
    fs::remove_all(data / "tundrel-studio-pro" / "Thumbs");
    fs::create_directories(songs);
    fs::create_directories(data / "tundrel-studio-pro" / "Thumbs");
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 14; ++i) {
        const fs::path song = songs / ("Song " + std::to_string(i + 1) + ".tdl");
        ASSERT_EQ(std::system((std::string(TDL_PROGRAM " new '") + song.string() + "' >/dev/null").c_str()), 0);
        // three days old and an hour apart: newest first, Song 1 leads
        fs::last_write_time(song, now - std::chrono::hours(72 + i));
    }
    auto picture = [&](int n, const Image& img) {
        ASSERT_EQ(platform::window::write_png(thumb_of(data, (songs / ("Song " + std::to_string(n) + ".tdl")).string()), img), "");
    };
    picture(1, bands(352, 224, 80, 170, 255));
    picture(2, bands(448, 112, 255, 150, 60));  // twice as wide as high
    picture(3, bands(100, 300, 90, 220, 120));   // tall
    std::string error;
    const Image img = shot("start-pictures", "TDL_CHOOSER=recent TDL_THEME=slate", "", &error);
    fs::remove_all(music);
    fs::remove_all(data / "tundrel-studio-pro" / "Thumbs");
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "start-pictures", {{img.width - 360, 0, img.width, 44}, status_device(img)});
}

// A song opened in a real run gets its picture: the window's arrangement,
// shrunk into 352 x 224 and written by a worker a few frames after the open.
TEST(Views, AnOpenedSongGetsItsPicture) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path dir = views::dir(), data = dir / "data";
    fs::remove_all(data / "tundrel-studio-pro" / "Thumbs");
    const std::string song = (dir / "pictured.tdl").string();
    ASSERT_EQ(std::system((std::string(TDL_PROGRAM " new ") + song + " >/dev/null").c_str()), 0);
    // no TDL_SHOT: the run is stopped once the picture is there (or after a minute on a very busy machine)
    const std::string thumb = thumb_of(data, song).string();
    {
        std::ofstream script(dir / "pictured.sh");
        script << "\"" TDL_PROGRAM "\" \"" << song << "\" & p=$!\ni=0\n"
               << "while [ ! -s \"" << thumb << "\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
               << "kill $p\nwait $p\n";
    }
    const std::string cmd = "cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + dir.string() +
                            " XDG_DATA_HOME=" + data.string() + " TDL_THEME=slate timeout 120 xvfb-run -a -s " +
                            "'-screen 0 1600x1000x24' sh pictured.sh >" + dir.string() + "/pictured.log 2>&1";
    std::system(cmd.c_str());
    std::string error;
    const Image pic = platform::window::read_png(thumb_of(data, song).string(), &error);
    ASSERT_GT(pic.width, 0) << "no picture: " << error;
    // the clip lanes right of the header column, below the overview, the
    // ruler block and above the dock: 1016 x 324 points fit 352 wide
    EXPECT_EQ(pic.width, 352);
    EXPECT_EQ(pic.height, 112);
}

// A floating editor in a real run opens in a window of its own, sized to
// its editor: its picture (TDL_FLOATSHOT) has the size the window was
// last asked for (TDL_FLOATLOG), and shows the editor, not one colour.
TEST(Views, AFloatingEditorOpensInAWindowOfItsOwn) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path dir = views::dir(), data = dir / "data";
    // files of this process's own: copies of the test may run at once
    const std::string stem = "float-own-" + std::to_string(::getpid());
    const std::string png = (dir / (stem + ".png")).string(), log = (dir / (stem + ".log")).string();
    fs::create_directories(dir);  // (when no picture of this shard was taken before)
    fs::remove(png);
    {
        std::ofstream script(dir / (stem + ".sh"));
        script << "\"" TDL_PROGRAM "\" 2>\"" << log << "\" & p=$!\ni=0\n"
               << "while [ ! -s \"" << png << "\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
               << "kill $p\nwait $p\n";
    }
    const std::string cmd = "cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + dir.string() + " XDG_DATA_HOME=" +
                            data.string() + " TDL_DEMO=1 TDL_FLOAT=1 TDL_THEME=slate TDL_FLOATLOG=1 TDL_FLOATSHOT=" + png +
                            " timeout 120 xvfb-run -a -s '-screen 0 1600x1000x24' sh " + stem + ".sh >/dev/null 2>&1";
    std::system(cmd.c_str());
    std::string error;
    const Image pic = platform::window::read_png(png, &error);
    ASSERT_GT(pic.width, 0) << "no picture: " << error;
    // the last size asked for: "editor window [W H] -> [W H]"
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("editor window ", 0) == 0) last = line;
    float w = 0, h = 0;
    ASSERT_EQ(std::sscanf(last.c_str() + last.find("-> ["), "-> [%f %f]", &w, &h), 2) << last;
    EXPECT_EQ(pic.width, int(w));
    EXPECT_EQ(pic.height, int(h));
    EXPECT_GT(w, 600);
    std::size_t differ = 0;
    for (std::size_t i = 4; i < pic.rgba.size(); i += 4)
        if (pic.rgba[i] != pic.rgba[0]) ++differ;
    EXPECT_GT(differ, pic.rgba.size() / 16) << "the editor is drawn";
    if (!HasFailure())
        for (const char* ext : {".png", ".log", ".sh"}) fs::remove(dir / (stem + ext));
}

// The save-as-template dialog over an untitled song, with a template of
// the offered name already there: the note that it will be replaced.
TEST(Views, SaveAsTemplateDialog) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path templates = views::dir() + "/Music/Tundrel Studio Pro/Templates";
    fs::remove_all(views::dir() + "/Music");
    fs::create_directories(templates);
    ASSERT_EQ(std::system((std::string(TDL_PROGRAM " new '") + (templates / "My template.tdl").string() + "' >/dev/null").c_str()), 0);
    std::string error;
    const Image img = shot("template", "TDL_VIEW=template TDL_THEME=slate", "", &error);
    fs::remove_all(views::dir() + "/Music");
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "template", {{img.width - 360, 0, img.width, 44}, status_device(img)});
}

// The status log: a line a second on standard error, scripted playback
// after one second, and a screenshot taken after two seconds of playing.
TEST(Views, StatusLogAndScriptedPlayback) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("log", "TDL_LOG=1 TDL_AUTOPLAY=1 TDL_PLAY=2.5", "", &error);
    ASSERT_GT(img.width, 0) << error;
    std::ifstream f(views::dir() + "/log.log");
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

// The sample browser beside the demo song, on a generated folder of
// samples: two favourites (one whose folder is missing), the navigation
// row, the crumbs, folders first and then the audio files (the text file
// and the hidden folder left out).
TEST(Views, SampleBrowserOnAFolderOfSamples) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path root = views::dir() + "/Samples";
    fs::remove_all(root);
    for (const char* d : {"Drums/Kicks", "Drums/Snares", "Bass", "Vocals", ".cache"}) fs::create_directories(root / d);
    for (const char* f : {"Drums/Kicks/Kick 01.wav", "Bass/Sub C.wav", "Loop 120 bpm.wav", "Pad Warm.aiff", "broken.wav",
                          "notes.txt", "Vocals/Chop A.flac"})
        std::ofstream(root / f) << "x";
    std::string error;
    const Image img = shot("browser",
                           "TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=browser TDL_BROWSER=" + root.string() +
                               " TDL_FAVS=" + (root / "Drums").string() + ":" + views::dir() + "/Missing",
                           "", &error);
    fs::remove_all(root);
    ASSERT_GT(img.width, 0) << error;
    EXPECT_EQ(img.width, 1480);
    compare_with_reference(img, "browser", {{img.width - 360, 0, img.width, 44}, status_device(img)});
}

// The browser hidden in the hardware look: its strip beside the
// inspector's, both brushed over their margins; and the window's own strip
// where no browser panel is built.
TEST(Views, HiddenBrowserStrip) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("browser-strip", "TDL_DEMO=1 TDL_THEME=slate TDL_VIEW=browser TDL_NOBROWSER=1", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "browser-strip", {status_device(img)});
    // the window's own strip, with no browser panel to hide: the same "»"
    // and letters beside the inspector's
    const Image bar = shot("browser-strip-bar", "TDL_DEMO=1 TDL_THEME=slate TDL_NOBROWSER=1", "", &error);
    ASSERT_GT(bar.width, 0) << error;
    compare_with_reference(bar, "browser-strip-bar", {status_device(bar)});
    // the two strips' column is held to its picture closely: a letter moved
    // a few points is too few pixels for the whole window's allowance
    const Image ref = platform::window::read_png(std::string(TDL_TEST_DATA) + "/views/browser-strip-bar.png", &error);
    ASSERT_EQ(ref.width, bar.width) << error;
    ASSERT_EQ(ref.height, bar.height);
    EXPECT_LE(differing(bar, ref, 6, {{60, 0, bar.width, bar.height}}), 20u) << "the strips' letters or marks moved";
}

// The hardware row 1060 points wide: no optional group fits, and the MORE
// popup, opened for the view, holds them all as keys (its last row is the
// DSP load of the moment).
TEST(Views, HardwareRowMorePopup) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("more-hw", "TDL_DEMO=1 TDL_THEME=slate TDL_MORE=1 TDL_WIDTH=1060", "", &error);
    ASSERT_GT(img.width, 0) << error;
    EXPECT_EQ(img.width, 1060);
    compare_with_reference(img, "more-hw", {status_device(img), {780, 248, 870, 278}});
}

// The crash log holds a crash that was never offered: the prompt at start.
void write_crash_log() {
    const fs::path logs = views::dir() + "/data/tundrel-studio-pro/logs";
    fs::remove_all(logs);
    fs::create_directories(logs);
    std::ofstream(logs / "crash.log") << "[2026-12-16 10:00:00] v0.9.8 PANIC in thread 'main': panicked at src/app/app.cpp:10:5:\n"
                                         "index out of range\n   0: app::App::update()  [tundrel +0x20]\n\n";
}

TEST(Views, CrashPromptAfterACrash) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    write_crash_log();
    ASSERT_EQ(std::system((TDL_PROGRAM " new " + views::dir() + "/song.tdl >/dev/null").c_str()), 0);
    std::string error;
    const Image img = shot("crash-prompt", "TDL_THEME=slate", views::dir() + "/song.tdl", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "crash-prompt", {{img.width - 360, 0, img.width, 44}, status_message(img), status_device(img)});
    // a scripted run answers nothing, so nothing was marked seen
    EXPECT_FALSE(fs::exists(views::dir() + "/data/tundrel-studio-pro/logs/reported-until.txt"));
    fs::remove_all(views::dir() + "/data/tundrel-studio-pro/logs");
}

TEST(Views, ProblemReportDialogForTheLastCrash) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    write_crash_log();
    ASSERT_EQ(std::system((TDL_PROGRAM " new " + views::dir() + "/song.tdl >/dev/null").c_str()), 0);
    std::string error;
    const Image img = shot("report",
                           "TDL_THEME=slate TDL_REPORT_ID=TDL-261216-ABCDE 'TDL_REPORT=I opened the mixer, then pressed play'",
                           views::dir() + "/song.tdl", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "report", {{img.width - 360, 0, img.width, 44}, status_message(img), status_device(img)});
    fs::remove_all(views::dir() + "/data/tundrel-studio-pro/logs");
}

// A test start-up that asks for an upload to a server on this machine: the
// running program sends the report through curl and notes its id in the
// log, without the text the user typed.
TEST(Views, ReportSentFromTheRunningProgram) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    write_crash_log();
    testsupport::HttpServer server(200, "{\"ok\":true}");
    ASSERT_EQ(std::system((TDL_PROGRAM " new " + views::dir() + "/song.tdl >/dev/null").c_str()), 0);
    const fs::path dir = views::dir(), data = dir / "data";
    const std::string cmd = "cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + dir.string() +
                            " XDG_DATA_HOME=" + data.string() + " TDL_THEME=slate TDL_REPORT_URL=" + server.url() +
                            " 'TDL_REPORT=send:my private steps' timeout 120 xvfb-run -a -s '-screen 0 1600x1000x24' "
                            "timeout -s INT 8 " TDL_PROGRAM " " + views::dir() + "/song.tdl >" + dir.string() + "/report-send.log 2>&1";
    std::system(cmd.c_str());
    ASSERT_EQ(server.requests().size(), 1u);
    const auto parts = testsupport::HttpServer::parts(server.requests()[0]);
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(parts[2].first, "report");
    std::ifstream f(data / "tundrel-studio-pro" / "logs" / "crash.log");
    const std::string log((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(log.find("Report " + parts[0].second + " sent"), std::string::npos) << log;
    EXPECT_EQ(log.find("private"), std::string::npos);
    fs::remove_all(data / "tundrel-studio-pro" / "logs");
}

// The demo song's chords in the piano roll beside the clip's fields: keys
// with their octave names, the 1/16 grid with bar and beat lines, the notes
// in the track's colour, the playhead and the velocity lane.
TEST(Views, PianoRollWithTheDemoChords) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    std::string error;
    const Image img = shot("piano-roll", "TDL_DEMO=1 TDL_THEME=slate TDL_NOTES=1", "", &error);
    ASSERT_GT(img.width, 0) << error;
    compare_with_reference(img, "piano-roll", {status_device(img)});
}

// The dock's instrument editor at stored zooms of 75%, 100% and 150% and
// fitted to the dock, and an insert's editor at 125%: the layer scaled from
// the dock's corner, its text laid out sharp at the zoomed size, the zoom
// bar above it showing the zoom.
TEST(Views, DockEditorsAtTheirZooms) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    const fs::path store = views::dir() + "/data/tundrel-studio-pro/storage.json";
    struct View {
        const char* name;
        const char* settings;
        const char* env;
        bool half = false;  // the synthesizer's detailed panel: compared at half size
    };
    const View views[] = {{"dock-zoom-75", "(dock_zoom:Some(0.75))", "TDL_SHOWINST=Ferrovox", true},
                          {"dock-zoom-100", "(dock_zoom:Some(1.0))", "TDL_SHOWINST=Ferrovox", true},
                          {"dock-zoom-150", "(dock_zoom:Some(1.5))", "TDL_SHOWINST=Ferrovox", true},
                          {"dock-zoom-fit", "(dock_zoom:Some(0.0))", "TDL_SHOWINST=Ferrovox", true},
                          {"dock-fx-zoom-125", "(dock_fx_zoom:Some(1.25))", "TDL_FX=compressor"}};
    for (const auto& v : views) {
        fs::create_directories(store.parent_path());
        std::ofstream(store) << "{\"settings\": \"" << v.settings << "\"}\n";
        std::string error;
        const Image img = shot(v.name, std::string("TDL_DEMO=1 TDL_THEME=slate ") + v.env, "", &error);
        fs::remove(store);
        ASSERT_GT(img.width, 0) << v.name << ": " << error;
        if (v.half) compare_half_with_reference(img, v.name, {status_device(img)});
        else compare_with_reference(img, v.name, {status_device(img)});
    }
}
